#pragma once
#include "CObject.h"
#include "CSystem.h"

namespace zek {

// The shared data of a user-interface tree's windows ("ui:window-shared-data",
// found by the views as "ui.window-shared-data"). This form holds what the views
// read so far: the visual scale and the UI clock. The window registry, hover,
// focus and input state join it with the windows.
//
// Owned by its parent in the tree; UI thread only.
class CWindowSharedData : public CObject {
public:
    static CObject* create();

    // Takes the visual scale from the tree root's "VisualScale"; a value that is
    // not a positive finite number counts as 1.0.
    long init() override;

    double getVisualScale() const { return visualScale_; }

    // Seconds since the first updateTime; 0 before it.
    double getTime() const { return time_; }
    // Reads the monotonic clock; the first call starts the clock at 0. Run once
    // per render pass.
    void updateTime();
    // Sets the clock directly, for a fake clock in place of updateTime.
    void setTime(double seconds) { time_ = seconds; }

private:
    double visualScale_ = 1.0;
    double time_ = 0.0;
    TClock startClock_ = 0;
    bool isClockStarted_ = false;
};

} // namespace zek
