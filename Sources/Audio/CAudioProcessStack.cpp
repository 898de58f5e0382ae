/*
 * Builds a chain of sub-processes for each channel group on the main input port, with a length set
 * by a parameter, and runs it. Column j of one level feeds column j of the next, and the bottom
 * level supplies the child outputs. In a channel stack the columns follow the channels; otherwise
 * a group shares one column. update reshapes the chains and then rebuilds two flat lists of plain
 * pointers into them. process walks these lists: portSeq hands input buffers to level 0, then
 * processSeq runs the sub-processes.
 */
#include "CAudioProcessStack.h"

#include <climits>
#include <cmath>

#include "CAudioParamStorage.h"
#include "CAudioProcessDef.h"
#include "CErrorCode.h"

namespace zek {

CAudioProcessStack::CAudioProcessStack() {
    leaf = false;
    // Both lists end with a null entry, so the running loops stop at once until update has filled
    // them.
    processSeq.add(nullptr);
    portSeq.add(CPortSeqEntry{});
}

CAudioProcessStack::~CAudioProcessStack() {
    // The two flat lists point into the stacks, so they are emptied before the sub-processes they
    // refer to are released.
    portSeq.clear();
    processSeq.clear();
    groupStacks.clear();
}

bool CAudioProcessStack::isChannelStack() const {
    return processDef && processDef->isChannelStack;
}

long CAudioProcessStack::init() {
    // The stack parameter is optional; without a defined storage, updateStackSize builds one
    // level.
    if (processDef && !processDef->stackParam->isEmpty())
        attachParamByName(
            CAudioProcessDefBaseInit::expandParamName(*processDef->stackParam, getProcessName()),
            stackStorage, &stackChangeMask, false, false);
    processSeq.clear();
    processSeq.add(nullptr);
    portSeq.clear();
    portSeq.add(CPortSeqEntry{});
    return 0;
}

void CAudioProcessStack::createProcess(CPtrKeeper<CAudioProcessBase*>& holder, int group, int level) {
    if (!processDef) return;
    if (long err =
            processDef->createProcess(holder, processName, env, group, level, blockManager, true, false)) {
        // The error is printed and freed, not returned, so callers have to cope with an empty
        // holder.
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
}

CAudioProcessPortData* CAudioProcessStack::addFeed(CAudioProcessBase* sub, int portId) {
    if (!sub) return nullptr;
    // Adds a source to the sub-process's input port that this class fills itself, without a link
    // from another process. The returned address is kept in column.feeds and portSeq and is what
    // removeFeed searches for, so the sources array must not move its elements while a feed is in
    // use.
    CAudioProcessPortData& feed = sub->getInputPort(portId)->sources.add();
    feed.sourcePort = 0;
    feed.changeCounter = &sub->inputChanges;
    ++sub->inputChanges;
    sub->updatePortDataObjsList();
    return &feed;
}

void CAudioProcessStack::removeFeed(CAudioProcessBase* sub, int portId, CAudioProcessPortData* feed) {
    if (!sub || !feed) return;
    CInputPort* port = sub->getInputPort(portId);
    for (int i = 0; i < port->sources.count; ++i)
        if (&port->sources[i] == feed) {
            port->sources.erase(i);
            ++sub->inputChanges;
            sub->updatePortDataObjsList();
            return;
        }
}

// ---- configuration ------------------------------------------------------------------

void CAudioProcessStack::update() {
    if (!configuring && stackChangeMask == 0) return;
    // The order matters: groups decide which stacks exist, inputs decide how many columns a stack
    // has, and updateStackSize then creates one sub-process per column for new levels. The flat
    // lists come last, when the pointers they collect are final.
    updateGroupStacks();
    for (CGroupStack& stack : groupStacks) {
        updateStackInputs(stack);
        updateStackSize(stack);
    }
    updateProcessSeq();
    updatePortSeq();
}

void CAudioProcessStack::updateGroupStacks() {
    // One bit per group. With groups 0 and 2 on the port and stacks for 0 and 3, stack 0 stays and
    // clears its bit, stack 3 is removed, and the bit left over creates stack 2. Stacks that stay
    // keep their sub-processes.
    unsigned present = 0;
    for (int p = 0; p < mainPort->blockCount && p < MaxPositions; ++p)
        present |= 1u << (unsigned(mainPort->combinedBlocks[p].group) % 32u);
    for (int i = 0; i < groupStacks.count;) {
        const unsigned bit = 1u << groupStacks[i].group;
        if (present & bit) {
            present &= ~bit;
            ++i;
            continue;
        }
        removeGroupStackConnections(groupStacks[i]);
        groupStacks.erase(i);
    }
    for (unsigned g = 0; g < 32; ++g)
        if (present & (1u << g)) groupStacks.add().group = g;
}

void CAudioProcessStack::removeGroupStackConnections(CGroupStack& stack) {
    const int last = stack.levels.count - 1;
    for (int l = last; l >= 0; --l)
        for (CSubProcess& sub : stack.levels[l]) {
            if (!sub.process) continue;
            // The bottom level alone was registered as child outputs, so no other level is
            // detached here.
            if (l == last) detachChildOutput(sub.process.get());
            sub.process->disconnect();
        }
}

void CAudioProcessStack::updateStackInputs(CGroupStack& stack) {
    // Inputs are marked as unseen, marked again by the ports that still exist, and the unmarked
    // ones are dropped below.
    for (CGroupStackInput& input : stack.inputs)
        input.seen = false;
    for (CInputPort& port : inputPorts)
        updateGroupStackInput(stack, port);
    // Runs backwards so that erasing entry k does not shift the ones still to be checked. In level
    // 0, feeds[k] belongs to inputs[k], so both must be erased together.
    for (int k = stack.inputs.count - 1; k >= 0; --k) {
        if (stack.inputs[k].seen) continue;
        if (stack.levels.count > 0)
            for (CSubProcess& column : stack.levels[0]) {
                if (k >= column.feeds.count) continue;
                removeFeed(column.process.get(), int(stack.inputs[k].portId), column.feeds[k]);
                column.feeds.erase(k);
            }
        stack.inputs.erase(k);
    }
}

void CAudioProcessStack::updateGroupStackInput(CGroupStack& stack, CInputPort& port) {
    int k = 0;
    while (k < stack.inputs.count && stack.inputs[k].portId != unsigned(port.id))
        ++k;
    // A new input gets a null feed in each existing column at once, which keeps feeds and inputs
    // the same length.
    if (k == stack.inputs.count) {
        CGroupStackInput& input = stack.inputs.add();
        input.portId = unsigned(port.id);
        if (stack.levels.count > 0)
            for (CSubProcess& column : stack.levels[0])
                column.feeds.add(nullptr);
    }
    stack.inputs[k].port = &port;
    stack.inputs[k].seen = true;

    // One bit per channel of this group. If the input had channels 0 and 1 and now has 1 and 2,
    // channel 0 is detached, channel 1 clears its bit, and the remaining bit attaches channel 2,
    // so the list becomes 1, 2.
    unsigned present = 0;
    for (int p = 0; p < port.blockCount && p < MaxPositions; ++p)
        if (unsigned(port.combinedBlocks[p].group) == stack.group)
            present |= 1u << (unsigned(port.combinedBlocks[p].channel) % 32u);
    for (int i = 0; i < stack.inputs[k].channelCount;) {
        const unsigned c = stack.inputs[k].channels[i];
        if (present & (1u << c)) {
            present &= ~(1u << c);
            ++i;
            continue;
        }
        detachGroupStackChannel(stack, int(c));
        CGroupStackInput& input = stack.inputs[k];
        for (int j = i; j + 1 < input.channelCount; ++j)
            input.channels[j] = input.channels[j + 1];
        --input.channelCount;
    }
    for (unsigned c = 0; c < MaxChannels; ++c) {
        if (!(present & (1u << c)) || stack.inputs[k].channelCount >= MaxChannels) continue;
        // The channel is counted before it is attached, so that a column built by
        // attachGroupStackChannel sees an input with channels and creates a feed for it.
        stack.inputs[k].channels[stack.inputs[k].channelCount++] = c;
        attachGroupStackChannel(stack, int(c));
    }

    if (stack.levels.count == 0) return;
    // Brings columns that already existed in line: a feed is present while the input carries
    // channels of this group. A removed feed is set to null, not erased, to keep index k aligned.
    const bool hasChannels = stack.inputs[k].channelCount > 0;
    for (CSubProcess& column : stack.levels[0]) {
        if (k >= column.feeds.count) continue;
        if (hasChannels && !column.feeds[k]) {
            column.feeds[k] = addFeed(column.process.get(), port.id);
        } else if (!hasChannels && column.feeds[k]) {
            removeFeed(column.process.get(), port.id, column.feeds[k]);
            column.feeds[k] = nullptr;
        }
    }
}

void CAudioProcessStack::attachGroupStackChannel(CGroupStack& stack, int channel) {
    if (channel < 0 || channel >= MaxChannels) return;
    // The first use of a channel creates a column; more inputs with the same channel only raise
    // the count. For channels 0 and 5, a channel stack gets columns 0 and 1, with
    // columnOfChannel[5] = 1 and channelOfColumn[1] = 5. Any other stack gets its column from
    // channel 0, and channel 5 is merely counted.
    ++stack.channelUsers[channel];
    ++stack.channelCount;
    if (stack.channelUsers[channel] > 1) return;
    if (!isChannelStack() && stack.channelCount > 1) return; // the group's single column exists
    if (stack.columnCount >= MaxColumns) return;

    const int column = stack.columnCount;
    stack.columnOfChannel[channel] = column;
    stack.channelOfColumn[column] = channel;
    ++stack.columnCount;
    const int last = stack.levels.count - 1;
    // Adds the new column to each level from the top, since a sub-process is linked to the one
    // above it, which must already exist.
    for (int l = 0; l <= last; ++l) {
        CSubProcess& sub = stack.levels[l].add();
        createProcess(sub.process, int(stack.group), l);
        if (l > 0) {
            CAudioProcessBase* above = stack.levels[l - 1][column].process.get();
            if (above) above->attachDownlink(sub.process.get(), 0, 0);
        } else {
            for (CGroupStackInput const& input : stack.inputs)
                sub.feeds.add(input.channelCount > 0 ? addFeed(sub.process.get(), int(input.portId))
                                                     : nullptr);
        }
        if (l == last) attachChildOutput(sub.process.get());
    }
}

void CAudioProcessStack::detachGroupStackChannel(CGroupStack& stack, int channel) {
    if (channel < 0 || channel >= MaxChannels || stack.channelUsers[channel] <= 0) return;
    --stack.channelUsers[channel];
    --stack.channelCount;
    if (stack.channelUsers[channel] > 0) return;
    if (!isChannelStack() && stack.channelCount > 0) return;
    if (stack.columnCount <= 0) return;

    const int column = stack.columnOfChannel[channel];
    // Later columns move down by one. If channels 0, 2 and 5 hold columns 0, 1 and 2 and channel 2
    // goes, channel 5 moves to column 1. This loop reads channelOfColumn in its old order, so it
    // must run before the next one shifts that array.
    for (int j = column + 1; j < stack.columnCount; ++j)
        --stack.columnOfChannel[stack.channelOfColumn[j]];
    for (int j = column; j + 1 < stack.columnCount; ++j)
        stack.channelOfColumn[j] = stack.channelOfColumn[j + 1];
    --stack.columnCount;
    const int last = stack.levels.count - 1;
    for (int l = 0; l <= last; ++l) {
        CLevel& level = stack.levels[l];
        if (column >= level.count) continue;
        // The sub-process is detached and disconnected first, because erasing the entry drops its
        // holder.
        if (CAudioProcessBase* sub = level[column].process.get()) {
            if (l == last) detachChildOutput(sub);
            sub->disconnect();
        }
        level.erase(column);
    }
}

void CAudioProcessStack::updateStackSize(CGroupStack& stack) {
    int size = 1;
    if (stackStorage && stackStorage->isDefined()) {
        const int g = stackStorage->getInfo().isSingleGroup ? 0 : int(stack.group);
        double v = 1.0;
        if (stackStorage->getElementCount(g) > 0)
            v = stackStorage->getGroupValues(g)[0];
        else if (stackStorage->getDefCount() > 0)
            v = stackStorage->getDefValues()[0];
        // 2.5 gives three levels; 0.4, negative values and NaN give none, and the group then has
        // no sub-process and no child output.
        const double rounded = std::round(v);
        // A chain has no negative length; an int holds the count.
        size = rounded >= double(INT_MAX) ? INT_MAX : rounded >= 1.0 ? int(rounded) : 0;
    }
    const int old = stack.levels.count;
    if (size == old) return;

    // The bottom level is about to change, so its child outputs are withdrawn here and those of
    // the new bottom level are registered at the end.
    if (old > 0)
        for (CSubProcess& sub : stack.levels[old - 1])
            if (sub.process) detachChildOutput(sub.process.get());

    if (size < old) {
        // Going from 3 levels to 1 first cuts the links from level 0 to level 1, so the surviving
        // level keeps no link to a sub-process that is released below.
        if (size > 0)
            for (int j = 0; j < stack.levels[size - 1].count && j < stack.levels[size].count; ++j) {
                CAudioProcessBase* above = stack.levels[size - 1][j].process.get();
                CAudioProcessBase* below = stack.levels[size][j].process.get();
                if (above && below) above->detachDownlink(below, 0, 0);
            }
        for (int l = old - 1; l >= size; --l)
            for (CSubProcess& sub : stack.levels[l])
                if (sub.process) sub.process->disconnect();
        stack.levels.setItemCount(size);
    } else {
        for (int l = old; l < size; ++l) {
            CLevel& level = stack.levels.add();
            for (int j = 0; j < stack.columnCount; ++j) {
                CSubProcess& sub = level.add();
                createProcess(sub.process, int(stack.group), l);
                if (l > 0) {
                    CAudioProcessBase* above = stack.levels[l - 1][j].process.get();
                    if (above) above->attachDownlink(sub.process.get(), 0, 0);
                } else {
                    // Level 0 starts with empty places, one per input; the feeds themselves are
                    // added after the loop.
                    for (int k = 0; k < stack.inputs.count; ++k)
                        sub.feeds.add(nullptr);
                }
            }
        }
    }

    if (size >= 1) {
        if (old == 0)
            for (CSubProcess& column : stack.levels[0])
                for (int k = 0; k < stack.inputs.count && k < column.feeds.count; ++k)
                    if (stack.inputs[k].channelCount > 0)
                        column.feeds[k] = addFeed(column.process.get(), int(stack.inputs[k].portId));
        for (CSubProcess& sub : stack.levels[size - 1])
            if (sub.process) attachChildOutput(sub.process.get());
    }
}

void CAudioProcessStack::updateProcessSeq() {
    // Levels are listed from the top down, so a sub-process runs after the one that feeds it.
    // Those whose init failed are left out.
    processSeq.clear();
    for (CGroupStack& stack : groupStacks)
        for (CLevel& level : stack.levels)
            for (CSubProcess& sub : level)
                if (sub.process && !sub.process->isInitFailed()) processSeq.add(sub.process.get());
    processSeq.add(nullptr);
}

void CAudioProcessStack::updatePortSeq() {
    portSeq.clear();
    const bool perChannel = isChannelStack();
    for (CGroupStack& stack : groupStacks) {
        if (stack.levels.count < 1 || stack.inputs.count < 1) continue;
        CLevel& level0 = stack.levels[0];
        for (int k = 0; k < stack.inputs.count; ++k) {
            CGroupStackInput const& input = stack.inputs[k];
            if (!input.port) continue;
            CAudioBlock descs[MaxChannels];
            CAudioBlock** sources[MaxChannels];
            int n = 0;
            // Finds the port position that holds each channel of this group. The first match wins,
            // so n cannot exceed channelCount or overrun the local arrays. The address of the slot
            // is stored, not the block, so process reads whatever block the slot holds at that
            // time.
            for (int j = 0; j < input.channelCount; ++j) {
                const int c = int(input.channels[j]);
                for (int p = 0; p < input.port->blockCount && p < MaxPositions; ++p) {
                    CAudioBlock const& b = input.port->combinedBlocks[p];
                    if (b.channel != c || unsigned(b.group) != stack.group) continue;
                    descs[n] = CAudioBlock{};
                    descs[n].channel = c;
                    descs[n].group = int(stack.group);
                    descs[n].latency = inputLatency;
                    sources[n++] = &input.port->blockSlots[p];
                    break;
                }
            }
            // For a group with channels 0 and 1, a shared column gets one feed configured with
            // both channels and two entries pointing to it. A channel stack configures two feeds
            // with one channel each.
            if (!perChannel) {
                if (level0.count < 1 || k >= level0[0].feeds.count) continue;
                CAudioProcessPortData* feed = level0[0].feeds[k];
                if (!feed) continue;
                feed->initConfig(sampleRate, descs, n);
                for (int j = 0; j < n; ++j)
                    portSeq.add(CPortSeqEntry{feed, sources[j], descs[j].channel});
            } else {
                for (int j = 0; j < n; ++j) {
                    const int column = stack.columnOfChannel[descs[j].channel];
                    if (column >= level0.count || k >= level0[column].feeds.count) continue;
                    CAudioProcessPortData* feed = level0[column].feeds[k];
                    if (!feed) continue;
                    feed->initConfig(sampleRate, &descs[j], 1);
                    portSeq.add(CPortSeqEntry{feed, sources[j], descs[j].channel});
                }
            }
        }
    }
    portSeq.add(CPortSeqEntry{});
}

// ---- running ------------------------------------------------------------------------

void CAudioProcessStack::process() {
    acquireInputData();
    for (int i = 0; portSeq[i].feed; ++i) {
        CPortSeqEntry const& entry = portSeq[i];
        CAudioBlock const* block = *entry.source;
        CAudioBlock* target = entry.feed->blockIndex[entry.channel];
        // A slot without data leaves the target block as it is, but the sample count below is
        // still set.
        if (block && block->data && target) {
            // The buffer is shared, not copied. The feed needs a reference of its own because
            // closeInputData gives up the one held by this process's input.
            CDSPBlockManager::addRef(block->data);
            target->data = block->data;
        }
        entry.feed->sampleCount = blockLength;
    }
    // The sub-processes now hold the only references to the shared buffers.
    closeInputData();
    for (int i = 0; processSeq[i]; ++i)
        processSeq[i]->process();
}

void CAudioProcessStack::clear() {
    CAudioProcessBase::clear();
    for (int i = 0; i < processSeq.count && processSeq[i]; ++i)
        processSeq[i]->clear();
}

void CAudioProcessStack::disconnect() {
    // Walks the stacks instead of processSeq, so sub-processes whose init failed are disconnected
    // too.
    for (CGroupStack& stack : groupStacks)
        for (CLevel& level : stack.levels)
            for (CSubProcess& sub : level)
                if (sub.process) sub.process->disconnect();
    CAudioProcessBase::disconnect();
}

} // namespace zek
