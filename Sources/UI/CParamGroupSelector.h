#pragma once
#include "CAudioInterfaceClient.h"
#include "CObject.h"
#include "CTarget.h"
#include "CUIParamUpdateHandler.h"
#include "CValueList.h"

namespace zek {

// Which channel group the editor shows ("ui:param-group-selector"). The group lives
// in the plug-in parameter of the child handle "ui-param-group" when there is one,
// else in the selector. With an "active-groups-list" (items ending ";" and a
// 1-based group number) the index snaps to the first listed group when the chosen
// one is not in use. Sends "group-change" ("index") whenever the effective index
// moves. Owns its references only. UI thread only.
class CParamGroupSelector : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    virtual long attrGroupIndex(CAttribute& value);
    virtual long onUpdateGroupCount();
    long handleUIParam(CUIParamChangeData const& change) override;

    int getGroupIndex();
    long setGroupIndex(int index);
    long broadcastGroupIndex();

    // The integer after the last ';' minus 1; -1 when not a number, 0 without ';'.
    static int extractGroupIndexFromString(CString const& item);
    static CString extractGroupNameFromString(CString const& item);

protected:
    static long _attrGroupIndex(CObject* object, CAttribute& value);
    static long _onUpdateGroupCount(CObject* object);

private:
    CTarget<CValueList*> activeGroupsList_;
    CTarget<CAudioInterfaceClient*> interfaceClient_;
    int lastBroadcastIndex_ = -1;
    int storedIndex_ = -1;
    int groupParamHandle_ = -1;
};

} // namespace zek
