#pragma once
#include "CButton.h"
#include "CIntervalTimer.h"

namespace zek {

// A button that confirms a finished action ("ui:button-ok"): "show-ok-title" shows
// "ok-title" in place of its title for "ok-title-timeout" seconds at its current width;
// a timer child made from "timer-tag" then sends "hide-ok-title", which restores the
// title and the width and removes the timer. A second "show-ok-title" while the OK
// title shows changes nothing.
//
// Ownership: owns its timer child through the tree. Thread: UI thread only.
class CButtonOK : public CButton {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    virtual long onHideOKTitle();
    virtual long onShowOKTitle();

    bool getIsOKShown() const { return isOKShown_; }

protected:
    static long _onHideOKTitle(CObject* object);
    static long _onShowOKTitle(CObject* object);

private:
    bool isOKShown_ = false;
    CString savedTitle_;
    CString savedWidth_;
    CTarget<CIntervalTimer*> timer_;
};

} // namespace zek
