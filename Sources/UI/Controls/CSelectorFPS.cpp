/*
 * Ties the button row to a shared frame rate in both directions. Inward, the end of initChilds or
 * a new "value" runs setActiveButtonFromFPS, which finds the matching title and sets
 * "active-button". Outward, setActiveButton writes the title of a newly chosen button to the
 * shared attribute, but only with notify set, so a rate that came from outside is not written
 * back.
 */
#include "CSelectorFPS.h"

#include "CAttrDoubler.h"  // "value"
#include "CHandlerForward.h"
#include "ControlNames.h"

#define SourcePath "UI/Controls/CSelectorFPS"

namespace zek {

CObject* CSelectorFPS::create() {
    return new CSelectorFPS;
}

long CSelectorFPS::_attrValue(CObject* object, CAttribute& value) {
    return ZEK_FORWARD(static_cast<CSelectorFPS*>(object)->attrValue(value), SourcePath);
}

void CSelectorFPS::registerHandlers(CObjectHandlers& handlers) {
    CSelector::registerHandlers(handlers);
    handlers.regAttr(names::AttrValue, &_attrValue);
}

long CSelectorFPS::initChilds() {
    if (long err = CSelector::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    sharedAttribute_.bindByAttr(this, CString(names::AttrSharedAttribute), CString(), nullptr);
    if (long err = setActiveButtonFromFPS()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelectorFPS::attrValue(CAttribute&) {
    // The handler runs before initChilds has built the row; the row applies it then.
    if (getState() < StateChildsDone) return 0;
    if (long err = setActiveButtonFromFPS()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelectorFPS::setActiveButtonFromFPS() {
    // Titles and value are compared as integers: with buttons "30", "60" and "120", the value "60"
    // gives index 1. The search stops at the first match, and without one index stays -1, which
    // leaves no button active.
    const int fps = getStringAttribute(names::AttrValue).getInt(0);
    int index = -1;
    for (int i = 0; i < getButtonCount() && index < 0; ++i)
        if (getButton(i)->getStringAttribute(names::AttrTitle).getInt(0) == fps) index = i;
    if (long err = setAttribute(CString(names::AttrActiveButton), index, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelectorFPS::setActiveButton(int index, bool notify) {
    // Read before the base call, which changes it; a click on the button already active must not
    // write again.
    const int previous = getActiveButton();
    if (long err = CSelector::setActiveButton(index, notify)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The range check also protects getButton below, since the base accepts an index outside the
    // row as "none active".
    if (getActiveButton() == previous || !notify || index < 0 || index >= getButtonCount()) return 0;
    CSharedAttribute* shared = sharedAttribute_.get();
    if (!shared) return 0;
    if (long err = shared->setValue(getButton(index)->getStringAttribute(names::AttrTitle)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek
