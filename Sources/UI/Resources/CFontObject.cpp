/*
 * Builds a table of fonts from the children of a tree object, one slot per style. initChilds turns
 * each style child's name into a slot through findStyle and loads its file there; getFont then
 * reads the slots.
 */
#include "CFontObject.h"

#include "ResourceNames.h"

namespace zek {

namespace {

// The order must match the Style enum, because findStyle returns the position in this array as the
// slot: "bold" gives 0, "regular" 3.
char const* const StyleNames[CFontObject::StyleCount] = {names::StyleBold, names::StyleBoldItalic, names::StyleItalic,
                                                          names::StyleRegular, names::StyleSuperscript};

} // namespace

CObject* CFontObject::create() {
    return new CFontObject;
}

int CFontObject::findStyle(CString const& name) {
    for (int style = 0; style < StyleCount; ++style)
        if (name == StyleNames[style]) return style;
    return -1;
}

CFont* CFontObject::getFont(int style) const {
    // Until initChilds has sized the array there are no slots to index, not even the regular one.
    if (fonts_.getCount() != StyleCount) return nullptr;
    if (style >= 0 && style < StyleCount && fonts_[style]) return fonts_[style].get();
    return fonts_[Regular].get();
}

long CFontObject::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, "UI/Resources/CFontObject", getFullName());
    // All slots exist before the first child is read, so styles may come in any order and
    // undeclared ones stay null for getFont's fallback.
    fonts_.setItemCount(StyleCount);
    auto const& childs = getChilds();
    for (int i = 0; i < childs.getCount(); ++i) {
        CObject const* child = childs[i].get();
        if (!child->getBoolAttribute(names::AttrIsFontStyle)) continue;
        // The last element of the full name; a repeated name carries the tree's
        // "#<n>", so a style declared twice is loaded twice and the later one wins.
        CString const& fullName = child->getFullName();
        CString styleName;
        int repeat = 0;
        splitIndexedName(fullName.substr(fullName.rfindChar('.') + 1), styleName, repeat);
        const int style = findStyle(styleName);
        if (style < 0)
            return ZEK_ERROR(0, "UI/Resources/CFontObject", getFullName(),
                             "@zekstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.", styleName);
        fonts_[style] = new CFont;
        const CString file(child->getStringAttribute(names::AttrFile));
        if (long err = fonts_[style]->loadSet(file))
            return ZEK_PASS_ERROR(err, "UI/Resources/CFontObject", getFullName());
    }
    return 0;
}

} // namespace zek
