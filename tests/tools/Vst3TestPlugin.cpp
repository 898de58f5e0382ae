// A tiny VST3 module for the host's tests: a stereo gain with one parameter, offered as a single
// component/controller object ("Zek Test Gain") and as a component with a separate controller class
// ("Zek Test Gain Split"). The parameter changes at the exact sample offset of each point, so tests
// can see where automation lands. State is the normalised gain as 8 bytes.
// Built with ZEK_TEST_PLUGIN_NO_MODULE_ENTRY it lacks ModuleEntry, as a broken module would.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vst3/VstInterfaces.h"
#include "vst3/VstObject.h"
#include "vst3/VstSpeakers.h"
#include "vst3/VstString.h"

using namespace zek::vst3;

namespace {

// The host tests repeat these ids and the class ids below, so both places have to change together.
constexpr ParamID kGainId = 7;
constexpr ParamID kLinkId = 9; // read-only, split controller only: 1 once the processor's message came
constexpr Fuid kGainCid{0x5A656B54, 0x65737447, 0x61696E00, 0x00000001};
constexpr Fuid kSplitCid{0x5A656B54, 0x65737447, 0x61696E00, 0x00000002};
constexpr Fuid kSplitControllerCid{0x5A656B54, 0x65737447, 0x61696E00, 0x00000003};

// Single is processor and controller in one object; Component and Controller are the two halves of
// the split class.
enum class Role { Single, Component, Controller };

// One class plays all three roles; queryInterface hides what a role does not offer.
class GainPlugin : public VstObject<IComponent, IAudioProcessor, IProcessContextRequirements, IEditController,
                                    IConnectionPoint> {
public:
    explicit GainPlugin(Role role) : role_(role) {}

    // The base class would answer for all the listed interfaces, so the role has to be checked
    // first. A Component asked for IEditController, for example, gets kNoInterface, which sends
    // the host to getControllerClassId. Single hides IConnectionPoint because it has no second
    // half to connect to.
    tresult queryInterface(const TUID iid, void** obj) override {
        const bool processorSide = role_ != Role::Controller;
        const bool controllerSide = role_ != Role::Component;
        const bool hidden =
            (!processorSide && (IComponent::iid.matches(iid) || IAudioProcessor::iid.matches(iid) ||
                                IProcessContextRequirements::iid.matches(iid))) ||
            (!controllerSide && IEditController::iid.matches(iid)) ||
            (role_ == Role::Single && IConnectionPoint::iid.matches(iid));
        if (hidden) {
            if (obj) *obj = nullptr;
            return kNoInterface;
        }
        return VstObject::queryInterface(iid, obj);
    }

    // IPluginBase
    tresult initialize(FUnknown* context) override {
        // host_ doubles as the mark of an initialised object: a second call fails until terminate
        // clears it. A context without IHostApplication fails too and leaves host_ empty.
        if (host_) return kResultFalse;
        host_ = queryInterfaceAs<IHostApplication>(context);
        return host_ ? kResultOk : kResultFalse;
    }
    // Lets go of everything received from outside. This includes peer_, through which two
    // connected halves point at each other.
    tresult terminate() override {
        host_.reset();
        handler_.reset();
        peer_.reset();
        return kResultOk;
    }

    // IComponent
    tresult getControllerClassId(TUID classId) override {
        // Only the split component names a controller class; the single object is its own
        // controller.
        if (role_ != Role::Component) return kNotImplemented;
        kSplitControllerCid.toTuid(classId);
        return kResultOk;
    }
    tresult setIoMode(IoMode) override { return kNotImplemented; }
    // One audio bus in each direction and no event buses.
    int32 getBusCount(MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override {
        if (type != kAudio || index != 0) return kInvalidArgument;
        bus.mediaType = kAudio;
        bus.direction = dir;
        bus.channelCount = 2;
        utf8ToString128(dir == kInput ? "Stereo In" : "Stereo Out", bus.name);
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType type, BusDirection, int32 index, TBool) override {
        return type == kAudio && index == 0 ? kResultOk : kInvalidArgument;
    }
    tresult setActive(TBool) override { return kResultOk; }
    // Sets the processor's value only. The controller's copy changes when the host passes the same
    // state to setComponentState.
    tresult setState(IBStream* state) override { return readGain(state, dspGain_); }
    tresult getState(IBStream* state) override {
        if (!state) return kInvalidArgument;
        int32 written = 0;
        // The gain goes out as the raw bytes of the double, and a short write counts as failure.
        return state->write(&dspGain_, sizeof dspGain_, &written) == kResultOk && written == sizeof dspGain_
                   ? kResultOk
                   : kResultFalse;
    }

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override {
        // Only the channel counts are compared, so any arrangement with two channels is accepted.
        const bool stereo = numIns == 1 && numOuts == 1 && inputs && outputs &&
                            arrangement::channelCount(inputs[0]) == 2 &&
                            arrangement::channelCount(outputs[0]) == 2;
        return stereo ? kResultTrue : kResultFalse;
    }
    tresult getBusArrangement(BusDirection, int32 index, SpeakerArrangement& arr) override {
        if (index != 0) return kInvalidArgument;
        arr = arrangement::kStereo;
        return kResultOk;
    }
    tresult canProcessSampleSize(int32 size) override {
        return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
    }
    uint32 getLatencySamples() override { return 0; }
    tresult setupProcessing(ProcessSetup&) override { return kResultOk; }
    tresult setProcessing(TBool) override { return kResultOk; }
    tresult process(ProcessData& data) override {
        // Stays null when the block has no change for the gain; queues for other parameters are
        // ignored. The pointer is borrowed from the list and is not released.
        IParamValueQueue* queue = nullptr;
        if (IParameterChanges* changes = data.inputParameterChanges) {
            for (int32 i = 0, n = changes->getParameterCount(); i < n; ++i) {
                IParamValueQueue* q = changes->getParameterData(i);
                if (q && q->getParameterId() == kGainId) queue = q;
            }
        }
        if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1 || !data.inputs ||
            !data.outputs) {
            // Parameter flush: only take the last value.
            int32 offset = 0;
            // With no samples to place points on, the last point is the value that counts, as it
            // would be at the end of a block. Without a queue or points the gain stays as it was.
            if (queue && queue->getPointCount() > 0)
                queue->getPoint(queue->getPointCount() - 1, offset, dspGain_);
            return kResultOk;
        }
        // In VST3 both buffer fields are members of one union, so symbolicSampleSize alone decides
        // which of them may be read.
        if (data.symbolicSampleSize == kSample64) {
            run(data, data.inputs[0].channelBuffers64, data.outputs[0].channelBuffers64, queue);
        } else {
            run(data, data.inputs[0].channelBuffers32, data.outputs[0].channelBuffers32, queue);
        }
        return kResultOk;
    }
    uint32 getTailSamples() override { return kNoTail; }

    // IProcessContextRequirements
    uint32 getProcessContextRequirements() override { return 0; }

    // IEditController
    tresult setComponentState(IBStream* state) override { return readGain(state, gain_); }
    // The controller has nothing of its own to save, since its gain comes from setComponentState.
    // Both calls succeed without touching the stream.
    tresult setControllerState(IBStream*) override { return kResultOk; }
    tresult getControllerState(IBStream*) override { return kResultOk; }
    int32 getParameterCount() override { return role_ == Role::Controller ? 2 : 1; }
    tresult getParameterInfo(int32 index, ParameterInfo& info) override {
        if (index < 0 || index >= getParameterCount()) return kInvalidArgument;
        info = ParameterInfo{};
        info.id = index == 0 ? kGainId : kLinkId;
        utf8ToString128(index == 0 ? "Gain" : "Link", info.title);
        utf8ToString128(index == 0 ? "Gain" : "Link", info.shortTitle);
        utf8ToString128(index == 0 ? "dB" : "", info.units);
        // 0 steps means a continuous parameter, 1 step an on/off switch.
        info.stepCount = index == 0 ? 0 : 1;
        info.defaultNormalizedValue = index == 0 ? 0.5 : 0.0;
        info.unitId = kRootUnitId;
        info.flags = index == 0 ? ParameterInfo::kCanAutomate : ParameterInfo::kIsReadOnly;
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID id, ParamValue value, String128 string) override {
        if (id != kGainId || !string) return kInvalidArgument;
        // The preset text remains for a value of 0, which has no logarithm. A value of 0.25 gives
        // 20 * log10(0.5), printed as "-6.02".
        char text[32] = "-inf";
        if (value > 0) std::snprintf(text, sizeof text, "%.2f", 20.0 * std::log10(2.0 * value));
        utf8ToString128(text, string);
        return kResultOk;
    }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kNotImplemented; }
    // The plain value is the linear factor from 0 to 2, not the decibels that the text shows.
    ParamValue normalizedParamToPlain(ParamID, ParamValue value) override { return 2.0 * value; }
    ParamValue plainParamToNormalized(ParamID, ParamValue plain) override { return plain / 2.0; }
    ParamValue getParamNormalized(ParamID id) override {
        return id == kGainId ? gain_ : id == kLinkId ? link_ : 0.0;
    }
    tresult setParamNormalized(ParamID id, ParamValue value) override {
        // Written as a negation so that NaN, which fails both comparisons, is refused as well.
        // Link is read-only and refused by its id.
        if (id != kGainId || !(value >= 0 && value <= 1)) return kInvalidArgument;
        // Changes the controller's copy only. The processor gets its value from the parameter
        // changes passed to process.
        gain_ = value;
        return kResultOk;
    }
    tresult setComponentHandler(IComponentHandler* handler) override {
        handler_ = VstPtr<IComponentHandler>(handler);
        return kResultOk;
    }
    IPlugView* createView(FIDString) override { return nullptr; }

    // IConnectionPoint: the component tells its controller the gain through a host message.
    tresult connect(IConnectionPoint* other) override {
        if (!other) return kInvalidArgument;
        peer_ = VstPtr<IConnectionPoint>(other);
        // Only the component sends a message; the controller just remembers its peer.
        if (role_ != Role::Component || !host_) return kResultOk;
        void* obj = nullptr;
        // The same id is passed twice, first as the class to create and then as the interface
        // wanted on it.
        if (host_->createInstance(IMessage::iid.tuid(), IMessage::iid.tuid(), &obj) != kResultOk || !obj)
            return kResultFalse;
        // createInstance hands over a reference, and adopt takes it without adding another, so the
        // message is released when this function returns.
        auto message = VstPtr<IMessage>::adopt(static_cast<IMessage*>(obj));
        message->setMessageID("gain");
        // A new component sends 0.5; one whose gain has already changed sends its current value,
        // so the controller starts from what the processor uses.
        message->getAttributes()->setFloat("value", dspGain_);
        return peer_->notify(message.get());
    }
    tresult disconnect(IConnectionPoint*) override {
        peer_.reset();
        return kResultOk;
    }
    tresult notify(IMessage* message) override {
        // The id may be null, so that is checked before the comparison.
        if (!message || !message->getMessageID() || std::strcmp(message->getMessageID(), "gain") != 0)
            return kResultFalse;
        double value = 0;
        if (message->getAttributes()->getFloat("value", value) != kResultOk) return kResultFalse;
        gain_ = value;
        link_ = 1.0;
        return kResultOk;
    }

private:
    // Serves both the processor's and the controller's state. The value is read into a local and
    // stored only after the size and range checks, so a state of five bytes or one holding NaN
    // leaves the old gain in place.
    static tresult readGain(IBStream* state, double& gain) {
        if (!state) return kInvalidArgument;
        double value = 0;
        int32 read = 0;
        if (state->read(&value, sizeof value, &read) != kResultOk || read != sizeof value)
            return kResultFalse;
        if (!(value >= 0 && value <= 1)) return kInvalidArgument;
        gain = value;
        return kResultOk;
    }

    // Applies each point at its own sample. This relies on the queue being sorted by offset,
    // because the scan stops at the first point that is not yet due. With one point at 37, samples
    // 0 to 36 use the old gain and sample 37 the new one. The value is kept in dspGain_ and
    // carries over into later blocks.
    template <class T> void run(ProcessData& data, T** in, T** out, IParamValueQueue* queue) {
        int32 point = 0;
        const int32 points = queue ? queue->getPointCount() : 0;
        // Only channels present on both sides are processed.
        const int32 channels = std::min(data.inputs[0].numChannels, data.outputs[0].numChannels);
        for (int32 s = 0; s < data.numSamples; ++s) {
            int32 offset = 0;
            ParamValue value = 0;
            // A loop rather than a single test, so that several points due at the same sample are
            // all consumed and the last one wins.
            while (point < points && queue->getPoint(point, offset, value) == kResultOk && offset <= s) {
                dspGain_ = value;
                ++point;
            }
            // An output sample depends only on the input sample at the same place, so a channel
            // may use one buffer for both. The product is computed in double and rounded once.
            for (int32 c = 0; c < channels; ++c)
                out[c][s] = static_cast<T>(in[c][s] * 2.0 * dspGain_);
        }
        // Output channels without a matching input are zeroed, so that they do not keep old buffer
        // contents.
        for (int32 c = channels; c < data.outputs[0].numChannels; ++c)
            for (int32 s = 0; s < data.numSamples; ++s)
                out[c][s] = 0;
        // Marks no channel as silent, so the host has to read the buffers.
        data.outputs[0].silenceFlags = 0;
    }

    const Role role_;
    // The processor's value and the controller's are kept apart even in one object, as hosts expect.
    double dspGain_ = 0.5;
    double gain_ = 0.5;
    double link_ = 0.0;
    VstPtr<IHostApplication> host_;
    VstPtr<IComponentHandler> handler_;
    VstPtr<IConnectionPoint> peer_;
};

class GainFactory;
// Points to the live factory without owning it; the references belong to the callers of
// GetPluginFactory.
GainFactory* TheFactory = nullptr;
// Counts ModuleEntry calls not yet matched by ModuleExit, since a library loaded twice in one
// process shares its globals.
int EntryCount = 0;

class GainFactory : public VstObject<IPluginFactory3> {
public:
    // Runs on the last release. Clearing the pointer makes the next GetPluginFactory build a new
    // factory instead of returning a destroyed one.
    ~GainFactory() override { TheFactory = nullptr; }

    tresult getFactoryInfo(PFactoryInfo* info) override {
        if (!info) return kInvalidArgument;
        *info = PFactoryInfo{};
        copyUtf8("Zek Test", info->vendor, sizeof info->vendor);
        copyUtf8("https://example.invalid", info->url, sizeof info->url);
        copyUtf8("test@example.invalid", info->email, sizeof info->email);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    // The count has to agree with the index checks below and with classOf and nameOf.
    int32 countClasses() override { return 3; }
    tresult getClassInfo(int32 index, PClassInfo* info) override {
        if (!info || index < 0 || index >= 3) return kInvalidArgument;
        *info = PClassInfo{};
        classOf(index).toTuid(info->cid);
        info->cardinality = PClassInfo::kManyInstances;
        copyUtf8(index == 2 ? kVstComponentControllerClass : kVstAudioEffectClass, info->category,
                 sizeof info->category);
        copyUtf8(nameOf(index), info->name, sizeof info->name);
        return kResultOk;
    }
    tresult createInstance(const TUID cid, const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        Role role;
        if (kGainCid.matches(cid)) {
            role = Role::Single;
        } else if (kSplitCid.matches(cid)) {
            role = Role::Component;
        } else if (kSplitControllerCid.matches(cid)) {
            role = Role::Controller;
        } else {
            return kNoInterface;
        }
        // The new object starts with one reference, held here, and a successful queryInterface
        // adds one for the caller. The release drops the first, so if the role does not offer the
        // requested interface, the object is deleted at once and obj stays null.
        auto* plugin = new GainPlugin(role);
        const tresult r = plugin->queryInterface(iid, obj);
        plugin->release();
        return r;
    }
    tresult getClassInfo2(int32 index, PClassInfo2* info) override {
        if (!info || index < 0 || index >= 3) return kInvalidArgument;
        PClassInfo base;
        // The wider records build on the narrower ones, so all three agree on id, category and
        // name. The index was checked above, so this call cannot fail.
        getClassInfo(index, &base);
        *info = PClassInfo2{};
        std::memcpy(info->cid, base.cid, sizeof info->cid);
        info->cardinality = base.cardinality;
        std::memcpy(info->category, base.category, sizeof info->category);
        std::memcpy(info->name, base.name, sizeof info->name);
        copyUtf8(index == 2 ? "" : "Fx|EQ", info->subCategories, sizeof info->subCategories);
        copyUtf8("Zek Test", info->vendor, sizeof info->vendor);
        copyUtf8("1.0.0.1", info->version, sizeof info->version);
        copyUtf8(kVstVersionString, info->sdkVersion, sizeof info->sdkVersion);
        return kResultOk;
    }
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        PClassInfo2 narrow;
        if (!info || getClassInfo2(index, &narrow) != kResultOk) return kInvalidArgument;
        *info = PClassInfoW{};
        std::memcpy(info->cid, narrow.cid, sizeof info->cid);
        info->cardinality = narrow.cardinality;
        std::memcpy(info->category, narrow.category, sizeof info->category);
        // Name, vendor and the version strings are UTF-16 in this record, with room for 64 units
        // each; the categories stay 8-bit and are copied as they are.
        utf8ToUtf16(narrow.name, info->name, 64);
        std::memcpy(info->subCategories, narrow.subCategories, sizeof info->subCategories);
        utf8ToUtf16(narrow.vendor, info->vendor, 64);
        utf8ToUtf16(narrow.version, info->version, 64);
        utf8ToUtf16(narrow.sdkVersion, info->sdkVersion, 64);
        return kResultOk;
    }
    // The context is not needed here, because each instance gets its host in initialize.
    tresult setHostContext(FUnknown*) override { return kResultTrue; }

private:
    static Fuid classOf(int32 index) {
        return index == 0 ? kGainCid : index == 1 ? kSplitCid : kSplitControllerCid;
    }
    static const char* nameOf(int32 index) {
        return index == 0   ? "Zek Test Gain"
               : index == 1 ? "Zek Test Gain Split"
                            : "Zek Test Gain Split Controller";
    }
};

} // namespace

extern "C" {

#ifndef ZEK_TEST_PLUGIN_NO_MODULE_ENTRY
__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    ++EntryCount;
    return true;
}
#endif

__attribute__((visibility("default"))) bool ModuleExit() {
    // An exit without a matching entry is refused, which keeps the count from going negative.
    if (EntryCount == 0) return false;
    --EntryCount;
    return true;
}

// Each call gives the caller one reference to release: a new factory starts with one, and an
// existing one gets another. Two callers therefore receive the same pointer, and the factory lives
// until both have released it.
__attribute__((visibility("default"))) IPluginFactory* GetPluginFactory() {
    if (TheFactory) {
        TheFactory->addRef();
    } else {
        TheFactory = new GainFactory;
    }
    return TheFactory;
}

} // extern "C"
