#pragma once
#include "CImageSet.h"

namespace zek {

// A bitmap font (".fnt"): an image set whose image index is the character code.
// The glyph of code c is the first layer of image c: 1 channel, offsetX/offsetY the
// top-left of its pixels from the pen position on the baseline (negative above it),
// advance the pen's step, all in pixels at the record's scale. A missing image or
// one without layers means no glyph. The metrics are in layout units (draw scale 1).
//
// File form, little-endian: u32 font version (1), the image-set form (CImageSet),
// i32 ascent, descent, capInset. Another font version loads nothing and keeps what
// the font held. Data set id 'font'. Threads as CImageSet.
class CFont : public CImageSet {
public:
    static constexpr int DataSetId = 0x746E6F66; // 'font'

    ~CFont() override = default;

    int getDataSetId() override { return DataSetId; }
    long loadSetFromStream(CInputStream* stream) override;
    long storeSetToStream(COutputStream* stream) override;

    // The glyph record of a character code; null when the font has none.
    CImageLayerData const* getGlyph(int code) const;
    // The pen's step for the code at a draw scale, rounded half away from zero; 0
    // without a glyph.
    int getAdvance(int code, double drawScale) const;
    // (ascent + descent) at a draw scale, rounded half away from zero.
    int getLineHeight(double drawScale) const;

    int ascent = 0;   // above the baseline
    int descent = 0;  // below it
    int capInset = 0; // from the top of the ascent to the top of the capitals
};

} // namespace zek
