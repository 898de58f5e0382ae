#pragma once
#include "CDynList.h"
#include "ListNames.h"
#include "UIParamNames.h"

namespace zek {

// What a list-showing text view (a popup or list view) does with the lists of this
// subsystem. The text view class implements it and joins it with CTextViewSeam:
// - it reads a dynamic list through CDynList: getSubListId(-1, 0) for the top-level
//   list, getListItems for the texts, the item records for disabled entries;
// - it re-reads the list on the provider's "dynamic-list-updated";
// - on a choice it sends "popup-result" with the arguments makePopupResult builds.
// UI thread only.
class CTextViewListSeam {
public:
    virtual ~CTextViewListSeam() = default;
    // The provider's list changed: read it again.
    virtual long onDynListUpdated() = 0;

    // The "popup-result" arguments of item index of list listId: "list-id",
    // "index", "text" and the provider's extra attributes; a provider's error is
    // returned and args then hold only the three fixed entries.
    static long makePopupResult(CDynList& list, int listId, int index, CString const& text, CAttributeMap& args) {
        args[CString(names::ArgListId)] = listId;
        args[CString(names::ArgIndex)] = index;
        args[CString(names::ArgText)].assignOptimal(text);
        CMap<CString, CString> extra;
        if (long err = list.getListItemAttrs(listId, index, extra)) return err;
        for (auto const& node : extra)
            args[node.key].assignOptimal(node.value);
        return 0;
    }
};

} // namespace zek
