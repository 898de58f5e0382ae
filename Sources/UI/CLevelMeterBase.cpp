/*
 * Base view of level meters: it sizes its listeners, keeps the thresholds to show and publishes
 * readings as text. init caches the attributes and binds the targets, then initChilds connects the
 * listeners, which nearly everything else works on. UI parameters register by name and later
 * report through updateParamState, which resizes the listeners or rebuilds the thresholds; a
 * change of group or of the accepted band rebuilds them too. exportValues reads the first listener
 * and writes the value list and the two sum attributes.
 */
#include "CLevelMeterBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CErrorCode.h"
#include "CParamBridge.h"
#include "CUIParam.h"
#include "UIParamNames.h"
#include "ViewNames.h"
#include "VizNames.h"

#define SourcePath "UI/CLevelMeterBase"

namespace zek {

CObject* CLevelMeterBase::create() {
    return new CLevelMeterBase;
}

void CLevelMeterBase::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    // The other attributes are cached once in init; this one has a handler because a change must
    // also reload the thresholds.
    handlers.regAttr(names::AttrAcceptSingleBand, &CLevelMeterBase::_attrAcceptSingleBand);
    handlers.regEvent(names::EventGroupChange, &CLevelMeterBase::_onGroupChange);
    handlers.regEvent(names::EventFreeze, &CLevelMeterBase::_onFreeze);
}

long CLevelMeterBase::_attrAcceptSingleBand(CObject* object, CAttribute& value) {
    auto* self = static_cast<CLevelMeterBase*>(object);
    if (long err = self->attrAcceptSingleBand(value)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CLevelMeterBase::_onFreeze(CObject* object, CAttributeMap& args) {
    auto* self = static_cast<CLevelMeterBase*>(object);
    if (long err = self->onFreeze(args)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CLevelMeterBase::_onGroupChange(CObject* object) {
    auto* self = static_cast<CLevelMeterBase*>(object);
    if (long err = self->onGroupChange()) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

// --- Life ---

long CLevelMeterBase::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    groupSelector_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                                CString(names::AttrGroupSelector));
    // The selector's event is passed on under the same name, which leads to onGroupChange.
    groupSelector_.listen(CString(names::EventGroupChange), CString(names::EventGroupChange));
    acceptSingleBand_ = getIntAttribute(CString(names::AttrAcceptSingleBand));
    isExportPeaks_ = getBoolAttribute(CString(names::AttrIsExportPeaks));
    isInverted_ = getBoolAttribute(CString(names::AttrIsInverted));
    isMultibandDisplay_ = getBoolAttribute(CString(names::AttrIsMultibandDisplay));
    isRawData_ = getBoolAttribute(CString(names::AttrIsRawData));
    isShowAllChannelsDisabled_ = getBoolAttribute(CString(names::AttrIsShowAllChannelsDisabled));
    hasThresholdBridge_ = !getStringAttribute(CString(names::AttrThresholdBridge)).isEmpty();
    isThresholdInverse_ = getBoolAttribute(CString(names::AttrIsThresholdInverse));
    isZeroBase_ = getBoolAttribute(CString(names::AttrIsZeroBase));
    CString const& format = getStringAttribute(CString(names::AttrOutFormat));
    // snprintf needs a narrow format string, so a wide one is converted before it is checked.
    const CString narrow = format.isWide() ? format.convertToASCII() : format;
    // The format reaches snprintf with a double: anything else would read past it.
    outFormat_ = isSingleDoubleFormat(narrow.getCStr()) ? narrow : CString("%g");
    // Optional, unlike the group selector: exportValues skips the list when nothing is bound.
    outValueList_.bind(this, CString::EmptyString, CString::EmptyString, nullptr, CString(names::AttrOutValueList));
    return 0;
}

long CLevelMeterBase::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Must come before the steps below, which all read listeners_.
    if (long err = initListenerOwner(this)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    handleGroupPerChannelUpdate();
    if (listeners_.isEmpty())
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CLevelMeterBase_init_NoListeners At least one listener object is required.");
    // An update that came before the listeners were connected had nothing to size, so the count is
    // applied again now.
    if (channelCountParam_)
        if (long err = updateParamState(channelCountParam_, 0, 0))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Switches off the control that last asked for a freeze; with none bound there is nothing to do
// and the result is 0.
long CLevelMeterBase::releaseFreezeSource() {
    CObject* source = freezeSource_.get();
    return source ? source->setAttribute(CString(names::AttrIsActive), 0, true) : 0;
}

void CLevelMeterBase::performRelease() {
    // Done before the base class starts its release, while the binding is still in place. A
    // release cannot return an error, so it is printed and freed.
    if (long err = releaseFreezeSource()) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
    CView::performRelease();
}

// --- Handles ---

void CLevelMeterBase::registerParam(CUIParam* param) {
    CString const& full = param->getFullName();
    // The role is the text after the last dot of the full name. Parameters with other roles are
    // ignored.
    const CString role = full.substr(full.rfindChar('.') + 1);
    if (role == names::NameUIParamCorrFreqs)
        channelCountParam_ = param;
    else if (role == names::NameUIParamShowAllChannels)
        showAllChannelsParam_ = param;
    else if (role == names::NameUIParamThreshold)
        thresholdParam_ = param;
    else if (role == names::NameUIParamThresholdEnabled)
        thresholdSwitchParam_ = param;
}

// The element range is ignored and the state is read afresh, which is why initChilds can pass 0,
// 0.
long CLevelMeterBase::updateParamState(CUIParam* param, int, int) {
    if (!param) return 0;
    if (param == channelCountParam_) {
        // The parameter's element count, not its value, gives the number of bands or channels.
        const int n = param->getElementCount(-1);
        for (CLevelMeterListener* listener : listeners_)
            if (isMultibandDisplay_)
                listener->setBandCount(n, true);
            else
                listener->setChannelCount(n);
        // The thresholds follow the first listener's channel groups, so they are rebuilt after the
        // resize.
        handleGroupPerChannelUpdate();
    } else if (param == showAllChannelsParam_) {
        isShowAllChannels_ = !isShowAllChannelsDisabled_ && double(param->getRealValue(0, -1)) > 0.5;
    } else if (param == thresholdParam_ || param == thresholdSwitchParam_) {
        handleGroupPerChannelUpdate();
    }
    return 0;
}

// Rebuilds thresholds_ with one entry per used channel group and finds the entry of the selected
// group.
void CLevelMeterBase::handleGroupPerChannelUpdate() {
    // Without the threshold handle there is nothing to read thresholds from.
    if (!hasThresholdBridge_ || listeners_.isEmpty() || !thresholdParam_) return;
    // Cleared before the switch is tested, so a threshold that is turned off leaves an empty list
    // and not the old values.
    thresholds_.clear();
    redrawAll();
    // The accepted band picks the parameter element; zero or a negative band means element 0.
    const int element = acceptSingleBand_ > 0 ? acceptSingleBand_ : 0;
    if (thresholdSwitchParam_ && double(thresholdSwitchParam_->getRealValue(element, -1)) < 0.5) return;
    thresholdIndex_ = 0;
    CParamGroupSelector* selector = groupSelector_.get();
    const int selected = selector ? selector->getGroupIndex() : -1;
    CParamBridge* bridge = thresholdParam_->getBridge();
    // When one group serves all, the selection does not matter and thresholdIndex_ stays 0.
    const bool isOneForAll = thresholdParam_->isActive() && bridge && bridge->isSingleGroup();
    int k = 0;
    for (int group : listeners_[0]->getGroupPerChannel()) {
        // Channels without a group take no entry, so k can lag behind the channel number. Groups
        // 2, -1, 5 give entry 0 for group 2 and entry 1 for group 5; with group 5 selected,
        // thresholdIndex_ becomes 1.
        if (group == -1) continue;
        CString text;
        thresholdParam_->getStringValue(element, text, -1, group, 0);
        // The value is parsed from the parameter's text, and text without a number counts as 0.
        // With the inverse flag, -18 is stored as 18.
        const double value = text.getDouble(0.0);
        thresholds_[k] = isThresholdInverse_ ? -value : value;
        if (selector && selected == group && !isOneForAll) thresholdIndex_ = k;
        ++k;
    }
}

// --- Readings ---

CString CLevelMeterBase::formatValue(double level) const {
    if (level < -300.0) return CString("-inf");
    char text[32];
    std::snprintf(text, sizeof text, outFormat_.getCStr(), level);
    // Drops the sign of a negative zero. After the minus, strspn skips zeros and dots: "-0.0" runs
    // to the end and becomes "0.0", while "-0.05" stops at the 5 and keeps its sign.
    if (text[0] == '-' && text[1 + std::strspn(text + 1, "0.")] == 0) return CString(text + 1);
    return CString(text);
}

// Publishes the first listener's readings: one text per channel for the value list, then a peak
// and a mean over the channels.
long CLevelMeterBase::exportValues() {
    if (listeners_.isEmpty()) return 0;
    CLevelMeterListener const* first = listeners_[0];
    const int n = first->getChannelCount();

    if (CValueList* list = outValueList_.get()) {
        int available = -1;
        // Finds the first available channel, whose reading stands in for channels that have none.
        // The list thus keeps one entry per channel at the channel's own position; without an
        // available channel it is left untouched.
        for (int c = 0; c < n && available < 0; ++c)
            if (first->isChannelAvailable(c)) available = c;
        if (available >= 0) {
            CStringList texts;
            for (int c = 0; c < n; ++c) {
                CLevelDB level;
                if (!first->getChannelValue(c, isExportPeaks_, level))
                    first->getChannelValue(available, isExportPeaks_, level);
                texts.add(formatValue(level.level));
            }
            if (!texts.isEmpty())
                if (long err = list->setValues(texts)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
    }

    // Counted in a pass of its own because the mean below divides by it; the loop does not run
    // when it is 0.
    activeChannelCount_ = 0;
    for (int c = 0; c < n; ++c)
        if (first->isChannelAvailable(c)) ++activeChannelCount_;
    double peakSum = 0.0, valueSum = 0.0;
    bool isFirst = true;
    for (int c = 0; c < n && activeChannelCount_ > 0; ++c) {
        double p = 0.0, v = 0.0;
        if (!first->calcChannelCombo(c, true, p) || !first->calcChannelCombo(c, false, v)) continue;
        // The first peak seeds the result. Starting from 0 would hold a minimum of 0.5 and 0.8 at
        // 0.
        if (isFirst)
            peakSum = p;
        else
            peakSum = peakMode_ == ComboMin ? std::min(p, peakSum) : std::max(p, peakSum);
        isFirst = false;
        // Builds the mean step by step: 0.2 and 0.4 on two active channels add 0.1 and 0.2, giving
        // 0.3.
        valueSum += v / activeChannelCount_;
    }
    // Conversion to dB comes last, so channels are combined before it and not as dB values. Raw
    // data skips it.
    sumPeak_ = isRawData_ ? peakSum : CLevelMeterListener::toDB(peakSum);
    sumValue_ = isRawData_ ? valueSum : CLevelMeterListener::toDB(valueSum);
    // The attributes carry formatted text, while sumPeak_ and sumValue_ keep the numbers.
    if (long err = setAttribute(CString(names::AttrSumPeak), formatValue(sumPeak_), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = setAttribute(CString(names::AttrSumValue), formatValue(sumValue_), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Handlers ---

long CLevelMeterBase::attrAcceptSingleBand(CAttribute& value) {
    // Stored first, since the reload takes its parameter element from this field.
    acceptSingleBand_ = value.getInt(0);
    handleGroupPerChannelUpdate();
    return 0;
}

long CLevelMeterBase::onFreeze(CAttributeMap& args) {
    auto* source = args.findNode(CString(names::ArgSource));
    // Remembered so that a later group change or the release of this view can switch the source
    // off.
    freezeSource_.bind(this, source ? source->value.getString() : CString::EmptyString, CString::EmptyString, this,
                       CString::EmptyString);
    auto* state = args.findNode(CString(names::ArgState));
    const bool isOn = state && state->value.getBool(false);
    for (CLevelMeterListener* listener : listeners_)
        listener->setIsFrozen(!isOn);
    return 0;
}

long CLevelMeterBase::onGroupChange() {
    // The source is switched off first and the listeners are unfrozen after it, so they end up
    // running whatever that switch sets off. The thresholds come last, to pick the entry of the
    // newly selected group.
    if (long err = releaseFreezeSource()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    for (CLevelMeterListener* listener : listeners_)
        listener->setIsFrozen(false);
    handleGroupPerChannelUpdate();
    return 0;
}

} // namespace zek
