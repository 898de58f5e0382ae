/*
 * Edits one palette colour through a saturation and value square, a hue strip, a text read-out and
 * two sliders. Mouse and slider events only move markers and set pending flags; each timer tick
 * turns the markers into the read-out's hex text and writes what is pending to the selected
 * colour. In the other direction, a new list selection or a palette update imports the colour into
 * the read-out, sliders and markers and clears the flags. Since the picker's own writes come back
 * as such imports, onUpdateTimer depends on its order of steps and on isWritingTone_.
 */
#include "CColorPicker.h"

#include <algorithm>
#include <cmath>

#include "CHandlerForward.h"
#include "ControlNames.h"

#define SourcePath "UI/Controls/CColorPicker"

namespace zek {

namespace {

// Square and strip side, and the square marker's hot spot, in layout units.
constexpr double Side = 256.0;
// Subtracted from the marker's position so that its hot spot, not its corner, lies on the chosen
// point.
constexpr double MarkerCentre = 15.0;

double clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}

int toByte(double channel) {
    // Rounds to the nearest step, so 0.5 gives 128 and not 127.
    return (int)std::lround(channel * 255.0);
}

} // namespace

CObject* CColorPicker::create() {
    return new CColorPicker;
}

// The static handlers forward to the virtual methods. Their casts are unchecked, so they may be
// registered only for CColorPicker objects.
long CColorPicker::_onColorReadOutChanged(CObject* object) {
    return ZEK_FORWARD(static_cast<CColorPicker*>(object)->onColorReadOutChanged(), SourcePath);
}
long CColorPicker::_onColorIndexUpdate(CObject* object) {
    return ZEK_FORWARD(static_cast<CColorPicker*>(object)->onColorIndexUpdate(), SourcePath);
}
long CColorPicker::_onContrastUpdate(CObject* object) {
    return ZEK_FORWARD(static_cast<CColorPicker*>(object)->onContrastUpdate(), SourcePath);
}
long CColorPicker::_onOpacityUpdate(CObject* object) {
    return ZEK_FORWARD(static_cast<CColorPicker*>(object)->onOpacityUpdate(), SourcePath);
}
long CColorPicker::_onPaletteUpdatedFromParam(CObject* object) {
    return ZEK_FORWARD(static_cast<CColorPicker*>(object)->onPaletteUpdatedFromParam(), SourcePath);
}
long CColorPicker::_onUpdateTimer(CObject* object) {
    return ZEK_FORWARD(static_cast<CColorPicker*>(object)->onUpdateTimer(), SourcePath);
}

void CColorPicker::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regEvent(names::EventColorIndexUpdate, &_onColorIndexUpdate);
    handlers.regEvent(names::EventColorReadoutChanged, &_onColorReadOutChanged);
    handlers.regEvent(names::EventContrastUpdate, &_onContrastUpdate);
    handlers.regEvent(names::EventOpacityUpdate, &_onOpacityUpdate);
    handlers.regEvent(names::EventPaletteUpdatedFromParam, &_onPaletteUpdatedFromParam);
    handlers.regEvent(names::EventUpdateTimer, &_onUpdateTimer);
}

long CColorPicker::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isWritingTone_ = isDraggingGrad_ = isDraggingSpec_ = false;
    // All values start as pending. A complete import below clears the flags; one that returns
    // early, for example without a selected colour, leaves them for the first tick.
    isGradSpecChanged_ = isContrastChanged_ = isOpacityChanged_ = true;
    const CString none;
    // Each child is named by an attribute of the picker, so the layout decides which objects play
    // the parts.
    auto bind = [&](CTargetBase& target, char const* attr) { target.bindRequired(this, none, none, nullptr, CString(attr)); };
    bind(colorFill_, names::AttrColorFill);
    bind(colorList_, names::AttrColorList);
    bind(listView_, names::AttrColorListObject);
    bind(readOut_, names::AttrColorReadout);
    bind(contrastParam_, names::AttrContrastParam);
    bind(grad_, names::AttrGrad);
    bind(gradSelector_, names::AttrGradSelector);
    bind(opacityParam_, names::AttrOpacityParam);
    bind(spec_, names::AttrSpec);
    bind(specSelector_, names::AttrSpecSelector);
    bind(updateTimer_, names::AttrUpdateTimer);
    // Gives saturation_, value_ and hueColor_ defined values before a tick can read them:
    // saturation 0 and value 1, which is white for any hue.
    setGradientPos(CPoint(0.0, 0.0));
    setSpectrumPos(CPoint(0.0, 0.0));
    // The first name is the child's event, the second the one under which registerHandlers knows
    // it; the two lists must stay in step.
    listView_.listen(CString(names::EventSelectedParagraphChanged), CString(names::EventColorIndexUpdate));
    readOut_.listen(CString(names::EventTextChanged), CString(names::EventColorReadoutChanged));
    contrastParam_.listen(CString(names::EventValueChanged), CString(names::EventContrastUpdate));
    opacityParam_.listen(CString(names::EventValueChanged), CString(names::EventOpacityUpdate));
    updateTimer_.listen(CString(names::EventTick), CString(names::EventUpdateTimer));
    if (long err = importValuesFromSelectedColor()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    listenObject(CString(names::PathDynamicPalette), CString(names::EventPaletteUpdatedFromParam),
                 CString(names::EventPaletteUpdatedFromParam));
    return 0;
}

double CColorPicker::side() const {
    return Side * getViewArea()->getVisualScale();
}

// --- Square, strip and read-out ---

void CColorPicker::setGradientPos(CPoint const& point) {
    // The point is in pixels from the square's corner. At scale 2, (256, 128) gives saturation 0.5
    // and value 0.75, and puts the marker's borders at 226 and 98. Clamping keeps the marker on
    // the edge when a drag leaves the square.
    const double scale = getViewArea()->getVisualScale();
    saturation_ = clamp01(point.x / scale / Side);
    const double down = clamp01(point.y / scale / Side);
    value_ = 1.0 - down;
    if (CPicture* marker = gradSelector_.get()) {
        marker->getViewArea()->setOuterBorderLeft((Side * saturation_ - MarkerCentre) * scale);
        marker->getViewArea()->setOuterBorderTop((Side * down - MarkerCentre) * scale);
    }
}

void CColorPicker::setSpectrumPos(CPoint const& point) {
    const double scale = getViewArea()->getVisualScale();
    // Hue runs upwards: 1 at the top of the strip and 0 at the bottom.
    const double hue = 1.0 - clamp01(point.y / scale / Side);
    CColor::getSpectrumColor(hue, hueColor_);
    if (CColorFill* fill = colorFill_.get()) {
        fill->getColor().assign(toByte(hueColor_.red), toByte(hueColor_.green), toByte(hueColor_.blue), 0.5, 1.0, 0.0);
        fill->redrawAll();
    }
    // The marker image is twice the strip's height with its mark in the middle.
    if (CPicture* marker = specSelector_.get()) marker->getViewArea()->setOuterBorderTop(-Side * hue * scale);
}

long CColorPicker::updateReadoutFromGradSpec() {
    CReadOut* readOut = readOut_.get();
    if (!readOut) return 0;
    // Blends the hue towards white as saturation falls, then darkens it by value. Pure red with
    // saturation and value both 0.5 gives 128, 64, 64, packed as 0x804040.
    auto channel = [this](double c) { return toByte(clamp01(c + (1.0 - c) * (1.0 - saturation_)) * value_); };
    const int color = (channel(hueColor_.red) << 16) + (channel(hueColor_.green) << 8) + channel(hueColor_.blue);
    if (long err = readOut->setAttribute(CString(names::AttrTitle), CColor::convertColorToHex(color), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Cleared only after the read-out took the text; after an error the change stays pending for
    // the next tick.
    isGradSpecChanged_ = false;
    return 0;
}

// The reverse of updateReadoutFromGradSpec: splits the hex colour into channels, converts them to
// hue, saturation and value, and moves both markers there.
long CColorPicker::updateGradSpecFromReadout() {
    // The picker's own tone write: the markers stay where the user put them.
    if (isWritingTone_) return 0;
    CReadOut* readOut = readOut_.get();
    if (!readOut) return 0;
    const int color = CColor::convertHexToColor(readOut->getStringAttribute(names::AttrTitle));
    // No colour came out of the text, so the markers keep their last position.
    if (color == -1) return 0;
    const CColor::CColorRGB rgb{((color >> 16) & 255) / 255.0, ((color >> 8) & 255) / 255.0, (color & 255) / 255.0};
    CColor::CColorHSV hsv;
    rgb.convertToHSV(hsv);
    // The setters expect pixels and divide the scale out again. A hue of 0.25 becomes y = 0.75 *
    // size, which setSpectrumPos turns back into 0.25.
    const double size = side();
    setSpectrumPos(CPoint(0.0, (1.0 - hsv.hue) * size));
    setGradientPos(CPoint(hsv.saturation * size, (1.0 - hsv.value) * size));
    return 0;
}

long CColorPicker::importValuesFromSelectedColor() {
    CValueList* list = colorList_.get();
    CTextView* listView = listView_.get();
    if (!list || !listView) return 0;
    CStringList const& items = list->getValues(true);
    const int index = listView->getSelectedParagraph();
    // An index outside the list gives an empty item, which fails the count check below instead of
    // reading past the end.
    const CString item = index >= 0 && index < items.getCount() ? items[index] : CString();
    CStringList pieces;
    item.split(pieces, ';', false, true);
    // An entry must have exactly two parts, the second being the colour's name in the dynamic
    // palette. Anything else returns before the binding, so the previously selected colour stays
    // the target.
    if (pieces.getCount() != 2) return 0;
    selectedColor_.bindRequired(this, CString(names::PathDynamicPalette) + "." + pieces[1], CString(), nullptr,
                                CString());
    CDynamicColor* color = selectedColor_.get();
    CReadOut* readOut = readOut_.get();
    CUIParam* contrast = contrastParam_.get();
    CUIParam* opacity = opacityParam_.get();
    if (!color || !readOut || !contrast || !opacity) return 0;
    const CString value(names::AttrSharedAttributeValue);
    // The read-out must be written before updateGradSpecFromReadout runs, since that takes the
    // colour from its title.
    if (long err = readOut->setAttribute(CString(names::AttrTitle), color->getStringAttribute(names::AttrTone), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The slider runs opposite to the attribute: a contrast of 0.3 shows as 0.7. onUpdateTimer
    // inverts it back, so the two places must agree.
    if (long err = contrast->setAttribute(value, 1.0 - color->getDoubleAttribute(names::AttrContrast), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = opacity->setAttribute(value, color->getDoubleAttribute(names::AttrOpacity), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = updateGradSpecFromReadout()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The writes above raise change events; what was just read is not written back.
    isGradSpecChanged_ = isContrastChanged_ = isOpacityChanged_ = false;
    return 0;
}

// --- Events ---

long CColorPicker::onColorIndexUpdate() {
    if (long err = importValuesFromSelectedColor()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CColorPicker::onPaletteUpdatedFromParam() {
    if (long err = importValuesFromSelectedColor()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Text from the read-out goes to the colour at once, without waiting for the tick.
long CColorPicker::onColorReadOutChanged() {
    CDynamicColor* color = selectedColor_.get();
    CReadOut* readOut = readOut_.get();
    if (!color || !readOut) return 0;
    if (long err = color->setAttribute(CString(names::AttrTone), readOut->getStringAttribute(names::AttrTitle), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Only marks the change. However many slider events arrive between two ticks, the tick reads the
// slider once and writes the latest value.
long CColorPicker::onContrastUpdate() {
    isContrastChanged_ = true;
    return 0;
}

long CColorPicker::onOpacityUpdate() {
    isOpacityChanged_ = true;
    return 0;
}

void CColorPicker::logTargetNull() const {
    writeToLogNamed(CString("target null"));
}

long CColorPicker::onUpdateTimer() {
    // Kept in a local because updateReadoutFromGradSpec clears the member on success, while the
    // tone still has to be written further down.
    const bool isToneChanged = isGradSpecChanged_;
    if (isToneChanged)
        if (long err = updateReadoutFromGradSpec()) return err;
    // Each write makes the palette reload and the picker import the colour, which
    // resets the sliders and the pending flags: what the user set this frame is
    // taken before the first write.
    const bool isContrastChanged = isContrastChanged_, isOpacityChanged = isOpacityChanged_;
    const CString value(names::AttrSharedAttributeValue);
    CUIParam* contrast = contrastParam_.get();
    CUIParam* opacity = opacityParam_.get();
    // The 0.0 for a missing slider is a mere filler: the loop below writes nothing when param is
    // null.
    const double contrastValue = contrast ? 1.0 - contrast->getDoubleAttribute(value) : 0.0;
    const double opacityValue = opacity ? opacity->getDoubleAttribute(value) : 0.0;
    CReadOut* readOut = readOut_.get();
    if (isToneChanged && readOut) {
        CDynamicColor* color = selectedColor_.get();
        if (!color) {
            logTargetNull();
            return 0;
        }
        // Keeps the import that this write causes from rebuilding the markers out of the hex text,
        // which holds less than they do: with value 0 each hue gives black, so the chosen hue
        // would be lost.
        isWritingTone_ = true;
        const long err =
            color->setAttribute(CString(names::AttrTone), readOut->getStringAttribute(names::AttrTitle), true);
        // Reset before the error check, so a failed write cannot leave the markers cut off from
        // later imports.
        isWritingTone_ = false;
        if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    struct Pending {
        bool isChanged;
        bool* flag;
        CUIParam* param;
        char const* attr;
        double value;
    };
    // isChanged and value are the copies taken above, while flag points at the live member. An
    // import caused by the contrast write can therefore not cancel the opacity write.
    const Pending sliders[] = {{isContrastChanged, &isContrastChanged_, contrast, names::AttrContrast, contrastValue},
                               {isOpacityChanged, &isOpacityChanged_, opacity, names::AttrOpacity, opacityValue}};
    for (Pending const& slider : sliders) {
        // The live flag is cleared before the write, so a slider write that fails is not repeated
        // on the next tick.
        if (!slider.isChanged) continue;
        *slider.flag = false;
        // Fetched anew for each slider, because an import caused by the previous write binds
        // selectedColor_ again.
        CDynamicColor* color = selectedColor_.get();
        if (!color) {
            logTargetNull();
            return 0;
        }
        if (slider.param)
            if (long err = color->setAttribute(CString(slider.attr), slider.value, true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return 0;
}

// --- Mouse ---

long CColorPicker::onMousePress(CAttributeMap& params) {
    CPoint point;
    CPicture* grad = grad_.get();
    CPicture* spec = spec_.get();
    // A press inside the square or the strip moves the marker there at once and starts a drag; the
    // square is asked first. A press elsewhere goes to the base class and marks nothing as
    // changed.
    if (grad && grad->getCursorCoords(point, false)) {
        isDraggingGrad_ = true;
        setGradientPos(point);
    } else if (spec && spec->getCursorCoords(point, false)) {
        isDraggingSpec_ = true;
        setSpectrumPos(point);
    } else {
        if (long err = CView::onMousePress(params)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    isGradSpecChanged_ = true;
    return 0;
}

long CColorPicker::onMouseMove(CAttributeMap& params) {
    CPoint point;
    if (isDraggingGrad_) {
        if (CPicture* grad = grad_.get()) {
            // The result is ignored on purpose of the drag: it goes on when the cursor has left
            // the square, and setGradientPos clamps the point to the edge.
            grad->getCursorCoords(point, false);
            setGradientPos(point);
        }
    } else if (isDraggingSpec_) {
        if (CPicture* spec = spec_.get()) {
            spec->getCursorCoords(point, false);
            setSpectrumPos(point);
        }
    } else {
        if (long err = CView::onMouseMove(params)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    // Marks the tone as pending; the next tick writes it, so several moves within one tick cost a
    // single palette write.
    isGradSpecChanged_ = true;
    return 0;
}

long CColorPicker::onMouseRelease(CAttributeMap& params) {
    // Ends the drag before the base class runs, so an error there cannot leave a marker following
    // the mouse.
    isDraggingGrad_ = isDraggingSpec_ = false;
    if (long err = CView::onMouseRelease(params)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek
