#include "CAudioWrapperVST3Editor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CAppData.h"
#include "CApplication.h"
#include "CSharedAttribute.h"
#include "CAudioWrapper.h"
#include "CAudioWrapperVST3.h"
#include "CAudioWrapperVST3Display.h"
#include "CAudioWrapperVST3HostCalls.h"
#include "CAudioWrapperVST3Module.h"
#include "CAudioWrapperVST3RunLoop.h"
#include "CSystem.h"
#include "CView.h"
#include "CWindowRenderer.h"
#include "ViewNames.h"
#include "WindowNames.h"
#include "ZekWindows.h"

namespace zek {

using namespace vst3;

namespace {

// Logs an error of the editor's start and frees it.
void echo(long err) {
    if (err) CSystem::echoErrorCodeInfo(err);
}

void appendUTF8(zek::CString const& text, std::string& out) {
    const zek::CString::ByteBuffer bytes = text.convertToUTF8();
    out += reinterpret_cast<char const*>(bytes.data);
}

// "name x y width height", the view's rectangle in its window's pixels.
void appendViewLine(CView const* view, std::string& out) {
    CRectangle const& r = view->getLastTotalArea();
    char line[64];
    std::snprintf(line, sizeof line, " %ld %ld %ld %ld\n", std::lround(r.x), std::lround(r.y), std::lround(r.width),
                  std::lround(r.height));
    appendUTF8(view->getFullName(), out);
    out += line;
}

// One line per named view below object, depth first, except the root views of windows, which
// go to `windows` to be listed window by window.
void listViews(CObject const* object, std::string& out, std::vector<CView*>& windows) {
    for (CObject* child : object->getChilds()) {
        auto* view = dynamic_cast<CView*>(child);
        if (view && view->getRootCView() == view) {
            windows.push_back(view);
            continue;
        }
        if (view) appendViewLine(view, out);
        listViews(child, out, windows);
    }
}

// The views of every window of the tree, window by window in the order they were found (the main
// window first): a window made from a template begins with a line "window <template>", followed
// by its root view.
std::string listWindowsViews(CObject const* root) {
    std::string out;
    std::vector<CView*> windows;
    listViews(root, out, windows);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (CObject const* made = windows[i]->getMadeFrom()) {
            out += "window ";
            appendUTF8(made->getName(), out);
            out += '\n';
        }
        appendViewLine(windows[i], out);
        listViews(windows[i], out, windows);
    }
    return out;
}

// Copies a list into a caller's buffer of size bytes, cut with a terminating zero; the bytes the
// whole list needs, terminator included.
int32 putText(std::string const& list, char* text, int32 size) {
    if (text && size > 0) {
        const std::size_t n = std::min<std::size_t>(list.size(), std::size_t(size) - 1);
        std::memcpy(text, list.data(), n);
        text[n] = '\0';
    }
    return int32(list.size() + 1);
}

// Whether an object is a template that makes a window of its own: its body's top node is a
// root view and neither a popup nor a helper window (an on-screen keyboard) that hangs on a
// control. Only the top node's attributes are read.
bool isWindowTemplate(CObject* object) {
    CObject::CTemplateData const* data = object ? object->getTemplateData().get() : nullptr;
    auto isSet = [data](char const* name) {
        zek::CString value;
        return data->getTopAttribute(zek::CString(name), value) && value == "true";
    };
    return data && isSet(names::AttrIsRootView) && !isSet(names::AttrIsPopupWindow) &&
           !isSet(names::AttrIsHelperWindow);
}

// Host rectangles are measured in 64 bits: their extents may overflow 32 bits.
std::int64_t extent(int32 from, int32 to) {
    return std::int64_t(to) - from;
}

// Moves the far edge to at least min past the near one; where it would overflow, the near edge
// moves back instead.
void ensureExtent(int32& from, int32& to, int min) {
    if (extent(from, to) >= min) return;
    const std::int64_t far = std::min<std::int64_t>(std::int64_t(from) + min, std::numeric_limits<int32>::max());
    to = int32(far);
    from = int32(far - min);
}

int clampToInt(std::int64_t value) {
    return int(std::min<std::int64_t>(value, std::numeric_limits<int>::max()));
}

// The live views; instances may go on any thread. Trivially destructible mutex: hosts may release
// views while the C run-time tears statics down.
std::mutex LiveViewsSync;
std::vector<CAudioWrapperVST3Editor*>* LiveViews = nullptr;

} // namespace

CAudioWrapperVST3Editor* CAudioWrapperVST3Editor::create(CAudioWrapper* wrapper, int width, int height,
                                                         bool resizable) {
    if (!CAudioWrapperVST3Display::acquire()) return nullptr;
    return new CAudioWrapperVST3Editor(wrapper, width, height, resizable);
}

CAudioWrapperVST3Editor::CAudioWrapperVST3Editor(CAudioWrapper* wrapper, int width, int height, bool resizable)
    : wrapper_(wrapper), rect_{0, 0, width, height}, resizable_(resizable) {
    CAudioWrapperVST3Module::addInstance();
    if (wrapper_) {
        instanceRoot_ = wrapper_->getRootObject();
        visualScale_ = wrapper_->getVisualScale();
    }
    std::lock_guard<std::mutex> lock(LiveViewsSync);
    if (!LiveViews) LiveViews = new std::vector<CAudioWrapperVST3Editor*>;
    LiveViews->push_back(this);
}

CAudioWrapperVST3Editor::~CAudioWrapperVST3Editor() {
    {
        std::lock_guard<std::mutex> lock(LiveViewsSync);
        std::erase(*LiveViews, this);
        if (LiveViews->empty()) delete std::exchange(LiveViews, nullptr);
    }
    forgetHost();
    leaveFrame();
    CAudioWrapperVST3Display::release();
    CAudioWrapperVST3Module::removeInstance();
}

void CAudioWrapperVST3Editor::detachAll(CAudioWrapper const* wrapper) {
    std::lock_guard<std::mutex> lock(LiveViewsSync);
    if (!LiveViews) return;
    for (CAudioWrapperVST3Editor* view : *LiveViews)
        if (view->wrapper_ == wrapper) {
            if (view->renderer_) view->keptWindow_ = view->renderer_->takeNativeWindow();
            view->releaseTree();
            view->wrapper_ = nullptr;
            view->instanceRoot_ = nullptr;
        }
}

tresult CAudioWrapperVST3Editor::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::attached(void* parent, FIDString type) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (editorRoot_ || parent_ || !wrapper_) return kResultFalse;
    if (!parent || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    CObject* root = nullptr;
    if (long err = CApplication::initRootObject(root, zek::CString::EmptyString)) {
        echo(err);
        return kResultFalse;
    }
    editorRoot_ = root;
    parent_ = parent;
    CAudioWrapperVST3HostCalls::editorAttached();
    // A frame left as the view was removed before is the newest source again.
    if (frame_) CAudioWrapperVST3RunLoop::attach(this, frame_);
    // Errors of the attributes are logged; the editor opens all the same.
    echo(root->setAttribute(zek::CString(names::AttrIsVST3), 1, true));
    echo(root->setAttribute(zek::CString(names::AttrBaseConnectorRootPtr), static_cast<void*>(&instanceRoot_), true));
    echo(root->setAttribute(zek::CString(names::AttrParentWindow), parent, true));
    echo(root->setAttribute(zek::CString(names::AttrVisualScale), visualScale_, true));
    echo(root->setAttribute(zek::CString(names::AttrPluginTech), zek::CString(PluginTech), true));
    // The descriptor is watched before the windows exist, so that none of their events waits.
    watchDescriptor();
    if (long err = root->loadXMLData(zek::CString(names::ResourceUserInterface), false)) {
        echo(err);
        forgetHost();
        return kResultFalse;
    }
    renderer_ = dynamic_cast<CWindowRenderer*>(root->findObjectInternal(zek::CString(names::PathMainWindowRenderer)));
    if (!renderer_) {
        forgetHost();
        return kResultFalse;
    }
    return kResultOk;
}

tresult CAudioWrapperVST3Editor::removed() {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    forgetHost();
    // The frame's run loop may go with the host's window (JUCE's does).
    leaveFrame();
    return kResultOk;
}

void CAudioWrapperVST3Editor::leaveFrame() {
    // The instance's handler may offer a run loop only now (Ardour's does once an editor was
    // made); it takes the timer over before the frame lets go of it, so that a gesture's end the
    // editor left waiting is made at the host's next turn on its UI thread.
    if (auto* instance = dynamic_cast<CAudioWrapperVST3*>(wrapper_)) instance->offerRunLoop();
    CAudioWrapperVST3RunLoop::detach(this);
}

void CAudioWrapperVST3Editor::releaseTree() {
    renderer_ = nullptr;
    if (CObject* root = editorRoot_) {
        editorRoot_ = nullptr;
        root->release();
    }
}

void CAudioWrapperVST3Editor::forgetHost() {
    releaseTree();
    keptWindow_.reset();
    unwatchDescriptor();
    if (parent_) CAudioWrapperVST3HostCalls::editorRemoved();
    parent_ = nullptr;
}

void CAudioWrapperVST3Editor::watchDescriptor() {
    unwatchDescriptor();
    VstPtr<IRunLoop> loop = queryInterfaceAs<IRunLoop>(frame_);
    if (!loop) return;
    watchHandler_ = VstPtr<IEventHandler>::adopt(CAudioWrapperVST3Display::registerWith(loop.get()));
    if (watchHandler_) watchLoop_ = loop;
}

void CAudioWrapperVST3Editor::unwatchDescriptor() {
    if (watchLoop_ && watchHandler_) watchLoop_->unregisterEventHandler(watchHandler_.get());
    watchHandler_.reset();
    watchLoop_.reset();
}

tresult CAudioWrapperVST3Editor::onWheel(float distance) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    // A turn over the editor's window reaches it as an X event, which the host does not get; one
    // the host hands on turns where the pointer stands all the same.
    if (!renderer_) return kResultFalse;
    return renderer_->handleMouseWheel(distance < 0) ? kResultTrue : kResultFalse;
}

int CAudioWrapperVST3Editor::toFrameworkKey(char16 key, int16 virtualKey) {
    switch (virtualKey) {
    case KEY_BACK: return platform::KeyBackspace;
    case KEY_TAB: return platform::KeyTab;
    case KEY_RETURN:
    case KEY_ENTER: return platform::KeyReturn;
    case KEY_ESCAPE: return platform::KeyEscape;
    case KEY_SPACE: return ' ';
    case KEY_END: return platform::KeyEnd;
    case KEY_HOME: return platform::KeyHome;
    case KEY_LEFT: return platform::KeyLeft;
    case KEY_UP: return platform::KeyUp;
    case KEY_RIGHT: return platform::KeyRight;
    case KEY_DOWN: return platform::KeyDown;
    case KEY_PAGEUP: return platform::KeyPageUp;
    case KEY_PAGEDOWN: return platform::KeyPageDown;
    case KEY_INSERT: return platform::KeyInsert;
    case KEY_DELETE: return platform::KeyForwardDelete;
    default: return int(key);
    }
}

tresult CAudioWrapperVST3Editor::onKeyDown(char16 key, int16 keyCode, int16) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    return platform::deliverHostKey(toFrameworkKey(key, keyCode), true) ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::onKeyUp(char16 key, int16 keyCode, int16) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    return platform::deliverHostKey(toFrameworkKey(key, keyCode), false) ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    *size = rect_;
    return kResultOk;
}

tresult CAudioWrapperVST3Editor::onSize(ViewRect* newSize) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (!newSize) return kInvalidArgument;
    const std::int64_t width = extent(newSize->left, newSize->right);
    const std::int64_t height = extent(newSize->top, newSize->bottom);
    if (width <= 0 || height <= 0) return kInvalidArgument;
    // A view of fixed size has no other: taking a host's size would make getSize answer one the
    // window does not have.
    if (!resizable_ && (width != extent(rect_.left, rect_.right) || height != extent(rect_.top, rect_.bottom)))
        return kResultFalse;
    if (wrapper_) wrapper_->setWindowSizeParam(clampToInt(width), clampToInt(height));
    rect_ = *newSize;
    return kResultOk;
}

tresult CAudioWrapperVST3Editor::setFrame(IPlugFrame* frame) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    // A frame that goes takes the descriptor's watch on its run loop with it.
    if (frame != frame_) unwatchDescriptor();
    frame_ = frame;
    // The frame may offer the host's run loop; it is the newest source while it is set.
    if (frame)
        CAudioWrapperVST3RunLoop::attach(this, frame);
    else
        leaveFrame();
    if (frame && editorRoot_) watchDescriptor();
    return kResultOk;
}

tresult CAudioWrapperVST3Editor::canResize() {
    return resizable_ ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::checkSizeConstraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    int minWidth = 0, minHeight = 0;
    if (!wrapper_ || !wrapper_->getMinWindowSize(minWidth, minHeight)) return kResultFalse;
    ensureExtent(rect->left, rect->right, minWidth);
    ensureExtent(rect->top, rect->bottom, minHeight);
    return kResultTrue;
}

int32 CAudioWrapperVST3Editor::getViewList(char* text, int32 size) {
    if (!editorRoot_) return 0;
    return putText(listWindowsViews(editorRoot_), text, size);
}

int32 CAudioWrapperVST3Editor::getWindowTemplates(char* text, int32 size) {
    std::string list;
    if (editorRoot_)
        for (CObject* child : editorRoot_->getChilds())
            if (isWindowTemplate(child)) {
                appendUTF8(child->getName(), list);
                list += '\n';
            }
    return putText(list, text, size);
}

CView* CAudioWrapperVST3Editor::getMainRootView() const {
    return renderer_ ? dynamic_cast<CView*>(renderer_->getRootView()) : nullptr;
}

CWindowRenderer* CAudioWrapperVST3Editor::findTemplateWindow(FIDString templateName) const {
    CView* root = getMainRootView();
    if (!root || !templateName) return nullptr;
    const zek::CString window = root->getPopupWindowName(zek::CString(templateName));
    return window.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(root->findObjectInternal(window));
}

tresult CAudioWrapperVST3Editor::openWindow(FIDString templateName) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    CView* root = getMainRootView();
    if (!root) return kResultFalse;
    if (!templateName || !isWindowTemplate(root->findTemplate(zek::CString(templateName)))) return kInvalidArgument;
    if (findTemplateWindow(templateName)) return kResultOk;
    // What a button of the main window runs to open it.
    CAttributeMap params;
    params[names::AttrPopupTag].assignOptimal(zek::CString(templateName));
    if (long err = root->runEvent(zek::CString(names::EventPopupToggle), params)) {
        echo(err);
        return kResultFalse;
    }
    return kResultOk;
}

tresult CAudioWrapperVST3Editor::closeWindow(FIDString templateName) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    CWindowRenderer* window = findTemplateWindow(templateName);
    if (!window) return kResultFalse;
    if (long err = window->runEvent(zek::CString(names::EventCloseWindow))) {
        echo(err);
        return kResultFalse;
    }
    return kResultOk;
}

uint64 CAudioWrapperVST3Editor::getWindowId(FIDString templateName) {
    CWindowRenderer* window = findTemplateWindow(templateName);
    platform::NativeWindow* native = window ? window->getNativeWindow() : nullptr;
    return native ? CAudioWrapperVST3Display::getWindowId(*native) : 0;
}

CSharedAttribute* CAudioWrapperVST3Editor::findInterfaceScale() const {
    return editorRoot_ ? dynamic_cast<CSharedAttribute*>(editorRoot_->findObjectInternal(zek::CString(PathInterfaceScale)))
                       : nullptr;
}

tresult CAudioWrapperVST3Editor::setInterfaceScale(double scale) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (!editorRoot_) return kResultFalse;
    if (!(std::isfinite(scale) && scale > 0.0 && scale < 1e12)) return kInvalidArgument;
    CSharedAttribute* stored = findInterfaceScale();
    if (!stored) return kResultFalse;
    if (long err = stored->setValue(zek::CString::convertIntToStringDec(std::llround(scale * 10000.0), 4))) {
        echo(err);
        return kResultFalse;
    }
    return kResultOk;
}

double CAudioWrapperVST3Editor::getInterfaceScale() {
    CSharedAttribute* stored = findInterfaceScale();
    if (!stored || !stored->getStore()) return 0.0;
    return stored->getStore()->getString(stored->getDataName(), stored->getDefaultValue()).getDouble(1.0);
}

} // namespace zek
