/*
 * Copies the entries of a child object into an array and shows one at a time through three
 * attributes of its own. initChilds fills the array and publishes the first entry; the two events
 * reach onSelNext and onSelPrev through static forwards, and both hand a step of 1 or -1 to
 * selectNextPlugin, which moves the index and writes the attributes.
 */
#include "CPluginInfoList.h"

#include "CObjectHandlers.h"
#include "ControlNames.h"
#include "ControlSurfaceNames.h"
#include "WindowNames.h"

namespace zek {

CObject* CPluginInfoList::create() {
    return new CPluginInfoList;
}

void CPluginInfoList::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regEvent(names::EventSelNext, &_onSelNext);
    handlers.regEvent(names::EventSelPrev, &_onSelPrev);
}

long CPluginInfoList::_onSelNext(CObject* object) {
    if (long err = static_cast<CPluginInfoList*>(object)->onSelNext())
        return ZEK_PASS_ERROR(err, "UI/Controls/CPluginInfoList");
    return 0;
}

long CPluginInfoList::_onSelPrev(CObject* object) {
    if (long err = static_cast<CPluginInfoList*>(object)->onSelPrev())
        return ZEK_PASS_ERROR(err, "UI/Controls/CPluginInfoList");
    return 0;
}

long CPluginInfoList::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, "UI/Controls/CPluginInfoList", getFullName());
    cptr<CObject*> plugins;
    if (long err = findObjectChecked(plugins, CString(names::PluginInfoListEntries)))
        return ZEK_PASS_ERROR(err, "UI/Controls/CPluginInfoList", getFullName());
    for (cptr<CObject*> const& child : plugins->getChilds()) {
        CPluginInfoStruct& entry = entries_.add();
        entry.text = child->getStringAttribute(names::ArgText);
        entry.title = child->getStringAttribute(names::AttrTitle);
        entry.url = child->getStringAttribute(names::AttrURL);
    }
    // An empty list is reported as an error, so initChilds fails before it selects anything.
    if (entries_.getCount() == 0)
        return ZEK_ERROR(0, "UI/Controls/CPluginInfoList", getFullName(),
                         "@zekstr_CPluginInfoList_initChilds_NoPlugins No plugins on the plugin info list.");
    // From -1 the step of 1 lands on index 0, so the first entry is published by the same path as
    // later steps.
    currentIndex_ = -1;
    if (long err = selectNextPlugin(1)) return ZEK_PASS_ERROR(err, "UI/Controls/CPluginInfoList", getFullName());
    return 0;
}

long CPluginInfoList::selectNextPlugin(int step) {
    currentIndex_ += step;
    // With 3 entries, a step of 1 from index 2 gives 3 and returns to 0, and a step of -1 from 0
    // gives -1 and goes to 2. A longer step that overshoots also lands on the end entry; the
    // excess is not counted on.
    if (currentIndex_ < 0) currentIndex_ = entries_.getCount() - 1;
    else if (currentIndex_ >= entries_.getCount()) currentIndex_ = 0;
    if (currentIndex_ < 0) return 0; // nothing declared: initChilds has reported it
    CPluginInfoStruct const& entry = entries_[currentIndex_];
    if (long err = setAttribute(CString(names::AttrCurrentText), entry.text, true))
        return ZEK_PASS_ERROR(err, "UI/Controls/CPluginInfoList", getFullName());
    if (long err = setAttribute(CString(names::AttrCurrentTitle), entry.title, true))
        return ZEK_PASS_ERROR(err, "UI/Controls/CPluginInfoList", getFullName());
    if (long err = setAttribute(CString(names::AttrCurrentUrl), entry.url, true))
        return ZEK_PASS_ERROR(err, "UI/Controls/CPluginInfoList", getFullName());
    return 0;
}

long CPluginInfoList::onSelNext() {
    if (long err = selectNextPlugin(1)) return ZEK_PASS_ERROR(err, "UI/Controls/CPluginInfoList", getFullName());
    return 0;
}

long CPluginInfoList::onSelPrev() {
    if (long err = selectNextPlugin(-1)) return ZEK_PASS_ERROR(err, "UI/Controls/CPluginInfoList", getFullName());
    return 0;
}

} // namespace zek
