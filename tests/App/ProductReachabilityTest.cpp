// What a user can reach of the editor: starting at the main window, every window the
// declarations hold is opened through what opens it for a user, and inside each window
// every control can be seen and hit.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CButton.h"
#include "CColorPicker.h"
#include "CControlSurface.h"
#include "CIntervalTimer.h"
#include "CReadOut.h"
#include "CScrollerBar.h"
#include "CSelector.h"
#include "CSelectorScale.h"
#include "CSimpleSlider.h"
#include "CTextView.h"
#include "CUpdateTimer.h"
#include "CViewArea.h"
#include "CViewCommand.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "CClipboard.h"
#include "ProductDeclarationsFixture.h"
#include "ProductLayouts.h"
#include "ProductLists.h"
#include "ZekRunLoop.h"
#include "ZekTestEnv.h"

namespace zek::test::product_reachability_test {
namespace {

std::string text(CString const& s) {
    return s.getCStr();
}

std::string attr(CObject const* o, char const* name) {
    return text(o->getStringAttribute(CString(name)));
}

// How one window is opened: by running the opener's event, or, for the windows the
// framework opens itself, by the "popup-toggle" it runs on the opener.
struct Opening {
    std::string opener; // full name of the opening view
    std::string tag;    // the window's template
    std::string event;  // the user's event; empty: the framework opens it
    std::string how;
};

// The windows no view of the declarations opens, each with the reason.
const std::map<std::string, std::string> NeverOpened = {
    {"ui:virtual-keyboard-freq",
     "the frequency keyboard: this product has no frequency field to type into (its bands are fixed)"},
};

// Controls hidden by design until something happens, keyed by the name of the view
// that holds them.
const std::map<std::string, std::string> HiddenUntil = {
    {"scroller-v", "a scroll bar shows when its view's content is taller than the view"},
    {"scroller-h", "a scroll bar shows when its view's content is wider than the view"},
};

class ProductReachabilityTest : public ProductDeclarationsTest {
protected:
    void SetUp() override {
        ProductDeclarationsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openEditor(connector));
        cptr<CAudioParamCollector*> collector;
        ASSERT_EQ(errorMessage(root->findObjectChecked(collector, CString("plugin.param-collector"))), "");
        collector->enableRegistries();
        settle();
    }
    void settle() { settleAnswers(connector); }

    static bool isWindowTemplate(CObject const* o) {
        CObject::CTemplateData const* data = const_cast<CObject*>(o)->getTemplateData().get();
        CString value;
        return data && data->getTopAttribute(CString("is-root-view"), value) && value == "true";
    }
    // The declared window templates among o's children.
    static void addTemplates(CObject* o, std::set<std::string>& out) {
        for (auto const& child : o->getChilds())
            if (isWindowTemplate(child.get())) out.insert(text(child->getName()));
    }

    // Walks the views of one window (not those of the windows it opened), gathering its
    // controls, the windows it opens and the templates it declares.
    static void walk(CObject* o, CView* window, std::vector<CView*>& controls, std::vector<Opening>& openings,
                     std::set<std::string>& declared) {
        addTemplates(o, declared);
        auto* view = dynamic_cast<CView*>(o);
        if (view && view != window && view->getBoolAttribute(CString("is-root-view"))) return;
        if (view) {
            if (isControl(view)) controls.push_back(view);
            addOpenings(view, openings);
        }
        for (auto const& child : o->getChilds())
            walk(child.get(), window, controls, openings, declared);
    }
    static bool isControl(CView* v) {
        if (v->getIsClickThrough() || v->getIsDecorative()) return false;
        if (dynamic_cast<CButton*>(v) || dynamic_cast<CSimpleSlider*>(v) || dynamic_cast<CControlSurface*>(v) ||
            dynamic_cast<CReadOut*>(v) || dynamic_cast<CSelector*>(v) || dynamic_cast<CSelectorScale*>(v) ||
            dynamic_cast<CColorPicker*>(v) || dynamic_cast<CScrollerBar*>(v))
            return true;
        if (auto* t = dynamic_cast<CTextView*>(v))
            if (t->getIsTextEditable() || t->getBoolAttribute(CString("is-paragraph-selectable"))) return true;
        for (auto const& child : v->getChilds())
            if (dynamic_cast<CViewCommand*>(child.get()) && attr(child.get(), "on-event").starts_with("mouse-"))
                return true;
        return false;
    }
    // The windows v opens: through its commands that run "popup-toggle", and those the
    // framework opens for it rather than a declared command:
    //  - a window reports its errors in the window of its "win-error-message-tag";
    //  - a text view with an edit box: the box's readout opens the opener's keyboard
    //    ("virtual-keyboard-tag", the plain one by default) when it takes the focus;
    //  - an editable text view that allows it opens its keyboard when it takes the focus
    //    (the "show-virtual-keyboard" setting is on by default).
    static void addOpenings(CView* v, std::vector<Opening>& out) {
        const std::string name = text(v->getFullName());
        for (auto const& child : v->getChilds()) {
            if (!dynamic_cast<CViewCommand*>(child.get()) || attr(child.get(), "run-event") != "popup-toggle") continue;
            CObject* params = child->findObject(CString(".params"));
            if (params && !attr(params, "popup-tag").empty()) {
                const std::string event = attr(child.get(), "on-event");
                out.push_back({name, attr(params, "popup-tag"), event, "\"" + event + "\" on " + name});
            }
        }
        if (v->getBoolAttribute(CString("is-root-view")) && !attr(v, "win-error-message-tag").empty())
            out.push_back({name, attr(v, "win-error-message-tag"), "", "an error reported by " + name});
        auto* t = dynamic_cast<CTextView*>(v);
        if (!t) return;
        if (!attr(t, "editbox-popup-tag").empty()) {
            const std::string keyboard = attr(t, "virtual-keyboard-tag");
            out.push_back({name, keyboard.empty() ? "ui:virtual-keyboard" : keyboard, "", "the edit box of " + name});
        }
        if (t->getIsTextEditable() && t->getBoolAttribute(CString("is-virtual-keyboard-allowed")))
            out.push_back({name, attr(t, "virtual-keyboard-tag"), "", "typing into " + name});
    }

    // Opens the window as its opener does: made is the window, or null.
    void open(Opening const& how, CView*& made) {
        made = nullptr;
        auto* opener = dynamic_cast<CView*>(root->findObject(CString(how.opener.c_str())));
        ASSERT_NE(opener, nullptr) << "the opener is gone: " << how.how;
        const int before = opener->getChilds().getCount();
        if (how.event.empty()) {
            CAttributeMap args;
            args[CString("popup-tag")].assignOptimal(CString(how.tag.c_str()));
            args[CString("is-popup-toggle-always-create")].assignBool(true);
            EXPECT_EQ(errorLines(opener->runEvent(CString("popup-toggle"), args)), "") << how.how;
        } else {
            EXPECT_EQ(errorLines(opener->runCommand(CString(how.event.c_str()), nullptr)), "") << how.how;
        }
        settle();
        for (int i = opener->getChilds().getCount() - 1; i >= before && !made; --i) {
            auto* view = dynamic_cast<CView*>(opener->getChilds()[i].get());
            if (view && view->getMadeFrom() && text(view->getMadeFrom()->getName()) == how.tag) made = view;
        }
        ASSERT_NE(made, nullptr) << how.tag << " did not open from " << how.how;
    }

    static bool isHiddenByDesign(CView* control, CView* window) {
        for (CObject* o = control; o && o != window; o = o->getParent())
            if (HiddenUntil.count(text(o->getName()))) return true;
        return false;
    }
    // What keeps a control from the user's pointer; empty when nothing does.
    static std::string blocked(CView* control, CView* window) {
        CViewArea const* area = control->getViewArea();
        if (!area->getIsCumulativeVisible() || control->getCumulativeOpacity() <= 0.0) return "hidden";
        CRectangle const& clip = area->getClipArea();
        if (clip.width < 1.0 || clip.height < 1.0) return "no area inside " + text(window->getFullName());
        // A view drawn over the control or over one of its holders, and taking the pointer.
        for (CView* v = control; v != window; v = dynamic_cast<CView*>(v->getParent())) {
            auto* parent = dynamic_cast<CView*>(v->getParent());
            if (!parent) break;
            bool isAfter = false; // later siblings at the same depth are drawn over it
            for (auto const& child : parent->getChilds()) {
                auto* sibling = dynamic_cast<CView*>(child.get());
                if (sibling == v) {
                    isAfter = true;
                    continue;
                }
                // Decorative views are not hit, so they cover nothing.
                if (!sibling || sibling->getIsClickThrough() || sibling->getIsDecorative() ||
                    sibling->getBoolAttribute(CString("is-root-view")) || !sibling->getViewArea()->getIsCumulativeVisible())
                    continue;
                const int over = sibling->getZIndex() - v->getZIndex();
                if (over < 0 || (over == 0 && !isAfter)) continue;
                CRectangle const& cover = sibling->getViewArea()->getClipArea();
                if (cover.x <= clip.x && cover.y <= clip.y && cover.x + cover.width >= clip.x + clip.width &&
                    cover.y + cover.height >= clip.y + clip.height)
                    return "covered by " + text(sibling->getFullName());
            }
        }
        return "";
    }

    // Every window the declarations hold, opened as a user opens it, from the main
    // window on: each is handed to seen with its template's name ("main" for the
    // main window), once.
    void reachEveryWindow(std::function<void(std::string const& tag, CView* window)> const& seen) {
        std::set<std::string> declared;
        std::set<std::string> reached;
        std::function<void(std::string const&, CView*)> visit = [&](std::string const& tag, CView* window) {
            ASSERT_EQ(errorLines(window->getViewArea()->updateDelayedOperations()), "");
            seen(tag, window);
            std::vector<CView*> controls;
            std::vector<Opening> openings;
            walk(window, window, controls, openings, declared);
            for (Opening const& how : openings) {
                if (how.tag.empty() || !reached.insert(how.tag).second) continue;
                SCOPED_TRACE(how.tag + " from " + how.how);
                CView* made = nullptr;
                open(how, made);
                if (made) visit(how.tag, made);
            }
        };
        auto* mainWindow = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
        ASSERT_NE(mainWindow, nullptr);
        visit("main", mainWindow);
    }

    // The lists of one window (not of the windows it opened): text views whose rows are hovered
    // or selected.
    // The views of the window (not of windows opened in it) that are such.
    static int countIn(CObject* o, CView* window, std::function<bool(CObject*)> const& isSuch) {
        auto* view = dynamic_cast<CView*>(o);
        if (view && view != window && view->getBoolAttribute(CString("is-root-view"))) return 0;
        int n = isSuch(o) ? 1 : 0;
        for (auto const& child : o->getChilds())
            n += countIn(child.get(), window, isSuch);
        return n;
    }
    static bool isList(CObject* o) {
        auto* t = dynamic_cast<CTextView*>(o);
        return t && (t->getBoolAttribute(CString("is-paragraph-hoverable")) ||
                     t->getBoolAttribute(CString("is-paragraph-selectable")));
    }
    static bool isCheckBox(CObject* o) {
        return dynamic_cast<CView*>(o) && o->getBoolAttribute(CString("is-checkbox"));
    }

    cptr<CParamInterfaceClientConnectorUni*> connector;
};

TEST_F(ProductReachabilityTest, EveryWindowIsReachedFromTheMainWindow) {
    std::set<std::string> declared;
    addTemplates(root, declared);
    std::map<std::string, std::string> reached; // window template -> how it was reached
    std::function<void(CView*)> visit = [&](CView* window) {
        ASSERT_EQ(errorLines(window->getViewArea()->updateDelayedOperations()), "");
        std::vector<CView*> controls;
        std::vector<Opening> openings;
        walk(window, window, controls, openings, declared);
        EXPECT_FALSE(controls.empty()) << text(window->getFullName()) << " offers nothing to use";
        // The contrast test draws the lists of the windows it knows of.
        const std::string tag = window->getMadeFrom() ? text(window->getMadeFrom()->getName()) : "the main window";
        auto const known = WindowsWithLists.find(tag);
        EXPECT_EQ(countIn(window, window, isList), known == WindowsWithLists.end() ? 0 : known->second)
            << "the lists of " << tag << " (ProductLists.h)";
        // And its check boxes.
        auto const boxes = WindowsWithCheckBoxes.find(tag);
        EXPECT_EQ(countIn(window, window, isCheckBox),
                  boxes == WindowsWithCheckBoxes.end() ? 0 : boxes->second)
            << "the check boxes of " << tag << " (ProductLists.h)";
        // And the boxes that open an on-screen keyboard.
        auto const typing = WindowsWithKeyboardFields.find(tag);
        EXPECT_EQ(countIn(window, window, isKeyboardField),
                  typing == WindowsWithKeyboardFields.end() ? 0 : typing->second)
            << "the boxes with a keyboard of " << tag << " (ProductLists.h)";
        for (CView* control : controls) {
            if (isHiddenByDesign(control, window)) continue;
            EXPECT_EQ(blocked(control, window), "") << text(control->getFullName());
        }
        for (Opening const& how : openings) {
            EXPECT_NE(how.tag, "") << how.how << " opens no window";
            if (how.tag.empty() || reached.count(how.tag)) continue;
            reached[how.tag] = how.how;
            SCOPED_TRACE(how.tag + " from " + how.how);
            CView* made = nullptr;
            open(how, made);
            if (made) visit(made);
        }
    };
    CView* mainWindow = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
    ASSERT_NE(mainWindow, nullptr);
    visit(mainWindow);

    std::set<std::string> unreached;
    for (std::string const& tag : declared)
        if (!reached.count(tag)) unreached.insert(tag);
    std::set<std::string> listed;
    for (auto const& [tag, reason] : NeverOpened) listed.insert(tag);
    EXPECT_EQ(unreached, listed);
    for (auto const& [tag, how] : reached)
        EXPECT_TRUE(declared.count(tag)) << tag << " is opened by " << how << " but declared nowhere";
}

// Every window's renderer: the caret of its text views blinks on its "cursor-timer", its
// actual position is refreshed by "update-actual-pos-timer" (both interval timers of
// 0.3 s on an update timer of their own), it draws on its "render-timer" after the other
// timers of a tick and has an "auto-click-timer" (both at the frame rate), it draws with
// one worker thread besides the main thread unless it is the main window (two) or a popup
// list (none), makes its popup-position timer of the class "timer-tag" names, reads the
// editor's input preferences, and takes input only while its root view is not blocked by a
// modal window.
TEST_F(ProductReachabilityTest, EveryWindowsRendererHasItsTimersThreadsAndBlocking) {
    const std::map<std::string, int> threads = {{"main", 2}, {"ui:window-app-popup-list", 0}};
    std::vector<CString> renderers; // by name: time passing below closes some of them
    reachEveryWindow([&](std::string const& tag, CView* window) {
        auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
        ASSERT_NE(renderer, nullptr) << tag;
        renderers.push_back(renderer->getFullName());
        const int expected = threads.count(tag) ? threads.at(tag) : 1;
        EXPECT_EQ(renderer->getIntAttribute(CString("num-threads")), expected) << tag;
        EXPECT_EQ(attr(renderer, "timer-tag"), "ui:update-timer") << tag;
        EXPECT_EQ(static_cast<CObject*>(renderer->getGlobalSettings()),
                  root->findObject(CString("ui.global-settings")))
            << tag;
        for (auto [name, order] : {std::pair{".render-timer", 1000}, std::pair{".auto-click-timer", 0}}) {
            auto* timer = dynamic_cast<CUpdateTimer*>(renderer->findObject(CString(name)));
            ASSERT_NE(timer, nullptr) << tag << name;
            EXPECT_EQ(timer->getOrder(), order) << tag << name;
            EXPECT_EQ(timer->getInterval(), 25) << tag << name << " does not tick at the frame rate";
        }
        for (char const* name : {".cursor-timer", ".update-actual-pos-timer"}) {
            auto* timer = dynamic_cast<CIntervalTimer*>(renderer->findObject(CString(name)));
            ASSERT_NE(timer, nullptr) << tag << name;
            EXPECT_DOUBLE_EQ(timer->getInterval(), 0.3) << tag << name;
            EXPECT_NE(dynamic_cast<CUpdateTimer*>(timer->findObject(timer->getStringAttribute(CString("update-timer")))),
                      nullptr)
                << tag << name << " has no update timer to tick on";
        }
        if (window->getBoolAttribute(CString("is-popup-window")) || window->getBoolAttribute(CString("is-helper-window"))) {
            EXPECT_NE(dynamic_cast<CUpdateTimer*>(renderer->findObject(CString(".popup-position-timer"))), nullptr)
                << tag;
        }
        EXPECT_EQ(renderer->getIsBlocked(), window->getBoolAttribute(CString("is-blocked"))) << tag;
    });
    ASSERT_GT(renderers.size(), 10u);

    // A modal window blocks every window it does not hold, through their renderers.
    auto* mainWindow = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
    ASSERT_NE(mainWindow, nullptr);
    auto* shared = dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
    ASSERT_NE(shared, nullptr);
    mainWindow->showError(CString("a message"), CString(), true);
    // The error window the walk opened closes first, as time passes; the newest modal window
    // (the one just opened, over a confirmation the walk left open) holds the input.
    CWindowRenderer* modal = nullptr;
    for (int step = 0; step < 200 && !modal; ++step) {
        windows.advanceTime(25000000);
        settle();
        for (CString const& name : shared->getWindows()) {
            auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObject(name));
            if (renderer && renderer->getRootView()->getBoolAttribute(CString("is-modal-window"))) modal = renderer;
        }
    }
    ASSERT_NE(modal, nullptr);
    EXPECT_FALSE(modal->getIsBlocked());
    for (CString const& name : renderers) {
        auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObject(name));
        if (!renderer) continue;
        CObject const* held = renderer->getRootView();
        const bool isHeld = held == modal->getRootView() || held->descendsFrom(modal->getRootView());
        EXPECT_EQ(renderer->getIsBlocked(), !isHeld) << text(renderer->getFullName());
    }
}

// The renderers' declarations: each names the template its timers come from, which holds
// them once for every window, and declares the name of the virtual keyboard its text views
// opened last, empty.
TEST(ProductRendererDeclarations, EveryRendererTakesItsTimersFromOneTemplate) {
    std::ifstream in(ZEK_TEST_UI_DECLARATIONS, std::ios::binary);
    const std::string xml{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(xml.empty());
    int renderers = 0;
    for (std::size_t at = xml.find("<ui:window-renderer "); at != std::string::npos;
         at = xml.find("<ui:window-renderer ", at + 1)) {
        const std::string tag = xml.substr(at, xml.find('>', at) - at);
        EXPECT_NE(tag.find(" timers-template=\"ui:window-renderer-timers\""), std::string::npos) << tag;
        EXPECT_NE(tag.find(" last-virtual-keyboard=\"\""), std::string::npos) << tag;
        ++renderers;
    }
    EXPECT_GE(renderers, 18);
    const std::size_t from = xml.find("<template name=\"ui:window-renderer-timers\"");
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = xml.find("</template>", from);
    for (char const* timer :
         {"cursor-timer", "update-actual-pos-timer", "render-timer", "auto-click-timer"}) {
        const std::string name = std::string("name=\"") + timer + "\"";
        const std::size_t first = xml.find(name);
        EXPECT_TRUE(first > from && first < to) << timer << " is declared outside the template";
        EXPECT_EQ(xml.find(name, first + 1), std::string::npos) << timer << " is declared more than once";
    }
}

// Each window that keeps its place keeps it in an item of its own, and no other window names
// one: the UI Color Presets window, opened from the colour editor, under "presets", apart from
// the preset manager and the colour editor, which are opened from the main window.
TEST_F(ProductReachabilityTest, StoredWindowPlacesAreOnePerWindow) {
    std::map<std::string, std::string> owners; // store and item -> the window's template
    std::map<std::string, std::string> items;  // template -> item
    reachEveryWindow([&](std::string const& tag, CView* window) {
        auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
        ASSERT_NE(renderer, nullptr) << tag;
        if (!window->getBoolAttribute(CString("is-window-position-stored"))) {
            // Only the main window names its part without storing a place.
            const std::string id = attr(window, "window-position-id");
            EXPECT_TRUE(id.empty() || id == "plugin") << tag << " names " << id;
            return;
        }
        EXPECT_NE(attr(window, "window-position-id"), "") << tag;
        const std::string item = text(renderer->getWindowPositionItemName());
        const std::string store = window->getBoolAttribute(CString("is-window-position-stored-globally")) ? "global " : "local ";
        items[tag] = item;
        auto [at, isNew] = owners.emplace(store + item, tag);
        EXPECT_TRUE(isNew) << tag << " keeps its place in " << store << item << " as " << at->second << " does";
    });
    EXPECT_EQ(items["ui:presets"], "winpos-uicolor-editor-presets");
    EXPECT_EQ(items["ui:uicolor-editor"], "winpos-settings-uicolor-editor");
    EXPECT_EQ(items["ui:win-preset-manager"], "winpos-plugin-preset-manager");
}

// A right click on a channel name offers Copy and Paste: one name copied onto another
// reaches its parameter, as a fresh window shows; a longer name pasted keeps the 7 characters a
// name field takes.
TEST_F(ProductReachabilityTest, ChannelNamesCopyAndPasteThroughTheirPopup) {
    LayoutInstance instance(root, SurroundLayout);
    ASSERT_TRUE(instance.isReady());
    settle();
    CObject* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWindow("ui:win-chanlabels", window));
    settle();
    auto field = [](CObject* in, int row) {
        return dynamic_cast<CView*>(
            in->findObject(CString((".list.object" + std::to_string(row - 1) + ".editbox.readout").c_str())));
    };
    auto press = [&](int row, char const* button) {
        const int before = field(window, row)->getChilds().getCount();
        CView* popup = nullptr;
        ASSERT_NO_FATAL_FAILURE(open(
            {text(field(window, row)->getFullName()), "ui:label-copy-paste", "mouse-release-r", "a right click"}, popup));
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(attr(popup, "owner-label"), text(field(window, row)->getFullName()));
        auto* b = dynamic_cast<CView*>(popup->findObject(CString(button)));
        ASSERT_NE(b, nullptr) << button;
        ASSERT_EQ(errorLines(b->runCommand(CString("mouse-release"), nullptr)), "");
        settle();
        EXPECT_EQ(field(window, row)->getChilds().getCount(), before) << "the popup stayed open";
    };
    const std::string first = attr(field(window, 1), "title");
    ASSERT_NE(attr(field(window, 2), "title"), first);
    ASSERT_NO_FATAL_FAILURE(press(1, ".copy-button"));
    ASSERT_NO_FATAL_FAILURE(press(2, ".paste-button"));
    EXPECT_EQ(attr(field(window, 2), "title"), first);
    CClipboard::setText(CString("Drums {Bus} Left"));
    ASSERT_NO_FATAL_FAILURE(press(3, ".paste-button"));
    EXPECT_EQ(attr(field(window, 3), "title"), "Drums {");

    CObject* again = nullptr;
    ASSERT_EQ(errorLines(root->findObject(CString("ui.main-window"))
                             ->createChild(again, CString("ui:win-chanlabels"), CString("again"), true, nullptr, nullptr)),
              "");
    settle();
    EXPECT_EQ(attr(field(again, 2), "title"), first);
    EXPECT_EQ(attr(field(again, 3), "title"), "Drums {");
}

} // namespace
} // namespace zek::test::product_reachability_test
