// The view object: creation, registration, initialisation and release, colours,
// image and brush resources and the gradient animation.
#include "CView.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "CDynamicPalette.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "Resources/CBrushSetObject.h"
#include "Resources/CPaletteObject.h"
#include "ViewNames.h"
#include "WindowNames.h"

// Brings a view to life and keeps its look current. Initialisation ties the view to the window's
// shared data, to its root and parent, and to a colour object that it either owns or borrows from
// another view; the root also picks the palette. Later attribute changes and events arrive through
// static forwarders, update the colours or resources and ask for a redraw. Before drawing,
// prepareDrawColors passes the current state's colours on. The flag isColorShared runs through all
// of this: a borrower must neither delete the colour object nor overwrite its owner's base colour
// and states.
#define SourcePath "UI/CView"

namespace zek {

// Handlers are registered as plain functions taking a CObject, so each one needs a static
// forwarder that casts back to CView and calls the member. The cast is unchecked, which is why
// these may only be registered for CView and classes derived from it.
#define ZEK_VIEW_FORWARDER(handler)                                                                          \
    long CView::_##handler(CObject* object) {                                                                \
        if (long err = static_cast<CView*>(object)->handler()) return ZEK_PASS_ERROR(err, SourcePath);       \
        return 0;                                                                                            \
    }
#define ZEK_VIEW_FORWARDER_ARGS(handler, Args)                                                               \
    long CView::_##handler(CObject* object, Args& args) {                                                    \
        if (long err = static_cast<CView*>(object)->handler(args)) return ZEK_PASS_ERROR(err, SourcePath);   \
        return 0;                                                                                            \
    }

ZEK_VIEW_FORWARDER_ARGS(attrBrushSet, CAttribute)
ZEK_VIEW_FORWARDER_ARGS(attrColor, CAttribute)
ZEK_VIEW_FORWARDER_ARGS(attrImageSet, CAttribute)
ZEK_VIEW_FORWARDER_ARGS(attrImageSetRange, CAttribute)
ZEK_VIEW_FORWARDER_ARGS(attrIsGradientAnimated, CAttribute)
ZEK_VIEW_FORWARDER_ARGS(attrPalette, CAttribute)
ZEK_VIEW_FORWARDER(onCloseWindow)
ZEK_VIEW_FORWARDER(onDynamicPaletteUpdated)
ZEK_VIEW_FORWARDER(onGradientTimer)
ZEK_VIEW_FORWARDER_ARGS(onPreCloseWindow, CAttributeMap)
ZEK_VIEW_FORWARDER(onPopupClosed)
ZEK_VIEW_FORWARDER_ARGS(onPopupCreated, CAttributeMap)
ZEK_VIEW_FORWARDER_ARGS(onPopupToggle, CAttributeMap)
ZEK_VIEW_FORWARDER_ARGS(onPopupResult, CAttributeMap)
ZEK_VIEW_FORWARDER(onRequestViewAreaUpdates)

#undef ZEK_VIEW_FORWARDER
#undef ZEK_VIEW_FORWARDER_ARGS

namespace {

// A resource attribute: the resource of the object it names, or null for an empty
// name; on an error the field keeps its resource.
template <class TObject, class TResource>
long bindResource(CView& view, char const* attrName, TResource*& field) {
    // The field is a plain pointer and the reference to the object ends with this function, so the
    // resource has to be kept alive elsewhere for as long as the view draws with it.
    cptr<TObject*> object;
    if (long err = view.findObjectByAttr(object, CString(attrName), false))
        return ZEK_PASS_ERROR(err, SourcePath, view.getFullName());
    field = object ? object->getResource() : nullptr;
    view.redrawAll();
    return 0;
}

} // namespace

CObject* CView::create() {
    return new CView;
}

void CView::registerHandlers(CObjectHandlers& handlers) {
    CViewBaseCtlEvents::registerHandlers(handlers);
    handlers.regAttr(names::AttrBrushSet, &_attrBrushSet);
    handlers.regAttr(names::AttrColor, &_attrColor);
    handlers.regAttr(names::AttrImageSet, &_attrImageSet);
    handlers.regAttr(names::AttrImageSetRange, &_attrImageSetRange);
    handlers.regAttr(names::AttrIsGradientAnimated, &_attrIsGradientAnimated);
    handlers.regAttr(names::AttrPalette, &_attrPalette);
    handlers.regEvent(names::EventCloseWindow, &_onCloseWindow);
    handlers.regEvent(names::EventDynamicPaletteUpdated, &_onDynamicPaletteUpdated);
    handlers.regEvent(names::EventGradientTimer, &_onGradientTimer);
    handlers.regEvent(names::EventPreCloseWindow, &_onPreCloseWindow);
    handlers.regEvent(names::EventPopupClosed, &_onPopupClosed);
    handlers.regEvent(names::EventPopupCreated, &_onPopupCreated);
    handlers.regEvent(names::EventPopupResult, &_onPopupResult);
    handlers.regEvent(names::EventPopupToggle, &_onPopupToggle);
    handlers.regEvent(names::EventRequestViewAreaUpdates, &_onRequestViewAreaUpdates);
}

// After performRelease viewColors is already null, so the delete here does nothing in that case.
CView::~CView() {
    // A view deleted without its release still frees what it owns.
    if (!isColorShared) delete viewColors;
    viewColors = nullptr;
    redirectGetViewAt.reset();
    localPopupName.reset();
    popupWindows.clear();
    clipRegions.clear();
}

// The order of steps matters: the colour object must exist before a palette is bound to it, and
// rootCView must be set before the root's colours are read. The root and any view that lends its
// colours must have been through here before the views that depend on them.
long CView::init() {
    if (long err = CViewBaseCtlEvents::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    cptr<CWindowSharedData*> shared;
    if (long err = findObjectChecked(shared, CString(names::PathWindowSharedData)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    windowSharedData = shared;
    CString const& redirect = getStringAttribute(names::AttrRedirectGetViewAt);
    if (!redirect.isEmpty()) redirectGetViewAt = new CString(redirect);
    isAutoRatio = getBoolAttribute(names::AttrIsAutoRatio);
    isDebugArea = getBoolAttribute(names::AttrDebugArea);

    CString const& sharedColor = getStringAttribute(names::AttrSharedColor);
    // A root view gets its own colours even if it names a shared one. A borrower takes only the
    // pointer, so the lender must keep its colours alive while they are in use. The flag is set
    // only once the lender is found; a failed lookup leaves a null pointer, which is harmless to
    // delete.
    if (!parentView || sharedColor.isEmpty()) {
        viewColors = new CViewColors;
        viewColors->setLogOwner(this);
    } else {
        auto* owner = dynamic_cast<CView*>(findObjectInternal(sharedColor));
        if (!owner || !owner->viewColors)
            return ZEK_ERROR(0, SourcePath, getFullName(),
                             "@zekstr_CView_init_NoSharedColor Unable to find shared color.");
        viewColors = owner->viewColors;
        isColorShared = true;
    }
    // Applies to borrowed colours too, so a borrower with this attribute changes the disabled
    // colours of the view it borrows from.
    CString const& disabledColor = getStringAttribute(names::AttrDisabledColor);
    if (!disabledColor.isEmpty()) viewColors->setDisabledColorNames(disabledColor);

    rootCView = dynamic_cast<CView*>(rootView);
    if (!rootCView)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CView_init_NoRootView Unable to find root view.");
    if (parentView) {
        parentCView = dynamic_cast<CView*>(getParent());
        if (!parentCView)
            return ZEK_ERROR(0, SourcePath, getFullName(),
                             "@zekstr_CView_init_NoSectorMap Unable to find sector map.");
    } else {
        // Without a palette name the root follows the dynamic palette and its update events; with
        // one it takes a fixed palette and does not subscribe.
        if (getStringAttribute(names::AttrPalette).isEmpty()) {
            if (long err = bindDynamicPalette()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        } else if (long err = updatePalette()) {
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
        isWindowDraggable = getBoolAttribute(names::AttrIsWindowDraggable);
        parentCView = nullptr;
    }
    addClipRegion();
    viewClipRegion = addClipRegion();
    // The remaining steps set up the colour object itself. A borrower running them would replace
    // its owner's base colour, state and slots.
    if (isColorShared) return 0;

    viewColors->setRootColors(rootCView->viewColors);
    viewColors->setBaseColorName(CString(names::ColorPanel));
    viewColors->setColorState(stateData ? stateData->baseState.colorState : CString::EmptyString);
    setColorSlots(getStringAttribute(names::AttrColorSlots));
    return 0;
}

// Reached only from a root view's init, after viewColors is created. The palette's event is
// received under the same name, which registerHandlers maps to onDynamicPaletteUpdated.
long CView::bindDynamicPalette() {
    cptr<CDynamicPalette*> palette;
    if (long err = findObjectChecked(palette, CString(names::PathDynamicPalette)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    viewColors->setDynamicPalette(palette);
    listenObject(palette->getFullName(), CString(names::EventDynamicPaletteUpdated),
                 CString(names::EventDynamicPaletteUpdated));
    return 0;
}

// A piece's position is its slot number: "red|blue" puts red in slot 0 and blue in slot 1. A piece
// equal to ColorSlotBase is stored as an empty name. Empty text leaves the slots untouched.
void CView::setColorSlots(CString const& text) {
    if (text.isEmpty()) return;
    CStringList pieces;
    text.split(pieces, '|', true, true);
    for (int i = 0; i < pieces.getCount(); ++i)
        viewColors->setSlotColor(i, pieces[i] == names::ColorSlotBase ? CString::EmptyString : pieces[i]);
}

long CView::initAttrs() {
    if (long err = CViewBaseCtlEvents::initAttrs()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = updateCompactSize()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// The base handles the children first. The root then runs the delayed operations and tells the
// window that its content is ready, and only after that does the view announce itself, so
// listeners to the root's view-ready event can count on both being done. A root without a window
// skips the content event.
long CView::initChilds() {
    if (long err = CViewBaseCtlEvents::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (!parentView) {
        if (long err = updateDelayedOperations()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (CObject* window = findWindow())
            if (long err = window->runEvent(CString(names::EventContentReady)))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (long err = sendEvent(CString(names::EventViewReady), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Clearing the pointer keeps the destructor from deleting the colours a second time. The view
// leaves the sector map before the base release, while its area and root can still be reached.
void CView::performRelease() {
    if (!isColorShared) delete viewColors;
    viewColors = nullptr;
    if (viewArea && rootView && rootView->getSectorMap())
        rootView->getSectorMap()->deleteView(this, viewArea->getClipArea());
    CViewBaseCtlEvents::performRelease();
}

// Reads 0.0 until init has found the shared data.
double CView::getTime() {
    return windowSharedData ? windowSharedData->getTime() : 0.0;
}

// Only the root view's attribute names the window, so every view looks it up there. The result is
// null when there is no root or the name is empty.
CObject* CView::findWindow() const {
    if (!rootView) return nullptr;
    CString const& name = rootView->getStringAttribute(names::AttrWindow);
    return name.isEmpty() ? nullptr : findObjectInternal(name);
}

// A dynamic_cast of null gives null, so a missing window and one that is not a CWindowRenderer
// both end as a null result.
platform::NativeWindow* CView::getWindowOSData() const {
    auto* window = dynamic_cast<CWindowRenderer*>(findWindow());
    return window ? window->getNativeWindow() : nullptr;
}

// ---- Colours ----

long CView::attrColor(CAttribute& value) {
    // A borrower ignores its own colour attribute, because setting it would recolour the owner as
    // well.
    if (isColorShared || !viewColors) return 0;
    viewColors->setBaseColorName(value.getString());
    redrawAll();
    return 0;
}

long CView::attrPalette(CAttribute&) {
    // Only a root view's palette counts; init binds it before the handlers run.
    if (parentView || !viewColors) return 0;
    if (long err = updatePalette()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Looks the palette up by prefix plus name in the process-wide shared object. An empty name is no
// error and keeps the palette in use, so clearing the attribute does not switch back to the
// dynamic one. On either error the old palette also stays, since setPalette comes last.
long CView::updatePalette() {
    if (parentView) return 0;
    CString const& name = getStringAttribute(names::AttrPalette);
    if (name.isEmpty()) return 0;
    CString path(names::PathPalettePrefix);
    path += name;
    CObject* shared = CObject::SharedObject.get();
    auto* object = shared ? dynamic_cast<CPaletteObject*>(shared->findObject(path)) : nullptr;
    if (!object)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CView_updatePalette_NoPaletteObj Unable to find palette object '%1'.",
                         name);
    if (!object->getResource())
        return ZEK_ERROR(
            0, SourcePath, getFullName(),
            "@zekstr_CView_updatePalette_NoPalette Unable to find palette in palette object '%1'.", name);
    viewColors->setPalette(object->getResource());
    redrawAll();
    return 0;
}

long CView::onDynamicPaletteUpdated() {
    if (viewColors) viewColors->markDirty();
    redrawAll();
    return 0;
}

// During a state change both ends are handed over, the target through addColorState and the start
// through setColorState. A borrower leaves the states to the owner but still calls update, so it
// does not rely on the owner having been drawn first.
void CView::prepareDrawColors() {
    if (!viewColors) return;
    if (!isColorShared) {
        if (stateData) {
            viewColors->addColorState(stateData->morph.to.colorState);
            viewColors->setColorState(stateData->morph.from.colorState);
        } else {
            viewColors->setColorState(CString::EmptyString);
        }
    }
    viewColors->update();
}

// ---- Image and brush sets, gradient animation ----

long CView::attrImageSet(CAttribute&) {
    return bindResource<CImageSetObject>(*this, names::AttrImageSet, imageSet);
}

long CView::attrBrushSet(CAttribute&) {
    return bindResource<CBrushSetObject>(*this, names::AttrBrushSet, brushSet);
}

// The compact size is worked out again before the redraw, so the redraw already uses the new one.
long CView::attrImageSetRange(CAttribute&) {
    // The range is read from the attribute whenever it is needed.
    if (long err = updateCompactSize()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    redrawAll();
    return 0;
}

long CView::attrIsGradientAnimated(CAttribute& value) {
    const bool animated = value.getBool(false);
    // An unchanged value stops here, which prevents a second subscription to the render event and
    // a restart of the animation.
    if (animated == isGradientAnimated) return 0;
    isGradientAnimated = animated;
    if (animated) {
        // Time is counted from this moment so that the gradient starts at position 0. Switching
        // off does not unsubscribe here: the next render event lets onGradientTimer reset the
        // position and then drop the subscription.
        gradientStartTime = getTime();
        if (rootView)
            listenObject(CString(rootView->getStringAttribute(names::AttrWindow)),
                         CString(names::EventRender), CString(names::EventGradientTimer));
    }
    // Passes the value on to child views, whose own handler carries it further down. Children that
    // are not views are left out, and so is whatever lies below them.
    for (CObject* child : getChilds()) {
        if (!dynamic_cast<CView*>(child)) continue;
        CAttribute childValue;
        childValue.assignBool(animated);
        if (long err = child->setAttribute(CString(names::AttrIsGradientAnimated), childValue, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return 0;
}

long CView::onGradientTimer() {
    if (isGradientAnimated) {
        const double t = getTime() - gradientStartTime;
        const double pi = std::numbers::pi;
        // Swings smoothly between 0 and 1. The shift by pi/2 makes it start at the bottom: t = 0
        // gives 0.5 - 0.5 = 0, t = pi * pi / 20 (about 0.49) gives 1, and at about 0.99 it is back
        // at 0. The colours are marked dirty only if the position has moved.
        const double position = 0.5 + 0.5 * std::sin(t * 20.0 / pi - pi / 2.0);
        if (viewColors && std::fabs(position - viewColors->getGradientPosition()) > DBL_EPSILON) {
            viewColors->setGradientPosition(position);
            viewColors->markDirty();
        }
    } else {
        // The first render after switching off lands here. It puts the gradient back to 0 and ends
        // the subscription made in attrIsGradientAnimated, so the window name and event must match
        // the ones used there.
        if (viewColors && std::fabs(viewColors->getGradientPosition()) > DBL_EPSILON) {
            viewColors->setGradientPosition(0.0);
            viewColors->markDirty();
        }
        if (rootView)
            unlistenObject(CString(rootView->getStringAttribute(names::AttrWindow)),
                           CString(names::EventRender));
    }
    redrawAll();
    return 0;
}

CImage* CView::getImageNoContext(int index, bool relative) const {
    return getImageOfRange(index, relative,
                           stateData ? stateData->morph.from.imageSetRange : CString::EmptyString);
}

// A relative index counts from the start of a range, with a non-empty range argument taking
// precedence over the view's attribute: start 4 and index 2 give slot 6. Otherwise the index is
// the slot itself. The sum is made in long long so that large values cannot overflow before the
// bounds check, and a slot outside the set gives null.
CImage* CView::getImageOfRange(int index, bool relative, CString const& range) const {
    if (!imageSet) return nullptr;
    int base = 0;
    if (relative)
        base = imageSet->getRangeStartIndex(range.isEmpty() ? getStringAttribute(names::AttrImageSetRange)
                                                            : range);
    const long long slot = (long long)base + index;
    if (slot < 0 || slot >= imageSet->getImageSlotCount()) return nullptr;
    return imageSet->getImage(int(slot));
}

// ---- Diagnostics ----

long CView::debugObjects(CObject* object, int depth) {
    // Logs the tree below object, but not object itself. Each child writes an opening line, then
    // its own children one level deeper, then a closing line with the same indent, four spaces per
    // level, so the log reads as nested elements. An error ends the walk and leaves the elements
    // opened so far without their closing lines.
    CString indent;
    for (int i = 0; i < depth; ++i)
        indent += "    ";
    for (CObject* child : object->getChilds()) {
        CString const& tag = child->getTag();
        CString line(indent);
        line += "<";
        line += tag;
        line += ">    ";
        writeToLogNamed(line);
        if (long err = debugObjects(child, depth + 1)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        CString closing(indent);
        closing += "</";
        closing += tag;
        closing += ">    ";
        writeToLogNamed(closing);
    }
    return 0;
}

} // namespace zek
