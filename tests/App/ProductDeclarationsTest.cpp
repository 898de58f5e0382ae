// The product's editor declarations: the parameter bridges of UserInterface.xml
// against an instance made from the product's "plugin" template, and the version
// history of SharedData.xml.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "CApplication.h"
#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CAudioParamRegistry.h"
#include "CDynListPresets.h"
#include "CDynListWhatsNew.h"
#include "CDynamicPalette.h"
#include "CParamBridge.h"
#include "CSharedAttribute.h"
#include "CSimpleSlider.h"
#include "CView.h"
#include "CViewArea.h"
#include "CParamInterfaceConnector.h"
#include "CTextView.h"
#include "CUIParam.h"
#include "CValueList.h"
#include "Core/LogCapture.h"
#include "ZekHeadlessWindows.h"
#include "ZekTestEnv.h"
#include "ZekTestErrors.h"
#include "ProductDeclarationsFixture.h"

namespace zek::test {
namespace {

TEST_F(ProductDeclarationsTest, EveryBridgeResolvesItsParameter) {
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));

    // The product declares no sidechain: those two bridges stay without a parameter.
    const std::set<std::string> absent = {"ui.sidechain-bridge", "ui.sidechain-mute-bridge"};
    int bridges = 0;
    for (auto const& child : root->findObject(CString("ui"))->getChilds()) {
        auto* bridge = dynamic_cast<CParamBridge*>(child.get());
        if (!bridge) continue;
        ++bridges;
        const std::string name = bridge->getFullName().getCStr();
        SCOPED_TRACE(name + " -> " + bridge->getStringAttribute(CString("param")).getCStr());
        EXPECT_EQ(name.size() > 7 && name.compare(name.size() - 7, 7, "-bridge") == 0, true);
        EXPECT_NE(bridge->getListenId(), -1);
        EXPECT_EQ(bridge->hasParamInfo(), absent.count(name) == 0);
    }
    EXPECT_EQ(bridges, 25);

    // The theme's scheme parameter and the colour editor's list.
    cptr<CUIParam*> scheme;
    ASSERT_EQ(errorMessage(root->findObjectChecked(scheme, CString("ui.palette.ui-param-palette"))), "");
    ASSERT_NE(scheme->getBridge(), nullptr);
    EXPECT_EQ(std::string(scheme->getBridge()->getFullName().getCStr()), "ui.uicolor-palette-bridge");
    EXPECT_TRUE(scheme->checkActiveState());
    cptr<CDynamicPalette*> palette;
    ASSERT_EQ(errorMessage(root->findObjectChecked(palette, CString("ui.palette"))), "");
    cptr<CValueList*> colours;
    ASSERT_EQ(errorMessage(root->findObjectChecked(colours, CString("ui.palette.color-list"))), "");
    CStringList lines;
    palette->buildColorList(lines);
    EXPECT_GT(lines.getCount(), 10);
    EXPECT_EQ(colours->getValues(true).getCount(), lines.getCount());
}

// The text fields and their windows come from their templates whole: the group label
// of the main window on its routing labels, the naming windows' read-outs on their
// parameters, the version history, the edit box and the virtual keyboards.
TEST_F(ProductDeclarationsTest, TextFieldsAndTheirWindowsAreMadeFromTheirTemplates) {
    CObject* plugin = nullptr;
    ASSERT_EQ(errorLines(root->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr, nullptr)),
              "");
    {
        ScopedCaptureConsole capture;
        ASSERT_EQ(errorLines(root->loadXMLData(CString("UserInterface.xml"), false)), "");
    }
    auto* label = dynamic_cast<CTextView*>(root->findObject(CString("ui.main-window.top-bar.group-label")));
    ASSERT_NE(label, nullptr);
    EXPECT_NE(root->findObject(CString("ui.main-window.top-bar.group-label.audio-routing-labels")), nullptr);

    CObject* mainWindow = root->findObject(CString("ui.main-window"));
    struct Case {
        char const* tag;
        char const* part;     // a part every made object has
        int readOuts;         // read-outs bound to a parameter
        int keys;             // virtual keyboard keys
        bool isEditBox;       // placed over a view, as a text view opens it
    } const cases[] = {
        {"ui:win-chanlabels", ".list.row-8.readout", 8, 0, false},
        {"ui:win-groupnames", ".list.row-1.readout", 8, 0, false},
        {"ui:win-whatsnew", ".history", 0, 0, false},
        {"ui:editbox-popup", ".readout", 0, 0, true},
        {"ui:virtual-keyboard", ".main.alpha.caps", 0, 44, false},
        {"ui:virtual-keyboard-digital", ".main.digits.key-minus", 0, 16, false},
        {"ui:virtual-keyboard-freq", ".main.digits.key-K", 0, 16, false},
    };
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.tag);
        CAttributeMap over;
        for (char const* attr : {"placement-match", "readout-placement-match"})
            over[CString(attr)].assignOptimal(CString("ui.main-window.top-bar.group-label"));
        CObject* made = nullptr;
        ASSERT_EQ(errorLines(mainWindow->createChild(made, CString(c.tag), CString(("made-" + std::to_string(n++)).c_str()),
                                                     true, c.isEditBox ? &over : nullptr, nullptr)),
                  "");
        EXPECT_NE(made->findObject(CString(c.part)), nullptr);
        int readOuts = 0, keys = 0;
        std::function<void(CObject*)> walk = [&](CObject* o) {
            if (o->getTag() == CString("ui:readout") && o->findObject(CString(".ui-param"))) ++readOuts;
            if (o->getStringAttribute(CString("run-event")) == CString("virtual-keyboard-press")) {
                ++keys;
                // A key reaches the view that opened its keyboard and names the CAPS button.
                CObject* key = o->getParent();
                EXPECT_EQ(key->findObject(o->getStringAttribute(CString("run-event-target"))), mainWindow);
                CObject* caps = o->findObject(CString(".params.caps-button"));
                ASSERT_NE(caps, nullptr);
                EXPECT_EQ(std::string(caps->getStringAttribute(CString("value")).getCStr()),
                          std::string(made->getFullName().getCStr()) + ".main.alpha.caps");
            }
            for (auto const& child : o->getChilds())
                walk(child.get());
        };
        walk(made);
        EXPECT_EQ(readOuts, c.readOuts);
        EXPECT_EQ(keys, c.keys);
    }
}

// "whatsnew" is the shared root's first child: no separator before the heading.
TEST_F(ProductDeclarationsTest, VersionHistoryOfTheFirstRelease) {
    CDynListWhatsNew* history = nullptr;
    ASSERT_EQ(errorLines(root->createChild(history, CString("ui:dynlist-whats-new"), CString("history"), false,
                                           nullptr, nullptr)),
              "");
    CStringList items;
    history->getListItems(0, items, false);
    ASSERT_EQ(items.getCount(), 4);
    EXPECT_EQ(std::string(items[0].getCStr()), "[B]Version 1.0.0, 2026-12-14[/B]");
    for (int i = 1; i < items.getCount(); ++i)
        EXPECT_TRUE(items[i].isBeginningEqual("[IMG=is.button#DynListCircle:ListItemMarker] ")) << items[i].getCStr();
    // The heading names the version the plug-in reports.
    EXPECT_EQ(std::string(CObject::SharedObject->findObject(CString("shared::project"))
                              ->getStringAttribute(CString("app-version"))
                              .getCStr()),
              "1.0.0");
}

// The top bar's preset popup lists the instance's banks, and a choice loads the
// preset into the current program.
TEST_F(ProductDeclarationsTest, PresetPopupLoadsAFactoryPreset) {
    ScopedPreferences prefs; // no shared banks of the machine's user
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    cptr<CDynListPresets*> list;
    ASSERT_EQ(errorMessage(root->findObjectChecked(list, CString("ui.preset-list"))), "");
    cptr<CAudioParamRegistry*> registry;
    ASSERT_EQ(errorMessage(root->findObjectChecked(registry, CString("plugin.param-registry"))), "");

    CStringList items;
    list->getListItems(0, items, false);
    ASSERT_EQ(items.getCount(), 2);
    EXPECT_EQ(std::string(items[1].getCStr()), "Factory ROM");
    list->getListItems(list->getSubListId(0, 1), items, false);
    ASSERT_EQ(items.getCount(), registry->getFactoryBank()->getItemCount());

    // What the popup's "popup-result" forwards to the list.
    cptr<CObject*> button;
    ASSERT_EQ(errorMessage(root->findObjectChecked(button, CString("ui.main-window.top-bar.presets-button"))), "");
    auto* view = dynamic_cast<CView*>(button.get());
    ASSERT_NE(view, nullptr);
    CAttributeMap result;
    result[CString("list-id")] = 2;
    result[CString("index")] = 3;
    ASSERT_EQ(errorLines(view->runCommand(CString("popup-result"), &result)), "");
    ASSERT_EQ(errorLines(connector->retrieveAndProcessBaseData()), "");
    EXPECT_EQ(std::string(registry->getCurrentProgramName().getCStr()),
              std::string((*registry->getFactoryBank())[3].name.getCStr()));
}

// Every popup list of the editor opens as wide as its content: the window's width
// is taken from what the opening button passes ("compact" unless it asks for its
// own width), not from whatever its ancestors happen to hold.
TEST_F(ProductDeclarationsTest, PopupListsOpenAsWideAsTheirContent) {
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    CObject* mainWindow = root->findObject(CString("ui.main-window"));
    ASSERT_NE(mainWindow, nullptr);
    std::function<CView*(CObject*, char const*)> find = [&](CObject* o, char const* name) -> CView* {
        if (o->getName() == CString(name)) return dynamic_cast<CView*>(o);
        for (auto const& child : o->getChilds())
            if (CView* v = find(child.get(), name)) return v;
        return nullptr;
    };
    // The Copy button's group list, the change log and the preset list.
    for (char const* name : {"param-copy-button", "button-select", "presets-button"}) {
        SCOPED_TRACE(name);
        CView* button = find(mainWindow, name);
        ASSERT_NE(button, nullptr);
        const int before = button->getChilds().getCount();
        ASSERT_EQ(errorLines(button->runCommand(CString("mouse-press"), nullptr)), "");
        ASSERT_EQ(button->getChilds().getCount(), before + 1);
        auto* popup = dynamic_cast<CView*>(button->getChilds()[before].get());
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(std::string(popup->getStringAttribute(CString("width")).getCStr()), "compact");
        ASSERT_EQ(errorLines(popup->getViewArea()->updateDelayedOperations()), "");
        EXPECT_GT(popup->getViewArea()->getTotalArea().width, 20);
    }
}

// The global settings window's three precision sliders edit their shared settings
// both ways.
TEST_F(ProductDeclarationsTest, GlobalSettingsSlidersEditTheSharedPrecisions) {
    ScopedPreferences prefs;
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    CObject* window = nullptr;
    ASSERT_EQ(errorLines(root->findObject(CString("ui.main-window"))
                             ->createChild(window, CString("ui:win-global-settings"), CString("settings"), true, nullptr,
                                           nullptr)),
              "");
    for (char const* name : {"drag-precision", "shift-key-precision", "mouse-wheel-precision"}) {
        SCOPED_TRACE(name);
        const std::string row = "." + std::string(name) + "-row.slider-box.slider";
        auto* slider = dynamic_cast<CSimpleSlider*>(window->findObject(CString(row.c_str())));
        ASSERT_NE(slider, nullptr);
        auto* param = dynamic_cast<CUIParam*>(slider->findObject(CString(".ui-param")));
        ASSERT_NE(param, nullptr);
        EXPECT_NE(slider->findObject(CString(".ui-param-controller")), nullptr);
        cptr<CSharedAttribute*> shared;
        ASSERT_EQ(errorMessage(root->findObjectChecked(shared, CString(("ui.global-data." + std::string(name)).c_str()))),
                  "");
        // The store's update reaches the tree as a posted event: it is run here by hand.
        ASSERT_EQ(errorLines(shared->setValue(CString("0.3"))), "");
        ASSERT_EQ(errorLines(shared->onUpdate()), "");
        EXPECT_DOUBLE_EQ(param->getAutomationValue(0, -1)[0], 0.3);
        param->reset(0, false, false, -1, -1);
        ASSERT_EQ(errorLines(shared->onUpdate()), "");
        EXPECT_DOUBLE_EQ(param->getAutomationValue(0, -1)[0], shared->getDefaultValue().getDouble(-1));
    }
}

} // namespace
} // namespace zek::test
