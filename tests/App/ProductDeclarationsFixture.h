#pragma once
// The product's declarations over an in-process instance: the library started, an
// instance made from the "plugin" template, UserInterface.xml loaded over it, and the
// instance's first answers taken, with application-data stores of the test's own.
// Shared by the declaration tests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CApplication.h"
#include "CAudioParamAllocDef.h"
#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CParamInterfaceConnector.h"
#include "CSharedAttribute.h"
#include "CView.h"
#include "CWindowRenderer.h"
#include "Core/LogCapture.h"
#include "ZekHeadlessWindows.h"
#include "ZekRunLoop.h"
#include "ZekTestErrors.h"
#include "ZekTestStores.h"

namespace zek::test {

class ProductDeclarationsTest : public ::testing::Test {
protected:
    // Starts the library and makes an instance root, kept until the test ends.
    void SetUp() override {
        reset();
        // The declarations hold the editor's windows, which need a window system.
        platform::WindowSystem::setCurrent(&windows);
        ASSERT_EQ(AppInit(), 0);
        ASSERT_EQ(CApplication::initRootObject(root, CString()), 0);
        keep = root;
    }
    void TearDown() override {
        keep.reset();
        reset();
        platform::WindowSystem::setCurrent(nullptr);
    }
    static void reset() {
        AppDeinit();
        CObject::SharedObject.reset();
        CObject::Creators.clear();
    }
    // Defines every declared parameter in the instance, as its process set-up does.
    static void defineParams(CObject* o, CAudioParamCollector* collector) {
        if (auto* def = dynamic_cast<CAudioParamDef*>(o)) {
            CAudioParam::RemapList remaps;
            remaps.add(CPair<CString, CString>(CString("plugin"), CString("audio")));
            CAudioParam& param = collector->getParam(CString("plugin") + def->getFullName().substr(5));
            CAudioParamSync sync(&param, nullptr);
            EXPECT_TRUE(param.forceDefined(remaps, sync, {}));
        }
        for (auto const& child : o->getChilds())
            defineParams(child.get(), collector);
    }
    // Ties the declared parameters to their application-data items, as the process set-up
    // does once they are defined: the scheme's name and colours, the meter times.
    static void attachSharedParams(CObject* o, CAudioParamCollector* collector) {
        if (auto* shared = dynamic_cast<CAudioParamSharedStorage*>(o))
            collector->attachSharedParam(CString("plugin") + o->getParent()->getFullName().substr(5) + "." +
                                             *shared->paramName,
                                         shared->store, *shared->dataName);
        for (auto const& child : o->getChilds())
            attachSharedParams(child.get(), collector);
    }
    // An instance from the "plugin" template and the editor's declarations over it,
    // with the instance's first answers taken (unless takeAnswers is false). The
    // declarations are the embedded ones, or a compiled document by its absolute path.
    void openEditor(cptr<CParamInterfaceClientConnectorUni*>& connector, bool takeAnswers = true,
                    char const* declarations = "UserInterface.xml") {
        CObject* plugin = nullptr;
        ASSERT_EQ(
            errorLines(root->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr, nullptr)), "");
        cptr<CAudioParamCollector*> collector;
        ASSERT_EQ(errorMessage(root->findObjectChecked(collector, CString("plugin.param-collector"))), "");
        CObject* declared = CObject::SharedObject->findObject(CString("shared::audio"));
        defineParams(declared, collector.get());
        attachSharedParams(declared, collector.get());
        {
            ScopedCaptureConsole capture;
            ASSERT_EQ(errorLines(root->loadXMLData(CString(declarations), false)), "");
        }
        ASSERT_EQ(errorMessage(root->findObjectChecked(connector, CString("ui.interface-client-connector"))), "");
        if (takeAnswers) {
            ASSERT_EQ(errorLines(connector->retrieveAndProcessBaseData()), "");
        }
    }
    // The instance's answers and whatever was posted meanwhile, taken a few times over.
    static void settleAnswers(cptr<CParamInterfaceClientConnectorUni*>& connector) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(errorLines(connector->retrieveAndProcessBaseData()), "");
            platform::RunLoop::current()->pump();
        }
    }
    // A window made from its template under the main window, as the editor's buttons make them.
    void openWindow(char const* tag, CObject*& window) {
        ASSERT_EQ(errorLines(root->findObject(CString("ui.main-window"))
                                 ->createChild(window, CString(tag), CString("settings"), true, nullptr, nullptr)),
                  "");
    }
    // Releases the button and gives the one window that opened from it.
    static void openFrom(CView* button, CView*& window) {
        ASSERT_NE(button, nullptr);
        const int before = button->getChilds().getCount();
        ASSERT_EQ(errorLines(button->runCommand(CString("mouse-release"), nullptr)), "");
        ASSERT_EQ(button->getChilds().getCount(), before + 1);
        window = dynamic_cast<CView*>(button->getChilds()[before].get());
        ASSERT_NE(window, nullptr);
    }
    // Runs the band surface's commands for a curve file that could not be read, which open its
    // error window; the error lines of the call.
    static std::string failToLoadACurveFile(CView* surface) {
        return errorLines(surface->runCommand(CString("error-csv-load"), nullptr));
    }
    // Sets a shared setting of "ui.global-data" as its control does, and lets it reach the tree.
    void setGlobal(char const* name, char const* value) {
        cptr<CSharedAttribute*> setting;
        ASSERT_EQ(errorMessage(root->findObjectChecked(setting, CString((std::string("ui.global-data.") + name).c_str()))),
                  "");
        ASSERT_EQ(errorLines(setting->setValue(CString(value))), "");
        ASSERT_EQ(errorLines(setting->onUpdate()), "");
    }
    // The window's own window in the window system, drawn: time passes until its frames are painted.
    platform::HeadlessWindow* drawn(CView* window) {
        auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
        if (!renderer) return nullptr;
        for (int i = 0; i < 8; ++i) {
            windows.advanceTime(25000000);
            platform::RunLoop::current()->pump();
            windows.display();
        }
        return static_cast<platform::HeadlessWindow*>(renderer->getNativeWindow());
    }
    // The objects of class T in o's subtree, o included, depth first.
    template <class T> static std::vector<T*> descendants(CObject* o) {
        std::vector<T*> found;
        std::function<void(CObject*)> walk = [&](CObject* at) {
            if (auto* t = dynamic_cast<T*>(at)) found.push_back(t);
            for (auto const& child : at->getChilds())
                walk(child.get());
        };
        walk(o);
        return found;
    }
    ScopedStores stores;
    platform::HeadlessWindowSystem windows;
    CObject* root = nullptr;
    CObjectKeeper<CObject*> keep;
};

} // namespace zek::test
