// Reading XML a node or an element at a time: the scanner of one node in a text held whole, the
// pieces of a tag, character data with its entities, and the stream that unpacks a part as far
// as the next node needs.
#include "xlsx/xmlstream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "text/strings.h"
#include "xlsx/xlsximpl.h"

namespace kv {
namespace xlsx {

namespace {

// The four blanks XML knows. std::isspace would also take a vertical tab and a form feed, and
// would depend on the locale.
bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

// The bytes that end a name (a blank, "/", ">", "=", "<"), and those a tag's scan stops at
// (quotes, "<", ">"): looked up in one table.
constexpr unsigned char kEndsName = 1, kInTag = 2;
// Filled at compile time. The bits are or-ed in because "<" and ">" belong to both classes.
constexpr auto kByteClass = [] {
    std::array<unsigned char, 256> t{};
    for (const unsigned char ch : {' ', '\t', '\n', '\r', '/', '>', '=', '<'}) t[ch] |= kEndsName;
    for (const unsigned char ch : {'"', '\'', '<', '>'}) t[ch] |= kInTag;
    return t;
}();

// The cast matters where char is signed: a byte from 0x80 up would otherwise index before the
// table.
bool Is(char ch, unsigned char what) {
    return kByteClass[static_cast<unsigned char>(ch)] & what;
}

// A name ends at a blank, "/", ">", "=" or the end.
std::size_t NameEnd(std::string_view data, std::size_t at) {
    while (at < data.size() && !Is(data[at], kEndsName)) ++at;
    return at;
}

// Bytes from 0x80 up belong to UTF-8 sequences and are taken without decoding them. A digit, "-"
// or "." cannot begin a name.
bool NameStart(char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return std::isalpha(u) || ch == '_' || ch == ':' || u >= 0x80;
}

}  // namespace

// The caller makes sure that at < data.size(), since data[at] is read unchecked. End is an offset
// in data, not a length, and Name is a view into data. In "<a>x</a>" the scan from 0 gives Start
// with End 3, from 3 Text with End 4, and from 4 End with End 8. Attributes are not checked here
// beyond their quotes; ParseAttributes does that.
ScanResult ScanNode(std::string_view data, std::size_t at, bool final, Node& node) {
    const ScanResult more = final ? ScanResult::Bad : ScanResult::More;
    node.Name = {};
    if (data[at] != '<') {
        const std::size_t lt = data.find('<', at);
        // Text that reaches the end of data may go on in the next piece, so it is held back rather
        // than handed out in two nodes.
        if (lt == std::string_view::npos && !final) return ScanResult::More;
        node.Kind = NodeKind::Text;
        node.End = lt == std::string_view::npos ? data.size() : lt;
        return ScanResult::Ok;
    }
    if (at + 1 >= data.size()) return more;
    const char second = data[at + 1];
    // Each search starts behind the opening characters, so that these cannot serve as part of the
    // close: "<!-->" does not count as a finished comment.
    const auto until = [&](std::size_t from, std::string_view close) {
        const std::size_t end = data.find(close, from);
        if (end == std::string_view::npos) return more;
        node.Kind = NodeKind::Other;
        node.End = end + close.size();
        return ScanResult::Ok;
    };
    if (second == '?') return until(at + 2, "?>");
    if (second == '!') {
        const std::string_view rest = data.substr(at);
        constexpr std::string_view kComment = "<!--", kCdata = "<![CDATA[";
        if (rest.substr(0, kComment.size()) == kComment) return until(at + 4, "-->");
        if (rest.substr(0, kCdata.size()) == kCdata) return until(at + 9, "]]>");
        if (!final &&
            (kComment.substr(0, rest.size()) == rest || kCdata.substr(0, rest.size()) == rest))
            return ScanResult::More;
        // A document type, with its internal subset in brackets.
        int depth = 0;
        // A ">" inside quotes or inside the brackets does not end the node. In <!DOCTYPE a
        // [<!ENTITY b ">">]> the first ">" is quoted, the second is met at depth 1, and the third,
        // after "]" has brought depth back to 0, ends it.
        char quote = 0;
        for (std::size_t i = at + 2; i < data.size(); ++i) {
            const char ch = data[i];
            if (quote) {
                if (ch == quote) quote = 0;
            } else if (ch == '"' || ch == '\'') {
                quote = ch;
            } else if (ch == '[') {
                ++depth;
            } else if (ch == ']') {
                --depth;
            } else if (ch == '>' && depth <= 0) {
                node.Kind = NodeKind::Other;
                node.End = i + 1;
                return ScanResult::Ok;
            }
        }
        return more;
    }
    if (second == '/') {
        const std::size_t nameEnd = NameEnd(data, at + 2);
        std::size_t i = nameEnd;
        while (i < data.size() && IsSpace(data[i])) ++i;
        if (i >= data.size()) return more;
        // Blanks may follow the name, as in "</a >", but nothing else may, and "</>" has no name.
        if (data[i] != '>' || nameEnd == at + 2) return ScanResult::Bad;
        node.Kind = NodeKind::End;
        node.Name = data.substr(at + 2, nameEnd - at - 2);
        node.End = i + 1;
        return ScanResult::Ok;
    }
    // More data could not mend this, so it is Bad even when final is false.
    if (!NameStart(second)) return ScanResult::Bad;
    const std::size_t nameEnd = NameEnd(data, at + 1);
    char quote = 0;
    for (std::size_t i = nameEnd; i < data.size(); ++i) {
        const char ch = data[i];
        if (!Is(ch, kInTag)) continue;
        // Within a value the other kind of quote and ">" are plain text, so <a b="x>y"> ends at
        // its second ">". A "<" is not allowed there by XML, and KnownElementEnd relies on that.
        if (quote) {
            if (ch == quote) quote = 0;
            if (ch == '<') return ScanResult::Bad;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '<') {
            return ScanResult::Bad;
        } else if (ch == '>') {
            // The slash must stand directly before ">". In <a/> the name ends at offset 2 and the
            // slash is there, which gives Empty; in <a b="/"> the byte before ">" is the quote,
            // which gives Start.
            node.Kind = data[i - 1] == '/' && i - 1 >= nameEnd ? NodeKind::Empty : NodeKind::Start;
            node.Name = data.substr(at + 1, nameEnd - at - 1);
            node.End = i + 1;
            return ScanResult::Ok;
        }
    }
    return more;
}

namespace {

// The elements open in a scan: a few held in place, more on the heap.
class OpenStack {
  public:
    struct Entry {
        std::string_view Name;
        // An index into the span list and not a pointer, because that vector may move its entries
        // as it grows.
        std::size_t Span = 0;
    };
    void Push(Entry e) {
        // Entries 1 to 16 lie in fixed_ and the 17th goes to more_, so more_ holds exactly the
        // entries beyond kFixed. Push, Back and Pop have to agree on that boundary.
        if (size_ < kFixed)
            fixed_[size_] = e;
        else
            more_.push_back(e);
        ++size_;
    }
    // Back and Pop need a stack that is not empty; ScanElement leaves its loop as soon as the last
    // entry is popped.
    const Entry& Back() const { return size_ <= kFixed ? fixed_[size_ - 1] : more_.back(); }
    void Pop() {
        if (size_ > kFixed) more_.pop_back();
        --size_;
    }
    bool Empty() const { return size_ == 0; }

  private:
    static constexpr std::size_t kFixed = 16;
    Entry fixed_[kFixed];
    std::vector<Entry> more_;
    std::size_t size_ = 0;
};

}  // namespace

// Nesting is followed with a stack of open names instead of recursion, so deep nesting does not
// use up the call stack. end is set on Ok alone; after More the scan has to start again from at,
// with more data, and spans holds a partial list.
ScanResult ScanElement(std::string_view data, std::size_t at, bool final, std::size_t& end,
                       std::vector<Span>* spans) {
    if (spans) spans->clear();
    Node node;
    ScanResult r = ScanNode(data, at, final, node);
    if (r != ScanResult::Ok) return r;
    // An empty tag is its own whole element, and no span is listed for it, here or further in.
    if (node.Kind == NodeKind::Empty) {
        end = node.End;
        return ScanResult::Ok;
    }
    if (node.Kind != NodeKind::Start) return ScanResult::Bad;
    OpenStack open;
    // End stays 0 until the end tag is found. Entries are added as start tags come, so they are
    // sorted by Begin, which the binary search in KnownEnd needs. "<r><c>1</c></r>" gives {0, 15}
    // and {3, 11}.
    if (spans) spans->push_back({at, 0});
    open.Push({node.Name, 0});
    std::size_t pos = node.End;
    for (;;) {
        // Checked before each call, since ScanNode reads data[pos] at once.
        if (pos >= data.size()) return final ? ScanResult::Bad : ScanResult::More;
        r = ScanNode(data, pos, final, node);
        if (r != ScanResult::Ok) return r;
        if (node.Kind == NodeKind::Start) {
            std::size_t span = 0;
            if (spans) {
                span = spans->size();
                spans->push_back({pos, 0});
            }
            open.Push({node.Name, span});
        } else if (node.Kind == NodeKind::End) {
            // Names are compared with their prefixes, and an end tag has to match the innermost
            // open element: "<a><b></a>" is Bad.
            if (node.Name != open.Back().Name) return ScanResult::Bad;
            if (spans) (*spans)[open.Back().Span].End = node.End;
            open.Pop();
            if (open.Empty()) {
                end = node.End;
                return ScanResult::Ok;
            }
        }
        pos = node.End;
    }
}

ScanResult ScanNested(const XmlStream* in, std::string_view data, std::size_t at,
                      std::size_t& end) {
    // The stream's answer saves a scan. Without it the text is scanned as final, so an element cut
    // short is Bad here, not More.
    if (in && in->KnownEnd(data, at, end)) return ScanResult::Ok;
    return ScanElement(data, at, true, end);
}

// The scan starts at 1 to step over "<". The entries are views into tag and last no longer than
// its text; after false, attrs keeps those read before the error.
bool ParseAttributes(std::string_view tag, std::vector<Attr>& attrs) {
    attrs.clear();
    std::size_t i = NameEnd(tag, 1);
    for (;;) {
        while (i < tag.size() && IsSpace(tag[i])) ++i;
        if (i >= tag.size()) return false;
        if (tag[i] == '>' || (tag[i] == '/' && i + 1 < tag.size() && tag[i + 1] == '>'))
            return true;
        const std::size_t nameStart = i;
        i = NameEnd(tag, i);
        // An empty name means that "=", "<" or a lone "/" stands where a name is due. Without this
        // test the loop would have a nameless attribute.
        if (i == nameStart) return false;
        Attr a;
        a.Name = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && IsSpace(tag[i])) ++i;
        if (i >= tag.size() || tag[i] != '=') return false;
        ++i;
        while (i < tag.size() && IsSpace(tag[i])) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return false;
        a.Quote = tag[i];
        // The value ends at the same quote that opened it, so the other kind may occur inside. An
        // empty value gives an empty Raw.
        const std::size_t close = tag.find(a.Quote, i + 1);
        if (close == std::string_view::npos) return false;
        a.Raw = tag.substr(i + 1, close - i - 1);
        attrs.push_back(a);
        i = close + 1;
    }
}

// When a name is listed twice, the first entry is returned. The pointer is into attrs and ends
// with the next change of that vector.
const Attr* FindAttr(const std::vector<Attr>& attrs, std::string_view name) {
    for (const Attr& a : attrs)
        if (a.Name == name) return &a;
    return nullptr;
}

// Copies the runs between special characters in one piece each and adds to what out already holds.
// A reference that cannot be resolved is kept as written rather than reported.
void AppendUnescaped(std::string& out, std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t special = raw.find_first_of("&\r", i);
        if (special == std::string_view::npos) {
            out.append(raw.substr(i));
            return;
        }
        out.append(raw.substr(i, special - i));
        i = special;
        if (raw[i] == '\r') {
            // Line ends read as a line feed, as an XML processor reads them.
            out.push_back('\n');
            // "\r\n" counts as one line end, so "a\r\nb" becomes "a\nb". A carriage return written
            // as "&#13;" takes the path for references below and is kept.
            i += i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
            continue;
        }
        // The limit keeps a stray "&" from pairing with a distant ";". The longest plain code
        // point reference, "&#x10FFFF;", has its semicolon 9 bytes on. An empty entity matches
        // nothing below.
        const std::size_t semi = raw.find(';', i);
        const std::string_view entity = semi == std::string_view::npos || semi - i > 12
                                            ? std::string_view()
                                            : raw.substr(i + 1, semi - i - 1);
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        bool done = false;
        for (const auto& [name, ch] : kNamed) {
            if (entity == name) {
                out.push_back(ch);
                done = true;
            }
        }
        if (!done && entity.size() >= 2 && entity[0] == '#') {
            // "&#65;" is read in base 10 and "&#x41;" in base 16; both give "A".
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            unsigned cp = 0;
            const auto res =
                std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            // The number must use up all the digits and fit: "&#6z;", zero and values above
            // 0x10FFFF are left as text.
            if (!digits.empty() && res.ec == std::errc() &&
                res.ptr == digits.data() + digits.size() && cp > 0 && cp <= 0x10FFFF) {
                AppendUtf8(out, cp);
                done = true;
            }
        }
        if (done) {
            i = semi + 1;
        } else {
            // One byte is passed and not the whole stretch up to ";", since a real reference may
            // begin within it: "&x&lt;" becomes "&x<".
            out.push_back('&');
            ++i;
        }
    }
}

std::string Unescaped(std::string_view raw) {
    if (raw.find_first_of("&\r") == std::string_view::npos) return std::string(raw);
    std::string out;
    AppendUnescaped(out, raw);
    return out;
}

void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
    for (const char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            // Escaping ">" as well keeps "]]>" out of character data, where XML does not allow it.
            case '>':
                out += "&gt;";
                break;
            case '"':
                if (attribute)
                    out += "&quot;";
                else
                    out.push_back(ch);
                break;
            case '\t':
            case '\n':
            case '\r':
                // An XML reader turns a raw tab or line break in an attribute value into a blank.
                // As "&#9;", "&#10;" or "&#13;" it comes back unchanged.
                if (attribute) {
                    out += "&#" + std::to_string(static_cast<int>(ch)) + ";";
                } else {
                    out.push_back(ch);
                }
                break;
            default:
                out.push_back(ch);
        }
    }
}

// "<t>a<b>c</b>d</t>" gives "ad". An empty tag gives an empty string, and on malformed content the
// text gathered so far is returned.
std::string OwnText(std::string_view element) {
    std::string out;
    Node node;
    if (ScanNode(element, 0, true, node) != ScanResult::Ok || node.Kind != NodeKind::Start)
        return out;
    std::size_t pos = node.End;
    while (pos < element.size()) {
        if (ScanNode(element, pos, true, node) != ScanResult::Ok) break;
        // Children are stepped over whole, so the first end tag met here is the element's own.
        if (node.Kind == NodeKind::End) break;
        if (node.Kind == NodeKind::Text) {
            AppendUnescaped(out, element.substr(pos, node.End - pos));
        } else if (node.Kind == NodeKind::Other && element.substr(pos, 9) == "<![CDATA[") {
            // 12 is the 9 bytes of the opening plus the 3 of "]]>". The content is copied as it
            // stands, because "&" has no special meaning in CDATA.
            out.append(element.substr(pos + 9, node.End - pos - 12));
        } else if (node.Kind == NodeKind::Start) {
            std::size_t end = 0;
            if (ScanElement(element, pos, true, end) != ScanResult::Ok) break;
            node.End = end;
        }
        pos = node.End;
    }
    return out;
}

// ---- the stream ------------------------------------------------------------------------------

XmlStream::XmlStream(zip_t* za, zip_uint64_t index, std::uint64_t limit) : limit_(limit) {
    // On failure file_ stays null and the reason is kept: Next then returns false and Failed()
    // true.
    file_ = zip_fopen_index(za, index, 0);
    if (!file_) reason_ = ZipCause(za);
}

XmlStream::~XmlStream() {
    if (file_) zip_fclose(file_);
}

// Adds unpacked bytes to buf_ until atLeast have come or the part ends. Reaching the end returns
// true with eof_ set; false means an error with its reason. The buffer may move, so views into it
// must be taken anew afterwards.
bool XmlStream::Fill(std::size_t atLeast) {
    constexpr std::size_t kChunk = 64 * 1024;
    std::size_t got = 0;
    while (!eof_ && got < atLeast) {
        const std::size_t used = buf_.size();
        buf_.resize(used + kChunk);
        const zip_int64_t n = zip_fread(file_, buf_.data() + used, kChunk);
        if (n < 0) {
            buf_.resize(used);
            reason_ = ZipCause(file_);
            return false;
        }
        // zip_fread may deliver less than was asked for, so the buffer is cut back to what came
        // and the loop goes on.
        buf_.resize(used + static_cast<std::size_t>(n));
        if (n == 0) eof_ = true;
        got += static_cast<std::size_t>(n);
        read_ += static_cast<std::uint64_t>(n);
        // The limit is held against the bytes really unpacked, after each chunk, so at most one
        // chunk beyond it is ever held.
        if (read_ > limit_) {
            reason_ = kTooLarge;
            return false;
        }
    }
    return true;
}

bool XmlStream::KnownEnd(std::string_view data, std::size_t at, std::size_t& end) const {
    if (!whole_ || spans_.empty() || at >= data.size()) return false;
    // Where data[at] is in the buffer, compared as addresses of the one buffer.
    const auto base = reinterpret_cast<std::uintptr_t>(buf_.data());
    const auto here = reinterpret_cast<std::uintptr_t>(data.data() + at);
    if (here < base + begin_ || here >= base + node_.End) return false;
    const std::size_t pos = static_cast<std::size_t>(here - base);
    const auto it = std::lower_bound(spans_.begin(), spans_.end(), pos,
                                     [](const Span& s, std::size_t p) { return s.Begin < p; });
    // The match must be exact: a position at text or at an empty tag has no span, and the caller
    // scans instead.
    if (it == spans_.end() || it->Begin != pos || it->End == 0) return false;
    // Spans are offsets in the buffer, while the caller counts from the start of data. With at =
    // 10, pos = 110 and a span ending at 150, the end in data is 50.
    const std::size_t fromData = it->End - (pos - at);
    if (fromData > data.size()) return false;
    end = fromData;
    return true;
}

namespace {

// Where the element whose start tag ends at data[from] ends, in a text known to be well-formed:
// there every "<" begins markup, so the first end tag of the element's name closes it unless an
// element of that name, a comment, a CDATA section or a processing instruction comes before it;
// those (rare in a sheet's row) are left to the full scan (Bad here). More: the end is not in
// data yet.
ScanResult KnownElementEnd(std::string_view data, std::size_t from, std::string_view name,
                           std::size_t& end) {
    const char* const base = data.data();
    std::size_t at = from;
    for (;;) {
        const void* lt = at < data.size() ? std::memchr(base + at, '<', data.size() - at) : nullptr;
        if (!lt) return ScanResult::More;
        const std::size_t p = static_cast<std::size_t>(static_cast<const char*>(lt) - base);
        // The name and the byte after it must be there to be told apart.
        if (p + name.size() + 3 > data.size()) return ScanResult::More;
        const char second = data[p + 1];
        // A comment or CDATA section may contain text that looks like the end tag, so the short
        // search gives up.
        if (second == '!' || second == '?') return ScanResult::Bad;
        const std::size_t nameAt = second == '/' ? p + 2 : p + 1;
        // The byte after the name must end it, or "rowBreaks" would pass for "row".
        if (data.compare(nameAt, name.size(), name) == 0 &&
            Is(data[nameAt + name.size()], kEndsName)) {
            if (second != '/') return ScanResult::Bad;  // the same name nested
            const void* gt =
                std::memchr(base + nameAt + name.size(), '>', data.size() - nameAt - name.size());
            if (!gt) return ScanResult::More;
            end = static_cast<std::size_t>(static_cast<const char*>(gt) - base) + 1;
            return ScanResult::Ok;
        }
        at = p + 1;
    }
}

}  // namespace

// Sets begin_, node_, whole_ and next_ together, once a node is complete. Views from an earlier
// call are void from here on, since the buffer may be cut or grown.
bool XmlStream::Next(bool whole, bool known) {
    if (!file_ || Failed()) return false;
    // What has been handed out goes, once there is enough of it to be worth moving the rest.
    if (next_ > 0 && (next_ >= 256 * 1024 || next_ == buf_.size())) {
        buf_.erase(0, next_);
        next_ = 0;
    }
    for (;;) {
        if (next_ >= buf_.size()) {
            // The part ended between two nodes: false without a reason, so Failed() stays false.
            if (eof_) return false;
            if (!Fill(1)) return false;
            continue;
        }
        const std::string_view data(buf_);
        Node node;
        ScanResult r = ScanNode(data, next_, eof_, node);
        if (r == ScanResult::Ok && whole && node.Kind == NodeKind::Start) {
            std::size_t end = 0;
            // Without known, Bad is used to send the element to the full scan. The quick search
            // leads there too when it gives up, or when it finds no end though the input is
            // complete.
            r = known ? KnownElementEnd(data, node.End, node.Name, end) : ScanResult::Bad;
            if (r == ScanResult::Ok) {
                // The spans of an earlier element refer to other text; cleared, they make KnownEnd
                // answer false.
                spans_.clear();
            } else if (r == ScanResult::Bad || eof_) {
                r = ScanElement(data, next_, eof_, end, &spans_);
            }
            if (r == ScanResult::Ok) node.End = end;
        }
        if (r == ScanResult::Ok) {
            begin_ = next_;
            node_ = node;
            whole_ = whole && node.Kind == NodeKind::Start;
            next_ = node.End;
            return true;
        }
        if (r == ScanResult::Bad || eof_) {
            reason_ = "xml";
            return false;
        }
        // The node goes on: read at least as much again as is waiting, so that a long node is
        // scanned a bounded number of times.
        if (!Fill(std::max<std::size_t>(64 * 1024, buf_.size() - next_))) return false;
    }
}

std::string AttrValue(const std::vector<Attr>& attrs, std::string_view name) {
    const Attr* a = FindAttr(attrs, name);
    return a ? Unescaped(a->Raw) : std::string();
}

// startEnd is where the element's start tag ends. The views in children point into element, and
// after false the list is incomplete.
bool ChildrenOf(std::string_view element, std::size_t startEnd, std::vector<XmlChild>& children,
                const XmlStream* in) {
    children.clear();
    std::size_t pos = startEnd;
    Node node;
    while (pos < element.size()) {
        if (ScanNode(element, pos, true, node) != ScanResult::Ok) return false;
        if (node.Kind == NodeKind::End) return true;
        // Taken before node.End moves on to the end of the child. In "<c><v>5</v></c>" with
        // startEnd 3, the child has Raw "<v>5</v>" and TagEnd 3.
        const std::size_t tagEnd = node.End - pos;
        if (node.Kind == NodeKind::Start) {
            std::size_t end = 0;
            if (ScanNested(in, element, pos, end) != ScanResult::Ok) return false;
            node.End = end;
        }
        children.push_back({node.Kind, element.substr(pos, node.End - pos), node.Name, tagEnd});
        pos = node.End;
    }
    // The text ran out before the element's end tag.
    return false;
}

}  // namespace xlsx
}  // namespace kv
