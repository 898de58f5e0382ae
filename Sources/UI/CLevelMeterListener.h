#pragma once
#include "CArray.h"
#include "CMap.h"
#include "CObject.h"
#include "CParamGroupSelector.h"
#include "CString.h"
#include "CTarget.h"
#include "CValueList.h"
#include "CVizExchange.h"

namespace zek {

class CLevelMeterListenerOwner;

// One level reading: decibels, or linear when the owner asks for raw data.
struct CLevelDB {
    double level = -400.0;
};

// Turns the meter records of one visualisation source ("viz-name") into level
// readings for its owner, the parent object (a CLevelMeterListenerOwner): per
// channel and band the latest value and peak, combined across bands per channel
// and across channels per band by the owner's modes. Follows the selected channel
// group ("group-selector") and the channels its owner's channel list names, and
// lets readings of silent sources expire after "inactive-timeout" seconds through a
// child interval timer made from "interval-timer-tag".
//
// A class that registers it adds registerHandlers' three event handlers. Owned by
// its parent; borrows the owner, the exchange, the group selector and the value
// lists; registered at the exchange from init until performRelease. UI thread only.
class CLevelMeterListener : public CObject, public CVizListener {
public:
    // Which (key, sub-key) pairs had a record lately: band -> channel for the band
    // activity, channel -> band for the channel activity.
    class CActivityMap : public CCheckedObject {
    public:
        struct CActivityMapItem {
            bool active = false;
            double time = 0.0; // UI clock seconds of the last update
        };
        using SubMap = CMap<int, CActivityMapItem>;

        // Makes the pair active now.
        void update(int key, int sub);
        // sub >= 0: the pair is active (and sub is available as a key in other).
        // sub < 0: some pair of key is active (and its sub-key available in other).
        bool isAvailable(int key, CActivityMap const* other, int sub) const;
        // Deactivates every pair older than timeout; whether any was.
        bool checkTimeout(double timeout);
        void deactivate(int key);
        // Keys available against other.
        int getActiveCount(CActivityMap const* other) const;
        void clear() { map_.clear(); }

    private:
        CMap<int, SubMap> map_;
    };

    using Levels = CInitArray<CLevelDB, 32>;
    using DoubleList = CArray<double, 32>;

    static CObject* create();
    // The three event handlers (no attribute handlers).
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    void performRelease() override;

    void onClear() override;
    void onData(CString const& name, CAudioVizData* record) override;
    virtual long onAudioChannelsListUpdate();
    virtual long onGroupPerChannelListUpdate();
    virtual long onUpdateTimer();

    // --- Called by the owner ---
    // Stores the id and, when given, the channel list; clears when a list is
    // stored or an initial band count is set.
    void setListenerId(int id, CValueList* channelList);
    void setIsFrozen(bool frozen);
    // A fixed count also becomes the initial count; records of other bands are
    // then dropped.
    void setBandCount(int count, bool isFixed);
    // Whether the count changed.
    bool setChannelCount(int count);
    // False (with the empty value in decibels) when the channel is not available.
    bool getChannelValue(int channel, bool isPeak, CLevelDB& level) const;
    // Mode 0 mean, above 0 maximum, below 0 minimum of the available channels.
    CLevelDB getAverageChannelValue(bool isPeak, int mode) const;
    void clearBands();
    void updateBand(int band);
    void exportBandValues(double time, bool isClear);
    // False, with the empty value, when nothing is available.
    bool calcBandCombo(int band, bool isPeak, double& result) const;
    bool calcChannelCombo(int channel, bool isPeak, double& result) const;
    bool calcCombo(DoubleList const& values, double& result, int mode) const;

    // --- Readings ---
    int getChannelCount() const { return peakLevels_.getCount(); }
    int getBandCount() const { return bandValues_.getCount(); }
    CLevelDB const& getPeakLevel(int channel) const { return peakLevels_[channel]; }
    CLevelDB const& getValueLevel(int channel) const { return valueLevels_[channel]; }
    double getBandValue(int band) const { return bandValues_[band]; }
    double getBandPeak(int band) const { return bandPeaks_[band]; }
    CActivityMap const& getBandActivity() const { return bandActivity_; }
    CActivityMap const& getChannelActivity() const { return channelActivity_; }
    CArray<int, 32> const& getGroupPerChannel() const { return groupPerChannel_; }
    bool isChannelAvailable(int channel) const {
        return channelActivity_.isAvailable(channel, &bandActivity_, -1);
    }
    int getListenerId() const { return listenerId_; }
    bool getIsFrozen() const { return isFrozen_; }
    CObject* getUpdateTimer() const { return updateTimer_; }
    CString const& getVizName() const { return vizName_; }

    // dB(x) = 20 log10(|x| + 1e-20).
    static double toDB(double linear);

protected:
    static long _onAudioChannelsListUpdate(CObject* object);
    static long _onGroupPerChannelListUpdate(CObject* object);
    static long _onUpdateTimer(CObject* object);

private:
    // The selected group; false (and the record or step skipped) while the group
    // selector cannot be found.
    bool getSelectedGroup(int& group);
    // The channel list's strings (null list: none).
    int getListedChannelCount() const;
    void exportOwnerValues();

    CValueList* channelList_ = nullptr;
    CActivityMap bandActivity_;
    DoubleList bandPeaks_;
    DoubleList bandValues_;
    CActivityMap channelActivity_;
    CStructArray<DoubleList, 32> channelPeaks_;
    CStructArray<DoubleList, 32> channelValues_;
    double emptyValue_ = 0.0;
    CArray<int, 32> groupPerChannel_;
    CTarget<CValueList*> groupList_;
    double inactiveTimeout_ = 0.0;
    int initBandCount_ = 0;
    CArray<bool, 32> bandChanged_;
    bool isFrozen_ = false;
    bool isIgnoreAllChannelMeters_ = false;
    bool isBandCountFixed_ = false;
    bool isRawMode_ = false;
    int listenerId_ = -1;
    CLevelMeterListenerOwner* owner_ = nullptr;
    CTarget<CParamGroupSelector*> groupSelector_;
    Levels peakLevels_;
    CObject* updateTimer_ = nullptr;
    Levels valueLevels_;
    CTarget<CVizExchange*> exchange_;
    CString vizName_;
};

} // namespace zek
