#pragma once
#include "CMap.h"
#include "CView.h"

namespace zek {

class CFont;
class CFontObject;
class CImageLayer;

// A one-line label ("ui:caption"): "title" drawn in the "regular" style of the font
// named by "font-name", in the palette colour "text-color" (colour slot 0), aligned by
// "text-alignment" and "text-alignment-v". Titles may embed images:
// "[IMG=set#image]" or "[IMG=set#image:Colour]" (without a colour the text colour).
// With "is-plain-text" true the title is drawn as written, brackets and all: a name the
// user gave is never read as mark-up.
// After each font or title change it publishes its natural size as "compact-width" and
// "compact-height". No wrapping, no mouse behaviour: a title wider than the caption is
// drawn whole from its aligned start and cut by the view's clip region alone.
//
// Ownership: owned by its parent; the font and images belong to the tree. Thread:
// attributes, layout and prepareDraw on the UI thread; draw on any render thread,
// reading only the colour map that prepareDraw built.
class CCaption : public CView {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;
    bool prepareDraw() override;
    void draw(CSector const& sector) const override;

    virtual long attrFontName(CAttribute& value);
    virtual long attrTextAlignment(CAttribute& value);
    virtual long attrTextAlignmentV(CAttribute& value);
    virtual long attrTextColor(CAttribute& value);
    virtual long attrTitle(CAttribute& value);
    virtual long attrIsPlainText(CAttribute& value);
    long updateCompactSize() override;

    // Reads the title at pos: the layer to draw there (null for nothing) and its colour
    // name (empty for a glyph of font; font may be null to scan only image tags). Leaves
    // pos on the last character it consumed.
    void getImageAtPos(CFont* font, int& pos, CImageLayer*& layer, CString& colorName) const;

    CString const& getTitle() const { return title_; }

protected:
    static long _attrFontName(CObject* object, CAttribute& value);
    static long _attrTextAlignment(CObject* object, CAttribute& value);
    static long _attrTextAlignmentV(CObject* object, CAttribute& value);
    static long _attrTextColor(CObject* object, CAttribute& value);
    static long _attrTitle(CObject* object, CAttribute& value);
    static long _attrIsPlainText(CObject* object, CAttribute& value);

private:
    // Names the palette colour of slot 0.
    void setTextColor(CString const& name);
    // The font of the "regular" style, or null.
    CFont* getRegularFont() const;
    // Calls onItem(layer, colour name, width in pixels) for each title item that draws
    // something: a glyph (empty colour name) or an image.
    template <class OnItem> void scanItems(CFont* font, OnItem&& onItem) const;

    CMap<CString, CColor const*> colorsByName_;
    CFontObject* fontObject_ = nullptr;
    CString title_;
    signed char textAlignment_ = -1;
    signed char textAlignmentV_ = -1;
    bool isPlainText_ = false;
};

} // namespace zek
