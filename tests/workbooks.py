"""Makes the workbooks the tests read with admission-add --xlsx:

    workbooks.py openpyxl OUT.xlsx   a workbook as openpyxl writes it: two
                                     sheets, numbers, a score typed as text
                                     with a decimal comma, a formula with no
                                     value stored, an error cell, an empty row
    workbooks.py parts OUT.xlsx      the parts written by hand: inline and
                                     rich strings, a phonetic reading, cells
                                     and rows that skip numbers, a boolean
    workbooks.py ods OUT.ods         an OpenDocument spreadsheet by hand:
                                     rows and cells repeated, a million empty
                                     rows, spaces, spans, a note, a covered
                                     cell, a formula with no value, an error
"""
import sys
import zipfile


def with_openpyxl(out):
    import openpyxl

    book = openpyxl.Workbook()
    book.active.title = "Notes"
    book.active["A1"] = "nothing here"
    sheet = book.create_sheet("Applicants")
    sheet.append(["Surname", "Given name", None, "Programme", "Bac score", "Average"])
    sheet.append(["Nov\u00e1k", "Jan", None, "in ma", 7.36, 7.5])
    sheet.append(["Cher", None, "x", "ma", "7,25", 8])
    sheet.append([])
    sheet.append(["Formula", "F", None, "in", "=E2*1", 6])
    sheet.append(["Error", "E", None, "in", "#N/A", 6])
    sheet["A9"] = "Far"
    sheet["B9"] = "Down"
    sheet["D9"] = "in"
    sheet["E9"] = 5
    sheet["F9"] = 5
    book.save(out)


XLSX_TYPES = """<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
</Types>"""
ROOT_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""
WORKBOOK = """<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Sheet1" sheetId="1" r:id="rId7"/></sheets>
</workbook>"""
WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/../worksheets/data.xml"/>
<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/strings.xml"/>
</Relationships>"""
STRINGS = """<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="5" uniqueCount="5">
<si><t>name</t></si>
<si><t xml:space="preserve">options</t></si>
<si><r><rPr><b/></rPr><t>Nov</t></r><r><t>\u00e1k, </t></r><r><t>Jan</t></r></si>
<si><t>\u6728\u6751</t><rPh sb="0" eb="2"><t>\u30ad\u30e0\u30e9</t></rPh></si>
<si><t>ab</t></si>
</sst>"""
SHEET = """<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<sheetData>
<row r="2"><c r="A2" t="s"><v>0</v></c><c r="C2" t="s"><v>1</v></c><c r="D2" t="inlineStr"><is><t>bac</t></is></c><c t="inlineStr"><is><r><t>av</t></r><r><t>g</t></r></is></c></row>
<row r="3"><c r="A3" t="s"><v>2</v></c><c r="C3" t="s"><v>4</v></c><c r="D3"><v>7.36</v></c><c r="E3"><v>7.5</v></c></row>
<row><c r="A4" t="s"><v>3</v></c><c r="C4" t="s"><v>4</v></c><c r="D4" t="str"><f>"6,5"</f><v>6,5</v></c><c r="E4"><f>D3+1</f><v>8.36</v></c></row>
<row r="9"><c r="A9" t="inlineStr"><is><t>True</t></is></c><c r="C9" t="s"><v>4</v></c><c r="D9" t="b"><v>1</v></c><c r="E9"><v>5</v></c></row>
<row r="10"><c r="A10" t="s"><v>99</v></c><c r="C10" t="s"><v>4</v></c><c r="D10"><v>5</v></c><c r="E10"><v>5</v></c></row>
</sheetData>
</worksheet>"""


def parts(out):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", XLSX_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        z.writestr("xl/strings.xml", STRINGS)
        z.writestr("xl/worksheets/data.xml", SHEET)


ODS_NS = (
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" '
    'xmlns:dc="http://purl.org/dc/elements/1.1/"'
)


def text(t):
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % t


def number(n):
    return '<table:table-cell office:value-type="float" office:value="%s"><text:p>%s</text:p></table:table-cell>' % (n, n)


def ods(out):
    row = "<table:table-row%s>%s</table:table-row>"
    rows = [
        row % ("", text("Name") + text("Options") + '<table:table-cell table:number-columns-repeated="2"/>'
               + text("Bac") + text("Avg")),
        row % ("", '<table:table-cell office:value-type="string"><text:p>Nov<text:span>\u00e1k,</text:span>'
               '<text:s text:c="2"/>Jan</text:p><office:annotation><dc:creator>x</dc:creator>'
               "<text:p>a note</text:p></office:annotation></table:table-cell>"
               + text("ab") + '<table:covered-table-cell table:number-columns-repeated="2"/>'
               + number("7.36") + number("7.5")),
        row % (' table:number-rows-repeated="3"', text("Twin") + text("ab") + "<table:table-cell/><table:table-cell/>"
               + number("6") + number("6")),
        row % (' table:number-rows-repeated="1000000"',
               '<table:table-cell table:number-columns-repeated="16384"/>'),
        row % ("", text("NoValue") + text("ab") + '<table:table-cell table:number-columns-repeated="2"/>'
               + '<table:table-cell table:formula="of:=[.E2]*2"/>' + number("5")),
        row % ("", text("Error") + text("ab") + '<table:table-cell table:number-columns-repeated="2"/>'
               + '<table:table-cell table:formula="of:=NA()" office:value-type="string" office:string-value="" '
               'calcext:value-type="error"><text:p>#N/A</text:p></table:table-cell>' + number("5")),
        row % ("", '<table:table-cell office:value-type="string"><text:p>Two</text:p><text:p>Lines</text:p>'
               "</table:table-cell>" + text("ab") + '<table:table-cell table:number-columns-repeated="2"/>'
               + '<table:table-cell office:value-type="string"><text:p>7,25</text:p></table:table-cell>'
               + number("5")),
    ]
    content = (
        '<?xml version="1.0" encoding="UTF-8"?><office:document-content %s><office:body><office:spreadsheet>'
        '<table:table table:name="First"><table:table-row>%s</table:table-row></table:table>'
        '<table:table table:name="Second">%s</table:table>'
        "</office:spreadsheet></office:body></office:document-content>" % (ODS_NS, text("skip me"), "".join(rows))
    )
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet", zipfile.ZIP_STORED)
        z.writestr("content.xml", content, zipfile.ZIP_DEFLATED)


def bombs(out):
    # A few hundred bytes whose counts ask for billions: blanks in a name,
    # repeated columns and rows.
    row = "<table:table-row%s>%s</table:table-row>"
    rows = [
        row % ("", text("Name") + text("Options") + text("Bac") + text("Avg")),
        row % ("", '<table:table-cell office:value-type="string"><text:p>A<text:s text:c="4000000000"/>B</text:p>'
               "</table:table-cell>" + text("ab") + number("5") + number("6")),
        row % (' table:number-rows-repeated="9223372036854775807"',
               '<table:table-cell table:number-columns-repeated="4000000000"/>'),
        row % (' table:number-rows-repeated="9223372036854775807"', "<table:table-cell/>"),
        row % ("", text("Ann") + text("ab") + number("5") + number("6")),
    ]
    content = (
        '<?xml version="1.0" encoding="UTF-8"?><office:document-content %s><office:body><office:spreadsheet>'
        '<table:table table:name="Only">%s</table:table>'
        "</office:spreadsheet></office:body></office:document-content>" % (ODS_NS, "".join(rows))
    )
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet", zipfile.ZIP_STORED)
        z.writestr("content.xml", content, zipfile.ZIP_DEFLATED)


{"openpyxl": with_openpyxl, "parts": parts, "ods": ods, "bombs": bombs}[sys.argv[1]](sys.argv[2])
