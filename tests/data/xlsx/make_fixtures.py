#!/usr/bin/env python3
"""Writes the flat OpenDocument sources of the workbook fixtures and converts them with
LibreOffice Calc (soffice --headless) into the .xlsx files the tests read.

    python3 make_fixtures.py            # needs soffice on the PATH

The .fods sources are kept beside the .xlsx files so a fixture can be looked at and remade."""
import os
import subprocess
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <number:date-style style:name="Ndate"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/></number:date-style>
 <number:date-style style:name="Ndatetime"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/><number:text> </number:text><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/></number:date-style>
 <number:time-style style:name="Ntime"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/></number:time-style>
 <number:percentage-style style:name="Npct"><number:number number:decimal-places="0" number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>
 <style:style style:name="date" style:family="table-cell" style:data-style-name="Ndate"/>
 <style:style style:name="datetime" style:family="table-cell" style:data-style-name="Ndatetime"/>
 <style:style style:name="time" style:family="table-cell" style:data-style-name="Ntime"/>
 <style:style style:name="pct" style:family="table-cell" style:data-style-name="Npct"/>
 <style:style style:name="italic" style:family="table-cell"><style:text-properties fo:font-style="italic" fo:color="#0000ff"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet>
"""
TAIL = "</office:spreadsheet></office:body></office:document>\n"


def attr(text):
    return escape(text, {'"': "&quot;"})


def cell(v):
    """One cell from a Python value: None empty, str text, int/float number, ('date', 'yyyy-mm-dd'),
    ('f', formula, cached value), ('style', name, value), ('bool', b)."""
    style = ""
    if isinstance(v, tuple) and v[0] == "style":
        style = f' table:style-name="{v[1]}"'
        v = v[2]
    if v is None:
        return f"<table:table-cell{style}/>"
    if isinstance(v, bool) or (isinstance(v, tuple) and v[0] == "bool"):
        b = v if isinstance(v, bool) else v[1]
        return (f'<table:table-cell{style} office:value-type="boolean" office:boolean-value='
                f'"{"true" if b else "false"}"><text:p>{"TRUE" if b else "FALSE"}</text:p></table:table-cell>')
    if isinstance(v, (int, float)):
        return (f'<table:table-cell{style} office:value-type="float" office:value="{v}">'
                f"<text:p>{v}</text:p></table:table-cell>")
    if isinstance(v, str):
        return (f'<table:table-cell{style} office:value-type="string"><text:p>{escape(v)}</text:p>'
                "</table:table-cell>")
    if v[0] == "date":
        st = style or ' table:style-name="date"'
        return (f'<table:table-cell{st} office:value-type="date" office:date-value="{v[1]}">'
                f"<text:p>{v[1]}</text:p></table:table-cell>")
    if v[0] == "f":
        formula, cached = v[1], v[2]
        if isinstance(cached, str):
            val = f'office:value-type="string" office:string-value="{attr(cached)}"'
        else:
            val = f'office:value-type="float" office:value="{cached}"'
        return f'<table:table-cell{style} table:formula="{attr(formula)}" {val}/>'
    raise ValueError(v)


def table(name, rows):
    out = [f'<table:table table:name="{escape(name)}">']
    for r in rows:
        out.append("<table:table-row>" + "".join(cell(v) for v in r) + "</table:table-row>")
    out.append("</table:table>")
    return "\n".join(out)


def write(name, tables):
    path = os.path.join(HERE, name + ".fods")
    with open(path, "w", encoding="utf-8") as f:
        f.write(HEAD + "\n".join(table(n, r) for n, r in tables) + TAIL)
    return path


FIXTURES = {
    # The worked example of the length-of-service batch: three periods and the closing row.
    "service_example": [
        ("Стаж", [
            ["N", None, "Начало", "Конец", "Коэфф.", "Дни", "Л/М/Д", None, "Итого дней"],
            [1, None, "01.01.2000", "31.12.2000", None, None, None, None, ("f", "of:=SUM([.F2:.F4])", 0)],
            [2, None, None, None, -1, None, "0/2/10!"],
            [3, None, ("date", "2001-01-01"), ("date", "2001-01-31"), 1.5],
            [None],
            ["#end", None, ("style", "italic", "не трогать")],
        ]),
        ("Второй лист", [["Этот лист не меняется", 12345]]),
    ],
    # Rows for the calculator batch: dates as texts and as date cells, a formula day count.
    "calc_example": [
        ("Расчет", [
            ["N", None, "Дата1", "Дней", "Дата2", "Двойной счет"],
            [1, None, "01.01.2000", 10, None, ("f", "of:=[.D2]*2", 20)],
            [2, None, ("date", "2024-03-01"), ("f", "of:=0", 0), ("date", "2024-03-31")],
            [3, None, None, 5, "'10.01.2024"],
            [4, None, "abc", 0, "xyz"],
            ["x", None, "01.01.2000", 10],
            ["#end"],
            [5, None, "01.01.2000", 10],
        ]),
    ],
    # One cell of each kind, label in column A and value in column B.
    "cell_types": [
        ("Типы", [
            ["text", "Привет, мир"],
            ["whole", 42],
            ["fraction", 1.5],
            ["negative", -0.001],
            ["large", 1234567.25],
            ["date", ("date", "2024-03-15")],
            ["datetime", ("style", "datetime", ("date", "2024-03-15T13:45:00"))],
            ["time", ("style", "time", 0.5)],
            ["bool", True],
            ["formula", ("f", "of:=2+3", 5)],
            ["textformula", ("f", 'of:="ab"&"c"', "abc")],
            ["percent", ("style", "pct", 0.25)],
            ["spaced", "  a b  c  "],
            ["apostrophe", "'01.01.2000"],
            ["styled", ("style", "italic", 7)],
        ]),
    ],
}


def main():
    for name, tables in FIXTURES.items():
        path = write(name, tables)
        subprocess.run(["soffice", "--headless", "--convert-to", "xlsx", "--outdir", HERE, path],
                       check=True, stdout=subprocess.DEVNULL)
    # Foreign formats for the refusal tests, from the same source.
    src = os.path.join(HERE, "cell_types.fods")
    for fmt in ("ods", "xls"):
        subprocess.run(["soffice", "--headless", "--convert-to", fmt, "--outdir", HERE, src],
                       check=True, stdout=subprocess.DEVNULL)
    return 0


if __name__ == "__main__":
    sys.exit(main())
