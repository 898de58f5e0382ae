#pragma once
#include "CLevelMeterListener.h"
#include "CLevelMeterListenerOwner.h"
#include "CMap.h"
#include "CTarget.h"
#include "CUIParamUpdateHandler.h"
#include "CValueList.h"
#include "CView.h"

namespace zek {

// The base view of level meters: owns one or more level meter listeners as
// children and keeps the meter's settings ("is-inverted", "is-zerobase",
// "is-multiband-display", "is-raw-data"). It publishes the first listener's channel
// readings as texts ("out-format") in the value list "out-value-list" and the
// readings of all channels combined as its attributes "sum-peak" and "sum-value";
// follows the handles "ui-param-corr-freqs" (channel or band count),
// "ui-param-show-all-channels", "ui-param-threshold" and "ui-param-threshold-enabled";
// computes a threshold per listed channel; freezes its listeners on "freeze" and
// lets go on a group change. It draws nothing itself; meter views derive from it
// and register registerHandlers' names.
//
// Owned by its parent; the listeners and handles are its children; the group
// selector, value lists and freeze source are borrowed. UI thread only.
class CLevelMeterBase : public CView, public CLevelMeterListenerOwner, public CUIParamUpdateHandler {
public:
    using CView::operator new;
    using CView::operator delete;

    static CObject* create();
    // CView's names, then "accept-single-band", "group-change" and "freeze".
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    // Connects the listeners, computes the thresholds and applies the count handle.
    long initChilds() override;
    // Lets go of the freeze source.
    void performRelease() override;

    void registerParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int first, int count) override;

    long exportValues() override;
    bool getIsInverted() const override { return isInverted_; }
    bool getIsMultibandDisplay() const override { return isMultibandDisplay_; }
    bool getIsRawData() const override { return isRawData_; }
    bool getIsZeroBase() const override { return isZeroBase_; }
    void handleGroupPerChannelUpdate() override;

    virtual long attrAcceptSingleBand(CAttribute& value);
    virtual long onFreeze(CAttributeMap& args);
    virtual long onGroupChange();

    // One reading as text: "-inf" below -300, else by "out-format" without the sign
    // of a zero.
    CString formatValue(double level) const;

    int getActiveChannelCount() const { return activeChannelCount_; }
    int getThresholdIndex() const { return thresholdIndex_; }
    CMap<int, double> const& getThresholds() const { return thresholds_; }
    double getSumPeak() const { return sumPeak_; }
    double getSumValue() const { return sumValue_; }
    // The format formatValue uses: "out-format" when it converts one double, else "%g".
    CString const& getOutFormat() const { return outFormat_; }

protected:
    static long _attrAcceptSingleBand(CObject* object, CAttribute& value);
    static long _onFreeze(CObject* object, CAttributeMap& args);
    static long _onGroupChange(CObject* object);

private:
    // Sets the freeze source's "is-active" to 0 when it is there.
    long releaseFreezeSource();

    bool isInverted_ = false;
    bool isMultibandDisplay_ = false;
    bool isThresholdInverse_ = false;
    bool hasThresholdBridge_ = false;
    bool isZeroBase_ = false;
    int activeChannelCount_ = 0;
    CTarget<CParamGroupSelector*> groupSelector_;
    int thresholdIndex_ = 0;
    CMap<int, double> thresholds_;
    double sumPeak_ = 0.0;
    double sumValue_ = 0.0;
    CUIParam* channelCountParam_ = nullptr;
    CTarget<CObject*> freezeSource_;
    bool isExportPeaks_ = false;
    bool isRawData_ = false;
    bool isShowAllChannelsDisabled_ = false;
    CString outFormat_;
    CTarget<CValueList*> outValueList_;
    CUIParam* showAllChannelsParam_ = nullptr;
    CUIParam* thresholdParam_ = nullptr;
    CUIParam* thresholdSwitchParam_ = nullptr;
};

} // namespace zek
