#pragma once
#include "CArray.h"
#include "CMinMax.h"
#include "CParamGroupSelector.h"
#include "CDataSet.h"
#include "CPtr.h"
#include "CRefCountVariable.h"
#include "CSpectrumBuilder.h"
#include "CTarget.h"
#include "CUIParamUpdateHandler.h"
#include "CValueList.h"
#include "CView.h"
#include "CVizExchange.h"
#include "Resources/CColorSwatch.h"

namespace zek {

class CUIParam;
class CWaveFile;

// What the wave-file analysis asks of its progress window: whether cancel was
// pressed, and to show a position (0 ... 1) while running pending UI events.
class CSpectrumProgress {
public:
    virtual ~CSpectrumProgress() = default;
    virtual bool getIsCancelPressed() const = 0;
    virtual long setCurrentProgress(double progress) = 0;
};

// One spectrum curve of a spectrum analyser. Live: follows the visualisation
// source "viz-name" of the editor's exchange (the selected channel group of the own
// instance for "export-slot" -1, else that export slot of another instance) and
// lets silent channels expire after "inactive-timeout". Static ("is-static"): shows
// one spectrum taken from a UI parameter. Builder 0 holds the channel records and
// builds the curve for the visible frequency span ("min-max-freq") and level range
// ("min-max"). Also moves spectra between wave files, spectrum files and UI
// parameters (CSpectrumIO.cpp).
//
// Owns its builders and records; borrows every referenced object; the UI
// parameters and the update timer are children. UI thread; draw on render threads,
// reading what prepareDraw left.
class CSpectrum : public CView, public CUIParamUpdateHandler, public CVizListener {
public:
    // Records of other instances name channels and indexes up to here.
    static constexpr int MaxExportChannels = 64;

    using CView::operator new;
    using CView::operator delete;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    void performRelease() override;
    long handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) override;
    void draw(CSector const& sector) const override;
    bool prepareDraw() override;

    void registerParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int first, int count) override;
    void onClear() override;
    void onData(CString const& name, CAudioVizData* data) override;

    virtual long attrColorIndex(CAttribute& value);
    virtual long attrGainShift(CAttribute& value);
    virtual long onAudioChannelListUpdate();
    virtual long onAudioChannelNamesUpdate();
    // A list's names as written.
    static CStringList storedNames(CValueList* list);
    virtual long onAudioGroupNameUpdate();
    virtual long onFreeze(CAttributeMap& args);
    virtual long onGroupChange();
    virtual long onMinMaxUpdate();
    virtual long onMinMaxFreqUpdate();
    virtual long onUpdateTimer();

    void setChannelCount(int n);
    // A static plot's record; null otherwise or before one arrived.
    CAudioVizDataSpectrum const* getStaticSpectrumData() const;
    bool isSpectrumSumAvailable() const;
    // The colour swatch's name for "color-index"; empty when it holds none.
    CString const& getColorName();
    void setIsFrozen(bool frozen);
    void updateSpectrum();
    void updateArea();
    void updateGraph();
    void initSpecBuilder(CSpectrumBuilder& b);
    // The frequency at t (0 ... 1) of a range: logarithmic or linear, t bent by
    // 1 / scalePower; the minimum for a logarithmic range that is not positive.
    static double mapFrequency(double t, double min, double max, bool isLog, double scalePower);

    // --- Import and export ---
    // Analyses the whole file into one long-term spectrum (mode 1: per-bin maximum,
    // others the average) of blocks of n samples (a power of two, at least 2)
    // overlapping by overlap (0 ... below 1) and stores it at element of param.
    // A cancel (flag or progress window) returns 0 and stores nothing.
    long readFromWaveFile(CWaveFile& file, CSpectrumProgress& progress, int mode, int n, double overlap,
                          CUIParam* param, int element, CRefCountVariable<bool> const& cancel);
    // Writes builder 0's first record as a spectrum file ('aspc').
    long storeToFile(CString const& path);
    // Copies a spectrum file's data set into element of param, unparsed.
    long readFromFile(CString const& path, CUIParam* param, int element);
    // Stores the summed spectrum; nothing without one.
    long storeToUIParam(CUIParam* param, int element);
    // Shows the spectrum stored at element of param; none clears the plot.
    long readFromUIParam(CUIParam* param, int element);

    // The analysis of readFromWaveFile into a data set's bytes; isCancelled when a
    // cancel ended it (bytes then unset, result 0).
    static long analyseWaveFile(CWaveFile& file, CSpectrumProgress& progress, int mode, int n, double overlap,
                                CRefCountVariable<bool> const& cancel, CDataSet::ByteBuffer& bytes, bool& isCancelled);
    // A spectrum file holds one compressed block ('aspc') of a data set's bytes.
    static long writeSpectrumFile(CString const& path, CDataSet::ByteBuffer const& bytes);
    static long readSpectrumFile(CString const& path, CDataSet::ByteBuffer& bytes);
    // Shows the data set in bytes as the one channel of the plot; none (or empty)
    // clears it.
    long showSpectrum(CDataSet::ByteBuffer const* bytes);

    // --- State (tests) ---
    CSpectrumBuilder& getBuilder() { return builder_; }
    bool getIsFrozen() const { return isFrozen_; }
    bool getNeedsRebuild() const { return needsRebuild_; }
    CString const& getGroupNameText() const { return groupNameText_; }
    CString const& getChannelNamesText() const { return channelNamesText_; }

protected:
    static long _attrColorIndex(CObject* object, CAttribute& value);
    static long _attrGainShift(CObject* object, CAttribute& value);
    static long _onAudioChannelListUpdate(CObject* object);
    static long _onAudioChannelNamesUpdate(CObject* object);
    static long _onAudioGroupNameUpdate(CObject* object);
    static long _onFreeze(CObject* object, CAttributeMap& args);
    static long _onGroupChange(CObject* object);
    static long _onMinMaxUpdate(CObject* object);
    static long _onMinMaxFreqUpdate(CObject* object);
    static long _onUpdateTimer(CObject* object);

private:
    int ownChannelCount();
    void setPlotColor(int index);
    void markRebuild();
    // Serialises record as a spectrum data set into bytes.
    long storeRecord(CAudioVizDataSpectrum const& record, bool linear, CDataSet::ByteBuffer& bytes);

    CTarget<CValueList*> channelList_;
    CTarget<CValueList*> channelNamesList_;
    CTarget<CValueList*> groupNameList_;
    CString channelNamesText_;
    CTarget<CColorSwatch*> colorSwatch_;
    double inactiveTimeout_ = 0.0;
    int exportSlot_ = 0;
    int exportGroup_ = 0;
    cptr<CObject*> freezeButton_;
    CColor const* plotColor_ = nullptr;
    CString groupNameText_;
    bool isClearPending_ = false;
    bool isFilled_ = false;
    bool isFrozen_ = false;
    bool isStatic_ = false;
    bool isStaticFilled_ = false;
    CArray<double, 32> channelTimes_;
    CArray<double, 32> indexTimes_;
    CTarget<CMinMax*> levelRange_;
    CTarget<CMinMax*> freqRange_;
    bool isAreaChanged_ = true;
    bool needsRebuild_ = true;
    CTarget<CParamGroupSelector*> groupSelector_;
    // The one builder: all channels, the curve drawn.
    CSpectrumBuilder builder_;
    CUIParam* filledDisplayParam_ = nullptr;
    CUIParam* staticFilledDisplayParam_ = nullptr;
    CUIParam* slopeParam_ = nullptr;
    CUIParam* smoothingParam_ = nullptr;
    cptr<CObject*> updateTimer_;
    CTarget<CVizExchange*> vizExchange_;
    CString vizName_;
};

// Fold the magnitudes of a packed real FFT result of 2 (n - 1) samples into n bins
// of spec: by sum, or by maximum.
void DSP_specadd(double const* perm, double* spec, int n);
void DSP_specmax(double const* perm, double* spec, int n);

// Sets count elements, stride apart, from start to value; nothing for count <= 0.
template <class T> void fillArray(T* start, int count, T value, int stride) {
    for (int i = 0; i < count; ++i)
        start[i * stride] = value;
}

} // namespace zek
