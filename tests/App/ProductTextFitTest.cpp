// Every text the editor's windows draw fits its cell at the interface scales the scale
// selector offers: captions and button labels with a margin, the band and output-gain
// read-outs with their widest values, group names in the group rows and the routing matrix;
// the preset name and the input list scroll what is longer than their labels. Each text's
// extent, from its font's advances, must lie inside what the view may draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CButton.h"
#include "CCaption.h"
#include "CControlArray.h"
#include "CReadOut.h"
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
#include "ProductDeclarationsFixture.h"
#include "ZekTestEnv.h"

namespace zek::test {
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
    static std::string name(CObject* o) { return o->getFullName().getCStr(); }

    // The width of the part of a caption in view, which starts at `from`.
    static double roomInView(CCaption* caption, double& from) {
        CRectangle const& area = caption->getViewArea()->getTotalArea();
        CRectangle const& clip = caption->getClipArea();
        from = std::max(area.x, clip.x);
        return std::min(area.x + area.width, clip.x + clip.width) - from;
    }

    // A caption's text, placed as the caption places it, lies inside the caption's area and
    // inside what its ancestors let it draw; a button's label keeps a margin of 2 units to the
    // button's edges.
    // A title longer than its room ends at a whole glyph with an ellipsis (when cutIsFine),
    // and keeps at least its first glyph.
    void expectCaptionFits(CCaption* caption, bool cutIsFine = false) {
        if (caption->getTitle().isEmpty() || !caption->getViewArea()->getIsCumulativeVisible()) return;
        const double s = GetParam();
        double w = caption->getDoubleAttribute(CString("compact-width")) * s;
        CRectangle area = caption->getViewArea()->getTotalArea();
        CRectangle const& clip = caption->getClipArea();
        double from = 0.0;
        const double room = roomInView(caption, from);
        int end = 0;
        bool hasEllipsis = false;
        if (cutIsFine && caption->fitTitle(room, end, w, hasEllipsis)) {
            EXPECT_GE(end, 1) << name(caption) << " shows no glyph of \"" << caption->getTitle().getCStr() << "\"";
            area = CRectangle(from, area.y, room, area.height); // the cut title is placed in its room
        }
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
    // A read-out's one line, centred in the read-out, lies inside what it may draw.
    void expectReadOutFits(CReadOut* readOut, char const* text) {
        ASSERT_EQ(errorLines(readOut->setAttribute(CString("title"), CString(text), true)), "");
        layOut(main);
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
    auto* button = dynamic_cast<CView*>(main->findObject(CString(".top-bar.history.button-select")));
    ASSERT_NE(button, nullptr);
    const int before = button->getChilds().getCount();
    ASSERT_EQ(errorLines(button->runCommand(CString("mouse-press"), nullptr)), "");
    for (int i = 0; i < 3 && button->getChilds().getCount() == before; ++i)
        platform::RunLoop::current()->pump();
    ASSERT_EQ(button->getChilds().getCount(), before + 1);
    auto* popup = dynamic_cast<CView*>(button->getChilds()[before].get());
    ASSERT_NE(popup, nullptr);
    auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".panel.list")));
    ASSERT_NE(list, nullptr);
    layOut(popup);
    EXPECT_EQ(wholeRowsShown(list), 10);
}

// The colour editor's list of the theme's colours, longer than its room, shows whole rows
// from its top at rest: no row is cut at the list's bottom.
TEST_P(ProductTextFitTest, ColourListRowsAreWhole) {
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

// An auto-scrolling label whose one line is longer than the label: the line starts at the
// label's left edge at rest, and the pointer at the right end (given by point(), in the
// coordinates of the view that takes the pointer) scrolls its last glyph into view beside
// the left arrow, inside what the label draws.
static void expectScrollsToItsEnd(CTextViewAutoScroll* label, std::function<long(char const*, CAttributeMap*)> const& point,
                                  double rightEnd) {
    CTextEditor* editor = label->getEditor();
    ASSERT_NE(editor, nullptr);
    editor->update();
    ASSERT_EQ(editor->lineMap.getCount(), 1);
    CTextWrapper::CLine const& line = *editor->lineMap.begin()->value;
    CRectangle const& area = label->getViewArea()->getTotalArea();
    ASSERT_GT(line.width, area.width) << "the text fits; it tests no scrolling";
    auto start = [&] { return area.x + label->getTextOffsetX() + line.x; };
    EXPECT_GE(start(), area.x - 0.5) << "the text loses its start at rest";

    ASSERT_EQ(errorLines(point(names::EventMouseEnter, nullptr)), "");
    CAttributeMap at;
    at[CString(names::ArgX)] = rightEnd;
    at[CString(names::ArgY)] = area.height / 2;
    ASSERT_EQ(errorLines(point(names::EventMouseMove, &at)), "");
    ASSERT_NE(label->getAutoScrollTimer(), nullptr) << "the pointer starts no scrolling";
    for (int i = 0; i < 300 && label->getAutoScrollTimer(); ++i)
        ASSERT_EQ(errorLines(label->getAutoScrollTimer()->sendEvent(CString(names::EventTick), false)), "");
    CViewClipRegion const* region = label->getClipRegion(label->getViewClipRegion());
    ASSERT_NE(region, nullptr);
    const double right = start() + line.width;
    EXPECT_NEAR(right, area.x + area.width, 0.5) << "the text's end is not in view";
    EXPECT_LE(right, area.x + region->requestedRect.x + region->requestedRect.width + 0.5)
        << "the text's end lies beyond what the label draws";
    EXPECT_GT(region->requestedRect.x, 0.0) << "no room is kept for the left arrow";
    // The pointer leaves: the text glides back to its start.
    ASSERT_EQ(errorLines(point(names::EventMouseExit, nullptr)), "");
    for (int i = 0; i < 300 && label->getAutoScrollTimer(); ++i)
        ASSERT_EQ(errorLines(label->getAutoScrollTimer()->sendEvent(CString(names::EventTick), false)), "");
    EXPECT_NEAR(start(), area.x, 0.5) << "the text does not come back to its start";
}

// The top bar's list of the edited group's inputs, longer than its room, scrolls under the pointer.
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
    expectScrollsToItsEnd(
        label,
        [&](char const* event, CAttributeMap* args) {
            return args ? label->runEvent(CString(event), *args) : label->runEvent(CString(event));
        },
        label->getViewArea()->getTotalArea().width);
}

// The preset button shows the current program's name whole when it fits, and scrolls a longer
// one (the longer factory names, a user's) while the pointer is over the button.
TEST_P(ProductTextFitTest, ThePresetButtonShowsOrScrollsTheWholeName) {
    auto* button = dynamic_cast<CView*>(main->findObject(CString(".top-bar.presets-button")));
    ASSERT_NE(button, nullptr);
    auto* label = dynamic_cast<CTextViewAutoScroll*>(button->findObject(CString(".label")));
    ASSERT_NE(label, nullptr);
    layOut(main);
    EXPECT_EQ(std::string(label->getStringAttribute(CString("title")).getCStr()),
              button->getStringAttribute(CString("title")).getCStr())
        << "the label and the button's title name different programs";
    auto* list = dynamic_cast<CValueList*>(label->findObject(CString(".preset-name")));
    ASSERT_NE(list, nullptr);
    for (char const* preset : {"Default", "Presence", "Mids Boost", "Lo-Fi", "Brighter and Bassy", "Side Bass Removal",
                               "Ultra Bass Boost", "Vocal air shelf, gentle"}) {
        SCOPED_TRACE(preset);
        CStringList name;
        name.add(CString(preset));
        ASSERT_EQ(errorLines(list->setValues(name)), "");
        layOut(main);
        CTextEditor* editor = label->getEditor();
        ASSERT_NE(editor, nullptr);
        editor->update();
        ASSERT_EQ(editor->lineMap.getCount(), 1);
        CRectangle const& area = label->getViewArea()->getTotalArea();
        if (editor->lineMap.begin()->value->width <= area.width) {
            CRectangle const& clip = label->getClipArea();
            const double left = area.x + editor->lineMap.begin()->value->x;
            EXPECT_GE(left, clip.x - 0.5) << "the name is cut on the left";
            EXPECT_LE(left + editor->lineMap.begin()->value->width, clip.x + clip.width + 0.5) << "the name is cut on the right";
            continue;
        }
        expectScrollsToItsEnd(
            label, [&](char const* event, CAttributeMap* args) { return button->runCommand(CString(event), args); },
            button->getViewArea()->getTotalArea().width);
    }
}

// Group names as the group rows and the routing matrix meet them: the default digits of all
// eight groups, a host's name for its one group, and names typed into the group-name window
// (at most 7 characters), as many as the top bar has room for.
static std::vector<std::vector<char const*>> longGroupNames() {
    return {{"1", "2", "3", "4", "5", "6", "7", "8"},
            {"STEREO"},
            {"ALL CH"},
            {"Mid", "Side"},
            {"Drums", "Vocals", "Bass"},
            {"Backing", "Overall"},
            {"Kick In", "Snare T", "Hi-Hats", "Toms Lo", "OH Wide", "Room Mc", "Bass DI", "Vocal M"}};
}

static CStringList entries(std::vector<char const*> const& names) {
    CStringList list;
    for (size_t i = 0; i < names.size(); ++i)
        list.add(CString(names[i]) + ";" + CString::itos(int(i) + 1));
    return list;
}

// Both group rows of the top bar show every name whole, with the buttons' margin.
TEST_P(ProductTextFitTest, GroupRowsShowWholeNames) {
    auto* list = dynamic_cast<CValueList*>(root->findObject(CString("ui.group-selector.active-groups-list")));
    ASSERT_NE(list, nullptr);
    for (auto const& names : longGroupNames()) {
        SCOPED_TRACE(names.front());
        ASSERT_EQ(errorLines(list->setValues(entries(names))), "");
        platform::RunLoop::current()->pump(); // the replaced buttons leave through the bridge
        layOut(main);
        for (char const* row : {".top-bar.groups.edit-group", ".top-bar.groups.underlay-group"}) {
            auto* selector = dynamic_cast<CSelector*>(main->findObject(CString(row)));
            ASSERT_NE(selector, nullptr);
            ASSERT_EQ(selector->getButtonCount(), int(names.size())) << row;
            for (int i = 0; i < selector->getButtonCount(); ++i) {
                auto* label = dynamic_cast<CCaption*>(selector->getButton(i)->findObject(CString(".label")));
                ASSERT_NE(label, nullptr);
                expectCaptionFits(label, names.size() == 8);
            }
        }
        // The rows take their room from the input list beside them, never from the history.
        CRectangle const& rows = dynamic_cast<CView*>(main->findObject(CString(".top-bar.groups")))->getViewArea()->getTotalArea();
        CRectangle const& history = dynamic_cast<CView*>(main->findObject(CString(".top-bar.history")))->getViewArea()->getTotalArea();
        EXPECT_GE(rows.x, history.x + history.width) << "the group rows overlap the history";
    }
}

// The routing window's matrix heads its eight group rows with the groups' names, whole up to
// seven letters of most widths.
TEST_P(ProductTextFitTest, RoutingMatrixShowsWholeGroupNames) {
    CObject* made = nullptr;
    ASSERT_EQ(errorLines(main->createChild(made, CString("ui:win-routing"), CString("w"), true, nullptr, nullptr)), "");
    auto* window = dynamic_cast<CView*>(made);
    ASSERT_NE(window, nullptr);
    auto* list = dynamic_cast<CValueList*>(window->findObject(CString(".groups-list")));
    ASSERT_NE(list, nullptr);
    auto* heads = dynamic_cast<CControlArray*>(window->findObject(CString(".c.matrix.rows.names")));
    ASSERT_NE(heads, nullptr);
    for (auto const& named : longGroupNames()) {
        std::vector<char const*> names(named);
        for (char const* digit : {"2", "3", "4", "5", "6", "7", "8"})
            if (names.size() < 8) names.push_back(digit);
        SCOPED_TRACE(names.front());
        CStringList values;
        for (char const* name : names)
            values.add(CString(name));
        ASSERT_EQ(errorLines(list->setValues(values)), "");
        platform::RunLoop::current()->pump();
        layOut(window);
        ASSERT_EQ(heads->getObjectCount(), 8);
        for (int i = 0; i < 8; ++i) {
            auto* label = dynamic_cast<CCaption*>(heads->getObject(i)->findObject(CString(".label")));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(std::string(label->getTitle().getCStr()), names[i]);
            expectCaptionFits(label);
        }
    }
    // Seven of the widest letters are wider than the column: the name ends at a whole glyph
    // with an ellipsis, inside the column.
    CStringList values;
    for (char const* name : {"WWWWWWW", "2", "3", "4", "5", "6", "7", "8"})
        values.add(CString(name));
    ASSERT_EQ(errorLines(list->setValues(values)), "");
    platform::RunLoop::current()->pump();
    layOut(window);
    auto* label = dynamic_cast<CCaption*>(heads->getObject(0)->findObject(CString(".label")));
    ASSERT_NE(label, nullptr);
    double from = 0.0;
    int end = 0;
    double width = 0.0;
    bool hasEllipsis = false;
    ASSERT_TRUE(label->fitTitle(roomInView(label, from), end, width, hasEllipsis)) << "the name fits; it tests no ellipsis";
    EXPECT_TRUE(hasEllipsis);
    EXPECT_GE(end, 3) << "too few letters stay";
    expectCaptionFits(label, true);
    window->release();
}

TEST_P(ProductTextFitTest, OtherWindowsTextsFit) {
    for (char const* tag : {"ui:win-settings", "ui:win-global-settings", "ui:win-preset-manager", "ui:win-routing",
                            "ui:win-preset-manager-routing", "ui:uicolor-editor"}) {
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

// Every hint of the editor's windows, shown in the main window's status line, lies whole inside
// the line: a long one wraps onto a second line and the status line grows to hold it.
TEST_P(ProductTextFitTest, TheStatusLineShowsEveryHintWhole) {
    std::set<std::string> hints;
    collectHints(main, hints);
    for (char const* tag : {"ui:win-settings", "ui:win-global-settings", "ui:win-preset-manager", "ui:win-routing",
                            "ui:win-preset-manager-routing", "ui:uicolor-editor"}) {
        CObject* made = nullptr;
        ASSERT_EQ(errorLines(main->createChild(made, CString(tag), CString("w"), true, nullptr, nullptr)), "");
        collectHints(made, hints);
        made->release();
    }
    ASSERT_GT(hints.size(), 40u);
    auto* status = dynamic_cast<CView*>(main->findObject(CString(".window-status")));
    auto* line = dynamic_cast<CView*>(main->findObject(CString(".window-status.status-line")));
    auto* hint = dynamic_cast<CTextView*>(main->findObject(CString(".window-status.status-line.hint")));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(hint, nullptr) << "the hint is no text view";
    for (std::string const& text : hints) {
        SCOPED_TRACE(text);
        ASSERT_EQ(errorLines(status->setAttribute(CString("title"), CString(text.c_str()), true)), "");
        layOut(main);
        CTextEditor* editor = hint->getEditor();
        ASSERT_NE(editor, nullptr);
        editor->update();
        CRectangle const& area = hint->getViewArea()->getTotalArea();
        CRectangle const& clip = hint->getClipArea();
        CRectangle const& panel = line->getViewArea()->getTotalArea();
        ASSERT_GE(editor->lineMap.getCount(), 1);
        for (auto const& node : editor->lineMap) {
            CTextWrapper::CLine const& l = *node.value;
            const double left = area.x + l.x, top = area.y + l.y;
            // The ink ends at the pen after the last glyph: a wrapped line's closing space shows nothing.
            int end = l.characters.getCount();
            while (end > 0 && l.characters[end - 1].isSpace) --end;
            double inked = 0.0;
            for (int i = 0; i < end; ++i) inked += l.characters[i].advance;
            EXPECT_GE(left, clip.x - 0.5) << "the hint is cut on the left";
            EXPECT_LE(left + inked, clip.x + clip.width + 0.5) << "the hint is cut on the right";
            EXPECT_GE(top, clip.y - 0.5) << "the hint is cut at its top";
            EXPECT_LE(top + l.height, clip.y + clip.height + 0.5) << "the hint is cut at its bottom";
            EXPECT_LE(top + l.height, panel.y + panel.height + 0.5) << "the hint runs out of the status line";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ProductTextFitTest, ::testing::Values(0.8, 1.0, 1.5),
                         [](auto const& info) { return "Percent" + std::to_string(int(info.param * 100 + 0.5)); });

} // namespace
} // namespace zek::test
