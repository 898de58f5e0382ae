/*
 * Derives a set of look attributes from four boolean switches and repaints the open windows. The
 * static handler registered for a switch forwards to a virtual method of the object; each of those
 * methods ignores the value passed in and calls updateStyle, which reads the four switches again.
 * The result therefore depends on the stored state, not on which switch changed. Redrawing comes
 * last and needs the window data bound in init.
 */
#include "CStyle.h"

#include "CErrorCode.h"
#include "CView.h"
#include "CWindowRenderer.h"
#include "ViewNames.h"
#include "WindowNames.h"

namespace zek {

// The handler table holds plain function pointers that take a CObject, hence the cast back. It is
// unchecked and relies on these handlers being registered for CStyle objects.
#define ZEK_STYLE_FORWARDER(handler)                                                                         \
    long CStyle::_##handler(CObject* object, CAttribute& value) {                                            \
        if (long err = static_cast<CStyle*>(object)->handler(value)) return ZEK_PASS_ERROR(err, "UI/CStyle"); \
        return 0;                                                                                            \
    }
ZEK_STYLE_FORWARDER(attrUIFlatPanels)
ZEK_STYLE_FORWARDER(attrUIShadows)
ZEK_STYLE_FORWARDER(attrUISpotlight)
ZEK_STYLE_FORWARDER(attrUITextures)
#undef ZEK_STYLE_FORWARDER

CObject* CStyle::create() {
    return new CStyle;
}

void CStyle::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrUIFlatPanels, &_attrUIFlatPanels);
    handlers.regAttr(names::AttrUIShadows, &_attrUIShadows);
    handlers.regAttr(names::AttrUISpotlight, &_attrUISpotlight);
    handlers.regAttr(names::AttrUITextures, &_attrUITextures);
}

long CStyle::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "UI/CStyle", getFullName());
    sharedData_.bindRequired(this, names::PathWindowSharedData, CString::EmptyString, nullptr, CString::EmptyString);
    return 0;
}

long CStyle::attrUIFlatPanels(CAttribute&) {
    if (long err = updateStyle()) return ZEK_PASS_ERROR(err, "UI/CStyle", getFullName());
    return 0;
}

long CStyle::attrUIShadows(CAttribute&) {
    if (long err = updateStyle()) return ZEK_PASS_ERROR(err, "UI/CStyle", getFullName());
    return 0;
}

long CStyle::attrUISpotlight(CAttribute&) {
    if (long err = updateStyle()) return ZEK_PASS_ERROR(err, "UI/CStyle", getFullName());
    return 0;
}

long CStyle::attrUITextures(CAttribute&) {
    if (long err = updateStyle()) return ZEK_PASS_ERROR(err, "UI/CStyle", getFullName());
    return 0;
}

long CStyle::updateStyle() {
    const bool flat = getBoolAttribute(names::AttrUIFlatPanels);
    const bool shadows = getBoolAttribute(names::AttrUIShadows);
    const bool spotlight = getBoolAttribute(names::AttrUISpotlight);
    const bool textures = getBoolAttribute(names::AttrUITextures);

    // With flat on and the other three off, the texture opacity is 0.0 and the colours are
    // ColorPanel with ColorRealisticPanelGradient: the panel colour looks at flat, the gradient
    // colour at textures alone.
    const double textureOpacity = textures ? (flat ? 0.75 : 1.0) : (flat ? 0.0 : 0.33);
    char const* panel = textures || flat ? names::ColorPanel : names::ColorRealisticPanel;
    char const* panelGradient = textures ? names::ColorPanelGradient : names::ColorRealisticPanelGradient;
    // The chain stops at the first failure; the attributes after it then keep their previous
    // values and no window is redrawn.
    long err = setAttribute(names::AttrIsGlobalLightHidden, spotlight ? 0 : 1, true);
    if (!err) err = setAttribute(names::AttrIsShadowHidden, shadows ? 0 : 1, true);
    if (!err) err = setAttribute(names::AttrTitleFrameSpread, CString(flat ? "1" : "0"), true);
    if (!err) err = setAttribute(names::AttrOverlayGradientOpacity, (flat ? 0.0 : 1.0) * (spotlight ? 0.66 : 1.0), true);
    if (!err) err = setAttribute(names::AttrScrollerShadowOpacity, shadows ? 0.33 : 0.0, true);
    if (!err) err = setAttribute(names::AttrOverlayTextureOpacity, textureOpacity, true);
    if (!err) err = setAttribute(names::AttrPanelColor, CString(panel), true);
    if (!err) err = setAttribute(names::AttrPanelGradientColor, CString(panelGradient), true);
    if (err) return ZEK_PASS_ERROR(err, "UI/CStyle", getFullName());

    CWindowSharedData* shared = nullptr;
    if (long missing = sharedData_.getChecked(shared)) {
        // Logged by the reference; the style itself is set.
        freeErrorCode(missing);
        return 0;
    }
    // A name that leads to no CWindowRenderer, or a window whose root is no CView, is skipped
    // without stopping the others.
    for (CString const& name : shared->getWindows())
        if (auto* window = dynamic_cast<CWindowRenderer*>(findObjectInternal(name)))
            if (auto* root = dynamic_cast<CView*>(window->getRootView())) root->redrawAll();
    return 0;
}

} // namespace zek
