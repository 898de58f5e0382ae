/*
 * Keeps the level records of one curve's channels, turns them into a polyline when needed and
 * draws it. Live records arrive through onData, which copies them into the builder; the timer,
 * clears and group changes switch channels off again. Events, parameters and attributes that
 * affect the shape do no building themselves: they set needsRebuild_ and ask for a redraw, and
 * prepareDraw then builds once for however many changes came in. draw reads the finished points.
 * While frozen, incoming records are dropped and a clear is remembered until the plot is released.
 * A static plot ignores the live paths.
 */
#include "CSpectrum.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CErrorCode.h"
#include "CHandlerForward.h"
#include "CParamInterfaceConnector.h"
#include "CTextWrapper.h"
#include "CUIParam.h"
#include "CViewColors.h"
#include "Resources/CColorSwatch.h"
#include "SpectrumNames.h"

#define SourcePath "UI/Controls/CSpectrum"

namespace zek {

namespace {

// Below this width or height updateArea requests no rebuild.
constexpr double MinArea = 1e-05;
// Shared by init and onUpdateTimer: a timeout up to this value creates no timer, so channels then
// stay until a clear.
constexpr double MinTimeout = 0.01;

} // namespace

CObject* CSpectrum::create() {
    return new CSpectrum;
}

// The handler names for lists, ranges, group change and timer are the ones init and initChilds
// pass to listen, so a name has to change in both places together.
void CSpectrum::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr(CString(names::AttrColorIndex), &CSpectrum::_attrColorIndex);
    handlers.regAttr(CString(names::AttrGainShift), &CSpectrum::_attrGainShift);
    handlers.regEvent(CString(names::HandlerAudioChannelListUpdate), &CSpectrum::_onAudioChannelListUpdate);
    handlers.regEvent(CString(names::HandlerAudioChannelNamesUpdate), &CSpectrum::_onAudioChannelNamesUpdate);
    handlers.regEvent(CString(names::HandlerAudioGroupNameUpdate), &CSpectrum::_onAudioGroupNameUpdate);
    handlers.regEvent(CString(names::EventFreeze), &CSpectrum::_onFreeze);
    handlers.regEvent(CString(names::EventGroupChange), &CSpectrum::_onGroupChange);
    handlers.regEvent(CString(names::HandlerMinMaxUpdate), &CSpectrum::_onMinMaxUpdate);
    handlers.regEvent(CString(names::HandlerMinMaxFreqUpdate), &CSpectrum::_onMinMaxFreqUpdate);
    handlers.regEvent(CString(names::NameUpdateTimer), &CSpectrum::_onUpdateTimer);
}

long CSpectrum::_attrColorIndex(CObject* object, CAttribute& value) {
    return ZEK_FORWARD(static_cast<CSpectrum*>(object)->attrColorIndex(value), SourcePath);
}
long CSpectrum::_attrGainShift(CObject* object, CAttribute& value) {
    return ZEK_FORWARD(static_cast<CSpectrum*>(object)->attrGainShift(value), SourcePath);
}
long CSpectrum::_onFreeze(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CSpectrum*>(object)->onFreeze(args), SourcePath);
}
// Defines the static entry for an event without arguments: SPECTRUM_EVENT(onGroupChange) yields
// _onGroupChange, which calls the virtual onGroupChange on the object. The attribute handlers and
// onFreeze take an argument and are therefore written out above.
#define SPECTRUM_EVENT(name)                                                                                 \
    long CSpectrum::_##name(CObject* object) {                                                               \
        return ZEK_FORWARD(static_cast<CSpectrum*>(object)->name(), SourcePath);                             \
    }
SPECTRUM_EVENT(onAudioChannelListUpdate)
SPECTRUM_EVENT(onAudioChannelNamesUpdate)
SPECTRUM_EVENT(onAudioGroupNameUpdate)
SPECTRUM_EVENT(onGroupChange)
SPECTRUM_EVENT(onMinMaxUpdate)
SPECTRUM_EVENT(onMinMaxFreqUpdate)
SPECTRUM_EVENT(onUpdateTimer)
#undef SPECTRUM_EVENT

// --- Life cycle ---

long CSpectrum::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isClearPending_ = isFilled_ = isFrozen_ = false;
    // Read before the name checks below, since whether a source name is required or forbidden
    // depends on it.
    isStatic_ = getBoolAttribute(CString(names::AttrIsStatic));
    isStaticFilled_ = false;
    isAreaChanged_ = needsRebuild_ = true;
    colorSwatch_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                              CString(names::AttrColorSwatch));
    groupSelector_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                                CString(names::AttrGroupSelector));
    groupSelector_.listen(CString(names::EventGroupChange), CString(names::EventGroupChange));
    vizName_ = getStringAttribute(CString(names::AttrVizName));
    // A live plot would have nothing to match records against without a name; a static one must
    // not have a name, because it never registers with the exchange. Both cases end init with an
    // error.
    if (!isStatic_ && vizName_.isEmpty())
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CSpectrum_init_NoVizName Visual object name is not defined.");
    if (isStatic_ && !vizName_.isEmpty())
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CSpectrum_init_StaticVizName Visual object name is defined for static spectrum.");
    exportSlot_ = getIntAttribute(CString(names::AttrExportSlot));
    exportGroup_ = getIntAttribute(CString(names::AttrExportGroup));

    if (!isStatic_) {
        vizExchange_.bindRequired(this, CString(names::PathVizExchange), CString::EmptyString, nullptr,
                                  CString::EmptyString);
        if (CVizExchange* exchange = vizExchange_.get())
            exchange->registerVizListener(this, vizName_, exportSlot_, exportGroup_, -1);
        // The timeout serves twice: as the timer's interval here and as the greatest age of a
        // channel in onUpdateTimer. A silent channel therefore goes off at the first tick that
        // finds it too old, not exactly at the timeout.
        inactiveTimeout_ = getDoubleAttribute(CString(names::AttrInactiveTimeout));
        if (inactiveTimeout_ > MinTimeout) {
            CAttributeMap attrs;
            attrs[CString(names::AttrInterval)] = inactiveTimeout_;
            if (long err = createChild(updateTimer_, getStringAttribute(CString(names::AttrIntervalTimerTag)),
                                       CString(names::NameUpdateTimer), false, &attrs, nullptr))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            // NameUpdateTimer is both the child's name and the name of the handler registered for
            // its tick.
            listenObject(updateTimer_->getFullName(), CString(names::EventTick), CString(names::NameUpdateTimer));
        }
    }
    const CString groupSelectorBase = getStringAttribute(CString(names::AttrGroupSelectorBase));
    // Optional parameter children. One whose bridge attribute is empty is not created, its pointer
    // stays null unless registerParam receives such a parameter otherwise, and the builder keeps
    // its own setting. The slope's tag can be configured, the smoothing's is fixed.
    struct ParamChild {
        char const* bridgeAttr;
        CString tag;
        char const* name;
    } const params[] = {
        {names::AttrSlopeBridge, getStringAttribute(CString(names::AttrUIParamTag)), names::NameUIParamSlope},
        {names::AttrSmoothingBridge, CString(names::TagUIParam), names::NameUIParamSmoothing},
    };
    for (ParamChild const& p : params) {
        const CString bridge = getStringAttribute(CString(p.bridgeAttr));
        if (bridge.isEmpty()) continue;
        CAttributeMap attrs;
        attrs[CString(names::AttrBridge)].assignOptimal(bridge);
        attrs[CString(names::AttrGroupSelector)].assignOptimal(groupSelectorBase);
        cptr<CObject*> child;
        if (long err = createChild(child, p.tag, CString(p.name), false, &attrs, nullptr))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return 0;
}

// Binds the lists and ranges, then calls the list handlers by hand, because listening reports
// later changes but not the values already there. The closing updateGraph gives the builder a
// first state; needsRebuild_ stays set, so the first prepareDraw builds again with the area known
// by then.
long CSpectrum::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    setPlotColor(getIntAttribute(CString(names::AttrColorIndex)));
    struct ListRef {
        CTarget<CValueList*>* target;
        char const* path;
        char const* handler;
    } const lists[] = {
        {&channelList_, names::PathAudioChannelList, names::HandlerAudioChannelListUpdate},
        {&channelNamesList_, names::PathAudioChannelNames, names::HandlerAudioChannelNamesUpdate},
        {&groupNameList_, names::PathAudioGroupName, names::HandlerAudioGroupNameUpdate},
    };
    for (ListRef const& l : lists) {
        l.target->bindRequired(this, CString(l.path), CString::EmptyString, nullptr, CString::EmptyString);
        l.target->listen(CString(names::EventValuesChanged), CString(l.handler));
    }
    levelRange_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, CString(names::AttrMinMax));
    // Both ranges send the same event, so each is given its own handler name.
    levelRange_.listen(CString(names::EventMinMaxUpdate), CString(names::HandlerMinMaxUpdate));
    freqRange_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                            CString(names::AttrMinMaxFreq));
    freqRange_.listen(CString(names::EventMinMaxUpdate), CString(names::HandlerMinMaxFreqUpdate));
    if (long err = onAudioChannelListUpdate()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = onAudioChannelNamesUpdate()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = onAudioGroupNameUpdate()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    onClear();
    updateGraph();
    return 0;
}

// Resets the freeze button if one was ever seen and leaves the exchange, so that it holds no
// pointer to this listener. Both happen before the base class releases the view. An error from the
// button is logged, not returned, as release cannot fail.
void CSpectrum::performRelease() {
    if (freezeButton_) logParamInterfaceError(freezeButton_->setAttribute(CString(names::AttrIsActive), 0, true));
    if (CVizExchange* exchange = vizExchange_.get()) exchange->unregisterVizListener(this, vizName_);
    CView::performRelease();
}

// plotColor_ is borrowed from the view's colours and becomes null when the swatch or the colours
// are not available.
void CSpectrum::setPlotColor(int index) {
    CColorSwatch* swatch = colorSwatch_.get();
    CViewColors* colors = getViewColors();
    plotColor_ = swatch && colors ? colors->findColor(swatch->getColor(index)) : nullptr;
}

// Needed whenever the points change. A change of colour or fill leaves the points valid and calls
// redrawAll alone.
void CSpectrum::markRebuild() {
    needsRebuild_ = true;
    redrawAll();
}

// --- UI parameters and attributes ---

void CSpectrum::registerParam(CUIParam* param) {
    const CString name = param->getName();
    if (name == names::NameUIParamFilledDisplay)
        filledDisplayParam_ = param;
    else if (name == names::NameUIParamStaticFilledDisplay)
        staticFilledDisplayParam_ = param;
    else if (name == names::NameUIParamSlope)
        slopeParam_ = param;
    else if (name == names::NameUIParamSmoothing)
        smoothingParam_ = param;
}

// The parameter is recognised by the pointer that registerParam stored, so one not registered
// under a known name has no effect. The value is read afresh, which is why the reported range of
// elements is ignored. Unchanged values are filtered out to avoid needless rebuilds.
long CSpectrum::updateParamState(CUIParam* param, int, int) {
    if (!param) return 0;
    const double value = double(param->getRealValue(0, -1));
    if (param == filledDisplayParam_) {
        // Switches are stored as real values: above 0.5 counts as on, exactly 0.5 as off.
        const bool filled = value > 0.5;
        if (filled != isFilled_) isFilled_ = filled, redrawAll();
    } else if (param == staticFilledDisplayParam_ && isStatic_) {
        const bool filled = value > 0.5;
        if (filled != isStaticFilled_) isStaticFilled_ = filled, redrawAll();
    } else if (param == slopeParam_) {
        if (std::fabs(value - builder_.slope) > DBL_EPSILON) {
            builder_.setSlope(value);
            markRebuild();
        }
    } else if (param == smoothingParam_) {
        // The parameter is continuous but the builder takes whole steps, so 2.4 and 1.8 both give
        // 2 and moving between them rebuilds nothing.
        const int smoothing = (int)std::lround(value);
        if (smoothing != builder_.smoothing) {
            builder_.smoothing = smoothing;
            markRebuild();
        }
    }
    return 0;
}

long CSpectrum::attrColorIndex(CAttribute& value) {
    setPlotColor(value.getInt());
    redrawAll();
    return 0;
}

long CSpectrum::attrGainShift(CAttribute& value) {
    builder_.levelOffset = value.getDouble();
    markRebuild();
    return 0;
}

// The new limits need no copying here: initSpecBuilder reads both ranges again at the next build.
long CSpectrum::onMinMaxUpdate() {
    markRebuild();
    return 0;
}

long CSpectrum::onMinMaxFreqUpdate() {
    markRebuild();
    return 0;
}

// --- Value lists ---

int CSpectrum::ownChannelCount() {
    CValueList* list = channelList_.get();
    return list ? list->getValues(false).getCount() : 0;
}

// The clear also fits the channel count to the new list when the plot follows its own instance.
long CSpectrum::onAudioChannelListUpdate() {
    onClear();
    return 0;
}

// The names as written, for the spectrum's file: a list of routing labels carries them escaped.
CStringList CSpectrum::storedNames(CValueList* list) {
    // list must not be null; both callers test it first.
    CStringList names = list->getValues(false);
    if (!list->getIsPlainText())
        for (CString& name : names)
            name = CTextWrapper::unescapeMarkup(name);
    return names;
}

long CSpectrum::onAudioChannelNamesUpdate() {
    if (isStatic_) return 0;
    if (CValueList* list = channelNamesList_.get()) channelNamesText_.join(storedNames(list), ',');
    return 0;
}

long CSpectrum::onAudioGroupNameUpdate() {
    if (isStatic_) return 0;
    CValueList* list = groupNameList_.get();
    // An empty list keeps the last known group name.
    if (list && !list->getValues(false).isEmpty()) groupNameText_ = storedNames(list)[0];
    return 0;
}

// --- Live data ---

void CSpectrum::setChannelCount(int n) {
    // Keeps channelTimes_, channelEnabled and spectra at one length, as other methods use one
    // index for all three. Channels that remain keep their data; new ones start switched off with
    // time 0. Growing from 2 to 5 adds channels 2, 3 and 4, while shrinking from 5 to 2 drops
    // those from the end and skips the last loop.
    if (n < 0) n = 0;
    const int old = builder_.channelEnabled.getCount();
    if (n == old) return;
    while (channelTimes_.getCount() > n)
        channelTimes_.erase(channelTimes_.getCount() - 1);
    while (builder_.channelEnabled.getCount() > n)
        builder_.channelEnabled.erase(builder_.channelEnabled.getCount() - 1);
    while (builder_.spectra.getCount() > n)
        builder_.spectra.erase(builder_.spectra.getCount() - 1);
    while (builder_.spectra.getCount() < n)
        builder_.spectra.add();
    for (int i = old; i < n; ++i) {
        builder_.channelEnabled.add(false);
        channelTimes_.add(0.0);
    }
}

void CSpectrum::onData(CString const& name, CAudioVizData* data) {
    // The kind must be tested before the cast below, which does no check of its own.
    if (isStatic_ || isFrozen_ || !data || name != vizName_ || data->kind != CAudioVizData::KindSpectrum) return;
    auto const* record = static_cast<CAudioVizDataSpectrum const*>(data);
    // Channel numbers and indexes of other instances are bounded before they size anything.
    if (record->band < 0 || record->band >= MaxExportChannels) return;
    int count = 0;
    // With slot -1 the selected group of the own instance is followed and the channel list fixes
    // the count. With a slot of 0 or more no list is at hand, so the count grows with the channels
    // seen: channel 5 arriving at 2 channels makes it 6. Other negative slots take no data.
    if (exportSlot_ == -1) {
        CParamGroupSelector* selector = groupSelector_.get();
        if (!selector || record->group != selector->getGroupIndex()) return;
        count = ownChannelCount();
        setChannelCount(count);
    } else if (exportSlot_ >= 0) {
        if (record->slot != exportSlot_ || record->channel < 0 || record->channel >= MaxExportChannels) return;
        count = builder_.spectra.getCount();
        if (record->channel >= count) {
            setChannelCount(record->channel + 1);
            count = builder_.spectra.getCount();
        }
    } else {
        return;
    }
    if (count < 1) return;
    int slot = -1;
    if (exportSlot_ == -1) {
        CString token;
        // The channel list holds one-character tokens counted from code 67, so channel 0 looks for
        // "C" and channel 2 for "E". The position found is the index in the builder, which may
        // differ from the channel number: in a list "E", "C", channel 2 goes to index 0. The list
        // pointer cannot be null here, because without a list the count is 0 and the method has
        // returned.
        token.setLengthInitASCII(1)[0] = (unsigned char)(record->channel + 67);
        slot = channelList_.get()->getValues(false).find(token);
    } else {
        slot = record->channel;
    }
    // Drops a channel that is not in the list.
    if (slot < 0 || slot >= count) return;

    const double now = getTime();
    // Grows up to the record's band: band 3 with one entry present adds entries 1 to 3.
    while (indexTimes_.getCount() <= record->band)
        indexTimes_.add(now);
    indexTimes_[record->band] = now;
    // Restarts the channel's age for onUpdateTimer.
    channelTimes_[slot] = now;
    CAudioVizDataSpectrum& target = builder_.spectra[slot];
    target.channel = record->channel;
    target.group = record->group;
    target.band = record->band;
    target.time = record->time;
    target.slot = record->slot;
    // Sizes the target before the loop writes to it. The levels are copied one by one, so the plot
    // does not depend on the sender's record after the call.
    target.setLevelCount(record->getLevelCount());
    for (int i = 0; i < record->getLevelCount(); ++i)
        target.levels.data[i] = record->levels.data[i];
    target.sampleRate = record->sampleRate;
    target.fftSize = record->fftSize;
    target.mode = record->mode;
    target.duration = record->duration;
    builder_.channelEnabled[slot] = true;
    markRebuild();
}

// Switches the channels off but keeps their records. A frozen plot must go on showing its curve,
// so there the clear is only noted and setIsFrozen carries it out later.
void CSpectrum::onClear() {
    if (isStatic_) return;
    if (isFrozen_) {
        isClearPending_ = true;
        return;
    }
    // For an exported slot the count stays as the records have made it.
    setChannelCount(exportSlot_ == -1 ? ownChannelCount() : builder_.channelEnabled.getCount());
    for (bool& enabled : builder_.channelEnabled)
        enabled = false;
    markRebuild();
}

// Switches off channels without a record for longer than the timeout. With a timeout of 2, a
// record at 0.5 survives the tick at 2 (limit 0) and goes at the tick at 4 (limit 2). Nothing
// expires while frozen or while the exchange is inactive, so the last curve stays visible then.
long CSpectrum::onUpdateTimer() {
    if (isStatic_ || isFrozen_ || inactiveTimeout_ < MinTimeout) return 0;
    CVizExchange* exchange = vizExchange_.get();
    if (!exchange || !exchange->isActive()) return 0;
    const double limit = getTime() - inactiveTimeout_;
    bool changed = false, anyActive = false;
    for (int i = 0; i < builder_.channelEnabled.getCount(); ++i) {
        if (!builder_.channelEnabled[i]) continue;
        if (channelTimes_[i] < limit) {
            builder_.channelEnabled[i] = false;
            changed = true;
        } else {
            anyActive = true;
        }
    }
    if (!changed) return 0;
    // Once the last channel has gone, the full clear also brings the channel count up to date.
    if (anyActive)
        markRebuild();
    else
        onClear();
    return 0;
}

// --- Freezing ---

void CSpectrum::setIsFrozen(bool frozen) {
    // The state must change before the call to onClear, which would otherwise just set the pending
    // flag again.
    isFrozen_ = frozen;
    if (!isFrozen_ && isClearPending_) {
        isClearPending_ = false;
        onClear();
    }
}

long CSpectrum::onFreeze(CAttributeMap& args) {
    auto source = args.find(CString(names::ArgSource));
    cptr<CObject*> button;
    if (long err = findObjectChecked(button, source != args.end() ? source->value.getString() : CString::EmptyString))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Remembered so that a group change or the release can reset this button.
    freezeButton_ = button;
    auto state = args.find(CString(names::ArgState));
    setIsFrozen(!(state != args.end() && state->value.getBool()));
    return 0;
}

long CSpectrum::onGroupChange() {
    if (freezeButton_)
        if (long err = freezeButton_->setAttribute(CString(names::AttrIsActive), 0, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Comes before onClear so that the clear takes effect at once: the frozen curve belongs to the
    // group that was left.
    isFrozen_ = false;
    onClear();
    return 0;
}

// --- Queries ---

CAudioVizDataSpectrum const* CSpectrum::getStaticSpectrumData() const {
    // Points into the builder, so use it before the records change.
    return isStatic_ && builder_.spectra.getCount() > 0 ? &builder_.spectra[0] : nullptr;
}

// Needs a channel still switched on as well as a sum, since a sum built earlier may outlast its
// channels.
bool CSpectrum::isSpectrumSumAvailable() const {
    bool anyActive = false;
    for (bool enabled : builder_.channelEnabled)
        anyActive |= enabled;
    return anyActive && builder_.sum && builder_.sum->fftSize > 0;
}

CString const& CSpectrum::getColorName() {
    CColorSwatch* swatch = colorSwatch_.get();
    return swatch ? swatch->getColor(getIntAttribute(CString(names::AttrColorIndex))) : CString::EmptyString;
}

// --- Curve ---

double CSpectrum::mapFrequency(double t, double min, double max, bool isLog, double scalePower) {
    // The logarithm needs positive limits. From 20 to 20000, t = 0.5 gives about 632
    // logarithmically and 10010 linearly. A scalePower of 2 first turns t = 0.25 into 0.5.
    if (isLog && (min <= 0.0 || max <= 0.0)) return min;
    if (std::fabs(scalePower - 1.0) > DBL_EPSILON) t = std::pow(t, 1.0 / scalePower);
    return isLog ? std::exp(std::log(min) + t * std::log(max / min)) : min + (max - min) * t;
}

void CSpectrum::initSpecBuilder(CSpectrumBuilder& b) {
    CRectangle const& full = getLastTotalArea();
    CRectangle const& vis = getLastClipArea();
    CMinMax* freq = freqRange_.get();
    // Without a width or a frequency range there is nothing to map; this also keeps the divisions
    // below from dividing by zero.
    if (full.width < 1.0 || !freq) {
        b.lowFrequency = b.highFrequency = 0.0;
        b.pointCount = 0;
    } else {
        // Finds the visible part of the plot as fractions of its full width. With the full area at
        // x 100 and 800 wide, and the visible one at x 300 and 400 wide, t0 is 0.25 and t1 is
        // 0.75; the curve gets 400 points, one per visible pixel.
        const double start = (vis.x - full.x) / full.width;
        const double t0 = std::clamp(start, 0.0, 1.0);
        const double t1 = std::clamp(start + vis.width / full.width, 0.0, 1.0);
        b.lowFrequency = mapFrequency(t0, freq->getMinValue(), freq->getMaxValue(), freq->isLog(), freq->getScalePower());
        b.highFrequency = mapFrequency(t1, freq->getMinValue(), freq->getMaxValue(), freq->isLog(), freq->getScalePower());
        b.pointCount = (int)std::lround(vis.width);
    }
    // Without a level range the builder keeps the limits it had.
    if (CMinMax* levels = levelRange_.get()) {
        b.levelMin = levels->getMinValue();
        b.levelMax = levels->getMaxValue();
    }
    // Horizontally the curve starts at the visible edge, but the level scale spans the full
    // height, so clipping the view does not shift levels. The bottom is the last row: top 10 and
    // height 100 give 109.
    b.originX = vis.x;
    b.top = full.y;
    b.bottom = full.y - 1.0 + full.height;
}

void CSpectrum::updateGraph() {
    initSpecBuilder(builder_);
    builder_.buildSpectrum(true, true);
}

void CSpectrum::updateSpectrum() {
    markRebuild();
}

void CSpectrum::updateArea() {
    CRectangle const& full = getLastTotalArea();
    if (full.width >= MinArea && full.height >= MinArea) markRebuild();
}

long CSpectrum::handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) {
    if (long err = CView::handleViewAreaUpdate(totalArea, clipArea))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Just noted here, so that several area changes before a draw cost one rebuild.
    isAreaChanged_ = true;
    return 0;
}

bool CSpectrum::prepareDraw() {
    // Must precede the rebuild test, because updateArea may set needsRebuild_ and the curve would
    // otherwise be drawn for the old area in this pass.
    if (isAreaChanged_) {
        isAreaChanged_ = false;
        updateArea();
    }
    if (needsRebuild_) {
        needsRebuild_ = false;
        updateGraph();
    }
    return builder_.points.capacity > 0;
}

void CSpectrum::draw(CSector const& sector) const {
    const bool filled = isStatic_ ? isStaticFilled_ : isFilled_;
    // The filled pass comes first so that the line is drawn over it.
    if (filled)
        drawPolyLineFast(sector, builder_.points, 0.45, plotColor_, 255, true, true, 1.35, 0.85, false, 1.0);
    drawPolyLineFast(sector, builder_.points, 0.95, plotColor_, 255, true, false, 1.35, 0.85, false, 1.0);
}

} // namespace zek
