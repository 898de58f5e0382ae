// The editors' window system as the host's run loop drives it: each event is handled after what
// the events before it posted, and one dispatch delivers a bounded number of events.
#include "CAudioWrapperVST3Display.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "ZekHeadlessWindows.h"
#include "ZekRunLoop.h"

namespace zek::audio_wrapper_vst3_display_test {
namespace {

// A window system whose events are scripted steps: each writes its name into the log and may post
// calls, as a click posts the update of the setting it stored.
class ScriptedEvents : public platform::HeadlessWindowSystem {
public:
    int dispatchEvents(int maxEvents, bool) override {
        int delivered = 0;
        for (; delivered < maxEvents && !events.empty(); ++delivered) {
            const std::function<void()> event = std::move(events.front());
            events.pop_front();
            event();
        }
        return delivered;
    }
    std::deque<std::function<void()>> events;
};

class DisplayTest : public testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::setMain(loop);
        system = std::make_unique<ScriptedEvents>();
        platform::WindowSystem::setCurrent(system.get());
        ASSERT_TRUE(CAudioWrapperVST3Display::acquire());
    }
    void TearDown() override {
        CAudioWrapperVST3Display::release();
        platform::WindowSystem::setCurrent(nullptr);
        system.reset();
        platform::RunLoop::setMain(nullptr);
    }

    // A step that logs name and runs then (posting calls, say).
    std::function<void()> logs(std::string name, std::function<void()> then = {}) {
        return [this, name, then] {
            log += log.empty() ? name : " " + name;
            if (then) then();
        };
    }
    // Posts a call to the main loop that runs the step.
    void post(std::function<void()> step) {
        auto* owned = new std::function<void()>(std::move(step));
        loop->post(
            [](void* data) {
                std::unique_ptr<std::function<void()>> call(static_cast<std::function<void()>*>(data));
                (*call)();
            },
            owned,
            [](void* data) { delete static_cast<std::function<void()>*>(data); });
    }

    std::shared_ptr<platform::RunLoop> loop = std::make_shared<platform::RunLoop>();
    std::unique_ptr<ScriptedEvents> system;
    std::string log;
};

// Events that arrive together are handled one by one, each after the calls the ones before it
// posted (the setting a click stored reaches the wheel turn after it); a call that posts again
// waits for the next event, so that no chain of calls holds the dispatch.
TEST_F(DisplayTest, EachEventComesAfterTheCallsTheEventsBeforeItPosted) {
    struct Case {
        char const* name;
        std::function<void()> script;
        char const* log;
    };
    Case const cases[] = {
        {"a click's call runs before the wheel",
         [&] {
             system->events = {logs("click", [&] { post(logs("stored")); }), logs("wheel")};
         },
         "click stored wheel"},
        {"calls posted before the dispatch come first",
         [&] {
             post(logs("earlier"));
             system->events = {logs("click")};
         },
         "earlier click"},
        {"a call that posts again runs its second call before the next event but one",
         [&] {
             system->events = {logs("click", [&] { post(logs("first", [&] { post(logs("second")); })); }),
                               logs("move"), logs("wheel")};
         },
         "click first move second wheel"},
        {"two calls of one event run in posting order",
         [&] {
             system->events = {logs("click", [&] {
                                   post(logs("one"));
                                   post(logs("two"));
                               }),
                               logs("wheel")};
         },
         "click one two wheel"},
        {"without events the calls run all the same", [&] { post(logs("alone")); }, "alone"},
    };
    for (Case const& c : cases) {
        log.clear();
        c.script();
        CAudioWrapperVST3Display::dispatch();
        loop->runCalls();
        EXPECT_EQ(log, c.log) << c.name;
    }
}

// A flood of events is delivered MaxEventsPerDispatch at a time: the rest wait for the next
// dispatch, so a turn of the host's loop stays bounded.
TEST_F(DisplayTest, ADispatchDeliversABoundedNumberOfEvents) {
    int handled = 0;
    for (int i = 0; i < CAudioWrapperVST3Display::MaxEventsPerDispatch + 10; ++i)
        system->events.push_back([&] { ++handled; });
    CAudioWrapperVST3Display::dispatch();
    EXPECT_EQ(handled, CAudioWrapperVST3Display::MaxEventsPerDispatch);
    CAudioWrapperVST3Display::dispatch();
    EXPECT_EQ(handled, CAudioWrapperVST3Display::MaxEventsPerDispatch + 10);
}

} // namespace
} // namespace zek::audio_wrapper_vst3_display_test
