/*
 * Repeats the input configuration to each connected downlink and then, block by block, shares the
 * input sample data with them. process() finds its target through the downlink's channel index, so
 * it relies on update() having configured the downlinks first.
 */
#include "Processes/CModNode.h"

#include "CObjectHandlers.h"

namespace zek {

void CModNode::update() {
    if (!configuring) return;
    outputSampleRate = sampleRate;
    const int count = mainPort->blockCount < MaxOutputBlocks ? mainPort->blockCount : MaxOutputBlocks;
    for (int k = 0; k < count; ++k) {
        CAudioBlock const& in = mainPort->combinedBlocks[k];
        outputBlocks[k].channel = in.channel;
        outputBlocks[k].group = in.group;
        outputBlocks[k].latency = in.latency;
    }
    outputBlockCount = count;
    for (int d = 0; d < downlinkCount; ++d)
        if (outputPortData[d])
            outputPortData[d]->initConfig(outputSampleRate, outputBlocks, outputBlockCount);
}

void CModNode::process() {
    acquireInputData();
    for (int d = 0; d < downlinkCount; ++d) {
        CAudioProcessPortData* pd = outputPortData[d];
        if (!pd) continue;
        for (int k = 0; k < mainPort->blockCount; ++k) {
            CAudioBlock const* in = mainPort->blockSlots[k];
            // The channel number indexes blockIndex below, so it must lie within 0 to MaxBlocks -
            // 1.
            if (!in || !in->data || in->channel < 0 || in->channel >= CAudioProcessPortData::MaxBlocks)
                continue;
            CAudioBlock* target = pd->blockIndex[in->channel];
            if (!target) continue;
            // Each downlink that receives the block holds its own reference; two downlinks with
            // this channel add two.
            CDSPBlockManager::addRef(in->data);
            target->data = in->data;
        }
        pd->sampleCount = blockLength;
    }
    closeInputData();
}

CAudioProcessBase* CModNodeDef::createProcessObject() const {
    return new CModNode;
}

CObject* CModNode_create() {
    return new CModNodeDef;
}

void CModNode_registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
}

} // namespace zek
