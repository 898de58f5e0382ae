/*
 * Presents the values of a CValueList as a dynamic list, and lets a control that takes dynamic
 * lists be pointed at a value list. init binds the source through valueList_ and subscribes to its
 * change event, which comes back through the static handler to onValuesChanged and is passed on as
 * a dynamic list change. generateList reads the source afresh at each call, so no copy of the
 * values is kept here.
 */
#include "CDynListValueList.h"

#include "CErrorCode.h"
#include "CHandlerForward.h"
#include "CValueList.h"
#include "ListNames.h"

#define SourcePath "UI/CDynListValueList"

namespace zek {

CObject* CDynListValueList::create() {
    return new CDynListValueList;
}

void CDynListValueList::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent(names::EventValuesChanged, &CDynListValueList::_onValuesChanged);
}

long CDynListValueList::_onValuesChanged(CObject* object) {
    return ZEK_FORWARD(static_cast<CDynListValueList*>(object)->onValuesChanged(), SourcePath);
}

long CDynListValueList::init() {
    if (long err = CDynListObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const CString changed(names::EventValuesChanged);
    valueList_.bindRequired(this, CString(), changed, nullptr, CString(names::AttrValueList));
    // The first name is the event of the source list, the second the handler registered on this
    // object; both are the same event name here.
    valueList_.listen(changed, changed);
    return 0;
}

long CDynListValueList::onValuesChanged() {
    if (long err = notifyDynListChange()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

bool CDynListValueList::getIsPlainText(int) {
    CValueList* list = valueList_.get();
    return list && list->getIsPlainText();
}

void CDynListValueList::generateList(int listId, CStringList& items) {
    CValueList* list = valueList_.get();
    // Without a bound source the items and the records of this list id stay untouched.
    if (!list) return;
    CString const& separator = list->getSeparator();
    CStringList const& full = list->getValues(true);
    ItemMap& records = listItems[listId];
    for (int i = 0; i < full.getCount(); ++i) {
        // The last separator counts: with ";" the item "a;b;7" gives the text "a;b" and the value
        // 7.
        const int at = separator.isEmpty() ? -1 : full[i].rfind(separator);
        // The index stands in when the tail is no integer: "Red;x" at index 3 becomes "Red" with
        // value 3, the tail being cut off all the same.
        int value = i;
        CString text = full[i];
        if (at >= 0) {
            bool ok = false;
            const int n = full[i].substr(at + separator.getLength()).getInt(0, &ok);
            if (ok) value = n;
            text = full[i].substr(0, at);
        }
        records[i].value = value;
        items.add(text);
    }
}

long CDynListValueList::assignValueList(CObject* owner, CTarget<CDynListObject*>& list, CString const& attrName,
                                        CString const& changeEvent, bool required) {
    CString const& name = owner->getStringAttribute(attrName);
    auto* valueList = dynamic_cast<CValueList*>(owner->findObject(name));
    auto bind = [&](CString const& fixed, CString const& attr) {
        if (required)
            list.bindRequired(owner, fixed, changeEvent, nullptr, attr);
        else
            list.bind(owner, fixed, changeEvent, nullptr, attr);
    };
    // Null both when nothing has that name and when the object is of another type; the target then
    // resolves the attribute itself.
    if (!valueList) {
        bind(CString(), attrName);
    } else {
        CAttributeMap attrs;
        // The wrapper's init requires this attribute, so it is handed over with the creation.
        attrs[CString(names::AttrValueList)].assignOptimal(valueList->getFullName());
        CDynListObject* wrapper = nullptr;
        if (long err = owner->createChild(wrapper, owner->getStringAttribute(CString(names::AttrDynListValueListTag)),
                                          CString(names::NameDynListValueList), true, &attrs, nullptr))
            return ZEK_PASS_ERROR(err, SourcePath, owner->getFullName());
        bind(wrapper->getFullName(), CString());
    }
    // An optional list may stay unbound without an error.
    if (required && !list.get())
        return ZEK_ERROR(0, SourcePath, owner->getFullName(),
                         "@zekstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value "
                         "list '%2' (in '%3').",
                         attrName, name, owner->getFullName());
    if (!changeEvent.isEmpty()) list.listen(CString(names::EventDynamicListUpdated), changeEvent);
    return 0;
}

} // namespace zek
