#pragma once
// Test helpers of the windows: the window and timer classes registered as
// start-up would, a probe class that records "tick"s, and a fixture holding the
// editor tree of WindowsTest.xml ("ui" with "global-data" and
// "window-shared-data") on a headless window system whose clock the tests move.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CDynamicPalette.h"
#include "CIntervalTimer.h"
#include "CTimer.h"
#include "CUIEventBridge.h"
#include "CUpdateTimer.h"
#include "CUpdateTimerGroup.h"
#include "CView.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "Core/CObjectTestSupport.h"
#include "ViewNames.h"
#include "UIParamNames.h"
#include "WindowNames.h"
#include "ZekHeadlessWindows.h"
#include "ZekRunLoop.h"
#include "ZekTestEnv.h"
#include "ZekTestResources.h"

namespace zek::test {

inline constexpr char TagProbeTicks[] = "test:tick-probe";
inline constexpr std::uint64_t Ms = 1000000;

// Every "on-tick" of the probes, by full name.
inline std::vector<std::string> TickLog;

// Handler "on-tick" records the probe's full name, then: with "remove-timer"
// takes that update timer out of its group; with "set-fps" gives that update
// timer "fps" 40; with "release" releases that object; with "fail" set returns an
// error. Paths are full names.
class CTickProbe : public CObject {
public:
    static CObject* create() { return new CTickProbe; }
    static void registerHandlers(CObjectHandlers& handlers) {
        CObject::registerHandlers(handlers);
        handlers.regEvent("on-tick", &CTickProbe::onTick);
    }

private:
    static long onTick(CObject* o) {
        TickLog.push_back(str(o->getFullName()));
        const CString remove(o->getStringAttribute("remove-timer"));
        if (!remove.isEmpty())
            if (auto* timer = dynamic_cast<CUpdateTimer*>(o->findObjectInternal(remove))) {
                CObject* shared = o->findObjectInternal(names::PathWindowSharedData);
                static_cast<CWindowSharedData*>(shared)->removeUpdateTimer(timer);
            }
        const CString setFps(o->getStringAttribute("set-fps"));
        if (!setFps.isEmpty())
            if (CObject* timer = o->findObjectInternal(setFps))
                if (long err = timer->setAttribute(names::AttrFPS, "40", true)) return err;
        const bool fail = o->getBoolAttribute("fail");
        const CString release(o->getStringAttribute("release"));
        if (!release.isEmpty())
            if (CObject* other = o->findObjectInternal(release)) other->release();
        if (fail) return ZEK_ERROR(0, "Tests/CTickProbe", CString::EmptyString, "@zekstr_Test_onTick_Fail Tick failed.");
        return 0;
    }
};

inline void ensureWindowRegistry() {
    ensureRegistry();
    static RegistryMark done;
    if (done) return;
    done = true;
    static const CreatorRow rows[] = {
        {"core:timer", &CTimer::create, &CTimer::registerHandlers},
        {names::TagView, &CView::create, &CView::registerHandlers},
        {names::TagDynamicPalette, &CDynamicPalette::create, &CObject::registerHandlers},
        {names::TagDynamicColor, &CDynamicColor::create, &CDynamicColor::registerHandlers},
        {names::TagIntervalTimer, &CIntervalTimer::create, &CIntervalTimer::registerHandlers},
        {names::TagUIEventBridge, &CStdEventBridge::create, &CObject::registerHandlers},
        {names::TagUpdateTimer, &CUpdateTimer::create, &CUpdateTimer::registerHandlers},
        {names::TagUpdateTimerGroup, &CUpdateTimerGroup::create, &CUpdateTimerGroup::registerHandlers},
        {names::TagWindowRenderer, &CWindowRenderer::create, &CWindowRenderer::registerHandlers},
        {names::TagWindowSharedData, &CWindowSharedData::create, &CObject::registerHandlers},
        {TagProbeTicks, &CTickProbe::create, &CTickProbe::registerHandlers},
    };
    static CObjectHandlers tables[std::size(rows)];
    registerCreators(rows, tables);
    enterTestResources();
}

class WindowTreeTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ensureWindowRegistry();
        ObjectTreeTest::SetUp();
        TickLog.clear();
        loop = platform::RunLoop::current();
        platform::RunLoop::setMain(loop);
        loop->pump(); // nothing left from earlier tests
        headless = std::make_unique<platform::HeadlessWindowSystem>();
        platform::WindowSystem::setCurrent(headless.get());
        beforeLoad();
        ASSERT_EQ(errorLines(root->loadXMLData(fixture(), false)), "");
        ui = root->findObjectInternal("ui");
        shared = dynamic_cast<CWindowSharedData*>(root->findObjectInternal(names::PathWindowSharedData));
        ASSERT_NE(shared, nullptr);
    }
    void TearDown() override {
        rootKeeper.reset();
        loop->pump();
        platform::WindowSystem::setCurrent(nullptr);
        headless.reset();
        platform::RunLoop::setMain(nullptr);
        ObjectTreeTest::TearDown();
    }

    // The compiled fixture that SetUp loads, and what comes before the load.
    virtual char const* fixture() const { return "WindowsTest.xml"; }
    virtual void beforeLoad() {}

    // An update timer under parent, and a probe beside it that records its ticks.
    CUpdateTimer* timer(CObject* parent, char const* name, AttrList const& attrs, AttrList const& probeAttrs = {}) {
        CUpdateTimer* t = makeWith<CUpdateTimer>(parent, name, names::TagUpdateTimer, attrs);
        if (!t) return nullptr;
        const std::string probeName = std::string(name) + "-probe";
        CObject* probe = makeWith(parent, probeName.c_str(), TagProbeTicks, probeAttrs);
        probe->listenObject(t->getFullName(), names::EventTick, "on-tick");
        return t;
    }

    // Moves the clock on, runs the timers that came due and the ticks they posted.
    void step(std::uint64_t ms) {
        headless->advanceTime(ms * Ms);
        loop->pump();
        loop->pump();
    }

    std::shared_ptr<platform::RunLoop> loop;
    std::unique_ptr<platform::HeadlessWindowSystem> headless;
    CObject* ui = nullptr;
    CWindowSharedData* shared = nullptr;
};

} // namespace zek::test
