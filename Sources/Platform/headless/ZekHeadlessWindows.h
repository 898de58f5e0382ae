#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZekRunLoop.h"
#include "ZekWindows.h"

// The in-memory window system: windows without a display, for tests (and for the
// command-line host's pictures). Windows keep the pixels blitted into them, so
// tests compare them or write them as PNG; input is scripted; the time of the
// main run loop is set by hand.
//
// Like a real window system it answers asynchronously: scripted input and the
// paints of invalidated squares are delivered in the main run loop's next pump
// (or at once by dispatchEvents and display).
//
// Thread: the thread that made the system (its UI thread); one system at a time,
// and its windows go before it does.
namespace zek::platform {

class HeadlessWindowSystem;

// A window of the in-memory system. Made by the system, owned by its caller.
class HeadlessWindow : public NativeWindow {
public:
    ~HeadlessWindow() override;

    bool isEmbedded() const override { return parent_ != 0; }
    Rect getFrame() const override;
    void setFrame(Rect const& frame) override;
    void setLevel(WindowLevel level) override;
    void orderFront(bool makeKey) override;
    void orderOut() override;
    bool isBelow(NativeWindow const& other) const override;
    void setKeyFocus(bool isTaken) override;
    void setTitle(std::string const& title) override { title_ = title; }
    void invalidateSquare(int column, int row) override;
    void blitSquare(int column, int row, std::uint8_t const* pixels, int rowBytes) override;
    void orphan() override { client_ = &orphanClient(); }

    // --- What tests look at ---
    std::uintptr_t getParent() const { return parent_; }
    NativeWindow const* getOwner() const { return owner_; }
    bool isPopup() const { return isPopup_; }
    std::string const& getTitle() const { return title_; }
    WindowLevel getLevel() const { return level_; }
    bool isVisible() const { return isVisible_; }
    bool isKey() const;
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    // RGBX, rows top to bottom, getWidth() x 4 bytes a row; black until blitted.
    std::vector<std::uint8_t> const& getPixels() const { return pixels_; }
    // 0xRRGGBB at x, y; 0 outside the window.
    std::uint32_t getPixel(int x, int y) const;
    bool writePng(std::string const& path) const;
    // Squares invalidated and not painted yet, in order, without repeats.
    std::vector<std::pair<int, int>> const& getInvalidSquares() const { return invalid_; }
    int getPaintCount() const { return paintCount_; }
    int getBlitCount() const { return blitCount_; }
    // Keys the client passed on.
    int getPassedKeyCount() const { return passedKeys_; }

    // --- Scripted input, in window pixels; queued until the next dispatch ---
    // The pointer moves at once (the system reports it at handling time); the move
    // event follows.
    void moveTo(double x, double y);
    void press(int button, int clickCount = 1);
    void release(int button, int clickCount = 1);
    void wheel(double deltaY);
    void key(int keyCode);
    void leave();
    // The system's keyboard focus comes to the window (true) or leaves it.
    void activate(bool isActive);
    // The user or the host takes the window away.
    void close();

private:
    friend class HeadlessWindowSystem;

    HeadlessWindow(HeadlessWindowSystem& system, WindowClient& client, std::uintptr_t parent, Rect frame,
                   WindowLevel level, bool isPopup, NativeWindow const* owner);
    void resizePixels(int width, int height);
    // Stacking rank: the window's own, or its host window's.
    int rank() const;

    HeadlessWindowSystem& system_;
    WindowClient* client_;
    std::uintptr_t parent_;
    Rect frame_;
    WindowLevel level_;
    bool isPopup_;
    NativeWindow const* owner_;
    std::string title_;
    bool isVisible_ = false;
    // Had the keyboard focus as orderOut hid it.
    bool hadKey_ = false;
    bool isClosed_ = false;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::pair<int, int>> invalid_;
    int paintCount_ = 0;
    int blitCount_ = 0;
    int passedKeys_ = 0;
    // Buttons pressed in this window and not released yet, in pressing order.
    std::vector<int> heldButtons_;
};

class HeadlessWindowSystem : public WindowSystem {
public:
    // One screen of 1920 x 1080; the main run loop's clock becomes the system's,
    // starting at 1 s.
    HeadlessWindowSystem();
    ~HeadlessWindowSystem() override;
    HeadlessWindowSystem(HeadlessWindowSystem const&) = delete;
    HeadlessWindowSystem& operator=(HeadlessWindowSystem const&) = delete;

    std::unique_ptr<NativeWindow> createEmbeddedWindow(std::uintptr_t parent, int width, int height,
                                                       WindowClient& client) override;
    std::unique_ptr<NativeWindow> createOwnWindow(OwnWindowSpec const& spec, WindowClient& client) override;
    int getScreenCount() const override { return int(screens_.size()); }
    Screen getScreen(int index) const override;
    Point getPointer() const override { return pointer_; }
    void warpPointer(Point const& to) override { pointer_ = to; }
    unsigned getModifiers() const override { return modifiers_; }
    bool isButtonDown(int button) const override;
    void setCursorHidden(bool isHidden) override { isCursorHidden_ = isHidden; }
    int dispatchEvents(int maxEvents, bool waitFirst) override;
    std::shared_ptr<Poster> createPoster() override;
    Clipboard* getClipboard() override { return clipboard_; }

    // --- The script ---
    // A window of the host to embed into; returns its handle (never 0).
    std::uintptr_t addHostWindow(Rect const& frame);
    void moveHostWindow(std::uintptr_t handle, Rect const& frame);
    // The host drops its window: the windows embedded in it are closed.
    void removeHostWindow(std::uintptr_t handle);
    // The host hides its window (false) or shows it again: the windows embedded in it hear
    // of a change.
    void setHostWindowShown(std::uintptr_t handle, bool isShown);
    // The window that took the keyboard focus with setKeyFocus, and the window
    // it will hand it back to; null for none.
    HeadlessWindow* getFocusTaker() const { return focusTaker_; }
    // At least one screen; the first is the main screen.
    void setScreens(std::vector<Screen> screens);
    // The clipboard the system offers (not owned); null for none.
    void setClipboard(Clipboard* clipboard) { clipboard_ = clipboard; }
    // Held for the input scripted from now on.
    void setModifiers(unsigned modifiers) { modifiers_ = modifiers; }
    // The clock of the main run loop, in nanoseconds.
    void setTime(std::uint64_t nanoseconds);
    void advanceTime(std::uint64_t nanoseconds);
    std::uint64_t getTime() const;
    // Posters made from now on come from make; null: the calling thread's run loop.
    void setPosterMaker(std::function<std::shared_ptr<Poster>()> make) { posterMaker_ = std::move(make); }
    // Paints every invalidated square now, window by window in creation order.
    void display();

    // --- What tests look at ---
    // Live windows in creation order.
    std::vector<HeadlessWindow*> const& getWindows() const { return windows_; }
    HeadlessWindow* getKeyWindow() const { return key_; }
    bool isCursorHidden() const { return isCursorHidden_; }
    int getPendingInputCount() const { return int(input_.size()); }

private:
    friend class HeadlessWindow;

    enum class InputKind { Button, Move, Wheel, Key, Exit, Activate, Shown, Close };
    struct Input {
        HeadlessWindow* window;
        InputKind kind;
        int button = ButtonNone;
        bool isDown = false;
        int clickCount = 0;
        double delta = 0.0;
        int keyCode = 0;
        unsigned modifiers = 0;
    };
    struct HostWindow {
        std::uintptr_t handle;
        Rect frame;
        bool isShown = true;
    };
    // A top-level window in the stacking order: a host window (handle) or an own
    // window.
    struct StackEntry {
        std::uintptr_t host;
        HeadlessWindow* window;
        WindowLevel level;
    };

    void queue(Input const& input);
    void deliver(Input const& input);
    // Runs the pending input and paints once the main run loop comes round.
    void schedule();
    static void flushProc(void* data);
    void forget(HeadlessWindow* window);
    HostWindow const* findHost(std::uintptr_t handle) const;
    int stackRank(std::uintptr_t host, HeadlessWindow const* window) const;
    void raise(HeadlessWindow* window);

    std::shared_ptr<RunLoop> loop_;
    std::vector<Screen> screens_;
    std::vector<HostWindow> hosts_;
    std::uintptr_t nextHost_ = 1;
    std::vector<StackEntry> stack_;
    std::vector<HeadlessWindow*> windows_;
    HeadlessWindow* key_ = nullptr;
    HeadlessWindow* focusTaker_ = nullptr;
    HeadlessWindow* focusBefore_ = nullptr;
    std::deque<Input> input_;
    Point pointer_;
    unsigned modifiers_ = 0;
    bool isCursorHidden_ = false;
    bool isScheduled_ = false;
    Clipboard* clipboard_ = nullptr;
    std::function<std::shared_ptr<Poster>()> posterMaker_;
    // Tells a flush posted by an earlier system from one of this system.
    std::uintptr_t generation_;
};

// RGBX pixels (rows top to bottom) as the bytes of an 8-bit RGB PNG file, in `png`.
bool encodePng(int width, int height, std::uint8_t const* pixels, int rowBytes, std::vector<std::uint8_t>& png);
// Writes them as such a file.
bool writePng(std::string const& path, int width, int height, std::uint8_t const* pixels, int rowBytes);
// Reads a PNG file of any colour type into RGBX pixels, width x 4 bytes a row.
bool readPng(std::string const& path, int& width, int& height, std::vector<std::uint8_t>& pixels);

} // namespace zek::platform
