// Opacity, draw opacity, the disabled state, hiding and redraw requests of the
// placement layer.
#include <cfloat>
#include <cmath>

#include "CViewBasePlacement.h"
#include "ViewNames.h"

#define SourcePath "UI/CViewBasePlacement"

namespace zek {

namespace {

// Within 0..1; NaN gives 0.
double clampUnit(double v) {
    // The test is negated on purpose: each comparison with NaN is false, so NaN lands in this
    // branch, which a plain v < 0.0 would let through. Thus -0.2 and NaN give 0, and 1.7 gives 1.
    if (!(v >= 0.0)) return 0.0;
    return v > 1.0 ? 1.0 : v;
}

} // namespace

// --- Disabled state ---

bool CViewBasePlacement::getIsDisabled() const {
    // A view counts as disabled when it or an ancestor is. The answer is worked out on each call
    // by walking up to the root, whose parentView is null, so no copy has to be kept in step.
    for (CViewBasePlacement const* v = this; v; v = v->parentView)
        if (v->isDisabled) return true;
    return false;
}

long CViewBasePlacement::setIsDisabled(bool value) {
    // Only the view's own flag is compared. Setting it below a disabled ancestor therefore still
    // goes through the steps that follow.
    if (value == isDisabled) return 0;
    isDisabled = value;
    // The flag is stored first, so handlers of this event already see the new value. In the
    // control event layer it unsets the hover state, which happens on enabling as well as on
    // disabling.
    if (long err = runEvent(CString(names::EventMouseExit)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Descendants inherit the disabled state through getIsDisabled, so the whole subtree has to be
    // drawn again, not just this view.
    redrawAll();
    redrawAllChilds();
    if (long err = updateCumulativeDisabledState()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CViewBasePlacement::updateCumulativeDisabledState() {
    // Nothing is stored at this level; the call is just handed down. A child that is not a view is
    // skipped together with everything below it.
    for (CObject* child : getChilds())
        if (auto* view = dynamic_cast<CViewBasePlacement*>(child))
            if (long err = view->updateCumulativeDisabledState())
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CViewBasePlacement::attrIsDisabled(CAttribute& value) {
    if (long err = setIsDisabled(value.getBool(false))) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Opacities ---

void CViewBasePlacement::setOpacity(double value) {
    setOwnOpacity(value, &CViewBasePlacement::opacity, &CViewBasePlacement::cumulativeOpacity);
}

void CViewBasePlacement::setDrawOpacity(double value) {
    setOwnOpacity(value, &CViewBasePlacement::drawOpacity, &CViewBasePlacement::cumulativeDrawOpacity);
}

void CViewBasePlacement::updateCumulativeOpacity() {
    updateCumulative(&CViewBasePlacement::opacity, &CViewBasePlacement::cumulativeOpacity);
}

void CViewBasePlacement::updateCumulativeDrawOpacity() {
    updateCumulative(&CViewBasePlacement::drawOpacity, &CViewBasePlacement::cumulativeDrawOpacity);
}

void CViewBasePlacement::setOwnOpacity(double value, OpacityField own, OpacityField cumulative) {
    // The two member pointers choose between opacity and draw opacity, so both share this code. A
    // change no larger than DBL_EPSILON is ignored and causes no redraw.
    if (std::fabs(value - this->*own) <= DBL_EPSILON) return;
    // The own value must be stored before the update, because updateCumulative reads it as the
    // first factor.
    this->*own = value;
    updateCumulative(own, cumulative);
    redrawAll();
}

void CViewBasePlacement::updateCumulative(OpacityField own, OpacityField cumulative) {
    // The product is rebuilt from the own values up to the root and does not rely on the parent's
    // cumulative value. With 0.5 here, 0.8 in the parent and 1.0 in the root it becomes 0.4.
    double product = 1.0;
    for (CViewBasePlacement const* v = this; v; v = v->parentView)
        product *= v->*own;
    const double old = this->*cumulative;
    this->*cumulative = product;
    // A subtree whose product stays is not visited.
    if (std::fabs(product - old) <= DBL_EPSILON) return;
    forEachChildView([&](CViewBasePlacement* child) { child->updateCumulative(own, cumulative); });
}

long CViewBasePlacement::attrOpacity(CAttribute& value) {
    CString const& text = value.getString();
    // "50%" and 0.5 both give 0.5, and "150%" is cut to 1. Text that is no number falls back to 0
    // here, but to 1 for the draw opacity, which does not accept percentages.
    setOpacity(clampUnit(isPercent(text) ? convertStringToPercents(text) : readNumber(value, 0.0)));
    return 0;
}

long CViewBasePlacement::attrDrawOpacity(CAttribute& value) {
    setDrawOpacity(clampUnit(readNumber(value, 1.0)));
    return 0;
}

// --- Hiding ---

long CViewBasePlacement::attrIsHidden(CAttribute& value) {
    const bool isHidden = value.getBool(false);
    // One value says hidden and the other visible, so being different means the area is already in
    // the requested state.
    if (isHidden != viewArea->getIsVisible()) return 0;
    // The snapshot is cleared before the visibility changes, over the area the view occupies as a
    // whole. Dynamic views skip this step.
    if (isHidden && !isDynamic)
        if (CSectorMap* map = rootView->getSectorMap()) map->clearSnapshot(viewArea->getTotalArea(), this);
    viewArea->setVisibility(!isHidden);
    // With a weak hide the area's visibility has changed by now, but handleVisibilityUpdate is
    // left out.
    if (getBoolAttribute(names::AttrIsWeakHide)) return 0;
    if (long err = handleVisibilityUpdate()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CViewBasePlacement::attrIsVisible(CAttribute& value) {
    // Visibility has no state of its own: the inverted value is written to the is-hidden
    // attribute, so that the two names cannot disagree.
    const int isHidden = value.getBool(false) ? 0 : 1;
    if (long err = setAttributePlain(CString(names::AttrIsHidden), isHidden, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Redraw requests ---

void CViewBasePlacement::redrawAll() {
    prepareDrawFrame = 0;
    isRedrawAllPending = true;
    viewArea->queueRedraw();
}

void CViewBasePlacement::redrawArea(CRectangle const& rect) {
    if (rect.isDegenerate()) return;
    if (!redrawRects.isEmpty() && isRedrawAllPending) return;
    prepareDrawFrame = 0;
    // Callers pass a rectangle relative to the draw origin, and the list holds it shifted by that
    // origin. With an origin of 10, 20 a rectangle at 5, 5 is stored at 15, 25; its size is
    // unchanged.
    redrawRects.add(
        CRectangle(rect.x + getDrawOriginX(), rect.y + getDrawOriginY(), rect.width, rect.height));
    viewArea->queueRedraw();
}

void CViewBasePlacement::redrawAllChilds() {
    // redrawAll marks a single view, so the recursion is what carries the request through the
    // whole subtree. The view it starts from is not marked here.
    forEachChildView([](CViewBasePlacement* child) {
        child->redrawAll();
        child->redrawAllChilds();
    });
}

void CViewBasePlacement::clearRedrawRequests() {
    isRedrawAllPending = false;
    redrawRects.clear();
}

long CViewBasePlacement::updateDelayedOperations() {
    if (long err = viewArea->updateDelayedOperations()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek
