#pragma once
// The fixture of window placement and lifecycle: the editor of
// WindowLifecycleTest.xml on a headless system with two screens, the closer,
// opener, style and URL-opener classes registered, and vote views as root views.
#include <gtest/gtest.h>

#include <string>

#include "CStyle.h"
#include "CURLOpener.h"
#include "CWindowCloser.h"
#include "CWindowOpener.h"
#include "UI/WindowTestSupport.h"

namespace zek::test {

inline constexpr char TagVoteView[] = "test:vote-view";
inline constexpr char TagPlain[] = "test:plain";

// A root view that answers "pre-close-window" by its "vote": "deny" refuses,
// "later" keeps the question for answerLater, "fail" fails, anything else
// confirms. Counts the
// "popup-closed" it receives.
class CVoteView : public CView {
public:
    static CObject* create() { return new CVoteView; }

    long onPreCloseWindow(CAttributeMap& params) override {
        ++asked;
        CString const& vote = getStringAttribute("vote");
        if (vote == "fail") return ZEK_ERROR(0, "Tests/CVoteView", getFullName(), "@zekstr_Test_vote_Fail Vote failed.");
        if (vote == "later") {
            pending = params;
            return 0;
        }
        return confirmCloseWindow(params, vote != "deny", false);
    }
    // With "reopen" set, the first report of an opening asks for one more, named
    // "again", of the same tag under this view.
    long onPopupCreated(CAttributeMap& params) override {
        if (long err = CView::onPopupCreated(params)) return err;
        if (!getBoolAttribute("reopen")) return 0;
        if (long err = setAttribute("reopen", 0, true)) return err;
        return getWindowSharedData()->openWindowDelayed(getFullName(), params[names::ArgWindowTag].getString(),
                                                        CString("again"), CAttributeMap(), CString(), false);
    }
    long onPopupClosed() override {
        ++popupsClosed;
        return 0;
    }
    long answerLater(bool isConfirmed) { return confirmCloseWindow(pending, isConfirmed, false); }

    CAttributeMap pending;
    int asked = 0;
    int popupsClosed = 0;
};

inline void ensureLifecycleRegistry() {
    ensureWindowRegistry();
    static RegistryMark done;
    if (done) return;
    done = true;
    static const CreatorRow rows[] = {
        {TagVoteView, &CVoteView::create, &CView::registerHandlers},
        {names::TagStyle, &CStyle::create, &CStyle::registerHandlers},
        {names::TagURLOpener, &CURLOpener::create, &CURLOpener::registerHandlers},
        {names::TagWindowCloser, &CWindowCloser::create, &CWindowCloser::registerHandlers},
        {names::TagWindowOpener, &CWindowOpener::create, &CWindowOpener::registerHandlers},
    };
    static CObjectHandlers tables[std::size(rows)];
    registerCreators(rows, tables);
}

class WindowLifecycleTest : public WindowTreeTest {
protected:
    char const* fixture() const override { return "WindowLifecycleTest.xml"; }

    void SetUp() override {
        ensureLifecycleRegistry();
        WindowTreeTest::SetUp();
        mainWindow = renderer("ui.main-window");
        ASSERT_NE(mainWindow, nullptr);
    }
    // Screen 0 at the origin with a 40-point panel at its bottom, screen 1 to its
    // right.
    void beforeLoad() override {
        headless->setScreens({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                              {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}}});
    }

    CWindowRenderer* renderer(std::string const& rootView) const {
        return dynamic_cast<CWindowRenderer*>(root->findObject(CString((rootView + ".window-renderer").c_str())));
    }
    CView* view(std::string const& path) const { return dynamic_cast<CView*>(root->findObject(CString(path.c_str()))); }
    static platform::Rect frameOf(CWindowRenderer* window) {
        return window && window->getNativeWindow() ? window->getNativeWindow()->getFrame() : platform::Rect{-1, -1, 0, 0};
    }
    // Moves an own window and publishes its origin, as a drag would.
    void moveWindow(CWindowRenderer* window, double x, double y) {
        ASSERT_EQ(errorLines(window->setAttribute(names::AttrX, x, false)), "");
        ASSERT_EQ(errorLines(window->setAttribute(names::AttrY, y, true)), "");
        ASSERT_EQ(errorLines(window->runEvent(names::EventUpdateWindowOrigin)), "");
    }
    // Runs "popup-toggle" on the view with the pairs given; returns the window
    // renderer of the popup it opened (null when none).
    CWindowRenderer* toggle(std::string const& viewPath, AttrList const& params) {
        CAttributeMap args;
        for (auto const& [key, value] : params)
            args[CString(key)].assignOptimal(CString(value));
        const int before = int(shared->getWindows().getCount());
        EXPECT_EQ(errorLines(view(viewPath)->runEvent(names::EventPopupToggle, args)), "");
        if (int(shared->getWindows().getCount()) <= before) return nullptr; // none opened, or one closed
        return dynamic_cast<CWindowRenderer*>(
            root->findObject(shared->getWindows()[shared->getWindows().getCount() - 1]));
    }
    // Lets the bridged releases and the timers run.
    void settle() {
        for (int i = 0; i < 3; ++i)
            step(25);
    }

    CWindowRenderer* mainWindow = nullptr;
};

} // namespace zek::test
