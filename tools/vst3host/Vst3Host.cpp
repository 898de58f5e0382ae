#include "Vst3Host.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "vst3/VstSpeakers.h"
#include "vst3/VstString.h"

namespace zek::vst3host {

namespace {

// Text of a fixed 8-bit field the plug-in filled; never reads past the field.
template <size_t N> std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

template <size_t N> std::string fieldText(const char16 (&field)[N]) {
    char utf8[N * 3 + 1];
    utf16ToUtf8(field, static_cast<int32>(N), utf8, static_cast<int32>(sizeof utf8));
    return utf8;
}

std::string hexId(const Fuid& id) {
    char text[33];
    id.toString(text);
    return text;
}

SpeakerArrangement arrangementFor(int32 channels) {
    using namespace arrangement;
    switch (channels) {
    case 0:
        return kEmpty;
    case 1:
        return kMono;
    case 2:
        return kStereo;
    case 3:
        return k30Cine;
    case 4:
        return k40Music;
    case 5:
        return k50;
    case 6:
        return k51;
    case 8:
        return k71Cine;
    default:
        return channels >= 64 ? ~0ull : (1ull << channels) - 1;
    }
}

} // namespace

// ---- Vst3Module -----------------------------------------------------------------------------------

std::string Vst3Module::libraryPathOf(const std::string& bundlePath) {
    std::filesystem::path bundle(bundlePath);
    if (!bundle.has_filename()) bundle = bundle.parent_path(); // "X.vst3/"
    utsname machine{};
    const std::string arch = uname(&machine) == 0 ? machine.machine : "x86_64";
    return (bundle / "Contents" / (arch + "-linux") / (bundle.stem().string() + ".so")).string();
}

std::shared_ptr<Vst3Module> Vst3Module::load(const std::string& bundlePath, std::string& error) {
    std::shared_ptr<Vst3Module> module(new Vst3Module);
    if (!module->open(bundlePath, error)) return nullptr;
    return module;
}

bool Vst3Module::open(const std::string& bundlePath, std::string& error) {
    bundlePath_ = bundlePath;
    std::error_code ec;
    if (!std::filesystem::is_directory(bundlePath, ec)) {
        error = "no such bundle: " + bundlePath;
        return false;
    }
    libraryPath_ = libraryPathOf(bundlePath);
    if (!std::filesystem::is_regular_file(libraryPath_, ec)) {
        error = "bundle has no module for this machine: " + libraryPath_;
        return false;
    }
    // RTLD_LOCAL keeps the module's symbols out of the host's namespace, as real hosts load it.
    handle_ = dlopen(libraryPath_.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error = "cannot load " + libraryPath_ + ": " + (why ? why : "unknown error");
        return false;
    }
    auto entry = reinterpret_cast<ModuleEntryFunc>(dlsym(handle_, "ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExitFunc>(dlsym(handle_, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(handle_, "GetPluginFactory"));
    const char* missing = !entry        ? "ModuleEntry"
                          : !exit       ? "ModuleExit"
                          : !getFactory ? "GetPluginFactory"
                                        : nullptr;
    if (missing) {
        error = std::string("module does not export ") + missing + ": " + libraryPath_;
        return false; // the destructor unloads
    }
    if (!entry(handle_)) {
        error = "ModuleEntry failed: " + libraryPath_;
        return false;
    }
    entered_ = true;
    IPluginFactory* factory = getFactory();
    if (!factory) {
        error = "GetPluginFactory returned no factory: " + libraryPath_;
        return false;
    }
    adoptFactory(factory);
    return true;
}

std::shared_ptr<Vst3Module> Vst3Module::fromFactory(IPluginFactory* factory, std::string& error) {
    if (!factory) {
        error = "no factory";
        return nullptr;
    }
    std::shared_ptr<Vst3Module> module(new Vst3Module);
    module->adoptFactory(factory);
    return module;
}

void Vst3Module::adoptFactory(IPluginFactory* factory) {
    factory_ = VstPtr<IPluginFactory>::adopt(factory);
    host_ = VstPtr<HostApplication>::adopt(new HostApplication);
    if (auto f3 = queryInterfaceAs<IPluginFactory3>(factory_.get()))
        f3->setHostContext(static_cast<IHostApplication*>(host_.get()));
    readCatalogue();
}

Vst3Module::~Vst3Module() {
    factory_.reset();
    if (entered_) {
        if (auto exit = reinterpret_cast<ModuleExitFunc>(dlsym(handle_, "ModuleExit"))) exit();
    }
    if (handle_) dlclose(handle_);
    host_.reset();
}

void Vst3Module::readCatalogue() {
    auto f2 = queryInterfaceAs<IPluginFactory2>(factory_.get());
    auto f3 = queryInterfaceAs<IPluginFactory3>(factory_.get());
    factoryInfo_.factoryLevel = f3 ? 3 : f2 ? 2 : 1;

    PFactoryInfo info{};
    if (factory_->getFactoryInfo(&info) == kResultOk) {
        factoryInfo_.vendor = fieldText(info.vendor);
        factoryInfo_.url = fieldText(info.url);
        factoryInfo_.email = fieldText(info.email);
        factoryInfo_.flags = info.flags;
    }

    const int32 count = factory_->countClasses();
    for (int32 i = 0; i < count; ++i) {
        ClassInfo c;
        PClassInfo c1{};
        if (factory_->getClassInfo(i, &c1) != kResultOk) continue;
        c.cid = Fuid::fromTuid(c1.cid);
        c.cardinality = c1.cardinality;
        c.category = fieldText(c1.category);
        c.name = fieldText(c1.name);
        PClassInfo2 c2{};
        if (f2 && f2->getClassInfo2(i, &c2) == kResultOk) {
            c.infoLevel = 2;
            c.name = fieldText(c2.name);
            c.classFlags = c2.classFlags;
            c.subCategories = fieldText(c2.subCategories);
            c.vendor = fieldText(c2.vendor);
            c.version = fieldText(c2.version);
            c.sdkVersion = fieldText(c2.sdkVersion);
        }
        PClassInfoW cw{};
        if (f3 && f3->getClassInfoUnicode(i, &cw) == kResultOk) {
            c.infoLevel = 3;
            c.name = fieldText(cw.name);
            c.classFlags = cw.classFlags;
            c.subCategories = fieldText(cw.subCategories);
            c.vendor = fieldText(cw.vendor);
            c.version = fieldText(cw.version);
            c.sdkVersion = fieldText(cw.sdkVersion);
        }
        classes_.push_back(std::move(c));
    }
}

const ClassInfo* Vst3Module::firstAudioEffect() const {
    for (const ClassInfo& c : classes_)
        if (c.category == kVstAudioEffectClass) return &c;
    return nullptr;
}

const ClassInfo* Vst3Module::findClass(const Fuid& cid) const {
    for (const ClassInfo& c : classes_)
        if (c.cid == cid) return &c;
    return nullptr;
}

// ---- Vst3Plugin: set-up and tear-down -------------------------------------------------------------

std::unique_ptr<Vst3Plugin> Vst3Plugin::create(std::shared_ptr<Vst3Module> module, const Fuid& cid,
                                               std::string& error) {
    if (!module) {
        error = "no module";
        return nullptr;
    }
    std::unique_ptr<Vst3Plugin> plugin(new Vst3Plugin);
    plugin->module_ = std::move(module);
    if (!plugin->init(cid, error)) return nullptr;
    return plugin;
}

bool Vst3Plugin::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

bool Vst3Plugin::check(tresult result, const char* what) {
    if (result == kResultOk) return true;
    return fail(std::string(what) + " failed (result " + std::to_string(result) + ")");
}

bool Vst3Plugin::init(const Fuid& cid, std::string& error) {
    IPluginFactory* factory = module_->factory();
    FUnknown* host = static_cast<IHostApplication*>(module_->hostContext());
    auto failed = [&](std::string message) {
        error = std::move(message);
        return false;
    };

    void* obj = nullptr;
    if (factory->createInstance(cid.tuid(), IComponent::iid.tuid(), &obj) != kResultOk || !obj)
        return failed("cannot create component " + hexId(cid));
    component_ = VstPtr<IComponent>::adopt(static_cast<IComponent*>(obj));
    if (tresult r = component_->initialize(host); r != kResultOk) {
        component_.reset(); // a failed initialize is followed by release only
        return failed("component initialize failed (result " + std::to_string(r) + ")");
    }
    componentInitialized_ = true;

    controller_ = queryInterfaceAs<IEditController>(component_.get());
    if (!controller_) {
        TUID controllerId = {};
        if (component_->getControllerClassId(controllerId) == kResultOk) {
            const Fuid ccid = Fuid::fromTuid(controllerId);
            obj = nullptr;
            if (factory->createInstance(ccid.tuid(), IEditController::iid.tuid(), &obj) != kResultOk || !obj)
                return failed("cannot create controller " + hexId(ccid));
            controller_ = VstPtr<IEditController>::adopt(static_cast<IEditController*>(obj));
            if (tresult r = controller_->initialize(host); r != kResultOk) {
                controller_.reset();
                return failed("controller initialize failed (result " + std::to_string(r) + ")");
            }
            controllerInitialized_ = true;
            separate_ = true;
            componentConnection_ = queryInterfaceAs<IConnectionPoint>(component_.get());
            controllerConnection_ = queryInterfaceAs<IConnectionPoint>(controller_.get());
            if (componentConnection_ && controllerConnection_) {
                componentConnection_->connect(controllerConnection_.get());
                controllerConnection_->connect(componentConnection_.get());
            } else {
                componentConnection_.reset();
                controllerConnection_.reset();
            }
        }
    }

    handler_ = VstPtr<HostComponentHandler>::adopt(new HostComponentHandler);
    if (controller_) {
        controller_->setComponentHandler(handler_.get());
        if (!syncControllerFromComponent()) return failed(error_);
    }

    processor_ = queryInterfaceAs<IAudioProcessor>(component_.get());
    if (!processor_) return failed("component does not answer IAudioProcessor");
    if (auto req = queryInterfaceAs<IProcessContextRequirements>(component_.get()))
        contextRequirements_ = req->getProcessContextRequirements();

    readBuses();
    // Main buses on; aux buses keep the state the plug-in gives them.
    if (!inputs_.empty()) component_->activateBus(kAudio, kInput, 0, 1);
    if (!outputs_.empty()) component_->activateBus(kAudio, kOutput, 0, 1);
    readParameters();

    makeRoomForChanges(1024);
    return true;
}

void Vst3Plugin::makeRoomForChanges(int32 points) {
    if (points <= changePoints_) return;
    const int32 queues = std::max<int32>(64, static_cast<int32>(params_.size()));
    auto grown = VstPtr<ParameterChanges>::adopt(new ParameterChanges(queues, points));
    for (int32 q = 0; inChanges_ && q < inChanges_->getParameterCount(); ++q) {
        IParamValueQueue* queue = inChanges_->getParameterData(q);
        for (int32 i = 0; i < queue->getPointCount(); ++i) {
            int32 offset = 0;
            ParamValue value = 0;
            if (queue->getPoint(i, offset, value) == kResultOk)
                grown->addChange(queue->getParameterId(), offset, value);
        }
    }
    inChanges_ = grown;
    outChanges_ = VstPtr<ParameterChanges>::adopt(new ParameterChanges(queues, points));
    changePoints_ = points;
}

Vst3Plugin::~Vst3Plugin() {
    teardown();
}

void Vst3Plugin::teardown() {
    stop();
    if (componentConnection_ && controllerConnection_) {
        componentConnection_->disconnect(controllerConnection_.get());
        controllerConnection_->disconnect(componentConnection_.get());
    }
    componentConnection_.reset();
    controllerConnection_.reset();
    processor_.reset();
    if (handler_) handler_->readProgramFrom(nullptr, 0);
    if (controllerInitialized_) controller_->terminate();
    controllerInitialized_ = false;
    if (componentInitialized_) component_->terminate();
    componentInitialized_ = false;
    controller_.reset();
    component_.reset();
    handler_.reset();
}

void Vst3Plugin::readBuses() {
    inputs_.clear();
    outputs_.clear();
    for (BusDirection dir : {kInput, kOutput}) {
        auto& list = dir == kInput ? inputs_ : outputs_;
        const int32 count = component_->getBusCount(kAudio, dir);
        for (int32 i = 0; i < count; ++i) {
            BusInfo info{};
            BusDesc bus;
            if (component_->getBusInfo(kAudio, dir, i, info) == kResultOk) {
                bus.name = fieldText(info.name);
                bus.channelCount = std::max(0, info.channelCount);
                bus.busType = info.busType;
                bus.flags = info.flags;
            }
            if (processor_) processor_->getBusArrangement(dir, i, bus.arrangement);
            list.push_back(std::move(bus));
        }
    }
    eventInputs_ = std::max(0, component_->getBusCount(kEvent, kInput));
}

void Vst3Plugin::readParameters() {
    params_.clear();
    if (!controller_) return;
    const int32 count = controller_->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controller_->getParameterInfo(i, info) != kResultOk) continue;
        ParamDesc p;
        p.id = info.id;
        p.title = fieldText(info.title);
        p.shortTitle = fieldText(info.shortTitle);
        p.units = fieldText(info.units);
        p.stepCount = info.stepCount;
        p.defaultValue = info.defaultNormalizedValue;
        p.unitId = info.unitId;
        p.flags = info.flags;
        if ((info.flags & ParameterInfo::kIsProgramChange) && handler_) handler_->readProgramFrom(controller_.get(), info.id);
        params_.push_back(std::move(p));
    }
}

bool Vst3Plugin::syncControllerFromComponent() {
    auto stream = VstPtr<MemoryStream>::adopt(new MemoryStream);
    if (!check(component_->getState(stream.get()), "component getState")) return false;
    stream->seek(0, kIBSeekSet, nullptr);
    const tresult r = controller_->setComponentState(stream.get());
    return r == kNotImplemented || check(r, "controller setComponentState");
}

const ParamDesc* Vst3Plugin::findParameter(ParamID id) const {
    for (const ParamDesc& p : params_)
        if (p.id == id) return &p;
    return nullptr;
}

// ---- Vst3Plugin: configuration --------------------------------------------------------------------

bool Vst3Plugin::setMainChannels(int32 inputChannels, int32 outputChannels) {
    if (active_) return fail("buses can only change while inactive");
    std::vector<SpeakerArrangement> ins, outs;
    for (const BusDesc& b : inputs_)
        ins.push_back(b.arrangement);
    for (const BusDesc& b : outputs_)
        outs.push_back(b.arrangement);
    if (!ins.empty()) ins[0] = arrangementFor(inputChannels);
    if (!outs.empty()) outs[0] = arrangementFor(outputChannels);
    const tresult r = processor_->setBusArrangements(ins.data(), static_cast<int32>(ins.size()), outs.data(),
                                                     static_cast<int32>(outs.size()));
    readBuses();
    if (r == kResultTrue) return true;
    return fail("plug-in refused " + std::to_string(inputChannels) + " in / " +
                std::to_string(outputChannels) + " out (result " + std::to_string(r) + ")");
}

bool Vst3Plugin::setupProcessing(double sampleRate, int32 maxBlockSize, int32 sampleSize, int32 processMode) {
    if (active_) return fail("setupProcessing while active");
    if (sampleRate <= 0 || maxBlockSize <= 0) return fail("bad sample rate or block size");
    if (sampleSize != kSample32 && sampleSize != kSample64) return fail("bad sample size");
    if (processor_->canProcessSampleSize(sampleSize) != kResultTrue)
        return fail(sampleSize == kSample64 ? "plug-in cannot process 64-bit samples"
                                            : "plug-in cannot process 32-bit samples");
    ProcessSetup setup{processMode, sampleSize, maxBlockSize, sampleRate};
    if (!check(processor_->setupProcessing(setup), "setupProcessing")) return false;
    makeRoomForChanges(maxBlockSize);
    setup_ = setup;
    setUp_ = true;
    return true;
}

void Vst3Plugin::allocateBuffers() {
    size_t channels = 0;
    for (const BusDesc& b : inputs_)
        channels += static_cast<size_t>(b.channelCount);
    for (const BusDesc& b : outputs_)
        channels += static_cast<size_t>(b.channelCount);
    const size_t frames = static_cast<size_t>(setup_.maxSamplesPerBlock);
    const bool is64 = setup_.symbolicSampleSize == kSample64;
    store32_.assign(is64 ? 0 : channels * frames, 0.0f);
    store64_.assign(is64 ? channels * frames : 0, 0.0);

    size_t next = 0;
    auto wire = [&](const std::vector<BusDesc>& buses, std::vector<std::vector<float*>>& p32,
                    std::vector<std::vector<double*>>& p64, std::vector<AudioBusBuffers>& bufs) {
        p32.assign(buses.size(), {});
        p64.assign(buses.size(), {});
        bufs.assign(buses.size(), AudioBusBuffers{});
        for (size_t b = 0; b < buses.size(); ++b) {
            for (int32 c = 0; c < buses[b].channelCount; ++c, ++next) {
                if (is64) {
                    p64[b].push_back(store64_.data() + next * frames);
                } else {
                    p32[b].push_back(store32_.data() + next * frames);
                }
            }
            bufs[b].numChannels = buses[b].channelCount;
            if (is64) {
                bufs[b].channelBuffers64 = p64[b].data();
            } else {
                bufs[b].channelBuffers32 = p32[b].data();
            }
        }
    };
    wire(inputs_, in32_, in64_, inBufs_);
    wire(outputs_, out32_, out64_, outBufs_);
}

bool Vst3Plugin::start() {
    if (processing_) return true;
    if (!setUp_) return fail("setupProcessing must come before start");
    if (!check(component_->setActive(1), "setActive(true)")) return false;
    active_ = true;
    allocateBuffers();
    context_ = ProcessContext{};
    context_.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                     ProcessContext::kContTimeValid;
    context_.sampleRate = setup_.sampleRate;
    context_.tempo = 120.0;
    context_.timeSigNumerator = 4;
    context_.timeSigDenominator = 4;
    const tresult r = processor_->setProcessing(1);
    if (r != kResultOk && r != kNotImplemented) {
        component_->setActive(0);
        active_ = false;
        return check(r, "setProcessing(true)");
    }
    processing_ = true;
    return true;
}

bool Vst3Plugin::stop() {
    bool ok = true;
    if (processing_) {
        const tresult r = processor_->setProcessing(0);
        ok = r == kResultOk || r == kNotImplemented || check(r, "setProcessing(false)");
        processing_ = false;
    }
    if (active_) {
        ok = check(component_->setActive(0), "setActive(false)") && ok;
        active_ = false;
    }
    return ok;
}

uint32 Vst3Plugin::latencySamples() {
    return processor_->getLatencySamples();
}

uint32 Vst3Plugin::tailSamples() {
    return processor_->getTailSamples();
}

// ---- Vst3Plugin: parameters and state -------------------------------------------------------------

bool Vst3Plugin::setParameter(ParamID id, ParamValue value, int32 sampleOffset) {
    if (!(value >= 0.0 && value <= 1.0)) return fail("normalised value outside 0..1");
    if (!findParameter(id)) return fail("no parameter with id " + std::to_string(id));
    if (sampleOffset < 0 || (setUp_ && sampleOffset >= setup_.maxSamplesPerBlock))
        return fail("sample offset outside the block");
    if (!check(controller_->setParamNormalized(id, value), "setParamNormalized")) return false;
    // The controller's edits so far come first: the host's change, made after them, holds.
    collectHandlerEdits();
    if (!inChanges_->addChange(id, sampleOffset, value))
        return fail("too many parameter changes in one block");
    return true;
}

ParamValue Vst3Plugin::parameter(ParamID id) const {
    return controller_ ? controller_->getParamNormalized(id) : 0.0;
}

std::string Vst3Plugin::parameterText(ParamID id, ParamValue value) const {
    String128 text = {};
    if (!controller_ || controller_->getParamStringByValue(id, value, text) != kResultOk) return {};
    return fieldText(text);
}

bool Vst3Plugin::getState(std::vector<std::uint8_t>& processorState,
                          std::vector<std::uint8_t>* controllerState) {
    auto stream = VstPtr<MemoryStream>::adopt(new MemoryStream);
    if (!check(component_->getState(stream.get()), "component getState")) return false;
    processorState = stream->bytes();
    if (controllerState) {
        controllerState->clear();
        if (controller_ && separate_) {
            auto cs = VstPtr<MemoryStream>::adopt(new MemoryStream);
            const tresult r = controller_->getControllerState(cs.get());
            if (r != kNotImplemented && !check(r, "controller getState")) return false;
            *controllerState = cs->bytes();
        }
    }
    return true;
}

bool Vst3Plugin::setState(const std::vector<std::uint8_t>& processorState,
                          const std::vector<std::uint8_t>* controllerState) {
    auto stream = VstPtr<MemoryStream>::adopt(new MemoryStream(processorState));
    if (!check(component_->setState(stream.get()), "component setState")) return false;
    if (!controller_) return true;
    stream->seek(0, kIBSeekSet, nullptr);
    const tresult r = controller_->setComponentState(stream.get());
    if (r != kNotImplemented && !check(r, "controller setComponentState")) return false;
    if (controllerState && separate_ && !controllerState->empty()) {
        auto cs = VstPtr<MemoryStream>::adopt(new MemoryStream(*controllerState));
        if (!check(controller_->setControllerState(cs.get()), "controller setState")) return false;
    }
    return true;
}

// ---- Vst3Plugin: processing -----------------------------------------------------------------------

void Vst3Plugin::collectHandlerEdits() {
    // Edits the controller made since the last block reach the processor like automation.
    for (const HostComponentHandler::Edit& e : handler_->takeEdits())
        inChanges_->addChange(e.id, 0, e.value);
}

template <class T> bool Vst3Plugin::processBlock(int32 numSamples, const T* const* in, T* const* out) {
    constexpr int32 kSize = std::is_same_v<T, double> ? kSample64 : kSample32;
    if (!processing_) return fail("process before start");
    if (setup_.symbolicSampleSize != kSize) return fail("sample size differs from setupProcessing");
    if (numSamples <= 0 || numSamples > setup_.maxSamplesPerBlock) return fail("bad block length");
    if ((mainInputChannels() > 0 && !in) || (mainOutputChannels() > 0 && !out))
        return fail("missing buffers");

    auto& inPtrs = [&]() -> auto& {
        if constexpr (kSize == kSample64)
            return in64_;
        else
            return in32_;
    }
    ();
    auto& outPtrs = [&]() -> auto& {
        if constexpr (kSize == kSample64)
            return out64_;
        else
            return out32_;
    }
    ();
    const size_t n = static_cast<size_t>(numSamples);
    for (size_t b = 0; b < inPtrs.size(); ++b) {
        inBufs_[b].silenceFlags = 0;
        for (size_t c = 0; c < inPtrs[b].size(); ++c) {
            T* dst = inPtrs[b][c];
            if (b == 0) {
                std::copy_n(in[c], n, dst);
            } else {
                std::fill_n(dst, n, T(0));
            }
            // The flags hold 64 channels; a silence flag is only a hint, so later channels go without.
            if (c < 64 && std::all_of(dst, dst + n, [](T v) { return v == T(0); }))
                inBufs_[b].silenceFlags |= 1ull << c;
        }
    }
    for (size_t b = 0; b < outPtrs.size(); ++b) {
        outBufs_[b].silenceFlags = 0;
        for (T* ch : outPtrs[b])
            std::fill_n(ch, n, T(0));
    }

    collectHandlerEdits();
    outChanges_->clear();
    ProcessData data{};
    data.processMode = setup_.processMode;
    data.symbolicSampleSize = kSize;
    data.numSamples = numSamples;
    data.numInputs = static_cast<int32>(inBufs_.size());
    data.numOutputs = static_cast<int32>(outBufs_.size());
    data.inputs = inBufs_.empty() ? nullptr : inBufs_.data();
    data.outputs = outBufs_.empty() ? nullptr : outBufs_.data();
    data.inputParameterChanges = inChanges_.get();
    data.outputParameterChanges = outChanges_.get();
    data.processContext = &context_;
    const tresult r = processor_->process(data);
    inChanges_->clear();
    context_.projectTimeSamples += numSamples;
    context_.continousTimeSamples += numSamples;
    if (!check(r, "process")) return false;

    for (size_t b = 0; b < inPtrs.size(); ++b) {
        for (size_t c = 0; c < inPtrs[b].size(); ++c) {
            const T* buf = inPtrs[b][c];
            // Bit for bit: a NaN sample equals no value, itself included.
            const bool same = b == 0 ? std::memcmp(buf, in[c], n * sizeof(T)) == 0
                                     : std::all_of(buf, buf + n, [](T v) { return v == T(0); });
            if (!same) return fail("plug-in wrote into its input buffers");
        }
    }
    if (!outPtrs.empty())
        for (size_t c = 0; c < outPtrs[0].size(); ++c)
            std::copy_n(outPtrs[0][c], n, out[c]);
    return true;
}

bool Vst3Plugin::process(int32 numSamples, const float* const* in, float* const* out) {
    return processBlock(numSamples, in, out);
}

bool Vst3Plugin::process(int32 numSamples, const double* const* in, double* const* out) {
    return processBlock(numSamples, in, out);
}

bool Vst3Plugin::flushParameters() {
    if (!active_) return fail("flush before start");
    collectHandlerEdits();
    outChanges_->clear();
    ProcessData data{};
    data.processMode = setup_.processMode;
    data.symbolicSampleSize = setup_.symbolicSampleSize;
    data.inputParameterChanges = inChanges_.get();
    data.outputParameterChanges = outChanges_.get();
    const tresult r = processor_->process(data);
    inChanges_->clear();
    return check(r, "parameter flush");
}

std::string acceptedSampleRates(Vst3Plugin& plugin, int32 maxBlockSize, int32 sampleSize) {
    static const int rates[] = {8000,  11025,  16000,  22050,  32000,  44100,  48000, 88200,
                                96000, 176400, 192000, 352800, 384000, 705600, 768000};
    constexpr int Lowest = 1000, Highest = 1536000;
    plugin.stop();
    auto takes = [&](int rate) { return plugin.setupProcessing(rate, maxBlockSize, sampleSize); };
    std::vector<int> taken;
    for (int rate : rates)
        if (takes(rate)) taken.push_back(rate);
    if (taken.empty()) return "none of the common rates";
    const int* first = std::find(std::begin(rates), std::end(rates), taken.front());
    if (std::equal(taken.begin(), taken.end(), first)) {
        // The taken rate next to a refused one, found by halving between them.
        auto edge = [&](int in, int out) {
            while (std::abs(out - in) > 1) {
                const int middle = in + (out - in) / 2;
                (takes(middle) ? in : out) = middle;
            }
            return in;
        };
        // The rate refused next to each end, or the host's limit, bounds the search for that end.
        const int* last = first + taken.size() - 1;
        const int low = edge(taken.front(), first == std::begin(rates) ? Lowest - 1 : first[-1]);
        const int high = edge(taken.back(), last + 1 == std::end(rates) ? Highest + 1 : last[1]);
        return "rates from " + std::to_string(low) + " to " + std::to_string(high) + " Hz";
    }
    std::string text = "the rates ";
    for (size_t i = 0; i < taken.size(); ++i)
        text += (i == 0 ? "" : i + 1 == taken.size() ? " and " : ", ") + std::to_string(taken[i]);
    return text + " Hz";
}

} // namespace zek::vst3host
