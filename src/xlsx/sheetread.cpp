// The first worksheet read into its compact index as its text is unpacked: the cells with
// their values kept in one buffer, the rows, the column styles and the dimension, and the
// cell references they are found by.

#include "xlsx/xlsximpl.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "xlsx/xmlstream.h"

#include "calendar/datetext.h"
#include "text/strings.h"

namespace kv {
namespace xlsx {

// Reads a reference such as AB12: the letters as a base-26 number with A as 1, so AB gives 1 * 26
// + 2 = 28, then the rest as the row. row and column are written only on success, so a caller's
// defaults survive a failure.
bool ParseCellRef(std::string_view ref, std::int32_t& row, std::int32_t& column) {
    std::size_t i = 0;
    std::int64_t col = 0;
    // At most three letters are taken; a fourth stays in the rest, where the digit test below
    // turns the reference down.
    while (i < ref.size() && i < 3 && std::isalpha(static_cast<unsigned char>(ref[i])))
        col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i++])) - 'A' + 1);
    if (i == 0) return false;
    std::int32_t r = 0;
    // The digit test keeps out a sign or a space before the row number. It comes second, so ref[i]
    // is read only once the rest has parsed as a number.
    if (!ParseInt32(ref.substr(i), r) || !std::isdigit(static_cast<unsigned char>(ref[i])))
        return false;
    if (!IsCellOnSheet(r, static_cast<std::int32_t>(col))) return false;
    row = r;
    column = static_cast<std::int32_t>(col);
    return true;
}

std::string ColumnLetters(std::int32_t column) {
    // Row 1 is a single digit, so dropping the last character of a name like AB1 leaves just the
    // letters.
    std::string name = CellName(1, column);
    name.pop_back();
    return name;
}

}  // namespace xlsx

using namespace xlsx;

namespace {

// The content of a cell written the usual way, <v>text</v> and nothing else, without entities
// or carriage returns in the text: that text. False for any other content, which is read child
// by child.
bool PlainValue(std::string_view cell, std::size_t tagEnd, std::string_view qname,
                std::string_view& text) {
    // The value element must carry the cell's own prefix: for x:c the text expected is <x:v>.
    const std::size_t colon = qname.find(':');
    const std::string_view prefix =
        colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon + 1);
    std::string_view rest = cell.substr(tagEnd);
    // Consumes the piece only when it comes next; on a mismatch rest stays as it was.
    const auto take = [&rest](std::string_view piece) {
        if (rest.substr(0, piece.size()) != piece) return false;
        rest.remove_prefix(piece.size());
        return true;
    };
    if (!take("<") || !take(prefix) || !take("v>")) return false;
    const std::size_t lt = rest.find('<');
    if (lt == std::string_view::npos) return false;
    text = rest.substr(0, lt);
    // Entities must be decoded and carriage returns normalised by an XML reader, so such a text
    // cannot be handed out as a view of the raw bytes.
    if (text.find_first_of("&\r") != std::string_view::npos) return false;
    rest.remove_prefix(lt);
    // The cell's end tag has to be the last thing in the element, so a formula, a second value or
    // even white space between the tags sends the cell to the slower reading.
    return take("</") && take(prefix) && take("v>") && take("</") && take(qname) && take(">") &&
           rest.empty();
}

}  // namespace

// Appends a text with its length before it and returns the offset that GetValue takes. Cells hold
// this 32-bit offset, not a pointer, so the buffer may move as it grows.
std::uint32_t XlsxWorkbook::Impl::PutValue(std::string_view text) {
    const auto at = static_cast<std::uint32_t>(values.size());
    // Five bytes are the most a length below 2^32 takes at seven bits a byte; past this limit an
    // offset would no longer fit its 32 bits.
    if (values.size() + text.size() + 5 > 0xFFFFFFFFull) throw std::bad_alloc();
    // The length first, in as few bytes as it needs.
    std::size_t n = text.size();
    // Low seven bits first, with the high bit set while more follow: 300 becomes 0xAC 0x02. An
    // empty text still gets one zero byte, since the body runs before the test.
    do {
        values.push_back(static_cast<char>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
        n >>= 7;
    } while (n);
    values.append(text);
    return at;
}

// The reverse of PutValue. The view points into values, so it lasts only until the next PutValue,
// which may move the buffer.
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

// Fills the index in one pass over the unpacked text. On false, error says why and the members
// hold whatever was read up to that point.
bool XlsxWorkbook::Impl::IndexSheet(zip_t* za, std::string& error) {
    rows.clear();
    cells.clear();
    added.clear();
    // Swapping with an empty string gives the old buffer's memory back, which clear() need not do.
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
    // The size is only what the archive states, so it is used within kMaxPartSize and never as the
    // true length. A sheet of 24,000,000 bytes reserves 1,000,000 cells and 3,000,000 bytes of
    // values.
    if (zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE) && st.size <= kMaxPartSize) {
        cells.reserve(static_cast<std::size_t>(st.size / 24));
        values.reserve(static_cast<std::size_t>(st.size / 8));
    }
    XmlStream in(za, static_cast<zip_uint64_t>(index), kMaxPartSize);
    std::vector<std::string> open;  // the elements around the place read, outside the rows
    std::vector<Attr> attrs;
    std::vector<XmlChild> children, inner;
    bool rootSeen = false, inData = false, dataSeen = false, first = true;
    std::int32_t lastRow = 0;

    // A cell, its start tag already scanned by the row's.
    const auto indexCell = [&](const XmlChild& cell, std::int32_t r,
                               std::int32_t& lastColumn) -> bool {
        const std::string_view raw = cell.Raw;
        // Filled from what the row's scan already found, which spares a second scan of every
        // cell's start tag.
        Node tag;
        tag.Kind = cell.Kind;
        tag.End = cell.TagEnd;
        tag.Name = cell.Name;
        // attrs is shared with indexRow, which has taken all it needs from the row's attributes
        // before the first cell overwrites them.
        if (!ParseAttributes(raw.substr(0, tag.End), attrs)) {
            error = NotXml(sheetPart);
            return false;
        }
        Cell c;
        c.Row = r;
        // A cell without a reference stands one column after the one before it. With a reference
        // only the column is taken: c.Row stays the number of the enclosing row, and
        // SheetWriter::Row looks cells up the same way.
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
            // The cap keeps kNoStyle free as the mark for no style, however large the number in
            // the file.
            c.Style = static_cast<std::uint32_t>(std::min<std::size_t>(xf, kNoStyle - 1));
            c.Flags |= kStyleAttr;
        }
        const std::string type = AttrValue(attrs, "t");
        std::string v, is;
        bool hasV = false, hasIs = false;
        std::string_view plain;
        // The usual cell ends here without a list of children being built.
        if (tag.Kind == NodeKind::Start && PlainValue(raw, tag.End, tag.Name, plain)) {
            hasV = true;
            v = plain;
        } else if (tag.Kind == NodeKind::Start) {
            if (!ChildrenOf(raw, tag.End, children, &in)) {
                error = NotXml(sheetPart);
                return false;
            }
            for (const XmlChild& ch : children) {
                if (ch.Kind != NodeKind::Start && ch.Kind != NodeKind::Empty) continue;
                const std::string_view local = LocalOf(ch.Name);
                // Only the first f, v and is of a cell count; the flags tested here make later
                // ones pass unnoticed.
                if (local == "f" && !(c.Flags & kFormula)) {
                    c.Flags |= kFormula;
                    Node ft;
                    ScanNode(ch.Raw, 0, true, ft);
                    std::vector<Attr> fa;
                    ParseAttributes(ch.Raw.substr(0, ft.End), fa);
                    std::string text = OwnText(ch.Raw);
                    // The cell that holds a shared formula's text has both ref and the text; the
                    // cells that follow it name only the si. Text and place are kept together
                    // because the formula for another cell is worked out from its distance to this
                    // one.
                    if (AttrValue(fa, "t") == "shared" && FindAttr(fa, "ref") && !text.empty())
                        masters[CellKey(r, cc)] = {AttrValue(fa, "si"), std::move(text), r, cc};
                } else if (local == "v" && !hasV) {
                    hasV = true;
                    v = OwnText(ch.Raw);
                } else if (local == "is" && !hasIs) {
                    hasIs = true;
                    Node it;
                    ScanNode(ch.Raw, 0, true, it);
                    // An empty <is/> still counts as an inline text, of no characters, because
                    // hasIs is already set.
                    if (it.Kind != NodeKind::Start) continue;
                    if (!ChildrenOf(ch.Raw, it.End, inner, &in)) {
                        error = NotXml(sheetPart);
                        return false;
                    }
                    // A formatted text is split into runs, each with its own t; joined in order,
                    // runs of "ab" and "cd" give "abcd". Other parts, such as phonetic hints, add
                    // nothing.
                    for (const XmlChild& part : inner) {
                        if (part.Kind != NodeKind::Start && part.Kind != NodeKind::Empty) continue;
                        const std::string_view name = LocalOf(part.Name);
                        if (name == "t") is += OwnText(part.Raw);
                        if (name == "r") {
                            // The first text of the run.
                            Node rt;
                            ScanNode(part.Raw, 0, true, rt);
                            // A list of its own, since children and inner are both being walked at
                            // this point.
                            std::vector<XmlChild> runParts;
                            if (rt.Kind == NodeKind::Start &&
                                ChildrenOf(part.Raw, rt.End, runParts, &in))
                                for (const XmlChild& t : runParts)
                                    if ((t.Kind == NodeKind::Start || t.Kind == NodeKind::Empty) &&
                                        LocalOf(t.Name) == "t") {
                                        is += OwnText(t.Raw);
                                        break;
                                    }
                        }
                    }
                }
            }
        }
        // Without a value the cell keeps its default Kind but is still stored, so that its style
        // and its place are known.
        if (hasV || hasIs) {
            if (type == "s") {
                std::size_t i = 0;
                c.Kind = kShared;
                // Index i is taken only if stringStarts has an entry i + 1 as well: with four
                // entries, 2 is the last index accepted. Anything else is marked with kNoStyle.
                c.Value = ParseIndex(v.c_str(), i) && i + 1 < stringStarts.size()
                              ? static_cast<std::uint32_t>(i)
                              : kNoStyle;
            } else if (type == "inlineStr") {
                c.Kind = kInline;
                // Text is kept in code page 1251; the writer turns inline text back with
                // Cp1251ToUtf8 and EncodeXmlString.
                c.Value = PutValue(Utf8ToCp1251(DecodeXmlString(is)));
            } else if (type == "str" || type == "e") {
                c.Kind = kText;
                c.Value = PutValue(Utf8ToCp1251(DecodeXmlString(v)));
            } else if (type == "b") {
                c.Kind = kText;
                // An empty value stays empty; of the others only "0" is FALSE.
                c.Value = PutValue(v.empty() ? "" : (v == "0" ? "FALSE" : "TRUE"));
            } else if (type == "d") {
                // An ISO 8601 date: yyyy-mm-dd[Thh:mm:ss].
                std::string text = Utf8ToCp1251(v);
                // 2024-03-05T10:00:00 becomes 05.03.2024, the time being dropped. A text of
                // another shape, or one that IsDateText refuses, is kept as written.
                if (v.size() >= 10 && v[4] == '-' && v[7] == '-') {
                    const std::string date =
                        v.substr(8, 2) + "." + v.substr(5, 2) + "." + v.substr(0, 4);
                    if (IsDateText(date)) text = date;
                }
                c.Kind = kText;
                c.Value = PutValue(text);
            } else {
                // The digits are stored as the file has them, not converted, so no precision is
                // lost here. A type not handled above gets a Kind of its own, apart from plain
                // numbers.
                c.Kind = type.empty() || type == "n" ? kNumber : kOtherNumber;
                c.Value = PutValue(v);
            }
        }
        cells.push_back(c);
        return true;
    };

    // Records the row itself and then, if the element came whole, its cells from left to right.
    const auto indexRow = [&](std::string_view raw, bool whole) -> bool {
        Node tag;
        if (ScanNode(raw, 0, true, tag) != ScanResult::Ok ||
            !ParseAttributes(raw.substr(0, tag.End), attrs)) {
            error = NotXml(sheetPart);
            return false;
        }
        // A row without a number follows the one before it: after row 5 comes 6. SheetWriter::Row
        // counts alike, and the two must agree for its lookups to hit.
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
        const std::string custom = AttrValue(attrs, "customFormat");
        std::size_t xf = 0;
        // A row's s applies only when customFormat is on; otherwise row.Style keeps its default.
        if ((custom == "1" || custom == "true") && FindAttr(attrs, "s") &&
            ParseIndex(AttrValue(attrs, "s").c_str(), xf))
            row.Style = static_cast<std::uint32_t>(std::min<std::size_t>(xf, kNoStyle - 1));
        rows.push_back(row);
        if (!whole) return true;
        // Not the shared children list, which indexCell refills while this one is being walked.
        std::vector<XmlChild> rowChildren;
        if (!ChildrenOf(raw, tag.End, rowChildren, &in)) {
            error = NotXml(sheetPart);
            return false;
        }
        // Zero, so that a first cell without a reference lands in column 1.
        std::int32_t lastColumn = 0;
        for (const XmlChild& ch : rowChildren) {
            if ((ch.Kind == NodeKind::Start || ch.Kind == NodeKind::Empty) &&
                LocalOf(ch.Name) == "c" && !indexCell(ch, r, lastColumn))
                return false;
        }
        return true;
    };

    // Inside sheetData the stream is asked for whole elements, so a row arrives with its cells in
    // one piece; elsewhere tags come one at a time and open keeps track of the nesting.
    while (in.Next(inData)) {
        const NodeKind kind = in.Kind();
        // A UTF-16 byte order mark can only be the very first thing read. Testing for it here
        // gives a message about the encoding and not one about broken XML.
        if (first) {
            first = false;
            const std::string_view raw = in.Raw();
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
            // Rows are taken whole, so an end tag seen here can only be that of sheetData, the
            // last name in open.
            if (kind == NodeKind::End) {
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
            // With a root of x:worksheet this is "x:", colon included; the writer puts it before
            // the names of the elements it adds.
            prefix = name.substr(0, name.size() - local.size());
        } else if (open.size() == 1 && local == "dimension") {
            if (!ParseAttributes(in.Raw(), attrs)) {
                error = NotXml(sheetPart);
                return false;
            }
            const std::string ref = AttrValue(attrs, "ref");
            const auto colon = ref.find(':');
            const std::string firstRef = ref.substr(0, colon);
            const std::string lastRef =
                colon == std::string::npos ? firstRef : ref.substr(colon + 1);
            // A single reference such as B2 serves as both corners. The four numbers mean
            // something only while hasDimension is true, since a failure at the second corner
            // leaves the first one set.
            hasDimension =
                ParseCellRef(firstRef, dimR1, dimC1) && ParseCellRef(lastRef, dimR2, dimC2);
        } else if (open.size() == 2 && local == "col" && LocalName(open.back().c_str()) == "cols") {
            if (!ParseAttributes(in.Raw(), attrs)) {
                error = NotXml(sheetPart);
                return false;
            }
            // <col min="1" max="3" style="5"/> is kept as columns 1 to 3 with style 5; an entry
            // without a style says nothing the index needs.
            std::size_t lo = 0, hi = 0, xf = 0;
            if (ParseIndex(AttrValue(attrs, "min").c_str(), lo) &&
                ParseIndex(AttrValue(attrs, "max").c_str(), hi) && FindAttr(attrs, "style") &&
                ParseIndex(AttrValue(attrs, "style").c_str(), xf))
                columnStyles.push_back(
                    {static_cast<std::int32_t>(std::min<std::size_t>(lo, kSheetMaxColumn)),
                     static_cast<std::int32_t>(std::min<std::size_t>(hi, kSheetMaxColumn)),
                     static_cast<std::uint32_t>(std::min<std::size_t>(xf, kNoStyle - 1))});
        } else if (open.size() == 1 && local == "sheetData" && !dataSeen) {
            // Only the first sheetData is read for rows. An empty one counts as seen too: a sheet
            // without rows is valid.
            dataSeen = true;
            if (kind == NodeKind::Start) {
                open.push_back(name);
                inData = true;
            }
            continue;
        }
        // An empty element has no end tag to come, so pushing it would leave a name that nothing
        // pops.
        if (kind == NodeKind::Start) open.push_back(name);
    }
    // Next returns false at the end of the text as well as on a failure, so the two are told apart
    // here.
    if (in.Failed()) {
        if (in.Reason() == kTooLarge)
            error = TooLarge(sheetPart, kMaxPartSize + 1);
        else if (in.Reason() == "xml")
            error = NotXml(sheetPart);
        else
            error = Damaged(KV_TEXT("не читается часть ") + sheetPart + " (" + in.Reason() + ")");
        return false;
    }
    // Names still open mean that the text broke off early.
    if (!rootSeen || !open.empty()) {
        error = NotXml(sheetPart);
        return false;
    }
    if (!dataSeen) {
        error = Damaged(KV_TEXT("у первого листа нет данных"));
        return false;
    }
    // Sheets list their rows and cells in order; one that does not is put in order here, the
    // first of two cells in one place being the one that counts.
    if (!std::is_sorted(cells.begin(), cells.end(), ByKey))
        std::stable_sort(cells.begin(), cells.end(), ByKey);
    // The writer finds rows by binary search on Number, which needs this order. The check is one
    // cheap pass that spares nearly every sheet the sort.
    if (!std::is_sorted(rows.begin(), rows.end(),
                        [](const Row& a, const Row& b) { return a.Number < b.Number; }))
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.Number < b.Number; });
    // WriteSheet compares the dimension with this copy and rewrites the element only if it has
    // changed.
    loadedDim[0] = dimR1, loadedDim[1] = dimC1, loadedDim[2] = dimR2, loadedDim[3] = dimC2;
    return true;
}

}  // namespace kv
