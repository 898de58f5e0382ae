// The pointer and the keys over the product's windows, made from its declarations over an
// in-process instance and driven through the headless window system: modal windows and the
// keyboard, the status line's hints, and a pointer that arrives with no path before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "CAudioParamRegistry.h"
#include "CParamInterfaceClient.h"
#include "CTextView.h"
#include "CView.h"
#include "CViewArea.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "Controls/CPresetManager.h"
#include "ProductDeclarationsFixture.h"
#include "ZekTestEnv.h"
#include "ZekTestStores.h"

namespace zek::test::product_input_test {
namespace {

namespace fs = std::filesystem;

std::string utf8(CString const& text) {
    return text.getCStr() ? std::string(text.getCStr()) : std::string();
}

class ProductInputTest : public ProductDeclarationsTest {
protected:
    void SetUp() override {
        ProductDeclarationsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openEditor(connector));
        mainWindow = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
        ASSERT_NE(mainWindow, nullptr);
        shared = dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
        ASSERT_NE(shared, nullptr);
        cptr<CAudioParamCollector*> collector;
        ASSERT_EQ(errorMessage(root->findObjectChecked(collector, CString("plugin.param-collector"))), "");
        collector->enableRegistries();
        settle();
    }

    void settle() { settleAnswers(connector); }
    CView* open(char const* tag, char const* name) {
        CObject* made = nullptr;
        EXPECT_EQ(errorLines(mainWindow->createChild(made, CString(tag), CString(name), true, nullptr, nullptr)), "");
        settle();
        return dynamic_cast<CView*>(made);
    }
    // The first view below from of that name, at any depth.
    static CView* named(CObject* from, char const* name) {
        for (auto const& child : from->getChilds()) {
            if (auto* v = dynamic_cast<CView*>(child.get()); v && utf8(v->getName()) == name) return v;
            if (CView* found = named(child.get(), name)) return found;
        }
        return nullptr;
    }
    static platform::HeadlessWindow* nativeOf(CView* windowRoot) {
        auto* renderer = dynamic_cast<CWindowRenderer*>(windowRoot->findObject(CString(".window-renderer")));
        return renderer ? static_cast<platform::HeadlessWindow*>(renderer->getNativeWindow()) : nullptr;
    }
    // Moves the pointer onto the middle of the view, down from its top by dy when dy is not
    // negative, as the window system reports it to the view's window.
    void pointAt(CView* v, double dy = -1.0) {
        platform::HeadlessWindow* native = nativeOf(v->getRootCView());
        ASSERT_NE(native, nullptr);
        CRectangle const& r = v->getViewArea()->getTotalArea();
        native->moveTo(r.x + r.width / 2, dy < 0.0 ? r.y + r.height / 2 : r.y + dy);
        settle();
    }
    // The popup window the view opened last, or null.
    static CView* openedWindow(CView* owner) {
        CView* found = nullptr;
        for (auto const& child : owner->getChilds())
            if (child->getName().isBeginningEqual("popup-")) found = dynamic_cast<CView*>(child.get());
        return found;
    }

    ScopedStores prefs;
    TempFolder dir;
    cptr<CParamInterfaceClientConnectorUni*> connector;
    CView* mainWindow = nullptr;
    CWindowSharedData* shared = nullptr;
};

// No key answers a modal window; the pointer does. Each kind opens with the pointer on the main
// window and leaves the system's keyboard where it was; a key given to it, Return or Escape, leaves
// it open and acts on nothing, and goes on to the host's window; a click on its message moves the
// key focus to the message alone, which takes none. Its button, clicked, answers it: Close, or OK,
// which in the confirmation deletes the bank.
TEST_F(ProductInputTest, NoKeyAnswersAModalWindowOnlyThePointerDoes) {
    auto* pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager", "pm"));
    ASSERT_NE(pm, nullptr);
    CView* surface = named(mainWindow, "band-surface");
    ASSERT_NE(surface, nullptr);
    auto click = [&](char const* path) {
        auto* button = dynamic_cast<CView*>(pm->findObject(CString(path)));
        ASSERT_NE(button, nullptr) << path;
        EXPECT_EQ(errorLines(button->runCommand(CString("mouse-release"), nullptr)), "") << path;
        settle();
    };
    // A bank to delete, asked first; the window that asks opens from the Delete button.
    auto askToDeleteABank = [&]() -> CView* {
        click(".c.banks.buttons.add");
        EXPECT_EQ(errorLines(pm->getViewArea()->updateDelayedOperations()), "");
        pm->getBankList()->hideEditBox();
        settle();
        click(".c.banks.buttons.delete");
        return dynamic_cast<CView*>(pm->findObject(CString(".c.banks.buttons.delete")));
    };
    // A curve file that cannot be read: the error window opens from the band surface.
    auto failToLoadACurve = [&]() -> CView* {
        EXPECT_EQ(failToLoadACurveFile(surface), "");
        settle();
        return surface;
    };
    // A press and release of the left button on the middle of the view.
    auto press = [&](CView* v) {
        ASSERT_NE(v, nullptr);
        ASSERT_NO_FATAL_FAILURE(pointAt(v));
        platform::HeadlessWindow* native = nativeOf(v->getRootCView());
        native->press(platform::ButtonLeft);
        native->release(platform::ButtonLeft);
        settle();
    };
    struct Case {
        char const* kind;
        std::function<CView*()> open;
        char const* title;
        int key;
        char const* answer;
    } const cases[] = {
        {"confirmation", askToDeleteABank, "Delete bank", platform::KeyReturn, ".button-row.ok-button"},
        {"confirmation", askToDeleteABank, "Delete bank", platform::KeyEscape, ".button-row.ok-button"},
        {"error", failToLoadACurve, "Loading CSV file", platform::KeyReturn, ".button-row.close-button"},
        {"error", failToLoadACurve, "Loading CSV file", platform::KeyEscape, ".button-row.close-button"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.key == platform::KeyReturn ? " Return" : " Escape"));
        ASSERT_NO_FATAL_FAILURE(pointAt(named(mainWindow, "band-surface")));
        CView* opener = c.open();
        ASSERT_NE(opener, nullptr);
        const int banks = pm->getSharedBanks().getCount();
        CView* window = openedWindow(opener);
        ASSERT_NE(window, nullptr) << "nothing opened";
        EXPECT_EQ(utf8(window->getStringAttribute(CString("title"))), c.title);
        platform::HeadlessWindow* native = nativeOf(window);
        ASSERT_NE(native, nullptr);
        EXPECT_FALSE(native->isKey()) << "the window took the keyboard";
        EXPECT_NE(windows.getFocusTaker(), native) << "the window took the keyboard";

        const int passed = native->getPassedKeyCount();
        native->key(c.key);
        settle();
        EXPECT_EQ(openedWindow(opener), window) << "the key closed the window";
        EXPECT_EQ(pm->getSharedBanks().getCount(), banks) << "the key acted";
        EXPECT_EQ(native->getPassedKeyCount(), passed + 1) << "the key did not go on to the host";

        ASSERT_NO_FATAL_FAILURE(press(named(window, "message")));
        EXPECT_EQ(shared->getFocusedView(), nullptr) << "a view took the keys";
        EXPECT_FALSE(native->isKey()) << "a click on the message took the keyboard";
        EXPECT_NE(windows.getFocusTaker(), native) << "a click on the message took the keyboard";
        EXPECT_EQ(openedWindow(opener), window);

        ASSERT_NO_FATAL_FAILURE(press(dynamic_cast<CView*>(window->findObject(CString(c.answer)))));
        EXPECT_EQ(openedWindow(opener), nullptr) << "the click did not answer the window";
        // Only the confirmation's OK deletes the bank.
        EXPECT_EQ(pm->getSharedBanks().getCount(), banks - (opener != surface ? 1 : 0));
    }
}

// A window that a modal window dims drops the keys while it holds them: an edit box of the preset
// manager keeps the keys as an error opens, and a key typed into the manager meanwhile reaches
// neither the box nor the host. Once the error is closed the box takes keys again.
TEST_F(ProductInputTest, AWindowAModalWindowDimsDropsItsKeys) {
    auto* pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager", "pm"));
    ASSERT_NE(pm, nullptr);
    auto* add = dynamic_cast<CView*>(pm->findObject(CString(".c.banks.buttons.add")));
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(errorLines(add->runCommand(CString("mouse-release"), nullptr)), "");
    settle();
    ASSERT_EQ(errorLines(pm->getBankList()->updateDelayedOperations()), "");
    settle();
    auto* box = dynamic_cast<CTextView*>(pm->getBankList()->findObject(CString(".temp-editbox.readout")));
    ASSERT_NE(box, nullptr) << "no name box";
    ASSERT_EQ(shared->getFocusedView(), box);
    platform::HeadlessWindow* manager = nativeOf(pm);
    ASSERT_NE(manager, nullptr);
    const std::string typed = utf8(CString(box->getEditor()->getParagraph(0)->text));

    CView* surface = named(mainWindow, "band-surface");
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(failToLoadACurveFile(surface), "");
    settle();
    CView* error = openedWindow(surface);
    ASSERT_NE(error, nullptr) << "no error window";
    ASSERT_TRUE(pm->getBoolAttribute(CString("is-blocked")));
    EXPECT_EQ(shared->getFocusedView(), box) << "the error took the keys from the box";

    manager->key('x');
    settle();
    EXPECT_EQ(utf8(CString(box->getEditor()->getParagraph(0)->text)), typed) << "the dimmed box took a key";
    EXPECT_EQ(manager->getPassedKeyCount(), 0) << "the dropped key went on to the host";

    auto* close = dynamic_cast<CView*>(error->findObject(CString(".button-row.close-button")));
    ASSERT_NE(close, nullptr);
    ASSERT_EQ(errorLines(close->runCommand(CString("mouse-release"), nullptr)), "");
    settle();
    ASSERT_EQ(openedWindow(surface), nullptr);
    manager->key('x');
    settle();
    EXPECT_NE(utf8(CString(box->getEditor()->getParagraph(0)->text)), typed) << "the box took no key";
}

// Moving the hint to another window leaves the old window's status line as it was: a pointer
// that goes on from a main-window control to a window without a status line (the settings)
// leaves the control's hint there, until a view of the main window gives another. The pointer
// leaving the main window clears its hint.
TEST_F(ProductInputTest, AHintMovedToAnotherWindowLeavesTheOldStatusLineAsItWas) {
    CView* settings = open("ui:win-settings", "settings");
    ASSERT_NE(settings, nullptr);
    CObject* status = mainWindow->findObject(CString(".window-status"));
    ASSERT_NE(status, nullptr);
    CView* bypass = named(mainWindow, "bypass-button");
    ASSERT_NE(bypass, nullptr);
    ASSERT_NO_FATAL_FAILURE(pointAt(bypass));
    const std::string hint = utf8(status->getStringAttribute(CString("title")));
    EXPECT_EQ(hint, utf8(bypass->getStringAttribute(CString("hint"))));
    ASSERT_FALSE(hint.empty());

    CView* shadows = named(settings, "shadows");
    ASSERT_NE(shadows, nullptr);
    ASSERT_NO_FATAL_FAILURE(pointAt(shadows));
    EXPECT_EQ(utf8(status->getStringAttribute(CString("title"))), hint);
    CView* other = named(mainWindow, "ab-copy");
    ASSERT_NE(other, nullptr);
    ASSERT_NO_FATAL_FAILURE(pointAt(other));
    EXPECT_EQ(utf8(status->getStringAttribute(CString("title"))), utf8(other->getStringAttribute(CString("hint"))));

    // The window system tells the main window that the pointer left it, for the settings too:
    // the hint of the window the pointer left is cleared.
    nativeOf(mainWindow)->leave();
    settle();
    EXPECT_EQ(utf8(status->getStringAttribute(CString("title"))), "");
    ASSERT_NO_FATAL_FAILURE(pointAt(shadows));
    EXPECT_EQ(utf8(status->getStringAttribute(CString("title"))), "");
}

// The status line leaves the pointer: entered at the bottom it goes to the top. The move is
// handled once: the line stays hovered until the pointer moves again, and the next move finds
// what the line uncovered. A pointer that then goes onto the line at the top of the bar, over
// "B", sends it back to the bottom, and the press that follows with no other move reaches "B".
TEST_F(ProductInputTest, APointerThatJumpsUnderTheStatusLineReachesWhatTheLineCovered) {
    CView* line = named(mainWindow, "status-line");
    CView* b = named(mainWindow, "ab");
    ASSERT_NE(line, nullptr);
    ASSERT_NE(b, nullptr);
    auto placement = [&] { return utf8(line->getStringAttribute(CString("placement"))); };
    ASSERT_EQ(placement(), "bottom");
    auto lineHovered = [&] {
        EXPECT_FALSE(shared->getHoverChain().isEmpty());
        CObject* hovered = shared->getHoverChain().isEmpty() ? nullptr : root->findObject(shared->getHoverChain()[0]);
        return hovered && hovered->descendsFromOrEqual(line);
    };
    CRectangle const bottom = line->getViewArea()->getTotalArea();
    ASSERT_NO_FATAL_FAILURE(pointAt(line));
    EXPECT_EQ(placement(), "top");
    EXPECT_TRUE(lineHovered()) << "one move, handled once";
    nativeOf(mainWindow)->moveTo(bottom.x + bottom.width / 2 + 1, bottom.y + bottom.height / 2);
    settle();
    EXPECT_FALSE(lineHovered()) << "the next move finds what the line uncovered";

    CRectangle const& top = line->getViewArea()->getTotalArea();
    CRectangle const& button = b->getViewArea()->getTotalArea();
    ASSERT_LT(button.y + 2, top.y + top.height) << "the line at the top does not cover B";
    ASSERT_NO_FATAL_FAILURE(pointAt(b, 2.0));
    EXPECT_EQ(placement(), "bottom");
    nativeOf(mainWindow)->press(platform::ButtonLeft);
    settle();
    EXPECT_EQ(shared->getClickedView(), b) << "the press went to " << utf8(shared->getHoverChain()[0]);
    nativeOf(mainWindow)->release(platform::ButtonLeft);
    settle();
}

} // namespace
} // namespace zek::test::product_input_test
