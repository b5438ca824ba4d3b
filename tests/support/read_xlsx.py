#!/usr/bin/python3
"""Reads a workbook back with openpyxl (an independent reader; Debian's, hence /usr/bin/python3) and
prints it as JSON: per sheet its name, frozen cell, autofilter range, column widths and every cell
with its type, value, link, boldness, number format and wrapping."""
import datetime
import json
import sys

import openpyxl


def cell_record(cell):
    value = cell.value
    if isinstance(value, datetime.datetime):
        kind, value = 'date', value.date().isoformat()
    elif isinstance(value, datetime.date):
        kind, value = 'date', value.isoformat()
    elif isinstance(value, bool):
        kind = 'bool'
    elif isinstance(value, (int, float)):
        kind = 'number'
    elif value is None:
        kind = 'empty'
    else:
        kind = 'text'
    link = cell.hyperlink.target if cell.hyperlink is not None else None
    return {'type': kind, 'value': value, 'link': link, 'bold': bool(cell.font and cell.font.b),
            'format': cell.number_format, 'wrap': bool(cell.alignment and cell.alignment.wrap_text)}


def main(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        widths = {key: dim.width for key, dim in sheet.column_dimensions.items() if dim.width}
        sheets.append({'name': sheet.title, 'freeze': sheet.freeze_panes, 'filter': sheet.auto_filter.ref,
                       'widths': widths,
                       'rows': [[cell_record(c) for c in row] for row in sheet.iter_rows()]})
    json.dump({'title': book.properties.title, 'created': book.properties.created.isoformat()
               if book.properties.created else None, 'sheets': sheets}, sys.stdout)


if __name__ == '__main__':
    main(sys.argv[1])
