// The first worksheet written out as a stream with the changed cells in place: new cells and
// rows in their order, formulas over a written cell removed, a shared formula's other cells
// given their own.

#include "xlsx/xlsximpl.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "xlsx/xmlstream.h"

#include "calendar/datetext.h"
#include "text/strings.h"

namespace kv {

using namespace xlsx;

namespace {

using Impl = XlsxWorkbook::Impl;

// "<name" and its attributes as written, up to the end of the last one.
void AppendAttr(std::string& out, const Attr& a) {
    // The value is still escaped as the file had it, so it goes out untouched and in its own
    // quote: it may contain the other kind.
    out.push_back(' ');
    out.append(a.Name);
    out.push_back('=');
    out.push_back(a.Quote);
    out.append(a.Raw);
    out.push_back(a.Quote);
}

// For values made by the program: unlike the form above, this one escapes the text, since it has
// not been through XML yet.
void AppendAttr(std::string& out, std::string_view name, std::string_view value) {
    out.push_back(' ');
    out.append(name);
    out += "=\"";
    AppendEscaped(out, value, true);
    out.push_back('"');
}

// Tells whether a text needs xml:space="preserve": without it, readers may drop spaces at either
// end, tabs and line breaks.
bool Preserved(std::string_view content) {
    return !content.empty() && (content.front() == ' ' || content.back() == ' ' ||
                                content.find_first_of("\t\n") != std::string_view::npos);
}

// The colon stays on, so the result can be put straight before a local name: x:is gives "x:", and
// a name without a prefix gives an empty string.
std::string PrefixOf(std::string_view qname) {
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? std::string()
                                           : std::string(qname.substr(0, colon + 1));
}

// The sheet written out: what the stream reads goes to the sink, the changed rows made anew.
class SheetWriter {
  public:
    // The workbook, the sink and the stream are only referred to and must outlive the writer.
    // Nothing flushes at destruction, so the last step has to be a call to Flush.
    SheetWriter(Impl& w, pugi::xml_writer& sink, const XmlStream& in)
        : w_(w), sink_(sink), in_(&in) {}

    // The text is copied at once, so a view into the stream may go stale afterwards. Writes are
    // gathered into pieces of about 64 KB to keep calls to the sink few.
    void Put(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= 64 * 1024) Flush();
    }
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
    // hadRef tells whether the element came with an r attribute; if it did not, one is added.
    bool Cell(std::string_view raw, Impl::Cell& c, bool hadRef);
    void Value(std::string& out, const Impl::Cell& c, std::string_view vName,
               const std::vector<Attr>* vAttrs);
    void InlineValue(std::string& out, const Impl::Cell& c, std::string_view isTag,
                     std::string_view isName, std::string_view tRaw);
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
    std::size_t nextNew_ = 0;  // the first new cell not yet passed
    // Scratch space that Row and Cell both parse into: whatever must outlast the next parse has to
    // be copied out first.
    std::vector<Attr> attrs_;
};

// The new cells of a row as a half-open range of indexes into added, which must be sorted by row;
// both ends are equal when there are none.
std::pair<std::size_t, std::size_t> SheetWriter::AddedOf(std::int32_t row) {
    const auto lo = std::lower_bound(w_.added.begin(), w_.added.end(), row,
                                     [](const Impl::Cell& c, std::int32_t r) { return c.Row < r; });
    auto hi = lo;
    while (hi != w_.added.end() && hi->Row == row) ++hi;
    return {static_cast<std::size_t>(lo - w_.added.begin()),
            static_cast<std::size_t>(hi - w_.added.begin())};
}

void SheetWriter::NewCell(Impl::Cell& c) {
    // The mark keeps a cell from being written twice when the sheet has the same row element more
    // than once.
    c.Flags |= Impl::kEmitted;
    // Goes straight into the buffer, past Put, so anything meant to stand before the cell must
    // have been Put already.
    std::string& out = buffer_;
    char number[16];
    out += '<';
    out += w_.prefix;
    out += "c r=\"";
    out += ColumnLetters(c.Column);
    // to_chars adds no terminating zero, so the text ends at the pointer it returns; 16 bytes hold
    // any 32-bit number.
    out.append(number, std::to_chars(number, number + sizeof number, c.Row).ptr);
    out += '"';
    if (c.Flags & Impl::kStyleAttr) {
        out += " s=\"";
        out.append(number, std::to_chars(number, number + sizeof number, c.Style).ptr);
        out += '"';
    }
    // A number needs no t, since a cell without one is numeric.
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

// Writes the stored text with no change of code page, unlike the inline forms, because a number is
// kept as the sheet spells it. vAttrs is null for a new element.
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
    // Undoes what IndexSheet did to inline text, in the reverse order: the code page first, then
    // the encoding of special characters.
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
        // A self-closed <is/> becomes <is>, since it now gets content and an end tag of its own.
        if (tag.size() >= 2 && tag[tag.size() - 2] == '/') tag.erase(tag.size() - 2, 1);
        out += tag;
    }
    // Without a t to reuse, the new one takes the prefix of its parent, so both belong to the same
    // namespace.
    std::string tName = PrefixOf(isName) + "t";
    std::vector<Attr> tAttrs;
    if (!tRaw.empty()) {
        Node tt;
        ScanNode(tRaw, 0, true, tt);
        tName = std::string(tt.Name);
        ParseAttributes(tRaw.substr(0, tt.End), tAttrs);
    }
    out += "<" + tName;
    bool hasSpace = false;
    // The old xml:space goes when the new text has no need of it. When one is kept it bars the
    // addition below, as an attribute given twice is not well-formed XML.
    for (const Attr& a : tAttrs) {
        if (a.Name == "xml:space") {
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

// Rebuilds one cell of the file: first its attributes, then its children, gathered in body so that
// an empty cell can be closed with "/>". False means the element could not be parsed, and nothing
// has been put out for it.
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
        // These two are indexes into metadata that describes the old value, so they go along with
        // it.
        if (changed && (a.Name == "cm" || a.Name == "vm")) continue;
        // For a number the attribute is simply left out, since leaving, say, t="s" would turn the
        // new number into a string index.
        if (changed && a.Name == "t") {
            if (c.Kind == Impl::kInline) AppendAttr(out, "t", "inlineStr");
            tDone = true;
            continue;
        }
        AppendAttr(out, a);
    }
    // A cell without a reference is placed by counting from its neighbour, and a new cell put in
    // before it would shift it; from here on its place is stated.
    if (!hadRef) AppendAttr(out, "r", CellName(c.Row, c.Column));
    if (styled && !sDone) AppendAttr(out, "s", std::to_string(c.Style));
    if (changed && c.Kind == Impl::kInline && !tDone) AppendAttr(out, "t", "inlineStr");

    std::vector<XmlChild> children;
    if (tag.Kind == NodeKind::Start && !ChildrenOf(raw, tag.End, children, in_)) return false;
    // The element that already holds a value of the new kind is rewritten in its place; the
    // others go, and so does the formula.
    const std::string_view keepName = !changed                  ? std::string_view()
                                      : c.Kind == Impl::kNumber ? std::string_view("v")
                                      : c.Kind == Impl::kInline ? std::string_view("is")
                                                                : std::string_view();
    bool keepSeen = false;
    // Looked up beforehand because the loop below must know, on reaching extLst, whether an
    // element to reuse is still to come.
    for (const XmlChild& ch : children)
        if ((ch.Kind == NodeKind::Start || ch.Kind == NodeKind::Empty) &&
            LocalOf(ch.Name) == keepName && !keepName.empty())
            keepSeen = true;
    // True when no new element has to be added. A cell with v that becomes a number reuses it; one
    // that becomes inline text has no is, so v is dropped and a new is written.
    bool valueDone = !changed || c.Kind == Impl::kNone || keepSeen;
    // Finds the master's record if f belongs to a shared formula listed in brokenShared, and null
    // otherwise. An f with a ref is itself a master and is left alone. The empty-map test comes
    // first, so most sheets pay no scan.
    const auto broken = [&](std::string_view f, std::vector<Attr>& fa) {
        Node ft;
        if (w_.brokenShared.empty() || ScanNode(f, 0, true, ft) != ScanResult::Ok ||
            !ParseAttributes(f.substr(0, ft.End), fa))
            return static_cast<const Impl::SharedFormula*>(nullptr);
        if (AttrValue(fa, "t") != "shared" || FindAttr(fa, "ref"))
            return static_cast<const Impl::SharedFormula*>(nullptr);
        const auto it = w_.brokenShared.find(AttrValue(fa, "si"));
        return it == w_.brokenShared.end() ? static_cast<const Impl::SharedFormula*>(nullptr)
                                           : &it->second;
    };
    std::string body;
    bool keepDone = false;
    for (const XmlChild& ch : children) {
        const bool element = ch.Kind == NodeKind::Start || ch.Kind == NodeKind::Empty;
        if (!element) {
            body.append(ch.Raw);
            continue;
        }
        const std::string_view local = LocalOf(ch.Name);
        if (changed) {
            // A written value takes the formula's place; were the formula left in, the next
            // recalculation would overwrite the value.
            if (local == "f") continue;
            if (local == "v" || local == "is") {
                // Drops the element of the other kind and any repeat of the one kept.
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
                    // Only the first t directly under is lends its name and attributes; if the
                    // text was in runs tRaw stays empty and a plain t is made.
                    std::string_view tRaw;
                    std::vector<XmlChild> parts;
                    if (it.Kind == NodeKind::Start && ChildrenOf(ch.Raw, it.End, parts, in_))
                        for (const XmlChild& p : parts)
                            if ((p.Kind == NodeKind::Start || p.Kind == NodeKind::Empty) &&
                                LocalOf(p.Name) == "t") {
                                tRaw = p.Raw;
                                break;
                            }
                    InlineValue(body, c, ch.Raw.substr(0, it.End), ch.Name, tRaw);
                }
                continue;
            }
            // The format wants extLst last in a cell, so the value has to go in before it.
            if (local == "extLst" && !valueDone) {
                valueDone = true;
                NewValue(body, c);
            }
        } else if (local == "f") {
            std::vector<Attr> fa;
            // The cell gets a formula of its own: t and si, which tie it to the shared one, are
            // dropped, and the master's text is shifted by the distance between the two cells.
            // With the master in B2 and this cell in B5 that is 3 rows and 0 columns. The stored
            // result next to it stays.
            if (const Impl::SharedFormula* m = broken(ch.Raw, fa)) {
                w_.dropCalcChain = true;
                body += "<" + std::string(ch.Name);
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
    // No extLst came up, so the value goes at the end.
    if (!valueDone) NewValue(body, c);
    if (body.empty()) {
        out += "/>";
    } else {
        out += ">" + body + "</" + qname + ">";
    }
    Put(out);
    return true;
}

// Walks added in order, one row at a time, and writes those rows the file has no element for. With
// rows 3 and 7 in the file and new cells in 3, 5 and 9, the call for 7 passes over row 3 and
// writes row 5; the last call, with 0, writes row 9.
void SheetWriter::NewRowsBefore(std::int32_t before) {
    auto& added = w_.added;
    while (nextNew_ < added.size() && (before == 0 || added[nextNew_].Row < before)) {
        const std::int32_t row = added[nextNew_].Row;
        // A row the file has is skipped here, since Row merges the new cells into it.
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
        // Moves only forward, so all calls together pass over added once.
        nextNew_ = end;
    }
}

// Handles one row element: new rows due before it come first, then the row goes out untouched,
// with cells appended, or rebuilt cell by cell. lastRow belongs to the caller and carries the
// numbering from row to row.
bool SheetWriter::Row(std::string_view raw, bool whole, std::int32_t& lastRow) {
    Node tag;
    if (ScanNode(raw, 0, true, tag) != ScanResult::Ok ||
        !ParseAttributes(raw.substr(0, tag.End), attrs_))
        return false;
    std::int32_t r = lastRow + 1;
    const Attr* ref = FindAttr(attrs_, "r");
    // The same numbering as in IndexSheet, so that r finds the cells stored for this row.
    if (ref && !ParseInt32(Unescaped(ref->Raw), r)) return false;
    lastRow = r;
    NewRowsBefore(r);
    // Once a shared formula is broken, its other cells may be in any row, so every row is looked
    // into. The binary search relies on WriteSheet having sorted changedRows.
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
        // Appending is right only if every cell of the row is unchanged and lies left of the first
        // new one. With A to C in the file, new cells in D and E qualify, while one in B does not.
        Impl::Cell probe;
        probe.Row = r;
        auto it = std::lower_bound(w_.cells.begin(), w_.cells.end(), probe, ByKey);
        for (; it != w_.cells.end() && it->Row == r && appendOnly; ++it)
            if ((it->Flags & (Impl::kChanged | Impl::kStyleChanged | Impl::kEmitted)) ||
                it->Column >= w_.added[lo].Column)
                appendOnly = false;
    }
    const std::vector<Attr> attrs = attrs_;
    const std::string qname(tag.Name);
    std::string out = "<" + qname;
    for (const Attr& a : attrs) {
        // The spans attribute states the columns a row covers, so it is widened over the new
        // cells: 1:3 with a new cell in column 5 becomes 1:5. One that does not parse is copied as
        // it stands.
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
    // Stated outright, because rows inserted above would change a number that is only counted. ref
    // points into attrs_ and is not to be used after the cell loop starts parsing there.
    if (!ref) AppendAttr(out, "r", std::to_string(r));
    if (appendOnly) {
        // The last "</" in the element opens the row's own end tag, so what lies between the tags
        // can be copied without a look at the cells.
        const std::size_t endTag = raw.rfind("</");
        if (endTag == std::string_view::npos || endTag < tag.End) return false;
        out += '>';
        Put(out);
        Put(raw.substr(tag.End, endTag - tag.End));
        while (lo < hi) NewCell(w_.added[lo++]);
        Put(raw.substr(endTag));
        return true;
    }
    std::vector<XmlChild> children;
    if (whole && !ChildrenOf(raw, tag.End, children, in_)) return false;
    // Nothing to put inside, so the row keeps its form: a start and end tag if it had them,
    // self-closed if not.
    if (children.empty() && lo == hi) {
        out += whole ? "></" + qname + ">" : "/>";
        Put(out);
        return true;
    }
    out += ">";
    Put(out);
    std::int32_t lastColumn = 0;
    // Writes the waiting new cells that belong left of the given column, or all that remain with
    // 0. It moves lo on, so each goes out once.
    const auto newUpTo = [&](std::int32_t column) {
        while (lo < hi && (column == 0 || w_.added[lo].Column < column)) NewCell(w_.added[lo++]);
    };
    for (const XmlChild& ch : children) {
        const bool element = ch.Kind == NodeKind::Start || ch.Kind == NodeKind::Empty;
        if (!element || LocalOf(ch.Name) != "c") {
            // Another element in a row, such as extLst, has to follow the cells, so the waiting
            // ones go out first.
            if (element) newUpTo(0);
            Put(ch.Raw);
            continue;
        }
        Node ct;
        if (ScanNode(ch.Raw, 0, true, ct) != ScanResult::Ok ||
            !ParseAttributes(ch.Raw.substr(0, ct.End), attrs_))
            return false;
        // Placed by the rule IndexSheet uses: the reference if there is one, else the next column.
        std::int32_t cr = r, cc = lastColumn + 1;
        const Attr* cref = FindAttr(attrs_, "r");
        if (cref && !ParseCellRef(Unescaped(cref->Raw), cr, cc)) return false;
        lastColumn = cc;
        newUpTo(cc);
        Impl::Cell* c = w_.FindCell(r, cc);
        // When a row holds two cells in one place, only the first is rebuilt; kEmitted then lets
        // the second through as it is.
        bool rebuild = c && !(c->Flags & Impl::kEmitted) &&
                       (c->Flags & (Impl::kChanged | Impl::kStyleChanged));
        // A quick search for the word, which may also hit by chance; Cell parses the formula and
        // decides.
        if (!rebuild && c && !(c->Flags & Impl::kEmitted) && !w_.brokenShared.empty() &&
            ch.Raw.find("shared") != std::string_view::npos)
            rebuild = true;
        if (rebuild) {
            if (!Cell(ch.Raw, *c, cref != nullptr)) return false;
        } else {
            Put(ch.Raw);
        }
    }
    // New cells to the right of the last one in the file.
    newUpTo(0);
    Put("</" + qname + ">");
    return true;
}

}  // namespace

// Reads the sheet's text from the archive again and copies it to the sink with the changes worked
// in, since the index keeps values but not the markup around them. If it returns false the sink
// may already have part of the sheet, which the caller has to discard.
bool XlsxWorkbook::Impl::WriteSheet(pugi::xml_writer& sink, std::string& reason) {
    ZipPtr za = OpenZipBuffer(original, ZIP_RDONLY, reason);
    if (!za) return false;
    const zip_int64_t index = zip_name_locate(za.get(), sheetPart.c_str(), 0);
    if (index < 0) {
        reason = KV_TEXT("нет листа");
        return false;
    }
    // Row searches this list by bisection, so it must be in order; repeats are removed as well.
    std::sort(changedRows.begin(), changedRows.end());
    changedRows.erase(std::unique(changedRows.begin(), changedRows.end()), changedRows.end());
    // Marks left by an earlier write would make the new cells of this one seem done, so they are
    // cleared each time.
    for (Cell& c : cells) c.Flags &= static_cast<std::uint8_t>(~kEmitted);
    for (Cell& c : added) c.Flags &= static_cast<std::uint8_t>(~kEmitted);
    const bool dimChanged = hasDimension && (dimR1 != loadedDim[0] || dimC1 != loadedDim[1] ||
                                             dimR2 != loadedDim[2] || dimC2 != loadedDim[3]);
    XmlStream in(za.get(), static_cast<zip_uint64_t>(index), kMaxPartSize);
    SheetWriter out(*this, sink, in);
    std::vector<Attr> attrs;
    // A count is enough here, since IndexSheet has already matched the names; depth 1 means
    // directly under the root.
    std::size_t depth = 0;
    bool inData = false, dataSeen = false;
    std::int32_t lastRow = 0;
    // The bytes are those the index was read from, found well-formed then.
    while (in.Next(inData, true)) {
        const NodeKind kind = in.Kind();
        const std::string_view raw = in.Raw();
        if (inData) {
            if (kind == NodeKind::End) {
                // New rows below the last one in the file have to go in before the end tag of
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
        // Rewritten only when the used area has changed; otherwise, or if the attributes do not
        // parse, the tag is copied by the last branch.
        if (depth == 1 && local == "dimension" && dimChanged && ParseAttributes(raw, attrs)) {
            std::string tag = "<" + name;
            // An area of one cell is written as B2, a larger one as B2:D9.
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
                // Takes out the slash before the closing bracket, so <sheetData/> becomes a start
                // tag that the new rows and an end tag can follow.
                tag.erase(tag.size() - 2, 1);
                out.Put(tag);
                out.NewRowsBefore(0);
                out.Put("</" + name + ">");
            }
            // Matched by the decrement at the end tag of sheetData above; the continue skips the
            // common one at the foot of the loop.
            if (kind == NodeKind::Start) ++depth;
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
    // Sends what is still in the buffer, without which the sheet would lose its tail. It is
    // reached only when the whole text was read.
    out.Flush();
    return true;
}

}  // namespace kv
