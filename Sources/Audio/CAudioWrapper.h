#pragma once
// The host-neutral plug-in instance: builds one instance's object tree and process
// graph from the shared declarations, cuts host blocks into sub-blocks with sample-exact
// automation, routes the host's channels, stores state chunks and follows the host's
// properties. A host binding derives from it.
#include <cstdint>

#include "CAppData.h"
#include "CAudioInterfaceDataProvider.h"
#include "CAudioParamRegistry.h"
#include "CAudioProcessDef.h"
#include "CBuffer.h"
#include "CDCDAWContext.h"
#include "CMap.h"
#include "CPtr.h"
#include "CString.h"
#include "CSyncObject.h"
#include "CUpdateNotifier.h"

namespace zek {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamUndoData;
class CAudioProcessBase;
class CAudioProcessPortData;
class CInputStream;
class CModOutput;
class CObject;
class COutputStream;
struct CAudioEventList;

// Reports a normalised value of an externalised parameter to the host.
class CAudioExtParamHostBridge : public CCheckedObject {
public:
    virtual ~CAudioExtParamHostBridge() = default;
    virtual void setAutomationValue(int index, double value) = 0;
};

// One plug-in instance. Owns its object root (and through it the instance tree), its
// DSP context and its main and output processes; the audio objects it points to live
// in the tree. init, postInit, the state, routing and window operations and the
// destructor run on the host's main thread; performProcess and the event calls on the
// audio thread; startProcessing, finishProcessing and processSingleSample on the thread
// that switches processing, never overlapping a processing call. The audio
// environment's spin lock guards the channel counts, the sample rate and the hand-off;
// the recursive mutex guards routing and the channel labels. Lock order: parameter
// locks (and the registry locks before them) come before the mutex, nothing is
// locked inside it; the spin lock is taken last and alone.
class CAudioWrapper : public CAudioExtParamHostBridge,
                      public CAudioInterfaceDataProvider,
                      public CAudioRoutingInfoProvider {
public:
    static constexpr int MaxSubBlock = 512;
    static constexpr int MaxInputChannels = 16;
    static constexpr int MaxOutputChannels = 16;
    // The event types of CExtEvent.
    static constexpr int EventMIDI = 0;
    static constexpr int EventAutomation = 1;
    // Tags of the state blocks: 'aprs' and 'abnk' read as little-endian u32.
    static constexpr int TagPreset = 1936879713;
    static constexpr int TagBank = 1802396257;
    // Host sample rates outside these bounds are refused: kernel sizes and delay
    // lines grow with the rate.
    static constexpr double MinSampleRate = 8000.0;
    static constexpr double MaxSampleRate = 768000.0;
    static bool isSampleRateSupported(double rate) { return rate >= MinSampleRate && rate <= MaxSampleRate; }

    struct CExtEvent {
        int offset = 0;
        int type = 0;
        int index = 0;
        double value = 0.0;
        int order = 0; // place among the block's events: equal offsets keep the host's order
    };

    // Follows "main-window-size" (only with window resizing).
    class CWinSizeParamListener : public COwnedUpdateListener<CAudioWrapper> {
    public:
        using COwnedUpdateListener::COwnedUpdateListener;
        void onUpdate(CUpdateData const* data) override;
    };
    // Follows the master registry; keeps the host's program display in step.
    class CProgramChangeListener : public COwnedUpdateListener<CAudioWrapper> {
    public:
        using COwnedUpdateListener::COwnedUpdateListener;
        void onUpdate(CUpdateData const* data) override;
    };

    CAudioWrapper();
    CAudioWrapper(CAudioWrapper const&) = delete;
    CAudioWrapper& operator=(CAudioWrapper const&) = delete;
    ~CAudioWrapper() override;

    // --- Data provider ---
    int getInternalChannelCount() const override { return intChannelCount_; }
    int getGroupCount() const override { return groupCount_; }
    int getInputChannelCount() const override;
    int getOutputChannelCount() const override;
    int getSidechainChannelCount() const override;
    double getSampleRate() const override;
    void beginParamEdit(CAudioParam* param, int group, int element) override;
    void endParamEdit(CAudioParam* param, int group, int element) override;
    void importChannelLabels() override;
    // A step that changed what the state holds where no host parameter did (routing, names)
    // reports the state changed.
    void stepApplied(CAudioParamUndoData const& step) override;

    // --- Start-up ---
    virtual long init();
    long postInit();
    long parseVersion();
    long acquirePluginCode();
    // Enters one externalised element into the index that the edit brackets use.
    void addExtParamIndex(CAudioParam* param, int group, int element, int index);

    // --- Host binding callbacks ---
    void acquireRoutingInfo(CAudioParamUndoData* undo, CAudioEventList* events) override;
    virtual void updateProgramDisplay() = 0;
    virtual void performBeginParamEdit(int index) = 0;
    virtual void performEndParamEdit(int index) = 0;
    virtual bool setHostWindowSize(int width, int height);
    virtual void setLatencyChange();
    virtual void handleExtEventMIDI(CExtEvent const& event);
    virtual void handleExtEventAutomation(CExtEvent const& event);
    // The state the host saves changed where no host parameter did; empty here.
    virtual void reportStateChange() {}

    // --- Block processing (audio thread) ---
    void performProcess(void** inputs, void** outputs, int count);
    int addExtEventAutomation(int offset, int index, double value);
    // Applies every queued event now, in offset order, and empties the list: for a host
    // call that carries changes but no audio (a parameter flush).
    void flushExtEvents();
    void setInputFormat(int inputCount, bool input64, bool inputInterleaved, int sidechainCount,
                        bool sidechain64, bool sidechainInterleaved);
    // The host's output layout: stored in the output module, the count also here.
    void setOutputFormat(int outputCount, bool output64, bool outputInterleaved);
    void setSidechainBuffers(void** buffers) { sidechainBuffers_ = buffers; }
    // Reconfigures the input port data when the format changed and tells the editors the
    // channel counts; true when it did.
    bool updateInputConfig();
    void processSingleSample();
    void startProcessing();
    void finishProcessing();
    // Finishes and starts again where processing was started: a graph reconfigured since the
    // start then begins from the silence the start runs through it.
    void restartProcessing();

    // --- Routing ---
    void updateRouting(bool force, CAudioParamUndoData* undo, CAudioEventList* events);
    // Replaces the host's channel labels (under the mutex) and raises the changed flag.
    void setChannelLabels(CStructArray<CString, 32> const& inputs,
                          CStructArray<CString, 32> const& sidechain);
    CSyncObject& getMutex() { return mutex_; }

    // --- State ---
    long storePresetData(COutputStream& stream);
    long loadPresetData(CInputStream& stream);
    long storePresetData(CBuffer<unsigned char, 48, CZekMemAllocator>& buffer, bool isPreset, int header);
    long loadPresetData(void const* data, int size, bool isPreset, bool hasHeader);

    // --- Host properties ---
    // Ignores a rate that isSampleRateSupported refuses.
    void updateSampleRate(double rate);
    void updateHostOversamplingMode(bool offline);
    void updateHostBPM(double bpm);
    void updateIsHostRecording(bool recording);
    void updateVisualScale();
    bool updateWindowSize();
    void setWindowSizeParam(int width, int height);
    bool getMinWindowSize(int& width, int& height) const;

    // --- Inspection ---
    CObject* getRootObject() const { return root_; }
    CObject* getPluginObject() const { return plugin_; }
    CAudioEnv* getAudioEnv() const { return env_; }
    CAudioInterfaceNotifier* getInterfaceBase() const { return interfaceBase_; }
    // The instance's "interface-base-connector", through which messages reach the editors;
    // null before init.
    CParamInterfaceBaseConnector* getBaseConnector() const {
        return interfaceBase_ ? interfaceBase_->getBaseConnector() : nullptr;
    }
    CAudioParamCollector* getParamCollector() const { return processEnv_.collector; }
    CAudioParamRegistry* getParamRegistry() const { return registry_; }
    CAudioProcessBase* getMainProcess() const { return mainProcess_.get(); }
    CModOutput* getOutputModule() const { return outputModule_; }
    std::uint32_t getPluginCode() const { return pluginCode_; }
    int getVersionMajor() const { return version_[0]; }
    int getVersionMinor() const { return version_[1]; }
    int getVersionPatch() const { return version_[2]; }
    double getTailLength() const { return tail_; }
    bool isInitialized() const { return initialized_ != 0; }
    bool isLatencyChangePending() const { return latencyChangePending_ != 0; }
    int getOversamplingMode() const { return oversamplingMode_; }
    int getOfflineOversamplingLevel() const { return offlineLevel_; }
    double getVisualScale() const { return visualScale_; }
    int getWindowWidth() const { return windowWidth_; }
    int getWindowHeight() const { return windowHeight_; }
    bool getUseWindowResizing() const { return useWindowResizing_; }
    bool isSymmetricIO() const { return symmetricIO_; }
    // Sub-block lengths of the last host block (kept for measurement; at most 64).
    int getLastSubBlockCount() const { return subBlockCount_; }
    int getLastSubBlock(int i) const { return subBlocks_[i]; }

    // Stores of the shared settings: "ui-scale" (local) and "oversampling-level"
    // (group); AppDataLocal and AppDataGroup unless set before init (tests give their own).
    static CAppData* LocalStore;
    static CAppData* GroupStore;

protected:
    // The owned root, made by the application (fails without one).
    long createRootObject();
    // Releases the processes and the tree an earlier init built, and forgets every
    // pointer into them.
    void releaseInstance();
    void prepareExtEvents();
    bool handleExtEvents(int& length);
    void applyExtEvent(CExtEvent const& event);
    void addInPortData(void** buffers, int count, int offset, bool interleaved, bool is64, int firstChannel,
                       int channelCount);
    // The spin-locked hand-off of a sub-block (first: also the time and viz values).
    void handOff(int length, bool first);
    // Copies the output process's blocks to the host and pads with zeros.
    void copyOutput(void** outputs, int offset, int length);

    CObject* root_ = nullptr;
    CObject* project_ = nullptr;
    CObject* plugin_ = nullptr;
    CAudioParamRegistry* registry_ = nullptr;
    std::uint32_t pluginCode_ = 0;
    int intChannelCount_ = 0;
    int groupCount_ = 0;
    int version_[3] = {0, 0, 0};
    double tail_ = 0.0;
    std::uint8_t latencyChangePending_ = 1;
    bool useSidechain_ = false;
    bool vizAlwaysActive_ = false;
    bool symmetricIO_ = false;
    CAudioProcessPortData* inputPortData_ = nullptr;
    int inputChannelCount_ = 0;
    int outputChannelCount_ = 0;
    std::uint8_t formatChanged_ = 0;
    void** sidechainBuffers_ = nullptr;
    int sidechainChannelCount_ = 0;
    CSyncObject mutex_;
    CStructArray<CString, 32> inputLabels_;
    CStructArray<CString, 32> sidechainLabels_;
    std::uint8_t channelLabelsChanged_ = 0;
    std::uint8_t initialized_ = 0;
    CBuffer<CExtEvent, 48, CZekMemAllocator> events_;
    int eventCount_ = 0;
    int nextEvent_ = 0;
    int samplePosition_ = 0;
    CAudioEnv* env_ = nullptr;
    CAudioInterfaceNotifier* interfaceBase_ = nullptr;
    CPtrKeeper<CDCDAWContext*> dspContext_;
    CAudioProcessEnv processEnv_;
    CDSPBlockManager* blockManager_ = nullptr;
    CString appName_;
    CString vendorName_;
    CString mainProcessName_;
    CPtrKeeper<CAudioProcessBase*> mainProcess_;
    CString outputProcessName_;
    CPtrKeeper<CAudioProcessBase*> outputProcess_;
    CModOutput* outputModule_ = nullptr;
    CMap<CAudioParam*, CMap<int, int>> extParamIndex_;
    bool input64_ = false;
    bool inputInterleaved_ = false;
    bool sidechain64_ = false;
    bool sidechainInterleaved_ = false;
    std::uint8_t latencyReported_ = 0;
    int rtOversampling_ = 0;
    int offlineLevel_ = 1;
    int oversamplingMode_ = 0;
    double hostTempo_ = 0.0;
    std::uint8_t hostRecording_ = 0;
    bool useHostBPM_ = false;
    bool useHostRecording_ = false;
    std::uint8_t offline_ = 0;
    CAudioParam* paramOversampling_ = nullptr;
    CAudioParam* paramOffline_ = nullptr;
    CAudioParam* paramLatencyChange_ = nullptr;
    CAudioParam* paramBPM_ = nullptr;
    CAudioParam* paramRec_ = nullptr;
    CAudioParam* paramBypass_ = nullptr;
    CAudioParam* paramWindowSize_ = nullptr;
    double visualScale_ = 1.0;
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    bool useWindowResizing_ = false;
    bool useRouting_ = false;
    std::uint8_t routingRequested_ = 0;
    bool useMidSide_ = false;
    CAudioParam* paramInNames_ = nullptr;
    CAudioParam* paramGroupNames_ = nullptr;
    CAudioParam* paramInRouting_ = nullptr;
    CAudioParam* paramGrouping_ = nullptr;
    CAudioParam* paramOutRouting_ = nullptr;
    CAudioParam* paramMSPairs_ = nullptr;
    CAudioParam* paramSidechain_ = nullptr;
    CAudioParam* paramSidechainMute_ = nullptr;
    CPtrKeeper<CWinSizeParamListener*> winSizeListener_;
    CProgramChangeListener programListener_;
    // Written per host block for measurement; never read on the audio path.
    int subBlocks_[64] = {};
    int subBlockCount_ = 0;
};

} // namespace zek
