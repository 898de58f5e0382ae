#pragma once
#include "CControlSurfaceEvents.h"

namespace zek {

// The drawing side of the control surface: the draw list built from the layers
// after each layout, the slider strips and the painting of points, segments and
// hairlines. So far it adds nothing to the model and input classes: the surface
// draws like a plain view until the drawing work joins here. UI thread; render
// threads read what prepareDraw leaves.
class CControlSurfaceVisual : public CControlSurfaceEvents {};

} // namespace zek
