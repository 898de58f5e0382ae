// Input of the windows, driven by scripted events of the headless window system:
// mouse dispatch (cancel and release, capture, hover chains, double and simulated
// right clicks, the wheel), keys and their shortcuts, key focus and the keyboard
// hook, cursor moves, wrap-around and auto-click, geometry with scripted screens,
// the views' cursor services and drags.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AudioNames.h"
#include "CClipboard.h"
#include "CDragInfo.h"
#include "CDragModifier.h"
#include "CGlobalSettings.h"
#include "CHIDInfo.h"
#include "CTextViewSeam.h"
#include "Core/LogCapture.h"
#include "UI/WindowTestSupport.h"

namespace zek::test::window_input_test {
namespace {

// Tags for the two logging views. SetUp() registers them before the base class builds the tree,
// since the tree can only create objects whose tags are known.
constexpr char TagLogView[] = "test:log-view";
constexpr char TagTextView[] = "test:text-view";

// Every input event of the log views: "<name> <event> <arguments>".
std::vector<std::string> InputLog;

std::string describe(CAttributeMap& args) {
    std::string text;
    for (auto& entry : args) {
        text.append(" ").append(str(entry.key)).append("=");
        if (entry.value.getKind() == CAttribute::KindDouble) {
            char number[32];
            std::snprintf(number, sizeof number, "%g", entry.value.getDouble());
            text += number;
        } else {
            text += str(entry.value.getString());
        }
    }
    return text;
}

// Logs each input event it receives, then runs the view's default.
class CLogView : public CView {
public:
    static CObject* create() { return new CLogView; }

// The event is logged before the view's default runs. Events that the default sets off in turn
// therefore appear after their cause, and the tests rely on this order.
#define ZEK_LOG0(Handler, Event)                                                                                  \
    long Handler() override {                                                                                      \
        log(Event);                                                                                                \
        return CView::Handler();                                                                                   \
    }
#define ZEK_LOG1(Handler, Event)                                                                                  \
    long Handler(CAttributeMap& args) override {                                                                   \
        log(Event, describe(args));                                                                                \
        return CView::Handler(args);                                                                               \
    }
    ZEK_LOG0(onBlur, "blur")
    ZEK_LOG0(onMouseCancel, "mouse-cancel")
    ZEK_LOG0(onMouseCancelR, "mouse-cancel-r")
    ZEK_LOG0(onMouseEnter, "mouse-enter")
    ZEK_LOG0(onMouseEnterTop, "mouse-enter-top")
    ZEK_LOG0(onMouseExit, "mouse-exit")
    ZEK_LOG0(onMouseExitTop, "mouse-exit-top")
    ZEK_LOG0(onMouseTopExit, "mouse-top-exit")
    ZEK_LOG1(onFocus, "focus")
    ZEK_LOG1(onKeyPress, "key-press")
    ZEK_LOG1(onKeyRelease, "key-release")
    ZEK_LOG1(onMouseMove, "mouse-move")
    ZEK_LOG1(onMousePress, "mouse-press")
    ZEK_LOG1(onMousePressR, "mouse-press-r")
    ZEK_LOG1(onMouseRelease, "mouse-release")
    ZEK_LOG1(onMouseReleaseR, "mouse-release-r")
    ZEK_LOG1(onMouseWheel, "mouse-wheel")
#undef ZEK_LOG0
#undef ZEK_LOG1

protected:
    // The view's name and a space come first; of() picks the lines of one view by exactly this
    // prefix.
    void log(char const* event, std::string const& args = {}) {
        InputLog.push_back(str(getName()) + " " + event + args);
    }
};

// Stands in for the text view: an editable one that logs "auto-click".
class CTextStandIn : public CLogView, public CTextViewSeam {
public:
    static CObject* create() { return new CTextStandIn; }
    // The handlers of CView have to be registered as well, since this table is the one used for
    // the tag. The overridden virtual methods are reached through them.
    static void registerHandlers(CObjectHandlers& handlers) {
        CView::registerHandlers(handlers);
        handlers.regEvent(names::EventAutoClick, &_onAutoClick);
    }
    // An editable text view is what makes the window take the system's key focus when it is
    // clicked.
    bool getIsTextEditable() const override { return true; }

private:
    static long _onAutoClick(CObject* object, CAttributeMap& args) {
        static_cast<CTextStandIn*>(object)->log("auto-click", describe(args));
        return 0;
    }
};

using Lines = std::vector<std::string>;

class WindowInputTest : public WindowTreeTest {
protected:
    char const* fixture() const override { return "InputTest.xml"; }

    void SetUp() override {
        // Registration happens once for the process, not once for each test. The handler tables
        // are static because they must stay valid for later tests too.
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            ensureWindowRegistry();
            static const CreatorRow rows[] = {
                {TagLogView, &CLogView::create, &CView::registerHandlers},
                {TagTextView, &CTextStandIn::create, &CTextStandIn::registerHandlers},
                {names::TagGlobalSettings, &CGlobalSettings::create, &CGlobalSettings::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        WindowTreeTest::SetUp();
        renderer = dynamic_cast<CWindowRenderer*>(root->findObject("ui.main-window.window-renderer"));
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(renderer->getNativeWindow(), nullptr);
        // Drops whatever the views logged while the tree was loaded.
        InputLog.clear();
    }
    void TearDown() override {
        // A press hooks the keyboard to this renderer. The hook outlives the fixture, so it has to
        // go before the tree and the renderer do.
        KeyboardHook.resetHook();
        WindowTreeTest::TearDown();
    }
    // The main window sits in the host's window at 100, 100.
    void beforeLoad() override {
        // The host window must exist before the tree is loaded, because the main window is opened
        // inside it. Positions passed to window() are relative to it, while the values in hid()
        // are screen positions, 100 more on both axes.
        hostWindow = headless->addHostWindow({100, 100, 640, 480});
        ASSERT_EQ(root->setAttribute(names::AttrParentWindow, reinterpret_cast<void*>(hostWindow), true), 0);
    }

    platform::HeadlessWindow* window() const {
        return static_cast<platform::HeadlessWindow*>(renderer->getNativeWindow());
    }
    // Gives null when the object found is not a CView. The callers use the result unchecked, so
    // the path has to name a view of the fixture.
    CView* view(char const* path) {
        return dynamic_cast<CView*>(root->findObject(CString((std::string("ui.main-window.") + path).c_str())));
    }
    // Runs the scripted input and hands back what the views logged.
    std::vector<std::string> run() {
        loop->pump();
        std::vector<std::string> out;
        out.swap(InputLog);
        return out;
    }
    // Scripts one step, runs it and adds what the views logged to lines.
    template <class F> Lines step(F&& script, Lines& lines) {
        script();
        for (auto& line : run())
            lines.push_back(line);
        return lines;
    }
    template <class F> Lines step(F&& script) {
        Lines lines;
        return step(script, lines);
    }
    // The log lines of one view.
    static std::vector<std::string> of(std::vector<std::string> const& lines, std::string const& name) {
        std::vector<std::string> out;
        for (auto const& line : lines)
            if (line.compare(0, name.size() + 1, name + " ") == 0) out.push_back(line.substr(name.size() + 1));
        return out;
    }
    // A reference to the shared pointer state. Tests write positions into it directly when they
    // need a movement without any event from the window.
    CHIDInfo& hid() { return shared->getHIDInfo(); }

    std::uintptr_t hostWindow = 0;
    CWindowRenderer* renderer = nullptr;
};

TEST_F(WindowInputTest, PressAndReleaseOnOneViewGoToItWithLocalPositionsAndFocus) {
    window()->moveTo(15, 25); // a's area starts at 10, 20
    window()->press(platform::ButtonLeft);
    window()->release(platform::ButtonLeft);
    const Lines lines = run();
    // The move comes before the enter events, and the focus arrives before the press. Window
    // position 15, 25 minus the view's origin 10, 20 gives 5, 5. With no button held the move
    // reports button 63.
    EXPECT_EQ(of(lines, "a"), (Lines{
                                  "mouse-move button=63 is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0 x=5 y=5",
                                  "mouse-enter",
                                  "mouse-enter-top",
                                  "focus is-tab=false",
                                  "mouse-press is-alt=0 is-ctrl=0 is-double-click=0 is-shift=0 x=5 y=5",
                                  "mouse-release is-alt=0 is-ctrl=0 is-shift=0 x=5 y=5",
                              }));
    // The window is entered as well, since it lies under the view, but it is not the top of the
    // hover chain and is told so at once.
    EXPECT_EQ(of(lines, "main-window"), (Lines{"mouse-enter", "mouse-top-exit"}));
    EXPECT_EQ(shared->getFocusedView(), view("a"));
    EXPECT_EQ(KeyboardHook.getHookedWindow(), renderer);
    EXPECT_EQ(root->findObject("ui.main-window.window-status")->getStringAttribute(names::AttrTitle),
              CString("Hint of a"));
}

// A window that names no status object shows no hint: its title stays. One that names a
// missing object is told so.
TEST_F(WindowInputTest, HintsNeverReplaceTheTitleOfAWindowWithoutAStatusObject) {
    CObject* main = root->findObject("ui.main-window");
    ASSERT_EQ(main->setAttribute(CString(names::AttrTitle), CString("Main"), true), 0);
    ASSERT_EQ(main->setAttribute(CString(names::AttrWindowStatusPath), CString(""), true), 0);
    EXPECT_EQ(test::errorLines(shared->setHintView(view("a"), nullptr)), "");
    EXPECT_EQ(shared->setHintView(nullptr, renderer), 0);
    EXPECT_EQ(main->getStringAttribute(names::AttrTitle), CString("Main"));
    EXPECT_EQ(root->findObject("ui.main-window.window-status")->getStringAttribute(names::AttrTitle), CString(""));

    ASSERT_EQ(main->setAttribute(CString(names::AttrWindowStatusPath), CString("missing"), true), 0);
    EXPECT_NE(test::errorMessage(shared->setHintView(view("a"), nullptr)).find("Unable to find window status object."),
              std::string::npos);
    EXPECT_EQ(main->getStringAttribute(names::AttrTitle), CString("Main"));
}

TEST_F(WindowInputTest, ReleaseOverAnotherViewCancelsAndOverAChildCancelsThenReleases) {
    // Move and press can share a step because the pointer does not move between them.
    Lines lines = step([&] {
        window()->moveTo(15, 25);
        window()->press(platform::ButtonLeft);
    });
    step([&] { window()->moveTo(160, 130); }, lines); // over "text"
    step([&] { window()->release(platform::ButtonLeft); }, lines);
    // The view that was pressed learns that the gesture is over, and the view under the pointer
    // must not see a release it never saw a press for.
    EXPECT_EQ(of(lines, "a").back(), "mouse-cancel");
    for (auto const& line : of(lines, "text"))
        EXPECT_EQ(line.find("release"), std::string::npos) << line;

    lines = step([&] {
        window()->moveTo(15, 25);
        window()->press(platform::ButtonLeft);
    });
    step([&] { window()->moveTo(35, 45); }, lines); // over "inner", a child of "a"
    step([&] { window()->release(platform::ButtonLeft); }, lines);
    lines = of(lines, "a");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "mouse-cancel");
    // Over its own child the view still gets the release after the cancel, in its own coordinates:
    // 35 - 10 and 45 - 20.
    EXPECT_EQ(lines.back(), "mouse-release is-alt=0 is-ctrl=0 is-shift=0 x=25 y=25");
}

TEST_F(WindowInputTest, ControlClickIsARightClickAndDoubleClicksAreMarkedOnPressesOnly) {
    headless->setModifiers(platform::ModRightClick);
    window()->moveTo(15, 25);
    window()->press(platform::ButtonLeft);
    window()->release(platform::ButtonLeft);
    // The modifiers belong to each scripted event, so the first click stays a right click although
    // a single run() handles both clicks afterwards.
    headless->setModifiers(0);
    window()->press(platform::ButtonLeft, 2);
    window()->release(platform::ButtonLeft, 2);
    const Lines lines = of(run(), "a");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "mouse-press-r is-alt=0 is-ctrl=0 is-double-click=0 is-shift=0 x=5 y=5"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "mouse-release-r is-alt=0 is-ctrl=0 is-shift=0 x=5 y=5"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "mouse-press is-alt=0 is-ctrl=0 is-double-click=1 is-shift=0 x=5 y=5"),
              lines.end());
    // The release was scripted with a click count of 2 as well, yet its line has no
    // is-double-click argument.
    EXPECT_EQ(lines.back(), "mouse-release is-alt=0 is-ctrl=0 is-shift=0 x=5 y=5");
}

TEST_F(WindowInputTest, OnlyTheFirstButtonIsTracked) {
    window()->moveTo(15, 25);
    window()->press(platform::ButtonLeft);
    window()->press(platform::ButtonRight);
    window()->release(platform::ButtonRight);
    window()->release(platform::ButtonLeft);
    const Lines lines = of(run(), "a");
    for (auto const& line : lines)
        EXPECT_EQ(line.find("-r "), std::string::npos) << line;
    EXPECT_EQ(lines.back(), "mouse-release is-alt=0 is-ctrl=0 is-shift=0 x=5 y=5");
}

TEST_F(WindowInputTest, TheInterceptingViewKeepsThePointerUntilItsRelease) {
    // The system reports the pointer at handling time: each step runs on its own.
    Lines lines = step([&] { window()->moveTo(155, 35); });
    step([&] { window()->press(platform::ButtonLeft); }, lines);
    step([&] { window()->moveTo(15, 25); }, lines); // over "a", far outside "grab"
    step([&] { window()->release(platform::ButtonLeft); }, lines);
    step([&] { window()->moveTo(16, 26); }, lines);
    // The view's area starts at 150, 30, so the pointer at 15, 25 is reported as -135, -5.
    // Positions outside the area are passed on as they are, not cut to its edge.
    const Lines grab = of(lines, "grab");
    EXPECT_NE(std::find(grab.begin(), grab.end(),
                        "mouse-move button=76 is-alt=0 is-button-l=1 is-button-r=0 is-ctrl=0 is-shift=0 x=-135 y=-5"),
              grab.end());
    EXPECT_NE(std::find(grab.begin(), grab.end(), "mouse-release is-alt=0 is-ctrl=0 is-shift=0 x=-135 y=-5"),
              grab.end());
    // Released: the next move goes to the view under the pointer again.
    EXPECT_EQ(of(lines, "a").back().rfind("mouse-move", 0), 0u);
    EXPECT_EQ(shared->getInterceptingView(), nullptr);
}

TEST_F(WindowInputTest, HoveringIntoAChildExitsNothingAndMovesTheTop) {
    window()->moveTo(15, 25);
    // Enters "a" first and forgets those lines, so that the lists below hold only what the move
    // into the child causes.
    run();
    window()->moveTo(35, 45);
    const Lines lines = run();
    EXPECT_EQ(of(lines, "inner"), (Lines{
                                      "mouse-move button=63 is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0 x=5 y=5",
                                      "mouse-enter",
                                      "mouse-enter-top",
                                  }));
    // The parent loses its place at the top but is still under the pointer, so it gets no
    // "mouse-exit" until the pointer leaves the window below.
    EXPECT_EQ(of(lines, "a"), (Lines{"mouse-top-exit", "mouse-exit-top"}));
    EXPECT_EQ(of(lines, "main-window"), (Lines{"mouse-top-exit"}));

    window()->leave();
    const Lines left = run();
    EXPECT_EQ(of(left, "inner"), (Lines{"mouse-exit", "mouse-exit-top"}));
    EXPECT_EQ(of(left, "a"), (Lines{"mouse-exit"}));
    EXPECT_TRUE(shared->getHoverChain().isEmpty());
}

TEST_F(WindowInputTest, AClickThroughViewPassesItsPressToItsParent) {
    window()->moveTo(85, 45); // over "label"
    window()->press(platform::ButtonLeft);
    const Lines lines = run();
    for (auto const& line : of(lines, "label"))
        EXPECT_EQ(line.find("press"), std::string::npos) << line;
    // The position is converted for the parent that receives the press: 85 - 10 and 45 - 20.
    EXPECT_EQ(of(lines, "a").back(), "mouse-press is-alt=0 is-ctrl=0 is-double-click=0 is-shift=0 x=75 y=25");
}

TEST_F(WindowInputTest, TheWheelReachesTheViewUnderThePointer) {
    window()->moveTo(15, 25);
    window()->wheel(2.0);
    window()->wheel(-0.5);
    const Lines lines = of(run(), "a");
    ASSERT_GE(lines.size(), 2u);
    // Only the direction is passed on: a turn of 2 arrives as 1 and one of -0.5 as -1.
    EXPECT_EQ(lines[lines.size() - 2],
              "mouse-wheel button=63 delta=1 is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0 x=5 y=5");
    EXPECT_NE(lines.back().find(" delta=-1 "), std::string::npos);
}

TEST_F(WindowInputTest, AModalWindowBlocksInput) {
    ASSERT_EQ(view("")->setAttribute(names::AttrIsBlocked, 1, true), 0);
    window()->moveTo(15, 25);
    window()->press(platform::ButtonLeft);
    window()->release(platform::ButtonLeft);
    EXPECT_TRUE(of(run(), "a").empty());
}

// The shortcut rules: key code and modifiers in, the code the focused view gets
// (0: none).
TEST_F(WindowInputTest, KeysAreTranslatedAndDeliveredToTheFocusedView) {
    struct Case {
        int code;
        unsigned modifiers;
        int delivered;
    };
    // Some pairs share a code: Ctrl+Insert gives the same as Ctrl+C, Shift+Insert the same as
    // Ctrl+V, and Ctrl+Shift+Z the same as Ctrl+Y. Ctrl with a character that has no shortcut
    // delivers nothing, and neither does the plain code 0x7F0F, which lies in the same range as
    // the shortcut codes. Alt does not stop Escape.
    const Case cases[] = {
        {'a', 0, 'a'},
        {'A', platform::ModShift, 'A'},
        {'c', platform::ModCtrl, 0x7F16},
        {'Z', platform::ModCtrl | platform::ModShift, 0x7F19},
        {'z', platform::ModCtrl, 0x7F18},
        {'y', platform::ModCtrl, 0x7F19},
        {'a', platform::ModCtrl, 0x7F14},
        {'x', platform::ModCtrl, 0x7F15},
        {'v', platform::ModCtrl, 0x7F17},
        {platform::KeyInsert, platform::ModShift, 0x7F17},
        {platform::KeyInsert, platform::ModCtrl, 0x7F16},
        {'b', platform::ModCtrl, 0},
        {'1', platform::ModCtrl, 0},
        {platform::KeyReturn, 0, platform::KeyReturn},
        {platform::KeyEscape, platform::ModAlt, platform::KeyEscape},
        {0x7F0F, 0, 0},
    };
    // The click gives "a" the focus; without a focused view no key would be delivered.
    window()->moveTo(15, 25);
    window()->press(platform::ButtonLeft);
    window()->release(platform::ButtonLeft);
    run();
    for (Case const& c : cases) {
        headless->setModifiers(c.modifiers);
        window()->key(c.code);
        const Lines lines = of(run(), "a");
        if (!c.delivered) {
            EXPECT_TRUE(lines.empty()) << c.code;
            continue;
        }
        char expected[128];
        // The modifiers are reported as they were pressed even when the code was translated, so
        // Ctrl+C arrives as 0x7F16 with is-ctrl=1.
        std::snprintf(expected, sizeof expected, "key-press is-alt=%d is-ctrl=%d is-shift=%d keycode=%d",
                      (c.modifiers & platform::ModAlt) ? 1 : 0, (c.modifiers & platform::ModCtrl) ? 1 : 0,
                      (c.modifiers & platform::ModShift) ? 1 : 0, c.delivered);
        EXPECT_EQ(lines, Lines{expected}) << c.code;
    }
}

TEST_F(WindowInputTest, KeyReleasesFollowTheSameRulesAndFocusCanBeLost) {
    window()->moveTo(15, 25);
    window()->press(platform::ButtonLeft);
    run();
    // The event is run on the renderer directly, with alt and shift left out; the view gets them
    // as 0. Code 32534 is 0x7F16, the same translation that a press of Ctrl+C gets.
    CAttributeMap args;
    args[names::ArgKeyCode] = 'c';
    args[names::ArgIsCtrl] = 1;
    ASSERT_EQ(renderer->runEvent(CString(names::EventKeyRelease), args), 0);
    EXPECT_EQ(of(run(), "a"), (Lines{"key-release is-alt=0 is-ctrl=1 is-shift=0 keycode=32534"}));

    ASSERT_EQ(renderer->runEvent(CString(names::EventFocusLost)), 0);
    EXPECT_EQ(of(run(), "a"), (Lines{"blur"}));
    EXPECT_EQ(KeyboardHook.getHookedWindow(), nullptr);
    // With the focus gone the key is no error: the event succeeds and no view hears of it.
    ASSERT_EQ(renderer->runEvent(CString(names::EventKeyPress), args), 0);
    EXPECT_TRUE(run().empty());
}

// Hosts that keep the keyboard hand keys to the plug-in's view; they reach the
// focused view like the window's own, with the system's modifiers.
TEST_F(WindowInputTest, KeysTheHostHandsOverReachTheFocusedView) {
    // Before the click no window takes keys, so the host is told that the key was not used. After
    // it the same call returns true.
    EXPECT_FALSE(platform::deliverHostKey('q', true));
    window()->moveTo(15, 25);
    window()->press(platform::ButtonLeft);
    run();
    headless->setModifiers(platform::ModCtrl);
    EXPECT_TRUE(platform::deliverHostKey('c', true));
    // Both keys are handed over before run(), yet they carry different modifiers, so these are
    // read at the time of the call.
    headless->setModifiers(0);
    EXPECT_TRUE(platform::deliverHostKey('q', false));
    EXPECT_EQ(of(run(), "a"), (Lines{"key-press is-alt=0 is-ctrl=1 is-shift=0 keycode=32534",
                                     "key-release is-alt=0 is-ctrl=0 is-shift=0 keycode=113"}));
}

TEST_F(WindowInputTest, AnEditingTextViewTakesTheSystemKeyFocusAndGivesItBack) {
    window()->moveTo(160, 130);
    window()->press(platform::ButtonLeft);
    run();
    // The system's key focus is taken for text input only. The click on "a" below moves the focus
    // to a view that needs no text input, and the system focus is given back.
    EXPECT_EQ(headless->getFocusTaker(), window());
    EXPECT_TRUE(window()->isKey());
    window()->moveTo(15, 25);
    window()->press(platform::ButtonLeft);
    run();
    EXPECT_EQ(headless->getFocusTaker(), nullptr);
    EXPECT_FALSE(window()->isKey());
    // A right click on a text view leaves the focus where it is.
    window()->moveTo(160, 130);
    window()->press(platform::ButtonRight);
    run();
    EXPECT_EQ(shared->getFocusedView(), view("a"));
}

// When the native window loses the system's keyboard focus, its focused view lets the focus go,
// unless the window's focus-keeping deadline (the registry's clock) has not passed yet.
TEST_F(WindowInputTest, ALossOfTheSystemFocusBlursTheFocusedViewOnlyAfterTheKeepingDeadline) {
    struct Case {
        double time, deadline;
        bool isBlurred;
    };
    // The deadline itself counts as passed: at 10.2 with deadline 10.2 the view is blurred, at
    // 10.1 it is not. A deadline of 0 lies before the clock's time and protects nothing.
    for (Case const c : {Case{10.1, 10.2, false}, Case{10.2, 10.2, true}, Case{10.0, 0.0, true}}) {
        window()->moveTo(15, 25);
        window()->press(platform::ButtonLeft);
        window()->activate(true);
        // Drops the focus and press lines, so that the comparison below sees just the effect of
        // losing the system focus.
        run();
        ASSERT_EQ(shared->getFocusedView(), view("a"));
        shared->setTime(c.time);
        renderer->setFocusKeepingDeadline(c.deadline);
        window()->activate(false);
        EXPECT_EQ(of(run(), "a"), c.isBlurred ? Lines{"blur"} : Lines{}) << c.time << " " << c.deadline;
        EXPECT_EQ(shared->getFocusedView() == nullptr, c.isBlurred);
    }
}

// Closing a window lets go of the keyboard hook only when this window holds it:
// the hook of another editor in the process stays.
TEST_F(WindowInputTest, DestroyingAWindowResetsOnlyItsOwnKeyboardHook) {
    // Any address serves as another editor's window, since the hook is only compared.
    int otherEditorsWindow = 0;
    KeyboardHook.setHook(&otherEditorsWindow);
    ASSERT_EQ(renderer->destroyWindow(false), 0);
    EXPECT_EQ(KeyboardHook.getHookedWindow(), &otherEditorsWindow);

    // The window has to exist again for the second half, which destroys it while the hook is its
    // own.
    ASSERT_EQ(renderer->createWindow(), 0);
    KeyboardHook.setHook(renderer);
    ASSERT_EQ(renderer->destroyWindow(false), 0);
    EXPECT_EQ(KeyboardHook.getHookedWindow(), nullptr);
}

// On a screen at left 0, width 1440: the 70-point margins send the cursor over.
TEST_F(WindowInputTest, WrapAroundMovesTheCursorAcrossTheScreen) {
    headless->setScreens({{{0, 0, 1440, 900}, {0, 0, 1440, 900}}});
    struct Case {
        double from, to;
    };
    // The jump is the width less both margins, 1440 - 140 = 1300: 1371 goes to 71 and 69 to 1369.
    // Both results lie one point inside the margins, so the cursor is not sent straight back.
    // Positions exactly on a margin, 1370 and 70, stay.
    for (Case c : {Case{1371, 71}, Case{1370, 1370}, Case{69, 1369}, Case{70, 70}}) {
        // The previous position is set too, because the jump must move both. Otherwise the next
        // drag update would take the 1300 points for a movement of the hand.
        hid().x = hid().prevX = c.from;
        hid().y = hid().prevY = 400;
        headless->warpPointer({c.from, 400});
        ASSERT_EQ(renderer->runEvent(CString(names::EventWrapAroundMouseCursor)), 0);
        EXPECT_EQ(hid().x, c.to) << c.from;
        EXPECT_EQ(hid().prevX, c.to) << c.from;
        EXPECT_EQ(headless->getPointer().x, c.to) << c.from;
    }
    EXPECT_TRUE(run().empty()); // moving the cursor sends no "mouse-move"
}

TEST_F(WindowInputTest, AutoClickArmsThenClicksTheTextViewAfterTheTimeout) {
    window()->moveTo(160, 130);
    run();
    // The clock and the timer event are both driven by hand, so no real time passes. The timeout
    // is longer than 0.05 and has run out after 0.1.
    shared->setTime(2.0);
    ASSERT_EQ(renderer->runEvent(CString(names::EventAutoClickTimer)), 0); // arms
    shared->setTime(2.05);
    ASSERT_EQ(renderer->runEvent(CString(names::EventAutoClickTimer)), 0);
    EXPECT_TRUE(of(run(), "text").empty());
    shared->setTime(2.1);
    ASSERT_EQ(renderer->runEvent(CString(names::EventAutoClickTimer)), 0);
    // The click comes in the view's own coordinates; its area starts at 150, 120 in the window.
    EXPECT_EQ(of(run(), "text"), (Lines{"auto-click x=10 y=10"}));
    // A move over the text view postpones the next one by the whole timeout.
    shared->setTime(2.15);
    // At 2.2 only 0.05 have passed since this reset, so the click is not due although 0.1 have
    // passed since the last one.
    ASSERT_EQ(renderer->runEvent(CString(names::EventResetAutoClick)), 0);
    shared->setTime(2.2);
    ASSERT_EQ(renderer->runEvent(CString(names::EventAutoClickTimer)), 0);
    EXPECT_TRUE(of(run(), "text").empty());
}

// --- Geometry with two scripted screens ---

class WindowGeometryTest : public WindowInputTest {
protected:
    // The screens have to be set before the tree is loaded, since a window's place is worked out
    // when it is created.
    void beforeLoad() override {
        WindowInputTest::beforeLoad();
        setScreens();
    }
    // A main screen with a panel at its top, and a second one to its right.
    void setScreens() {
        // Each screen has its full frame first and its work area second. The panel takes the top
        // 30 points of the main screen; the second screen is all work area.
        headless->setScreens({{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}}, {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}}});
    }
};

TEST_F(WindowGeometryTest, DesktopsComeFromTheScreenUnderThePoint) {
    CRectangle desktop;
    ASSERT_TRUE(CWindowRenderer::getDesktopRectAt(CPoint(2000, 10), desktop));
    EXPECT_EQ(desktop, CRectangle(1920, 0, 1280, 1024));
    // The point lies under the panel, outside the work area. The screen is found by its full
    // frame, and its work area is what comes back.
    ASSERT_TRUE(CWindowRenderer::getDesktopRectAt(CPoint(10, 10), desktop));
    EXPECT_EQ(desktop, CRectangle(0, 30, 1920, 1050));
    // A point on no screen gives false, so a caller has to check the result before using the
    // rectangle.
    EXPECT_FALSE(CWindowRenderer::getDesktopRectAt(CPoint(-5, 10), desktop));
    CWindowRenderer::getPrimaryDesktopRect(desktop);
    EXPECT_EQ(desktop, CRectangle(0, 30, 1920, 1050));
}

TEST_F(WindowGeometryTest, WrapAroundUsesTheScreenOfThePointer) {
    // At 3140 the pointer is past the right margin of the second screen, 3200 - 70. It moves left
    // by that screen's own width less the margins, 1140, to 2000.
    hid().x = 1920 + 1280 - 60;
    hid().y = 500;
    ASSERT_EQ(renderer->runEvent(CString(names::EventWrapAroundMouseCursor)), 0);
    EXPECT_EQ(hid().x, 1920 + 1280 - 60 - (1280 - 140));
}

// An own window: constrained to the work area of its screen, "x"/"y" rounded.
class OwnWindowGeometryTest : public WindowGeometryTest {
protected:
    // Leaves out the host window that the base class sets up, so the renderer opens a window of
    // its own.
    void beforeLoad() override { setScreens(); }
};

TEST_F(OwnWindowGeometryTest, AnOwnMainWindowIsCentredAndKeptInsideItsWorkArea) {
    // Centred on the main screen's work area at creation.
    EXPECT_EQ(renderer->getOriginX(), 810);
    // The window is 300 x 200. Half of 1080 - 200 is 440, and the panel of 30 points moves the
    // centre of the work area down by another 15.
    EXPECT_EQ(renderer->getOriginY(), 440 + 15);

    struct Case {
        double x, y;
        double expectX, expectY;
    };
    // Partly off the right edge of the main screen; above the panel; both;
    // inside; mostly on the second screen, whose left edge it is kept within.
    for (Case c : {Case{1700, 300, 1620, 300}, Case{400, 10, 400, 30}, Case{1750, 1000, 1620, 880},
                   Case{500, 500, 500, 500}, Case{1800, 300, 1920, 300}}) {
        ASSERT_EQ(renderer->setAttribute(names::AttrX, c.x, true), 0);
        ASSERT_EQ(renderer->setAttribute(names::AttrY, c.y, true), 0);
        ASSERT_EQ(renderer->runEvent(CString(names::EventConstrainWindow)), 0);
        const platform::Rect frame = renderer->getNativeWindow()->getFrame();
        EXPECT_EQ(frame.x, c.expectX) << c.x << "," << c.y;
        EXPECT_EQ(frame.y, c.expectY) << c.x << "," << c.y;
    }
    // Halves are rounded away from zero, so -10.5 becomes -11 and not -10.
    ASSERT_EQ(renderer->setAttribute(names::AttrX, 10.7, true), 0);
    EXPECT_EQ(renderer->getOriginX(), 11);
    ASSERT_EQ(renderer->setAttribute(names::AttrX, -10.5, true), 0);
    EXPECT_EQ(renderer->getOriginX(), -11);
}

TEST_F(OwnWindowGeometryTest, UpdateWindowOriginPublishesTheActualPosition) {
    ASSERT_EQ(renderer->setAttribute(names::AttrX, 300, true), 0);
    ASSERT_EQ(renderer->runEvent(CString(names::EventUpdateWindowOrigin)), 0);
    EXPECT_EQ(renderer->getDoubleAttribute(names::AttrActualX), 300);
    // "y" was never set here, so this is still the centred position from creation.
    EXPECT_EQ(renderer->getDoubleAttribute(names::AttrActualY), 455);
}

// --- The views' cursor services ---

TEST_F(WindowInputTest, CursorCoordsAreRelativeToTheViewsArea) {
    // "inner" starts at window 30, 40, size 40 x 40; the window at 100, 100.
    CView* inner = view("a.inner");
    struct Case {
        double x, y;
        double px, py;
        bool inside;
    };
    // The first position is 135 - 100 - 30 = 5. At 45 the cursor is past the width of 40; the
    // result is false, but the point is filled in all the same. A cursor a few thousandths left of
    // the edge still counts as inside.
    for (Case c : {Case{135, 142, 5, 2, true}, Case{175, 142, 45, 2, false}, Case{129.995, 142, -0.005, 2, true}}) {
        hid().x = c.x;
        hid().y = c.y;
        CPoint point;
        EXPECT_EQ(inner->getCursorCoords(point, false), c.inside) << c.x;
        EXPECT_NEAR(point.x, c.px, 1e-9);
        EXPECT_NEAR(point.y, c.py, 1e-9);
    }
    ASSERT_EQ(renderer->destroyWindow(false), 0);
    CPoint point;
    // Without a native window there is no position to convert. The point is set to -1, -1 and is
    // not left as it was.
    EXPECT_FALSE(inner->getCursorCoords(point, false));
    EXPECT_EQ(point.x, -1);
    EXPECT_EQ(point.y, -1);
}

TEST_F(WindowInputTest, CursorHidesAndShowsNestAcrossViews) {
    CView* a = view("a");
    CView* inner = view("a.inner");
    ScopedCaptureConsole log;
    // The count is kept in the shared pointer state, not in the views. The show of "a" leaves the
    // cursor hidden because the hide of "inner" is still open.
    a->showCursor(false);
    inner->showCursor(false);
    a->showCursor(true);
    EXPECT_TRUE(headless->isCursorHidden());
    inner->showCursor(true);
    EXPECT_FALSE(headless->isCursorHidden());
    // One show too many takes the count to -1 and logs an error. The next hide only brings it back
    // to 0, so the cursor stays visible.
    a->showCursor(true);
    EXPECT_EQ(hid().cursorHideCount, -1);
    EXPECT_FALSE(headless->isCursorHidden());
    bool isLogged = false;
    for (auto const& line : log.console.texts())
        isLogged |= line.find("ERROR: Number of cursor hide/show calls mismatch") != std::string::npos;
    EXPECT_TRUE(isLogged);
    a->showCursor(false);
    EXPECT_EQ(hid().cursorHideCount, 0);
    EXPECT_FALSE(headless->isCursorHidden());
}

TEST_F(WindowInputTest, MovingTheCursorInAViewWarpsThePointer) {
    // The window's place, the view's origin in it and the given point add up: 100 + 30 + 5 = 135.
    // The previous position moves along, so the warp does not look like a movement.
    view("a.inner")->moveCursorInView(CPoint(5, 6));
    EXPECT_EQ(headless->getPointer().x, 100 + 30 + 5);
    EXPECT_EQ(headless->getPointer().y, 100 + 40 + 6);
    EXPECT_EQ(hid().prevX, 135);
}

// --- Drags ---

TEST_F(WindowInputTest, ADragLimitedBySetMinMaxCutsAndHoldsAtTheLimit) {
    CDragInfo drag;
    hid().prevX = hid().x = 500;
    hid().prevY = hid().y = 300;
    ASSERT_EQ(drag.start(view("a"), nullptr, false, false, false), 0);
    drag.setMinMax(0, 100);
    struct Step {
        double x;
        double dx, pos;
    };
    // Sum 90; then +30 cut to 10; still beyond: 0 and back at the limit; back
    // at or below the limit the raw deltas apply again.
    const Step steps[] = {{590, 90, 90}, {620, 10, 110}, {630, 0, 100}, {610, 0, 100}, {590, -20, 80}};
    for (Step const& s : steps) {
        // The previous position follows each step, because the drag measures the distance since
        // its last update by itself.
        hid().prevX = hid().x = s.x;
        drag.update(false);
        EXPECT_DOUBLE_EQ(drag.points[0].dx, s.dx) << s.x;
        EXPECT_DOUBLE_EQ(drag.points[0].posX, s.pos) << s.x;
    }
    drag.stop();
    // A drag that has stopped must leave no handler behind in the shared state, which would
    // otherwise be called after the drag is gone.
    EXPECT_TRUE(hid().updateHandlers.isEmpty());
}

// A locked axis holds where the lock found it (or the start), and moves on from
// there once freed.
TEST_F(WindowInputTest, ALockedAxisHoldsItsPositionOrTheStart) {
    struct Case {
        bool toStart;
        double held, after;
    } const cases[] = {{false, 20, 30}, {true, 0, 10}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.toStart);
        CDragInfo drag;
        hid().prevX = hid().x = 500;
        hid().prevY = hid().y = 300;
        ASSERT_EQ(drag.start(view("a"), nullptr, false, false, false), 0);
        hid().prevX = hid().x = 520;
        hid().prevY = hid().y = 310;
        drag.update(false);
        drag.fixDeltaX(true, c.toStart);
        hid().prevX = hid().x = 560;
        hid().prevY = hid().y = 320;
        drag.update(false);
        EXPECT_EQ(drag.points[0].posX, c.held);
        // Only the x axis is locked: y follows from 300 to 320 meanwhile.
        EXPECT_EQ(drag.points[0].posY, 20);
        drag.fixDeltaX(false, c.toStart);
        hid().prevX = hid().x = 570;
        drag.update(false);
        EXPECT_EQ(drag.points[0].posX, c.after);
        drag.stop();
    }
}

TEST_F(WindowInputTest, FineDragsScaleByTheShiftPrecisionAndProgramMovesAreNotMovement) {
    CDragInfo drag;
    hid().prevX = hid().x = 500;
    ASSERT_EQ(drag.start(view("a"), nullptr, false, true, true), 0);
    hid().prevX = hid().x = 510;
    drag.update(true);
    // The factor is the one CGlobalSettings derives from a shift-key setting of 0.5, so 10 points
    // of movement count as about 2.58.
    EXPECT_NEAR(drag.points[0].dx, 10 * 0.2582, 1e-3);
    EXPECT_TRUE(headless->isCursorHidden());
    // The wrap-around's jump is not counted.
    CAttributeMap move;
    // The event moves the current and the previous position together, so the next update finds no
    // difference between them.
    move[names::ArgX] = 900.0;
    move[names::ArgY] = 0.0;
    ASSERT_EQ(renderer->runEvent(CString(names::EventMoveMouseCursor), move), 0);
    drag.update(false);
    EXPECT_EQ(drag.points[0].dx, 0);
    drag.stop();
    // Back at the origin, the cursor shown again.
    EXPECT_EQ(headless->getPointer().x, 500);
    EXPECT_FALSE(headless->isCursorHidden());
}

TEST_F(WindowInputTest, TabletModeNeverHidesMovesOrWrapsTheCursor) {
    ASSERT_EQ(root->findObject(names::PathGlobalSettings)->setAttribute(names::AttrTabletMode, "true", true), 0);
    CDragInfo drag;
    hid().prevX = hid().x = 500;
    headless->warpPointer({500, 0});
    ASSERT_EQ(drag.start(view("a"), nullptr, false, true, true), 0);
    // The pointer state moves to 1430 while the headless pointer stays at 500. Any warp would show
    // as a change in one of the two.
    hid().prevX = hid().x = 1430;
    drag.update(false);
    // Asked to wrap near a screen edge, the drag does nothing in this mode, and stop() does not go
    // back to the origin either: the state still says 1430.
    drag.wrapAroundCursor();
    EXPECT_FALSE(headless->isCursorHidden());
    drag.stop();
    EXPECT_EQ(headless->getPointer().x, 500);
    EXPECT_EQ(hid().x, 1430);
}

// A clipboard of a window system: keeps the last text put.
class FakeSystemClipboard : public platform::Clipboard {
public:
    bool clear() override {
        text.clear();
        return true;
    }
    void synchronize() override {}
    // Empty text counts as no item, and any other text is one item with a single flavour. The
    // other methods can therefore ignore their item and flavour arguments.
    int getItemCount() override { return text.empty() ? 0 : 1; }
    int getFlavourCount(int) override { return 1; }
    platform::ClipboardFlavour getFlavourKind(int, int) override { return platform::ClipboardFlavour::UTF8Text; }
    bool copyFlavour(int, int, platform::ClipboardSink sink, void* context) override {
        // The sink gets the bytes with their length and no terminator; they are valid for the
        // duration of the call.
        sink(context, reinterpret_cast<unsigned char const*>(text.data()), text.size());
        return true;
    }
    bool putFlavour(int, platform::ClipboardFlavour, void const* data, unsigned long size) override {
        text.assign(static_cast<char const*>(data), size);
        return true;
    }
    std::string text;
};

class ClipboardConnectionTest : public WindowInputTest {
protected:
    void beforeLoad() override {
        WindowInputTest::beforeLoad();
        // Set before the tree is loaded, so the clipboard is there when the editor opens. The
        // member outlives TearDown(), because a fixture's members are destroyed after it.
        headless->setClipboard(&system);
    }
    FakeSystemClipboard system;
};

TEST_F(ClipboardConnectionTest, TheSystemClipboardServesWhileTheEditorIsOpen) {
    CClipboard::setText(CString("while open"));
    EXPECT_EQ(system.text, "while open");
    // Closing the editor cuts the link to the system. Later text is kept by CClipboard itself, so
    // it can still be read back, while the system keeps what it had.
    rootKeeper.reset(); // the editor closes
    CClipboard::setText(CString("after"));
    EXPECT_EQ(system.text, "while open");
    CString text;
    CClipboard::getText(text);
    EXPECT_EQ(text, CString("after"));
}

TEST(CGlobalSettingsTest, SettingsBecomePrecisions) {
    struct Case {
        char const* attr;
        char const* value;
        double (*read)(CGlobalSettings const&);
        double expected;
    };
    auto drag = [](CGlobalSettings const& s) { return s.getDragPrecision(); };
    auto shift = [](CGlobalSettings const& s) { return s.getShiftKeyPrecision(); };
    auto wheel = [](CGlobalSettings const& s) { return s.getMouseWheelPrecision(); };
    // The setting runs along a geometric curve between two ends. For drags 0 gives 0.05 and 1
    // gives 0.001, so 0.8 gives 0.05 * 0.02 ^ 0.8 = 0.00219. Text that is no number gives the same
    // as 0.
    const Case cases[] = {
        {names::AttrDragPrecision, "0", drag, 0.05},  {names::AttrDragPrecision, "1", drag, 0.001},
        {names::AttrDragPrecision, "0.8", drag, 0.00219}, {names::AttrDragPrecision, "soft", drag, 0.05},
        {names::AttrShiftKeyPrecision, "1", shift, 0.1}, {names::AttrShiftKeyPrecision, "0.5", shift, 0.2582},
        {names::AttrMouseWheelPrecision, "0.5", wheel, 0.0316}, {names::AttrMouseWheelPrecision, "1", wheel, 0.005},
    };
    CObjectHandlers handlers;
    CGlobalSettings::registerHandlers(handlers);
    for (Case const& c : cases) {
        // A fresh object for each case, so that no setting carries over. The handler is looked up
        // in the table and called directly, which needs no tree.
        CGlobalSettings settings;
        CAttribute value;
        value = c.value;
        auto* handler = handlers.attrHandlers.findNode(CString(c.attr));
        ASSERT_NE(handler, nullptr);
        ASSERT_EQ(handler->value(&settings, value), 0);
        EXPECT_NEAR(c.read(settings), c.expected, 1e-4) << c.attr << "=" << c.value;
    }
}

TEST(CDragModifierTest, CurvesThroughTheThreshold) {
    CDragModifier identity;
    ASSERT_EQ(identity.setAttribute(names::AttrScalePower1, 1.0, false), 0);
    ASSERT_EQ(identity.setAttribute(names::AttrScalePower2, 1.0, false), 0);
    ASSERT_EQ(identity.setAttribute(names::AttrScaleThreshold, 0.5, false), 0);
    // init() comes after the powers and the threshold are set and before any value is asked for.
    ASSERT_EQ(identity.init(), 0);
    // The first argument is the value reached so far, the second the movement to add. With both
    // powers at 1 the movement passes through unchanged until the value would leave the range: 0.9
    // + 0.5 is cut at 1, which leaves 0.1.
    EXPECT_NEAR(identity.modifyDelta(0.2, 0.3), 0.3, 1e-12);
    EXPECT_NEAR(identity.modifyDelta(0.9, 0.5), 0.1, 1e-12); // the end is 1
    EXPECT_NEAR(identity.modifyValue(0.5), 0.5, 1e-12);

    CDragModifier steep;
    ASSERT_EQ(steep.setAttribute(names::AttrScalePower1, 2.0, false), 0);
    ASSERT_EQ(steep.setAttribute(names::AttrScalePower2, 1.0, false), 0);
    ASSERT_EQ(steep.setAttribute(names::AttrScaleThreshold, 0.5, false), 0);
    ASSERT_EQ(steep.init(), 0);
    EXPECT_GT(steep.modifyValue(0.1), 0.1);
    // The two curves meet at the threshold, so 0.5 maps to itself whatever the powers are, while a
    // power of 2 below it lifts 0.1.
    EXPECT_NEAR(steep.modifyValue(0.5), 0.5, 1e-12);
}

} // namespace
} // namespace zek::test::window_input_test
