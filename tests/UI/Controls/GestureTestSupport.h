/*
 * Builds a small tree of UI objects over the loopback plug-in instance, so a test can send events
 * to a parameter controller and read back the resulting value. SetUp creates the shared objects,
 * the root view and the parameter owner. A test then makes a parameter with simple() or bridged()
 * and passes the returned path to controller(). Paths, not pointers, link these steps:
 * automation() and setGains() look the parameter up again on each call. Input goes in through
 * pointerAt() and event(), and tick() lets the two sides catch up.
 */
#pragma once
// Controls that edit UI parameters, on the loopback instance of UIParamTest: a root
// view in a test window, the global settings at their setting 0, simple-attribute
// parameters and bridged ones (the gains, and the grouping's whole values 0..7)
// under one owner, and the pointer set by hand in the input state.
#include <gtest/gtest.h>

#include "CGlobalSettings.h"
#include "CHIDInfo.h"
#include "CUIParamController.h"
#include "CUpdateTimer.h"
#include "CUpdateTimerGroup.h"
#include "ControlNames.h"
#include "UI/UIParamTestSupport.h"
#include "UI/ViewTestSupport.h"

namespace zek::test {
namespace {

constexpr char Grouping[] = "plugin.modMain.io-params.grouping";

class GestureTest : public UIParamTest {
protected:
    void SetUp() override {
        ensureViewRegistry();
        UIParamTest::SetUp();
        // The creators are registered once and serve later tests too, so the handler tables are
        // static and outlive this fixture object.
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            static const CreatorRow rows[] = {
                {names::TagUIParamController, &CUIParamController::create, &CUIParamController::registerHandlers},
                {names::TagGlobalSettings, &CGlobalSettings::create, &CGlobalSettings::registerHandlers},
                {names::TagUpdateTimer, &CUpdateTimer::create, &CUpdateTimer::registerHandlers},
                {names::TagUpdateTimerGroup, &CUpdateTimerGroup::create, &CUpdateTimerGroup::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        // The grouping parameter is requested and the queue drained before the bridge below names
        // the same path.
        collector->getParam(CString(Grouping));
        drain();
        makeWith(ui, "window-shared-data", names::TagWindowSharedData, {});
        makeWith(ui, "window", TagTestWindow, {});
        makeWith(ui, "palette", names::TagDynamicPalette, {});
        // Setting 0 of each: wheel steps of 0.2, Shift 1/1.5.
        makeWith(ui, "global-settings", names::TagGlobalSettings,
                 {{"drag-precision", "0"}, {"mouse-wheel-precision", "0"}, {"shift-key-precision", "0"}});
        rootView = makeWith<CView>(ui, "root", names::TagView,
                                   {{"is-root-view", "true"}, {"window", "ui.window"}, {"width", "300"},
                                    {"height", "100"}});
        params = make(node, "params", "test:param-owner");
        makeWith(node, "grouping-bridge", "ui:param-bridge",
                 {{"interface-client", editor.client->getFullName().getCStr()}, {"param", Grouping}});
        tick();
    }

    // A simple parameter 0..max holding value, with its default.
    std::string simple(char const* name, double value, char const* max = "1", char const* def = "0") {
        // The string from num() is a temporary that lives until the end of this statement, so its
        // pointer may be used in this call but not kept.
        auto* p = makeWith<CUIParam>(params, name, "ui:ui-param",
                                     {{"is-simple-attr", "true"},
                                      {"shared-attribute-value", num(value).c_str()},
                                      {"simple-min-value", "0"},
                                      {"simple-max-value", max},
                                      {"simple-def-value", def}});
        return p->getFullName().getCStr();
    }
    std::string bridged(char const* name, char const* bridge) {
        auto* p = makeWith<CUIParam>(params, name, "ui:ui-param", {{"bridge", bridge}});
        tick();
        return p->getFullName().getCStr();
    }
    // Every controller gets the same object name, so each is put in a holder view of its own: the
    // first in holder0, the next in holder1.
    CUIParamController* controller(std::string const& param, AttrList attrs = {}) {
        auto* holder = makeWith<CView>(rootView, ("holder" + std::to_string(holders++)).c_str(), names::TagView, {});
        attrs.push_back({names::AttrUIParam, param.c_str()});
        return makeWith<CUIParamController>(holder, names::NameUIParamController, names::TagUIParamController,
                                            attrs);
    }
    CUIParam* uiParam(std::string const& path) { return dynamic_cast<CUIParam*>(root->findObject(CString(path.c_str()))); }
    double automation(std::string const& path, int element = 0) {
        return uiParam(path)->getAutomationValue(element, -1)[0];
    }
    // Value i goes to element i, and elements past the end of the list are not written. All writes
    // sit between one startChange and one finishChange. The member gains must already hold the
    // path of a parameter, since the lookup result is used directly.
    void setGains(std::vector<double> const& automationValues) {
        CUIParam* p = uiParam(gains);
        p->startChange(false, -1, nullptr);
        for (std::size_t i = 0; i < automationValues.size(); ++i)
            p->setAutomationValue((int)i, CSubDouble(automationValues[i]), -1);
        p->finishChange();
        tick();
    }
    void pointerAt(double x, double y) {
        CHIDInfo* hid = rootView->getHIDInfo();
        ASSERT_NE(hid, nullptr);
        // Previous and current position are set alike, so the jump to the new place does not read
        // as pointer movement.
        hid->x = hid->prevX = x;
        hid->y = hid->prevY = y;
    }
    int undoSteps() { return editor.client->getUndoHistoryNames().getCount(); }
    // Returns the logged errors as text, empty when there were none. If a name occurs twice in
    // args, the later value wins.
    std::string event(CObject* target, char const* name, AttrList args) {
        CAttributeMap map;
        for (auto const& a : args)
            map[CString(a.first)] = a.second;
        return errorLines(target->runEvent(CString(name), map));
    }

    CView* rootView = nullptr;
    CObject* params = nullptr;
    int holders = 0;
    // Parameter path that setGains() writes to; SetUp leaves it for the test to fill, for instance
    // from bridged().
    std::string gains;
};

} // namespace
} // namespace zek::test
