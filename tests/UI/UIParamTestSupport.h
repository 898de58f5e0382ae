/*
 * Gives each test a newly opened editor and a bridge beside its client object, registering the
 * needed object classes first if the registry lacks them. Controls and selectors made by the
 * helpers reach the bridge or the client by name, so SetUp has to finish before any helper is
 * called. What a handle reports goes to its owner, which turns it into lines of Log that a test
 * can compare.
 */
#pragma once
// The loopback instance of ParamInterfaceTest with one editor, a bridge on the
// gains parameter and controls whose handles record what reaches them.
#include "CParamBridge.h"
#include "CParamGroupSelector.h"
#include "CUIParam.h"
#include "CMinMax.h"
#include "CSampleRateMonitor.h"
#include "CUIParamConverter.h"
#include "CUIParamUpdateHandler.h"
#include "Other/ParamInterfaceTestSupport.h"
#include "UIParamNames.h"

namespace zek::test {

// The classes are registered once per class registry.
inline RegistryMark UIParamClassesRegistered;

namespace {

// A control with handles: records what its handles report.
struct ParamOwner : CObject, CUIParamUpdateHandler {
    static CObject* create() { return new ParamOwner; }
    void activateParam(CUIParam*) override { Log.push_back(getName().getCStr() + std::string(":active")); }
    void deactivateParam(CUIParam*) override { Log.push_back(getName().getCStr() + std::string(":inactive")); }
    long updateParamState(CUIParam*, int first, int count) override {
        // An owner named "a" told of 3 values from index 2 logs "a:update:2+3".
        Log.push_back(getName().getCStr() + std::string(":update:") + std::to_string(first) + "+" +
                      std::to_string(count));
        return 0;
    }
};

class UIParamTest : public ParamInterfaceTest {
protected:
    void SetUp() override {
        ParamInterfaceTest::SetUp();
        if (!UIParamClassesRegistered) {
            UIParamClassesRegistered = true;
            static const CreatorRow rows[] = {
                {"ui:param-bridge", &CParamBridge::create, &CParamBridge::registerHandlers},
                {"ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers},
                {"test:param-owner", &ParamOwner::create, &CObject::registerHandlers},
                {"ui:min-max", &CMinMax::create, &CMinMax::registerHandlers},
                {"ui:ui-param-converter", &CUIParamConverter::create, &CObject::registerHandlers},
                {"test:sample-rate-monitor", &CSampleRateMonitor::create, &CSampleRateMonitor::registerHandlers},
                {"test:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers},
            };
            // One handler table per row, static because the registered classes go on being used by
            // later tests.
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        // The order matters: node is the parent of the editor's client, and the bridge is created
        // under node with that client's full name.
        editor = openEditor();
        node = editor.client->getParent();
        bridge = makeWith<CParamBridge>(node, "gains-bridge", "ui:param-bridge",
                                        {{"interface-client", editor.client->getFullName().getCStr()},
                                         {"param", Gains}});
    }

    CUIParam* handle(char const* owner, AttrList attrs = {}) {
        CObject* o = make(node, owner, "test:param-owner");
        // Read at each call, so a test may change bridgeName before making a handle.
        attrs.push_back({"bridge", bridgeName.c_str()});
        return makeWith<CUIParam>(o, "ui-param", "ui:ui-param", attrs);
    }

    // A group selector that keeps its group itself, at the group given.
    CParamGroupSelector* groupSelector(CObject* parent, char const* name, int group) {
        auto* selector = makeWith<CParamGroupSelector>(
            parent, name, "test:param-group-selector", {{"interface-client", editor.client->getFullName().getCStr()}});
        // A selector that could not be made is returned as null; a failed setGroupIndex fails the
        // test but still returns the selector.
        if (selector) {
            EXPECT_EQ(errorLines(selector->setGroupIndex(group)), "");
        }
        return selector;
    }

    std::string lastUndoName() {
        auto const& names = editor.client->getUndoHistoryNames();
        // An empty history gives "" instead of reading index -1; with 3 names the last is index 2.
        return names.getCount() ? names[names.getCount() - 1].getCStr() : "";
    }
    std::string visual() { return bridge->getParamInfo()->visualName.getCStr(); }

    Editor editor;
    CObject* node = nullptr;
    CParamBridge* bridge = nullptr;
    // Relative to the handle: it sits under its owner, which sits under node, so two steps up
    // reach the bridge's parent.
    std::string bridgeName = "^^gains-bridge";
};

} // namespace
} // namespace zek::test
