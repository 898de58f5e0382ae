/*
 * Collects colour names from child objects into a map by index, which getColor then searches.
 */
#include "CColorSwatch.h"

#include "ResourceNames.h"

namespace zek {

CObject* CColorSwatch::create() {
    return new CColorSwatch;
}

long CColorSwatch::initChilds() {
    if (long err = CObject::initChilds())
        return ZEK_PASS_ERROR(err, "UI/Resources/CColorSwatch", getFullName());
    auto const& childs = getChilds();
    for (int i = 0; i < childs.getCount(); ++i) {
        CObject const* child = childs[i].get();
        if (!child->getBoolAttribute(names::AttrIsColor)) continue;
        // Assigning through the index adds the entry or overwrites an earlier child's.
        colors_[child->getIntAttribute(names::AttrIndex)] = child->getStringAttribute(names::AttrColor);
    }
    return 0;
}

CString const& CColorSwatch::getColor(int index) const {
    // Looks up without adding an entry; the returned reference points into the map or to the
    // shared empty string.
    auto const* entry = colors_.findNode(index);
    return entry ? entry->value : CString::EmptyString;
}

} // namespace zek
