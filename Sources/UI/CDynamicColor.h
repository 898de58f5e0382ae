#pragma once
#include "CArray.h"
#include "CColor.h"
#include "CObject.h"
#include "CPtr.h"

namespace zek {

class CDynamicPalette;

// The computed colours of one theme colour: a gradient of one or more steps and,
// for a hoverable colour, a hover colour, together with the six parameters they
// were computed from. Owned by the palette (which caches it between runs);
// owns its colours. Main thread writes; render threads read between passes.
//
// Stream record (little-endian): f64 brightness, contrast, opacity; i32 tone,
// tone2, tone3, count; count colour records; u8 hover flag; the hover record when
// the flag is not 0.
class CDynamicColorData {
public:
    // The stream refuses more steps than this (a colour declares a handful).
    static constexpr int MaxGradientSize = 4096;

    CDynamicColorData(int gradientSize, bool isHoverable);

    // Recomputes the colours unless all six parameters equal the applied ones;
    // true when it recomputed.
    bool update(double brightness, double contrast, double opacity, int tone, int tone2, int tone3);
    // The step nearest to a position from 0 to 1; step 0 for a position outside.
    // Null only for data without steps (a corrupt record never gets here).
    CColor* getColor(double position) const;
    CColor* getHoverColor() const { return hoverColor.ptr; }
    int getColorCount() const { return colors.getCount(); }
    // True when every colour has a table (the data was computed or read).
    bool isComputed() const;

    long writeToStream(COutputStream& stream) const;
    // A failure leaves what was read so far.
    long readFromStream(CInputStream& stream);

    double brightness = -1.0;
    double contrast = -1.0;
    double opacity = -1.0;
    int tone = -1;
    int tone2 = -1;
    int tone3 = -1;
    CInitArray<CPtrKeeper<CColor*>, 32> colors;
    CPtrKeeper<CColor*> hoverColor;
};

// One named theme colour ("ui:dynamic-color"), a descendant of the palette: up to
// three tones, a brightness, a contrast and an opacity in attributes. It registers
// with the palette named by "palette" under its name and its hover name; its
// computed colours live in the palette's colour data. A copy
// ("is-copy-parent-color") registers its parent colour under its own names.
// Owns only its names. Main thread.
class CDynamicColor : public CObject {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    virtual long attrColorParamChange(CAttribute& value);

    // Reads the six attributes and recomputes when they changed; a real change is
    // reported to the palette.
    long updateColorData();
    // The colours of the nearest colour that is not a copy (this or an ancestor).
    CColor* getColor(double position) const;
    CColor* getColorHover(double position) const;

    // The hover name for a colour name: "_Hover" after a one-piece name, "Hover"
    // otherwise.
    static CString makeHoverName(CString const& colorName);

    CString const& getColorName() const { return colorName; }
    CString const& getHoverColorName() const { return hoverColorName; }
    bool isCopy() const { return isCopyParentColor; }
    bool isEditable() const;
    // The colour whose data a copy stands for (this one when it is no copy).
    CDynamicColor const* getComputingColor() const;

    CDynamicColorData* colorData = nullptr;
    CString colorName;
    CString hoverColorName;
    CDynamicPalette* palette = nullptr;
    bool isUpdateEnabled = false;
    bool isCopyParentColor = false;
    bool isLoadedFromParam = false;
    double defaultBrightness = 0.0;
    double defaultContrast = 0.0;
    double defaultOpacity = 0.0;
    int defaultTone = -1;
    int defaultTone2 = -1;
    int defaultTone3 = -1;

protected:
    static long _attrColorParamChange(CObject* object, CAttribute& value);
};

} // namespace zek
