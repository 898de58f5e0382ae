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
    // Appends the rows of a CSV file (UTF-8), a last line without a line feed too.
    // Empty lines and lines starting with '#' give no row. False when the file
    // cannot be opened or read; rows read before a read error stay. A file holding a
    // zero byte is refused: false, no rows added.
    bool loadFromFile(CString const& path);
    // Reorders the rows by the numeric value of a column (missing or not a number: 0).
    void sortBy(int column, bool ascending);
    static int csvsortfunc(void const* a, void const* b);
    static int csvsortfunc_desc(void const* a, void const* b);

private:
    // Appends the row that one line of CSV text gives (trimmed, not a comment).
    void addRowFromLine(CString const& line);
};

} // namespace zek
