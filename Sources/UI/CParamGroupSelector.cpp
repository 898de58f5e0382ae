/*
 * Works out an effective group index and announces it when it differs from the last one announced.
 * The wanted index comes from the group parameter or, without one, from storedIndex_, and
 * getGroupIndex checks it against the list of active groups on each call. Parameter changes, list
 * or client updates and direct sets all end in broadcastGroupIndex, which drops repeats.
 */
#include "CParamGroupSelector.h"

#include <cmath>

#include "CErrorCode.h"
#include "CUIParam.h"
#include "CValueList.h"
#include "ListNames.h"
#include "UIParamNames.h"

#define SourcePath "UI/CParamGroupSelector"

namespace zek {

CObject* CParamGroupSelector::create() {
    return new CParamGroupSelector;
}

void CParamGroupSelector::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrGroupIndex, &CParamGroupSelector::_attrGroupIndex);
    handlers.regEvent(names::EventUpdateGroupCount, &CParamGroupSelector::_onUpdateGroupCount);
}

long CParamGroupSelector::_attrGroupIndex(CObject* object, CAttribute& value) {
    auto* self = static_cast<CParamGroupSelector*>(object);
    if (long err = self->attrGroupIndex(value)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CParamGroupSelector::_onUpdateGroupCount(CObject* object) {
    auto* self = static_cast<CParamGroupSelector*>(object);
    if (long err = self->onUpdateGroupCount()) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CParamGroupSelector::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // A selector is never disabled.
    isDisableOnAbsent_ = false;
    isDisableOnInactive_ = false;
    groupParamHandle_ = registerUIParam(CString(".") + names::NameUIParamGroup, true);
    // With both at -1 and no group parameter, getGroupIndex returns -1, which equals the last
    // broadcast, so no event goes out until an index is set.
    lastBroadcastIndex_ = -1;
    storedIndex_ = -1;
    const CString update(names::EventUpdateGroupCount);
    interfaceClient_.bindRequired(this, CString(), CString(), nullptr, CString(names::AttrInterfaceClient));
    // Client and list updates both lead to the same event, so the index is checked again after
    // either.
    interfaceClient_.listen(update, update);
    activeGroupsList_.bindByAttr(this, CString(names::AttrActiveGroupsList), update, nullptr);
    activeGroupsList_.listen(CString(names::EventValuesChanged), update);
    return 0;
}

long CParamGroupSelector::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    activeGroupsList_.get();
    if (long err = sendEvent(CString(names::EventGroupSelectorReady), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CParamGroupSelector::attrGroupIndex(CAttribute& value) {
    if (long err = setGroupIndex(value.getInt(0))) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CParamGroupSelector::onUpdateGroupCount() {
    if (long err = broadcastGroupIndex()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CParamGroupSelector::handleUIParam(CUIParamChangeData const&) {
    if (long err = broadcastGroupIndex()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// The parameter wins over storedIndex_. For items "Left;1" and "Right;3" the listed groups are 0
// and 2: index 2 is kept, while index 1 is not listed and gives 0, the first one. An empty list
// leaves the index as it is; a list without a single usable item gives 0.
int CParamGroupSelector::getGroupIndex() {
    int index = storedIndex_;
    if (CUIParam* param = getUIParam(groupParamHandle_))
        index = (int)std::lround(double(param->getRealValue(0, -1)));
    else if (index < 0)
        return index;
    CValueList* list = activeGroupsList_.get();
    if (!list) return index;
    CStringList const& items = list->getValues(false);
    int first = -1;
    for (int i = 0; i < items.getCount(); ++i) {
        const int g = extractGroupIndexFromString(items[i]);
        if (g < 0) continue;
        if (first < 0) first = g;
        if (g == index) return index;
    }
    if (items.isEmpty()) return index;
    return first < 0 ? 0 : first;
}

long CParamGroupSelector::setGroupIndex(int index) {
    if (CUIParam* param = getUIParam(groupParamHandle_)) {
        // The change comes back through handleUIParam, which broadcasts.
        param->setRealValue(0, CSubDouble(double(index)), -1);
        return 0;
    }
    // Stored as requested, even if the group is not listed now. The snapped index is not written
    // back, so the choice takes effect once its group appears in the list.
    storedIndex_ = index;
    if (long err = broadcastGroupIndex()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CParamGroupSelector::broadcastGroupIndex() {
    const int g = getGroupIndex();
    if (g == lastBroadcastIndex_) return 0;
    // Recorded before the event is sent, so a listener that leads back here with the same index
    // finds it already announced and the calls do not loop.
    lastBroadcastIndex_ = g;
    CAttributeMap args;
    args[CString(names::ArgIndex)] = g;
    if (long err = sendEvent(CString(names::EventGroupChange), args, false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Searching from the end lets names contain ';': "Bus;A;3" gives 2. A number of 0 also gives -1,
// which getGroupIndex skips like text that is no number.
int CParamGroupSelector::extractGroupIndexFromString(CString const& item) {
    const int at = item.rfindChar(';');
    if (at < 0) return 0;
    bool ok = false;
    const int n = item.substr(at + 1).getInt(0, &ok);
    return ok ? n - 1 : -1;
}

CString CParamGroupSelector::extractGroupNameFromString(CString const& item) {
    const int at = item.rfindChar(';');
    return at < 0 ? item : item.substr(0, at);
}

} // namespace zek
