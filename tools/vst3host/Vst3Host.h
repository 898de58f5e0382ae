#pragma once
// A small VST3 host for Linux bundles, driving a plug-in the way real hosts do.
//
// Vst3Module loads `NAME.vst3/Contents/<arch>-linux/NAME.so`, calls ModuleEntry and GetPluginFactory
// and reads the factory and class catalogue; destroying it releases the factory, calls ModuleExit
// and unloads the library. Vst3Plugin is one instance of an audio-effect class: it owns the
// component, the controller (the same object or a separate class), the host objects lent to them,
// and the audio buffers; destroying it stops processing and tears the instance down in host order.
// Each plug-in keeps its module alive through a shared pointer.
//
// Fallible calls return false and leave a readable message in error(). Everything, process included,
// runs on the calling thread; neither class is synchronised.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Vst3HostObjects.h"
#include "vst3/VstBase.h"
#include "vst3/VstInterfaces.h"
#include "vst3/VstObject.h"

namespace zek::vst3host {

// One class of the factory, merged from PClassInfo, PClassInfo2 and PClassInfoW (whichever the
// factory answers; the richer one wins).
struct ClassInfo {
    Fuid cid;
    int32 cardinality = 0;
    std::string category;
    std::string name;
    uint32 classFlags = 0;
    std::string subCategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
    int infoLevel = 1; // 1, 2 or 3: the richest class info read
};

struct FactoryInfo {
    std::string vendor;
    std::string url;
    std::string email;
    int32 flags = 0;
    int factoryLevel = 1; // 1, 2 or 3: the newest factory interface answered
};

class Vst3Module {
public:
    // Loads the bundle at `bundlePath` (the ".vst3" folder). Null with `error` set on failure.
    static std::shared_ptr<Vst3Module> load(const std::string& bundlePath, std::string& error);
    // Wraps a factory of a plug-in linked into this process, taking over the caller's reference:
    // no library, ModuleEntry or ModuleExit. Null with `error` set when there is no factory.
    static std::shared_ptr<Vst3Module> fromFactory(IPluginFactory* factory, std::string& error);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    const std::string& bundlePath() const { return bundlePath_; }
    const std::string& libraryPath() const { return libraryPath_; }
    const FactoryInfo& factoryInfo() const { return factoryInfo_; }
    const std::vector<ClassInfo>& classes() const { return classes_; }
    IPluginFactory* factory() const { return factory_.get(); }
    HostApplication* hostContext() const { return host_.get(); }

    // The first class of category "Audio Module Class", or null.
    const ClassInfo* firstAudioEffect() const;
    const ClassInfo* findClass(const Fuid& cid) const;

    // Path of the library inside a bundle for this machine's architecture.
    static std::string libraryPathOf(const std::string& bundlePath);

private:
    Vst3Module() = default;
    bool open(const std::string& bundlePath, std::string& error);
    // Gives the factory its host context and reads its catalogue.
    void adoptFactory(IPluginFactory* factory);
    void readCatalogue();

    std::string bundlePath_;
    std::string libraryPath_;
    void* handle_ = nullptr;
    bool entered_ = false;
    VstPtr<IPluginFactory> factory_;
    VstPtr<HostApplication> host_;
    FactoryInfo factoryInfo_;
    std::vector<ClassInfo> classes_;
};

// Bus and parameter descriptions in host-friendly form.
struct BusDesc {
    std::string name;
    int32 channelCount = 0;
    BusType busType = kMain;
    uint32 flags = 0;
    SpeakerArrangement arrangement = 0;
};

struct ParamDesc {
    ParamID id = 0;
    std::string title;
    std::string shortTitle;
    std::string units;
    int32 stepCount = 0;
    ParamValue defaultValue = 0;
    UnitID unitId = 0;
    int32 flags = 0;
};

class Vst3Plugin {
public:
    // Creates and initialises an instance of `cid`, finds or creates its controller, connects the
    // two, hands the processor state to the controller and reads buses and parameters. Null with
    // `error` set on failure.
    static std::unique_ptr<Vst3Plugin> create(std::shared_ptr<Vst3Module> module, const Fuid& cid,
                                              std::string& error);
    ~Vst3Plugin();
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    const std::string& error() const { return error_; }

    IComponent* component() const { return component_.get(); }
    IAudioProcessor* processor() const { return processor_.get(); }
    IEditController* controller() const { return controller_.get(); }
    bool separateController() const { return separate_; }
    HostComponentHandler& handler() const { return *handler_.get(); }

    const std::vector<BusDesc>& audioInputs() const { return inputs_; }
    const std::vector<BusDesc>& audioOutputs() const { return outputs_; }
    int32 eventInputCount() const { return eventInputs_; }
    int32 mainInputChannels() const { return inputs_.empty() ? 0 : inputs_[0].channelCount; }
    int32 mainOutputChannels() const { return outputs_.empty() ? 0 : outputs_[0].channelCount; }
    const std::vector<ParamDesc>& parameters() const { return params_; }
    const ParamDesc* findParameter(ParamID id) const;
    uint32 processContextRequirements() const { return contextRequirements_; }

    // Asks for main buses with these channel counts (other buses keep theirs). Returns true if the
    // plug-in took them as given; either way the buses are re-read afterwards.
    bool setMainChannels(int32 inputChannels, int32 outputChannels);

    // While inactive: sample size kSample32/kSample64, mode kRealtime/kPrefetch/kOffline.
    bool setupProcessing(double sampleRate, int32 maxBlockSize, int32 sampleSize,
                         int32 processMode = kRealtime);
    // setActive(true) + setProcessing(true), and the reverse. stop() on a stopped plug-in is a no-op.
    bool start();
    bool stop();
    bool running() const { return processing_; }

    uint32 latencySamples();
    uint32 tailSamples();

    // Sets a parameter as a host automation would: the controller's value now, and a change at
    // `sampleOffset` of the next processed block.
    bool setParameter(ParamID id, ParamValue value, int32 sampleOffset = 0);
    ParamValue parameter(ParamID id) const;
    std::string parameterText(ParamID id, ParamValue value) const;

    // The input changes of the next block (automation points may be added directly); cleared after
    // each process call. Edits the controller reports through the handler join them at offset 0.
    ParameterChanges& nextChanges() { return *inChanges_.get(); }
    // Changes the plug-in reported during the last block.
    ParameterChanges& outputChanges() { return *outChanges_.get(); }

    // Processes one block of the main buses: `in` has mainInputChannels() channels, `out`
    // mainOutputChannels(); numSamples <= maxBlockSize. The sample type must match setupProcessing.
    // Aux inputs get silence. Fails if the plug-in fails or writes into its input buffers.
    bool process(int32 numSamples, const float* const* in, float* const* out);
    bool process(int32 numSamples, const double* const* in, double* const* out);
    // A block of 0 samples and no buses: only delivers the pending parameter changes.
    bool flushParameters();

    // Processor state (component getState) and controller state.
    bool getState(std::vector<std::uint8_t>& processorState,
                  std::vector<std::uint8_t>* controllerState = nullptr);
    // Loads the processor state into the component and the controller (setComponentState), then
    // the controller state if given; parameters are re-read.
    bool setState(const std::vector<std::uint8_t>& processorState,
                  const std::vector<std::uint8_t>* controllerState = nullptr);

private:
    Vst3Plugin() = default;
    bool init(const Fuid& cid, std::string& error);
    bool fail(std::string message);
    bool check(tresult result, const char* what);
    void readBuses();
    void readParameters();
    bool syncControllerFromComponent();
    void collectHandlerEdits();
    void allocateBuffers();
    // Room in each queue of changes for `points` points, as many as a block has samples; the
    // changes queued so far stay.
    void makeRoomForChanges(int32 points);
    template <class T> bool processBlock(int32 numSamples, const T* const* in, T* const* out);
    void teardown();

    std::shared_ptr<Vst3Module> module_;
    VstPtr<IComponent> component_;
    VstPtr<IAudioProcessor> processor_;
    VstPtr<IEditController> controller_;
    VstPtr<IConnectionPoint> componentConnection_;
    VstPtr<IConnectionPoint> controllerConnection_;
    VstPtr<HostComponentHandler> handler_;
    VstPtr<ParameterChanges> inChanges_;
    VstPtr<ParameterChanges> outChanges_;
    int32 changePoints_ = 0; // each queue's room
    bool separate_ = false;
    bool componentInitialized_ = false;
    bool controllerInitialized_ = false;
    bool active_ = false;
    bool processing_ = false;
    bool setUp_ = false;
    std::string error_;

    std::vector<BusDesc> inputs_;
    std::vector<BusDesc> outputs_;
    int32 eventInputs_ = 0;
    std::vector<ParamDesc> params_;
    uint32 contextRequirements_ = 0;

    ProcessSetup setup_{};
    ProcessContext context_{};
    // Channel storage of every bus (inputs, then outputs; only the set-up sample size is used) and
    // the per-bus pointer arrays ProcessData points at.
    std::vector<float> store32_;
    std::vector<double> store64_;
    std::vector<std::vector<float*>> in32_, out32_;
    std::vector<std::vector<double*>> in64_, out64_;
    std::vector<AudioBusBuffers> inBufs_, outBufs_;
};

// The sample rates the plug-in takes, found by setting them up (stopping the plug-in first): "rates
// from 8000 to 768000 Hz" when the common rates (8 kHz to 768 kHz) it takes follow one another
// without a gap, the ends found by halving between the host's own limits (1000 and 1536000 Hz);
// else "the rates 8000, 11025 ... and 48000 Hz", or "none of the common rates". The plug-in is left
// stopped.
std::string acceptedSampleRates(Vst3Plugin& plugin, int32 maxBlockSize, int32 sampleSize);

} // namespace zek::vst3host
