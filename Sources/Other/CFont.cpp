/*
 * Loads and stores a font as a version, then the image set, then three metrics, and answers
 * measuring queries from the glyph records. Glyph advances are converted from the record's scale,
 * while the line height uses the metrics directly.
 */
#include "CFont.h"

#include <climits>
#include <cmath>

#include "CErrorCode.h"

namespace zek {

namespace {

int roundToInt(double value) {
    const double r = std::round(value);
    // Values below INT_MIN also give 0, while those above INT_MAX are capped.
    if (!(r >= INT_MIN)) return 0; // NaN
    return r > INT_MAX ? INT_MAX : (int)r;
}

} // namespace

long CFont::loadSetFromStream(CInputStream* stream) {
    bool known = false;
    if (long err = readVersion(stream, known)) return ZEK_PASS_ERROR(err, "Other/CFont");
    // An unknown version ends as a success before the images or metrics are touched.
    if (!known) return 0;
    if (long err = CImageSet::loadSetFromStream(stream)) return ZEK_PASS_ERROR(err, "Other/CFont");
    for (int* metric : {&ascent, &descent, &capInset}) {
        long long value = 0;
        if (long err = stream->readDWord32LE(value)) return ZEK_PASS_ERROR(err, "Other/CFont");
        *metric = (int)value;
    }
    return 0;
}

long CFont::storeSetToStream(COutputStream* stream) {
    if (long err = writeVersion(stream)) return ZEK_PASS_ERROR(err, "Other/CFont");
    if (long err = CImageSet::storeSetToStream(stream)) return ZEK_PASS_ERROR(err, "Other/CFont");
    for (int metric : {ascent, descent, capInset})
        if (long err = stream->writeDWord32LE(metric)) return ZEK_PASS_ERROR(err, "Other/CFont");
    return 0;
}

CImageLayerData const* CFont::getGlyph(int code) const {
    CImage const* image = getImage(code);
    return image && image->getLayerCount() > 0 ? &image->getLayer(0)->data : nullptr;
}

int CFont::getAdvance(int code, double drawScale) const {
    CImageLayerData const* glyph = getGlyph(code);
    // An advance of 14 recorded at scale 2 and drawn at 1.5 gives 10.5, rounded to 11.
    return glyph ? roundToInt(glyph->advance * drawScale / glyph->scale) : 0;
}

int CFont::getLineHeight(double drawScale) const {
    // Adding as doubles avoids integer overflow.
    return roundToInt(((double)ascent + descent) * drawScale);
}

} // namespace zek
