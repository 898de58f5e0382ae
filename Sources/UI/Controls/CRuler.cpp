/*
 * Lays out and draws the scale beside a ruled view: ticks it paints itself, labels that are child
 * views, and two read-outs laid over the labels at the ends of the range. Handlers for attributes,
 * parameters and events store what changed and queue a layout, which arrives in
 * handleViewAreaUpdate and runs recompute. That fills calc from the bound range and the ruled
 * view's areas, lets calc place hairlines and labels, turns the hairlines into pixel points and
 * places the label views. prepareDraw and draw paint the stored points, and getLineCoords hands
 * out the major ones as fractions.
 */
#include "CRuler.h"

#include <cfloat>
#include <cmath>

#include "CErrorCode.h"
#include "CHandlerForward.h"
#include "CSector.h"
#include "CUIParam.h"
#include "CViewArea.h"
#include "CViewColors.h"
#include "RulerNames.h"

#define SourcePath "UI/Controls/CRuler"

namespace zek {

namespace {

// init insists on this many entries in "hairline-lengths", one for each tick level from 0 to 3.
constexpr int HairlineLevels = 4;
constexpr double MinStepDistanceFactor = 1.6;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) {
    return (int)std::lround(v);
}

// Rounded to a tenth first, then to a whole pixel.
int snapPixel(double v) {
    // The two roundings can differ from a single one: 10.46 becomes 10.5 and then 11, where
    // rounding once would give 10. Ticks, labels and clip limits all go through here, so they must
    // keep sharing it or they drift apart by a pixel.
    return roundHalfAway(std::round(v * 10.0) * 0.1);
}

// The tolerance is absolute, so from 2 upwards any two unequal doubles already count as different.
bool differs(double a, double b) {
    return std::fabs(a - b) > DBL_EPSILON;
}

} // namespace

CObject* CRuler::create() {
    return new CRuler;
}

// Expands to a static handler that casts the object back to CRuler and calls the member of the
// same name without the underscore. The handler table can then hold plain function pointers, and
// an error passes on with this source path.
#define ZEK_RULER_ATTR(name)                                                                                 \
    long CRuler::_##name(CObject* object, CAttribute& value) {                                               \
        return ZEK_FORWARD(static_cast<CRuler*>(object)->name(value), SourcePath);                           \
    }
ZEK_RULER_ATTR(attrLabelFormat)
ZEK_RULER_ATTR(attrLabelShift)
ZEK_RULER_ATTR(attrLabelSize)
ZEK_RULER_ATTR(attrMinMax)
ZEK_RULER_ATTR(attrRulerStepping)
#undef ZEK_RULER_ATTR
#define ZEK_RULER_EVENT(name)                                                                                \
    long CRuler::_##name(CObject* object) {                                                                  \
        return ZEK_FORWARD(static_cast<CRuler*>(object)->name(), SourcePath);                                \
    }
ZEK_RULER_EVENT(onReadoutEditboxShown)
ZEK_RULER_EVENT(onReadoutEditboxHidden)
ZEK_RULER_EVENT(onTitlesUpdate)
ZEK_RULER_EVENT(onUpdateHint)
ZEK_RULER_EVENT(onUpdateRuler)
#undef ZEK_RULER_EVENT

void CRuler::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr(names::AttrLabelFormat, &_attrLabelFormat);
    handlers.regAttr(names::AttrLabelShift, &_attrLabelShift);
    handlers.regAttr(names::AttrLabelSize, &_attrLabelSize);
    handlers.regAttr(names::AttrMinMax, &_attrMinMax);
    handlers.regAttr(names::AttrRulerStepping, &_attrRulerStepping);
    handlers.regEvent(names::EventReadoutEditBoxShown, &_onReadoutEditboxShown);
    handlers.regEvent(names::EventReadoutEditBoxHidden, &_onReadoutEditboxHidden);
    handlers.regEvent(names::EventTitlesUpdate, &_onTitlesUpdate);
    handlers.regEvent(names::EventUpdateHint, &_onUpdateHint);
    // Most bindings made in init name this event as their update event, so a change in the range,
    // a read-out or the ruled view ends in requestUpdate.
    handlers.regEvent(names::EventUpdateRuler, &_onUpdateRuler);
}

// Computes nothing itself: the queued layout comes back through handleViewAreaUpdate, which
// recomputes and redraws. Without a view area the request is dropped.
void CRuler::requestUpdate() {
    CViewArea* area = getViewArea();
    if (!area) return;
    area->queueForcedUpdate();
}

long CRuler::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // handleUIParam tells the two parameters apart by these handles, and recompute fetches the
    // scale parameter through its own.
    scaleHandle = registerUIParam(CString(names::PathUIParamRulerScale), false);
    steppingHandle = registerUIParam(CString(names::PathUIParamRulerStepping), false);
    const CString update(names::EventUpdateRuler);
    range.bindByAttr(this, CString(names::AttrMinMax), update, nullptr);
    range.listen(CString(names::EventMinMaxUpdate), update);
    readoutMax.bindByAttr(this, CString(names::AttrReadoutMax), update, nullptr);
    readoutMin.bindByAttr(this, CString(names::AttrReadoutMin), update, nullptr);
    for (CTarget<CView*>* text : {&readoutMaxTitle, &readoutMinTitle}) {
        text->bindByAttr(this, CString(text == &readoutMaxTitle ? names::AttrReadoutMaxTitle : names::AttrReadoutMinTitle),
                         update, nullptr);
        // The edit box events of both titles are renamed to the ruler's own, so that opening
        // either box sets isEditBoxShown and the read-outs stay visible when the pointer leaves
        // the ruler.
        text->listen(CString(names::EventEditBoxShown), CString(names::EventReadoutEditBoxShown));
        text->listen(CString(names::EventEditBoxHidden), CString(names::EventReadoutEditBoxHidden));
    }
    ruledView.bindByAttr(this, CString(names::AttrRuledView), update, nullptr);
    ruledView.listen(CString(names::EventViewAreaUpdate), update);
    // A ruled view declared after the ruler binds once it is ready.
    if (!ruledView.get())
        listenObject(buildObjectName(getStringAttribute(CString(names::AttrRuledView))), CString(names::EventViewReady),
                     update);

    CStringList parts;
    getStringAttribute(CString(names::AttrHairlineLengths)).split(parts, ' ', true, true);
    // The position in the list is the tick level, so a missing or extra entry is refused here
    // rather than giving some level a wrong length.
    if (parts.getCount() != HairlineLevels)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CRuler_init_InvalidHairlineLengths Invalid 'hairline-lengths' value.");
    hairlineLengths.clear();
    // Lengths are stored as scaled whole pixels, ready for draw to use as they are.
    for (CString const& part : parts)
        hairlineLengths.add(roundHalfAway(applyScale(part.getDouble(0.0))));

    isRangeFixed = false;
    isExportChannelsToHint = getBoolAttribute(CString(names::AttrIsExportChannelsToHint));
    isEditBoxShown = false;
    isHovered = false;
    isShowHairlines = getBoolAttribute(CString(names::AttrIsShowHairlines));
    isShowLabels = getBoolAttribute(CString(names::AttrIsShowLabels));
    // Provisional: recompute sets it from the placement on each run that finds a ruled view.
    isVertical = true;
    // The font height, label shift and ruler size stay unscaled here and go through applyScale
    // where they are used. The label size below is stored scaled, so scaling it again would count
    // the factor twice.
    labelFontHeight = getDoubleAttribute(CString(names::AttrLabelFontHeight));
    labelShift = getDoubleAttribute(CString(names::AttrLabelShift));
    labelTemplate = getStringAttribute(CString(names::AttrLabelTag));
    rulerSize = getDoubleAttribute(CString(names::AttrRulerSize));
    calc.isLabelsLinear = getBoolAttribute(CString(names::AttrIsLabelsLinear));
    calc.isWaveform = getBoolAttribute(CString(names::AttrIsWaveform));
    calc.labelSize = roundHalfAway(applyScale(getDoubleAttribute(CString(names::AttrLabelSize))));
    calc.lineCount = getIntAttribute(CString(names::AttrLineCount));
    // With a label size of 20 pixels this gives 32.
    calc.minStepDistance = MinStepDistanceFactor * calc.labelSize;
    return 0;
}

long CRuler::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    calc.titles.bindByAttr(this, CString(names::AttrTitles), CString(), nullptr);
    if (!getBoolAttribute(CString(names::AttrIsIgnoreTitlesUpdate)))
        calc.titles.listen(CString(names::EventValuesChanged), CString(names::EventTitlesUpdate));
    if (isExportChannelsToHint) {
        // The template has to be saved before the first onUpdateHint, which overwrites this same
        // attribute with the filled-in text. Later updates start again from the saved template and
        // so still find its placeholders.
        hintTemplate = getStringAttribute(CString(names::AttrHint));
        channelLabels.bindRequired(this, CString(), CString(), nullptr, CString(names::AttrAudioRoutingLabels));
        channelLabels.listen(CString(names::EventValuesChanged), CString(names::EventUpdateHint));
        if (long err = onUpdateHint()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    // Sent last, when the titles and the channel labels are bound and the hint is filled.
    if (long err = sendEvent(CString(names::EventRulerReady), false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// From here on recompute leaves both coordinates alone instead of deriving them from the ruled
// view's size, and getLineCoords takes the origin as zero. A new init lifts the fixing.
void CRuler::fixRange(double start, double end) {
    calc.startCoord = start;
    calc.endCoord = end;
    isRangeFixed = true;
    requestUpdate();
}

// --- Attributes and events ---

long CRuler::attrLabelFormat(CAttribute& value) {
    // An unchanged format ends here and so costs no layout.
    if (value.getString() == calc.labelFormat) return 0;
    calc.labelFormat = value.getString();
    requestUpdate();
    return 0;
}

long CRuler::attrLabelShift(CAttribute& value) {
    const double shift = value.getDouble();
    if (!differs(shift, labelShift)) return 0;
    labelShift = shift;
    requestUpdate();
    return 0;
}

long CRuler::attrLabelSize(CAttribute& value) {
    // The minimum step distance keeps what init saw.
    const double size = roundHalfAway(applyScale(value.getDouble()));
    if (!differs(size, calc.labelSize)) return 0;
    calc.labelSize = size;
    requestUpdate();
    return 0;
}

// The value itself is not read: recompute takes the limits from the bound range object.
long CRuler::attrMinMax(CAttribute&) {
    requestUpdate();
    return 0;
}

long CRuler::badStepping() {
    return ZEK_ERROR(0, SourcePath, getFullName(), "@zekstr_CRuler_init_BadRulerStepping Invalid ruler-stepping format.");
}

long CRuler::attrRulerStepping(CAttribute& value) {
    if (!CRulerCalc::parseRulerStepping(value.getString(), calc.steppingItems)) return badStepping();
    requestUpdate();
    return 0;
}

// While this flag is set, updateLabels shows the read-outs even if the ruler is not hovered.
long CRuler::onReadoutEditboxShown() {
    isEditBoxShown = true;
    requestUpdate();
    return 0;
}

long CRuler::onReadoutEditboxHidden() {
    isEditBoxShown = false;
    requestUpdate();
    return 0;
}

// Hovering matters to updateLabels alone, which shows the read-outs over the end labels; the
// queued update makes it run.
long CRuler::onMouseEnter() {
    isHovered = true;
    requestUpdate();
    return 0;
}

long CRuler::onMouseExit() {
    isHovered = false;
    requestUpdate();
    return 0;
}

long CRuler::onTitlesUpdate() {
    // New titles change only the labels, views of their own that redraw themselves: a ruler
    // laid out already recomputes without a layout of its own, which would redraw all of it on
    // every change of a value it shows.
    if (!isLaidOut) {
        requestUpdate();
        return 0;
    }
    // False asks for a redraw of the ruler's own ticks only if the new titles moved them.
    return recompute(false);
}

long CRuler::onUpdateRuler() {
    requestUpdate();
    return 0;
}

long CRuler::onUpdateHint() {
    CValueList* list = channelLabels.get();
    if (!list) return 0;
    CString joined;
    // Values are joined with a comma and a space, so "L" and "R" become "L, R".
    for (CString const& item : list->getValues(false)) {
        if (!joined.isEmpty()) joined += ", ";
        joined += item;
    }
    if (joined.isEmpty()) joined = "N/A";
    CString hint;
    const CString placeholder("%s");
    int from = 0;
    // Replaces each placeholder in turn. With "Out: %s" it is found at 5, "Out: " and the joined
    // text are appended, and the search goes on from 7. The search runs over the template and not
    // the result, so a "%s" inside a channel name is left as it is.
    for (;;) {
        const int at = hintTemplate.find(placeholder, from);
        if (at < 0) break;
        hint += hintTemplate.substr(from, at - from);
        hint += joined;
        from = at + placeholder.getLength();
    }
    hint += hintTemplate.substr(from, hintTemplate.getLength() - from);
    if (long err = setAttribute(CString(names::AttrHint), hint, true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CRuler::handleUIParam(CUIParamChangeData const& change) {
    // Nothing is stored for the scale, since calc holds the parameter itself and the update makes
    // it compute again.
    if (change.handle == scaleHandle) requestUpdate();
    if (change.handle != steppingHandle) return 0;
    // The parameter's text is parsed into a local list, so text that is malformed or yields no
    // items leaves calc untouched. The "ruler-stepping" attribute then takes its place, and an
    // error is returned only if that fails to parse too.
    CArray<CRulerCalc::CRulerSteppingItem, 32> items;
    CString text;
    if (CUIParam* param = getUIParam(steppingHandle)) param->getStringValue(0, text, -1, -1, 0);
    if (CRulerCalc::parseRulerStepping(text, items) && !items.isEmpty()) {
        calc.steppingItems = items;
    } else if (!CRulerCalc::parseRulerStepping(getStringAttribute(CString(names::AttrRulerStepping)),
                                               calc.steppingItems)) {
        return badStepping();
    }
    requestUpdate();
    return 0;
}

// --- Recomputation ---

bool CRuler::isSameTicks(TickPoints const& a, TickPoints const& b) {
    // Equal level counts, together with each level of a being found in b, mean that both hold the
    // same levels. Points are compared in order, so the same points in another order count as a
    // change.
    if (a.getCount() != b.getCount()) return false;
    for (auto const& level : a) {
        auto const* other = b.findNode(level.key);
        if (!other || other->value.getCount() != level.value.getCount()) return false;
        for (int i = 0; i < level.value.getCount(); ++i)
            if (!(level.value[i] == other->value[i])) return false;
    }
    return true;
}

long CRuler::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) {
    if (long err = CView::handleViewAreaUpdate(total, clip)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Lets onTitlesUpdate recompute directly from now on instead of queueing a layout.
    isLaidOut = true;
    return recompute(true);
}

// isRedrawn is true when a layout brought us here and the ticks must be painted in any case; false
// compares them with the previous ones first. Without a ruled view that has a view area, the
// earlier ticks and labels stay as they were.
long CRuler::recompute(bool isRedrawn) {
    CView* ruled = ruledView.get();
    if (!ruled || !ruled->getViewArea()) return 0;
    // With no range bound, calc keeps the values it had.
    if (CMinMax* minMax = range.get()) {
        calc.isLog = minMax->isLog();
        calc.scalePower = minMax->getScalePower();
        calc.minValue = minMax->getMinValue();
        calc.maxValue = minMax->getMaxValue();
    }
    const CRectangle T = ruled->getViewArea()->getTotalArea();
    const CRectangle K = ruled->getViewArea()->getClipArea();
    const CViewArea::EPlacement placement = getPlacement();
    isVertical = placement == CViewArea::Left || placement == CViewArea::Right;
    if (isVertical)
        getViewArea()->setSizeXManual(applyScale(rulerSize));
    else
        getViewArea()->setSizeYManual(applyScale(rulerSize));
    // The start coordinate is the end where updateLabels puts the maximum read-out: the top of a
    // vertical ruler, the right of a horizontal one. A ruled view 200 high gives 0 to 199, one 300
    // wide gives 299 to 0.
    if (!isRangeFixed) {
        calc.startCoord = isVertical ? 0.0 : T.width - 1.0;
        calc.endCoord = isVertical ? T.height - 1.0 : 0.0;
    }
    // The visible part is measured from the start of the total area. With the total at -50 and a
    // clip at 10 that is 100 long, it runs from 60 to 160.
    calc.visibleFrom = isVertical ? K.y - T.y : K.x - T.x;
    calc.visibleTo = calc.visibleFrom + (isVertical ? K.height : K.width);
    // Looked up again on each run until found, then kept; the scale parameter below is handled the
    // same way.
    if (!calc.lineCountParam)
        calc.lineCountParam =
            dynamic_cast<CUIParam*>(findObject(getStringAttribute(CString(names::AttrLineCountUIParam))));
    if (!calc.scaleParam) calc.scaleParam = getUIParam(scaleHandle);
    // Must come after all the assignments to calc above, as the positions are worked out from
    // them.
    calc.updatePositions(isVertical);

    TickPoints drawn;
    // The old points are copied before they are cleared, and only when they are needed for the
    // comparison below.
    if (!isRedrawn) drawn = tickPoints;
    tickPoints.clear();
    gridLinePoints.clear();
    for (auto const& level : calc.hairlines)
        for (CRulerCalc::CHairlineItem const& tick : level.value) {
            const double t = tick.coord;
            CPointInt p;
            bool counts = true;
            switch (placement) {
            case CViewArea::Left:
            case CViewArea::Right:
                // Along the ruler a tick is offset from the total area, so it follows scrolling;
                // across it, it sits on the clip edge that faces the ruler.
                p = CPointInt(snapPixel(placement == CViewArea::Left ? K.x : K.x + K.width), snapPixel(t + T.y));
                // The far edge is excluded: a clip at 10 with a height of 100 admits 10 to 109.
                counts = snapPixel(K.y) <= p.y && p.y <= snapPixel(K.y + K.height) - 1;
                break;
            case CViewArea::Top:
            case CViewArea::Bottom:
                p = CPointInt(snapPixel(t + T.x), snapPixel(placement == CViewArea::Top ? K.y : K.y + K.height));
                counts = snapPixel(K.x) <= p.x && p.x <= snapPixel(K.x + K.width) - 1;
                break;
            default:
                // For any other placement the ticks are kept but all fall on the origin.
                p = CPointInt(0, 0);
                break;
            }
            if (!counts) continue;
            tickPoints[level.key].add(p);
            // Minor ticks are drawn on the ruler but left out of what getLineCoords returns.
            if (!tick.minor) gridLinePoints[level.key].add(p);
        }
    // Sent once both point maps are complete, so a listener that calls getLineCoords gets the new
    // lines. It goes out even when the ticks have not changed.
    if (long err = sendEvent(CString(names::EventHairlinesUpdate), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The ticks are all the ruler draws itself.
    if (isRedrawn || !isSameTicks(tickPoints, drawn)) redrawAll();
    if (long err = updateLabels(T, K)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Gives the coordinate of the nearest tick on any level, however far away, so that a label lines
// up with a drawn tick. On a tie the tick met first wins, and without ticks the coordinate comes
// back unchanged.
double CRuler::snapToTick(double at) {
    double best = at;
    double bestDistance = INFINITY;
    for (auto const& level : calc.hairlines)
        for (CRulerCalc::CHairlineItem const& tick : level.value)
            if (std::fabs(tick.coord - at) < bestDistance) {
                bestDistance = std::fabs(tick.coord - at);
                best = tick.coord;
            }
    return best;
}

long CRuler::updateLabels(CRectangle const& T, CRectangle const& K) {
    // Clearing the list makes n zero, so the loop below hides all existing label views.
    if (!isShowLabels) calc.labels.clear();
    const int n = calc.labels.getCount();
    // Surplus views are made transparent and kept, so a later run with more labels can use them
    // again.
    for (int i = n; i < labelViews.getCount(); ++i)
        if (CView* view = labelViews[i].get()) view->setOpacity(0.0);
    // labelViews and labelTitles grow together, so one index serves both. A new view starts
    // transparent and with the same blank title as its cache entry.
    while (labelViews.getCount() < n) {
        CAttributeMap attrs;
        attrs[CString(names::AttrElement)] = labelViews.getCount();
        attrs[CString(names::AttrOpacity)] = 0;
        attrs[CString(names::AttrTitle)].assignOptimal(CString());
        attrs[CString(names::AttrTabGroup)].assignOptimal(getStringAttribute(CString(names::AttrTabGroup)));
        attrs[CString(names::AttrVirtualKeyboardTag)].assignOptimal(
            getStringAttribute(CString(names::AttrVirtualKeyboardTag)));
        if (isVertical) attrs[CString(names::AttrTextAlignmentV)] = names::AlignCenter;
        CView* view = nullptr;
        if (long err = createChild(view, labelTemplate, CString(names::NameRulerLabel), true, &attrs, nullptr))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        labelViews.add(cptr<CView*>(view));
        labelTitles.add(CString());
    }

    const CViewArea::EPlacement placement = getPlacement();
    // Along the ruler positions count from the total area, across it from the clip area, as for
    // the ticks.
    const double x0 = isVertical ? K.x : T.x;
    const double y0 = isVertical ? T.y : K.y;
    const double L = calc.labelSize;
    // With ticks shown, a label on the far edge is hidden because its tick is dropped there too.
    // For a clip from 0 with a length of 200, a label at 199 shows and one at 200 does not;
    // without ticks, 200 still shows.
    const int e = isShowHairlines ? 1 : 0;
    const bool showReadouts = (isHovered || isEditBoxShown) && readoutMin.get() && readoutMax.get();
    CView* shownMax = nullptr;
    CView* shownMin = nullptr;
    for (int i = 0; i < n; ++i) {
        CView* view = labelViews[i].get();
        if (!view) continue;
        const double a = calc.labels[i].first;
        CString const& text = calc.labels[i].second;
        // The snapped value is for placing the view; the unsnapped one is still needed below to
        // recognise the ends of the range.
        const double snapped = snapToTick(a);
        double x, y, w, h;
        if (placement == CViewArea::Top || placement == CViewArea::Bottom) {
            const int p = snapPixel(x0 + snapped);
            if (p < snapPixel(K.x) || p > snapPixel(K.x + K.width) - e) {
                view->setOpacity(0.0);
                continue;
            }
            // Centres the label on its tick: at pixel 50 with a label size of 30 it starts at 35.
            x = snapPixel(x0 + snapped - L * 0.5);
            y = placement == CViewArea::Top
                    ? snapPixel(y0) - roundHalfAway(applyScale(labelFontHeight + labelShift))
                    : snapPixel(y0) + roundHalfAway(applyScale(labelShift) + K.height);
            w = L;
            h = applyScale(rulerSize);
        } else if (isVertical) {
            const int p = snapPixel(y0 + snapped);
            if (p < snapPixel(K.y) || p > snapPixel(K.y + K.height) - e) {
                view->setOpacity(0.0);
                continue;
            }
            // Centres the label on the tick's row: for row 100 and a label size of 20 it starts at
            // 91.
            y = p - roundHalfAway(L * 0.5) + 1;
            // On either side a larger label shift moves the label away from the ruled view.
            x = placement == CViewArea::Left ? snapPixel(x0) - roundHalfAway(applyScale(rulerSize + labelShift))
                                             : snapPixel(x0) + roundHalfAway(applyScale(labelShift) + K.width);
            w = applyScale(rulerSize);
            h = L;
        } else {
            x = snapPixel(x0);
            y = snapPixel(y0);
            w = L;
            h = applyScale(rulerSize);
        }
        // The title is set only when the text differs from the cached one, so labels that merely
        // move skip the attribute update.
        if (!(text == labelTitles[i])) {
            labelTitles[i] = text;
            if (long err = view->setAttribute(CString(names::AttrTitle), text, true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
        CViewArea* area = view->getViewArea();
        area->setSizeXManual(w);
        area->setSizeYManual(h);
        // x and y are in the same coordinates as the ticks, while the borders count from the
        // ruler's own drawing origin.
        area->setOuterBorderLeft(x - getDrawOriginX());
        area->setOuterBorderTop(y - getDrawOriginY());
        view->setOpacity(1.0);
        if (!showReadouts) continue;
        // Only a label lying exactly on an end of the range gets a read-out: the maximum at the
        // start coordinate, the minimum at the end coordinate. If both ends coincide, the maximum
        // wins.
        CView* readout = std::fabs(a - calc.startCoord) <= DBL_EPSILON ? readoutMax.get()
                         : std::fabs(a - calc.endCoord) <= DBL_EPSILON ? readoutMin.get()
                                                                        : nullptr;
        if (!readout) continue;
        CViewArea* target = readout->getViewArea();
        target->setOuterBorderLeft(x - getDrawOriginX());
        target->setOuterBorderTop(y - getDrawOriginY());
        target->setSizeXManual(w);
        (readout == readoutMax.get() ? shownMax : shownMin) = readout;
    }
    // A read-out that was not placed in this run is hidden, which also covers the pointer having
    // left and an end label scrolled out of view.
    if (CView* view = readoutMax.get()) view->setOpacity(view == shownMax ? 1.0 : 0.0);
    if (CView* view = readoutMin.get()) view->setOpacity(view == shownMin ? 1.0 : 0.0);
    return 0;
}

// Fractions grow with the screen coordinate whichever way the range runs. For 0 to 199 the top
// gives 0 and the bottom 1; for 299 to 0 the negated form gives 0 at the left and 1 at the right.
void CRuler::getLineCoords(CArray<double, 32>& out) {
    out.clear();
    const double start = calc.startCoord, end = calc.endCoord;
    // A span below one pixel yields an empty list and keeps the divisions below away from zero.
    if (std::fabs(end - start) < 1.0) return;
    CView* ruled = ruledView.get();
    double o = 0.0;
    // The stored points include the ruled view's offset, so it is taken off again unless the range
    // was fixed.
    if (!isRangeFixed && ruled && ruled->getViewArea())
        o = isVertical ? ruled->getViewArea()->getTotalArea().y : ruled->getViewArea()->getTotalArea().x;
    for (auto const& level : gridLinePoints)
        for (CPointInt const& point : level.value) {
            const double p = isVertical ? point.y : point.x;
            out.add(end > start ? (p - start - o) / (end - start) : -(p - end - o) / (end - start));
        }
}

// --- Drawing ---

bool CRuler::prepareDraw() {
    // Turns off the painting alone; the points are still computed, so getLineCoords keeps working
    // with hidden ticks.
    if (!isShowHairlines) return false;
    CViewColors* colors = getViewColors();
    // Looked up here because draw is const and merely reads the stored colour.
    hairlineColor = colors ? colors->findColor(colors->getBaseColorName()) : nullptr;
    return true;
}

void CRuler::draw(CSector const& sector) const {
    // Without a palette there is no colour to draw the ticks in.
    if (!hairlineColor) return;
    const CViewArea::EPlacement placement = getPlacement();
    for (auto const& level : tickPoints) {
        // A level outside the list gets length 0 instead of reading past its end.
        const int len = level.key >= 0 && level.key < hairlineLengths.getCount() ? hairlineLengths[level.key] : 0;
        for (CPointInt const& p : level.value) {
            CPointInt from = p, to = p;
            switch (placement) {
            case CViewArea::Top:
                // Ticks start a small gap away from the clip edge and run outwards. With a length
                // of 6 this one goes from 3 to 8 pixels above the edge, six rows counting both
                // ends.
                from = CPointInt(p.x, p.y - 3), to = CPointInt(p.x, p.y - len - 2);
                break;
            case CViewArea::Bottom:
                from = CPointInt(p.x, p.y + 3), to = CPointInt(p.x, p.y + len + 2);
                break;
            case CViewArea::Left:
                // The gap is one pixel wider than on the right: a length of 6 covers 4 to 9 pixels
                // left of the edge, against 3 to 8 on the other side.
                from = CPointInt(p.x - 4, p.y), to = CPointInt(p.x - len - 3, p.y);
                break;
            case CViewArea::Right:
                from = CPointInt(p.x + 3, p.y), to = CPointInt(p.x + len + 2, p.y);
                break;
            default:
                break;
            }
            drawSimpleLine(sector, from, to, 1.0, hairlineColor, 255);
        }
    }
}

} // namespace zek
