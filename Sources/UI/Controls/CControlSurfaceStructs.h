#pragma once
#include "CArray.h"
#include "CBuffer.h"
#include "CControlSurfaceExtern.h"
#include "CMinMax.h"
#include "CRectangle.h"
#include "CString.h"
#include "CTarget.h"
#include "Resources/CColorSwatch.h"

namespace zek {

class CColor;
class CUIParam;

// The plain records of the curve editor, shared by every class of the control
// surface chain. Positions are normalised visual positions (0..1 across the
// surface's actual area, y upwards); parameter values are automation values.
class CControlSurfaceStructs : public CControlSurfaceExtern {
public:
    // Largest distance at which a segment is hit; a hit nearer than
    // MinDistToSegmentVertex to an end belongs to the point (layout units).
    static constexpr double MaxDistToSegment = 6.0;
    static constexpr double MinDistToSegmentVertex = 12.0;

    // One point: a layer and a point of it; (-1, -1) for none.
    struct CCSPointIndex {
        CCSPointIndex() = default;
        CCSPointIndex(int layer_, int point_) : layer(layer_), point(point_) {}
        bool operator==(CCSPointIndex const& other) const { return layer == other.layer && point == other.point; }
        bool operator!=(CCSPointIndex const& other) const { return !(*this == other); }
        bool isDefined() const { return layer != -1 && point != -1; }

        int layer = -1;
        int point = -1;
    };

    struct CCSPointStruct {
        double bw = 0.0;
        int baseNumberChar = 49;  // the label is this character plus the point number
        int colorIndex = 0;
        int dragItem = 0;
        double dyn = 0.0;
        int filterMode = -1;
        double gluedScale = 1.0;
        double gluedY = 0.0;
        int imageKind = 0;        // 0 point, 3 anchor
        bool isPresent = true;
        bool isFixedX = false;
        bool isFixedY = false;
        double normX = 0.0;       // as converted from the parameter
        double normY = 0.0;
        double posX = 0.0;        // clamped: drawn, hit, dragged and sent
        double posY = 0.0;
    };

    // One layer, created by addLayer for each "ui:control-surface-layer". The
    // parameters are the layer object's children, not owned here.
    struct CCSLayerStruct {
        // Point i, growing the array with copies of defaultPoint up to i.
        CCSPointStruct& getPoint(int i) {
            while (points.getCount() <= i)
                points.add(defaultPoint);
            return points[i];
        }

        CTarget<CColorSwatch*> colorSwatch;
        CCSPointStruct defaultPoint;
        CString filterModeValueList;
        double freeformThreshold = 0.05;
        int freeformPointCount = 60;
        bool isInactive = false;   // a position parameter is inactive
        bool isDragSegments = false;
        bool isEditable = false;
        bool isFreeformDrawing = false;
        bool isPointsHidden = false;
        bool isSorted = false;
        bool isVertical = false;
        bool isVisible = true;
        CString linkedLayer;
        double minDistance = -1.0;
        CTarget<CMinMax*> minMaxX;
        CTarget<CMinMax*> minMaxY;
        CTarget<CMinMax*> minMaxYAlt;
        CString name;
        int pointCount = 0;        // shown; the array may hold more
        CArray<int, 32> order;     // drawing and hit order
        CUIParam* paramCount = nullptr;
        CUIParam* paramXY = nullptr;
        CUIParam* paramX = nullptr;
        CUIParam* paramY = nullptr;
        CUIParam* paramBW = nullptr;
        CUIParam* paramDyn = nullptr;
        CUIParam* paramFilterMode = nullptr;
        CUIParam* paramPrevFilterMode = nullptr;
        CUIParam* paramSel = nullptr;
        CUIParam* paramHover = nullptr;
        CUIParam* paramReset = nullptr;
        CUIParam* paramFreeformDrawing = nullptr;
        CUIParam* paramHidePoints = nullptr;
        CInitArray<CCSPointStruct, 32> points;

        // The seven position parameters, in their fixed order (null when unbound).
        template <class F> void forEachPositionParam(F&& visit) const {
            for (CUIParam* p : {paramXY, paramX, paramY, paramBW, paramDyn, paramFilterMode, paramPrevFilterMode})
                if (p) visit(p);
        }
    };

    // A segment between two consecutive points; ends in window pixels.
    struct CCSSegmentStruct {
        CColor const* color = nullptr;
        CCSPointIndex from;
        CCSPointIndex to;
        CBuffer<CPoint, 2> points;
    };

    // One entry of the draw list, rebuilt on every update.
    struct CCSDrawPoint {
        double x = 0.0;   // view pixels from the draw origin, scaled
        double y = 0.0;
        CString colorName;
        int pixelX = 0;
        int pixelY = 0;
        bool isAnchor = false;
        int image = 0;
        bool isNeutral = false;
        bool isInside = false;
        CCSPointIndex index;
        CRectangle rect;  // pick rectangle
    };

    // What was drawn last for a draw-list entry (slider mode).
    struct CCSDrawPointLast {
        double x = 0.0;
        double y = 0.0;
        CCSPointIndex index;
        bool isHovered = false;
        bool isSelected = false;
    };

    // A pending relative change of a point of a linked layer.
    struct CCSLinkedChangeStruct {
        double dx = 0.0;
        double dy = 0.0;
        bool isX = false;
        bool isY = false;
        CCSPointIndex index;
    };

    // A rule of "add-band-auto-types": bands added within min..max get type.
    struct CAddBandAutoTypeStruct {
        int type = 0;
        int min = 0;
        int max = 0;
    };
};

} // namespace zek
