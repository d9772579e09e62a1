#pragma once
// Text files as the program keeps them: code page 1251 bytes, lines ended by CR LF. Reading
// takes CR LF, CR alone and LF alone as line ends; every write replaces the file atomically, so
// a failed write never leaves a half-written file.

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Reads a whole file as bytes. False and a reason (code page 1251) when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error);
// The lines of a text; a last line without an ending still counts, an empty text has none.
std::vector<std::string> SplitLines(std::string_view bytes);
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string& error);
// Each line followed by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);
// Writes a temporary file in the same folder, flushes it to disk and renames it over path.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string& error);
bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines,
                    std::string& error);
bool FileExists(const std::string& path);

}  // namespace kv
