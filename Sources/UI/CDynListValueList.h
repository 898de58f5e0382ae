#pragma once
#include "CDynList.h"
#include "CTarget.h"
#include "CValueList.h"

namespace zek {

// A dynamic list that mirrors a value list ("ui:dynlist-value-list", "value-list"):
// one entry per item, split at the list's separator into the text and an integer
// value (the item's index when none). assignValueList lets a control that reads
// dynamic lists be pointed at a value list. Owns its reference. UI thread only.
class CDynListValueList : public CDynListObject {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    virtual long onValuesChanged();
    void generateList(int listId, CStringList& items) override;
    // As the value list's.
    bool getIsPlainText(int listId) override;

    // Binds list to the dynamic list named by owner's attribute attrName, or, when
    // that names a value list, to a wrapper child made from the owner's
    // "dynlist-value-list-tag" template; subscribes owner's changeEvent handler
    // to "dynamic-list-updated".
    static long assignValueList(CObject* owner, CTarget<CDynListObject*>& list, CString const& attrName,
                                CString const& changeEvent, bool required);

protected:
    static long _onValuesChanged(CObject* object);

private:
    CTarget<CValueList*> valueList_;
};

} // namespace zek
