/*
 * Answers questions about a list by running the subclass's generateList, dropping the texts where
 * just the records or a count are wanted. getListItems and getListItem set isShortForm before
 * generating, and it stays in force for later calls.
 */
#include "CDynList.h"

#include "CErrorCode.h"
#include "ListNames.h"

namespace zek {

int CDynList::getActiveItem(int /*listId*/) {
    return -1;
}

long CDynList::getListItemAttrs(int /*listId*/, int /*itemIndex*/, CMap<CString, CString>& attrs) {
    attrs.clear();
    return 0;
}

int CDynList::getSubListId(int listId, int /*itemIndex*/) {
    return listId == -1 ? 0 : -1;
}

void CDynList::updateListValues(int listId) {
    CStringList scratch;
    generateList(listId, scratch);
}

void CDynList::getListItems(int listId, CStringList& items, bool shortForm) {
    items.clear();
    // A generator may write records for some rows alone, so the old ones go first or a disabled
    // mark could outlive its item.
    listItems[listId].clear();
    isShortForm = shortForm;
    generateList(listId, items);
}

CString CDynList::getListItem(int listId, int itemIndex, bool shortForm) {
    isShortForm = shortForm;
    CStringList scratch;
    generateList(listId, scratch);
    return itemIndex >= 0 && itemIndex < scratch.getCount() ? scratch[itemIndex] : CString();
}

int CDynList::getListItemCount(int listId) {
    CStringList scratch;
    generateList(listId, scratch);
    return scratch.getCount();
}

CDynList::ItemMap* CDynList::getItemRecords(int listId) {
    if (!listItems.findNode(listId)) updateListValues(listId);
    // Looked up again because generateList adds the node itself, and may add none.
    auto* records = listItems.findNode(listId);
    return records ? &records->value : nullptr;
}

long CDynList::notifyChange(CObject& self) {
    // Cleared before the event, so a consumer that asks while handling it gets new records.
    // Pointers from getItemRecords end here.
    listItems.clear();
    return self.sendEvent(CString(names::EventDynamicListUpdated), false);
}

long CDynListObject::notifyDynListChange() {
    if (long err = notifyChange(*this)) return ZEK_PASS_ERROR(err, "UI/CDynListObject", getFullName());
    return 0;
}

} // namespace zek
