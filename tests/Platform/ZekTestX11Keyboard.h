#pragma once
// The X server's keyboard as a test sets it up, put back as it was when the test is done: Num Lock,
// and a key given the symbols another layout gives it.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

namespace zek::platform {

// Num Lock locked on or off on the server, as the user's key leaves it, while this lives; the state
// it had comes back after.
class ScopedNumLock {
public:
    explicit ScopedNumLock(Display* display)
        : display_(display), mask_(XkbKeysymToModifiers(display, XK_Num_Lock)) {
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        wasOn_ = (state.locked_mods & mask_) != 0;
    }
    ~ScopedNumLock() { set(wasOn_); }
    ScopedNumLock(ScopedNumLock const&) = delete;
    ScopedNumLock& operator=(ScopedNumLock const&) = delete;
    // Whether the server's keyboard has a Num Lock modifier.
    bool isKnown() const { return mask_ != 0; }
    void set(bool isOn) {
        XkbLockModifiers(display_, XkbUseCoreKbd, mask_, isOn ? mask_ : 0);
        XSync(display_, False);
    }

private:
    Display* display_;
    unsigned mask_;
    bool wasOn_ = false;
};

// A key that has no symbols given these while this lives, as another layout maps a key; 0 as its
// code when the server has no such key.
class ScopedKeyMapping {
public:
    ScopedKeyMapping(Display* display, std::vector<KeySym> symbols) : display_(display) {
        int first = 0, last = 0, perKey = 0;
        XDisplayKeycodes(display, &first, &last);
        KeySym* map = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perKey);
        if (!map) return;
        for (int code = last; code >= first && !code_; --code)
            if (std::all_of(map + (code - first) * perKey, map + (code - first + 1) * perKey,
                            [](KeySym s) { return s == NoSymbol; }))
                code_ = code;
        XFree(map);
        if (!code_) return;
        XChangeKeyboardMapping(display, code_, int(symbols.size()), symbols.data(), 1);
        XSync(display, False);
    }
    ~ScopedKeyMapping() {
        if (!code_) return;
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display_, code_, 1, &none, 1);
        XSync(display_, False);
    }
    ScopedKeyMapping(ScopedKeyMapping const&) = delete;
    ScopedKeyMapping& operator=(ScopedKeyMapping const&) = delete;
    int code() const { return code_; }

private:
    Display* display_;
    int code_ = 0;
};

} // namespace zek::platform
