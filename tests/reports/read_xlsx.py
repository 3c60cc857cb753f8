# Prints the first sheet of an .xlsx workbook as JSON: cell values, fill
# colours and border styles by row, and the column widths, read with
# openpyxl as another spreadsheet program would read them.
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows, fills, borders = [], [], []
for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, max_col=sheet.max_column):
    rows.append([c.value for c in row])
    fills.append([c.fill.fgColor.rgb if c.fill and c.fill.fill_type == "solid" else None for c in row])
    borders.append([c.border.left.style if c.border else None for c in row])
widths = {}
for i in range(1, sheet.max_column + 1):
    d = sheet.column_dimensions.get(get_column_letter(i))
    widths[str(i)] = d.width if d is not None and d.customWidth else None
print(json.dumps({"rows": rows, "fills": fills, "borders": borders, "widths": widths,
                  "sheets": len(book.worksheets)}, ensure_ascii=False))
