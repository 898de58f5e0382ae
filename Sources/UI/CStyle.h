#pragma once
#include "CObject.h"
#include "CTarget.h"
#include "CWindowSharedData.h"

namespace zek {

// The style switches ("ui:style", "ui.style" in the editor): four look
// preferences ("ui-flat-panels", "ui-shadows", "ui-spotlight", "ui-textures",
// absent = false) turned into attributes of this object that views read through
// schemes ("is-global-light-hidden", "is-shadow-hidden", "title-frame-spread",
// "overlay-gradient-opacity", "scroller-shadow-opacity",
// "overlay-texture-opacity", "panel-color", "panel-gradient-color"). Every change
// of an input recomputes them and redraws each open window once.
//
// Owned by its parent in the tree; the window registry is found by name. UI
// thread only.
class CStyle : public CObject {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Binds the window registry ("ui.window-shared-data").
    long init() override;

    virtual long attrUIFlatPanels(CAttribute& value);
    virtual long attrUIShadows(CAttribute& value);
    virtual long attrUISpotlight(CAttribute& value);
    virtual long attrUITextures(CAttribute& value);

    // Sets the derived attributes, then redraws every registered window; without
    // the registry (logged) nothing is redrawn.
    long updateStyle();

private:
    static long _attrUIFlatPanels(CObject* object, CAttribute& value);
    static long _attrUIShadows(CObject* object, CAttribute& value);
    static long _attrUISpotlight(CObject* object, CAttribute& value);
    static long _attrUITextures(CObject* object, CAttribute& value);

    CTarget<CWindowSharedData*> sharedData_;
};

} // namespace zek
