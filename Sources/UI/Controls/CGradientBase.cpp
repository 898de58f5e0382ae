/*
 * Tints pixels that are already in a sector's bitmap, with a vertical gradient or a round spot.
 * Both draws add the origin of sector.pixelRect to bitmap rows and columns to get window
 * positions, so the shading does not depend on how the view is cut into sectors. The gradient
 * works out one factor or colour per row from fields set by init. The spot gets its centre and
 * radius at each layout change, and its draw takes weights from a map that render threads share
 * under a mutex.
 */
#include "CGradientBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CColor.h"
#include "CSector.h"
#include "CViewColors.h"
#include "ControlNames.h"
#include "PixelVectorOps.h"
#include "UIParamNames.h"

namespace zek {

namespace {

// Clamps in the wide type before narrowing: a plain cast would turn 300 into 44.
unsigned char clampChannel(long long value) {
    return (unsigned char)std::clamp<long long>(value, 0, 255);
}

void splitRgb(int value, unsigned char (&rgb)[3]) {
    rgb[0] = (unsigned char)((value >> 16) & 0xff);
    rgb[1] = (unsigned char)((value >> 8) & 0xff);
    rgb[2] = (unsigned char)(value & 0xff);
}

// A setting that is a number (times the visual scale) or a percentage of base.
double readLength(CString const& text, double base, double scale) {
    // "50%" of a base of 200 is 100, without the scale; "20" at scale 1.5 is 30. The length test
    // keeps the last-character lookup off an empty text.
    if (text.getLength() > 0 && text[text.getLength() - 1] == '%')
        return text.substr(0, text.getLength() - 1).getDouble(0.0) / 100.0 * base;
    return text.getDouble(0.0) * scale;
}
} // namespace

CObject* CGradientBase::create() {
    return new CGradientBase;
}

long CGradientBase::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, "UI/Controls/CGradientBase", getFullName());
    isRgbMode_ = getBoolAttribute(names::AttrIsRgbMode);
    multTop_ = getDoubleAttribute(names::AttrMultTop);
    multCenter_ = getDoubleAttribute(names::AttrMultCenter);
    multBottom_ = getDoubleAttribute(names::AttrMultBottom);
    splitRgb(getIntAttribute(names::AttrColorTop), colorTop_);
    splitRgb(getIntAttribute(names::AttrColorCenter), colorCenter_);
    splitRgb(getIntAttribute(names::AttrColorBottom), colorBottom_);
    return 0;
}

void CGradientBase::draw(CSector const& sector) const {
    const double opacity = getCumulativeDrawOpacity();
    CRectangleInt area;
    if (std::fabs(opacity) <= std::numeric_limits<double>::epsilon() || !sector.targetBitmap ||
        !getSectorDrawArea(getViewClipRegion(), sector, area))
        return;
    CRectangle const& total = getLastTotalArea();
    if (total.height <= 0.0) return;
    for (int row = area.y; row < area.bottom(); ++row) {
        // t runs from 0 at the view's top to 1 at its bottom, and u from 0 to 1 over the lower
        // half. Row 86 of a sector that starts at 64, in a view at 100 with height 200, has t =
        // 0.25: half the top value, half the centre value.
        const double t = (row + sector.pixelRect.y - total.y) / total.height, u = (t - 0.5) * 2.0;
        unsigned char* pixel = sector.targetBitmap->getPixel(area.x, row);
        if (isRgbMode_) {
            unsigned char rgb[3];
            for (int c = 0; c < 3; ++c) {
                const double v = t < 0.5 ? colorTop_[c] * (1.0 - 2.0 * t) + colorCenter_[c] * 2.0 * t
                                         : colorCenter_[c] * (1.0 - u) + colorBottom_[c] * u;
                rgb[c] = clampChannel(std::llround(v));
            }
            for (int x = 0; x < area.width; ++x, pixel += CLinearBitmap::BytesPerPixel)
                for (int c = 0; c < 3; ++c)
                    pixel[c] = rgb[c]; // red, green, blue; the fourth byte stays
        } else {
            // The opacity pulls the factor towards 1, which changes nothing. With m = 0.5 and
            // opacity 0.5 the factor is 0.75 * 65536 = 49152, and a channel of 200 becomes 200 *
            // 49152 >> 16 = 150.
            const double m = t < 0.5 ? multTop_ * (1.0 - 2.0 * t) + multCenter_ * 2.0 * t
                                     : multCenter_ * (1.0 - u) + multBottom_ * u;
            // 16.16 fixed point; a negative factor darkens to 0 rather than wrapping.
            const long long factor = (long long)(((m - 1.0) * opacity + 1.0) * 65536.0);
            for (int x = 0; x < area.width; ++x, pixel += CLinearBitmap::BytesPerPixel)
                for (int c = 0; c < 3; ++c)
                    pixel[c] = clampChannel((pixel[c] * factor) >> 16);
        }
    }
}

CObject* CSpotlightBase::create() {
    return new CSpotlightBase;
}

long CSpotlightBase::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, "UI/Controls/CSpotlightBase", getFullName());
    brightness_ = getDoubleAttribute(names::AttrBrightness);
    CString const& colorName = getStringAttribute(names::AttrColor);
    spotColor_ = getViewColors() && !colorName.isEmpty() ? getViewColors()->findColor(colorName) : nullptr;
    isWindowSizeCenter_ = getBoolAttribute(names::AttrUseWindowSizeCenter);
    return 0;
}

long CSpotlightBase::handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) {
    if (long err = CView::handleViewAreaUpdate(totalArea, clipArea))
        return ZEK_PASS_ERROR(err, "UI/Controls/CSpotlightBase", getFullName());
    const double scale = getVisualScale();
    CRectangle const* base = &totalArea;
    if (isWindowSizeCenter_)
        if (auto* root = dynamic_cast<CView*>(getRootView())) base = &root->getLastTotalArea();
    // The centre is relative to the view's corner. The offset's percentage refers to the view's
    // position, not its size: with a root at 0 that is 1000 wide, "50%" and an offset of "-100%"
    // in a view at x = 30 give 500 - 30 = 470, the middle of the root.
    centerX_ = readLength(getStringAttribute(names::AttrCenterX), base->width, scale) +
               readLength(getStringAttribute(names::AttrOffsetX), totalArea.x, scale);
    centerY_ = readLength(getStringAttribute(names::AttrCenterY), base->height, scale) +
               readLength(getStringAttribute(names::AttrOffsetY), totalArea.y, scale);
    radius_ =
        readLength(getStringAttribute(names::AttrRadius), std::max(totalArea.width, totalArea.height), scale);
    return 0;
}

namespace {

// The spot's weight at a pixel, in 2^-15 of the colour: a rational stand-in for
// e^-q (q the squared distance over two thirds of the radius), 1 at the centre and
// about 0.105 at the radius. The squared distance is all it needs: no root per pixel.
// Beyond +-2^23 every step leaves 0..255, so weights are cut there: a brightness
// above 1 overshoots the colour, and the blend clamps instead of wrapping.
std::int32_t spotWeight(double dx, double dy, double k2, double strength) {
    constexpr double A = 11.768513091756, B = 5.82967906616499, C = 10.6368849774454;
    constexpr double Limit = 1 << 23;
    // k2 is (1.5 / radius) squared, so q is 0 at the centre, where the quotient is A / A = 1, and
    // 2.25 at the radius.
    const double q = (dx * dx + dy * dy) * k2;
    // The clamp comes before the cast, since converting a double outside the range of int32 is
    // undefined. The cast drops fractions, so faint pixels get exactly 0.
    return (std::int32_t)std::clamp((A - q) / ((B + q * q) * q * q + q * C + A) * strength, -Limit, Limit);
}
} // namespace

// The lock is held while the map is built, so threads that need the same map wait for it instead
// of building their own. The shared pointer keeps a map alive for a draw still using it after
// another thread has replaced it.
std::shared_ptr<CSpotlightBase::WeightMap const> CSpotlightBase::weightMap(double strength) const {
    CRectangle const& total = getLastTotalArea();
    std::lock_guard lock(weightMapMutex_);
    WeightMap const* m = weightMap_.get();
    if (m && m->total.x == total.x && m->total.y == total.y && m->total.width == total.width &&
        m->total.height == total.height && m->centerX == centerX_ && m->centerY == centerY_ &&
        m->radius == radius_ && m->strength == strength)
        return weightMap_;
    auto map = std::make_shared<WeightMap>();
    map->total = total;
    map->centerX = centerX_;
    map->centerY = centerY_;
    map->radius = radius_;
    map->strength = strength;
    // Rounds outwards to whole pixels: x = 10.4 with width 20 gives left 10 and width 31 - 10 =
    // 21, so partly covered pixels have a weight too.
    map->left = (int)std::floor(total.x);
    map->top = (int)std::floor(total.y);
    map->width = std::max(0, (int)std::ceil(total.x + total.width) - map->left);
    map->height = std::max(0, (int)std::ceil(total.y + total.height) - map->top);
    const double k = 1.5 / radius_, k2 = k * k;
    map->weights.resize((std::size_t)map->width * map->height);
    // Start values of an empty span: a row without a non-zero weight keeps first = width and end =
    // 0, which draw skips.
    map->firstNonZero.assign(map->height, map->width);
    map->endNonZero.assign(map->height, 0);
    for (int y = 0; y < map->height; ++y) {
        const double dy = (y + map->top) - total.y - centerY_;
        int* row = map->weights.data() + (std::size_t)y * map->width;
        for (int x = 0; x < map->width; ++x) {
            row[x] = spotWeight((x + map->left) - total.x - centerX_, dy, k2, strength);
            if (row[x] != 0) {
                map->firstNonZero[y] = std::min(map->firstNonZero[y], x);
                map->endNonZero[y] = x + 1;
            }
        }
    }
    weightMap_ = std::move(map);
    return weightMap_;
}

void CSpotlightBase::draw(CSector const& sector) const {
    CRectangleInt area;
    // The radius test must stay ahead of weightMap and the loop below, as both divide by radius_.
    if (!spotColor_ || radius_ <= 0.0 || !sector.targetBitmap ||
        !getSectorDrawArea(getViewClipRegion(), sector, area))
        return;
    int rgb[3];
    spotColor_->getRGB(rgb[0], rgb[1], rgb[2], 255);
    // 32768 is the 2^15 unit of spotWeight: opacity 0.5 with brightness 1 gives 16384 at the
    // centre.
    const double strength = spotColor_->getOpacity() * brightness_ * 32768.0;
    const auto map = weightMap(strength);
    // The drawn area's corner in map coordinates: area.x = 5 in a sector at 256, with the map's
    // left at 200, is column 61.
    const int left = area.x + sector.pixelRect.x - map->left, top = area.y + sector.pixelRect.y - map->top;
    if (left >= 0 && top >= 0 && left + area.width <= map->width && top + area.height <= map->height) {
        for (int row = 0; row < area.height; ++row) {
            const int y = top + row;
            const int from = std::max(left, map->firstNonZero[y]),
                      to = std::min(left + area.width, map->endNonZero[y]);
            if (from < to)
                PIX_weighRow(sector.targetBitmap->getPixel(area.x + from - left, area.y + row),
                             map->weights.data() + (std::size_t)y * map->width + from, to - from, rgb[0],
                             rgb[1], rgb[2]);
        }
        return;
    }
    // An area outside the view's own (never in a laid-out window): weighed pixel by pixel.
    const double k = 1.5 / radius_, k2 = k * k;
    CRectangle const& total = getLastTotalArea();
    for (int row = area.y; row < area.bottom(); ++row) {
        const double dy = row + sector.pixelRect.y - total.y - centerY_;
        for (int x = area.x; x < area.right(); ++x) {
            const std::int32_t w = spotWeight(x + sector.pixelRect.x - total.x - centerX_, dy, k2, strength);
            PIX_weighRow(sector.targetBitmap->getPixel(x, row), &w, 1, rgb[0], rgb[1], rgb[2]);
        }
    }
}

} // namespace zek
