#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CClipboard.h"
#include "CTextEditor.h"
#include "UI/TextTestSupport.h"

namespace zek {
namespace {

using Editor = CTextEditor;

constexpr bool Cmd = true;
constexpr bool Shift = true;

// One step of a script played on an editor.
using Step = std::function<void(Editor&)>;

Step key(int code, bool command = false, bool shift = false) {
    return [=](Editor& e) {
        bool handled = false;
        e.handleKeyPress(code, command, shift, handled);
    };
}
Step type(std::wstring const& text) {
    return [=](Editor& e) {
        for (wchar_t c : text) {
            bool handled = false;
            e.handleKeyPress(int(c), false, false, handled);
        }
    };
}
// The caret to a paragraph position, the selection collapsed onto it.
Step caret(int paragraph, int position) {
    return [=](Editor& e) {
        e.getCursorFromOffset(paragraph, position, e.cursor, false, true, false);
        e.resetSelection(false);
    };
}
// The selection from the caret to a paragraph position.
Step selectTo(int paragraph, int position) {
    return [=](Editor& e) {
        Editor::CCursor end;
        e.getCursorFromOffset(paragraph, position, end, false, false, false);
        e.setSelectionEnd(end);
    };
}
Step clip(std::wstring const& text) {
    return [=](Editor&) { CClipboard::setText(CString(text.c_str())); };
}
Step option(std::function<void(Editor&)> set) {
    return set;
}

// A code beyond ASCII as "<U+XXXX>".
std::string ascii(CString const& text) {
    std::string s;
    for (int i = 0; i < text.getLength(); ++i) {
        if (text[i] < 128) {
            s += char(text[i]);
            continue;
        }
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
        if (p) s += "|";
        s += ascii(e.getParagraph(p)->text);
    }
    return s;
}

struct EditorCase {
    char const* name;
    std::vector<char const*> paragraphs;
    std::vector<Step> script;
    char const* texts;     // expected paragraph texts
    int caretParagraph;    // expected caret
    int caretPosition;
    char const* clipboard; // expected clipboard text, or null
};

class CTextEditorTest : public test::TextTest {
protected:
    Editor* makeEditor(std::vector<char const*> const& paragraphs) {
        editor = new Editor(&owner, 1.0);
        keeper = editor;
        EXPECT_EQ(0, editor->setFontObject(fontObject));
        editor->setTextAlignment(CTextWrapper::AlignLeft);
        editor->setWrapWidth(300.0);
        for (char const* text : paragraphs)
            editor->addParagraph(CString(text));
        editor->update();
        return editor;
    }
    int caretParagraph() {
        auto* line = editor->getLineAt(editor->cursor.lineY, false);
        return line ? line->paragraph : -1;
    }

    Editor* editor = nullptr;
    CPtrKeeper<Editor*> keeper;
};

// Plain cases: text, then a script of keys, clicks and clipboard changes, then
// the texts, the caret and the clipboard. Regular glyphs advance 10 pixels.
const EditorCase EditorCases[] = {
    {"WordJumpLeftFromEnd", {"ab cd"}, {caret(0, 5), key(Editor::KeyLeft, Cmd)}, "ab cd", 0, 3, nullptr},
    {"WordJumpLeftTwice", {"ab cd"}, {caret(0, 5), key(Editor::KeyLeft, Cmd), key(Editor::KeyLeft, Cmd)},
     "ab cd", 0, 0, nullptr},
    {"WordJumpRightFromStart", {"ab cd"}, {caret(0, 0), key(Editor::KeyRight, Cmd)}, "ab cd", 0, 2, nullptr},
    {"WordJumpRightTwice", {"ab cd"}, {caret(0, 0), key(Editor::KeyRight, Cmd), key(Editor::KeyRight, Cmd)},
     "ab cd", 0, 5, nullptr},
    {"WordDeleteBackward", {"ab cd"}, {caret(0, 5), key(Editor::KeyBackspace, Cmd)}, "ab ", 0, 3, nullptr},

    {"CopyWithinParagraphKeepsLineFeed", {"ab\ncd"}, {caret(0, 1), selectTo(0, 4), key(Editor::KeyCopy)}, "ab\ncd",
     0, 1, "b\nc"},
    {"CopyAcrossParagraphs", {"head1", "mid\ndle", "tail3"},
     {caret(0, 2), selectTo(2, 3), key(Editor::KeyCopy)}, "head1|mid\ndle|tail3", 0, 2,
     "ad1\r\nmid[BR]dle\r\ntai"},
    {"CopyBackwardSelection", {"abcdef"}, {caret(0, 4), selectTo(0, 1), key(Editor::KeyCopy)}, "abcdef", 0, 4,
     "bcd"},
    {"CopyEmptySelectionKeepsClipboard", {"abc"}, {clip(L"old"), caret(0, 1), key(Editor::KeyCopy)}, "abc", 0, 1,
     "old"},
    {"CutDeletesSelection", {"abcdef"}, {caret(0, 1), selectTo(0, 3), key(Editor::KeyCut)}, "adef", 0, 1, "bc"},
    {"PasteCrLfKeepsEmptyLine", {""}, {clip(L"a\r\n\r\nb"), caret(0, 0), key(Editor::KeyPaste)}, "a||b", 2, 1,
     nullptr},
    {"PasteBareLineFeedsDropEmptyLine", {""}, {clip(L"a\n\nb"), caret(0, 0), key(Editor::KeyPaste)}, "a|b", 1, 1,
     nullptr},
    {"PasteLineBreakTag", {""}, {clip(L"x[BR]y"), caret(0, 0), key(Editor::KeyPaste)}, "x\ny", 0, 3, nullptr},
    {"PasteIntoMiddleSplitsParagraph", {"1234"}, {clip(L"a\nb"), caret(0, 2), key(Editor::KeyPaste)}, "12a|b34",
     1, 1, nullptr},
    {"PasteReplacesSelection", {"abcdef"}, {clip(L"XY"), caret(0, 1), selectTo(0, 5), key(Editor::KeyPaste)},
     "aXYf", 0, 3, nullptr},
    {"PasteAnyCharacter", {""}, {clip(L"\u00e9\u4e2d\U0001F600"), caret(0, 0), key(Editor::KeyPaste)},
     "<U+00E9><U+4E2D><U+1F600>", 0, 3, nullptr},

    {"MaxLengthCutsPaste",
     {"abcd"},
     {option([](Editor& e) { e.maxParagraphLength = 5; }), clip(L"XYZ"), caret(0, 4), key(Editor::KeyPaste)},
     "abcdX", 0, 5, nullptr},
    {"MaxLengthRefusesTyping",
     {"abcde"},
     {option([](Editor& e) { e.maxParagraphLength = 5; }), caret(0, 5), type(L"f")},
     "abcde", 0, 5, nullptr},
    {"AcceptCharsRefusesLetter",
     {"12"},
     {option([](Editor& e) { e.setAcceptChars(CString("0123456789")); }), caret(0, 2), type(L"a5")},
     "125", 0, 3, nullptr},
    {"AcceptCharsFiltersPaste",
     {"12"},
     {option([](Editor& e) { e.setAcceptChars(CString("0123456789")); }), clip(L"3a4\nb5\r\n6"), caret(0, 2),
      key(Editor::KeyPaste)},
     "123456", 0, 6, nullptr},

    {"BackspaceMergesParagraphs", {"abc", "def"}, {caret(1, 0), key(Editor::KeyBackspace)}, "abcdef", 0, 3,
     nullptr},
    {"BackspaceAtTextStartDoesNothing", {"abc", "def"}, {caret(0, 0), key(Editor::KeyBackspace)}, "abc|def", 0, 0,
     nullptr},
    {"ForwardDeleteMergesNext", {"abc", "def"}, {caret(0, 3), key(Editor::KeyForwardDelete)}, "abcdef", 0, 3,
     nullptr},
    {"DeleteSelectionAcrossParagraphs", {"abc", "def", "ghi"}, {caret(0, 1), selectTo(2, 2), key(Editor::KeyBackspace)},
     "ai", 0, 1, nullptr},
    {"ReturnSplitsParagraph", {"abcd"}, {caret(0, 2), key(Editor::KeyReturn)}, "ab|cd", 1, 0, nullptr},
    {"CommandReturnInsertsLineFeed", {"abcd"}, {caret(0, 2), key(Editor::KeyReturn, Cmd)}, "ab\ncd", 0, 3,
     nullptr},
    {"TabInsertsFourSpaces", {"ab"}, {caret(0, 1), key(Editor::KeyTab, Cmd)}, "a    b", 0, 5, nullptr},
    {"TypingReplacesSelection", {"abcdef"}, {caret(0, 1), selectTo(0, 5), type(L"X")}, "aXf", 0, 2, nullptr},
    {"TypeAnyCharacter", {""}, {caret(0, 0), type(L"\u00e9\u4e2d\U0001F600!")}, "<U+00E9><U+4E2D><U+1F600>!", 0, 4, nullptr},
    {"KeyRangeIsNotTyped", {"a"}, {caret(0, 1), type(L"\u7f10")}, "a", 0, 1, nullptr},

    {"UndoKeepsWordBeforeSpace", {""}, {caret(0, 0), type(L"abc def"), key(Editor::KeyUndo)}, "abc", 0, 3,
     nullptr},
    {"SecondUndoWithoutSnapshot", {""}, {caret(0, 0), type(L"abc def"), key(Editor::KeyUndo), key(Editor::KeyUndo)},
     "abc", 0, 3, nullptr},
    {"RedoReturnsToTextBeforeUndo",
     {""},
     {caret(0, 0), type(L"abc def"), key(Editor::KeyUndo), key(Editor::KeyRedo)},
     "abc def", 0, 7, nullptr},
    {"RedoAtNewestDoesNothing",
     {""},
     {caret(0, 0), type(L"abc def"), key(Editor::KeyUndo), key(Editor::KeyRedo), key(Editor::KeyRedo)},
     "abc def", 0, 7, nullptr},
    {"UndoRedoUndoWalksSteps",
     {""},
     {caret(0, 0), type(L"a b c"), key(Editor::KeyUndo), key(Editor::KeyUndo), key(Editor::KeyRedo),
      key(Editor::KeyRedo), key(Editor::KeyUndo)},
     "a b", 0, 3, nullptr},
    {"NewSnapshotDiscardsRedo",
     {""},
     {caret(0, 0), type(L"a b c"), key(Editor::KeyUndo), key(Editor::KeyUndo), type(L" x"), key(Editor::KeyRedo)},
     "a x", 0, 3, nullptr},
    {"UndoAfterTypingPastRedoKeepsTyping",
     {""},
     {caret(0, 0), type(L"a b"), key(Editor::KeyUndo), key(Editor::KeyRedo), type(L"c"), key(Editor::KeyUndo),
      key(Editor::KeyRedo)},
     "a bc", 0, 4, nullptr},
    {"UndoRestoresDeletedParagraph", {"abc", "def"}, {caret(1, 0), key(Editor::KeyBackspace), key(Editor::KeyUndo)},
     "abc|def", 1, 0, nullptr},

    {"PasswordRefusesCopy",
     {"secret"},
     {option([](Editor& e) { e.isPassword = 1; }), clip(L"old"), caret(0, 0), selectTo(0, 6), key(Editor::KeyCopy)},
     "secret", 0, 0, "old"},
    {"PasswordRefusesCut",
     {"secret"},
     {option([](Editor& e) { e.isPassword = 1; }), clip(L"old"), caret(0, 0), selectTo(0, 6), key(Editor::KeyCut)},
     "secret", 0, 0, "old"},
    {"PasswordAcceptsPaste",
     {"se"},
     {option([](Editor& e) { e.isPassword = 1; }), clip(L"cret"), caret(0, 2), key(Editor::KeyPaste)}, "secret", 0,
     6, nullptr},

    {"ReadOnlyRefusesKeys", {"abc"}, {option([](Editor& e) { e.isReadOnly = true; }), caret(0, 1), type(L"x")},
     "abc", 0, 1, nullptr},
    {"LeftAcrossParagraphLandsAtEnd", {"abc", "def"}, {caret(1, 0), key(Editor::KeyLeft)}, "abc|def", 0, 3,
     nullptr},
    {"RightAcrossParagraphLandsAtStart", {"abc", "def"}, {caret(0, 3), key(Editor::KeyRight)}, "abc|def", 1, 0,
     nullptr},
    {"LeftSkipsTagBackward", {"ab[B]cd"}, {caret(0, 5), key(Editor::KeyLeft)}, "ab[B]cd", 0, 1, nullptr},
    {"RightSkipsTagForward", {"ab[B]cd"}, {caret(0, 2), key(Editor::KeyRight)}, "ab[B]cd", 0, 6, nullptr},
    {"ShiftRightExtendsSelection",
     {"abcd"},
     {caret(0, 1), key(Editor::KeyRight, false, Shift), key(Editor::KeyRight, false, Shift), key(Editor::KeyCopy)},
     "abcd", 0, 3, "bc"},
    {"SelectAllThenType", {"ab", "cd"}, {caret(0, 1), key(Editor::KeySelectAll), type(L"z")}, "z", 0, 1, nullptr},
    {"EndAndHome", {"abcd"}, {caret(0, 1), key(Editor::KeyEnd), type(L"x"), key(Editor::KeyHome), type(L"y")},
     "yabcdx", 0, 1, nullptr},
};

void PrintTo(EditorCase const& c, std::ostream* os) {
    *os << c.name;
}

class EditorCaseTest : public CTextEditorTest, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(EditorCaseTest, Script) {
    EditorCase const& c = GetParam();
    CClipboard::setText(CString(""));
    makeEditor(c.paragraphs);
    for (Step const& step : c.script)
        step(*editor);
    EXPECT_EQ(c.texts, texts(*editor));
    EXPECT_EQ(c.caretParagraph, caretParagraph());
    EXPECT_EQ(c.caretPosition, editor->cursor.position);
    if (c.clipboard) {
        EXPECT_EQ(c.clipboard, clipboard());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorCaseTest, ::testing::ValuesIn(EditorCases),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(CTextEditorTest, SelectAllOnFocusHoldsThroughFirstClick) {
    makeEditor({"abcdef"});
    editor->handleFocus(true, true);
    EXPECT_TRUE(editor->hasSelection());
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
    editor->isReadOnly = true;
    editor->handleFocus(true, true);
    EXPECT_FALSE(editor->hasSelection());
}

TEST_F(CTextEditorTest, DoubleClickSelectsAllAndCopies) {
    makeEditor({"ab", "cd"});
    CClipboard::setText(CString(""));
    editor->handleMousePress(5.0, 20.0, true);
    bool handled = false;
    editor->handleKeyPress(Editor::KeyCopy, true, false, handled);
    EXPECT_EQ("ab\r\ncd", clipboard());
}

TEST_F(CTextEditorTest, OneLineTextTakesKeysWithoutCaretLine) {
    makeEditor({"ab"});
    ASSERT_EQ(-1.0, editor->cursor.lineY);
    bool handled = false;
    editor->handleKeyPress('x', false, false, handled);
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
    EXPECT_EQ(-1.0, editor->cursor.lineY);
    EXPECT_FALSE(editor->isCursorVisible);
    EXPECT_FALSE(editor->hasSelection());
}

TEST_F(CTextEditorTest, CursorTimerSkipsFirstTickAfterKey) {
    makeEditor({"ab"});
    bool handled = false;
    editor->handleKeyPress(Editor::KeyRight, false, false, handled);
    EXPECT_TRUE(editor->isCursorVisible);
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
        editor->setWrapWidth(50.0);
        editor->setIsWrapped(true);
        editor->update();
    }
    int lineOf(Editor::CCursor const& c) {
        int index = 0;
        for (auto* line = editor->getLineAt(c.lineY, false); line && line->prev; line = line->prev)
            ++index;
        return index;
    }
};

TEST_F(CTextEditorLinesTest, VerticalMovesKeepPreferredX) {
    ASSERT_EQ(4u, describe(*editor).size()) << ::testing::PrintToString(describe(*editor));
    editor->getCursorFromOffset(0, 2, editor->cursor, false, true, false);
    bool handled = false;
    editor->handleKeyPress(Editor::KeyUp, false, false, handled);
    EXPECT_EQ(0, lineOf(editor->cursor));
    EXPECT_EQ(0, editor->cursor.position) << "up from the first line goes to its start";
    editor->getCursorFromOffset(0, 7, editor->cursor, false, true, false);
    editor->handleKeyPress(Editor::KeyDown, false, false, handled);
    EXPECT_EQ(2, lineOf(editor->cursor));
    EXPECT_EQ(12, editor->cursor.position);
    editor->handleKeyPress(Editor::KeyPageDown, false, false, handled);
    EXPECT_EQ(3, lineOf(editor->cursor));
    EXPECT_EQ(17, editor->cursor.position) << "page down stops at the last line, at the preferred x";
    editor->handleKeyPress(Editor::KeyDown, false, false, handled);
    EXPECT_EQ(19, editor->cursor.position) << "down from the last line goes to its end";
    editor->handleKeyPress(Editor::KeyHome, true, false, handled);
    EXPECT_EQ(0, lineOf(editor->cursor));
    EXPECT_EQ(0, editor->cursor.position);
}

TEST_F(CTextEditorLinesTest, LeftFromLineStartLandsAtPreviousLineEnd) {
    editor->getCursorFromOffset(0, 5, editor->cursor, false, true, false);
    ASSERT_EQ(1, lineOf(editor->cursor));
    bool handled = false;
    editor->handleKeyPress(Editor::KeyLeft, false, false, handled);
    EXPECT_EQ(0, lineOf(editor->cursor));
    EXPECT_EQ(4, editor->cursor.position);
    EXPECT_EQ(40.0, editor->cursor.x);
    editor->handleKeyPress(Editor::KeyRight, false, false, handled);
    EXPECT_EQ(1, lineOf(editor->cursor));
    EXPECT_EQ(5, editor->cursor.position);
}

TEST_F(CTextEditorLinesTest, SelectionAreaSpansThreeRectangles) {
    editor->getCursorFromOffset(0, 2, editor->cursor, false, true, false);
    editor->resetSelection(false);
    Editor::CCursor end;
    editor->getCursorFromOffset(0, 12, end, false, false, false);
    editor->setSelectionEnd(end);
    EXPECT_EQ(CRectangle(20, 0, 30, 17), editor->selectedArea[0]);
    EXPECT_EQ(CRectangle(0, 17, 50, 17), editor->selectedArea[1]);
    EXPECT_EQ(CRectangle(0, 34, 21, 17), editor->selectedArea[2]);
    editor->isReadOnly = true;
    editor->updateSelectedArea();
    EXPECT_EQ(CRectangle(), editor->selectedArea[0]);
}

TEST_F(CTextEditorTest, LinesFoundUnderVerticalCentring) {
    makeEditor({"a[BR]b", "[IMG=is.button#HR:Action]"});
    editor->setTextAlignmentV(CTextWrapper::AlignVCenter);
    editor->setAvailableHeight(100.0);
    ASSERT_EQ((std::vector<std::string>{"p0 @0 0,31 10x17:<r>a", "p0 @5 0,48 10x17:<r>b", "p1 @0 0,65 0x5 s=-6:{HR}"}),
              describe(*editor));
    struct Case {
        double y;
        int firstIndex; // -1: no line
    } const cases[] = {{30.0, -1}, {31.0, 0}, {47.9, 0}, {48.0, 5}, {64.9, 5}, {65.0, -1}};
    for (Case const& c : cases) {
        auto* line = editor->getLineAt(c.y, false);
        EXPECT_EQ(c.firstIndex, line ? line->firstIndex : -1) << c.y;
    }
    EXPECT_NE(nullptr, editor->getLineAt(65.0, true)) << "the separator counts when allowed";
    editor->getCursorFromOffset(0, 5, editor->cursor, false, true, false);
    EXPECT_EQ(48.0, editor->cursor.lineY);
    bool handled = false;
    editor->handleKeyPress(Editor::KeyLeft, false, false, handled);
    EXPECT_EQ(31.0, editor->cursor.lineY);
    EXPECT_EQ(1, editor->cursor.position);
}

TEST_F(CTextEditorTest, MouseHoverAndParagraphSelection) {
    makeEditor({"one", "[N/A]two", "three"});
    editor->isParagraphHoverable = true;
    editor->isParagraphSelectable = true;
    editor->handleMouseMove(5.0, 20.0, false);
    EXPECT_EQ(-1, editor->getHoveredParagraph()) << "a disabled paragraph is not hovered";
    editor->handleMouseMove(5.0, 40.0, false);
    EXPECT_EQ(2, editor->getHoveredParagraph());
    editor->handleMouseMove(-1.0, -1.0, false);
    EXPECT_EQ(-1, editor->getHoveredParagraph());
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
    editor->handleMousePress(12.0, 5.0, false);
    editor->handleMouseMove(44.0, 5.0, true);
    CClipboard::setText(CString(""));
    editor->copyToClipboard();
    EXPECT_EQ("bcd", clipboard());
}

TEST_F(CTextEditorTest, EditsRequestRedrawsOfParagraphAndCaret) {
    makeEditor({"ab"});
    editor->getCursorFromOffset(0, 2, editor->cursor, false, true, false);
    owner.log.clear();
    editor->insertAtCursor('c', true);
    ASSERT_FALSE(owner.log.empty());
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
        int p = c.paragraph, pos = c.position;
        editor->getTruePosition(p, pos);
        EXPECT_EQ(c.wantParagraph, p) << c.paragraph << "," << c.position;
        EXPECT_EQ(c.wantPosition, pos) << c.paragraph << "," << c.position;
    }
}

TEST_F(CTextEditorTest, AcceptCharsTable) {
    makeEditor({""});
    editor->setAcceptChars(CString("b0"));
    EXPECT_EQ('b' + 1, editor->acceptedChars.getCount());
    EXPECT_TRUE(editor->isCharAccepted('0'));
    EXPECT_FALSE(editor->isCharAccepted('a'));
    EXPECT_FALSE(editor->isCharAccepted('c'));
    EXPECT_FALSE(editor->isCharAccepted(-1));
    editor->setAcceptChars(CString(""));
    EXPECT_TRUE(editor->isCharAccepted('z'));
}

} // namespace
} // namespace zek
