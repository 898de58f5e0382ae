/*
 * Wires process nodes together and keeps their input configuration current. Linking a producer to
 * a consumer creates a port data object inside the consumer's input port, while the producer keeps
 * a pointer to it and fills in its channel layout. A leaf writes to that object directly; a
 * container passes the link on to its child outputs or, having none, routes its own input port 0
 * to the consumer. Layout changes and removed links raise the consumer's inputChanges. The
 * null-terminated lists at the end flatten the ports' sources and routes, so they are rebuilt
 * after links change.
 */
#include "CAudioProcessBase.h"

#include "CConsole.h"
#include "Filters/CAudioParamFilter.h"

namespace zek {

namespace {

// Null-terminated list growth: c + c/2 + 1 until entries and terminator fit.
template <class T, int N> void reserveList(CBuffer<T, N, CZekMemAllocator>& list, int entries) {
    list.updateCapacity(entries + 1);
}

} // namespace

// ---- port data ----------------------------------------------------------------

void CAudioProcessPortData::initConfig(double rate, CAudioBlock const* descs, int count) {
    if (count > MaxBlocks) count = MaxBlocks;
    if (count < 0) count = 0;
    // Stored blocks hold the identity split in two, so the incoming one is split the same way
    // before comparing: identity 18 is port 1, channel 2.
    bool same = rate == sampleRate && count == blockCount;
    for (int i = 0; same && i < count; ++i) {
        CAudioBlock const& b = blocks[i];
        same = b.channel == (descs[i].channel & 15) && b.port == (descs[i].channel >> 4) &&
               b.group == descs[i].group && b.latency == descs[i].latency;
    }
    if (same) return;
    if (changeCounter) ++*changeCounter;
    blockCount = count;
    sampleRate = rate;
    for (int i = 0; i < count; ++i) {
        const int id = descs[i].channel;
        blocks[i].channel = id & 15;
        blocks[i].port = id >> 4;
        blocks[i].group = descs[i].group;
        blocks[i].latency = descs[i].latency;
        // The index has room for output identities 0..31 only.
        if (id >= 0 && id < MaxBlocks) blockIndex[id] = &blocks[i];
    }
}

// ---- node ---------------------------------------------------------------------

CAudioProcessBase::CInputPort::CInputPort() {
    // Channel 0 is a real channel, so the default value would make an unused entry look like a
    // filled one.
    for (CAudioBlock& b : combinedBlocks)
        b.channel = -1;
}

CAudioProcessBase::CAudioProcessBase() {
    reserveList(delayers, 0);
    // The terminator has to exist from the start because clear() walks this list until it meets
    // null.
    delayers[0] = nullptr;
    mainPort = getInputPort(0);
    ++mainPort->changes;
}

CString const& CAudioProcessBase::getProcessName() const {
    return processName ? *processName : CString::EmptyString;
}

// Finds the port or creates it, so the result is never null, but a lookup with an unknown id adds
// a port.
CAudioProcessBase::CInputPort* CAudioProcessBase::getInputPort(int id) {
    for (CInputPort& port : inputPorts)
        if (port.id == id) return &port;
    CInputPort& port = inputPorts.add();
    port.id = id;
    return &port;
}

CAudioProcessPortData* CAudioProcessBase::createPortData(CInputPort* port, int sourcePort) {
    CAudioProcessPortData& data = port->sources.add();
    data.sourcePort = sourcePort;
    // Lets a later initConfig() by the producer report to this node. Creation itself counts no
    // change; the first configuration does, if it differs from the defaults of rate 1.0 and no
    // blocks.
    data.changeCounter = &inputChanges;
    updatePortDataObjsList();
    return &data;
}

// Matches by address and does nothing if the object is not in this port. The port owns the object,
// so the producer must drop its pointer afterwards.
void CAudioProcessBase::removePortData(CInputPort* port, CAudioProcessPortData* data) {
    for (int i = 0; i < port->sources.count; ++i) {
        if (&port->sources[i] != data) continue;
        port->sources.erase(i);
        ++inputChanges;
        updatePortDataObjsList();
        return;
    }
}

// Feeds the combined input of one of this node's ports straight into the target, starting with the
// layout the port has now.
void CAudioProcessBase::addInputRoute(int port, CAudioProcessBase* target, int targetPort) {
    if (!isWireable(this) || !isWireable(target)) return;
    CInputPort* p = getInputPort(port);
    CInputRoute& route = p->routes.add();
    route.target = target;
    route.targetPort = targetPort;
    CAudioProcessPortData* data = target->createPortData(target->getInputPort(targetPort), 0);
    route.portData = data;
    data->initConfig(sampleRate, p->combinedBlocks, p->blockCount);
    updateInputRouteDataObjs();
}

void CAudioProcessBase::removeInputRoute(int port, CAudioProcessBase* target, int targetPort) {
    if (!target) return;
    CInputPort* p = nullptr;
    // Searches by hand because getInputPort() would create a missing port just to remove a route
    // from it.
    for (CInputPort& candidate : inputPorts)
        if (candidate.id == port) {
            p = &candidate;
            break;
        }
    if (!p) return;
    for (int i = 0; i < p->routes.count; ++i) {
        CInputRoute& route = p->routes[i];
        if (route.target != target || route.targetPort != targetPort) continue;
        // Must come before the erase, since route refers to the entry being erased.
        target->removePortData(target->getInputPort(targetPort), route.portData);
        p->routes.erase(i);
        // Port 0 is exempt: losing its last source and route here counts no change, whereas any
        // other port left empty does.
        if (p->id != 0 && p->sources.count == 0 && p->routes.count == 0) ++inputChanges;
        updateInputRouteDataObjs();
        return;
    }
}

void CAudioProcessBase::attachDownlink(CAudioProcessBase* target, int targetPort, int sourcePort) {
    if (!isWireable(this) || !isWireable(target)) return;
    // A leaf has room for 16 consumers; a 17th is refused rather than written past the table.
    if (leaf && downlinkCount >= MaxDownlinks) {
        CConsole::writeToLog("attachDownlink: too many consumers");
        return;
    }
    // Containers record the consumer too, so that child outputs attached or detached later can be
    // linked to it or unlinked from it.
    downlinks.add(COutProcess{target, targetPort, sourcePort});
    downlinkCount = downlinks.count;
    lastDownlink = downlinkCount - 1;
    if (!leaf) {
        if (childOutputs.count > 0) {
            for (int i = 0; i < childOutputs.count; ++i)
                childOutputs[i]->attachDownlink(target, targetPort, sourcePort);
        } else {
            addInputRoute(0, target, targetPort);
        }
        return;
    }
    CAudioProcessPortData* data = target->createPortData(target->getInputPort(targetPort), sourcePort);
    // Shares its index with downlinks: the third consumer sits at index 2 in both.
    outputPortData[lastDownlink] = data;
    data->initConfig(outputSampleRate, outputBlocks, outputBlockCount);
}

// Target, target port and source port must all match; an unknown link is ignored. One call removes
// one entry, so a link attached twice needs two calls.
void CAudioProcessBase::detachDownlink(CAudioProcessBase* target, int targetPort, int sourcePort) {
    const int i = downlinks.find(COutProcess{target, targetPort, sourcePort});
    if (i < 0 || !target) return;
    downlinks.erase(i);
    downlinkCount = downlinks.count;
    lastDownlink = downlinkCount - 1;
    if (!leaf) {
        if (childOutputs.count > 0) {
            for (int k = 0; k < childOutputs.count; ++k)
                childOutputs[k]->detachDownlink(target, targetPort, sourcePort);
        } else {
            removeInputRoute(0, target, targetPort);
        }
        return;
    }
    target->removePortData(target->getInputPort(targetPort), outputPortData[i]);
    // Closes the gap to keep the table aligned with downlinks. With four consumers, detaching
    // index 1 moves entries 2 and 3 to 1 and 2.
    for (int k = i; k + 1 < MaxDownlinks; ++k)
        outputPortData[k] = outputPortData[k + 1];
    outputPortData[MaxDownlinks - 1] = nullptr;
}

void CAudioProcessBase::attachChildOutput(CAudioProcessBase* child) {
    if (!isWireable(child)) return;
    childOutputs.add(child);
    const bool first = childOutputs.count == 1;
    for (int i = 0; i < downlinks.count; ++i) {
        const COutProcess d = downlinks[i];
        // Until now the container passed its input through to its consumers. The first child
        // output replaces those routes; later children only add their own links.
        if (first) removeInputRoute(0, d.process, d.port);
        child->attachDownlink(d.process, d.port, d.sourcePort);
    }
}

void CAudioProcessBase::detachChildOutput(CAudioProcessBase* child) {
    const int i = childOutputs.find(child);
    if (i < 0) return;
    for (int k = 0; k < downlinks.count; ++k) {
        const COutProcess d = downlinks[k];
        child->detachDownlink(d.process, d.port, d.sourcePort);
    }
    childOutputs.erase(i);
    // With the last child output gone, the container falls back to passing its input through.
    if (childOutputs.count == 0)
        for (int k = 0; k < downlinks.count; ++k)
            addInputRoute(0, downlinks[k].process, downlinks[k].port);
}

void CAudioProcessBase::disconnect() {
    // Each detach shortens the list, so entry 0 is a new link every round.
    while (downlinkCount > 0) {
        const COutProcess d = downlinks[0];
        detachDownlink(d.process, d.port, d.sourcePort);
    }
    // Cleared only after the downlinks are gone, because a container's detachDownlink() forwards
    // to these children; emptied earlier, they would keep their links.
    childOutputs.clear();
    // Routes still present here have no downlink behind them, so their port data is removed from
    // the targets directly.
    for (CInputPort& port : inputPorts) {
        for (int i = 0; i < port.routes.count; ++i) {
            CInputRoute& route = port.routes[i];
            if (route.target)
                route.target->removePortData(route.target->getInputPort(route.targetPort), route.portData);
        }
        port.routes.clear();
    }
}

void CAudioProcessBase::clear() {
    for (int i = 0; delayers[i]; ++i)
        delayers[i]->delay.clear();
}

// Counts first, then fills in port order: two ports with 3 and 1 sources give four entries and a
// null at index 4.
void CAudioProcessBase::updatePortDataObjsList() {
    int n = 0;
    for (CInputPort const& port : inputPorts)
        n += port.sources.count;
    reserveList(portDataList, n);
    int k = 0;
    for (CInputPort& port : inputPorts)
        for (int i = 0; i < port.sources.count; ++i)
            portDataList[k++] = &port.sources[i];
    portDataList[k] = nullptr;
}

void CAudioProcessBase::updateInputRouteDataObjs() {
    int n = 0;
    for (CInputPort const& port : inputPorts)
        n += port.routes.count;
    reserveList(routeDataList, n);
    int k = 0;
    for (CInputPort& port : inputPorts)
        for (int i = 0; i < port.routes.count; ++i)
            routeDataList[k++] =
                CInputRouteDataObj{port.routes[i].portData, port.blockSlots, port.blockCount};
    routeDataList[k] = CInputRouteDataObj{};
}

} // namespace zek
