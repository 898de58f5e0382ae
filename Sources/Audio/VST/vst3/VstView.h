#pragma once
// The editor side of the VST3 binary interface on Linux: the plug-in's view, the host frame that
// embeds it, and the host run loop through which the editor gets its timers and file-descriptor
// callbacks (Linux has no global event loop). Everything here runs on the host's UI thread.
#include "VstBase.h"

namespace zek::vst3 {

// Rectangle in physical pixels on Linux; width = right - left.
struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};

static_assert(sizeof(ViewRect) == 16 && alignof(ViewRect) == 4);
static_assert(offsetof(ViewRect, top) == 4 && offsetof(ViewRect, right) == 8 &&
              offsetof(ViewRect, bottom) == 12);

// View name passed to IEditController::createView.
inline constexpr const char* kEditorViewType = "editor";
// The only platform type on Linux: the parent is an XEmbed-capable X11 window id cast to a pointer.
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Virtual key codes of IPlugView::onKeyDown and onKeyUp (the SDK's VirtualKeyCodes), for keys that
// carry no character; hosts then pass key 0. The codes run on from KEY_BACK = 1 in this order.
enum VirtualKeyCode : int16 {
    KEY_BACK = 1,
    KEY_TAB,
    KEY_CLEAR,
    KEY_RETURN,
    KEY_PAUSE,
    KEY_ESCAPE,
    KEY_SPACE,
    KEY_NEXT,
    KEY_END,
    KEY_HOME,
    KEY_LEFT,
    KEY_UP,
    KEY_RIGHT,
    KEY_DOWN,
    KEY_PAGEUP,
    KEY_PAGEDOWN,
    KEY_SELECT,
    KEY_PRINT,
    KEY_ENTER,
    KEY_SNAPSHOT,
    KEY_INSERT,
    KEY_DELETE,
};
static_assert(KEY_RETURN == 4 && KEY_ESCAPE == 6 && KEY_LEFT == 11 && KEY_PAGEDOWN == 16 && KEY_ENTER == 19 &&
              KEY_DELETE == 22);

class IPlugFrame;

// The plug-in's editor window. Created by IEditController::createView; the host owns the one
// reference it returns. Resize protocol: the view asks IPlugFrame::resizeView, the host answers
// with onSize, and only onSize resizes the native window.
class IPlugView : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29};

    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    // kResultTrue only if the key was handled.
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

// The host's container of a view, given by IPlugView::setFrame. On Linux the frame is where the
// view queries IRunLoop.
class IPlugFrame : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3};

    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

// Optional on the view: the host's UI scale factor.
class IPlugViewContentScaleSupport : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F};

    virtual tresult setContentScaleFactor(float factor) = 0;
};

using FileDescriptor = int;
using TimerInterval = uint64;

// Implemented by the plug-in: called by the host run loop when a registered descriptor is readable.
class IEventHandler : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983};

    virtual void onFDIsSet(FileDescriptor fd) = 0;
};

// Implemented by the plug-in: called by the host run loop each time a registered timer fires.
class ITimerHandler : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9};

    virtual void onTimer() = 0;
};

// The host's UI run loop. Handlers stay registered (and timers repeat) until unregistered; every
// handler must be unregistered before it is destroyed.
class IRunLoop : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389};

    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

} // namespace zek::vst3
