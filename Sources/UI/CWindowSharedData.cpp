#include "CWindowSharedData.h"

#include <cmath>

#include "ViewNames.h"

namespace zek {

CObject* CWindowSharedData::create() {
    return new CWindowSharedData;
}

long CWindowSharedData::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    const double scale = getRoot()->getDoubleAttribute(names::AttrVisualScale);
    visualScale_ = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
    return 0;
}

void CWindowSharedData::updateTime() {
    if (!isClockStarted_) {
        startClock_ = getCurrentClock();
        isClockStarted_ = true;
    }
    time_ = CSystem::getClockDiffSec(startClock_);
}

} // namespace zek
