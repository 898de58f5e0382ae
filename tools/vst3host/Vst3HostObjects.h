#pragma once
// The objects a host lends to a VST3 plug-in: the host context (IHostApplication), the component
// handler, in-memory state streams, parameter change lists and the messages separate processor and
// controller objects exchange. Built on our own interface declarations; each is reference counted
// through VstObject and owned by whoever holds the last reference. Not synchronised: the command-line
// host and the tests drive everything, process included, from one thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vst3/VstInterfaces.h"
#include "vst3/VstObject.h"

namespace zek::vst3host {

using namespace zek::vst3;

// Key/value attributes of a message or of the host; values are copied in.
class HostAttributeList : public VstObject<IAttributeList> {
public:
    tresult setInt(AttrID id, int64 value) override;
    tresult getInt(AttrID id, int64& value) override;
    tresult setFloat(AttrID id, double value) override;
    tresult getFloat(AttrID id, double& value) override;
    tresult setString(AttrID id, const TChar* string) override;
    tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
    tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
    tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

private:
    struct Value {
        enum Kind { Int, Float, String, Binary } kind = Int;
        int64 i = 0;
        double f = 0;
        std::u16string s;
        std::vector<std::uint8_t> bytes;
    };
    const Value* find(AttrID id, Value::Kind kind) const;

    std::map<std::string, Value> values_;
};

// A message with an id and its own attribute list; created through HostApplication::createInstance.
class HostMessage : public VstObject<IMessage> {
public:
    HostMessage();
    ~HostMessage() override;

    FIDString getMessageID() override;
    void setMessageID(FIDString id) override;
    IAttributeList* getAttributes() override;

private:
    std::string id_;
    bool hasId_ = false;
    HostAttributeList* attributes_;
};

// The context passed to initialize: answers its name, creates messages and attribute lists, and says
// which plug-in interfaces this host drives.
class HostApplication : public VstObject<IHostApplication, IPlugInterfaceSupport> {
public:
    static constexpr const char* kName = "Zek VST3 Host";

    tresult getName(String128 name) override;
    tresult createInstance(const TUID cid, const TUID interfaceId, void** obj) override;
    tresult isPlugInterfaceSupported(const TUID interfaceId) override;
};

// The controller's channel back to the host. Records every edit and the restart flags so the host
// can forward edits to the processor and react to latency changes between blocks, and keeps a line
// for every call in the order made ("beginEdit 999", "performEdit 999 0.5", "restartComponent 4",
// "notifyProgramListChange 999 -1 program 0.5" ...). A program-list notice reads the program
// parameter back at once, as hosts do to name the program. A plug-in may call it from a thread of
// its own: every member is guarded.
class HostComponentHandler : public VstObject<IComponentHandler, IComponentHandler2, IUnitHandler> {
public:
    struct Edit {
        ParamID id;
        ParamValue value;
    };

    tresult beginEdit(ParamID id) override;
    tresult performEdit(ParamID id, ParamValue valueNormalized) override;
    tresult endEdit(ParamID id) override;
    tresult restartComponent(int32 flags) override;
    tresult setDirty(TBool state) override;
    tresult requestOpenEditor(FIDString name) override;
    tresult startGroupEdit() override;
    tresult finishGroupEdit() override;
    tresult notifyUnitSelection(UnitID unitId) override;
    tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) override;

    // The controller whose program parameter (the one flagged kIsProgramChange) a notice reads;
    // none: the notice reads nothing. Not owned.
    void readProgramFrom(IEditController* controller, ParamID programId) {
        std::lock_guard<std::mutex> lock(sync_);
        controller_ = controller;
        programId_ = programId;
    }

    // Edits performed since the last call, oldest first; clears them.
    std::vector<Edit> takeEdits() {
        std::lock_guard<std::mutex> lock(sync_);
        return std::exchange(edits_, {});
    }
    // Restart flags requested since the last call; clears them.
    int32 takeRestartFlags() {
        std::lock_guard<std::mutex> lock(sync_);
        return std::exchange(restartFlags_, 0);
    }
    // The calls made since the last call, oldest first; clears them.
    std::vector<std::string> takeCalls() {
        std::lock_guard<std::mutex> lock(sync_);
        return std::exchange(calls_, {});
    }
    int32 openEdits() const {
        std::lock_guard<std::mutex> lock(sync_);
        return openEdits_;
    }
    bool dirty() const {
        std::lock_guard<std::mutex> lock(sync_);
        return dirty_;
    }

private:
    // The newest MaxCalls are kept. The caller holds sync_.
    static constexpr size_t MaxCalls = 1024;
    void note(std::string call) {
        if (calls_.size() == MaxCalls) calls_.erase(calls_.begin());
        calls_.push_back(std::move(call));
    }

    mutable std::mutex sync_;
    IEditController* controller_ = nullptr;
    ParamID programId_ = 0;
    std::vector<Edit> edits_;
    std::vector<std::string> calls_;
    int32 restartFlags_ = 0;
    int32 openEdits_ = 0;
    bool dirty_ = false;
};

// A growable byte stream for getState/setState. Read and write share one position. Writing beyond
// kMaxSize fails, so a misbehaving plug-in cannot make the host allocate without bound.
class MemoryStream : public VstObject<IBStream, ISizeableStream> {
public:
    static constexpr int64 kMaxSize = 256ll << 20;

    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult write(const void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult seek(int64 pos, int32 mode, int64* result) override;
    tresult tell(int64* pos) override;
    tresult getStreamSize(int64& size) override;
    tresult setStreamSize(int64 size) override;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    int64 position() const { return pos_; }

private:
    std::vector<std::uint8_t> bytes_;
    int64 pos_ = 0;
};

// One point of a parameter queue.
struct ParamPoint {
    int32 offset;
    ParamValue value;
};

// The points of one parameter within a block, kept ordered by sample offset; a second point at the
// same offset replaces the first. Its room for `capacity` points (at least 1) is fixed when it is
// made, so process never allocates; `points` keeps that room alive while the queue lives.
class ParamValueQueue : public VstObject<IParamValueQueue> {
public:
    ParamValueQueue(ParamID id, std::shared_ptr<ParamPoint[]> points, int32 capacity);

    ParamID getParameterId() override { return id_; }
    int32 getPointCount() override { return count_; }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

    void reset(ParamID id) {
        id_ = id;
        count_ = 0;
    }

private:
    ParamID id_;
    int32 count_ = 0;
    int32 capacity_;
    std::shared_ptr<ParamPoint[]> points_;
};

// The parameter queues of one block, at most `maxParameters` queues of `maxPoints` points each;
// adding beyond that returns null / kResultFalse. Queue objects are made up front and reused.
class ParameterChanges : public VstObject<IParameterChanges> {
public:
    ParameterChanges(int32 maxParameters, int32 maxPoints);
    ~ParameterChanges() override;

    int32 getParameterCount() override { return count_; }
    IParamValueQueue* getParameterData(int32 index) override;
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;

    // Adds one point for `id` (creating its queue); false when full or out of range.
    bool addChange(ParamID id, int32 sampleOffset, ParamValue value);
    void clear() { count_ = 0; }

private:
    std::vector<ParamValueQueue*> queues_;
    int32 count_ = 0;
};

} // namespace zek::vst3host
