#pragma once
#include "CObject.h"
#include "CPalette.h"

namespace zek {

// The theme's dynamic palette ("ui:dynamic-palette", found by the views as
// "ui.palette"): the named colours of every window without a static palette. It
// sends "dynamic-palette-updated" to its listeners when its colours change.
//
// This form stands in until the theme colours arrive: at init it makes one colour
// for each name listed in its attribute "colors" ("|" between names); any other
// name gets the default colour and a log line. A name may carry its colour,
// "Name=#RRGGBB": that colour at every position of its table (no shading ramp);
// a name alone reads as white. Its colours never change.
//
// Owns its colours. UI thread; findColor and getDefaultColor only read, so render
// threads may call them while the UI thread waits.
class CDynamicPalette : public CObject {
public:
    static CObject* create();

    long init() override;

    // The colour of the name at a gradient position from 0 to 1; never null.
    CColor const* findColor(CString const& name, double position) const {
        return palette_.findColor(name, position);
    }
    CColor const* getDefaultColor() const { return palette_.getDefaultColor(); }

private:
    CPalette palette_;
};

} // namespace zek
