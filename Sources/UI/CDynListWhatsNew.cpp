/*
 * Turns the version entries below the shared root object into marked-up text lines, in the order
 * in which the children stand there.
 */
#include "CDynListWhatsNew.h"

#include "CTextWrapper.h"
#include "ListNames.h"

namespace zek {

CObject* CDynListWhatsNew::create() {
    return new CDynListWhatsNew;
}

void CDynListWhatsNew::generateList(int /*listId*/, CStringList& items) {
    items.clear();
    CObject* shared = CObject::SharedObject.get();
    // The items are cleared before this test, so a missing shared object gives an empty list
    // rather than the lines of an earlier call.
    if (!shared) return;
    const CString pattern(names::WhatsNewPattern), version(names::AttrVersion), date(names::AttrDate),
        value(names::AttrMarkupValue);
    auto const& entries = shared->getChilds();
    for (int i = 0; i < entries.getCount(); ++i) {
        CObject* entry = entries[i].get();
        // Children of the shared object whose name does not match the pattern are passed over.
        if (!entry->getName().doPatternMatch(pattern)) continue;
        if (i > 0) items.add(CTextWrapper::SeparatorLine);
        items.add(CString("[B]Version ") + entry->getStringAttribute(version) + ", " +
                  entry->getStringAttribute(date) + "[/B]");
        for (auto const& note : entry->getChilds())
            for (auto const& content : note->getChilds())
                items.add(CString("[IMG=is.button#DynListCircle:ListItemMarker] ") +
                          content->getStringAttribute(value));
    }
}

} // namespace zek
