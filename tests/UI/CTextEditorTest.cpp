/*
 * Drives a text editor through keys, mouse, focus and timer calls and compares its text, caret,
 * selection and clipboard with expected values. Many editing rules sit in a table of small
 * scripts: a case is split into paragraphs and steps, play turns each step into editor calls, and
 * the end state is written as one string. The tests after the table cover what a script does not
 * express, such as pixel positions, wrapped lines and redraw requests. The clipboard is shared
 * between tests, so those that read it set it first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CClipboard.h"
#include "CTextEditor.h"
#include "UI/TextTestSupport.h"

namespace zek::text_editor_test {
namespace {

using Editor = CTextEditor;

// A code beyond ASCII as "<U+XXXX>".
std::string ascii(CString const& text) {
    std::string s;
    for (int i = 0; i < text.getLength(); ++i) {
        if (text[i] < 128) {
            s += char(text[i]);
            continue;
        }
        // Four digits are a minimum, so U+1F600 prints five. Even eight digits with the frame and
        // the final zero take 13 characters, which fits.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "<U+%04X>", unsigned(text[i]));
        s += buffer;
    }
    return s;
}

std::string clipboard() {
    CString text;
    CClipboard::getText(text);
    return ascii(text);
}

// Paragraph texts joined by "|".
std::string texts(Editor& e) {
    std::string s;
    for (int p = 0; p < e.getParagraphCount(); ++p) {
        // The bar goes only between paragraphs, so an empty one in the middle shows up as "a||b".
        if (p) s += "|";
        s += ascii(e.getParagraph(p)->text);
    }
    return s;
}

class CTextEditorTest : public test::TextTest {
protected:
    // Paragraphs in UTF-8.
    Editor* makeEditor(std::vector<std::string> const& paragraphs) {
        editor = new Editor(&owner, 1.0);
        keeper = editor;
        EXPECT_EQ(0, editor->setFontObject(fontObject));
        editor->setTextAlignment(CTextWrapper::AlignLeft);
        editor->setWrapWidth(300.0);
        for (std::string const& text : paragraphs) {
            CString decoded;
            decoded.assignUTF8(reinterpret_cast<unsigned char const*>(text.c_str()));
            editor->addParagraph(decoded);
        }
        editor->update();
        return editor;
    }
    int caretParagraph() {
        // The paragraph is found through the line at the caret's y. A caret that was never placed
        // has lineY -1, finds no line and gives -1. Passing false leaves separator lines out of
        // the search.
        auto* line = editor->getLineAt(editor->cursor.lineY, false);
        return line ? line->paragraph : -1;
    }

    Editor* editor = nullptr;
    CPtrKeeper<Editor*> keeper;
};

// A case: paragraphs (UTF-8, joined by "|"), a script, and what must follow:
// the paragraph texts (joined by "|", codes beyond ASCII as "<U+XXXX>") with
// the caret as " @paragraph:position", and the clipboard when given.
//
// Script steps, separated by ";": "@P:N" puts the caret at a paragraph
// position, "~P:N" selects from the caret to one; "type TEXT" types each
// character; "clip TEXT" puts text on the clipboard; "max N", "accept CHARS",
// "password" and "readonly" set options; any other step is a key by name, with
// "cmd+" and "shift+" in front for the modifiers.
struct EditorCase {
    char const* name;
    char const* paragraphs;
    // Each wchar_t is typed as one key code, so U+1F600 is a single key where wchar_t is 32 bits
    // wide. The sequence "; " ends a step and therefore cannot occur inside typed or clipboard
    // text.
    wchar_t const* script;
    char const* want;
    // A null pointer skips the clipboard check, while an empty string would demand an empty
    // clipboard.
    char const* clipboard = nullptr;
};

// GoogleTest finds this overload through the namespace of EditorCase and prints the name instead
// of the raw bytes of the struct.
void PrintTo(EditorCase const& c, std::ostream* os) {
    *os << c.name;
}

// Positions count the characters of tags too. In "ab[B]cd" the tag takes positions 2 to 4, so left
// from 5 passes the tag and the 'b' to land at 1, and right from 2 passes the tag and the 'c' to
// land at 6. For undo, typing a space starts a new step: "abc def" goes back to "abc", without the
// space, and a second undo finds nothing older. On paste, "\r\n\r\n" keeps the empty line but
// "\n\n" does not.
const EditorCase EditorCases[] = {
    {"WordJumpLeftFromEnd", "ab cd", L"@0:5; cmd+left", "ab cd @0:3"},
    {"WordJumpLeftTwice", "ab cd", L"@0:5; cmd+left; cmd+left", "ab cd @0:0"},
    {"WordJumpRightFromStart", "ab cd", L"@0:0; cmd+right", "ab cd @0:2"},
    {"WordJumpRightTwice", "ab cd", L"@0:0; cmd+right; cmd+right", "ab cd @0:5"},
    {"WordDeleteBackward", "ab cd", L"@0:5; cmd+backspace", "ab  @0:3"},

    {"CopyWithinParagraphKeepsLineFeed", "ab\ncd", L"@0:1; ~0:4; copy", "ab\ncd @0:1", "b\nc"},
    {"CopyAcrossParagraphs", "head1|mid\ndle|tail3", L"@0:2; ~2:3; copy", "head1|mid\ndle|tail3 @0:2",
     "ad1\r\nmid[BR]dle\r\ntai"},
    {"CopyBackwardSelection", "abcdef", L"@0:4; ~0:1; copy", "abcdef @0:4", "bcd"},
    {"CopyEmptySelectionKeepsClipboard", "abc", L"clip old; @0:1; copy", "abc @0:1", "old"},
    {"CutDeletesSelection", "abcdef", L"@0:1; ~0:3; cut", "adef @0:1", "bc"},
    {"PasteCrLfKeepsEmptyLine", "", L"clip a\r\n\r\nb; @0:0; paste", "a||b @2:1"},
    {"PasteBareLineFeedsDropEmptyLine", "", L"clip a\n\nb; @0:0; paste", "a|b @1:1"},
    {"PasteLineBreakTag", "", L"clip x[BR]y; @0:0; paste", "x\ny @0:3"},
    {"PasteIntoMiddleSplitsParagraph", "1234", L"clip a\nb; @0:2; paste", "12a|b34 @1:1"},
    {"PasteReplacesSelection", "abcdef", L"clip XY; @0:1; ~0:5; paste", "aXYf @0:3"},
    {"PasteAnyCharacter", "", L"clip \u00e9\u4e2d\U0001F600; @0:0; paste", "<U+00E9><U+4E2D><U+1F600> @0:3"},

    {"MaxLengthCutsPaste", "abcd", L"max 5; clip XYZ; @0:4; paste", "abcdX @0:5"},
    {"MaxLengthRefusesTyping", "abcde", L"max 5; @0:5; type f", "abcde @0:5"},
    {"AcceptCharsRefusesLetter", "12", L"accept 0123456789; @0:2; type a5", "125 @0:3"},
    {"AcceptCharsFiltersPaste", "12", L"accept 0123456789; clip 3a4\nb5\r\n6; @0:2; paste", "123456 @0:6"},

    {"BackspaceMergesParagraphs", "abc|def", L"@1:0; backspace", "abcdef @0:3"},
    {"BackspaceAtTextStartDoesNothing", "abc|def", L"@0:0; backspace", "abc|def @0:0"},
    {"ForwardDeleteMergesNext", "abc|def", L"@0:3; delete", "abcdef @0:3"},
    {"DeleteSelectionAcrossParagraphs", "abc|def|ghi", L"@0:1; ~2:2; backspace", "ai @0:1"},
    {"ReturnSplitsParagraph", "abcd", L"@0:2; return", "ab|cd @1:0"},
    {"CommandReturnInsertsLineFeed", "abcd", L"@0:2; cmd+return", "ab\ncd @0:3"},
    {"TabInsertsFourSpaces", "ab", L"@0:1; cmd+tab", "a    b @0:5"},
    {"TypingReplacesSelection", "abcdef", L"@0:1; ~0:5; type X", "aXf @0:2"},
    {"TypeAnyCharacter", "", L"@0:0; type \u00e9\u4e2d\U0001F600!", "<U+00E9><U+4E2D><U+1F600>! @0:4"},
    {"KeyRangeIsNotTyped", "a", L"@0:1; type \u7f10", "a @0:1"},

    {"UndoKeepsWordBeforeSpace", "", L"@0:0; type abc def; undo", "abc @0:3"},
    {"SecondUndoWithoutSnapshot", "", L"@0:0; type abc def; undo; undo", "abc @0:3"},
    {"RedoReturnsToTextBeforeUndo", "", L"@0:0; type abc def; undo; redo", "abc def @0:7"},
    {"RedoAtNewestDoesNothing", "", L"@0:0; type abc def; undo; redo; redo", "abc def @0:7"},
    {"UndoRedoUndoWalksSteps", "", L"@0:0; type a b c; undo; undo; redo; redo; undo", "a b @0:3"},
    {"NewSnapshotDiscardsRedo", "", L"@0:0; type a b c; undo; undo; type  x; redo", "a x @0:3"},
    {"UndoAfterTypingPastRedoKeepsTyping", "", L"@0:0; type a b; undo; redo; type c; undo; redo",
     "a bc @0:4"},
    {"UndoRestoresDeletedParagraph", "abc|def", L"@1:0; backspace; undo", "abc|def @1:0"},

    {"PasswordRefusesCopy", "secret", L"password; clip old; @0:0; ~0:6; copy", "secret @0:0", "old"},
    {"PasswordRefusesCut", "secret", L"password; clip old; @0:0; ~0:6; cut", "secret @0:0", "old"},
    {"PasswordAcceptsPaste", "se", L"password; clip cret; @0:2; paste", "secret @0:6"},
    {"ReadOnlyRefusesKeys", "abc", L"readonly; @0:1; type x", "abc @0:1"},

    {"LeftAcrossParagraphLandsAtEnd", "abc|def", L"@1:0; left", "abc|def @0:3"},
    {"RightAcrossParagraphLandsAtStart", "abc|def", L"@0:3; right", "abc|def @1:0"},
    {"LeftSkipsTagBackward", "ab[B]cd", L"@0:5; left", "ab[B]cd @0:1"},
    {"RightSkipsTagForward", "ab[B]cd", L"@0:2; right", "ab[B]cd @0:6"},
    {"ShiftRightExtendsSelection", "abcd", L"@0:1; shift+right; shift+right; copy", "abcd @0:3", "bc"},
    {"SelectAllThenType", "ab|cd", L"@0:1; selectall; type z", "z @0:1"},
    {"EndAndHome", "abcd", L"@0:1; end; type x; home; type y", "yabcdx @0:1"},
};

struct KeyName {
    wchar_t const* name;
    int code;
};
// Names are compared after "cmd+" and "shift+" have been taken off, so they must be written here
// without modifiers.
const KeyName KeyNames[] = {
    {L"escape", Editor::KeyEscape},
    {L"delete", Editor::KeyForwardDelete},
    {L"backspace", Editor::KeyBackspace},
    {L"tab", Editor::KeyTab},
    {L"return", Editor::KeyReturn},
    {L"home", Editor::KeyHome},
    {L"end", Editor::KeyEnd},
    {L"pageup", Editor::KeyPageUp},
    {L"pagedown", Editor::KeyPageDown},
    {L"left", Editor::KeyLeft},
    {L"right", Editor::KeyRight},
    {L"up", Editor::KeyUp},
    {L"down", Editor::KeyDown},
    {L"selectall", Editor::KeySelectAll},
    {L"cut", Editor::KeyCut},
    {L"copy", Editor::KeyCopy},
    {L"paste", Editor::KeyPaste},
    {L"undo", Editor::KeyUndo},
    {L"redo", Editor::KeyRedo},
};

// The step is shortened only on a match, so a failed try leaves it whole for the next branch. A
// step shorter than the prefix simply does not match.
bool takePrefix(std::wstring& step, std::wstring const& prefix) {
    if (step.compare(0, prefix.size(), prefix) != 0) return false;
    step.erase(0, prefix.size());
    return true;
}

void pressKey(Editor& e, int code, bool command = false, bool shift = false) {
    // The handled result is dropped here; a test that needs it calls handleKeyPress itself.
    bool handled = false;
    e.handleKeyPress(code, command, shift, handled);
}

// Plays one script step (see EditorCase); an unknown step fails the test.
void play(Editor& e, std::wstring step) {
    int paragraph = 0, position = 0;
    // The result is 2 only if the sign and both numbers were read. A step such as "@0" gives 1,
    // falls through the other branches and is reported as unknown.
    if (std::swscanf(step.c_str(), L"@%d:%d", &paragraph, &position) == 2) {
        e.getCursorFromOffset(paragraph, position, e.cursor, false, true, false);
        // Moving the caret alone could leave an earlier selection standing, so it is reset here,
        // and a following "~" step selects from the new place.
        e.resetSelection(false);
    } else if (std::swscanf(step.c_str(), L"~%d:%d", &paragraph, &position) == 2) {
        // The end goes into a cursor of its own, so the caret stays where it was: after "@0:1;
        // ~0:4; copy" it is still at 0:1.
        Editor::CCursor end;
        e.getCursorFromOffset(paragraph, position, end, false, false, false);
        e.setSelectionEnd(end);
    } else if (takePrefix(step, L"type ")) {
        // Only one space belongs to the prefix, so "type  x" with two spaces types a space and
        // then x.
        for (wchar_t c : step)
            pressKey(e, int(c));
    } else if (takePrefix(step, L"clip ")) {
        CClipboard::setText(CString(step.c_str()));
    } else if (takePrefix(step, L"max ")) {
        e.maxParagraphLength = std::stoi(step);
    } else if (takePrefix(step, L"accept ")) {
        e.setAcceptChars(CString(step.c_str()));
    } else if (step == L"password") {
        e.isPassword = 1;
    } else if (step == L"readonly") {
        e.isReadOnly = true;
    } else {
        // The order is fixed: "cmd+shift+left" is understood, but "shift+cmd+left" would leave
        // "cmd+left", which matches no key name.
        const bool command = takePrefix(step, L"cmd+");
        const bool shift = takePrefix(step, L"shift+");
        for (KeyName const& key : KeyNames)
            if (step == key.name) return pressKey(e, key.code, command, shift);
        // Reached only if no key name matched, since a match returns from inside the loop.
        ADD_FAILURE() << "unknown step";
    }
}

class EditorCaseTest : public CTextEditorTest, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(EditorCaseTest, Script) {
    EditorCase const& c = GetParam();
    // Text left by an earlier case could otherwise pass for the result of a copy.
    CClipboard::setText(CString(""));
    std::vector<std::string> paragraphs;
    // The test for the end comes after the push, so an empty string still gives one empty
    // paragraph, which the cases that start from no text need. A bar at the very end would
    // likewise add an empty paragraph.
    for (std::string rest = c.paragraphs;;) {
        const size_t bar = rest.find('|');
        paragraphs.push_back(rest.substr(0, bar));
        if (bar == std::string::npos) break;
        rest.erase(0, bar + 1);
    }
    makeEditor(paragraphs);
    std::wstring script = c.script;
    // The separator is two characters long. For "@0:5; cmd+left", 14 characters, the steps start
    // at 0 and 6; the last one sets from to 16, which ends the loop. An empty script would play
    // one empty step and fail as unknown.
    for (size_t from = 0; from <= script.size();) {
        size_t end = script.find(L"; ", from);
        if (end == std::wstring::npos) end = script.size();
        play(*editor, script.substr(from, end - from));
        from = end + 2;
    }
    const std::string got = texts(*editor) + " @" + std::to_string(caretParagraph()) + ":" +
                            std::to_string(editor->cursor.position);
    EXPECT_EQ(c.want, got);
    if (c.clipboard) {
        EXPECT_EQ(c.clipboard, clipboard());
    }
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EditorCaseTest, ::testing::ValuesIn(EditorCases),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(CTextEditorTest, SelectAllOnFocusHoldsThroughFirstClick) {
    makeEditor({"abcdef"});
    editor->handleFocus(true, true);
    EXPECT_TRUE(editor->hasSelection());
    // The click that follows the focus must not destroy the selection just made. Its release ends
    // the hold, so the second press acts normally: x 25 lies midway between the glyph edges 20 and
    // 30 and resolves to 30, position 3.
    editor->handleMousePress(25.0, 5.0, false);
    editor->handleMouseRelease(25.0, 5.0);
    EXPECT_TRUE(editor->hasSelection());
    EXPECT_FALSE(editor->isSelectAllHeld);
    editor->handleMousePress(25.0, 5.0, false);
    EXPECT_FALSE(editor->hasSelection());
    EXPECT_EQ(3, editor->cursor.position);
    EXPECT_EQ(30.0, editor->cursor.x);
}

TEST_F(CTextEditorTest, FocusWithoutSelectAllPlacesNoSelection) {
    makeEditor({"abcdef"});
    editor->handleFocus(false, false);
    EXPECT_TRUE(editor->isCursorVisible);
    EXPECT_FALSE(editor->hasSelection());
    // With a read-only editor even a request to select everything on focus is ignored.
    editor->isReadOnly = true;
    editor->handleFocus(true, true);
    EXPECT_FALSE(editor->hasSelection());
}

TEST_F(CTextEditorTest, DoubleClickSelectsAllAndCopies) {
    makeEditor({"ab", "cd"});
    CClipboard::setText(CString(""));
    // The press is at y 20, in the second paragraph, yet both are copied, joined by CR LF.
    editor->handleMousePress(5.0, 20.0, true);
    pressKey(*editor, Editor::KeyCopy, true);
    EXPECT_EQ("ab\r\ncd", clipboard());
}

TEST_F(CTextEditorTest, OneLineTextTakesKeysWithoutCaretLine) {
    makeEditor({"ab"});
    // No caret has been placed, so there is no line under it; typing must still work and goes in
    // at the start of the text.
    ASSERT_EQ(-1.0, editor->cursor.lineY);
    pressKey(*editor, 'x');
    EXPECT_EQ("xab", texts(*editor));
}

TEST_F(CTextEditorTest, EscapeCancelsAndFocusClearsIt) {
    makeEditor({"ab"});
    bool handled = false;
    editor->handleKeyPress(Editor::KeyEscape, false, false, handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(editor->isCancelled);
    editor->handleFocus(false, false);
    EXPECT_FALSE(editor->isCancelled);
}

TEST_F(CTextEditorTest, BlurDropsCaretAndSelection) {
    makeEditor({"abcdef"});
    editor->handleFocus(true, false);
    editor->handleBlur();
    // Blur puts lineY back to -1, the value of an editor whose caret was never placed.
    EXPECT_EQ(-1.0, editor->cursor.lineY);
    EXPECT_FALSE(editor->isCursorVisible);
    EXPECT_FALSE(editor->hasSelection());
}

TEST_F(CTextEditorTest, CursorTimerSkipsFirstTickAfterKey) {
    makeEditor({"ab"});
    pressKey(*editor, Editor::KeyRight);
    EXPECT_TRUE(editor->isCursorVisible);
    // A key press shows the caret and makes the next tick pass without effect, so the caret does
    // not blink off right after typing. From then on each tick flips it.
    editor->handleCursorTimer();
    EXPECT_TRUE(editor->isCursorVisible);
    editor->handleCursorTimer();
    EXPECT_FALSE(editor->isCursorVisible);
    editor->handleCursorTimer();
    EXPECT_TRUE(editor->isCursorVisible);
}

// Wrapped lines of "aaaa bbbb cccc dddd": 10-pixel glyphs in 100 pixels give
// four lines of which the first three break at their space.
class CTextEditorLinesTest : public CTextEditorTest {
protected:
    void SetUp() override {
        CTextEditorTest::SetUp();
        makeEditor({"aaaa bbbb cccc dddd"});
        // A width of 50 holds five 10-pixel glyphs, so each word but the last fills a line with
        // its space. The lines start at positions 0, 5, 10 and 15, numbers on which the tests
        // below rely.
        editor->setWrapWidth(50.0);
        editor->setIsWrapped(true);
        editor->update();
    }
    int lineOf(Editor::CCursor const& c) {
        int index = 0;
        // Counts the steps back to the first line. A cursor on no line also yields 0, the same as
        // the first line.
        for (auto* line = editor->getLineAt(c.lineY, false); line && line->prev; line = line->prev)
            ++index;
        return index;
    }
};

TEST_F(CTextEditorLinesTest, VerticalMovesKeepPreferredX) {
    ASSERT_EQ(4u, describe(*editor).size()) << ::testing::PrintToString(describe(*editor));
    editor->getCursorFromOffset(0, 2, editor->cursor, false, true, false);
    pressKey(*editor, Editor::KeyUp);
    EXPECT_EQ(0, lineOf(editor->cursor));
    EXPECT_EQ(0, editor->cursor.position) << "up from the first line goes to its start";
    // Position 7 is two glyphs into its line, x 20. The moves below keep that x: down gives 10 + 2
    // = 12, page down 15 + 2 = 17.
    editor->getCursorFromOffset(0, 7, editor->cursor, false, true, false);
    pressKey(*editor, Editor::KeyDown);
    EXPECT_EQ(2, lineOf(editor->cursor));
    EXPECT_EQ(12, editor->cursor.position);
    pressKey(*editor, Editor::KeyPageDown);
    EXPECT_EQ(3, lineOf(editor->cursor));
    EXPECT_EQ(17, editor->cursor.position) << "page down stops at the last line, at the preferred x";
    pressKey(*editor, Editor::KeyDown);
    EXPECT_EQ(19, editor->cursor.position) << "down from the last line goes to its end";
    pressKey(*editor, Editor::KeyHome, true);
    EXPECT_EQ(0, lineOf(editor->cursor));
    EXPECT_EQ(0, editor->cursor.position);
}

TEST_F(CTextEditorLinesTest, LeftFromLineStartLandsAtPreviousLineEnd) {
    // Position 5 starts the second line and position 4 is the space that ends the first. Left
    // therefore lands before that space, at x 40, not behind it.
    editor->getCursorFromOffset(0, 5, editor->cursor, false, true, false);
    ASSERT_EQ(1, lineOf(editor->cursor));
    pressKey(*editor, Editor::KeyLeft);
    EXPECT_EQ(0, lineOf(editor->cursor));
    EXPECT_EQ(4, editor->cursor.position);
    EXPECT_EQ(40.0, editor->cursor.x);
    pressKey(*editor, Editor::KeyRight);
    EXPECT_EQ(1, lineOf(editor->cursor));
    EXPECT_EQ(5, editor->cursor.position);
}

TEST_F(CTextEditorLinesTest, SelectionAreaSpansThreeRectangles) {
    editor->getCursorFromOffset(0, 2, editor->cursor, false, true, false);
    editor->resetSelection(false);
    Editor::CCursor end;
    editor->getCursorFromOffset(0, 12, end, false, false, false);
    editor->setSelectionEnd(end);
    // The selection runs from position 2, x 20 on the first line, to position 12, x 20 on the
    // third. The first rectangle covers the rest of its line, 50 - 20 = 30, the second a whole
    // line, and the third ends one pixel past x 20. Lines are 17 high, hence y 0, 17 and 34.
    EXPECT_EQ(CRectangle(20, 0, 30, 17), editor->selectedArea[0]);
    EXPECT_EQ(CRectangle(0, 17, 50, 17), editor->selectedArea[1]);
    EXPECT_EQ(CRectangle(0, 34, 21, 17), editor->selectedArea[2]);
    // The area is worked out again only on request; in a read-only editor the first rectangle then
    // comes out empty.
    editor->isReadOnly = true;
    editor->updateSelectedArea();
    EXPECT_EQ(CRectangle(), editor->selectedArea[0]);
}

TEST_F(CTextEditorTest, LinesFoundUnderVerticalCentring) {
    makeEditor({"a[BR]b", "[IMG=is.button#HR:Action]"});
    editor->setTextAlignmentV(CTextWrapper::AlignVCenter);
    editor->setAvailableHeight(100.0);
    // Two text lines of 17 and a separator of 5 take 39 of the 100, so the block starts about half
    // of the remaining 61 down. The second line has index 5 because "a[BR]" counts five
    // characters.
    ASSERT_EQ((std::vector<std::string>{"p0 @0 0,31 10x17:<r>a", "p0 @5 0,48 10x17:<r>b",
                                        "p1 @0 0,65 0x5 s=-6:{HR}"}),
              describe(*editor));
    struct Case {
        double y;
        int firstIndex; // -1: no line
    } const cases[] = {{30.0, -1}, {31.0, 0}, {47.9, 0}, {48.0, 5}, {64.9, 5}, {65.0, -1}};
    // A line includes its top edge but not its bottom: 47.9 still belongs to the first line and 48
    // to the second. At 65 the separator begins, which this search passes over.
    for (Case const& c : cases) {
        auto* line = editor->getLineAt(c.y, false);
        EXPECT_EQ(c.firstIndex, line ? line->firstIndex : -1) << c.y;
    }
    EXPECT_NE(nullptr, editor->getLineAt(65.0, true)) << "the separator counts when allowed";
    editor->getCursorFromOffset(0, 5, editor->cursor, false, true, false);
    EXPECT_EQ(48.0, editor->cursor.lineY);
    // Left crosses the whole break tag, from position 5 to position 1, and so changes the line.
    pressKey(*editor, Editor::KeyLeft);
    EXPECT_EQ(31.0, editor->cursor.lineY);
    EXPECT_EQ(1, editor->cursor.position);
}

TEST_F(CTextEditorTest, MouseHoverAndParagraphSelection) {
    makeEditor({"one", "[N/A]two", "three"});
    editor->isParagraphHoverable = true;
    editor->isParagraphSelectable = true;
    // Paragraphs here are one line each, so y 20 falls in the disabled second and y 40 in the
    // third.
    editor->handleMouseMove(5.0, 20.0, false);
    EXPECT_EQ(-1, editor->getHoveredParagraph()) << "a disabled paragraph is not hovered";
    editor->handleMouseMove(5.0, 40.0, false);
    EXPECT_EQ(2, editor->getHoveredParagraph());
    editor->handleMouseMove(-1.0, -1.0, false);
    EXPECT_EQ(-1, editor->getHoveredParagraph());
    // The release alone selects the paragraph; no press comes before it.
    editor->handleMouseRelease(5.0, 40.0);
    EXPECT_EQ(2, editor->selectedParagraph);
    editor->handleMouseRelease(5.0, 20.0);
    EXPECT_EQ(2, editor->selectedParagraph) << "a click on a disabled paragraph does nothing";
    EXPECT_FALSE(editor->selectParagraph(1));
    EXPECT_EQ(2, editor->selectedParagraph);
    editor->isParagraphSelectable = false;
    EXPECT_FALSE(editor->selectParagraph(0));
}

TEST_F(CTextEditorTest, MouseDragSelects) {
    makeEditor({"abcdef"});
    // Both ends go to the nearest glyph edge: 12 to x 10, position 1, and 44 to x 40, position 4.
    // That selects "bcd".
    editor->handleMousePress(12.0, 5.0, false);
    editor->handleMouseMove(44.0, 5.0, true);
    CClipboard::setText(CString(""));
    editor->copyToClipboard();
    EXPECT_EQ("bcd", clipboard());
}

TEST_F(CTextEditorTest, EditsRequestRedrawsOfParagraphAndCaret) {
    makeEditor({"ab"});
    editor->getCursorFromOffset(0, 2, editor->cursor, false, true, false);
    // Dropping earlier entries makes front and back of the log belong to the insertion.
    owner.log.clear();
    editor->insertAtCursor('c', true);
    ASSERT_FALSE(owner.log.empty());
    // The paragraph's area is the wrap width of 300 with 4 added on each side, so it starts at -4
    // and is 308 wide. The caret comes last, at x 30 behind the third glyph.
    EXPECT_EQ("redraw (-4.00 0.00; 308.00 x 18.00)", owner.log.front());
    EXPECT_EQ("redraw (30.00 0.00; 2.00 x 17.00)", owner.log.back());
    owner.log.clear();
    editor->makeUndoSnapshot();
    editor->undo();
    EXPECT_EQ("redraw-all", owner.log.back());
}

TEST_F(CTextEditorTest, TruePositionCrossesParagraphBoundaries) {
    makeEditor({"abc", "de", "f"});
    struct Case {
        int paragraph, position, wantParagraph, wantPosition;
    } const cases[] = {
        {1, -1, 0, 3}, {1, -5, 0, 0}, {0, 4, 1, 0}, {0, 7, 2, 0}, {2, 5, 2, 1}, {0, -1, 0, 0}, {1, 2, 1, 2},
    };
    for (Case const& c : cases) {
        // getTruePosition changes both arguments in place, so it works on copies and the case
        // stays intact for the messages.
        int p = c.paragraph, pos = c.position;
        editor->getTruePosition(p, pos);
        EXPECT_EQ(c.wantParagraph, p) << c.paragraph << "," << c.position;
        EXPECT_EQ(c.wantPosition, pos) << c.paragraph << "," << c.position;
    }
}

TEST_F(CTextEditorTest, AcceptCharsTable) {
    makeEditor({""});
    editor->setAcceptChars(CString("b0"));
    // The table is indexed by character code and reaches just to the highest accepted one: 'b' is
    // 98, so it has 99 entries. 'a' has an entry but is refused, while 'c' and -1 lie outside the
    // table and are refused as well.
    EXPECT_EQ('b' + 1, editor->acceptedChars.getCount());
    EXPECT_TRUE(editor->isCharAccepted('0'));
    EXPECT_FALSE(editor->isCharAccepted('a'));
    EXPECT_FALSE(editor->isCharAccepted('c'));
    EXPECT_FALSE(editor->isCharAccepted(-1));
    // An empty list lifts the restriction instead of refusing everything.
    editor->setAcceptChars(CString(""));
    EXPECT_TRUE(editor->isCharAccepted('z'));
}

} // namespace
} // namespace zek::text_editor_test
