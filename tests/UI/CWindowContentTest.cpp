/*
 * Checks how CWindowContent turns the callbacks of a native window into named events with
 * arguments. A scripted headless window calls the content, the content runs events on a probe
 * object, and the probe writes each one down as a line of text. Scripted input is handled when
 * run() pumps the loop, which also empties the probe's list, so each run() returns what came since
 * the last one. The keyboard hook is shared by the whole process, so tests that set it also reset
 * it.
 */
#include "CWindowContent.h"

#include <gtest/gtest.h>

#include "Core/LogCapture.h"
#include "CHIDInfo.h"
#include "WindowTestSupport.h"

namespace zek::test::window_content_test {
namespace {

inline constexpr char TagContentProbe[] = "test:content-probe";

// Stands in for the window renderer: records each event with its arguments in key
// order, "name k=v k=v".
class CContentProbe : public CObject {
public:
    static CObject* create() { return new CContentProbe; }
    static void registerHandlers(CObjectHandlers& handlers) {
        CObject::registerHandlers(handlers);
        // A handler is called with the object and the arguments but not with the event's name. The
        // name is therefore a template argument, which gives each event its own function.
        handlers.regEvent(names::EventMouseButton, &CContentProbe::record<names::EventMouseButton>);
        handlers.regEvent(names::EventMouseMove, &CContentProbe::record<names::EventMouseMove>);
        handlers.regEvent(names::EventMouseWheel, &CContentProbe::record<names::EventMouseWheel>);
        handlers.regEvent(names::EventMouseXButton, &CContentProbe::record<names::EventMouseXButton>);
        handlers.regEvent(names::EventKeyPress, &CContentProbe::record<names::EventKeyPress>);
        handlers.regEvent(names::EventPaint, &CContentProbe::record<names::EventPaint>);
        handlers.regEvent(names::EventMouseExit, &CContentProbe::recordPlain<names::EventMouseExit>);
        handlers.regEvent(names::EventCloseWindow, &CContentProbe::recordPlain<names::EventCloseWindow>);
    }

    std::vector<std::string> lines;

private:
    // The expected lines depend on the map handing out its entries sorted by key, with numbers in
    // their string form, such as "x=113.0000".
    template <char const* Name> static long record(CObject* o, CAttributeMap& args) {
        std::string line = Name;
        for (auto& entry : args)
            line.append(" ").append(str(entry.key)).append("=").append(str(entry.value.getString()));
        static_cast<CContentProbe*>(o)->lines.push_back(line);
        return 0;
    }
    // The form for events that carry no arguments; the line is the bare name.
    template <char const* Name> static long recordPlain(CObject* o) {
        static_cast<CContentProbe*>(o)->lines.push_back(Name);
        return 0;
    }
};

class CWindowContentTest : public WindowTreeTest {
protected:
    void SetUp() override {
        WindowTreeTest::SetUp();
        // Static, because registerCreator() gets its address and the registration outlives this
        // fixture. The lookup below keeps later tests of the same process from registering the tag
        // again.
        static CObjectHandlers handlers;
        if (!CObject::Creators.findNode(CString(TagContentProbe))) {
            CContentProbe::registerHandlers(handlers);
            ASSERT_EQ(CObject::registerCreator(TagContentProbe, &CContentProbe::create, &handlers), 0);
        }
        probe = make<CContentProbe>(root, "renderer", TagContentProbe);
        content = std::make_unique<CWindowContent>(probe, *headless);
        // The window lies at 100, 50 on the screen, and events carry screen positions: a pointer
        // at 13, 21 in the window arrives as x 113, y 71.
        native = headless->createOwnWindow({{100, 50, 300, 200}}, *content);
        window = static_cast<platform::HeadlessWindow*>(native.get());
        window->orderFront(true);
        loop->pump();
        // Showing the window may itself bring events; the tests start from an empty list.
        probe->lines.clear();
    }
    // The window goes first because it calls into the content, and the content goes before the
    // tree because it runs its events on the probe.
    void TearDown() override {
        native.reset();
        content.reset();
        WindowTreeTest::TearDown();
    }

    std::vector<std::string> run() {
        loop->pump();
        std::vector<std::string> out;
        out.swap(probe->lines);
        return out;
    }

    CContentProbe* probe = nullptr;
    std::unique_ptr<CWindowContent> content;
    std::unique_ptr<platform::NativeWindow> native;
    platform::HeadlessWindow* window = nullptr;
};

TEST_F(CWindowContentTest, ButtonsAndMovesCarryThePointerButtonsAndModifiers) {
    window->moveTo(10, 20);
    headless->setModifiers(platform::ModShift | platform::ModAlt);
    window->press(platform::ButtonLeft);
    window->moveTo(12, 20);
    headless->setModifiers(platform::ModCtrl);
    window->release(platform::ButtonLeft);
    window->press(platform::ButtonRight);
    window->moveTo(13, 21);
    window->release(platform::ButtonRight);
    // The position is read when an event is handled, not when it is scripted. By the time run()
    // pumps, the pointer is at its last place, so all seven events report 13, 21. Modifiers and
    // buttons do belong to the moment of scripting, which is why they differ from line to line.
    const std::string at = " x=113.0000 y=71.0000";
    EXPECT_EQ(run(), (std::vector<std::string>{
                         "mouse-move is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0" + at,
                         "mouse-button button=76 is-alt=1 is-button-down=1 is-button-l=1 is-button-r=0 is-ctrl=0 "
                         "is-double-click=0 is-shift=1" + at,
                         "mouse-move is-alt=1 is-button-l=1 is-button-r=0 is-ctrl=0 is-shift=1" + at,
                         "mouse-button button=76 is-alt=0 is-button-down=0 is-button-l=0 is-button-r=0 is-ctrl=1 "
                         "is-double-click=0 is-shift=0" + at,
                         "mouse-button button=82 is-alt=0 is-button-down=1 is-button-l=0 is-button-r=1 is-ctrl=1 "
                         "is-double-click=0 is-shift=0" + at,
                         "mouse-move is-alt=0 is-button-l=0 is-button-r=1 is-ctrl=1 is-shift=0" + at,
                         "mouse-button button=82 is-alt=0 is-button-down=0 is-button-l=0 is-button-r=0 is-ctrl=1 "
                         "is-double-click=0 is-shift=0" + at,
                     }));
}

TEST_F(CWindowContentTest, RightClickModifierSimulatesARightPressAndItsDrag) {
    headless->setModifiers(platform::ModRightClick);
    window->press(platform::ButtonLeft);
    window->moveTo(5, 5);
    window->release(platform::ButtonLeft);
    const auto lines = run();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(" button=82 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" is-right-click-simulated=1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" is-button-l=1 "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" is-right-click-simulated=1"), std::string::npos) << lines[1];
    // The release of the same gesture stays a left one.
    EXPECT_NE(lines[2].find(" button=76 "), std::string::npos) << lines[2];
    EXPECT_EQ(lines[2].find("simulated"), std::string::npos) << lines[2];
}

TEST_F(CWindowContentTest, EvenClickCountsAreDoubleClicks) {
    const int counts[] = {1, 2, 3, 4};
    for (int count : counts)
        window->press(platform::ButtonLeft, count);
    const auto lines = run();
    ASSERT_EQ(lines.size(), 4u);
    // Counts 2 and 4 are marked, 1 and 3 are not, so a fast series of clicks gives alternating
    // single and double clicks.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(lines[std::size_t(i)].find(counts[i] % 2 ? "is-double-click=0" : "is-double-click=1"),
                  std::string::npos)
            << counts[i];
}

TEST_F(CWindowContentTest, WheelExtraButtonsKeysPaintExitAndOtherDrags) {
    window->wheel(0.005);
    window->wheel(-3);
    window->wheel(0.5);
    window->press(platform::ButtonExtra1);
    window->release(platform::ButtonExtra2);
    window->press(platform::ButtonMiddle, 2);
    window->moveTo(1, 1); // a middle-button drag brings no event
    KeyboardHook.setHook(probe);
    window->key('A');
    window->key(0);
    window->leave();
    auto lines = run();
    KeyboardHook.resetHook();
    // Two wheel events, two extra buttons, the middle button, one key and the exit make seven. The
    // wheel turn of 0.005 is too small to bring an event, and key code 0 is passed on to the host.
    ASSERT_EQ(lines.size(), 7u);
    // Only the direction of a turn counts: -3 becomes -1 and 0.5 becomes 1. The position is that
    // of the later move to 1, 1.
    EXPECT_EQ(lines[0], "mouse-wheel delta=-1 is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0 x=101.0000 "
                        "y=51.0000");
    EXPECT_NE(lines[1].find(" delta=1 "), std::string::npos);
    EXPECT_EQ(lines[2], "mouse-xbutton button=3 is-alt=0 is-button-down=1 is-button-l=0 is-button-r=0 is-ctrl=0 "
                        "is-double-click=0 is-shift=0 x=101.0000 xbutton=2 y=51.0000");
    EXPECT_NE(lines[3].find(" xbutton=1 "), std::string::npos);
    EXPECT_NE(lines[4].find("mouse-button button=2 "), std::string::npos);
    EXPECT_NE(lines[4].find(" is-double-click=1 "), std::string::npos);
    EXPECT_EQ(lines[5], "key-press is-alt=0 is-ctrl=0 is-shift=0 keycode=65");
    EXPECT_EQ(lines[6], "mouse-exit");
    EXPECT_EQ(window->getPassedKeyCount(), 1);

    window->invalidateSquare(2, 1);
    lines = run();
    ASSERT_EQ(lines.size(), 1u);
    // Squares are 128 pixels wide and are cut at the window's edge. Square 2, 1 starts at 256,
    // 128, which leaves 300 - 256 = 44 by 200 - 128 = 72 pixels.
    EXPECT_EQ(lines[0], "paint height=72.0000 width=44.0000 x=256.0000 y=128.0000");
}

// Only the window holding the keyboard hook turns keys into events; another
// window's hook (another editor's) leaves this window's keys to the host.
TEST_F(CWindowContentTest, KeysReachTheEditorOnlyInTheHookedWindow) {
    int other = 0;
    // The hook is only compared by address, so any foreign address can play the other editor's
    // window.
    KeyboardHook.setHook(&other);
    window->key('a');
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(window->getPassedKeyCount(), 1);
    KeyboardHook.setHook(probe);
    window->key('a');
    EXPECT_EQ(run(), std::vector<std::string>{"key-press is-alt=0 is-ctrl=0 is-shift=0 keycode=97"});
    KeyboardHook.resetHook();
}

TEST_F(CWindowContentTest, ClosingFromOutsideRunsCloseWindowOnce) {
    window->close();
    window->close();
    EXPECT_EQ(run(), std::vector<std::string>{"close-window"});
    // After the renderer said it takes the window down itself, nothing comes.
    CWindowContent other(probe, *headless);
    // Declared after its content and therefore destroyed before it, in the same order as in
    // TearDown().
    auto second = headless->createOwnWindow({{0, 0, 10, 10}}, other);
    other.setDontNeedDestroyWindow();
    static_cast<platform::HeadlessWindow*>(second.get())->close();
    EXPECT_TRUE(run().empty());
}

TEST_F(CWindowContentTest, AnEventErrorIsLogged) {
    // A plain object has no handler for the event. windowExit() has no caller to hand the error
    // to, so it has to show up in the log.
    CObject* plain = make(root, "plain");
    CWindowContent content(plain, *headless);
    ScopedCaptureConsole capture;
    content.windowExit();
    auto lines = capture.console.texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Unknown event 'mouse-exit'.");
}

} // namespace
} // namespace zek::test::window_content_test
