/*
 * Configures one layer of the parent CControlSurface from an object's attributes, child points and
 * parameters. init() finds the surface, adds the layer and keeps its number; the attribute
 * handlers and parameter calls use both unchecked, so it must run first. Some attributes go
 * straight to the surface, while others change a template point or the balancing and lead to
 * rebuildPoints(), which builds the full point list and hands it over. Such rebuilds wait until
 * initChilds() has run. After that, a change of the count parameter also rebuilds the points.
 */
#include "CControlSurfaceLayer.h"

#include "CControlSurface.h"
#include "CErrorCode.h"
#include "CUIParam.h"
#include "ControlSurfaceNames.h"

#define SourcePath "UI/Controls/CControlSurfaceLayer"

namespace zek {
namespace {

// The cast is unchecked. It holds because the forwarders that use it are registered by this
// class's own registerHandlers.
CControlSurfaceLayer* self(CObject* object) {
    return static_cast<CControlSurfaceLayer*>(object);
}

// Runs a handler on the layer behind object and adds this source and the object's name to an
// error. A free function has no getFullName() of its own, hence the call through object.
template <class F> long forward(CObject* object, F&& run) {
    if (long err = run(self(object))) return ZEK_PASS_ERROR(err, SourcePath, object->getFullName());
    return 0;
}

// Stores value in field; true when it changed.
template <class T> bool store(T& field, T value) {
    // Handlers use the result to skip a rebuild when an attribute is set to the value it already
    // has.
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace

CObject* CControlSurfaceLayer::create() {
    return new CControlSurfaceLayer;
}

// A new attribute needs three things: a line here, a handler method and a ZEK_LAYER_ATTR line that
// defines the forwarder. The point count and the filter mode value list have no handler here; they
// are read where they are needed.
void CControlSurfaceLayer::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(CString(names::AttrBasePointNum), &_attrBasePointNum);
    handlers.regAttr(CString(names::AttrColor), &_attrColor);
    handlers.regAttr(CString(names::AttrColorSwatch), &_attrColorSwatch);
    handlers.regAttr(CString(names::AttrFreeformDrawingDistanceThreshold), &_attrFreeformDrawingDistanceThreshold);
    handlers.regAttr(CString(names::AttrFreeformDrawingPointCount), &_attrFreeformDrawingPointCount);
    handlers.regAttr(CString(names::AttrIsBalanced), &_attrIsBalanced);
    handlers.regAttr(CString(names::AttrIsDragSegments), &_attrIsDragSegments);
    handlers.regAttr(CString(names::AttrIsEditable), &_attrIsEditable);
    handlers.regAttr(CString(names::AttrIsFixedX), &_attrIsFixedX);
    handlers.regAttr(CString(names::AttrIsFixedY), &_attrIsFixedY);
    handlers.regAttr(CString(names::AttrIsHidden), &_attrIsHidden);
    handlers.regAttr(CString(names::AttrIsSorted), &_attrIsSorted);
    handlers.regAttr(CString(names::AttrIsVertical), &_attrIsVertical);
    handlers.regAttr(CString(names::AttrLinkedLayer), &_attrLinkedLayer);
    handlers.regAttr(CString(names::AttrKind), &_attrKind);
    handlers.regAttr(CString(names::AttrMinDistance), &_attrMinDistance);
    handlers.regAttr(CString(names::AttrMinMaxX), &_attrMinMaxX);
    handlers.regAttr(CString(names::AttrMinMaxY), &_attrMinMaxY);
    handlers.regAttr(CString(names::AttrMinMaxYAlt), &_attrMinMaxYAlt);
}

long CControlSurfaceLayer::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    cptr<CControlSurface*> parent;
    if (long err = findObjectChecked(parent, CString("^"))) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    surface = parent.get();
    // The number returned is this layer's identity on the surface; the later calls pass it along.
    layerIndex = surface->addLayer(getName());
    // Read once at this point, and left unset in the layer when the attribute is empty.
    CString const& valueList = getStringAttribute(CString(names::AttrFilterModeValueList));
    if (!valueList.isEmpty()) surface->getLayer(layerIndex).filterModeValueList = buildObjectName(valueList);
    return 0;
}

// Child points exist only after the base call, so the flag is raised after it. Attributes set
// earlier were just stored, and this single rebuild picks them all up.
long CControlSurfaceLayer::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isChildsInitialised = true;
    if (long err = rebuildPoints()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Puts the parameter into the layer slot that matches its name. The table holds references into
// the layer, so the assignment writes the layer's own field. A name not in the table changes
// nothing, and a second parameter of the same name replaces the first.
void CControlSurfaceLayer::registerParam(CUIParam* param) {
    auto& l = surface->getLayer(layerIndex);
    CString const& name = param->getName();
    struct {
        char const* name;
        CUIParam*& slot;
    } const slots[] = {
        {names::NameUIParamCount, l.paramCount},
        {names::NameUIParamXY, l.paramXY},
        {names::NameUIParamX, l.paramX},
        {names::NameUIParamY, l.paramY},
        {names::NameUIParamBW, l.paramBW},
        {names::NameUIParamDyn, l.paramDyn},
        {names::NameUIParamFilterMode, l.paramFilterMode},
        {names::NameUIParamPrevFilterMode, l.paramPrevFilterMode},
        {names::NameUIParamSel, l.paramSel},
        {names::NameUIParamHover, l.paramHover},
        {names::NameUIParamReset, l.paramReset},
        {names::NameUIParamFreeformDrawing, l.paramFreeformDrawing},
        {names::NameUIParamHidePoints, l.paramHidePoints},
    };
    for (auto const& s : slots)
        if (name == s.name) s.slot = param;
    // Kept here too, so that updateParamState can recognise the count parameter by its pointer.
    if (name == names::NameUIParamCount) countParam = param;
}

void CControlSurfaceLayer::activateParam(CUIParam* param) {
    surface->activateParam(layerIndex, param);
}

void CControlSurfaceLayer::deactivateParam(CUIParam* param) {
    surface->deactivateParam(layerIndex, param);
}

long CControlSurfaceLayer::updateParamState(CUIParam* param, int first, int count) {
    // The new count is stored as the point count attribute first, because rebuildPoints reads it
    // from there. The surface hears of the change last, when the layer already has its new points.
    // A count of 0 makes rebuildPoints fall back to the child points.
    if (param == countParam) {
        if (long err = setAttribute(CString(names::AttrPointCount), double(param->getRealValue(0, -1)), true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (long err = rebuildPoints()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (long err = surface->updateParamState(layerIndex, param, first, count))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Any other kind, an empty one included, keeps the template's current image. For attrKind this
// means an unknown kind changes nothing and causes no rebuild.
int CControlSurfaceLayer::getImageFromKind(CString const& kind) const {
    if (kind == names::KindAnchor) return 3;
    if (kind == names::KindPoint) return 0;
    return templatePoint.imageKind;
}

// Builds the points from one of two sources: a nonzero point count makes that many copies of the
// template, otherwise each child point becomes one point, with the template filling in what it
// leaves open.
long CControlSurfaceLayer::rebuildPoints() {
    int n = getIntAttribute(CString(names::AttrPointCount));
    const bool fromCount = n != 0;
    if (!fromCount)
        for (CObject* child : getChilds())
            n += child->getTag() == names::TagCSPoint ? 1 : 0;
    // Spreads balanced points evenly from 0 to 1: n = 5 gives 0, 0.25, 0.5, 0.75 and 1. A single
    // point sits at 0.5, and the step of 0 avoids dividing by zero.
    double p = n < 2 ? 0.5 : 0.0;
    const double step = n > 1 ? 1.0 / (n - 1) : 0.0;
    // p is captured by reference, so each call returns the position of the point being built. Only
    // one axis is balanced, x for a vertical layer and y otherwise; the other stays 0.
    auto balancedX = [&] { return isBalanced && isVertical ? p : 0.0; };
    auto balancedY = [&] { return isBalanced && !isVertical ? p : 0.0; };

    CInitArray<CCSPointStruct, 32> points;
    if (fromCount) {
        for (int i = 0; i < n; ++i, p += step) {
            CCSPointStruct& point = points.add();
            point.baseNumberChar = templatePoint.baseNumberChar;
            point.colorIndex = templatePoint.colorIndex;
            point.isFixedX = templatePoint.isFixedX;
            point.isFixedY = templatePoint.isFixedY;
            point.imageKind = templatePoint.imageKind;
            point.posX = balancedX();
            point.posY = balancedY();
        }
    } else {
        for (CObject* child : getChilds()) {
            if (child->getTag() != names::TagCSPoint) continue;
            CCSPointStruct& point = points.add();
            const int color = child->getIntAttribute(CString(names::AttrColor));
            // A colour of -1 means the child has none of its own.
            point.colorIndex = color == -1 ? templatePoint.colorIndex : color;
            // Tests the text because a bool or number read alone can't tell a missing attribute
            // from false or 0. A child can thus switch off a flag that the template sets.
            auto has = [&](char const* name) { return !child->getStringAttribute(CString(name)).isEmpty(); };
            point.isFixedX = has(names::AttrIsFixedX) ? child->getBoolAttribute(CString(names::AttrIsFixedX))
                                                      : templatePoint.isFixedX;
            point.isFixedY = has(names::AttrIsFixedY) ? child->getBoolAttribute(CString(names::AttrIsFixedY))
                                                      : templatePoint.isFixedY;
            point.imageKind = getImageFromKind(child->getStringAttribute(CString(names::AttrKind)));
            point.posX = has(names::AttrX) ? child->getDoubleAttribute(CString(names::AttrX)) : balancedX();
            point.posY = has(names::AttrY) ? child->getDoubleAttribute(CString(names::AttrY)) : balancedY();
            // Advances even when the child gave its own position, so the others keep their places:
            // of three points with the middle one set by hand, the outer two still get 0 and 1.
            p += step;
        }
    }
    surface->getLayer(layerIndex).defaultPoint = templatePoint;
    // The count is set before the points are handed over; if that fails, the new points are not
    // passed on.
    if (long err = surface->setLayerPointCount(layerIndex, points.getCount()))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    surface->setLayerPoints(layerIndex, points);
    return 0;
}

long CControlSurfaceLayer::rebuildIfReady() {
    // Before initChilds the child list may be incomplete. Nothing is lost by returning, since the
    // stored values are used by the rebuild there.
    if (!isChildsInitialised) return 0;
    if (long err = rebuildPoints()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Finds the range named by the attribute and binds target to it by full name, on behalf of the
// surface. With listen the surface also follows the range's update event; without it the binding
// is a required one and no event is followed.
long CControlSurfaceLayer::bindRange(char const* attrName, CTarget<CMinMax*>& target, bool listen) {
    cptr<CMinMax*> range;
    if (long err = findObjectByAttr(range, CString(attrName), false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // A range that is not found is no error; target then stays as it was.
    if (!range.get()) return 0;
    if (listen) {
        target.bind(surface, range->getFullName(), CString(), nullptr, CString());
        target.listen(CString(names::EventMinMaxUpdate), CString(names::EventMinMaxUpdate));
    } else {
        target.bindRequired(surface, range->getFullName(), CString(), nullptr, CString());
    }
    return 0;
}

// --- Attribute handlers ---

long CControlSurfaceLayer::attrBasePointNum(CAttribute& value) {
    // Only the first character is used. An empty text keeps the previous one, which also keeps
    // text[0] valid.
    CString const& text = value.getString();
    if (text.isEmpty()) return 0;
    return store(templatePoint.baseNumberChar, text[0]) ? rebuildIfReady() : 0;
}

long CControlSurfaceLayer::attrColor(CAttribute& value) {
    // Affects points without a colour of their own, since rebuildPoints lets a child's colour win.
    return store(templatePoint.colorIndex, value.getInt()) ? rebuildIfReady() : 0;
}

long CControlSurfaceLayer::attrColorSwatch(CAttribute&) {
    cptr<CColorSwatch*> swatch;
    if (long err = findObjectByAttr(swatch, CString(names::AttrColorSwatch), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    surface->setLayerColorSwatch(layerIndex, swatch.get());
    return 0;
}

long CControlSurfaceLayer::attrFreeformDrawingDistanceThreshold(CAttribute& value) {
    surface->setLayerFreeformDrawingDistanceThreshold(layerIndex, value.getDouble());
    return 0;
}

long CControlSurfaceLayer::attrFreeformDrawingPointCount(CAttribute& value) {
    surface->setLayerFreeformDrawingPointCount(layerIndex, value.getInt());
    return 0;
}

long CControlSurfaceLayer::attrIsBalanced(CAttribute& value) {
    // Rebuilds because balancing decides the default positions of the points.
    return store(isBalanced, value.getBool()) ? rebuildIfReady() : 0;
}

long CControlSurfaceLayer::attrIsDragSegments(CAttribute& value) {
    surface->setLayerIsDragSegments(layerIndex, value.getBool());
    return 0;
}

long CControlSurfaceLayer::attrIsEditable(CAttribute& value) {
    surface->setLayerIsEditable(layerIndex, value.getBool());
    return 0;
}

long CControlSurfaceLayer::attrIsFixedX(CAttribute& value) {
    return store(templatePoint.isFixedX, value.getBool()) ? rebuildIfReady() : 0;
}

long CControlSurfaceLayer::attrIsFixedY(CAttribute& value) {
    return store(templatePoint.isFixedY, value.getBool()) ? rebuildIfReady() : 0;
}

long CControlSurfaceLayer::attrIsSorted(CAttribute& value) {
    surface->setLayerIsSorted(layerIndex, value.getBool());
    return 0;
}

long CControlSurfaceLayer::attrIsVertical(CAttribute& value) {
    // Kept here as well as on the surface, because rebuildPoints reads it to choose the balanced
    // axis.
    isVertical = value.getBool();
    surface->setLayerIsVertical(layerIndex, isVertical);
    return 0;
}

long CControlSurfaceLayer::attrIsHidden(CAttribute& value) {
    // Inverted, as the surface stores visibility: hidden = true becomes visible = false.
    surface->setLayerIsVisible(layerIndex, !value.getBool());
    return 0;
}

long CControlSurfaceLayer::attrLinkedLayer(CAttribute& value) {
    surface->getLayer(layerIndex).linkedLayer = value.getString();
    return 0;
}

long CControlSurfaceLayer::attrKind(CAttribute& value) {
    return store(templatePoint.imageKind, getImageFromKind(value.getString())) ? rebuildIfReady() : 0;
}

long CControlSurfaceLayer::attrMinDistance(CAttribute& value) {
    surface->getLayer(layerIndex).minDistance = value.getDouble();
    return 0;
}

long CControlSurfaceLayer::attrMinMaxX(CAttribute&) {
    // The handler ignores the attribute's value, since bindRange looks the object up by the
    // attribute's name.
    return bindRange(names::AttrMinMaxX, surface->getLayer(layerIndex).minMaxX, true);
}

long CControlSurfaceLayer::attrMinMaxY(CAttribute&) {
    return bindRange(names::AttrMinMaxY, surface->getLayer(layerIndex).minMaxY, true);
}

long CControlSurfaceLayer::attrMinMaxYAlt(CAttribute&) {
    // Unlike the x and y ranges, the alternative one is bound without listening for its updates.
    return bindRange(names::AttrMinMaxYAlt, surface->getLayer(layerIndex).minMaxYAlt, false);
}

// --- Forwarders ---

#define ZEK_LAYER_ATTR(Name)                                                                                  \
    long CControlSurfaceLayer::_##Name(CObject* o, CAttribute& v) {                                          \
        return forward(o, [&](auto* s) { return s->Name(v); });                                              \
    }
// Each line defines the static function whose address registerHandlers takes, so an attribute
// registered without its line here fails to link.
ZEK_LAYER_ATTR(attrBasePointNum)
ZEK_LAYER_ATTR(attrColor)
ZEK_LAYER_ATTR(attrColorSwatch)
ZEK_LAYER_ATTR(attrFreeformDrawingDistanceThreshold)
ZEK_LAYER_ATTR(attrFreeformDrawingPointCount)
ZEK_LAYER_ATTR(attrIsBalanced)
ZEK_LAYER_ATTR(attrIsDragSegments)
ZEK_LAYER_ATTR(attrIsEditable)
ZEK_LAYER_ATTR(attrIsFixedX)
ZEK_LAYER_ATTR(attrIsFixedY)
ZEK_LAYER_ATTR(attrIsSorted)
ZEK_LAYER_ATTR(attrIsVertical)
ZEK_LAYER_ATTR(attrIsHidden)
ZEK_LAYER_ATTR(attrLinkedLayer)
ZEK_LAYER_ATTR(attrKind)
ZEK_LAYER_ATTR(attrMinDistance)
ZEK_LAYER_ATTR(attrMinMaxX)
ZEK_LAYER_ATTR(attrMinMaxY)
ZEK_LAYER_ATTR(attrMinMaxYAlt)
#undef ZEK_LAYER_ATTR

} // namespace zek
