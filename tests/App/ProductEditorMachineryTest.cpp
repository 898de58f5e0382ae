// The editor's window and parameter machinery as the product's declarations use it: the
// caret's blink, modal windows over a hovered control, failed openings shown to the user,
// the band rulers and ranges, the underlay group, and, with the settings the product
// ships off turned on in its declarations, the frequency notice and the point numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CClipboard.h"
#include "CControlSurface.h"
#include "CMinMax.h"
#include "CParamGroupSelector.h"
#include "CTextEditor.h"
#include "CTextView.h"
#include "CUIParam.h"
#include "CUIParamConverter.h"
#include "CValueList.h"
#include "CViewArea.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "ProductDeclarationsFixture.h"
#include "ResourceCompiler.h"
#include "ZekRunLoop.h"
#include "ZekTestEnv.h"

namespace zek::test::product_editor_machinery_test {
namespace {

std::string text(CString const& s) {
    return s.getCStr();
}

using DrawPoint = CControlSurfaceStructs::CCSDrawPoint;

constexpr char BandSurface[] = "ui.main-window.curve-editor.curve-surface.band-surface";

// One change to the declarations: in the start tag of the element whose "name" is
// element, the attribute text from becomes to.
struct Edit {
    std::string element;
    std::string from;
    std::string to;
};

class ProductEditorMachineryTest : public ProductDeclarationsTest {
protected:
    // The editor on the product's declarations, with the edits made to them first.
    void open(std::vector<Edit> const& edits = {}) {
        if (edits.empty()) {
            ASSERT_NO_FATAL_FAILURE(openEditor(connector));
        } else {
            std::ifstream in(ZEK_TEST_UI_DECLARATIONS, std::ios::binary);
            std::string xml{std::istreambuf_iterator<char>(in), {}};
            ASSERT_FALSE(xml.empty());
            for (Edit const& e : edits) {
                const std::size_t start = xml.find("name=\"" + e.element + "\"");
                ASSERT_NE(start, std::string::npos) << e.element;
                const std::size_t at = xml.find(e.from, start);
                ASSERT_LT(at, xml.find('>', start)) << e.element << " declares no " << e.from;
                xml.replace(at, e.from.size(), e.to);
            }
            std::vector<std::uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(zekrc::compileResource(xml, bytes, error)) << error;
            const std::string path = folder / "UserInterface.bin";
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()),
                                                        (std::streamsize)bytes.size());
            ASSERT_NO_FATAL_FAILURE(openEditor(connector, true, path.c_str()));
        }
        cptr<CAudioParamCollector*> collector;
        ASSERT_EQ(errorMessage(root->findObjectChecked(collector, CString("plugin.param-collector"))), "");
        collector->enableRegistries();
        settle();
        mainWindow = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
        ASSERT_NE(mainWindow, nullptr);
        ASSERT_EQ(errorMessage(root->findObjectChecked(shared, CString("ui.window-shared-data"))), "");
        layOut(mainWindow);
    }
    void settle() { settleAnswers(connector); }
    static void layOut(CView* window) { ASSERT_EQ(errorLines(window->getViewArea()->updateDelayedOperations()), ""); }
    // Time passes a frame at a time, the timers ticking, until done() holds or that many
    // seconds have passed; whether done() holds.
    bool letTimePassUntil(std::function<bool()> const& done, double seconds) {
        for (double t = 0.0; t < seconds && !done(); t += 0.025) {
            windows.advanceTime(25000000);
            settle();
        }
        return done();
    }
    template <class T = CView> T* find(char const* path) {
        auto* found = dynamic_cast<T*>(root->findObject(CString(path)));
        EXPECT_NE(found, nullptr) << path;
        return found;
    }
    // The windows opened under owner from the template tag.
    static std::vector<CView*> windowsFrom(CView* owner, char const* tag) {
        std::vector<CView*> out;
        for (auto const& child : owner->getChilds()) {
            auto* view = dynamic_cast<CView*>(child.get());
            if (view && view->getMadeFrom() && view->getMadeFrom()->getName() == CString(tag)) out.push_back(view);
        }
        return out;
    }
    // The draw list of the surface's last rebuild.
    static CStructArray<DrawPoint, 32> const& drawList(CControlSurface* surface) {
        struct Peek : CControlSurface {
            using CControlSurface::drawPoints;
        };
        return surface->*(&Peek::drawPoints);
    }

    TempFolder folder;
    cptr<CParamInterfaceClientConnectorUni*> connector;
    cptr<CWindowSharedData*> shared;
    CView* mainWindow = nullptr;
};

// A channel name's field blinks its caret while it has the keys: the caret shows and
// hides in turn on its window's cursor timer.
TEST_F(ProductEditorMachineryTest, TheCaretOfAFocusedFieldBlinks) {
    ASSERT_NO_FATAL_FAILURE(open());
    CObject* made = nullptr;
    ASSERT_EQ(errorLines(mainWindow->createChild(made, CString("ui:win-chanlabels"), CString("labels"), true, nullptr,
                                                 nullptr)),
              "");
    settle();
    auto* window = dynamic_cast<CView*>(made);
    ASSERT_NE(window, nullptr);
    layOut(window);
    auto* field = dynamic_cast<CTextView*>(window->findObject(CString(".list.object0.editbox.readout")));
    ASSERT_NE(field, nullptr);
    auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(errorLines(shared->setFocusedView(renderer, field, false)), "");
    ASSERT_EQ(shared->getFocusedView(), field);
    CTextEditor* editor = field->getEditor();
    ASSERT_NE(editor, nullptr);

    int changes = 0;
    bool last = editor->isCursorVisible;
    letTimePassUntil(
        [&] {
            if (editor->isCursorVisible != last) ++changes;
            last = editor->isCursorVisible;
            return changes >= 3;
        },
        3.0);
    EXPECT_GE(changes, 3) << "the caret does not blink";
}

// A modal window takes the hover and the hint from the control under the pointer: the
// control loses its hover look and the status line its hint. Other windows leave them.
TEST_F(ProductEditorMachineryTest, AModalWindowClearsTheHoverAndTheHint) {
    ASSERT_NO_FATAL_FAILURE(open());
    auto* button = find("ui.main-window.top-bar.presets-button");
    auto* status = find("ui.main-window.window-status");
    ASSERT_TRUE(button && status);
    ASSERT_NE(text(button->getStringAttribute(CString("hint"))), "");
    ASSERT_EQ(errorLines(shared->setHoverView(button)), "");
    ASSERT_EQ(errorLines(shared->setHintView(button, nullptr)), "");
    ASSERT_TRUE(button->isStateActive(CString("hover")));
    ASSERT_EQ(status->getStringAttribute(CString("title")), button->getStringAttribute(CString("hint")));
    // A window that is not modal leaves them.
    CObject* settings = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWindow("ui:win-settings", settings));
    settle();
    EXPECT_TRUE(button->isStateActive(CString("hover")));
    EXPECT_EQ(shared->getHintView(), button);

    mainWindow->showError(CString("Something went wrong."), CString(), true);
    settle();
    ASSERT_EQ(windowsFrom(mainWindow, "ui:win-error-message").size(), 1u);
    EXPECT_TRUE(shared->getHoverChain().isEmpty());
    EXPECT_EQ(shared->getHintView(), nullptr);
    EXPECT_FALSE(button->isStateActive(CString("hover")));
    EXPECT_EQ(text(status->getStringAttribute(CString("title"))), "");
}

// A window that fails to open, from a view that asks for its failures to be shown, is
// reported in an error window, which opens from that view.
TEST_F(ProductEditorMachineryTest, AWindowThatFailsToOpenIsShownInTheErrorWindow) {
    ASSERT_NO_FATAL_FAILURE(open());
    auto* button = find("ui.main-window.top-bar.presets-button");
    ASSERT_NE(button, nullptr);
    CAttributeMap args;
    args[CString("popup-tag")].assignOptimal(CString("ui:no-such-window"));
    args[CString("do-showerror")].assignBool(true);
    ASSERT_EQ(errorLines(button->runEvent(CString("popup-toggle"), args)), "");
    settle();
    const std::vector<CView*> shown = windowsFrom(button, "ui:win-error-message");
    ASSERT_EQ(shown.size(), 1u) << "the failure was not shown";
    EXPECT_NE(text(shown[0]->getStringAttribute(CString("title-message"))).find("'ui:no-such-window' does not exist"),
              std::string::npos)
        << text(shown[0]->getStringAttribute(CString("title-message")));
    EXPECT_TRUE(shown[0]->getBoolAttribute(CString("is-modal-window")));
}

// An error raised in any kind of window is shown in an error window: a failed opening from the
// first view of each window the declarations hold. Raised in the error window itself, which
// the next one replaces, it is shown from the view that opened that window, once.
TEST_F(ProductEditorMachineryTest, AnErrorRaisedInEveryKindOfWindowIsShown) {
    ASSERT_NO_FATAL_FAILURE(open());
    std::vector<std::string> kinds;
    for (auto const& child : root->getChilds()) {
        CString value;
        CObject::CTemplateData const* data = child->getTemplateData().get();
        if (data && data->getTopAttribute(CString("is-root-view"), value) && value == "true")
            kinds.push_back(text(child->getName()));
    }
    ASSERT_EQ(kinds.size(), 16u);
    // The error windows open now, with their messages.
    auto errorWindows = [&] {
        std::vector<std::string> out;
        std::function<void(CObject*)> visit = [&](CObject* o) {
            auto* v = dynamic_cast<CView*>(o);
            if (v && v->getMadeFrom() && v->getMadeFrom()->getName() == CString("ui:win-error-message")) {
                auto* renderer = dynamic_cast<CWindowRenderer*>(v->findObject(CString(".window-renderer")));
                if (renderer && renderer->getNativeWindow() && !renderer->getIsClosePending())
                    out.push_back(text(v->getStringAttribute(CString("title-message"))));
            }
            for (auto const& child : o->getChilds())
                visit(child.get());
        };
        visit(root);
        return out;
    };
    // Raises a failed opening in the first view inside the window that has no views of its
    // own; waits for the error window that tells of it.
    int raised = 0;
    auto raise = [&](CView* window) {
        CView* inside = window;
        while (true) {
            CView* next = nullptr;
            for (auto const& child : inside->getChilds())
                if (auto* v = dynamic_cast<CView*>(child.get()); v && !v->getBoolAttribute(CString("is-root-view"))) {
                    next = v;
                    break;
                }
            if (!next) break;
            inside = next;
        }
        // Named now: an error window that the next one replaces goes with its views.
        const std::string from = text(inside->getFullName());
        const std::string tag = "ui:no-such-window-" + std::to_string(++raised);
        CAttributeMap args;
        args[CString("popup-tag")].assignOptimal(CString(tag.c_str()));
        args[CString("do-showerror")].assignBool(true);
        ASSERT_EQ(errorLines(inside->runEvent(CString("popup-toggle"), args)), "");
        const auto isShown = [&] {
            const std::vector<std::string> shown = errorWindows();
            return shown.size() == 1 && shown[0].find("'" + tag + "' does not exist") != std::string::npos;
        };
        EXPECT_TRUE(letTimePassUntil(isShown, 2.0)) << "from " << from;
    };
    // The windows made from the template under o.
    std::function<void(CObject*, char const*, std::vector<CView*>&)> madeFrom = [&](CObject* o, char const* tag,
                                                                                      std::vector<CView*>& out) {
        auto* v = dynamic_cast<CView*>(o);
        if (v && v->getMadeFrom() && v->getMadeFrom()->getName() == CString(tag)) out.push_back(v);
        for (auto const& child : o->getChilds())
            madeFrom(child.get(), tag, out);
    };
    for (std::string const& kind : kinds) {
        SCOPED_TRACE(kind);
        CView* window = nullptr;
        if (kind == "ui:win-error-message") {
            // As a user meets it: opened by an error of the main window.
            ASSERT_NO_FATAL_FAILURE(raise(mainWindow));
            std::vector<CView*> shown;
            madeFrom(mainWindow, kind.c_str(), shown);
            ASSERT_EQ(shown.size(), 1u);
            window = shown[0];
        } else {
            CObject* made = nullptr;
            ASSERT_EQ(errorLines(mainWindow->createChild(made, CString(kind.c_str()), CString("kind"), true, nullptr,
                                                         nullptr)),
                      "");
            window = dynamic_cast<CView*>(made);
            ASSERT_NE(window, nullptr);
            settle();
        }
        layOut(window);
        ASSERT_NO_FATAL_FAILURE(raise(window));
    }
    // The error window replaced by the one that tells of its own error: nothing more opens.
    EXPECT_FALSE(letTimePassUntil([&] { return errorWindows().size() != 1; }, 1.0));
}

// The band read-outs under the sliders are one per band, as many as the band-count
// parameter gives, through the converter that follows it.
TEST_F(ProductEditorMachineryTest, TheBandReadOutsFollowTheBandCount) {
    ASSERT_NO_FATAL_FAILURE(open());
    auto* values = find<CValueList>("ui.main-window.curve-editor.curve-surface.ruler-values.values");
    auto* converter =
        find<CUIParamConverter>("ui.main-window.curve-editor.curve-surface.ruler-values.values.value-count");
    ASSERT_TRUE(values && converter);
    auto* count = dynamic_cast<CUIParam*>(converter->findObject(CString(".ui-param")));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(values->getValues(false).count, (int)std::lround(count->getRealValue(0, -1)[0]));
    for (int bands : {8, 31, 16}) {
        count->setRealValue(0, CSubDouble(double(bands)), -1);
        settle();
        EXPECT_EQ(values->getIntAttribute(CString("value-count")), bands);
        EXPECT_EQ(values->getValues(false).count, bands);
    }
}

// The curve editor's ranges follow the frequency and gain parameters. The band sliders'
// layer binds no range of its own: its values map straight onto the surface, and no
// declaration is left for a range that nothing shows.
TEST_F(ProductEditorMachineryTest, TheBandSurfaceStandsOnTheDeclaredRanges) {
    ASSERT_NO_FATAL_FAILURE(open());
    auto* freqs = find<CMinMax>("ui.main-window.curve-editor.curve-surface.min-max-freq");
    auto* gains = find<CMinMax>("ui.main-window.curve-editor.curve-surface.min-max-gain");
    auto* surface = find<CControlSurface>(BandSurface);
    ASSERT_TRUE(freqs && gains && surface);
    EXPECT_DOUBLE_EQ(freqs->getMinValue(), 20.0);
    EXPECT_DOUBLE_EQ(freqs->getMaxValue(), 21000.0);
    EXPECT_DOUBLE_EQ(gains->getMinValue(), -12.0);
    EXPECT_DOUBLE_EQ(gains->getMaxValue(), 12.0);
    CControlSurface::CCSLayerStruct& sliders = surface->getLayer(surface->getLayerByName(CString("sliders")));
    EXPECT_EQ(sliders.minMaxX.get(), nullptr);
    EXPECT_EQ(sliders.minMaxY.get(), nullptr);
    EXPECT_EQ(root->findObject(CString("ui.band-freq-range")), nullptr);
}

// Every frame the main window draws is laid out: what a view asks of the layout while the
// frame is prepared is done before the frame is drawn, so a layout pass after it moves no
// view. So when the band count changes (a preset of another count, a host's automation) the
// band surface fixes its rulers to the room its knobs leave before the frame that shows the
// new sliders, whose read-outs and frequencies stand under them in that very frame.
TEST_F(ProductEditorMachineryTest, EveryDrawnFrameIsLaidOut) {
    ASSERT_NO_FATAL_FAILURE(open());
    auto* renderer = find<CWindowRenderer>("ui.main-window.window-renderer");
    auto* count = find<CUIParam>("ui.main-window.curve-editor.curve-surface.ruler-values.values.value-count.ui-param");
    ASSERT_TRUE(renderer && count);
    auto drawFrame = [&] {
        const int before = renderer->getRenderPassNumber();
        for (int i = 0; i < 80 && renderer->getRenderPassNumber() == before; ++i) {
            windows.advanceTime(5000000);
            platform::RunLoop::current()->pump();
        }
        return renderer->getRenderPassNumber() > before;
    };
    // The views' rectangles as drawn; a layout pass then moves none of them.
    auto expectLaidOut = [&] {
        std::vector<std::pair<std::string, CRectangle>> drawn;
        for (CView* view : descendants<CView>(mainWindow))
            drawn.emplace_back(text(view->getFullName()), view->getViewArea()->getTotalArea());
        layOut(mainWindow);
        int moved = 0;
        for (auto const& [name, area] : drawn) {
            auto* view = dynamic_cast<CView*>(root->findObject(CString(name.c_str())));
            if (!view) continue;
            CRectangle const& now = view->getViewArea()->getTotalArea();
            const bool isSame = std::fabs(now.x - area.x) < 0.01 && std::fabs(now.y - area.y) < 0.01 &&
                                std::fabs(now.width - area.width) < 0.01 && std::fabs(now.height - area.height) < 0.01;
            if (!isSame && ++moved <= 5)
                ADD_FAILURE() << name << " was drawn at " << area.x << "," << area.y << " " << area.width << " x "
                              << area.height << ", laid out at " << now.x << "," << now.y << " " << now.width << " x "
                              << now.height;
        }
        EXPECT_EQ(moved, 0) << "of " << drawn.size() << " views";
    };
    ASSERT_TRUE(drawFrame()) << "no frame was drawn";
    expectLaidOut();
    const std::string curve = "ui.main-window.curve-editor.curve-surface.";
    for (int bands : {8, 31, 16}) {
        SCOPED_TRACE(std::to_string(bands) + " bands");
        count->setRealValue(0, CSubDouble(double(bands)), -1);
        settle();
        ASSERT_TRUE(drawFrame()) << "no frame was drawn";
        expectLaidOut();
        for (int band : {0, bands - 1}) {
            auto* readOut = find((curve + "ruler-values.label#" + std::to_string(band)).c_str());
            auto* slider = find((curve + "band-surface.hairlines#+" + std::to_string(band)).c_str());
            ASSERT_TRUE(readOut && slider);
            CRectangle const& r = readOut->getViewArea()->getTotalArea();
            CRectangle const& s = slider->getViewArea()->getTotalArea();
            EXPECT_NEAR(r.x + r.width / 2, s.x + s.width / 2, 1.0) << "band " << band << "'s read-out is not under its slider";
        }
    }
}

// The underlay group is one of the groups in use: set to a group no channel is routed to,
// it goes to the first group in use, and the underlay sliders with it.
TEST_F(ProductEditorMachineryTest, TheUnderlayGroupStaysOnAGroupInUse) {
    ASSERT_NO_FATAL_FAILURE(open());
    auto* underlay = find<CParamGroupSelector>("ui.group-selector2");
    auto* inUse = find<CValueList>("ui.group-selector.active-groups-list");
    auto* handle = find<CUIParam>(
        "ui.main-window.curve-editor.curve-surface.band-surface.underlays.ui-param-y");
    ASSERT_TRUE(underlay && inUse && handle);
    CStringList const& groups = inUse->getValues(false);
    ASSERT_GE(groups.count, 1);
    std::vector<int> listed;
    for (int i = 0; i < groups.count; ++i)
        listed.push_back(CParamGroupSelector::extractGroupIndexFromString(groups[i]));
    ASSERT_EQ(std::count(listed.begin(), listed.end(), 7), 0) << "group 8 is in use";

    ASSERT_EQ(errorLines(underlay->setGroupIndex(7)), "");
    settle();
    EXPECT_EQ(underlay->getGroupIndex(), listed[0]);
    EXPECT_EQ(handle->getCurrentGroup(), listed[0]);
}

// With "copy-freq-to-clipboard" on, a right click on the band surface copies the frequency
// under the pointer and tells so in a notice over the curve, which goes after 2 seconds.
TEST_F(ProductEditorMachineryTest, ACopiedFrequencyIsNoticedForTwoSeconds) {
    ASSERT_NO_FATAL_FAILURE(open({{"band-surface", "copy-freq-to-clipboard=\"false\"", "copy-freq-to-clipboard=\"true\""}}));
    auto* surface = find<CControlSurface>(BandSurface);
    auto* curve = find("ui.main-window.curve-editor.curve-surface");
    ASSERT_TRUE(surface && curve);
    auto* renderer = dynamic_cast<CWindowRenderer*>(mainWindow->findObject(CString(".window-renderer")));
    ASSERT_NE(renderer, nullptr);
    auto* window = static_cast<platform::HeadlessWindow*>(renderer->getNativeWindow());
    ASSERT_NE(window, nullptr);

    // The pointer over the fifth band's slider.
    const int band = 4;
    DrawPoint const* slider = nullptr;
    for (DrawPoint const& p : drawList(surface))
        if (p.index.layer == surface->getLayerByName(CString("sliders")) && p.index.point == band) slider = &p;
    ASSERT_NE(slider, nullptr);
    window->moveTo(slider->pixelX, slider->pixelY);
    platform::RunLoop::current()->pump();
    CClipboard::setText(CString("nothing"));
    CAttributeMap press;
    press[CString("x")] = slider->x;
    press[CString("y")] = slider->y;
    ASSERT_EQ(errorLines(surface->runEvent(CString("mouse-press-r"), press)), "");
    settle();

    CString copied;
    CClipboard::getText(copied);
    // The band layer declares no x range: the value copied is 1.0.
    EXPECT_EQ(text(copied), "1.00");
    const std::vector<CView*> notices = windowsFrom(curve, "ui:control-surface-freq-notify");
    ASSERT_EQ(notices.size(), 1u);
    auto* label = dynamic_cast<CTextView*>(notices[0]->findObject(CString(".label")));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(text(label->getStringAttribute(CString("title"))), "Frequency copied to the clipboard");
    layOut(mainWindow);
    EXPECT_TRUE(notices[0]->getViewArea()->getIsCumulativeVisible());

    // A second click leaves one notice.
    ASSERT_EQ(errorLines(surface->runEvent(CString("mouse-press-r"), press)), "");
    settle();
    EXPECT_EQ(windowsFrom(curve, "ui:control-surface-freq-notify").size(), 1u);
    EXPECT_FALSE(letTimePassUntil([&] { return windowsFrom(curve, "ui:control-surface-freq-notify").empty(); }, 1.8));
    EXPECT_TRUE(letTimePassUntil([&] { return windowsFrom(curve, "ui:control-surface-freq-notify").empty(); }, 1.0));
}

// With "max-point-number-shown" on, each band's slider is labelled with its number over
// its knob, up to that many bands; the labels of further bands are hidden.
TEST_F(ProductEditorMachineryTest, PointNumbersLabelTheFirstBands) {
    ASSERT_NO_FATAL_FAILURE(open({{"band-surface", "max-point-number-shown=\"0\"", "max-point-number-shown=\"9\""},
                                  {"band-surface", "max-point-number-shown-groups=\"0\"",
                                   "max-point-number-shown-groups=\"8\""}}));
    auto* surface = find<CControlSurface>(BandSurface);
    ASSERT_NE(surface, nullptr);
    layOut(mainWindow);
    CStructArray<DrawPoint, 32> const& points = drawList(surface);
    std::vector<CView*> labels = windowsFrom(surface, "ui:control-surface-point-num");
    ASSERT_GE(labels.size(), (std::size_t)points.getCount());
    const double s = surface->getViewArea()->getVisualScale();
    int shown = 0;
    for (int i = 0; i < (int)labels.size(); ++i) {
        SCOPED_TRACE(i);
        CView* label = labels[i];
        const bool isNumbered = i < points.getCount() && points[i].index.point < 9;
        ASSERT_EQ(label->getBoolAttribute(CString("is-hidden")), !isNumbered);
        if (!isNumbered) continue;
        ++shown;
        EXPECT_EQ(text(label->getStringAttribute(CString("title"))), std::to_string(points[i].index.point + 1));
        CRectangle const& area = label->getViewArea()->getTotalArea();
        CRectangle const& own = surface->getViewArea()->getTotalArea();
        EXPECT_NEAR(area.x - own.x + area.width / 2, points[i].x, s + 0.5);
        EXPECT_NEAR(area.y - own.y + area.height / 2, points[i].y, s + 0.5);
    }
    // The nine first bands of both layers.
    EXPECT_EQ(shown, 18);
}

} // namespace
} // namespace zek::test::product_editor_machinery_test
