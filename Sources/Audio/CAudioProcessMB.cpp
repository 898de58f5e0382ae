/*
 * Feeds each input port through splitter sub-processes and runs one band process per band on the
 * results. The wiring happens in update, not in process: it records the connected ports in
 * portsInUse, brings existing bands in line, adjusts the band count and then rebuilds processSeq,
 * the run order. addBand needs portsInUse to be filled first. As processSeq holds plain pointers
 * into the bands, a change of bands must be followed by updateProcessSeq before the next run.
 */
#include "CAudioProcessMB.h"

#include <cmath>

#include "CAudioParamStorage.h"
#include "CAudioProcessDef.h"
#include "CErrorCode.h"

namespace zek {

namespace {

constexpr char AttrMultibandPre[] = "multiband-pre";
constexpr char AttrMultibandLp[] = "multiband-lp";
constexpr char AttrMultibandHp[] = "multiband-hp";

// An optional definition: missing or of another class reads as absent.
CAudioProcessDefBase const* optionalDef(CAudioProcessDefBase const* from, char const* attr) {
    CString const& path = from->getStringAttribute(attr);
    if (path.isEmpty()) return nullptr;
    return dynamic_cast<CAudioProcessDefBase const*>(from->findObject(path));
}

// 2.5 gives 3 and -2.5 gives -3. NaN stays NaN, which computeBandCount then turns into one band.
double roundHalfAway(double v) {
    return v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
}

} // namespace

CAudioProcessMB::CAudioProcessMB() {
    leaf = false;
    // The loops over processSeq stop at a null entry, so this one makes them end at once until
    // update has built the real list.
    processSeq.add(nullptr);
}

CAudioProcessMB::~CAudioProcessMB() = default;

long CAudioProcessMB::init() {
    CString const& name = getProcessName();
    if (!processDef || processDef->multibandFreqParam->isEmpty())
        return ZEK_ERROR(
            0, "Audio/CAudioProcessMB", name,
            "@zekstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' attribute defined.");
    if (processDef->multibandCountParam->isEmpty())
        return ZEK_ERROR(0, "Audio/CAudioProcessMB", name,
                         "@zekstr_CAudioProcessMB_init_NoMBCountParamDefined No 'multiband-count-param' "
                         "attribute defined.");
    attachParamByName(CAudioProcessDefBaseInit::expandParamName(*processDef->multibandFreqParam, name),
                      freqStorage, &freqChangeMask, false, true);
    attachParamByName(CAudioProcessDefBaseInit::expandParamName(*processDef->multibandCountParam, name),
                      countStorage, &countChangeMask, false, false);

    preDef = optionalDef(processDef, AttrMultibandPre);
    cptr<CAudioProcessDefBase const*> lp;
    // The low-pass definition is the one splitter that must exist: a failed lookup ends the init,
    // while the pre and high-pass definitions may be absent.
    if (long err = processDef->findObjectByAttr(lp, CString(AttrMultibandLp), true))
        return ZEK_PASS_ERROR(err, "Audio/CAudioProcessMB", name);
    lpDef = lp.get();
    hpDef = optionalDef(processDef, AttrMultibandHp);

    lpName = name + ".lp";
    hpName = name + ".hp";
    preName = name + ".pre";
    bandName = name + ".mod";
    processSeq.clear();
    processSeq.add(nullptr);
    return 0;
}

void CAudioProcessMB::createProcess(CAudioProcessDefBase const* def, CString const* name,
                                    CPtrKeeper<CAudioProcessBase*>& out, int band) {
    if (!def) return;
    // A failure is printed and its code freed here instead of being returned, so the rest of the
    // wiring goes on. Callers read the holder afterwards and must expect it to be empty.
    if (long err = def->createProcess(out, name, env, groupIndex, band, blockManager, true, true)) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
}

// ---- configuration ------------------------------------------------------------------

int CAudioProcessMB::computeBandCount() const {
    // With a sample rate of 48000, crossovers 200, 2000, 1000 and a request of 5, the request is
    // first cut to 4. Then 200 and 2000 each add a band, 1000 stops the loop because it is below
    // 2000, and the result is 3.
    double requested = 1.0;
    if (countStorage && countStorage->isDefined()) {
        const int g = countStorage->getInfo().isSingleGroup ? 0 : groupIndex;
        if (countStorage->getElementCount(g) > 0)
            requested = countStorage->getGroupValues(g)[0];
        else if (countStorage->getDefCount() > 0)
            requested = countStorage->getDefValues()[0];
    }
    double const* values = nullptr;
    int count = 0;
    int stride = 1;
    if (freqStorage && freqStorage->isDefined()) {
        stride = freqStorage->getInfo().elementSize > 0 ? freqStorage->getInfo().elementSize : 1;
        const int g = freqStorage->getInfo().isSingleGroup ? 0 : groupIndex;
        if (freqStorage->getElementCount(g) > 0) {
            values = freqStorage->getGroupValues(g);
            count = freqStorage->getElementCount(g);
        } else {
            values = freqStorage->getDefValues();
            // Divided by the stride to count elements, as the loop below steps by whole elements
            // and reads the first value of each.
            count = freqStorage->getDefCount() / stride;
        }
    }
    // The crossovers bound the count (one band more than they are) before it becomes
    // an int, so a huge or undefined request cannot overflow.
    const double rounded = roundHalfAway(requested);
    const int wanted = rounded >= double(count) + 1.0 ? count + 1 : rounded >= 1.0 ? int(rounded) : 1;
    int bandCount = 1;
    double previous = 0.0;
    for (int i = 0; i < count && bandCount < wanted; ++i) {
        const double v = values[i * stride];
        // Equal crossovers are accepted. The negated test also stops at NaN, and the starting
        // value 0 refuses a negative first crossover.
        if (!(v < sampleRate / 2 && v >= previous)) break;
        previous = v;
        ++bandCount;
    }
    return bandCount;
}

void CAudioProcessMB::update() {
    if (!configuring && freqChangeMask == 0 && countChangeMask == 0) return;
    const int bandCount = computeBandCount();

    int ports = 1;
    for (CInputPort const& port : inputPorts)
        if (port.id + 1 > ports) ports = port.id + 1;
    // Indexed by port id, so gaps stay false: ids 0 and 2 give true, false, true.
    portsInUse.setItemCount(ports);
    for (int p = 0; p < ports; ++p)
        portsInUse[p] = false;
    for (CInputPort const& port : inputPorts)
        if (port.id >= 0) portsInUse[port.id] = true;

    for (int b = bands.count - 1; b >= 0; --b)
        updateBandInputPorts(bands[b], b == bands.count - 1, portsInUse);
    updateBandCount(bandCount);
    updateProcessSeq();
}

void CAudioProcessMB::updateBandInputPorts(CBand& band, bool last, CArray<bool, 32> const& wanted) {
    // Adds or removes the ports in which the band differs from the wanted list; a port beyond the
    // end of either list counts as unwired there. A change of `last` alone rewires nothing here,
    // which is why updateBandCount removes and rebuilds a band whose role changes.
    const int n = band.ports.count > wanted.count ? band.ports.count : wanted.count;
    for (int p = 0; p < n; ++p) {
        if (p >= wanted.count) {
            if (band.ports[p]) {
                band.ports[p] = false;
                removeBandInputPort(band, p);
            }
        } else if (p < band.ports.count) {
            if (band.ports[p] != wanted[p]) {
                band.ports[p] = wanted[p];
                if (wanted[p])
                    addBandInputPort(band, p, last);
                else
                    removeBandInputPort(band, p);
            }
        } else {
            band.ports.add(wanted[p]);
            if (wanted[p]) addBandInputPort(band, p, last);
        }
    }
    // Cuts trailing unwired ports, then gives the splitter lists the same length, so that one
    // index means the same port in all four.
    int keep = band.ports.count;
    while (keep > 0 && !band.ports[keep - 1])
        --keep;
    band.ports.setItemCount(keep);
    band.pre.setItemCount(keep);
    band.lp.setItemCount(keep);
    band.hp.setItemCount(keep);
}

// Wires one input port of one band. With high-pass and pre definitions and three bands, the input
// goes to lp 0 and hp 0, hp 0 feeds lp 1 and hp 1, and hp 1 feeds the last band process directly.
// Each lp reaches its band process through its pre. Splitters are fed on port 0, the band process
// on port p.
void CAudioProcessMB::addBandInputPort(CBand& band, int p, bool last) {
    if (band.pre.count <= p) band.pre.setItemCount(p + 1);
    if (band.lp.count <= p) band.lp.setItemCount(p + 1);
    if (band.hp.count <= p) band.hp.setItemCount(p + 1);
    CAudioProcessBase* bandProcess = band.bandProcess.get();
    const int b = int(band.number);

    if (last && b == 0) {
        addInputRoute(p, bandProcess, p);
        return;
    }
    // Without a high-pass there is no chain: each band filters the whole input with its own
    // low-pass, the last one included, so no band depends on its neighbour.
    if (!hpDef) {
        createProcess(lpDef, &lpName, band.lp[p], b);
        CAudioProcessBase* lp = band.lp[p].get();
        addInputRoute(p, lp, 0);
        if (lp) lp->attachDownlink(bandProcess, p, 0);
        return;
    }
    // Band b lives on what the high-pass of band b - 1 lets through, so that band must be wired
    // for this port first.
    CAudioProcessBase* upstreamHp = b > 0 ? at(bands[b - 1].hp, p) : nullptr;
    if (last) {
        if (upstreamHp) upstreamHp->attachDownlink(bandProcess, p, 0);
        return;
    }
    createProcess(lpDef, &lpName, band.lp[p], b);
    createProcess(hpDef, &hpName, band.hp[p], b);
    if (preDef) createProcess(preDef, &preName, band.pre[p], b);
    CAudioProcessBase* lp = band.lp[p].get();
    CAudioProcessBase* hp = band.hp[p].get();
    CAudioProcessBase* pre = band.pre[p].get();
    if (b == 0) {
        addInputRoute(p, lp, 0);
        addInputRoute(p, hp, 0);
    } else if (upstreamHp) {
        upstreamHp->attachDownlink(lp, 0, 0);
        upstreamHp->attachDownlink(hp, 0, 0);
    }
    if (!lp) return;
    if (preDef) {
        lp->attachDownlink(pre, 0, 0);
        if (pre) pre->attachDownlink(bandProcess, p, 0);
    } else {
        lp->attachDownlink(bandProcess, p, 0);
    }
}

void CAudioProcessMB::removeBandInputPort(CBand& band, int p) {
    CAudioProcessBase* bandProcess = band.bandProcess.get();
    const int b = int(band.number);
    CAudioProcessBase* lp = at(band.lp, p);
    CAudioProcessBase* hp = at(band.hp, p);
    CAudioProcessBase* pre = at(band.pre, p);
    CAudioProcessBase* upstreamHp = hpDef && b > 0 && b - 1 < bands.count ? at(bands[b - 1].hp, p) : nullptr;

    // Undo whichever row was built: the band count may have changed since (a band
    // torn down after the ones above it is "last" now but was wired as not last).
    removeInputRoute(p, bandProcess, p);
    if (lp) removeInputRoute(p, lp, 0);
    if (hp) removeInputRoute(p, hp, 0);
    if (upstreamHp) {
        // The targets may be null or may never have been linked, so detachDownlink has to accept
        // both.
        upstreamHp->detachDownlink(lp, 0, 0);
        upstreamHp->detachDownlink(hp, 0, 0);
        upstreamHp->detachDownlink(bandProcess, p, 0);
    }
    if (lp) {
        lp->detachDownlink(pre, 0, 0);
        lp->detachDownlink(bandProcess, p, 0);
    }
    if (pre) pre->detachDownlink(bandProcess, p, 0);

    // The splitters are released after their links are undone. The band process stays, since other
    // ports may still use it.
    CProcessList* lists[] = {&band.pre, &band.hp, &band.lp};
    for (CProcessList* list : lists)
        if (p < list->count && (*list)[p]) {
            (*list)[p]->disconnect();
            (*list)[p].reset();
        }
}

void CAudioProcessMB::updateBandCount(int n) {
    const int c = bands.count;
    if (n == c) return;
    // Growing from 2 to 4 with a high-pass removes band 1, then adds bands 1, 2 and 3, with 3 as
    // last. Without a high-pass, bands of a set of two or more are wired alike, so the old last
    // band can stay.
    if (n > c) {
        // The last band changes from last to not last and must be wired anew.
        if (c == 1 || (hpDef && c >= 1)) removeBand(c - 1);
        while (bands.count < n)
            addBand(bands.count == n - 1);
        return;
    }
    // Shrinking from 4 to 2 with a high-pass gives m = 1: bands 3, 2 and 1 go and band 1 is added
    // again as last. Without one, m = 2 and bands 0 and 1 stay. Removal runs from the top because
    // a band is unhooked from the high-pass of the one below it.
    const int m = (hpDef || n <= 1) ? n - 1 : n;
    for (int b = c - 1; b >= m && b >= 0; --b)
        removeBand(b);
    if ((hpDef || n == 1) && bands.count < n) addBand(true);
}

void CAudioProcessMB::addBand(bool last) {
    CBand& band = bands.add();
    band.number = unsigned(bands.count - 1);
    // The band process is created before the ports are wired, because the wiring links the
    // splitters to it.
    createProcess(processDef, &bandName, band.bandProcess, int(band.number));
    updateBandInputPorts(band, last, portsInUse);
    if (band.bandProcess) attachChildOutput(band.bandProcess.get());
}

void CAudioProcessMB::removeBand(int b) {
    if (b < 0 || b >= bands.count) return;
    CBand& band = bands[b];
    // An empty wanted list makes updateBandInputPorts take down every wired port. Callers remove
    // the highest band, so the numbers of the others still match their indexes.
    CArray<bool, 32> none;
    updateBandInputPorts(band, b == bands.count - 1, none);
    if (CAudioProcessBase* bandProcess = band.bandProcess.get()) {
        detachChildOutput(bandProcess);
        bandProcess->disconnect();
    }
    bands.erase(b);
}

void CAudioProcessMB::updateProcessSeq() {
    processSeq.clear();
    auto append = [this](CAudioProcessBase* p) {
        if (p && !p->isInitFailed()) processSeq.add(p);
    };
    // Within a band the splitters come before the band process, and a band's high-pass comes
    // before the next band that it feeds, so each sub-process runs after its sources.
    // Sub-processes whose init failed are left out.
    for (CBand& band : bands) {
        for (int p = 0; p < band.lp.count; ++p)
            append(band.lp[p].get());
        for (int p = 0; p < band.pre.count; ++p)
            append(band.pre[p].get());
        for (int p = 0; p < band.hp.count; ++p)
            append(band.hp[p].get());
        append(band.bandProcess.get());
    }
    processSeq.add(nullptr);
}

// ---- running ------------------------------------------------------------------------

void CAudioProcessMB::process() {
    acquireInputData();
    // The sub-processes received the input through the routes, with references of their own.
    closeInputData();
    for (int i = 0; processSeq[i]; ++i)
        processSeq[i]->process();
}

void CAudioProcessMB::clear() {
    CAudioProcessBase::clear();
    for (int i = 0; processSeq[i]; ++i)
        processSeq[i]->clear();
}

void CAudioProcessMB::disconnect() {
    for (int i = 0; processSeq[i]; ++i)
        processSeq[i]->disconnect();
    CAudioProcessBase::disconnect();
}

} // namespace zek
