/*
 * Generates an FIR kernel from parameters and convolves the input with it. init binds the
 * parameters declared by the process definition and gives each name a position in one value array.
 * Each update runs updateParams, which fills that array, lets the generators push items on a stack
 * and builds convolvers from the first usable kernel. process then runs whichever convolvers
 * exist, and passes the input through when there are none.
 */
#include "Processes/CModFilterFIR.h"

#include <cstdio>
#include <cstring>

#include "AudioModuleNames.h"
#include "CAudioParamAllocDef.h"
#include "CAudioParamDef.h"
#include "CAudioParamStorage.h"
#include "CConsole.h"
#include "CObjectHandlers.h"
#include "Filters/CAudioFilterGenArray.h"

namespace zek {

namespace {

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3. The limits keep the cast within int,
// and the negated first test also catches NaN, which returns -2000000000.
int roundHalfAway(double x) {
    if (!(x > -2e9)) return -2000000000;
    if (!(x < 2e9)) return 2000000000;
    return x >= 0.0 ? int(x + 0.5) : int(x - 0.5);
}

// Writes text, followed by " // " and the owner's name when it has one, to the log.
void logWithOwner(char const* text, CAudioProcessBase const* owner) {
    CString const& name = owner ? owner->getProcessName() : CString::EmptyString;
    if (name.isEmpty()) {
        CConsole::writeToLog(text);
        return;
    }
    char line[1024];
    // The precisions bound the line: 600 + 4 + 400 characters plus the terminator make 1005 bytes,
    // which fits in 1024.
    std::snprintf(line, sizeof line, "%.600s // %.400s", text, name.convertToASCII().getCStr());
    CConsole::writeToLog(line);
}

// These four names are bound by regParam0 to fixed indices and members, so init leaves them out of
// the shared list.
bool isFixedName(CString const& name) {
    return name == names::FIRCount || name == names::FIRIndex || name == names::FIRLatency ||
           name == names::FIRFixSR;
}

} // namespace

CModFilterFIRModule::~CModFilterFIRModule() {
    bruteConvolver.reset();
    convolver.reset();
}

void CModFilterFIRModule::registerParam(int index, CAudioParamStorage const*& storage, bool* flag) {
    if (index >= 0 && index < paramFlagCount) paramFlags[index] = flag;
    if (owner) owner->regModuleParam(index, storage);
    // A failed lookup logs; the module then reads the empty storage, never a null one.
    if (!storage) storage = &CAudioParamInfo::DefEmptyStorage;
}

void CModFilterFIRModule::regParam0() {
    registerParam(AllocCount, countStorage, &countChanged);
    registerParam(AllocIndex, indexStorage, &indexChanged);
    registerParam(AllocLatency, latencyStorage, &latencyChanged);
    registerParam(AllocFixSR, fixSRStorage, &fixSRChanged);
}

// Runs its body once per module. A generator array that cannot be found is logged but is not an
// error for the caller: init still returns 0, and updateParams later stops early so that the input
// passes through.
long CModFilterFIRModule::init() {
    if (!needsInit) return 0;
    needsInit = false;
    CAudioProcessDefBase const* def = owner ? owner->processDef : nullptr;
    isZeroLatency = def && def->getBoolAttribute(names::AttrIsZeroLatency);

    if (def) {
        if (long err = def->findObjectByAttr(genArray, names::AttrGenArray, false)) {
            CErrorCodeInfo::fromCode(err)->echoLines();
            freeErrorCode(err);
        }
    }
    if (!genArray) {
        CString const& attr = def ? def->getStringAttribute(names::AttrGenArray) : CString::EmptyString;
        char text[1024];
        std::snprintf(text, sizeof text, "The 'gen-array' '%s' not found.", attr.convertToASCII().getCStr());
        logWithOwner(text, owner);
    }

    pointPositions[0] = pointPositions[1] = pointPositions[2] = -1;
    if (def) {
        for (auto it = def->allocSlots.begin(); it != def->allocSlots.end(); ++it) {
            CAudioParamAllocDef const* alloc = it->value.get();
            if (!alloc || !alloc->paramName) continue;
            CString const& name = *alloc->paramName;
            if (isFixedName(name)) continue;
            const int position = storages.getCount();
            if (name == names::GenPoints)
                pointPositions[0] = position;
            else if (name == names::GenPoints2)
                pointPositions[1] = position;
            else if (name == names::GenPoints3)
                pointPositions[2] = position;
            // The position is common to three places: storages[p] supplies values.data[p], and
            // nameMap leads a generator from the name to p.
            nameMap[name] = position;
            storages.add(nullptr);
            registerParam(it->key, storages[position], &sharedChanged);
        }
    }

    derivedCount = 0;
    // Derived values have no storage of their own and take positions after the last one: with 5
    // storages the first two get 5 and 6. This must run after the loop above, when the storage
    // count is final. With keepExisting, a declared parameter of the same name keeps its position,
    // and its own value then wins, because the generator loop rewrites the storage positions after
    // combinePoints.
    auto derive = [this](char const* name, int slot, bool keepExisting) {
        const CString key(name);
        if (keepExisting) {
            if (auto node = nameMap.findNode(key)) {
                derivedPositions[slot] = node->value;
                return;
            }
        }
        const int position = storages.getCount() + derivedCount++;
        nameMap[key] = position;
        derivedPositions[slot] = position;
    };
    if (pointPositions[0] >= 0) {
        derive(names::GenElementSize, 0, true);
        derive(names::GenElementCount, 1, true);
    }
    if (pointPositions[1] >= 0) derive(names::GenElementCount2, 2, false);
    if (pointPositions[2] >= 0) derive(names::GenElementCount3, 3, false);
    return 0;
}

void CModFilterFIRModule::clear() {
    if (convolver) convolver->restart();
    if (bruteConvolver) bruteConvolver->restart();
}

void CModFilterFIRModule::update() {
    if (fullUpdate) clear();
    const int before = outputCount > 0 ? outputs[0].latency : 0;
    updateParams();
    // A latency change outside a full update has to be announced, so that the owner reconfigures
    // its outputs.
    if (!fullUpdate && outputCount > 0 && outputs[0].latency != before && owner)
        owner->reconfigureOutputs = true;
}

// Storages with a single group or element are read at index 0 whatever the module's place or the
// offset. Otherwise the offset counts on from the module's own element: elementIndex 2 with offset
// 1 reads element 3.
double CModFilterFIRModule::paramValue(CAudioParamStorage const* storage, int offset, double fallback) const {
    if (!storage) return fallback;
    CAudioParamStorageInfo const& info = storage->getInfo();
    const int g = info.isSingleGroup ? 0 : group;
    const int e = info.isSingleElement ? 0 : elementIndex + offset;
    return storage->getElementValue(g, e, fallback);
}

CDCDAWContext* CModFilterFIRModule::getDSPContext() const {
    return owner ? owner->dspContext : nullptr;
}

// Called once per point group, with step and total carried between calls. The first group is used
// in place without a copy; later ones are appended to joined. With element size 2, groups of 3 and
// 2 elements give a 10-value buffer in which the second group starts at value 6, and total ends at
// 5. The offset uses the current group's size, so the groups must share one element size.
void CModFilterFIRModule::combinePoints(int& step, int position, ValueArray& joined, double const*& points,
                                        int& total, ValueArray& values) const {
    // An absent group (-1) is skipped without advancing step.
    if (position < 0 || position >= storages.getCount()) return;
    CAudioParamStorage const* s = storages[position];
    const int g = s->getInfo().isSingleGroup ? 0 : group;
    int n = s->isDefined() && g < s->getGroupCount() ? s->getElementCount(g) : 0;
    if (n < 1) n = 0;
    const int size = s->getInfo().elementSize > 0 ? s->getInfo().elementSize : 1;
    double const* groupValues = s->getGroupValues(g);
    if (!groupValues) n = 0;
    auto put = [&values](int at, double v) {
        if (at >= 0 && at < values.capacity) values.data[at] = v;
    };
    int countPosition;
    if (step == 0) {
        put(derivedPositions[0], double(size));
        countPosition = derivedPositions[1];
        points = n > 0 ? groupValues : nullptr;
    } else {
        countPosition = derivedPositions[step == 1 ? 2 : 3];
        const int keep = total * size;
        if (step == 1) {
            // The first group was read in place; copy it into the joined buffer.
            ValueArray fresh;
            fresh.allocinit((total + n) * size);
            if (keep > 0 && points) std::memcpy(fresh.data, points, sizeof(double) * (unsigned long)keep);
            joined.moveFrom(fresh);
        } else {
            joined.updateCapacity((total + n) * size);
        }
        if (n > 0) std::memcpy(joined.data + keep, groupValues, sizeof(double) * (unsigned long)(n * size));
        // Set again after each join, because the values now lie in joined and its buffer may have
        // moved.
        points = total + n > 0 ? joined.data : nullptr;
    }
    put(countPosition, double(n));
    ++step;
    total += n;
}

// Rebuilds the filter from nothing on each call. The convolvers are dropped and the base latency
// is set first, so every early return below leaves a module that passes its input through without
// added latency.
void CModFilterFIRModule::updateParams() {
    bruteConvolver.reset();
    convolver.reset();
    if (outputCount < 1) return;
    outputs[0].latency = latency;
    if (!genArray) return;
    for (CAudioParamStorage const* s : storages)
        if (!s->isDefined()) return;

    stack.reset();
    const int valueCount = storages.getCount() + derivedCount > 0 ? storages.getCount() + derivedCount : 1;
    if (values.capacity != valueCount) {
        values.freeData();
        values.allocinit(valueCount);
    }
    for (int j = 0; j < values.capacity; ++j)
        values.data[j] = 0.0;
    // params.elements may point into this buffer, so it has to live until the last generate call.
    ValueArray joined;
    double const* points = nullptr;
    int step = 0, total = 0;
    for (int position : pointPositions)
        combinePoints(step, position, joined, points, total, values);

    // An absent count means one filter. Zero or a negative count generates nothing and leaves the
    // input passing through.
    const int count = roundHalfAway(paramValue(countStorage, 0, 1.0));
    CAudioFilterGen::CParams params;
    params.names = &nameMap;
    params.values = &values;
    params.elements = points;
    for (int i = 0; i < count; ++i) {
        CAudioFilterGen const* gen =
            genArray->getFilterGenerator(roundHalfAway(paramValue(indexStorage, i, 0.0)));
        if (!gen) continue;
        // Only the storage positions are refilled for each filter; the derived entries behind them
        // keep what combinePoints stored. With 5 storages the loop writes 0 to 4 and leaves 5 and
        // up alone.
        for (int j = 0; j < storages.getCount(); ++j)
            values.data[j] = paramValue(storages[j], i, 0.0);
        const double rate = paramValue(fixSRStorage, i, 0.0) >= 0.5 ? FixedSampleRate : sampleRate;
        gen->generate(stack, rate, params, getDSPContext());
    }

    CAudioFilterStackItem* kernelItem = nullptr;
    int kernelItems = 0;
    for (int i = 0; i < stack.getCount(); ++i) {
        CAudioFilterStackItem& item = stack.getItem(i);
        if (!item.isKernel() || item.taps.isEmpty()) continue;
        // An item that has taps but no block gets a copy of them in a managed block. If that
        // allocation fails the item is skipped, and a later kernel may be used in its place.
        if (!item.kernelBlock) {
            dspblk block = blockManager ? blockManager->alloc(item.taps.getCount() * 8) : nullptr;
            if (!block) continue;
            std::memcpy(block, item.taps.getPtr(), sizeof(double) * (unsigned long)item.taps.getCount());
            item.kernelBlock.reset(block);
            item.kernelLength = item.taps.getCount();
        }
        if (!kernelItem) kernelItem = &item;
        ++kernelItems;
    }
    if (!kernelItem) return;
    // Combining several kernels is not defined; the first one is used.
    if (kernelItems > 1) logWithOwner("FIR filter combining was not implemented yet!", owner);
    double const* kernel = kernelItem->kernelBlock.get();
    const int length = kernelItem->kernelLength;

    int firstBlock;
    int direct = 0;
    int added = stack.latency;
    // With latency allowed, one block convolver takes the whole kernel and its first block adds to
    // the delay. An exponent of 10, if within the maximum, asks for 1 << 10 = 1024 samples.
    if (!isZeroLatency) {
        int exponent = roundHalfAway(paramValue(latencyStorage, 0, double(DefaultBlockExponent)));
        if (exponent < 0) exponent = 0;
        if (exponent > MaxBlockExponent) exponent = MaxBlockExponent;
        // The convolver raises blocks below its smallest one; the latency follows it.
        firstBlock = CDSPConvolver::clampFirstBlock(1 << exponent);
        added += firstBlock;
    } else {
        // For zero latency the head of the kernel is convolved directly and only the rest goes to
        // the block convolver. The rest starts ZeroLatencyTaps into the kernel, which equals the
        // first block length, so the block delay falls where those taps belong and added gains
        // nothing. A kernel no longer than that needs no block convolver.
        direct = length < CDSPBruteConvolver::ZeroLatencyTaps ? length : CDSPBruteConvolver::ZeroLatencyTaps;
        firstBlock = CDSPBruteConvolver::ZeroLatencyTaps;
        bruteConvolver.make(blockManager, blockManager, kernel, direct);
    }
    if (length - direct >= 1) convolver.make(blockManager, blockManager, firstBlock, kernel + direct, length - direct);

    long err = 0;
    if (convolver) err = convolver->takeError();
    if (!err && bruteConvolver) err = bruteConvolver->takeError();
    // The kernel block goes back to the free lists now; the convolvers hold copies.
    stack.reset();
    // Either an expected convolver is absent or one reported an error. Both are dropped together,
    // since half a kernel would be a different filter, and the return comes before the added
    // latency is published.
    if ((length - direct >= 1 && !convolver) || (isZeroLatency && !bruteConvolver) || err) {
        // A filter that could not be built passes the input through.
        if (err) {
            CErrorCodeInfo::fromCode(err)->echoLines();
            freeErrorCode(err);
        }
        bruteConvolver.reset();
        convolver.reset();
        return;
    }
    outputs[0].latency = latency + added;
}

// Produces one output block. Without input data the output is null and the convolvers do not run.
// If the output block cannot be allocated, the input is passed through just as when no filter was
// built.
void CModFilterFIRModule::process() {
    if (outputCount < 1) return;
    CAudioBlock const* input = inputCount > 0 && inputs[0] ? *inputs[0] : nullptr;
    dspblk in = input ? input->data : nullptr;
    const int n = blockLength;
    dspblk out = nullptr;
    if (in && n >= 1 && (convolver || bruteConvolver)) out = blockManager->alloc(n * 8);
    if (out && convolver) {
        convolver->process(in, out, n);
        // The direct part is added on top, so the block convolver must have written out first.
        if (bruteConvolver) bruteConvolver->processAdd(in, out, n);
    } else if (out) {
        bruteConvolver->process(in, out, n);
    } else if (in) {
        // Pass-through: the input block itself, with a reference of our own.
        CDSPBlockManager::addRef(in);
        out = in;
    }
    outputs[0].data = out;
}

CAudioProcessBase* CModFilterFIRDef::createProcessObject() const {
    return new CModFilterFIR;
}

CObject* CModFilterFIR_create() {
    return new CModFilterFIRDef;
}

void CModFilterFIR_registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
}

} // namespace zek
