#pragma once
// Small text routines shared by the whole program. Texts are code page 1251 bytes; a blank is
// the byte 32 only, tabs and other white space are ordinary characters here.

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kv {

// A set of 8-bit characters, used as field separators.
class CharSet {
  public:
    CharSet() = default;
    CharSet(std::initializer_list<unsigned char> members) {
        for (unsigned char c : members) bits_.set(c);
    }
    bool Contains(char c) const { return bits_.test(static_cast<unsigned char>(c)); }
    void Add(char c) { bits_.set(static_cast<unsigned char>(c)); }

  private:
    std::bitset<256> bits_;
};

void TrimSpaces(std::string& text);
std::string TrimmedCopy(std::string_view text);
// The same as a view into the text.
std::string_view TrimmedView(std::string_view text);
void RemoveSpaces(std::string& text);
void TrimCharSet(const CharSet& set, std::string& text);
// Pads to width (at most 255) in front (AtRight false) or behind; never cuts.
void PadText(std::string& text, char pad, int width, bool atRight);
std::string IntToZeroText(std::int32_t value, int width);
std::string IntToPadText(std::int32_t value, int width, char pad);
// Field n (1..255) of the text split at runs of separators; n = 0 is the whole trimmed text.
bool ExtractField(const CharSet& separators, std::string_view text, int n, std::string& field);
// "A1", "AB12": columns 1..52.
std::string CellName(std::int32_t row, std::int32_t column);
char UpCaseChar1251(char c);
void UpperCase1251(std::string& text);
// Trimmed, with a trailing separator; kept as typed on this file system (see strings.cpp).
void NormalizeFolderPath(std::string& path);

// Reads a whole decimal number: optional sign, then digits only, within 32 bits. No blanks.
bool ParseInt32(std::string_view text, std::int32_t& value);
// Number in the form the program accepts everywhere: optional sign, digits with an optional
// "." and fraction, optional exponent. Blanks at both ends are ignored. Sets the value when given.
bool ParseNumber(std::string_view text, double* value = nullptr);

}  // namespace kv
