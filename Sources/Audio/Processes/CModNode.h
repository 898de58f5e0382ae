#pragma once
// The node process ("audio:modNode"): a named junction of the graph that passes its
// input on unchanged.
#include "CAudioProcessBase.h"
#include "CAudioProcessDef.h"

namespace zek {

// Hands the very blocks of its main input to every downlink (reference counts only,
// no copies). Made with the instance's graph and run on the audio thread; no locks.
class CModNode : public CAudioProcessBase {
public:
    // On a new input configuration: the same rate and descriptors for every downlink.
    void update() override;
    void process() override;
};

// The definition of "audio:modNode"; shared tree, read-only after init.
class CModNodeDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcessObject() const override;
};

CObject* CModNode_create();
void CModNode_registerHandlers(CObjectHandlers& handlers);

} // namespace zek
