#pragma once
// The audio-effect interfaces of the VST3 binary interface: processor (IComponent, IAudioProcessor),
// controller (IEditController, IUnitInfo), the host objects they talk to, and the structs and
// constants these pass. Declarations only; slot order and layouts are fixed by what hosts expect.
//
// Thread notes: "UI" is the host's main thread. Only IAudioProcessor::process runs on the audio
// thread; setProcessing may come from either.
#include "VstBase.h"

namespace zek::vst3 {

using ParamID = uint32;
using ParamValue = double;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using KnobMode = int32;
using TSamples = int64;
using TQuarterNotes = double;
using CtrlNumber = int16;
using AttrID = const char*;

inline constexpr ParamID kNoParamId = 0xFFFFFFFF;
// Parameter ids must stay within this range: hosts reject ids with the top bit set.
inline constexpr ParamID kMaxParamId = 0x7FFFFFFF;

enum MediaTypes : MediaType { kAudio = 0, kEvent = 1, kNumMediaTypes = 2 };
enum BusDirections : BusDirection { kInput = 0, kOutput = 1 };
// Main buses come before aux buses; a side chain is an aux audio input.
enum BusTypes : BusType { kMain = 0, kAux = 1 };
enum IoModes : IoMode { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFF;

inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;

enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
    kKeyswitchChanged = 1 << 10,
};

enum KnobModes : KnobMode { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

// ---- Structs --------------------------------------------------------------------------------------

struct BusInfo {
    enum BusFlags : uint32 { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

// One bus of audio for one block. Which pointer of the union is valid follows
// ProcessData::symbolicSampleSize. Bit n of silenceFlags set = channel n is all zeros (a hint; the
// buffers stay valid).
struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags;
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

// Transport state for one block; each field is valid only if its flag is set in `state`.
struct ProcessContext {
    enum StatesAndFlags : uint32 {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18,
    };
    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

class IParameterChanges;
class IEventList;

// Everything one process call gets. numSamples may be 0 with no buses at all (a parameter flush);
// the output change and event lists and the context may be null. Input buffers are read-only.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

struct ParameterInfo {
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // 0 continuous, 1 toggle, n > 1 discrete with n + 1 values.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    int32 noteId;
};

struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

// Only used with an event bus. Payloads other than note on/off are left as raw bytes.
struct Event {
    enum EventTypes : uint16 {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        kLegacyMIDICCOutEvent = 65535,
    };
    int32 busIndex;
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        int64 rawPayload[3];
    };
};

static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, direction) == 4 && offsetof(BusInfo, channelCount) == 8 &&
              offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
              offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12 && alignof(RoutingInfo) == 4);
static_assert(offsetof(RoutingInfo, busIndex) == 4 && offsetof(RoutingInfo, channel) == 8);
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4 &&
              offsetof(ProcessSetup, maxSamplesPerBlock) == 8 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16 &&
              offsetof(AudioBusBuffers, channelBuffers64) == 16);
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
static_assert(offsetof(ProcessData, symbolicSampleSize) == 4 && offsetof(ProcessData, numSamples) == 8 &&
              offsetof(ProcessData, numInputs) == 12 && offsetof(ProcessData, numOutputs) == 16 &&
              offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, outputs) == 32 &&
              offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 &&
              offsetof(ProcessData, inputEvents) == 56 && offsetof(ProcessData, outputEvents) == 64 &&
              offsetof(ProcessData, processContext) == 72);
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && alignof(UnitInfo) == 4);
static_assert(offsetof(UnitInfo, parentUnitId) == 4 && offsetof(UnitInfo, name) == 8 &&
              offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && alignof(ProgramListInfo) == 4);
static_assert(offsetof(ProgramListInfo, name) == 4 && offsetof(ProgramListInfo, programCount) == 260);
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
static_assert(
    offsetof(ProcessContext, sampleRate) == 8 && offsetof(ProcessContext, projectTimeSamples) == 16 &&
    offsetof(ProcessContext, systemTime) == 24 && offsetof(ProcessContext, continousTimeSamples) == 32 &&
    offsetof(ProcessContext, projectTimeMusic) == 40 && offsetof(ProcessContext, barPositionMusic) == 48 &&
    offsetof(ProcessContext, cycleStartMusic) == 56 && offsetof(ProcessContext, cycleEndMusic) == 64 &&
    offsetof(ProcessContext, tempo) == 72 && offsetof(ProcessContext, timeSigNumerator) == 80 &&
    offsetof(ProcessContext, timeSigDenominator) == 84 && offsetof(ProcessContext, chord) == 88 &&
    offsetof(ProcessContext, smpteOffsetSubframes) == 92 && offsetof(ProcessContext, frameRate) == 96 &&
    offsetof(ProcessContext, samplesToNextClock) == 104);
static_assert(sizeof(Chord) == 4 && sizeof(FrameRate) == 8);
static_assert(sizeof(NoteOnEvent) == 20 && sizeof(NoteOffEvent) == 16);
static_assert(offsetof(NoteOnEvent, tuning) == 4 && offsetof(NoteOnEvent, velocity) == 8 &&
              offsetof(NoteOnEvent, length) == 12 && offsetof(NoteOnEvent, noteId) == 16);
static_assert(offsetof(NoteOffEvent, velocity) == 4 && offsetof(NoteOffEvent, noteId) == 8 &&
              offsetof(NoteOffEvent, tuning) == 12);
static_assert(sizeof(Event) == 48 && alignof(Event) == 8);
static_assert(offsetof(Event, sampleOffset) == 4 && offsetof(Event, ppqPosition) == 8 &&
              offsetof(Event, flags) == 16 && offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24);

// ---- Host objects the plug-in calls ---------------------------------------------------------------

// Key/value attributes of a message. Owned by the host; valid while the message is. getString's
// size is in bytes, not UTF-16 units. UI thread.
class IAttributeList : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4};

    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

// A message between separate processor and controller objects; created by the host through
// IHostApplication::createInstance with this iid as both class and interface id. UI thread.
class IMessage : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613};

    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    virtual IAttributeList* getAttributes() = 0;
};

// The host context passed to IPluginBase::initialize. UI thread.
class IHostApplication : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5};

    virtual tresult getName(String128 name) = 0;
    virtual tresult createInstance(const TUID cid, const TUID interfaceId, void** obj) = 0;
};

// Optional on the host context: whether the host supports a given plug-in interface.
class IPlugInterfaceSupport : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA};

    virtual tresult isPlugInterfaceSupported(const TUID interfaceId) = 0;
};

// Optional on a host stream: the file name and attributes of a preset being loaded or saved.
class IStreamAttributes : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0xD6CE2FFC, 0xEFAF4B8C, 0x9E74F1BB, 0x12DA44B4};

    virtual tresult getFileName(String128 name) = 0;
    virtual IAttributeList* getAttributes() = 0;
};

// The controller's channel back to the host, given by setComponentHandler; held until terminate.
// All UI thread.
class IComponentHandler : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6};

    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;
};

// Optional, queried on the component handler.
class IComponentHandler2 : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC};

    virtual tresult setDirty(TBool state) = 0;
    virtual tresult requestOpenEditor(FIDString name) = 0;
    virtual tresult startGroupEdit() = 0;
    virtual tresult finishGroupEdit() = 0;
};

// Optional, queried on the component handler.
class IUnitHandler : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56};

    virtual tresult notifyUnitSelection(UnitID unitId) = 0;
    // programIndex kAllProgramInvalid = every program of the list changed.
    virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;
};

// The changes of one parameter within a block, ordered by sample offset; the value moves linearly
// between points. Owned by the host; audio thread, valid during process only.
class IParamValueQueue : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA};

    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

// The parameter queues of one block. Owned by the host; audio thread, valid during process only.
class IParameterChanges : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D};

    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    // The id is passed by address.
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
};

// Events of one block (only with an event bus). Owned by the host; audio thread.
class IEventList : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44};

    virtual int32 getEventCount() = 0;
    virtual tresult getEvent(int32 index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
};

// ---- Plug-in objects ------------------------------------------------------------------------------

// The processor side of a plug-in: buses, activation and processor state. Implemented by the
// plug-in's component object; UI thread. A single-object plug-in also answers IEditController and
// returns kNotImplemented from getControllerClassId.
class IComponent : public IPluginBase {
public:
    using ParentInterface = IPluginBase;
    static constexpr Fuid iid{0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802};

    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    // Processor state; named apart from IEditController's state methods so one object can
    // implement both.
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
};

// The signal path, queried on the component. Everything but process runs on the UI thread while
// inactive; process runs on the audio thread (possibly a different thread per call); setProcessing
// may come from either and must not allocate.
class IAudioProcessor : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D};

    // kResultTrue if taken as given; otherwise adapt as closely as possible and return kResultFalse.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;
};

enum ProcessContextRequirementFlags : uint32 {
    kNeedSystemTime = 1 << 0,
    kNeedContinousTimeSamples = 1 << 1,
    kNeedProjectTimeMusic = 1 << 2,
    kNeedBarPositionMusic = 1 << 3,
    kNeedCycleMusic = 1 << 4,
    kNeedSamplesToNextClock = 1 << 5,
    kNeedTempo = 1 << 6,
    kNeedTimeSignature = 1 << 7,
    kNeedChord = 1 << 8,
    kNeedFrameRate = 1 << 9,
    kNeedTransportState = 1 << 10,
};

// Which ProcessContext fields the processor reads; asked once between initialize and setActive.
// Required on the component when the reported interface version is 3.7 or later. UI thread.
class IProcessContextRequirements : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0};

    virtual uint32 getProcessContextRequirements() = 0;
};

class IPlugView;

// The controller side: parameters, their text, controller state and the editor. UI thread.
class IEditController : public IPluginBase {
public:
    using ParentInterface = IPluginBase;
    static constexpr Fuid iid{0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E};

    // Receives the processor's state so the controller can mirror its parameter values.
    virtual tresult setComponentState(IBStream* state) = 0;
    // Controller-only state.
    virtual tresult setControllerState(IBStream* state) = 0;
    virtual tresult getControllerState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // Returns a view with one reference owned by the caller, or null.
    virtual IPlugView* createView(FIDString name) = 0;
};

// Optional controller extras. UI thread.
class IEditController2 : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038};

    virtual tresult setKnobMode(KnobMode mode) = 0;
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;
};

// Message link between separate processor and controller objects (hosts may put a proxy between
// them). Implemented by both sides and by the host's proxies. UI thread.
class IConnectionPoint : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1};

    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;
};

// Units and program lists, on the controller. At least the root unit (id 0) exists. UI thread.
class IUnitInfo : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1};

    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                 UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

// Optional, on the component: whole-program data by program list. UI thread.
class IProgramListData : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF};

    virtual tresult programDataSupported(ProgramListID listId) = 0;
    virtual tresult getProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;
    virtual tresult setProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;
};

// Optional, on the component: unit data by unit id. UI thread.
class IUnitData : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x6C389611, 0xD391455D, 0xB870B833, 0x94A0EFDD};

    virtual tresult unitDataSupported(UnitID unitId) = 0;
    virtual tresult getUnitData(UnitID unitId, IBStream* data) = 0;
    virtual tresult setUnitData(UnitID unitId, IBStream* data) = 0;
};

} // namespace zek::vst3
