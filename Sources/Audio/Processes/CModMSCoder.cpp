/*
 * Pairs up input channels that carry the same pair number and runs each pair through one
 * transform, while the remaining channels are handed on as they are. update() copies the input
 * configuration to the downlinks, then refreshes the pair table and the transform only when their
 * parameters or the configuration changed. process() works purely from that table and the pass
 * list, both of which refer to input positions, so they must match the current configuration.
 */
#include "Processes/CModMSCoder.h"

#include "CAudioParamStorage.h"
#include "CObjectHandlers.h"
#include "Processes/CModUtil.h"

namespace zek {

namespace {

constexpr int MaxChoice = 1 << 20; // keeps any stored value convertible

} // namespace

void DSP_msenc(double const* a, double const* b, double* mid, double* side, int n) {
    for (int i = 0; i < n; ++i) {
        // With a = 0.8 and b = 0.2, s is -0.6 * -0.5 = 0.3 and mid is 0.2 + 0.3 = 0.5, the
        // average. DSP_msdec then returns 0.8 and 0.2 without any scaling, because the halving is
        // done here.
        const double s = (b[i] - a[i]) * -0.5;
        side[i] = s;
        mid[i] = b[i] + s;
    }
}

void DSP_msdec(double const* mid, double const* side, double* a, double* b, int n) {
    for (int i = 0; i < n; ++i) {
        a[i] = mid[i] + side[i];
        b[i] = mid[i] - side[i];
    }
}

void CModMSCoder::regParam0() {
    allocateParam(0, pairs, &pairsChanged);
    allocateParam(1, mode, &modeChanged);
    allocateParam(2, bypass, &bypassChanged);
}

void CModMSCoder::update() {
    const int inputs = mainPort->blockCount < MaxPositions ? mainPort->blockCount : MaxPositions;
    if (configuring) {
        outputSampleRate = sampleRate;
        for (int k = 0; k < inputs; ++k) {
            CAudioBlock const& in = mainPort->combinedBlocks[k];
            outputBlocks[k].channel = in.channel;
            outputBlocks[k].group = in.group;
            outputBlocks[k].latency = in.latency;
        }
        outputBlockCount = inputs;
        for (int d = 0; d < downlinkCount; ++d)
            if (outputPortData[d])
                outputPortData[d]->initConfig(outputSampleRate, outputBlocks, outputBlockCount);
    }
    // The table holds input positions and slot addresses, so a new configuration rebuilds it even
    // when no parameter changed.
    if (configuring || pairsChanged || bypassChanged) rebuildPairs();
    if (configuring || modeChanged) {
        // The stored element 0 wins over the definition's default, and with neither the mode stays
        // 0, the encoder. Any other rounded value selects the decoder.
        double m = 0.0;
        if (double const* v = modGroup0Element(mode, 0))
            m = *v;
        else if (mode && mode->isDefined() && mode->getDefElement(0))
            m = *mode->getDefElement(0);
        transform = modRound(m, -MaxChoice, MaxChoice) == 0 ? &DSP_msenc : &DSP_msdec;
    }
}

void CModMSCoder::rebuildPairs() {
    const int inputs = mainPort->blockCount < MaxPositions ? mainPort->blockCount : MaxPositions;
    pairTable.clear();
    passCount = 0;
    if (modParamValue(bypass, groupIndex, elementIndex) >= 0.5) {
        for (int i = 0; i < inputs; ++i)
            passList[passCount++] = i;
        return;
    }
    bool paired[MaxPositions] = {};
    for (int i = 0; i < inputs; ++i) {
        const int c = mainPort->combinedBlocks[i].channel;
        double const* v = modGroup0Element(pairs, c);
        if (!v) continue;
        // Pair numbers are stored from 1, so 0 becomes -1 and means unpaired. Values 1, 1, 2, 0 on
        // four channels give 0, 0, 1, -1: the first two form a pair, the third finds no partner,
        // and both it and the fourth pass.
        const int p = modRound(*v, -MaxChoice, MaxChoice) - 1;
        if (p == -1) continue;
        CChannelPair* found = nullptr;
        for (CChannelPair& r : pairTable)
            if (r.pair == p) {
                found = &r;
                break;
            }
        if (found && found->second >= 0) continue; // a third channel of a complete pair passes
        if (found) {
            found->second = i;
            found->secondSource = &mainPort->blockSlots[i];
            found->secondOut.channel = c;
            paired[i] = true;
            paired[found->first] = true;
            continue;
        }
        CChannelPair& r = pairTable.add();
        r = CChannelPair{};
        r.pair = p;
        r.first = i;
        r.firstSource = &mainPort->blockSlots[i];
        r.firstOut.channel = c;
    }
    // After an erase another record stands at k, so k only advances past complete pairs. The input
    // of a dropped record was never marked as paired and therefore lands in the pass list below.
    for (int k = 0; k < pairTable.count;)
        if (pairTable[k].second < 0)
            pairTable.erase(k);
        else
            ++k;
    for (int i = 0; i < inputs; ++i)
        if (!paired[i]) passList[passCount++] = i;
}

void CModMSCoder::process() {
    acquireInputData();
    const int n = blockLength;
    for (int k = 0; k < passCount; ++k) {
        CAudioBlock const* b = mainPort->blockSlots[passList[k]];
        if (b && b->data) modHandOn(*this, b->data, mainPort->combinedBlocks[passList[k]].channel, false);
    }
    for (CChannelPair& r : pairTable) {
        // The pair keeps the address of the slot, not of a block, so each call picks up the block
        // that is there now.
        CAudioBlock const* a = *r.firstSource;
        CAudioBlock const* b = *r.secondSource;
        dspblk first = blockManager->alloc(n * (int)sizeof(double));
        dspblk second = blockManager->alloc(n * (int)sizeof(double));
        // A pair needs both inputs and both new blocks. Otherwise it outputs nothing this time,
        // and whichever block was obtained is released here, since nobody else took it over.
        if (first && second && a && a->data && b && b->data) {
            transform(a->data, b->data, first, second, n);
            modHandOn(*this, first, r.firstOut.channel, true);
            modHandOn(*this, second, r.secondOut.channel, true);
        } else {
            if (first) CDSPBlockManager::release(first);
            if (second) CDSPBlockManager::release(second);
        }
    }
    modSetDownlinkLength(*this, n);
    closeInputData();
}

CAudioProcessBase* CModMSCoderDef::createProcessObject() const {
    return new CModMSCoder;
}

CObject* CModMSCoder_create() {
    return new CModMSCoderDef;
}

void CModMSCoder_registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
}

} // namespace zek
