#pragma once
#include "CArray.h"
#include "CMemoryBlockPoolAllocator.h"

namespace zek {

class CLevelMeterListener;
class CObject;

// The interface of every object that owns level meter listeners (a mix-in next to
// the object's own bases): the listeners report their readings here and ask for the
// owner's display settings; the owner keeps their list, the two combination modes,
// the single band it accepts and whether other channel groups are shown.
//
// The listeners are children of the owning object, which owns and releases them;
// the list only points to them. UI thread only.
class CLevelMeterListenerOwner : public CCheckedObject {
public:
    // Combination modes of "combo-mode" and "combo-mode-peak".
    enum ComboMode { ComboSum = 0, ComboMax = 1, ComboMin = 2, ComboAvg = 3, ComboRms = 4 };
    using ListenerList = CArray<CLevelMeterListener*, 4>;

    virtual ~CLevelMeterListenerOwner() = default;

    // After new readings, a clear or expiry; the listener logs the error.
    virtual long exportValues() { return 0; }
    // Band -1: all bands cleared (time -1.0) or channels dropped by a group change (0.0).
    virtual void handleNewBandValue(int id, int band, double time) { (void)id, (void)band, (void)time; }
    // Channel -1 with time 0.0: all readings cleared.
    virtual void handleNewValue(int id, int channel, double time) { (void)id, (void)channel, (void)time; }
    // Raw mode: one record as it came; channel -1 with zeros when cleared.
    virtual void handleNewValueRaw(int id, int channel, double time, double value, double peak) {
        (void)id, (void)channel, (void)time, (void)value, (void)peak;
    }
    virtual bool getIsInverted() const { return false; }
    virtual bool getIsMultibandDisplay() const { return false; }
    // Linear readings instead of decibels.
    virtual bool getIsRawData() const { return false; }
    virtual bool getIsShowAllChannels() const { return isShowAllChannels_; }
    virtual bool getIsZeroBase() const { return false; }
    virtual void handleChannelCount(int id) { (void)id; }
    virtual void handleGroupPerChannelUpdate() {}

    // Reads object's "combo-mode", "combo-mode-peak" and channel routing
    // ("use-channel-routing", "audio-channels-list"), then connects the listener
    // children in child order (ids are their list positions). object is the owner
    // itself; run from its initChilds, once the listeners are initialised.
    long initListenerOwner(CObject* object);

    ListenerList const& getListeners() const { return listeners_; }
    int getAcceptSingleBand() const { return acceptSingleBand_; }
    int getValueMode() const { return valueMode_; }
    int getPeakMode() const { return peakMode_; }

protected:
    // 0 or more: only that band, shown as band 0; negative: every band.
    int acceptSingleBand_ = -1;
    bool isShowAllChannels_ = false;
    ListenerList listeners_;
    int valueMode_ = ComboSum;
    int peakMode_ = ComboSum;
};

} // namespace zek
