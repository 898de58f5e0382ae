#pragma once
#include "CFont.h"
#include "CObject.h"

namespace zek {

// The tree object "font": one font per style, each loaded once from the "file" of a
// child that has "is-font-style" true and is named after its style ("regular",
// "bold" ...). Captions and text views find it by path ("shared::font.base") and
// take the font of the style they draw. Owns its fonts. Tree thread; render threads
// read the fonts while the main thread waits.
class CFontObject : public CObject {
public:
    // Slots of the styles.
    enum Style { Bold, BoldItalic, Italic, Regular, Superscript, StyleCount };

    static CObject* create();

    // The object model's stage, then the fonts from the children, in child order (a
    // style declared twice: the later file wins). An unknown style or a font that
    // fails stops it with the error; the fonts loaded before stay.
    long initChilds() override;

    // The slot of a style name (exact, case-sensitive); -1 for another name.
    static int findStyle(CString const& name);
    // The font of the style, else the regular one; null when neither was declared.
    CFont* getFont(int style) const;

private:
    CInitArray<CPtrKeeper<CFont*>> fonts_;
};

} // namespace zek
