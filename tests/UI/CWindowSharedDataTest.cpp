/*
 * Checks the bookkeeping that the windows of one object tree share: the list of open windows and
 * lookup by unique name, modal blocking, the main, popup and focused windows, the visual scale,
 * the clock and the event pump. Tests open windows through the fixture's helper, which creates a
 * root view and hands back the renderer found beneath it, then read the result from the shared
 * data object. Windows close by releasing their root view, and most expectations compare the
 * shared state before and after such a release.
 */
#include "CWindowSharedData.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CAppData.h"
#include "WindowTestSupport.h"

namespace zek::test::window_shared_data_test {
namespace {

class CWindowSharedDataTest : public WindowTreeTest {
protected:
    // A root view under parent with its window renderer; isMain makes it the main
    // window.
    CWindowRenderer* window(CObject* parent, char const* name, AttrList const& rootAttrs, bool isMain = false) {
        // The attribute map lives in a fixture container, not on this stack frame, so it still
        // exists after the helper returns.
        CAttributeMap& map = creationMaps.emplace_back();
        for (auto const& [key, value] : rootAttrs)
            map[CString(key)].assignOptimal(CString(value));
        CObject* rootView = nullptr;
        const long err = parent->createChild(rootView, isMain ? "test:main-window" : "test:window", name, true, &map,
                                             nullptr);
        // A failed creation is reported here without stopping the test; the helper then returns
        // null if no root view was made, so callers that use the result rely on success.
        EXPECT_EQ(errorLines(err), "");
        return rootView ? dynamic_cast<CWindowRenderer*>(rootView->findObject(".window-renderer")) : nullptr;
    }
    std::vector<std::string> windowNames() const {
        std::vector<std::string> out;
        for (CString const& name : shared->getWindows())
            out.push_back(str(name));
        return out;
    }
    // The blocked flag is read from the window's root view, not from the renderer that stands for
    // the window in the list.
    static bool blocked(CWindowRenderer* w) { return w->getRootView()->getBoolAttribute(names::AttrIsBlocked); }
};

TEST_F(CWindowSharedDataTest, WindowsRegisterInOrderAndLeaveWhenReleased) {
    CWindowRenderer* a = window(ui, "a", {});
    CWindowRenderer* b = window(ui, "b", {});
    window(ui, "c", {});
    EXPECT_EQ(windowNames(),
              (std::vector<std::string>{"ui.a.window-renderer", "ui.b.window-renderer", "ui.c.window-renderer"}));
    EXPECT_EQ(str(a->getRootView()->getStringAttribute(names::AttrWindow)), "ui.a.window-renderer");
    // Releasing the root view takes its renderer out of the list; the neighbours keep their order.
    b->getRootView()->release();
    EXPECT_EQ(windowNames(), (std::vector<std::string>{"ui.a.window-renderer", "ui.c.window-renderer"}));
}

TEST_F(CWindowSharedDataTest, FindsTheFirstWindowOfAUniqueName) {
    CWindowRenderer* a = window(ui, "a", {{"unique-name", "app-main-window"}});
    CWindowRenderer* b = window(ui, "b", {{"unique-name", "settings"}});
    CWindowRenderer* c = window(ui, "c", {{"unique-name", "app-main-window"}});
    EXPECT_EQ(shared->findWindow("app-main-window"), a);
    EXPECT_EQ(shared->findWindow("settings"), b);
    EXPECT_EQ(shared->findWindow("nothing"), nullptr);
    // Two windows carry the same unique name. Once the earlier one is gone, the lookup falls
    // through to the later one.
    a->getRootView()->release();
    EXPECT_EQ(shared->findWindow("app-main-window"), c);
}

TEST_F(CWindowSharedDataTest, AModalWindowBlocksAllButItselfAndTheWindowsBelowIt) {
    CWindowRenderer* main = window(ui, "main", {});
    CWindowRenderer* other = window(ui, "other", {});
    EXPECT_FALSE(blocked(main));
    CWindowRenderer* modal = window(main->getRootView(), "modal", {{"is-modal-window", "true"}});
    CWindowRenderer* inner = window(modal->getRootView(), "inner", {});
    // Opened after the modal window and outside its subtree, so it must start out blocked; "inner"
    // hangs below the modal root view and stays usable.
    CWindowRenderer* later = window(ui, "later", {});
    struct Case {
        CWindowRenderer* window;
        bool isBlocked;
    };
    for (Case const& c : {Case{main, true}, Case{other, true}, Case{modal, false}, Case{inner, false},
                          Case{later, true}})
        EXPECT_EQ(blocked(c.window), c.isBlocked) << str(c.window->getFullName());

    // The last modal window registered is the one that counts.
    CWindowRenderer* second = window(ui, "second", {{"is-modal-window", "true"}});
    // "second" is a sibling of "main", not a child of "modal", so the earlier modal window and its
    // child are now blocked like the others.
    EXPECT_TRUE(blocked(modal));
    EXPECT_TRUE(blocked(inner));
    EXPECT_FALSE(blocked(second));
    second->getRootView()->release();
    // With the newer modal window released, the earlier one counts again.
    EXPECT_FALSE(blocked(modal));

    // Closing the modal window (with the window below it) unblocks the rest.
    modal->getRootView()->release();
    EXPECT_EQ(windowNames(),
              (std::vector<std::string>{"ui.main.window-renderer", "ui.other.window-renderer", "ui.later.window-renderer"}));
    for (CWindowRenderer* w : {main, other, later})
        EXPECT_FALSE(blocked(w)) << str(w->getFullName());
}

TEST_F(CWindowSharedDataTest, MainPopupAndFocusedWindowsStopResolvingWhenReleased) {
    CWindowRenderer* main = window(ui, "main", {}, true);
    CWindowRenderer* popup = window(ui, "popup", {});
    CObject* opener = make(main->getRootView(), "button");
    EXPECT_EQ(shared->getMainAppWindow(), main);
    shared->setPopupWindow(opener, popup);
    shared->setRealFocusedWindow(popup);
    EXPECT_EQ(shared->getPopupWindow(), popup);
    // The opener is reported by its full name, while the popup comes back as a renderer.
    EXPECT_EQ(str(shared->getPopupOwner()), "ui.main.button");
    EXPECT_EQ(shared->getRealFocusedWindow(), popup);

    popup->getRootView()->release();
    EXPECT_EQ(shared->getPopupWindow(), nullptr);
    EXPECT_EQ(shared->getRealFocusedWindow(), nullptr);
    // The owner is cleared by an explicit call with two nulls, made after the popup itself has
    // stopped resolving.
    shared->setPopupWindow(nullptr, nullptr);
    EXPECT_TRUE(shared->getPopupOwner().isEmpty());

    main->getRootView()->release();
    EXPECT_EQ(shared->getMainAppWindow(), nullptr);
    // A window of the same name later is not taken for the main window.
    window(ui, "main", {});
    EXPECT_EQ(shared->getMainAppWindow(), nullptr);
}

TEST_F(CWindowSharedDataTest, VisualScaleFromTheHostElseFromTheUsersSetting) {
    AppDataLocal.setString(names::ItemUIScale, "1.25", nullptr);
    struct Case {
        char const* host; // null: not given
        double scale;
    };
    // The case without a host value has to run first, because the attribute set on the root stays
    // there for later rounds. Zero, negative and non-numeric host values fall back to the user's
    // 1.25.
    const Case cases[] = {
        {nullptr, 1.25}, {"1.5", 1.5}, {"0", 1.25}, {"-2", 1.25}, {"wide", 1.25},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.host ? c.host : "none");
        if (c.host) {
            ASSERT_EQ(root->setAttribute(names::AttrVisualScale, c.host, true), 0);
        }
        auto* data = makeWith<CWindowSharedData>(root, "data", names::TagWindowSharedData, {});
        ASSERT_NE(data, nullptr);
        EXPECT_DOUBLE_EQ(data->getVisualScale(), c.scale);
        // Frees the name "data" before the next round creates another object under it.
        data->release();
    }
    ASSERT_EQ(root->setAttribute(names::AttrVisualScale, std::nan(""), true), 0);
    auto* data = makeWith<CWindowSharedData>(root, "data", names::TagWindowSharedData, {});
    EXPECT_DOUBLE_EQ(data->getVisualScale(), 1.25);
    // The setting outlives the objects made here, so it is put back to 1.0 for whatever runs next.
    AppDataLocal.setString(names::ItemUIScale, "1.0", nullptr);
}

TEST_F(CWindowSharedDataTest, ClockStartsAtZeroWithTheFirstUpdate) {
    EXPECT_EQ(shared->getTime(), 0.0);
    headless->advanceTime(700 * Ms);
    shared->updateTime();
    // The 700 ms before the first update do not count: that update sets the origin. The 250 ms
    // that follow give 0.25, so time is in seconds.
    EXPECT_EQ(shared->getTime(), 0.0);
    headless->advanceTime(250 * Ms);
    shared->updateTime();
    EXPECT_DOUBLE_EQ(shared->getTime(), 0.25);
}

TEST_F(CWindowSharedDataTest, EventPumpTellsWhetherAWindowIsStillOpen) {
    EXPECT_FALSE(shared->processApplicationEvents(false, 10));
    window(ui, "main", {});
    EXPECT_TRUE(shared->processApplicationEvents(false, 10));
    // Waiting for the first event when none can come.
    EXPECT_FALSE(shared->processApplicationEvents(true, 10));
}

} // namespace
} // namespace zek::test::window_shared_data_test
