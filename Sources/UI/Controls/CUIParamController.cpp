/*
 * Turns drags, wheel steps and scale or reset commands into new automation values for the elements
 * of one parameter. A drag runs through startDrag(), move() and finish(): the first records the
 * start values, the second computes from them, the last closes the change and clears the drag's
 * state. While a throttle timer exists, drag values wait in pendingValues_ and onUpdateTimer()
 * writes them; without one they are written at once. A drag opens its change on the parameter at
 * the first write, and isChangeOpen_ records whether this controller has to close it.
 */
#include "CUIParamController.h"

#include <cfloat>
#include <cmath>

#include "CControlSurfaceExtern.h"
#include "CDragModifier.h"
#include "CHandlerForward.h"
#include "CParamBridge.h"
#include "CSystem.h"
#include "CUIParam.h"
#include "ControlNames.h"

#define SourcePath "UI/Controls/CUIParamController"

namespace zek {

CObject* CUIParamController::create() {
    return new CUIParamController;
}

CUIParamController::~CUIParamController() {
    // The view can go away in mid-drag, before finish() has run.
    dragInfo_.stop();
}

// The handler table takes plain functions, so these static ones cast the object back and call the
// member. static_cast checks nothing: register them for objects of this class only.
long CUIParamController::_attrUpdateFPS(CObject* o, CAttribute& v) {
    return ZEK_FORWARD(static_cast<CUIParamController*>(o)->attrUpdateFPS(v), SourcePath);
}
long CUIParamController::_onAdvanceScale(CObject* o, CAttributeMap& a) {
    return ZEK_FORWARD(static_cast<CUIParamController*>(o)->onAdvanceScale(a), SourcePath);
}
long CUIParamController::_onAdvanceShift(CObject* o, CAttributeMap& a) {
    return ZEK_FORWARD(static_cast<CUIParamController*>(o)->onAdvanceShift(a), SourcePath);
}
long CUIParamController::_onFinishScale(CObject* o) {
    return ZEK_FORWARD(static_cast<CUIParamController*>(o)->onFinishScale(), SourcePath);
}
long CUIParamController::_onFinishShift(CObject* o) {
    return ZEK_FORWARD(static_cast<CUIParamController*>(o)->onFinishShift(), SourcePath);
}
long CUIParamController::_onScale(CObject* o, CAttributeMap& a) {
    return ZEK_FORWARD(static_cast<CUIParamController*>(o)->onScale(a), SourcePath);
}
long CUIParamController::_onStartScale(CObject* o, CAttributeMap& a) {
    return ZEK_FORWARD(static_cast<CUIParamController*>(o)->onStartScale(a), SourcePath);
}
long CUIParamController::_onStartShift(CObject* o, CAttributeMap& a) {
    return ZEK_FORWARD(static_cast<CUIParamController*>(o)->onStartShift(a), SourcePath);
}
long CUIParamController::_onUpdateTimer(CObject* o) {
    return ZEK_FORWARD(static_cast<CUIParamController*>(o)->onUpdateTimer(), SourcePath);
}

void CUIParamController::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr(CString(names::AttrUpdateFPS), &_attrUpdateFPS);
    handlers.regEvent(CString(names::EventStartShift), &_onStartShift);
    handlers.regEvent(CString(names::EventAdvanceShift), &_onAdvanceShift);
    handlers.regEvent(CString(names::EventFinishShift), &_onFinishShift);
    handlers.regEvent(CString(names::EventStartScale), &_onStartScale);
    handlers.regEvent(CString(names::EventAdvanceScale), &_onAdvanceScale);
    handlers.regEvent(CString(names::EventFinishScale), &_onFinishScale);
    // The same name is the event here and the key of the factor argument in onScale().
    handlers.regEvent(CString(names::AttrScale), &_onScale);
    handlers.regEvent(CString(names::EventUpdateTimer), &_onUpdateTimer);
}

long CUIParamController::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // These settings are copied once. Of the attributes used here, only the update rate has a
    // handler that follows later changes.
    isAxisZero_ = getBoolAttribute(CString(names::AttrIsAxisZero));
    isLimitsEnabled_ = getBoolAttribute(CString(names::AttrIsParamMinMaxEnabled));
    isResetToFirstDefault_ = getBoolAttribute(CString(names::AttrUseFirstElementReset));
    isVertical_ = getBoolAttribute(CString(names::AttrIsVertical));
    sensitivity_ = getDoubleAttribute(CString(names::AttrSensitivity));
    forcedMaster_.bindByAttr(this, CString(names::AttrForcedMasterController), CString(), nullptr);
    globalSettings_.bindRequired(this, CString(names::PathGlobalSettings), CString(), nullptr, CString());
    return 0;
}

// --- Lookups ---

template <class T> bool CUIParamController::lookUp(T*& out, char const* attr) {
    // True means found by this very call, so the caller's setup for a new object runs once. A
    // failed lookup leaves the pointer null and is tried again on the next call.
    if (out) return false;
    cptr<T*> found;
    if (long err = findObjectByAttr(found, CString(attr), false)) {
        CSystem::printErrorCodeInfo(err);
        return false;
    }
    out = found.get();
    return out != nullptr;
}

void CUIParamController::updateUIParams() {
    if (lookUp(controlSurface_, names::AttrControlSurface)) {
        // The surface's rate rules the throttle.
        if (long err = setFPS(controlSurface_->getStringAttribute(CString(names::AttrUpdateFPS)).getInt(0)))
            CSystem::printErrorCodeInfo(err);
    }
    // The parameter can still be null after this, so the gesture methods test uiParam_ right after
    // calling updateUIParams().
    lookUp(dragModifier_, names::AttrDragModifier);
    if (lookUp(uiParam_, names::AttrUIParam)) isPairElement_ = uiParam_->getElementSize() == 2;
    lookUp(countParam_, names::NameUIParamCount);
}

// --- Values ---

double CUIParamController::getParamAutomation(int element) {
    if (!uiParam_) return 0.0;
    return uiParam_->getAutomationValue(element, -1)[valueIndex()];
}

double CUIParamController::getParamReal(int element) {
    if (!uiParam_) return 0.0;
    return uiParam_->getRealValue(element, -1)[valueIndex()];
}

void CUIParamController::setParamAutomation(int element, double value) {
    if (!uiParam_) return;
    // Reads all values of the element and replaces one, so that the other half of a pair keeps its
    // value. The caller has to open the change first.
    CSubDouble values = uiParam_->getAutomationValue(element, -1);
    values[valueIndex()] = value;
    uiParam_->setAutomationValue(element, values, -1);
}

int CUIParamController::getUIElementCount() {
    // The count parameter wins over the parameter's own count. Rounding matters, as a plain cast
    // would turn 7.9999 into 7.
    if (countParam_) return (int)std::lround(double(countParam_->getRealValue(0, -1)));
    return uiParam_ ? uiParam_->getElementCount(-1) : 0;
}

bool CUIParamController::isDiscrete() const {
    CParamBridge* bridge = uiParam_ ? uiParam_->getBridge() : nullptr;
    return bridge && bridge->isDiscrete(valueIndex());
}

double CUIParamController::roundDiscrete(double automation) const {
    // Call only when isDiscrete() is true, which also proves that the parameter and its bridge
    // exist. With a linear range of 0 to 4, 0.6 is real 2.4, rounds to 2 and comes back as 0.5.
    CParamBridge* bridge = uiParam_->getBridge();
    const int k = valueIndex();
    return bridge->convertRealToAutomationValue(std::round(bridge->convertAutomationToRealValue(automation, k)), k);
}

// Returns the signed distance to the next real unit. With a linear range of 1 to 5, 0.5 is real 3;
// one up is 4, or 0.75, so the step is 0.25. The target can lie outside the range, and shift()
// clamps the sum.
double CUIParamController::discreteStep(double automation, bool up) const {
    // The converters map real values onto the range from its minimum: the automation
    // value of a real 1 is a position, not a step, unless the range starts at 0.
    CParamBridge* bridge = uiParam_->getBridge();
    const int k = valueIndex();
    const double real = bridge->convertAutomationToRealValue(automation, k) + (up ? 1.0 : -1.0);
    return bridge->convertRealToAutomationValue(real, k) - automation;
}

double CUIParamController::calcAxis(bool ignoreZeroAxis) {
    // The zero axis is the automation position of the text "0" as the bridge reads it, for example
    // 0.5 in a linear range of -10 to 10.
    if (isAxisZero_ && !ignoreZeroAxis) {
        CParamBridge* bridge = uiParam_ ? uiParam_->getBridge() : nullptr;
        if (!bridge) return 0.5;
        return bridge->convertRealToAutomationValue(bridge->convertStringToRealValue(CString("0"), 0), 0);
    }
    const int n = getUIElementCount();
    if (n <= 0) return 0.5;
    // The bounds start crossed, so the first value within 0 to 1 sets both. The axis is the middle
    // of the extremes, not the mean: 0.2, 0.4 and 0.9 give 0.55.
    double lo = 1.0, hi = 0.0;
    for (int e = 0; e < n; ++e) {
        const double v = getParamAutomation(e);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return 0.5 * (lo + hi);
}

void CUIParamController::startUIParamChange() {
    // Safe to repeat before each write: only the first call of a drag opens the change, and a drag
    // that writes nothing opens none. When the master holds the change, isChangeOpen_ stays false
    // and finish() here leaves the closing to the master.
    if (isChangeOpen_ || !uiParam_) return;
    // A master on the same bridge has the gesture's change open already.
    if (master_ && master_->uiParam_ && master_->uiParam_->getBridge() == uiParam_->getBridge()) return;
    uiParam_->startChange(false, -1, nullptr);
    isChangeOpen_ = true;
}

// --- Drags ---

void CUIParamController::startDrag(EChangeMode mode, int element, int count, CUIParamController* master) {
    updateUIParams();
    if (!uiParam_) return;
    changeMode_ = mode;
    // A -1 in either argument selects all elements.
    if (element == -1 || count == -1) {
        firstElement_ = 0;
        count = getUIElementCount();
    } else {
        firstElement_ = element;
    }
    // move() works from these values and not from the current ones, so rounding and clamping do
    // not add up from one move to the next.
    startValues_.clear();
    for (int i = 0; i < count; ++i)
        startValues_.add(getParamAutomation(firstElement_ + i));
    // Kept for the whole drag, as rounded or clamped writes could shift the middle of the current
    // values.
    axis_ = calcAxis(false);
    // A master passed in goes before the bound one. The cast gives null when the bound object is
    // no controller, and the drag then runs on its own.
    master_ = master ? master : dynamic_cast<CUIParamController*>(forcedMaster_.get());
    // In manual mode the values come from setValueManually(), so the pointer is not captured and
    // move() does nothing.
    isPointerCapture_ = mode != ModeManual;
    if (long err = dragInfo_.start(getParentCView(), master_ ? &master_->dragInfo_ : nullptr, isVertical_,
                                   isPointerCapture_, isPointerCapture_))
        CSystem::printErrorCodeInfo(err);
    isChangeOpen_ = false;
    isDragging_ = true;
    CGlobalSettings* settings = nullptr;
    if (long err = globalSettings_.getChecked(settings)) {
        // Without the settings the drag has no precision and moves nothing.
        freeErrorCode(err);
        dragInfo_.scale = 0.0;
        return;
    }
    // A follower takes its master's sensitivity, so that both use the same factor for the same
    // pointer travel.
    dragInfo_.scale = settings->getDragPrecision() * (master_ ? master_->sensitivity_ : sensitivity_);
}

void CUIParamController::move(bool fine, bool invert, bool autoLimits) {
    if (!isDragging_ || changeMode_ == ModeManual) return;
    updateUIParams();
    if (!uiParam_) return;
    if (dragModifier_) {
        dragInfo_.modifier = dragModifier_;
        dragInfo_.modifierValue = getParamAutomation(firstElement_);
    }
    dragInfo_.update(fine);
    // Only a controller without a master moves the cursor; followers would otherwise wrap it a
    // second time.
    if (isPointerCapture_ && !master_) dragInfo_.wrapAroundCursor();
    auto const& p = dragInfo_.points[0];
    // Signs are set so that a move to the right raises the value when the scale is positive: posX
    // 50 at scale 0.002 gives delta -0.1, which adds 0.1 in shift mode and makes the factor 1.1,
    // shown as 110%.
    const double d = (isVertical_ ? p.posY : -p.posX) * dragInfo_.scale;
    const double delta = invert ? -d : d;
    const double factor = 1.0 - delta;
    const int k = (uiParam_->getElementSize() >= 2 && isVertical_) ? 1 : 0;
    if (changeMode_ == ModeScale && scaleReadout_) {
        const CString title = CString::itos((int)std::lround(factor * 100.0)) + "%";
        if (long err = scaleReadout_->setAttribute(CString(names::AttrTitle), title, true))
            CSystem::printErrorCodeInfo(err);
    }
    for (int i = 0; i < startValues_.getCount(); ++i) {
        const int e = firstElement_ + i;
        double v;
        if (changeMode_ == ModeShift) {
            v = startValues_[i] - delta;
        } else {
            if (controlSurface_ && !controlSurface_->canScalePoint(uiParam_, e)) continue;
            // With axis 0.5, start value 0.7 and factor 1.1 the result is 0.72; a value on the
            // axis stays where it is.
            v = axis_ + (startValues_[i] - axis_) * factor;
        }
        // The margin of 0.0001 keeps small floating-point errors at the ends from counting as
        // leaving the range.
        if (autoLimits && (v < -0.0001 || v > 1.0001)) dragInfo_.setMinMaxAuto();
        if (updateTimer_) {
            // A newer value replaces the one waiting for the same element, so a tick writes only
            // the latest.
            pendingValues_[e] = v;
            continue;
        }
        startUIParamChange();
        if (isDiscrete()) v = roundDiscrete(v);
        // Clamped after rounding, so that rounding cannot carry the value back past a limit.
        if (isLimitsEnabled_) v = std::min(std::max(v, uiParam_->getMinValue(k)), uiParam_->getMaxValue(k));
        setParamAutomation(e, v);
    }
}

void CUIParamController::finish() {
    // Waiting values must go out before the change is closed, because writing them can itself open
    // the change. master_ is cleared last for the same reason: startUIParamChange() consults it
    // during this flush.
    if (updateTimer_)
        if (long err = onUpdateTimer()) CSystem::printErrorCodeInfo(err);
    if (isChangeOpen_) {
        if (uiParam_) uiParam_->finishChange();
        isChangeOpen_ = false;
    }
    if (isDragging_) dragInfo_.stop();
    startValues_.clear();
    isDragging_ = false;
    master_ = nullptr;
}

void CUIParamController::setValueManually(double value) {
    // Needs a drag started in ModeManual. Each element of that drag gets the same value.
    if (!uiParam_ || !isDragging_ || changeMode_ != ModeManual) return;
    for (int i = 0; i < startValues_.getCount(); ++i) {
        const int e = firstElement_ + i;
        if (updateTimer_) {
            pendingValues_[e] = value;
            continue;
        }
        startUIParamChange();
        setParamAutomation(e, value);
    }
}

// --- One-shot changes ---

void CUIParamController::shift(double delta, int element, int count, bool fine) {
    // This method opens and closes a change of its own, so it must not run inside one that a drag
    // holds open. Here -1 is not widened to all elements as in scale() and reset(); the caller
    // passes a real range.
    if (isChangeOpen_) return;
    updateUIParams();
    if (!uiParam_) return;
    const bool discrete = isDiscrete();
    double step = 0.0;
    if (!discrete) {
        CGlobalSettings* settings = nullptr;
        // Without the settings there is no step size. No change is open yet, so returning leaves
        // nothing to undo.
        if (long err = globalSettings_.getChecked(settings)) {
            freeErrorCode(err);
            return;
        }
        step = delta * settings->getMouseWheelPrecision() * (fine ? settings->getShiftKeyPrecision() : 1.0);
    }
    uiParam_->startChange(true, count == 1 ? element : -1, nullptr);
    for (int i = 0; i < count; ++i) {
        const int e = element + i;
        const double current = getParamAutomation(e);
        // For a discrete parameter only the direction of delta counts, not its size: above 0.01
        // goes one real unit up, anything else one down. The step is measured anew for each
        // element.
        const double s = discrete ? discreteStep(current, delta > 0.01) : step;
        const double sum = current + s;
        setParamAutomation(e, sum < 0.0 ? 0.0 : std::min(sum, 1.0));
        // A drag that has not written yet keeps the step.
        const int dragged = e - firstElement_;
        // With firstElement_ 2 and three start values, element 4 maps to index 2. Outside a drag
        // startValues_ is empty and the test fails.
        if (dragged >= 0 && dragged < startValues_.getCount()) startValues_[dragged] += s;
    }
    uiParam_->finishChange();
}

void CUIParamController::scale(double factor, int element, int count) {
    updateUIParams();
    if (!uiParam_) return;
    // Inverting always turns about the middle of the current values.
    const double axis = calcAxis(std::fabs(factor + 1.0) <= DBL_EPSILON);
    if (element == -1 || count == -1) {
        element = 0;
        count = getUIElementCount();
    }
    uiParam_->startChange(false, -1, nullptr);
    for (int e = element; e < element + count; ++e)
        setParamAutomation(e, (getParamAutomation(e) - axis) * factor + axis);
    uiParam_->finishChange();
}

void CUIParamController::reset(int element, int count) {
    updateUIParams();
    if (!uiParam_) return;
    if (element == -1 || count == -1) {
        element = 0;
        count = getUIElementCount();
    }
    // Unlike shift() and scale(), this opens no change around the loop; each element goes through
    // the parameter's own reset().
    for (int e = element; e < element + count; ++e)
        uiParam_->reset(e, true, isResetToFirstDefault_, -1, -1);
}

// --- Throttle ---

void CUIParamController::releaseTimer() {
    if (!updateTimer_) return;
    // Must come before the release, since it needs the timer's name. The member is cleared before
    // release() too, so code run by the release finds no timer here.
    unlistenObject(updateTimer_->getFullName(), CString(names::EventTick));
    CObject* timer = updateTimer_;
    updateTimer_ = nullptr;
    timer->release();
}

long CUIParamController::setFPS(int fps) {
    // A rate below 1 turns the throttle off, and drags then write directly.
    if (fps < 1) {
        releaseTimer();
        return 0;
    }
    if (updateTimer_) {
        // An existing timer keeps its listener and only changes its rate.
        if (long err = updateTimer_->setAttribute(CString(names::AttrFPS), fps, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    CAttributeMap attrs;
    attrs[CString(names::AttrFPS)] = fps;
    CString tag = getStringAttribute(CString(names::AttrTimerTag));
    if (tag.isEmpty()) tag = CString(names::TagUpdateTimer);
    CObject* timer = nullptr;
    if (long err = createChild(timer, tag, CString(names::NameUpdateTimer), false, &attrs, nullptr)) {
        // The timer may have been handed out although createChild() reports an error, so it is
        // released here. updateTimer_ is still null, and drags stay unthrottled.
        if (timer) timer->release();
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    updateTimer_ = timer;
    // The timer's tick arrives at this view as the update event, which registerHandlers() ties to
    // onUpdateTimer().
    listenObject(timer->getFullName(), CString(names::EventTick), CString(names::EventUpdateTimer));
    return 0;
}

long CUIParamController::attrUpdateFPS(CAttribute& value) {
    // Once a control surface is found its rate rules, and the view's own attribute is ignored.
    if (controlSurface_) return 0;
    if (long err = setFPS(value.getString().getInt(0))) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CUIParamController::onUpdateTimer() {
    // Runs on each tick and from finish(). All waiting values go into one change, and with none
    // waiting no change is opened.
    for (auto& pending : pendingValues_) {
        startUIParamChange();
        setParamAutomation(pending.key, pending.value);
    }
    pendingValues_.clear();
    return 0;
}

// --- Events ---

int CUIParamController::elementArg(CAttributeMap& args, char const* name) {
    auto* node = args.findNode(CString(name));
    // A missing argument and one that is no number both give -1, which startDrag() and scale()
    // take as all elements.
    if (!node) return -1;
    bool ok = false;
    const int v = node->value.getString().getInt(0, &ok);
    return ok ? v : -1;
}

long CUIParamController::onStartShift(CAttributeMap& args) {
    startDrag(ModeShift, elementArg(args, names::ArgElement), elementArg(args, names::ArgElementCount), nullptr);
    return 0;
}

long CUIParamController::onAdvanceShift(CAttributeMap& args) {
    move(boolArg(args, names::ArgIsShift), false, false);
    return 0;
}

long CUIParamController::onAdvanceScale(CAttributeMap& args) {
    // Both gestures share one path, as move() tells them apart by the changeMode_ set at the
    // start.
    return onAdvanceShift(args);
}

long CUIParamController::onFinishShift() {
    finish();
    return 0;
}

CObject* CUIParamController::getScaleReadoutParent() const {
    // The readout holds the text, while its parent is what gets shown and hidden.
    return scaleReadout_ ? scaleReadout_->getParent() : nullptr;
}

long CUIParamController::onStartScale(CAttributeMap& args) {
    if (!scaleReadout_) {
        cptr<CObject*> found;
        if (long err = findObjectByAttr(found, CString(names::AttrScaleReadout), false))
            CSystem::printErrorCodeInfo(err);
        else
            scaleReadout_ = found.get();
    }
    // The readout is optional, and the drag starts without it. The title is reset before the
    // parent is shown, so the percentage of the last gesture does not appear.
    if (scaleReadout_) {
        if (long err = scaleReadout_->setAttribute(CString(names::AttrTitle), CString("100%"), true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (CObject* parent = getScaleReadoutParent())
            if (long err = parent->setAttribute(CString(names::AttrIsHidden), CString("false"), true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    startDrag(ModeScale, elementArg(args, names::ArgElement), elementArg(args, names::ArgElementCount), nullptr);
    return 0;
}

long CUIParamController::onFinishScale() {
    // Comes first, so that an error in hiding the readout cannot leave the drag or its change
    // open.
    finish();
    if (CObject* parent = getScaleReadoutParent())
        if (long err = parent->setAttribute(CString(names::AttrIsHidden), CString("true"), true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CUIParamController::onScale(CAttributeMap& args) {
    scale(doubleArg(args, names::AttrScale), elementArg(args, names::ArgElement),
          elementArg(args, names::ArgElementCount));
    return 0;
}

} // namespace zek
