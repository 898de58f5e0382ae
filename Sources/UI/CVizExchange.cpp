/*
 * Carries visualisation records from the audio interface client to the displays and notices when a
 * display has gone quiet. Setting the frame rate creates the timer; each tick ages the
 * registrations and asks the client for data. The reply enters through onVizData, which spreads
 * what is due and holds the rest, keyed by time, until a later reply reaches it. The idle counters
 * link the two paths: ticks raise them, delivered records reset them. Displays are called from
 * inside loops over the listener maps, so changing registrations in onData or onClear alters the
 * map being walked.
 */
#include "CVizExchange.h"

#include <cmath>

#include "CErrorCode.h"
#include "UIParamNames.h"
#include "VizNames.h"
#include "WindowNames.h"

#define SourcePath "UI/CVizExchange"

namespace zek {

CObject* CVizExchange::create() {
    return new CVizExchange;
}

void CVizExchange::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrFPS, &CVizExchange::_attrFPS);
    handlers.regEvent(names::EventOnTimer, &CVizExchange::_onTimer);
}

long CVizExchange::_attrFPS(CObject* object, CAttribute& value) {
    auto* self = static_cast<CVizExchange*>(object);
    if (long err = self->attrFPS(value)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CVizExchange::_onTimer(CObject* object) {
    auto* self = static_cast<CVizExchange*>(object);
    if (long err = self->onTimer()) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CVizExchange::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    interfaceClient_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                                  CString(names::AttrInterfaceClient));
    isActive_ = true;
    CAudioInterfaceClient* client = nullptr;
    if (long err = interfaceClient_.getChecked(client)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Set before the request below, so that the slot names have a receiver when they come back
    // through onExportSlotNames.
    client->setVizProcessor(this);
    client->requestExportSlotNames();
    return 0;
}

void CVizExchange::releaseListeners() {
    if (CAudioInterfaceClient* client = interfaceClient_.get()) {
        // Another processor may have taken the place since init; only our own entry is withdrawn.
        if (client->getVizProcessor() == this) client->setVizProcessor(nullptr);
        for (auto& entry : listeners_)
            for (auto& reg : entry.value)
                client->unlistenViz(reg.value.id);
    }
    CObject::releaseListeners();
}

long CVizExchange::attrFPS(CAttribute& value) {
    frameRate_ = value.getDouble(0.0);
    double timeout = getDoubleAttribute(CString(names::AttrInactiveTimeout));
    // Zero, negative and tiny timeouts become half a second. At 25 frames per second that is 12.5
    // ticks, rounded up to a limit of 13.
    if (timeout < 0.01) timeout = 0.5;
    // 0.6 * 40 is 24.000000000000004 in doubles: round up only what is more than noise.
    inactiveTickLimit_ = (int)std::ceil(timeout * frameRate_ - 1e-9);
    // Only the first rate creates the timer; later ones are passed on to the existing one, so its
    // event is listened to once.
    if (timer_) {
        if (long err = timer_->setAttribute(CString(names::AttrFPS), frameRate_, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    if (long err = createTimer()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CVizExchange::createTimer() {
    CAttributeMap attrs;
    attrs[CString(names::AttrFPS)] = frameRate_;
    CObject* timer = nullptr;
    if (long err = createChild(timer, getStringAttribute(CString(names::AttrTimerTag)),
                               CString(names::NameVizTimer), false, &attrs, nullptr)) {
        // A half-made timer would never tick and would block the next attempt.
        if (timer) timer->release();
        return err;
    }
    timer_ = timer;
    listenObject(timer->getFullName(), CString(names::EventTick), CString(names::EventOnTimer));
    return 0;
}

long CVizExchange::onTimer() {
    // The counter stops at the limit and the clear follows one tick later: with a limit of 13 and
    // no data, ticks 1 to 13 count and the 14th calls onClear. The cleared flag keeps it to one
    // call per silence, and since it starts out true, a display that has never had data is not
    // cleared here.
    if (isActive_)
        for (auto& entry : listeners_)
            for (auto& reg : entry.value) {
                CListener& l = reg.value;
                if (l.idleTicks != inactiveTickLimit_) {
                    ++l.idleTicks;
                } else if (!l.cleared) {
                    l.cleared = true;
                    reg.key->onClear();
                }
            }
    // Requested whether or not the exchange is active: isActive_ gates only the idle clearing
    // above.
    if (CAudioInterfaceClient* client = interfaceClient_.get()) client->requestVizData(frameRate_);
    return 0;
}

void CVizExchange::startViz() {
    isActive_ = true;
}

void CVizExchange::stopViz() {
    isActive_ = false;
}

void CVizExchange::clearViz() {
    // Held records go first, or a later reply would still show data from before the clear. Marking
    // the displays as cleared stops onTimer from clearing them a second time.
    held_.clear();
    for (auto& entry : listeners_)
        for (auto& reg : entry.value) {
            reg.value.cleared = true;
            reg.key->onClear();
        }
}

void CVizExchange::releaseDue(double time) {
    // The map is ordered by time, so the loop can stop at the first record that is still in the
    // future.
    while (!held_.isEmpty() && held_.begin()->key <= time) {
        auto first = held_.begin();
        HeldItems& items = first->value;
        for (int i = 0; i < items.getCount(); ++i)
            spreadVizData(items[i].name, items[i].record);
        // Erased only after the loop, because items refers into this node, which also owns the
        // records being lent out.
        held_.erase(first);
    }
}

long CVizExchange::onVizData(CInputStream& in) {
    double replyTime = 0.0;
    if (long err = in.readDouble(replyTime)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Older held records go out before any record of this reply is read, so displays get them
    // first.
    releaseDue(replyTime);
    for (;;) {
        int count = 0;
        if (long err = in.readInt32(count)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        // The reply is a run of groups, each a count, a source name and that many records; a count
        // of 0 ends it.
        if (count == 0) return 0;
        CString name;
        if (long err = in.readString(name)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        for (unsigned i = 0; i < (unsigned)count; ++i) {
            CPtrKeeper<CAudioVizData*> record;
            if (long err = CAudioVizData::createAndLoad(in, record))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            if (!record) continue;
            // With a reply time of 10.0, a record at 9.98 is spread now, while one at 10.02 waits
            // for a reply whose time is at least 10.02.
            if (record->time <= replyTime) {
                spreadVizData(name, record);
                continue;
            }
            // Several records can share one time, so each key holds a list, which releaseDue
            // spreads in order of arrival.
            CHoldDataItem& item = held_[record->time].add();
            item.name = name;
            item.record = record.take();
        }
    }
}

long CVizExchange::onExportSlotNames(CInputStream& in) {
    int count = 0;
    if (long err = in.readInt32(count)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The table is replaced as a whole, so slots missing from the new list lose their names. The
    // event goes out only after every entry was read.
    exportSlotNames_.clear();
    for (unsigned i = 0; i < (unsigned)count; ++i) {
        int slot = 0;
        CString name;
        if (long err = in.readInt32(slot)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (long err = in.readString(name)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        exportSlotNames_[slot] = name;
    }
    if (long err = sendEvent(CString(names::EventExportSlotNamesChanged), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

void CVizExchange::spreadVizData(CString const& name, CPtrKeeper<CAudioVizData*>& record) {
    auto* entry = listeners_.findNode(name);
    if (!entry || !record) return;
    CAudioVizData* r = record.get();
    for (auto& reg : entry->value) {
        CListener& l = reg.value;
        // The slot must match exactly, as -1 is a real value here and not a wildcard. The group
        // filter applies only to records without a slot: a display on slot 3 and group 2 also gets
        // slot 3 records of group 5. For the channel, -1 on either side matches.
        const bool slotOk = r->slot == l.slot;
        const bool groupOk = l.group == -1 || l.group == r->group || r->slot >= 0;
        const bool channelOk = l.channel == -1 || l.channel == r->channel || r->channel == -1;
        if (!slotOk || !groupOk || !channelOk) continue;
        l.idleTicks = 0;
        l.cleared = false;
        reg.key->onData(name, r);
    }
}

void CVizExchange::registerVizListener(CVizListener* listener, CString const& name, int slot, int group,
                                       int channel) {
    ListenerMap& entry = listeners_[name];
    // A second registration changes nothing: the first filters and listening id stay. To change
    // filters, unregister first.
    if (entry.findNode(listener)) return;
    CAudioInterfaceClient* client = interfaceClient_.get();
    CListener& l = entry[listener];
    l.id = client ? client->listenViz(slot, name) : -1;
    l.slot = slot;
    l.group = group;
    l.channel = channel;
}

void CVizExchange::unregisterVizListener(CVizListener* listener, CString const& name) {
    auto* entry = listeners_.findNode(name);
    if (!entry) return;
    auto* reg = entry->value.findNode(listener);
    if (!reg) return;
    // The id is stored in the registration, so the client must be told before the entry is erased.
    if (CAudioInterfaceClient* client = interfaceClient_.get()) client->unlistenViz(reg->value.id);
    entry->value.erase(listener);
    if (entry->value.isEmpty()) listeners_.erase(name);
}

CString CVizExchange::getExportSlotName(int slot) const {
    auto* node = exportSlotNames_.findNode(slot);
    return node ? node->value : CString();
}

int CVizExchange::getHeldCount() const {
    int n = 0;
    for (auto& entry : held_)
        n += entry.value.getCount();
    return n;
}

CVizExchange::CListener const* CVizExchange::findListener(CVizListener* listener, CString const& name) const {
    auto* entry = listeners_.findNode(name);
    auto* reg = entry ? entry->value.findNode(listener) : nullptr;
    return reg ? &reg->value : nullptr;
}

} // namespace zek
