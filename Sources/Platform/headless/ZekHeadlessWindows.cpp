/*
 * Simulates a window system in memory, with no display behind it. Input calls on a window and
 * invalidated squares both end in a single flush posted to the run loop of the thread that made
 * the system; the flush first delivers the queued input to the clients, then asks them to paint,
 * and their blits land in each window's pixel buffer. Windows share the system's stacking list,
 * keyboard holder and input queue through raw pointers, so a window must be destroyed before its
 * system. While a system lives, the main run loop reads a settable clock.
 */
#include "ZekHeadlessWindows.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

namespace zek::platform {

namespace {

constexpr std::uint64_t Second = 1000000000;

// The main run loop's clock while a system lives.
std::atomic<std::uint64_t> FakeTime{Second};

// Relaxed order is enough: the time is a lone number, and no other data is published through it.
std::uint64_t fakeClock() {
    return FakeTime.load(std::memory_order_relaxed);
}

// The live system, and a number that tells its posted flushes from those of
// systems before it.
HeadlessWindowSystem* Live = nullptr;
std::uintptr_t LastGeneration = 0;

// The button a move drags with: the left one first, then the right one, then the
// one pressed first.
int dragButton(std::vector<int> const& held) {
    for (int button : {ButtonLeft, ButtonRight})
        if (std::find(held.begin(), held.end(), button) != held.end()) return button;
    // Neither main button is held. deliver() appends each press, so the front is the oldest one:
    // held {4, 3} gives 4.
    return held.empty() ? ButtonNone : held.front();
}

// Rounds to the nearest pixel, halves upwards: 127.5 gives 128 and 0.4 gives 0. Negative lengths,
// NaN and anything from a million up give 0, which keeps the conversion to int in range.
int pixelsOf(double length) {
    return length > 0.0 && length < 1e6 ? int(std::lround(length)) : 0;
}

} // namespace

// --- Window ---

HeadlessWindow::HeadlessWindow(HeadlessWindowSystem& system, WindowClient& client, std::uintptr_t parent,
                               Rect frame, WindowLevel level, bool isPopup, NativeWindow const* owner)
    : system_(system), client_(&client), parent_(parent), frame_(frame), level_(level), isPopup_(isPopup),
      owner_(owner) {
    resizePixels(pixelsOf(frame.width), pixelsOf(frame.height));
}

HeadlessWindow::~HeadlessWindow() {
    // Removes the system's raw pointers to this window, queued input included; otherwise the next
    // flush would deliver to a dead object.
    system_.forget(this);
}

// An embedded window takes its position from the host's current frame, so moving the host moves it
// without any update here. Once the host has been removed, the window's own stored origin is used.
Rect HeadlessWindow::getFrame() const {
    if (!isEmbedded()) return frame_;
    Rect frame = frame_;
    if (auto const* host = system_.findHost(parent_)) {
        frame.x = host->frame.x;
        frame.y = host->frame.y;
    }
    return frame;
}

void HeadlessWindow::setFrame(Rect const& frame) {
    if (isEmbedded()) {
        frame_.width = frame.width;
        frame_.height = frame.height;
    } else {
        frame_ = frame;
    }
    // The frame keeps its fractions while the buffer has whole pixels. Nothing is invalidated
    // here, so an added area stays zero until a square is blitted over it.
    resizePixels(pixelsOf(frame.width), pixelsOf(frame.height));
}

void HeadlessWindow::resizePixels(int width, int height) {
    if (width == width_ && height == height_) return;
    // The distance between rows changes with the width, so the old content is copied row by row.
    // Going from 200 x 100 to 300 x 50 keeps 50 rows of 800 bytes, now 1200 bytes apart.
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * BytesPerPixel, 0);
    const int w = std::min(width, width_);
    for (int y = 0; y < std::min(height, height_); ++y)
        std::memcpy(&pixels[std::size_t(y) * std::size_t(width) * BytesPerPixel],
                    &pixels_[std::size_t(y) * std::size_t(width_) * BytesPerPixel], std::size_t(w) * BytesPerPixel);
    pixels_.swap(pixels);
    width_ = width;
    height_ = height;
}

void HeadlessWindow::setLevel(WindowLevel level) {
    // Setting the level it already has must not bring the window forward; a real change puts it on
    // top of its new level.
    if (isEmbedded() || level == level_) return;
    level_ = level;
    system_.raise(this);
}

void HeadlessWindow::orderFront(bool makeKey) {
    if (isClosed_) return;
    // An embedded window has no stack entry of its own: it is stacked where its host is.
    if (!isEmbedded()) system_.raise(this);
    if (makeKey && !isPopup_) system_.key_ = this;
    // A window already on show may still be raised and made key above, but it is not painted anew.
    if (isVisible_) return;
    // Hidden with the keyboard, it takes it back.
    if (hadKey_) system_.key_ = this;
    hadKey_ = false;
    // Must come before the loop, since invalidateSquare() schedules a flush only for a visible
    // window. A width of 300 gives columns 0, 1 and 2, because 2 x 128 = 256 still lies inside.
    isVisible_ = true;
    // A window that appears is painted whole, as a display server would expose it.
    for (int row = 0; row * SquareSize < height_; ++row)
        for (int column = 0; column * SquareSize < width_; ++column)
            invalidateSquare(column, row);
}

// The stack entry stays, so the window keeps its place. Squares invalidated while it is hidden are
// collected and painted once it is visible.
void HeadlessWindow::orderOut() {
    if (isEmbedded() || !isVisible_) return;
    isVisible_ = false;
    // Remembered for orderFront(), which then gives the keyboard back even without makeKey. Until
    // then no window is key, unless another one takes it.
    hadKey_ = system_.key_ == this;
    if (hadKey_) system_.key_ = nullptr;
}

void HeadlessWindow::setKeyFocus(bool isTaken) {
    if (isTaken) {
        if (system_.focusTaker_ == this) return;
        // When the focus passes from one taker to another, the holder from before the first is
        // kept. With A key, B takes it, then C: C's release returns it to A, and a late release by
        // B does nothing.
        system_.focusBefore_ = system_.focusTaker_ ? system_.focusBefore_ : system_.key_;
        system_.focusTaker_ = this;
        system_.key_ = this;
    } else if (system_.focusTaker_ == this) {
        // If another window became key in the meantime, it keeps the keyboard; only the record of
        // the taking is cleared.
        if (system_.key_ == this) system_.key_ = system_.focusBefore_;
        system_.focusTaker_ = nullptr;
        system_.focusBefore_ = nullptr;
    }
}

bool HeadlessWindow::isKey() const {
    return system_.key_ == this;
}

int HeadlessWindow::rank() const {
    return system_.stackRank(parent_, this);
}

// Compares places in the stack, whether or not the windows are visible. Two windows embedded in
// the same host share its rank, so neither is below the other; a window without a rank (-1) is
// below nothing.
bool HeadlessWindow::isBelow(NativeWindow const& other) const {
    auto const* window = dynamic_cast<HeadlessWindow const*>(&other);
    if (!window || window == this) return false;
    const int mine = rank();
    const int theirs = window->rank();
    return mine >= 0 && theirs >= 0 && mine < theirs;
}

void HeadlessWindow::invalidateSquare(int column, int row) {
    // Squares beyond the right or bottom edge are accepted here and dropped in display(), which
    // knows the size at paint time.
    if (column < 0 || row < 0) return;
    const std::pair<int, int> square(column, row);
    // A square waits at most once, in the order of its first request, however often it is
    // invalidated before the flush.
    if (std::find(invalid_.begin(), invalid_.end(), square) == invalid_.end()) invalid_.push_back(square);
    if (isVisible_) system_.schedule();
}

void HeadlessWindow::blitSquare(int column, int row, std::uint8_t const* pixels, int rowBytes) {
    // Counts calls, also those that copy nothing.
    ++blitCount_;
    const int left = column * SquareSize;
    const int top = row * SquareSize;
    // Cuts the square at the window's edge: with a width of 300, column 2 starts at 256 and copies
    // 44 pixels per row, while column 3 starts at 384, gets -84 and is refused below.
    const int width = std::min(SquareSize, width_ - left);
    const int height = std::min(SquareSize, height_ - top);
    if (column < 0 || row < 0 || width <= 0 || height <= 0 || !pixels) return;
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels_[(std::size_t(top + y) * std::size_t(width_) + std::size_t(left)) * BytesPerPixel],
                    pixels + std::size_t(y) * std::size_t(rowBytes), std::size_t(width) * BytesPerPixel);
}

std::uint32_t HeadlessWindow::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    std::uint8_t const* p = &pixels_[(std::size_t(y) * std::size_t(width_) + std::size_t(x)) * BytesPerPixel];
    // Packed as 0xRRGGBB without the fourth byte: 255, 128, 0 gives 0xFF8000. A position outside
    // the window also gives 0, the same as black.
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

bool HeadlessWindow::writePng(std::string const& path) const {
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function.
    return platform::writePng(path, width_, height_, pixels_.data(), width_ * BytesPerPixel);
}

void HeadlessWindow::moveTo(double x, double y) {
    const Rect frame = getFrame();
    // The pointer moves at once, but the client hears of it only at delivery. After several moves
    // in a row, each windowMove() finds the pointer at the last position.
    system_.pointer_ = {frame.x + x, frame.y + y};
    system_.queue({this, HeadlessWindowSystem::InputKind::Move});
}

void HeadlessWindow::press(int button, int clickCount) {
    HeadlessWindowSystem::Input input{this, HeadlessWindowSystem::InputKind::Button};
    input.button = button;
    input.isDown = true;
    input.clickCount = clickCount;
    system_.queue(input);
}

// Leaves isDown at its default, which has to be false for deliver() to see a release.
void HeadlessWindow::release(int button, int clickCount) {
    HeadlessWindowSystem::Input input{this, HeadlessWindowSystem::InputKind::Button};
    input.button = button;
    input.clickCount = clickCount;
    system_.queue(input);
}

void HeadlessWindow::wheel(double deltaY) {
    HeadlessWindowSystem::Input input{this, HeadlessWindowSystem::InputKind::Wheel};
    input.delta = deltaY;
    system_.queue(input);
}

void HeadlessWindow::key(int keyCode) {
    HeadlessWindowSystem::Input input{this, HeadlessWindowSystem::InputKind::Key};
    input.keyCode = keyCode;
    system_.queue(input);
}

void HeadlessWindow::leave() {
    system_.queue({this, HeadlessWindowSystem::InputKind::Exit});
}

void HeadlessWindow::activate(bool isActive) {
    HeadlessWindowSystem::Input input{this, HeadlessWindowSystem::InputKind::Activate};
    input.isDown = isActive;
    system_.queue(input);
}

// The window closes only when this input is delivered: input queued before it still reaches the
// client, input after it is dropped.
void HeadlessWindow::close() {
    system_.queue({this, HeadlessWindowSystem::InputKind::Close});
}

// --- System ---

HeadlessWindowSystem::HeadlessWindowSystem()
    : loop_(RunLoop::current()), screens_{{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}}, generation_(++LastGeneration) {
    Live = this;
    // Each new system starts again at one second, whatever time an earlier one had reached.
    FakeTime.store(Second, std::memory_order_relaxed);
    RunLoop::main()->setClock(&fakeClock);
}

HeadlessWindowSystem::~HeadlessWindowSystem() {
    RunLoop::main()->setClock(nullptr);
    // A newer system may have taken over as the live one; it must stay registered.
    if (Live == this) Live = nullptr;
}

std::unique_ptr<NativeWindow> HeadlessWindowSystem::createEmbeddedWindow(std::uintptr_t parent, int width,
                                                                         int height, WindowClient& client) {
    // Only handles given out by addHostWindow(), and not yet removed, can be parents.
    if (!findHost(parent)) return nullptr;
    std::unique_ptr<HeadlessWindow> window(
        new HeadlessWindow(*this, client, parent, {0, 0, double(width), double(height)}, WindowLevel::Normal, false,
                           nullptr));
    // The list does not own the window; the caller does, and the window's destructor takes it off
    // again.
    windows_.push_back(window.get());
    window->orderFront(false);
    return window;
}

std::unique_ptr<NativeWindow> HeadlessWindowSystem::createOwnWindow(OwnWindowSpec const& spec, WindowClient& client) {
    std::unique_ptr<HeadlessWindow> window(
        new HeadlessWindow(*this, client, 0, spec.frame, spec.level, spec.isPopup, spec.owner));
    windows_.push_back(window.get());
    // Gives the window a place in the stack at once, though it stays hidden until orderFront().
    raise(window.get());
    return window;
}

Screen HeadlessWindowSystem::getScreen(int index) const {
    return index >= 0 && index < int(screens_.size()) ? screens_[std::size_t(index)] : screens_.front();
}

void HeadlessWindowSystem::setScreens(std::vector<Screen> screens) {
    // An empty list is ignored, because getScreen() falls back on the first screen for an index
    // out of range.
    if (!screens.empty()) screens_ = std::move(screens);
}

std::uintptr_t HeadlessWindowSystem::addHostWindow(Rect const& frame) {
    const std::uintptr_t handle = nextHost_++;
    hosts_.push_back({handle, frame});
    // Appended above everything, then the partition moves the normal windows below the rest
    // without changing their order: normal A and popup P become A, the new host, P.
    stack_.push_back({handle, nullptr, WindowLevel::Normal});
    // Above the other windows of its level, like a window the user just opened.
    std::stable_partition(stack_.begin(), stack_.end(),
                          [](StackEntry const& e) { return e.level == WindowLevel::Normal; });
    return handle;
}

void HeadlessWindowSystem::moveHostWindow(std::uintptr_t handle, Rect const& frame) {
    for (auto& host : hosts_)
        if (host.handle == handle) host.frame = frame;
}

// The host goes at once, its embedded windows only when their queued close is delivered. In
// between they have no stack rank. Since close() merely queues, the window list does not change
// under the loop.
void HeadlessWindowSystem::removeHostWindow(std::uintptr_t handle) {
    for (HeadlessWindow* window : windows_)
        if (window->parent_ == handle) window->close();
    std::erase_if(hosts_, [&](HostWindow const& h) { return h.handle == handle; });
    std::erase_if(stack_, [&](StackEntry const& e) { return e.host == handle; });
}

void HeadlessWindowSystem::setHostWindowShown(std::uintptr_t handle, bool isShown) {
    for (auto& host : hosts_) {
        // Only a change is reported, so showing a visible host twice queues nothing. The embedded
        // window's own visibility flag is untouched, and it goes on being painted.
        if (host.handle != handle || host.isShown == isShown) continue;
        host.isShown = isShown;
        for (HeadlessWindow* window : windows_)
            if (window->parent_ == handle) {
                Input input{window, InputKind::Shown};
                input.isDown = isShown;
                queue(input);
            }
    }
}

HeadlessWindowSystem::HostWindow const* HeadlessWindowSystem::findHost(std::uintptr_t handle) const {
    for (auto const& host : hosts_)
        if (host.handle == handle) return &host;
    return nullptr;
}

// A non-zero host selects by host entry and ignores the window; zero selects by window. A higher
// index is nearer the front, and -1 means no entry.
int HeadlessWindowSystem::stackRank(std::uintptr_t host, HeadlessWindow const* window) const {
    for (std::size_t i = 0; i < stack_.size(); ++i)
        if (host ? stack_[i].host == host : stack_[i].window == window) return int(i);
    return -1;
}

void HeadlessWindowSystem::raise(HeadlessWindow* window) {
    // Taken out first, so that a window has one entry at most. With normal A and B below popup P,
    // raising A gives B, A, P.
    std::erase_if(stack_, [&](StackEntry const& e) { return e.window == window; });
    // Last of its level: the levels stay in order, lowest first.
    auto at = std::find_if(stack_.begin(), stack_.end(), [&](StackEntry const& e) { return e.level > window->level_; });
    stack_.insert(at, {0, window, window->level_});
}

void HeadlessWindowSystem::forget(HeadlessWindow* window) {
    std::erase(windows_, window);
    std::erase_if(stack_, [&](StackEntry const& e) { return e.window == window; });
    std::erase_if(input_, [&](Input const& i) { return i.window == window; });
    if (key_ == window) key_ = nullptr;
    if (focusTaker_ == window) focusTaker_ = nullptr;
    if (focusBefore_ == window) focusBefore_ = nullptr;
}

// Held buttons are recorded at delivery, so a press still waiting in the queue does not count yet.
bool HeadlessWindowSystem::isButtonDown(int button) const {
    for (HeadlessWindow const* window : windows_)
        if (std::find(window->heldButtons_.begin(), window->heldButtons_.end(), button) != window->heldButtons_.end())
            return true;
    return false;
}

std::shared_ptr<Poster> HeadlessWindowSystem::createPoster() {
    return posterMaker_ ? posterMaker_() : WindowSystem::createPoster();
}

void HeadlessWindowSystem::setTime(std::uint64_t nanoseconds) {
    FakeTime.store(nanoseconds, std::memory_order_relaxed);
}

// Only moves the number; timers that become due fire when the main loop is next pumped.
void HeadlessWindowSystem::advanceTime(std::uint64_t nanoseconds) {
    FakeTime.fetch_add(nanoseconds, std::memory_order_relaxed);
}

std::uint64_t HeadlessWindowSystem::getTime() const {
    return fakeClock();
}

void HeadlessWindowSystem::queue(Input const& input) {
    Input queued = input;
    // Modifiers are fixed when the input is queued, so changing them before the flush does not
    // alter input already waiting.
    queued.modifiers = modifiers_;
    input_.push_back(queued);
    schedule();
}

void HeadlessWindowSystem::schedule() {
    if (isScheduled_) return;
    isScheduled_ = true;
    // A posted call cannot be withdrawn and may outlast the system, so it carries the generation
    // number instead of a pointer to the system.
    loop_->post(&HeadlessWindowSystem::flushProc, reinterpret_cast<void*>(generation_));
}

void HeadlessWindowSystem::flushProc(void* data) {
    HeadlessWindowSystem* system = Live;
    // A flush left by system 1 that runs while system 2 is live carries 1, not 2, and is ignored.
    if (!system || system->generation_ != reinterpret_cast<std::uintptr_t>(data)) return;
    // Cleared before any client is called, so that input or squares they add during this flush can
    // post the next one.
    system->isScheduled_ = false;
    system->dispatchEvents(INT_MAX, false);
    system->display();
}

int HeadlessWindowSystem::dispatchEvents(int maxEvents, bool) {
    // Nothing else can bring input, so there is never anything to wait for.
    int count = 0;
    while (count < maxEvents && !input_.empty()) {
        const Input input = input_.front();
        // Copied and removed before delivery, because the client may queue input, destroy windows
        // or dispatch events itself, each of which changes the queue. Input queued meanwhile is
        // delivered by this same loop while maxEvents allows.
        input_.pop_front();
        deliver(input);
        ++count;
    }
    return count;
}

void HeadlessWindowSystem::deliver(Input const& input) {
    HeadlessWindow& w = *input.window;
    if (w.isClosed_) return;
    WindowClient& client = *w.client_;
    switch (input.kind) {
    case InputKind::Button:
        // Erasing first keeps a button from being listed twice when it is pressed again without a
        // release. The list is up to date before the client is called, so isButtonDown() agrees
        // with the event.
        std::erase(w.heldButtons_, input.button);
        if (input.isDown) w.heldButtons_.push_back(input.button);
        client.windowButton(input.button, input.isDown, input.clickCount, input.modifiers);
        break;
    case InputKind::Move:
        client.windowMove(dragButton(w.heldButtons_), input.modifiers);
        break;
    case InputKind::Wheel:
        client.windowWheel(input.delta, input.modifiers);
        break;
    case InputKind::Key:
        if (!client.windowKey(input.keyCode, input.modifiers)) ++w.passedKeys_;
        break;
    case InputKind::Exit:
        client.windowExit();
        break;
    case InputKind::Activate:
        client.windowActivated(input.isDown);
        break;
    case InputKind::Shown:
        client.windowShown(input.isDown);
        break;
    case InputKind::Close:
        // All state is settled before the client hears of it, and the window is not touched
        // afterwards, so the client may destroy it inside windowClosed().
        w.isClosed_ = true;
        w.isVisible_ = false;
        if (key_ == &w) key_ = nullptr;
        client.windowClosed();
        break;
    }
}

void HeadlessWindowSystem::display() {
    // A paint may destroy windows; each is looked up again before it is painted.
    const std::vector<HeadlessWindow*> windows = windows_;
    for (HeadlessWindow* window : windows) {
        if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) continue;
        if (!window->isVisible_ || window->invalid_.empty()) continue;
        std::vector<std::pair<int, int>> squares;
        // Empties the window's list before painting: a square invalidated during a paint goes into
        // the fresh list and waits for the next flush.
        squares.swap(window->invalid_);
        for (auto const& [column, row] : squares) {
            const int x = column * SquareSize;
            const int y = row * SquareSize;
            const int width = std::min(SquareSize, window->width_ - x);
            const int height = std::min(SquareSize, window->height_ - y);
            // The window may have shrunk since the request. At 300 x 200, square (2, 1) paints 44
            // x 72 pixels at (256, 128), and column 3 is dropped.
            if (width <= 0 || height <= 0) continue;
            ++window->paintCount_;
            window->client_->windowPaint(x, y, width, height);
            // The paint may have destroyed this window, so the pointer is checked against the list
            // before it is used again; its remaining squares are dropped.
            if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) break;
        }
    }
}

} // namespace zek::platform
