// Strings of a workbook: the shared strings part read into texts, and the "_xHHHH_" escapes
// with which the package writes characters that XML cannot hold.
#include "xlsx/xlsximpl.h"

#include <charconv>
#include <cstdio>

#include "text/strings.h"

namespace kv {
namespace xlsx {

std::string DecodeXmlString(std::string_view text) {
    if (text.find("_x") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned cp = 0;
            const auto res = std::from_chars(text.data() + i + 2, text.data() + i + 6, cp, 16);
            if (res.ec == std::errc() && res.ptr == text.data() + i + 6) {
                // As UTF-8; the escapes cover the basic plane only.
                AppendUtf8(out, cp);
                i += 6;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool LooksLikeEscape(std::string_view text, std::size_t i) {
    if (i + 6 >= text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
        return false;
    for (std::size_t k = i + 2; k < i + 6; ++k)
        if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
    return true;
}

std::string EncodeXmlString(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    char buf[8];
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) {
            std::snprintf(buf, sizeof buf, "_x%04X_", b);
            out += buf;
        } else if (LooksLikeEscape(utf8, i)) {
            out += "_x005F_";  // a literal underscore that would otherwise read as an escape
        } else {
            out.push_back(utf8[i]);
        }
    }
    return out;
}

std::vector<std::string> ReadSharedStrings(const pugi::xml_document& doc) {
    std::vector<std::string> strings;
    for (pugi::xml_node si = doc.document_element().first_child(); si; si = si.next_sibling()) {
        if (si.type() != pugi::node_element || LocalName(si.name()) != "si") continue;
        std::string utf8;
        for (pugi::xml_node part = si.first_child(); part; part = part.next_sibling()) {
            if (LocalName(part.name()) == "t") utf8 += part.text().get();
            if (LocalName(part.name()) == "r") utf8 += Child(part, "t").text().get();
        }
        strings.push_back(Utf8ToCp1251(DecodeXmlString(utf8)));
    }
    return strings;
}

}  // namespace xlsx

}  // namespace kv
