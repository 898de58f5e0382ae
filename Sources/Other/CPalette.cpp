/*
 * Finds palette colours by name and moves a palette between memory and its data set stream. A
 * look-up tries the plain colour entries first, then turns a gradient name and a position into the
 * name of one step entry and starts again with that, and ends at the default colour. Loading and
 * storing go through the same sequence of version, colours and gradient step counts, so a change
 * to one side needs the same change on the other.
 */
#include "CPalette.h"

#include <climits>
#include <cmath>

#include "CConsole.h"
#include "CErrorCode.h"

namespace zek {

namespace {

// Smallest records: a colour entry (empty name) and a step entry.
constexpr int ColorEntryMinBytes = 4 + CColor::RecordBytes;
constexpr int StepEntryMinBytes = 8;

// The gradient step nearest to a position, rounded half away from zero; positions
// far outside 0 to 1 (or not a number) give a step that names no entry.
int stepAt(double position, int steps) {
    // With 5 steps, position 0.5 gives 2, and 0.9 gives 3.6, rounded to 4.
    const double step = std::round(position * (steps - 1.0));
    // The negated test also catches NaN, for which the cast below would be undefined.
    if (!(step >= INT_MIN)) return INT_MIN;
    if (step > INT_MAX) return INT_MAX;
    return (int)step;
}

void logNotFound(CString const& name) {
    const CString narrow(name.isWide() ? name.convertToASCII() : name);
    CConsole::writeToLogFormat("Color not found: '%s'", narrow.getCStr());
}

} // namespace

CColor const* CPalette::findColor(CString const& name, double position) const {
    if (auto* colour = colors_.findNode(name)) return &colour->value;
    if (auto* steps = gradientSteps_.findNode(name)) {
        CString key(name);
        key += "|";
        key += CString::itos(stepAt(position, steps->value));
        // Gradient "Glow" with 5 steps at 0.5 looks up "Glow|2".
        return findColor(key, 0.0);
    }
    logNotFound(name);
    return &defaultColor_;
}

long CPalette::loadSetFromStream(CInputStream* stream) {
    colors_.clear();
    gradientSteps_.clear();
    bool known = false;
    if (long err = readVersion(stream, known)) return ZEK_PASS_ERROR(err, "Other/CPalette");
    // The default colour is not cleared above, so it keeps its earlier state here.
    if (!known) return 0;

    int count = 0;
    if (long err = stream->readCount(count, ColorEntryMinBytes)) return ZEK_PASS_ERROR(err, "Other/CPalette");
    for (int i = 0; i < count; ++i) {
        CString name;
        if (long err = stream->readString(name)) return ZEK_PASS_ERROR(err, "Other/CPalette");
        if (long err = colors_[name].readFromStream(*stream)) return ZEK_PASS_ERROR(err, "Other/CPalette");
    }
    // Needs the colours loaded above. Without a "Default" entry findColor returns defaultColor_
    // itself, so assignFrom has to bear its own object as the source.
    defaultColor_.assignFrom(*findColor(CString(DefaultName), 0.0));

    if (long err = stream->readCount(count, StepEntryMinBytes)) return ZEK_PASS_ERROR(err, "Other/CPalette");
    for (int i = 0; i < count; ++i) {
        CString name;
        if (long err = stream->readString(name)) return ZEK_PASS_ERROR(err, "Other/CPalette");
        int steps = 0;
        if (long err = stream->readInt32(steps)) return ZEK_PASS_ERROR(err, "Other/CPalette");
        gradientSteps_[name] = steps;
    }
    return 0;
}

long CPalette::storeSetToStream(COutputStream* stream) {
    if (long err = writeVersion(stream)) return ZEK_PASS_ERROR(err, "Other/CPalette");
    if (long err = stream->writeDWord32LE(colors_.getCount())) return ZEK_PASS_ERROR(err, "Other/CPalette");
    for (auto const& entry : colors_) {
        if (long err = stream->writeString(entry.key)) return ZEK_PASS_ERROR(err, "Other/CPalette");
        if (long err = entry.value.writeToStream(*stream)) return ZEK_PASS_ERROR(err, "Other/CPalette");
    }
    if (long err = stream->writeDWord32LE(gradientSteps_.getCount()))
        return ZEK_PASS_ERROR(err, "Other/CPalette");
    for (auto const& entry : gradientSteps_) {
        if (long err = stream->writeString(entry.key)) return ZEK_PASS_ERROR(err, "Other/CPalette");
        if (long err = stream->writeDWord32LE(entry.value)) return ZEK_PASS_ERROR(err, "Other/CPalette");
    }
    return 0;
}

} // namespace zek
