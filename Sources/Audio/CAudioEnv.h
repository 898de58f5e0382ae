#pragma once
#include <atomic>
#include <cstdint>

#include "CObject.h"
#include "ZekSpinLock.h"

namespace zek {

// The audio environment of one instance ("audio:audio-env"): the spin lock of the
// event hand-off and the processing-active flag, both shared by the parameter
// collector (model side) and the plug-in wrapper (audio thread). The flag is read
// and written only under the spin lock. The spin lock comes last in every lock
// order: its holders may hold other locks, but take none while holding it.
class CAudioEnv : public CObject {
public:
    static CObject* create();

    platform::SpinLock spinLock;
    bool processingActive = false;
    double sampleRate = 44100.0;
    int latency = 0;                      // samples of the finished signal, published by the output process
    double timePosition = 0.0;            // seconds processed since the instance was made
    double subBlockEndTime = 0.0;         // time at the end of a host block's first sub-block
    double vizRequestValue = 30.0;        // the visualisation request in force for this block
    double pendingVizRequestValue = 30.0; // written by the visualisation collector

    // Process-wide seed counter of the modules' filler noise; audio threads of several
    // instances take values from it at once. Seeded from the time of day at load.
    static std::atomic<std::uint32_t> rndinit;
};

} // namespace zek
