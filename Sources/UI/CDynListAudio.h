#pragma once
#include "CDynList.h"
#include "CUIParamUpdateHandler.h"

namespace zek {

// The base of dynamic lists whose items follow plug-in parameters. A subclass
// declares named slots in init; the UI parameter children of the same own names
// attach to them. Announces "dynamic-list-updated" on every value change of an
// attached parameter and whenever the overall activity flips. Owns the slot
// records, not the handles (children). UI thread only.
class CDynListAudio : public CDynListObject, public CUIParamUpdateHandler {
public:
    struct CParamListItem {
        bool isActive = false;
        bool isActivityRequired = true;
        bool isRequired = true;
        CUIParam* param = nullptr;
        CString name;
    };

    long initChilds() override;
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int first, int count) override;
    long assignParamActivity(CUIParam* param, bool isActive);

    bool isAllActive = false;
    CMap<int, CParamListItem> paramItems;

private:
    bool computeAllActive() const;
};

} // namespace zek
