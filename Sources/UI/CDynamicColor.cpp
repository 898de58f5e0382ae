/*
 * Computes the steps of a theme colour's gradient and its hover colour from three tones, a
 * brightness, a contrast and an opacity. CDynamicColor reads these from its attributes and hands
 * them to a CDynamicColorData, which recomputes when one of them differs from what it last
 * applied; a real change is then reported to the palette. The palette holds the data, so a colour
 * has to find its palette and fetch the data in init before it can compute. A copy has no data of
 * its own, and its lookups climb to the ancestor that does.
 */
#include "CDynamicColor.h"

#include <cmath>
#include <limits>

#include "CDynamicPalette.h"
#include "CErrorCode.h"
#include "CHandlerForward.h"
#include "UIParamNames.h"
#include "ViewNames.h"

#define ColorPath "UI/CDynamicColor"
#define DataPath "UI/CDynamicColorData"

namespace zek {

namespace {

// Tolerance for the double parameters. Above 2 neighbouring doubles lie further apart than this,
// so there the comparison amounts to equality.
constexpr double Epsilon = std::numeric_limits<double>::epsilon();

// Splits a tone into 8-bit channels, red highest: 0xFF8000 gives 255, 128, 0. Higher bits are
// dropped, so the unset tone -1 reads as 255, 255, 255.
struct Channels {
    int r, g, b;
    explicit Channels(int tone) : r((tone >> 16) & 255), g((tone >> 8) & 255), b(tone & 255) {}
};

// Linear blend rounded to the nearest integer, halves away from zero: from 0 to 255 at t = 0.5 is
// 127.5, which gives 128.
int mix(int from, int to, double t) {
    return int(std::round(from + (to - from) * t));
}

} // namespace

// --- CDynamicColorData ---

CDynamicColorData::CDynamicColorData(int gradientSize, bool isHoverable) {
    // A size of 0 creates no steps; the palette asks for that before readFromStream, which makes
    // the colours itself.
    for (int i = 0; i < gradientSize; ++i)
        colors.add() = new CColor;
    if (isHoverable) hoverColor = new CColor;
}

bool CDynamicColorData::update(double newBrightness, double newContrast, double newOpacity, int newTone,
                               int newTone2, int newTone3) {
    if (std::fabs(newBrightness - brightness) <= Epsilon && std::fabs(newContrast - contrast) <= Epsilon &&
        std::fabs(newOpacity - opacity) <= Epsilon && newTone == tone && newTone2 == tone2 && newTone3 == tone3)
        return false;
    // The applied parameters are kept, since the next call compares against them and writeToStream
    // stores them beside the colours.
    brightness = newBrightness;
    contrast = newContrast;
    opacity = newOpacity;
    tone = newTone;
    tone2 = newTone2;
    tone3 = newTone3;

    const Channels c1(tone), c2(tone2), c3(tone3);
    auto set = [&](CColor* color, int r, int g, int b) { color->assign(r, g, b, contrast, opacity, brightness); };
    const int n = colors.getCount();
    // A single step takes the first tone alone. This case must stay apart, as the division by n -
    // 1 below would be by zero.
    if (n < 2) {
        if (n == 1) set(colors[0].ptr, c1.r, c1.g, c1.b);
    } else {
        for (int i = 0; i < n; ++i) {
            const double t = double(i) / double(n - 1);
            // A third tone of -1 means a plain blend from the first tone to the second.
            if (tone3 == -1) {
                set(colors[i].ptr, mix(c1.r, c2.r, t), mix(c1.g, c2.g, t), mix(c1.b, c2.b, t));
            } else if (t < 0.5) {
                // With three tones each half of the gradient is stretched to 0..1. For n = 5, step
                // 1 has t = 0.25 and u = 0.5, midway between tones one and two; step 2 has t = 0.5
                // and is exactly tone two.
                const double u = 2.0 * t;
                set(colors[i].ptr, mix(c1.r, c2.r, u), mix(c1.g, c2.g, u), mix(c1.b, c2.b, u));
            } else {
                const double u = (t - 0.5) * 2.0;
                set(colors[i].ptr, mix(c2.r, c3.r, u), mix(c2.g, c3.g, u), mix(c2.b, c3.b, u));
            }
        }
    }
    // The hover colour is the first tone with the brightness raised by 10, whatever the number of
    // steps.
    if (hoverColor.ptr) hoverColor.ptr->assign(c1.r, c1.g, c1.b, contrast, opacity, brightness + 10.0);
    return true;
}

CColor* CDynamicColorData::getColor(double position) const {
    const int n = colors.getCount();
    if (n == 0) return nullptr;
    // With 5 steps position 0.6 gives 2.4 and so step 2; position 1.5 gives 6, which is out of
    // range and falls back to step 0.
    const int index = int(std::round(position * (n - 1)));
    return (index >= 0 && index < n) ? colors[index].ptr : colors[0].ptr;
}

// The palette uses this to leave uncomputed entries out of its cache. Data without steps and
// without a hover colour counts as computed.
bool CDynamicColorData::isComputed() const {
    for (auto const& color : colors)
        if (!color.ptr->getTable()) return false;
    return !hoverColor.ptr || hoverColor.ptr->getTable();
}

// The order and the sizes must match readFromStream field by field; a change to either also needs
// a new palette cache version, or older caches would be misread.
long CDynamicColorData::writeToStream(COutputStream& stream) const {
    const int count = colors.getCount();
    const unsigned char hasHover = hoverColor.ptr ? 1 : 0;
    if (long err = stream.write(&brightness, 8)) return ZEK_PASS_ERROR(err, DataPath);
    if (long err = stream.write(&contrast, 8)) return ZEK_PASS_ERROR(err, DataPath);
    if (long err = stream.write(&opacity, 8)) return ZEK_PASS_ERROR(err, DataPath);
    if (long err = stream.write(&tone, 4)) return ZEK_PASS_ERROR(err, DataPath);
    if (long err = stream.write(&tone2, 4)) return ZEK_PASS_ERROR(err, DataPath);
    if (long err = stream.write(&tone3, 4)) return ZEK_PASS_ERROR(err, DataPath);
    if (long err = stream.write(&count, 4)) return ZEK_PASS_ERROR(err, DataPath);
    for (auto const& color : colors)
        if (long err = color.ptr->writeToStream(stream)) return ZEK_PASS_ERROR(err, DataPath);
    if (long err = stream.write(&hasHover, 1)) return ZEK_PASS_ERROR(err, DataPath);
    if (hasHover)
        if (long err = hoverColor.ptr->writeToStream(stream)) return ZEK_PASS_ERROR(err, DataPath);
    return 0;
}

long CDynamicColorData::readFromStream(CInputStream& stream) {
    if (long err = stream.readDouble(brightness)) return ZEK_PASS_ERROR(err, DataPath);
    if (long err = stream.readDouble(contrast)) return ZEK_PASS_ERROR(err, DataPath);
    if (long err = stream.readDouble(opacity)) return ZEK_PASS_ERROR(err, DataPath);
    if (long err = stream.readInt32(tone)) return ZEK_PASS_ERROR(err, DataPath);
    if (long err = stream.readInt32(tone2)) return ZEK_PASS_ERROR(err, DataPath);
    if (long err = stream.readInt32(tone3)) return ZEK_PASS_ERROR(err, DataPath);
    // The count comes from outside: bounded, and no larger than the bytes left can hold.
    int count = 0;
    if (long err = stream.readCount(count, CColor::RecordBytes)) return ZEK_PASS_ERROR(err, DataPath);
    // Checked before the old colours are cleared, so a refused count keeps them, though the six
    // parameters have been overwritten by then.
    if (count > MaxGradientSize)
        return ZEK_ERROR(0, DataPath, CString::EmptyString,
                         "@zekstr_CDynamicColorData_readFromStream_BadCount Invalid colour count %1.",
                         CString::itos(count));
    colors.clear();
    for (int i = 0; i < count; ++i) {
        // The array holds the new colour before it is read, so a failed read leaves it owned.
        CColor* color = (colors.add() = new CColor).ptr;
        if (long err = color->readFromStream(stream)) return ZEK_PASS_ERROR(err, DataPath);
    }
    unsigned char hasHover = 0;
    if (long err = stream.read(&hasHover, 1)) return ZEK_PASS_ERROR(err, DataPath);
    // A record without a hover colour also removes one this object held before.
    if (!hasHover) {
        hoverColor.reset();
        return 0;
    }
    hoverColor = new CColor;
    if (long err = hoverColor.ptr->readFromStream(stream)) return ZEK_PASS_ERROR(err, DataPath);
    return 0;
}

// --- CDynamicColor ---

CObject* CDynamicColor::create() {
    return new CDynamicColor;
}

void CDynamicColor::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    // The six parameters share one handler, which reads them together, so it need not know which
    // of them changed.
    for (char const* name : {names::AttrBrightness, names::AttrContrast, names::AttrOpacity, names::AttrTone,
                             names::AttrTone2, names::AttrTone3})
        handlers.regAttr(CString(name), &_attrColorParamChange);
}

long CDynamicColor::_attrColorParamChange(CObject* object, CAttribute& value) {
    return ZEK_FORWARD(static_cast<CDynamicColor*>(object)->attrColorParamChange(value), "UI/CDynamicColor");
}

CString CDynamicColor::makeHoverName(CString const& colorName) {
    CStringList pieces;
    colorName.split(pieces, '_', true, true);
    return colorName + (pieces.getCount() == 1 ? names::HoverSuffixSingle : names::HoverSuffix);
}

long CDynamicColor::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, ColorPath, getFullName());
    cptr<CDynamicPalette*> found;
    if (long err = findObjectByAttr(found, CString(names::AttrPalette), true))
        return ZEK_PASS_ERROR(err, ColorPath, getFullName());
    palette = found;
    isCopyParentColor = getBoolAttribute(names::AttrIsCopyParentColor);
    auto* parentColor = dynamic_cast<CDynamicColor*>(getParent());
    // The parent is needed only for a copy; other colours may sit below any kind of object.
    if (isCopyParentColor && !parentColor)
        return ZEK_ERROR(0, ColorPath, getFullName(),
                         "@zekstr_CDynamicColor_init_NoParentColor Parent dynamic color not found.");
    // The declared values are remembered because a loaded scheme overwrites the attributes; the
    // palette puts them back for editable colours a scheme does not mention.
    defaultBrightness = getDoubleAttribute(names::AttrBrightness);
    defaultContrast = getDoubleAttribute(names::AttrContrast);
    defaultOpacity = getDoubleAttribute(names::AttrOpacity);
    defaultTone = CColor::convertHexToColor(getStringAttribute(names::AttrTone));
    defaultTone2 = CColor::convertHexToColor(getStringAttribute(names::AttrTone2));
    defaultTone3 = CColor::convertHexToColor(getStringAttribute(names::AttrTone3));
    colorName = getName();
    hoverColorName = makeHoverName(colorName);
    isUpdateEnabled = true;
    if (isCopyParentColor) {
        // The copy's names lead straight to the parent in the palette. colorData stays null here,
        // which updateColorData relies on as well as on the copy flag.
        palette->registerColor(parentColor, colorName, hoverColorName);
        return 0;
    }
    const int gradientSize = getIntAttribute(names::AttrGradientSize);
    if (gradientSize <= 0)
        return ZEK_ERROR(0, ColorPath, getFullName(),
                         "@zekstr_CDynamicColor_init_BadGradientSize Gradient size not defined.");
    // May return data read from the cache, already computed. Its parameters are compared with the
    // attributes later, so matching ones cost no recomputation.
    colorData = palette->getColorData(colorName, gradientSize, getBoolAttribute(names::AttrIsHoverable));
    palette->registerColor(this, colorName, hoverColorName);
    return 0;
}

long CDynamicColor::attrColorParamChange(CAttribute&) {
    // The palette clears isUpdateEnabled while it applies a scheme. Setting six attributes would
    // otherwise recompute the gradient up to six times, with half-applied values in between.
    if (!isUpdateEnabled || getState() != StateLoaded) return 0;
    if (long err = updateColorData()) return ZEK_PASS_ERROR(err, ColorPath, getFullName());
    return 0;
}

long CDynamicColor::updateColorData() {
    if (isCopyParentColor || !colorData) return 0;
    const bool changed = colorData->update(
        getDoubleAttribute(names::AttrBrightness), getDoubleAttribute(names::AttrContrast),
        getDoubleAttribute(names::AttrOpacity), CColor::convertHexToColor(getStringAttribute(names::AttrTone)),
        CColor::convertHexToColor(getStringAttribute(names::AttrTone2)),
        CColor::convertHexToColor(getStringAttribute(names::AttrTone3)));
    // Unchanged parameters end here, so the palette neither stores its scheme nor sends an event
    // for them.
    if (!changed) return 0;
    if (long err = palette->updateColorData()) return ZEK_PASS_ERROR(err, ColorPath, getFullName());
    return 0;
}

CDynamicColor const* CDynamicColor::getComputingColor() const {
    CDynamicColor const* color = this;
    // Copies may be nested: a copy of a copy climbs two levels to the colour that holds the data.
    while (color->isCopyParentColor) {
        auto const* parent = dynamic_cast<CDynamicColor const*>(color->getParent());
        if (!parent) break; // init refuses such a copy
        color = parent;
    }
    return color;
}

CColor* CDynamicColor::getColor(double position) const {
    // Null until init has fetched the data; the palette's findColor then falls back to its default
    // colour.
    CDynamicColorData const* data = getComputingColor()->colorData;
    return data ? data->getColor(position) : nullptr;
}

CColor* CDynamicColor::getColorHover(double position) const {
    CDynamicColorData const* data = getComputingColor()->colorData;
    if (!data) return nullptr;
    // A colour that is not hoverable shows its normal step at the same position; the hover colour
    // itself ignores the position.
    return data->getHoverColor() ? data->getHoverColor() : data->getColor(position);
}

bool CDynamicColor::isEditable() const {
    return getBoolAttribute(names::AttrIsEditable);
}

} // namespace zek
