// Moving a formula: the references of a formula shifted by rows and columns, as a shared
// formula's text becomes the own formula of a cell that shared it.
#include "xlsx/xlsximpl.h"

#include <algorithm>

#include "text/strings.h"

namespace kv {
using xlsx::ColumnLetters;

// Scans the formula once from left to right, copying quoted text, bracketed parts, names and
// numbers unchanged and rewriting cells, whole columns and whole rows. Parts marked with $ keep
// their place. With rows 2 and columns 1, B3 becomes C5 and $B3 becomes $B5. A reference that
// leaves the sheet becomes #REF!. The two corners of a range such as A1:B2 are shifted as separate
// cells, with the colon copied between them.
std::string ShiftFormulaReferences(std::string_view f, std::int32_t rows, std::int32_t columns) {
    const auto alpha = [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; };
    const auto digit = [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; };
    // Characters that continue a name: a reference never starts or ends inside one.
    const auto ident = [&](char ch) {
        return alpha(ch) || digit(ch) || ch == '_' || ch == '.' || ch == '\\' ||
               static_cast<unsigned char>(ch) >= 0x80;
    };
    // Reads a column as a base-26 number without a zero: AB is 1 * 26 + 2 = 28. It takes up to
    // four letters so that a fourth is noticed and refused. j moves even on failure, so callers
    // pass a position they can give up.
    const auto letters = [&](std::size_t& j, std::int64_t& col) {
        const std::size_t start = j;
        col = 0;
        while (j < f.size() && alpha(f[j]) && j - start < 4)
            col = col * 26 + (std::toupper(static_cast<unsigned char>(f[j++])) - 'A' + 1);
        return j - start >= 1 && j - start <= 3 && col <= kSheetMaxColumn;
    };
    // Reads a row number the same way: an eighth digit is taken only to refuse the number, which
    // also keeps the sum small.
    const auto number = [&](std::size_t& j, std::int64_t& row) {
        const std::size_t start = j;
        row = 0;
        while (j < f.size() && digit(f[j]) && j - start < 8) row = row * 10 + (f[j++] - '0');
        return j - start >= 1 && j - start <= 7 && row >= 1 && row <= kSheetMaxRow;
    };
    // What follows decides whether the text was a reference: LOG10( is a function and AB1! a sheet
    // name, so neither may be shifted.
    const auto ends = [&](std::size_t k) {
        return k == f.size() || (!ident(f[k]) && f[k] != '(' && f[k] != '!' && f[k] != '[');
    };
    std::string out;
    out.reserve(f.size() + 8);
    bool bad = false;  // a reference pushed off the sheet
    // column and row only ever set bad; the scan clears it before each candidate. When it is set,
    // the text returned is incomplete and the caller must write #REF! instead.
    const auto column = [&](bool absolute, std::int64_t col) {
        const std::int64_t c = absolute ? col : col + columns;
        if (c < 1 || c > kSheetMaxColumn) bad = true;
        std::string text = absolute ? "$" : "";
        if (!bad) text += ColumnLetters(static_cast<std::int32_t>(c));
        return text;
    };
    const auto row = [&](bool absolute, std::int64_t r0) {
        const std::int64_t r = absolute ? r0 : r0 + rows;
        if (r < 1 || r > kSheetMaxRow) bad = true;
        std::string text = absolute ? "$" : "";
        if (!bad) text += std::to_string(r);
        return text;
    };
    std::size_t i = 0;
    while (i < f.size()) {
        const char ch = f[i];
        if (ch == '"' || ch == '\'') {
            // A string, or a quoted sheet name; a doubled quote stays inside.
            std::size_t j = i + 1;
            // A quote that is never closed runs to the end of the formula.
            while (j < f.size()) {
                if (f[j] == ch && j + 1 < f.size() && f[j + 1] == ch) {
                    j += 2;
                } else if (f[j] == ch) {
                    ++j;
                    break;
                } else {
                    ++j;
                }
            }
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        // Brackets may nest, as in table references, so depth finds the matching one. Column names
        // inside can look like cells and must pass unchanged; an unclosed bracket takes the rest.
        if (ch == '[') {
            std::size_t j = i, depth = 0;
            for (; j < f.size(); ++j) {
                if (f[j] == '[') ++depth;
                if (f[j] == ']' && --depth == 0) break;
            }
            j = std::min(j + 1, f.size());
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        const bool starts = i == 0 || !ident(f[i - 1]);
        if (starts && (ch == '$' || alpha(ch) || digit(ch))) {
            bad = false;
            std::size_t j = i;
            const bool colAbs = f[j] == '$';
            if (colAbs) ++j;
            std::int64_t col = 0, r = 0;
            std::size_t afterLetters = j;
            if (letters(afterLetters, col)) {
                // A cell: $A$1.
                std::size_t k = afterLetters;
                const bool rowAbs = k < f.size() && f[k] == '$';
                if (rowAbs) ++k;
                if (number(k, r) && ends(k)) {
                    const std::string text = column(colAbs, col) + row(rowAbs, r);
                    out += bad ? "#REF!" : text;
                    i = k;
                    continue;
                }
                // Whole columns: A:C.
                k = afterLetters;
                // A:C moved by one column becomes B:D. If either end leaves the sheet, the whole
                // pair becomes one #REF!.
                if (k < f.size() && f[k] == ':') {
                    std::size_t m = k + 1;
                    const bool abs2 = m < f.size() && f[m] == '$';
                    if (abs2) ++m;
                    std::int64_t col2 = 0;
                    if (letters(m, col2) && ends(m)) {
                        const std::string text = column(colAbs, col) + ":" + column(abs2, col2);
                        out += bad ? "#REF!" : text;
                        i = m;
                        continue;
                    }
                }
            }
            // Whole rows: 1:3.
            std::size_t k = i;
            // Starts again from i, since the tries above may have read past the $ or letters. 1:3
            // moved by two rows becomes 3:5, while a plain number has no colon and falls through
            // to be copied.
            const bool rowAbs = f[k] == '$';
            if (rowAbs) ++k;
            if (number(k, r) && k < f.size() && f[k] == ':') {
                std::size_t m = k + 1;
                const bool abs2 = m < f.size() && f[m] == '$';
                if (abs2) ++m;
                std::int64_t r2 = 0;
                if (number(m, r2) && ends(m)) {
                    const std::string text = row(rowAbs, r) + ":" + row(abs2, r2);
                    out += bad ? "#REF!" : text;
                    i = m;
                    continue;
                }
            }
        }
        // 1E5 goes out in one piece here, so its E5 is never tried as a cell.
        if (ident(ch)) {
            // A name or a number: copy it whole, so nothing inside it is taken for a reference.
            std::size_t j = i;
            while (j < f.size() && ident(f[j])) ++j;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        // Operators, parentheses, separators and a $ that led to no reference pass through singly.
        out.push_back(ch);
        ++i;
    }
    return out;
}

}  // namespace kv
