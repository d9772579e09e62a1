#!/usr/bin/env python3
"""Writes the fixed inputs of the recorded-output test (tests/cli/recorded_cli_test.cpp).

The outputs beside them were recorded from kronvel-cli; this script only makes the inputs
(deterministic: a fixed seed). The workbooks calc.xlsx and service.xlsx hold the cells
of calc-cells.tsv and service-cells.tsv (row, column, text): clean numbers as numbers, every text
as a shared string, as a spreadsheet program writes them.
"""
import datetime
import os
import random
import re
import zipfile
from xml.sax.saxutils import escape

here = os.path.dirname(os.path.abspath(__file__))
rnd = random.Random(34)


def d(day):
    return day.strftime("%d.%m.%Y")


def rand_date(lo=2022, hi=2027):
    start = datetime.date(lo, 1, 1)
    span = (datetime.date(hi, 12, 31) - start).days
    return start + datetime.timedelta(days=rnd.randrange(span + 1))


def write(name, lines, end="\r\n"):
    with open(os.path.join(here, name), "wb") as f:
        for line in lines:
            f.write(line.encode("cp1251") + end.encode())


# ---- the text batch ---------------------------------------------------------------------
odd_dates = ["31.02.2024", "00.01.2024", "01.13.2024", "1.1.2024", "01.01.24", "01.01.1582",
             "31.12.1582", "01.01.1583", "31.12.9999", "01.01.10000", "29.02.2023", "29.02.2024",
             "xx.01.2024", "01-01-2024", "01.01.2024г", "+1.01.2024", "01.01.0000"]
odd_counts = ["0", "1", "-5", "12.5", "10d", "+7", "007", "99999999", "2147483647",
              "-2147483648", "3000000", "1e3", "", "0x10", "365"]
batch = ["Список дат на проверку", "", "   "]
n = 0
for i in range(260):
    n += 1
    kind = i % 13
    a, b = rand_date(), rand_date()
    count = str(rnd.randrange(1, 400))
    if kind == 0:
        batch.append(f"{n} {d(a)} {count}")
    elif kind == 1:
        lo, hi = sorted([a, b])
        batch.append(f"{n}  {d(lo)}   0  {d(hi)}")
    elif kind == 2:
        batch.append(f"  {n} {d(a)} 0 {d(b)}")
    elif kind == 3:
        batch.append(f"{n} ? {count} {d(b)}")
    elif kind == 4:
        batch.append(f"{n} {d(a)}")
    elif kind == 5:
        batch.append(f"{n} - 0 {d(b)}")
    elif kind == 6:
        batch.append(f"{n} {rnd.choice(odd_dates)} {rnd.choice(odd_counts)} {rnd.choice(odd_dates)}")
    elif kind == 7:
        batch.append(f"{n} {d(a)} {rnd.choice(odd_counts)} {d(b)}")
    elif kind == 8:
        batch.append(f"{n} {rnd.choice(odd_dates)} {count}")
    elif kind == 9:
        batch.append(f"{n} ? {rnd.choice(odd_counts)} {rnd.choice(odd_dates)}")
    elif kind == 10:
        batch.append(f"{n}abc {d(a)} {count} лишнее поле")
    elif kind == 11:
        batch.append(rnd.choice(["Комментарий: сотрудник уволен", "----", "= не таблица", "x 01.01.2024 5",
                                 "\t7 01.01.2024 5", f"{n}\t{d(a)} 5"]))
    else:
        batch.append(f"{rnd.choice(['99999999999', '0', '00012'])} {d(a)} {count} {d(b)}")
batch.append("Конец списка")
write("batch.txt", batch)

# A result saved earlier: it already has its heading and closing line.
saved = ["================================", "Nп/п|  Дата1   |Дней|  Дата2   |",
         "----+----------+----+-----------"]
for i in range(40):
    a = rand_date()
    saved.append(f"{i + 1:4} {d(a)} {rnd.randrange(1, 90):4} ?")
saved.append("================================")
write("batch-saved.txt", saved)

# ---- the length-of-service protocol -----------------------------------------------------
proto = ["|Nп/п|   Дата1   |   Дата2   |Коэфф.|   Дней | Лет/Мес/Дней"]
coefs = ["+1.0", "+1.5", "-1.0", "1,5", "0", "+2.0", "1.0", "+0.5", "abc"]
for i in range(240):
    kind = i % 12
    a = rand_date(1960, 2024)
    b = a + datetime.timedelta(days=rnd.randrange(0, 4000))
    c = rnd.choice(coefs)
    if kind < 6:
        proto.append(f"{i + 1:5}  {d(a)}  {d(b)}   {c}:>")
    elif kind == 6:
        proto.append(f"!{i + 1:4}  00.00.0000  00.00.0000   {c}:>      0     "
                     f"{rnd.randrange(0, 40)}/{rnd.randrange(0, 12):02}/{rnd.randrange(0, 30):02}")
    elif kind == 7:
        proto.append(f"{i + 1:5}  {d(b)}  {d(a)}   {c}:>    999  old")
    elif kind == 8:
        proto.append(f"* {i + 1} {d(a)} {d(b)} {c}:>")
    elif kind == 9:
        proto.append(rnd.choice(["; примечание", "' y", "", "    4  01.01.1500  01.01.2000   0:>",
                                 "!   6  0 0 -1 0 99999/11/29", f"{i + 1:5}  31.02.2000  01.01.2001   +1.0:>"]))
    elif kind == 10:
        proto.append(f"!{i + 1:4}  00.00.0000  00.00.0000   {c}:>      0     5/03 <---")
    else:
        proto.append(f"{i + 1:5}  {d(a)}  {d(b)}   {c}:>    {rnd.randrange(0, 5000)}     1/06/04 [1/00/01 из расчета дней=366]")
proto.append("<--------------------------------------------------------->")
proto.append("                          РЕЗУЛЬТАТ :>   2471     6/09/11 [6/09/11 из расчета дней=2471]")
write("protocol.txt", proto)

# ---- the worksheets (cells: row, column, text) ------------------------------------------
calc = [(1, 1, "N"), (1, 3, "Дата1"), (1, 4, "Дней"), (1, 5, "Дата2")]
row = 1
for i in range(300):
    row += 1
    if i % 50 == 49:
        row += 3  # empty rows inside the data
    kind = i % 9
    a, b = rand_date(), rand_date()
    count = str(rnd.randrange(1, 400))
    num = str(i + 1)
    if kind == 0:
        cells = [(3, "'" + d(a)), (4, count)]
    elif kind == 1:
        lo, hi = sorted([a, b])
        cells = [(3, "'" + d(lo)), (4, "0"), (5, "'" + d(hi))]
    elif kind == 2:
        cells = [(4, count), (5, "'" + d(b))]
    elif kind == 3:
        cells = [(3, "'" + d(a))]
    elif kind == 4:
        cells = [(5, "'" + d(b))]
    elif kind == 5:
        cells = [(3, rnd.choice(odd_dates)), (4, rnd.choice(["5", "-3", "0", "2.5"])),
                 (5, rnd.choice(odd_dates))]
    elif kind == 6:
        cells = [(3, "'" + d(a)), (4, "0"), (5, "'" + d(b))]
        num = rnd.choice(["0", "-1", "x", num])
    elif kind == 7:
        cells = [(3, " '" + d(a) + " "), (4, " " + count), (5, "Err: old")]
    else:
        cells = [(3, "'" + d(a)), (4, rnd.choice(["3000000", "99999", "1"])), (5, "")]
    calc.append((row, 1, num))
    calc += [(row, c, t) for c, t in cells]

service = [(1, 1, "N"), (1, 3, "Начало"), (1, 4, "Конец"), (1, 5, "Коэфф."),
           (1, 6, "Дней"), (1, 7, "Лет/Мес/Дней")]
row = 1
for i in range(300):
    row += 1
    if i % 7 == 6:
        if i % 21 != 20:
            service.append((row, 1, "итого"))
        continue  # a closing row (some of them empty)
    a = rand_date(1960, 2024)
    b = a + datetime.timedelta(days=rnd.randrange(0, 5000))
    kind = i % 10
    service.append((row, 1, str(i % 7 + 1)))
    if kind == 3:
        service += [(row, 3, "'" + d(b)), (row, 4, "'" + d(a))]  # ends before it starts
    elif kind == 4:
        service += [(row, 7, f"{rnd.randrange(0, 20)}/{rnd.randrange(0, 12)}/{rnd.randrange(0, 30)}"
                     + rnd.choice("!*.:"))]
    elif kind == 5:
        service += [(row, 3, rnd.choice(odd_dates)), (row, 4, "'" + d(b))]
    elif kind == 6:
        service += [(row, 3, "'" + d(a)), (row, 4, "xx"), (row, 5, rnd.choice(coefs))]
    else:
        service += [(row, 3, "'" + d(a)), (row, 4, "'" + d(b)),
                    (row, 5, rnd.choice(["", "1.5", "-1", "0", "2", "1,5"]))]
# The last person is not closed by a row of its own: its totals go below the last row.

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def column_name(c):
    name = ""
    while c:
        c, rest = divmod(c - 1, 26)
        name = chr(65 + rest) + name
    return name


def workbook(name, cells):
    strings, index = [], {}
    rows = {}
    for r, c, t in cells:
        rows.setdefault(r, []).append((c, t))
    sheet = [f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="{MAIN}">'
             f'<dimension ref="A1:G{max(rows)}"/><sheetData>']
    for r in sorted(rows):
        sheet.append(f'<row r="{r}" spans="1:7">')
        for c, t in sorted(rows[r]):
            ref = f"{column_name(c)}{r}"
            if t == "":
                continue
            if re.fullmatch(r"-?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?", t):
                sheet.append(f'<c r="{ref}"><v>{t}</v></c>')
            else:
                if t not in index:
                    index[t] = len(strings)
                    strings.append(t)
                sheet.append(f'<c r="{ref}" t="s"><v>{index[t]}</v></c>')
        sheet.append("</row>")
    sheet.append("</sheetData></worksheet>")
    sst = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="{MAIN}" '
           f'count="{len(strings)}" uniqueCount="{len(strings)}">'
           + "".join(f'<si><t xml:space="preserve">{escape(t)}</t></si>' for t in strings) + "</sst>")
    parts = {
        "[Content_Types].xml":
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/></Types>',
        "_rels/.rels":
            f'<Relationships xmlns="{RELS}"><Relationship Id="rId1" Type="{TYPE}officeDocument" '
            'Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml":
            f'<workbook xmlns="{MAIN}" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="A" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels":
            f'<Relationships xmlns="{RELS}"><Relationship Id="rId1" Type="{TYPE}worksheet" '
            f'Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="{TYPE}styles" '
            f'Target="styles.xml"/><Relationship Id="rId3" Type="{TYPE}sharedStrings" '
            'Target="sharedStrings.xml"/></Relationships>',
        "xl/styles.xml":
            f'<styleSheet xmlns="{MAIN}"><fonts count="1"><font><sz val="11"/></font></fonts>'
            '<cellXfs count="2"><xf numFmtId="0" fontId="0"/><xf numFmtId="14" fontId="0" '
            'applyNumberFormat="1"/></cellXfs></styleSheet>',
        "xl/sharedStrings.xml": sst,
        "xl/worksheets/sheet1.xml": "".join(sheet),
    }
    with zipfile.ZipFile(os.path.join(here, name), "w", zipfile.ZIP_DEFLATED) as z:
        for part, text in parts.items():
            z.writestr(zipfile.ZipInfo(part, date_time=(2026, 1, 1, 0, 0, 0)), text.encode("utf-8"),
                       compress_type=zipfile.ZIP_DEFLATED)


workbook("calc.xlsx", calc)
workbook("service.xlsx", service)
