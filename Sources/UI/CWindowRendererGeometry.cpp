// Where a window goes: its actual origin, the screens' work areas, the placement
// by "window-alignment" before it is shown, the upward flip of drop-downs, the
// constraint to its screen and the stored position ("winpos-" items).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CAppData.h"
#include "CErrorCode.h"
#include "CView.h"
#include "CViewArea.h"
#include "CWindowRenderer.h"
#include "PixelMath.h"
#include "WindowNames.h"

namespace zek {

namespace {

// Room a drop-down keeps from the work area's bottom and top edges.
constexpr double DropDownMargin = 50.0;
// Where a "cursor" window opens from the pointer.
constexpr double CursorOffsetX = 5.0;
constexpr double CursorOffsetY = 3.0;

CRectangle toRectangle(platform::Rect const& r) {
    return CRectangle(r.x, r.y, r.width, r.height);
}

bool contains(platform::Rect const& r, CPoint const& p) {
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

double overlap(platform::Rect const& a, platform::Rect const& b) {
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0.0 && h > 0.0 ? w * h : 0.0;
}

bool isChanged(double a, double b) {
    return std::fabs(a - b) > DBL_EPSILON;
}

CView* asCView(CObject* object) {
    return dynamic_cast<CView*>(object);
}

} // namespace

// --- Actual origin and screens ---

long CWindowRenderer::updateWindowOrigin(bool isActualOnly) {
    if (nativeWindow_) {
        const platform::Rect frame = nativeWindow_->getFrame();
        actualX_ = frame.x;
        actualY_ = frame.y;
        if (!isActualOnly) {
            originX_ = actualX_;
            originY_ = actualY_;
        }
    }
    if (isActualOnly) return 0;
    long err = setAttribute(names::AttrActualX, actualX_, false);
    if (!err) err = setAttribute(names::AttrActualY, actualY_, false);
    if (!err) err = setAttribute(names::AttrX, originX_, false);
    if (!err) err = setAttribute(names::AttrY, originY_, false);
    return passError(err);
}

CPoint CWindowRenderer::getWindowActualOrigin() {
    if (long err = updateWindowOrigin(true)) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
    return CPoint(actualX_, actualY_);
}

bool CWindowRenderer::getWindowAndDesktopRect(CRectangle& desktop, CRectangle& window) const {
    platform::WindowSystem* system = platform::WindowSystem::current();
    if (!nativeWindow_ || !system) return false;
    const platform::Rect frame = nativeWindow_->getFrame();
    // The screen that holds most of the window, as window systems assign one.
    int best = 0;
    double bestOverlap = -1.0;
    for (int i = 0; i < system->getScreenCount(); ++i) {
        const double shared = overlap(system->getScreen(i).bounds, frame);
        if (shared > bestOverlap) {
            best = i;
            bestOverlap = shared;
        }
    }
    desktop = toRectangle(system->getScreen(best).workArea);
    window = toRectangle(frame);
    return true;
}

bool CWindowRenderer::getDesktopRectAt(CPoint const& point, CRectangle& desktop) {
    platform::WindowSystem* system = platform::WindowSystem::current();
    if (!system) return false;
    for (int i = 0; i < system->getScreenCount(); ++i) {
        const platform::Screen screen = system->getScreen(i);
        if (contains(screen.bounds, point)) {
            desktop = toRectangle(screen.workArea);
            return true;
        }
    }
    return false;
}

void CWindowRenderer::getPrimaryDesktopRect(CRectangle& desktop) {
    platform::WindowSystem* system = platform::WindowSystem::current();
    desktop = system ? toRectangle(system->getScreen(0).workArea) : CRectangle();
}

// --- Placement ---

long CWindowRenderer::updateWindowAlignment() {
    double w = 0.0, h = 0.0;
    getWindowSize(w, h);
    if (w < 1.0 || h < 1.0) return 0;
    // A window that declares no alignment drops below its opener.
    CString alignment = rootView_->getStringAttribute(names::AttrWindowAlignment);
    if (alignment.isEmpty()) alignment = names::WinAlignBottom;
    static constexpr char const* Known[] = {names::WinAlignBottom,       names::WinAlignBottomCenter,
                                            names::WinAlignBottomLocalCenter, names::WinAlignCenter,
                                            names::WinAlignCenterOverlay, names::WinAlignLeft,
                                            names::WinAlignRight,        names::WinAlignCursor};
    if (std::none_of(std::begin(Known), std::end(Known), [&](char const* k) { return alignment == k; }))
        return ZEK_ERROR(0, "UI/CWindowRenderer", getFullName(),
                         "@zekstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'", alignment);
    originX_ = anchorX_;
    originY_ = anchorY_;
    auto publish = [this]() -> long {
        if (long err = setAttribute(names::AttrX, originX_, false)) return err;
        return setAttribute(names::AttrY, originY_, false);
    };
    if (alignment == names::WinAlignCursor) {
        platform::WindowSystem* system = platform::WindowSystem::current();
        const platform::Point pointer = system ? system->getPointer() : platform::Point{};
        originX_ = pointer.x + CursorOffsetX;
        originY_ = pointer.y + CursorOffsetY;
        return passError(publish());
    }
    if (alignment != names::WinAlignBottom) {
        CView* opener = asCView(findObjectInternal(rootView_->getStringAttribute(names::AttrOpener)));
        CView* openerRoot = opener ? opener->getRootCView() : nullptr;
        if (opener && openerRoot) {
            CRectangle const& v = opener->getViewArea()->getClipArea();
            CRectangle const& r = openerRoot->getViewArea()->getClipArea();
            CRectangle const& sv = rootView_->getViewArea()->getClipArea();
            const double ax = anchorX_, ay = anchorY_;
            if (alignment == names::WinAlignBottomCenter) {
                originX_ = ax - v.x + r.width / 2 - sv.width / 2;
            } else if (alignment == names::WinAlignBottomLocalCenter) {
                originX_ = ax + v.width / 2 - sv.width / 2;
            } else if (alignment == names::WinAlignCenter) {
                originX_ = ax - v.x + r.width / 2 - sv.width / 2;
                originY_ = ay - v.y - v.height + r.height / 2 - sv.height / 2;
            } else if (alignment == names::WinAlignCenterOverlay) {
                originX_ = ax + v.width / 2 - sv.width / 2;
                originY_ = ay + v.height / 2 - sv.height / 2;
            } else if (alignment == names::WinAlignLeft) {
                originX_ = ax - v.x - sv.width;
                originY_ = ay - v.y - v.height;
            } else if (alignment == names::WinAlignRight) {
                originX_ = ax - v.x + r.width;
                originY_ = ay - v.y - v.height;
            }
            if (long err = publish()) return passError(err);
        }
    }
    if (long err = updateWindowAlignmentVertical()) return passError(err);
    if (isMainWindow_ && !isPlacedInHostView_) {
        CRectangle desktop;
        getPrimaryDesktopRect(desktop);
        originX_ = desktop.x + (desktop.width - roundToInt(w)) / 2;
        originY_ = desktop.y + (desktop.height - roundToInt(h)) / 2;
        if (long err = publish()) return passError(err);
    }
    return 0;
}

long CWindowRenderer::updateWindowAlignmentVertical() {
    if (!isPopupWindow_) return 0;
    CString const& alignment = rootView_->getStringAttribute(names::AttrWindowAlignment);
    if (alignment != names::WinAlignBottom && alignment != names::WinAlignBottomLocalCenter) return 0;
    double w = 0.0, h = 0.0;
    getWindowSize(w, h);
    if (w < 1.0 || h < 1.0) return 0;
    CView* opener = asCView(findObjectInternal(rootView_->getStringAttribute(names::AttrOpener)));
    CView* openerRoot = opener ? opener->getRootCView() : nullptr;
    auto* openerWindow =
        openerRoot ? dynamic_cast<CWindowRenderer*>(findObjectInternal(openerRoot->getStringAttribute(names::AttrWindow)))
                   : nullptr;
    CRectangle desktop, window;
    if (!openerWindow || !openerWindow->getWindowAndDesktopRect(desktop, window)) return 0;
    CRectangle const& v = opener->getViewArea()->getClipArea();
    CRectangle const& r = openerRoot->getViewArea()->getClipArea();
    const double limit = desktop.y + desktop.height - DropDownMargin;
    double upward = 0.0;
    bool isUpward = false;
    if (rootView_->getBoolAttribute(names::AttrIsManualCoords)) {
        upward = anchorY_ - h;
        isUpward = anchorY_ + h > limit;
    } else {
        upward = window.y + v.y - h;
        isUpward = v.y + v.height / 2 > r.height / 2 || originY_ + h > limit;
    }
    if (!isUpward || upward < desktop.y + DropDownMargin) return 0;
    originY_ = upward;
    return passError(setAttribute(names::AttrY, originY_, false));
}

long CWindowRenderer::constrainWindowToScreen() {
    CRectangle desktop, window;
    if (isPlacedInHostView_ || !getWindowAndDesktopRect(desktop, window)) return 0;
    const double x = std::max(desktop.x, std::min(window.x, desktop.x + desktop.width - window.width));
    const double y = std::max(desktop.y, std::min(window.y, desktop.y + desktop.height - window.height));
    const bool xChanged = isChanged(x, window.x), yChanged = isChanged(y, window.y);
    long err = 0;
    if (xChanged) err = setAttribute(names::AttrX, x, !yChanged);
    if (!err && yChanged) err = setAttribute(names::AttrY, y, true);
    return passError(err);
}

// --- Stored position ---

CString CWindowRenderer::getWindowPositionItemName() const {
    CString name(names::ItemWindowPositionPrefix);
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
    if (pieces.getCount() != 2) return 0;
    const double s = rootView_->getViewArea()->getVisualScale();
    const double dx = pieces[0].getInt(0) * s, dy = pieces[1].getInt(0) * s;
    const CPoint reference = parent ? parent->getWindowActualOrigin() : CPoint();
    const CPoint p(reference.x + dx, reference.y + dy);
    CRectangle desktop;
    if (!getDesktopRectAt(parent ? reference : p, desktop)) return 0;
    double w = 0.0, h = 0.0;
    getWindowSize(w, h);
    const double x = std::max(desktop.x, std::min(p.x, desktop.x + desktop.width - w));
    const double y = std::max(desktop.y, std::min(p.y, desktop.y + desktop.height - h));
    long err = setAttribute(names::AttrX, x, false);
    if (!err) err = setAttribute(names::AttrY, y, true);
    return passError(err);
}

} // namespace zek
