// Window geometry: placement by "window-alignment", the upward flip of drop-downs,
// bounds given to the native window, confinement to the work area, the actual
// origin and the stored position ("winpos-" items). Screen coordinates throughout:
// points, origin at the top-left corner of the main screen, y downwards.
#include <algorithm>
#include <cmath>

#include "CAppData.h"
#include "CErrorCode.h"
#include "CSectorMap.h"
#include "CView.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "PixelMath.h"
#include "ViewNames.h"
#include "WindowNames.h"

namespace zek {

namespace {

// Tolerance for comparing coordinates. From 2 upwards neighbouring doubles lie further apart than
// this, so the tests that use it amount to "not equal" for ordinary screen positions.
constexpr double Epsilon = 2.220446049250313e-16;

CRectangle toRectangle(platform::Rect const& r) {
    return CRectangle(r.x, r.y, r.width, r.height);
}

} // namespace

bool CWindowRenderer::getIsBlocked() const {
    return getBoolAttribute(names::AttrIsBlocked);
}

// False also when either window has no native window, so false does not prove that this one is on
// top.
bool CWindowRenderer::isBelowWindow(CWindowRenderer const& other) const {
    if (!nativeWindow_ || !other.nativeWindow_) return false;
    return nativeWindow_->isBelow(*other.nativeWindow_);
}

void CWindowRenderer::setNativeKeyFocus(bool isTaken) {
    if (nativeWindow_) nativeWindow_->setKeyFocus(isTaken);
}

// The unapplied attributes do not run the "x"/"y" handler, which would otherwise copy them into
// originX_ and originY_, so the members are written here. Fractions are kept, whereas attrOrigin
// rounds.
long CWindowRenderer::setOriginAttributes(double x, double y) {
    originX_ = x;
    originY_ = y;
    if (long err = setAttribute(names::AttrX, x, false)) return passError(err);
    if (long err = setAttribute(names::AttrY, y, false)) return passError(err);
    return 0;
}

// Reads the native frame back, so that moves made outside the renderer become known. Without a
// native window the last known members stay and, unless isActualOnly, are published again.
long CWindowRenderer::updateWindowOrigin(bool isActualOnly) {
    if (nativeWindow_) {
        const platform::Rect frame = nativeWindow_->getFrame();
        actualX_ = frame.x;
        actualY_ = frame.y;
        // Taking the real place as the origin keeps the next updateWindowBoundsReal from throwing
        // the window back to an older one.
        if (!isActualOnly) {
            originX_ = actualX_;
            originY_ = actualY_;
        }
    }
    if (isActualOnly) return 0;
    if (long err = setAttribute(names::AttrActualX, actualX_, false)) return passError(err);
    if (long err = setAttribute(names::AttrActualY, actualY_, false)) return passError(err);
    if (long err = setAttribute(names::AttrX, originX_, false)) return passError(err);
    if (long err = setAttribute(names::AttrY, originY_, false)) return passError(err);
    return 0;
}

// Errors end here: they are logged and their code is freed, and the caller gets the last known
// origin.
CPoint CWindowRenderer::getWindowActualOrigin() {
    if (long err = updateWindowOrigin(true)) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
    return CPoint(actualX_, actualY_);
}

// Both outputs are left untouched when it returns false. With a native window desktop is filled in
// every case, at worst from the main screen.
bool CWindowRenderer::getWindowAndDesktopRect(CRectangle& desktop, CRectangle& window) const {
    if (!nativeWindow_) return false;
    window = toRectangle(nativeWindow_->getFrame());
    // The screen of a window is the one that holds its centre, else its corner.
    const CPoint centre(window.x + window.width / 2, window.y + window.height / 2);
    // A window at x 1900, 100 wide, on a screen ending at 1920 has its centre at 1950 and so
    // counts for the screen to the right; its corner decides only if no screen holds the centre.
    if (!getDesktopRectAt(centre, desktop) && !getDesktopRectAt(CPoint(window.x, window.y), desktop))
        getPrimaryDesktopRect(desktop);
    return true;
}

// The point is tested against the full bounds but the work area is returned, so a point outside
// the work area still finds its screen.
bool CWindowRenderer::getDesktopRectAt(CPoint const& point, CRectangle& desktop) {
    platform::WindowSystem* system = platform::WindowSystem::current();
    if (!system) return false;
    for (int i = 0, n = system->getScreenCount(); i < n; ++i) {
        const platform::Screen screen = system->getScreen(i);
        platform::Rect const& b = screen.bounds;
        // The right and bottom edges are exclusive: between two screens that meet at x 1920, a
        // point at 1920 belongs to the right one only.
        if (point.x >= b.x && point.y >= b.y && point.x < b.x + b.width && point.y < b.y + b.height) {
            desktop = toRectangle(screen.workArea);
            return true;
        }
    }
    return false;
}

// Screen 0 is taken as the main one. Without a window system the result is a default rectangle.
void CWindowRenderer::getPrimaryDesktopRect(CRectangle& desktop) {
    platform::WindowSystem* system = platform::WindowSystem::current();
    desktop = system ? toRectangle(system->getScreen(0).workArea) : CRectangle();
}

// Reads both coordinates whichever one changed, so a caller can set the first unapplied and let
// the second move the window once.
long CWindowRenderer::attrOrigin(CAttribute&) {
    originX_ = roundToInt(getDoubleAttribute(names::AttrX));
    originY_ = roundToInt(getDoubleAttribute(names::AttrY));
    return passError(updateWindowBounds(true));
}

// Does nothing until the children are initialised and the window is at least 1 x 1. The bounds are
// only marked pending unless isApplyNow, which lets a caller draw before the native window
// changes.
long CWindowRenderer::updateWindowBounds(bool isApplyNow) {
    double w = 0.0, h = 0.0;
    getWindowSize(w, h);
    if (getState() < StateChildsDone || w < 1.0 || h < 1.0) return 0;
    if (long err = sectorMap_->resize(rootView_, w, h)) return passError(err);
    // The sector map must follow the size of an embedded window too, but placement stops here for
    // it: no alignment and no pending bounds.
    if (isPlacedInHostView_) return 0;
    if (long err = updateWindowAlignmentVertical()) return passError(err);
    if (rootView_->getBoolAttribute(names::AttrIsWindowAlignmentAuto))
        if (long err = updateWindowAlignment()) return passError(err);
    isBoundsPending_ = true;
    if (isApplyNow) return passError(updateWindowBoundsReal());
    return 0;
}

long CWindowRenderer::updateWindowBoundsReal() {
    if (!isBoundsPending_) return 0;
    // Cleared before the window is checked, so without a native window the request is dropped
    // rather than kept for later.
    isBoundsPending_ = false;
    double w = 0.0, h = 0.0;
    getWindowSize(w, h);
    if (!nativeWindow_) return 0;
    platform::Rect frame{originX_, originY_, double(roundToInt(w)), double(roundToInt(h))};
    nativeWindow_->setFrame(frame);
    // If the window system settles on another width than asked, the frame is requested once more,
    // one point narrower: 300 asked and 301 given leads to a request for 299. That second result
    // is not checked.
    if (!isPlacedInHostView_ && std::fabs(nativeWindow_->getFrame().width - frame.width) > Epsilon) {
        frame.width -= 1.0;
        nativeWindow_->setFrame(frame);
    }
    return 0;
}

long CWindowRenderer::onUpdateWindowBounds(CAttributeMap& args) {
    if (long err = updateWindowBounds(false)) return passError(err);
    auto* node = args.findNode(CString(names::ArgIsWinSize));
    // A missing argument counts as false: the bounds then stay pending for a later
    // updateWindowBoundsReal.
    if (!node || !node->value.getBool()) return 0;
    // Set again because updateWindowBounds returns without marking anything for an embedded
    // window.
    isBoundsPending_ = true;
    // Drawing comes before the new frame is applied, so the sectors already hold the content for
    // the new size when the native window takes it.
    if (nativeWindow_)
        if (long err = render()) return passError(err);
    if (long err = updateWindowBoundsReal()) return passError(err);
    return passError(constrainWindowToScreen());
}

long CWindowRenderer::constrainWindowToScreen() {
    CRectangle desktop, window;
    if (isPlacedInHostView_ || !getWindowAndDesktopRect(desktop, window)) return 0;
    // The minimum is taken first and the maximum last, so the left and top edges win when the
    // window is too large. In a work area from 0 to 1920, a window 300 wide at 1800 moves to 1620;
    // one 2000 wide would get -80 and ends at 0.
    const double x = std::max(desktop.x, std::min(window.x, desktop.x + desktop.width - window.width));
    const double y = std::max(desktop.y, std::min(window.y, desktop.y + desktop.height - window.height));
    const bool isX = std::fabs(x - window.x) > Epsilon, isY = std::fabs(y - window.y) > Epsilon;
    // The handler of "x"/"y" runs once and moves the window.
    if (isX && isY) {
        if (long err = setAttribute(names::AttrX, x, false)) return passError(err);
        return passError(setAttribute(names::AttrY, y, true));
    }
    if (isX) return passError(setAttribute(names::AttrX, x, true));
    if (isY) return passError(setAttribute(names::AttrY, y, true));
    return 0;
}

long CWindowRenderer::onConstrainWindow() {
    return passError(constrainWindowToScreen());
}

long CWindowRenderer::onUpdateWindowOrigin() {
    return passError(updateWindowOrigin(false));
}

// Leaves the requested origin and the attributes alone, so a tick never triggers a move.
long CWindowRenderer::onUpdateActualPosTimer() {
    return passError(updateWindowOrigin(true));
}

// Computes the place afresh from the anchor on each call, so repeated calls do not add up. Some
// alignments need the opener; if it is not found, the window stays at the anchor.
long CWindowRenderer::updateWindowAlignment() {
    double w = 0.0, h = 0.0;
    getWindowSize(w, h);
    if (w < 1.0 || h < 1.0) return 0;
    const CString alignment(rootView_->getStringAttribute(names::AttrWindowAlignment));
    auto is = [&alignment](char const* value) { return alignment == CString(value); };
    // An unknown or empty alignment is an error rather than a default, and it is raised before any
    // member changes.
    if (!is(names::PlacementBottom) && !is(names::AlignBottomCenter) && !is(names::AlignBottomLocalCenter) &&
        !is(names::AlignCenter) && !is(names::AlignCenterOverlay) && !is(names::PlacementLeft) &&
        !is(names::PlacementRight) && !is(names::AlignCursor))
        return ZEK_ERROR(0, "UI/CWindowRenderer", getFullName(),
                         "@zekstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'", alignment);
    double x = anchorX_, y = anchorY_;
    // The members take the anchor before anything else because updateWindowAlignmentVertical tests
    // originY_ and must not see the place of an earlier call.
    originX_ = x;
    originY_ = y;
    // Places the window just right of and below the registry's last pointer position, or at 5, 3
    // without a registry. It returns early, so neither the upward flip nor the centring of a main
    // window applies.
    if (is(names::AlignCursor)) {
        CWindowSharedData* shared = sharedData_.get();
        const CHIDInfo* hid = shared ? &shared->getHIDInfo() : nullptr;
        return setOriginAttributes(hid ? hid->x + 5.0 : 5.0, hid ? hid->y + 3.0 : 3.0);
    }
    if (!is(names::PlacementBottom)) {
        auto* opener = dynamic_cast<CView*>(findObjectInternal(rootView_->getStringAttribute(names::AttrOpener)));
        CView* openerRoot = opener ? opener->getRootCView() : nullptr;
        if (opener && openerRoot) {
            const CRectangle v = opener->getViewArea()->getClipArea();
            const CRectangle r = openerRoot->getViewArea()->getClipArea();
            const CRectangle sz = rootView_->getViewArea()->getClipArea();
            if (is(names::AlignBottomCenter)) {
                // Taking off v.x leads from the opener back to its window's left edge. With anchor
                // 340, v.x 40, a root 800 wide and this window 200 wide: 340 - 40 + 400 - 100 =
                // 600.
                x = x - v.x + r.width / 2 - sz.width / 2;
            } else if (is(names::AlignBottomLocalCenter)) {
                x = x + v.width / 2 - sz.width / 2;
            } else if (is(names::AlignCenter)) {
                x = x - v.x + r.width / 2 - sz.width / 2;
                // Vertically the opener's height comes off as well, as the anchor is treated as
                // its bottom edge: anchor 230, v.y 100, height 30, root 600 and own height 200
                // give 230 - 130 + 300 - 100 = 300.
                y = y - v.y - v.height + r.height / 2 - sz.height / 2;
            } else if (is(names::AlignCenterOverlay)) {
                x = x + v.width / 2 - sz.width / 2;
                y = y + v.height / 2 - sz.height / 2;
            } else if (is(names::PlacementLeft)) {
                // The right edge touches the left edge of the opener's window, and the tops line
                // up.
                x = x - v.x - sz.width;
                y = y - v.y - v.height;
            } else if (is(names::PlacementRight)) {
                x = x - v.x + r.width;
                y = y - v.y - v.height;
            }
            if (long err = setOriginAttributes(x, y)) return err;
        }
    }
    if (long err = updateWindowAlignmentVertical()) return passError(err);
    // Replaces whatever was computed above. The size is rounded as in updateWindowBoundsReal, so
    // the centring matches the real frame: 800 wide in a work area of 1920 from 0 gives x 560.
    if (isMainWindow_ && !isPlacedInHostView_) {
        CRectangle d;
        getPrimaryDesktopRect(d);
        return setOriginAttributes(d.x + (d.width - roundToInt(w)) / 2, d.y + (d.height - roundToInt(h)) / 2);
    }
    return 0;
}

long CWindowRenderer::updateWindowAlignmentVertical() {
    // A drop-down opens upward where it does not fit below. An on-screen keyboard opens
    // below its field, and above it only where the screen's edge would push it up over
    // the field it types into.
    if (!isPopupWindow_ && !isHelperWindow_) return 0;
    // This step changes only the vertical place and never moves a flipped window down again;
    // updateWindowAlignment does that by starting from the anchor.
    const CString alignment(rootView_->getStringAttribute(names::AttrWindowAlignment));
    if (alignment != CString(names::PlacementBottom) && alignment != CString(names::AlignBottomLocalCenter)) return 0;
    double w = 0.0, h = 0.0;
    getWindowSize(w, h);
    if (w < 1.0 || h < 1.0) return 0;
    auto* opener = dynamic_cast<CView*>(findObjectInternal(rootView_->getStringAttribute(names::AttrOpener)));
    CView* openerRoot = opener ? opener->getRootCView() : nullptr;
    CWindowRenderer* openerWindow = openerRoot ? findViewWindow(opener) : nullptr;
    CRectangle desktop, window;
    if (!openerWindow || !openerWindow->getWindowAndDesktopRect(desktop, window)) return 0;
    const CRectangle v = opener->getViewArea()->getClipArea();
    const CRectangle r = openerRoot->getViewArea()->getClipArea();
    const bool isManual = rootView_->getBoolAttribute(names::AttrIsManualCoords);
    // Puts the window's bottom edge on the anchor for manual coordinates, otherwise on the
    // opener's top: window top 100, v.y 400 and h 250 give 250, ending at 500.
    const double upward = isManual ? anchorY_ - h : window.y + v.y - h;
    bool isUp = false;
    if (isPopupWindow_) {
        const double limit = desktop.y + desktop.height - 50.0;
        // Without manual coordinates either reason is enough: an opener centred at 410 in a root
        // 600 high flips the popup even with room below. With a work area ending at 1040 the limit
        // is 990, so an origin of 800 and h 250 flip it too.
        isUp = isManual ? anchorY_ + h > limit : v.y + v.height / 2 > r.height / 2 || originY_ + h > limit;
        // Without 50 points to spare at the top the popup stays below, even if it does not fit
        // there.
        isUp = isUp && upward >= desktop.y + 50.0;
    } else {
        const double bottom = desktop.y + desktop.height;
        // The middle test asks whether pushing the window up to the screen's edge would cover the
        // opener. With bottom 1040, h 300 and origin 800 it would be pushed to 740; an opener from
        // 760 to 790 would be covered, so it opens at 460 instead.
        isUp = originY_ + h > bottom && bottom - h < window.y + v.y + v.height && upward >= desktop.y;
    }
    if (!isUp) return 0;
    originY_ = upward;
    return passError(setAttribute(names::AttrY, upward, false));
}

// --- Stored position ---

CString CWindowRenderer::getWindowPositionItemName() const {
    CString name(names::ItemWindowPositionPrefix);
    // The parent's ID is part of the name, so one window keeps a separate position under each
    // parent. Storing and restoring must both use this name to meet at the same item.
    if (CWindowRenderer* parent = getParentWindow()) {
        name += parent->getRootView()->getStringAttribute(names::AttrWindowPositionId);
        name += "-";
    }
    name += rootView_->getStringAttribute(names::AttrWindowPositionId);
    return name;
}

namespace {

CAppData& positionStore(bool isGlobal) {
    return isGlobal ? static_cast<CAppData&>(AppDataGlobal) : static_cast<CAppData&>(AppDataLocal);
}

} // namespace

// Saves an offset from the parent's real origin, or the screen position without a parent. Dividing
// by the visual scale makes it independent of zoom: 300 points at scale 1.5 are stored as 200 and
// restored at scale 2 as 400.
void CWindowRenderer::storeWindowPosition() {
    if (!isPositionStored_ || !isMouseSeen_ || !rootView_) return;
    const CPoint own = getWindowActualOrigin();
    CWindowRenderer* parent = getParentWindow();
    const CPoint reference = parent ? parent->getWindowActualOrigin() : CPoint();
    const double s = rootView_->getViewArea()->getVisualScale();
    CString value = CString::ftos((own.x - reference.x) / s, 0);
    value += " ";
    value += CString::ftos((own.y - reference.y) / s, 0);
    positionStore(isPositionStoredGlobally_).setString(getWindowPositionItemName(), value, this);
}

long CWindowRenderer::restoreWindowPosition() {
    if (!isPositionStored_ || !rootView_->getBoolAttribute(names::AttrIsWindowPositionStoringEnabled)) return 0;
    CWindowRenderer* parent = getParentWindow();
    // A parent without an ID is only logged and the position skipped, while a missing ID of the
    // window's own is an error below.
    if (parent && parent->getRootView()->getStringAttribute(names::AttrWindowPositionId).isEmpty()) {
        writeToLogNamed(CString("Parent window position ID is empty."));
        return 0;
    }
    if (rootView_->getStringAttribute(names::AttrWindowPositionId).isEmpty())
        return ZEK_ERROR(0, "UI/CWindowRenderer", getFullName(),
                         "@zekstr_CWindowRenderer_restoreWindowPosition_NoWinPosId Window position ID is empty.");
    const CString text = positionStore(isPositionStoredGlobally_).getString(getWindowPositionItemName(), CString());
    if (text.isEmpty()) return 0;
    CStringList pieces;
    text.split(pieces, ' ', true, true);
    // Anything but exactly two pieces is ignored, and the window keeps the place it already has.
    if (pieces.getCount() != 2) return 0;
    const double s = rootView_->getViewArea()->getVisualScale();
    const double dx = pieces[0].getInt(0) * s, dy = pieces[1].getInt(0) * s;
    const CPoint reference = parent ? parent->getWindowActualOrigin() : CPoint();
    const CPoint p(reference.x + dx, reference.y + dy);
    CRectangle desktop;
    // With a parent, its screen is decisive even if the stored offset points to another one. If no
    // screen holds the tested point, for example after a monitor was removed, nothing is restored.
    if (!getDesktopRectAt(parent ? reference : p, desktop)) return 0;
    double w = 0.0, h = 0.0;
    getWindowSize(w, h);
    // Clamped as in constrainWindowToScreen, but with the root view's size, so no native window is
    // needed yet.
    const double x = std::max(desktop.x, std::min(p.x, desktop.x + desktop.width - w));
    const double y = std::max(desktop.y, std::min(p.y, desktop.y + desktop.height - h));
    // Only the second attribute is applied, so the handler runs once and finds both new values;
    // applying the first as well would move the window through a half-updated place.
    long err = setAttribute(names::AttrX, x, false);
    if (!err) err = setAttribute(names::AttrY, y, true);
    return passError(err);
}

} // namespace zek
