/*
 * Tracks parameters in slot records and turns their changes into list updates. Slots must be
 * declared before registerParam runs, as it fills existing ones and adds none; initChilds then
 * checks that the required ones were filled. Both activity calls go through assignParamActivity,
 * which keeps isAllActive current.
 */
#include "CDynListAudio.h"

#include "CErrorCode.h"
#include "CParamInterfaceConnector.h"
#include "CUIParam.h"

#define SourcePath "UI/CDynListAudio"

namespace zek {

long CDynListAudio::initChilds() {
    if (long err = CDynListObject::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    for (auto const& node : paramItems)
        if (node.value.isRequired && !node.value.param)
            return ZEK_ERROR(0, SourcePath, getFullName(),
                             "@zekstr_CDynListAudio_initChilds_NoParam Required UI parameter '%1' is not attached.",
                             node.value.name);
    return 0;
}

// The first slot of that name takes the handle; a parameter that matches no slot is ignored.
void CDynListAudio::registerParam(CUIParam* param) {
    const CString name = param->getName();
    for (auto& node : paramItems)
        if (node.value.name == name) {
            node.value.param = param;
            return;
        }
}


void CDynListAudio::activateParam(CUIParam* param) {
    logParamInterfaceError(assignParamActivity(param, true));
}

void CDynListAudio::deactivateParam(CUIParam* param) {
    logParamInterfaceError(assignParamActivity(param, false));
}

// Which values changed does not matter, since consumers generate the list anew.
long CDynListAudio::updateParamState(CUIParam*, int, int) {
    if (long err = notifyDynListChange()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Slots that do not require activity are passed over; with no slots the result is true.
bool CDynListAudio::computeAllActive() const {
    for (auto const& node : paramItems)
        if (node.value.isActivityRequired && !node.value.isActive) return false;
    return true;
}

long CDynListAudio::assignParamActivity(CUIParam* param, bool isActive) {
    const bool before = computeAllActive();
    for (auto& node : paramItems)
        if (node.value.param == param) node.value.isActive = isActive;
    // Stored before the event, so a list generated in response sees the new state. With two
    // required slots and one active, activating the other flips false to true and sends one event;
    // repeating the call sends none.
    isAllActive = computeAllActive();
    if (isAllActive != before)
        if (long err = notifyDynListChange()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek
