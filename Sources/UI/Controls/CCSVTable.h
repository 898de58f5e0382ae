#pragma once
#include "CArray.h"
#include "CString.h"

namespace zek {

// One entry of a sort: the row's index before sorting and its numeric key.
struct CCSVItem {
    int index;
    double key;
};

// A table of text cells with a comma-separated text form, for the curve's import
// and export. Rows may hold different numbers of cells. getAsString writes what
// loadFromFile reads back: cells holding a comma, semicolon, double quote or '#'
// are quoted; cells are trimmed on reading. Owns its rows; used by one thread.
class CCSVTable : public CCheckedObject {
public:
    using Row = CStructArray<CString, 32>;

    CStructArray<Row, 8> rows;
    // The first line of the last load that puts ";" between its cells and holds "," outside
    // quotes too, as a file written where the comma is the decimal mark does ("20;-3,75"): its
    // number, from 1, and its text. Both split cells, so that line's numbers are not the file's.
    // 0 when no line does.
    int mixedLine = 0;
    CString mixedLineText;

    CCSVTable() = default;

    // Appends an empty row and returns its index.
    int addRow();
    // Stores a copy of value at (row, column), padding the row with empty cells;
    // ignored for a row outside the table or a negative column.
    void addValue(int row, int column, CString const& value);
    // A copy of the cell; empty outside the table or the row.
    CString getValue(int row, int column) const;
    int getRowCount() const { return rows.getCount(); }

    // Every row as one line ending in "\r\n".
    CString getAsString() const;
    // Appends the rows of a CSV file (UTF-8). Empty lines and lines starting with
    // '#' give no row. False when the file cannot be opened or read; rows read
    // before a read error stay. A file that is not UTF-8 text (UTF-16, or holding a
    // zero byte) is refused: false, no rows added, and refusal gets the reason.
    bool loadFromFile(CString const& path, CString* refusal = nullptr);
    // Reorders the rows by the numeric value of a column (missing or not a number: 0).
    void sortBy(int column, bool ascending);
    static int csvsortfunc(void const* a, void const* b);
    static int csvsortfunc_desc(void const* a, void const* b);

private:
    // Appends the row that one line of CSV text gives (trimmed, not a comment); true when ";" and
    // "," both stand in it outside quotes.
    bool addRowFromLine(CString const& line);
};

} // namespace zek
