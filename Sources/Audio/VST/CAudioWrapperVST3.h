#pragma once
// The VST3 binding of one plug-in instance: a single object that is the host's component, audio
// processor, edit controller and unit info, and the host-neutral wrapper itself. Made by the
// factory with one reference for the host; destroyed by the last release, and counted by the
// module meanwhile. The host calls everything on its UI thread except process (audio thread) and
// setProcessing (either thread). The host run loops it is given drive the framework's main loop
// (CAudioWrapperVST3RunLoop); without one, its UI-thread calls run the loop's due work.
#include <atomic>
#include <cstdint>

#include "CArray.h"
#include "CAudioParam.h"
#include "CAudioPreset.h"
#include "CAudioWrapper.h"
#include "CAudioWrapperVST3HostCalls.h"
#include "vst3/VstInterfaces.h"
#include "vst3/VstObject.h"

namespace zek {

class CAudioCCTable;
class CAudioExtParamList;
class CAudioWrapperVST3ParamBase;
class CAudioWrapperVST3ProgramParameter;

class CAudioWrapperVST3 final
    : public vst3::VstObject<vst3::IComponent, vst3::IAudioProcessor, vst3::IEditController, vst3::IUnitInfo,
                             vst3::IProcessContextRequirements>,
      public CAudioWrapper,
      public CAudioAutomationHost {
public:
    using VstObject::operator new;
    using VstObject::operator delete;

    static constexpr vst3::int32 ProgramListId = 999;
    static constexpr int MaxAutomationPoints = 32;
    static constexpr int MaxSidechainChannels = 2;

    struct CArrangementRow {
        int channels;
        vst3::SpeakerArrangement arrangement;
    };
    static CArrangementRow const Arrangements[8];
    static char const* const ChNames[28];

    // The factory's creation function: a new instance as IAudioProcessor, one reference.
    static vst3::FUnknown* createInstance(void* context);

    // --- FUnknown ---
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override {
        return VstObject::queryInterface(iid, obj);
    }
    vst3::uint32 addRef() override { return VstObject::addRef(); }
    vst3::uint32 release() override;

    // --- IPluginBase ---
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;

    // --- IComponent ---
    vst3::tresult getControllerClassId(vst3::TUID) override { return vst3::kNotImplemented; }
    vst3::tresult setIoMode(vst3::IoMode) override { return vst3::kNotImplemented; }
    vst3::int32 getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
    vst3::tresult getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                             vst3::BusInfo& bus) override;
    vst3::tresult getRoutingInfo(vst3::RoutingInfo&, vst3::RoutingInfo&) override {
        return vst3::kNotImplemented;
    }
    vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                              vst3::TBool state) override;
    // Refused, as the states, on an instance that is not initialised (never, or terminated).
    vst3::tresult setActive(vst3::TBool state) override;
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;

    // --- IAudioProcessor ---
    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                     vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
    vst3::tresult getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                    vst3::SpeakerArrangement& arr) override;
    vst3::tresult canProcessSampleSize(vst3::int32 size) override;
    vst3::uint32 getLatencySamples() override;
    vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult setProcessing(vst3::TBool state) override;
    vst3::tresult process(vst3::ProcessData& data) override;
    vst3::uint32 getTailSamples() override;

    // --- IProcessContextRequirements ---
    vst3::uint32 getProcessContextRequirements() override { return 0; }

    // --- IEditController (one object: the controller mirrors its component's state) ---
    // Refused, as the states, on an instance that is not initialised.
    vst3::tresult setComponentState(vst3::IBStream* state) override;
    vst3::tresult setControllerState(vst3::IBStream*) override { return vst3::kResultOk; }
    vst3::tresult getControllerState(vst3::IBStream*) override { return vst3::kResultOk; }
    vst3::int32 getParameterCount() override { return params_.getCount(); }
    vst3::tresult getParameterInfo(vst3::int32 index, vst3::ParameterInfo& info) override;
    vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue value,
                                        vst3::String128 text) override;
    vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* text,
                                        vst3::ParamValue& value) override;
    vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
    vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
    // A new editor view for "editor"; none for other names, and none without a display.
    vst3::IPlugView* createView(vst3::FIDString name) override;
    // Offers the host's component handler to drive the main loop again, as an editor view lets
    // its frame go: a handler may offer a run loop only once an editor was made (Ardour's does).
    void offerRunLoop();

    // --- IUnitInfo ---
    vst3::int32 getUnitCount() override { return 1; }
    vst3::tresult getUnitInfo(vst3::int32 index, vst3::UnitInfo& info) override;
    vst3::int32 getProgramListCount() override { return 1; }
    vst3::tresult getProgramListInfo(vst3::int32 index, vst3::ProgramListInfo& info) override;
    vst3::tresult getProgramName(vst3::ProgramListID listId, vst3::int32 index,
                                 vst3::String128 name) override;
    vst3::tresult getProgramInfo(vst3::ProgramListID, vst3::int32, vst3::CString, vst3::String128) override {
        return vst3::kResultFalse;
    }
    vst3::tresult hasProgramPitchNames(vst3::ProgramListID, vst3::int32) override {
        return vst3::kResultFalse;
    }
    vst3::tresult getProgramPitchName(vst3::ProgramListID, vst3::int32, vst3::int16,
                                      vst3::String128) override {
        return vst3::kResultFalse;
    }
    vst3::UnitID getSelectedUnit() override { return selectedUnit_; }
    vst3::tresult selectUnit(vst3::UnitID id) override;
    vst3::tresult getUnitByBus(vst3::MediaType, vst3::BusDirection, vst3::int32, vst3::int32,
                               vst3::UnitID&) override {
        return vst3::kResultFalse;
    }
    vst3::tresult setUnitProgramData(vst3::int32, vst3::int32, vst3::IBStream*) override {
        return vst3::kResultFalse;
    }

    // --- Wrapper ---
    // The wrapper's start-up, then the adapter's own objects: the externalised parameter list,
    // whose entries get their host indexes here, and the controller table.
    long init() override;
    void setAutomationValue(int index, double value) override;
    void updateProgramDisplay() override;
    void performBeginParamEdit(int index) override;
    void performEndParamEdit(int index) override;
    void handleExtEventAutomation(CExtEvent const& event) override;
    // An edit in the editor the host has no parameter for (routing, names): the host hears that
    // the state changed, so that it saves it. Not what the host chose itself.
    void reportStateChange() override;

    // --- Helpers (public for tests) ---
    static vst3::SpeakerArrangement suggestSpeakerArrangement(int channels);
    // The point indexes taken from a queue of `points` points: at most MaxAutomationPoints, evenly
    // spread, always the last. Returns the count written to out.
    static int thinAutomationPoints(int points, int out[MaxAutomationPoints]);
    CAudioWrapperVST3ParamBase* findParameter(vst3::ParamID id) const;
    CAudioWrapperVST3ProgramParameter* getProgramParameter() const { return programParam_; }
    int getExtParamCount() const { return extParamCount_; }

private:
    struct CBus {
        vst3::SpeakerArrangement arrangement = 0;
        bool active = false;
    };

    CAudioWrapperVST3();
    ~CAudioWrapperVST3() override;

    void addBuses();
    vst3::tresult arrangeBuses(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                               vst3::SpeakerArrangement* outputs, vst3::int32 numOuts);
    vst3::tresult processBlock(vst3::ProcessData& data);
    // Tells the instance (and its editors) the channel counts of the main buses as negotiated,
    // before any audio flows; whether they changed. Only while the host does not process; the
    // caller restarts processing started before.
    bool announceBusFormat();
    long addParameters();
    void removeParameters();
    void setChannelLabelsFrom(vst3::SpeakerArrangement input, vst3::SpeakerArrangement sidechain);
    // The host's own program change to the program of the normalised value.
    void playHostProgram(vst3::ParamValue value);
    // Takes the current program, as it is live, as the one the host's list names (before a state).
    void noteHostProgram();
    // Around the application of a program or a state the host chose (UI thread).
    void beginHostChoice();
    void endHostChoice();
    // A host parameter's normalised value now; 0 for an unknown id.
    vst3::ParamValue normalizedOf(vst3::ParamID id) const;
    // The same, for the host to hear: read, or told in an edit.
    vst3::ParamValue heardOf(vst3::ParamID id) const;
    // Sets a value back that the host replaced inside beginEdit (CAudioWrapperVST3HostCalls::Restore).
    bool restoreValue(vst3::ParamID id, vst3::ParamValue value, std::uint64_t since);

    CAudioExtParamList* extParams_ = nullptr; // in the instance's tree
    CAudioCCTable* ccTable_ = nullptr;        // in the instance's tree
    // A state or a program the host chose is being applied: its values reach the host as one
    // restart afterwards, neither as edits nor with a program-list notice.
    std::atomic<bool> restoring_{false};
    // Programs and states chosen so far, counted as each starts: each copy of a host's edit is
    // marked by it (CHostCopies).
    std::atomic<unsigned> choices_{0};
    // Blocks begun so far (counted by process), and as the host's latest choice ended (none: ~0).
    std::atomic<std::uint64_t> blocksBegun_{0};
    std::atomic<std::uint64_t> blocksAtChoice_{~std::uint64_t(0)};
    // Between setProcessing(true) and setProcessing(false): bus arrangements are refused.
    std::atomic<bool> processing_{false};
    // A process call or a bus arrangement in progress, which exclude each other without a wait: a
    // host that arranges the buses from another thread while it processes is refused, and a block
    // that comes while it arranges them plays silence.
    enum BusUse { BusFree, BusProcessing, BusArranging };
    std::atomic<int> busUse_{BusFree};
    // The current program as the host's list names it, its name and values, taken before the first
    // state the host loaded over it: the program change the host makes next gives it back to the
    // program. -1: no state over the current program since the last program change, whoever made
    // it. Under the registry's lock.
    CAudioPreset hostProgram_;
    int hostProgramIndex_ = -1;
    // Calls back into the host, never made inside one of the host's calls.
    CAudioWrapperVST3HostCalls hostCalls_;
    CInitArray<CAudioWrapperVST3ParamBase*> params_;            // owned, host order
    CAudioWrapperVST3ProgramParameter* programParam_ = nullptr; // one of params_
    int extParamCount_ = 0;
    bool offline_ = false;
    // The wrapper is made at the first initialize and kept after terminate; the host's
    // initialisation lasts from initialize to terminate.
    bool wrapperReady_ = false;
    bool hostInitialized_ = false;
    vst3::UnitInfo rootUnit_{};
    vst3::UnitID selectedUnit_ = 0;
    CBus input_;
    CBus output_;
    CBus sidechain_;
    bool hasSidechainBus_ = false;
    bool eventBusActive_ = true;
    vst3::ProcessSetup setup_{};
};

} // namespace zek
