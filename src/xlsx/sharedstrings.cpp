// Strings of a workbook: the shared strings part read as a stream into one pool of texts, and the
// "_xHHHH_" escapes with which the package writes characters that XML cannot hold.
#include "xlsx/xlsximpl.h"

#include <new>

#include "xlsx/xmlstream.h"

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

namespace {

// The text of a string element written "<si><t>text</t></si>" (the t element with
// xml:space="preserve" or nothing), without entities or carriage returns in it; false for any
// other form, which is read part by part.
bool PlainText(std::string_view si, const Node& tag, std::string_view& text) {
    const std::string_view qname = tag.Name;
    const std::size_t colon = qname.find(':');
    const std::string_view prefix =
        colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon + 1);
    std::string_view rest = si.substr(tag.End);
    const auto take = [&rest](std::string_view piece) {
        if (rest.substr(0, piece.size()) != piece) return false;
        rest.remove_prefix(piece.size());
        return true;
    };
    if (!take("<") || !take(prefix) || !take("t")) return false;
    if (!take(">") && !take(" xml:space=\"preserve\">")) return false;
    const std::size_t lt = rest.find('<');
    if (lt == std::string_view::npos) return false;
    text = rest.substr(0, lt);
    if (text.find_first_of("&\r") != std::string_view::npos) return false;
    rest.remove_prefix(lt);
    return take("</") && take(prefix) && take("t></") && take(qname) && take(">") && rest.empty();
}

}  // namespace

}  // namespace xlsx

using namespace xlsx;

bool XlsxWorkbook::Impl::ReadSharedStrings(zip_t* za, const std::string& name, std::string& error) {
    std::string().swap(stringPool);
    stringStarts.assign(1, 0);
    const zip_int64_t index = zip_name_locate(za, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) {
        error = Damaged(KV_TEXT("нет части ") + name);
        return false;
    }
    // Each string element whole, one at a time; the texts go one after the other into the pool.
    XmlStream in(za, static_cast<zip_uint64_t>(index), kMaxPartSize);
    std::vector<std::string> open;
    bool rootSeen = false;
    while (in.Next(open.size() == 1)) {
        const NodeKind kind = in.Kind();
        if (kind == NodeKind::Text || kind == NodeKind::Other) continue;
        const std::string qname(in.Name());
        if (kind == NodeKind::End) {
            if (open.empty() || open.back() != qname) {
                error = NotXml(name);
                return false;
            }
            open.pop_back();
            continue;
        }
        if (open.empty()) {
            if (rootSeen) {
                error = NotXml(name);
                return false;
            }
            rootSeen = true;
            if (kind == NodeKind::Start) open.push_back(qname);
            continue;
        }
        if (open.size() > 1) {
            if (kind == NodeKind::Start) open.push_back(qname);
            continue;
        }
        if (LocalName(qname.c_str()) != "si") continue;
        const std::string_view si = in.Raw();
        std::string utf8;
        Node tag;
        ScanNode(si, 0, true, tag);
        std::size_t pos = tag.Kind == NodeKind::Start ? tag.End : si.size();
        // Most strings are one plain text: taken as it stands.
        if (std::string_view text; tag.Kind == NodeKind::Start && PlainText(si, tag, text)) {
            utf8.assign(text);
            pos = si.size();
        }
        // Its text, and the first text of each run; phonetic guides are no part of it.
        while (pos < si.size()) {
            Node node;
            if (ScanNode(si, pos, true, node) != ScanResult::Ok || node.Kind == NodeKind::End)
                break;
            std::size_t end = node.End;
            if (node.Kind == NodeKind::Start && ScanNested(&in, si, pos, end) != ScanResult::Ok)
                break;
            const std::string_view part = si.substr(pos, end - pos);
            const std::string_view local = LocalOf(node.Name);
            if (node.Kind == NodeKind::Start && local == "t") utf8 += OwnText(part);
            if (node.Kind == NodeKind::Start && local == "r") {
                Node rt;
                ScanNode(part, 0, true, rt);
                for (std::size_t p = rt.End; p < part.size();) {
                    Node n;
                    if (ScanNode(part, p, true, n) != ScanResult::Ok || n.Kind == NodeKind::End)
                        break;
                    std::size_t e = n.End;
                    if (n.Kind == NodeKind::Start && ScanNested(&in, part, p, e) != ScanResult::Ok)
                        break;
                    if (n.Kind == NodeKind::Start && LocalOf(n.Name) == "t") {
                        utf8 += OwnText(part.substr(p, e - p));
                        break;
                    }
                    if ((n.Kind == NodeKind::Empty) && LocalOf(n.Name) == "t") break;
                    p = e;
                }
            }
            pos = end;
        }
        stringPool += Utf8ToCp1251(DecodeXmlString(utf8));
        if (stringPool.size() > 0xFFFFFFFFull) throw std::bad_alloc();
        stringStarts.push_back(static_cast<std::uint32_t>(stringPool.size()));
    }
    if (in.Failed()) {
        error = in.Reason() == kTooLarge ? TooLarge(name, kMaxPartSize + 1)
                : in.Reason() == "xml"
                    ? NotXml(name)
                    : Damaged(KV_TEXT("не читается часть ") + name + " (" + in.Reason() + ")");
        return false;
    }
    if (!rootSeen || !open.empty()) {
        error = NotXml(name);
        return false;
    }
    stringStarts.shrink_to_fit();
    return true;
}

}  // namespace kv
