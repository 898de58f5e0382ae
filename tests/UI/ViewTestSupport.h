#pragma once
// View trees for tests: the view classes registered as start-up would, a window
// stand-in that counts the events the views send it, an event counter that also
// stands in for a scroll bar, and a fixture that loads ViewsTest.xml (visual
// scale 2), or another compiled fixture, into a fresh instance root, with the log
// of the load captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CDynamicPalette.h"
#include "CView.h"
#include "CViewCommand.h"
#include "CViewState.h"
#include "CWindowSharedData.h"
#include "Core/CObjectEventTestSupport.h"
#include "Core/LogCapture.h"
#include "ViewNames.h"
#include "UIParamNames.h"
#include "ZekTestEnv.h"
#include "ZekTestResources.h"

namespace zek::test {

inline constexpr char TagTestWindow[] = "test:window";
inline constexpr char TagTestEventCounter[] = "test:event-counter";

// Counts the window events the views send it, each in an attribute of the
// event's name: "focus-lost", "content-ready", "update-window-bounds",
// "reset-auto-click" and "popup-close".
class CTestWindow : public CObject {
public:
    static CObject* create() { return new CTestWindow; }
    static void registerHandlers(CObjectHandlers& handlers) {
        CObject::registerHandlers(handlers);
        handlers.regEvent(names::EventFocusLost, &CTestWindow::count<names::EventFocusLost>);
        handlers.regEvent(names::EventContentReady, &CTestWindow::count<names::EventContentReady>);
        handlers.regEvent(names::EventUpdateWindowBounds,
                          &CTestWindow::count<names::EventUpdateWindowBounds>);
        handlers.regEvent(names::EventResetAutoClick, &CTestWindow::count<names::EventResetAutoClick>);
        handlers.regEvent(names::EventPopupClose, &CTestWindow::count<names::EventPopupClose>);
    }

private:
    template <char const* Event> static long count(CObject* o) {
        return o->setAttribute(CString(Event), o->getIntAttribute(Event) + 1, true);
    }
};

// Counts the events "event" that the object at the path "sender" sends, in its
// attribute "count"; it starts listening in its own init, so a child counts its
// parent's "view-ready". With "update-scroller" it stands in for a scroll bar.
class CTestEventCounter : public CObject {
public:
    static CObject* create() { return new CTestEventCounter; }
    static void registerHandlers(CObjectHandlers& handlers) {
        CObject::registerHandlers(handlers);
        handlers.regEvent("count", &CTestEventCounter::onEvent);
    }
    long init() override {
        if (long err = CObject::init()) return err;
        if (CObject* sender = findObject(getStringAttribute("sender")))
            listenObject(sender->getFullName(), getStringAttribute("event"), CString("count"));
        return 0;
    }

private:
    static long onEvent(CObject* o) {
        return o->setAttribute(CString("count"), o->getIntAttribute("count") + 1, true);
    }
};

inline void ensureViewRegistry() {
    ensureEventRegistry();
    static RegistryMark done;
    if (done) return;
    done = true;
    enterTestResources();
    static CObjectHandlers view, plain, window, counter, color;
    CDynamicColor::registerHandlers(color);
    CView::registerHandlers(view);
    CObject::registerHandlers(plain);
    CTestWindow::registerHandlers(window);
    CTestEventCounter::registerHandlers(counter);
    EXPECT_EQ(CObject::registerCreator(names::TagView, &CView::create, &view), 0);
    EXPECT_EQ(CObject::registerCreator(names::TagViewState, &CViewState::create, &plain), 0);
    EXPECT_EQ(CObject::registerCreator(names::TagViewCommand, &CViewCommand::create, &plain), 0);
    EXPECT_EQ(CObject::registerCreator(names::TagParamData, &CObject::create, &plain), 0);
    EXPECT_EQ(CObject::registerCreator(names::TagWindowSharedData, &CWindowSharedData::create, &plain), 0);
    EXPECT_EQ(CObject::registerCreator(names::TagViewColorSlot, &CViewColorSlot::create, &plain), 0);
    EXPECT_EQ(CObject::registerCreator(names::TagDynamicPalette, &CDynamicPalette::create, &plain), 0);
    EXPECT_EQ(CObject::registerCreator(names::TagDynamicColor, &CDynamicColor::create, &color), 0);
    EXPECT_EQ(CObject::registerCreator(TagTestWindow, &CTestWindow::create, &window), 0);
    EXPECT_EQ(CObject::registerCreator(TagTestEventCounter, &CTestEventCounter::create, &counter), 0);
}

class ViewTreeTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ensureViewRegistry();
        ObjectTreeTest::SetUp();
        clearCalls();
        loop = platform::RunLoop::current();
        loop->pump();
        ASSERT_EQ("", errorLines(root->loadXMLData(fixture(), false)));
        shared = dynamic_cast<CWindowSharedData*>(root->findObject("ui.window-shared-data"));
        window = root->findObject("ui.window");
        ASSERT_NE(nullptr, shared);
        ASSERT_NE(nullptr, window);
    }
    // The compiled fixture that SetUp loads.
    virtual char const* fixture() const { return "ViewsTest.xml"; }

    void TearDown() override {
        loop->pump();
        ObjectTreeTest::TearDown();
    }

    // The view at the path below the root view ("" is the root view).
    template <class T = CView> T* view(char const* path) {
        std::string full = "ui.root";
        if (*path) full += std::string(".") + path;
        auto* found = dynamic_cast<T*>(root->findObject(CString(full.c_str())));
        EXPECT_NE(nullptr, found) << full;
        return found;
    }

    // One frame of the window at time t on the fake clock.
    void frame(double t) {
        shared->setTime(t);
        ASSERT_EQ("", errorLines(window->sendEvent("render", false)));
    }

    // What the window renderer's pass does with the redraw list: takes it and
    // clears the requests of the listed views; returns their names in order.
    std::vector<std::string> renderPass() {
        std::vector<std::string> listed;
        auto* list = view("")->getViewArea()->getExpressionSystem()->takeRedrawList();
        if (!list) return listed;
        for (void* entry : *list) {
            auto* area = static_cast<CViewArea*>(entry);
            auto* listedView = dynamic_cast<CViewBasePlacement*>(area->getHandler());
            listed.push_back(str(listedView->getName()));
            listedView->clearRedrawRequests();
        }
        delete list;
        return listed;
    }

    std::vector<std::string> logLines() { return capture.console.texts(); }
    // How many log lines hold the text.
    int logged(std::string const& text) {
        int n = 0;
        for (auto const& line : logLines())
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    std::string attr(CObject* o, char const* name) { return str(o->getStringAttribute(name)); }

    ScopedCaptureConsole capture;
    std::shared_ptr<platform::RunLoop> loop;
    CWindowSharedData* shared = nullptr;
    CObject* window = nullptr;
};

} // namespace zek::test
