// The help texts fitted to the terminal's 80 columns: each paragraph, option entry, list item
// and usage form is filled again with its own indent, so the texts in main.cpp can be written
// without counting columns.

#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace kv::cli {

namespace {

constexpr std::size_t kColumns = 80;
constexpr std::size_t kOptionColumn = 21;  // where an option's description starts

// Columns of UTF-8 text: one per character.
std::size_t Width(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::size_t Indent(std::string_view line) {
    const std::size_t i = line.find_first_not_of(' ');
    return i == std::string_view::npos ? line.size() : i;
}

// The indent of the lines that continue a block that starts with this line.
std::size_t Hanging(std::string_view line) {
    if (line.starts_with("  kronvel-cli ")) {
        const std::size_t space = line.find(' ', 14);
        return space == std::string_view::npos ? line.size() : space + 1;
    }
    if (line.starts_with("  -")) return kOptionColumn;
    if (line.size() > 4 && line[0] == ' ' && line[1] == ' ' && line[2] >= '0' && line[2] <= '9' &&
        line[3] == '.' && line[4] == ' ')
        return 5;
    return Indent(line);
}

// The words of a text; in a usage form a bracketed option with its value is one word.
void Words(std::string_view text, bool usage, std::vector<std::string>& words) {
    std::string word;
    int depth = 0;
    for (const char c : text) {
        if (c == '[') ++depth;
        if (c == ']' && depth > 0) --depth;
        if (c == ' ' && !(usage && depth > 0)) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
}

}  // namespace

std::string FitHelp(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        start = end == std::string_view::npos ? text.size() : end + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size();) {
        const std::string_view first = lines[i];
        if (first.empty()) {
            out += "\n";
            ++i;
            continue;
        }
        const std::size_t hang = Hanging(first);
        const bool usage = first.starts_with("  kronvel-cli ");
        // The block: its first line and the lines indented as its continuation.
        std::size_t next = i + 1;
        while (next < lines.size() && !lines[next].empty() && Indent(lines[next]) == hang &&
               Hanging(lines[next]) == hang && !lines[next].starts_with("  -") &&
               (hang > 0 || lines[next][0] != ' '))
            ++next;
        std::string line;  // the line being filled
        std::vector<std::string> words;
        // The first line keeps what stands before the hanging column (an option's name, a
        // list number, "kronvel-cli NAME"); one whose name reaches past it stays as it is.
        if (first.size() >= hang && (hang == 0 || first[hang - 1] == ' ') &&
            Indent(first.substr(hang)) == 0) {
            line = std::string(first.substr(0, hang));
            Words(first.substr(hang), usage, words);
        } else {
            out += std::string(first) + "\n";
        }
        for (std::size_t k = i + 1; k < next; ++k) Words(lines[k].substr(hang), usage, words);
        if (line.empty() && !words.empty()) line = std::string(hang, ' ');
        bool filled = false;  // the line holds a word
        for (const std::string& w : words) {
            if (filled && Width(line) + 1 + Width(w) > kColumns) {
                out += line + "\n";
                line = std::string(hang, ' ');
                filled = false;
            }
            line += (filled ? " " : "") + w;
            filled = true;
        }
        if (filled) out += line + "\n";
        i = next;
    }
    // The text ended with a line end, which the split above took as the end of the last line.
    if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
    return out;
}

}  // namespace kv::cli
