/*
 * Answers clients' requests about an audio interface by message and attaches their listeners to
 * the viz collector that init() looks up. Events enter through generated forwarders; the member
 * handlers read their arguments from reader_ in a fixed order, and the update functions build and
 * send the answers. Counts and the sample rate come from provider_ when there is one and from
 * fixed defaults otherwise. vizListeners_ and vizDetached_ are used under historySync_, and
 * releaseListeners() cuts the ties to the collector before the base class releases its own.
 */
#include "CAudioInterfaceBase.h"

#include "CAudioInterfaceClient.h"
#include "CAudioVizCollector.h"
#include "CErrorCode.h"
#include "CParamInterfaceConnector.h"
#include "CWriteSeqBuffer.h"

#define SourcePath "Other/CAudioInterfaceBase"

namespace zek {

namespace {

// The handler forwarders name the header as the audio side includes it.
#define HeaderPath "Audio/CAudioInterfaceBase"
// Makes a free function, as regEvent() takes it, that calls the member of the same name. The cast
// is unchecked, so the result may be registered only for this class and classes derived from it.
#define AIB_HANDLER(name)                                                                                    \
    long _##name(CObject* object) {                                                                          \
        if (long err = static_cast<CAudioInterfaceBase*>(object)->name())                                    \
            return ZEK_PASS_ERROR(err, HeaderPath);                                                          \
        return 0;                                                                                            \
    }

AIB_HANDLER(onListenViz)
AIB_HANDLER(onUnlistenViz)
AIB_HANDLER(onRequestVizData)
AIB_HANDLER(onRequestExportSlotNames)
AIB_HANDLER(onRequestInternalChannelCount)
AIB_HANDLER(onRequestGroupCount)
AIB_HANDLER(onRequestIOChannelCounts)
AIB_HANDLER(onRequestSampleRate)
AIB_HANDLER(onImportChannelLabels)

} // namespace

// Calls getFullName(), so it works only inside member functions; registerAudioInterfaceClasses()
// returns its errors unwrapped.
#define AIB_PASS(err) ZEK_PASS_ERROR((err), SourcePath, getFullName())

CObject* CAudioInterfaceBase::create() {
    return new CAudioInterfaceBase;
}

void CAudioInterfaceBase::registerHandlers(CObjectHandlers& handlers) {
    CParamInterfaceBase::registerHandlers(handlers);
    handlers.regEvent("listen-viz", &_onListenViz);
    handlers.regEvent("unlisten-viz", &_onUnlistenViz);
    handlers.regEvent("request-viz-data", &_onRequestVizData);
    handlers.regEvent("request-export-slot-names", &_onRequestExportSlotNames);
    handlers.regEvent("request-internal-channel-count", &_onRequestInternalChannelCount);
    handlers.regEvent("request-group-count", &_onRequestGroupCount);
    handlers.regEvent("request-io-channel-counts", &_onRequestIOChannelCounts);
    handlers.regEvent("request-sample-rate", &_onRequestSampleRate);
    handlers.regEvent("import-channel-labels", &_onImportChannelLabels);
}

CAudioInterfaceBase::~CAudioInterfaceBase() {
    // The listener points back here through owner, so it is taken off its notifier before this
    // object is gone.
    if (exportSlotNameListener_) exportSlotNameListener_->setUpdateNotifier(nullptr, nullptr);
}

void CAudioInterfaceBase::CExportSlotNameListener::onUpdate(CUpdateData const*) {
    if (owner) owner->updateExportSlotNames(-1);
}

long CAudioInterfaceBase::init() {
    if (long err = CParamInterfaceBase::init()) return AIB_PASS(err);
    cptr<CAudioVizCollector*> collector;
    if (long err = findObjectByAttr(collector, CString("viz-collector"), true)) {
        // A base that failed must not stay registered with the connector.
        if (connector_ && connector_->getBaseObject() == this) connector_->setBaseObject(nullptr);
        return AIB_PASS(err);
    }
    vizCollector_ = collector.get();
    exportSlotNameListener_ = new CExportSlotNameListener;
    // Set before the listener is hooked to the collector, because onUpdate() drops an update that
    // finds no owner.
    exportSlotNameListener_->owner = this;
    exportSlotNameListener_->setUpdateNotifier(vizCollector_, nullptr);
    return 0;
}

// Detaches from the collector once: vizDetached_ makes a second call skip the loop and keeps
// onListenViz() and onUnlistenViz() away from the collector afterwards. The map entries are not
// erased here, so getVizListenerCount() still counts them.
void CAudioInterfaceBase::releaseListeners() {
    if (exportSlotNameListener_) exportSlotNameListener_->setUpdateNotifier(nullptr, nullptr);
    {
        // Held for this block only and released before the base class is called.
        CSyncKeeper keep(historySync_);
        if (vizCollector_ && !vizDetached_) {
            for (auto& node : vizListeners_) {
                CVizListener& l = *node.value;
                // Slot -1 marks a listener on a named viz, kept in l.viz; otherwise the slot and
                // source name identify what to detach. viz is still null if the listener was
                // recorded when nothing could be attached.
                if (l.exportSlot != -1)
                    vizCollector_->detachExportViz(l.exportSlot, l.sourceName);
                else if (l.viz)
                    vizCollector_->detachViz(l.viz);
            }
        }
        vizDetached_ = true;
    }
    CParamInterfaceBase::releaseListeners();
}

int CAudioInterfaceBase::getVizListenerCount() {
    CSyncKeeper keep(historySync_);
    return vizListeners_.getCount();
}

// Without a provider, this call and the two after it do nothing.
void CAudioInterfaceBase::beginParamEdit(CAudioParam* param, int group, int element) {
    if (provider_) provider_->beginParamEdit(param, group, element);
}

void CAudioInterfaceBase::endParamEdit(CAudioParam* param, int group, int element) {
    if (provider_) provider_->endParamEdit(param, group, element);
}

void CAudioInterfaceBase::reportStepApplied(CAudioParamUndoData const& step) {
    if (provider_) provider_->stepApplied(step);
}

// --- Senders ---

void CAudioInterfaceBase::sendPlain(int clientId, char const* name) {
    CParamInterfaceMessageWriter m{CString(name)};
    sendMessage(clientId, m);
}

void CAudioInterfaceBase::clearClient() {
    sendPlain(-1, "clear-client");
}

void CAudioInterfaceBase::startViz(int clientId) {
    sendPlain(clientId, "start-viz");
}

void CAudioInterfaceBase::stopViz(int clientId) {
    sendPlain(clientId, "stop-viz");
}

// Without a provider the senders report one internal channel, one group, one input, one output, no
// sidechain and 44100 as the sample rate, so a client gets usable numbers either way.
void CAudioInterfaceBase::updateInternalChannelCount(int clientId) {
    CParamInterfaceMessageWriter m(CString("update-internal-channel-count"));
    m.putInt(provider_ ? provider_->getInternalChannelCount() : 1);
    sendMessage(clientId, m);
}

void CAudioInterfaceBase::updateGroupCount(int clientId) {
    CParamInterfaceMessageWriter m(CString("update-group-count"));
    m.putInt(provider_ ? provider_->getGroupCount() : 1);
    sendMessage(clientId, m);
}

void CAudioInterfaceBase::updateIOChannelCounts(int clientId) {
    CParamInterfaceMessageWriter m(CString("update-io-channel-counts"));
    // The counts are written without names, so their order is part of the message: input, output,
    // sidechain.
    m.putInt(provider_ ? provider_->getInputChannelCount() : 1);
    m.putInt(provider_ ? provider_->getOutputChannelCount() : 1);
    m.putInt(provider_ ? provider_->getSidechainChannelCount() : 0);
    sendMessage(clientId, m);
}

void CAudioInterfaceBase::updateSampleRate(int clientId) {
    // Held from the increment to the send, so two threads cannot pass their messages to
    // sendMessage() in the opposite order of their counter values.
    CSyncKeeper keep(messageSync_);
    ++sampleRateCounter_;
    CParamInterfaceMessageWriter m(CString("update-sample-rate"));
    m.putInt((int)sampleRateCounter_);
    m.putDouble(provider_ ? provider_->getSampleRate() : 44100.0);
    sendMessage(clientId, m);
}

void CAudioInterfaceBase::updateExportSlotNames(int clientId) {
    CParamInterfaceMessageWriter m(CString("export-slot-names"));
    // The collector writes straight into the message. Its error is handed to the writer, as this
    // function returns none, and without a collector the message carries nothing after its name.
    if (vizCollector_) m.check(vizCollector_->requestExportSlotNames(m.stream()));
    sendMessage(clientId, m);
}

// --- Handlers ---

long CAudioInterfaceBase::onListenViz() {
    int slot = 0, id = 0;
    CString name;
    // Slot, name and id must be read in this order. The first failure skips the remaining reads,
    // and nothing has been recorded by then.
    long err = reader_.readInt32(slot);
    if (!err) err = reader_.readString(name);
    if (!err) err = reader_.readInt32(id);
    if (err) return AIB_PASS(err);
    CSyncKeeper keep(historySync_);
    // A repeated id succeeds without any change, so one entry is not attached twice. This comes
    // before the sender test, so a known id returns 0 whoever sends it.
    if (vizListeners_.findNode(id)) return 0;
    if (!isSenderId(id)) return foreignIdError(id);
    auto* l = new CVizListener;
    l->owner = this;
    l->exportSlot = slot;
    l->listenerId = id;
    l->clientId = clientOf(id);
    // Recorded even if there is no collector or it is already detached; the attaching below is
    // then left out.
    vizListeners_[id] = l;
    if (!vizCollector_ || vizDetached_) return 0;
    if (slot == -1) {
        l->viz = vizCollector_->getViz(name);
        vizCollector_->attachViz(l->viz);
    } else {
        // Kept because detaching needs the same pair of slot and name as attaching.
        l->sourceName = name;
        vizCollector_->attachExportViz(slot, name);
    }
    return 0;
}

long CAudioInterfaceBase::onUnlistenViz() {
    int id = 0;
    if (long err = reader_.readInt32(id)) return AIB_PASS(err);
    CSyncKeeper keep(historySync_);
    auto* node = vizListeners_.findNode(id);
    // An unknown id, or one recorded for another client, is ignored and still returns 0. Ownership
    // is not compared when the sender is UnknownClient.
    if (!node || (senderId_ != UnknownClient && node->value->clientId != senderId_)) return 0;
    CVizListener& l = *node->value;
    if (vizCollector_ && !vizDetached_) {
        if (l.exportSlot != -1)
            vizCollector_->detachExportViz(l.exportSlot, l.sourceName);
        else if (l.viz)
            vizCollector_->detachViz(l.viz);
    }
    // Comes last, because l refers to the object held by this entry.
    vizListeners_.erase(id);
    return 0;
}

// Only a failed read is returned as an error. A failure of the collector goes into the writer, and
// the handler still returns 0.
long CAudioInterfaceBase::onRequestVizData() {
    int clientId = 0;
    double time = 0.0;
    long err = reader_.readInt32(clientId);
    if (!err) err = reader_.readDouble(time);
    if (err) return AIB_PASS(err);
    CParamInterfaceMessageWriter m(CString("viz-data"));
    if (vizCollector_) m.check(vizCollector_->requestVizData(m.stream(), time));
    sendMessage(clientId, m);
    return 0;
}

// This handler and the four after it read one client id and leave the rest to the matching update
// function, so a requested answer has the same form as an update sent on other occasions.
long CAudioInterfaceBase::onRequestExportSlotNames() {
    int clientId = 0;
    if (long err = reader_.readInt32(clientId)) return AIB_PASS(err);
    updateExportSlotNames(clientId);
    return 0;
}

long CAudioInterfaceBase::onRequestInternalChannelCount() {
    int clientId = 0;
    if (long err = reader_.readInt32(clientId)) return AIB_PASS(err);
    updateInternalChannelCount(clientId);
    return 0;
}

long CAudioInterfaceBase::onRequestGroupCount() {
    int clientId = 0;
    if (long err = reader_.readInt32(clientId)) return AIB_PASS(err);
    updateGroupCount(clientId);
    return 0;
}

long CAudioInterfaceBase::onRequestIOChannelCounts() {
    int clientId = 0;
    if (long err = reader_.readInt32(clientId)) return AIB_PASS(err);
    updateIOChannelCounts(clientId);
    return 0;
}

long CAudioInterfaceBase::onRequestSampleRate() {
    int clientId = 0;
    if (long err = reader_.readInt32(clientId)) return AIB_PASS(err);
    updateSampleRate(clientId);
    return 0;
}

long CAudioInterfaceBase::onImportChannelLabels() {
    // Reads no arguments; without a provider the event does nothing and still succeeds.
    if (provider_) provider_->importChannelLabels();
    return 0;
}

long registerAudioInterfaceClasses() {
    if (long err = registerParamInterfaceConnectorClasses()) return err;
    // Finding the base class's name already registered ends the call with 0, so the handler tables
    // are not filled a second time.
    if (CObject::Creators.findNode(CString("audio:interface-base"))) return 0;
    // Static because their addresses are passed to registerCreator(), so the tables must outlive
    // this call.
    static CObjectHandlers baseHandlers, clientHandlers;
    CAudioInterfaceBase::registerHandlers(baseHandlers);
    CAudioInterfaceClient::registerHandlers(clientHandlers);
    if (long err = CObject::registerCreator(CString("audio:interface-base"), &CAudioInterfaceBase::create,
                                            &baseHandlers))
        return err;
    if (long err = CObject::registerCreator(CString("audio:interface-client"), &CAudioInterfaceClient::create,
                                            &clientHandlers))
        return err;
    return 0;
}

} // namespace zek
