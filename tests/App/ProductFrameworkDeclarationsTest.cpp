// What the product's declarations make of the framework's view machinery: the style's
// button image set, the commands and their class templates, the eased states of scroll
// bars and hover frames, the A/B labels' colour slots, the status line's indicators and
// its hints switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CAudioParamCollector.h"
#include "CDynamicPalette.h"
#include "CSharedAttribute.h"
#include "CView.h"
#include "CViewColors.h"
#include "CViewArea.h"
#include "CViewState.h"
#include "Core/LogCapture.h"
#include "ProductDeclarationsFixture.h"
#include "Resources/CImageSetObject.h"
#include "ZekRunLoop.h"
#include "ZekTestStores.h"

namespace zek::test::product_framework_declarations_test {
namespace {

std::string text(CObject const* o, char const* attr) {
    return o->getStringAttribute(CString(attr)).getCStr();
}

class ProductFrameworkTest : public ProductDeclarationsTest {
protected:
    void SetUp() override {
        ProductDeclarationsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openEditor(connector));
        mainWindow = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
        ASSERT_NE(mainWindow, nullptr);
        ASSERT_EQ(errorMessage(root->findObjectChecked(collector, CString("plugin.param-collector"))), "");
        collector->enableRegistries();
        settle();
    }
    // The instance's answers and whatever was posted meanwhile.
    void settle() { settleAnswers(connector); }
    // A window made from its template under the main window, as the editor's buttons make them.
    CView* open(char const* tag) {
        CObject* made = nullptr;
        EXPECT_EQ(errorLines(mainWindow->createChild(made, CString(tag), CString("w"), true, nullptr, nullptr)), "");
        settle();
        return dynamic_cast<CView*>(made);
    }
    CView* view(CObject* from, char const* path) {
        auto* v = dynamic_cast<CView*>(from->findObject(CString(path)));
        EXPECT_NE(v, nullptr) << path;
        return v;
    }
    void release(CView* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(errorLines(button->runCommand(CString("mouse-release"), nullptr)), "");
        settle();
    }
    // A global setting's value; a switch as "true" or "false" (a "false" stored from text
    // reads as the empty text).
    std::string shared(char const* name) {
        CObject* o = root->findObject(CString((std::string("ui.global-data.") + name).c_str()));
        if (!o) return "missing";
        const std::string value = text(o, name);
        if (value.empty() || value == "true" || value == "false")
            return o->getBoolAttribute(CString(name)) ? "true" : "false";
        return value;
    }
    static CImageSet* imageSet(char const* path) {
        auto* o = dynamic_cast<CImageSetObject*>(CObject::SharedObject->findObject(CString(path)));
        return o ? o->getResource() : nullptr;
    }

    ScopedStores prefs; // no settings of the machine's user or of other cases
    cptr<CParamInterfaceClientConnectorUni*> connector;
    cptr<CAudioParamCollector*> collector;
    CView* mainWindow = nullptr;
};

// The buttons that the selectors make from the button templates draw the image set that the
// style names, and follow it when it changes.
TEST_F(ProductFrameworkTest, ButtonsDrawTheImageSetTheStyleNames) {
    CObject* style = root->findObject(CString("ui.style"));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(text(style, "button-image-set"), "shared::is.button");
    CView* settings = open("ui:win-global-settings");
    ASSERT_NE(settings, nullptr);
    std::vector<CView*> buttons = {view(settings, ".fps-row.fps-selector.button0"),
                                   view(mainWindow, ".top-bar.groups.edit-group.button0")};
    CObject* made = nullptr;
    ASSERT_EQ(errorLines(mainWindow->createChild(made, CString("ui:button"), CString("b"), true, nullptr, nullptr)), "");
    buttons.push_back(dynamic_cast<CView*>(made));
    ASSERT_NE(imageSet("shared::is.button"), nullptr);
    for (CView* b : buttons) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getImageSet(), imageSet("shared::is.button")) << b->getFullName().getCStr();
    }
    ASSERT_EQ(errorLines(style->setAttribute(CString("button-image-set"), CString("shared::is.frame"), true)), "");
    for (CView* b : buttons)
        EXPECT_EQ(b->getImageSet(), imageSet("shared::is.frame")) << b->getFullName().getCStr();
}

// The decorations that follow the style hide weakly: switching shadows or the spotlight off
// hides a button's soft shadow and the windows' spotlights at once, and a spotlight gives up
// its place at its window's next layout pass rather than during the switch (the shadows go
// at once: the same switch hides the other buttons' hard shadows, which lay the window out).
// Switched on, they come back where they were.
TEST_F(ProductFrameworkTest, TheStylesDecorationsHideWeakly) {
    setGlobal("ui-shadows", "true");
    setGlobal("ui-spotlight", "true");
    CView* settings = open("ui:win-global-settings");
    ASSERT_NE(settings, nullptr);
    std::vector<CView*> windows = {mainWindow, settings};
    std::vector<CView*> decorations = {view(settings, ".fps-row.fps-selector.button0.shadow-light")};
    // Each window's own, not those of the windows opened from it.
    std::function<void(CObject*)> spotlights = [&](CObject* o) {
        if (o->getName() == CString("overlay-global-light")) decorations.push_back(dynamic_cast<CView*>(o));
        for (auto const& child : o->getChilds())
            if (!child->getBoolAttribute(CString("is-root-view"))) spotlights(child.get());
    };
    for (CView* window : windows)
        spotlights(window);
    ASSERT_EQ(decorations.size(), 3u);
    auto layOut = [&] {
        for (CView* window : windows)
            ASSERT_EQ(errorLines(window->getViewArea()->updateDelayedOperations()), "");
    };
    layOut();
    std::vector<CRectangle> places;
    for (CView* d : decorations) {
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->getBoolAttribute(CString("is-weak-hide"))) << d->getFullName().getCStr();
        EXPECT_TRUE(d->getViewArea()->getIsCumulativeVisible()) << d->getFullName().getCStr();
        EXPECT_FALSE(d->getViewArea()->getTotalArea().isDegenerate()) << d->getFullName().getCStr();
        places.push_back(d->getViewArea()->getTotalArea());
    }
    setGlobal("ui-shadows", "false");
    setGlobal("ui-spotlight", "false");
    for (std::size_t i = 0; i < decorations.size(); ++i) {
        SCOPED_TRACE(decorations[i]->getFullName().getCStr());
        EXPECT_FALSE(decorations[i]->getViewArea()->getIsCumulativeVisible());
        if (decorations[i]->getName() == CString("overlay-global-light")) {
            EXPECT_EQ(decorations[i]->getViewArea()->getTotalArea(), places[i]);
        }
    }
    layOut();
    for (CView* d : decorations)
        EXPECT_TRUE(d->getViewArea()->getTotalArea().isDegenerate()) << d->getFullName().getCStr();
    setGlobal("ui-shadows", "true");
    setGlobal("ui-spotlight", "true");
    layOut();
    for (std::size_t i = 0; i < decorations.size(); ++i) {
        SCOPED_TRACE(decorations[i]->getFullName().getCStr());
        EXPECT_TRUE(decorations[i]->getViewArea()->getIsCumulativeVisible());
        EXPECT_EQ(decorations[i]->getViewArea()->getTotalArea(), places[i]);
    }
}

// The selectors make their buttons' argument objects, records and commands from the class
// templates, which give a command the view itself as its targets.
TEST_F(ProductFrameworkTest, CommandsAndTheirArgumentsComeFromTheirTemplates) {
    CObject* command = nullptr;
    ASSERT_EQ(errorLines(mainWindow->createChild(command, CString("ui:view-command"), CString("c"), true, nullptr, nullptr)), "");
    for (char const* attr : {"run-event-target", "state-target", "toggle-attr-target"})
        EXPECT_EQ(text(command, attr), ".") << attr;
    EXPECT_FALSE(command->hasAttribute(CString("set-attr-target")));
    EXPECT_FALSE(command->getBoolAttribute(CString("is-run-event-bridged")));

    CView* button = view(mainWindow, ".top-bar.groups.edit-group.button1");
    ASSERT_NE(button, nullptr);
    CObject* params = button->findObject(CString(".run-event-params"));
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(std::string(params->getTag().getCStr()), "core:object");
    ASSERT_EQ(params->getChilds().getCount(), 1);
    CObject* record = params->getChilds()[0].get();
    EXPECT_EQ(std::string(record->getTag().getCStr()), "ui:param-data");
    EXPECT_EQ(text(record, "attr"), "index");
    EXPECT_EQ(text(record, "value"), "1");
    int commands = 0;
    for (auto const& child : button->getChilds())
        if (child->getTag() == CString("ui:view-command")) {
            ++commands;
            EXPECT_EQ(text(child.get(), "state-target"), ".");
            EXPECT_EQ(text(child.get(), "run-event-target"), text(view(mainWindow, ".top-bar.groups.edit-group"), "full-name"));
        }
    EXPECT_EQ(commands, 7);
}

// The global settings window has no "Defaults": no button of it is titled so, and none of its
// commands resets a setting. A view command's reset serves the declarations all the same: one
// made on the window sets a setting back to its "def-value", and one naming no shared attribute
// does nothing.
TEST_F(ProductFrameworkTest, GlobalSettingsHaveNoDefaultsButton) {
    CView* settings = open("ui:win-global-settings");
    ASSERT_NE(settings, nullptr);
    for (CObject* o : descendants<CObject>(settings)) {
        EXPECT_NE(text(o, "title"), "Defaults") << o->getFullName().getCStr();
        if (o->getTag() == CString("ui:view-command")) {
            EXPECT_EQ(text(o, "reset-shared-attr"), "") << o->getFullName().getCStr();
        }
    }
    cptr<CSharedAttribute*> tablet;
    ASSERT_EQ(errorMessage(root->findObjectChecked(tablet, CString("ui.global-data.tablet-mode"))), "");
    for (auto [path, after] : {std::pair{"ui.global-data.no-such-setting", "true"},
                               std::pair{"ui.global-data.tablet-mode", "false"}}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(tablet->setValue(CString("true")), 0);
        settle();
        ASSERT_EQ(shared("tablet-mode"), "true");
        CAttributeMap attrs;
        attrs[CString("on-event")].assignLiteral(CString("reset-now"));
        attrs[CString("reset-shared-attr")].assignLiteral(CString(path));
        CObject* command = nullptr;
        ASSERT_EQ(errorLines(settings->createChild(command, CString("ui:view-command"), CString("reset"), true, &attrs,
                                                   nullptr)),
                  "");
        ASSERT_EQ(errorLines(settings->runCommand(CString("reset-now"), nullptr)), "");
        settle();
        EXPECT_EQ(shared("tablet-mode"), after);
        command->release();
        settle();
    }
}

// Entering a settings row fades its hover frame in, leaving fades it out: the frame starts
// from where it is rather than jumping.
TEST_F(ProductFrameworkTest, SettingsRowsFadeTheirHoverFrames) {
    CView* settings = open("ui:win-global-settings");
    ASSERT_NE(settings, nullptr);
    for (char const* row : {".drag-precision-row", ".shift-key-precision-row", ".mouse-wheel-precision-row"}) {
        SCOPED_TRACE(row);
        CView* r = view(settings, row);
        CView* frame = view(settings, (std::string(row) + ".hover-frame").c_str());
        ASSERT_NE(r, nullptr);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getOpacity(), 0.0);
        ASSERT_EQ(errorLines(r->runEvent(CString("mouse-enter"))), "");
        EXPECT_TRUE(frame->isStateActive(CString("shown")));
        EXPECT_EQ(frame->getOpacity(), 0.0); // fading in
        ASSERT_EQ(errorLines(r->runEvent(CString("mouse-exit"))), "");
        EXPECT_FALSE(frame->isStateActive(CString("shown")));
    }
}

// Every scroll bar and hover frame eases its "shown" state in over 0.1 to 0.15 s with a
// 0.06 s cross-fade, in every window. A bar's arrow buttons give no hint: the bar's own is the
// one the bars declare.
TEST_F(ProductFrameworkTest, ScrollBarsAndHoverFramesEaseTheirShownState) {
    std::vector<std::string> found;
    int arrows = 0;
    std::function<void(CObject*)> scan = [&](CObject* o) {
        if (CObject* parent = o->getParent(); parent && std::string(parent->getName().getCStr()).rfind("scroller-", 0) == 0 &&
                                               (o->getName() == CString("button-prev") || o->getName() == CString("button-next"))) {
            ++arrows;
            EXPECT_EQ(text(o, "hint"), "") << o->getFullName().getCStr();
        }
        if (auto* state = dynamic_cast<CViewState*>(o); state && text(state, "state-name") == "shown") {
            found.push_back(o->getParent()->getName().getCStr());
            SCOPED_TRACE(o->getFullName().getCStr());
            const double duration = o->getDoubleAttribute(CString("duration"));
            EXPECT_GE(duration, 0.1);
            EXPECT_LE(duration, 0.15);
            EXPECT_EQ(o->getDoubleAttribute(CString("morph-duration")), 0.06);
        }
        for (auto const& child : o->getChilds())
            scan(child.get());
    };
    scan(mainWindow);
    for (char const* tag : {"ui:win-error-message", "ui:win-global-settings", "ui:uicolor-editor", "ui:win-preset-manager",
                            "ui:win-preset-manager-routing", "ui:win-whatsnew"}) {
        CView* w = open(tag);
        ASSERT_NE(w, nullptr) << tag;
        scan(w);
        w->release();
        settle();
    }
    CAttributeMap list;
    list[CString("popup-text-source")].assignOptimal(CString("ui.preset-list"));
    CObject* popup = nullptr;
    ASSERT_EQ(errorLines(mainWindow->createChild(popup, CString("ui:window-app-popup-list"), CString("p"), true, &list, nullptr)), "");
    scan(popup);
    std::sort(found.begin(), found.end());
    // The scroll bars of the message text, the popup list, the preset managers' and the
    // colour editor's lists, and the global settings' hover frames.
    EXPECT_EQ(std::count(found.begin(), found.end(), "hover-frame"), 3);
    EXPECT_GE(std::count(found.begin(), found.end(), "scroller-v"), 6);
    EXPECT_GE(std::count(found.begin(), found.end(), "scroller-h"), 1);
    EXPECT_GE(arrows, 14);
}

// The A/B switch's pair of labels tints images with the switch's colour in slot 0 and the
// indicator's in slot 1, and the theme has the indicator's hovered colour.
TEST_F(ProductFrameworkTest, TheABLabelsTintTheirSecondSlotWithTheIndicator) {
    CView* labels = view(mainWindow, ".top-bar.ab.labels");
    ASSERT_NE(labels, nullptr);
    CViewColors* colors = labels->getViewColors();
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(std::string(colors->getBaseColorName().getCStr()), "ButtonAB");
    ASSERT_EQ(colors->getSlotCount(), 2);
    ScopedCaptureConsole capture;
    const int hover = colors->addColorState(CString("Hover"));
    colors->update();
    EXPECT_EQ(colors->getSlotColorOfState(0, 0), colors->findColor(CString("ButtonAB")));
    EXPECT_EQ(colors->getSlotColorOfState(1, 0), colors->findColor(CString("ButtonABIndicator")));
    EXPECT_EQ(colors->getSlotColorOfState(1, hover), colors->findColor(CString("ButtonABIndicator_Hover")));
    for (std::string const& line : capture.console.texts())
        EXPECT_EQ(line.find("Color not found"), std::string::npos) << line;
}

// The status line's two indicators, the offline and the latency notices, animate their
// colours while their host parameter makes them active.
TEST_F(ProductFrameworkTest, TheIndicatorsAnimateTheirColoursWhileActive) {
    struct Case {
        char const* notice;
        char const* label;
        char const* param;
    } const cases[] = {
        {".window-status.status-line.offline-notice", ".window-status.status-line.offline-notice.label",
         "plugin.modMain.host-offline"},
        {".window-status.status-line.latency-notice", ".window-status.status-line.latency-notice.label",
         "plugin.modMain.host-latency-change"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.notice);
        CView* notice = view(mainWindow, c.notice);
        CView* label = view(mainWindow, c.label);
        ASSERT_NE(notice, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(notice->getIsGradientAnimated());
        CAudioParam& param = collector->getParam(CString(c.param));
        for (double value : {1.0, 0.0, 1.0, 0.0}) {
            param.setSingleElement(value, nullptr, nullptr);
            settle();
            EXPECT_EQ(notice->isStateActive(CString("active")), value == 1.0) << value;
            EXPECT_EQ(notice->getIsGradientAnimated(), value == 1.0) << value;
            EXPECT_EQ(label->getIsGradientAnimated(), value == 1.0) << value;
        }
    }
}

// The settings window's "Hints" switch shows and hides the hints of the main window's status
// line; a settings window opened later shows the switch as the main window has it.
TEST_F(ProductFrameworkTest, TheHintsSwitchShowsAndHidesTheStatusLinesHints) {
    CView* hint = view(mainWindow, ".window-status.status-line.hint");
    ASSERT_NE(hint, nullptr);
    auto shown = [&] {
        EXPECT_EQ(errorLines(mainWindow->getViewArea()->updateDelayedOperations()), "");
        return hint->getViewArea()->getIsCumulativeVisible();
    };
    EXPECT_TRUE(mainWindow->getBoolAttribute(CString("is-show-hints")));
    EXPECT_TRUE(shown());
    CView* settings = open("ui:win-settings");
    ASSERT_NE(settings, nullptr);
    CView* hints = view(settings, ".hints-row.hints");
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->getBoolAttribute(CString("is-active")));
    release(hints);
    EXPECT_FALSE(mainWindow->getBoolAttribute(CString("is-show-hints")));
    EXPECT_FALSE(shown());
    settings->release();
    settle();
    settings = open("ui:win-settings");
    ASSERT_NE(settings, nullptr);
    hints = view(settings, ".hints-row.hints");
    ASSERT_NE(hints, nullptr);
    EXPECT_FALSE(hints->getBoolAttribute(CString("is-active")));
    release(hints);
    EXPECT_TRUE(mainWindow->getBoolAttribute(CString("is-show-hints")));
    EXPECT_TRUE(shown());
}

// The on/off settings of the settings and global settings windows are check boxes: a box
// ticked while on, which keeps its shadow then, switched by a click on the box or its label.
// Every switch of the two windows is one of them.
TEST_F(ProductFrameworkTest, TheSettingsOnOffSwitchesAreCheckBoxes) {
    struct Box {
        char const* window;
        char const* path;
    } const boxes[] = {
        {"ui:win-settings", ".look-row-1.flat-panels"},
        {"ui:win-settings", ".look-row-1.shadows"},
        {"ui:win-settings", ".look-row-2.spotlight"},
        {"ui:win-settings", ".look-row-2.textures"},
        {"ui:win-settings", ".labels-row.knob-labels"},
        {"ui:win-settings", ".labels-row.virtual-keyboard"},
        {"ui:win-settings", ".hints-row.hints"},
        {"ui:win-global-settings", ".input-row.wheel-on-lists"},
        {"ui:win-global-settings", ".input-row.tablet-mode"},
        {"ui:win-global-settings", ".windows-row.winpos-store"},
    };
    for (char const* tag : {"ui:win-settings", "ui:win-global-settings"}) {
        SCOPED_TRACE(tag);
        CView* window = open(tag);
        ASSERT_NE(window, nullptr);
        // The switches: buttons whose release toggles their on state.
        std::vector<std::string> switches;
        std::function<void(CObject*)> collect = [&](CObject* o) {
            for (auto const& child : o->getChilds()) {
                if (child->getTag() == CString("ui:view-command") &&
                    text(child.get(), "on-event") == "mouse-release" &&
                    (text(child.get(), "run-event") == "shared-attr-toggle" ||
                     text(child.get(), "toggle-attr") == "is-active"))
                    switches.push_back(o->getFullName().substr(window->getFullName().getLength()).getCStr());
                collect(child.get());
            }
        };
        collect(window);
        std::vector<std::string> expected;
        for (Box const& box : boxes)
            if (std::string(box.window) == tag) expected.push_back(box.path);
        EXPECT_EQ(switches, expected);
        for (std::string const& path : expected) {
            SCOPED_TRACE(path);
            CView* box = view(window, path.c_str());
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->getBoolAttribute(CString("is-checkbox")));
            EXPECT_TRUE(box->getBoolAttribute(CString("is-picture")));
            EXPECT_EQ(text(box, "image-set"), "shared::is.checkbox");
            const bool before = box->getBoolAttribute(CString("is-active"));
            for (bool on : {!before, before}) {
                release(box);
                EXPECT_EQ(box->getBoolAttribute(CString("is-active")), on);
                EXPECT_EQ(box->isStateActive(CString("active")), on)
                    << "the tick does not follow the setting";
                EXPECT_FALSE(box->getBoolAttribute(CString("is-shadow-hidden")))
                    << "the shadow goes while " << on;
            }
        }
        window->release();
        settle();
    }
}

} // namespace
} // namespace zek::test::product_framework_declarations_test
