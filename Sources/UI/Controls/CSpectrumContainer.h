#pragma once
#include "CArray.h"
#include "CPtr.h"
#include "CSpectrum.h"
#include "CTarget.h"
#include "CUIParamUpdateHandler.h"
#include "CView.h"
#include "CVizExchange.h"
#include "Resources/CColorSwatch.h"

namespace zek {

class CUIParam;

// A view that coordinates the spectrum plots of an analyser (children named "spectrum",
// made from the template "spectrum-tag"): the live plot of the own audio, an
// optional underlay for a second channel group ("group-selector-extra"), static
// snapshots kept in UI parameters, and plots of other instances' export slots.
// Each record describes a plot and an extra plot of the stream "viz-name-extra";
// parameter changes and export-slot renamings update the records, then the plots
// are rebuilt. Legends for the snapshots and the imports are kept as "label"
// children of the list objects named by "export-specstatic-list" and
// "export-specimport-list".
//
// With "use-underlay" the underlay takes the main colour of the group that
// "ui-param-spec-underlay-group" chooses: declare that handle before
// "ui-param-import-color", whose first report fails without it.
//
// Owns its records; the plots and labels belong to the tree and are only
// referenced; the UI parameters are children that register themselves. UI thread.
class CSpectrumContainer : public CView, public CUIParamUpdateHandler {
public:
    // One plot pair.
    struct CSpectrumStruct {
        int colorIndex = 0;
        double gainShift = 0.0;
        CString groupSelector;
        bool isEnabled = false;
        bool isStatic = false;
        bool isVisible = true;
        cptr<CSpectrum*> spectrum;
        cptr<CSpectrum*> extraSpectrum;
        // The slotIndex the present plots show; a change makes new plots.
        int builtSlotIndex = 0;
        int slotIndex = -1;
        CString vizName;
    };
    using Records = CStructArray<CSpectrumStruct, 32>;

    // Reference curves of predefSnapshot: flat, -3 and -6 dB per octave, and the
    // A, B and C weightings, each -45 dB at 1 kHz.
    enum PredefCurve { CurveFlat, CurvePink, CurveBrown, CurveA, CurveB, CurveC, CurveCount };

    using CView::operator new;
    using CView::operator delete;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;

    void registerParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int elementOffset, int elementCount) override;
    virtual long onFreeze(CAttributeMap& args);
    virtual long onSpecImportListReady();
    virtual long onSpecStaticListReady();
    virtual long onUpdateSlotNames();

    // --- Plots ---
    long rebuildSpectrums();
    long rebuildSingleSpectrum(CSpectrumStruct& record);
    long createSpectrum(cptr<CSpectrum*>& plot, CString const& groupSelector, CString const& vizName, int colorIndex,
                        int exportSlot, int exportGroup, bool isStatic, double gainShift, bool isVisible);
    // Clears the collected data of the main and underlay plots.
    long clearAllSpectrums();

    // --- Snapshots (record indexes outside 0 ... count - 1 do nothing) ---
    long updateStaticSpectrums();
    CSpectrum* getStaticSpectrum(int index);
    bool isReadyToTakeSnapshot(bool extra);
    // Copies the main record's summed spectrum (its extra plot's when extra) into
    // static record index and shows it.
    long takeSnapshot(int index, bool extra);
    // Stores a reference curve (PredefCurve) into static record index and shows it.
    long predefSnapshot(int index, int curve);
    // The levels in dB of a reference curve over the 2049 bins of a 4096-point
    // analysis at 44.1 kHz; false for an unknown curve.
    static bool predefLevels(int curve, CAudioVizDataSpectrum& record);

    // --- Imports ---
    long updateImportSpectrums();

    // The comparison spectrum's level minus the main plot's at a column of their
    // curves, in dB; the comparison is the main record's extra plot, else the
    // underlay's plot. False while either lacks summed data.
    bool getLevelDelta(int column, double& delta);

    // --- State (tests) ---
    CSpectrumStruct& getMainSpectrum() { return mainSpectrum_; }
    CSpectrumStruct& getUnderlaySpectrum() { return underlaySpectrum_; }
    Records& getImportSpectrums() { return importSpectrums_; }
    Records& getStaticSpectrums() { return staticSpectrums_; }

protected:
    static long _onFreeze(CObject* object, CAttributeMap& args);
    static long _onSpecImportListReady(CObject* object);
    static long _onSpecStaticListReady(CObject* object);
    static long _onUpdateSlotNames(CObject* object);

private:
    // Binds a list reference by attribute; a list made later reports through handler.
    void bindList(CTarget<CObject*>& list, char const* attr, char const* handler);
    // Adds one "label" child to list from the template "export-label-tag".
    long createLabel(CObject* list, CAttributeMap const* attributes, cptr<CObject*>& label);
    long updateColors();
    long updateSlots();

    CTarget<CColorSwatch*> colorSwatch_;
    Records importSpectrums_;
    bool isAlwaysShowImportSpectrums_ = false;
    bool isExtractImportColorFromSlotName_ = false;
    CSpectrumStruct mainSpectrum_;
    CTarget<CObject*> specImportList_;
    CTarget<CObject*> specStaticList_;
    Records staticSpectrums_;
    CUIParam* importSlotsParam_ = nullptr;
    CUIParam* importColorParam_ = nullptr;
    CUIParam* underlayGroupParam_ = nullptr;
    CUIParam* showImportSpectrumsParam_ = nullptr;
    CUIParam* staticColorParam_ = nullptr;
    CUIParam* staticDataParam_ = nullptr;
    CUIParam* staticEnableParam_ = nullptr;
    CUIParam* staticNameParam_ = nullptr;
    CUIParam* staticShiftParam_ = nullptr;
    CSpectrumStruct underlaySpectrum_;
    bool useUnderlay_ = false;
    CTarget<CVizExchange*> vizExchange_;
};

} // namespace zek
