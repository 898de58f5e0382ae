#pragma once
#include "CMap.h"
#include "CObject.h"
#include "CString.h"

namespace zek {

// A provider of item texts that popups, list views and control arrays ask for on
// demand. Every question generates the list anew from the provider's data; only
// the per-item records (disabled, value) of the last generation are kept, per list
// id. List 0 is the top-level list; getSubListId(-1, ...) names it. Texts use the
// text views' rich-text mark-up, a user's names in them escaped, unless the list
// says its texts are plain. Owns its records. UI thread only.
class CDynList : public CCheckedObject {
public:
    struct CListItem {
        bool isDisabled = false;
        int value = -1; // -1: the item stands for no value
    };
    using ItemMap = CMap<int, CListItem>;

    virtual ~CDynList() = default;

    virtual int getActiveItem(int listId);
    // Extra name/value pairs for the consumer's "popup-result"; empties attrs.
    virtual long getListItemAttrs(int listId, int itemIndex, CMap<CString, CString>& attrs);
    virtual int getSubListId(int listId, int itemIndex);
    // Appends the texts of list listId and records each item's attributes.
    virtual void generateList(int listId, CStringList& items) = 0;
    // Refreshes the item records of listId; the texts are dropped.
    virtual void updateListValues(int listId);
    // Whether the texts of listId are plain names, shown as written, rather than mark-up.
    virtual bool getIsPlainText(int listId) {
        (void)listId;
        return false;
    }

    // Fresh records and texts of listId.
    void getListItems(int listId, CStringList& items, bool isShortForm);
    // Item itemIndex, or "" when out of range; keeps the earlier records.
    CString getListItem(int listId, int itemIndex, bool isShortForm);
    int getListItemCount(int listId);
    // The item records of listId, generated first when there are none yet; null
    // when the list keeps no records for it.
    ItemMap* getItemRecords(int listId);
    // Drops every item record, then sends "dynamic-list-updated" from self, the
    // tree object that is this list; the caller adds its own location to an error.
    long notifyChange(CObject& self);

    bool isShortForm = false;
    CMap<int, ItemMap> listItems;
};

// The object form of a dynamic list: announces "dynamic-list-updated" when its
// data changed and consumers must ask again. Registers nothing of its own.
class CDynListObject : public CObject, public CDynList {
public:
    // Drops every item record, then sends "dynamic-list-updated".
    long notifyDynListChange();
};

} // namespace zek
