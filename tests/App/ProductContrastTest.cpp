// The texts of the editor's crowded places drawn in each shipped colour scheme, at the interface
// scales 80, 100 and 150 %: the frequency row, the dB rulers, the band and output read-outs, the
// edited group's inputs in the top bar, the routing window of a 5.1 track and its naming windows,
// eight groups' buttons and a long channel title of an eight-channel track, and the selected row of
// the preset manager. In each text's cell the pixel farthest in lightness from the cell's ground
// (the core of a stroke) keeps a contrast of at least 4.5:1 to that ground: the colours as they are
// drawn, shading and panel textures included, not as the scheme names them. Every list of every
// window shows its rows legibly in each state it can be chosen in (plain, hovered, selected), and
// its disabled rows dimmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "CColor.h"
#include "CReadOut.h"
#include "CTextEditor.h"
#include "CTextView.h"
#include "CViewArea.h"
#include "CWindowRenderer.h"
#include "CValueList.h"
#include "ProductDeclarationsFixture.h"
#include "ProductLayouts.h"
#include "ProductLists.h"
#include "ZekRunLoop.h"
#include "ZekTestEnv.h"

namespace zek::test::product_contrast_test {
namespace {

using Scheme = std::tuple<int, char const*>; // index in the schemes' list, name

class ProductContrastTest : public ProductDeclarationsTest,
                            public ::testing::WithParamInterface<std::tuple<Scheme, double>> {
protected:
    void SetUp() override {
        ProductDeclarationsTest::SetUp();
        scale = std::get<1>(GetParam());
        ASSERT_EQ(root->setAttribute(CString("VisualScale"), scale, true), 0);
        ASSERT_NO_FATAL_FAILURE(openEditor(connector));
        main = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
        ASSERT_NE(main, nullptr);
        // What the plug-in wrapper does once the instance is built: the registries take their
        // parameters, the scheme's among them.
        cptr<CAudioParamCollector*> collector;
        ASSERT_EQ(errorMessage(root->findObjectChecked(collector, CString("plugin.param-collector"))), "");
        collector->enableRegistries();
        settle();
        // The scheme, chosen in the settings window as a user chooses it.
        CObject* settings = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWindow("ui:win-settings", settings));
        CObject* selector = settings->findObject(CString(".colors-row.uicolor-selector"));
        ASSERT_NE(selector, nullptr);
        CAttributeMap choice;
        choice[CString("selected-list")].assignOptimal(CString("preset-list"));
        choice[CString("selected-index")].assignOptimal(CString::itos(std::get<0>(std::get<0>(GetParam()))));
        ASSERT_EQ(errorLines(selector->runEvent(CString("popup-result"), choice)), "");
        settings->release();
        settle();
    }
    void settle() { settleAnswers(connector); }
    // Opens the window of the template, laid out and drawn.
    void openDrawn(char const* tag, CView*& window, platform::HeadlessWindow const*& shown) {
        CObject* made = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWindow(tag, made));
        window = dynamic_cast<CView*>(made);
        ASSERT_NE(window, nullptr);
        settle();
        ASSERT_EQ(errorLines(window->getViewArea()->updateDelayedOperations()), "");
        shown = drawn(window);
        ASSERT_NE(shown, nullptr);
    }
    static double luminance(std::uint32_t rgb) {
        auto channel = [](int v) {
            const double c = v / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(rgb >> 16 & 255) + 0.7152 * channel(rgb >> 8 & 255) + 0.0722 * channel(rgb & 255);
    }
    // The contrast of the text drawn in the rectangle (window pixels) to its ground.
    static double contrastIn(platform::HeadlessWindow const* window, CRectangle const& r, std::string& detail) {
        std::map<std::uint32_t, int> counts;
        const int x0 = int(std::ceil(r.x)), y0 = int(std::ceil(r.y));
        const int x1 = int(std::floor(r.x + r.width)), y1 = int(std::floor(r.y + r.height));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) ++counts[window->getPixel(x, y)];
        if (counts.empty()) return 0.0;
        const std::uint32_t ground =
            std::max_element(counts.begin(), counts.end(), [](auto const& a, auto const& b) { return a.second < b.second; })
                ->first;
        const double g = luminance(ground);
        std::uint32_t ink = ground;
        for (auto const& [colour, count] : counts)
            if (std::fabs(luminance(colour) - g) > std::fabs(luminance(ink) - g)) ink = colour;
        const double i = luminance(ink);
        char text[80];
        std::snprintf(text, sizeof text, "text %06x on %06x", unsigned(ink), unsigned(ground));
        detail = text;
        return (std::max(g, i) + 0.05) / (std::min(g, i) + 0.05);
    }
    // Every text view and caption below o that shows text, with its cell.
    static void collectTexts(CObject* o, std::vector<CView*>& out) {
        if (auto* view = dynamic_cast<CView*>(o)) {
            if (!view->getViewArea()->getIsCumulativeVisible() || view->getOpacity() < 0.99) return;
            if (!view->getStringAttribute(CString("title")).isEmpty() &&
                (dynamic_cast<CTextView*>(view) || view->getTag() == CString("ui:caption") ||
                 view->getTag() == CString("ui:ruler-label")))
                out.push_back(view);
        }
        for (auto const& child : o->getChilds())
            collectTexts(child.get(), out);
    }
    void expectLegible(platform::HeadlessWindow const* window, CView* text, CRectangle const& cell) {
        std::string detail;
        const double ratio = contrastIn(window, cell, detail);
        EXPECT_GE(ratio, 4.5) << text->getFullName().getCStr() << " \"" << text->getStringAttribute(CString("title")).getCStr()
                              << "\": " << detail;
    }

    // A picture of a window whose texts fail, in the build folder's test-pictures.
    void keepPicture(platform::HeadlessWindow const* window, std::string const& what) {
        std::string name = what + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        std::replace(name.begin(), name.end(), ':', '-');
        std::filesystem::create_directories(ZEK_TEST_PICTURES_DIR);
        window->writePng(std::string(ZEK_TEST_PICTURES_DIR) + "/" + name + ".png");
    }

    double scale = 1.0;
    cptr<CParamInterfaceClientConnectorUni*> connector;
    CView* main = nullptr;
    ScopedPreferences prefs; // the chosen scheme stays this test's
};

TEST_P(ProductContrastTest, RulersReadOutsAndTheInputListAreLegible) {
    ASSERT_EQ(errorLines(main->getViewArea()->updateDelayedOperations()), "");
    platform::HeadlessWindow const* window = drawn(main);
    ASSERT_NE(window, nullptr);
    int checked = 0;
    for (char const* place : {".curve-editor.curve-surface.ruler-freqs", ".curve-editor.curve-surface.ruler-gain",
                              ".curve-editor.curve-surface.ruler-values", ".output-gain.ruler-gain",
                              ".output-gain.ruler-values", ".top-bar.group-label"}) {
        SCOPED_TRACE(place);
        CObject* o = main->findObject(CString(place));
        ASSERT_NE(o, nullptr);
        std::vector<CView*> texts;
        collectTexts(o, texts);
        EXPECT_FALSE(texts.empty()) << "no text drawn";
        for (CView* text : texts) {
            expectLegible(window, text, text->getClipArea());
            ++checked;
        }
    }
    EXPECT_GT(checked, 30);
}

TEST_P(ProductContrastTest, ThePresetManagersSelectedRowIsLegible) {
    CObject* made = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWindow("ui:win-preset-manager", made));
    auto* window = dynamic_cast<CView*>(made);
    ASSERT_NE(window, nullptr);
    settle();
    ASSERT_EQ(errorLines(window->getViewArea()->updateDelayedOperations()), "");
    for (char const* path : {".c.banks.frame.list", ".c.presets.frame.list"}) {
        SCOPED_TRACE(path);
        auto* list = dynamic_cast<CTextView*>(window->findObject(CString(path)));
        ASSERT_NE(list, nullptr);
        CTextEditor* editor = list->getEditor();
        ASSERT_NE(editor, nullptr);
        editor->update();
        ASSERT_GE(editor->getParagraphCount(), 2);
        editor->selectParagraph(1);
        list->updateClipRegions();
        list->redrawAll();
    }
    platform::HeadlessWindow const* shown = drawn(window);
    ASSERT_NE(shown, nullptr);
    for (char const* path : {".c.banks.frame.list", ".c.presets.frame.list"}) {
        SCOPED_TRACE(path);
        auto* list = dynamic_cast<CTextView*>(window->findObject(CString(path)));
        CTextEditor* editor = list->getEditor();
        CTextWrapper::CParagraph const* row = editor->getParagraph(1);
        ASSERT_FALSE(row->lines.isEmpty());
        CTextWrapper::CLine const& line = row->lines[0];
        CRectangle const& area = list->getViewArea()->getTotalArea();
        // The selected row's text, on the selection.
        expectLegible(shown, list, CRectangle(area.x + line.x, area.y + line.y, line.width, line.height));
    }
    made->release();
}

// The routing window and the windows over it. While a modal window is open, the veil over a
// window behind it dims every pixel alike: each pixel is drawn at the same share of its own colour
// over the veil's, with no darker seams where the veil's tiles meet and no part left undimmed.
TEST_P(ProductContrastTest, TheRoutingWindowIsVeiledEvenlyAndItsNamingWindowsShowTheirEdge) {
    CView* routing = nullptr;
    platform::HeadlessWindow const* shown = nullptr;
    ASSERT_NO_FATAL_FAILURE(openDrawn("ui:win-routing", routing, shown));
    const std::vector<std::uint8_t> before = shown->getPixels();
    ASSERT_EQ(errorLines(routing->setAttribute(CString("is-blocked"), 1, true)), "");
    shown = drawn(routing);
    const std::vector<std::uint8_t>& after = shown->getPixels();
    ASSERT_EQ(after.size(), before.size());
    // Over an evenly drawn veil, after - (1 - a) * before is the same everywhere; a's share is
    // found from the darkest and the lightest pixel behind it.
    std::size_t dark = 0, light = 0;
    for (std::size_t i = 0; i < before.size(); i += 4) {
        if (before[i + 1] < before[dark + 1]) dark = i;
        if (before[i + 1] > before[light + 1]) light = i;
    }
    ASSERT_GT(before[light + 1] - before[dark + 1], 40) << "the window shows too little to compare";
    const double kept = double(after[light + 1] - after[dark + 1]) / (before[light + 1] - before[dark + 1]);
    EXPECT_GT(kept, 0.2);
    EXPECT_LT(kept, 0.6) << "the window is hardly dimmed";
    const double veil = after[dark + 1] - kept * before[dark + 1];
    int worst = 0, uneven = 0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < before.size(); i += 4) {
        const int off = int(std::lround(std::fabs(after[i + 1] - kept * before[i + 1] - veil)));
        if (off > 4) ++uneven;
        if (off > worst) {
            worst = off;
            worstAt = i / 4;
        }
    }
    const int width = shown->getWidth();
    EXPECT_EQ(uneven, 0) << "pixels dimmed unlike the rest; the worst by " << worst << " at " << worstAt % width
                         << "," << worstAt / width;
    if (uneven) keepPicture(shown, "veil");
    routing->release();
    settle();

    // The group names and channel labels windows open over the routing window, whose panel is
    // theirs: their rim stands out from the panel, so their edge shows.
    for (char const* tag : {"ui:win-groupnames", "ui:win-chanlabels"}) {
        SCOPED_TRACE(tag);
        CView* window = nullptr;
        platform::HeadlessWindow const* named = nullptr;
        ASSERT_NO_FATAL_FAILURE(openDrawn(tag, window, named));
        // Along the bottom edge's middle: the outermost row against the panel a few units in.
        const int x = named->getWidth() / 2, bottom = named->getHeight() - 1;
        const std::uint32_t rim = named->getPixel(x, bottom);
        const std::uint32_t panel = named->getPixel(x, bottom - int(std::ceil(4 * scale)));
        const double l1 = luminance(rim), l2 = luminance(panel);
        const double ratio = (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
        EXPECT_GE(ratio, 1.2) << std::hex << "rim " << rim << " on panel " << panel;
        if (ratio < 1.2) keepPicture(named, tag + 3);
        window->release();
        settle();
    }
}

// The routing window of a 5.1 track and its two naming windows: every title, every button's
// choice and every name in a field reads in every scheme and at every scale, the channels' groups
// and pairs too, the naming windows' rows down to the last input and the last group.
TEST_P(ProductContrastTest, TheRoutingWindowAndItsNamingWindowsReadInEveryScheme) {
    LayoutInstance instance(root, SurroundLayout);
    ASSERT_TRUE(instance.isReady());
    settle();
    struct Case {
        char const* tag;
        std::vector<char const*> titles; // shown once each
    } const cases[] = {
        {"ui:win-routing", {"Channels", "Group", "Mid/side pair", "Rs", "MULTI", "G-4", "off", "OUT6"}},
        {"ui:win-chanlabels", {"Input 1", "L", "Input 6", "Rs"}},
        {"ui:win-groupnames", {"Group 1", "MULTI", "Group 8", "G-8"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.tag);
        CView* window = nullptr;
        platform::HeadlessWindow const* shown = nullptr;
        ASSERT_NO_FATAL_FAILURE(openDrawn(c.tag, window, shown));
        std::vector<CView*> texts;
        collectTexts(window, texts);
        std::set<std::string> titles;
        const bool failedBefore = HasFailure();
        for (CView* text : texts) {
            titles.insert(text->getStringAttribute(CString("title")).getCStr());
            expectLegible(shown, text, text->getClipArea());
        }
        for (char const* title : c.titles)
            EXPECT_EQ(titles.count(title), 1u) << title;
        if (HasFailure() && !failedBefore) keepPicture(shown, c.tag + 3);
        window->release();
        settle();
    }
}

// A track of eight channels with L, R, C and Lfe in channel C and the other channels in groups
// "G-2" to "G-8": channel C's row in the routing window, and the top bar's eight
// group buttons, which show their names whole, read in every scheme.
TEST_P(ProductContrastTest, EightGroupsAndALongChannelTitleReadInEveryScheme) {
    LayoutInstance instance(root, EightLayout);
    ASSERT_TRUE(instance.isReady());
    writeElements(instance.param("in-routing"), {1, 1, 1, 1, 5, 6, 7, 8});
    writeElements(instance.param("grouping"), {0, 1, 2, 3, 4, 5, 6, 7});
    settle();
    CView* routing = nullptr;
    platform::HeadlessWindow const* shown = nullptr;
    ASSERT_NO_FATAL_FAILURE(openDrawn("ui:win-routing", routing, shown));
    ASSERT_EQ(errorLines(main->getViewArea()->updateDelayedOperations()), "");
    platform::HeadlessWindow const* mainShown = drawn(main);
    ASSERT_NE(mainShown, nullptr);
    struct Place {
        CView* window;
        platform::HeadlessWindow const* shown;
        char const* path;
        std::set<std::string> titles; // some of the texts it shows
    } const places[] = {
        {routing, shown, ".c.channels", {"C", "G-8"}},
        {main, mainShown, ".top-bar.groups.edit-group", {"MULTI", "G-2", "G-8"}},
    };
    const bool failedBefore = HasFailure();
    for (Place const& place : places) {
        SCOPED_TRACE(place.path);
        std::vector<CView*> texts;
        collectTexts(place.window->findObject(CString(place.path)), texts);
        std::set<std::string> titles;
        for (CView* text : texts) {
            titles.insert(text->getStringAttribute(CString("title")).getCStr());
            expectLegible(place.shown, text, text->getClipArea());
        }
        for (std::string const& title : place.titles)
            EXPECT_EQ(titles.count(title), 1u) << title;
    }
    if (HasFailure() && !failedBefore) {
        keepPicture(shown, "routing-eight");
        keepPicture(mainShown, "main-eight");
    }
    routing->release();
}

// The naming windows' name boxes are drawn as the colour editor's hex field: the fields' ground
// inside a 1-unit edge in the border colour, which stands out from the window's panel in every
// scheme (their ground once was the panel's, and in the high-contrast scheme the fields' ground
// is the panel's black). Each row's box alike. The spotlight, which lights each window from its
// own corner, is off: the colours compare as the boxes are drawn.
TEST_P(ProductContrastTest, TheNameBoxesAreDrawnAsTheOtherEditFields) {
    LayoutInstance instance(root, StereoLayout);
    ASSERT_TRUE(instance.isReady());
    setGlobal("ui-spotlight", "false");
    settle();
    const int inset = int(std::ceil(4 * scale));
    using Rgb = std::vector<int>;
    auto rgb = [](std::uint32_t p) { return Rgb{int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)}; };
    auto apart = [](Rgb const& a, Rgb const& b) {
        int most = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            most = std::max(most, std::abs(a[i] - b[i]));
        return most;
    };
    struct Box {
        Rgb ground, edge;
    };
    // Down the field near its right end, where no letter reaches: the ground half way down, and
    // the edge, the pixel of the top unit farthest from the ground.
    auto sample = [&](platform::HeadlessWindow const* shown, CView* field) {
        CRectangle const& r = field->getViewArea()->getTotalArea();
        const int x = int(r.x + r.width) - inset;
        Box box{rgb(shown->getPixel(x, int(r.y + r.height / 2))), {}};
        box.edge = box.ground;
        for (int y = int(std::floor(r.y)); y < int(std::ceil(r.y + scale)); ++y)
            if (apart(rgb(shown->getPixel(x, y)), box.ground) > apart(box.edge, box.ground))
                box.edge = rgb(shown->getPixel(x, y));
        return box;
    };
    auto text = [](Rgb const& c) {
        char out[8];
        std::snprintf(out, sizeof out, "%02x%02x%02x", c[0], c[1], c[2]);
        return std::string(out);
    };
    CView* editor = nullptr;
    platform::HeadlessWindow const* editorShown = nullptr;
    ASSERT_NO_FATAL_FAILURE(openDrawn("ui:uicolor-editor", editor, editorShown));
    auto* hexField = dynamic_cast<CView*>(editor->findObject(CString(".color-picker.color-frame.editbox")));
    ASSERT_NE(hexField, nullptr);
    const Box hex = sample(editorShown, hexField);
    editor->release();
    settle();
    for (char const* tag : {"ui:win-chanlabels", "ui:win-groupnames"}) {
        SCOPED_TRACE(tag);
        CView* window = nullptr;
        platform::HeadlessWindow const* shown = nullptr;
        ASSERT_NO_FATAL_FAILURE(openDrawn(tag, window, shown));
        auto* list = dynamic_cast<CView*>(window->findObject(CString(".list")));
        ASSERT_NE(list, nullptr);
        const bool failedBefore = HasFailure();
        int checked = 0;
        for (int row = 0; row < list->getChilds().getCount(); ++row) {
            auto* field = dynamic_cast<CView*>(list->findObject(CString(".object") + CString::itos(row) + ".editbox"));
            if (!field || !field->getViewArea()->getIsCumulativeVisible()) continue;
            SCOPED_TRACE(row);
            const Box box = sample(shown, field);
            CRectangle const& r = field->getViewArea()->getTotalArea();
            // The panel left of the list's rows.
            const Rgb panel = rgb(shown->getPixel(int(list->getViewArea()->getTotalArea().x) + inset / 2,
                                                  int(r.y + r.height / 2)));
            EXPECT_LE(apart(box.ground, hex.ground), 1) << text(box.ground) << ", the hex field's " << text(hex.ground);
            EXPECT_LE(apart(box.edge, hex.edge), 4) << text(box.edge) << ", the hex field's " << text(hex.edge);
            EXPECT_GE(apart(box.edge, panel), 12) << "edge " << text(box.edge) << " on the panel " << text(panel);
            ++checked;
        }
        EXPECT_GE(checked, 2);
        if (HasFailure() && !failedBefore) keepPicture(shown, tag + 3);
        window->release();
        settle();
    }
}

// Every check box of the product, unticked, shows its 1-unit edge against the window's panel at a
// contrast of at least 3:1, the least the outline that marks a control needs to be seen (the
// common rule for the parts of a user-interface component); its body alone sank into the panel
// (1.2:1 in high contrast). The edge is taken as drawn, on the box's left side and top, each at
// its pixel farthest in lightness from the panel beside the box, shadow included.
TEST_P(ProductContrastTest, UntickedCheckBoxesShowTheirEdgeOnThePanel) {
    const double unit = scale;
    int checked = 0;
    for (auto const& [tag, count] : WindowsWithCheckBoxes) {
        SCOPED_TRACE(tag);
        CView* window = nullptr;
        platform::HeadlessWindow const* shown = nullptr;
        ASSERT_NO_FATAL_FAILURE(openDrawn(tag.c_str(), window, shown));
        std::vector<CView*> boxes;
        for (CView* v : descendants<CView>(window))
            if (v->getBoolAttribute(CString("is-checkbox"))) boxes.push_back(v);
        ASSERT_EQ(int(boxes.size()), count);
        for (CView* box : boxes)
            if (box->getBoolAttribute(CString("is-active"))) {
                ASSERT_EQ(errorLines(box->runCommand(CString("mouse-release"), nullptr)), "");
                settle();
            }
        shown = drawn(window);
        ASSERT_NE(shown, nullptr);
        bool failed = false;
        for (CView* box : boxes) {
            SCOPED_TRACE(box->getFullName().getCStr());
            ASSERT_FALSE(box->getBoolAttribute(CString("is-active")));
            CRectangle const& r = box->getViewArea()->getTotalArea();
            // The 16-unit picture at the button's left, centred in its height; the label from 22.
            const double top = r.y + (r.height - 16 * unit) / 2, middle = r.y + r.height / 2;
            const std::uint32_t panel = shown->getPixel(int(r.x + 19 * unit), int(middle));
            const double ground = luminance(panel);
            auto ratio = [&](std::uint32_t p) {
                const double l = luminance(p);
                return (std::max(l, ground) + 0.05) / (std::min(l, ground) + 0.05);
            };
            auto strongest = [&](int x0, int y0, int dx, int dy) {
                std::uint32_t best = panel;
                for (int i = 0, n = int(std::ceil(4 * unit)); i < n; ++i) {
                    const std::uint32_t p = shown->getPixel(x0 + i * dx, y0 + i * dy);
                    if (ratio(p) > ratio(best)) best = p;
                }
                return best;
            };
            const std::uint32_t left = strongest(int(r.x), int(middle), 1, 0);
            const std::uint32_t upper = strongest(int(r.x + 8 * unit), int(std::floor(top)), 0, 1);
            char detail[96];
            std::snprintf(detail, sizeof detail, "edge %06x at the left, %06x at the top, on the panel %06x",
                          unsigned(left), unsigned(upper), unsigned(panel));
            EXPECT_GE(ratio(left), 3.0) << detail;
            EXPECT_GE(ratio(upper), 3.0) << detail;
            failed = failed || ratio(left) < 3.0 || ratio(upper) < 3.0;
            ++checked;
        }
        if (failed) keepPicture(shown, tag.substr(3));
        window->release();
        settle();
    }
    EXPECT_GT(checked, 0);
}

// The confirmation that the preset manager's Delete opens: its title, its question and its
// buttons read in every scheme and at every scale.
TEST_P(ProductContrastTest, TheConfirmationReadsInEveryScheme) {
    CObject* made = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWindow("ui:win-preset-manager", made));
    auto* manager = dynamic_cast<CView*>(made);
    ASSERT_NE(manager, nullptr);
    settle();
    auto* add = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.add")));
    auto* remove = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.delete")));
    ASSERT_TRUE(add && remove);
    ASSERT_EQ(errorLines(add->runCommand(CString("mouse-release"), nullptr)), "");
    settle();
    const int before = remove->getChilds().getCount();
    ASSERT_EQ(errorLines(remove->runCommand(CString("mouse-release"), nullptr)), "");
    settle();
    ASSERT_EQ(remove->getChilds().getCount(), before + 1);
    auto* confirmation = dynamic_cast<CView*>(remove->getChilds()[before].get());
    ASSERT_NE(confirmation, nullptr);
    ASSERT_EQ(errorLines(confirmation->getViewArea()->updateDelayedOperations()), "");
    platform::HeadlessWindow const* shown = drawn(confirmation);
    ASSERT_NE(shown, nullptr);
    std::vector<CView*> texts;
    collectTexts(confirmation, texts);
    std::set<std::string> titles;
    for (CView* text : texts) {
        titles.insert(text->getStringAttribute(CString("title")).getCStr());
        expectLegible(shown, text, text->getClipArea());
    }
    for (char const* title : {"Delete bank", "Delete the selected bank with all its presets? This cannot be undone.",
                              "OK", "Cancel"})
        EXPECT_EQ(titles.count(title), 1u) << title;
    // The whole question shows: its text is no taller than its view.
    auto* message = dynamic_cast<CTextView*>(confirmation->findObject(CString(".message")));
    ASSERT_NE(message, nullptr);
    EXPECT_GE(message->getDoubleAttribute(CString("ratio-y")), 1.0);
    made->release();
}

// Every list of every window that holds one, its rows in the states a user meets: a plain row,
// the row under the pointer and the selected row read at 4.5:1; a row that cannot be chosen
// ("[N/A]") is drawn at a third of its strength, as inactive items are.
TEST_P(ProductContrastTest, EveryListsRowsAreLegibleInEachState) {
    struct Place {
        char const* window;
        char const* opener; // the view whose release (or press, for popup lists) opens it
    };
    const std::vector<Place> places = {
        {"ui:win-preset-manager", nullptr},
        {"ui:win-preset-manager-routing", nullptr},
        {"ui:uicolor-editor", nullptr},
        {"ui:presets", ".title-bar.presets-button"}, // from the colour editor
        {"ui:window-app-popup-list", ".top-bar.presets-button"},
    };
    ASSERT_EQ(places.size(), WindowsWithLists.size());
    CView* colourEditor = nullptr;
    for (Place const& place : places) {
        SCOPED_TRACE(place.window);
        ASSERT_TRUE(WindowsWithLists.count(place.window));
        CView* window = nullptr;
        if (!place.opener) {
            CObject* made = nullptr;
            ASSERT_NO_FATAL_FAILURE(openWindow(place.window, made));
            window = dynamic_cast<CView*>(made);
            if (std::string(place.window) == "ui:uicolor-editor") colourEditor = window;
        } else {
            CView* from = std::string(place.window) == "ui:presets" ? colourEditor : main;
            ASSERT_NE(from, nullptr);
            auto* opener = dynamic_cast<CView*>(from->findObject(CString(place.opener)));
            ASSERT_NE(opener, nullptr);
            const int before = opener->getChilds().getCount();
            const bool onPress = std::string(place.window) == "ui:window-app-popup-list";
            ASSERT_EQ(errorLines(opener->runCommand(CString(onPress ? "mouse-press" : "mouse-release"), nullptr)), "");
            settle();
            for (int i = opener->getChilds().getCount() - 1; i >= before && !window; --i)
                window = dynamic_cast<CView*>(opener->getChilds()[i].get());
        }
        ASSERT_NE(window, nullptr);
        settle();
        std::vector<CTextView*> lists;
        std::function<void(CObject*)> collect = [&](CObject* o) {
            if (auto* t = dynamic_cast<CTextView*>(o); t && t->getEditor() &&
                                                       (t->getEditor()->isParagraphHoverable || t->getEditor()->isParagraphSelectable))
                lists.push_back(t);
            for (auto const& child : o->getChilds())
                if (!child->getBoolAttribute(CString("is-root-view"))) collect(child.get());
        };
        collect(window);
        ASSERT_EQ(int(lists.size()), WindowsWithLists.at(place.window));
        const std::vector<char const*> rows = {"Vocal Bus", "Drum Room", "Mastering", "[N/A]Keys Bus"};
        const int disabledRow = 3;
        for (CTextView* list : lists) {
            // The rows, through the list's own source where it is a list of names.
            if (CValueList* values = list->getValueList()) {
                CStringList names;
                for (char const* row : rows)
                    names.add(CString(row));
                ASSERT_EQ(errorLines(values->setValues(names)), "");
            } else {
                list->getEditor()->clearParagraphs();
                for (char const* row : rows)
                    list->addParagraph(CString(row), true);
            }
            ASSERT_EQ(errorLines(window->getViewArea()->updateDelayedOperations()), "");
            CTextEditor* editor = list->getEditor();
            editor->update();
            ASSERT_EQ(editor->getParagraphCount(), int(rows.size())) << list->getFullName().getCStr();
            editor->setActiveParagraph(-1);
            editor->update();
            editor->selectParagraph(2);
            CTextWrapper::CLine const& hovered = editor->getParagraph(1)->lines[0];
            editor->handleMouseMove(hovered.x + 2, hovered.y + hovered.height / 2, false);
            ASSERT_EQ(editor->hoveredParagraph, 1) << list->getFullName().getCStr();
            list->updateClipRegions();
            list->redrawAll();
        }
        platform::HeadlessWindow const* shown = drawn(window);
        ASSERT_NE(shown, nullptr);
        bool failed = false;
        for (CTextView* list : lists) {
            CTextEditor* editor = list->getEditor();
            CRectangle const& area = list->getViewArea()->getTotalArea();
            // The row that cannot be chosen is dimmed, as inactive items are, in every list (the
            // colour list's group headings too).
            EXPECT_DOUBLE_EQ(list->getDoubleAttribute(CString("disabled-paragraph-opacity")), 0.33)
                << list->getFullName().getCStr();
            for (int i = 0; i < int(rows.size()); ++i) {
                if (i == disabledRow) continue;
                static char const* const states[] = {"plain", "hovered", "selected"};
                SCOPED_TRACE(std::string(list->getFullName().getCStr()) + ", the " + states[i] + " row");
                CTextWrapper::CLine const& line = editor->getParagraph(i)->lines[0];
                std::string detail;
                const double ratio =
                    contrastIn(shown, CRectangle(area.x + line.x, area.y + line.y, line.width, line.height), detail);
                EXPECT_GE(ratio, 4.5) << detail;
                failed = failed || ratio < 4.5;
            }
        }
        if (failed) keepPicture(shown, std::string("contrast-") + (place.window + 3));
    }
}

// The colour editor's swatches show on its list whatever colour they show: a swatch in the colour
// of its row's ground (the list's, the hovered row's, the selected row's) keeps a rim that stands
// out from that ground, in the list's text colour and, on the selected row, in the selection's text
// colour; a heading's invisible swatch draws none.
TEST_P(ProductContrastTest, TheColourListsSwatchesShowOnTheirRows) {
    CView* editor = nullptr;
    platform::HeadlessWindow const* shown = nullptr;
    ASSERT_NO_FATAL_FAILURE(openDrawn("ui:uicolor-editor", editor, shown));
    CTextView* list = nullptr;
    std::function<void(CObject*)> find = [&](CObject* o) {
        if (auto* t = dynamic_cast<CTextView*>(o); t && t->getStringAttribute(CString("text-source")) == CString("ui.palette.color-list"))
            list = t;
        for (auto const& child : o->getChilds())
            if (!list) find(child.get());
    };
    find(editor);
    ASSERT_NE(list, nullptr) << "no colour list";
    struct Row {
        char const* text;
        double least, most; // the contrast in the swatch's cell to the row's ground
    } const rows[] = {
        {"[IMG=is.button#Color:Sunken] Sunken", 3.0, 100.0},                     // plain
        {"[IMG=is.button#Color:HoveredParagraph] Hovered", 3.0, 100.0},         // hovered
        {"[IMG=is.button#Color:Selection] Selection", 3.0, 100.0},              // selected
        {"[IMG=is.button#Color:Invisible] [B]Heading[/B]", 1.0, 1.05},          // a heading
    };
    CTextEditor* e = list->getEditor();
    e->clearParagraphs();
    for (Row const& row : rows)
        list->addParagraph(CString(row.text), true);
    ASSERT_EQ(errorLines(editor->getViewArea()->updateDelayedOperations()), "");
    e->setActiveParagraph(-1);
    e->update();
    e->selectParagraph(2);
    CTextWrapper::CLine const& hovered = e->getParagraph(1)->lines[0];
    e->handleMouseMove(hovered.x + 2, hovered.y + hovered.height / 2, false);
    ASSERT_EQ(e->hoveredParagraph, 1);
    list->updateClipRegions();
    list->redrawAll();
    shown = drawn(editor);
    ASSERT_NE(shown, nullptr);
    CRectangle const& area = list->getViewArea()->getTotalArea();
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].text);
        CTextWrapper::CLine const& line = e->getParagraph(i)->lines[0];
        ASSERT_FALSE(line.characters.isEmpty());
        std::string detail;
        // The cell, a pixel inside the row, clear of its neighbours' grounds.
        const double ratio = contrastIn(
            shown, CRectangle(area.x + line.x, area.y + line.y + 1, line.characters[0].advance, line.height - 2), detail);
        EXPECT_GE(ratio, rows[i].least) << detail;
        EXPECT_LE(ratio, rows[i].most) << detail;
    }
    if (HasFailure()) keepPicture(shown, "swatches");
}

std::string name(::testing::TestParamInfo<std::tuple<Scheme, double>> const& info) {
    std::string scheme = std::get<1>(std::get<0>(info.param));
    scheme.erase(std::remove(scheme.begin(), scheme.end(), ' '), scheme.end());
    return scheme + "Percent" + std::to_string(int(std::get<1>(info.param) * 100 + 0.5));
}

INSTANTIATE_TEST_SUITE_P(Schemes, ProductContrastTest,
                         ::testing::Combine(::testing::Values(Scheme{0, "Dark"}, Scheme{1, "Light"}, Scheme{2, "High contrast"}),
                                            ::testing::Values(0.8, 1.0, 1.5)),
                         name);

} // namespace
} // namespace zek::test::product_contrast_test
