/*
 * Keeps a set of plot records in step with UI parameters and turns them into plot children and
 * legend labels. init reads the attributes and prepares the records, and initChilds builds the
 * first plots. Later a parameter change enters updateParamState, which writes the new values into
 * the records and then rebuilds what depends on them. A slot change passes on through the colour
 * update, so labels and plots are refreshed once, at the end of that chain. Renamed slots and
 * lists that become ready arrive as events and join the same paths.
 */
#include "CSpectrumContainer.h"

#include <cmath>

#include "AudioNames.h" // AttrLabel: the name of the list objects' labels
#include "CDynListAudioExportSlots.h"
#include "CErrorCode.h"
#include "CHandlerForward.h"
#include "CLevelMeterListener.h"
#include "CSpectrumData.h"
#include "CUIParam.h"
#include "SpectrumNames.h"
#include "ViewNames.h"
#include "WindowNames.h"

#define SourcePath "UI/Controls/CSpectrumContainer"

namespace zek {

namespace {

constexpr double ExtraPlotOpacity = 0.55;

// Parameter values arrive as doubles; rounding to the nearest integer turns 2.9999 into 3, where a
// plain cast would give 2.
int roundToInt(double v) {
    return (int)std::lround(v);
}

// An element the parameter does not hold reads as its default.
double realValue(CUIParam* param, int element, int group = -1) {
    // A null parameter reads as 0, so callers may pass a handle that has not registered yet.
    return param ? double(param->getRealValue(element, group)) : 0.0;
}
CString stringValue(CUIParam* param, int element) {
    CString text;
    if (param) param->getStringValue(element, text, -1, -1, 0);
    return text;
}

// -45 dB at 1 kHz; the weightings of IEC 61672 are 0 dB there.
double predefLevel(int curve, double f) {
    // f must be above 0, because the logarithms have no finite value there; predefLevels therefore
    // starts at bin 1. The slopes count octaves from 1 kHz: pink gives -3 * 1 - 45 = -48 dB at 2
    // kHz and -42 dB at 500 Hz, brown gives -51 and -39.
    constexpr double Ln10 = 2.302585092994046, Ln2 = 0.6931471805599453;
    auto log10 = [&](double x) { return std::log(x) / Ln10; };
    const double f2 = f * f, r = 12200.0 * 12200.0;
    switch (curve) {
    case CSpectrumContainer::CurvePink: return -3.0 * std::log(f / 1000.0) / Ln2 - 45.0;
    case CSpectrumContainer::CurveBrown: return -6.0 * std::log(f / 1000.0) / Ln2 - 45.0;
    case CSpectrumContainer::CurveA:
        // The fraction alone lies about 2 dB below zero at 1 kHz. The added 2.00 cancels that, so
        // the curve meets the others at -45 dB; the offsets of B and C do the same job.
        return 20.0 * log10(r * f2 * f2 /
                            ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + r))) +
               2.00 - 45.0;
    case CSpectrumContainer::CurveB:
        return 20.0 * log10(r * f2 * f / ((f2 + 20.6 * 20.6) * std::sqrt(f2 + 158.5 * 158.5) * (f2 + r))) + 0.17 -
               45.0;
    case CSpectrumContainer::CurveC: return 20.0 * log10(r * f2 / ((f2 + 20.6 * 20.6) * (f2 + r))) + 0.06 - 45.0;
    default: return -45.0;
    }
}

} // namespace

CObject* CSpectrumContainer::create() {
    return new CSpectrumContainer;
}

void CSpectrumContainer::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regEvent(CString(names::EventFreeze), &CSpectrumContainer::_onFreeze);
    handlers.regEvent(CString(names::HandlerSpecImportListReady), &CSpectrumContainer::_onSpecImportListReady);
    handlers.regEvent(CString(names::HandlerSpecStaticListReady), &CSpectrumContainer::_onSpecStaticListReady);
    handlers.regEvent(CString(names::EventUpdateSlotNames), &CSpectrumContainer::_onUpdateSlotNames);
}

// The event table calls plain functions with a CObject. Each of these four casts back to this
// class, which holds because registerHandlers enters them for it, and calls the virtual method, so
// an override in a subclass is reached.
long CSpectrumContainer::_onFreeze(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CSpectrumContainer*>(object)->onFreeze(args), SourcePath);
}
long CSpectrumContainer::_onSpecImportListReady(CObject* object) {
    return ZEK_FORWARD(static_cast<CSpectrumContainer*>(object)->onSpecImportListReady(), SourcePath);
}
long CSpectrumContainer::_onSpecStaticListReady(CObject* object) {
    return ZEK_FORWARD(static_cast<CSpectrumContainer*>(object)->onSpecStaticListReady(), SourcePath);
}
long CSpectrumContainer::_onUpdateSlotNames(CObject* object) {
    return ZEK_FORWARD(static_cast<CSpectrumContainer*>(object)->onUpdateSlotNames(), SourcePath);
}

// --- Set-up ---

void CSpectrumContainer::bindList(CTarget<CObject*>& list, char const* attr, char const* handler) {
    const CString name(attr);
    list.bind(this, CString::EmptyString, CString::EmptyString, nullptr, name);
    // An empty path means that no list was asked for, and nothing is listened to. With a path but
    // no target yet, the list's ready event calls the handler, which then fills the legend for the
    // first time.
    const CString path = getStringAttribute(name);
    if (!list.get() && !path.isEmpty())
        listenObject(buildObjectName(path), CString(names::EventViewReady), CString(handler));
}

long CSpectrumContainer::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    colorSwatch_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                              CString(names::AttrColorSwatch));
    const int importCount = getIntAttribute(CString(names::AttrImportSlotCount));
    // A negative count leaves the records alone. The number is only a start: updateSlots adds
    // records when the slot parameter has more elements.
    if (importCount >= 0) importSpectrums_.setItemCount(importCount);
    isExtractImportColorFromSlotName_ = getBoolAttribute(CString(names::AttrIsExtractImportColorFromSlotName));
    isAlwaysShowImportSpectrums_ = getBoolAttribute(CString(names::AttrIsAlwaysShowImportSpectrums));
    useUnderlay_ = getBoolAttribute(CString(names::AttrUseUnderlay));
    vizExchange_.bindRequired(this, CString(names::PathVizExchange), CString::EmptyString, nullptr,
                              CString::EmptyString);
    // A renamed slot changes no parameter of this view, yet the legend titles and the extracted
    // colours come from slot names, so the exchange has to be listened to as well.
    vizExchange_.listen(CString(names::EventExportSlotNamesChanged), CString(names::EventUpdateSlotNames));

    // The main record keeps its default slotIndex of -1, which marks it as own audio rather than
    // an import. Its group selector stays empty.
    mainSpectrum_.isEnabled = true;
    mainSpectrum_.vizName = getStringAttribute(CString(names::AttrVizNameExtra));
    const CString underlayGroup = getStringAttribute(CString(names::AttrGroupSelectorExtra));
    // Without a second group the underlay record stays disabled, and rebuildSingleSpectrum makes
    // no plot for it.
    if (!underlayGroup.isEmpty()) {
        underlaySpectrum_.groupSelector = underlayGroup;
        underlaySpectrum_.isEnabled = true;
        underlaySpectrum_.vizName = mainSpectrum_.vizName;
    }
    const int staticCount = getIntAttribute(CString(names::AttrStaticSpectrumCountMax));
    // A negative attribute value counts as no snapshots. Index checks elsewhere compare with this
    // record count, so with 0 every snapshot call does nothing.
    staticSpectrums_.setItemCount(staticCount > 0 ? staticCount : 0);
    for (CSpectrumStruct& record : staticSpectrums_)
        record.isStatic = true;

    bindList(specImportList_, names::AttrExportSpecImportList, names::HandlerSpecImportListReady);
    bindList(specStaticList_, names::AttrExportSpecStaticList, names::HandlerSpecStaticListReady);
    return 0;
}

bool CSpectrumContainer::getLevelDelta(int column, double& delta) {
    auto hasSum = [](CSpectrum* s) { return s && s->isSpectrumSumAvailable(); };
    CSpectrum* first = mainSpectrum_.spectrum.get();
    CSpectrum* second = mainSpectrum_.extraSpectrum.get();
    if (!hasSum(second)) second = underlaySpectrum_.spectrum.get();
    // Both plots need summed data before their builders are asked for a level; on false, delta
    // keeps the caller's value.
    if (!hasSum(first) || !hasSum(second)) return false;
    CLevelDB l1, l2;
    first->getBuilder().getLevelAt(column, l1);
    second->getBuilder().getLevelAt(column, l2);
    // Positive when the comparison is louder. With the main plot at -20 dB and the comparison at
    // -26 dB the result is -6.
    delta = l2.level - l1.level;
    return true;
}

long CSpectrumContainer::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // This builds the main plot even when no colour parameter is declared. If a parameter's report
    // has already built the plots, they are kept and only get their attributes again.
    if (long err = rebuildSpectrums()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- UI parameters ---

void CSpectrumContainer::registerParam(CUIParam* param) {
    // The table pairs each known name with the address of the member that keeps the handle. A new
    // parameter needs a row here and a branch in updateParamState; a name without a row is
    // ignored.
    struct Handle {
        char const* name;
        CUIParam** handle;
    } const handles[] = {
        {names::NameUIParamImportColor, &importColorParam_},
        {names::NameUIParamImportSlots, &importSlotsParam_},
        {names::NameUIParamShowImportSpectrums, &showImportSpectrumsParam_},
        {names::NameUIParamStaticColor, &staticColorParam_},
        {names::NameUIParamStaticData, &staticDataParam_},
        {names::NameUIParamStaticEnable, &staticEnableParam_},
        {names::NameUIParamStaticName, &staticNameParam_},
        {names::NameUIParamStaticShift, &staticShiftParam_},
        {names::NameUIParamSpecUnderlayGroup, &underlayGroupParam_},
    };
    const CString name = param->getName();
    for (Handle const& h : handles)
        if (name == h.name) {
            *h.handle = param;
            return;
        }
}

long CSpectrumContainer::updateParamState(CUIParam* param, int, int) {
    // Accepting null lets the slot and underlay-group branches forward to the colour parameter
    // without checking that it has registered. The element range is not used: each update reads
    // its parameters from the start.
    if (!param) return 0;
    long err = 0;
    if (param == importColorParam_)
        err = updateColors();
    else if (param == importSlotsParam_)
        err = updateSlots();
    else if (param == underlayGroupParam_)
        err = updateParamState(importColorParam_, 0, 0);
    else if (param == staticColorParam_ || param == staticDataParam_ || param == staticEnableParam_ ||
             param == staticNameParam_ || param == staticShiftParam_)
        err = updateStaticSpectrums();
    else if (param == showImportSpectrumsParam_) {
        err = updateImportSpectrums();
        if (!err) err = rebuildSpectrums();
    }
    return err ? ZEK_PASS_ERROR(err, SourcePath, getFullName()) : 0;
}

// Element 0: the main colour; 1: the underlay's; k + 2: import record k's.
long CSpectrumContainer::updateColors() {
    CUIParam* param = importColorParam_;
    int n = importSpectrums_.getCount() + 2;
    // The loop covers the longer of the two sides. With 4 records and 8 elements n is 8, and the
    // last pass, i = 7, reaches record 5, so the records grow to 6. Records past the parameter's
    // end get the default value.
    if (param->getElementCount(-1) > n) n = param->getElementCount(-1);
    for (int i = 0; i < n; ++i) {
        const int v = roundToInt(realValue(param, i));
        if (i == 0) {
            mainSpectrum_.colorIndex = v;
        } else if (i == 1 && !useUnderlay_) {
            underlaySpectrum_.colorIndex = v;
        } else if (i == 1) {
            // The underlay takes the main colour of the group it shows.
            if (!underlayGroupParam_)
                return ZEK_ERROR(0, SourcePath, getFullName(),
                                 "@zekstr_CSpectrumContainer_updateParamState_NoUnderlayGroup Unable to find "
                                 "underlay group UI parameter.");
            // The group parameter counts from 1, with 0 for none. A value of 3 reads element 0 of
            // group 2; a value of 0 gives -1, and the underlay falls back to colour 0.
            const int group = roundToInt(realValue(underlayGroupParam_, 0)) - 1;
            underlaySpectrum_.colorIndex = group >= 0 ? roundToInt(realValue(param, 0, group)) : 0;
        } else if (!isExtractImportColorFromSlotName_) {
            // Reached only when import colours come from the parameter. Otherwise updateSlots has
            // taken them from the slot names, and writing here would overwrite them.
            const int k = i - 2;
            if (k >= importSpectrums_.getCount()) importSpectrums_.setItemCount(k + 1);
            importSpectrums_[k].colorIndex = v;
        }
    }
    // Labels and plots are refreshed only after the loop, when all records hold their new colours.
    if (long err = updateImportSpectrums()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = rebuildSpectrums()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Element i: the export slot of import record i, counted from 1; 0 for none.
long CSpectrumContainer::updateSlots() {
    CUIParam* param = importSlotsParam_;
    int n = importSpectrums_.getCount();
    // Existing records beyond the parameter's elements are still visited; they read the default
    // value, like any element the parameter does not hold.
    if (param->getElementCount(-1) > n) n = param->getElementCount(-1);
    for (CSpectrumStruct& record : importSpectrums_) {
        record.isEnabled = false;
        record.vizName = mainSpectrum_.vizName;
    }
    for (int i = 0; i < n; ++i) {
        const int v = roundToInt(realValue(param, i));
        if (i >= importSpectrums_.getCount()) importSpectrums_.setItemCount(i + 1);
        CSpectrumStruct& record = importSpectrums_[i];
        // The parameter counts slots from 1 and the record from 0: a value of 3 selects slot 2,
        // while 0 becomes -1 and leaves the record disabled.
        record.slotIndex = v - 1;
        record.isEnabled = record.slotIndex >= 0;
        if (!isExtractImportColorFromSlotName_) continue;
        if (CVizExchange* exchange = vizExchange_.get()) {
            CString name;
            // Starting from -1 marks the colour as not found. If it is still negative after the
            // lookup, the record keeps the colour it had.
            int color = -1;
            CDynListAudioExportSlots::getColorNameFromSlot(exchange, record.slotIndex, name, color);
            if (color >= 0) record.colorIndex = color;
        }
    }
    // The colour update rebuilds the labels and plots, so it has to run after the slots are
    // written. updateSlots does no rebuilding of its own.
    if (long err = updateParamState(importColorParam_, 0, 0)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSpectrumContainer::onUpdateSlotNames() {
    // Replaying the slot parameter reads the names and colours again. Records whose slot number is
    // unchanged keep their plots, since only a different slotIndex or a disabled record drops
    // them.
    if (long err = updateParamState(importSlotsParam_, 0, 0)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Plots ---

long CSpectrumContainer::rebuildSpectrums() {
    // The snapshot records are left out here, because updateStaticSpectrums rebuilds each of them
    // itself before loading its data.
    if (long err = rebuildSingleSpectrum(underlaySpectrum_)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = rebuildSingleSpectrum(mainSpectrum_)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    for (CSpectrumStruct& record : importSpectrums_)
        if (long err = rebuildSingleSpectrum(record)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSpectrumContainer::rebuildSingleSpectrum(CSpectrumStruct& record) {
    cptr<CSpectrum*>* const plots[] = {&record.spectrum, &record.extraSpectrum};
    // Plots are dropped when they show another slot or when the record is disabled. A new record
    // starts with builtSlotIndex 0 and slotIndex -1, so its first pass enters this block, finds
    // nothing to release and goes on to create. A new import of slot 0 skips the block but has no
    // plot, so it is created as well.
    if (record.builtSlotIndex != record.slotIndex || !record.isEnabled) {
        for (cptr<CSpectrum*>* plot : plots)
            if (*plot) {
                (*plot)->releaseBridged();
                *plot = nullptr;
            }
        // A disabled record ends with both pointers null, which is what makes a later enable
        // create fresh plots even for the same slot.
        if (!record.isEnabled) return 0;
    }
    // Plots that are still valid are kept and only get visibility, colour and gain. The group
    // selector and the stream name are passed at creation alone, so changing them in a record has
    // no effect on plots that already exist.
    if (record.spectrum) {
        for (cptr<CSpectrum*>* plot : plots) {
            if (!*plot) continue;
            long err = (*plot)->setAttribute(CString(names::AttrIsHidden), record.isVisible ? 0 : 1, true);
            if (!err) err = (*plot)->setAttribute(CString(names::AttrColorIndex), record.colorIndex, true);
            if (!err) err = (*plot)->setAttribute(CString(names::AttrGainShift), record.gainShift, true);
            if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
        return 0;
    }
    if (long err = createSpectrum(record.spectrum, record.groupSelector, CString::EmptyString, record.colorIndex,
                                  record.slotIndex, -1, record.isStatic, record.gainShift, record.isVisible))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // A snapshot holds one stored data set, so static records get no extra plot even if a stream
    // name is set.
    if (!record.vizName.isEmpty() && !record.isStatic)
        if (long err = createSpectrum(record.extraSpectrum, record.groupSelector, record.vizName, record.colorIndex,
                                      record.slotIndex, -1, false, record.gainShift, record.isVisible))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Written last, when the plots for this slot exist, so that the next call with the same slot
    // takes the refresh path above.
    record.builtSlotIndex = record.slotIndex;
    return 0;
}

long CSpectrumContainer::createSpectrum(cptr<CSpectrum*>& plot, CString const& groupSelector, CString const& vizName,
                                        int colorIndex, int exportSlot, int exportGroup, bool isStatic,
                                        double gainShift, bool isVisible) {
    // The attributes are gathered first and handed over with the creation, so that the plot has
    // its slot, colour and visibility from the start.
    CAttributeMap attrs;
    attrs[CString(names::AttrIsHidden)] = isVisible ? 0 : 1;
    attrs[CString(names::AttrColorIndex)] = colorIndex;
    attrs[CString(names::AttrExportSlot)] = exportSlot;
    attrs[CString(names::AttrExportGroup)] = exportGroup;
    attrs[CString(names::AttrGainShift)] = gainShift;
    // Imports draw below the own spectra.
    attrs[CString(names::AttrZIndex)] = exportSlot >= 0 ? "1 ^" : "100 ^";
    // An empty selector is left out instead of being passed as an empty value, so it does not
    // replace a setting from the template.
    if (!groupSelector.isEmpty()) attrs[CString(names::AttrGroupSelector)].assignOptimal(groupSelector);
    if (!vizName.isEmpty()) {
        // Only the extra plot is created with a stream name. The reduced opacity tells it apart
        // from the main plot of the same record, which has the same colour.
        attrs[CString(names::AttrDrawOpacity)] = ExtraPlotOpacity;
        attrs[CString(names::AttrVizName)].assignOptimal(vizName);
    }
    if (isStatic) {
        attrs[CString(names::AttrIsStatic)] = 1;
        attrs[CString(names::AttrVizName)] = "";
    }
    if (long err = createChild(plot, getStringAttribute(CString(names::AttrSpectrumTag)), CString(names::NameSpectrum),
                               true, &attrs, nullptr))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSpectrumContainer::clearAllSpectrums() {
    // Imports and snapshots are not cleared: a snapshot's data is kept in a UI parameter and would
    // return with the next update.
    for (CSpectrumStruct* record : {&mainSpectrum_, &underlaySpectrum_}) {
        if (!record->isEnabled) continue;
        if (record->spectrum) record->spectrum->onClear();
        if (record->extraSpectrum) record->extraSpectrum->onClear();
    }
    return 0;
}

// --- Legends ---

long CSpectrumContainer::createLabel(CObject* list, CAttributeMap const* attributes, cptr<CObject*>& label) {
    if (long err = list->createChild(label, getStringAttribute(CString(names::AttrExportLabelTag)),
                                     CString(names::AttrLabel), true, attributes, nullptr))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Snapshots ---

long CSpectrumContainer::onSpecStaticListReady() {
    if (long err = updateStaticSpectrums()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSpectrumContainer::updateStaticSpectrums() {
    // The parameters register one at a time, so reports may come while some handles are still
    // null. Nothing is done until all five are there, as the loop below reads from each.
    if (!staticColorParam_ || !staticDataParam_ || !staticEnableParam_ || !staticNameParam_ || !staticShiftParam_)
        return 0;
    // The two lists run in parallel: entry j of both belongs to label j. They are filled together
    // or not at all.
    CStringList titles, colors;
    for (int i = 0; i < staticSpectrums_.getCount(); ++i) {
        CSpectrumStruct& record = staticSpectrums_[i];
        // Each static record keeps a plot even without data. The enable parameter only hides or
        // shows it, so toggling a snapshot does not make a new plot.
        record.isEnabled = true;
        record.isVisible = realValue(staticEnableParam_, i) > 0.5;
        record.colorIndex = roundToInt(realValue(staticColorParam_, i));
        // The shift is held as text in its parameter and parsed here, with 0.0 as the fallback.
        record.gainShift = stringValue(staticShiftParam_, i).getDouble(0.0);
        if (long err = rebuildSingleSpectrum(record)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        CSpectrum* plot = record.spectrum;
        if (!plot) continue;
        if (long err = plot->readFromUIParam(staticDataParam_, i)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        // Loading a parameter without data switches the plot's single channel off. The test below
        // uses that, so empty or hidden snapshots get no legend entry.
        auto const& active = plot->getBuilder().channelEnabled;
        if (specStaticList_.get() && active.getCount() == 1 && active[0] && record.isVisible) {
            titles.add(stringValue(staticNameParam_, i));
            colors.add(plot->getColorName());
        }
    }
    CObject* list = specStaticList_.get();
    if (!list) return 0;
    const int n = titles.getCount();
    cptr<CObject*> label;
    // Labels are reused and only their number is adjusted: with 3 labels and 2 titles the first
    // one is released. The loop relies on release taking the child out of the list at once; a
    // release through the event bridge would leave the count unchanged here.
    while (list->getChilds().getCount() > n)
        list->getChilds()[0]->release();
    while (list->getChilds().getCount() < n)
        if (long err = createLabel(list, nullptr, label)) return err;
    for (int j = 0; j < n; ++j) {
        // Each remaining label is written again, so it does not matter which ones were released
        // above.
        CObject* label = list->getChilds()[j];
        // Names are the user's text: stored as typed, never resolved.
        long err = label->setAttributeLiteral(CString(names::AttrTitle), titles[j], true);
        if (!err) err = label->setAttribute(CString(names::AttrColor), colors[j], true);
        if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return 0;
}

CSpectrum* CSpectrumContainer::getStaticSpectrum(int index) {
    // Null also comes back for a valid index whose plot has not been built yet, so callers have to
    // test the result either way.
    if (index < 0 || index >= staticSpectrums_.getCount()) return nullptr;
    return staticSpectrums_[index].spectrum;
}

bool CSpectrumContainer::isReadyToTakeSnapshot(bool extra) {
    CSpectrum* source = extra ? mainSpectrum_.extraSpectrum : mainSpectrum_.spectrum;
    return source && source->isSpectrumSumAvailable();
}

long CSpectrumContainer::takeSnapshot(int index, bool extra) {
    CSpectrum* source = extra ? mainSpectrum_.extraSpectrum : mainSpectrum_.spectrum;
    // These cases return 0 like a success, without storing anything. A caller that has to know
    // beforehand asks isReadyToTakeSnapshot.
    if (!source || !staticDataParam_ || index < 0 || index >= staticSpectrums_.getCount()) return 0;
    if (long err = source->storeToUIParam(staticDataParam_, index))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Only parameters are written here. The static plot and its label follow when updateParamState
    // handles the change.
    if (staticEnableParam_) staticEnableParam_->setRealValue(index, CSubDouble(1.0), -1);
    return 0;
}

bool CSpectrumContainer::predefLevels(int curve, CAudioVizDataSpectrum& record) {
    if (curve < 0 || curve >= CurveCount) return false;
    constexpr int Size = 4096, Last = Size / 2;
    record.sampleRate = 44100.0;
    record.fftSize = Size;
    record.mode = 2;
    record.duration = 60.0;
    record.setLevelCount(Last + 1);
    // Bin i lies at i * 22050 / 2048 Hz: bin 1 at about 10.8 Hz, bin 93 at about 1001 Hz, and bin
    // 2048 at 22050 Hz, half the sample rate.
    for (int i = 1; i <= Last; ++i)
        record.levels.data[i] = predefLevel(curve, record.sampleRate * 0.5 * i / Last);
    // Bin 0 stands for 0 Hz, where the sloped and weighted curves have no finite level, so it
    // repeats its neighbour.
    record.levels.data[0] = record.levels.data[1];
    return true;
}

long CSpectrumContainer::predefSnapshot(int index, int curve) {
    if (!staticDataParam_ || index < 0 || index >= staticSpectrums_.getCount()) return 0;
    CAudioVizDataSpectrum record;
    if (!predefLevels(curve, record)) return 0;
    CSpectrumData data;
    // The last argument is false because predefLevels fills in decibels; analyseWaveFile passes
    // true with its linear magnitudes.
    data.set(record, CString("1"), CString("C"), false);
    CDataSet::ByteBuffer bytes;
    if (long err = data.storeSet(bytes)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    staticDataParam_->moveRawDataValue(index, 0, bytes);
    if (staticEnableParam_) staticEnableParam_->setRealValue(index, CSubDouble(1.0), -1);
    return 0;
}

long CSpectrumContainer::onFreeze(CAttributeMap& args) {
    const int index = args[CString(names::ArgIndex)].getInt();
    // Both entries start as null. An import index fills only the first, and an index that matches
    // no record leaves both null, so the event goes nowhere and 0 is returned.
    CSpectrumStruct* chosen[2] = {};
    if (index == -1) {
        chosen[0] = &mainSpectrum_;
        chosen[1] = &underlaySpectrum_;
    } else if (index >= 0 && index < importSpectrums_.getCount()) {
        chosen[0] = &importSpectrums_[index];
    }
    const CString event(names::EventFreeze);
    for (CSpectrumStruct* record : chosen) {
        if (!record) continue;
        // Both plots of a record get the event with the same arguments, so the pair freezes
        // together. The first error stops the forwarding.
        for (CSpectrum* plot : {record->spectrum.get(), record->extraSpectrum.get()})
            if (plot)
                if (long err = plot->runEvent(event, args)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return 0;
}

// --- Imports ---

long CSpectrumContainer::onSpecImportListReady() {
    if (long err = updateImportSpectrums()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSpectrumContainer::updateImportSpectrums() {
    CObject* list = specImportList_.get();
    if (!list || !importSlotsParam_ || !importColorParam_) return 0;
    // Released later, through the event bridge: the new labels follow the old ones meanwhile.
    for (cptr<CObject*> const& child : list->getChilds())
        child->releaseBridged();
    // The switch decides about labels only; whether a plot exists and shows depends on its
    // record's isEnabled and isVisible.
    const bool isShown = isAlwaysShowImportSpectrums_ ||
                         (showImportSpectrumsParam_ && realValue(showImportSpectrumsParam_, 0) > 0.5);
    // The old labels are already on their way out at this point, so returning here leaves the
    // legend empty.
    if (!isShown) return 0;
    for (CSpectrumStruct const& record : importSpectrums_) {
        if (!record.isEnabled || !record.isVisible) continue;
        // Both values are set afresh for each record, so a lookup that finds nothing cannot carry
        // over the name or colour of the record before.
        CString title;
        int colorIndex = -1;
        if (CVizExchange* exchange = vizExchange_.get())
            CDynListAudioExportSlots::getColorNameFromSlot(exchange, record.slotIndex, title, colorIndex);
        CAttributeMap attrs;
        if (CColorSwatch* swatch = colorSwatch_.get())
            attrs[CString(names::AttrColor)].assignOptimal(swatch->getColor(colorIndex));
        else
            attrs[CString(names::AttrColor)] = "";
        cptr<CObject*> label;
        if (long err = createLabel(list, &attrs, label)) return err;
        // Slot names come from other instances: stored as published, never resolved.
        if (long err = label->setAttributeLiteral(CString(names::AttrTitle), title, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return 0;
}

} // namespace zek
