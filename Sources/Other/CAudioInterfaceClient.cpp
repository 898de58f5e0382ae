/*
 * Keeps a local copy of the instance's channel counts, sample rate and group names, and turns
 * editor calls into outgoing messages. A received message reaches a forwarder by its registered
 * name, which calls the matching virtual handler. An update handler reads its payload from reader_
 * in wire order, stores it and raises an event of the same name. Requests return nothing, so the
 * getters give the defaults from init() until a reply has been handled. Visualisation messages go
 * on to the processor if one is set.
 */
#include "CAudioInterfaceClient.h"

#include <cmath>

#include "CErrorCode.h"
#include "CParamInterfaceConnector.h"
#include "Converters/CAudioParamConverter.h"

#define SourcePath "Other/CAudioInterfaceClient"

namespace zek {

namespace {

// The handler forwarders name the header as the audio side includes it.
#define HeaderPath "Audio/CAudioInterfaceClient"
// Wraps a member as a plain function for the handler table. The call is virtual, so a subclass's
// override runs without being registered again. The cast is unchecked, so a forwarder may only be
// given an object that is a CAudioInterfaceClient.
#define AIC_HANDLER(name)                                                                                    \
    long _##name(CObject* object) {                                                                          \
        if (long err = static_cast<CAudioInterfaceClient*>(object)->name())                                  \
            return ZEK_PASS_ERROR(err, HeaderPath);                                                          \
        return 0;                                                                                            \
    }

AIC_HANDLER(onClearClient)
AIC_HANDLER(onStartViz)
AIC_HANDLER(onStopViz)
AIC_HANDLER(onUpdateInternalChannelCount)
AIC_HANDLER(onUpdateGroupCount)
AIC_HANDLER(onUpdateIOChannelCounts)
AIC_HANDLER(onUpdateSampleRate)
AIC_HANDLER(onVizData)
AIC_HANDLER(onExportSlotNames)
AIC_HANDLER(onImportChannelLabels)

} // namespace

// Needs getFullName() in scope, so it serves the client's own members; the nested listener passes
// its path directly.
#define AIC_PASS(err) ZEK_PASS_ERROR((err), SourcePath, getFullName())

CObject* CAudioInterfaceClient::create() {
    return new CAudioInterfaceClient;
}

// The strings are the message names on the wire, so renaming one here cuts its handler off from
// the sender.
void CAudioInterfaceClient::registerHandlers(CObjectHandlers& handlers) {
    CParamInterfaceClient::registerHandlers(handlers);
    handlers.regEvent("clear-client", &_onClearClient);
    handlers.regEvent("start-viz", &_onStartViz);
    handlers.regEvent("stop-viz", &_onStopViz);
    handlers.regEvent("update-internal-channel-count", &_onUpdateInternalChannelCount);
    handlers.regEvent("update-group-count", &_onUpdateGroupCount);
    handlers.regEvent("update-io-channel-counts", &_onUpdateIOChannelCounts);
    handlers.regEvent("update-sample-rate", &_onUpdateSampleRate);
    handlers.regEvent("viz-data", &_onVizData);
    handlers.regEvent("export-slot-names", &_onExportSlotNames);
    handlers.regEvent("import-channel-labels", &_onImportChannelLabels);
}

long CAudioInterfaceClient::init() {
    if (long err = CParamInterfaceClient::init()) return AIC_PASS(err);
    // The defaults go in before the requests are sent, so that a reply can never be overwritten by
    // them, however early it arrives.
    internalChannels_ = 2;
    groups_ = 2;
    inputs_ = 2;
    outputs_ = 2;
    sidechains_ = 0;
    sampleRate_ = 44100.0;
    requestInternalChannelCount();
    requestGroupCount();
    requestIOChannelCounts();
    requestSampleRate();
    // Without this attribute no listener is set up, and getGroupName() falls back to plain
    // numbers.
    CString const& groupNames = getStringAttribute(CString("group-names-param"));
    if (!groupNames.isEmpty()) {
        // The owner is set before listening starts, because the listener's callbacks drop whatever
        // they receive while it is null.
        groupNamesListener_.owner = this;
        listenParam(CString(groupNames), &groupNamesListener_);
    }
    return 0;
}

// Sends an unlisten message for each record but leaves the records in the map, so the loop never
// changes the map it walks. The base releases its own listeners afterwards.
void CAudioInterfaceClient::releaseListeners() {
    for (auto& node : vizListeners_)
        unregisterVizListener(node.key);
    CParamInterfaceClient::releaseListeners();
}

// --- Group names ---

long CAudioInterfaceClient::CGroupNamesParamListener::onParamInfoChange(CInputStream& stream) {
    // A leading flag says whether a parameter info follows in the stream. Zero means there is
    // none, and then both the info and the values are dropped, so that no stale names remain.
    int hasInfo = 0;
    if (long err = stream.readInt32(hasInfo)) return ZEK_PASS_ERROR(err, "Other/CAudioInterfaceClient");
    if (!owner) return 0;
    if (hasInfo) {
        if (long err = CAudioParamInfo::createAndLoad(owner->groupNamesInfo_, stream))
            return ZEK_PASS_ERROR(err, "Other/CAudioInterfaceClient");
        return 0;
    }
    owner->groupNamesInfo_.reset();
    owner->groupNamesValues_.clear();
    return 0;
}

long CAudioInterfaceClient::CGroupNamesParamListener::onParamChange(CAudioParamChangeData const& change) {
    if (!owner || !owner->groupNamesInfo_) return 0;
    // Values are only kept if their layout equals that of the info held, since getGroupName() uses
    // the two together. A change that comes before any info is ignored as well.
    if (!(change.layout == owner->groupNamesInfo_->layout)) return 0;
    owner->groupNamesValues_.setElements(change);
    return 0;
}

// Falls back to the one-based number when there is no info or converter to format with, so group 0
// becomes "1". The converter check also guards the use of converters[0] at the end.
CString CAudioInterfaceClient::getGroupName(int group) const {
    CAudioParamInfo const* info = groupNamesInfo_.get();
    if (!info || info->converters.count == 0 || group < 0) return CString::itos(group + 1, 0, 10);
    CAudioParamStorage const& v = groupNamesValues_;
    // Values lie elementSize apart, and a size of zero or less counts as 1 to keep the divisions
    // and indexes below valid.
    const int es = v.getInfo().elementSize > 0 ? v.getInfo().elementSize : 1;
    // Tries the group's stored value, then its own default, then the first default, then the plain
    // number. With an element size of 2, group 3 reads index 6. Eight defaults cover it, as 8 / 2
    // = 4 exceeds 3; six do not, as 3 does not exceed 3, so default 0 is used.
    double value = 0.0;
    if (v.isDefined() && v.getGroupCount() > 0 && v.getElementCount(0) > group)
        value = v.getGroupValues(0)[(long)group * es];
    else if (v.getDefCount() / es > group)
        value = v.getDefValues()[(long)group * es];
    else if (v.getDefCount() > 0)
        value = v.getDefValues()[0];
    else
        return CString::itos(group + 1, 0, 10);
    return info->converters[0]->convertRealToString(*info, 0, value, &v.getData(), 0);
}

// --- Requests ---

int CAudioInterfaceClient::listenViz(int exportSlot, CString const& sourceName) {
    // The id is both the key of the local record and the handle sent to the other end, so the
    // caller must keep it for unlistenViz().
    const int id = nextId(vizCounter_);
    CVizListener& record = vizListeners_[id];
    record.exportSlot = exportSlot;
    record.sourceName = sourceName;
    registerVizListener(record, id);
    return id;
}

void CAudioInterfaceClient::unlistenViz(int id) {
    // An unknown or already removed id does nothing, and no message is sent for it.
    if (!vizListeners_.findNode(id)) return;
    unregisterVizListener(id);
    vizListeners_.erase(id);
}

// The order of the puts is the message format: slot, source name, id.
void CAudioInterfaceClient::registerVizListener(CVizListener const& record, int id) {
    CParamInterfaceMessageWriter m(CString("listen-viz"));
    m.putInt(record.exportSlot);
    m.putString(record.sourceName);
    m.putInt(id);
    sendMessage(m);
}

void CAudioInterfaceClient::unregisterVizListener(int id) {
    CParamInterfaceMessageWriter m(CString("unlisten-viz"));
    m.putInt(id);
    sendMessage(m);
}

// Carries only the client id. The answer is not returned here but comes in later through a
// handler.
void CAudioInterfaceClient::sendRequest(char const* name) {
    CParamInterfaceMessageWriter m{CString(name)};
    m.putInt(clientId_);
    sendMessage(m);
}

// Builds its own message because the time has to follow the client id.
void CAudioInterfaceClient::requestVizData(double time) {
    CParamInterfaceMessageWriter m(CString("request-viz-data"));
    m.putInt(clientId_);
    m.putDouble(time);
    sendMessage(m);
}

void CAudioInterfaceClient::requestExportSlotNames() {
    sendRequest("request-export-slot-names");
}

void CAudioInterfaceClient::requestInternalChannelCount() {
    sendRequest("request-internal-channel-count");
}

void CAudioInterfaceClient::requestGroupCount() {
    sendRequest("request-group-count");
}

void CAudioInterfaceClient::requestIOChannelCounts() {
    sendRequest("request-io-channel-counts");
}

void CAudioInterfaceClient::requestSampleRate() {
    sendRequest("request-sample-rate");
}

// --- Handlers ---

long CAudioInterfaceClient::onClearClient() {
    if (vizProcessor_) vizProcessor_->clearViz();
    return 0;
}

long CAudioInterfaceClient::onStartViz() {
    if (vizProcessor_) vizProcessor_->startViz();
    return 0;
}

long CAudioInterfaceClient::onStopViz() {
    if (vizProcessor_) vizProcessor_->stopViz();
    return 0;
}

// The count goes through a local, so a failed read leaves the old value in place and raises no
// event. The new value is stored before the event, so listeners already see it through the getter.
long CAudioInterfaceClient::onUpdateInternalChannelCount() {
    int count = 0;
    if (long err = reader_.readInt32(count)) return AIC_PASS(err);
    internalChannels_ = count;
    if (long err = sendEvent(CString("update-internal-channel-count"), false)) return AIC_PASS(err);
    return 0;
}

long CAudioInterfaceClient::onUpdateGroupCount() {
    int count = 0;
    if (long err = reader_.readInt32(count)) return AIC_PASS(err);
    groups_ = count;
    if (long err = sendEvent(CString("update-group-count"), false)) return AIC_PASS(err);
    return 0;
}

// All three counts are read before any is stored, so a message cut short cannot leave a mix of old
// and new counts.
long CAudioInterfaceClient::onUpdateIOChannelCounts() {
    int in = 0, out = 0, side = 0;
    long err = reader_.readInt32(in);
    if (!err) err = reader_.readInt32(out);
    if (!err) err = reader_.readInt32(side);
    if (err) return AIC_PASS(err);
    inputs_ = in;
    outputs_ = out;
    sidechains_ = side;
    if ((err = sendEvent(CString("update-io-channel-counts"), false))) return AIC_PASS(err);
    return 0;
}

long CAudioInterfaceClient::onUpdateSampleRate() {
    int counter = 0;
    double rate = 0.0;
    long err = reader_.readInt32(counter);
    if (!err) err = reader_.readDouble(rate);
    if (err) return AIC_PASS(err);
    // An older message that arrives late never replaces a newer rate.
    if (counter < sampleRateCounter_) return 0;
    // An equal counter passes the test above: with 5 stored, a message with 4 is dropped, while
    // another with 5 is applied and raises the event again.
    sampleRateCounter_ = counter;
    sampleRate_ = rate;
    if ((err = sendEvent(CString("update-sample-rate"), false))) return AIC_PASS(err);
    return 0;
}

// Without a processor the payload stays unread and the message counts as handled.
long CAudioInterfaceClient::onVizData() {
    if (!vizProcessor_) return 0;
    if (long err = vizProcessor_->onVizData(reader_)) return AIC_PASS(err);
    return 0;
}

long CAudioInterfaceClient::onExportSlotNames() {
    if (!vizProcessor_) return 0;
    if (long err = vizProcessor_->onExportSlotNames(reader_)) return AIC_PASS(err);
    return 0;
}

// Answers the incoming message with one of the same name and no payload.
long CAudioInterfaceClient::onImportChannelLabels() {
    CParamInterfaceMessageWriter m(CString("import-channel-labels"));
    sendMessage(m);
    return 0;
}

} // namespace zek
