// What lies under the mouse: the nearest draw point, segment and slider, the
// hover state, and the small questions about points that the other parts ask.
#include <cfloat>
#include <cmath>

#include "CControlSurfaceBase.h"
#include "CErrorCode.h"
#include "CUIParam.h"

// Answers which point, segment or slider lies at a position and keeps the hover state from those
// answers. Searches run over drawPoints, segments and sliders, which must already hold the current
// layout. hoverAt tries points first, then segments, then sliders, and looks for a snap point only
// when all three miss. Point indices are checked against a layer's pointCount through
// checkPointIndex before the point is read.
#define SourcePath "UI/Controls/CControlSurfaceBase"

namespace zek {
namespace {

// Serves as a distance that loses every comparison here, and as a search limit that in practice
// excludes nothing.
constexpr double NoCandidate = 1e10;
constexpr double MinSegmentLength = 0.001;
constexpr double SelectionAreaMargin = 7.0;
constexpr double MinSelectionAreaSize = 1e-5;

double distance(CPoint const& a, CPoint const& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Left and top edges inside, right and bottom edges outside.
bool contains(CRectangle const& r, double x, double y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

} // namespace

// The distance is perpendicular to the endless line, not to the stretch between a and b. For p
// (0,5), a (0,0) and b (10,0) the quotient is 50/100, times the length 10, giving 5.
double CControlSurfaceBase::getDistancePointToLine(CPoint const& p, CPoint const& a, CPoint const& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // Through a single point there is no line: the distance to that point.
    if (len2 <= DBL_EPSILON) return distance(p, a);
    return std::sqrt(len2) * std::fabs(((a.y - p.y) * dx - (a.x - p.x) * dy) / len2);
}

// foot is written only when the perpendicular lands between the ends; otherwise it keeps the
// caller's value. excludeEnds turns down positions close to either end, leaving them to the point
// search.
double CControlSurfaceBase::getDistancePointToSegment(CPoint const& p, CPoint const& a, CPoint const& b,
                                                      CPoint* foot, bool excludeEnds) {
    if (excludeEnds && (distance(p, a) < MinDistToSegmentVertex || distance(p, b) < MinDistToSegmentVertex))
        return NoCandidate;
    const double dx = b.x - a.x, dy = b.y - a.y;
    // t is left undivided and compared with the squared length. For a (0,0), b (10,0) and p (4,3),
    // t is 40 of 100, so the foot is (4,0) and the distance 3.
    const double t = (p.x - a.x) * dx + (p.y - a.y) * dy;
    const double len2 = dx * dx + dy * dy;
    if (t <= 0.0) return distance(p, a);
    if (t >= len2) return distance(p, b);
    if (std::fabs(len2) <= DBL_EPSILON) return NoCandidate;
    const CPoint f(a.x + dx * t / len2, a.y + dy * t / len2);
    if (foot) *foot = f;
    return distance(p, f);
}

int CControlSurfaceBase::getNearestDrawPoint(double x, double y, bool editableOnly, bool xOnly,
                                             double maxDistance, bool ignoreRect) {
    if (drawPoints.isEmpty()) return -1;
    double best = applyScale(maxDistance);
    int found = -1;
    // Walking backwards with a strict comparison lets the higher draw index win a tie. The limit
    // itself is excluded too: a point exactly at the scaled maxDistance is not found.
    for (int i = drawPoints.getCount() - 1; i >= 0; --i) {
        CCSDrawPoint const& d = drawPoints[i];
        if (editableOnly && (d.index.layer < 0 || d.index.layer >= layers.getCount() || !isLayerPickable(d.index.layer)))
            continue;
        double dist;
        if (xOnly) {
            // Here the point's rectangle plays no part, whatever ignoreRect says.
            dist = std::fabs(d.x - x);
        } else {
            if (!ignoreRect && !contains(d.rect, x, y)) continue;
            dist = std::hypot(d.x - x, d.y - y);
        }
        if (dist < best) {
            best = dist;
            found = i;
        }
    }
    return found;
}

int CControlSurfaceBase::getNearestSegment(double x, double y, bool editableOnly) {
    // Segment ends include the draw origin, so the position is shifted to match before measuring.
    const CPoint p(x + getDrawOriginX(), y + getDrawOriginY());
    double best = MaxDistToSegment;
    int found = -1;
    for (int i = 0; i < segments.getCount(); ++i) {
        CCSSegmentStruct const& s = segments[i];
        const int layer = s.from.layer;
        if (editableOnly && (layer < 0 || layer >= layers.getCount() || !isLayerPickable(layer))) continue;
        // Both ends are read below, so a segment holding fewer than two points must be skipped.
        if (s.points.capacity < 2) continue;
        const double dist = getDistancePointToSegment(p, s.points.data[0], s.points.data[1], nullptr, true);
        if (dist < best) {
            best = dist;
            found = i;
        }
    }
    return found;
}

// The result is the foot's share of the way from the first end: 4 along a length of 10 gives 0.4.
// Here the ends are moved into the caller's coordinates, the reverse of getNearestSegment. Very
// short segments give 0 instead of dividing by almost nothing.
double CControlSurfaceBase::getPositionOnSegment(double x, double y, CCSSegmentStruct const& segment,
                                                 CPoint& foot) {
    if (segment.points.capacity < 2) return 0.0;
    const CPoint a(segment.points.data[0].x - getDrawOriginX(), segment.points.data[0].y - getDrawOriginY());
    const CPoint b(segment.points.data[1].x - getDrawOriginX(), segment.points.data[1].y - getDrawOriginY());
    getDistancePointToSegment(CPoint(x, y), a, b, &foot, false);
    const double length = distance(a, b);
    if (length < MinSegmentLength) return 0.0;
    return distance(foot, a) / length;
}

bool CControlSurfaceBase::getDragElementCoords(CPoint& out) {
    CPoint position;
    bool found = false;
    if (dragSegment != -1 && selection && selection->getSegmentEndCount() == 2) {
        CCSPointIndex const& from = selection->getSegmentEnd(0);
        CCSPointIndex const& to = selection->getSegmentEnd(1);
        CCSPointStruct const* a = getPointStruct(from);
        CCSPointStruct const* b = getPointStruct(to);
        if (a && b) {
            double t = dragSegmentPos;
            // dragSegmentPos counts from the segment's own first end. When the selection lists the
            // ends the other way round, the share is mirrored, so 0.3 becomes 0.7.
            if (dragSegment < segments.getCount() && segments[dragSegment].from != from &&
                segments[dragSegment].to != to)
                t = 1.0 - t;
            position = CPoint(a->posX + (b->posX - a->posX) * t, a->posY + (b->posY - a->posY) * t);
            found = true;
        }
    } else if (CCSPointStruct const* p = getPointStruct(dragPoint)) {
        position = CPoint(p->posX, isGluedValid ? p->gluedY : p->posY);
        found = true;
    }
    // Clamping pins an element outside the view to the edge of actualArea. The y axis is then
    // turned over, since 1 is the top of the surface but screen y grows downwards. out is written
    // even when the result is false.
    const double nx = position.x < 0.0 ? 0.0 : (position.x > 1.0 ? 1.0 : position.x);
    const double ny = position.y < 0.0 ? 0.0 : (position.y > 1.0 ? 1.0 : position.y);
    out = CPoint(actualArea.x + nx * actualArea.width, actualArea.y + (1.0 - ny) * actualArea.height);
    return found;
}

long CControlSurfaceBase::hoverAt(double x, double y) {
    hoveredSegment = -1;
    const int i = getNearestDrawPoint(x, y, true, false, NoCandidate, false);
    hoveredPoints.clear();
    if (i >= 0) {
        hoveredPoints.add(drawPoints[i].index);
        hoveredPoint = drawPoints[i].index;
    } else {
        hoveredPoint = noPoint;
    }
    redrawAll();
    // A segment is considered only when no point was hit, so a point lying on a segment takes the
    // hover.
    if (!hoveredPoint.isDefined()) hoveredSegment = getNearestSegment(x, y, true);
    hoveredSlider = noPoint;
    for (int s = 0; s < sliderCount; ++s)
        if (contains(sliders[s].rect, x, y)) {
            hoveredSlider = sliders[s].index;
            break;
        }
    if (hoveredPoints.isEmpty() && hoveredSegment == -1 && !hoveredSlider.isDefined()) {
        if (long err = updateSnapPoint()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    } else {
        // Clears the snap point left by an earlier position, since something is now hovered.
        snapPoint = CPoint(0.0, 0.0);
    }
    return 0;
}

long CControlSurfaceBase::clearHoveredPoints() {
    hoveredPoints.clear();
    hoveredPoint = noPoint;
    redrawAll();
    return 0;
}

// An area of 100 by 50 at (20,30) is tested as 114 by 64 at (13,23). One thinner than the minimum
// gets no margin, so a plain click does not catch points around it.
bool CControlSurfaceBase::isInsideSelectionArea(double x, double y) const {
    CRectangle area = selectionArea;
    if (area.width >= MinSelectionAreaSize && area.height >= MinSelectionAreaSize)
        area = CRectangle(area.x - SelectionAreaMargin, area.y - SelectionAreaMargin,
                          area.width + 2 * SelectionAreaMargin, area.height + 2 * SelectionAreaMargin);
    return contains(area, x, y);
}

// paramCount decides when the layer has one. Without it, simple-xy mode counts the elements of the
// first parameter present, and any other mode reports an error. An unknown layer gives zero counts
// and no error.
long CControlSurfaceBase::getPointCount(int layer, int& count, int& maxCount, int group) {
    count = maxCount = 0;
    if (layer < 0 || layer >= layers.getCount()) return 0;
    CCSLayerStruct& l = layers[layer];
    if (l.paramCount) {
        count = (int)std::round(double(l.paramCount->getRealValue(0, group)));
        maxCount = (int)std::round(l.paramCount->getMaxValue(0));
        return 0;
    }
    if (isSimpleXYParamMode) {
        CUIParam* p = l.paramXY ? l.paramXY : (l.paramX ? l.paramX : l.paramY);
        if (p) {
            count = p->getElementCount(group);
            maxCount = 999;
        }
        return 0;
    }
    return ZEK_ERROR(0, SourcePath, getFullName(),
                     "@zekstr_CControlSurfaceBase_getPointCount_NoUIParamCount UIParamCount not defined.");
}

// The point's zero-based number is added to its baseNumberChar. Temporary sweep points, and groups
// or points past the shown limits, get an empty label.
CString CControlSurfaceBase::getPointNumber(CCSPointIndex const& index) {
    if (sweep.isTempPoint(index) || !checkPointIndex(index)) return CString();
    const int group = getAudioGroup(index.layer);
    if (group < 0 || group >= maxPointNumberShownGroups || index.point >= maxPointNumberShown) return CString();
    const int code = layers[index.layer].getPoint(index.point).baseNumberChar + index.point;
    CString label;
    label += code;
    return label;
}

// The pointer leads into the layer's own storage, so do not keep it across setLayerPoints, which
// replaces that storage.
CControlSurfaceBase::CCSPointStruct* CControlSurfaceBase::getPointStruct(CCSPointIndex const& index) {
    if (!checkPointIndex(index)) return nullptr;
    return &layers[index.layer].getPoint(index.point);
}

// The layer bounds must be tested before layers is indexed for its pointCount.
bool CControlSurfaceBase::checkPointIndex(CCSPointIndex const& index) const {
    return index.layer >= 0 && index.point >= 0 && index.layer < layers.getCount() &&
           index.point < layers[index.layer].pointCount;
}

bool CControlSurfaceBase::getIsDrawPointSelectedOrActive(CCSDrawPoint const& point) {
    if (selection && (selection->isSelected(point.index) || point.index == activePoint)) return true;
    // While an area is being drawn, editable points inside it already count as selected. A zoom
    // rectangle selects nothing.
    if (!isSelectingArea || isZoomRectangle) return false;
    if (point.index.layer < 0 || point.index.layer >= layers.getCount()) return false;
    CCSLayerStruct const& l = layers[point.index.layer];
    if (!l.isEditable || l.isInactive || l.isPointsHidden) return false;
    return isInsideSelectionArea(point.x, point.y);
}

} // namespace zek
