/*
 * Edits wrapped text through a cursor, a selection and an undo history. A cursor names its line by
 * the y coordinate and its place by an offset into the paragraph, so most operations first turn
 * lineY into a line, change paragraph text through the CTextWrapper base, and then compute the
 * cursor again from paragraph and offset. Key and mouse handlers move the cursor first and then
 * either collapse the selection onto it or extend the selection to it. Areas are requested for
 * redraw both before and after a change, so that the old picture is wiped too. Snapshots of all
 * paragraph texts serve undo and redo.
 */
#include "CTextEditor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "CClipboard.h"
#include "TextNames.h"

namespace zek {

namespace {

constexpr int LineFeed = 10;
constexpr int CarriageReturn = 13;
constexpr int Space = 32;
// Highest character code; the accepted-characters table never grows beyond it.
constexpr int MaxCharCode = 0x10FFFF;
// Stands in for maxParagraphLength when that is 0 or less, so that the free room comes from one
// formula.
constexpr int NoLengthLimit = 999999999;
// An x meant to lie right of any line end, so that getNearestCursor walks to the end of the line.
constexpr double EndOfLineX = 9999.0;
// Lines that Page Up and Page Down move by.
constexpr int PageLines = 10;
// More lines than any text holds: to the first or the last line.
constexpr int AllLines = 1 << 30;

// Coordinates are sums of advances and heights, so equal places may differ by rounding.
bool sameDouble(double a, double b) {
    return std::fabs(a - b) <= CTextWrapper::Epsilon;
}

} // namespace

// lineY is needed besides the offset, because the end of a wrapped line and the start of the next
// can share one offset. preferredX is left out: it is a memory for vertical moves, not a place.
bool CTextEditor::CCursor::operator==(CCursor const& other) const {
    return sameDouble(lineY, other.lineY) && position == other.position && sameDouble(x, other.x);
}

CTextEditor::CTextEditor(CTextOwner* owner_, double scale_) : CTextWrapper(owner_, scale_) {}

// --- Positions ---

void CTextEditor::getTruePosition(int& paragraph, int& position) {
    // Carries an offset outside its paragraph into the neighbours, counting each paragraph break
    // as one character, and clamps at both ends of the text. With "abc" and "de", (0, 4) becomes
    // (1, 0) as 4 - (3 + 1) = 0, and (1, -1) becomes (0, 3), the end of "abc".
    const int count = getParagraphCount();
    if (count == 0) {
        paragraph = position = 0;
        return;
    }
    if (paragraph < 0) paragraph = 0;
    if (paragraph >= count) paragraph = count - 1;
    while (position < 0) {
        if (paragraph <= 0) {
            paragraph = position = 0;
            return;
        }
        --paragraph;
        position += paragraphs[paragraph].text.getLength() + 1;
    }
    for (;;) {
        const int length = paragraphs[paragraph].text.getLength();
        if (position <= length) return;
        if (paragraph + 1 >= count) {
            position = length;
            return;
        }
        position -= length + 1;
        ++paragraph;
    }
}

// Both ends are resolved before they are compared, since a raw offset such as -1 may belong to an
// earlier paragraph.
void CTextEditor::normalizeRange(int& firstParagraph, int& firstPosition, int& lastParagraph,
                                 int& lastPosition) {
    getTruePosition(firstParagraph, firstPosition);
    getTruePosition(lastParagraph, lastPosition);
    if (firstParagraph > lastParagraph || (firstParagraph == lastParagraph && firstPosition > lastPosition)) {
        std::swap(firstParagraph, lastParagraph);
        std::swap(firstPosition, lastPosition);
    }
}

// Brings the layout up to date first, so callers get lines that match the current text. Null means
// that no paragraph has a line.
CTextWrapper::CLine* CTextEditor::getFirstLine() {
    update();
    for (CParagraph& paragraph : paragraphs)
        if (!paragraph.lines.isEmpty()) return &paragraph.lines[0];
    return nullptr;
}

CTextWrapper::CLine* CTextEditor::getLineAt(double y, bool allowSeparator) {
    CLine* line = getFirstLine();
    if (!line) return nullptr;
    // A lone line takes any y, even the -1 that marks a cursor without a line. With several lines,
    // a negative y or one outside every line gives null.
    if (line->next) {
        if (y < 0.0) return nullptr;
        // The map holds positions before vertical centring; the neighbours
        // settle what rounding leaves over.
        line = findLineByKey(y - verticalShift);
        while (line && y < line->y && line->prev)
            line = line->prev;
        while (line && y >= line->y + line->height && line->next)
            line = line->next;
        if (!line || y < line->y || y >= line->y + line->height) return nullptr;
    }
    // Refusing separators here keeps the cursor and the selection off them.
    if (!allowSeparator && paragraphs[line->paragraph].text == SeparatorLine) return nullptr;
    return line;
}

// Stops at the first or last line when fewer lines are left than steps, and passes null through.
CTextWrapper::CLine* CTextEditor::getSiblingLine(CLine* line, int steps) {
    for (; line && steps > 0 && line->next; --steps)
        line = line->next;
    for (; line && steps < 0 && line->prev; ++steps)
        line = line->prev;
    return line;
}

int CTextEditor::getCursorParagraph() {
    CLine* line = getLineAt(cursor.lineY, false);
    return line ? line->paragraph : -1;
}

// Puts the cursor on the character border nearest to x. With advances of 10 from 0, x = 14 stops
// before the second character (its middle, 15, lies beyond x) and gives 10; x = 16 passes that
// middle and gives 20.
void CTextEditor::getNearestCursor(double x, CLine* line, CCursor& out, bool redraw, bool setPreferredX) {
    if (redraw) redrawCursor(out);
    // Without a line, lineY becomes -1 while position and x stay as they were; callers can test
    // lineY.
    out.lineY = line ? line->y : -1.0;
    if (!line) return;
    double runX = line->x;
    int count = 0;
    auto const& chars = line->characters;
    for (; count < chars.getCount(); ++count) {
        auto const& ch = chars[count];
        if (runX + 0.5 * ch.advance > x) break;
        runX += ch.advance;
        // Justified lines widen their spaces, so the extra must be added here as well or the
        // cursor would drift from the drawn text.
        if (ch.isSpace) runX += line->justifyExtra;
        if (runX > x) {
            ++count;
            break;
        }
    }
    // textIndex is used instead of the count, because shown characters need not follow each other
    // without gaps in the paragraph text.
    if (chars.isEmpty())
        out.position = line->firstIndex;
    else if (count < chars.getCount())
        out.position = chars[count].textIndex;
    else
        out.position = chars[chars.getCount() - 1].textIndex + 1;
    out.x = std::fmax(runX, 0.0);
    // Vertical moves pass false here, so the wanted column survives a pass through shorter lines.
    if (setPreferredX) out.preferredX = out.x;
    if (redraw) redrawCursor(out);
}

// Finds line and x for a paragraph offset, moving offsets without a shown character to one that
// has it. With shown characters at 0, 1, 5 and 6, offset 3 goes forward to 5 but backward to 1.
// Leftward moves need the backward way: from 5, one step to 4 would otherwise snap back to 5.
void CTextEditor::getCursorFromOffset(int paragraph, int position, CCursor& out, bool redraw,
                                      bool setPreferredX, bool snapBackward) {
    if (redraw) redrawCursor(out);
    getTruePosition(paragraph, position);
    CParagraph* para = getParagraph(paragraph);
    CLine* taken = nullptr;
    double runX = 0.0;
    bool matched = false;
    for (CLine& line : para->lines) {
        // Lines start at rising offsets, so the last one that starts at or before the position is
        // kept. An offset shared by a line's end and the next line's start lands on the next line.
        if (line.firstIndex > position) break;
        taken = &line;
        runX = line.x;
        auto const& chars = line.characters;
        const int n = chars.getCount();
        for (int k = 0; k < n; ++k) {
            // Backwards, a position goes to the shown character at or before it;
            // past the line's last character it stays at the line's end.
            const bool match = snapBackward ? (k + 1 < n ? position < chars[k + 1].textIndex
                                                         : position <= chars[k].textIndex)
                                            : position <= chars[k].textIndex;
            if (match) {
                position = chars[k].textIndex;
                matched = true;
                break;
            }
            runX += chars[k].advance;
            if (chars[k].isSpace) runX += line.justifyExtra;
        }
        if (matched) break;
    }
    if (snapBackward && !matched && taken && !taken->characters.isEmpty())
        position = std::min(position, taken->characters.last().textIndex + 1);
    // If nothing matched, runX has summed the whole last line taken, which places the cursor at
    // its end.
    out.lineY = taken ? taken->y : -1.0;
    out.position = position;
    out.x = runX;
    if (setPreferredX) out.preferredX = runX;
    if (redraw) redrawCursor(out);
}

// Returns a signed distance to add to the position, not a position. In "ab cd", going left from 5
// gives -2, so the cursor lands on 3, just after the space; going right from 0 gives 2, just
// before it. Returns 0 when the cursor has no line.
int CTextEditor::getNearestSpacePos(CCursor const& from, int direction) {
    if (direction == 0) return 0;
    CLine* line = getLineAt(from.lineY, false);
    if (!line) return 0;
    direction = direction < 0 ? -1 : 1;
    int paragraph = line->paragraph;
    int p = direction < 0 ? from.position - 1 : from.position;
    int count = 0;
    for (;;) {
        p += direction;
        count += direction;
        // May change the paragraph and wrap p, while count goes on counting; a word move can thus
        // cross a paragraph break.
        getTruePosition(paragraph, p);
        CString const& text = getParagraph(paragraph)->text;
        // The ends need one step more, as no space stops the walk there: from 2 in "ab cd" going
        // left, p reaches 0 with count -1, and -2 leads to 0.
        if (direction < 0 && p <= 0) return count - 1;
        if (direction > 0 && p >= text.getLength() - 1) return count + 1;
        if (p < text.getLength() && text[p] == Space) return count;
    }
}

// --- Redraws ---

void CTextEditor::redrawCursor(CCursor const& at) {
    if (!owner) return;
    CLine* line = getLineAt(at.lineY, false);
    if (!line) return;
    owner->requestTextRedraw(CRectangle(at.x, line->y, 2.0, line->height));
}

void CTextEditor::redrawParagraph(int index) {
    if (!owner) return;
    CParagraph const* paragraph = getParagraph(index);
    // Reaches 4 units past the text on both sides: from -4 to wrapWidth + 4.
    owner->requestTextRedraw(CRectangle(-4.0, paragraph->y, wrapWidth + 8.0, paragraph->height + 1.0));
}

void CTextEditor::redrawSelection() {
    if (!owner) return;
    for (CRectangle const& area : selectedArea)
        owner->requestTextRedraw(area);
}

// --- Selection ---

void CTextEditor::updateSelectedArea() {
    for (CRectangle& area : selectedArea)
        area = CRectangle();
    if (isReadOnly || selectionStart == selectionEnd) return;
    CLine* startLine = getLineAt(selectionStart.lineY, false);
    CLine* endLine = getLineAt(selectionEnd.lineY, false);
    if (!startLine || !endLine) return;
    // Pointers are swapped, not the cursors, so selectionStart stays the anchor even when the user
    // selects backwards. Offsets count within a paragraph, so the paragraphs are compared first.
    CCursor const* first = &selectionStart;
    CCursor const* last = &selectionEnd;
    CLine* firstLine = startLine;
    CLine* lastLine = endLine;
    if (startLine->paragraph > endLine->paragraph ||
        (startLine->paragraph == endLine->paragraph && selectionStart.position > selectionEnd.position)) {
        std::swap(first, last);
        std::swap(firstLine, lastLine);
    }
    if (firstLine == lastLine) {
        selectedArea[0] = CRectangle(first->x, firstLine->y, last->x - first->x + 1.0, firstLine->height);
        return;
    }
    const double firstBottom = firstLine->y + firstLine->height;
    selectedArea[0] = CRectangle(first->x, firstLine->y, wrapWidth - first->x, firstLine->height);
    selectedArea[2] = CRectangle(0.0, lastLine->y, last->x + 1.0, lastLine->height);
    if (lastLine->y - firstBottom >= 0.0)
        selectedArea[1] = CRectangle(0.0, firstBottom, wrapWidth, lastLine->y - firstBottom);
}

// Collapses the selection onto the cursor, which becomes the anchor for the next extension. The
// flag governs just the request for the old area; the new one is requested regardless.
void CTextEditor::resetSelection(bool redraw) {
    if (redraw) redrawSelection();
    selectionStart = selectionEnd = cursor;
    updateSelectedArea();
    redrawSelection();
}

void CTextEditor::setSelectionEnd(CCursor const& end) {
    // The old rectangles must be requested before updateSelectedArea overwrites them.
    // selectionStart stays put as the anchor.
    redrawSelection();
    selectionEnd = end;
    updateSelectedArea();
    redrawSelection();
}

void CTextEditor::clearSelection(bool makeSnapshot) {
    // The snapshot is taken even if nothing is selected; Tab, Return and Paste rely on that for
    // their undo point.
    if (makeSnapshot) makeUndoSnapshot();
    CLine* startLine = getLineAt(selectionStart.lineY, false);
    CLine* endLine = getLineAt(selectionEnd.lineY, false);
    if (startLine && endLine && selectionStart != selectionEnd) {
        int paragraph = 0, position = 0;
        deletePortion(startLine->paragraph, selectionStart.position, endLine->paragraph,
                      selectionEnd.position, paragraph, position);
        getCursorFromOffset(paragraph, position, cursor, true, true, false);
    }
    resetSelection(true);
}

void CTextEditor::selectAll(bool moveCursor) {
    // The cursor goes to the end of the line at y 0, while the selection below spans all
    // paragraphs whatever the cursor does.
    if (moveCursor) {
        CCursor moved = cursor;
        getNearestCursor(EndOfLineX, getLineAt(0.0, false), moved, false, false);
        if (moved != cursor) {
            redrawCursor(cursor);
            cursor = moved;
            cursor.preferredX = cursor.x;
            redrawCursor(cursor);
            resetSelection(true);
        }
    }
    redrawSelection();
    const int last = getParagraphCount() - 1;
    getCursorFromOffset(0, 0, selectionStart, false, false, false);
    getCursorFromOffset(last < 0 ? 0 : last, last < 0 ? 0 : paragraphs[last].text.getLength(), selectionEnd,
                        false, false, false);
    updateSelectedArea();
    redrawSelection();
}

bool CTextEditor::selectParagraph(int index) {
    // A disabled paragraph cannot be chosen: the current choice stays, or becomes -1 if it is
    // itself disabled by now. True is returned just for a real change.
    if (getParagraph(index)->isDisabled)
        index = getParagraph(selectedParagraph)->isDisabled ? -1 : selectedParagraph;
    if (!isParagraphSelectable || index == selectedParagraph) return false;
    const int old = selectedParagraph;
    selectedParagraph = index;
    redrawParagraph(old);
    redrawParagraph(index);
    return true;
}

void CTextEditor::updateCursor() {
    // Keeps the offsets and computes x and line again from the current layout. The paragraph is
    // found through the old lineY, so a cursor whose y no longer hits a line is left alone.
    for (CCursor* at : {&cursor, &selectionStart, &selectionEnd})
        if (CLine* line = getLineAt(at->lineY, false))
            getCursorFromOffset(line->paragraph, at->position, *at, false, false, false);
    updateSelectedArea();
}

// --- Editing ---

void CTextEditor::replaceParagraphText(int index, CString const& text) {
    // Requested before and after, as the new text may take less or more height than the old.
    redrawParagraph(index);
    changeParagraph(index, text);
    redrawParagraph(index);
}

void CTextEditor::insertAtCursor(int code, bool advance) {
    const int paragraph = getCursorParagraph();
    if (paragraph < 0) return;
    CString const& text = paragraphs[paragraph].text;
    // A full paragraph refuses the character; a limit of 0 or less means no limit.
    if (maxParagraphLength > 0 && text.getLength() >= maxParagraphLength) return;
    const int position = std::clamp(cursor.position, 0, text.getLength());
    CString changed = text.substr(0, position);
    changed += code;
    changed += text.substr(position);
    replaceParagraphText(paragraph, changed);
    getCursorFromOffset(paragraph, position + (advance ? 1 : 0), cursor, true, true, false);
}

void CTextEditor::insertAtCursor(CString const& inserted, bool advance) {
    const int paragraph = getCursorParagraph();
    if (paragraph < 0) return;
    CString const& text = paragraphs[paragraph].text;
    const int room = (maxParagraphLength > 0 ? maxParagraphLength : NoLengthLimit) - text.getLength();
    if (room <= 0) return;
    // Text that does not fit is cut, not refused: with a limit of 10, 8 characters present and 5
    // inserted, the first 2 go in and the cursor advances by 2.
    const int count = std::min(room, inserted.getLength());
    const int position = std::clamp(cursor.position, 0, text.getLength());
    CString changed = text.substr(0, position);
    changed += inserted.substr(0, count);
    changed += text.substr(position);
    replaceParagraphText(paragraph, changed);
    getCursorFromOffset(paragraph, position + (advance ? count : 0), cursor, true, true, false);
}

void CTextEditor::insertNewParagraphAtCursor() {
    const int paragraph = getCursorParagraph();
    if (paragraph < 0) return;
    // A copy, not a reference: the first changeParagraph below overwrites the text whose second
    // half is still needed. "hello" split at 2 gives "he" and "llo".
    const CString text = paragraphs[paragraph].text;
    const int position = std::clamp(cursor.position, 0, text.getLength());
    redrawParagraph(paragraph);
    insertParagraph(paragraph, CString());
    changeParagraph(paragraph, text.substr(0, position));
    changeParagraph(paragraph + 1, text.substr(position));
    redrawParagraph(paragraph);
    redrawParagraph(paragraph + 1);
    getCursorFromOffset(paragraph + 1, 0, cursor, true, true, false);
}

void CTextEditor::deleteAtCursor(CCursor& at, int count) {
    if (count == 0) return;
    CLine* line = getLineAt(at.lineY, false);
    if (!line) return;
    const int start = line->paragraph;
    int paragraph = 0, position = 0;
    // The end may lie outside the paragraph. Backspace at offset 0 passes -1, which normalizeRange
    // turns into the end of the previous paragraph, so the two are joined.
    deletePortion(start, at.position, start, at.position + count, paragraph, position);
    getCursorFromOffset(paragraph, position, at, true, true, false);
    resetSelection(true);
}

void CTextEditor::deletePortion(int firstParagraph, int firstPosition, int lastParagraph, int lastPosition,
                                int& paragraph, int& position) {
    // Accepts its ends in either order and reports the start of the removed range for the cursor.
    // From (0, 1) to (1, 2) in "abc" and "def", it leaves "af" in one paragraph.
    normalizeRange(firstParagraph, firstPosition, lastParagraph, lastPosition);
    paragraph = firstParagraph;
    position = firstPosition;
    if (firstParagraph >= getParagraphCount()) return;
    // Built before any paragraph goes, since the tail comes from one that the loop deletes.
    CString merged = paragraphs[firstParagraph].text.substr(0, firstPosition);
    merged += paragraphs[lastParagraph].text.substr(lastPosition);
    // Runs downwards so that the indexes still to be deleted do not shift.
    for (int p = lastParagraph; p > firstParagraph; --p) {
        redrawParagraph(p);
        deleteParagraph(p);
    }
    redrawCursor(cursor);
    replaceParagraphText(firstParagraph, merged);
}

// --- Keys ---

void CTextEditor::handleKeyPress(int code, bool command, bool shift, bool& handled) {
    // Shows the cursor at once and makes the next timer tick pass without hiding it. Of all keys,
    // Escape alone reports itself as handled.
    isCursorVisible = true;
    isBlinkHeld = true;
    handled = false;
    if (isReadOnly) return;
    // Characters above the key range are characters too, so any code can be typed.
    const bool isChar = code < FirstKeyCode || code > LastKeyCode;
    if (isChar && !isCharAccepted(code)) return;
    CLine* line = getLineAt(cursor.lineY, false);
    if (!line) return;
    // Undo and redo return before any selection work, since restoring a snapshot sets cursor and
    // selection itself.
    if (code == KeyRedo) {
        redo();
        return;
    }
    if (code == KeyUndo) {
        undo();
        return;
    }
    // Moves an empty selection to the cursor, so that a shifted move extends from here and not
    // from an old place.
    if (!hasSelection()) resetSelection(true);

    if (isChar) {
        // A space opens a new undo step, so typing is undone about a word at a time. The snapshot
        // precedes clearSelection, so it still holds text that the space replaces.
        if (code == Space) makeUndoSnapshot();
        clearSelection(false);
        insertAtCursor(code, true);
        resetSelection(true);
        return;
    }

    bool moved = false;
    switch (code) {
    case KeyEscape:
        isCancelled = true;
        handled = true;
        resetSelection(true);
        break;
    case KeyForwardDelete:
    case KeyBackspace: {
        const int direction = code == KeyForwardDelete ? 1 : -1;
        // One snapshot serves both branches, which is why clearSelection is told not to make
        // another.
        makeUndoSnapshot();
        if (hasSelection())
            clearSelection(false);
        else
            deleteAtCursor(cursor, command ? getNearestSpacePos(cursor, direction) : direction);
        break;
    }
    case KeyTab:
        clearSelection(true);
        insertAtCursor(CString("    "), true);
        resetSelection(true);
        break;
    case KeyReturn:
        clearSelection(true);
        // With command the break stays inside the paragraph as a line feed; without it the
        // paragraph is split.
        if (command)
            insertAtCursor(LineFeed, true);
        else
            insertNewParagraphAtCursor();
        resetSelection(true);
        break;
    case KeyHome:
    case KeyEnd: {
        CLine* target = command ? getSiblingLine(line, code == KeyHome ? -AllLines : AllLines) : line;
        getNearestCursor(code == KeyHome ? 0.0 : wrapWidth, target, cursor, true, true);
        moved = true;
        break;
    }
    case KeyUp:
    case KeyDown:
    case KeyPageUp:
    case KeyPageDown: {
        const int steps = code == KeyUp       ? -1
                          : code == KeyDown   ? 1
                          : code == KeyPageUp ? -PageLines
                                              : PageLines;
        // On the first or last line there is nowhere to go, so the cursor runs to the line's start
        // or end and that becomes the new preferred column. Page moves with fewer than 10 lines
        // left stop at the outermost line.
        if (steps < 0 && !line->prev)
            getNearestCursor(0.0, line, cursor, true, true);
        else if (steps > 0 && !line->next)
            getNearestCursor(wrapWidth, line, cursor, true, true);
        else
            getNearestCursor(cursor.preferredX, getSiblingLine(line, steps), cursor, true, false);
        moved = true;
        break;
    }
    case KeyLeft:
    case KeyRight: {
        const int direction = code == KeyLeft ? -1 : 1;
        const int step = command ? getNearestSpacePos(cursor, direction) : direction;
        getCursorFromOffset(line->paragraph, cursor.position + step, cursor, true, true, step < 0);
        isCursorVisible = true;
        moved = true;
        break;
    }
    case KeySelectAll:
        selectAll(true);
        break;
    case KeyCut:
        // A password must not reach the clipboard, and cutting it would lose it.
        if (isPassword) break;
        // Copying must come first, as clearing collapses the selection.
        copyToClipboard();
        clearSelection(true);
        break;
    case KeyCopy:
        copyToClipboard();
        break;
    case KeyPaste:
        // The snapshot made here covers the whole paste; pasteFromClipboard makes none, so one
        // undo removes it all.
        clearSelection(true);
        pasteFromClipboard();
        if (owner) owner->requestFullTextRedraw();
        break;
    default:
        break;
    }
    // Select All and the edits leave moved false because they set the selection themselves;
    // collapsing it here would undo Select All.
    if (!moved) return;
    if (shift)
        setSelectionEnd(cursor);
    else
        resetSelection(true);
}

// --- Clipboard ---

void CTextEditor::copyToClipboard() {
    if (isPassword) return;
    CLine* startLine = getLineAt(selectionStart.lineY, false);
    CLine* endLine = getLineAt(selectionEnd.lineY, false);
    if (!startLine || !endLine || selectionStart == selectionEnd) return;
    int firstParagraph = startLine->paragraph, firstPosition = selectionStart.position;
    int lastParagraph = endLine->paragraph, lastPosition = selectionEnd.position;
    normalizeRange(firstParagraph, firstPosition, lastParagraph, lastPosition);
    CString copied;
    if (firstParagraph == lastParagraph) {
        copied = paragraphs[firstParagraph].text.substr(firstPosition, lastPosition - firstPosition);
    } else {
        for (int p = firstParagraph; p <= lastParagraph; ++p) {
            CString const& text = paragraphs[p].text;
            const int from = p == firstParagraph ? firstPosition : 0;
            const int to = p == lastParagraph ? lastPosition : text.getLength();
            CString piece = text.substr(from, to - from);
            // Paragraphs are joined by line ends, so a line feed inside one is written as a tag;
            // otherwise pasting would split the paragraph there. pasteFromClipboard turns the tag
            // back.
            if (!isPlainText) piece.replace("\n", names::MarkupLineBreakTag);
            copied += piece;
            if (p < lastParagraph) copied += "\r\n";
        }
    }
    CClipboard::setText(copied);
}

void CTextEditor::pasteFromClipboard() {
    CString text;
    CClipboard::getText(text);
    // Line feeds pass through this filter too: unless the table accepts them, the pasted lines run
    // together into one paragraph.
    if (!acceptedChars.isEmpty()) {
        CString kept;
        for (int i = 0; i < text.getLength(); ++i)
            if (isCharAccepted(text[i])) kept += text[i];
        text = kept;
    }
    CStringList pieces;
    text.split(pieces, LineFeed, true, true);
    for (int i = 0; i < pieces.getCount(); ++i) {
        CString piece;
        // Dropping carriage returns makes both line-end styles work: "a\r\nb" is split into "a\r"
        // and "b" and inserted as "a" and "b".
        for (int k = 0; k < pieces[i].getLength(); ++k)
            if (pieces[i][k] != CarriageReturn) piece += pieces[i][k];
        // A plain text keeps a pasted "[BR]" as written.
        if (!isPlainText) piece.replace(names::MarkupLineBreakTag, "\n");
        insertAtCursor(piece, true);
        // A break goes between pieces but not after the last, so pasting a single piece stays in
        // its paragraph.
        if (i + 1 < pieces.getCount()) insertNewParagraphAtCursor();
    }
    resetSelection(true);
}

// --- Undo history ---

void CTextEditor::makeUndoSnapshot() {
    CUndoItem snapshot;
    snapshot.cursor = cursor;
    // The line is stored by its index from the top, as its y may differ once the text is laid out
    // again; -1 means that the cursor had no line.
    int lineIndex = -1;
    if (CLine* line = getLineAt(cursor.lineY, false))
        for (lineIndex = 0; line->prev; line = line->prev)
            ++lineIndex;
    snapshot.lineIndex = lineIndex;
    for (CParagraph const& paragraph : paragraphs)
        snapshot.paragraphTexts.add(paragraph.text);
    ++undoPosition;
    // Cuts off everything after the new snapshot, so an edit after an undo drops the old redo
    // steps: with 3 items and undoPosition 0, undoPosition becomes 1 and 2 items remain.
    undoItems.setItemCount(undoPosition + 1);
    undoItems[undoPosition] = snapshot;
}

bool CTextEditor::holdsTexts(CUndoItem const& item) const {
    if (item.paragraphTexts.getCount() != paragraphs.getCount()) return false;
    for (int p = 0; p < paragraphs.getCount(); ++p)
        if (item.paragraphTexts[p] != paragraphs[p].text) return false;
    return true;
}

void CTextEditor::undo() {
    // undoPosition is the index of the snapshot to restore next, -1 when none is left. With "a" as
    // item 0 and "ab" shown, undo first stores "ab" as item 1, sets the position back to 0,
    // restores "a" and ends at -1.
    if (undoPosition < 0) return;
    // Keep the text being undone, so that redo can come back to it: the snapshot
    // after the undo position is that text unless typing changed it since.
    const int current = undoPosition + 1;
    if (current >= undoItems.getCount() || !holdsTexts(undoItems[current])) {
        const int position = undoPosition;
        makeUndoSnapshot();
        undoPosition = position;
    }
    restoreHistoryState(undoItems[undoPosition]);
    --undoPosition;
}

void CTextEditor::redo() {
    // The text shown after an undo is the snapshot after the undo position; redo
    // moves on to the one after it.
    if (undoPosition + 2 >= undoItems.getCount()) return;
    // Going on from that example, the position moves from -1 to 0 and item 1, "ab", is shown; undo
    // can then return to item 0.
    ++undoPosition;
    restoreHistoryState(undoItems[undoPosition + 1]);
}

void CTextEditor::restoreHistoryState(CUndoItem const& item) {
    clearParagraphs();
    for (CString const& text : item.paragraphTexts)
        addParagraph(text);
    // The lines must match the restored texts before the stored index is turned into a y.
    update();
    cursor = item.cursor;
    CLine* line = getSiblingLine(getFirstLine(), item.lineIndex);
    cursor.lineY = line ? line->y : -1.0;
    // The old area needs no request of its own, as the full redraw below covers it.
    resetSelection(false);
    if (owner) owner->requestFullTextRedraw();
}

// --- Accepted characters ---

void CTextEditor::setAcceptChars(CString const& chars) {
    // Builds a table indexed by character code, as long as the highest accepted code requires:
    // "05" has the codes 48 and 53 and gives 54 entries, two of them true. Without a usable code
    // the table stays empty, which isCharAccepted takes as no restriction.
    acceptedChars.clear();
    int highest = -1;
    for (int i = 0; i < chars.getLength(); ++i)
        if (chars[i] >= 0 && chars[i] <= MaxCharCode) highest = std::max(highest, chars[i]);
    if (highest < 0) return;
    acceptedChars.setItemCount(highest + 1);
    for (bool& entry : acceptedChars)
        entry = false;
    for (int i = 0; i < chars.getLength(); ++i)
        if (chars[i] >= 0 && chars[i] <= MaxCharCode) acceptedChars[chars[i]] = true;
}

bool CTextEditor::isCharAccepted(int code) const {
    if (acceptedChars.isEmpty()) return true;
    return code >= 0 && code < acceptedChars.getCount() && acceptedChars[code];
}

// --- Focus, blink, mouse ---

void CTextEditor::handleFocus(bool selectEverything, bool hold) {
    isCursorVisible = true;
    isBlinkHeld = true;
    isCancelled = false;
    redrawCursor(cursor);
    if (selectEverything && !isReadOnly) {
        // While held, the click that gave the focus cannot replace the full selection by a cursor
        // or a drag; handleMouseRelease ends this.
        isSelectAllHeld = hold;
        selectAll(true);
    }
}

void CTextEditor::handleBlur() {
    isCursorVisible = false;
    isBlinkHeld = false;
    // Must precede the reset, which discards the place where the cursor was drawn.
    redrawCursor(cursor);
    cursor = CCursor();
    resetSelection(true);
}

void CTextEditor::handleCursorTimer() {
    // Skips one tick after a key or focus, so the cursor stays visible while the user types.
    if (isBlinkHeld) {
        isBlinkHeld = false;
        return;
    }
    isCursorVisible = !isCursorVisible;
    redrawCursor(cursor);
}

bool CTextEditor::isPositionDisabled(double, double y) {
    CLine* line = getLineAt(y, false);
    return !line || paragraphs[line->paragraph].isDisabled;
}

int CTextEditor::getHoveredParagraph() {
    // Paragraphs may have been removed since the last mouse move, so an outdated index is dropped
    // on reading.
    if (hoveredParagraph >= getParagraphCount()) hoveredParagraph = -1;
    return hoveredParagraph;
}

void CTextEditor::handleMousePress(double x, double y, bool doubleClick) {
    if (isPositionDisabled(x, y)) return;
    if (!isReadOnly) {
        if (doubleClick) {
            selectAll(true);
        } else {
            CCursor placed;
            getNearestCursor(x, getLineAt(y, false), placed, false, false);
            redrawCursor(cursor);
            cursor = placed;
            cursor.preferredX = cursor.x;
            redrawCursor(cursor);
            resetSelection(true);
        }
    }
    // Overrides the cursor just placed, keeping everything selected until the button is released.
    if (isSelectAllHeld) selectAll(true);
}

void CTextEditor::handleMouseMove(double x, double y, bool buttonDown) {
    if (isParagraphHoverable) {
        CLine* line = x >= 0.0 && x <= wrapWidth ? getLineAt(y, false) : nullptr;
        // Outside the text's width, between lines, or over a disabled or separator paragraph,
        // nothing is hovered and the index is -1.
        const int hovered = line && !paragraphs[line->paragraph].isDisabled ? line->paragraph : -1;
        if (hovered != hoveredParagraph) {
            const int old = hoveredParagraph;
            hoveredParagraph = hovered;
            redrawParagraph(old);
            redrawParagraph(hovered);
        }
    }
    if (buttonDown && !isSelectAllHeld) {
        CCursor end;
        getNearestCursor(x, getLineAt(y, false), end, false, false);
        // getNearestCursor sets lineY to -1 when no line is hit; the selection then keeps its last
        // end while the mouse is dragged outside.
        if (end.lineY > -0.1) setSelectionEnd(end);
    }
}

void CTextEditor::handleMouseRelease(double x, double y) {
    if (isPositionDisabled(x, y)) return;
    CLine* line = getLineAt(y, true);
    if (line && paragraphs[line->paragraph].text != SeparatorLine) selectParagraph(line->paragraph);
    if (isSelectAllHeld) {
        // Cleared before the final selectAll, so the next press places the cursor normally.
        isSelectAllHeld = false;
        selectAll(true);
    }
}

} // namespace zek
