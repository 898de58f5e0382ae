#pragma once
#include <cstdint>

#include "CArray.h"
#include "CMap.h"
#include "CRectangle.h"
#include "CString.h"

namespace zek {

class CFont;
class CFontObject;
class CImage;

// What text layout and editing ask of the view that shows them (the text view
// implements it). Called on the main thread from inside wrapper and editor
// operations; the calls only queue work and never call back into the text.
class CTextOwner {
public:
    // The paragraph texts' layout changed: re-evaluate the view's layout area.
    virtual void requestTextRelayout() = 0;
    // Refresh the view's clip regions from the editor's state, then queue a redraw
    // of area, given in text coordinates (the view's own).
    virtual void requestTextRedraw(CRectangle const& area) = 0;
    // Queue a redraw of the whole view.
    virtual void requestFullTextRedraw() = 0;

protected:
    ~CTextOwner() = default;
};

// The text layout of a text view: paragraphs written in the framework's rich-text
// mark-up, wrapped into lines of positioned glyph and picture characters, with the
// size of the whole text and a map from vertical position to line. Geometry is in
// window pixels: every font and image metric is multiplied by the UI scale given
// at construction.
//
// Mark-up: "[B]" "[/B]" bold, "[I]" "[/I]" italic, "[C1]" "[/C1]" and "[C2]" "[/C2]"
// the two accent colours, "[SUP]" "[/SUP]" superscript, "[BR]" (or a line feed) a
// line break, "[IMG=set#image:state]" a picture of an image set, "[[]" a literal
// "[" (how a user's name goes into mark-up: escapeMarkup); anything else in
// brackets is shown literally. A plain-text wrapper reads no mark-up at all: its
// paragraphs show as written. Text holds any character code; a character the
// font has no glyph for is shown by a replacement glyph and still counts as one
// character of the text.
//
// Changing text, fonts or settings only marks work; update() (run by every reader,
// directly or through getTextSize or getParagraph) re-wraps the marked paragraphs
// and restacks the lines. Lines and characters are replaced wholesale by a
// re-wrap, so pointers to them hold only until the next update.
//
// Owns its paragraphs with their lines; fonts and images belong to their resource
// objects, which outlive the wrapper. Main thread; drawing may read the results
// from render threads while nothing changes them. No locks.
class CTextWrapper : public CCheckedObject {
public:
    enum ETextAlignment : int32_t { AlignCenter = 0, AlignLeft = 1, AlignRight = 2, AlignJustify = 3 };
    enum ETextAlignmentV : int32_t { AlignVCenter = 0, AlignVTop = 1 };

    // Style indexes of the five fonts.
    enum EFontStyle {
        StyleBold = 0,
        StyleBoldItalic = 1,
        StyleItalic = 2,
        StyleRegular = 3,
        StyleSuperscript = 4
    };
    static constexpr int FontStyleCount = 5;

    // Doubles count as changed only beyond this.
    static constexpr double Epsilon = 2.220446049250313e-16;

    // A list item drawn as a horizontal rule that cannot be chosen.
    static CString const SeparatorLine;
    // The prefix of a list item shown dimmed that cannot be chosen.
    static CString const DisabledPrefix;

    struct CInnerBorders {
        double left = 0.0;
        double right = 0.0;
        double top = 0.0;
        double bottom = 0.0;
    };

    class CLine : public CCheckedObject {
    public:
        struct CCharacter {
            int colorIndex = 0;      // 0 normal, 1 colour 1, 2 colour 2
            CImage* image = nullptr; // the glyph or the picture
            int stateIndex = -1;     // into the paragraph's imageStates; -1 none
            double advance = 0.0;
            uint8_t isStateless = 1; // 0 only for a picture with a state
            uint8_t isGlyph = 0;
            uint8_t isRule = 0; // the separator rule and what follows it on its line
            uint8_t isSpace = 0;
            int textIndex = 0;    // index in the displayed text
            double yOffset = 0.0; // origin below the line's top, before baselineShift
        };

        CArray<CCharacter, 32> characters;
        double height = 0.0;   // including the line-height modifier
        CLine* next = nullptr; // stacking order across paragraphs
        int firstIndex = 0;    // displayed-text index of the line's start
        int paragraph = 0;
        CLine* prev = nullptr;
        double x = 0.0;             // left edge, alignment applied
        double y = 0.0;             // top, whole pixels, vertical centring applied
        double baselineShift = 0.0; // content shift when a picture made the line taller
        double width = 0.0;
        double justifyExtra = 0.0; // added after every space of a justified line
    };

    class CParagraph : public CCheckedObject {
    public:
        CStructArray<CString, 32> imageStates; // state names of its stateful pictures
        double height = 0.0;                   // sum of its lines' heights
        uint8_t isDisabled = 0;                // its text began with the disabled prefix
        CStructArray<CLine, 32> lines;
        double y = 0.0; // stacking position, before its spacing
        CString text;   // prefix removed, length limit applied
    };

    CTextWrapper(CTextOwner* owner, double scale);
    CTextWrapper(CTextWrapper const&) = delete;
    CTextWrapper& operator=(CTextWrapper const&) = delete;

    // --- Paragraph list ---
    int addParagraph(CString const& text);
    // index 0 .. count.
    void insertParagraph(int index, CString const& text);
    // False out of range or when the text equals the stored one.
    bool changeParagraph(int index, CString const& text);
    // index must be valid.
    void deleteParagraph(int index);
    void clearParagraphs();
    // Runs update; emptyParagraph for an index out of range.
    CParagraph* getParagraph(int index);
    int getParagraphCount() const { return paragraphs.getCount(); }

    // --- Settings (each raises its flag only on a change) ---
    void setWrapWidth(double value);
    void setAvailableHeight(double value);
    void setLineHeightModifier(double value);
    void setParagraphSpacing(double value);
    void setIsWrapped(bool value);
    void setTextAlignment(ETextAlignment value);
    void setTextAlignmentV(ETextAlignmentV value);
    void requireFullUpdate() { needsFullUpdate = 1; }
    // Takes each style's font (the regular one for a style without); an error
    // without a font object.
    long setFontObject(CFontObject* fontObject);
    // The active paragraph is wrapped with activeParagraphPrefix in front; -1 none.
    void setActiveParagraph(int index);

    // Brings lines, stacking and sizes up to date.
    void update();
    void getTextSize(double& width, double& height);
    // The line at the stacking map's equal-or-smaller entry for y, null when empty.
    CLine* findLineByKey(double y) const;

    // False for the separator item and for items that begin with the disabled prefix.
    static bool getItemEnabled(CString const& item);
    // Text that mark-up shows as written: every "[" as "[[]". Code that builds
    // mark-up around a user's name puts the name in through this.
    static CString escapeMarkup(CString const& text);
    // The inverse of escapeMarkup: "[[]" back to "["; other tags stay.
    static CString unescapeMarkup(CString const& text);

    // --- State (the view writes the plain settings before the first update) ---
    CInnerBorders innerBorders;
    CMap<double, CLine*> lineMap; // lines by stacking position, before rounding and centring
    int maxParagraphLength = 0;   // 0 or less: no limit
    CTextOwner* owner = nullptr;
    int activeParagraph = -1;
    CString activeParagraphPrefix;
    double availableHeight = 0.0;
    CParagraph emptyParagraph;
    CFont* fonts[FontStyleCount] = {};
    uint8_t needsRestack = 0;
    uint8_t allowNoParagraphs = 0;
    uint8_t isPassword = 0;
    uint8_t isPlainText = 0; // no mark-up: set before the first paragraph
    uint8_t isWrapped = 0;
    double lineHeightModifier = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    double bodyHeight = 0.0;
    uint8_t needsFullUpdate = 0;
    double paragraphSpacing = 0.0;
    CStructArray<CParagraph, 32> paragraphs;
    double scale = 1.0;
    ETextAlignment textAlignment = AlignCenter;
    ETextAlignmentV textAlignmentV = AlignVTop;
    double textHeight = 0.0;
    double textWidth = 0.0;
    CArray<int, 32> dirtyParagraphs; // to re-wrap at the next update, in marking order
    double wrapWidth = 0.0;
    // The vertical centring shift of the last stacking (line y = key + shift).
    double verticalShift = 0.0;

protected:
    void assignParagraphText(int index, CString const& text);
    void wrapParagraph(int index);
    void restack();
    // What the paragraph shows: stars for a password, the active prefix in front.
    CString buildDisplayedText(int index) const;
    // The x of a line of that width by the alignment.
    double alignLine(double width) const;
};

} // namespace zek
