#pragma once
// One audio block as the wrapper runs it for the visualisation collector: the
// block start takes the latest attachments over, then one sub-block of 512 samples.
#include "CAudioEnv.h"
#include "CAudioVizCollector.h"
#include "CSyncObject.h"

namespace zek::test {

inline void runVizBlock(CAudioEnv& env, CAudioVizCollector& viz) {
    const double length = 512.0 / env.sampleRate;
    CAudioVizCollector::ChangeHolder changes;
    bool dirty = false;
    {
        CSyncKeeperSpin keep(&env.spinLock);
        env.subBlockEndTime = env.timePosition + length;
        env.vizRequestValue = env.pendingVizRequestValue;
        viz.acquireLatestAttachments(changes, dirty);
    }
    viz.updateAttachments(changes, dirty);
    env.timePosition += length;
}

} // namespace zek::test
