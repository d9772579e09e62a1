#pragma once
// A large XML part (the sheet, the shared strings) read as a stream: its text is unpacked a piece
// at a time and handed out node by node, or a whole element at a time (a row, a string), so that
// no more of it is held than the element being looked at. Not for use outside src/xlsx/.

#include <zip.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {
namespace xlsx {

// ---- nodes in a text held whole --------------------------------------------------------------

enum class NodeKind {
    Start,  // <name ...>
    Empty,  // <name .../>
    End,    // </name>
    Text,   // character data up to the next node
    Other,  // comment, processing instruction, CDATA section, document type
};

struct Attr {
    std::string_view Name;
    std::string_view Raw;  // the value as written, entities not replaced
    char Quote = '"';
};

// What ScanNode found: the node's kind, where it ends, and for tags the name.
struct Node {
    NodeKind Kind = NodeKind::Text;
    std::size_t End = 0;    // one past the node's last byte
    std::string_view Name;  // tags only
};

enum class ScanResult { Ok, More, Bad };

// The node that starts at data[at]. More: the node goes on past the end of data (only when
// final is false; at the end of the input it is Bad).
ScanResult ScanNode(std::string_view data, std::size_t at, bool final, Node& node);

// The whole element whose start tag begins at data[at]: where it ends (one past its end tag).
// With spans, the elements inside it (and it) are listed there as they start, each with where it
// ends.
struct Span {
    std::size_t Begin = 0, End = 0;
};
ScanResult ScanElement(std::string_view data, std::size_t at, bool final, std::size_t& end,
                       std::vector<Span>* spans = nullptr);

// The attributes of a start or empty tag (the tag's text, "<" to ">"); false when they are not
// well-formed.
bool ParseAttributes(std::string_view tag, std::vector<Attr>& attrs);
const Attr* FindAttr(const std::vector<Attr>& attrs, std::string_view name);
// A name without its prefix: "x:row" -> "row".
inline std::string_view LocalOf(std::string_view qname) {
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Character data with the predefined entities and character references replaced, as UTF-8.
void AppendUnescaped(std::string& out, std::string_view raw);
std::string Unescaped(std::string_view raw);
// Text for character data or an attribute value in double quotes.
void AppendEscaped(std::string& out, std::string_view text, bool attribute);

// The character data of an element held whole: its text and CDATA, not that of its children.
std::string OwnText(std::string_view element);

class XmlStream;
// ScanElement over text held whole, taking the end from the stream where it knows it.
ScanResult ScanNested(const XmlStream* in, std::string_view data, std::size_t at, std::size_t& end);

// The value of an attribute, entities replaced; empty when there is none.
std::string AttrValue(const std::vector<Attr>& attrs, std::string_view name);

// The child nodes of an element held whole: each with its kind, its text (an element whole) and
// its name. False when the element is not well-formed. With in, the element lies in what the
// stream handed out last, and the ends of the children come from its scan.
struct XmlChild {
    NodeKind Kind;
    std::string_view Raw, Name;
    std::size_t TagEnd = 0;  // where its start tag ends in Raw (elements only)
};
bool ChildrenOf(std::string_view element, std::size_t startEnd, std::vector<XmlChild>& children,
                const XmlStream* in);

// ---- a part read as a stream -----------------------------------------------------------------

class XmlStream {
  public:
    // Reads entry index of the archive; limit caps the unpacked size.
    XmlStream(zip_t* za, zip_uint64_t index, std::uint64_t limit);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    // The next node; with whole, a start tag comes with its element, up to its end tag. False at
    // the end of the part or on an error (Failed() tells which). With known, the text has been
    // read through once already and found well-formed (the sheet saved from the bytes it was
    // loaded from): the end of an element is then looked for as the first end tag of its name,
    // and its nested elements are not scanned (nor listed for KnownEnd).
    bool Next(bool whole, bool known = false);
    NodeKind Kind() const { return node_.Kind; }
    // The node's text (the whole element for a start tag read whole), valid until Next.
    std::string_view Raw() const {
        return std::string_view(buf_).substr(begin_, node_.End - begin_);
    }
    std::string_view Name() const { return node_.Name; }
    bool WholeElement() const { return whole_; }
    // Where the element that starts at data[at] ends, when data lies inside the element just
    // handed out whole and the element ends inside data: known from the scan that found it, so
    // nested elements are not scanned again. False when not known.
    bool KnownEnd(std::string_view data, std::size_t at, std::size_t& end) const;

    bool Failed() const { return !reason_.empty(); }
    // Why it failed: "xml" when the text is not well-formed, kTooLarge, or libzip's reason
    // (code page 1251).
    const std::string& Reason() const { return reason_; }

  private:
    bool Fill(std::size_t atLeast);

    zip_file_t* file_ = nullptr;
    std::uint64_t limit_ = 0, read_ = 0;
    bool eof_ = false;
    std::string buf_;
    std::size_t begin_ = 0;  // of the current node
    std::size_t next_ = 0;   // where the next node begins
    Node node_;
    bool whole_ = false;
    std::vector<Span> spans_;  // of the element handed out whole, in the order they start
    std::string reason_;
};

}  // namespace xlsx
}  // namespace kv
