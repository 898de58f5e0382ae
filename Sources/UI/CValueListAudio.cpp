/*
 * Computes the strings of a value list from audio data, such as group and channel names, routing
 * labels, enum values or steps between two bounds, as the mode attribute selects. init settles the
 * mode, names the parameter slots it requires, links the event sources and then creates the child
 * handles, which registerParam sorts into items_ by name. Activation reports set isReady_, and
 * while that is false updateValues empties the list. Events, attribute changes and parameter
 * updates lead to the inherited doUpdateValues, which calls updateValues and announces a
 * difference.
 */
#include "CValueListAudio.h"

#include <cmath>
#include <cstdio>

#include "CErrorCode.h"
#include "CParamInterfaceConnector.h"
#include "CParamBridge.h"
#include "CParamGroupSelector.h"
#include "CUIParam.h"
#include "ListNames.h"
#include "UIParamNames.h"

#define SourcePath "UI/CValueListAudio"

namespace zek {

namespace {

// The position of a name is the mode's number, since init stores the result of indexOf in mode_.
// The order must therefore match the Mode constants.
char const* const ModeNames[] = {"manual",     "audio-groups", "audio-curgroup",       "audio-channels",
                                 "audio-ins",  "audio-min-max", "audio-outs", "audio-routing-labels",
                                 "audio-enum-value", "audio-param-values"};

// Here too the position is the value, compared with the Label constants, so entries cannot be
// reordered on their own.
char const* const RoutingLabelModeNames[] = {"full",          "active-channels",
                                             "active-channel-names", "active-groups",
                                             "active-groups-with-channels", "active-group-per-channel"};

// The table size is deduced from the array, so adding a name needs no change here. The comparison
// is exact, and an unknown text gives -1, which init turns into an error.
template <size_t N> int indexOf(char const* const (&table)[N], CString const& text) {
    for (size_t i = 0; i < N; ++i)
        if (text == table[i]) return (int)i;
    return -1;
}

} // namespace

CObject* CValueListAudio::create() {
    return new CValueListAudio;
}

void CValueListAudio::registerHandlers(CObjectHandlers& handlers) {
    CValueList::registerHandlers(handlers);
    handlers.regAttr(names::AttrRoutingLabelShowAllGroups, &CValueListAudio::_attrRoutingLabelShowAllGroups);
    handlers.regAttr(names::AttrValueCount, &CValueListAudio::_attrValueCount);
    handlers.regEvent(names::EventGroupChange, &CValueListAudio::_onGroupChange);
}

long CValueListAudio::_attrRoutingLabelShowAllGroups(CObject* object, CAttribute& value) {
    auto* self = static_cast<CValueListAudio*>(object);
    if (long err = self->attrRoutingLabelShowAllGroups(value))
        return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CValueListAudio::_attrValueCount(CObject* object, CAttribute& value) {
    auto* self = static_cast<CValueListAudio*>(object);
    if (long err = self->attrValueCount(value)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CValueListAudio::_onGroupChange(CObject* object, CAttributeMap& args) {
    auto* self = static_cast<CValueListAudio*>(object);
    if (long err = self->onGroupChange(args)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

CString CValueListAudio::formatValue(CString const& format, double value) {
    // This copy has to outlive the snprintf call, because f may point into it.
    const CString narrow = format.isWide() ? format.convertToASCII() : format;
    char text[128];
    // The format comes from an attribute and is passed to snprintf with one double, so a text that
    // isSingleDoubleFormat rejects is replaced by "%g". With "%.1f" the value 2.5 gives "2.5", and
    // a result over 127 characters is cut.
    char const* f = isSingleDoubleFormat(narrow.getCStr()) ? narrow.getCStr() : "%g";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, f, value);
#pragma GCC diagnostic pop
    return CString(text);
}

long CValueListAudio::init() {
    if (long err = CValueList::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    CString const& modeText = getStringAttribute(CString(names::AttrMode));
    // A missing mode means the manual list, while a misspelled one is an error and does not fall
    // back to it.
    mode_ = modeText.isEmpty() ? ModeManual : indexOf(ModeNames, modeText);
    if (mode_ < 0)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1",
                         modeText);
    const CString hideReserve(names::AttrIsHideReserve);
    // Hiding is the default: only an attribute that is present and false turns it off.
    isHideReserve_ = !hasAttribute(hideReserve) || getBoolAttribute(hideReserve);

    switch (mode_) {
    case ModeGroups:
    case ModeChannels:
    case ModeIns:
    case ModeOuts:
    case ModeRoutingLabels: {
        interfaceClient_.bindRequired(this, CString(names::ObjInterfaceClient), CString(), nullptr, CString());
        // Asked for at once, so a missing client fails the init and does not merely leave an empty
        // list.
        if (!interfaceClient_.get())
            return ZEK_ERROR(0, SourcePath, getFullName(),
                             "@zekstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate interface "
                             "client.");
        // The client's count events are all translated to the update event, whose handler,
        // registered by the base class, rebuilds the list.
        const CString update(names::EventUpdateValues);
        if (mode_ == ModeGroups) {
            requireParam(SlotGroupNames);
            interfaceClient_.listen(CString(names::EventUpdateGroupCount), update);
        } else if (mode_ == ModeChannels) {
            interfaceClient_.listen(CString(names::EventUpdateInternalChannelCount), update);
        } else if (mode_ == ModeRoutingLabels) {
            requireParam(SlotInRouting);
            requireParam(SlotGroupNames);
            requireParam(SlotInChannelNames);
            requireParam(SlotGrouping);
            CString const& labelMode = getStringAttribute(CString(names::AttrRoutingLabelMode));
            routingLabelMode_ = indexOf(RoutingLabelModeNames, labelMode);
            if (routingLabelMode_ < 0)
                return ZEK_ERROR(0, SourcePath, getFullName(),
                                 "@zekstr_CValueListAudio_init_InvalidRoutingLabelMode Invalid routing label mode "
                                 "specified: %1",
                                 labelMode);
            // These modes list every group: no current group is needed.
            if (routingLabelMode_ != LabelActiveGroups && routingLabelMode_ != LabelActiveGroupsWithChannels)
                linkToGroupSelector();
            interfaceClient_.listen(CString(names::EventUpdateIOChannelCounts), update);
        } else {
            interfaceClient_.listen(CString(names::EventUpdateIOChannelCounts), update);
        }
        break;
    }
    case ModeCurGroup:
        requireParam(SlotGroupNames);
        linkToGroupSelector();
        break;
    case ModeMinMax: {
        // No slot is required in this mode: without a handle the steps are computed from these
        // bounds, so the list works on its own.
        format_ = getStringAttribute(CString(names::AttrFormat));
        maxValue_ = getDoubleAttribute(CString(names::AttrMaxValue));
        minValue_ = getDoubleAttribute(CString(names::AttrMinValue));
        CString const& id = getStringAttribute(CString(names::AttrFormatId));
        // Selects how updateMinMaxValues gets its texts from a bound handle: 1 and 2 are passed on
        // to the bridge's conversion, and -1 reads the handle's own element strings.
        textForm_ = id == "knob-circle" ? 1 : (id == "automation-string" || id == "normal") ? 2 : -1;
        break;
    }
    case ModeEnumValue:
    case ModeParamValues:
        requireParam(SlotValue);
        break;
    default:
        break;
    }
    // Comes after the switch, so the required slots are already named when the new handles report
    // their activation.
    if (long err = createParamChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CValueListAudio::createParamChilds() {
    CString tag = getStringAttribute(CString(names::AttrUIParamTag));
    if (tag.isEmpty()) tag = names::TagUIParam;
    CAttributeMap attrs;
    // The attribute map is shared by the calls and only the bridge is replaced each time, so what
    // a case adds to it before calling applies to the handle as well.
    auto make = [&](char const* name, CString const& bridge) -> long {
        attrs[CString(names::AttrBridge)].assignOptimal(bridge);
        CUIParam* child = nullptr;
        if (long err = createChild(child, tag, CString(name), true, &attrs, nullptr))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    };
    switch (mode_) {
    case ModeGroups:
    case ModeCurGroup:
        return make(names::NameUIParamGroupNames, CString(names::ObjGroupNamesBridge));
    case ModeIns:
        return make(names::NameUIParamInChannelNames, CString(names::ObjInChannelNamesBridge));
    case ModeMinMax:
    case ModeEnumValue:
    case ModeParamValues: {
        CString const& bridge = getStringAttribute(CString(names::AttrBridge));
        // Without a bridge there is nothing to bind to, and init goes on without a handle.
        if (bridge.isEmpty()) return 0;
        // The value handle gets the list's own group selector, so both follow the same group.
        attrs[CString(names::AttrGroupSelector)].assignOptimal(
            getStringAttribute(CString(names::AttrGroupSelector)));
        return make(names::NameUIParamValue, bridge);
    }
    case ModeRoutingLabels: {
        static char const* const Required[][2] = {{names::NameUIParamInChannelNames, names::ObjInChannelNamesBridge},
                                                  {names::NameUIParamGroupNames, names::ObjGroupNamesBridge},
                                                  {names::NameUIParamGrouping, names::ObjGroupingBridge},
                                                  {names::NameUIParamInRouting, names::ObjInRoutingBridge}};
        static char const* const Optional[][2] = {{names::NameUIParamMsPairs, names::ObjMsPairsBridge},
                                                  {names::NameUIParamSidechain, names::ObjSidechainBridge},
                                                  {names::NameUIParamChannelMute, names::ObjSidechainMuteBridge}};
        for (auto const& c : Required)
            if (long err = make(c[0], CString(c[1]))) return err;
        // A handle for an extra is created only if its bridge object can be found, so its absence
        // is no error. The errors of make already carry their location and are returned as they
        // are.
        for (auto const& c : Optional)
            if (findObject(CString(c[1])))
                if (long err = make(c[0], CString(c[1]))) return err;
        return 0;
    }
    default:
        return 0;
    }
}

long CValueListAudio::linkToGroupSelector() {
    groupSelector_.bindRequired(this, CString(), CString(), nullptr, CString(names::AttrGroupSelector));
    const CString change(names::EventGroupChange);
    groupSelector_.listen(change, change);
    // The event reports later changes only, so the group selected now has to be read once here. If
    // no selector is found, currentGroup_ keeps its value.
    if (CParamGroupSelector* selector = groupSelector_.get()) currentGroup_ = selector->getGroupIndex();
    return 0;
}

void CValueListAudio::registerParam(CUIParam* param) {
    static const struct {
        char const* name;
        EParamSlot slot;
    } Slots[] = {{names::NameUIParamGrouping, SlotGrouping},         {names::NameUIParamGroupNames, SlotGroupNames},
                 {names::NameUIParamInChannelNames, SlotInChannelNames}, {names::NameUIParamInRouting, SlotInRouting},
                 {names::NameUIParamMsPairs, SlotMsPairs},           {names::NameUIParamSidechain, SlotSidechain},
                 {names::NameUIParamChannelMute, SlotChannelMute},   {names::NameUIParamValue, SlotValue},
                 {names::NameUIParamGroupColor, SlotGroupColor}};
    // The handle's name is the one createParamChilds gave it, and this table is the counterpart of
    // the names used there. A new handle needs an entry in both, since one with an unknown name is
    // ignored.
    const CString name = param->getName();
    for (auto const& s : Slots)
        if (name == s.name) {
            CParamListItem& item = items_[(int)s.slot];
            item.param = param;
            // The handle may already be active when it registers, so its state is read and not
            // assumed. No rebuild is started from here.
            item.isActive = param->checkActiveState();
            return;
        }
}

void CValueListAudio::activateParam(CUIParam* param) {
    // The hook returns nothing, so an error of the rebuild can only be logged.
    logParamInterfaceError(checkParamActivation(param, true));
}

void CValueListAudio::deactivateParam(CUIParam* param) {
    logParamInterfaceError(checkParamActivation(param, false));
}

long CValueListAudio::updateParamState(CUIParam*, int, int) {
    // Which elements changed is not looked at: the list is rebuilt as a whole, and doUpdateValues
    // stays silent if the strings come out the same.
    if (long err = doUpdateValues()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CValueListAudio::checkParamActivation(CUIParam* param, bool active) {
    // As long as a required slot has no handle, the list is not ready and no rebuild is tried.
    for (EParamSlot slot : requiredSlots_)
        if (!items_.findNode((int)slot)) {
            isReady_ = false;
            return 0;
        }
    // The routing extras (mid/side pairs, sidechain) are used when active and never
    // hold the list back: a product without a sidechain still lists its routing.
    auto allActive = [this] {
        for (auto const& node : items_)
            if (!node.value.isActive && node.key != SlotMsPairs && node.key != SlotSidechain &&
                node.key != SlotChannelMute)
                return false;
        return true;
    };
    // Must be taken before the flags below change. With two handles and one active this is false;
    // when the other becomes active the second test gives true, and the difference starts a
    // rebuild. A later deactivation does the same in reverse, and that rebuild empties the list.
    const bool before = allActive();
    for (auto& node : items_)
        if (node.value.param == param) node.value.isActive = active;
    isReady_ = allActive();
    if (isReady_ != before)
        if (long err = doUpdateValues()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CValueListAudio::attrRoutingLabelShowAllGroups(CAttribute& value) {
    const bool show = value.getBool(false);
    if (show == isShowAllGroups_) return 0;
    isShowAllGroups_ = show;
    // The value is stored, but a rebuild before the children are done would be premature;
    // initChilds runs the first one.
    if (getState() < StateChildsDone) return 0;
    if (long err = doUpdateValues()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CValueListAudio::attrValueCount(CAttribute& value) {
    const int n = value.getInt(0);
    if (n == valueCount_) return 0;
    valueCount_ = n;
    if (getState() < StateChildsDone) return 0;
    if (long err = doUpdateValues()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CValueListAudio::onGroupChange(CAttributeMap& args) {
    bool ok = false;
    // The index arrives as text. If it is not a number, the group becomes -1, which the
    // current-group mode lists as "?".
    const int g = args[CString(names::ArgIndex)].getString().getInt(0, &ok);
    const int index = ok ? g : -1;
    if (index == currentGroup_) return 0;
    currentGroup_ = index;
    if (long err = doUpdateValues()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

CUIParam* CValueListAudio::slotParam(EParamSlot slot) const {
    auto* node = items_.findNode((int)slot);
    return node ? node->value.param : nullptr;
}

CUIParam* CValueListAudio::activeSlotParam(EParamSlot slot) const {
    auto* node = items_.findNode((int)slot);
    // Gives null for a registered but inactive handle, unlike slotParam, which returns the handle
    // in either state.
    return node && node->value.isActive ? node->value.param : nullptr;
}

namespace {

// The text of element i in the handle's own group, "?" when empty or unbound.
CString nameOrUnknown(CUIParam* param, int i) {
    CString text;
    if (param) param->getStringValue(i, text, 0, -1, 0);
    return text.isEmpty() ? CString("?") : text;
}

} // namespace

bool CValueListAudio::getIsPlainText() const {
    switch (mode_) {
    case ModeGroups:
    case ModeCurGroup:
    case ModeChannels:
    case ModeIns:
    case ModeOuts:
    case ModeParamValues:
        return true;
    // The manual, min-max, enum and routing lists fall through to here and count as mark-up.
    default:
        return false;
    }
}

long CValueListAudio::updateValues(CStringList& list) {
    if (!isReady_) {
        // This also drops the empty and manual entries that doUpdateValues put in before the call,
        // so an unready list shows nothing at all.
        list.clear();
        return 0;
    }
    // Bound by init only for the modes that list interface data, so the cases using it test it for
    // null.
    CAudioInterfaceClient* client = interfaceClient_.get();
    switch (mode_) {
    case ModeManual:
        // With manual items switched on, doUpdateValues has already added the paragraph children,
        // and adding them again would list each twice.
        if (!isAddManualItems()) return CValueList::updateValues(list);
        return 0;
    case ModeGroups:
        if (client)
            for (int g = 0; g < client->getGroupCount(); ++g)
                list.add(nameOrUnknown(slotParam(SlotGroupNames), g));
        return 0;
    case ModeCurGroup:
        list.add(currentGroup_ < 0 ? CString("?") : nameOrUnknown(slotParam(SlotGroupNames), currentGroup_));
        return 0;
    case ModeChannels:
        if (client)
            for (int c = 0; c < client->getInternalChannelCount(); ++c) {
                CString letter;
                // Channels are lettered from C, so three channels give C, D and E.
                letter += (char)('C' + c);
                list.add(letter);
            }
        return 0;
    case ModeIns:
        if (client) {
            const int n = client->getInputChannelCount(), sidechains = client->getSidechainChannelCount();
            for (int j = 0; j < n; ++j) {
                const CString name = nameOrUnknown(slotParam(SlotInChannelNames), j);
                // The sidechain channels are the last of the inputs and are put in brackets: with
                // four inputs, two of them sidechain, the items at 2 and 3 get them.
                list.add(j >= n - sidechains ? CString("(") + name + ")" : name);
            }
        }
        return 0;
    case ModeMinMax:
        updateMinMaxValues(list);
        return 0;
    case ModeOuts:
        if (client)
            for (int o = 0; o < client->getOutputChannelCount(); ++o)
                list.add(CString("OUT") + CString::itos(o + 1));
        return 0;
    case ModeRoutingLabels:
        if (long err = updateRoutingValues(list)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    case ModeEnumValue:
        updateEnumValues(list);
        return 0;
    case ModeParamValues:
        if (CUIParam* p = slotParam(SlotValue)) {
            // The length follows the handle's element count, not the value-count attribute.
            const int n = p->getElementCount(-1);
            for (int i = 0; i < n; ++i) {
                CString text;
                p->getStringValue(i, text, 1, -1, 0);
                list.add(text);
            }
        }
        return 0;
    default:
        return 0;
    }
}

void CValueListAudio::updateMinMaxValues(CStringList& list) {
    const int n = valueCount_;
    CUIParam* p = slotParam(SlotValue);
    for (int i = 0; i < n; ++i) {
        // Spreads the items evenly from 0 to 1, both ends included: five items give 0, 0.25, 0.5,
        // 0.75 and 1. A single item takes the middle, which also avoids dividing by zero, and a
        // count of zero or less adds nothing.
        const double t = n == 1 ? 0.5 : double(i) / double(n - 1);
        if (!p) {
            // Maps the position linearly to the bounds: from -12 to 12, a position of 0.75 gives
            // 6.
            list.add(formatValue(format_, minValue_ + (maxValue_ - minValue_) * t));
        } else if (textForm_ == -1) {
            CString text;
            p->getStringValue(i, text, 0, -1, 0);
            list.add(text);
        } else {
            CParamBridge* bridge = p->getBridge();
            // A handle without a bridge adds an empty text, so the number of items still equals
            // the value count.
            list.add(bridge ? bridge->convertAutomationToStringValue(t, 0, textForm_) : CString());
        }
    }
}

void CValueListAudio::updateEnumValues(CStringList& list) {
    CUIParam* p = slotParam(SlotValue);
    if (!p) return;
    const bool indexMode = getBoolAttribute(CString(names::AttrIsEnumIndexMode));
    int lo, hi;
    if (indexMode) {
        const CString minIndex(names::AttrEnumMinIndex), maxIndex(names::AttrEnumMaxIndex);
        // If neither bound is given, both are -1 and the range test below leaves the list without
        // enum items.
        lo = hasAttribute(minIndex) ? getIntAttribute(minIndex) : -1;
        hi = hasAttribute(maxIndex) ? getIntAttribute(maxIndex) : -1;
    } else {
        // The limits are rounded to the nearest integer, since a plain cast would turn 2.9999 into
        // 2.
        lo = (int)std::lround(p->getMinValue(0));
        hi = (int)std::lround(p->getMaxValue(0));
    }
    // A range with a single value lists nothing; the smallest one that does has two, such as 0 to
    // 1.
    if (hi == (1 << 23) || hi - lo <= 0) return;
    const bool addEmpty = isAddEmptyValue();
    CParamBridge* bridge = p->getBridge();
    bool numbering = false;
    for (int i = lo; i <= hi; ++i) {
        if (indexMode) {
            // In this mode i is an element index of the handle, not a parameter value, so neither
            // the bridge nor the reserve handling is involved.
            CString text;
            p->getStringValue(i, text, 0, -1, 0);
            list.add(text);
            continue;
        }
        if (!numbering) {
            const CString text = bridge ? bridge->convertRealToStringValue(i, 0, 0) : CString();
            if (text == names::ReserveText) {
                // A reserve text on the very first value switches the whole range to plain
                // numbers. Nothing has been added yet, so the restart leaves no duplicates; the
                // loop's increment brings i back to lo.
                if (i == lo) {
                    numbering = true;
                    i = lo - 1; // start again at lo, as numbers
                    continue;
                }
                // A reserve text further on ends the list there and keeps the items before it. If
                // reserves are not hidden, the text is listed like the others.
                if (isHideReserve_) return;
            }
            list.add(text);
            continue;
        }
        // The empty entry is already at the head of the list, so zero gets no number of its own: 0
        // to 3 lists 1, 2 and 3.
        if (i == 0 && addEmpty) continue;
        CString item = CString::itos(i);
        // Writes the number on both sides of the separator. With ";" the value 3 becomes "3;3",
        // which doUpdateValues keeps as the full text and shows as "3".
        if (!getSeparator().isEmpty() && addEmpty) item += getSeparator() + CString::itos(i);
        list.add(item);
    }
}

} // namespace zek
