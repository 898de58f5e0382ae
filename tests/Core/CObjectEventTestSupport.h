#pragma once
// Test helpers for events, bridges, timers and late-bound references: a listener
// class whose handlers record their calls, a bridge owner class served by the
// creating thread's run loop, and a fixture with a bridge owner "ui" under the
// instance root.
#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "CObjectEventBridge.h"
#include "CObjectTestSupport.h"
#include "CTimer.h"
#include "ZekRunLoop.h"

namespace zek::test {

inline constexpr char TagListener[] = "events:listener";
inline constexpr char TagBridgeOwner[] = "events:bridge-owner";
inline constexpr char TagTimer[] = "core:timer";

struct Call {
    std::string listener;
    std::string handler;
    std::string sender;
    pthread_t thread;
};

// Every handler call of CListener, in call order; any thread.
inline std::mutex CallSync;
inline std::vector<Call> Calls;

inline std::vector<std::string> callNames() {
    std::lock_guard<std::mutex> lock(CallSync);
    std::vector<std::string> out;
    for (auto const& c : Calls)
        out.push_back(c.listener + ":" + c.handler);
    return out;
}

// Run by "on-ping" before it sends again, when set.
inline void (*ResendHook)() = nullptr;

inline void clearCalls() {
    std::lock_guard<std::mutex> lock(CallSync);
    Calls.clear();
}

// Handlers configured by attributes of the listener:
//   "on-ping" (arguments): records; when "unlisten" names a listener by full
//     name, that listener stops listening to "ping" of "sender-name"; when
//     "release" names one, it is released; when "resend" is set and "depth" is 0,
//     the sender sends "ping" (or "resend-event") again once.
//   "on-plain": records. "on-fail": records and fails.
//   "release-me": records and asks for its own bridged release.
//   "request-view-area-updates": records.
class CListener : public CObject {
public:
    static CObject* create() { return new CListener; }
    static void registerHandlers(CObjectHandlers& handlers) {
        CObject::registerHandlers(handlers);
        handlers.regEvent("on-ping", &CListener::onPing);
        handlers.regEvent("on-other", &CListener::onOther);
        handlers.regEvent("on-plain", &CListener::onPlain);
        handlers.regEvent("on-fail", &CListener::onFail);
        handlers.regEvent("release-me", &CListener::onReleaseMe);
        handlers.regEvent("request-view-area-updates", &CListener::onPlain2);
        handlers.regEvent("target-changed", &CListener::onChanged);
    }

    // Arguments the last "on-ping" saw.
    CAttributeMap lastArgs;

    static void record(CObject* o, char const* handler, CAttributeMap* args) {
        std::string sender;
        if (args)
            if (auto* n = args->findNode("sender")) sender = str(n->value.getString());
        std::lock_guard<std::mutex> lock(CallSync);
        Calls.push_back({str(o->getFullName()), handler, sender, pthread_self()});
    }

private:
    static long onPing(CObject* o, CAttributeMap& args) {
        record(o, "on-ping", &args);
        auto* self = static_cast<CListener*>(o);
        self->lastArgs = args;
        const CString unlisten(o->getStringAttribute("unlisten"));
        if (!unlisten.isEmpty())
            if (CObject* other = o->findObjectInternal(unlisten))
                other->unlistenObject(o->getStringAttribute("sender-name"), "ping");
        const CString release(o->getStringAttribute("release"));
        if (!release.isEmpty())
            if (CObject* other = o->findObjectInternal(release)) other->release();
        if (o->getBoolAttribute("resend") && o->getIntAttribute("depth") == 0) {
            o->setAttribute("depth", 1, true);
            if (ResendHook) ResendHook();
            CObject* sender = o->findObjectInternal(o->getStringAttribute("sender-name"));
            CAttributeMap inner;
            CString event(o->getStringAttribute("resend-event"));
            if (event.isEmpty()) event = "ping";
            if (long err = sender->sendEvent(event, inner, false)) return err;
        }
        return 0;
    }
    static long onOther(CObject* o, CAttributeMap& args) {
        record(o, "on-other", &args);
        return 0;
    }
    static long onPlain(CObject* o) {
        record(o, "on-plain", nullptr);
        return 0;
    }
    static long onPlain2(CObject* o) {
        record(o, "request-view-area-updates", nullptr);
        return 0;
    }
    static long onChanged(CObject* o) {
        record(o, "target-changed", nullptr);
        return 0;
    }
    static long onFail(CObject* o) {
        record(o, "on-fail", nullptr);
        return ZEK_ERROR(0, "Tests/CListener", o->getFullName(), "@zekstr_Test_onFail_Fail Handler failed.");
    }
    static long onReleaseMe(CObject* o, CAttributeMap& args) {
        record(o, "release-me", &args);
        o->releaseBridged();
        return 0;
    }
};

// Posts to the creating thread's loop, but first waits, inside the post, until the
// test opens the gate; it counts its posts, so it is still used after the wait.
class CGatePoster : public platform::Poster {
public:
    void post(Proc proc, void* data) override {
        entered.set_value();
        gate.wait();
        ++posts;
        loop->post(proc, data);
    }

    std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::current();
    std::promise<void> entered;
    std::shared_future<void> gate;
    int posts = 0;
};

inline void ensureEventRegistry() {
    ensureRegistry();
    static RegistryMark done;
    if (done) return;
    done = true;
    static CObjectHandlers listener, owner, timer;
    CListener::registerHandlers(listener);
    CObject::registerHandlers(owner);
    CTimer::registerHandlers(timer);
    EXPECT_EQ(CObject::registerCreator(TagListener, &CListener::create, &listener), 0);
    EXPECT_EQ(CObject::registerCreator(TagBridgeOwner, &CRunLoopBridgeOwner::create, &owner), 0);
    EXPECT_EQ(CObject::registerCreator(TagTimer, &CTimer::create, &timer), 0);
}

// The instance tree of ObjectTreeTest with a bridge owner "ui" made on the test
// thread, whose run loop the tests pump by hand.
class EventTreeTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ensureEventRegistry();
        ObjectTreeTest::SetUp();
        clearCalls();
        loop = platform::RunLoop::current();
        loop->pump(); // nothing left from earlier tests
        ui = make(root, "ui", TagBridgeOwner);
        ASSERT_NE(ui, nullptr);
    }

    CListener* listener(CObject* parent, char const* name) {
        return make<CListener>(parent, name, TagListener);
    }

    std::shared_ptr<platform::RunLoop> loop;
    CObject* ui = nullptr;
};

} // namespace zek::test
