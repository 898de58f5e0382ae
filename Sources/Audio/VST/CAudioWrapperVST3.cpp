#include "CAudioWrapperVST3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CAudioCCTable.h"
#include "CAudioEnv.h"
#include "CAudioExtParam.h"
#include "CAudioParamRegistry.h"
#include "CAudioWrapperVST3Editor.h"
#include "CAudioWrapperVST3Module.h"
#include "CAudioWrapperVST3Parameter.h"
#include "CAudioWrapperVST3RunLoop.h"
#include "CErrorCode.h"
#include "CInputStreamVST.h"
#include "CObject.h"
#include "CSyncObject.h"
#include "CSystem.h"
#include "vst3/VstSpeakers.h"
#include "vst3/VstString.h"

namespace zek {

using namespace vst3;

CAudioWrapperVST3::CArrangementRow const CAudioWrapperVST3::Arrangements[8] = {
    {8, arrangement::k71Music},
    {7, arrangement::k61Music},
    {6, arrangement::k51},
    {5, arrangement::k41Music},
    {4, arrangement::kSpeakerL | arrangement::kSpeakerR | arrangement::kSpeakerLfe | arrangement::kSpeakerCs},
    {3, arrangement::k30Music},
    {2, arrangement::kStereo},
    {1, arrangement::kMono},
};

char const* const CAudioWrapperVST3::ChNames[28] = {
    "L",   "R",   "C",   "Lfe", "Ls",   "Rs", "Lc",  "Rc",  "S",   "Sl",  "Sr",  "Tm",  "Tfl", "Tfc",
    "Tfr", "Trl", "Trc", "Trr", "Lfe2", "M",  "B-W", "B-X", "B-Y", "B-Z", "Tsl", "Tsr", "Lcs", "Rcs",
};

FUnknown* CAudioWrapperVST3::createInstance(void*) {
    auto* instance = new CAudioWrapperVST3;
    return static_cast<IAudioProcessor*>(instance);
}

CAudioWrapperVST3::CAudioWrapperVST3()
    : hostCalls_([this](ParamID id) { return heardOf(id); }, [this](ParamID id) { return normalizedOf(id); },
                 [this] { return blocksBegun_.load(); },
                 [this](ParamID id, ParamValue value, std::uint64_t since) {
                     return restoreValue(id, value, since);
                 }) {
    CAudioWrapperVST3Module::addInstance();
    input_ = {arrangement::kStereo, true};
    output_ = {arrangement::kStereo, true};
    sidechain_ = {arrangement::kStereo, false};
    rootUnit_.id = kRootUnitId;
    rootUnit_.parentUnitId = kNoParentUnitId;
    utf8ToString128("Root", rootUnit_.name);
    rootUnit_.programListId = ProgramListId;
}

CAudioWrapperVST3::~CAudioWrapperVST3() {
    // A call into the host in progress on the message thread reads nothing of the instance once
    // it returns (a host may release the instance without terminate).
    hostCalls_.setHandler(nullptr);
    // Views the host still holds must not reach into the instance's tree any more.
    CAudioWrapperVST3Editor::detachAll(this);
    CAudioWrapperVST3RunLoop::detach(this);
    CAudioWrapperVST3RunLoop::detach(&hostCalls_);
    removeParameters();
}

uint32 CAudioWrapperVST3::release() {
    const uint32 left = VstObject::release();
    // Counted out only once the whole object, its tree included, is gone: the module may stop.
    if (left == 0) CAudioWrapperVST3Module::removeInstance();
    return left;
}

SpeakerArrangement CAudioWrapperVST3::suggestSpeakerArrangement(int channels) {
    for (CArrangementRow const& row : Arrangements)
        if (row.channels <= channels) return row.arrangement;
    return arrangement::kMono;
}

int CAudioWrapperVST3::thinAutomationPoints(int points, int out[MaxAutomationPoints]) {
    if (points <= 0) return 0;
    const int n = std::min(points, int(MaxAutomationPoints));
    int count = 0;
    for (int j = 0; j < n - 1; ++j)
        out[count++] = int((long long)j * points / n);
    out[count++] = points - 1;
    return count;
}

// --- Lifetime ---

long CAudioWrapperVST3::init() {
    if (long err = CAudioWrapper::init()) return err;
    cptr<CAudioExtParamList*> list;
    if (long err = root_->findObjectChecked(list, "plugin.ext-param-list"))
        return ZEK_PASS_ERROR(err, "Audio/VST/CAudioWrapperVST3", zek::CString::EmptyString);
    cptr<CAudioCCTable*> table;
    if (long err = root_->findObjectChecked(table, "plugin.cctable"))
        return ZEK_PASS_ERROR(err, "Audio/VST/CAudioWrapperVST3", zek::CString::EmptyString);
    extParams_ = list.get();
    ccTable_ = table.get();
    for (int i = 0; i < extParams_->getCount(); ++i) {
        CAudioExtParam* ext = (*extParams_)[i];
        ext->setHostIndex(i);
        ext->setHostBridge(this);
        if (ext->getParam()) addExtParamIndex(ext->getParam(), ext->getGroup(), ext->getElementIndex(), i);
    }
    return 0;
}

tresult CAudioWrapperVST3::initialize(FUnknown* context) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (!wrapperReady_) {
        long err = init();
        if (!err) err = postInit();
        if (err) {
            CSystem::echoErrorCodeInfo(err);
            return kResultFalse;
        }
        wrapperReady_ = true;
    }
    addBuses();
    if (long err = addParameters()) {
        CSystem::echoErrorCodeInfo(err);
        removeParameters();
        return kResultFalse;
    }
    hostInitialized_ = true;
    CAudioWrapperVST3RunLoop::attach(this, context);
    CAudioWrapperVST3RunLoop::pumpUndriven();
    return kResultOk;
}

tresult CAudioWrapperVST3::terminate() {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    CAudioWrapperVST3RunLoop::detach(this);
    CAudioWrapperVST3RunLoop::detach(&hostCalls_);
    hostCalls_.setHandler(nullptr);
    removeParameters();
    hostInitialized_ = false;
    return kResultOk;
}

tresult CAudioWrapperVST3::setActive(TBool state) {
    // Inactive, the host processes no more, whether or not it said so.
    if (!state) processing_.store(false);
    return state && !hostInitialized_ ? kResultFalse : kResultOk;
}

void CAudioWrapperVST3::addBuses() {
    input_ = {arrangement::kStereo, true};
    output_ = {arrangement::kStereo, true};
    hasSidechainBus_ = useSidechain_;
    sidechain_ = {arrangement::kStereo, false};
    eventBusActive_ = true;
    if (announceBusFormat()) {
        updateRouting(true, nullptr, nullptr);
        restartProcessing();
    }
}

bool CAudioWrapperVST3::announceBusFormat() {
    const bool is64 = setup_.symbolicSampleSize == kSample64;
    setInputFormat(arrangement::channelCount(input_.arrangement), is64, false, 0, is64, false);
    setOutputFormat(arrangement::channelCount(output_.arrangement), is64, false);
    return updateInputConfig();
}

long CAudioWrapperVST3::addParameters() {
    removeParameters();
    const int count = extParams_->getCount();
    for (int i = 0; i < count; ++i) {
        CAudioExtParam* ext = (*extParams_)[i];
        ParameterInfo info{};
        info.id = ParamID(i);
        vst3text::toString128(ext->getExtName(), info.title);
        vst3text::toString128(ext->getLabel(), info.units);
        info.stepCount = 0;
        info.defaultNormalizedValue = ext->getDefAutomationValue();
        info.unitId = kRootUnitId;
        info.flags = ParameterInfo::kCanAutomate;
        if (ext->getExtName() == "Bypass") {
            info.flags |= ParameterInfo::kIsBypass;
            info.stepCount = 1;
        }
        auto* param = new CAudioWrapperVST3Parameter(info, ext);
        param->setNormalizedSilently(ext->getAutomationValue());
        params_.add(param);
    }
    extParamCount_ = count;

    const int programs = registry_ ? registry_->getProgramCount() : 0;
    ParameterInfo info{};
    info.id = ProgramListId;
    utf8ToString128("Program", info.title);
    info.stepCount = programs > 1 ? programs - 1 : 0;
    info.defaultNormalizedValue = 0.0;
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
    programParam_ = new CAudioWrapperVST3ProgramParameter(info, programs, registry_);
    programParam_->setNormalizedSilently(
        programParam_->toNormalized(registry_ && programs > 0 ? registry_->getCurrentProgram() : 0));
    params_.add(programParam_);
    return 0;
}

void CAudioWrapperVST3::removeParameters() {
    for (int i = 0; i < params_.getCount(); ++i)
        delete params_[i];
    params_.clear();
    programParam_ = nullptr;
    extParamCount_ = 0;
}

// --- Buses ---

int32 CAudioWrapperVST3::getBusCount(MediaType type, BusDirection dir) {
    if (type == kAudio) return dir == kInput ? (hasSidechainBus_ ? 2 : 1) : 1;
    if (type == kEvent) return dir == kInput ? 1 : 0;
    return 0;
}

tresult CAudioWrapperVST3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    if (index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
    bus = BusInfo{};
    bus.mediaType = type;
    bus.direction = dir;
    if (type == kEvent) {
        bus.channelCount = 1;
        utf8ToString128("MIDI In", bus.name);
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
        return kResultOk;
    }
    CBus const& b = dir == kOutput ? output_ : index == 0 ? input_ : sidechain_;
    bus.channelCount = arrangement::channelCount(b.arrangement);
    utf8ToString128(dir == kOutput ? "Audio Out" : index == 0 ? "Audio In" : "Sidechain", bus.name);
    bus.busType = index == 0 ? kMain : kAux;
    bus.flags = index == 0 ? uint32(BusInfo::kDefaultActive) : 0u;
    return kResultOk;
}

tresult CAudioWrapperVST3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    if (index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
    if (type == kEvent) {
        eventBusActive_ = state != 0;
    } else {
        CBus& b = dir == kOutput ? output_ : index == 0 ? input_ : sidechain_;
        b.active = state != 0;
    }
    return kResultOk;
}

tresult CAudioWrapperVST3::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    if (index < 0 || index >= getBusCount(kAudio, dir)) return kInvalidArgument;
    arr = dir == kOutput ? output_.arrangement : index == 0 ? input_.arrangement : sidechain_.arrangement;
    return kResultOk;
}

void CAudioWrapperVST3::setChannelLabelsFrom(SpeakerArrangement input, SpeakerArrangement sidechain) {
    CStructArray<zek::CString, 32> in, sc;
    for (int bit = 0; bit < 64; ++bit) {
        const zek::CString label(bit < 28 ? ChNames[bit] : "");
        if (input & (1ull << bit)) in.add(label);
        if (sidechain & (1ull << bit)) sc.add(label);
    }
    setChannelLabels(in, sc);
}

tresult CAudioWrapperVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                              SpeakerArrangement* outputs, int32 numOuts) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (!wrapperReady_) return kResultFalse;
    CAudioWrapperVST3RunLoop::pumpUndriven();
    // VST3 takes bus arrangements only while the host does not process: the blocks in progress
    // read the port data a new layout replaces.
    if (processing_.load()) return kResultFalse;
    int free = BusFree;
    if (!busUse_.compare_exchange_strong(free, BusArranging)) return kResultFalse;
    const tresult result = arrangeBuses(inputs, numIns, outputs, numOuts);
    busUse_.store(BusFree);
    return result;
}

tresult CAudioWrapperVST3::arrangeBuses(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) {
    if (numIns < 1 || numOuts < 1 || !inputs || !outputs) return kResultFalse;
    // One arrangement per bus: the main buses, and the sidechain bus where there can be one. A
    // count for buses that can't exist is refused as a whole.
    if (numOuts != 1 || numIns > (useSidechain_ ? 2 : 1)) return kResultFalse;
    bool accepted = true;
    SpeakerArrangement inArr = inputs[0], outArr = outputs[0];
    // Counted by channels: hosts differ in the speaker bits they send for the same layout.
    int in = arrangement::channelCount(inArr), out = arrangement::channelCount(outArr);
    int sc = useSidechain_ && numIns >= 2 ? arrangement::channelCount(inputs[1]) : 0;
    SpeakerArrangement scArr = sc > 0 ? inputs[1] : 0;
    const int n = intChannelCount_ > 0 ? intChannelCount_ : 2;
    if (in < 1 || in > n) {
        in = n;
        inArr = suggestSpeakerArrangement(n);
        accepted = false;
    }
    // An empty output is left at 0 channels: the step that makes both sides agree gives it a layout.
    if (out > n) {
        out = n;
        outArr = suggestSpeakerArrangement(n);
        accepted = false;
    }
    if (sc > MaxSidechainChannels) {
        sc = MaxSidechainChannels;
        scArr = suggestSpeakerArrangement(MaxSidechainChannels);
        accepted = false;
    }
    if (in != out) {
        if (symmetricIO_) {
            inArr = outArr = suggestSpeakerArrangement(std::max(in, out));
        } else if (in != 1 || out != 2) {
            inArr = suggestSpeakerArrangement(1);
            outArr = suggestSpeakerArrangement(2);
        }
        accepted = false;
    }
    input_ = {inArr, true};
    output_ = {outArr, true};
    hasSidechainBus_ = sc > 0;
    sidechain_ = {scArr, false};
    setChannelLabelsFrom(inArr, scArr);
    const bool changed = announceBusFormat();
    updateRouting(true, nullptr, nullptr);
    // A host that sets up processing before it arranges the buses (JUCE) started the graph on the
    // old layout: it starts again on the new one, as on a new rate, so that the first block begins
    // from silence as it does where the buses come first.
    if (changed) restartProcessing();
    return accepted ? kResultTrue : kResultFalse;
}

// --- Processing ---

tresult CAudioWrapperVST3::canProcessSampleSize(int32 size) {
    return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
}

uint32 CAudioWrapperVST3::getLatencySamples() {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (!latencyReported_) {
        latencyReported_ = 1;
        latencyChangePending_ = 0;
        if (paramLatencyChange_) paramLatencyChange_->setSingleElement(0.0, nullptr, nullptr);
    }
    if (!env_) return 0;
    CSyncKeeperSpin keep(&env_->spinLock);
    return env_->latency > 0 ? uint32(env_->latency) : 0;
}

uint32 CAudioWrapperVST3::getTailSamples() {
    double rate = 44100.0;
    if (env_) {
        CSyncKeeperSpin keep(&env_->spinLock);
        rate = env_->sampleRate;
    }
    const double samples = std::round(getTailLength() * rate);
    return samples > 0 && samples < 4294967295.0 ? uint32(samples) : kNoTail;
}

tresult CAudioWrapperVST3::setupProcessing(ProcessSetup& setup) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (!wrapperReady_) return kNotInitialized;
    if (!hostInitialized_) return kResultFalse;
    CAudioWrapperVST3RunLoop::pumpUndriven();
    if (!isSampleRateSupported(setup.sampleRate) || setup.maxSamplesPerBlock < 1) return kInvalidArgument;
    finishProcessing();
    updateSampleRate(setup.sampleRate);
    const bool offline = setup.processMode == kOffline;
    if (offline != offline_) {
        offline_ = offline;
        updateHostOversamplingMode(offline);
    }
    setup_ = setup;
    startProcessing();
    return kResultOk;
}

tresult CAudioWrapperVST3::setProcessing(TBool state) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (!wrapperReady_) return kNotInitialized;
    processing_.store(state != 0);
    if (state)
        startProcessing();
    else
        finishProcessing();
    return kResultOk;
}

tresult CAudioWrapperVST3::process(ProcessData& data) {
    if (!wrapperReady_) return kNotInitialized;
    int free = BusFree;
    if (!busUse_.compare_exchange_strong(free, BusProcessing)) {
        // The buses change under this block (the host arranges them from another thread): it
        // plays silence, and its parameter changes wait for none.
        for (int32 b = 0; data.outputs && b < data.numOutputs; ++b) {
            AudioBusBuffers& out = data.outputs[b];
            const int32 channels = std::clamp<int32>(out.numChannels, 0, 64);
            for (int32 c = 0; c < channels && data.numSamples > 0; ++c) {
                if (data.symbolicSampleSize == kSample64 && out.channelBuffers64 && out.channelBuffers64[c])
                    std::fill_n(out.channelBuffers64[c], data.numSamples, 0.0);
                else if (data.symbolicSampleSize != kSample64 && out.channelBuffers32 && out.channelBuffers32[c])
                    std::fill_n(out.channelBuffers32[c], data.numSamples, 0.0f);
            }
            out.silenceFlags = channels >= 64 ? ~0ull : (1ull << channels) - 1;
        }
        return kResultOk;
    }
    const tresult result = processBlock(data);
    busUse_.store(BusFree);
    return result;
}

tresult CAudioWrapperVST3::processBlock(ProcessData& data) {
    const std::uint64_t block = blocksBegun_.fetch_add(1) + 1;
    const bool offline = data.processMode == kOffline;
    if (offline != offline_) {
        offline_ = offline;
        updateHostOversamplingMode(offline);
    }
    if (IParameterChanges* changes = data.inputParameterChanges) {
        const int32 queues = changes->getParameterCount();
        for (int32 q = 0; q < queues; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (!queue) continue;
            const ParamID id = queue->getParameterId();
            if (id >= ParamID(extParamCount_)) continue;
            auto* param = static_cast<CAudioWrapperVST3Parameter*>(params_[int(id)]);
            const int32 points = queue->getPointCount();
            int picks[MaxAutomationPoints];
            const int count = thinAutomationPoints(points, picks);
            // Every point is a copy the record takes, for its twin may come; the picks play.
            for (int32 i = 0, k = 0; i < points; ++i) {
                const bool picked = k < count && picks[k] == i;
                k += picked;
                int32 offset = 0;
                ParamValue value = 0;
                if (queue->getPoint(i, offset, value) != kResultOk) continue;
                // The process copy of an edit whose other copy came before a program or a state
                // the host chose since changes nothing: the choice stays. Paired with an edit to
                // the controller, it may be automation the host holds as its value: unless the
                // value plays already and more points follow, the host reads back what plays (it
                // reads after a choice, and so holds a value it heard).
                using Copy = CAudioWrapperVST3Parameter::Copy;
                const bool last = i == points - 1;
                const Copy copy = param->takeProcessCopy(value, choices_, block, last);
                if (!picked) continue;
                // A block ends on its last point: a twin plays there too, unless a newer edit to
                // the controller follows it, as something else may have played between.
                if (copy == Copy::First || (last && copy == Copy::Repeat))
                    addExtEventAutomation(offset, int(id), value);
                else if (copy == Copy::Kept && (last || !param->hasValue(value)))
                    hostCalls_.restartFromAudio(kParamValuesChanged);
            }
        }
    }
    // Without audio the call only delivers parameter changes (hosts flush them so): they apply
    // now, so that none is left to override a state restored before the next block.
    if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs) {
        flushExtEvents();
        return kResultOk;
    }

    const bool is64 = data.symbolicSampleSize == kSample64;
    AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    // Never more channels than were negotiated: the port data is sized for those.
    const int inChannels = std::clamp<int>(in.numChannels, 0, arrangement::channelCount(input_.arrangement));
    const int outChannels =
        std::clamp<int>(out.numChannels, 0, arrangement::channelCount(output_.arrangement));
    int scChannels = 0;
    if (data.numInputs >= 2 && hasSidechainBus_ && sidechain_.active) {
        AudioBusBuffers& sc = data.inputs[1];
        const int n = std::clamp<int>(sc.numChannels, 0, arrangement::channelCount(sidechain_.arrangement));
        void** buffers = is64 ? reinterpret_cast<void**>(sc.channelBuffers64)
                              : reinterpret_cast<void**>(sc.channelBuffers32);
        const uint64 mask = n >= 64 ? ~0ull : ((1ull << n) - 1);
        if (n > 0 && buffers && (sc.silenceFlags & mask) != mask) {
            setSidechainBuffers(buffers);
            scChannels = n;
        }
    }
    setInputFormat(inChannels, is64, false, scChannels, is64, false);
    setOutputFormat(outChannels, is64, false);
    out.silenceFlags = 0;
    if (updateInputConfig()) updateRouting(true, nullptr, nullptr);

    void** inBuffers =
        is64 ? reinterpret_cast<void**>(in.channelBuffers64) : reinterpret_cast<void**>(in.channelBuffers32);
    void** outBuffers = is64 ? reinterpret_cast<void**>(out.channelBuffers64)
                             : reinterpret_cast<void**>(out.channelBuffers32);
    if (data.numSamples > 0 && outBuffers)
        performProcess(inBuffers, outBuffers, data.numSamples);
    else
        flushExtEvents();
    return kResultOk;
}

// --- State ---

tresult CAudioWrapperVST3::setState(IBStream* state) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (!state) return kInvalidArgument;
    if (!wrapperReady_) return kNotInitialized;
    if (!hostInitialized_) return kResultFalse;
    CAudioWrapperVST3RunLoop::pumpUndriven();
    CInputStreamVST stream(state);
    // The state goes into the current program and renames it; the host hears of the values alone
    // and its list still names the program as it was, which the host's next program change gives
    // back to it.
    if (registry_) {
        CSyncKeeper keep(registry_->getRegistryLock());
        if (hostProgramIndex_ < 0) noteHostProgram();
    }
    beginHostChoice();
    const long err = loadPresetData(stream);
    endHostChoice();
    // Whatever was applied, also by a chunk that failed halfway, the host reads back, unless it
    // loads the state into the controller next (setComponentState).
    hostCalls_.restartComponentHeld(kParamValuesChanged);
    if (err) {
        freeErrorCode(err);
        return kResultFalse;
    }
    return kResultOk;
}

tresult CAudioWrapperVST3::getState(IBStream* state) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (!state) return kInvalidArgument;
    if (!wrapperReady_) return kNotInitialized;
    if (!hostInitialized_) return kResultFalse;
    CAudioWrapperVST3RunLoop::pumpUndriven();
    COutputStreamVST stream(state);
    if (long err = storePresetData(stream)) {
        freeErrorCode(err);
        return kResultFalse;
    }
    return stream.getWrittenCount() > 0 ? kResultOk : kResultFalse;
}

// --- Controller ---

tresult CAudioWrapperVST3::setComponentState(IBStream*) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (!hostInitialized_) return kResultFalse;
    // The controller holds the component's values already. A host that hands it the state reads
    // them itself: the restart of the state load would only tell it again, after its load, and
    // Ardour takes that for an edit of the preset it loaded.
    hostCalls_.withdrawRestart(kParamValuesChanged);
    return kResultOk;
}

CAudioWrapperVST3ParamBase* CAudioWrapperVST3::findParameter(ParamID id) const {
    if (id < ParamID(extParamCount_)) return params_[int(id)];
    if (id == ParamID(ProgramListId)) return programParam_;
    return nullptr;
}

ParamValue CAudioWrapperVST3::normalizedOf(ParamID id) const {
    CAudioWrapperVST3ParamBase const* p = findParameter(id);
    return p ? p->getNormalized() : 0.0;
}

bool CAudioWrapperVST3::restoreValue(ParamID id, ParamValue value, std::uint64_t since) {
    if (id >= ParamID(extParamCount_) || restoring_) return false;
    // A program or a state the host chose since stays.
    const std::uint64_t choice = blocksAtChoice_.load();
    if (choice != ~std::uint64_t(0) && choice >= since) return false;
    params_[int(id)]->setNormalized(value);
    return true;
}

ParamValue CAudioWrapperVST3::heardOf(ParamID id) const {
    const ParamValue value = normalizedOf(id);
    if (id < ParamID(extParamCount_))
        static_cast<CAudioWrapperVST3Parameter*>(params_[int(id)])->noteHeard(value, choices_, blocksBegun_);
    return value;
}

tresult CAudioWrapperVST3::getParameterInfo(int32 index, ParameterInfo& info) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (index < 0 || index >= params_.getCount()) return kInvalidArgument;
    info = params_[index]->getInfo();
    return kResultOk;
}

tresult CAudioWrapperVST3::getParamStringByValue(ParamID id, ParamValue value, String128 text) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    CAudioWrapperVST3ParamBase* p = findParameter(id);
    if (!p || !text) return kInvalidArgument;
    return p->toString(value, text) ? kResultOk : kResultFalse;
}

tresult CAudioWrapperVST3::getParamValueByString(ParamID id, TChar* text, ParamValue& value) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    CAudioWrapperVST3ParamBase* p = findParameter(id);
    if (!p || !text) return kInvalidArgument;
    return p->fromString(text, value) ? kResultOk : kResultFalse;
}

ParamValue CAudioWrapperVST3::normalizedParamToPlain(ParamID id, ParamValue value) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    CAudioWrapperVST3ParamBase* p = findParameter(id);
    return p ? p->toPlain(value) : value;
}

ParamValue CAudioWrapperVST3::plainParamToNormalized(ParamID id, ParamValue value) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    CAudioWrapperVST3ParamBase* p = findParameter(id);
    return p ? p->toNormalized(value) : value;
}

ParamValue CAudioWrapperVST3::getParamNormalized(ParamID id) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    return heardOf(id);
}

tresult CAudioWrapperVST3::setParamNormalized(ParamID id, ParamValue value) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    CAudioWrapperVST3ParamBase* p = findParameter(id);
    if (!p) return kInvalidArgument;
    if (p == programParam_) {
        // The program's values are the host's own choice, like a restored state. Reported as
        // edits, they would reach the audio again in a later block, over values the host sets
        // after the program change.
        if (std::isfinite(value)) {
            beginHostChoice();
            playHostProgram(value);
            endHostChoice();
            hostCalls_.restartComponent(kParamValuesChanged);
        }
    } else {
        // What the controller holds for an edit of it that waits, whatever the copy does here.
        if (std::isfinite(value)) hostCalls_.hostSet(id, value);
        const auto copy =
            static_cast<CAudioWrapperVST3Parameter*>(p)->takeControllerCopy(value, choices_, blocksBegun_);
        using Copy = CAudioWrapperVST3Parameter::Copy;
        const bool kept = copy == Copy::Kept;
        // The twin of the host's latest process copy plays too: the host holds that value, and a
        // controller-first edit of it may have moved the parameter since.
        const bool moved = (copy == Copy::First || copy == Copy::Repeat) && p->setNormalized(value);
        // The host's late copy of an edit its process data brought before a program or a state it
        // chose since: the choice stays, and the host reads back what plays. An edit that comes
        // after such a choice with no block between (a script's edit and load in one go) may be
        // older than the values the host read of the choice: it reads again.
        const bool late = kept ? !p->hasValue(value) : moved && blocksBegun_ == blocksAtChoice_;
        if (late) hostCalls_.restartComponent(kParamValuesChanged);
    }
    CAudioWrapperVST3RunLoop::pumpUndriven();
    return kResultOk;
}

void CAudioWrapperVST3::playHostProgram(ParamValue value) {
    programParam_->setNormalizedSilently(value);
    if (!registry_ || programParam_->getProgramCount() < 1) return;
    CSyncKeeper keep(registry_->getRegistryLock());
    // After a state the host loaded over a program, its list still names that program as it was:
    // the program gets back that name and those values, so the host's choice plays what the list
    // names, the current program included, and the state stays out of the program. Otherwise the
    // program left keeps what plays, edits included, and the current one chosen again changes
    // nothing. The slot is written beside the live values, so the audio thread hears the new
    // program alone, in one list, and the host's call stays short.
    const bool overlaid = hostProgramIndex_ == registry_->getCurrentProgram();
    registry_->setCurrentProgram(programParam_->programOf(value), static_cast<CAudioWrapper*>(this),
                                 overlaid ? &hostProgram_ : nullptr);
    hostProgramIndex_ = -1;
}

void CAudioWrapperVST3::beginHostChoice() {
    restoring_ = true;
    ++choices_;
}

void CAudioWrapperVST3::endHostChoice() {
    restoring_ = false;
    blocksAtChoice_ = blocksBegun_.load();
}

void CAudioWrapperVST3::noteHostProgram() {
    if (!registry_) return;
    CSyncKeeper keep(registry_->getRegistryLock());
    registry_->acquirePreset(hostProgram_, -1);
    hostProgramIndex_ = registry_->getCurrentProgram();
}

IPlugView* CAudioWrapperVST3::createView(FIDString name) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (!wrapperReady_ || !name || std::strcmp(name, kEditorViewType) != 0) return nullptr;
    CAudioWrapperVST3RunLoop::pumpUndriven();
    // A scale chosen in an editor applies from the next one on.
    updateVisualScale();
    const int width = getWindowWidth() > 0 ? getWindowWidth() : CAudioWrapperVST3Editor::DefaultWidth;
    const int height = getWindowHeight() > 0 ? getWindowHeight() : CAudioWrapperVST3Editor::DefaultHeight;
    return CAudioWrapperVST3Editor::create(this, width, height, getUseWindowResizing());
}

void CAudioWrapperVST3::offerRunLoop() {
    // The handler's run loop is a source of its own beside the context's.
    const VstPtr<IComponentHandler> handler = hostCalls_.getHandler();
    if (handler) CAudioWrapperVST3RunLoop::attach(&hostCalls_, handler.get());
}

tresult CAudioWrapperVST3::setComponentHandler(IComponentHandler* handler) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    hostCalls_.setHandler(handler);
    // Hosts may offer their run loop on the handler (Ardour's does once an editor was made); a
    // handler taken away, or one that offers none, takes the earlier one's with it, and the
    // context's may take over again.
    if (queryInterfaceAs<IRunLoop>(handler))
        CAudioWrapperVST3RunLoop::attach(&hostCalls_, handler);
    else
        CAudioWrapperVST3RunLoop::detach(&hostCalls_);
    CAudioWrapperVST3RunLoop::pumpUndriven();
    return kResultOk;
}

// --- Units ---

tresult CAudioWrapperVST3::getUnitInfo(int32 index, UnitInfo& info) {
    if (index != 0) return kResultFalse;
    info = rootUnit_;
    return kResultOk;
}

tresult CAudioWrapperVST3::getProgramListInfo(int32 index, ProgramListInfo& info) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (index != 0) return kResultFalse;
    info = ProgramListInfo{};
    info.id = ProgramListId;
    utf8ToString128("Programs", info.name);
    info.programCount = programParam_ ? programParam_->getProgramCount() : 0;
    return kResultOk;
}

tresult CAudioWrapperVST3::getProgramName(ProgramListID listId, int32 index, String128 name) {
    const CAudioWrapperVST3HostCalls::CInHostCall inCall;
    if (listId != ProgramListId || !programParam_ || !name || index < 0 ||
        index >= programParam_->getProgramCount())
        return kResultFalse;
    return programParam_->toString(programParam_->toNormalized(index), name) ? kResultOk : kResultFalse;
}

tresult CAudioWrapperVST3::selectUnit(UnitID id) {
    if (id != kRootUnitId) return kResultFalse;
    selectedUnit_ = id;
    return kResultOk;
}

// --- Wrapper callbacks ---

void CAudioWrapperVST3::setAutomationValue(int index, double value) {
    if (index < 0 || index >= extParamCount_) return;
    const double before = params_[index]->getNormalized();
    params_[index]->setNormalizedSilently(value);
    // A value that stays is no news (a step and its undo reported as one).
    if (isInitialized() && !restoring_ && params_[index]->getNormalized() != before)
        hostCalls_.performEdit(ParamID(index), before);
}

void CAudioWrapperVST3::updateProgramDisplay() {
    if (!programParam_ || !registry_) return;
    programParam_->setNormalizedSilently(programParam_->toNormalized(registry_->getCurrentProgram()));
    // A program or a state the host chose is its own doing: echoed back, a host that names its
    // preset by the program would name a user preset it loaded after the program it replaced. It
    // hears of the values alone.
    if (restoring_) return;
    // Changed from the editor (called under the registry's lock): the host hears of the program
    // as it is now, also where its index stays (a preset loaded into the current program, an A/B
    // switch), and the program keeps what is edited in it from now on.
    hostProgramIndex_ = -1;
    ++choices_;
    hostCalls_.performEditEvenIfKept(ProgramListId);
    hostCalls_.notifyProgramListChange(ProgramListId, kAllProgramInvalid);
}

void CAudioWrapperVST3::performBeginParamEdit(int index) {
    hostCalls_.beginEdit(ParamID(index));
}

void CAudioWrapperVST3::performEndParamEdit(int index) {
    hostCalls_.endEdit(ParamID(index));
}

void CAudioWrapperVST3::reportStateChange() {
    if (!restoring_) hostCalls_.setDirty();
}

void CAudioWrapperVST3::handleExtEventAutomation(CExtEvent const& event) {
    // Copies that change nothing were left out as process took them.
    if (event.index >= 0 && event.index < extParamCount_) params_[event.index]->setNormalized(event.value);
}

} // namespace zek
