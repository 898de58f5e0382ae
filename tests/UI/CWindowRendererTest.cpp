#include "CWindowRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CColor.h"
#include "CDSPBlockManager.h"
#include "CHIDInfo.h"
#include "CMemoryBlockPoolAllocator.h"
#include "CSector.h"
#include "CSectorMap.h"
#include "CView.h"
#include "CWindowSharedData.h"
#include "CWorkerThreadPool.h"
#include "RERID/CDSPFIREQ.h"
#include "UI/WindowTestSupport.h"
#include "ViewNames.h"
#include "ZekTestErrors.h"

namespace zek::test::window_renderer_test {
namespace {

constexpr char TagFillView[] = "test:fill-view";
constexpr char AttrFill[] = "fill";

// Fills its rectangle with its "fill" colour (0xRRGGBB), read when it prepares.
class CFillView : public CView {
public:
    static CObject* create() { return new CFillView; }

    bool prepareDraw() override {
        fill_ = getIntAttribute(AttrFill);
        return true;
    }
    void draw(CSector const& sector) const override {
        CRectangle const& r = getViewArea()->getTotalArea();
        const CRectangleInt rect(int(r.x) - sector.pixelRect.x, int(r.y) - sector.pixelRect.y, int(r.width),
                                 int(r.height));
        const CRectangleInt area = rect.intersect(sector.clipRect);
        if (area.isEmpty()) return;
        CColor color;
        color.assignLinear((fill_ >> 16) & 0xFF, (fill_ >> 8) & 0xFF, fill_ & 0xFF);
        sector.targetBitmap->drawFilledRect(area, &color, 255, 1.0);
    }

private:
    int fill_ = 0;
};

// The idle pooled worker threads, by address.
std::vector<CPersistentThread*> idleThreads() {
    CSyncKeeper keeper(CWorkerThreadPool::PersistentThreadsSync);
    std::vector<CPersistentThread*> threads;
    for (CPersistentThread* t = CWorkerThreadPool::PersistentThreads.get(); t; t = t->next)
        threads.push_back(t);
    std::sort(threads.begin(), threads.end());
    return threads;
}

int idleThreadCount() {
    return int(idleThreads().size());
}

class WindowRendererTest : public WindowTreeTest {
protected:
    char const* fixture() const override { return "WindowRendererTest.xml"; }

    void SetUp() override {
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            ensureWindowRegistry();
            static const CreatorRow rows[] = {
                {TagFillView, &CFillView::create, &CView::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        CWorkerThreadPool::finishPersistentThreads();
        WindowTreeTest::SetUp();
        mainWindow = dynamic_cast<CWindowRenderer*>(root->findObject("ui.main-window.window-renderer"));
        ASSERT_NE(mainWindow, nullptr);
    }
    void TearDown() override {
        WindowTreeTest::TearDown();
        CWorkerThreadPool::finishPersistentThreads();
    }
    // The main window is embedded into a window of the host.
    void beforeLoad() override {
        hostWindow = headless->addHostWindow({100, 100, 640, 480});
        ASSERT_EQ(root->setAttribute(names::AttrParentWindow, reinterpret_cast<void*>(hostWindow), true), 0);
    }

    // One tick of the fake 25 ms main loop, then the paints it asked for.
    void frame() {
        step(25);
        headless->display();
    }

    platform::HeadlessWindow* window() const {
        return static_cast<platform::HeadlessWindow*>(mainWindow->getNativeWindow());
    }
    CView* mainRootView() { return dynamic_cast<CView*>(root->findObject("ui.main-window")); }
    CView* view(char const* name) {
        return dynamic_cast<CView*>(root->findObject(CString((std::string("ui.main-window.") + name).c_str())));
    }
    // Gives a view another colour and asks for its redraw.
    void refill(char const* name, int rgb) {
        CView* v = view(name);
        ASSERT_EQ(v->setAttribute(AttrFill, rgb, true), 0);
        v->redrawAll();
    }
    // The squares that the next pump paints, sorted.
    std::vector<std::pair<int, int>> invalidSquares() {
        auto squares = window()->getInvalidSquares();
        std::sort(squares.begin(), squares.end());
        return squares;
    }

    std::uintptr_t hostWindow = 0;
    CWindowRenderer* mainWindow = nullptr;
};

TEST_F(WindowRendererTest, ContentReadyMakesAnEmbeddedWindowAndDrawsEverySector) {
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isEmbedded());
    EXPECT_EQ(window()->getParent(), hostWindow);
    EXPECT_TRUE(mainWindow->getIsPlacedInHostView());
    EXPECT_EQ(window()->getWidth(), 300);
    EXPECT_EQ(window()->getHeight(), 200);
    EXPECT_EQ(mainWindow->getSectorMap()->getColumns(), 3);
    EXPECT_EQ(mainWindow->getSectorMap()->getRows(), 2);
    const std::vector<std::pair<int, int>> all = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
    EXPECT_EQ(invalidSquares(), all);

    frame();
    EXPECT_EQ(window()->getBlitCount(), 6);
    EXPECT_TRUE(window()->getInvalidSquares().empty());
    EXPECT_EQ(window()->getPixel(5, 5), 0x808080u);
    EXPECT_EQ(window()->getPixel(10, 20), 0xFF0000u);
    EXPECT_EQ(window()->getPixel(139, 119), 0xFF0000u);
    EXPECT_EQ(window()->getPixel(140, 119), 0x808080u);
    EXPECT_EQ(window()->getPixel(289, 189), 0x0000FFu);
    EXPECT_EQ(window()->getPixel(290, 190), 0x808080u);
    EXPECT_GE(mainWindow->getRenderPassNumber(), 2); // content-ready, then the timer
}

// A view reaches the native window of its window object through its root view's
// "window"; a name that leads to no window renderer gives none.
TEST_F(WindowRendererTest, ViewsReachTheNativeWindowOfTheirWindow) {
    ASSERT_NE(window(), nullptr);
    for (char const* name : {"left", "right"})
        EXPECT_EQ(view(name)->getWindowOSData(), mainWindow->getNativeWindow()) << name;
    CView* rootView = mainRootView();
    ASSERT_NE(rootView, nullptr);
    EXPECT_EQ(rootView->getWindowOSData(), mainWindow->getNativeWindow());
    const CString renderer(rootView->getStringAttribute(names::AttrWindow));
    for (char const* other : {"ui.global-data", "ui.no-such-window"}) {
        ASSERT_EQ(rootView->setAttribute(names::AttrWindow, CString(other), true), 0);
        EXPECT_EQ(view("left")->getWindowOSData(), nullptr) << other;
    }
    ASSERT_EQ(rootView->setAttribute(names::AttrWindow, renderer, true), 0);
    EXPECT_EQ(view("left")->getWindowOSData(), mainWindow->getNativeWindow());
}

TEST_F(WindowRendererTest, ChangingOneViewRedrawsOnlyItsSectors) {
    frame();
    const int blits = window()->getBlitCount();
    refill("left", 0xFFFF00);
    frame();
    // "left" covers 10..139 x 20..119: columns 0 and 1 of row 0.
    EXPECT_EQ(window()->getBlitCount(), blits + 2);
    EXPECT_EQ(window()->getPixel(10, 20), 0xFFFF00u);
    EXPECT_EQ(window()->getPixel(5, 5), 0x808080u);
    EXPECT_EQ(window()->getPixel(200, 100), 0x0000FFu);

    refill("right", 0x00FFFF); // 150..289 x 30..189: columns 1 and 2 of both rows
    ASSERT_EQ(mainWindow->render(), 0);
    const std::vector<std::pair<int, int>> right = {{1, 0}, {1, 1}, {2, 0}, {2, 1}};
    EXPECT_EQ(invalidSquares(), right);
    headless->display();

    const int passes = mainWindow->getRenderPassNumber();
    const int shown = window()->getBlitCount();
    frame(); // nothing changed: a pass that draws nothing
    EXPECT_EQ(mainWindow->getRenderPassNumber(), passes + 1);
    EXPECT_EQ(window()->getBlitCount(), shown);
}

TEST_F(WindowRendererTest, WorkerThreadsDrawTheSamePixelsAsTheMainThreadAlone) {
    frame();
    ASSERT_EQ(idleThreadCount(), 2); // the first pass drew 6 sectors with 2 workers
    refill("left", 0x123456);
    refill("right", 0xABCDEF);
    view("")->redrawAll();
    ASSERT_EQ(mainWindow->render(), 0);
    ASSERT_EQ(invalidSquares().size(), 6u);
    frame();
    const std::vector<std::uint8_t> threaded = window()->getPixels();

    ASSERT_EQ(mainWindow->setAttribute(names::AttrNumThreads, 0, true), 0);
    CWorkerThreadPool::finishPersistentThreads();
    refill("left", 0);
    refill("right", 0);
    view("")->redrawAll();
    frame();
    ASSERT_NE(window()->getPixels(), threaded);
    refill("left", 0x123456);
    refill("right", 0xABCDEF);
    view("")->redrawAll();
    frame();
    EXPECT_EQ(window()->getPixels(), threaded);
    EXPECT_EQ(idleThreadCount(), 0); // no worker this time
}

// A worker that cannot start ends the pass with the error, located in the pool
// and then in the window; the threads are handed back and nothing is lost: the
// next pass draws the sectors.
TEST_F(WindowRendererTest, AWorkerThatCannotStartFailsThePassAndTheNextPassDraws) {
    frame();
    CWorkerThreadPool::finishPersistentThreads();
    refill("left", 0x00FF00);
    refill("right", 0x00FF00);
    view("")->redrawAll();
    CWorkerThreadPool::FailingStartsForTesting.store(1);
    const std::string text = errorLines(mainWindow->render());
    EXPECT_EQ(CWorkerThreadPool::FailingStartsForTesting.load(), 0);
    EXPECT_NE(text.find("/derize/Sources/Core/CWorkerThreadPool( 235 )\n/derize/Sources/UI/CWindowRenderer"),
              std::string::npos)
        << text;
    EXPECT_EQ(idleThreadCount(), 0);

    frame();
    EXPECT_EQ(window()->getPixel(10, 20), 0x00FF00u);
    EXPECT_EQ(window()->getPixel(200, 100), 0x00FF00u);
    EXPECT_EQ(idleThreadCount(), 2);
}

TEST_F(WindowRendererTest, TheWindowMatchesItsGoldenPicture) {
    frame();
    const std::string golden = std::string(ZEK_TEST_GOLDEN_DIR) + "/WindowRendererMain.png";
    if (std::getenv("ZEK_UPDATE_GOLDEN")) {
        ASSERT_TRUE(window()->writePng(golden));
    }
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(platform::readPng(golden, width, height, pixels)) << golden;
    ASSERT_EQ(width, 300);
    ASSERT_EQ(height, 200);
    int worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int shown = window()->getPixels()[(size_t(y) * width + x) * 4 + c];
                const int expected = pixels[(size_t(y) * width + x) * 4 + c];
                worst = std::max(worst, std::abs(shown - expected));
            }
    EXPECT_LE(worst, 2);
    if (worst > 2) window()->writePng(std::string(ZEK_TEST_PICTURES_DIR) + "/WindowRendererMain.png");
}

// A window renderer that goes ends the idle pooled threads, the kernel builder's among them; the
// next band change makes the thread it needs.
TEST_F(WindowRendererTest, AClosingPopupEndsTheIdleSharedThreads) {
    CDSPFIREQ* eq = CDSPFIREQ::getObject(44100.0, 151.0, 16, 30.0, 18000.0, true);
    ASSERT_NE(eq, nullptr);
    CDSPBlockManager scratch;
    auto bandChange = [&](double gain) {
        std::vector<double> kernel(eq->fullLength - 1);
        std::thread audio([&] {
            const std::vector<double> gains(16, gain);
            EXPECT_EQ(eq->buildKernel(gains.data(), kernel.data(), false, 0, &scratch), 0);
        });
        audio.join();
        return kernel;
    };
    const std::vector<double> built = bandChange(1.25);
    frame();
    ASSERT_EQ(idleThreadCount(), 2);

    CObject* mainRoot = root->findObject("ui.main-window");
    for (int i = 0; i < 3; ++i) {
        CObject* popup = nullptr;
        ASSERT_EQ(errorLines(mainRoot->createChild(popup, "test:popup-window", "popup", true, nullptr, nullptr)), "");
        auto* renderer = dynamic_cast<CWindowRenderer*>(popup->findObject(".window-renderer"));
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(renderer->getNativeWindow(), nullptr);
        auto* own = static_cast<platform::HeadlessWindow*>(renderer->getNativeWindow());
        EXPECT_FALSE(own->isEmbedded());
        EXPECT_TRUE(own->isPopup());
        EXPECT_TRUE(own->isVisible());
        EXPECT_EQ(own->getLevel(), platform::WindowLevel::ModalPanel);
        EXPECT_EQ(own->getOwner(), mainWindow->getNativeWindow());
        EXPECT_EQ(own->getFrame().x, 40.0);
        EXPECT_EQ(own->getFrame().y, 50.0);
        frame();
        ASSERT_EQ(errorLines(renderer->runEvent(names::EventPerformCloseWindow)), "");
        loop->pump();
        EXPECT_EQ(root->findObject("ui.main-window.popup"), nullptr);
        EXPECT_EQ(idleThreadCount(), 0);
    }

    EXPECT_NE(bandChange(1.5), built);
    EXPECT_EQ(idleThreadCount(), 1) << "the builder made its thread and parked it";
}

// A window that opens under the resting pointer is hovered at once, without a move;
// a popup takes the keys from the view that had them.
TEST_F(WindowRendererTest, AnOpeningPopupIsHoveredAtOnceAndTakesTheKeys) {
    cptr<CWindowSharedData*> shared;
    ASSERT_EQ(errorMessage(root->findObjectChecked(shared, CString("ui.window-shared-data"))), "");
    CObject* mainRoot = root->findObject("ui.main-window");
    CAttributeMap focusable;
    focusable[CString(names::AttrIsFocusable)].assignBool(true);
    CObject* made = nullptr;
    ASSERT_EQ(errorLines(mainRoot->createChild(made, TagFillView, "keys", false, &focusable, nullptr)), "");
    auto* keys = dynamic_cast<CView*>(made);
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(errorLines(shared->setFocusedView(mainWindow, keys, false)), "");
    ASSERT_EQ(shared->getFocusedView(), keys);
    // The pointer rests over where the popup (40, 50, 300 x 200) will open.
    CHIDInfo& hid = shared->getHIDInfo();
    hid.x = hid.prevX = 100.0;
    hid.y = hid.prevY = 100.0;
    hid.isButtonL = true; // the press that opened it is still held

    CObject* popup = nullptr;
    ASSERT_EQ(errorLines(mainRoot->createChild(popup, "test:popup-window", "popup", true, nullptr, nullptr)), "");
    EXPECT_EQ(shared->getFocusedView(), nullptr);
    ASSERT_FALSE(shared->getHoverChain().isEmpty());
    EXPECT_EQ(shared->getHoverChain()[0], popup->getFullName());
    EXPECT_TRUE(hid.isButtonL) << "the held button stays held";

    // The opening move reaches the renderer as any move does.
    auto* renderer = dynamic_cast<CWindowRenderer*>(popup->findObject(".window-renderer"));
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(renderer->getIsMouseSeen());
}

// A window that opens gets the move at the pointer's place only where the pointer is over it:
// opening away from the pointer, it leaves the hover where it was.
TEST_F(WindowRendererTest, AWindowOpeningAwayFromThePointerLeavesTheHover) {
    cptr<CWindowSharedData*> shared;
    ASSERT_EQ(errorMessage(root->findObjectChecked(shared, CString("ui.window-shared-data"))), "");
    CHIDInfo& hid = shared->getHIDInfo();
    // Over "right" of the main window (content at 100, 100), beside the popup (40..339, 50..249).
    hid.x = hid.prevX = 380.0;
    hid.y = hid.prevY = 280.0;
    ASSERT_TRUE(shared->getHoverChain().isEmpty());

    CObject* popup = nullptr;
    ASSERT_EQ(errorLines(root->findObject("ui.main-window")->createChild(popup, "test:popup-window", "popup", true,
                                                                          nullptr, nullptr)),
              "");
    auto* renderer = dynamic_cast<CWindowRenderer*>(popup->findObject(".window-renderer"));
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(renderer->getIsMouseSeen());
    EXPECT_TRUE(shared->getHoverChain().isEmpty());
}

// Each render pass takes the pointer's place as the previous one: a position written without
// a move is where the next drag update starts from.
TEST_F(WindowRendererTest, ARenderPassMakesThePointersPlaceThePreviousOne) {
    cptr<CWindowSharedData*> shared;
    ASSERT_EQ(errorMessage(root->findObjectChecked(shared, CString("ui.window-shared-data"))), "");
    CHIDInfo& hid = shared->getHIDInfo();
    hid.prevX = 10.0;
    hid.prevY = 20.0;
    hid.x = 300.0;
    hid.y = 250.0;
    ASSERT_EQ(errorLines(mainWindow->render()), "");
    EXPECT_EQ(hid.prevX, 300.0);
    EXPECT_EQ(hid.prevY, 250.0);
}

// The host hides the window the editor lies in: the editor's own windows hide with it and come
// back where they were, in their stacking order, when it shows that window again; one that opens
// meanwhile waits for it. The embedded window itself is the host's to show.
TEST_F(WindowRendererTest, OwnWindowsHideAndShowWithTheHostsWindow) {
    CObject* mainRoot = root->findObject("ui.main-window");
    auto open = [&](char const* name, double x, double y) -> platform::HeadlessWindow* {
        CAttributeMap attrs;
        attrs[CString(names::AttrIsPopupWindow)].assignBool(false);
        attrs[CString(names::AttrWindowX)] = x;
        attrs[CString(names::AttrWindowY)] = y;
        CObject* made = nullptr;
        EXPECT_EQ(errorLines(mainRoot->createChild(made, "test:popup-window", name, true, &attrs, nullptr)), "");
        auto* renderer = made ? dynamic_cast<CWindowRenderer*>(made->findObject(".window-renderer")) : nullptr;
        return renderer ? static_cast<platform::HeadlessWindow*>(renderer->getNativeWindow()) : nullptr;
    };
    platform::HeadlessWindow* first = open("first", 40, 50);
    platform::HeadlessWindow* second = open("second", 400, 300);
    ASSERT_TRUE(first && second);
    frame();
    ASSERT_TRUE(first->isVisible() && second->isVisible());

    headless->setHostWindowShown(hostWindow, false);
    frame();
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(window()->isVisible());
    platform::HeadlessWindow* third = open("third", 700, 100);
    ASSERT_NE(third, nullptr);
    frame();
    EXPECT_FALSE(third->isVisible());

    headless->setHostWindowShown(hostWindow, true);
    frame();
    struct Place {
        platform::HeadlessWindow* window;
        double x, y;
    };
    for (Place const& p : {Place{first, 40, 50}, Place{second, 400, 300}, Place{third, 700, 100}}) {
        EXPECT_TRUE(p.window->isVisible());
        EXPECT_EQ(p.window->getFrame().x, p.x);
        EXPECT_EQ(p.window->getFrame().y, p.y);
        EXPECT_EQ(p.window->getPixel(10, 10), 0x00FF00u) << "painted again";
    }
    EXPECT_TRUE(first->isBelow(*second));
    EXPECT_TRUE(second->isBelow(*third));
}

// A window that the window system cannot make is a failed creation: the error
// comes back through the forwarder, and no half-made window is kept.
TEST_F(WindowRendererTest, AWindowTheSystemCannotMakeFailsItsCreation) {
    ASSERT_EQ(mainWindow->destroyWindow(true), 0);
    headless->removeHostWindow(hostWindow); // a gone host window takes no window
    const std::string text = errorLines(mainWindow->runEvent(names::EventContentReady));
    EXPECT_NE(text.find("Unable to create the window."), std::string::npos) << text;
    EXPECT_NE(text.find("/derize/Sources/UI/CWindowRenderer( 618 )"), std::string::npos) << text;
    EXPECT_EQ(mainWindow->getNativeWindow(), nullptr);
    EXPECT_FALSE(mainWindow->getIsWindowCreated());
}

} // namespace
} // namespace zek::test::window_renderer_test
