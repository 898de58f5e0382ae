/*
 * Hosts the modules of one process: either one module per input channel or a single module fed
 * with all input blocks, each kept in a slot. init() records the allocated parameters, and
 * update() turns their change masks into module updates, done in place or by fading from the old
 * module to a new one that holds the new values. A slot that fades runs both modules,
 * processCrossfade() mixes their outputs into the new module's blocks, and deliverOutputs() hands
 * those blocks to the downlinks. Modules that drop out go to a spare list for reuse. Changes to
 * the slots only raise flags for the run sequence and output list, which update() rebuilds at its
 * end, after the modules have settled.
 */
#include "CAudioProcessTerminal.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "CAudioParamAllocDef.h"
#include "CAudioParamStorage.h"
#include "CAudioProcessDef.h"
#include "CConsole.h"

namespace zek {

namespace {

constexpr char AttrXFadeLength[] = "xfade-length";
// Shortest fade accepted. It can still round to zero samples at low rates: 0.0001 s at 4000 Hz is
// 0.4 samples, so code that divides by crossfadeSamples has to check for zero.
constexpr double MinCrossfadeSeconds = 0.0001;

// An output without a data block counts as silence, so a fade can run while one of its two modules
// delivers nothing.
inline double sampleAt(dspblk b, int i) {
    return b ? b[i] : 0.0;
}

} // namespace

CAudioProcessTerminalBase::~CAudioProcessTerminalBase() = default;

// Builds one record per allocated parameter, each with its own storage pointer and change mask. It
// has to run before modules are constructed, because constructModule() sizes the flag tables by
// highestParamIndex and regModuleParam() looks the storage up in these records.
long CAudioProcessTerminalBase::init() {
    moduleParams.clear();
    highestParamIndex = -1;
    if (processDef)
        for (auto it = processDef->allocSlots.begin(); it != processDef->allocSlots.end(); ++it) {
            CAudioParamAllocDef const* alloc = it->value.get();
            if (!alloc) continue;
            CModParam& record = moduleParams.add();
            record.index = it->key;
            record.smooth = alloc->isSmoothUpdate;
            record.allGroups = alloc->useAllGroups;
            // Indices may have gaps, so the highest one is kept rather than the number of records.
            if (record.index > highestParamIndex) highestParamIndex = record.index;
            allocateParam(alloc, record.storage, &record.changeMask);
        }
    // The sequence is a valid empty list from the start: its end is marked by a null entry.
    processSeq.updateCapacity(1);
    processSeq[0] = nullptr;
    processSeqCount = 0;
    rebuildSequence = false;
    crossfadeSeconds = processDef ? processDef->getDoubleAttribute(AttrXFadeLength) : 0.0;
    // Written as a negated comparison so that a NaN length is also replaced by the minimum.
    if (!(crossfadeSeconds >= MinCrossfadeSeconds)) crossfadeSeconds = MinCrossfadeSeconds;
    return 0;
}

// Resets the modules and ends running fades at once, leaving the newer module of each slot in
// place. Completion events are dropped first, since the fades they would finish no longer exist.
void CAudioProcessTerminalBase::clear() {
    CAudioProcessBase::clear();
    clearIntEvents();
    for (CModule& slot : slots)
        if (slot.module) slot.module->clear();
    // A fade that was to restart with newer values ends here: the module takes them in place.
    for (int i = 0; i < crossfadingSlots.count; ++i)
        if (CModule& slot = *crossfadingSlots[i]; slot.restartPending && slot.module) {
            slot.restartPending = false;
            // The pending values were only noted by restartPending, with no flags left to tell
            // which changed, so the module takes over all parameters. This has to precede
            // stopCrossfades(), which empties the list walked here.
            updateWhole(*slot.module);
        }
    stopCrossfades();
    // The old sequence still lists the modules just retired, so it is replaced here instead of
    // waiting for the next update().
    if (rebuildSequence) {
        rebuildSequence = false;
        updateProcessSeq();
    }
}

// Works in a fixed order: mark the modules concerned, update or fade them, finish completed fades,
// then publish the output layout and the run sequence. The last two come at the end because the
// earlier steps can replace modules and change latencies.
void CAudioProcessTerminalBase::update() {
    bool changed = false;
    bool smooth = false;
    if (configuring) {
        // Must come before updateModules(): crossfadingSlots points into slots, which
        // updateModules() adds to and erases from.
        stopCrossfades();
        updateModules();
        reconfigureOutputs = true;
        clearIntEvents();
        // Rounded to whole samples: 0.01 s at 48000 Hz gives 480.
        crossfadeSamples = int(std::lround(crossfadeSeconds * sampleRate));
        for (CModParam const& record : moduleParams)
            setModuleParamUpdate(record.index, -1);
        // Set directly as well, so that a module is updated even if the process has no parameters.
        for (CModule& slot : slots)
            if (slot.module) slot.module->paramsChanged = slot.module->fullUpdate = true;
        // After a reconfiguration the modules are updated in place, never crossfaded.
        changed = true;
    } else {
        // One smooth parameter among the changed ones makes the whole pass smooth: modules marked
        // by a non-smooth parameter in the same pass are then faded too.
        smooth = processDef && processDef->isSmoothUpdate;
        for (CModParam const& record : moduleParams) {
            if (!record.changeMask) continue;
            setModuleParamUpdate(record.index, record.changeMask);
            changed = true;
            smooth = smooth || record.smooth;
        }
    }

    if (changed) {
        for (CModule& slot : slots) {
            CAudioModule* module = slot.module.get();
            if (!module || !module->paramsChanged) continue;
            if (!smooth) {
                module->update();
                module->paramsChanged = false;
                module->fullUpdate = false;
            } else if (slot.crossfading) {
                // A running fade is not interrupted. The change is only noted, and the module
                // started after this fade reads the newest values, so several changes during one
                // fade lead to a single restart.
                slot.restartPending = true;
                module->paramsChanged = false;
            } else if (startCrossfade(slot)) {
                crossfadingSlots.add(&slot);
            }
        }
        // Lowered only after all slots were handled, as the flags tell a module's update() which
        // parameters changed.
        for (CModParam const& record : moduleParams)
            for (CModule& slot : slots)
                if (slot.module)
                    if (bool* flag = slot.module->paramFlag(record.index)) *flag = false;
    }

    // Crossfades whose completion event fired end here, or restart with the newest values.
    for (int i = 0; i < crossfadingSlots.count;) {
        // The index advances only past slots that stay in the list; after an erase the next slot
        // has moved to position i. If a restart turns out to be impossible, startCrossfade() has
        // already retired the old module and cleared crossfading, so only the list entry is left
        // to remove.
        CModule& slot = *crossfadingSlots[i];
        if (!slot.crossfadeDone) {
            ++i;
        } else if (slot.restartPending && startCrossfade(slot)) {
            ++i;
        } else {
            if (slot.crossfading) stopCrossfade(slot);
            crossfadingSlots.erase(i);
        }
    }

    // Set by a reconfiguration or by a fade to a module with another latency. The downlinks must
    // then be told the new layout; for a mere module swap it is enough to point the list at the
    // new module's outputs.
    if (reconfigureOutputs) {
        reconfigureOutputs = false;
        refreshOutputList = false;
        outputSampleRate = sampleRate;
        rebuildOutputList();
        for (int d = 0; d < downlinkCount; ++d)
            if (outputPortData[d])
                outputPortData[d]->initConfig(outputSampleRate, outputBlocks, outputBlockCount);
    } else if (refreshOutputList) {
        refreshOutputList = false;
        rebuildOutputList();
    }
    if (rebuildSequence) {
        rebuildSequence = false;
        updateProcessSeq();
    }
}

// Fills two parallel arrays: entry n of outputBlocks describes the block that outputBlockList[n]
// points to, and deliverOutputs() relies on the shared index. Modules being faded out are left
// out, because processCrossfade() puts the mix into the new module's outputs. Outputs beyond
// MaxOutputBlocks are not listed.
void CAudioProcessTerminalBase::rebuildOutputList() {
    int n = 0;
    for (CModule& slot : slots) {
        CAudioModule* module = slot.module.get();
        if (!module) continue;
        for (int k = 0; k < module->outputCount && n < MaxOutputBlocks; ++k, ++n) {
            CAudioBlock const& out = module->outputs[k];
            outputBlocks[n].channel = out.channel;
            outputBlocks[n].group = out.group;
            outputBlocks[n].latency = out.latency;
            outputBlockList[n] = &module->outputs[k];
        }
    }
    outputBlockCount = n;
    outputBlockListCount = n;
}

// Gives the module a default layout of one output per input with the same channel and group. It is
// applied before init() and update(), so a module can still replace it there. An input without a
// block yields channel 0 and group 0.
void CAudioProcessTerminalBase::configureOutputs(CAudioModule& module, int latency) {
    module.outputCount = module.inputCount;
    for (int k = 0; k < module.inputCount; ++k) {
        CAudioBlock const* in = module.inputs[k] ? *module.inputs[k] : nullptr;
        module.outputs[k].channel = in ? in->channel : 0;
        module.outputs[k].group = in ? in->group : 0;
        module.outputs[k].latency = latency;
    }
}

// Matches the slots to the blocks at the main port. With one module per channel, going from
// channels 0 and 1 to channels 1 and 2 retires the module of channel 0, keeps that of channel 1
// with its state, and adds a slot for channel 2 that reuses the module just retired. Fades must
// have been stopped before.
void CAudioProcessTerminalBase::updateModules() {
    CAudioModule* fresh[MaxChannels];
    int freshCount = 0;
    const bool whole = processDef && processDef->isTerminalWhole;
    const int blocks = mainPort->blockCount < MaxPositions ? mainPort->blockCount : MaxPositions;

    if (!whole) {
        int groupOf[MaxChannels] = {};
        int position[MaxChannels] = {};
        bool present[MaxChannels] = {};
        bool served[MaxChannels] = {};
        for (int p = 0; p < blocks; ++p) {
            const int c = mainPort->combinedBlocks[p].channel;
            // Channels outside the tables get no module. If a channel occurs twice, the later
            // position wins.
            if (c < 0 || c >= MaxChannels) continue;
            present[c] = true;
            groupOf[c] = mainPort->combinedBlocks[p].group;
            position[c] = p;
        }
        for (int i = 0; i < slots.count;) {
            CAudioModule* module = slots[i].module.get();
            const int c = module ? module->channel : -1;
            // Also drops slots left without a module by a failed allocation, so that the channel
            // gets another try below.
            if (c < 0 || c >= MaxChannels || !present[c]) {
                retire(slots[i].module);
                retire(slots[i].previous);
                slots.erase(i);
                rebuildSequence = true;
                continue;
            }
            module->group = groupOf[c];
            served[c] = true;
            ++i;
        }
        for (int c = 0; c < MaxChannels; ++c) {
            if (!present[c] || served[c]) continue;
            CModule& slot = slots.add();
            constructModule(slot.module);
            rebuildSequence = true;
            CAudioModule* module = slot.module.get();
            if (!module) continue;
            module->group = groupOf[c];
            module->channel = c;
            fresh[freshCount++] = module;
        }
        for (CModule& slot : slots) {
            CAudioModule* module = slot.module.get();
            if (!module) continue;
            module->inputCount = 1;
            // The channel is a valid index here: slots whose channel is absent were erased above
            // and new ones were made from present channels. The module gets the address of the
            // block slot, not the block, so it follows when another block is put there.
            module->inputs[0] = &mainPort->blockSlots[position[module->channel]];
        }
    } else {
        if (slots.count == 0) {
            CModule& slot = slots.add();
            constructModule(slot.module);
            rebuildSequence = true;
            if (CAudioModule* module = slot.module.get()) {
                module->group = groupIndex;
                // No single channel belongs to a module that takes all blocks, so -1 marks it.
                module->channel = -1;
                fresh[freshCount++] = module;
            }
        }
        if (CAudioModule* module = slots[0].module.get()) {
            module->inputCount = blocks;
            for (int k = 0; k < blocks; ++k)
                module->inputs[k] = &mainPort->blockSlots[k];
        }
    }

    for (CModule& slot : slots) {
        CAudioModule* module = slot.module.get();
        if (!module) continue;
        module->sampleRate = sampleRate;
        module->latency = inputLatency;
        configureOutputs(*module, inputLatency);
    }
    // Done last, when inputs, sample rate, latency and the default outputs are in place for init()
    // to read or change. Modules that were kept are not initialised again.
    for (int i = 0; i < freshCount; ++i)
        fresh[i]->init();
}

// Puts a module into an empty holder, taking the most recently retired one if there is any. A
// reused module keeps its owner, environment and parameter registration, but its caller must set
// inputs, group, channel and rate and call init(). The holder stays empty if allocation fails.
void CAudioProcessTerminalBase::constructModule(CPtrKeeper<CAudioModule*>& holder) {
    if (spareModules.count > 0) {
        CAudioModule* reused = spareModules.last().take();
        spareModules.erase(spareModules.count - 1);
        holder = reused;
        return;
    }
    CAudioModule* module = allocateModule();
    holder = module;
    if (!module) return;
    module->owner = this;
    module->env = env;
    module->blockManager = blockManager;
    module->elementIndex = elementIndex;
    // The table is indexed by parameter index: with indices 0, 2 and 5 it has six entries, and
    // those without a registered flag stay null.
    module->paramFlagCount = highestParamIndex + 1;
    module->paramFlags.updateCapacity(module->paramFlagCount > 0 ? module->paramFlagCount : 1);
    for (int i = 0; i < module->paramFlagCount; ++i)
        module->paramFlags[i] = nullptr;
    module->regParam0();
}

// Moves a module to the spare list and leaves the holder empty. Its update marks are cleared so
// that they don't carry over to its next use. The run sequence may still list the module, so
// callers have to get it rebuilt before the next run.
void CAudioProcessTerminalBase::retire(CPtrKeeper<CAudioModule*>& holder) {
    CAudioModule* module = holder.take();
    if (!module) return;
    module->paramsChanged = false;
    module->fullUpdate = false;
    spareModules.add() = module;
}

// Makes the current module the outgoing one and sets up a new module with the current values
// beside it. Returns true if a fade is now running; on false the slot holds one module and no
// fade. On a restart, the module retired first is the one constructModule() takes back, so the
// slot alternates between two modules.
bool CAudioProcessTerminalBase::startCrossfade(CModule& slot) {
    retire(slot.previous);
    slot.previous = slot.module.take();
    constructModule(slot.module);
    refreshOutputList = true;
    rebuildSequence = true;
    CAudioModule* prev = slot.previous.get();
    CAudioModule* next = slot.module.get();
    if (!next || !prev) {
        // Nothing to fade from or to: keep whichever module exists.
        if (!next) slot.module = slot.previous.take();
        slot.crossfading = false;
        slot.restartPending = false;
        return false;
    }

    next->inputCount = prev->inputCount;
    next->group = prev->group;
    next->channel = prev->channel;
    next->sampleRate = prev->sampleRate;
    next->latency = prev->latency;
    for (int k = 0; k < prev->inputCount; ++k)
        next->inputs[k] = prev->inputs[k];
    configureOutputs(*next, prev->latency);

    // The output comparison below needs the final layout, which is known only after init() and a
    // full update.
    next->init();
    updateWhole(*next);

    // Mixing is done output by output, so count, channels and groups must agree. A different
    // latency doesn't prevent the fade but has to be announced to the downlinks, which update()
    // does later in the same call.
    bool possible = next->outputCount == prev->outputCount;
    for (int k = 0; possible && k < next->outputCount; ++k) {
        CAudioBlock const& a = next->outputs[k];
        CAudioBlock const& b = prev->outputs[k];
        if (a.channel != b.channel || a.group != b.group)
            possible = false;
        else if (a.latency != b.latency)
            reconfigureOutputs = true;
    }

    int maxLatency = 0;
    for (int k = 0; k < next->outputCount; ++k)
        if (next->outputs[k].latency > maxLatency) maxLatency = next->outputs[k].latency;
    // The new module's own delay, during which only the old module is heard. With 480 fade samples
    // and 96 samples of added latency at 48000 Hz, the completion event is due after 576 / 48000 =
    // 0.012 s.
    const int delay = maxLatency - inputLatency > 0 ? maxLatency - inputLatency : 0;
    const double seconds = sampleRate > 0.0 ? double(crossfadeSamples + delay) / sampleRate : 0.0;
    if (possible) {
        slot.faders.clear();
        slot.crossfading = true;
        slot.crossfadeDone = false;
        slot.restartPending = false;
        // The event table is bounded; without a completion event the fade would never end.
        possible = scheduleIntEvent(seconds, &slot.crossfadeDone);
        if (!possible) slot.crossfading = false;
    }
    if (!possible) {
        retire(slot.previous);
        slot.crossfading = false;
        slot.restartPending = false;
        return false;
    }

    // Each fader is a recursive cosine oscillator: the next s is coefficient * s - previous, which
    // runs from 0.5 towards -0.5 over the fade without calling cos() per sample. For four samples
    // s is 0.5, 0.354, 0, -0.354, so the new module's weight 0.5 - s is 0, 0.146, 0.5, 0.854. Each
    // output needs its own state, as processCrossfade() steps the outputs one after the other.
    const double w = crossfadeSamples > 0 ? std::numbers::pi / crossfadeSamples : 0.0;
    for (int k = 0; k < next->outputCount; ++k) {
        CDSPModXFade& fader = slot.faders.add();
        fader.s = 0.5 * std::sin(std::numbers::pi / 2);
        fader.previous = 0.5 * std::sin(std::numbers::pi / 2 - w);
        fader.coefficient = 2.0 * std::cos(w);
    }
    slot.delayRemaining = delay;
    slot.crossfadeRemaining = crossfadeSamples;
    return true;
}

// Mixes a slot's two modules for one block and must run after both have produced their outputs. A
// block can span several phases: with 256 samples per block, a delay of 96 and a fade of 480, the
// first block has 96 old and 160 mixed samples, the second 256 mixed, the third 64 mixed and 192
// new.
void CAudioProcessTerminalBase::processCrossfade(CModule& slot) {
    CAudioModule* in = slot.module.get();
    CAudioModule* out = slot.previous.get();
    if (!in || !out) return;
    const int outputs = in->outputCount < slot.faders.count ? in->outputCount : slot.faders.count;
    dspblk fresh[CAudioModule::MaxOutputs];
    for (int k = 0; k < outputs; ++k)
        fresh[k] = blockManager->alloc(blockLength * 8);

    int pos = 0;
    for (int remaining = blockLength; remaining > 0;) {
        int n;
        if (slot.delayRemaining >= 1) {
            n = remaining < slot.delayRemaining ? remaining : slot.delayRemaining;
            slot.delayRemaining -= n;
            for (int k = 0; k < outputs; ++k)
                for (int i = pos; i < pos + n; ++i)
                    fresh[k][i] = sampleAt(out->outputs[k].data, i);
        } else if (slot.crossfadeRemaining >= 1) {
            n = remaining < slot.crossfadeRemaining ? remaining : slot.crossfadeRemaining;
            slot.crossfadeRemaining -= n;
            for (int k = 0; k < outputs; ++k) {
                CDSPModXFade& f = slot.faders[k];
                dspblk a = in->outputs[k].data;
                dspblk b = out->outputs[k].data;
                for (int i = pos; i < pos + n; ++i) {
                    // The two weights add up to 1 at each sample, so a signal that is equal in
                    // both modules passes at constant level.
                    fresh[k][i] = (0.5 - f.s) * sampleAt(a, i) + (0.5 + f.s) * sampleAt(b, i);
                    const double s = f.coefficient * f.s - f.previous;
                    f.previous = f.s;
                    f.s = s;
                }
            }
        } else {
            // Also covers blocks between the last fade sample and the update() that sees the
            // completion event.
            n = remaining;
            for (int k = 0; k < outputs; ++k)
                for (int i = pos; i < pos + n; ++i)
                    fresh[k][i] = sampleAt(in->outputs[k].data, i);
        }
        pos += n;
        remaining -= n;
    }

    for (int k = 0; k < outputs; ++k) {
        // Both source references end here. The new module's output then owns the mixed block,
        // which deliverOutputs() passes on like an ordinary output.
        if (in->outputs[k].data) CDSPBlockManager::release(in->outputs[k].data);
        if (out->outputs[k].data) CDSPBlockManager::release(out->outputs[k].data);
        out->outputs[k].data = nullptr;
        in->outputs[k].data = fresh[k];
    }
}

// Makes a module take over all parameters whether or not they changed, for modules that haven't
// followed the individual changes.
void CAudioProcessTerminalBase::updateWhole(CAudioModule& module) {
    for (CModParam const& record : moduleParams)
        if (bool* flag = module.paramFlag(record.index)) *flag = true;
    module.fullUpdate = true;
    module.update();
    module.paramsChanged = false;
    module.fullUpdate = false;
    for (CModParam const& record : moduleParams)
        if (bool* flag = module.paramFlag(record.index)) *flag = false;
}

// Leaves the new module alone in the slot. The entry in crossfadingSlots is not touched; callers
// remove it.
void CAudioProcessTerminalBase::stopCrossfade(CModule& slot) {
    slot.crossfading = false;
    slot.faders.clear();
    retire(slot.previous);
    rebuildSequence = true;
}

void CAudioProcessTerminalBase::stopCrossfades() {
    for (int i = 0; i < crossfadingSlots.count; ++i)
        stopCrossfade(*crossfadingSlots[i]);
    crossfadingSlots.clear();
}

// Marks the modules that a parameter change concerns. Bit g of the mask stands for group g: mask 4
// marks modules of group 2 only, and -1 covers groups 0 to 31. An unknown index is ignored.
void CAudioProcessTerminalBase::setModuleParamUpdate(int index, int groupMask) {
    CModParam const* record = nullptr;
    // Without gaps in the indices a record sits at its own index; otherwise the list is searched.
    if (index >= 0 && index < moduleParams.count && moduleParams[index].index == index)
        record = &moduleParams[index];
    for (int i = 0; !record && i < moduleParams.count; ++i)
        if (moduleParams[i].index == index) record = &moduleParams[i];
    if (!record) return;
    for (CModule& slot : slots) {
        CAudioModule* module = slot.module.get();
        if (!module) continue;
        bool concerned = record->allGroups;
        if (!concerned) {
            CAudioParamStorage const* s = record->storage;
            // Storage that is missing, undefined or held once for all groups is judged by bit 0,
            // so a change there reaches modules of every group.
            const int g = (!s || !s->isDefined() || s->getInfo().isSingleGroup) ? 0 : module->group;
            // The range check keeps the shift below the width of the mask, beyond which its result
            // is undefined.
            concerned = g >= 0 && g < 32 && (unsigned(groupMask) >> g & 1u);
        }
        if (!concerned) continue;
        if (bool* flag = module->paramFlag(index)) *flag = true;
        module->paramsChanged = true;
    }
}

// Lists the modules to run, with the outgoing module of a fading slot right after the new one. The
// counting loop and the filling loop must use the same conditions, or the array is too small for
// the entries and the closing null.
void CAudioProcessTerminalBase::updateProcessSeq() {
    int n = 0;
    for (CModule const& slot : slots)
        n += (slot.module ? 1 : 0) + (slot.crossfading && slot.previous ? 1 : 0);
    processSeq.updateCapacity(n + 1);
    int k = 0;
    for (CModule& slot : slots) {
        if (slot.module) processSeq[k++] = slot.module.get();
        if (slot.crossfading && slot.previous) processSeq[k++] = slot.previous.get();
    }
    processSeq[k] = nullptr;
    processSeqCount = k;
}

// Finds, for each wanted block, the slot with the same channel and group at another input port.
// Results are slot addresses in that port; an entry stays null if the port, the wanted block or a
// match is missing.
void CAudioProcessTerminalBase::findBlockPtrs(CAudioBlock const*** found, CAudioBlock const*** wanted,
                                              int count, int portId) {
    CInputPort* port = nullptr;
    for (CInputPort& candidate : inputPorts)
        if (candidate.id == portId) {
            port = &candidate;
            break;
        }
    for (int i = 0; i < count; ++i)
        found[i] = nullptr;
    if (!port) return;
    const int blocks = port->blockCount < MaxPositions ? port->blockCount : MaxPositions;
    auto slotAt = [port](int p) { return const_cast<CAudioBlock const**>(&port->blockSlots[p]); };
    auto blockOf = [](CAudioBlock const** slot) { return slot ? *slot : nullptr; };
    if (count == 1) {
        CAudioBlock const* w = blockOf(wanted[0]);
        if (!w) return;
        for (int p = 0; p < blocks; ++p) {
            CAudioBlock const* b = port->blockSlots[p];
            if (b && b->channel == w->channel && b->group == w->group) {
                found[0] = slotAt(p);
                return;
            }
        }
        // A single wanted block may fall back to the last block of its group: if the port has
        // channels 0 and 1 of group 0, a request for channel 3 of group 0 gets the slot of channel
        // 1. With several wanted blocks only exact matches count.
        for (int p = blocks - 1; p >= 0; --p) {
            CAudioBlock const* b = port->blockSlots[p];
            if (b && b->group == w->group) {
                found[0] = slotAt(p);
                return;
            }
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        CAudioBlock const* w = blockOf(wanted[i]);
        if (!w) continue;
        for (int p = 0; p < blocks; ++p) {
            CAudioBlock const* b = port->blockSlots[p];
            if (b && b->channel == w->channel && b->group == w->group) {
                found[i] = slotAt(p);
                break;
            }
        }
    }
}

// Gives a module the storage that init() obtained for the parameter. For an index without a record
// the caller's pointer is left as it was and an error is logged.
void CAudioProcessTerminalBase::regModuleParam(int index, CAudioParamStorage const*& storage) {
    for (CModParam const& record : moduleParams)
        if (record.index == index) {
            storage = record.storage;
            return;
        }
    char line[512];
    if (getProcessName().isEmpty())
        std::snprintf(line, sizeof line, "regModuleParam error %i", index);
    else
        std::snprintf(line, sizeof line, "regModuleParam error %i // %s", index,
                      getProcessName().convertToASCII().getCStr());
    CConsole::writeToLog(line);
}

// Passes the finished blocks to the downlinks by channel, without copying samples. Running fades
// must have been mixed before, as only the new modules' outputs are in the list.
void CAudioProcessTerminalBase::deliverOutputs() {
    for (int i = 0; i < outputBlockListCount; ++i) {
        CAudioBlock* block = outputBlockList[i];
        dspblk data = block->data;
        if (!data) continue;
        // Ownership leaves the module here, so the same block can't be delivered or released a
        // second time.
        block->data = nullptr;
        const int id = outputBlocks[i].channel;
        // The module's own reference goes to the first consumer; one more per further one.
        bool handed = false;
        for (int d = 0; d < downlinkCount; ++d) {
            CAudioProcessPortData* pd = outputPortData[d];
            CAudioBlock* target =
                pd && id >= 0 && id < CAudioProcessPortData::MaxBlocks ? pd->blockIndex[id] : nullptr;
            if (!target) continue;
            // With two takers there is one addRef and thus two references, one for each; with no
            // taker the module's reference is released below.
            if (handed) CDSPBlockManager::addRef(data);
            handed = true;
            target->data = data;
        }
        if (!handed) CDSPBlockManager::release(data);
    }
    // Set for each connected port, even if no block reached it.
    for (int d = 0; d < downlinkCount; ++d)
        if (outputPortData[d]) outputPortData[d]->sampleCount = blockLength;
}

} // namespace zek
