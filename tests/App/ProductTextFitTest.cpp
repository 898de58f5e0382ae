// Every text the editor's windows draw fits its cell at the interface scales the scale
// selector offers: captions and button labels with a margin (the on-screen keyboards' too),
// the band and output-gain read-outs with their widest values, a space apart, and their edit
// boxes; group names in the group rows, the routing window and the naming windows, the
// preset managers' names at the lengths they take, the preset list's names beside their
// arrows, and every hint on the status line's one line. The preset name, the instance name and
// the input list mark what is longer than their labels and scroll it as far as the pointer's
// place on them asks.
// Each text's extent, from its font's advances, must lie inside what the view may draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CButton.h"
#include "CSharedBanks.h"
#include "CAudioParamRegistry.h"
#include "CAppData.h"
#include "CCaption.h"
#include "CControlArray.h"
#include "CDynList.h"
#include "Resources/CFontObject.h"
#include "Resources/CImageSetObject.h"
#include "CReadOut.h"
#include "CScrollerBar.h"
#include "CSimpleSlider.h"
#include "CControlSurface.h"
#include "Controls/CRuler.h"
#include "CSelector.h"
#include "CTextEditor.h"
#include "CTextView.h"
#include "CTextViewAutoScroll.h"
#include "CValueList.h"
#include "TextNames.h"
#include "ViewNames.h"
#include "WindowNames.h"
#include "ZekRunLoop.h"
#include "CViewArea.h"
#include "CWindowRenderer.h"
#include "ProductDeclarationsFixture.h"
#include "ProductLayouts.h"
#include "ZekTestEnv.h"

namespace zek::test::product_text_fit_test {
namespace {

class ProductTextFitTest : public ProductDeclarationsTest, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        ProductDeclarationsTest::SetUp();
        ASSERT_EQ(root->setAttribute(CString("VisualScale"), GetParam(), true), 0);
        ASSERT_NO_FATAL_FAILURE(openEditor(connector));
        main = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
        ASSERT_NE(main, nullptr);
    }
    static void layOut(CView* window) {
        ASSERT_EQ(errorLines(window->getViewArea()->updateDelayedOperations()), "");
    }
    // The edit box that owner opened, focused as Tab focuses it.
    static void focusEditBox(CObject* owner, CTextView*& box) {
        CObject* frame = owner->findObject(CString(".temp-editbox"));
        ASSERT_NE(frame, nullptr) << "no edit box";
        box = dynamic_cast<CTextView*>(frame->findObject(CString(".readout")));
        ASSERT_NE(box, nullptr);
        CAttributeMap focus;
        focus[CString("is-tab")].assignBool(true);
        ASSERT_EQ(errorLines(box->onFocus(focus)), "");
    }
    // Types a letter into box; the box takes the text's width in the layout passes that follow.
    static void typeLetter(CTextView* box, CView* window, int letter) {
        CAttributeMap key;
        key[CString("keycode")] = letter;
        ASSERT_EQ(errorLines(box->onKeyPress(key)), "");
        for (int i = 0; i < 3; ++i) {
            layOut(window);
            ASSERT_EQ(errorLines(box->getViewArea()->updateDelayedOperations()), "");
            platform::RunLoop::current()->pump();
        }
    }
    static std::string name(CObject* o) { return o->getFullName().getCStr(); }
    // Opens a window of the main window by its template, and the colour schemes' window
    // ("ui:presets") from the colour editor's title bar; what to release afterwards in made.
    void openWindow(char const* tag, CObject*& made, CView*& window) {
        const bool isColourSchemes = std::string(tag) == "ui:presets";
        ASSERT_EQ(errorLines(main->createChild(made, CString(isColourSchemes ? "ui:uicolor-editor" : tag), CString("w"),
                                               true, nullptr, nullptr)),
                  "");
        window = dynamic_cast<CView*>(made);
        if (!isColourSchemes) return;
        auto* button = dynamic_cast<CView*>(made->findObject(CString(".title-bar.presets-button")));
        ASSERT_NE(button, nullptr);
        const int before = button->getChilds().getCount();
        ASSERT_EQ(errorLines(button->runCommand(CString("mouse-release"), nullptr)), "");
        platform::RunLoop::current()->pump();
        ASSERT_EQ(button->getChilds().getCount(), before + 1);
        window = dynamic_cast<CView*>(button->getChilds()[before].get());
    }

    // A caption's text, placed as the caption places it, lies inside the caption's area and
    // inside what its ancestors let it draw; a button's label keeps a margin of 2 units to the
    // button's edges.
    void expectCaptionFits(CCaption* caption) {
        if (caption->getTitle().isEmpty() || !caption->getViewArea()->getIsCumulativeVisible()) return;
        const double s = GetParam();
        const double w = caption->getDoubleAttribute(CString("compact-width")) * s;
        CRectangle const& area = caption->getViewArea()->getTotalArea();
        CRectangle const& clip = caption->getClipArea();
        const std::string align = caption->getStringAttribute(CString("text-alignment")).getCStr();
        double innerLeft = 0, innerTop = 0, innerRight = 0, innerBottom = 0;
        caption->getViewArea()->getInnerBorder(innerLeft, innerTop, innerRight, innerBottom);
        const double left = align == "center" ? area.x + (area.width - w) / 2
                            : align == "right" ? area.x + area.width - 2 - innerRight - w
                                               : area.x;
        const std::string what = name(caption) + " \"" + caption->getTitle().getCStr() + "\"";
        EXPECT_LE(w, area.width + 0.5) << what << " is wider than its cell (" << w << " > " << area.width << ")";
        EXPECT_GE(left, clip.x - 0.5) << what << " is cut on the left";
        EXPECT_LE(left + w, clip.x + clip.width + 0.5) << what << " is cut on the right";
        if (auto* button = dynamic_cast<CButton*>(caption->getParent())) {
            CRectangle const& b = button->getViewArea()->getTotalArea();
            EXPECT_GE(left - b.x, 2 * s - 0.5) << what << " touches its button's left edge";
            EXPECT_GE(b.x + b.width - (left + w), 2 * s - 0.5) << what << " touches its button's right edge";
        }
    }
    void expectCaptionsFit(CObject* o) {
        if (auto* caption = dynamic_cast<CCaption*>(o)) expectCaptionFits(caption);
        for (auto const& child : o->getChilds())
            expectCaptionsFit(child.get());
    }
    // A read-out's (or a text view's) one line, placed as it places it, lies inside what it may draw.
    void expectReadOutFits(CTextView* readOut, char const* text, CView* window = nullptr) {
        ASSERT_EQ(errorLines(readOut->setAttribute(CString("title"), CString(text), true)), "");
        layOut(window ? window : main);
        CTextEditor* editor = readOut->getEditor();
        ASSERT_NE(editor, nullptr);
        editor->update();
        ASSERT_GE(editor->getParagraphCount(), 1);
        CRectangle const& area = readOut->getViewArea()->getTotalArea();
        CRectangle const& clip = readOut->getClipArea();
        const std::string what = name(readOut) + " \"" + text + "\"";
        for (auto const& node : editor->lineMap) {
            const double left = area.x + node.value->x;
            EXPECT_GE(left, clip.x - 0.5) << what << " is cut on the left";
            EXPECT_LE(left + node.value->width, clip.x + clip.width + 0.5) << what << " is cut on the right";
        }
    }

    // Presses the button at path of the main window (or of window) and gives the list of the
    // popup it opens, laid out.
    void openPopupList(char const* path, CTextView*& list, CView* window = nullptr) {
        auto* button = dynamic_cast<CView*>((window ? window : main)->findObject(CString(path)));
        ASSERT_NE(button, nullptr);
        const int before = button->getChilds().getCount();
        ASSERT_EQ(errorLines(button->runCommand(CString("mouse-press"), nullptr)), "");
        for (int i = 0; i < 3 && button->getChilds().getCount() == before; ++i)
            platform::RunLoop::current()->pump();
        ASSERT_EQ(button->getChilds().getCount(), before + 1);
        auto* popup = dynamic_cast<CView*>(button->getChilds()[before].get());
        ASSERT_NE(popup, nullptr);
        list = dynamic_cast<CTextView*>(popup->findObject(CString(".panel.list")));
        ASSERT_NE(list, nullptr);
        layOut(popup);
    }

    // The rows of a scrolling list in view, each of which must be whole.
    static int wholeRowsShown(CTextView* list) {
        CTextEditor* editor = list->getEditor();
        if (!editor) {
            ADD_FAILURE() << "no editor";
            return 0;
        }
        editor->update();
        CRectangle const& clip = list->getClipArea();
        CRectangle const& area = list->getViewArea()->getTotalArea();
        int rows = 0;
        for (auto const& node : editor->lineMap) {
            CTextWrapper::CLine const& line = *node.value;
            const double top = area.y + line.y;
            if (top + line.height <= clip.y || top >= clip.y + clip.height) continue; // scrolled away
            const std::string what = name(list) + " row " + std::to_string(line.paragraph);
            EXPECT_GE(area.x + line.x, clip.x - 0.5) << what << " loses its start";
            EXPECT_LE(area.x + line.x + line.width, clip.x + clip.width + 0.5) << what << " loses its end";
            EXPECT_GE(top, clip.y - 0.5) << what << " loses its top";
            EXPECT_LE(top + line.height, clip.y + clip.height + 0.5) << what << " loses its bottom";
            ++rows;
        }
        return rows;
    }

    // The window in the window system that shows view (the main window's by default), where the
    // pointer moves.
    platform::HeadlessWindow* windowOf(CView* view = nullptr) const {
        CView* root = view ? view->getRootCView() : main;
        auto* renderer =
            root ? dynamic_cast<CWindowRenderer*>(root->findObject(CString(".window-renderer"))) : nullptr;
        return renderer ? static_cast<platform::HeadlessWindow*>(renderer->getNativeWindow()) : nullptr;
    }
    // The pointer moves to x, y of the window that shows view, in window pixels, and the views
    // hear of it.
    void pointAt(double x, double y, CView* view = nullptr) {
        platform::HeadlessWindow* window = windowOf(view);
        ASSERT_NE(window, nullptr);
        window->moveTo(x, y);
        platform::RunLoop::current()->pump();
    }
    // Time passes in steps of a frame, the timers ticking, until done() holds or that many
    // seconds have passed; whether done() holds.
    bool letTimePassUntil(std::function<bool()> const& done, double seconds) {
        for (double t = 0.0; t < seconds && !done(); t += 0.025) {
            windows.advanceTime(25000000);
            platform::RunLoop::current()->pump();
        }
        return done();
    }
    // An auto-scrolling label whose one line is longer than the label: the line starts at the
    // label's left edge at rest; the pointer resting at each of the points (in the main window's
    // pixels) scrolls its last glyph into view beside the left arrow, inside what the label draws,
    // which keeps the room of each shown arrow; when the pointer leaves, the text glides back to
    // its start.
    void expectScrollsToItsEnd(CTextViewAutoScroll* label, std::vector<CPoint> const& restingPoints) {
        CTextEditor* editor = label->getEditor();
        ASSERT_NE(editor, nullptr);
        editor->update();
        ASSERT_EQ(editor->lineMap.getCount(), 1);
        CTextWrapper::CLine const& line = *editor->lineMap.begin()->value;
        CRectangle const& area = label->getViewArea()->getTotalArea();
        ASSERT_GT(line.width, area.width) << "the text fits; it tests no scrolling";
        auto start = [&] { return area.x + label->getTextOffsetX() + line.x; };
        EXPECT_GE(start(), area.x - 0.5) << "the text loses its start at rest";
        for (CPoint const& at : restingPoints) {
            SCOPED_TRACE("the pointer rests at " + std::to_string(at.x) + ", " + std::to_string(at.y));
            pointAt(area.x + 2, area.y + area.height / 2, label);
            pointAt(at.x, at.y, label);
            const double end = area.x + area.width;
            // What the label draws, in window pixels.
            auto drawn = [&] {
                CViewClipRegion const* region = label->getClipRegion(label->getViewClipRegion());
                return region ? region->requestedRect : CRectangleShort();
            };
            EXPECT_TRUE(letTimePassUntil(
                [&] {
                    const double right = start() + line.width;
                    return std::fabs(right - end) <= 0.5 && right <= drawn().x + drawn().width + 1.0;
                },
                2.0))
                << "the text's end is not drawn in view";
            EXPECT_GT(drawn().x, area.x + 0.5) << "no room is kept for the left arrow";
            EXPECT_TRUE(arrowsFollowThePosition(label));
            // The pointer leaves: the text glides back to its start.
            pointAt(area.x + area.width / 2, area.y + area.height * 8, label);
            EXPECT_TRUE(letTimePassUntil([&] { return !label->getAutoScrollTimer(); }, 3.0)) << "the scrolling does not end";
            EXPECT_NEAR(start(), area.x, 0.5) << "the text does not come back to its start";
        }
    }

    // A label's arrows follow its smoothed position along it, where its line is more than a pixel
    // longer than the label: the left arrow above 0.3, the right one below 0.7. Near either end
    // the text may thus be cut on a side without an arrow.
    static ::testing::AssertionResult arrowsFollowThePosition(CTextViewAutoScroll* label) {
        const double position = label->getScrollPosition(), overflow = label->getOverflow();
        const bool left = position > 0.3 && overflow > 1.0, right = position < 0.7 && overflow > 1.0;
        for (auto [side, isShown] : {std::pair{"left", left}, std::pair{"right", right}}) {
            auto* arrow = dynamic_cast<CView*>(label->findObject(CString((std::string(".auto-scroll-arrow-") + side).c_str())));
            if (!arrow) return ::testing::AssertionFailure() << "no " << side << " arrow";
            if (arrow->isStateActive(CString("show")) != isShown)
                return ::testing::AssertionFailure() << "at " << position << " of the way, " << overflow
                                                     << " pixels over: the " << side << " arrow is "
                                                     << (isShown ? "missing" : "shown");
        }
        return ::testing::AssertionSuccess();
    }
    // The pointer resting at each place along a label longer than its room, given as a fraction
    // of the label's width (the button's arrow beyond it), shifts the text as far as that place
    // asks: the start up to 0.1875 of the width, the end from 0.8125 on, in step between. At
    // every step on the way the arrows follow the position.
    void expectScrollFollowsThePointer(CTextViewAutoScroll* label, std::vector<double> const& places) {
        CRectangle const& area = label->getViewArea()->getTotalArea();
        ASSERT_GT(label->getOverflow(), 1.0) << "the text fits; it tests no scrolling";
        const double middle = area.y + area.height / 2;
        for (double place : places) {
            SCOPED_TRACE("the pointer rests at " + std::to_string(place) + " of the label's width");
            pointAt(area.x + place * area.width, middle, label);
            const double shown = std::clamp(1.6 * place - 0.3, 0.0, 1.0);
            const double expected = -shown * label->getOverflow();
            ::testing::AssertionResult marked = ::testing::AssertionSuccess();
            EXPECT_TRUE(letTimePassUntil(
                [&] {
                    if (marked) marked = arrowsFollowThePosition(label);
                    return std::fabs(label->getTextOffsetX() - expected) <= 0.5;
                },
                4.0))
                << "the text stands at " << label->getTextOffsetX() << ", not at " << expected;
            EXPECT_TRUE(marked);
            EXPECT_TRUE(arrowsFollowThePosition(label)) << "at rest";
        }
        pointAt(area.x + area.width / 2, area.y + area.height * 8, label);
        EXPECT_TRUE(letTimePassUntil([&] { return !label->getAutoScrollTimer(); }, 4.0)) << "the scrolling does not end";
    }

    // The top bar's inputs of the edited group, twelve of them, longer than their room, laid out.
    void showALongInputList(CTextViewAutoScroll*& label) {
        label = dynamic_cast<CTextViewAutoScroll*>(main->findObject(CString(".top-bar.group-label")));
        ASSERT_NE(label, nullptr);
        auto* list = dynamic_cast<CValueList*>(label->findObject(CString(".audio-routing-labels")));
        ASSERT_NE(list, nullptr);
        CStringList names;
        for (char const* input : {"Kick In", "Kick Out", "Snare Top", "Snare Bottom", "Overhead L", "Overhead R",
                                  "Room L", "Room R", "Bass DI", "Bass Amp", "Vocal Main", "Vocal Double"})
            names.add(CString(input));
        ASSERT_EQ(errorLines(list->setValues(names)), "");
        layOut(main);
        ASSERT_GT(label->getOverflow(), 1.0) << "the list fits; it tests no scrolling";
    }

    cptr<CParamInterfaceClientConnectorUni*> connector;
    CView* main = nullptr;
};

TEST_P(ProductTextFitTest, MainWindowTextsFit) {
    layOut(main);
    expectCaptionsFit(main);
    // The widest values of the read-outs: the first and the last band and the output gain.
    std::vector<CReadOut*> readOuts;
    for (char const* ruler : {".curve-editor.curve-surface.ruler-values", ".output-gain.ruler-values"})
        for (auto const& child : main->findObject(CString(ruler))->getChilds())
            if (auto* r = dynamic_cast<CReadOut*>(child.get())) readOuts.push_back(r);
    ASSERT_GE(readOuts.size(), 3u);
    for (CReadOut* r : readOuts)
        for (char const* value : {"-12.0", "12.0", "-10.5"})
            expectReadOutFits(r, value);
    // The instance's name under the wordmark, as users name tracks and buses.
    auto* name = dynamic_cast<CReadOut*>(main->findObject(CString(".top-bar.title.name-row.instance-name")));
    ASSERT_NE(name, nullptr);
    for (char const* value : {"Kick", "Drum bus 2", "Lead vocal 2"})
        expectReadOutFits(name, value);
}

// The band read-outs of 16 bands, each at its widest value, stand apart: between one's last
// glyph and the next one's first lies at least the width of a space, so that "-12.0" and
// "-11.9" read as two numbers.
TEST_P(ProductTextFitTest, NeighbouringBandReadOutsStandApart) {
    std::vector<CReadOut*> readOuts;
    for (auto const& child : main->findObject(CString(".curve-editor.curve-surface.ruler-values"))->getChilds())
        if (auto* r = dynamic_cast<CReadOut*>(child.get())) readOuts.push_back(r);
    ASSERT_EQ(readOuts.size(), 16u);
    for (CReadOut* r : readOuts)
        ASSERT_EQ(errorLines(r->setAttribute(CString("title"), CString("-12.0"), true)), "");
    layOut(main);
    std::vector<std::pair<double, double>> spans; // each text's left and right end
    for (CReadOut* r : readOuts) {
        CTextEditor* editor = r->getEditor();
        ASSERT_NE(editor, nullptr);
        editor->update();
        ASSERT_EQ(editor->lineMap.getCount(), 1);
        CTextWrapper::CLine const& line = *editor->lineMap.begin()->value;
        const double left = r->getViewArea()->getTotalArea().x + line.x;
        spans.emplace_back(left, left + line.width);
    }
    std::sort(spans.begin(), spans.end());
    auto* face = dynamic_cast<CFontObject*>(root->findObject(readOuts.front()->getStringAttribute(CString("font-name"))));
    ASSERT_NE(face, nullptr);
    const double space = face->getFont(CFontObject::Regular)->getAdvance(' ', GetParam());
    ASSERT_GT(space, 1.0);
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_GE(spans[i].first - spans[i - 1].second, space - 0.5) << "read-outs " << i << " and " << i + 1 << " run together";
}

// Typing a value into a band's or the output gain's read-out: the edit box over the read-out
// shows the widest value whole, with room for the caret after it.
TEST_P(ProductTextFitTest, ValueEditBoxesShowTheWidestValueWhole) {
    for (char const* ruler : {".curve-editor.curve-surface.ruler-values", ".output-gain.ruler-values"}) {
        SCOPED_TRACE(ruler);
        CReadOut* readOut = nullptr;
        for (auto const& child : main->findObject(CString(ruler))->getChilds())
            if (!readOut) readOut = dynamic_cast<CReadOut*>(child.get());
        ASSERT_NE(readOut, nullptr);
        ASSERT_EQ(errorLines(readOut->setAttribute(CString("title"), CString("-12.0"), true)), "");
        layOut(main);
        ASSERT_EQ(errorLines(readOut->showEditBox(0, false)), "");
        layOut(main);
        CObject* frame = readOut->findObject(CString(".temp-editbox"));
        ASSERT_NE(frame, nullptr) << "no edit box";
        auto* box = dynamic_cast<CTextView*>(frame->findObject(CString(".readout")));
        ASSERT_NE(box, nullptr);
        layOut(main);
        CTextEditor* editor = box->getEditor();
        editor->update();
        ASSERT_EQ(editor->lineMap.getCount(), 1);
        CTextWrapper::CLine const& line = *editor->lineMap.begin()->value;
        CRectangle const& area = box->getViewArea()->getTotalArea();
        EXPECT_EQ(std::string(editor->getParagraph(0)->text.getCStr()), "-12.0");
        EXPECT_GE(area.x + line.x, area.x - 0.5) << "the value is cut on the left";
        EXPECT_LE(area.x + line.x + line.width + 2.0, area.x + area.width + 0.5) << "no room for the caret after the value";
        readOut->hideEditBox();
        platform::RunLoop::current()->pump();
    }
}

// A change log longer than the list's ten rows scrolls, and its scroll bar takes room beside
// the rows instead of pushing their start out of view; the list shows its ten rows whole,
// not part of an eleventh.
TEST_P(ProductTextFitTest, ChangeLogRowsAreWhole) {
    auto* history = dynamic_cast<CValueList*>(main->findObject(CString(".top-bar.history.history-list")));
    ASSERT_NE(history, nullptr);
    CStringList names;
    names.add(CString("Undo history start"));
    for (int i = 1; i <= 14; ++i)
        names.add(CString("Band ") + CString::itos(i) + " gain");
    ASSERT_EQ(errorLines(history->setValues(names)), "");
    CTextView* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPopupList(".top-bar.history.button-select", list));
    EXPECT_EQ(wholeRowsShown(list), 10);
}

// The preset list that the preset button opens names the banks with an arrow to their presets
// at the right: each name ends before its arrow, with a gap.
TEST_P(ProductTextFitTest, PresetListArrowsStandBesideTheNames) {
    CImage* arrowImage = CImageSetObject::findImage(CString("is.button"), CString("DynListArrow"), false);
    ASSERT_TRUE(arrowImage && arrowImage->getLayerCount() > 0);
    const double s = GetParam();
    const double arrowWidth = arrowImage->getLayer(0)->data.getDrawWidth(s);
    auto* presets = dynamic_cast<CDynList*>(root->findObject(CString("ui.preset-list")));
    ASSERT_NE(presets, nullptr);
    CTextView* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPopupList(".top-bar.presets-button", list));
    CTextEditor* editor = list->getEditor();
    ASSERT_NE(editor, nullptr);
    editor->update();
    CRectangle const& area = list->getViewArea()->getTotalArea();
    const double arrowLeft = area.x + area.width - arrowWidth;
    int arrows = 0;
    for (auto const& node : editor->lineMap) {
        CTextWrapper::CLine const& line = *node.value;
        if (presets->getSubListId(list->getSubListId(), line.paragraph) == -1) continue;
        ++arrows;
        EXPECT_LE(area.x + line.x + line.width, arrowLeft - 2 * s + 0.5) << "row " << line.paragraph << " runs into its arrow";
    }
    EXPECT_GE(arrows, 2) << "no bank with an arrow";
}

// The same at each scale the scale selector offers.
class ProductTextFitOfferedScalesTest : public ProductTextFitTest {};

// The colour editor's list of the theme's colours, longer than its room, shows whole rows
// from its top at rest: no row is cut at the list's bottom, at any scale.
TEST_P(ProductTextFitOfferedScalesTest, ColourListRowsAreWhole) {
    CObject* made = nullptr;
    ASSERT_EQ(errorLines(main->createChild(made, CString("ui:uicolor-editor"), CString("w"), true, nullptr, nullptr)), "");
    auto* window = dynamic_cast<CView*>(made);
    ASSERT_NE(window, nullptr);
    layOut(window);
    auto* list = dynamic_cast<CTextView*>(window->findObject(CString(".color-picker.color-selector.list")));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->getEditor(), nullptr);
    list->getEditor()->update();
    ASSERT_GT(list->getEditor()->getParagraphCount(), 20) << "the list fits; it tests no scrolling";
    EXPECT_GE(wholeRowsShown(list), 12);
    window->release();
}

// The settings window's selectors show every name their lists offer clear of their arrows, a
// margin of 2 units apart ("High contrast" the longest), and What's new its last-check date whole.
TEST_P(ProductTextFitOfferedScalesTest, SelectorNamesAndTheLastCheckDateFit) {
    const double s = GetParam();
    CObject* made = nullptr;
    ASSERT_EQ(errorLines(main->createChild(made, CString("ui:win-settings"), CString("w"), true, nullptr, nullptr)), "");
    auto* window = dynamic_cast<CView*>(made);
    ASSERT_NE(window, nullptr);
    for (char const* path : {".scale-row.scale-selector.button", ".colors-row.uicolor-selector"}) {
        auto* button = dynamic_cast<CView*>(window->findObject(CString(path)));
        ASSERT_NE(button, nullptr) << path;
        auto* label = dynamic_cast<CCaption*>(button->findObject(CString(".label")));
        auto* arrow = dynamic_cast<CView*>(button->findObject(CString(".arrow")));
        ASSERT_TRUE(label && arrow) << path;
        auto* list = dynamic_cast<CDynList*>(button);
        CStringList names;
        if (list) {
            list->getListItems(0, names, false);
        } else {
            auto* titles = dynamic_cast<CValueList*>(button->getParent()->findObject(CString(".ui-scale-titles")));
            ASSERT_NE(titles, nullptr);
            for (CString const& entry : titles->getValues(true)) names.add(entry.substr(0, entry.findChar(';')));
        }
        ASSERT_GE(names.getCount(), 3) << path;
        for (CString const& text : names) {
            if (text == CTextWrapper::SeparatorLine) continue;
            const std::string what = std::string(path) + " \"" + text.getCStr() + "\"";
            ASSERT_EQ(errorLines(button->setAttributeLiteral(CString("title"), text, true)), "") << what;
            layOut(window);
            CRectangle const& area = label->getViewArea()->getTotalArea();
            const double w = label->getDoubleAttribute(CString("compact-width")) * s;
            const double right = area.x + (area.width + w) / 2;
            EXPECT_LE(right, arrow->getViewArea()->getTotalArea().x - 2 * s + 0.5) << what << " touches the arrow";
        }
    }
    window->release();

    // What's new tells when the version was last checked beside its check button: the longest
    // dates fit whole.
    ASSERT_EQ(errorLines(main->createChild(made, CString("ui:win-whatsnew"), CString("n"), true, nullptr, nullptr)), "");
    window = dynamic_cast<CView*>(made);
    ASSERT_NE(window, nullptr);
    auto* date = dynamic_cast<CTextView*>(window->findObject(CString(".check-row.last-check-date")));
    ASSERT_NE(date, nullptr);
    for (char const* text : {"(last checked on Dec 15, 2026)", "(last checked on May 28, 2026)",
                             "(last checked on Mar 30, 2026)", "(last checked on Aug 31, 2026)"})
        expectReadOutFits(date, text, window);
    window->release();
}

// The output gain's ruler labels its scale in tenths of a dB, as the band gain ruler does, and
// its labels show whole at every offered scale, the widest, "-12.0", too.
TEST_P(ProductTextFitOfferedScalesTest, TheOutputRulerShowsItsWidestLabelWhole) {
    layOut(main);
    auto* ruler = dynamic_cast<CRuler*>(main->findObject(CString(".output-gain.ruler-gain")));
    auto* bands = dynamic_cast<CRuler*>(main->findObject(CString(".curve-editor.curve-surface.ruler-gain")));
    ASSERT_TRUE(ruler && bands);
    EXPECT_EQ(ruler->getStringAttribute(CString("label-format")), CString("%.1f"));
    EXPECT_EQ(ruler->getStringAttribute(CString("label-format")),
              bands->getStringAttribute(CString("label-format")));
    CCaption* shown = nullptr;
    int tenths = 0;
    for (int i = 0; i < ruler->getLabelViewCount(); ++i) {
        auto* label = dynamic_cast<CCaption*>(ruler->getLabelView(i));
        ASSERT_NE(label, nullptr);
        if (label->getCumulativeOpacity() < 0.5 || !label->getViewArea()->getIsCumulativeVisible()) continue;
        shown = label;
        if (label->getTitle().findChar('.') >= 0) ++tenths;
        expectCaptionFits(label);
    }
    ASSERT_NE(shown, nullptr) << "no label shown";
    EXPECT_GT(tenths, 2) << "the labels show no tenths";
    ASSERT_EQ(errorLines(shown->setAttribute(CString("title"), CString("-12.0"), true)), "");
    expectCaptionFits(shown);
}

// The gain scales' labels end their gap before the surface they rule, the ruler's label shift and
// not a border of the label's own making it: the labels take from their ruler only what a ruler
// passes to them.
TEST_P(ProductTextFitOfferedScalesTest, GainScaleLabelsEndTheirGapBeforeTheSurface) {
    layOut(main);
    struct Case {
        char const* ruler;
        double gap; // units between the text's right end and the ruled surface
    };
    for (Case const& c : {Case{".output-gain.ruler-gain", 6}, Case{".curve-editor.curve-surface.ruler-gain", 11}}) {
        SCOPED_TRACE(c.ruler);
        auto* ruler = dynamic_cast<CRuler*>(main->findObject(CString(c.ruler)));
        ASSERT_NE(ruler, nullptr);
        auto* ruled = dynamic_cast<CView*>(ruler->findObject(ruler->getStringAttribute(CString("ruled-view"))));
        ASSERT_NE(ruled, nullptr);
        const double edge = ruled->getViewArea()->getTotalArea().x;
        int shown = 0;
        for (int i = 0; i < ruler->getLabelViewCount(); ++i) {
            CView* label = ruler->getLabelView(i);
            if (label->getCumulativeOpacity() < 0.5 || !label->getViewArea()->getIsCumulativeVisible()) continue;
            ++shown;
            double innerLeft = 0, innerTop = 0, innerRight = 0, innerBottom = 0;
            label->getViewArea()->getInnerBorder(innerLeft, innerTop, innerRight, innerBottom);
            EXPECT_EQ(innerRight, 0.0);
            CRectangle const& box = label->getViewArea()->getTotalArea();
            const double end = box.x + box.width - 2 - innerRight;
            EXPECT_NEAR(edge - end, c.gap * GetParam() + 2, 1.5) << i;
        }
        EXPECT_GT(shown, 3);
    }
}

// No control of the main window lies over a ruler's label: the text of every shown label,
// where its alignment puts it, the label's height high, is free of every button, read-out,
// slider and surface that is not the label itself, at every offered scale (the curve buttons
// beside the band read-outs against the gain scale's lowest label, for one).
TEST_P(ProductTextFitOfferedScalesTest, NoControlCoversARulerLabel) {
    layOut(main);
    std::vector<CView*> controls;
    std::vector<CRuler*> rulers;
    std::function<void(CObject*)> collect = [&](CObject* o) {
        auto* v = dynamic_cast<CView*>(o);
        if (v && v != main && v->getBoolAttribute(CString("is-root-view"))) return;
        if (auto* ruler = dynamic_cast<CRuler*>(o)) {
            rulers.push_back(ruler);
            return; // its labels are what is measured
        }
        if (v && v->getViewArea()->getIsCumulativeVisible() && v->getCumulativeOpacity() > 0.5 && !v->getIsClickThrough() &&
            !v->getIsDecorative() &&
            (dynamic_cast<CButton*>(v) || dynamic_cast<CReadOut*>(v) || dynamic_cast<CSimpleSlider*>(v) ||
             dynamic_cast<CScrollerBar*>(v) || dynamic_cast<CSelector*>(v)))
            controls.push_back(v);
        for (auto const& child : o->getChilds())
            collect(child.get());
    };
    collect(main);
    ASSERT_GE(rulers.size(), 4u);
    ASSERT_GE(controls.size(), 20u);
    int labels = 0;
    for (CRuler* ruler : rulers)
        for (int i = 0; i < ruler->getLabelViewCount(); ++i) {
            CView* label = ruler->getLabelView(i);
            if (label->getCumulativeOpacity() < 0.5 || !label->getViewArea()->getIsCumulativeVisible()) continue;
            CRectangle const& box = label->getViewArea()->getTotalArea();
            CRectangle const& clip = label->getClipArea();
            double left = box.x, width = box.width;
            std::string title;
            if (auto* caption = dynamic_cast<CCaption*>(label)) {
                title = caption->getTitle().getCStr();
                width = caption->getDoubleAttribute(CString("compact-width")) * GetParam();
                double innerLeft = 0, innerTop = 0, innerRight = 0, innerBottom = 0;
                label->getViewArea()->getInnerBorder(innerLeft, innerTop, innerRight, innerBottom);
                const std::string align = label->getStringAttribute(CString("text-alignment")).getCStr();
                left = align == "center" ? box.x + (box.width - width) / 2
                       : align == "right" ? box.x + box.width - 2 - innerRight - width
                                          : box.x + innerLeft;
            } else if (auto* text = dynamic_cast<CTextView*>(label)) {
                title = text->getStringAttribute(CString("title")).getCStr();
                CTextEditor* editor = text->getEditor();
                editor->update();
                if (editor->lineMap.getCount() == 0) continue;
                CTextWrapper::CLine const& line = *editor->lineMap.begin()->value;
                left = box.x + line.x;
                width = line.width;
            }
            if (title.empty()) continue;
            // What of the text is drawn: inside the label's clip.
            const double x0 = std::max(left, clip.x), x1 = std::min(left + width, clip.x + clip.width);
            const double y0 = std::max(box.y, clip.y), y1 = std::min(box.y + box.height, clip.y + clip.height);
            if (x1 - x0 < 1 || y1 - y0 < 1) continue;
            ++labels;
            for (CView* control : controls) {
                if (control == label) continue;
                CRectangle const& c = control->getViewArea()->getClipArea();
                const double ox = std::min(x1, c.x + c.width) - std::max(x0, c.x);
                const double oy = std::min(y1, c.y + c.height) - std::max(y0, c.y);
                EXPECT_FALSE(ox > 0.5 && oy > 0.5)
                    << name(control) << " lies over " << name(label) << " \"" << title << "\" (" << ox << " x " << oy << " pixels)";
            }
        }
    EXPECT_GT(labels, 30);
}

// The top bar's list of the edited group's inputs, longer than its room, scrolls under the
// pointer: resting on its right end or on its right arrow shows its end.
TEST_P(ProductTextFitTest, ALongInputListScrollsInItsLabel) {
    auto* label = dynamic_cast<CTextViewAutoScroll*>(main->findObject(CString(".top-bar.group-label")));
    ASSERT_NE(label, nullptr);
    auto* list = dynamic_cast<CValueList*>(label->findObject(CString(".audio-routing-labels")));
    ASSERT_NE(list, nullptr);
    CStringList names;
    for (char const* input : {"Kick In", "Kick Out", "Snare Top", "Snare Bottom", "Overhead L", "Overhead R"})
        names.add(CString(input));
    ASSERT_EQ(errorLines(list->setValues(names)), "");
    layOut(main);
    CRectangle const& area = label->getViewArea()->getTotalArea();
    const double s = GetParam(), middle = area.y + area.height / 2;
    expectScrollsToItsEnd(label, {CPoint(area.x + area.width - 1, middle), CPoint(area.x + area.width - 6 * s, middle)});
}

// Coming back onto the top bar's inputs while they glide back to their start keeps the stop that
// leaving asked for: with the pointer on their left edge they come back to their start and the
// scrolling ends; the pointer then on their right end leaves them at their start.
TEST_P(ProductTextFitTest, ComingBackWhileTheInputsGlideBackKeepsTheStop) {
    CTextViewAutoScroll* label = nullptr;
    ASSERT_NO_FATAL_FAILURE(showALongInputList(label));
    CRectangle const& area = label->getViewArea()->getTotalArea();
    const double middle = area.y + area.height / 2, end = -label->getOverflow();
    pointAt(area.x + area.width - 1, middle);
    ASSERT_TRUE(letTimePassUntil([&] { return std::fabs(label->getTextOffsetX() - end) <= 0.5; }, 4.0))
        << "the list did not scroll to its end";
    pointAt(area.x + area.width / 2, area.y + area.height * 8);
    ASSERT_TRUE(letTimePassUntil([&] { return label->getTextOffsetX() > end / 2; }, 4.0)) << "the list did not glide back";
    ASSERT_NE(label->getAutoScrollTimer(), nullptr);
    pointAt(area.x, middle);
    EXPECT_TRUE(letTimePassUntil([&] { return !label->getAutoScrollTimer(); }, 4.0)) << "the stop was forgotten";
    EXPECT_EQ(label->getTextOffsetX(), 0.0);
    pointAt(area.x + area.width - 1, middle);
    letTimePassUntil([] { return false; }, 1.0);
    EXPECT_EQ(label->getTextOffsetX(), 0.0) << "the list scrolled after the stop";
}

// The preset button's label shows the instance's preset name in all the room up to its arrow:
// whole when it fits, also after a longer one; a longer one (the longer factory names, a user's at
// the length names may have) from its start, cut where the room ends, the pointer on it or not.
TEST_P(ProductTextFitTest, ThePresetButtonShowsTheNameUpToItsArrow) {
    auto* button = dynamic_cast<CView*>(main->findObject(CString(".top-bar.presets-button")));
    ASSERT_NE(button, nullptr);
    auto* label = dynamic_cast<CReadOut*>(button->findObject(CString(".label")));
    ASSERT_NE(label, nullptr);
    auto* arrow = dynamic_cast<CView*>(button->findObject(CString(".arrow")));
    ASSERT_NE(arrow, nullptr);
    int cut = 0;
    for (char const* preset : {"Default", "Presence", "My {Default}", "Mids Boost", "Lo-Fi", "Brighter and Bassy",
                               "Side Bass Removal", "Ultra Bass Boost", "Vocal Chain Mastering Bus 02",
                               "WIDE STEREO MASTERING BUS 02", "Presence"}) {
        SCOPED_TRACE(preset);
        ASSERT_EQ(errorLines(label->setAttributeLiteral(CString("title"), CString(preset), true)), "");
        layOut(main);
        EXPECT_EQ(std::string(label->getStringAttribute(CString("title")).getCStr()), preset);
        CTextEditor* editor = label->getEditor();
        ASSERT_NE(editor, nullptr);
        editor->update();
        ASSERT_EQ(editor->lineMap.getCount(), 1);
        CTextWrapper::CLine const& line = *editor->lineMap.begin()->value;
        CRectangle const& area = label->getViewArea()->getTotalArea();
        CRectangle const& clip = label->getClipArea();
        EXPECT_NEAR(area.x + area.width, arrow->getViewArea()->getTotalArea().x, 0.5) << "the name has not the room up to the arrow";
        EXPECT_LE(clip.x + clip.width, area.x + area.width + 0.5) << "the name runs under the arrow";
        EXPECT_EQ(label->getTextOffsetX(), 0.0);
        EXPECT_GE(area.x + line.x, clip.x - 0.5) << "the name loses its start";
        if (area.x + line.x + line.width <= area.x + area.width + 0.5) {
            expectReadOutFits(label, preset);
            continue;
        }
        ++cut;
        pointAt(area.x + area.width - 2, area.y + area.height / 2);
        EXPECT_EQ(label->getTextOffsetX(), 0.0) << "the name moved under the pointer";
        EXPECT_GE(area.x + line.x, label->getClipArea().x - 0.5) << "the name moved under the pointer";
        pointAt(area.x + area.width / 2, area.y + area.height * 8);
    }
    EXPECT_GE(cut, 2) << "no name is longer than the room; the test tests no cut";
}

// The top bar's inputs, longer than their room, follow the pointer's place along them: resting on
// the left part shows the start, from 13/16 of the width on the end, in step between. The arrows
// follow the position, at rest and while it scrolls.
TEST_P(ProductTextFitTest, ALongInputListScrollsAsFarAsThePointersPlaceAsks) {
    CTextViewAutoScroll* label = nullptr;
    ASSERT_NO_FATAL_FAILURE(showALongInputList(label));
    expectScrollFollowsThePointer(label, {0.05, 0.15, 0.25, 0.5, 0.7, 0.75, 0.85, 0.99});
}

// The instance's name shows whole in its row when it fits, also after a longer one, and from its
// start, cut at the row's edge, when it does not, at the 18 characters its box takes.
TEST_P(ProductTextFitTest, TheInstanceNameShowsWholeOrCutAtItsRow) {
    auto* name = dynamic_cast<CReadOut*>(main->findObject(CString(".top-bar.title.name-row.instance-name")));
    ASSERT_NE(name, nullptr);
    CRectangle const& row = dynamic_cast<CView*>(name->getParent())->getViewArea()->getTotalArea();
    for (char const* value : {"Kick", "Drum bus 2", "My {Lead} Vox WWWW", "WWWWWWWWWWWWWWWWWW", "Lead vocal 2"}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(errorLines(name->setAttributeLiteral(CString("title"), CString(value), true)), "");
        layOut(main);
        CTextEditor* editor = name->getEditor();
        editor->update();
        ASSERT_EQ(editor->lineMap.getCount(), 1);
        CTextWrapper::CLine const& line = *editor->lineMap.begin()->value;
        CRectangle const& area = name->getViewArea()->getTotalArea();
        CRectangle const& clip = name->getClipArea();
        EXPECT_EQ(name->getTextOffsetX(), 0.0);
        EXPECT_GE(area.x + line.x, clip.x - 0.5) << "the name loses its start";
        EXPECT_LE(clip.x + clip.width, row.x + row.width + 0.5) << "the name runs past its row";
        if (area.x + line.x + line.width <= row.x + row.width) expectReadOutFits(name, value);
    }
}

// Group names as the group rows and the routing window meet them: the default digits of all
// eight groups, a host's names, and names typed into the group-name window (at most 7
// characters), eight of them too, the widest letters among them.
static std::vector<std::vector<char const*>> longGroupNames() {
    return {{"1", "2", "3", "4", "5", "6", "7", "8"},
            {"STEREO"},
            {"STEREO", "G-2", "G-3", "G-4"},
            {"ALL CH"},
            {"BACKING", "OVERALL"},
            {"Mid", "Side"},
            {"Drums", "Vocals", "Bass"},
            {"Backing", "Overall"},
            {"Kick In", "Snare T", "Hi-Hats", "Toms Lo", "OH Wide", "Room Mc", "Bass DI", "Vocal M"},
            {"MULTI", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"},
            {"Group 1", "Group 2", "Group 3", "Group 4", "Group 5", "Group 6", "Group 7", "Group 8"},
            {"WWWWWWW", "MMMMMMM", "WWWWWWW", "MMMMMMM", "WWWWWWW", "MMMMMMM", "WWWWWWW", "MMMMMMM"}};
}

static CStringList entries(std::vector<char const*> const& names) {
    CStringList list;
    for (size_t i = 0; i < names.size(); ++i)
        list.add(CString(names[i]) + ";" + CString::itos(int(i) + 1));
    return list;
}

// Both group rows of the top bar show every name whole, as it was given, with the buttons'
// margin, the buttons side by side without overlapping, on their line below the bar's buttons:
// eight names of seven letters read apart. A host's names longer than that keep every button in
// view, cut by their buttons' edges. The edited group's inputs ("L, R") stay in view. The buttons
// have no hint of their own.
TEST_P(ProductTextFitTest, GroupRowsShowWholeNames) {
    std::vector<std::vector<char const*>> named = longGroupNames();
    const size_t hostsLongNames = named.size();
    named.push_back({"Surround Left", "Surround Right", "Surround Centre", "Surround LFE", "Surround Back L",
                     "Surround Back R", "Surround Top L", "Surround Top R"});
    auto* list = dynamic_cast<CValueList*>(root->findObject(CString("ui.group-selector.active-groups-list")));
    ASSERT_NE(list, nullptr);
    auto* bar = dynamic_cast<CView*>(main->findObject(CString(".top-bar")));
    ASSERT_NE(bar, nullptr);
    auto* inputs = dynamic_cast<CTextView*>(bar->findObject(CString(".group-label")));
    ASSERT_NE(inputs, nullptr);
    auto* inputNames = dynamic_cast<CValueList*>(inputs->findObject(CString(".audio-routing-labels")));
    ASSERT_NE(inputNames, nullptr);
    CStringList stereo;
    stereo.add(CString("L"));
    stereo.add(CString("R"));
    ASSERT_EQ(errorLines(inputNames->setValues(stereo)), "");
    auto overlaps = [](CRectangle const& a, CRectangle const& b) {
        return a.x < b.x + b.width - 0.5 && b.x < a.x + a.width - 0.5 && a.y < b.y + b.height - 0.5 &&
               b.y < a.y + a.height - 0.5;
    };
    for (size_t set = 0; set < named.size(); ++set) {
        std::vector<char const*> const& names = named[set];
        const bool isWhole = set < hostsLongNames;
        SCOPED_TRACE(names.front());
        ASSERT_EQ(errorLines(list->setValues(entries(names))), "");
        platform::RunLoop::current()->pump(); // the replaced buttons leave through the bridge
        layOut(main);
        CRectangle const& barArea = bar->getViewArea()->getTotalArea();
        for (char const* row : {".groups.edit-group", ".groups.underlay-group"}) {
            auto* selector = dynamic_cast<CSelector*>(bar->findObject(CString(row)));
            ASSERT_NE(selector, nullptr);
            ASSERT_EQ(selector->getButtonCount(), int(names.size())) << row;
            std::set<std::string> readings;
            for (int i = 0; i < selector->getButtonCount(); ++i) {
                auto* button = dynamic_cast<CView*>(selector->getButton(i));
                ASSERT_NE(button, nullptr);
                auto* label = dynamic_cast<CCaption*>(button->findObject(CString(".label")));
                ASSERT_NE(label, nullptr);
                // The name as it was given, not a part of it.
                EXPECT_EQ(std::string(label->getTitle().getCStr()), names[size_t(i)]) << name(label);
                if (isWhole) expectCaptionFits(label);
                readings.insert(label->getTitle().getCStr());
                EXPECT_EQ(std::string(button->getStringAttribute(CString("hint")).getCStr()), "")
                    << name(button) << " has a hint of its own";
                // Nothing of a button reaches beyond it, where it would mark its neighbours' corners:
                // the buttons touch, and cast no shadow.
                CRectangle const& b = button->getViewArea()->getTotalArea();
                for (auto const& child : button->getChilds())
                    EXPECT_NE(std::string(child->getTag().getCStr()), "ui:shadow") << name(child.get()) << " falls on the neighbours";
                // In view: inside its row, and the row inside the bar.
                CRectangle const& r = selector->getViewArea()->getTotalArea();
                EXPECT_TRUE(b.x >= r.x - 0.5 && b.x + b.width <= r.x + r.width + 0.5)
                    << name(button) << " lies outside its row (" << b.x << " to " << b.x + b.width
                    << ", the row " << r.x << " to " << r.x + r.width << ")";
                EXPECT_TRUE(b.x >= barArea.x - 0.5 && b.x + b.width <= barArea.x + barArea.width + 0.5 &&
                            b.y >= barArea.y - 0.5 && b.y + b.height <= barArea.y + barArea.height + 0.5)
                    << name(button) << " lies outside the top bar";
                if (i > 0) {
                    CRectangle const& before = dynamic_cast<CView*>(selector->getButton(i - 1))->getViewArea()->getTotalArea();
                    EXPECT_LE(before.x + before.width, b.x + 0.5) << name(button) << " overlaps the button before it";
                }
            }
            if (isWhole) {
                std::set<std::string> given(names.begin(), names.end());
                EXPECT_EQ(readings.size(), given.size()) << row << ": two groups look alike";
            }
        }
        // The rows' line covers none of the bar's other controls.
        CRectangle const& rows = dynamic_cast<CView*>(bar->findObject(CString(".groups")))->getViewArea()->getTotalArea();
        for (auto const& child : bar->getChilds()) {
            auto* other = dynamic_cast<CView*>(child.get());
            if (!other || std::string(child->getName().getCStr()) == "groups" ||
                other->getStringAttribute(CString("placement")) == CString("overlay") ||
                !other->getViewArea()->getIsCumulativeVisible())
                continue;
            EXPECT_FALSE(overlaps(rows, other->getViewArea()->getTotalArea())) << "the group rows cover " << name(other);
        }
        // The edited group's inputs keep their room, whole.
        CTextEditor* editor = inputs->getEditor();
        ASSERT_NE(editor, nullptr);
        editor->update();
        ASSERT_EQ(editor->lineMap.getCount(), 1);
        EXPECT_LE(editor->lineMap.begin()->value->width, inputs->getViewArea()->getTotalArea().width + 0.5)
            << "the edited group's inputs are out of view";
    }
}

// The routing window for the host layouts users meet (mono, stereo, 5.1 and eight channels, and
// eight inputs named as users name them): a row per input and per output, and one per processing
// channel, titled by its letter, with its group and pair buttons;
// every text whole, the rows' titles too.
TEST_P(ProductTextFitTest, RoutingWindowShowsEveryChannelWhole) {
    const ChannelLayout named{"eight named inputs",
                              {"Kick In", "Snare T", "Hi-Hats", "Toms Lo", "OH Wide", "Room Mc", "Bass DI", "Vocal M"}};
    for (ChannelLayout const* layout : {&MonoLayout, &StereoLayout, &SurroundLayout, &EightLayout, &named}) {
        SCOPED_TRACE(layout->name);
        LayoutInstance instance(root, *layout);
        ASSERT_TRUE(instance.isReady());
        settleAnswers(connector);
        CObject* made = nullptr;
        ASSERT_EQ(errorLines(main->createChild(made, CString("ui:win-routing"), CString("w"), true, nullptr, nullptr)), "");
        auto* window = dynamic_cast<CView*>(made);
        ASSERT_NE(window, nullptr);
        layOut(window);
        auto rows = [&](char const* path) {
            auto* array = dynamic_cast<CControlArray*>(window->findObject(CString(".c.") + path));
            return array ? array->getObjectCount() : -1;
        };
        const int inputs = int(layout->inputs.size());
        for (char const* path : {"inputs.names", "inputs.routing", "outputs.names", "outputs.routing"})
            EXPECT_EQ(rows(path), inputs) << path;
        for (char const* path : {"channels.titles", "channels.grouping", "channels.pairs"})
            EXPECT_EQ(rows(path), LayoutInstance::Channels) << path;
        CObject* last = window->findObject(CString(".c.channels.titles.object") + CString::itos(inputs - 1) + ".label");
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(std::string(last->getStringAttribute(CString("title")).getCStr()),
                  std::string(1, char('C' + inputs - 1)));
        expectCaptionsFit(window);
        window->release();
        platform::RunLoop::current()->pump();
    }
}

// A channel's title is its letter, whatever feeds it (several inputs, one of seven wide letters),
// and shows whole.
TEST_P(ProductTextFitTest, RoutingTitlesAreTheChannelsLetterAndShowWhole) {
    // The layouts stand apart from the table: GCC 12 at -O3 takes the vectors of layouts built
    // inside an array for uninitialized when it destroys them.
    static const ChannelLayout WideName{"a wide name", {"WWWWWWW", "R"}};
    static const ChannelLayout NamedDrums{"named drums", {"Kick In", "Snare T", "Hi-Hats"}};
    struct Case {
        char const* what;
        ChannelLayout const* layout;
        std::vector<double> routing; // the channel each input feeds, from 1
    } const cases[] = {
        {"four inputs", &EightLayout, {1, 1, 1, 1, 5, 6, 7, 8}},
        {"five inputs", &EightLayout, {1, 1, 1, 1, 1, 6, 7, 8}},
        {"a wide name", &WideName, {1, 2}},
        {"named drums", &NamedDrums, {1, 1, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutInstance instance(root, *c.layout);
        ASSERT_TRUE(instance.isReady());
        writeElements(instance.param("in-routing"), c.routing);
        settleAnswers(connector);
        CObject* made = nullptr;
        CView* window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWindow("ui:win-routing", made, window));
        ASSERT_NE(window, nullptr);
        layOut(window);
        auto* title = dynamic_cast<CCaption*>(window->findObject(CString(".c.channels.titles.object0.label")));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(std::string(title->getTitle().getCStr()), "C");
        expectCaptionFits(title);
        window->release();
        platform::RunLoop::current()->pump();
    }
}

// The routing window's group buttons show the groups' names whole, up to seven letters of any
// width: each channel in a group of its own, named as the group rows meet names.
TEST_P(ProductTextFitTest, RoutingWindowShowsWholeGroupNames) {
    LayoutInstance instance(root, StereoLayout);
    ASSERT_TRUE(instance.isReady());
    writeElements(instance.param("grouping"), {0, 1, 2, 3, 4, 5, 6, 7});
    settleAnswers(connector);
    CObject* made = nullptr;
    ASSERT_EQ(errorLines(main->createChild(made, CString("ui:win-routing"), CString("w"), true, nullptr, nullptr)), "");
    auto* window = dynamic_cast<CView*>(made);
    ASSERT_NE(window, nullptr);
    auto* list = dynamic_cast<CValueList*>(window->findObject(CString(".audio-groups-list")));
    ASSERT_NE(list, nullptr);
    auto* groups = dynamic_cast<CControlArray*>(window->findObject(CString(".c.channels.grouping")));
    ASSERT_NE(groups, nullptr);
    for (auto const& given : longGroupNames()) {
        std::vector<char const*> names(given);
        for (char const* digit : {"2", "3", "4", "5", "6", "7", "8"})
            if (names.size() < 8) names.push_back(digit);
        SCOPED_TRACE(names.front());
        CStringList values;
        for (char const* name : names)
            values.add(CString(name));
        ASSERT_EQ(errorLines(list->setValues(values)), "");
        platform::RunLoop::current()->pump();
        layOut(window);
        ASSERT_EQ(groups->getObjectCount(), 8);
        for (int i = 0; i < 8; ++i) {
            auto* label = dynamic_cast<CCaption*>(groups->getObject(i)->findObject(CString(".button.label")));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(std::string(label->getTitle().getCStr()), names[size_t(i)]);
            expectCaptionFits(label);
        }
    }
    window->release();
}

// The preset managers' lists, the colour schemes' too, take names as long as names may be (15
// characters for a bank, 28 for a preset) and show them whole, capitals too; a longer name, as
// an old file may hold, shows its first characters only.
TEST_P(ProductTextFitTest, PresetManagerListsShowNamesOfTheLongestLengthWhole) {
    struct Case {
        char const* window;
        char const* list;
        char const* values;
        int limit;
        std::vector<char const*> names;
    };
    const std::vector<Case> cases = {
        {"ui:win-preset-manager", ".c.banks.frame.list", ".bank-values", 15,
         {"Session Bank", "Factory ROM", "Vocal Chain Mas", "MASTERING CHAIN", "Vocal Chain Mastering Bank",
          "WWWWWWWWWWWWWWW", "MMMMMMMMMMMMMMM"}},
        {"ui:win-preset-manager", ".c.presets.frame.list", ".preset-values", 28,
         {"Default", "Side Bass Removal", "Vocal Chain Mastering Bus 02", "WIDE STEREO MASTERING BUS 02",
          "Vocal Chain Mastering Bus 02 (copy)", "WWWWWWWWWWWWWWWWWWWWWWWWWWWW", "MMMMMMMMMMMMMMMMMMMMMMMMMMMM"}},
        {"ui:win-preset-manager-routing", ".c.presets.frame.list", ".preset-values", 28,
         {"Stereo", "Mid/Side", "Drums Overheads Wide Pair 02", "SURROUND 5.1 TO STEREO FOLD 2",
          "WWWWWWWWWWWWWWWWWWWWWWWWWWWW"}},
        {"ui:presets", ".c.presets.frame.list", ".c.presets.frame.list.values", 28,
         {"Dark", "Stage Night Blue Contrast 02", "HIGH CONTRAST AMBER ON BLACK", "Stage Night Blue Contrast 02 (old)",
          "WWWWWWWWWWWWWWWWWWWWWWWWWWWW"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.window) + c.list);
        CObject* made = nullptr;
        CView* window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWindow(c.window, made, window));
        ASSERT_NE(window, nullptr);
        auto* list = dynamic_cast<CTextView*>(window->findObject(CString(c.list)));
        auto* values = dynamic_cast<CValueList*>(window->findObject(CString(c.values)));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(list->getIntAttribute(CString("max-paragraph-length")), c.limit);
        CStringList names;
        for (char const* name : c.names)
            names.add(CString(name));
        ASSERT_EQ(errorLines(values->setValues(names)), "");
        layOut(window);
        // Each row, scrolled into view, is whole (and so is every row in view beside it).
        CTextEditor* editor = list->getEditor();
        auto expectEachRowWhole = [&] {
            for (int i = 0; i < int(c.names.size()); ++i) {
                editor->selectParagraph(i);
                // From the top: the first row is in view there, and the others are scrolled to.
                ASSERT_EQ(errorLines(list->setAttribute(CString("offset-y"), 0.0, true)), "");
                ASSERT_EQ(errorLines(list->scrollToSelectedParagraph()), "");
                layOut(window);
                editor->update();
                CRectangle const& clip = list->getClipArea();
                CRectangle const& area = list->getViewArea()->getTotalArea();
                ASSERT_EQ(editor->getParagraph(i)->lines.getCount(), 1);
                CTextWrapper::CLine const& line = editor->getParagraph(i)->lines[0];
                const std::string what = "row " + std::to_string(i) + " \"" + c.names[size_t(i)] + "\"";
                EXPECT_GE(area.y + line.y, clip.y - 0.5) << what << " is not in view";
                EXPECT_LE(area.y + line.y + line.height, clip.y + clip.height + 0.5) << what << " is not in view";
                EXPECT_GE(area.x + line.x, clip.x - 0.5) << what << " loses its start";
                EXPECT_LE(area.x + line.x + line.width, clip.x + clip.width + 0.5) << what << " loses its end";
            }
        };
        expectEachRowWhole();
        for (int i = 0; i < int(c.names.size()); ++i) {
            const std::string name = c.names[size_t(i)];
            EXPECT_EQ(std::string(editor->getParagraph(i)->text.getCStr()), name.substr(0, size_t(c.limit)));
        }
        // The current preset's row carries the active mark before its name: it fits as well, the
        // longest of the widest letters too.
        for (int active : {int(c.names.size()) - 2, int(c.names.size()) - 1}) {
            editor->setActiveParagraph(active);
            layOut(window);
            expectEachRowWhole();
        }
        made->release();
        platform::RunLoop::current()->pump();
    }
}

// Renaming a bank, a preset or a colour scheme with the widest letters, one key at a time up to
// the length the list takes and one more: the edit box keeps the caret and the letter before it in
// view after every key.
TEST_P(ProductTextFitOfferedScalesTest, RenameBoxesKeepTheCaretInView) {
    const double s = GetParam();
    struct Case {
        char const* window;
        char const* list;
        int letters;
    };
    for (Case const& c : {Case{"ui:win-preset-manager", ".c.banks.frame.list", 16},
                          Case{"ui:win-preset-manager", ".c.presets.frame.list", 29}, Case{"ui:presets", ".c.presets.frame.list", 29}}) {
        SCOPED_TRACE(std::string(c.window) + c.list);
        CObject* made = nullptr;
        CView* window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWindow(c.window, made, window));
        ASSERT_NE(window, nullptr);
        auto* list = dynamic_cast<CTextView*>(window->findObject(CString(c.list)));
        ASSERT_NE(list, nullptr);
        if (list->getIsNoItems()) {
            CStringList names;
            names.add(CString("Mine"));
            ASSERT_EQ(errorLines(list->getValueList()->setValues(names)), "");
        }
        layOut(window);
        list->getEditor()->selectParagraph(0);
        ASSERT_EQ(errorLines(list->showEditBox(0, false)), "");
        layOut(window);
        CTextView* box = nullptr;
        ASSERT_NO_FATAL_FAILURE(focusEditBox(list, box));
        const int limit = list->getIntAttribute(CString("max-paragraph-length"));
        for (int typed = 1; typed <= c.letters; ++typed) {
            ASSERT_NO_FATAL_FAILURE(typeLetter(box, window, 'W'));
            CTextEditor* editor = box->getEditor();
            editor->update();
            const std::string text = editor->getParagraph(0)->text.getCStr();
            EXPECT_EQ(text, std::string(size_t(limit > 0 ? std::min(typed, limit) : typed), 'W'));
            CRectangle const& area = box->getViewArea()->getTotalArea();
            CRectangle const& clip = box->getClipArea();
            const double caret = area.x + box->getTextOffsetX() + editor->cursor.x;
            EXPECT_GE(caret, clip.x - 0.5) << typed << " letters: the caret is left of the box";
            EXPECT_LE(caret + 2.0, clip.x + clip.width + 0.5) << typed << " letters: the caret is right of the box";
            const double letter = editor->getParagraph(0)->lines[0].width / std::max(1, int(text.size()));
            EXPECT_GE(caret - letter, clip.x - 0.5 * s) << typed << " letters: the last letter typed is cut";
        }
        ASSERT_EQ(errorLines(box->onBlur()), "");
        made->release();
        platform::RunLoop::current()->pump();
    }
}

// The instance's name, typed into its box in the top bar up to the 18 letters its read-out
// takes, widest letters and all: the box takes all 18 and keeps the caret in view; the read-out
// then shows the name from its start, cut where its room ends.
TEST_P(ProductTextFitOfferedScalesTest, TheInstanceNameTakesItsEighteenLetters) {
    auto* name = dynamic_cast<CReadOut*>(main->findObject(CString(".top-bar.title.name-row.instance-name")));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getIntAttribute(CString("max-paragraph-length")), 18);
    layOut(main);
    ASSERT_EQ(errorLines(name->showEditBox(0, false)), "");
    layOut(main);
    CTextView* box = nullptr;
    ASSERT_NO_FATAL_FAILURE(focusEditBox(name, box));
    for (int typed = 1; typed <= 20; ++typed) {
        ASSERT_NO_FATAL_FAILURE(typeLetter(box, main, 'W'));
        CTextEditor* editor = box->getEditor();
        editor->update();
        EXPECT_EQ(std::string(editor->getParagraph(0)->text.getCStr()), std::string(size_t(std::min(typed, 18)), 'W'));
        CRectangle const& area = box->getViewArea()->getTotalArea();
        CRectangle const& clip = box->getClipArea();
        const double caret = area.x + box->getTextOffsetX() + editor->cursor.x;
        EXPECT_GE(caret, clip.x - 0.5) << typed << " letters: the caret is left of the box";
        EXPECT_LE(caret + 2.0, clip.x + clip.width + 0.5) << typed << " letters: the caret is right of the box";
    }
    // Return keeps the 18 letters, and the top bar shows them.
    ASSERT_EQ(errorLines(box->onBlur()), "");
    settleAnswers(connector);
    layOut(main);
    EXPECT_EQ(std::string(name->getStringAttribute(CString("title")).getCStr()), std::string(18, 'W'));
    // The read-out draws the name from its start up to the edge of its room, which cuts the letter
    // across it.
    EXPECT_EQ(name->getTextOffsetX(), 0.0);
    CTextEditor* shown = name->getEditor();
    shown->update();
    ASSERT_EQ(shown->lineMap.getCount(), 1);
    CTextWrapper::CLine const& line = *shown->lineMap.begin()->value;
    CRectangle const& area = name->getViewArea()->getTotalArea();
    CRectangle const& clip = name->getClipArea();
    const double edge = clip.x + clip.width; // window pixels
    ASSERT_GT(area.x + line.x + line.width, edge) << "the name fits; it tests no cut";
    // Where the last whole letter ends.
    double end = area.x + line.x;
    for (auto const& c : line.characters) {
        if (end + c.advance > edge) break;
        end += c.advance;
    }
    ASSERT_GT(end, area.x + line.x) << "not one letter shows";
    name->redrawAll();
    platform::HeadlessWindow* window = drawn(main);
    ASSERT_NE(window, nullptr);
    auto level = [&](int x, int y) {
        const std::uint32_t p = window->getPixel(x, y);
        return int(p >> 16 & 255) + int(p >> 8 & 255) + int(p & 255);
    };
    // Drawn: the part of the cut letter that lies inside the edge shows, where it leaves room for
    // ink (the letter's first column is its side bearing).
    const int y0 = int(std::ceil(area.y + line.y)), y1 = int(std::floor(area.y + line.y + line.height));
    const int from = int(std::ceil(end)) + 1, to = int(std::floor(edge));
    const int ground = level(from, y0);
    int ink = 0;
    for (int x = from; x < to; ++x)
        for (int y = y0; y < y1; ++y) ink += std::abs(level(x, y) - ground) > 60 ? 1 : 0;
    if (to - from >= 2) {
        EXPECT_GT(ink, 0) << "the letter across the edge, " << to - from << " pixels of it inside, is left out";
    }
}

// In the global settings each row's caption ends well before the control beside it: "Frames Per
// Second:", the longest, keeps at least the gap that the precision captions keep before their
// sliders.
TEST_P(ProductTextFitTest, GlobalSettingsCaptionsKeepTheirGapToTheControls) {
    CObject* made = nullptr;
    CView* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWindow("ui:win-global-settings", made, window));
    ASSERT_NE(window, nullptr);
    layOut(window);
    // The room between a row's caption text (drawn from its left edge) and its control.
    auto gap = [&](char const* row, char const* control) {
        auto* caption = dynamic_cast<CCaption*>(window->findObject(CString((std::string(".") + row + ".caption").c_str())));
        auto* beside = dynamic_cast<CView*>(window->findObject(CString((std::string(".") + row + "." + control).c_str())));
        EXPECT_NE(caption, nullptr) << row;
        EXPECT_NE(beside, nullptr) << row;
        if (!caption || !beside) return 0.0;
        EXPECT_EQ(std::string(caption->getStringAttribute(CString("text-alignment")).getCStr()), "left") << row;
        const double textEnd = caption->getViewArea()->getTotalArea().x +
                               caption->getDoubleAttribute(CString("compact-width")) * GetParam();
        return beside->getViewArea()->getTotalArea().x - textEnd;
    };
    const double precisionGap = std::min({gap("drag-precision-row", "slider-box"), gap("shift-key-precision-row", "slider-box"),
                                          gap("mouse-wheel-precision-row", "slider-box")});
    EXPECT_GT(precisionGap, 8.0 * GetParam());
    EXPECT_GE(gap("fps-row", "fps-selector"), precisionGap - 0.5);
    made->release();
}

// The group-name and channel-label windows of the host layouts users meet (mono, stereo, 5.1 and
// eight channels): a row per group and per input, each title whole, and fields that show names of
// the seven characters they take whole, of the widest letters too.
TEST_P(ProductTextFitTest, NameFieldsShowSevenLettersWhole) {
    for (ChannelLayout const* layout : {&MonoLayout, &StereoLayout, &SurroundLayout, &EightLayout}) {
        SCOPED_TRACE(layout->name);
        LayoutInstance instance(root, *layout);
        ASSERT_TRUE(instance.isReady());
        settleAnswers(connector);
        for (auto [tag, rows] : {std::pair{"ui:win-groupnames", LayoutInstance::Channels},
                                 std::pair{"ui:win-chanlabels", int(layout->inputs.size())}}) {
            SCOPED_TRACE(tag);
            CObject* made = nullptr;
            CView* window = nullptr;
            ASSERT_NO_FATAL_FAILURE(openWindow(tag, made, window));
            ASSERT_NE(window, nullptr);
            layOut(window);
            expectCaptionsFit(window);
            const std::vector<CReadOut*> fields = descendants<CReadOut>(window);
            ASSERT_EQ(int(fields.size()), rows);
            for (CReadOut* field : fields) {
                EXPECT_EQ(field->getIntAttribute(CString("max-paragraph-length")), 7);
                for (char const* text : {"OVERALL", "WWWWWWW"})
                    expectReadOutFits(field, text, window);
            }
            window->release();
            platform::RunLoop::current()->pump();
        }
    }
}

TEST_P(ProductTextFitTest, OtherWindowsTextsFit) {
    for (char const* tag : {"ui:win-settings", "ui:win-global-settings", "ui:win-preset-manager", "ui:win-routing",
                            "ui:win-preset-manager-routing", "ui:uicolor-editor", "ui:win-groupnames", "ui:win-chanlabels",
                            "ui:virtual-keyboard",
                            "ui:virtual-keyboard-digital", "ui:virtual-keyboard-freq"}) {
        SCOPED_TRACE(tag);
        CObject* made = nullptr;
        ASSERT_EQ(errorLines(main->createChild(made, CString(tag), CString("w"), true, nullptr, nullptr)), "");
        auto* window = dynamic_cast<CView*>(made);
        ASSERT_NE(window, nullptr);
        layOut(window);
        expectCaptionsFit(window);
        window->release();
    }
}

static void collectHints(CObject* o, std::set<std::string>& hints) {
    const std::string hint = o->getStringAttribute(CString("hint")).getCStr();
    if (!hint.empty()) hints.insert(hint);
    for (auto const& child : o->getChilds())
        collectHints(child.get(), hints);
}

// Every hint of the editor's windows, shown in the main window's status line, lies whole on
// the line's one line (a group button's with the widest name a group may have); the main
// window's own hints also beside the offline notice, which shows while the host renders
// offline. The line keeps its height, 20 units, whatever the hint.
TEST_P(ProductTextFitTest, TheStatusLineShowsEveryHintWhole) {
    // The group buttons' hints name their groups: the widest names they may have.
    auto* groups =
        dynamic_cast<CValueList*>(root->findObject(CString("ui.group-selector.active-groups-list")));
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(errorLines(groups->setValues(entries({"WWWWWWW", "MMMMMMM"}))), "");
    platform::RunLoop::current()->pump();
    std::set<std::string> mainHints, hints;
    collectHints(main, mainHints);
    for (char const* tag : {"ui:win-settings", "ui:win-global-settings", "ui:win-preset-manager", "ui:win-routing",
                            "ui:win-preset-manager-routing", "ui:uicolor-editor"}) {
        CObject* made = nullptr;
        ASSERT_EQ(errorLines(main->createChild(made, CString(tag), CString("w"), true, nullptr, nullptr)), "");
        collectHints(made, hints);
        made->release();
    }
    ASSERT_GT(mainHints.size(), 15u);
    ASSERT_GT(hints.size(), 30u);
    auto* status = dynamic_cast<CView*>(main->findObject(CString(".window-status")));
    auto* line = dynamic_cast<CView*>(main->findObject(CString(".window-status.status-line")));
    auto* hint = dynamic_cast<CTextView*>(main->findObject(CString(".window-status.status-line.hint")));
    auto* offline = dynamic_cast<CView*>(main->findObject(CString(".window-status.status-line.offline-notice")));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(hint, nullptr) << "the hint is no text view";
    ASSERT_NE(offline, nullptr);
    const double s = GetParam();
    hints.insert(mainHints.begin(), mainHints.end());
    for (bool isOffline : {false, true}) {
        ASSERT_EQ(errorLines(offline->setAttribute(CString("is-hidden"), !isOffline, true)), "");
        for (std::string const& text : isOffline ? mainHints : hints) {
            SCOPED_TRACE(text + (isOffline ? " (offline)" : ""));
            ASSERT_EQ(errorLines(status->setAttribute(CString("title"), CString(text.c_str()), true)), "");
            layOut(main);
            CTextEditor* editor = hint->getEditor();
            ASSERT_NE(editor, nullptr);
            editor->update();
            CRectangle const& panel = line->getViewArea()->getTotalArea();
            EXPECT_NEAR(panel.height, 20 * s, 0.5) << "the status line's height follows the hint";
            CRectangle const& area = hint->getViewArea()->getTotalArea();
            CRectangle const& clip = hint->getClipArea();
            ASSERT_EQ(editor->lineMap.getCount(), 1) << "the hint is more than a line";
            CTextWrapper::CLine const& l = *editor->lineMap.begin()->value;
            const double left = area.x + l.x, top = area.y + l.y;
            EXPECT_GE(left, clip.x - 0.5) << "the hint is cut on the left";
            EXPECT_LE(left + l.width, clip.x + clip.width + 0.5) << "the hint is cut on the right (" << l.width / s
                                                                   << " units in " << clip.width / s << ")";
            EXPECT_GE(top, clip.y - 0.5) << "the hint is cut at its top";
            EXPECT_LE(top + l.height, clip.y + clip.height + 0.5) << "the hint is cut at its bottom";
            if (isOffline) {
                CRectangle const& notice = offline->getViewArea()->getTotalArea();
                EXPECT_LE(left + l.width, notice.x + 0.5) << "the hint runs into the offline notice";
            }
        }
    }
}

// The preset managers' buttons stand in one row under each list, side by side without
// overlapping and each label whole, at every offered scale: in the Routing Presets window too.
TEST_P(ProductTextFitOfferedScalesTest, PresetManagerButtonsStandInOneRow) {
    for (auto [tag, rows] : {std::pair{"ui:win-preset-manager", std::vector<char const*>{".c.banks.buttons", ".c.presets.buttons"}},
                             std::pair{"ui:win-preset-manager-routing", std::vector<char const*>{".c.presets.buttons"}}}) {
        SCOPED_TRACE(tag);
        CObject* made = nullptr;
        CView* window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWindow(tag, made, window));
        layOut(window);
        for (char const* path : rows) {
            SCOPED_TRACE(path);
            auto* row = dynamic_cast<CView*>(window->findObject(CString(path)));
            ASSERT_NE(row, nullptr);
            std::vector<CButton*> buttons = descendants<CButton>(row);
            ASSERT_GE(buttons.size(), 4u);
            CRectangle const& r = row->getViewArea()->getTotalArea();
            std::sort(buttons.begin(), buttons.end(), [](CButton* a, CButton* b) {
                return a->getViewArea()->getTotalArea().x < b->getViewArea()->getTotalArea().x;
            });
            double end = r.x;
            for (CButton* button : buttons) {
                CRectangle const& b = button->getViewArea()->getTotalArea();
                EXPECT_NEAR(b.y, r.y, 0.5) << name(button) << " is not in the row";
                EXPECT_NEAR(b.height, r.height, 0.5) << name(button);
                EXPECT_GE(b.x, end - 0.5) << name(button) << " overlaps the button before it";
                end = b.x + b.width;
                expectCaptionsFit(button);
            }
            EXPECT_LE(end, r.x + r.width + 0.5) << "the row runs out of its window";
        }
        made->release();
        platform::RunLoop::current()->pump();
    }
}

// The global settings' frame-rate buttons are as wide as their digits and the label's margin of 2
// units on each side, and stand side by side.
TEST_P(ProductTextFitOfferedScalesTest, FrameRateButtonsAreAsWideAsTheirDigits) {
    const double s = GetParam();
    CObject* made = nullptr;
    CView* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWindow("ui:win-global-settings", made, window));
    layOut(window);
    auto* selector = dynamic_cast<CSelector*>(window->findObject(CString(".fps-row.fps-selector")));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(std::string(selector->getStringAttribute(CString("button-width")).getCStr()), "compact");
    ASSERT_EQ(selector->getButtonCount(), 5);
    double end = selector->getViewArea()->getTotalArea().x;
    for (int i = 0; i < 5; ++i) {
        auto* button = dynamic_cast<CView*>(selector->getButton(i));
        ASSERT_NE(button, nullptr);
        auto* label = dynamic_cast<CCaption*>(button->findObject(CString(".label")));
        ASSERT_NE(label, nullptr);
        const std::string digits = label->getTitle().getCStr();
        EXPECT_EQ(digits, std::to_string(20 + 10 * i));
        expectCaptionFits(label);
        CRectangle const& b = button->getViewArea()->getTotalArea();
        CRectangle const& l = label->getViewArea()->getTotalArea();
        const double w = label->getDoubleAttribute(CString("compact-width")) * s;
        EXPECT_NEAR(b.width, w + 4 * s, 1.0) << digits << "'s button is not as wide as its digits";
        EXPECT_NEAR(l.width, w, 1.0) << digits;
        EXPECT_GE(b.x, end - 0.5) << digits << " overlaps the button before it";
        end = b.x + b.width;
    }
    made->release();
}

// Once the user has schemes and routing presets of their own, the scheme list of the settings
// and the routing window's preset list show them after the shipped ones, below a separator that
// runs across the whole list, as drawn.
TEST_P(ProductTextFitOfferedScalesTest, ListSeparatorsRunAcrossTheWholeList) {
    for (auto [shippedStore, userStore] : {std::pair{"uicolor-presets", "uicolor-presets-user"},
                                           std::pair{"routing-presets-sys", "routing-presets"}}) {
        CSharedBanks shipped, user;
        ASSERT_EQ(errorLines(shipped.load(AppDataGlobal, CString(shippedStore), true)), "");
        ASSERT_FALSE(shipped.banks.isEmpty());
        CAudioPreset& mine = user.banks.add().presets.add();
        mine = shipped.banks[0][0];
        CString id, shippedName;
        CAudioParamRegistry::separateIdAndName(mine.name, id, shippedName);
        mine.name = id + CString(":Mine");
        ASSERT_EQ(errorLines(user.store(AppDataGlobal, CString(userStore), nullptr)), "");
    }
    settleAnswers(connector);
    for (auto [tag, path] : {std::pair{"ui:win-settings", ".colors-row.uicolor-selector"},
                             std::pair{"ui:win-routing", ".c.preset-row.presets-button"}}) {
        SCOPED_TRACE(tag);
        CObject* made = nullptr;
        CView* window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWindow(tag, made, window));
        layOut(window);
        CTextView* list = nullptr;
        ASSERT_NO_FATAL_FAILURE(openPopupList(path, list, window));
        platform::HeadlessWindow* shown = drawn(list->getRootCView());
        ASSERT_NE(shown, nullptr);
        CTextEditor* editor = list->getEditor();
        ASSERT_NE(editor, nullptr);
        editor->update();
        const int last = editor->getParagraphCount() - 1;
        ASSERT_GE(last, 1);
        EXPECT_EQ(std::string(editor->getParagraph(last)->text.getCStr()), "Mine");
        ASSERT_EQ(editor->getParagraph(last - 1)->text, CTextWrapper::SeparatorLine);
        ASSERT_EQ(editor->getParagraph(last - 1)->lines.getCount(), 1);
        CTextWrapper::CLine const& rule = editor->getParagraph(last - 1)->lines[0];
        CRectangle const& area = list->getViewArea()->getTotalArea();
        CRectangle const& clip = list->getClipArea();
        // The rule's row: the row of the separator's line that differs most from the list's
        // ground, as the right end of the line below shows it.
        auto distance = [&](int x, int y, std::uint32_t from) {
            const std::uint32_t p = shown->getPixel(x, y);
            return std::abs(int(p >> 16 & 255) - int(from >> 16 & 255)) + std::abs(int(p >> 8 & 255) - int(from >> 8 & 255)) +
                   std::abs(int(p & 255) - int(from & 255));
        };
        const int middle = int(clip.x + clip.width / 2), top = int(std::ceil(area.y + rule.y)),
                  below = int(std::ceil(area.y + rule.y + rule.height));
        const std::uint32_t ground = shown->getPixel(int(clip.x + clip.width) - 2, below);
        int row = top;
        for (int y = top; y < below; ++y)
            if (distance(middle, y, ground) > distance(middle, row, ground)) row = y;
        ASSERT_GT(distance(middle, row, ground), 60) << "no rule drawn";
        int drawn = 0;
        const int from = int(std::ceil(clip.x)), to = int(std::floor(clip.x + clip.width));
        for (int x = from; x < to; ++x)
            drawn += distance(x, row, ground) > 60;
        EXPECT_GE(drawn, to - from - 1) << "the rule runs across " << drawn << " of the list's " << to - from << " pixels";
        made->release();
        platform::RunLoop::current()->pump();
    }
}

std::string percent(::testing::TestParamInfo<double> const& info) {
    return "Percent" + std::to_string(int(info.param * 100 + 0.5));
}
INSTANTIATE_TEST_SUITE_P(Scales, ProductTextFitTest, ::testing::Values(0.8, 1.0, 1.5), percent);
INSTANTIATE_TEST_SUITE_P(Scales, ProductTextFitOfferedScalesTest, ::testing::Values(0.8, 0.9, 1.0, 1.1, 1.25, 1.5), percent);

} // namespace
} // namespace zek::test::product_text_fit_test
