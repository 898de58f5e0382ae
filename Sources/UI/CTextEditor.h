#pragma once
#include "CTextWrapper.h"
#include "ZekWindows.h"

namespace zek {

// The editing half of every text view, and the same object as its wrapper: the
// caret, the text selection, typing and deletion, word jumps, paragraph hover and
// selection, the undo history of the typed text, and copy and paste through the
// framework clipboard. Read-only views use it for hover, paragraph selection and
// copying.
//
// Caret positions index a paragraph's raw text, mark-up included; the boundary
// between two paragraphs counts as one position. Every read of a paragraph or a
// line runs the wrapper's update first, so positions refer to the current
// layout. Clipboard text joins paragraphs with "\r\n" and writes a line break
// inside a paragraph as "[BR]". While the text is shown as a password, nothing
// is copied or cut.
//
// Owned by its view, which sets the options, forwards focus, key, mouse and
// cursor-timer events, and draws the caret and the selection from the fields.
// Main thread only; no locks. Reports no errors: what cannot be done is ignored.
class CTextEditor : public CTextWrapper {
public:
    // The keys without a character come from the window system; the editor's
    // commands follow them in the same block. Any other code is a character.
    using enum platform::KeyCode;
    enum ECommandCode : int {
        KeySelectAll = 0x7F14,
        KeyCut = 0x7F15,
        KeyCopy = 0x7F16,
        KeyPaste = 0x7F17,
        KeyUndo = 0x7F18,
        KeyRedo = 0x7F19,
    };
    // Codes in this range are keys, not characters.
    static constexpr int FirstKeyCode = 0x7F00;
    static constexpr int LastKeyCode = 0x7FFF;

    // The caret, or one end of the selection.
    struct CCursor {
        double lineY = -1.0;     // top of its line; -1.0 on no line
        int position = 0;        // into the raw text of the line's paragraph
        double x = 0.0;          // in text coordinates
        double preferredX = 0.0; // what vertical moves aim for

        // preferredX takes no part.
        bool operator==(CCursor const& other) const;
        bool operator!=(CCursor const& other) const { return !(*this == other); }
    };

    // One snapshot of the undo history.
    struct CUndoItem {
        CCursor cursor;
        int lineIndex = 0; // the caret's line from the first line; -1 on none
        CStructArray<CString, 32> paragraphTexts;
    };

    CTextEditor(CTextOwner* owner, double scale);

    // --- Events from the view ---
    // selectAll: select everything now (unless read-only); hold: keep everything
    // selected through the first click.
    void handleFocus(bool selectAll, bool hold);
    void handleBlur();
    void handleCursorTimer();
    // handled comes back true when the key ends the editing (Escape).
    void handleKeyPress(int code, bool command, bool shift, bool& handled);
    void handleMousePress(double x, double y, bool doubleClick);
    // (-1, -1, false) when the mouse left the view.
    void handleMouseMove(double x, double y, bool buttonDown);
    void handleMouseRelease(double x, double y);

    bool isPositionDisabled(double x, double y);
    int getHoveredParagraph();

    // --- Selection ---
    void selectAll(bool moveCursor);
    // Whether the selected paragraph changed; disabled paragraphs are not taken.
    bool selectParagraph(int index);
    // Collapses the selection onto the caret.
    void resetSelection(bool redraw);
    void setSelectionEnd(CCursor const& end);
    // Deletes the selected text (with an undo snapshot first when asked).
    void clearSelection(bool makeSnapshot);
    void updateSelectedArea();
    // After a relayout: puts the caret back at its paragraph and position.
    void updateCursor();
    bool hasSelection() const { return selectionStart != selectionEnd; }

    // --- Clipboard and history ---
    void copyToClipboard();
    void pasteFromClipboard();
    void undo();
    void redo();
    void makeUndoSnapshot();
    void restoreHistoryState(CUndoItem const& item);

    // --- Accepted characters: empty accepts everything ---
    void setAcceptChars(CString const& chars);
    bool isCharAccepted(int code) const;

    // --- Editing at the caret ---
    void insertAtCursor(int code, bool advance);
    // Cut to the room left below maxParagraphLength.
    void insertAtCursor(CString const& text, bool advance);
    void insertNewParagraphAtCursor();
    // count positions from the cursor, either direction.
    void deleteAtCursor(CCursor& at, int count);
    // Deletes a range (either order, made valid); merges paragraphs across it.
    void deletePortion(int firstParagraph, int firstPosition, int lastParagraph, int lastPosition,
                       int& paragraph, int& position);

    // --- Hit testing and positions ---
    // The line that contains y; the only line whatever y is. A separator's line
    // counts only with allowSeparator.
    CLine* getLineAt(double y, bool allowSeparator);
    void getNearestCursor(double x, CLine* line, CCursor& out, bool redraw, bool setPreferredX);
    // snapBackward: a position between shown characters goes to the one before.
    void getCursorFromOffset(int paragraph, int position, CCursor& out, bool redraw, bool setPreferredX,
                             bool snapBackward);
    // The signed distance of a word jump from the cursor; 0 for direction 0.
    int getNearestSpacePos(CCursor const& from, int direction);
    CLine* getSiblingLine(CLine* line, int steps);
    // Makes a position that lies outside its paragraph valid.
    void getTruePosition(int& paragraph, int& position);
    void normalizeRange(int& firstParagraph, int& firstPosition, int& lastParagraph, int& lastPosition);

    // --- Redraw requests through the owner ---
    void redrawCursor(CCursor const& at);
    void redrawParagraph(int index);
    void redrawSelection();

    // --- State ---
    CCursor cursor;
    bool isCursorVisible = false;
    bool isBlinkHeld = false;
    CStructArray<CUndoItem, 32> undoItems; // oldest first
    int undoPosition = -1;                 // the snapshot the next undo restores
    int hoveredParagraph = -1;
    bool isCancelled = false;
    CArray<bool, 32> acceptedChars; // by character code
    bool isSelectAllHeld = false;
    bool isParagraphHoverable = false;
    bool isParagraphSelectable = false;
    bool isReadOnly = false;
    CRectangle selectedArea[3];
    int selectedParagraph = -1;
    CCursor selectionStart;
    CCursor selectionEnd;

private:
    // The paragraph of the caret's line, -1 without one.
    int getCursorParagraph();
    CLine* getFirstLine();
    // Replaces a paragraph's text with redraws before and after.
    void replaceParagraphText(int index, CString const& text);
    // Whether the paragraphs hold exactly the texts of item.
    bool holdsTexts(CUndoItem const& item) const;
};

} // namespace zek
