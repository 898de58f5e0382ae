/*
 * Turns marked-up paragraphs into positioned characters, lines and a total size. Setters and
 * paragraph edits only raise needsFullUpdate or needsRestack, or put an index in dirtyParagraphs;
 * update then runs wrapParagraph on what is due and restack afterwards. The order matters, because
 * wrapping replaces the line objects that lineMap and the prev/next links point to. Wrapping reads
 * the displayed text once from left to right, keeping its progress in CWrapState and going back to
 * the last space when a line overflows. Horizontal places are settled when a line closes, vertical
 * ones only in restack.
 */
#include "CTextWrapper.h"

#include <cmath>
#include <type_traits>

#include "CErrorCode.h"
#include "CFont.h"
#include "Resources/CFontObject.h"
#include "Resources/CImageSetObject.h"
#include "TextNames.h"

namespace zek {

CString const CTextWrapper::SeparatorLine(names::MarkupSeparatorLine);
CString const CTextWrapper::DisabledPrefix(names::MarkupDisabledPrefix);

namespace {

constexpr int LineFeed = 10;
constexpr int Space = 32;
// The tag of a literal "[": "[[]".
constexpr char LiteralBracketTag[] = "[";
constexpr char EscapedBracket[] = "[[]";

// Halves away from zero.
double rnd(double v) {
    return std::round(v);
}

// Stores value and raises flag when it differs from the field (doubles beyond
// the epsilon).
template <class T> void setRaising(T& field, T value, uint8_t& flag) {
    // The flag is only ever raised here, so several setters can share one and update clears it
    // once for all of them.
    if constexpr (std::is_floating_point_v<T>) {
        if (std::fabs(field - value) <= CTextWrapper::Epsilon) return;
    } else if (field == value) {
        return;
    }
    field = value;
    flag = 1;
}

// Metrics are read from layer 0 only, so an image without layers is treated as no image at all.
CImageLayer* firstLayer(CImage const* image) {
    return image && image->getLayerCount() > 0 ? image->getLayer(0) : nullptr;
}

CImage* fontImage(CFont const* font, int code) {
    CImage* image = font ? font->getImage(code) : nullptr;
    return firstLayer(image) ? image : nullptr;
}

// The running state of one wrap: style flags, the open line, and what was
// remembered at the last space read.
struct CWrapState {
    struct CStyle {
        bool bold = false;
        bool italic = false;
        bool color1 = false;
        bool color2 = false;
        bool superscript = false;
    };
    CStyle style;

    CArray<CTextWrapper::CLine::CCharacter, 32> characters;
    double penX = 0.0;
    // Extent runs one pixel past the pen after an item that has an image, and equals the pen after
    // one that has none.
    double extent = 0.0;
    double lineHeight = 0.0;
    double baselineShift = 0.0;
    int spaceCount = 0;
    bool rule = false;
    int firstIndex = 0;

    // At the last space: the line's height, shift and extent before it, the
    // style in force, and how many picture states existed.
    double spaceLineHeight = 0.0;
    double spaceBaselineShift = 0.0;
    double spaceExtent = 0.0;
    CStyle spaceStyle;
    // Wrapping cuts imageStates back to this count, since picture tags after the space are read a
    // second time and add their states again.
    int spaceStateCount = 0;
};

struct CStyleTag {
    char const* name;
    // A pointer to member lets one table row name the flag it changes, so a new on/off tag needs a
    // CStyle field and two rows, with no new branch in readTag.
    bool CWrapState::CStyle::*flag;
    bool on;
};
const CStyleTag StyleTags[] = {
    {names::MarkupBold, &CWrapState::CStyle::bold, true},
    {names::MarkupBoldEnd, &CWrapState::CStyle::bold, false},
    {names::MarkupItalic, &CWrapState::CStyle::italic, true},
    {names::MarkupItalicEnd, &CWrapState::CStyle::italic, false},
    {names::MarkupColor1, &CWrapState::CStyle::color1, true},
    {names::MarkupColor1End, &CWrapState::CStyle::color1, false},
    {names::MarkupColor2, &CWrapState::CStyle::color2, true},
    {names::MarkupColor2End, &CWrapState::CStyle::color2, false},
    {names::MarkupSuperscript, &CWrapState::CStyle::superscript, true},
    {names::MarkupSuperscriptEnd, &CWrapState::CStyle::superscript, false},
};

// What a tag stands for; an unrecognised one is shown literally.
struct CTagItem {
    bool recognised = false;
    bool isBreak = false;
    CImage* picture = nullptr;
    int stateIndex = -1;
};

// Reads the text between "[" and "]": sets or clears a style flag, breaks the
// line, or finds a picture ("IMG=set#image:state"), entering its state and
// raising the line's rule flag for the separator rule.
CTagItem readTag(CString const& tag, CWrapState& s, CStructArray<CString, 32>& imageStates) {
    CTagItem item;
    for (CStyleTag const& style : StyleTags)
        if (tag == style.name) {
            s.style.*style.flag = style.on;
            item.recognised = true;
            return item;
        }
    if (tag == names::MarkupLineBreak) {
        item.recognised = item.isBreak = true;
        return item;
    }
    if (!tag.isBeginningEqual(names::MarkupImage)) return item;
    CStringList parts, reference;
    // The -1 leaves out the terminating zero that sizeof counts. For "IMG=set#image:state" the
    // first split gives "set#image" and "state", the second "set" and "image"; absent parts become
    // empty strings.
    tag.substr((int)sizeof(names::MarkupImage) - 1).split(parts, ':', true, true);
    const CString ref = parts.getCount() > 0 ? parts[0] : CString();
    const CString state = parts.getCount() > 1 ? parts[1] : CString();
    ref.split(reference, '#', true, true);
    const CString setName = reference.getCount() > 0 ? reference[0] : CString();
    const CString imageName = reference.getCount() > 1 ? reference[1] : CString();
    item.picture = CImageSetObject::findImage(setName, imageName, true);
    // Leaving before the state is added keeps imageStates free of entries for a tag that is going
    // to be shown as text.
    if (!item.picture) return item;
    item.recognised = true;
    if (!state.isEmpty()) {
        // States are appended without looking for duplicates, so each stateful picture has its own
        // entry and the index is simply the last one.
        imageStates.add(state);
        item.stateIndex = imageStates.getCount() - 1;
    }
    // The flag is already set when the caller works out this picture's advance, so the rule itself
    // takes no width; it stays set until the next line starts.
    if (setName == names::RuleImageSet && imageName == names::RuleImage) s.rule = true;
    return item;
}

bool beginsWithDisabledPrefix(CString const& text) {
    CString const& prefix = CTextWrapper::DisabledPrefix;
    return text.getLength() >= prefix.getLength() && text.substr(0, prefix.getLength()) == prefix;
}

} // namespace

CTextWrapper::CTextWrapper(CTextOwner* owner_, double scale_) : owner(owner_), scale(scale_) {}

// --- Paragraph list ---

void CTextWrapper::assignParagraphText(int index, CString const& text) {
    CParagraph& paragraph = paragraphs[index];
    paragraph.isDisabled = 0;
    paragraph.text = text;
    // The prefix goes before the length limit is applied, so it uses up none of the permitted
    // characters.
    if (!isPlainText && beginsWithDisabledPrefix(text)) {
        paragraph.isDisabled = 1;
        paragraph.text = text.substr(DisabledPrefix.getLength());
    }
    if (maxParagraphLength > 0 && paragraph.text.getLength() > maxParagraphLength) {
        // An escaped "[" counts as the one character it shows and is never cut.
        const CString kept = paragraph.text;
        const int length = kept.getLength();
        int end = 0;
        // With a limit of 3, "a[[]bc" counts "a", "[[]" and "b" and stops at end 5, keeping
        // "a[[]b". Other tags count by their written characters.
        for (int count = 0; end < length && count < maxParagraphLength; ++count) {
            const bool escaped = !isPlainText && end + 2 < length && kept[end] == '[' &&
                                 kept[end + 1] == '[' && kept[end + 2] == ']';
            end += escaped ? 3 : 1;
        }
        paragraph.text = kept.substr(0, end);
    }
    dirtyParagraphs.add(index);
}

int CTextWrapper::addParagraph(CString const& text) {
    paragraphs.add();
    const int index = paragraphs.getCount() - 1;
    assignParagraphText(index, text);
    return index;
}

void CTextWrapper::insertParagraph(int index, CString const& text) {
    // Marks taken before the insertion follow their paragraphs, so a changed
    // paragraph that moves is still re-wrapped.
    for (int& dirty : dirtyParagraphs)
        if (dirty >= index) ++dirty;
    // The marks have to be shifted before this point: assignParagraphText adds index itself, and
    // that new mark must not move.
    paragraphs.insert(index);
    assignParagraphText(index, text);
    for (int p = index + 1; p < paragraphs.getCount(); ++p)
        for (CLine& line : paragraphs[p].lines)
            line.paragraph = p;
    // Until the next restack, lineMap and the links between lines still describe the order before
    // the insertion.
    needsRestack = 1;
}

bool CTextWrapper::changeParagraph(int index, CString const& text) {
    if (index < 0 || index >= paragraphs.getCount()) return false;
    if (paragraphs[index].text == text) return false;
    assignParagraphText(index, text);
    return true;
}

void CTextWrapper::deleteParagraph(int index) {
    paragraphs.erase(index);
    // Runs backwards so that erasing an entry does not skip the one after it. Deleting paragraph 2
    // with marks 1, 2 and 4 leaves 1 and 3.
    for (int i = dirtyParagraphs.getCount() - 1; i >= 0; --i) {
        if (dirtyParagraphs[i] == index)
            dirtyParagraphs.erase(i);
        else if (dirtyParagraphs[i] > index)
            --dirtyParagraphs[i];
    }
    for (int p = index; p < paragraphs.getCount(); ++p)
        for (CLine& line : paragraphs[p].lines)
            line.paragraph = p;
    // Asked for explicitly because no paragraph may be left to wrap, while lineMap still refers to
    // lines of the erased one.
    needsRestack = 1;
}

void CTextWrapper::clearParagraphs() {
    paragraphs.clear();
    dirtyParagraphs.clear();
    needsRestack = 1;
    needsFullUpdate = 1;
}

CTextWrapper::CParagraph* CTextWrapper::getParagraph(int index) {
    // Updating first also creates the empty paragraph of an empty list, so index 0 is then valid
    // unless allowNoParagraphs is set.
    update();
    if (index < 0 || index >= paragraphs.getCount()) return &emptyParagraph;
    return &paragraphs[index];
}

// --- Settings ---

void CTextWrapper::setWrapWidth(double value) {
    setRaising(wrapWidth, value, needsFullUpdate);
}

void CTextWrapper::setAvailableHeight(double value) {
    setRaising(availableHeight, value, needsFullUpdate);
}

void CTextWrapper::setLineHeightModifier(double value) {
    setRaising(lineHeightModifier, value, needsFullUpdate);
}

void CTextWrapper::setParagraphSpacing(double value) {
    // Spacing only moves whole paragraphs, so a restack is enough and the wrapped lines can stay.
    setRaising(paragraphSpacing, value, needsRestack);
}

void CTextWrapper::setIsWrapped(bool value) {
    setRaising(isWrapped, uint8_t(value ? 1 : 0), needsFullUpdate);
}

void CTextWrapper::setTextAlignment(ETextAlignment value) {
    setRaising(textAlignment, value, needsFullUpdate);
}

void CTextWrapper::setTextAlignmentV(ETextAlignmentV value) {
    setRaising(textAlignmentV, value, needsFullUpdate);
}

long CTextWrapper::setFontObject(CFontObject* fontObject) {
    if (!fontObject)
        return ZEK_ERROR(0, "UI/CTextWrapper", CString::EmptyString,
                         "@zekstr_CTextWrapper_setFontObject_NoFontObject Font object is empty.");
    // The metrics are rebuilt as maxima over all five styles, so a line has the same base height
    // whichever styles it uses. With scale 1.5, ascent 12 and capInset 3, a is 18 and t is 4.5
    // rounded to 5, giving a body height of 13.
    ascent = descent = bodyHeight = 0.0;
    for (int style = 0; style < FontStyleCount; ++style) {
        // The style's font, else the regular one.
        CFont* font = fontObject->getFont(style);
        if (font != fonts[style]) {
            fonts[style] = font;
            needsFullUpdate = 1;
        }
        if (!font) continue;
        const double a = rnd(font->ascent * scale);
        const double d = rnd(font->descent * scale);
        const double t = rnd(font->capInset * scale);
        ascent = std::fmax(ascent, a);
        descent = std::fmax(descent, d);
        bodyHeight = std::fmax(bodyHeight, a - t);
    }
    return 0;
}

void CTextWrapper::setActiveParagraph(int index) {
    if (index == activeParagraph) return;
    // Both paragraphs are wrapped again, as the prefix leaves one and enters the other. Either
    // index may be -1, which wrapParagraph ignores.
    dirtyParagraphs.addUnique(activeParagraph);
    activeParagraph = index;
    dirtyParagraphs.addUnique(index);
    if (owner) owner->requestTextRelayout();
}

bool CTextWrapper::getItemEnabled(CString const& item) {
    // Expects the item as the list supplies it; a paragraph's stored text has already lost the
    // prefix.
    return item != SeparatorLine && !beginsWithDisabledPrefix(item);
}

CString CTextWrapper::escapeMarkup(CString const& text) {
    // Only "[" needs escaping, because "]" has a meaning only after an opening bracket: "a[b]"
    // becomes "a[[]b]".
    if (text.findChar('[') < 0) return text;
    CString out;
    for (int i = 0; i < text.getLength(); ++i) {
        if (text[i] == '[')
            out += EscapedBracket;
        else
            out += text[i];
    }
    return out;
}

CString CTextWrapper::unescapeMarkup(CString const& text) {
    if (text.find(EscapedBracket) < 0) return text;
    CString out(text);
    out.replace(EscapedBracket, LiteralBracketTag);
    return out;
}

// --- Wrapping ---

CString CTextWrapper::buildDisplayedText(int index) const {
    CString const& text = paragraphs[index].text;
    CString shown;
    if (isPassword) {
        // One star for each stored character keeps the positions in the shown text equal to those
        // in the real one, apart from the active prefix, which is put in front unmasked.
        for (int i = 0; i < text.getLength(); ++i)
            shown += '*';
    } else {
        shown = text;
    }
    if (index == activeParagraph) return activeParagraphPrefix + shown;
    return shown;
}

// Justified lines start at the left like left-aligned ones; their slack goes into justifyExtra.
// With wrapWidth 200, a right border of 5 and a width of 50, right alignment gives 143 and
// centring 75, the latter without regard to the borders.
double CTextWrapper::alignLine(double width) const {
    switch (textAlignment) {
    case AlignLeft:
    case AlignJustify:
        return innerBorders.left;
    case AlignRight:
        return wrapWidth - 2.0 - innerBorders.right - width;
    case AlignCenter:
        break;
    }
    return (wrapWidth - width) * 0.5;
}

void CTextWrapper::wrapParagraph(int index) {
    if (index < 0 || index >= paragraphs.getCount()) return;
    CParagraph& paragraph = paragraphs[index];
    // States and lines are dropped together, since the characters' stateIndex values point into
    // imageStates.
    paragraph.imageStates.clear();
    paragraph.lines.clear();
    needsRestack = 1;

    const double usable = wrapWidth - innerBorders.left - innerBorders.right;
    // With no room to wrap into, the paragraph is left without lines and adds no line height to
    // the stack.
    if (isWrapped && usable < 1.0) return;

    const CString text = buildDisplayedText(index);
    const int length = text.getLength();
    // An empty paragraph still gets a line without characters, so it takes up height and has an x
    // position.
    if (length == 0) {
        CLine& line = paragraph.lines.add();
        line.height = ascent + descent + lineHeightModifier;
        line.paragraph = index;
        line.x = alignLine(0.0);
        return;
    }

    CWrapState s;
    // The style is deliberately not among the reset values: bold opened on one line goes on into
    // the next until its end tag.
    auto startLine = [&](int firstIndex, double height) {
        s.characters.clear();
        s.penX = s.extent = s.baselineShift = 0.0;
        s.lineHeight = height;
        s.spaceCount = 0;
        s.rule = false;
        s.firstIndex = firstIndex;
    };
    auto closeLine = [&](bool wrapped, int nextIndex) {
        CLine& line = paragraph.lines.add();
        line.characters = s.characters;
        line.height = s.lineHeight + lineHeightModifier;
        line.firstIndex = s.firstIndex;
        line.paragraph = index;
        line.baselineShift = s.baselineShift;
        line.width = std::fmax(s.extent, s.penX);
        // A line holding the rule keeps x at 0 and is neither aligned nor justified.
        if (!s.rule) {
            line.x = alignLine(line.width);
            // Only wrapped lines are stretched, so a line ended by a break or by the paragraph's
            // end keeps its natural width. With 200 usable, a width of 185 and 3 spaces, each
            // space gets 5 more.
            if (textAlignment == AlignJustify && wrapped && s.spaceCount > 0)
                line.justifyExtra = (usable - line.width) / s.spaceCount;
        }
        startLine(nextIndex, ascent + descent);
    };

    // A separator starts at height 0, so the height of its picture alone decides the line's
    // height.
    startLine(0, !isPlainText && text == SeparatorLine ? 0.0 : ascent + descent);
    int i = 0;
    while (i <= length) {
        // The position just past the text reads as a line feed, which closes the last line without
        // separate code after the loop.
        const int c = i < length ? text[i] : LineFeed;
        if (c == Space) {
            // Saved before the space is measured, so going back here leaves the space itself out
            // of the line.
            s.spaceLineHeight = s.lineHeight;
            s.spaceBaselineShift = s.baselineShift;
            s.spaceExtent = s.extent;
            s.spaceStyle = s.style;
            s.spaceStateCount = paragraph.imageStates.getCount();
            ++s.spaceCount;
        }

        // Resolve the item: a tag, or an ordinary character.
        bool isBreak = c == LineFeed;
        bool isPicture = false;
        CImage* image = nullptr;
        int stateIndex = -1;
        double yOffset = 0.0;
        int next = i + 1; // where reading goes on
        bool ordinary = true;
        if (c == '[' && !isPlainText) {
            const int close = text.findChar(']', i + 1);
            if (close == i + 2 && text[i + 1] == '[') {
                // "[[]": the bracket itself, as one character of the text.
                next = close + 1;
            } else if (close > i) {
                // If the tag is not recognised, next stays at i + 1: the "[" is drawn as a glyph
                // and the rest is read one character at a time.
                const CTagItem tag = readTag(text.substr(i + 1, close - i - 1), s, paragraph.imageStates);
                if (tag.recognised) {
                    ordinary = false;
                    next = close + 1;
                    isBreak = tag.isBreak;
                    image = tag.picture;
                    isPicture = image != nullptr;
                    stateIndex = tag.stateIndex;
                }
            }
        }
        if (ordinary && !isBreak && c >= Space) {
            // Superscript wins over bold and italic, since it has a single font.
            int style = StyleRegular;
            if (s.style.superscript)
                style = StyleSuperscript;
            else if (s.style.bold)
                style = s.style.italic ? StyleBoldItalic : StyleBold;
            else if (s.style.italic)
                style = StyleItalic;
            image = fontImage(fonts[style], c); // none for a code the font has no glyph for
            if (s.style.superscript) yOffset = -0.5 * bodyHeight;
        }
        CImageLayer const* layer = firstLayer(image);
        if (isPicture) {
            const double h = layer ? (double)layer->data.getDrawHeight(scale) : 0.0;
            // Centres the picture on the body of the capitals. With bodyHeight 12 and h 20 the
            // offset is -16, so it spans -16 to 4 around the baseline, and its middle, -6, is the
            // body's too.
            yOffset = -0.5 * (bodyHeight + h);
            if (h > s.lineHeight) {
                s.lineHeight = h;
                // Moves the content down until the picture's top meets the line's top. Continuing
                // with ascent 14, the shift is 16 - 14 = 2, and the picture's stored offset of -16
                // + 14 = -2 cancels it.
                s.baselineShift = 0.5 * (bodyHeight + h) - ascent;
            }
        }

        s.extent = s.penX;
        double advance = 0.0;
        if (layer) {
            if (!isPicture)
                advance = rnd(layer->data.advance * scale / layer->data.scale);
            else if (!s.rule)
                advance = layer->data.getDrawWidth(scale);
            s.extent = s.penX + 1.0 + advance;
            s.penX += advance;
        }

        if (isWrapped && s.penX > usable) {
            int breakAt = 0;
            // An overflowing space is itself the break, so all characters before it stay.
            // Otherwise the nearest earlier space is sought; index 0 is excluded so that a wrapped
            // line is never empty and reading always moves forward.
            if (c == Space) {
                breakAt = s.characters.getCount();
            } else {
                for (int k = s.characters.getCount() - 1; k > 0; --k)
                    if (s.characters[k].isSpace) {
                        breakAt = k;
                        break;
                    }
            }
            // Without a usable space the item is added anyway, so a long word runs past the width
            // and is not split.
            if (breakAt > 0) {
                // With "aaa bbb", 10 pixels for each character and 55 usable, the second "b"
                // brings the pen to 60. The space at index 3 is the break: three characters stay,
                // the line's width becomes the saved extent of 31, and reading resumes at index 4.
                const int resume = c == Space ? i + 1 : s.characters[breakAt].textIndex + 1;
                s.characters.setItemCount(breakAt);
                // The space at the break is dropped, so it must not take a share of the
                // justification.
                --s.spaceCount;
                s.lineHeight = s.spaceLineHeight;
                s.baselineShift = s.spaceBaselineShift;
                s.extent = s.spaceExtent;
                s.penX = s.extent;
                // Re-read from the space with the style in force there.
                s.style = s.spaceStyle;
                paragraph.imageStates.setItemCount(s.spaceStateCount);
                closeLine(true, resume);
                i = resume;
                continue;
            }
        }

        if (isBreak) {
            closeLine(false, next);
        } else if (layer) {
            CLine::CCharacter ch;
            ch.colorIndex = s.style.color2 ? 2 : (s.style.color1 ? 1 : 0);
            ch.image = image;
            ch.stateIndex = stateIndex;
            ch.advance = advance;
            ch.isStateless = stateIndex < 0 ? 1 : 0;
            ch.isGlyph = isPicture ? 0 : 1;
            ch.isRule = s.rule ? 1 : 0;
            ch.isSpace = c == Space ? 1 : 0;
            // This is where the item starts in the displayed text, so after a tag or "[[]" the
            // next character's index jumps by the whole written length.
            ch.textIndex = i;
            // Adding the ascent turns an offset from the baseline into one from the line's top.
            ch.yOffset = yOffset + ascent;
            s.characters.add(ch);
        }
        i = next;
    }
}

// --- Updating ---

void CTextWrapper::update() {
    if (paragraphs.isEmpty() && !allowNoParagraphs) {
        addParagraph(CString());
        // Recurses only once, as the list now has a paragraph; addParagraph has marked it, so it
        // is wrapped even without a full update.
        update();
        return;
    }
    if (needsFullUpdate) {
        needsFullUpdate = 0;
        // Also without paragraphs, so the text height follows the fonts.
        needsRestack = 1;
        for (int p = 0; p < paragraphs.getCount(); ++p)
            wrapParagraph(p);
    } else {
        for (int p : dirtyParagraphs)
            wrapParagraph(p);
    }
    dirtyParagraphs.clear();
    if (needsRestack) restack();
}

void CTextWrapper::restack() {
    needsRestack = 0;
    // Cleared before anything else, since its entries may point to lines that a wrap has already
    // replaced.
    lineMap.clear();
    textWidth = 0.0;
    double y = 0.0;
    CLine* previous = nullptr;
    for (int p = 0; p < paragraphs.getCount(); ++p) {
        CParagraph& paragraph = paragraphs[p];
        // Taken before the spacing is added. Two one-line paragraphs of height 18 with spacing 4
        // get paragraph y 0 and 18, line keys 0 and 22, and a text height of 40.
        paragraph.y = rnd(y);
        paragraph.height = 0.0;
        if (p > 0) y += paragraphSpacing;
        for (CLine& line : paragraph.lines) {
            line.prev = previous;
            line.next = nullptr;
            if (previous) previous->next = &line;
            previous = &line;
            line.y = rnd(y);
            lineMap[y] = &line;
            y += line.height;
            paragraph.height += line.height;
            textWidth = std::fmax(textWidth, line.width);
        }
    }
    // With no lines at all the text still reports the height of one line of the current fonts.
    textHeight = previous ? y : ascent + descent;

    verticalShift = 0.0;
    if (textAlignmentV != AlignVCenter) return;
    // Negative when the text is taller than the room. The map keeps the
    // unshifted keys; lines sharing a key left it, so walk the paragraphs.
    const double d = (availableHeight - textHeight) * 0.5;
    // Continuing that example with an available height of 100, the shift is 30: the lines move to
    // 30 and 52, while their keys stay 0 and 22.
    verticalShift = d;
    double key = 0.0;
    for (int p = 0; p < paragraphs.getCount(); ++p) {
        CParagraph& paragraph = paragraphs[p];
        paragraph.y += d;
        if (p > 0) key += paragraphSpacing;
        for (CLine& line : paragraph.lines) {
            // Rounds the sum of the exact key and the shift, so the line's earlier rounding does
            // not add to the error.
            line.y = rnd(key + d);
            key += line.height;
        }
    }
}

void CTextWrapper::getTextSize(double& width, double& height) {
    update();
    width = textWidth;
    height = textHeight;
}

CTextWrapper::CLine* CTextWrapper::findLineByKey(double y) const {
    // Keys exclude the centring, so a position in the view needs verticalShift subtracted first.
    // With keys 0 and 22, 21 finds the first line and 25 the second. No update is run here, so the
    // caller must have brought the layout up to date.
    auto* node = lineMap.findNodeEqualOrSmaller(y);
    return node ? node->value : nullptr;
}

} // namespace zek
