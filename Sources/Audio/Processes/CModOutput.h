#pragma once
// The output process ("audio:modOutput"): the sink of an instance's graph, whose input
// the wrapper copies to the host.
#include "CAudioProcessBase.h"
#include "CAudioProcessDef.h"

namespace zek {

// Publishes the latency of the finished signal to the instance's audio environment.
// Made with the instance's graph; its members are set by the host binding before each
// host block and read by the wrapper. Audio thread only; no locks.
class CModOutput : public CAudioProcessBase {
public:
    // On a new input configuration: the instance's latency := the process latency.
    void update() override;

    bool isDoublePrecision = false;
    bool isInterleaved = false;
    int channelCount = 0; // host output channels; blocks of higher channels are not copied
};

// The definition of "audio:modOutput"; shared tree, read-only after init.
class CModOutputDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcessObject() const override;
};

CObject* CModOutput_create();
void CModOutput_registerHandlers(CObjectHandlers& handlers);

} // namespace zek
