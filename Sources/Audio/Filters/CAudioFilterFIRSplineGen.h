#pragma once
#include "Filters/CAudioFilterGen.h"

namespace zek {

// "audio:fltgen-firspline": draws a Catmull-Rom curve through the band gains (in dB
// on a logarithmic frequency axis from "min-freq" to "max-freq"), samples it at
// "precision" points and has the FIR designer build one kernel through them, in
// linear or minimum phase. Lives in the shared tree; generate only reads it and may
// run on any thread (the designer is thread-safe).
class CAudioFilterFIRSplineGen : public CAudioFilterGen {
public:
    // Upper bounds that keep a corrupt value from asking for unbounded memory.
    static constexpr int MaxPrecision = 65536;
    static constexpr int MaxGroupPoints = 65536;

    static CObject* create();

    // Appends at most one kernel item and, in linear phase, its delay. Missing
    // required values, an element size other than 1 or 2, or values for which no
    // design exists leave the stack untouched.
    void generate(CAudioFilterStack& stack, double sampleRate, CParams const& params,
                  CDCDAWContext* context) const override;
};

} // namespace zek
