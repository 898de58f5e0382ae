#include "CAudioWrapperVST3Editor.h"

#include <cstring>

#include "CAudioWrapper.h"
#include "CAudioWrapperVST3RunLoop.h"
#include "ZekWindows.h"

namespace zek {

using namespace vst3;

CAudioWrapperVST3Editor::CAudioWrapperVST3Editor(CAudioWrapper* wrapper, int width, int height,
                                                 bool resizable)
    : wrapper_(wrapper), rect_{0, 0, width, height}, resizable_(resizable) {}

CAudioWrapperVST3Editor::~CAudioWrapperVST3Editor() {
    CAudioWrapperVST3RunLoop::detach(this);
}

tresult CAudioWrapperVST3Editor::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::attached(void* parent, FIDString type) {
    if (parent_) return kResultFalse;
    if (!parent || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    parent_ = parent;
    return kResultOk;
}

tresult CAudioWrapperVST3Editor::removed() {
    parent_ = nullptr;
    return kResultOk;
}

tresult CAudioWrapperVST3Editor::onWheel(float) {
    // No window renderer exists until the editor's tree is built.
    return kResultFalse;
}

tresult CAudioWrapperVST3Editor::onKeyDown(char16 key, int16, int16) {
    return platform::deliverHostKey(int(key), true) ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::onKeyUp(char16 key, int16, int16) {
    return platform::deliverHostKey(int(key), false) ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    *size = rect_;
    return kResultOk;
}

tresult CAudioWrapperVST3Editor::onSize(ViewRect* newSize) {
    if (!newSize) return kInvalidArgument;
    if (wrapper_) wrapper_->setWindowSizeParam(newSize->getWidth(), newSize->getHeight());
    rect_ = *newSize;
    return kResultOk;
}

tresult CAudioWrapperVST3Editor::setFrame(IPlugFrame* frame) {
    frame_ = frame;
    // The frame may offer the host's run loop; it is the newest source while it is set.
    if (frame)
        CAudioWrapperVST3RunLoop::attach(this, frame);
    else
        CAudioWrapperVST3RunLoop::detach(this);
    return kResultOk;
}

tresult CAudioWrapperVST3Editor::canResize() {
    return resizable_ ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::checkSizeConstraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    int minWidth = 0, minHeight = 0;
    if (!wrapper_ || !wrapper_->getMinWindowSize(minWidth, minHeight)) return kResultFalse;
    if (rect->getWidth() < minWidth) rect->right = rect->left + minWidth;
    if (rect->getHeight() < minHeight) rect->bottom = rect->top + minHeight;
    return kResultTrue;
}

} // namespace zek
