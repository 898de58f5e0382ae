#pragma once
#include "CObject.h"
#include "CTarget.h"
#include "CWindowSharedData.h"

namespace zek {

// The object of one native window ("ui:window-renderer"), the child
// "window-renderer" of the window's root view. This form holds what the window
// registry needs: the window registers itself when it initialises, names itself in
// its root view's "window", is the main application window with "is-main-window",
// and leaves the registry when it is released. The native window, the render cycle
// and the input join it with the render cycle.
//
// Owned by its root view; UI thread only.
class CWindowRenderer : public CObject {
public:
    static CObject* create();

    long init() override;
    long initAttrs() override;
    // Leaves the registry; an error is logged, the release always completes.
    void performRelease() override;

    // The window's root view (the parent); it holds the window's attributes.
    CObject* getRootView() const { return getParent(); }
    CString const& getUniqueName() const { return uniqueName_; }
    bool getIsMainWindow() const { return isMainWindow_; }
    // A close is waiting to be performed.
    bool getIsClosePending() const { return isClosePending_; }

private:
    CTarget<CWindowSharedData*> sharedData_;
    CString uniqueName_;
    bool isMainWindow_ = false;
    bool isClosePending_ = false;
};

} // namespace zek
