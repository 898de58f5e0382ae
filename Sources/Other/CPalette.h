#pragma once
#include "CColor.h"
#include "CDataSet.h"
#include "CMap.h"
#include "CString.h"

namespace zek {

// A palette: named colours, a default colour for names that are not found, and
// named gradients. A gradient of n steps is the run of colour entries
// "<name>|0" to "<name>|<n-1>"; a look-up with a position from 0 to 1 picks the
// nearest step. Data set id 'plte'.
//
// Stream form: u32 version (1); u32 colour count, then per colour a string field
// name and the colour record of CColor; u32 step count, then per gradient a string
// field name and a u32 number of steps. Colours read from an embedded resource
// borrow its bytes.
//
// Owns its colours; a load invalidates colours handed out before. Main thread.
class CPalette : public CDataSet {
public:
    static constexpr int DataSetId = 0x65746C70; // 'plte'
    static constexpr char DefaultName[] = "Default";

    ~CPalette() override = default;

    int getDataSetId() override { return DataSetId; }
    // Replaces the palette; another version leaves it empty with success. After
    // the colours the default colour takes the state of the entry "Default" (none:
    // it keeps its own, a colour without a table reads as white). A failing read
    // ends the load; what was read before stays.
    long loadSetFromStream(CInputStream* stream) override;
    // Entries in ascending name order.
    long storeSetToStream(COutputStream* stream) override;

    // The colour entry of the name; else, for a gradient name, its step nearest to
    // the position (0 to 1); else the default colour, with a log line. Never null.
    CColor const* findColor(CString const& name, double position) const;
    CColor const* getDefaultColor() const { return &defaultColor_; }

    CMap<CString, CColor> const& getColors() const { return colors_; }
    CMap<CString, int> const& getGradientSteps() const { return gradientSteps_; }
    // The entry of that name, made when missing (used by writers of palettes).
    CColor& addColor(CString const& name) { return colors_[name]; }
    void setGradientSteps(CString const& name, int steps) { gradientSteps_[name] = steps; }

private:
    CColor defaultColor_;
    CMap<CString, CColor> colors_;
    CMap<CString, int> gradientSteps_;
};

} // namespace zek
