// Input acquisition of the process node: input configuration, delay compensation,
// combination of several sources into one position, routes, and the release at the
// end of a block.
#include <cmath>

#include "CAudioProcessBase.h"
#include "CAudioProcessDef.h"
#include "CModUtilBuf.h"

namespace zek {

namespace {

constexpr int DelayBlockSize = 1024;
constexpr double DelayCrossfadeSeconds = 0.015;

int comboModeOf(CAudioProcessDefBase const* def) {
    return def ? def->inputComboMode : CAudioProcessDefBase::ComboNone;
}

} // namespace

// Prepares the input of one block in a fixed order: configuration and pending updates first, then
// delay compensation, then combination, then routes. Each step reads what the one before left in
// the block entries, so combined sources are already aligned and routes pass on finished data.
void CAudioProcessBase::acquireInputData() {
    blockLength = portDataList.data && portDataList[0] ? portDataList[0]->sampleCount : 0;
    // updateInputConfig resets the change counter itself. When it finds nothing that matters to
    // the process, control falls through to the plain pending update.
    if (inputChanges > 0 && updateInputConfig()) {
        configuring = true;
        fullUpdate = true;
        processEvents();
    } else if (updatePending) {
        processEvents();
    }

    // updateDelayers ends this list with a null entry, which is what stops the loop.
    for (int i = 0; delayers[i]; ++i)
        processDelayer(*delayers[i]);

    // Combinations: the head of the combine list takes the last entries of the inputs.
    int end = combineInputCount;
    const int mode = comboModeOf(processDef);
    // The list was built by prepending while the inputs were written front to back, so both are
    // walked from the end. With positions of 2 and 3 sources, the head takes inputs 2 to 4 and the
    // next node inputs 0 and 1.
    for (CAudioBlock* d = combineList; d; d = d->next) {
        // In a combined entry this field holds the number of sources, not a port id.
        const int k = d->port;
        const int start = end - k;
        if (mode == CAudioProcessDefBase::ComboMax) {
            CModUtilBuf<CModUtilMaxOp> acc(blockManager, blockLength);
            for (int j = end - 1; j >= start; --j)
                acc.add(combineInputs[j]->data);
            d->data = acc.finalize();
        } else {
            CModUtilBuf<CModUtilSumOp> acc(blockManager, blockLength);
            for (int j = end - 1; j >= start; --j)
                acc.add(combineInputs[j]->data);
            // Only the average mode scales the sum, for example by 0.25 for four sources;
            // ComboNone still adds the sources up.
            d->data = mode == CAudioProcessDefBase::ComboAvg ? acc.finalizeMul(1.0 / k) : acc.finalize();
        }
        end = start;
    }

    // Routes pass the input on with references of their own.
    for (int r = 0; routeDataList.data && routeDataList[r].portData; ++r) {
        CInputRouteDataObj const& route = routeDataList[r];
        for (int s = 0; s < route.count; ++s) {
            CAudioBlock const* d = route.slots[s];
            if (!d || !d->data || d->channel < 0 || d->channel >= CAudioProcessPortData::MaxBlocks) continue;
            CAudioBlock* target = route.portData->blockIndex[d->channel];
            if (!target) continue;
            // The target gets a reference of its own. A count above one also makes processDelayer
            // write to a new block instead of changing the shared one.
            CDSPBlockManager::addRef(d->data);
            target->data = d->data;
        }
        route.portData->sampleCount = blockLength;
    }
}

// Rebuilds the position tables, the combine list, the latency and the delay stages from the
// connected sources. Returns true when the layout, sample rate or latency changed, which makes
// acquireInputData run a full update.
bool CAudioProcessBase::updateInputConfig() {
    const double oldRate = sampleRate;
    const int oldLatency = inputLatency;
    inputChanges = 0;
    inputLatency = 0;
    combineList = nullptr;
    combineInputCount = 0;
    bool layoutChanged = false;
    bool rateSet = false;
    int written = 0;

    for (int pi = 0; pi < inputPorts.count;) {
        CInputPort& port = inputPorts[pi];
        // Port 0 is kept even when nothing is connected to it. After an erase the index stays,
        // since the next port has moved into this place.
        if (port.id != 0 && port.sources.count == 0 && port.routes.count == 0) {
            inputPorts.erase(pi);
            layoutChanged = true;
            continue;
        }
        const int oldCount = port.blockCount;
        CArray<CAudioBlock*, 32> table[MaxPositions];
        for (int si = 0; si < port.sources.count; ++si) {
            CAudioProcessPortData& src = port.sources[si];
            if (!rateSet) {
                // The first source found sets the rate for the whole process; without a source the
                // old rate remains.
                sampleRate = src.sampleRate;
                rateSet = true;
            }
            for (int b = 0; b < src.blockCount; ++b) {
                CAudioBlock& e = src.blocks[b];
                if (e.port != src.sourcePort) continue;
                if (e.latency > inputLatency) inputLatency = e.latency;
                // The mask keeps the index within 0 to 15, so channel 17 would share position 1.
                CArray<CAudioBlock*, 32>& list = table[e.channel & 15];
                list.add(&e);
                // The second source also counts the first, which needed no combining on its own.
                // Three sources thus add 2 and 1, the three entries written to combineInputs
                // below.
                if (list.count == 2)
                    combineInputCount += 2;
                else if (list.count > 2)
                    combineInputCount += 1;
            }
        }
        combineInputs.updateCapacity(combineInputCount > 0 ? combineInputCount : 1);

        int k = 0;
        for (int c = 0; c < MaxPositions; ++c) {
            CArray<CAudioBlock*, 32>& list = table[c];
            if (list.count == 0) continue;
            CAudioBlock& d = port.combinedBlocks[k];
            // The entry still holds the previous configuration, so this comparison detects a moved
            // or regrouped position before it is overwritten.
            if (d.channel != c || d.group != list[0]->group) {
                ++port.changes;
                layoutChanged = true;
            }
            d.channel = c;
            d.group = list[0]->group;
            d.port = list.count;
            if (list.count >= 2) {
                d.next = combineList;
                combineList = &d;
                for (int i = 0; i < list.count; ++i)
                    combineInputs[written++] = list[i];
                // Readers go through blockSlots: a position with several sources points to the
                // combined entry, one with a single source straight to that source, which saves a
                // copy.
                port.blockSlots[k] = &d;
            } else {
                d.next = nullptr;
                port.blockSlots[k] = list[0];
            }
            ++k;
        }
        port.blockCount = k;
        if (k != oldCount) {
            // Entries no longer in use get channel -1, so a position that takes one again later is
            // seen as a change.
            for (int i = k; i < oldCount; ++i)
                port.combinedBlocks[i].channel = -1;
            ++port.changes;
            layoutChanged = true;
        }
        ++pi;
    }

    const bool rateChanged = sampleRate != oldRate;
    const bool latencyChanged = inputLatency != oldLatency;
    bool somethingChanged = false;
    for (CInputPort& port : inputPorts) {
        // Once the delays have run, all sources are aligned to the largest latency, so the
        // combined entries report that one.
        for (int i = 0; i < port.blockCount; ++i)
            port.combinedBlocks[i].latency = inputLatency;
        if (port.changes >= 1 || rateChanged || latencyChanged) {
            port.changes = 0;
            somethingChanged = true;
            for (int r = 0; r < port.routes.count; ++r)
                port.routes[r].portData->initConfig(sampleRate, port.combinedBlocks, port.blockCount);
        }
    }
    if (somethingChanged) updateInputRouteDataObjs();
    if (rateChanged) {
        // The crossfade length was computed from the old rate, so existing stages can't be reused.
        updateDelayers(true);
        return true;
    }
    updateDelayers(false);
    return layoutChanged || latencyChanged;
}

// Gives each source entry that arrives earlier than the slowest one a delay stage, and collects
// the stages in the flat list that acquireInputData walks.
void CAudioProcessBase::updateDelayers(bool rebuild) {
    int n = 0;
    for (CInputPort& port : inputPorts) {
        for (int si = 0; si < port.sources.count; ++si) {
            CAudioProcessPortData& src = port.sources[si];
            int j = 0;
            for (int b = 0; b < src.blockCount; ++b) {
                CAudioBlock& e = src.blocks[b];
                // With a largest latency of 512 samples, an entry at 128 is delayed by 384 and one
                // at 512 needs no stage.
                const int d = inputLatency - e.latency;
                if (d == 0 || e.port != src.sourcePort) continue;
                if (j == src.delayers.count) src.delayers.add();
                CPtrKeeper<CAudioProcessPortDataDelayer*>& slot = src.delayers[j];
                if (!slot || rebuild) {
                    auto* stage = new CAudioProcessPortDataDelayer;
                    // A compensated input reads its not yet received history as the
                    // first sample the line processes.
                    stage->delay.setup(blockManager, DelayBlockSize,
                                       int(std::round(DelayCrossfadeSeconds * sampleRate)),
                                       processDef && processDef->isCompInput);
                    slot = stage;
                } else if (slot->channel != e.channel || slot->group != e.group) {
                    // The stage now serves another position, whose output must not begin with
                    // samples of the former one.
                    slot->delay.clear();
                }
                CAudioProcessPortDataDelayer& stage = *slot;
                stage.channel = e.channel;
                stage.group = e.group;
                stage.block = &e;
                stage.delay.setDelay(d);
                delayers.updateCapacity(n + 2);
                delayers[n++] = &stage;
                ++j;
            }
            src.delayers.setItemCount(j);
        }
    }
    delayers.updateCapacity(n + 1);
    delayers[n] = nullptr;
}

void CAudioProcessBase::processDelayer(CAudioProcessPortDataDelayer& stage) {
    dspblk b = stage.block ? stage.block->data : nullptr;
    if (!b || blockLength <= 0) return;
    CAudioProcessDelayLine& line = stage.delay;
    // A sole owner may delay in place, as nobody else reads the block.
    if (CDSPBlockManager::refCountOf(b) == 1) {
        line.process(b, b, blockLength);
        return;
    }
    // Shared with other consumers: never write into it.
    dspblk fresh = blockManager->alloc(blockLength * 8);
    line.process(b, fresh, blockLength);
    // Released after the line has read it; the other holders keep the undelayed block alive.
    CDSPBlockManager::release(b);
    stage.block->data = fresh;
}

// Hands out the address of the blockSlots entry rather than the block, so a block put there by a
// later configuration is seen through it. The slot stays null when the port or position doesn't
// exist.
void CAudioProcessBase::findDataPtr(CAudioBlock const**& slot, int port, int channel, int group) {
    slot = nullptr;
    for (CInputPort& p : inputPorts) {
        if (p.id != port) continue;
        for (int k = 0; k < p.blockCount; ++k)
            if (p.combinedBlocks[k].channel == channel && p.combinedBlocks[k].group == group) {
                slot = const_cast<CAudioBlock const**>(&p.blockSlots[k]);
                return;
            }
        return;
    }
}

// Releases the combined results and then the port entries, clearing each pointer so that no
// reference is dropped twice. Single-source positions aren't in combineList; their data goes with
// the port entries.
void CAudioProcessBase::closeInputData() {
    for (CAudioBlock* d = combineList; d; d = d->next)
        if (d->data) {
            CDSPBlockManager::release(d->data);
            d->data = nullptr;
        }
    for (int i = 0; portDataList.data && portDataList[i]; ++i) {
        CAudioProcessPortData& pd = *portDataList[i];
        for (int b = 0; b < pd.blockCount; ++b)
            if (pd.blocks[b].data) {
                CDSPBlockManager::release(pd.blocks[b].data);
                pd.blocks[b].data = nullptr;
            }
    }
}

} // namespace zek
