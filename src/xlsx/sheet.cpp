// The cells and rows of the first worksheet: the compact index read from its text as it is
// unpacked, a cell's value as text, a value written into a cell, and the sheet written out as a
// stream with the changed cells in place (new cells and rows in their order, formulas over a
// written cell removed, a shared formula's other cells given their own).
#include "xlsx/xlsximpl.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "xlsx/xmlstream.h"

#include "calendar/datetext.h"
#include "text/strings.h"

namespace kv {
namespace xlsx {

// Reads a reference such as AB12 by taking up to three letters as a base-26 number in which A is
// 1: A gives 1, then B gives 1 * 26 + 2 = 28, so the result is row 12, column 28. Small letters
// count as capitals. The outputs are set only once the whole reference has passed, so a caller's
// defaults stand after a refusal; a reference with dollar signs is refused because it does not
// begin with a letter.
bool ParseCellRef(std::string_view ref, std::int32_t& row, std::int32_t& column) {
    std::size_t i = 0;
    std::int64_t col = 0;
    while (i < ref.size() && i < 3 && std::isalpha(static_cast<unsigned char>(ref[i])))
        col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i++])) - 'A' + 1);
    if (i == 0) return false;
    std::int32_t r = 0;
    // The character after the letters must itself be a digit, so a sign, a blank or a fourth
    // letter is refused whatever ParseInt32 would make of it.
    if (!ParseInt32(ref.substr(i), r) || !std::isdigit(static_cast<unsigned char>(ref[i])))
        return false;
    if (!IsCellOnSheet(r, static_cast<std::int32_t>(col))) return false;
    row = r;
    column = static_cast<std::int32_t>(col);
    return true;
}

// Names the cell in row 1 and drops the one digit of that row: column 28 gives AB1, then AB.
std::string ColumnLetters(std::int32_t column) {
    std::string name = CellName(1, column);
    name.pop_back();
    return name;
}

}  // namespace xlsx

using namespace xlsx;

namespace {

using Impl = XlsxWorkbook::Impl;

// The one sort key of cells and added. The writer also searches both lists by row alone, so the
// key has to order by row first and by column second.
std::uint64_t KeyOf(const Impl::Cell& c) {
    return CellKey(c.Row, c.Column);
}

// The order in which cells and added are kept. Two cells in one place compare equal, which lets a
// binary search stop at the first of them.
bool ByKey(const Impl::Cell& a, const Impl::Cell& b) {
    return KeyOf(a) < KeyOf(b);
}

// The value of an attribute, entities replaced; empty when there is none.
std::string AttrValue(const std::vector<Attr>& attrs, std::string_view name) {
    // A missing attribute and one written empty come out alike here, so code that must tell them
    // apart asks FindAttr as well.
    const Attr* a = FindAttr(attrs, name);
    return a ? Unescaped(a->Raw) : std::string();
}

// The child nodes of an element held whole: each with its kind, its text (an element whole) and
// its name. False when the element is not well-formed. With in, the element lies in what the
// stream handed out last, and the ends of the children come from its scan.
struct Child_ {
    NodeKind Kind;
    // Both are views into the element given to ChildrenOf and copy nothing, so they hold only
    // while that text stays where it is.
    std::string_view Raw, Name;
    std::size_t TagEnd = 0;  // where its start tag ends in Raw (elements only)
};
// Walks from the end of the start tag to the first end tag at the same level, which closes the
// element. A child with content is passed over whole by ScanNested, so its own children are not
// listed. An element written as an empty tag has nothing after startEnd and would give false,
// which is why callers ask here only about elements with a start tag.
bool ChildrenOf(std::string_view element, std::size_t startEnd, std::vector<Child_>& children,
                const XmlStream* in) {
    children.clear();
    std::size_t pos = startEnd;
    Node node;
    while (pos < element.size()) {
        if (ScanNode(element, pos, true, node) != ScanResult::Ok) return false;
        if (node.Kind == NodeKind::End) return true;
        // Taken before node.End is moved to the end of the whole child. For <c r="A1"><v>5</v></c>
        // the tag ends at 10 while the child ends at 22, and both are needed later.
        const std::size_t tagEnd = node.End - pos;
        if (node.Kind == NodeKind::Start) {
            std::size_t end = 0;
            if (ScanNested(in, element, pos, end) != ScanResult::Ok) return false;
            node.End = end;
        }
        children.push_back({node.Kind, element.substr(pos, node.End - pos), node.Name, tagEnd});
        pos = node.End;
    }
    return false;
}

// The content of a cell written the usual way, <v>text</v> and nothing else, without entities
// or carriage returns in the text: that text. False for any other content, which is read child
// by child.
bool PlainValue(std::string_view cell, std::size_t tagEnd, std::string_view qname,
                std::string_view& text) {
    // The prefix keeps its colon, so for a cell named x:c the value has to be written <x:v>. The
    // pieces are then taken off the front of rest one by one, and the first that does not match
    // sends the cell to the slower reading by children; an attribute on the value element is
    // enough for that.
    const std::size_t colon = qname.find(':');
    const std::string_view prefix =
        colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon + 1);
    std::string_view rest = cell.substr(tagEnd);
    const auto take = [&rest](std::string_view piece) {
        if (rest.substr(0, piece.size()) != piece) return false;
        rest.remove_prefix(piece.size());
        return true;
    };
    if (!take("<") || !take(prefix) || !take("v>")) return false;
    const std::size_t lt = rest.find('<');
    if (lt == std::string_view::npos) return false;
    // Set before the closing tags have been compared, so text may hold something even when the
    // answer is false; the caller may use it only after true.
    text = rest.substr(0, lt);
    // An ampersand begins an entity and a carriage return falls under XML's line end rules, so
    // such a text cannot be taken byte for byte.
    if (text.find_first_of("&\r") != std::string_view::npos) return false;
    rest.remove_prefix(lt);
    return take("</") && take(prefix) && take("v>") && take("</") && take(qname) && take(">") &&
           rest.empty();
}

// "<name" and its attributes as written, up to the end of the last one.
void AppendAttr(std::string& out, const Attr& a) {
    // Raw is still escaped as the file had it, so it goes back unchanged and inside its own kind
    // of quote; another quote could clash with one in the value.
    out.push_back(' ');
    out.append(a.Name);
    out.push_back('=');
    out.push_back(a.Quote);
    out.append(a.Raw);
    out.push_back(a.Quote);
}

// Takes the value unescaped and escapes it itself. A value taken from Attr::Raw has to go through
// Unescaped first, or its entities would be escaped twice.
void AppendAttr(std::string& out, std::string_view name, std::string_view value) {
    out.push_back(' ');
    out.append(name);
    out += "=\"";
    AppendEscaped(out, value, true);
    out.push_back('"');
}

// Tells whether a text needs xml:space="preserve" to keep its blanks: " a" and "a " do, "a b" does
// not, and a tab or line feed counts anywhere. The test for an empty text comes first because
// front and back need at least one character.
bool Preserved(std::string_view content) {
    return !content.empty() && (content.front() == ' ' || content.back() == ' ' ||
                                content.find_first_of("\t\n") != std::string_view::npos);
}

// Keeps the colon, so that a local name can be joined on directly: x:is gives "x:", and a name
// without a prefix gives an empty string.
std::string PrefixOf(std::string_view qname) {
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? std::string()
                                           : std::string(qname.substr(0, colon + 1));
}

}  // namespace

// Appends a length and the text to the pool and returns the offset for Cell::Value. The pool only
// grows: a cell written again leaves its former text behind. The text must not lie in values
// itself, because appending may move that buffer before the text is copied.
std::uint32_t XlsxWorkbook::Impl::PutValue(std::string_view text) {
    const auto at = static_cast<std::uint32_t>(values.size());
    // Five bytes are the most that a length below 2^32 takes, at seven bits a byte. The check
    // keeps the pool within what a 32-bit offset can reach and throws instead of letting an offset
    // wrap.
    if (values.size() + text.size() + 5 > 0xFFFFFFFFull) throw std::bad_alloc();
    // The length first, in as few bytes as it needs.
    std::size_t n = text.size();
    // Seven bits at a time, the lowest first, the high bit meaning that more follow: 300 is
    // written as AC 02, since 300 & 0x7F is 2C and 300 >> 7 is 2. The loop runs at least once, so
    // an empty text still gets its one zero byte.
    do {
        values.push_back(static_cast<char>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
        n >>= 7;
    } while (n);
    values.append(text);
    return at;
}

// Undoes PutValue: AC 02 gives 0x2C + (2 << 7) = 300, and the text begins right after. The offset
// must be one that PutValue returned; the Value of a kShared cell is a string number and must not
// come here. The view points into values and may be left dangling by the next PutValue.
std::string_view XlsxWorkbook::Impl::GetValue(std::uint32_t at) const {
    std::size_t n = 0;
    int shift = 0;
    std::size_t i = at;
    for (;;) {
        const auto b = static_cast<unsigned char>(values[i++]);
        n |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
        shift += 7;
    }
    return std::string_view(values).substr(i, n);
}

// Builds the index in one pass over the sheet's stream. Outside sheetData it goes tag by tag, with
// open holding the elements around it; inside, it gets whole rows, which indexRow and indexCell
// turn into records. The shared strings have to be read before, because string numbers are checked
// against stringStarts. Whatever was added or changed since the last reading is dropped.
bool XlsxWorkbook::Impl::IndexSheet(zip_t* za, std::string& error) {
    rows.clear();
    cells.clear();
    added.clear();
    // Swapping with an empty string gives the memory back, which clear need not do.
    std::string().swap(values);
    changedRows.clear();
    masters.clear();
    brokenShared.clear();
    columnStyles.clear();
    hasDimension = false;
    sheetChanged = false;
    stale = false;

    const zip_int64_t index = zip_name_locate(za, sheetPart.c_str(), 0);
    if (index < 0) {
        error = Damaged(KV_TEXT("нет части ") + sheetPart);
        return false;
    }
    // Room for the cells at once, as many as the sheet's size suggests: the records are not
    // copied as they grow (space never used is never touched).
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE) && st.size <= kMaxPartSize) {
        // An estimate of one cell for 24 bytes of XML: a sheet of 24,000,000 bytes gets room for
        // 1,000,000 records. Without a usable size both containers simply grow as they fill.
        cells.reserve(static_cast<std::size_t>(st.size / 24));
        values.reserve(static_cast<std::size_t>(st.size / 8));
    }
    XmlStream in(za, static_cast<zip_uint64_t>(index), kMaxPartSize);
    std::vector<std::string> open;  // the elements around the place read, outside the rows
    // Filled again for tag after tag. indexRow has to be done with the row's attributes before it
    // calls indexCell, which puts a cell's in their place.
    std::vector<Attr> attrs;
    std::vector<Child_> children, inner;
    bool rootSeen = false, inData = false, dataSeen = false, first = true;
    std::int32_t lastRow = 0;

    // A cell, its start tag already scanned by the row's.
    const auto indexCell = [&](const Child_& cell, std::int32_t r,
                               std::int32_t& lastColumn) -> bool {
        const std::string_view raw = cell.Raw;
        // Put together from what ChildrenOf already found, so the start tag is not scanned a
        // second time.
        Node tag;
        tag.Kind = cell.Kind;
        tag.End = cell.TagEnd;
        tag.Name = cell.Name;
        if (!ParseAttributes(raw.substr(0, tag.End), attrs)) {
            error = NotXml(sheetPart);
            return false;
        }
        Cell c;
        // The row is the one the cell stands in, even if its reference names another: only the
        // column is taken from the reference. SheetWriter::Row looks cells up by the same rule, so
        // the two must change together.
        c.Row = r;
        // A cell without a reference stands one column after the cell before it; in a row's first
        // cell that is column 1, as lastColumn starts at 0.
        std::int32_t cr = r, cc = lastColumn + 1;
        if (const Attr* a = FindAttr(attrs, "r")) {
            const std::string ref = Unescaped(a->Raw);
            if (!ParseCellRef(ref, cr, cc)) {
                error = Damaged(KV_TEXT("неверная ссылка на ячейку ") + ref);
                return false;
            }
        } else if (cc > kSheetMaxColumn) {
            error = Damaged(KV_TEXT("слишком много столбцов"));
            return false;
        }
        lastColumn = cc;
        c.Column = static_cast<std::uint16_t>(cc);
        if (const Attr* a = FindAttr(attrs, "s")) {
            std::size_t xf = 0;
            ParseIndex(Unescaped(a->Raw).c_str(), xf);
            // kNoStyle means that there is no style, so a larger index is cut to the value just
            // below it and cannot be mistaken for that mark.
            c.Style = static_cast<std::uint32_t>(std::min<std::size_t>(xf, kNoStyle - 1));
            c.Flags |= kStyleAttr;
        }
        const std::string type = AttrValue(attrs, "t");
        std::string v, is;
        bool hasV = false, hasIs = false;
        std::string_view plain;
        // The usual form is tried first because it needs no list of children; v gets a copy, as
        // plain points into the row's text.
        if (tag.Kind == NodeKind::Start && PlainValue(raw, tag.End, tag.Name, plain)) {
            hasV = true;
            v = plain;
        } else if (tag.Kind == NodeKind::Start) {
            if (!ChildrenOf(raw, tag.End, children, &in)) {
                error = NotXml(sheetPart);
                return false;
            }
            for (const Child_& ch : children) {
                if (ch.Kind != NodeKind::Start && ch.Kind != NodeKind::Empty) continue;
                const std::string_view local = LocalOf(ch.Name);
                // Only the first formula, the first value and the first inline string of a cell
                // count; later ones are passed over.
                if (local == "f" && !(c.Flags & kFormula)) {
                    c.Flags |= kFormula;
                    Node ft;
                    ScanNode(ch.Raw, 0, true, ft);
                    std::vector<Attr> fa;
                    ParseAttributes(ch.Raw.substr(0, ft.End), fa);
                    std::string text = OwnText(ch.Raw);
                    // Only the cell that holds a shared formula's text is noted, with its place:
                    // <f t="shared" ref="C2:C9" si="0">A2*2</f> is such a cell, while <f
                    // t="shared" si="0"/> merely uses it. StoreCell needs the note when the holder
                    // is overwritten, because the users would then be left without a text.
                    if (AttrValue(fa, "t") == "shared" && FindAttr(fa, "ref") && !text.empty())
                        masters[CellKey(r, cc)] = {AttrValue(fa, "si"), std::move(text), r, cc};
                } else if (local == "v" && !hasV) {
                    hasV = true;
                    v = OwnText(ch.Raw);
                } else if (local == "is" && !hasIs) {
                    hasIs = true;
                    Node it;
                    ScanNode(ch.Raw, 0, true, it);
                    // An empty tag has no children to list, and ChildrenOf would report it as
                    // broken. The cell still counts as an inline string, with an empty text.
                    if (it.Kind != NodeKind::Start) continue;
                    if (!ChildrenOf(ch.Raw, it.End, inner, &in)) {
                        error = NotXml(sheetPart);
                        return false;
                    }
                    for (const Child_& part : inner) {
                        if (part.Kind != NodeKind::Start && part.Kind != NodeKind::Empty) continue;
                        // Only t and r are looked at, so the text inside a phonetic run, rPh, does
                        // not get into the value.
                        const std::string_view name = LocalOf(part.Name);
                        if (name == "t") is += OwnText(part.Raw);
                        if (name == "r") {
                            // The first text of the run.
                            Node rt;
                            ScanNode(part.Raw, 0, true, rt);
                            std::vector<Child_> runParts;
                            if (rt.Kind == NodeKind::Start &&
                                ChildrenOf(part.Raw, rt.End, runParts, &in))
                                for (const Child_& t : runParts)
                                    if ((t.Kind == NodeKind::Start || t.Kind == NodeKind::Empty) &&
                                        LocalOf(t.Name) == "t") {
                                        is += OwnText(t.Raw);
                                        // One text for a run, the same rule by which
                                        // ReadSharedStrings reads the runs of a shared string.
                                        break;
                                    }
                        }
                    }
                }
            }
        }
        // A cell with neither a value nor an inline string is still recorded, since its place,
        // style and formula matter to later writing.
        if (hasV || hasIs) {
            if (type == "s") {
                std::size_t i = 0;
                c.Kind = kShared;
                // stringStarts has one entry more than there are strings: three strings give four
                // entries, so the numbers 0 to 2 pass. Any other number is stored as kNoStyle,
                // which ValueText answers with an empty text instead of reading past the pool.
                c.Value = ParseIndex(v.c_str(), i) && i + 1 < stringStarts.size()
                              ? static_cast<std::uint32_t>(i)
                              : kNoStyle;
            } else if (type == "inlineStr") {
                c.Kind = kInline;
                // The escapes are undone while the text is still UTF-8, and only then is it turned
                // into code page 1251, in which the pool keeps texts. NewInlineValue takes the
                // same steps backwards.
                c.Value = PutValue(Utf8ToCp1251(DecodeXmlString(is)));
            } else if (type == "str" || type == "e") {
                c.Kind = kText;
                c.Value = PutValue(Utf8ToCp1251(DecodeXmlString(v)));
            } else if (type == "b") {
                c.Kind = kText;
                // Only "0" reads as FALSE; any other text that is not empty reads as TRUE.
                c.Value = PutValue(v.empty() ? "" : (v == "0" ? "FALSE" : "TRUE"));
            } else if (type == "d") {
                // An ISO 8601 date: yyyy-mm-dd[Thh:mm:ss].
                std::string text = Utf8ToCp1251(v);
                // With hyphens at positions 4 and 7 the day is taken from position 8, the month
                // from 5 and the year from 0, and they are joined with dots in that order. A time
                // after them is dropped. If the result is no date, the text stays as the file has
                // it.
                if (v.size() >= 10 && v[4] == '-' && v[7] == '-') {
                    const std::string date =
                        v.substr(8, 2) + "." + v.substr(5, 2) + "." + v.substr(0, 4);
                    if (IsDateText(date)) text = date;
                }
                c.Kind = kText;
                c.Value = PutValue(text);
            } else {
                // A number under some other type gets a kind of its own. It reads like any number,
                // but StoreCell does not take it as already holding an equal number, so writing
                // there makes the cell anew without the old type. The digits are stored as written
                // and parsed only in ValueText.
                c.Kind = type.empty() || type == "n" ? kNumber : kOtherNumber;
                c.Value = PutValue(v);
            }
        }
        cells.push_back(c);
        return true;
    };

    // Gets a row with its content, or only its tag when the row is written as an empty element;
    // whole tells which. The row is recorded in both cases, because even an empty one has a number
    // and may have a style.
    const auto indexRow = [&](std::string_view raw, bool whole) -> bool {
        Node tag;
        if (ScanNode(raw, 0, true, tag) != ScanResult::Ok ||
            !ParseAttributes(raw.substr(0, tag.End), attrs)) {
            error = NotXml(sheetPart);
            return false;
        }
        // A row without a number follows the one before it. SheetWriter::Row counts in the same
        // way, and the two have to agree for changes to land in the right row.
        std::int32_t r = lastRow + 1;
        if (const Attr* a = FindAttr(attrs, "r")) {
            const std::string value = Unescaped(a->Raw);
            if (!ParseInt32(value, r) || r < 1 || r > kSheetMaxRow) {
                error = Damaged(KV_TEXT("неверный номер строки ") + value);
                return false;
            }
        } else if (r > kSheetMaxRow) {
            error = Damaged(KV_TEXT("слишком много строк"));
            return false;
        }
        lastRow = r;
        Row row;
        row.Number = r;
        // The row's s attribute counts only when customFormat is set as well. The style is kept
        // for CellForWrite, which gives it to new cells of the row.
        const std::string custom = AttrValue(attrs, "customFormat");
        std::size_t xf = 0;
        if ((custom == "1" || custom == "true") && FindAttr(attrs, "s") &&
            ParseIndex(AttrValue(attrs, "s").c_str(), xf))
            row.Style = static_cast<std::uint32_t>(std::min<std::size_t>(xf, kNoStyle - 1));
        rows.push_back(row);
        if (!whole) return true;
        // A list of its own: indexCell refills children while this row's cells are still being
        // gone through.
        std::vector<Child_> rowChildren;
        if (!ChildrenOf(raw, tag.End, rowChildren, &in)) {
            error = NotXml(sheetPart);
            return false;
        }
        std::int32_t lastColumn = 0;
        for (const Child_& ch : rowChildren) {
            if ((ch.Kind == NodeKind::Start || ch.Kind == NodeKind::Empty) &&
                LocalOf(ch.Name) == "c" && !indexCell(ch, r, lastColumn))
                return false;
        }
        return true;
    };

    // While inData is true the stream is asked for whole elements, so a row arrives with all its
    // cells in one piece.
    while (in.Next(inData)) {
        const NodeKind kind = in.Kind();
        if (first) {
            first = false;
            const std::string_view raw = in.Raw();
            // The bytes FF FE or FE FF at the very start mark UTF-16. They are looked for by
            // themselves so that the user is told about the encoding and not merely that the XML
            // is broken.
            if (kind == NodeKind::Text && raw.size() >= 2 &&
                ((raw[0] == '\xFF' && raw[1] == '\xFE') ||
                 (raw[0] == '\xFE' && raw[1] == '\xFF'))) {
                error = Damaged(KV_TEXT("часть ") + sheetPart +
                                KV_TEXT(" записана не в UTF-8, а такие листы программа не читает"));
                return false;
            }
        }
        if (kind == NodeKind::Text || kind == NodeKind::Other) continue;
        if (inData) {
            if (kind == NodeKind::End) {
                // Rows come whole, so an end tag met here can only be the one that closes
                // sheetData, whose name was pushed when inData was set; open is therefore not
                // empty.
                if (in.Name() != open.back()) {
                    error = NotXml(sheetPart);
                    return false;
                }
                open.pop_back();
                inData = false;
            } else if (LocalOf(in.Name()) == "row" && !indexRow(in.Raw(), in.WholeElement())) {
                return false;
            }
            continue;
        }
        const std::string name(in.Name());
        const std::string_view local = LocalName(name.c_str());
        if (kind == NodeKind::End) {
            if (open.empty() || name != open.back()) {
                error = NotXml(sheetPart);
                return false;
            }
            open.pop_back();
            continue;
        }
        if (open.empty()) {
            if (rootSeen) {
                error = NotXml(sheetPart);
                return false;
            }
            rootSeen = true;
            if (local != "worksheet") {
                error = Damaged(KV_TEXT("первый лист не является рабочим листом"));
                return false;
            }
            // What stands before the local name, colon included: x:worksheet has 11 characters and
            // worksheet 9, which leaves "x:". The writer puts it before the names of the rows,
            // cells and values it makes.
            prefix = name.substr(0, name.size() - local.size());
        } else if (open.size() == 1 && local == "dimension") {
            if (!ParseAttributes(in.Raw(), attrs)) {
                error = NotXml(sheetPart);
                return false;
            }
            const std::string ref = AttrValue(attrs, "ref");
            // A sheet of one cell may give a single reference, which then serves as both corners:
            // B2 means B2:B2.
            const auto colon = ref.find(':');
            const std::string firstRef = ref.substr(0, colon);
            const std::string lastRef =
                colon == std::string::npos ? firstRef : ref.substr(colon + 1);
            // If either corner cannot be read, the sheet counts as having no dimension:
            // CellForWrite does not widen it and WriteSheet copies the tag as it is.
            hasDimension =
                ParseCellRef(firstRef, dimR1, dimC1) && ParseCellRef(lastRef, dimR2, dimC2);
        } else if (open.size() == 2 && local == "col" && LocalName(open.back().c_str()) == "cols") {
            if (!ParseAttributes(in.Raw(), attrs)) {
                error = NotXml(sheetPart);
                return false;
            }
            // An entry needs both ends and a style to be of use: min="2" max="4" style="7" gives
            // columns 2 to 4 style 7. Ends past the sheet's last column are cut to it.
            std::size_t lo = 0, hi = 0, xf = 0;
            if (ParseIndex(AttrValue(attrs, "min").c_str(), lo) &&
                ParseIndex(AttrValue(attrs, "max").c_str(), hi) && FindAttr(attrs, "style") &&
                ParseIndex(AttrValue(attrs, "style").c_str(), xf))
                columnStyles.push_back(
                    {static_cast<std::int32_t>(std::min<std::size_t>(lo, kSheetMaxColumn)),
                     static_cast<std::int32_t>(std::min<std::size_t>(hi, kSheetMaxColumn)),
                     static_cast<std::uint32_t>(std::min<std::size_t>(xf, kNoStyle - 1))});
        } else if (open.size() == 1 && local == "sheetData" && !dataSeen) {
            dataSeen = true;
            if (kind == NodeKind::Start) {
                open.push_back(name);
                // Set only for a start tag. An empty sheetData has no end tag that would set it
                // back, and nothing is pushed on open for it.
                inData = true;
            }
            // The name has been pushed already where that was needed; going on to the end of the
            // loop would push it twice.
            continue;
        }
        if (kind == NodeKind::Start) open.push_back(name);
    }
    if (in.Failed()) {
        if (in.Reason() == kTooLarge)
            error = TooLarge(sheetPart, kMaxPartSize + 1);
        else if (in.Reason() == "xml")
            error = NotXml(sheetPart);
        else
            error = Damaged(KV_TEXT("не читается часть ") + sheetPart + " (" + in.Reason() + ")");
        return false;
    }
    // Elements still open here mean that the text stopped in the middle, even though the stream
    // itself reported nothing.
    if (!rootSeen || !open.empty()) {
        error = NotXml(sheetPart);
        return false;
    }
    // New rows are written inside sheetData, so a sheet without that element is refused.
    if (!dataSeen) {
        error = Damaged(KV_TEXT("у первого листа нет данных"));
        return false;
    }
    // Sheets list their rows and cells in order; one that does not is put in order here, the
    // first of two cells in one place being the one that counts.
    if (!std::is_sorted(cells.begin(), cells.end(), ByKey))
        std::stable_sort(cells.begin(), cells.end(), ByKey);
    if (!std::is_sorted(rows.begin(), rows.end(),
                        [](const Row& a, const Row& b) { return a.Number < b.Number; }))
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.Number < b.Number; });
    // The dimension as loaded. CellForWrite widens the live values, and WriteSheet makes the tag
    // anew only when the two differ.
    loadedDim[0] = dimR1, loadedDim[1] = dimC1, loadedDim[2] = dimR2, loadedDim[3] = dimC2;
    return true;
}

// Rereads the index from the package bytes if it has been marked stale, and does nothing
// otherwise. The reason for a failure is not passed on: callers get only false and choose their
// own answer. A rereading replaces cells and added, so pointers into them must not be kept across
// this call.
bool XlsxWorkbook::Impl::Fresh() {
    if (!stale) return true;
    std::string reason, error;
    ZipPtr za = OpenZipBuffer(original, ZIP_RDONLY, reason);
    return za && IndexSheet(za.get(), error);
}

std::string XlsxWorkbook::Impl::ValueText(const Cell& c) const {
    switch (c.Kind) {
        case kNone:
            return {};
        case kShared:
            // A string runs from its own start to the next one: "ab" and "cde" give the starts 0,
            // 2 and 5, and number 1 is three characters from 2. The number is widened before 1 is
            // added, so the sum cannot wrap in 32 bits.
            return std::size_t{c.Value} + 1 < stringStarts.size()
                       ? stringPool.substr(stringStarts[c.Value],
                                           stringStarts[c.Value + 1] - stringStarts[c.Value])
                       : std::string();
        case kInline:
        case kText:
            return std::string(GetValue(c.Value));
        case kNumber:
        case kOtherNumber:
            break;
    }
    const std::string_view number = GetValue(c.Value);
    if (number.empty()) return {};
    double value = 0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole text has to be a number. If anything is left over, the value is shown as written,
    // converted only now because numbers are stored without conversion.
    if (res.ec != std::errc() || res.ptr != number.data() + number.size())
        return Utf8ToCp1251(number);
    std::string date;
    // The same number reads as a date or as a plain number depending on the cell's style and on
    // the day from which the workbook counts; a serial that gives no date falls through to the
    // number.
    if (IsDateStyle(c.Style) && SerialToDateText(value, date1904, date)) return date;
    return NumberToCellText(value);
}

// Looks near the last cell found, then in all of cells, and then among the added ones; null means
// that the cell does not exist. Both lists have to be in key order. The pointer lasts until the
// lists change, for instance when CellForWrite inserts a new cell. A wrong hint costs only time,
// since it is tested against the size and the key before use.
XlsxWorkbook::Impl::Cell* XlsxWorkbook::Impl::FindCell(std::int32_t row, std::int32_t column) {
    Cell probe;
    probe.Row = row;
    probe.Column = static_cast<std::uint16_t>(column);
    const std::uint64_t key = KeyOf(probe);
    // The batches ask for the cells of a row after those of the row before: a few steps on
    // from the last cell found usually reach it.
    if (findHint < cells.size() && KeyOf(cells[findHint]) <= key) {
        for (std::size_t i = findHint, end = std::min(cells.size(), findHint + 16); i < end; ++i) {
            const std::uint64_t k = KeyOf(cells[i]);
            if (k == key) {
                // The first of two cells in one place is the one that counts.
                if (i > 0 && KeyOf(cells[i - 1]) == key) break;
                findHint = i;
                return &cells[i];
            }
            // Having passed the key, the walk proves that cells does not hold it, so only the
            // added cells are left to ask. The hint stays here, where the next higher key will be
            // looked for.
            if (k > key) {
                findHint = i;
                return FindAdded(probe);
            }
        }
    }
    const auto it = std::lower_bound(cells.begin(), cells.end(), probe, ByKey);
    findHint = static_cast<std::size_t>(it - cells.begin());
    if (it != cells.end() && KeyOf(*it) == key) return &*it;
    return FindAdded(probe);
}

// When cells are asked for in rising order, the one wanted lies after the last added cell or is
// that cell. Both cases are answered by comparing with the end, and only a step backwards needs
// the binary search.
XlsxWorkbook::Impl::Cell* XlsxWorkbook::Impl::FindAdded(const Cell& probe) {
    if (added.empty() || ByKey(added.back(), probe)) return nullptr;
    // The line above has ruled out that the last cell comes before the wanted one; if it does not
    // come after it either, the two are the same place.
    if (!ByKey(probe, added.back())) return &added.back();
    const auto it = std::lower_bound(added.begin(), added.end(), probe, ByKey);
    return it != added.end() && !ByKey(probe, *it) ? &*it : nullptr;
}

// Only a repeat directly after itself is left out: changes in rows 3, 3, 5, 3 are noted as 3, 5,
// 3. WriteSheet has to sort the list and remove duplicates before the writer searches it.
void XlsxWorkbook::Impl::NoteChange(Cell& c) {
    if (changedRows.empty() || changedRows.back() != c.Row) changedRows.push_back(c.Row);
    sheetChanged = true;
}

// Returns the cell that is there, or puts a new one among the added cells; created tells which. A
// new cell comes back without a value, which the caller has to fill in. The insertion may move
// other added cells, so earlier pointers and references into added no longer hold.
XlsxWorkbook::Impl::Cell& XlsxWorkbook::Impl::CellForWrite(std::int32_t row, std::int32_t column,
                                                           bool& created) {
    created = false;
    if (Cell* c = FindCell(row, column)) return *c;
    created = true;
    Cell c;
    c.Row = row;
    c.Column = static_cast<std::uint16_t>(column);
    // A new cell takes the style its row or column gives empty cells.
    const auto r = std::lower_bound(rows.begin(), rows.end(), row,
                                    [](const Row& a, std::int32_t n) { return a.Number < n; });
    // A row's style goes before a column's. Where several column entries cover the column, the
    // last one wins, as the loop does not stop at the first.
    std::uint32_t style = kNoStyle;
    if (r != rows.end() && r->Number == row && r->Style != kNoStyle) {
        style = r->Style;
    } else {
        for (const auto& cs : columnStyles)
            if (column >= cs.Min && column <= cs.Max) style = cs.Style;
    }
    // Style 0 is what a cell without an s attribute has anyway, so none is written for it.
    if (style != kNoStyle && style != 0) {
        c.Style = style;
        c.Flags |= kStyleAttr | kStyleChanged;
    }
    // Grows the rectangle only as far as needed: a cell in D7 turns A1:C5 into A1:D7.
    if (hasDimension) {
        dimR1 = std::min(dimR1, row);
        dimC1 = std::min(dimC1, column);
        dimR2 = std::max(dimR2, row);
        dimC2 = std::max(dimC2, column);
    }
    const auto at = added.empty() || ByKey(added.back(), c)
                        ? added.end()
                        : std::lower_bound(added.begin(), added.end(), c, ByKey);
    // Keeps added in key order, on which FindAdded and the writer rely. Cells that come in rising
    // order go to the end without a search. There can be no duplicate, since FindCell has just
    // failed to find this place.
    Cell& stored = *added.insert(at, c);
    NoteChange(stored);
    return stored;
}

// Rows without cells count as well, and so do cells added but not yet written. If the sheet cannot
// be read again the answer is the highest row number, because 0 is the answer for an empty sheet.
std::int32_t XlsxWorkbook::LastRow() const {
    Impl& w = *impl_;
    if (!w.Fresh()) return kSheetMaxRow;
    std::int32_t last = 0;
    for (const Impl::Row& r : w.rows) last = std::max(last, r.Number);
    for (const Impl::Cell& c : w.cells) last = std::max(last, c.Row);
    for (const Impl::Cell& c : w.added) last = std::max(last, c.Row);
    return last;
}

// An empty answer may mean an empty cell, a cell that does not exist or a sheet that could not be
// read again; it does not tell them apart.
std::string XlsxWorkbook::CellText(std::int32_t row, std::int32_t column) const {
    Impl& w = *impl_;
    if (!w.Fresh()) return {};
    const Impl::Cell* c = w.FindCell(row, column);
    return c ? w.ValueText(*c) : std::string();
}

// Decides what the text becomes, leaves the cell alone if it already holds that, and otherwise
// records the new value for the writer. True means that something changed; false covers both
// nothing to do and an index that could not be read again.
bool XlsxWorkbook::StoreCell(std::int32_t row, std::int32_t column, std::string_view text) {
    Impl& w = *impl_;
    if (!w.Fresh()) return false;
    Impl::Cell* existing = w.FindCell(row, column);
    // What the cell is to hold: a number (a date in a date cell as its serial day) in <v>, a
    // text in <is><t>, or nothing (an empty cell that keeps its style).
    const CellValue value = CellValueOf(text);
    Impl::CellKind kind = Impl::kNone;
    std::string content;
    double serial = 0;
    const auto dateCell = [&](const Impl::Cell& c) { return w.IsDateStyle(c.Style); };
    if (value.IsNumber) {
        kind = Impl::kNumber;
        content = value.Text;
    } else if (value.Text.empty()) {
        kind = Impl::kNone;
    } else if (existing && dateCell(*existing) &&
               DateTextToSerial(value.Text, w.date1904, serial)) {
        // A date written into a cell formatted as a date stays a date.
        kind = Impl::kNumber;
        content = NumberToCellText(serial);
    } else {
        kind = Impl::kInline;
        content = value.Text;
    }
    // A cell that already holds the value, without a formula, is left as it is: a batch run
    // again over its own results changes nothing.
    if (!existing) {
        // Writing nothing where there is no cell must not create one.
        if (kind == Impl::kNone) return false;
    } else if (!(existing->Flags & Impl::kFormula)) {
        // A cell with a formula does not take these shortcuts even if its value matches, because
        // writing to it also has to remove the formula. Numbers are compared as text, so 1.0 and 1
        // count as different; shared and inline strings are compared by content, whichever way
        // they are stored.
        const Impl::CellKind has = existing->Kind;
        if (kind == Impl::kNone && has == Impl::kNone) return false;
        if (kind == Impl::kNumber && has == Impl::kNumber && w.GetValue(existing->Value) == content)
            return false;
        if (kind == Impl::kInline && (has == Impl::kInline || has == Impl::kShared) &&
            w.ValueText(*existing) == value.Text)
            return false;
    }
    bool created = false;
    Impl::Cell& c = w.CellForWrite(row, column, created);
    // A new cell learns its style only in CellForWrite, so the question whether it is a date cell
    // can be answered only now. An existing cell was asked above.
    if (created && kind == Impl::kInline && dateCell(c) &&
        DateTextToSerial(value.Text, w.date1904, serial)) {
        kind = Impl::kNumber;
        content = NumberToCellText(serial);
    }
    if (c.Flags & Impl::kFormula) {
        // The calculation chain lists the cells that have formulas, and this one is about to lose
        // its own.
        w.dropCalcChain = true;
        // The cell that holds a shared formula's text: the cells that share it get a formula of
        // their own, moved to where they are, when the sheet is written.
        if (const auto m = w.masters.find(CellKey(row, column)); m != w.masters.end()) {
            // Filed under the shared index, by which the cells using the formula name it. It is
            // copied before the entry in masters is erased, since m refers to that entry.
            w.brokenShared.emplace(m->second.Si, m->second);
            w.masters.erase(m);
        }
    }
    c.Kind = kind;
    c.Value = kind == Impl::kNone ? 0 : w.PutValue(content);
    // Clears the formula mark only after it has been tested above. kChanged is what makes the
    // writer build this cell anew instead of copying it.
    c.Flags = static_cast<std::uint8_t>((c.Flags & ~Impl::kFormula) | Impl::kChanged);
    w.NoteChange(c);
    return true;
}

// ---- writing the sheet -----------------------------------------------------------------------

namespace {

// The sheet written out: what the stream reads goes to the sink, the changed rows made anew.
class SheetWriter {
  public:
    // Keeps references only: the workbook, the sink and the stream have to outlive the writer. In
    // return it marks cells as written and may ask for the calculation chain to be dropped, which
    // is why the workbook is not const.
    SheetWriter(Impl& w, pugi::xml_writer& sink, const XmlStream& in)
        : w_(w), sink_(sink), in_(&in) {}

    void Put(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= 64 * 1024) Flush();
    }
    // Put passes text on only when 64 KB have gathered, so the last piece reaches the sink only
    // through a final call to this.
    void Flush() {
        if (!buffer_.empty()) sink_.write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    // A row the file has: as it is, or made anew around its changed and new cells.
    bool Row(std::string_view raw, bool whole, std::int32_t& lastRow);
    // The rows that only new cells make, up to (not including) row before; all with 0.
    void NewRowsBefore(std::int32_t before);

  private:
    void NewCell(Impl::Cell& c);
    bool Cell(std::string_view raw, Impl::Cell& c, bool hadRef);
    void Value(std::string& out, const Impl::Cell& c, std::string_view vName,
               const std::vector<Attr>* vAttrs);
    void InlineValue(std::string& out, const Impl::Cell& c, std::string_view isTag,
                     std::string_view isName, std::string_view tRaw);
    // For a number or an inline string only. A cell without a value must not come here, and both
    // callers test for kNone first.
    void NewValue(std::string& out, const Impl::Cell& c) {
        if (c.Kind == Impl::kInline)
            NewInlineValue(out, c);
        else
            Value(out, c, w_.prefix + "v", nullptr);
    }
    // <is><t>text</t></is> of a cell that had no such element.
    void NewInlineValue(std::string& out, const Impl::Cell& c);
    std::pair<std::size_t, std::size_t> AddedOf(std::int32_t row);

    Impl& w_;
    pugi::xml_writer& sink_;
    const XmlStream* in_;  // the rows come from it
    std::string buffer_;
    // Moved on by NewRowsBefore alone and only forwards, a whole row at a time.
    std::size_t nextNew_ = 0;  // the first new cell not yet passed
    std::vector<Attr> attrs_;
};

// The range is half open, and its two ends are equal when the row has no new cells.
std::pair<std::size_t, std::size_t> SheetWriter::AddedOf(std::int32_t row) {
    const auto lo = std::lower_bound(w_.added.begin(), w_.added.end(), row,
                                     [](const Impl::Cell& c, std::int32_t r) { return c.Row < r; });
    auto hi = lo;
    while (hi != w_.added.end() && hi->Row == row) ++hi;
    return {static_cast<std::size_t>(lo - w_.added.begin()),
            static_cast<std::size_t>(hi - w_.added.begin())};
}

// Writes straight into the buffer, for instance <c r="AB12" s="3" t="inlineStr">, and marks the
// cell so that a second row with the same number does not write it again. A number gets no t
// attribute, as number is the default type.
void SheetWriter::NewCell(Impl::Cell& c) {
    c.Flags |= Impl::kEmitted;
    std::string& out = buffer_;
    char number[16];
    out += '<';
    out += w_.prefix;
    out += "c r=\"";
    out += ColumnLetters(c.Column);
    // Sixteen characters are enough for any 32-bit number, which has at most ten digits and a
    // sign, so the result of to_chars is not checked.
    out.append(number, std::to_chars(number, number + sizeof number, c.Row).ptr);
    out += '"';
    if (c.Flags & Impl::kStyleAttr) {
        out += " s=\"";
        out.append(number, std::to_chars(number, number + sizeof number, c.Style).ptr);
        out += '"';
    }
    if (c.Kind == Impl::kInline) out += " t=\"inlineStr\"";
    if (c.Kind == Impl::kNone) {
        out += "/>";
    } else {
        out += '>';
        NewValue(out, c);
        out += "</";
        out += w_.prefix;
        out += "c>";
    }
    if (buffer_.size() >= 64 * 1024) Flush();
}

// vName comes with its prefix. The stored text goes out without a change of code page because
// StoreCell puts only numbers into cells written this way. vAttrs are those of the element being
// replaced, or null for a new one.
void SheetWriter::Value(std::string& out, const Impl::Cell& c, std::string_view vName,
                        const std::vector<Attr>* vAttrs) {
    out += '<';
    out += vName;
    if (vAttrs)
        for (const Attr& a : *vAttrs) AppendAttr(out, a);
    out += '>';
    AppendEscaped(out, w_.GetValue(c.Value), false);
    out += "</";
    out += vName;
    out += '>';
}

void SheetWriter::NewInlineValue(std::string& out, const Impl::Cell& c) {
    // The order matters: first to UTF-8, then the "_xHHHH_" escapes for characters XML cannot
    // hold, and last the entities in AppendEscaped. Reading takes these steps off in the opposite
    // order.
    const std::string content = EncodeXmlString(Cp1251ToUtf8(w_.GetValue(c.Value)));
    const std::string& p = w_.prefix;
    out += '<';
    out += p;
    out += "is><";
    out += p;
    out += 't';
    if (Preserved(content)) out += " xml:space=\"preserve\"";
    out += '>';
    AppendEscaped(out, content, false);
    out += "</";
    out += p;
    out += "t></";
    out += p;
    out += "is>";
}

// <is> holding one run of plain text: the kept element's own <t> (its other parts go), or a new
// one.
void SheetWriter::InlineValue(std::string& out, const Impl::Cell& c, std::string_view isTag,
                              std::string_view isName, std::string_view tRaw) {
    const std::string content = EncodeXmlString(Cp1251ToUtf8(w_.GetValue(c.Value)));
    const bool preserve = Preserved(content);
    if (isTag.empty()) {
        out += "<" + std::string(isName) + ">";
    } else {
        std::string tag(isTag);
        // An element kept from <is/> now gets content, so the slash before its last character has
        // to go: <is/> becomes <is>.
        if (tag.size() >= 2 && tag[tag.size() - 2] == '/') tag.erase(tag.size() - 2, 1);
        out += tag;
    }
    std::string tName = PrefixOf(isName) + "t";
    std::vector<Attr> tAttrs;
    // The old text element lends its name and attributes, so whatever else it carried stays.
    if (!tRaw.empty()) {
        Node tt;
        ScanNode(tRaw, 0, true, tt);
        tName = std::string(tt.Name);
        ParseAttributes(tRaw.substr(0, tt.End), tAttrs);
    }
    out += "<" + tName;
    bool hasSpace = false;
    for (const Attr& a : tAttrs) {
        if (a.Name == "xml:space") {
            // The new text has no blanks at its ends to keep, so the old mark is dropped.
            if (!preserve) continue;
            hasSpace = true;
        }
        AppendAttr(out, a);
    }
    if (preserve && !hasSpace) AppendAttr(out, "xml:space", "preserve");
    out += ">";
    AppendEscaped(out, content, false);
    out += "</" + tName + "></" + std::string(isName) + ">";
}

// Makes one cell of the file anew: its attributes first, then its children in their order, with
// the value replaced where the cell was changed. It is also called for unchanged cells that may
// use a broken shared formula, and these keep their value. hadRef tells whether the tag names its
// own place.
bool SheetWriter::Cell(std::string_view raw, Impl::Cell& c, bool hadRef) {
    c.Flags |= Impl::kEmitted;
    Node tag;
    if (ScanNode(raw, 0, true, tag) != ScanResult::Ok ||
        !ParseAttributes(raw.substr(0, tag.End), attrs_))
        return false;
    const std::vector<Attr> attrs = attrs_;
    const bool changed = c.Flags & Impl::kChanged;
    const bool styled = c.Flags & Impl::kStyleChanged;
    const std::string qname(tag.Name);
    std::string out = "<" + qname;
    bool sDone = false, tDone = false;
    for (const Attr& a : attrs) {
        if (a.Name == "s" && styled) {
            AppendAttr(out, "s", std::to_string(c.Style));
            sDone = true;
            continue;
        }
        // Both attributes refer to metadata that belongs to the former value, so they do not
        // outlive it.
        if (changed && (a.Name == "cm" || a.Name == "vm")) continue;
        if (changed && a.Name == "t") {
            // Only an inline string needs a type. For a number or an empty cell the attribute is
            // left out, since the old one, such as s for a shared string, would make the new value
            // read wrongly.
            if (c.Kind == Impl::kInline) AppendAttr(out, "t", "inlineStr");
            tDone = true;
            continue;
        }
        AppendAttr(out, a);
    }
    // The place was found by counting and is now written out, so that it no longer depends on
    // which cells stand before this one.
    if (!hadRef) AppendAttr(out, "r", CellName(c.Row, c.Column));
    if (styled && !sDone) AppendAttr(out, "s", std::to_string(c.Style));
    if (changed && c.Kind == Impl::kInline && !tDone) AppendAttr(out, "t", "inlineStr");

    std::vector<Child_> children;
    if (tag.Kind == NodeKind::Start && !ChildrenOf(raw, tag.End, children, in_)) return false;
    // The element that already holds a value of the new kind is rewritten in its place; the
    // others go, and so does the formula.
    const std::string_view keepName = !changed                  ? std::string_view()
                                      : c.Kind == Impl::kNumber ? std::string_view("v")
                                      : c.Kind == Impl::kInline ? std::string_view("is")
                                                                : std::string_view();
    bool keepSeen = false;
    for (const Child_& ch : children)
        if ((ch.Kind == NodeKind::Start || ch.Kind == NodeKind::Empty) &&
            LocalOf(ch.Name) == keepName && !keepName.empty())
            keepSeen = true;
    // True means that no new value element has to be added: the cell is unchanged, becomes empty,
    // or has an element to be rewritten in place.
    bool valueDone = !changed || c.Kind == Impl::kNone || keepSeen;
    // Finds the overwritten holder of the shared formula that f uses, or null when f can stay. It
    // leaves the attributes of f in fa for the caller.
    const auto broken = [&](std::string_view f, std::vector<Attr>& fa) {
        Node ft;
        if (w_.brokenShared.empty() || ScanNode(f, 0, true, ft) != ScanResult::Ok ||
            !ParseAttributes(f.substr(0, ft.End), fa))
            return static_cast<const Impl::SharedFormula*>(nullptr);
        // A formula with ref holds its own text, so it needs none from elsewhere.
        if (AttrValue(fa, "t") != "shared" || FindAttr(fa, "ref"))
            return static_cast<const Impl::SharedFormula*>(nullptr);
        const auto it = w_.brokenShared.find(AttrValue(fa, "si"));
        return it == w_.brokenShared.end() ? static_cast<const Impl::SharedFormula*>(nullptr)
                                           : &it->second;
    };
    std::string body;
    bool keepDone = false;
    for (const Child_& ch : children) {
        const bool element = ch.Kind == NodeKind::Start || ch.Kind == NodeKind::Empty;
        if (!element) {
            body.append(ch.Raw);
            continue;
        }
        const std::string_view local = LocalOf(ch.Name);
        if (changed) {
            if (local == "f") continue;
            if (local == "v" || local == "is") {
                if (local != keepName || keepDone) continue;
                keepDone = true;
                if (local == "v") {
                    Node vt;
                    ScanNode(ch.Raw, 0, true, vt);
                    std::vector<Attr> va;
                    ParseAttributes(ch.Raw.substr(0, vt.End), va);
                    Value(body, c, ch.Name, &va);
                } else {
                    Node it;
                    ScanNode(ch.Raw, 0, true, it);
                    std::string_view tRaw;
                    std::vector<Child_> parts;
                    if (it.Kind == NodeKind::Start && ChildrenOf(ch.Raw, it.End, parts, in_))
                        for (const Child_& p : parts)
                            if ((p.Kind == NodeKind::Start || p.Kind == NodeKind::Empty) &&
                                LocalOf(p.Name) == "t") {
                                tRaw = p.Raw;
                                break;
                            }
                    InlineValue(body, c, ch.Raw.substr(0, it.End), ch.Name, tRaw);
                }
                continue;
            }
            // An extension list has to be the last child of a cell, so a value not yet written
            // goes in before it.
            if (local == "extLst" && !valueDone) {
                valueDone = true;
                NewValue(body, c);
            }
        } else if (local == "f") {
            std::vector<Attr> fa;
            if (const Impl::SharedFormula* m = broken(ch.Raw, fa)) {
                w_.dropCalcChain = true;
                body += "<" + std::string(ch.Name);
                // Without t and si the formula becomes an ordinary one. Its references move as far
                // as the cell lies from the former holder: A2*2 held in C2 becomes A5*2 in C5,
                // three rows down and no columns across.
                for (const Attr& a : fa)
                    if (a.Name != "t" && a.Name != "si") AppendAttr(body, a);
                body += ">";
                AppendEscaped(body,
                              ShiftFormulaReferences(m->Text, c.Row - m->Row, c.Column - m->Column),
                              false);
                body += "</" + std::string(ch.Name) + ">";
                continue;
            }
        }
        body.append(ch.Raw);
    }
    if (!valueDone) NewValue(body, c);
    if (body.empty()) {
        out += "/>";
    } else {
        out += ">" + body + "</" + qname + ">";
    }
    Put(out);
    return true;
}

// Writes rows the file does not have. A row that exists is only passed over here, because Row puts
// its new cells in beside the old ones. Called with rising numbers it keeps the rows in order, and
// the last call, with 0, takes whatever is left.
void SheetWriter::NewRowsBefore(std::int32_t before) {
    auto& added = w_.added;
    while (nextNew_ < added.size() && (before == 0 || added[nextNew_].Row < before)) {
        const std::int32_t row = added[nextNew_].Row;
        const auto r =
            std::lower_bound(w_.rows.begin(), w_.rows.end(), row,
                             [](const Impl::Row& a, std::int32_t n) { return a.Number < n; });
        const bool exists = r != w_.rows.end() && r->Number == row;
        std::size_t end = nextNew_;
        while (end < added.size() && added[end].Row == row) ++end;
        if (!exists && !(added[nextNew_].Flags & Impl::kEmitted)) {
            std::string out = "<" + w_.prefix + "row";
            AppendAttr(out, "r", std::to_string(row));
            out += ">";
            Put(out);
            for (std::size_t i = nextNew_; i < end; ++i) NewCell(added[i]);
            Put("</" + w_.prefix + "row>");
        }
        nextNew_ = end;
    }
}

bool SheetWriter::Row(std::string_view raw, bool whole, std::int32_t& lastRow) {
    Node tag;
    if (ScanNode(raw, 0, true, tag) != ScanResult::Ok ||
        !ParseAttributes(raw.substr(0, tag.End), attrs_))
        return false;
    // Counts rows without a number as indexRow does, so that r finds the same records.
    std::int32_t r = lastRow + 1;
    const Attr* ref = FindAttr(attrs_, "r");
    if (ref && !ParseInt32(Unescaped(ref->Raw), r)) return false;
    lastRow = r;
    NewRowsBefore(r);
    // Cells that use a broken shared formula may stand in any row, so while there are such
    // formulas no row is copied unseen. Otherwise a row without changes goes out byte for byte.
    const bool changed = !w_.brokenShared.empty() ||
                         std::binary_search(w_.changedRows.begin(), w_.changedRows.end(), r);
    if (!changed) {
        Put(raw);
        return true;
    }
    // The new cells of this row not yet written (a row the sheet has twice gets them once).
    const auto range = AddedOf(r);
    std::size_t lo = range.first, hi = range.second;
    while (lo < hi && (w_.added[lo].Flags & Impl::kEmitted)) ++lo;
    if (lo < hi && w_.added[hi - 1].Flags & Impl::kEmitted) hi = lo;
    // Most often a batch adds its results after the cells a row has and changes none of those:
    // the row's cells then go out as they are, the new ones after them.
    bool appendOnly =
        whole && lo < hi && w_.brokenShared.empty() && raw.find("extLst") == std::string_view::npos;
    if (appendOnly) {
        Impl::Cell probe;
        probe.Row = r;
        auto it = std::lower_bound(w_.cells.begin(), w_.cells.end(), probe, ByKey);
        // One cell of the row that was changed or already written, or that does not lie to the
        // left of the first new cell, rules the short way out.
        for (; it != w_.cells.end() && it->Row == r && appendOnly; ++it)
            if ((it->Flags & (Impl::kChanged | Impl::kStyleChanged | Impl::kEmitted)) ||
                it->Column >= w_.added[lo].Column)
                appendOnly = false;
    }
    // A copy, because attrs_ is filled again for the cells further down.
    const std::vector<Attr> attrs = attrs_;
    const std::string qname(tag.Name);
    std::string out = "<" + qname;
    for (const Attr& a : attrs) {
        // The span has to cover the new cells as well: 2:5 with a new cell in column 8 becomes
        // 2:8. One that cannot be read is copied as it stands.
        if (a.Name == "spans" && lo < hi) {
            const std::string s = Unescaped(a.Raw);
            const auto colon = s.find(':');
            std::int32_t spanLo = 0, spanHi = 0;
            if (colon != std::string::npos && ParseInt32(s.substr(0, colon), spanLo) &&
                ParseInt32(s.substr(colon + 1), spanHi)) {
                for (std::size_t i = lo; i < hi; ++i) {
                    spanLo = std::min<std::int32_t>(spanLo, w_.added[i].Column);
                    spanHi = std::max<std::int32_t>(spanHi, w_.added[i].Column);
                }
                AppendAttr(out, "spans", std::to_string(spanLo) + ":" + std::to_string(spanHi));
                continue;
            }
        }
        AppendAttr(out, a);
    }
    if (!ref) AppendAttr(out, "r", std::to_string(r));
    if (appendOnly) {
        // The last end tag in a whole row is the row's own. What lies between it and the start tag
        // is copied without being scanned, and the new cells follow it.
        const std::size_t endTag = raw.rfind("</");
        if (endTag == std::string_view::npos || endTag < tag.End) return false;
        out += '>';
        Put(out);
        Put(raw.substr(tag.End, endTag - tag.End));
        while (lo < hi) NewCell(w_.added[lo++]);
        Put(raw.substr(endTag));
        return true;
    }
    std::vector<Child_> children;
    if (whole && !ChildrenOf(raw, tag.End, children, in_)) return false;
    if (children.empty() && lo == hi) {
        out += whole ? "></" + qname + ">" : "/>";
        Put(out);
        return true;
    }
    out += ">";
    Put(out);
    std::int32_t lastColumn = 0;
    // Writes the new cells that belong before the given column, or all that are left when it is 0;
    // lo moves on, so none is written twice.
    const auto newUpTo = [&](std::int32_t column) {
        while (lo < hi && (column == 0 || w_.added[lo].Column < column)) NewCell(w_.added[lo++]);
    };
    for (const Child_& ch : children) {
        const bool element = ch.Kind == NodeKind::Start || ch.Kind == NodeKind::Empty;
        if (!element || LocalOf(ch.Name) != "c") {
            // An element that is no cell, such as an extension list, comes after the cells of a
            // row, so the new cells have to be out before it.
            if (element) newUpTo(0);
            Put(ch.Raw);
            continue;
        }
        Node ct;
        if (ScanNode(ch.Raw, 0, true, ct) != ScanResult::Ok ||
            !ParseAttributes(ch.Raw.substr(0, ct.End), attrs_))
            return false;
        std::int32_t cr = r, cc = lastColumn + 1;
        const Attr* cref = FindAttr(attrs_, "r");
        if (cref && !ParseCellRef(Unescaped(cref->Raw), cr, cc)) return false;
        lastColumn = cc;
        newUpTo(cc);
        Impl::Cell* c = w_.FindCell(r, cc);
        // Of two cells in one place FindCell returns the first, which is marked once written; the
        // second is then copied as it is and does not take the new value.
        bool rebuild = c && !(c->Flags & Impl::kEmitted) &&
                       (c->Flags & (Impl::kChanged | Impl::kStyleChanged));
        // A quick look for the word in the raw text picks out cells that may use a broken shared
        // formula; Cell then reads the attributes and decides.
        if (!rebuild && c && !(c->Flags & Impl::kEmitted) && !w_.brokenShared.empty() &&
            ch.Raw.find("shared") != std::string_view::npos)
            rebuild = true;
        if (rebuild) {
            if (!Cell(ch.Raw, *c, cref != nullptr)) return false;
        } else {
            Put(ch.Raw);
        }
    }
    newUpTo(0);
    // The start tag was written open above even if the file had the row as an empty element, so it
    // is closed here in both cases.
    Put("</" + qname + ">");
    return true;
}

}  // namespace

// Goes through the sheet in the original package again and copies it to the sink, replacing only
// the dimension and the rows that have changes. The index has to be the one made from these same
// bytes, since cells are matched by place. After false the sink may already hold part of the
// sheet, and that part must not be used.
bool XlsxWorkbook::Impl::WriteSheet(pugi::xml_writer& sink, std::string& reason) {
    ZipPtr za = OpenZipBuffer(original, ZIP_RDONLY, reason);
    if (!za) return false;
    const zip_int64_t index = zip_name_locate(za.get(), sheetPart.c_str(), 0);
    if (index < 0) {
        reason = KV_TEXT("нет листа");
        return false;
    }
    // SheetWriter::Row looks rows up by binary search, which needs the list sorted.
    std::sort(changedRows.begin(), changedRows.end());
    changedRows.erase(std::unique(changedRows.begin(), changedRows.end()), changedRows.end());
    // Marks left by an earlier writing would make the writer pass over the new cells, so they are
    // cleared and the sheet can be written more than once.
    for (Cell& c : cells) c.Flags &= static_cast<std::uint8_t>(~kEmitted);
    for (Cell& c : added) c.Flags &= static_cast<std::uint8_t>(~kEmitted);
    const bool dimChanged = hasDimension && (dimR1 != loadedDim[0] || dimC1 != loadedDim[1] ||
                                             dimR2 != loadedDim[2] || dimC2 != loadedDim[3]);
    XmlStream in(za.get(), static_cast<zip_uint64_t>(index), kMaxPartSize);
    SheetWriter out(*this, sink, in);
    std::vector<Attr> attrs;
    std::size_t depth = 0;
    bool inData = false, dataSeen = false;
    std::int32_t lastRow = 0;
    // The bytes are those the index was read from, found well-formed then.
    while (in.Next(inData, true)) {
        const NodeKind kind = in.Kind();
        const std::string_view raw = in.Raw();
        if (inData) {
            if (kind == NodeKind::End) {
                // New rows below the last row of the file go in before the closing tag of
                // sheetData.
                out.NewRowsBefore(0);
                out.Put(raw);
                inData = false;
                --depth;
            } else if ((kind == NodeKind::Start || kind == NodeKind::Empty) &&
                       LocalOf(in.Name()) == "row") {
                if (!out.Row(raw, kind == NodeKind::Start, lastRow)) {
                    reason = KV_TEXT("лист не читается");
                    return false;
                }
            } else {
                out.Put(raw);
            }
            continue;
        }
        if (kind == NodeKind::End) {
            --depth;
            out.Put(raw);
            continue;
        }
        if (kind != NodeKind::Start && kind != NodeKind::Empty) {
            out.Put(raw);
            continue;
        }
        const std::string name(in.Name());
        const std::string_view local = LocalName(name.c_str());
        if (depth == 1 && local == "dimension" && dimChanged && ParseAttributes(raw, attrs)) {
            std::string tag = "<" + name;
            // A single cell is written as A1, a larger area with both corners, as A1:C5.
            const std::string ref =
                CellName(dimR1, dimC1) +
                (dimR1 == dimR2 && dimC1 == dimC2 ? std::string() : ":" + CellName(dimR2, dimC2));
            for (const Attr& a : attrs) {
                if (a.Name == "ref")
                    AppendAttr(tag, "ref", ref);
                else
                    AppendAttr(tag, a);
            }
            tag += kind == NodeKind::Empty ? "/>" : ">";
            out.Put(tag);
        } else if (depth == 1 && local == "sheetData" && !dataSeen) {
            dataSeen = true;
            if (kind == NodeKind::Start) {
                out.Put(raw);
                inData = true;
            } else if (added.empty()) {
                out.Put(raw);
            } else {
                // An empty sheet gets its first rows.
                std::string tag(raw);
                // The slash stands just before the last character; without it <sheetData/> becomes
                // a start tag, which is closed again after the new rows.
                tag.erase(tag.size() - 2, 1);
                out.Put(tag);
                out.NewRowsBefore(0);
                out.Put("</" + name + ">");
            }
            if (kind == NodeKind::Start) ++depth;
            // The depth has been counted just above, so the common step at the end of the loop
            // must not count it again.
            continue;
        } else {
            out.Put(raw);
        }
        if (kind == NodeKind::Start) ++depth;
    }
    if (in.Failed()) {
        reason = in.Reason() == "xml" ? KV_TEXT("лист не читается") : in.Reason();
        return false;
    }
    // Sends what is still in the buffer, which for a small sheet is all of it.
    out.Flush();
    return true;
}

}  // namespace kv
