/*
 * Connects an owning object to its level meter listener children. initListenerOwner turns the two
 * mode names into numbers, looks up the optional channel list once, and gives that same list and a
 * list position to each child that is a listener. It stops at the first error and passes that
 * back.
 */
#include "CLevelMeterListenerOwner.h"

#include "CErrorCode.h"
#include "CLevelMeterListener.h"
#include "CObject.h"
#include "CValueList.h"
#include "VizNames.h"

#define SourcePath "UI/CLevelMeterListenerOwner"

namespace zek {

namespace {

// The code of a combination mode's name (exact, case-sensitive); -1 when unknown.
int parseComboMode(CString const& text) {
    // The index is the result, so the order must match ComboMode: "min" is found at 2, which is
    // ComboMin.
    static char const* const Names[] = {"sum", "max", "min", "avg", "rms"};
    for (int i = 0; i < int(std::size(Names)); ++i)
        if (text == Names[i]) return i;
    return -1;
}

} // namespace

long CLevelMeterListenerOwner::initListenerOwner(CObject* object) {
    const int valueMode = parseComboMode(object->getStringAttribute(CString(names::AttrComboMode)));
    if (valueMode < 0)
        return ZEK_ERROR(0, SourcePath, CString::EmptyString,
                         "@zekstr_CLevelMeterBase_init_InvalidComboMode Invalid combo mode.");
    const int peakMode = parseComboMode(object->getStringAttribute(CString(names::AttrComboModePeak)));
    if (peakMode < 0)
        return ZEK_ERROR(0, SourcePath, CString::EmptyString,
                         "@zekstr_CLevelMeterBase_init_InvalidComboModePeak Invalid peak combo mode.");
    // Stored only after both names have parsed, so a bad name leaves both earlier modes in place.
    valueMode_ = valueMode;
    peakMode_ = peakMode;

    // Stays null when routing is off or the attribute is empty; the listeners are then connected
    // without a list.
    cptr<CValueList*> channelList;
    if (object->getBoolAttribute(CString(names::AttrUseChannelRouting)) &&
        !object->getStringAttribute(CString(names::AttrAudioChannelsList)).isEmpty()) {
        if (long err = object->findObjectByAttr(channelList, CString(names::AttrAudioChannelsList), true))
            return ZEK_PASS_ERROR(err, SourcePath, object->getFullName());
    }
    for (cptr<CObject*> const& child : object->getChilds()) {
        auto* listener = dynamic_cast<CLevelMeterListener*>(child.get());
        if (!listener) continue;
        listeners_.add(listener);
        // The id is the position just filled: with children listener, other, listener the ids are
        // 0 and 1.
        listener->setListenerId(listeners_.getCount() - 1, channelList.get());
    }
    return 0;
}

} // namespace zek
