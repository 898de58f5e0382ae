/*
 * Checks how the text wrapper turns marked-up paragraphs into positioned lines of styled
 * characters. Most layout rules sit in a table: each row's paragraphs go into a fresh wrapper, its
 * setup function adjusts the settings, and the laid-out lines, printed as text by describe, are
 * compared with the expected strings. The tests after the table drive the wrapper directly for
 * what one printed layout can't show: font metrics, character records, paragraph edits, line
 * lookup, update flags, the active paragraph and markup escaping. They share a fixture whose
 * makeWrapper must run before the wrapper member is used.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CTextWrapper.h"
#include "TextNames.h"
#include "UI/TextTestSupport.h"
#include "ZekTestErrors.h"

namespace zek::text_wrapper_test {
namespace {

using Wrapper = CTextWrapper;

struct WrapperCase {
    // Becomes the test's name suffix through INSTANTIATE_TEST_SUITE_P, so it must be unique in the
    // table and hold only letters, digits and underscores.
    char const* name;
    // Runs after the paragraphs have been added, so it may refer to them by index.
    std::function<void(Wrapper&)> setup;
    std::vector<char const*> paragraphs; // UTF-8
    // "p<paragraph> @<first index> <x>,<y> <width>x<height>[ j=justify][ s=shift]:"
    // and the characters, "<style>" before each change (b, bi, i, r, s), pictures
    // as "{name}".
    std::vector<char const*> lines;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages; without it a struct like this is dumped as raw bytes.
void PrintTo(WrapperCase const& c, std::ostream* os) {
    *os << c.name;
}

// Stands in for an empty std::function, which would throw std::bad_function_call when the test
// calls it.
void none(Wrapper&) {}

// Regular glyphs advance 10, bold 12, italic 8, bold-italic 14, superscript 6; a
// line is 17 high. The wrap width is 200, aligned left, unless a case says otherwise.
const WrapperCase WrapperCases[] = {
    {"Styles", none, {"[B]ab[/B] [I]c"}, {"p0 @0 0,0 42x17:<b>ab<r> <i>c"}},
    {"BoldItalicAndSuperscript",
     none,
     {"[B][I]a[/I]b[SUP]c[/SUP][/B]d"},
     {"p0 @0 0,0 42x17:<bi>a<b>b<s>c<r>d"}},
    {"ClosingTagAloneChangesNothing", none, {"a[/B]b"}, {"p0 @0 0,0 20x17:<r>ab"}},
    {"TagsDoNotCount", none, {"[B][B]a[/B]b"}, {"p0 @0 0,0 22x17:<b>a<r>b"}},
    {"LowerCaseTagIsLiteral", none, {"[b]x"}, {"p0 @0 0,0 40x17:<r>[b]x"}},
    {"UnknownTagIsLiteral", none, {"[FOO]"}, {"p0 @0 0,0 50x17:<r>[FOO]"}},
    {"MissingImageIsLiteral", none, {"[IMG=is.button#Nope]"}, {"p0 @0 0,0 200x17:<r>[IMG=is.button#Nope]"}},
    {"MissingImageSetIsLiteral", none, {"[IMG=is.none#HR]"}, {"p0 @0 0,0 160x17:<r>[IMG=is.none#HR]"}},
    {"OpenBracketWithoutCloseIsLiteral", none, {"a[b"}, {"p0 @0 0,0 30x17:<r>a[b"}},
    {"AnyCharacterTheFontHas", none, {"a\u00e9\u03a9"}, {"p0 @0 0,0 30x17:<r>aU+00E9U+03A9"}},
    {"MissingGlyphShowsNothing", none, {"a\u4e2d\U0001F600b"}, {"p0 @0 0,0 20x17:<r>ab"}},
    {"ControlCodesShowNothing", none, {"a\tb"}, {"p0 @0 0,0 20x17:<r>ab"}},

    {"RuleLine",
     [](Wrapper& w) {
         // The rule's line ignores centring: it stays at x 0 with width 0, while an empty line of
         // the same width in EmptyParagraphCentred lands at 100.
         w.setTextAlignment(Wrapper::AlignCenter);
         w.setLineHeightModifier(2.0);
     },
     {"[IMG=is.button#HR:Action]"},
     {"p0 @0 0,0 0x7 s=-6:{HR}"}},
    {"PictureTallerThanLine", none, {"a[IMG=is.button#Icon:Hover]b"}, {"p0 @0 0,0 36x27 s=5:<r>a{Icon}<r>b"}},
    {"LineBreakTagAndLineFeed",
     none,
     {"ab[BR]c\nd"},
     {"p0 @0 0,0 20x17:<r>ab", "p0 @6 0,17 10x17:<r>c", "p0 @8 0,34 10x17:<r>d"}},
    {"BreakAtEndLeavesEmptyLine", none, {"ab[BR]"}, {"p0 @0 0,0 20x17:<r>ab", "p0 @6 0,17 0x17:"}},
    {"EmptyParagraphCentred",
     [](Wrapper& w) { w.setTextAlignment(Wrapper::AlignCenter); },
     {""},
     {"p0 @0 100,0 0x17:"}},
    {"EmptyParagraphRight",
     [](Wrapper& w) {
         w.setTextAlignment(Wrapper::AlignRight);
         // Right alignment keeps 2 units free besides the border: 200 - 7 - 2 - 0 = 191. The
         // two-letter line of CentreAndRight gives 200 - 7 - 2 - 20 = 171.
         w.innerBorders.right = 7.0;
     },
     {""},
     {"p0 @0 191,0 0x17:"}},

    {"PasswordStars", [](Wrapper& w) { w.isPassword = 1; }, {"[B]x"}, {"p0 @0 0,0 40x17:<r>****"}},
    {"PasswordPrefixNotStarred",
     [](Wrapper& w) {
         w.isPassword = 1;
         // The prefix is still parsed as markup and its ">" is shown, while the paragraph's own
         // text turns into stars. The stars take on the bold the prefix left open, so the width is
         // 3 * 12 = 36.
         w.activeParagraphPrefix = CString("[B]>");
         w.setActiveParagraph(0);
     },
     {"ab"},
     {"p0 @0 0,0 36x17:<b>>**"}},
    {"DisabledPrefixRemoved", none, {"[N/A]abc"}, {"p0 @0 0,0 30x17:<r>abc"}},
    {"EscapedBracketIsLiteral", none, {"[[]B]x[[]/B]"}, {"p0 @0 0,0 80x17:<r>[B]x[/B]"}},
    {"EscapedDisabledPrefixIsText", none, {"[[]N/A]x"}, {"p0 @0 0,0 60x17:<r>[N/A]x"}},
    {"EscapedNameAmongTags", none, {"[B]a[/B] [[]N/A]b[SUP]C[/SUP]"}, {"p0 @0 0,0 88x17:<b>a<r> [N/A]b<s>C"}},

    {"Justify",
     [](Wrapper& w) {
         // A line ended by wrapping measures one unit more than its glyphs: 9 * 10 + 1 = 91. The 9
         // units left of 100 go to its single space; the last line is not stretched.
         w.setWrapWidth(100.0);
         w.setIsWrapped(true);
         w.setTextAlignment(Wrapper::AlignJustify);
     },
     {"aaaa bbbb ccc"},
     {"p0 @0 0,0 91x17 j=9:<r>aaaa bbbb", "p0 @10 0,17 30x17:<r>ccc"}},
    {"JustifyWithBorders",
     [](Wrapper& w) {
         // The borders come off the wrap width first, leaving 110 - 4 - 6 = 100. "aa bb cc"
         // measures 81, so its two spaces share 19 units, 9.5 each, and both lines start at x 4.
         w.setWrapWidth(110.0);
         w.innerBorders.left = 4.0;
         w.innerBorders.right = 6.0;
         w.setIsWrapped(true);
         w.setTextAlignment(Wrapper::AlignJustify);
     },
     {"aa bb cc dddd"},
     {"p0 @0 4,0 81x17 j=9.5:<r>aa bb cc", "p0 @9 4,17 40x17:<r>dddd"}},
    {"WrapBreaksAtSpace",
     [](Wrapper& w) {
         // Only the space at the break is dropped. Of the two spaces after "efg" the first stays
         // on the line, giving 4 * 10 + 1 = 41, and the next line starts at index 10.
         w.setWrapWidth(50.0);
         w.setIsWrapped(true);
     },
     {"abcd efg  hi"},
     {"p0 @0 0,0 41x17:<r>abcd", "p0 @5 0,17 41x17:<r>efg ", "p0 @10 0,34 20x17:<r>hi"}},
    {"OverflowingWordStaysWhole",
     [](Wrapper& w) {
         // With no space to break at, the word runs past the 50 units in one piece, and the break
         // comes at the first space after it.
         w.setWrapWidth(50.0);
         w.setIsWrapped(true);
     },
     {"abcdefgh ij"},
     {"p0 @0 0,0 81x17:<r>abcdefgh", "p0 @9 0,17 20x17:<r>ij"}},
    {"LeadingSpaceDoesNotBreak",
     [](Wrapper& w) {
         // Breaking at a space that opens a line would leave an empty line behind, so the line
         // overflows at 7 * 10 = 70 instead.
         w.setWrapWidth(50.0);
         w.setIsWrapped(true);
     },
     {"ab\n cdefgh"},
     {"p0 @0 0,0 20x17:<r>ab", "p0 @3 0,17 70x17:<r> cdefgh"}},
    {"TooNarrowHasNoLines",
     [](Wrapper& w) {
         // The borders leave 10 - 5 - 4.5 = 0.5 units, and the paragraph then gets no lines at
         // all, not even an empty one. Code that reads the first line of a paragraph has to allow
         // for this.
         w.setWrapWidth(10.0);
         w.innerBorders.left = 5.0;
         w.innerBorders.right = 4.5;
         w.setIsWrapped(true);
     },
     {"ab"},
     {}},
    {"WrappedWordKeepsItsStyle",
     [](Wrapper& w) {
         // The limit is passed inside "cc", after the bold has been closed: 36 + 12 + 24 + 10 =
         // 82. The wrapper goes back to the space before "bb" and must also go back to the style
         // in force there, or "bb" would come out regular.
         w.setWrapWidth(80.0);
         w.setIsWrapped(true);
     },
     {"[B]aaa bb[/B]cc"},
     {"p0 @0 0,0 37x17:<b>aaa", "p0 @7 0,17 44x17:<b>bb<r>cc"}},
    {"NotWrappedOverflows",
     [](Wrapper& w) { w.setWrapWidth(30.0); },
     {"ab cd"},
     {"p0 @0 0,0 50x17:<r>ab cd"}},

    {"CentreAndRight",
     [](Wrapper& w) {
         w.setTextAlignment(Wrapper::AlignRight);
         w.innerBorders.right = 7.0;
     },
     {"ab"},
     {"p0 @0 171,0 20x17:<r>ab"}},
    {"Centre",
     [](Wrapper& w) { w.setTextAlignment(Wrapper::AlignCenter); },
     {"ab"},
     {"p0 @0 90,0 20x17:<r>ab"}},
    {"ParagraphSpacing",
     [](Wrapper& w) { w.setParagraphSpacing(10.0); },
     {"a", "b", "c"},
     {"p0 @0 0,0 10x17:<r>a", "p1 @0 0,27 10x17:<r>b", "p2 @0 0,54 10x17:<r>c"}},
    {"LineHeightModifier",
     [](Wrapper& w) { w.setLineHeightModifier(3.0); },
     {"a[BR]b"},
     {"p0 @0 0,0 10x20:<r>a", "p0 @5 0,20 10x20:<r>b"}},
    {"VerticalCentring",
     [](Wrapper& w) {
         // The whole block is centred: two lines take 34, so the first starts at (100 - 34) / 2 =
         // 33.
         w.setTextAlignmentV(Wrapper::AlignVCenter);
         w.setAvailableHeight(100.0);
     },
     {"a[BR]b"},
     {"p0 @0 0,33 10x17:<r>a", "p0 @5 0,50 10x17:<r>b"}},
    {"VerticalCentringTallerText",
     [](Wrapper& w) {
         w.setTextAlignmentV(Wrapper::AlignVCenter);
         // Text taller than the space is not clamped to the top: (20 - 34) / 2 = -7, so it sticks
         // out equally above and below.
         w.setAvailableHeight(20.0);
     },
     {"a[BR]b"},
     {"p0 @0 0,-7 10x17:<r>a", "p0 @5 0,10 10x17:<r>b"}},
};

class CTextWrapperTest : public test::TextTest {
protected:
    // Each call overwrites both members with a new wrapper, so a test that loops starts every
    // round without paragraphs or settings from the round before. The font, left alignment and
    // width of 200 set here are what the expected positions count on. A return of 0 from
    // setFontObject means success.
    Wrapper* makeWrapper(double scale = 1.0) {
        wrapper = new Wrapper(&owner, scale);
        keeper = wrapper;
        EXPECT_EQ(0, wrapper->setFontObject(fontObject));
        wrapper->setTextAlignment(Wrapper::AlignLeft);
        wrapper->setWrapWidth(200.0);
        return wrapper;
    }

    // Plain pointer for the tests to call through; keeper holds the same object and is assigned
    // along with it.
    Wrapper* wrapper = nullptr;
    CPtrKeeper<Wrapper*> keeper;
};

class WrapperCaseTest : public CTextWrapperTest, public ::testing::WithParamInterface<WrapperCase> {};

TEST_P(WrapperCaseTest, Lines) {
    WrapperCase const& c = GetParam();
    makeWrapper();
    for (char const* text : c.paragraphs) {
        CString decoded;
        decoded.assignUTF8(reinterpret_cast<unsigned char const*>(text));
        wrapper->addParagraph(decoded);
    }
    // The setup has to follow the additions, since PasswordPrefixNotStarred makes paragraph 0
    // active and needs it to exist.
    c.setup(*wrapper);
    // Copied into std::string so that the comparison is by content and not by pointer.
    std::vector<std::string> want(c.lines.begin(), c.lines.end());
    EXPECT_EQ(want, describe(*wrapper));
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapperCaseTest, ::testing::ValuesIn(WrapperCases),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(CTextWrapperTest, FontMetricsScaleAndRound) {
    makeWrapper(1.5);
    EXPECT_EQ(21.0, wrapper->ascent);
    EXPECT_EQ(5.0, wrapper->descent) << "4.5 rounds away from zero";
    // Equals the rounded ascent minus the rounded descent, 21 - 5, just as 14 - 3 = 11 at scale 1.
    EXPECT_EQ(16.0, wrapper->bodyHeight);
    wrapper->addParagraph(CString("ab"));
    // Advances scale too, 2 * 15 = 30, and the height is the sum of the rounded metrics, 21 + 5 =
    // 26.
    EXPECT_EQ(std::vector<std::string>{"p0 @0 0,0 30x26:<r>ab"}, describe(*wrapper));
}

TEST_F(CTextWrapperTest, FontObjectErrorsAndFallback) {
    makeWrapper();
    EXPECT_EQ("Font object is empty.", test::errorMessage(wrapper->setFontObject(nullptr)));
    EXPECT_EQ(14.0, wrapper->ascent) << "a failed call changes nothing";

    // Only a regular font: every style draws with it.
    CFontObject* regularOnly = makeFontObject("regular-only", {Wrapper::StyleRegular});
    ASSERT_NE(nullptr, regularOnly);
    // Cleared by hand, so that a raised flag below can only come from setFontObject.
    wrapper->needsFullUpdate = 0;
    ASSERT_EQ(0, wrapper->setFontObject(regularOnly));
    EXPECT_TRUE(wrapper->needsFullUpdate);
    wrapper->addParagraph(CString("[B]a[SUP]b"));
    wrapper->update();
    auto const& chars = wrapper->paragraphs[0].lines[0].characters;
    // Must be an ASSERT, as the next lines index into the array.
    ASSERT_EQ(2, chars.getCount());
    EXPECT_EQ(10.0, chars[0].advance);
    EXPECT_EQ(10.0, chars[1].advance);

    // No fonts at all: no characters, no advance.
    CFontObject* empty = makeFontObject("empty", {});
    ASSERT_NE(nullptr, empty);
    ASSERT_EQ(0, wrapper->setFontObject(empty));
    EXPECT_EQ(0.0, wrapper->ascent);
    wrapper->update();
    // The paragraph still gets its line, only without characters, so lines[0] stays valid.
    EXPECT_EQ(0, wrapper->paragraphs[0].lines[0].characters.getCount());
    EXPECT_EQ(0.0, wrapper->paragraphs[0].lines[0].width);
}

TEST_F(CTextWrapperTest, CharacterRecords) {
    makeWrapper();
    wrapper->addParagraph(
        CString("[C1]a[C2]b[/C2] [/C1][SUP]c[/SUP][IMG=is.button#Icon:Pushed][IMG=is.button#Icon]"));
    wrapper->update();
    CTextWrapper::CParagraph const& paragraph = wrapper->paragraphs[0];
    // One entry for two pictures: only the one that names a state adds to the list, and its record
    // points there through stateIndex.
    ASSERT_EQ(1, paragraph.imageStates.getCount());
    EXPECT_EQ(CString("Pushed"), paragraph.imageStates[0]);
    auto const& chars = paragraph.lines[0].characters;
    ASSERT_EQ(6, chars.getCount());
    // textIndex counts from the start of the marked-up text, tags included, and for a picture it
    // is the index of its opening bracket. Colours nest: closing C2 brings back 1 for the space,
    // and closing C1 brings back 0.
    struct Want {
        int colorIndex, textIndex, stateIndex;
        bool glyph, space, stateless;
        double yOffset, advance;
    } const want[] = {
        {1, 4, -1, true, false, true, 14.0, 10.0},   // a
        {2, 9, -1, true, false, true, 14.0, 10.0},   // b
        {1, 15, -1, true, true, true, 14.0, 10.0},   // space
        {0, 26, -1, true, false, true, 8.5, 6.0},    // superscript c: -body / 2 + ascent
        {0, 33, 0, false, false, false, -5.0, 16.0}, // picture with a state
        {0, 60, -1, false, false, true, -5.0, 16.0}, // picture without one
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i].colorIndex, chars[i].colorIndex);
        EXPECT_EQ(want[i].textIndex, chars[i].textIndex);
        EXPECT_EQ(want[i].stateIndex, chars[i].stateIndex);
        EXPECT_EQ(want[i].glyph, chars[i].isGlyph != 0);
        EXPECT_EQ(want[i].space, chars[i].isSpace != 0);
        EXPECT_EQ(want[i].stateless, chars[i].isStateless != 0);
        EXPECT_EQ(want[i].yOffset, chars[i].yOffset);
        EXPECT_EQ(want[i].advance, chars[i].advance);
        EXPECT_FALSE(chars[i].isRule);
    }
}

TEST_F(CTextWrapperTest, ParagraphListAndEmptyText) {
    makeWrapper();
    double width = -1, height = -1;
    wrapper->getTextSize(width, height);
    // The getTextSize call above added this paragraph, so even asking for the size can change the
    // list.
    EXPECT_EQ(1, wrapper->getParagraphCount()) << "an empty list gains one empty paragraph";
    EXPECT_EQ(17.0, height);

    Wrapper& other = *new Wrapper(&owner, 1.0);
    CPtrKeeper<Wrapper*> otherKeeper(&other);
    ASSERT_EQ(0, other.setFontObject(fontObject));
    // With this set the list stays empty, yet the height is still that of one line, and
    // getParagraph hands out the shared emptyParagraph for an index outside the list.
    other.allowNoParagraphs = 1;
    other.getTextSize(width, height);
    EXPECT_EQ(0, other.getParagraphCount());
    EXPECT_EQ(0.0, width);
    EXPECT_EQ(17.0, height);
    EXPECT_EQ(&other.emptyParagraph, other.getParagraph(0));
    EXPECT_EQ(&other.emptyParagraph, other.getParagraph(-1));

    // The result tells whether something changed: false for an index past the end and also, two
    // lines on, for text equal to what is already there.
    EXPECT_FALSE(wrapper->changeParagraph(1, CString("x")));
    EXPECT_TRUE(wrapper->changeParagraph(0, CString("x")));
    EXPECT_FALSE(wrapper->changeParagraph(0, CString("x")));
    wrapper->maxParagraphLength = 3;
    // The disabled prefix comes off before the length limit is applied; cutting first would leave
    // "[N/" and lose the mark.
    EXPECT_EQ(1, wrapper->addParagraph(CString("[N/A]abcdef")));
    EXPECT_EQ(CString("abc"), wrapper->getParagraph(1)->text);
    EXPECT_TRUE(wrapper->getParagraph(1)->isDisabled);
}

TEST_F(CTextWrapperTest, InsertAndDeleteRenumberLinesAndKeepMarks) {
    makeWrapper();
    wrapper->addParagraph(CString("a"));
    wrapper->addParagraph(CString("b"));
    wrapper->update();
    // A change marked before the insertion must still be wrapped afterwards.
    wrapper->changeParagraph(1, CString("bb"));
    // Moves the changed paragraph from 1 to 2. A mark left at index 1 would wrap "a" again and
    // keep the stale "b".
    wrapper->insertParagraph(0, CString("z"));
    EXPECT_EQ(
        (std::vector<std::string>{"p0 @0 0,0 10x17:<r>z", "p1 @0 0,17 10x17:<r>a", "p2 @0 0,34 20x17:<r>bb"}),
        describe(*wrapper));
    wrapper->changeParagraph(2, CString("ccc"));
    // The same in the other direction: the change marked at 2 has to follow its paragraph down to
    // 1.
    wrapper->deleteParagraph(0);
    EXPECT_EQ((std::vector<std::string>{"p0 @0 0,0 10x17:<r>a", "p1 @0 0,17 30x17:<r>ccc"}),
              describe(*wrapper));
    wrapper->clearParagraphs();
    EXPECT_EQ(std::vector<std::string>{"p0 @0 0,0 0x17:"}, describe(*wrapper));
}

TEST_F(CTextWrapperTest, StackingMapAndTextSize) {
    makeWrapper();
    wrapper->setParagraphSpacing(10.0);
    wrapper->addParagraph(CString("aaa[BR]b"));
    wrapper->addParagraph(CString("cc"));
    double width = 0, height = 0;
    wrapper->getTextSize(width, height);
    EXPECT_EQ(30.0, width);
    // Two lines, the gap and one line: 34 + 10 + 17 = 61.
    EXPECT_EQ(61.0, height);
    EXPECT_EQ(0.0, wrapper->paragraphs[0].y);
    EXPECT_EQ(34.0, wrapper->paragraphs[0].height);
    EXPECT_EQ(34.0, wrapper->paragraphs[1].y) << "the position before the gap";
    // A line is found by the last top at or above y. So 40, inside the gap between 34 and 44,
    // still gives the second line, a y above the text gives the first line and one far below gives
    // the last.
    struct Case {
        double y;
        int paragraph, firstIndex;
    } const cases[] = {{-5.0, 0, 0}, {0.0, 0, 0},  {16.9, 0, 0}, {17.0, 0, 7},
                       {40.0, 0, 7}, {44.0, 1, 0}, {500.0, 1, 0}};
    for (Case const& c : cases) {
        auto* line = wrapper->findLineByKey(c.y);
        ASSERT_NE(nullptr, line) << c.y;
        EXPECT_EQ(c.paragraph, line->paragraph) << c.y;
        EXPECT_EQ(c.firstIndex, line->firstIndex) << c.y;
    }
    auto* first = wrapper->findLineByKey(0.0);
    // The links run on across paragraphs: the third line belongs to the second paragraph.
    ASSERT_TRUE(first->next && first->next->next);
    EXPECT_EQ(nullptr, first->prev);
    EXPECT_EQ(first, first->next->prev);
    EXPECT_EQ(nullptr, first->next->next->next);
}

TEST_F(CTextWrapperTest, SettingsRaiseFlagsOnlyOnChange) {
    makeWrapper();
    wrapper->update();
    // Differences this tiny count as no change, as does setting a value again, so none of these
    // five calls may cost a new layout.
    wrapper->setLineHeightModifier(2.220446049250313e-16);
    wrapper->setWrapWidth(200.0);
    wrapper->setIsWrapped(false);
    wrapper->setTextAlignment(Wrapper::AlignLeft);
    wrapper->setParagraphSpacing(1e-17);
    EXPECT_FALSE(wrapper->needsFullUpdate);
    EXPECT_FALSE(wrapper->needsRestack);
    // Spacing only moves paragraphs, so stacking them again is enough and their lines are kept.
    wrapper->setParagraphSpacing(1.0);
    EXPECT_FALSE(wrapper->needsFullUpdate);
    EXPECT_TRUE(wrapper->needsRestack);
    wrapper->setAvailableHeight(5.0);
    EXPECT_TRUE(wrapper->needsFullUpdate);
}

TEST_F(CTextWrapperTest, ActiveParagraphWrapsWithPrefixAndAsksForLayout) {
    makeWrapper();
    wrapper->activeParagraphPrefix = CString("> ");
    wrapper->addParagraph(CString("a"));
    wrapper->addParagraph(CString("b"));
    wrapper->update();
    // Drops whatever the set-up logged, so the log holds only what setActiveParagraph causes.
    owner.log.clear();
    wrapper->setActiveParagraph(1);
    EXPECT_EQ(std::vector<std::string>{"relayout"}, owner.log);
    EXPECT_EQ((std::vector<std::string>{"p0 @0 0,0 10x17:<r>a", "p1 @0 0,17 30x17:<r>> b"}),
              describe(*wrapper));
    // Both paragraphs need wrapping again: the old one loses the prefix and the new one gains it.
    wrapper->setActiveParagraph(0);
    EXPECT_EQ((std::vector<std::string>{"p0 @0 0,0 30x17:<r>> a", "p1 @0 0,17 10x17:<r>b"}),
              describe(*wrapper));
    owner.log.clear();
    wrapper->setActiveParagraph(0);
    EXPECT_TRUE(owner.log.empty());
}

// A name holding every tag, put into mark-up through escapeMarkup, is laid out as written, each
// character a regular glyph of its own; a plain-text wrapper lays the name out so unescaped.
TEST_F(CTextWrapperTest, NamesShowAsWrittenEscapedOrInPlainText) {
    const std::string tags = "{G}[B][I][C1][C2][SUP][BR][IMG=is.button#HR:Action][/B][/I][/C1][/C2][/SUP]x[b";
    for (std::string const& name :
         {tags, "[N/A]" + tags, std::string("[IMG=is.button#HR:Action]"), std::string("[")}) {
        SCOPED_TRACE(name);
        const CString text(name.c_str());
        // Wrapping is off, so even a name wider than 200 stays on one line, and every character,
        // brackets included, counts 10.
        const std::string shown = "p0 @0 0,0 " + std::to_string(10 * name.size()) + "x17:<r>" + name;
        EXPECT_EQ(Wrapper::unescapeMarkup(Wrapper::escapeMarkup(text)), text);
        for (bool plain : {false, true}) {
            makeWrapper();
            // Set before the paragraph is added, so that a leading "[N/A]" is kept as text and not
            // taken as the disabled mark.
            wrapper->isPlainText = plain ? 1 : 0;
            wrapper->addParagraph(plain ? text : Wrapper::escapeMarkup(text));
            EXPECT_EQ(describe(*wrapper), std::vector<std::string>{shown}) << (plain ? "plain" : "escaped");
            EXPECT_EQ(wrapper->getParagraph(0)->isDisabled, 0);
        }
    }
    // A length limit counts what shows: an escaped "[" is one character, never cut.
    for (int limit : {1, 3, 4}) {
        makeWrapper();
        wrapper->maxParagraphLength = limit;
        wrapper->addParagraph(Wrapper::escapeMarkup(CString("[[B]xyz")));
        const std::string kept = std::string("[[B]xyz").substr(0, limit);
        EXPECT_EQ(describe(*wrapper),
                  std::vector<std::string>{"p0 @0 0,0 " + std::to_string(10 * limit) + "x17:<r>" + kept})
            << limit;
    }
    EXPECT_EQ(Wrapper::escapeMarkup(CString("no tags")), CString("no tags"));
    // Real tags pass through unchanged, so afterwards they can't be told from escaped ones; only
    // text that went through escapeMarkup is sure to come back as it was.
    EXPECT_EQ(Wrapper::unescapeMarkup(CString("[B][[]B]")), CString("[B][B]"));
}

TEST_F(CTextWrapperTest, ItemEnabled) {
    EXPECT_FALSE(Wrapper::getItemEnabled(Wrapper::SeparatorLine));
    EXPECT_FALSE(Wrapper::getItemEnabled(CString("[N/A]Preset")));
    // Without its closing bracket the prefix is ordinary text, and so is the escaped one below.
    EXPECT_TRUE(Wrapper::getItemEnabled(CString("[N/A")));
    EXPECT_TRUE(Wrapper::getItemEnabled(CString("Preset")));
    EXPECT_TRUE(Wrapper::getItemEnabled(Wrapper::escapeMarkup(CString("[N/A]Preset"))));
    EXPECT_TRUE(Wrapper::getItemEnabled(CString("[IMG=is.button#HR:Action] ")));
    EXPECT_EQ(CString(names::MarkupSeparatorLine), Wrapper::SeparatorLine);
}

} // namespace
} // namespace zek::text_wrapper_test
