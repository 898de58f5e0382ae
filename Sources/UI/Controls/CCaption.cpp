/*
 * Lays out and draws a one-line title of glyphs and embedded images. A change of font, title or
 * plain-text mode measures the title again and publishes its compact size, which draw later reads
 * to align it. Measuring and drawing share scanItems, so both see the same items and widths.
 * prepareDraw must run after a change and before draw, because it looks up the colours of the
 * image tags and draw only reads that map.
 */
#include "CCaption.h"

#include <algorithm>

#include "CHandlerForward.h"
#include "CPicture.h"
#include "CViewColors.h"
#include "ControlNames.h"
#include "PixelMath.h"
#include "Resources/CFontObject.h"
#include "Resources/CImageSetObject.h"
#include "TextNames.h"

#define SourcePath "UI/Controls/CCaption"

namespace zek {

namespace {
constexpr char ImageTag[] = "IMG=";
// Must equal the length of ImageTag; getImageAtPos adds it to reach the start of the set path.
constexpr int ImageTagLength = 4;
constexpr char DefaultImageColor[] = "Text";

// Rounded to a tenth, then to a whole pixel.
int snap(double v) {
    // The first rounding removes tiny arithmetic differences: 12.4999999 and 12.5000001 both
    // become 12.5 and so land on the same pixel.
    return roundToInt(roundToInt(v * 10.0) * 0.1);
}

// The caller passes the name of the far edge, right or bottom. In draw, 0 centres, 1 aligns to the
// far edge and other values keep the near edge.
signed char alignmentOf(CString const& text, char const* end) {
    return (signed char)CPicture::alignmentOf(text, end);
}
} // namespace

CObject* CCaption::create() {
    return new CCaption;
}

// Makes the static function that the handler table stores for an attribute and forwards it to the
// virtual method. The cast is unchecked, so the handlers may be registered only for CCaption
// objects.
#define ZEK_CAPTION_ATTR(name)                                                                               \
    long CCaption::_##name(CObject* object, CAttribute& value) {                                             \
        return ZEK_FORWARD(static_cast<CCaption*>(object)->name(value), SourcePath);                         \
    }
ZEK_CAPTION_ATTR(attrFontName)
ZEK_CAPTION_ATTR(attrTextAlignment)
ZEK_CAPTION_ATTR(attrTextAlignmentV)
ZEK_CAPTION_ATTR(attrTextColor)
ZEK_CAPTION_ATTR(attrTitle)
ZEK_CAPTION_ATTR(attrIsPlainText)
#undef ZEK_CAPTION_ATTR

void CCaption::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr(names::AttrFontName, &_attrFontName);
    handlers.regAttr(names::AttrTextAlignment, &_attrTextAlignment);
    handlers.regAttr(names::AttrTextAlignmentV, &_attrTextAlignmentV);
    handlers.regAttr(names::AttrTextColor, &_attrTextColor);
    handlers.regAttr(names::AttrTitle, &_attrTitle);
    handlers.regAttr(names::AttrIsPlainText, &_attrIsPlainText);
}

long CCaption::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The view's own initialisation may have rebuilt the colour table.
    setTextColor(getStringAttribute(names::AttrTextColor));
    return 0;
}

// Turns "Text" into "/Text" and leaves "/Text" or an empty name alone. Without a colour table the
// call has no effect; initChilds applies the attribute again later.
void CCaption::setTextColor(CString const& name) {
    // A palette name as it stands, not a variant of the view's base colour; a name that
    // already says so ("/Name", as other text views write it) keeps its one "/".
    const bool isAbsolute = name.isEmpty() || name[0] == '/';
    if (CViewColors* colors = getViewColors()) colors->setSlotColor(0, isAbsolute ? name : CString("/") + name);
}

CFont* CCaption::getRegularFont() const {
    if (!fontObject_) return nullptr;
    // getFont falls back to the regular style; only a declared regular one counts.
    return fontObject_->getFont(CFontObject::Regular);
}

// --- Attributes ---

long CCaption::attrFontName(CAttribute& value) {
    CString const& path = value.getString();
    if (path.isEmpty())
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CCaption_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    // An object of another type counts as not found. Both checks come before fontObject_ changes,
    // so a bad name leaves the old font in use.
    auto* font = dynamic_cast<CFontObject*>(findObjectInternal(path));
    if (!font) return ZEK_ERROR(0, SourcePath, getFullName(), "@zekstr_CCaption_attrFontName_NoFont Font '%1' not found.", path);
    if (font == fontObject_) return 0;
    fontObject_ = font;
    if (long err = updateCompactSize()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    redrawAll();
    return 0;
}

long CCaption::attrTextAlignment(CAttribute& value) {
    const signed char alignment = alignmentOf(value.getString(), names::PlacementRight);
    if (alignment != textAlignment_) {
        // Alignment moves the title without changing its natural size, so a redraw is enough.
        textAlignment_ = alignment;
        redrawAll();
    }
    return 0;
}

long CCaption::attrTextAlignmentV(CAttribute& value) {
    const signed char alignment = alignmentOf(value.getString(), names::PlacementBottom);
    if (alignment != textAlignmentV_) {
        textAlignmentV_ = alignment;
        redrawAll();
    }
    return 0;
}

long CCaption::attrTextColor(CAttribute& value) {
    setTextColor(value.getString());
    redrawAll();
    return 0;
}

long CCaption::attrTitle(CAttribute& value) {
    CString const& title = value.getString();
    if (title == title_) return 0;
    title_ = title;
    // The size must be published before the redraw, since draw aligns the title by the compact
    // attributes.
    if (long err = updateCompactSize()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    redrawAll();
    return 0;
}

long CCaption::attrIsPlainText(CAttribute& value) {
    const bool isPlain = value.getBool(false);
    if (isPlain == isPlainText_) return 0;
    isPlainText_ = isPlain;
    // The mode decides whether '[' starts a tag or is a glyph, so the same title can change its
    // width.
    if (long err = updateCompactSize()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    redrawAll();
    return 0;
}

// --- Title scanning ---

void CCaption::getImageAtPos(CFont* font, int& pos, CImageLayer*& layer, CString& colorName) const {
    // scanItems and prepareDraw reuse the same colour string for each position, so a colour left
    // from an earlier tag must not stick to a following glyph.
    layer = nullptr;
    colorName.clear();
    const int c = title_[pos];
    if (c != '[' || isPlainText_) {
        // A character without a slot or a layer in the font leaves layer null: it draws nothing
        // and takes no width.
        if (font && c >= 0 && c < font->getImageSlotCount())
            if (CImage* glyph = font->getImage(c); glyph && glyph->getLayerCount() > 0) layer = glyph->getLayer(0);
        return;
    }
    const int length = title_.getLength();
    // For "[IMG=ui#ok:Red]" at pos 0, hash is 7, colon 10 and close 14, giving set "ui", image
    // "ok" and colour "Red".
    if (title_.find(ImageTag, pos + 1) == pos + 1) {
        const int close = title_.findChar(']', pos);
        const int hash = title_.findChar('#', pos);
        if (close >= 0 && hash >= 0 && hash < close) {
            int colon = title_.findChar(':', hash);
            // A colon beyond the bracket belongs to later text. Setting colon to close makes the
            // image name run up to the bracket and selects the default colour.
            if (colon < 0 || colon > close) colon = close;
            const CString setPath = title_.substr(pos + 1 + ImageTagLength, hash - pos - 1 - ImageTagLength);
            const CString imageName = title_.substr(hash + 1, colon - hash - 1);
            colorName = colon < close ? title_.substr(colon + 1, close - colon - 1) : CString(DefaultImageColor);
            if (CImage* image = CImageSetObject::findImage(setPath, imageName, true); image && image->getLayerCount() > 0)
                layer = image->getLayer(0);
            // Stops on the bracket itself, as the callers' loops step past it. An image that was
            // not found still uses up its tag and shows nothing.
            pos = close;
            return;
        }
    }
    writeToLogNamed(CString("Errors in caption: ") + title_.convertToASCII());
    const int close = title_.findChar(']', pos);
    // A malformed tag is skipped up to its bracket; without one, the rest of the title is dropped.
    pos = close >= 0 ? close : length - 1;
}

template <class OnItem> void CCaption::scanItems(CFont* font, OnItem&& onItem) const {
    const double scale = getVisualScale();
    CString colorName;
    for (int pos = 0; pos < title_.getLength(); ++pos) {
        CImageLayer* layer = nullptr;
        // Read before getImageAtPos, which may move pos to the end of a tag.
        const int c = title_[pos];
        getImageAtPos(font, pos, layer, colorName);
        if (!layer) continue;
        onItem(layer, colorName,
               colorName.isEmpty() ? font->getAdvance(c, scale) : layer->data.getDrawWidth(scale));
    }
}

long CCaption::updateCompactSize() {
    int width = 0, height = 0;
    CFont* font = getRegularFont();
    if (font && !title_.isEmpty()) {
        const double scale = getVisualScale();
        // Ascent and descent are rounded one by one, as in draw, so that the measured line matches
        // the drawn one. With 12 and 4 the height is 16; an image 20 pixels high raises it to 20.
        // No font or an empty title publishes zero for both sizes.
        height = roundToInt(font->ascent * scale) + roundToInt(font->descent * scale);
        scanItems(font, [&](CImageLayer* layer, CString const& colorName, int itemWidth) {
            width += itemWidth;
            if (!colorName.isEmpty()) height = std::max(height, layer->data.getDrawHeight(scale));
        });
    }
    // The sum is in pixels while the attribute is in layout units; draw scales it back.
    if (long err = setAttribute(CString(names::AttrCompactWidth), removeScale(width), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = setAttribute(CString(names::AttrCompactHeight), removeScale(height), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Drawing ---

bool CCaption::prepareDraw() {
    if (!getRegularFont() || title_.isEmpty()) return false;
    colorsByName_.clear();
    CViewColors* colors = getViewColors();
    CColor const* textColor = colors ? colors->getSlotColor(0) : nullptr;
    // Glyphs look up the empty name and tags without a colour look up "Text". Both get the
    // caption's own text colour, so a tag that names "Text" follows "text-color" too.
    colorsByName_[CString()] = textColor;
    colorsByName_[CString(DefaultImageColor)] = textColor;
    CString colorName;
    for (int pos = 0; pos < title_.getLength(); ++pos) {
        CImageLayer* layer = nullptr;
        // Without a font, glyphs yield no layer, so only image tags reach the colour lookup.
        getImageAtPos(nullptr, pos, layer, colorName);
        if (layer && colorName != DefaultImageColor)
            colorsByName_[colorName] = colors ? colors->findColor(colorName) : nullptr;
    }
    return true;
}

void CCaption::draw(CSector const& sector) const {
    CFont* font = getRegularFont();
    if (!font || title_.isEmpty()) return;
    const double scale = getVisualScale();
    const int ascent = roundToInt(font->ascent * scale);
    const int descent = roundToInt(font->descent * scale);
    const int capInset = roundToInt(font->capInset * scale);
    CRectangle const& area = getLastTotalArea();
    const double compactWidth = applyScale(getDoubleAttribute(names::AttrCompactWidth));
    const double compactHeight = applyScale(getDoubleAttribute(names::AttrCompactHeight));
    double x = area.x, y = area.y;
    // A title wider than the caption makes this negative, so it sticks out equally at both sides.
    if (textAlignment_ == 0) x += (area.width - compactWidth) * 0.5;
    if (textAlignment_ == 1) {
        double innerLeft, innerTop, innerRight, innerBottom;
        getViewArea()->getInnerBorder(innerLeft, innerTop, innerRight, innerBottom);
        // With an area 100 wide, a right inner border of 3 and a title of 40, the title starts 55
        // pixels in.
        x += area.width - 2 - innerRight - compactWidth;
    }
    if (textAlignmentV_ == 0) y += (area.height - compactHeight) * 0.5;
    if (textAlignmentV_ == 1) y += area.height - 2 - compactHeight;
    // Centres the text line within a height that an image may have enlarged: ascent 12, descent 4
    // and height 20 put the baseline 14 below y.
    const double baseline = y + ascent + (compactHeight - ascent - descent) * 0.5;

    // The whole title on one line: a title wider than the caption is cut by the content
    // clip region only, wherever that edge falls.
    scanItems(font, [&](CImageLayer* layer, CString const& colorName, int itemWidth) {
        CPointInt position(snap(x), 0);
        if (colorName.isEmpty()) {
            position.y = snap(baseline);
        } else {
            const int height = layer->data.getDrawHeight(scale);
            // Centres the image between the baseline and the line ascent - capInset above it. With
            // ascent 12, capInset 2 and height 20 its top is 15 above the baseline and its bottom
            // 5 below.
            position.y = snap(baseline + ((capInset - ascent) - height) * 0.5);
        }
        // Advances before the colour lookup, so an item left undrawn still keeps its space.
        x += itemWidth;
        // A name missing from the map was scanned after the last preparation.
        if (auto* node = colorsByName_.findNode(colorName))
            drawImageLayer(sector, layer, position, 1, node->value, 1.0, true, false);
    });
}

} // namespace zek
