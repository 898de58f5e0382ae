#pragma once
#include "CControlSurfaceStructs.h"
#include "CObject.h"
#include "CUIParamUpdateHandler.h"

namespace zek {

class CControlSurface;

// One layer of a control surface ("ui:control-surface-layer", a child of the
// "ui:control-surface"): adds the surface's layer record, turns its attributes
// into layer settings, builds the layer's points from "point-count" or from
// "ui:cs-point" children, and, as the owner of its "ui:ui-param" children
// ("ui-param-x", "ui-param-y", "ui-param-count" ...), forwards their changes to
// the surface. Owns nothing of the surface's; the layer record stays in the
// surface. UI thread.
class CControlSurfaceLayer : public CObject, public CUIParamUpdateHandler {
public:
    using CCSPointStruct = CControlSurfaceStructs::CCSPointStruct;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;

    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int first, int count) override;

    virtual long attrBasePointNum(CAttribute& value);
    virtual long attrColor(CAttribute& value);
    virtual long attrColorSwatch(CAttribute& value);
    virtual long attrFreeformDrawingDistanceThreshold(CAttribute& value);
    virtual long attrFreeformDrawingPointCount(CAttribute& value);
    virtual long attrIsBalanced(CAttribute& value);
    virtual long attrIsDragSegments(CAttribute& value);
    virtual long attrIsEditable(CAttribute& value);
    virtual long attrIsFixedX(CAttribute& value);
    virtual long attrIsFixedY(CAttribute& value);
    virtual long attrIsSorted(CAttribute& value);
    virtual long attrIsVertical(CAttribute& value);
    virtual long attrIsHidden(CAttribute& value);
    virtual long attrLinkedLayer(CAttribute& value);
    virtual long attrKind(CAttribute& value);
    virtual long attrMinDistance(CAttribute& value);
    virtual long attrMinMaxX(CAttribute& value);
    virtual long attrMinMaxY(CAttribute& value);
    virtual long attrMinMaxYAlt(CAttribute& value);

    // 3 for "anchor", 0 for "point", else the template's current kind.
    int getImageFromKind(CString const& kind) const;
    // Builds the points again and hands them to the surface, which keeps the
    // positions the parameters gave existing points.
    long rebuildPoints();

    int getLayerIndex() const { return layerIndex; }
    CControlSurface* getSurface() const { return surface; }

protected:
    static long _attrBasePointNum(CObject* object, CAttribute& value);
    static long _attrColor(CObject* object, CAttribute& value);
    static long _attrColorSwatch(CObject* object, CAttribute& value);
    static long _attrFreeformDrawingDistanceThreshold(CObject* object, CAttribute& value);
    static long _attrFreeformDrawingPointCount(CObject* object, CAttribute& value);
    static long _attrIsBalanced(CObject* object, CAttribute& value);
    static long _attrIsDragSegments(CObject* object, CAttribute& value);
    static long _attrIsEditable(CObject* object, CAttribute& value);
    static long _attrIsFixedX(CObject* object, CAttribute& value);
    static long _attrIsFixedY(CObject* object, CAttribute& value);
    static long _attrIsSorted(CObject* object, CAttribute& value);
    static long _attrIsVertical(CObject* object, CAttribute& value);
    static long _attrIsHidden(CObject* object, CAttribute& value);
    static long _attrLinkedLayer(CObject* object, CAttribute& value);
    static long _attrKind(CObject* object, CAttribute& value);
    static long _attrMinDistance(CObject* object, CAttribute& value);
    static long _attrMinMaxX(CObject* object, CAttribute& value);
    static long _attrMinMaxY(CObject* object, CAttribute& value);
    static long _attrMinMaxYAlt(CObject* object, CAttribute& value);

private:
    // Rebuilds once the children exist (initChilds builds the first time).
    long rebuildIfReady();
    // Binds one of the layer record's range targets to the object the attribute names.
    long bindRange(char const* attrName, CTarget<CMinMax*>& target, bool listen);

    CCSPointStruct templatePoint;
    CControlSurface* surface = nullptr;
    bool isBalanced = false;
    bool isVertical = false;
    int layerIndex = -1;
    CUIParam* countParam = nullptr;
    bool isChildsInitialised = false;
};

} // namespace zek
