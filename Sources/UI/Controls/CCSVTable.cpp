/*
 * Keeps rows of text cells and turns them into CSV text and back. Loading reads a file line by
 * line and hands each line that is neither empty nor a comment to addRowFromLine, which splits it
 * into cells; getAsString does the reverse, quoting the characters that the splitter treats
 * specially. The two must therefore change together. Sorting works on a side list of row indexes
 * and numeric keys, from which the rows are rebuilt in order.
 */
#include "CCSVTable.h"

#include <cstdlib>

#include "CErrorCode.h"
#include "CTextReaderLine.h"

namespace zek {

int CCSVTable::addRow() {
    rows.add();
    return rows.getCount() - 1;
}

void CCSVTable::addValue(int row, int column, CString const& value) {
    if (row < 0 || row >= rows.getCount() || column < 0) return;
    Row& cells = rows[row];
    // Pads up to the wanted column: writing column 3 of a row with one cell adds three empty
    // cells, so the row then has four.
    while (cells.getCount() <= column)
        cells.add();
    cells[column] = value;
}

CString CCSVTable::getValue(int row, int column) const {
    if (row < 0 || row >= rows.getCount() || column < 0 || column >= rows[row].getCount()) return CString();
    return rows[row][column];
}

namespace {

// These are the characters addRowFromLine acts on outside quotes: both separators, the quote
// itself and '#', which would cut off the rest of the line.
bool needsQuotes(CString const& cell) {
    for (int i = 0; i < cell.getLength(); ++i) {
        const int c = cell[i];
        if (c == ',' || c == ';' || c == '"' || c == '#') return true;
    }
    return false;
}

} // namespace

CString CCSVTable::getAsString() const {
    CString text;
    for (Row const& cells : rows) {
        for (int i = 0; i < cells.getCount(); ++i) {
            CString const& cell = cells[i];
            // Room for the cell quoted with every quote doubled, and the separator, in the
            // width the cell needs.
            if (cell.isWide() && !text.isWide()) text.forceWideCharNoCheck();
            text.makeRoom(2 * cell.getLength() + 3);
            if (i > 0) text += ',';
            if (!needsQuotes(cell)) {
                text += cell;
                continue;
            }
            text += '"';
            for (int k = 0; k < cell.getLength(); ++k) {
                if (cell[k] == '"') text += '"';
                text += cell[k];
            }
            text += '"';
        }
        text.makeRoom(2);
        text += "\r\n";
    }
    return text;
}

// A quote right after a closing quote stands for one literal quote and reopens the quoted part:
// "a""b" gives a"b. Any other character clears afterQuote.
void CCSVTable::addRowFromLine(CString const& line) {
    Row& cells = rows.add();
    CString cell;
    bool inQuotes = false;
    bool afterQuote = false;
    for (int i = 0; i < line.getLength(); ++i) {
        const int c = line[i];
        if (c == '"') {
            if (inQuotes) {
                inQuotes = false;
                afterQuote = true;
            } else if (afterQuote) {
                cell.makeRoom(1);
                cell += c;
                inQuotes = true;
                afterQuote = false;
            } else {
                inQuotes = true;
            }
            continue;
        }
        afterQuote = false;
        cell.makeRoom(1);
        if (inQuotes) {
            cell += c;
        } else if (c == ',' || c == ';') {
            cells.add(cell.trim());
            cell.clear();
        } else if (c == '#') {
            // Drops the rest of the line but keeps the cell so far: 1,2 # note gives the cells 1
            // and 2.
            break;
        } else {
            cell += c;
        }
    }
    // Adds the last cell, which no separator ends, so "a," gives two cells, the second empty.
    cells.add(cell.trim());
}

bool CCSVTable::loadFromFile(CString const& path) {
    CTextReaderLine reader;
    reader.setEncoding(CTextReaderLine::EncodingUTF8);
    if (long err = reader.open(path)) {
        freeErrorCode(err);
        return false;
    }
    const int rowsBefore = rows.getCount();
    for (;;) {
        CString line;
        int terminator = 0;
        if (long err = reader.readLine(line, terminator)) {
            freeErrorCode(err);
            return false;
        }
        // A zero byte is no text: the rows after it would be lost in silence.
        if (terminator == 0 && reader.isZeroRead()) {
            rows.setItemCount(rowsBefore);
            return false;
        }
        // A last line without a line feed still counts.
        const CString text = line.trim();
        if (!text.isEmpty() && text[0] != '#') addRowFromLine(text);
        if (terminator == 0) return true;
    }
}

// Returns the sign of the difference, not the difference cast to int: keys 1.5 and 1.2 would
// otherwise compare as equal.
int CCSVTable::csvsortfunc(void const* a, void const* b) {
    const double d = static_cast<CCSVItem const*>(a)->key - static_cast<CCSVItem const*>(b)->key;
    return d > 0 ? 1 : d < 0 ? -1 : 0;
}

int CCSVTable::csvsortfunc_desc(void const* a, void const* b) {
    return -csvsortfunc(a, b);
}

void CCSVTable::sortBy(int column, bool ascending) {
    const int n = rows.getCount();
    if (n < 2) return;
    // qsort moves raw bytes, so it gets plain index and key pairs, not rows that own strings. Keys
    // 3, 1, 2 ascending give the indexes 1, 2, 0. Rows with equal keys may end up in any order.
    CArray<CCSVItem, 32> items;
    for (int i = 0; i < n; ++i)
        items.add(CCSVItem{i, getValue(i, column).getDouble(0.0)});
    std::qsort(items.getPtr(), (size_t)n, sizeof(CCSVItem), ascending ? csvsortfunc : csvsortfunc_desc);
    CStructArray<Row, 8> sorted;
    for (int i = 0; i < n; ++i)
        sorted.add(rows[items[i].index]);
    rows = sorted;
}

} // namespace zek
