/*
 * Takes meter records in onData, drops those of another source, group or band, files the rest by
 * channel slot and band, and tells the owner which readings changed. Two activity maps, band to
 * channel and channel to band, are written together and checked against each other, so a reading
 * counts only while both sides are active. Combined channel results go to the level arrays,
 * combined band results to the band arrays, and the owner is called after its reading is stored.
 * The timer and the channel and group lists make readings inactive, and onClear starts over from
 * the initial band count. init must find the owner before records or clears can be handled, and a
 * negative listener id holds back the value callbacks.
 */
#include "CLevelMeterListener.h"

#include <cmath>

#include "CErrorCode.h"
#include "CLevelMeterListenerOwner.h"
#include "CUpdateTimer.h"
#include "ListNames.h"
#include "UIParamNames.h"
#include "VizNames.h"
#include "WindowNames.h"

#define SourcePath "UI/CLevelMeterListener"

namespace zek {

namespace {

// Resizes a list, giving added entries value.
template <class List, class V> void resizeFilled(List& list, int count, V value) {
    // The old count is read before the resize, so existing entries keep their values and only
    // added ones are filled. When the list shrinks the loop does not run.
    const int old = list.getCount();
    list.setItemCount(count);
    for (int i = old; i < count; ++i)
        list[i] = value;
}

} // namespace

// --- Activity map ---

void CLevelMeterListener::CActivityMap::update(int key, int sub) {
    // Indexing creates the key and the pair on first use. The lookups in isAvailable and
    // deactivate use findNode instead, so asking about an unknown key adds nothing.
    CActivityMapItem& item = map_[key][sub];
    item.active = true;
    item.time = CUpdateTimer::getClockSeconds();
}

// The maps mirror each other, so sub here is a key in other. Example: for band 2 and channel 0,
// the pair (2, 0) must be active here and channel 0 must have some active band in other. The inner
// call passes nullptr, which ends the check after one step across.
bool CLevelMeterListener::CActivityMap::isAvailable(int key, CActivityMap const* other, int sub) const {
    auto* entry = map_.findNode(key);
    if (sub >= 0) {
        if (!entry) return false;
        auto* item = entry->value.findNode(sub);
        if (!item || !item->value.active) return false;
        return !other || other->isAvailable(sub, nullptr, -1);
    }
    // Without a sub-key, one active pair whose partner is still available is enough.
    if (!entry) return false;
    for (auto& item : entry->value)
        if (item.value.active && (!other || other->isAvailable(item.key, nullptr, -1))) return true;
    return false;
}

// The comparison is strict: with a timeout of 2, a pair stamped at 10 is still active at 12 and
// expires at 12.5. Expired pairs stay in the map as inactive, so a later call does not report them
// again.
bool CLevelMeterListener::CActivityMap::checkTimeout(double timeout) {
    const double now = CUpdateTimer::getClockSeconds();
    bool expired = false;
    for (auto& entry : map_)
        for (auto& item : entry.value)
            if (item.value.active && now - item.value.time > timeout) {
                item.value.active = false;
                expired = true;
            }
    return expired;
}

// Resets the pairs of this key but leaves the mirrored pairs in the other map active. They stop
// counting all the same, because isAvailable looks back at this map when it is passed as other.
void CLevelMeterListener::CActivityMap::deactivate(int key) {
    auto* entry = map_.findNode(key);
    if (!entry) return;
    for (auto& item : entry->value)
        item.value = CActivityMapItem();
}

// Counts keys, not pairs: a band with three active channels adds one.
int CLevelMeterListener::CActivityMap::getActiveCount(CActivityMap const* other) const {
    int n = 0;
    for (auto& entry : map_)
        if (isAvailable(entry.key, other, -1)) ++n;
    return n;
}

// --- Life ---

CObject* CLevelMeterListener::create() {
    return new CLevelMeterListener;
}

void CLevelMeterListener::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    // The event names must match those used in listenObject and in the groupList_ binding, since
    // they lead from the event to the handler.
    handlers.regEvent(names::EventUpdateTimer, &CLevelMeterListener::_onUpdateTimer);
    handlers.regEvent(names::EventGroupPerChannelListUpdate, &CLevelMeterListener::_onGroupPerChannelListUpdate);
    handlers.regEvent(names::EventAudioChannelsListUpdate, &CLevelMeterListener::_onAudioChannelsListUpdate);
}

// Makes the static function that regEvent needs. It casts the object back, calls the virtual
// method, so a derived class can override it, and adds the object's full name to an error.
#define LML_FORWARD(name)                                                                                   \
    long CLevelMeterListener::_##name(CObject* object) {                                                     \
        auto* self = static_cast<CLevelMeterListener*>(object);                                              \
        if (long err = self->name()) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());            \
        return 0;                                                                                            \
    }
LML_FORWARD(onAudioChannelsListUpdate)
LML_FORWARD(onGroupPerChannelListUpdate)
LML_FORWARD(onUpdateTimer)
#undef LML_FORWARD

double CLevelMeterListener::toDB(double linear) {
    // The added 1e-20 keeps the logarithm finite: 0 gives -400, the same as CLevelDB's default, 1
    // gives 0 and 0.5 about -6.02. The sign of the input is dropped.
    return 20.0 * std::log(std::fabs(linear) + 1e-20) / std::log(10.0);
}

long CLevelMeterListener::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    cptr<CLevelMeterListenerOwner*> owner;
    if (long err = findObjectChecked(owner, CString("^"))) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    owner_ = owner;
    groupSelector_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                                CString(names::AttrGroupSelector));
    emptyValue_ = 0.0;
    isBandCountFixed_ = false;
    isIgnoreAllChannelMeters_ = getBoolAttribute(CString(names::AttrIsIgnoreAllChannelMeters));
    isRawMode_ = getBoolAttribute(CString(names::AttrIsRawMode));
    initBandCount_ = getIntAttribute(CString(names::AttrInitBandCount));
    // The name is both the key for registering at the exchange and the filter in onData, so init
    // fails without one.
    vizName_ = getStringAttribute(CString(names::AttrVizName));
    if (vizName_.isEmpty())
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CLevelMeterListener_init_NoVizName Visual object name is not defined.");
    exchange_.bindRequired(this, CString(names::PathVizExchange), CString::EmptyString, nullptr,
                           CString::EmptyString);
    // Without an exchange the listener simply never receives records.
    if (CVizExchange* exchange = exchange_.get()) exchange->registerVizListener(this, vizName_, -1, -1, -1);

    inactiveTimeout_ = getDoubleAttribute(CString(names::AttrInactiveTimeout));
    // At or below 0.01 no timer is made, and readings then do not expire by age. The negated test
    // also catches a NaN.
    if (!(inactiveTimeout_ > 0.01)) return 0;
    CAttributeMap attrs;
    attrs[CString(names::AttrInterval)] = inactiveTimeout_;
    const CString tag(getStringAttribute(CString(names::AttrIntervalTimerTag)));
    CObject* timer = nullptr;
    if (long err = createChild(timer, tag, CString(names::NameMeterUpdateTimer), true, &attrs, nullptr))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    updateTimer_ = timer;
    // Turns the timer's tick into this object's update event, which ends in onUpdateTimer.
    listenObject(timer->getFullName(), CString(names::EventTick), CString(names::EventUpdateTimer));
    return 0;
}

long CLevelMeterListener::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    groupList_.bind(this, CString(names::PathGroupPerChannelValues), CString(names::EventGroupPerChannelListUpdate),
                    this, CString::EmptyString);
    // Later changes of the list arrive as the same event, so onGroupPerChannelListUpdate handles
    // them.
    groupList_.listen(CString(names::EventValuesChanged), CString(names::EventGroupPerChannelListUpdate));
    return 0;
}

void CLevelMeterListener::performRelease() {
    // Leaves the exchange first, while this object is still whole and vizName_ still names the
    // registration.
    if (CVizExchange* exchange = exchange_.get()) exchange->unregisterVizListener(this, vizName_);
    CObject::performRelease();
}

// --- Owner calls ---

void CLevelMeterListener::setListenerId(int id, CValueList* channelList) {
    // The id and list are stored before onClear, which sizes the channels from the list and
    // reports under the id. A null list keeps the one given earlier.
    listenerId_ = id;
    if (channelList) {
        channelList_ = channelList;
        listenObject(channelList->getFullName(), CString(names::EventValuesChanged),
                     CString(names::EventAudioChannelsListUpdate));
    }
    if (channelList_ || initBandCount_ >= 1) onClear();
}

void CLevelMeterListener::setIsFrozen(bool frozen) {
    if (frozen == isFrozen_) return;
    isFrozen_ = frozen;
    // Records were dropped while frozen, so the old readings are stale. The flag has to be reset
    // before this call, because onClear returns at once while it is set.
    if (!frozen) onClear();
}

int CLevelMeterListener::getListedChannelCount() const {
    return channelList_ ? channelList_->getValues(false).getCount() : 0;
}

bool CLevelMeterListener::getSelectedGroup(int& group) {
    CParamGroupSelector* selector = groupSelector_.get();
    if (!selector) return false;
    group = selector->getGroupIndex();
    return true;
}

void CLevelMeterListener::updateBand(int band) {
    if (band < bandChanged_.getCount()) {
        bandChanged_[band] = true;
        return;
    }
    // Entries between the old end and band are marked changed too: with 2 entries, band 5 gives 6
    // entries, and 2 to 5 are set.
    resizeFilled(bandChanged_, band + 1, true);
}

void CLevelMeterListener::setBandCount(int count, bool isFixed) {
    count = count < 0 ? 0 : count;
    const int old = bandValues_.getCount();
    resizeFilled(bandValues_, count, emptyValue_);
    resizeFilled(bandPeaks_, count, emptyValue_);
    // Bands that come back after a shrink may still have old pairs in the map, which would make
    // them look active with no new record.
    for (int b = old; b < count; ++b)
        bandActivity_.deactivate(b);
    // Keeps the flags as long as the band arrays, which clearBands relies on when it indexes both.
    // Growing goes through updateBand, so added bands start as changed.
    if (count < bandChanged_.getCount())
        bandChanged_.setItemCount(count);
    else if (count > bandChanged_.getCount())
        updateBand(count - 1);
    // clearBands runs after the resize so that it covers the new bands. The next onClear lifts the
    // fixed flag, but the count stays as the initial count.
    if (isFixed) {
        initBandCount_ = count;
        clearBands();
        isBandCountFixed_ = true;
    }
}

void CLevelMeterListener::clearBands() {
    for (int b = 0; b < bandValues_.getCount(); ++b) {
        bandValues_[b] = emptyValue_;
        bandPeaks_[b] = emptyValue_;
        bandChanged_[b] = false;
        bandActivity_.deactivate(b);
    }
    // The channel lists become empty, while the band arrays keep their length. onData grows the
    // lists again as bands arrive.
    for (int c = 0; c < channelPeaks_.getCount(); ++c) {
        channelPeaks_[c].clear();
        channelValues_[c].clear();
    }
}

bool CLevelMeterListener::setChannelCount(int count) {
    count = count < 0 ? 0 : count;
    const int old = peakLevels_.getCount();
    // onData calls this for each accepted record, so an unchanged count must return early without
    // telling the owner.
    if (old == count && valueLevels_.getCount() == count) return false;
    peakLevels_.setItemCount(count);
    valueLevels_.setItemCount(count);
    channelPeaks_.setItemCount(count);
    channelValues_.setItemCount(count);
    const double emptyDB = toDB(emptyValue_);
    if (owner_ && owner_->getIsMultibandDisplay()) {
        // A multiband display shows bands in the level slots.
        for (auto* lists : {&channelPeaks_, &channelValues_}) {
            Levels& levels = lists == &channelPeaks_ ? peakLevels_ : valueLevels_;
            for (int c = 0; c < count; ++c) {
                DoubleList& list = (*lists)[c];
                for (int b = 0; b < list.getCount(); ++b) {
                    if (b < count) levels[b].level = emptyDB;
                    list[b] = 0.0;
                    updateBand(b);
                }
            }
        }
    }
    // Only added slots are set to the empty level; existing channels keep their last reading.
    for (int c = old; c < count; ++c) {
        peakLevels_[c].level = emptyDB;
        valueLevels_[c].level = emptyDB;
    }
    // Comes last so that the owner finds all arrays at the new size.
    if (owner_) owner_->handleChannelCount(listenerId_);
    return true;
}

bool CLevelMeterListener::getChannelValue(int channel, bool isPeak, CLevelDB& level) const {
    // A channel past the count reads as missing, like -1.
    if (channel < 0 || channel >= getChannelCount()) {
        level.level = toDB(emptyValue_);
        return false;
    }
    // A channel in range that is not available also returns false, but level then holds its last
    // stored reading. Callers must check the result before using the level.
    level = isPeak ? peakLevels_[channel] : valueLevels_[channel];
    return isChannelAvailable(channel);
}

CLevelDB CLevelMeterListener::getAverageChannelValue(bool isPeak, int mode) const {
    CLevelDB out;
    // The start values lie at or beyond the ends of the decibel range, so the first available
    // level replaces them or equals them. Levels of -10, -20 and -60 give -30 for mode 0, -10 for
    // mode 1 and -60 for mode -1. The mean is taken over the stored levels themselves, not over
    // power.
    double sum = 0.0, best = mode > 0 ? -400.0 : 400.0;
    int n = 0;
    for (int c = 0; c < getChannelCount(); ++c) {
        CLevelDB level;
        if (!getChannelValue(c, isPeak, level)) continue;
        ++n;
        sum += level.level;
        if (mode > 0 ? level.level > best : level.level < best) best = level.level;
    }
    // With no available channel the result stays at the default of -400.
    if (n > 0) out.level = mode == 0 ? sum / n : best;
    return out;
}

bool CLevelMeterListener::calcCombo(DoubleList const& values, double& result, int mode) const {
    const int n = values.getCount();
    // An empty list must leave here, because the mean and RMS below divide by n.
    if (n == 0) {
        result = emptyValue_;
        return false;
    }
    result = 0.0;
    // For the values 3 and 4 the modes give sum 7, maximum 4, minimum 3, average 3.5 and RMS about
    // 3.54. An unknown mode gives 0 and still returns true.
    switch (mode) {
    case CLevelMeterListenerOwner::ComboSum:
        for (double v : values)
            result += v;
        break;
    case CLevelMeterListenerOwner::ComboMax:
        result = -1e8;
        for (double v : values)
            if (v > result) result = v;
        break;
    case CLevelMeterListenerOwner::ComboMin:
        result = 1e8;
        for (double v : values)
            if (v < result) result = v;
        break;
    case CLevelMeterListenerOwner::ComboAvg:
        for (double v : values)
            result += v;
        result /= n;
        break;
    case CLevelMeterListenerOwner::ComboRms:
        for (double v : values)
            result += v * v;
        result = std::sqrt(result / n);
        break;
    default:
        break;
    }
    return true;
}

bool CLevelMeterListener::calcChannelCombo(int channel, bool isPeak, double& result) const {
    if (channel < 0 || channel >= getChannelCount() || !isChannelAvailable(channel)) {
        result = emptyValue_;
        return false;
    }
    DoubleList const& list = isPeak ? channelPeaks_[channel] : channelValues_[channel];
    // The list may hold filler zeros for bands this channel never had a record for. Taking only
    // available pairs keeps them out, as they would pull down a minimum or an average. The values
    // are still linear here; onData converts the result.
    DoubleList values;
    for (int b = 0; b < list.getCount(); ++b)
        if (bandActivity_.isAvailable(b, &channelActivity_, channel)) values.add(list[b]);
    return calcCombo(values, result, isPeak ? owner_->getPeakMode() : owner_->getValueMode());
}

bool CLevelMeterListener::calcBandCombo(int band, bool isPeak, double& result) const {
    if (!bandActivity_.isAvailable(band, &channelActivity_, -1)) {
        result = emptyValue_;
        return false;
    }
    DoubleList values;
    for (int c = 0; c < getChannelCount(); ++c) {
        DoubleList const& list = isPeak ? channelPeaks_[c] : channelValues_[c];
        // Each channel's list reaches only to its own highest band, so the length is checked
        // before indexing.
        if (channelActivity_.isAvailable(c, &bandActivity_, band) && list.getCount() > band) values.add(list[band]);
    }
    return calcCombo(values, result, isPeak ? owner_->getPeakMode() : owner_->getValueMode());
}

void CLevelMeterListener::exportBandValues(double time, bool isClear) {
    if (isClear) {
        // Band -1 stands for all bands and tells the owner to start over.
        if (listenerId_ >= 0) owner_->handleNewBandValue(listenerId_, -1, time);
        return;
    }
    for (int b = 0; b < bandChanged_.getCount(); ++b) {
        if (!bandChanged_[b]) continue;
        double v = 0.0, p = 0.0;
        // The value is stored before the owner is told, so getBandValue already returns it during
        // the call. If no channel is available for the band, its changed flag stays set and the
        // next export tries again.
        if (calcBandCombo(b, false, v)) {
            if (b < bandValues_.getCount()) bandValues_[b] = v;
            bandChanged_[b] = false;
            if (listenerId_ >= 0) owner_->handleNewBandValue(listenerId_, b, time);
        }
        if (calcBandCombo(b, true, p) && b < bandPeaks_.getCount()) bandPeaks_[b] = p;
    }
}

void CLevelMeterListener::exportOwnerValues() {
    // The callers, onClear and onData, return nothing, so an error is printed and freed here
    // instead of being passed on.
    if (long err = owner_->exportValues()) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
}

// --- Records ---

void CLevelMeterListener::onClear() {
    if (isFrozen_) return;
    isBandCountFixed_ = false;
    // Activity goes first, so when setChannelCount calls the owner no old channel still reads as
    // available.
    bandActivity_.clear();
    channelActivity_.clear();
    if (channelList_) setChannelCount(getListedChannelCount());
    // Resizing comes before clearBands, so the bands that remain are the ones emptied.
    setBandCount(initBandCount_, false);
    clearBands();
    if (listenerId_ < 0) return;
    // In raw mode the owner gets only this reset, with slot -1, and no band or value export.
    if (isRawMode_) {
        owner_->handleNewValueRaw(listenerId_, -1, 0.0, 0.0, 0.0);
        return;
    }
    owner_->handleNewValue(listenerId_, -1, 0.0);
    exportBandValues(-1.0, true);
    exportOwnerValues();
}

void CLevelMeterListener::onData(CString const& name, CAudioVizData* record) {
    if (isFrozen_ || name != vizName_ || !owner_ || record->kind != CAudioVizData::KindMeter) return;
    auto const* meter = static_cast<CAudioVizDataMeter const*>(record);
    int selected = 0;
    if (!getSelectedGroup(selected)) return;
    // A record of another group passes only when the owner shows all channels and this listener
    // does not ignore such records.
    if (meter->group != selected && (isIgnoreAllChannelMeters_ || !owner_->getIsShowAllChannels())) return;
    int band = meter->band;
    const int single = owner_->getAcceptSingleBand();
    // The accepted band is stored as band 0. With 3 accepted, a record of band 3 goes to slot 0
    // and one of band 2 is dropped.
    if (single >= 0) {
        if (band != single) return;
        band = 0;
    }
    // Records for every channel (-1) or of no band have no slot here.
    if (meter->channel < 0 || band < 0) return;

    int slot = meter->channel;
    if (channelList_) {
        // The count is matched to the list first, so an index found in the same list is valid for
        // the channel arrays.
        setChannelCount(getListedChannelCount());
        CString token;
        // The list names a channel by one character, its number plus 67. Channel 2 becomes code
        // 69, "E", and if "E" is the list's first entry the slot is 0. Unlisted channels are
        // dropped.
        token.setLengthInitASCII(1)[0] = (unsigned char)(meter->channel + 67);
        slot = channelList_->getValues(false).find(token);
        if (slot < 0) return;
    } else {
        // Without a list the channel number is the slot and the count only grows here: channel 5
        // with 2 channels gives 6.
        setChannelCount(getChannelCount() > meter->channel ? getChannelCount() : meter->channel + 1);
    }

    // Raw records pass straight to the owner; nothing is stored or combined, and no activity is
    // noted.
    if (isRawMode_) {
        if (listenerId_ >= 0) owner_->handleNewValueRaw(listenerId_, slot, meter->time, meter->value, meter->peak);
        return;
    }
    // These references are taken after setChannelCount, which resizes the arrays that hold the
    // lists.
    DoubleList& peaks = channelPeaks_[slot];
    DoubleList& values = channelValues_[slot];
    if (peaks.getCount() < band + 1) resizeFilled(peaks, band + 1, 0.0);
    if (values.getCount() < band + 1) resizeFilled(values, band + 1, 0.0);
    if (band >= getBandCount()) {
        if (isBandCountFixed_) return;
        // Must run before the activity update below, because setBandCount deactivates the bands it
        // adds and would wipe this record's entry.
        setBandCount(band + 1, false);
    }
    peaks[band] = meter->peak;
    values[band] = meter->value;
    updateBand(band);
    // Both maps are updated with swapped keys. With only one written, the cross-check would treat
    // the reading as missing.
    bandActivity_.update(band, slot);
    channelActivity_.update(slot, band);

    double peak = 0.0, value = 0.0;
    if (calcChannelCombo(slot, true, peak) && calcChannelCombo(slot, false, value)) {
        // The bands are combined as linear values first and turned into decibels once at the end,
        // unless the owner wants raw data.
        const bool raw = owner_->getIsRawData();
        peakLevels_[slot].level = raw ? peak : toDB(peak);
        valueLevels_[slot].level = raw ? value : toDB(value);
        if (listenerId_ >= 0) owner_->handleNewValue(listenerId_, slot, meter->time);
    }
    if (listenerId_ >= 0) {
        exportBandValues(meter->time, false);
        exportOwnerValues();
    }
}

// --- Events ---

long CLevelMeterListener::onAudioChannelsListUpdate() {
    // A changed list can give a slot to another channel, so old readings cannot be kept. onClear
    // also reads the new count.
    onClear();
    return 0;
}

long CLevelMeterListener::onGroupPerChannelListUpdate() {
    CValueList* list = groupList_.get();
    if (!list) return 0;
    CStringList const& strings = list->getValues(false);
    groupPerChannel_.clear();
    for (CString const& s : strings) {
        bool ok = false;
        const int g = s.getInt(-1, &ok);
        // An unreadable entry becomes -1 instead of being skipped, so that the position still
        // equals the channel.
        groupPerChannel_.add(ok ? g : -1);
    }
    if (!owner_) return 0;
    // Called once groupPerChannel_ is complete, so the owner can read the new assignment.
    owner_->handleGroupPerChannelUpdate();
    if (!isIgnoreAllChannelMeters_ && owner_->getIsShowAllChannels()) return 0;
    int selected = 0;
    if (!getSelectedGroup(selected)) return 0;
    bool any = false;
    for (int c = 0; c < groupPerChannel_.getCount(); ++c)
        if (groupPerChannel_[c] != selected) {
            // With group 1 selected and the list 1, 2, 1, only channel 1 is made inactive. Its
            // band pairs stay but no longer count in the combinations.
            channelActivity_.deactivate(c);
            any = true;
        }
    if (any && listenerId_ >= 0) owner_->handleNewBandValue(listenerId_, -1, 0.0);
    return 0;
}

long CLevelMeterListener::onUpdateTimer() {
    if (inactiveTimeout_ < 0.01) return 0;
    CVizExchange* exchange = exchange_.get();
    // While the exchange is inactive nothing expires, so the last readings stay.
    if (!exchange || !exchange->isActive()) return 0;
    // checkTimeout has to come first, as it does the expiring. The count then runs only if a pair
    // has just expired, so the reset is sent when the last band goes silent and not on every tick.
    if (bandActivity_.checkTimeout(inactiveTimeout_) && bandActivity_.getActiveCount(&channelActivity_) == 0) {
        exportBandValues(-1.0, true);
        if (listenerId_ >= 0)
            if (long err = owner_->exportValues()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    // When the last channel has gone silent too, everything is cleared, including channel and band
    // counts where a list or an initial count sets them.
    if (channelActivity_.checkTimeout(inactiveTimeout_) && channelActivity_.getActiveCount(&bandActivity_) == 0)
        onClear();
    return 0;
}

} // namespace zek
