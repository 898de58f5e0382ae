/*
 * Routes input channels to output channels through a table that update() rebuilds on each call and
 * process() replays for each block. The routing parameter is read in two directions: normally by
 * input channel, giving the channel to produce, and with the is-output attribute by host output,
 * giving the channel to take. Records with one source go on a list whose blocks are handed on
 * untouched, the others on a list that is averaged. Both lists link records inside the object's
 * own table, so they are only valid until the next update().
 */
#include "Processes/CModRouter.h"

#include "CAudioParamStorage.h"
#include "CObjectHandlers.h"
#include "Processes/CModUtil.h"

namespace zek {

namespace {

constexpr char AttrIsOutput[] = "is-output";

} // namespace

void CModRouter::regParam0() {
    allocateParam(0, routing, &routingChanged);
    allocateParam(1, grouping, &groupingChanged);
}

long CModRouter::init() {
    routerBlockManager = blockManager;
    isOutput = processDef && processDef->getBoolAttribute(CString(AttrIsOutput));
    return 0;
}

// Returning the existing record is what lets several inputs land on one channel. When the table is
// full the result is null and addSource drops that source.
CModRouter::COutChannel* CModRouter::recordFor(int t) {
    for (int i = 0; i < channelCount; ++i)
        if (channels[i].channel == t) return &channels[i];
    if (channelCount >= MaxChannels) return nullptr;
    COutChannel& r = channels[channelCount++];
    r.channel = t;
    r.group = 0;
    r.sourceCount = 0;
    r.next = nullptr;
    return &r;
}

void CModRouter::update() {
    channelCount = 0;
    const int inputs = mainPort->blockCount < MaxPositions ? mainPort->blockCount : MaxPositions;
    const bool routable = routing && routing->isDefined() && routing->getGroupCount() >= 1;

    auto addSource = [this](int t, CAudioBlock** slot) {
        COutChannel* r = recordFor(t);
        if (r && r->sourceCount < MaxChannels) r->sources[r->sourceCount++] = slot;
    };

    if (!isOutput) {
        for (int i = 0; routable && i < inputs; ++i) {
            const int c = mainPort->combinedBlocks[i].channel;
            double const* v = modGroup0Element(routing, c);
            if (!v) continue;
            const int r = modRound(*v, 0, MaxRoute);
            if (r < 1) continue;
            // Routing values 1, 1, 2 for input channels 0, 1, 2 give channel 0 two sources and
            // channel 1 a single one. The value 0 leaves the input out.
            addSource(r - 1, &mainPort->blockSlots[i]);
        }
    } else if (routable) {
        // One record per routed host output; the table holds at most 16 of them.
        const int outputs = routing->getElementCount(0);
        for (int h = 0; h < outputs && h < MaxChannels; ++h) {
            const int t = modRound(*modGroup0Element(routing, h), 0, MaxRoute) - 1;
            if (t < 0) continue;
            // The first input carrying channel t is taken, so an output has at most one source
            // here and never needs mixing. Values 2, 1 swap the first two channels. If no input
            // carries t, no record is made for that output.
            for (int i = 0; i < inputs; ++i)
                if (mainPort->combinedBlocks[i].channel == t) {
                    addSource(h, &mainPort->blockSlots[i]);
                    break;
                }
        }
    }

    singleList = nullptr;
    mixList = nullptr;
    for (int i = 0; i < channelCount; ++i) {
        COutChannel& r = channels[i];
        // A record is created only by addSource, which stores a source at once, so the count is at
        // least 1 here.
        r.scale = 1.0 / r.sourceCount;
        double g = 0.0;
        if (grouping && grouping->isDefined()) {
            CAudioParamStorage const& s = *grouping;
            double const* v = modGroup0Element(grouping, r.channel);
            // The group comes from the stored element, else from the definition's default, else it
            // is 0.
            if (v)
                g = *v;
            else if (double const* d = s.getDefElement(r.channel))
                g = *d;
        }
        r.group = modRound(g, 0, MaxGroup);
        COutChannel*& head = r.sourceCount == 1 ? singleList : mixList;
        r.next = head;
        head = &r;
    }

    outputSampleRate = sampleRate;
    // With nothing routed, one channel 0 is still announced, matching the silent block that
    // process() then produces.
    if (channelCount == 0) {
        outputBlocks[0].channel = 0;
        outputBlocks[0].group = 0;
        outputBlocks[0].latency = inputLatency;
        outputBlockCount = 1;
    } else {
        for (int i = 0; i < channelCount; ++i) {
            outputBlocks[i].channel = channels[i].channel;
            outputBlocks[i].group = channels[i].group;
            outputBlocks[i].latency = inputLatency;
        }
        outputBlockCount = channelCount;
    }
    for (int d = 0; d < downlinkCount; ++d)
        if (outputPortData[d])
            outputPortData[d]->initConfig(outputSampleRate, outputBlocks, outputBlockCount);
}

// Sums in groups so that few passes over the samples are needed. Up to three blocks wait in
// pending; a fourth folds all four into a temporary, which becomes pending[0]. With five sources
// the first four are folded, and the fifth is added and scaled by 0.2 in the final loop. A source
// without a block still counts in the scale, so one live source of two comes out at half level.
void CModRouter::mixInto(COutChannel& record, int n) {
    mixLength = n;
    pendingCount = 0;
    ownsTemporary = false;
    for (int s = 0; s < record.sourceCount; ++s) {
        CAudioBlock const* b = record.sources[s] ? *record.sources[s] : nullptr;
        dspblk x = b ? b->data : nullptr;
        if (!x) continue; // a source without a block this time adds nothing
        if (pendingCount < 3) {
            pending[pendingCount++] = x;
            continue;
        }
        dspblk t = routerBlockManager->alloc(n * (int)sizeof(double));
        if (!t) continue;
        for (int i = 0; i < n; ++i)
            t[i] = ((pending[0][i] + pending[1][i]) + pending[2][i]) + x[i];
        // Only a temporary made here is released, and only after the loop above has read it; the
        // other pending blocks belong to the input.
        if (ownsTemporary) CDSPBlockManager::release(pending[0]);
        ownsTemporary = true;
        pending[0] = t;
        pendingCount = 1;
    }

    dspblk out = routerBlockManager->alloc(n * (int)sizeof(double));
    if (out) {
        const double scale = record.scale;
        if (pendingCount == 0)
            for (int i = 0; i < n; ++i)
                out[i] = 0.0;
        else if (pendingCount == 1)
            for (int i = 0; i < n; ++i)
                out[i] = pending[0][i] * scale;
        else if (pendingCount == 2)
            for (int i = 0; i < n; ++i)
                out[i] = (pending[0][i] + pending[1][i]) * scale;
        else
            for (int i = 0; i < n; ++i)
                out[i] = ((pending[0][i] + pending[1][i]) + pending[2][i]) * scale;
    }
    if (ownsTemporary) CDSPBlockManager::release(pending[0]);
    ownsTemporary = false;
    pendingCount = 0;
    modHandOn(*this, out, record.channel, true);
}

void CModRouter::process() {
    acquireInputData();
    const int n = blockLength;
    if (channelCount == 0) {
        dspblk silent = routerBlockManager ? routerBlockManager->alloc(n * (int)sizeof(double)) : nullptr;
        if (silent)
            for (int i = 0; i < n; ++i)
                silent[i] = 0.0;
        modHandOn(*this, silent, 0, true);
    } else {
        for (COutChannel* r = singleList; r; r = r->next) {
            CAudioBlock const* b = r->sources[0] ? *r->sources[0] : nullptr;
            // No scaling is needed, since a single source has scale 1; the input block itself is
            // handed on under the new channel number.
            if (b && b->data) modHandOn(*this, b->data, r->channel, false);
        }
        for (COutChannel* r = mixList; r; r = r->next)
            mixInto(*r, n);
    }
    modSetDownlinkLength(*this, n);
    closeInputData();
}

CAudioProcessBase* CModRouterDef::createProcessObject() const {
    return new CModRouter;
}

CObject* CModRouter_create() {
    return new CModRouterDef;
}

void CModRouter_registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
}

} // namespace zek
