#pragma once
#include "CArray.h"
#include "CGlobalSettings.h"
#include "CHIDInfo.h"
#include "CRectangle.h"
#include "CTarget.h"

namespace zek {

class CDragModifier;
class CView;

// The state of one mouse drag of a view, embedded in the views that drag. Each
// update turns the pointer movement since the previous one into deltas of one or
// more drag points: scaled (fine precision while Shift is held), shaped by an
// optional drag modifier along the drag axis and limited per axis. It can hide
// the cursor during the drag and put it back where the drag began, re-centre it,
// and wrap it around the screen edges for endless drags; in tablet mode
// ("ui.global-settings") it never moves, hides or wraps the cursor.
//
// While active it is an update handler of the input state, so programmatic
// cursor moves are not counted as movement. Positions are the input state's, in
// screen points. Owns its points; the view, parent drag and modifier are
// borrowed. UI thread only.
class CDragInfo : public CHIDInfoUpdateHandler {
public:
    struct CDragPoint {
        double dx = 0.0, dy = 0.0;
        double factorX = 1.0, factorY = 1.0;
        double posX = 0.0, posY = 0.0;
        double sumX = 0.0, sumY = 0.0;
        double sum2X = 0.0, sum2Y = 0.0;
        double lockPosX = 0.0, lockPosY = 0.0;
        double lockSum2X = 0.0, lockSum2Y = 0.0;
    };

    CDragInfo();
    ~CDragInfo() override;
    CDragInfo(CDragInfo const&) = delete;
    CDragInfo& operator=(CDragInfo const&) = delete;

    // Begins a drag of view, following parent's first point when given.
    long start(CView* view, CDragInfo* parent, bool isVertical, bool isHideCursor, bool isReturnToOrigin);
    // One step; fine applies the Shift precision.
    void update(bool fine);
    void stop();
    // Absolute limits on the drag axis, applied to the raw sums.
    void setMinMax(double min, double max);
    // A one-sided limit at the first point's position on the drag axis.
    void setMinMaxAuto();
    // Limits on both axes that keep the dragged rectangle touching the bounds.
    void setMinMaxFromRect(CRectangle const& bounds, CRectangle const& dragged);
    // Locks (or frees) one axis: while locked the points keep the position they had
    // at the lock, or their start position with toStart. Nothing when unchanged.
    void fixDeltaX(bool fix, bool toStart);
    void fixDeltaY(bool fix, bool toStart);
    // Puts the cursor at the rectangle's centre (view coordinates), the new origin.
    void center(CRectangle const& rect);
    void moveCursorToOrigin();
    // Asks the view's window to wrap the cursor around the screen edges.
    void wrapAroundCursor();
    double getCursorDistance() const;
    void handleMouseMove() override;
    void applyDeltaLimits(CDragPoint& point);

    double scale = 1.0;
    double modifierValue = 0.0;
    bool isMinXSet = false, isMinYSet = false, isMaxXSet = false, isMaxYSet = false;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    CDragModifier* modifier = nullptr;
    CStructArray<CDragPoint, 32> points;
    CTarget<CGlobalSettings*> globalSettings;
    bool isAbsoluteLimits = false;
    bool isLockX = false, isLockY = false;
    bool isCursorHidden = false;
    bool isReturnToOrigin = false;
    bool isActive = false;
    bool isVertical = false;
    double lastX = 0.0, lastY = 0.0;
    CDragPoint spareDragPoint;
    CDragInfo* parent = nullptr;
    bool isHideCursor = false;
    double originX = 0.0, originY = 0.0;
    CView* view = nullptr;

private:
    bool getIsTabletMode();
    CHIDInfo* getHID() const;
    void resetPoints();
    void hideCursorOnce();
};

} // namespace zek
