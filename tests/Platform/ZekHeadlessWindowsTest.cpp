/*
 * Checks a window system that keeps its windows, pixels and input in memory. A test makes windows
 * through the system, acts on them, pumps the run loop and compares the text lines a
 * RecordingClient has gathered. Painting, scripted input and reports about the host wait for the
 * pump, while frames, levels, visibility and blits change at once, so tests often look both before
 * and after it. Windows are painted in squares of 128 pixels, counted from 0 by column and row.
 */
#include "ZekHeadlessWindows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ZekTestEnv.h"
#include "ZekTestWindowClient.h"

namespace zek::platform {
namespace zek_headless_windows_test {
namespace {

constexpr std::uint64_t Ms = 1000000;

class HeadlessWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop = RunLoop::current();
        // The loop becomes the main one before the system is created. TearDown goes the other way:
        // window, a pump for what is left, system, main loop.
        RunLoop::setMain(loop);
        loop->pump();
        system = std::make_unique<HeadlessWindowSystem>();
        client.system = system.get();
    }
    void TearDown() override {
        window.reset();
        loop->pump();
        system.reset();
        RunLoop::setMain(nullptr);
    }

    // The fixture keeps the window and the returned pointer just borrows it, so a second call
    // destroys the first window. client.window follows the newest one.
    HeadlessWindow* own(Rect frame, WindowLevel level = WindowLevel::Normal, bool isPopup = false) {
        window = system->createOwnWindow({frame, level, isPopup}, client);
        client.window = window.get();
        return static_cast<HeadlessWindow*>(window.get());
    }

    std::shared_ptr<RunLoop> loop;
    std::unique_ptr<HeadlessWindowSystem> system;
    RecordingClient client;
    std::unique_ptr<NativeWindow> window;
};

TEST_F(HeadlessWindowsTest, EmbeddedWindowSitsInItsHostWindowAndIsShownAtOnce) {
    const std::uintptr_t host = system->addHostWindow({100, 50, 800, 600});
    // host + 7 is not a handle the system gave out, so the result is null.
    EXPECT_EQ(system->createEmbeddedWindow(host + 7, 300, 200, client), nullptr);
    window = system->createEmbeddedWindow(host, 300, 200, client);
    ASSERT_NE(window, nullptr);
    auto* w = static_cast<HeadlessWindow*>(window.get());
    EXPECT_TRUE(w->isEmbedded());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->getParent(), host);

    // The host window moves it; a frame given to it changes only its size.
    system->moveHostWindow(host, {10, 20, 800, 600});
    w->setFrame({500, 500, 400, 250});
    const Rect frame = w->getFrame();
    EXPECT_EQ(frame.x, 10);
    EXPECT_EQ(frame.y, 20);
    EXPECT_EQ(frame.width, 400);
    EXPECT_EQ(frame.height, 250);
    EXPECT_EQ(w->getWidth(), 400);
    EXPECT_EQ(w->getHeight(), 250);
}

TEST_F(HeadlessWindowsTest, OwnWindowsStackByLevelThenByOrder) {
    HeadlessWindowSystem& s = *system;
    // Declared before the windows so that it outlives them: locals go in reverse order, which also
    // destroys menu before its owner, embedded.
    RecordingClient other;
    const std::uintptr_t host = s.addHostWindow({0, 0, 800, 600});
    auto embedded = s.createEmbeddedWindow(host, 800, 600, other);
    auto panel = s.createOwnWindow({{0, 0, 100, 100}, WindowLevel::ModalPanel, false}, other);
    auto menu = s.createOwnWindow({{0, 0, 100, 100}, WindowLevel::PopupMenu, true, embedded.get()}, other);
    EXPECT_EQ(static_cast<HeadlessWindow*>(menu.get())->getOwner(), embedded.get());
    auto plain = s.createOwnWindow({{0, 0, 100, 100}, WindowLevel::Normal, false}, other);
    auto plain2 = s.createOwnWindow({{0, 0, 100, 100}, WindowLevel::Normal, false}, other);
    EXPECT_FALSE(static_cast<HeadlessWindow*>(plain.get())->isVisible());

    struct Case {
        NativeWindow* below;
        NativeWindow* above;
    };
    // Created as embedded, panel, menu, plain, plain2, but expected from bottom to top as
    // embedded, plain, plain2, panel, menu. Level decides before creation order, which settles the
    // two Normal windows.
    const Case cases[] = {
        {embedded.get(), plain.get()}, {plain.get(), plain2.get()}, {plain2.get(), panel.get()},
        {panel.get(), menu.get()},     {embedded.get(), menu.get()},
    };
    // Both directions are checked, since an isBelow that returned true for any pair would pass the
    // first check alone.
    for (Case const& c : cases) {
        EXPECT_TRUE(c.below->isBelow(*c.above));
        EXPECT_FALSE(c.above->isBelow(*c.below));
    }
    // Ordered to the front, within its level only.
    plain->orderFront(false);
    EXPECT_TRUE(plain2->isBelow(*plain));
    EXPECT_TRUE(plain->isBelow(*panel));
    // Raised to a higher level, it goes above that level's windows.
    plain->setLevel(WindowLevel::PopupMenu);
    EXPECT_TRUE(menu->isBelow(*plain));
}

TEST_F(HeadlessWindowsTest, PopupsNeverTakeTheKeyboardFocus) {
    RecordingClient other;
    auto popup = system->createOwnWindow({{0, 0, 100, 100}, WindowLevel::PopupMenu, true}, other);
    auto dialog = system->createOwnWindow({{0, 0, 100, 100}, WindowLevel::ModalPanel, false}, other);
    // The argument asks for the keyboard focus as well. The popup becomes visible but there is
    // still no key window; the dialog gets the focus with true and not with false.
    popup->orderFront(true);
    EXPECT_TRUE(static_cast<HeadlessWindow*>(popup.get())->isVisible());
    EXPECT_EQ(system->getKeyWindow(), nullptr);
    dialog->orderFront(false);
    EXPECT_EQ(system->getKeyWindow(), nullptr);
    dialog->orderFront(true);
    EXPECT_EQ(system->getKeyWindow(), dialog.get());
    // Destroying the key window must clear the system's pointer to it; the popup, still visible,
    // does not inherit the focus.
    dialog.reset();
    EXPECT_EQ(system->getKeyWindow(), nullptr);
}

TEST_F(HeadlessWindowsTest, InvalidSquaresArePaintedAtTheNextPumpAndCutAtTheEdges) {
    HeadlessWindow* w = own({0, 0, 300, 200});
    w->invalidateSquare(1, 0);
    // Hidden: the squares wait.
    EXPECT_EQ(loop->pump(), 0);
    w->orderFront(false);
    // Appearing paints the whole window; an invalidation already listed is not
    // repeated.
    EXPECT_EQ(w->getInvalidSquares().size(), 6u);
    EXPECT_TRUE(client.lines.empty());
    EXPECT_EQ(loop->pump(), 1);
    // Square 1,0 was invalidated first and so leads; the others follow row by row. The last column
    // is 300 - 256 = 44 wide, the last row 200 - 128 = 72 high.
    EXPECT_EQ(client.lines, (std::vector<std::string>{"paint 128,0 128x128", "paint 0,0 128x128", "paint 256,0 44x128",
                                                      "paint 0,128 128x72", "paint 128,128 128x72",
                                                      "paint 256,128 44x72"}));
    EXPECT_EQ(w->getPaintCount(), 6);
    EXPECT_EQ(w->getBlitCount(), 6);
    EXPECT_EQ(w->getPixel(299, 199), 0x204080u);
    EXPECT_EQ(w->getPixel(300, 0), 0u);

    // A square outside the window is never painted.
    client.lines.clear();
    // This square would begin at 640,640.
    w->invalidateSquare(5, 5);
    client.colour[0] = 0xFF;
    w->invalidateSquare(2, 1);
    loop->pump();
    EXPECT_EQ(client.lines, std::vector<std::string>{"paint 256,128 44x72"});
    // colour[0] is the top byte of a pixel value, so 0x204080 turns into 0xFF4080. Pixel 255,128
    // lies just left of the repainted square and keeps the old colour.
    EXPECT_EQ(w->getPixel(256, 128), 0xFF4080u);
    EXPECT_EQ(w->getPixel(255, 128), 0x204080u);
}

TEST_F(HeadlessWindowsTest, BlitsCopyOpaquePixelsAndResizingKeepsTheOverlap) {
    HeadlessWindow* w = own({0, 0, 200, 140});
    std::vector<std::uint8_t> square(SquareSize * SquareSize * BytesPerPixel);
    for (int y = 0; y < SquareSize; ++y)
        for (int x = 0; x < SquareSize; ++x) {
            // Each pixel carries its own position, x in byte 0 and y in byte 1, so a copy shifted
            // by one pixel gives a different value.
            std::uint8_t* p = &square[std::size_t(y * SquareSize + x) * BytesPerPixel];
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = 7;
            p[3] = 0xEE; // carries no colour
        }
    // The square starts at 128,128, and a 200 x 140 window has room for 72 x 12 pixels of it. The
    // last one, 199,139, is therefore x 71, y 11 of the source.
    w->blitSquare(1, 1, square.data(), SquareSize * BytesPerPixel);
    EXPECT_EQ(w->getPixel(128, 128), 0x000007u);
    EXPECT_EQ(w->getPixel(199, 139), std::uint32_t(71 << 16 | 11 << 8 | 7));
    EXPECT_EQ(w->getPixel(127, 127), 0u);

    // Narrower but taller: 149,139 lies in both sizes and keeps its source x of 149 - 128 = 21,
    // while row 140 is new and reads 0.
    w->setFrame({0, 0, 150, 300});
    EXPECT_EQ(w->getWidth(), 150);
    EXPECT_EQ(w->getPixel(149, 139), std::uint32_t(21 << 16 | 11 << 8 | 7));
    EXPECT_EQ(w->getPixel(149, 140), 0u);
}

TEST_F(HeadlessWindowsTest, ScriptedInputArrivesInOrderWithThePointerOfHandlingTime) {
    HeadlessWindow* w = own({100, 200, 300, 300});
    w->orderFront(true);
    loop->pump();
    client.lines.clear();

    // The window is at 100,200 and the last moveTo is 32,40, so each position reported is 132,240.
    // Modifiers are kept with the event instead: m9 for the press and move made while they were
    // set, m0 after that.
    w->moveTo(10, 20);
    w->moveTo(15, 25);
    system->setModifiers(ModShift | ModRightClick);
    w->press(ButtonLeft);
    w->moveTo(30, 40);
    system->setModifiers(0);
    w->press(ButtonRight, 2);
    w->moveTo(31, 40);
    w->release(ButtonLeft, 2);
    w->moveTo(32, 40);
    w->release(ButtonRight);
    w->wheel(-2);
    w->key('a');
    w->key(KeyTab);
    w->leave();
    EXPECT_TRUE(client.lines.empty());
    // setModifiers changes a state and queues nothing, so it is not among the thirteen.
    EXPECT_EQ(system->getPendingInputCount(), 13);
    EXPECT_EQ(loop->pump(), 1);
    // A move prints the button held: 63 for none, 76 for left, 82 for right. With both down it
    // stays at 76, the first pressed, and turns to 82 once left is released.
    EXPECT_EQ(client.lines,
              (std::vector<std::string>{
                  "move 63 m0 @132,240", "move 63 m0 @132,240", "button 76 down 1 m9 @132,240", "move 76 m9 @132,240",
                  "button 82 down 2 m0 @132,240", "move 76 m0 @132,240", "button 76 up 2 m0 @132,240",
                  "move 82 m0 @132,240", "button 82 up 1 m0 @132,240", "wheel -2", "key 97", "key 32517", "exit"}));
    EXPECT_EQ(w->getPassedKeyCount(), 1);
}

TEST_F(HeadlessWindowsTest, ClosingFromOutsideIsReportedOnceAndEndsTheInput) {
    const std::uintptr_t host = system->addHostWindow({0, 0, 400, 300});
    window = system->createEmbeddedWindow(host, 400, 300, client);
    auto* w = static_cast<HeadlessWindow*>(window.get());
    loop->pump();
    client.lines.clear();
    // Removing the host already closes the embedded window, so close() adds no second report and
    // the key sent afterwards never arrives.
    system->removeHostWindow(host);
    w->close();
    w->key('x');
    loop->pump();
    EXPECT_EQ(client.lines, std::vector<std::string>{"closed"});
    EXPECT_FALSE(w->isVisible());
}

// The host hides and shows its window: the windows embedded in it hear of each change once, in
// the next pump; an own window hidden by orderOut comes back at its place, painted whole, with
// the keyboard focus it had as it hid.
TEST_F(HeadlessWindowsTest, HostWindowsHideAndShowAndOwnWindowsOrderOut) {
    const std::uintptr_t host = system->addHostWindow({0, 0, 400, 300});
    const std::uintptr_t otherHost = system->addHostWindow({0, 0, 400, 300});
    RecordingClient other;
    window = system->createEmbeddedWindow(host, 400, 300, client);
    auto elsewhere = system->createEmbeddedWindow(otherHost, 400, 300, other);
    auto dialog = system->createOwnWindow({{50, 60, 200, 100}, WindowLevel::ModalPanel}, other);
    auto* d = static_cast<HeadlessWindow*>(dialog.get());
    d->orderFront(true);
    loop->pump();
    client.lines.clear();
    other.lines.clear();

    system->setHostWindowShown(host, true); // no change
    system->setHostWindowShown(host, false);
    system->setHostWindowShown(host, false);
    EXPECT_TRUE(client.lines.empty());
    loop->pump();
    system->setHostWindowShown(host, true);
    loop->pump();
    EXPECT_EQ(client.lines, (std::vector<std::string>{"hidden", "shown"}));
    EXPECT_TRUE(other.lines.empty());

    window->orderOut(); // not for an embedded window
    EXPECT_TRUE(static_cast<HeadlessWindow*>(window.get())->isVisible());
    d->orderOut();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(system->getKeyWindow(), nullptr);
    // This must neither paint now nor add a square later: the window is 200 x 100, so showing it
    // again paints exactly two squares, 128 and 72 wide.
    d->invalidateSquare(0, 0);
    loop->pump();
    EXPECT_TRUE(other.lines.empty()) << "a hidden window is not painted";
    // false does not ask for the focus; d becomes key window again because it was one when
    // orderOut ran.
    d->orderFront(false);
    loop->pump();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(system->getKeyWindow(), d);
    EXPECT_EQ(d->getFrame().x, 50);
    EXPECT_EQ(d->getFrame().y, 60);
    EXPECT_EQ(other.lines, (std::vector<std::string>{"paint 0,0 128x100", "paint 128,0 72x100"}));
}

TEST_F(HeadlessWindowsTest, InputOfADestroyedWindowIsDropped) {
    HeadlessWindow* w = own({0, 0, 100, 100});
    w->key('q');
    // The key is still queued here. It must go with the window, or the pump would deliver it to a
    // destroyed one.
    window.reset();
    EXPECT_EQ(system->getPendingInputCount(), 0);
    loop->pump();
    EXPECT_TRUE(client.lines.empty());
}

TEST_F(HeadlessWindowsTest, DispatchEventsDeliversAtOnceAndNeverWaits) {
    HeadlessWindow* w = own({0, 0, 100, 100});
    w->key('1');
    w->key('2');
    w->key('3');
    // The first argument caps how many events are handled and the result is how many were: 2 of
    // the 3, then the 1 left, then 0 from an empty queue, even with true as the second argument.
    EXPECT_EQ(system->dispatchEvents(2, true), 2);
    EXPECT_EQ(client.lines, (std::vector<std::string>{"key 49", "key 50"}));
    EXPECT_EQ(system->dispatchEvents(5, true), 1);
    EXPECT_EQ(system->dispatchEvents(5, true), 0);
}

TEST_F(HeadlessWindowsTest, TheMainLoopRunsOnTheSystemsClock) {
    EXPECT_EQ(RunLoop::main()->now(), 1000 * Ms);
    int fired = 0;
    // First due 25 ms from now: 24 ms are not enough, one more is.
    const int id = loop->addTimer(25 * Ms, 25 * Ms, [](void* n) { ++*static_cast<int*>(n); }, &fired);
    system->advanceTime(24 * Ms);
    loop->pump();
    EXPECT_EQ(fired, 0);
    system->advanceTime(Ms);
    loop->pump();
    EXPECT_EQ(fired, 1);
    // The timer holds the address of the local fired, so it must be removed before the pump in
    // TearDown.
    loop->removeTimer(id);
    system->setTime(5000 * Ms);
    EXPECT_EQ(system->getTime(), 5000 * Ms);
    EXPECT_EQ(RunLoop::main()->now(), 5000 * Ms);
}

TEST_F(HeadlessWindowsTest, PosterCarriesCallsFromOtherThreadsToItsThread) {
    std::shared_ptr<Poster> poster = system->createPoster();
    std::vector<int> order;
    struct Item {
        std::vector<int>* order;
        int value;
        std::thread::id thread;
    };
    // The posts carry addresses of these elements, so the vector is filled before the thread
    // starts and not resized afterwards.
    std::vector<Item> items;
    items.reserve(3);
    for (int i = 0; i < 3; ++i)
        items.push_back({&order, i, {}});
    std::thread sender([&] {
        for (Item& item : items)
            poster->post(
                [](void* data) {
                    auto* item = static_cast<Item*>(data);
                    item->order->push_back(item->value);
                    item->thread = std::this_thread::get_id();
                },
                &item);
    });
    // After the join all three posts have been made, and the empty order shows that none ran on
    // the sender. order needs no lock, as the calls that write to it run in this thread's pump.
    sender.join();
    EXPECT_TRUE(order.empty());
    loop->pump();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(items[2].thread, std::this_thread::get_id());
}

TEST_F(HeadlessWindowsTest, PixelsRoundTripThroughPng) {
    HeadlessWindow* w = own({0, 0, 130, 3});
    // Shown and pumped first so that the picture holds painted pixels: 130 = 128 + 2 makes two
    // squares, the second 2 pixels wide.
    w->orderFront(false);
    loop->pump();
    test::TempFolder folder;
    const std::string path = folder / "window.png";
    ASSERT_TRUE(w->writePng(path));
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(readPng(path, width, height, pixels));
    EXPECT_EQ(width, 130);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(pixels, w->getPixels());
    // Both functions report failure by returning false: here for a file that does not exist and
    // for a picture of 0 x 0 without pixels.
    EXPECT_FALSE(readPng(folder / "missing.png", width, height, pixels));
    EXPECT_FALSE(writePng(folder / "empty.png", 0, 0, nullptr, 0));
}

} // namespace
} // namespace zek_headless_windows_test

} // namespace zek::platform
