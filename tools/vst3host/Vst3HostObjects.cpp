#include "Vst3HostObjects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vst3/VstString.h"

namespace zek::vst3host {

// ---- HostAttributeList ----------------------------------------------------------------------------

const HostAttributeList::Value* HostAttributeList::find(AttrID id, Value::Kind kind) const {
    if (!id) return nullptr;
    auto it = values_.find(id);
    return it != values_.end() && it->second.kind == kind ? &it->second : nullptr;
}

tresult HostAttributeList::setInt(AttrID id, int64 value) {
    if (!id) return kInvalidArgument;
    Value v;
    v.kind = Value::Int;
    v.i = value;
    values_[id] = std::move(v);
    return kResultOk;
}

tresult HostAttributeList::getInt(AttrID id, int64& value) {
    const Value* v = find(id, Value::Int);
    if (!v) return kResultFalse;
    value = v->i;
    return kResultOk;
}

tresult HostAttributeList::setFloat(AttrID id, double value) {
    if (!id) return kInvalidArgument;
    Value v;
    v.kind = Value::Float;
    v.f = value;
    values_[id] = std::move(v);
    return kResultOk;
}

tresult HostAttributeList::getFloat(AttrID id, double& value) {
    const Value* v = find(id, Value::Float);
    if (!v) return kResultFalse;
    value = v->f;
    return kResultOk;
}

tresult HostAttributeList::setString(AttrID id, const TChar* string) {
    if (!id || !string) return kInvalidArgument;
    Value v;
    v.kind = Value::String;
    v.s = string;
    values_[id] = std::move(v);
    return kResultOk;
}

tresult HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
    const Value* v = find(id, Value::String);
    if (!v) return kResultFalse;
    const uint32 units = sizeInBytes / sizeof(TChar);
    if (!string || units == 0) return kInvalidArgument;
    const size_t n = std::min<size_t>(v->s.size(), units - 1);
    std::copy_n(v->s.data(), n, string);
    string[n] = 0;
    return kResultOk;
}

tresult HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
    if (!id || (!data && sizeInBytes)) return kInvalidArgument;
    Value v;
    v.kind = Value::Binary;
    const auto* p = static_cast<const std::uint8_t*>(data);
    v.bytes.assign(p, p + sizeInBytes);
    values_[id] = std::move(v);
    return kResultOk;
}

tresult HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
    const Value* v = find(id, Value::Binary);
    if (!v) return kResultFalse;
    data = v->bytes.data();
    sizeInBytes = static_cast<uint32>(v->bytes.size());
    return kResultOk;
}

// ---- HostMessage ----------------------------------------------------------------------------------

HostMessage::HostMessage() : attributes_(new HostAttributeList) {}

HostMessage::~HostMessage() {
    attributes_->release();
}

FIDString HostMessage::getMessageID() {
    return hasId_ ? id_.c_str() : nullptr;
}

void HostMessage::setMessageID(FIDString id) {
    hasId_ = id != nullptr;
    id_ = id ? id : "";
}

IAttributeList* HostMessage::getAttributes() {
    return attributes_;
}

// ---- HostApplication ------------------------------------------------------------------------------

tresult HostApplication::getName(String128 name) {
    if (!name) return kInvalidArgument;
    utf8ToString128(kName, name);
    return kResultOk;
}

tresult HostApplication::createInstance(const TUID cid, const TUID interfaceId, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (IMessage::iid.matches(cid) && IMessage::iid.matches(interfaceId)) {
        *obj = static_cast<IMessage*>(new HostMessage);
        return kResultOk;
    }
    if (IAttributeList::iid.matches(cid) && IAttributeList::iid.matches(interfaceId)) {
        *obj = static_cast<IAttributeList*>(new HostAttributeList);
        return kResultOk;
    }
    return kNoInterface;
}

tresult HostApplication::isPlugInterfaceSupported(const TUID interfaceId) {
    const Fuid supported[] = {IComponent::iid,       IAudioProcessor::iid, IEditController::iid,
                              IConnectionPoint::iid, IUnitInfo::iid,       IProcessContextRequirements::iid,
                              IEditController2::iid, IPluginFactory3::iid};
    for (const Fuid& id : supported)
        if (id.matches(interfaceId)) return kResultTrue;
    return kResultFalse;
}

// ---- HostComponentHandler -------------------------------------------------------------------------

tresult HostComponentHandler::beginEdit(ParamID id) {
    std::lock_guard<std::mutex> lock(sync_);
    note("beginEdit " + std::to_string(id));
    ++openEdits_;
    return kResultOk;
}

tresult HostComponentHandler::performEdit(ParamID id, ParamValue valueNormalized) {
    char value[32];
    std::snprintf(value, sizeof value, "%.6g", valueNormalized);
    std::lock_guard<std::mutex> lock(sync_);
    note("performEdit " + std::to_string(id) + " " + value);
    edits_.push_back({id, valueNormalized});
    return kResultOk;
}

tresult HostComponentHandler::endEdit(ParamID id) {
    std::lock_guard<std::mutex> lock(sync_);
    note("endEdit " + std::to_string(id));
    if (openEdits_ == 0) return kResultFalse;
    --openEdits_;
    return kResultOk;
}

tresult HostComponentHandler::restartComponent(int32 flags) {
    std::lock_guard<std::mutex> lock(sync_);
    note("restartComponent " + std::to_string(flags));
    restartFlags_ |= flags;
    return kResultOk;
}

tresult HostComponentHandler::setDirty(TBool state) {
    std::lock_guard<std::mutex> lock(sync_);
    note("setDirty " + std::to_string(int(state)));
    dirty_ = state != 0;
    return kResultOk;
}

tresult HostComponentHandler::requestOpenEditor(FIDString) {
    return kResultFalse; // no editor windows in this host
}

tresult HostComponentHandler::startGroupEdit() {
    return kResultOk;
}

tresult HostComponentHandler::finishGroupEdit() {
    return kResultOk;
}

tresult HostComponentHandler::notifyUnitSelection(UnitID) {
    return kResultOk;
}

tresult HostComponentHandler::notifyProgramListChange(ProgramListID listId, int32 programIndex) {
    IEditController* controller = nullptr;
    ParamID programId = 0;
    {
        std::lock_guard<std::mutex> lock(sync_);
        controller = controller_;
        programId = programId_;
    }
    std::string line = "notifyProgramListChange " + std::to_string(listId) + " " + std::to_string(programIndex);
    // What a host names the program by: the program parameter as it reads now, and its text.
    if (controller) {
        const ParamValue program = controller->getParamNormalized(programId);
        char value[32];
        std::snprintf(value, sizeof value, "%.6g", program);
        String128 name{};
        controller->getParamStringByValue(programId, program, name);
        char text[sizeof name / sizeof name[0] * 3 + 1];
        utf16ToUtf8(name, kString128Units, text, int32(sizeof text));
        line += std::string(" program ") + value + " \"" + text + "\"";
    }
    std::lock_guard<std::mutex> lock(sync_);
    note(std::move(line));
    return kResultOk;
}

// ---- MemoryStream ---------------------------------------------------------------------------------

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    const int64 size = static_cast<int64>(bytes_.size());
    const int32 n = static_cast<int32>(std::min<int64>(numBytes, std::max<int64>(0, size - pos_)));
    if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    if (numBytesRead) *numBytesRead = n;
    return kResultOk;
}

tresult MemoryStream::write(const void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    const int64 end = pos_ + numBytes;
    if (end > kMaxSize) return kOutOfMemory;
    if (end > static_cast<int64>(bytes_.size())) bytes_.resize(static_cast<size_t>(end));
    if (numBytes > 0) std::memcpy(bytes_.data() + pos_, buffer, static_cast<size_t>(numBytes));
    pos_ = end;
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = 0;
    switch (mode) {
    case kIBSeekSet:
        base = 0;
        break;
    case kIBSeekCur:
        base = pos_;
        break;
    case kIBSeekEnd:
        base = static_cast<int64>(bytes_.size());
        break;
    default:
        return kInvalidArgument;
    }
    // Positions past the end are allowed (a later write fills the gap with zeros), not before 0.
    if ((pos < 0 && base + pos < 0) || (pos > 0 && pos > kMaxSize - base)) return kInvalidArgument;
    pos_ = base + pos;
    if (result) *result = pos_;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = pos_;
    return kResultOk;
}

tresult MemoryStream::getStreamSize(int64& size) {
    size = static_cast<int64>(bytes_.size());
    return kResultOk;
}

tresult MemoryStream::setStreamSize(int64 size) {
    if (size < 0 || size > kMaxSize) return kInvalidArgument;
    bytes_.resize(static_cast<size_t>(size));
    return kResultOk;
}

// ---- ParamValueQueue / ParameterChanges -----------------------------------------------------------

ParamValueQueue::ParamValueQueue(ParamID id, std::shared_ptr<ParamPoint[]> points, int32 capacity)
    : id_(id), capacity_(std::max(capacity, 1)), points_(std::move(points)) {}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= count_) return kInvalidArgument;
    sampleOffset = points_[index].offset;
    value = points_[index].value;
    return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    if (sampleOffset < 0) return kInvalidArgument;
    int32 at = 0;
    while (at < count_ && points_[at].offset < sampleOffset)
        ++at;
    if (at < count_ && points_[at].offset == sampleOffset) {
        points_[at].value = value;
        index = at;
        return kResultOk;
    }
    if (count_ == capacity_) return kResultFalse;
    for (int32 i = count_; i > at; --i)
        points_[i] = points_[i - 1];
    points_[at] = {sampleOffset, value};
    ++count_;
    index = at;
    return kResultOk;
}

ParameterChanges::ParameterChanges(int32 maxParameters, int32 maxPoints) {
    queues_.resize(static_cast<size_t>(std::max(maxParameters, 0)));
    // All queues share one block of points, left unwritten (default-initialised) until a point is
    // added: sized for every parameter at the largest block, it would otherwise add megabytes to
    // the resident memory of each instance.
    const size_t perQueue = static_cast<size_t>(std::max(maxPoints, 1));
    std::shared_ptr<ParamPoint[]> pool(new ParamPoint[perQueue * std::max<size_t>(queues_.size(), 1)]);
    for (size_t i = 0; i < queues_.size(); ++i)
        queues_[i] = new ParamValueQueue(kNoParamId, std::shared_ptr<ParamPoint[]>(pool, pool.get() + i * perQueue),
                                         static_cast<int32>(perQueue));
}

ParameterChanges::~ParameterChanges() {
    for (ParamValueQueue* q : queues_)
        q->release();
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index) {
    return index >= 0 && index < count_ ? queues_[index] : nullptr;
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (int32 i = 0; i < count_; ++i) {
        if (queues_[i]->getParameterId() == id) {
            index = i;
            return queues_[i];
        }
    }
    if (count_ == static_cast<int32>(queues_.size())) return nullptr;
    ParamValueQueue* q = queues_[count_];
    q->reset(id);
    index = count_++;
    return q;
}

bool ParameterChanges::addChange(ParamID id, int32 sampleOffset, ParamValue value) {
    int32 index = 0;
    IParamValueQueue* q = addParameterData(id, index);
    return q && q->addPoint(sampleOffset, value, index) == kResultOk;
}

} // namespace zek::vst3host
