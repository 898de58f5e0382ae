// The view commands of the state layer: their registry and running them.
#include "CSharedAttribute.h"
#include "CViewBaseState.h"
#include "ViewNames.h"

#define SourcePath "UI/CViewBaseState"

namespace zek {

// Indexing by the event creates its list with the first command. addUnique keeps a command that is
// added twice for one event from running twice.
void CViewBaseState::addViewCommand(CString const& event, CObject* command) {
    createStateData().commands[event].addUnique(command);
}

// Unknown events and commands are ignored. The event's entry goes with its last command, so entry
// must not be used after the final erase.
void CViewBaseState::removeViewCommand(CString const& event, CObject* command) {
    if (!stateData) return;
    auto* entry = stateData->commands.findNode(event);
    if (!entry) return;
    const int i = entry->value.find(command);
    if (i >= 0) entry->value.erase(i);
    if (entry->value.isEmpty()) stateData->commands.erase(event);
}

// Runs the commands of the event in the order of their list. One command may combine several
// actions, which follow in a fixed order: event, state changes, attribute set, attribute toggle,
// shared reset. The first error returned ends the run, leaving out the later actions and commands,
// while what was already done stays done. An event without commands succeeds.
long CViewBaseState::runCommand(CString const& event, CAttributeMap const* params) {
    if (!stateData) return 0;
    // By index, looked up again each step: commands may come and go meanwhile.
    for (int i = 0;; ++i) {
        auto const* entry = stateData->commands.findNode(event);
        if (!entry || i >= entry->value.getCount()) break;
        CObject* command = entry->value[i];

        const CString whileSet(command->getStringAttribute(names::AttrConditionStateSet));
        // A command with either condition is skipped while a transition runs, whatever the state;
        // one without conditions runs even then. With both given, both must hold.
        if (!whileSet.isEmpty() && (!isStateActive(whileSet) || isTransitionRunning())) continue;
        const CString whileUnset(command->getStringAttribute(names::AttrConditionStateUnset));
        if (!whileUnset.isEmpty() && (isStateActive(whileUnset) || isTransitionRunning())) continue;

        const CString runEventName(command->getStringAttribute(names::AttrRunEvent));
        if (!runEventName.isEmpty()) {
            CStringList targets;
            command->getStringAttribute(names::AttrRunEventTarget).split(targets, ' ', true, true);
            for (CString const& path : targets) {
                CObject* target = findObjectInternal(path);
                CObject* paramObject =
                    command->findObjectInternal(command->getStringAttribute(names::AttrRunEventParams));
                // Starts empty for each target and is filled from three sources, a later one
                // replacing an equal name: the param children, the popup tag, then the forwarded
                // parameters. If a param child gives x=1 and the caller passes x=5 with x
                // forwarded, the target gets 5.
                CAttributeMap args;
                if (paramObject) {
                    for (CObject* param : paramObject->getChilds()) {
                        // This fails the whole run, even if the target does not exist, since that
                        // is checked further down. Targets earlier in the list have had their
                        // event by then.
                        if (param->getTag() != names::TagParamData)
                            return ZEK_ERROR(0, SourcePath, getFullName(),
                                             "@zekstr_CViewBaseState_runCommand_NoParamData Unexpected tag "
                                             "'%1', expected <param>.",
                                             param->getTag());
                        args[param->getStringAttribute(names::AttrParamDataAttr)].assignOptimal(
                            param->getStringAttribute(names::AttrParamDataValue));
                    }
                    CString const& popupTag = paramObject->getStringAttribute(names::AttrPopupTag);
                    if (!popupTag.isEmpty()) args[names::AttrPopupTag].assignOptimal(popupTag);
                }
                CString const& forward = command->getStringAttribute(names::AttrRunEventForwardParams);
                if (!forward.isEmpty() && params) {
                    CStringList forwarded;
                    forward.split(forwarded, ' ', true, true);
                    // A listed name that the caller did not pass leaves args as it is, so a param
                    // child of that name acts as its default.
                    for (CString const& name : forwarded)
                        if (auto const* given = params->findNode(name)) args[name].assignValues(given->value);
                }
                // A missing target is only logged; the remaining targets and the command's other
                // actions still get their turn.
                if (!target) {
                    CString line("Target not found: '");
                    line += path;
                    line += "' (command ";
                    line += event;
                    line += ")";
                    writeToLogNamed(line);
                    continue;
                }
                // Only the direct call can end the run with an error; the bridged one hands
                // nothing back here.
                if (command->getBoolAttribute(names::AttrIsRunEventBridged)) {
                    target->runEventBridged(getFullName(), runEventName, args);
                } else if (long err = target->runEvent(runEventName, args)) {
                    return ZEK_PASS_ERROR(err, SourcePath, getFullName());
                }
            }
        }

        using StateChange = long (CViewBaseState::*)(CString const&, bool);
        for (auto [attrName, change] :
             {std::pair<char const*, StateChange>{names::AttrSetState, &CViewBaseState::setState},
              {names::AttrUnsetState, &CViewBaseState::unsetState},
              {names::AttrToggleState, &CViewBaseState::toggleState}}) {
            const CString stateNames(command->getStringAttribute(attrName));
            if (stateNames.isEmpty()) continue;
            // The cast gives null both for a missing object and for one without this state layer;
            // the change is then skipped, with no fallback to this view.
            auto* view = dynamic_cast<CViewBaseState*>(
                findObjectInternal(command->getStringAttribute(names::AttrStateTarget)));
            if (!view) continue;
            if (long err = (view->*change)(stateNames, false))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }

        const CString setAttr(command->getStringAttribute(names::AttrSetAttr));
        if (!setAttr.isEmpty()) {
            CObject* target = findObjectInternal(command->getStringAttribute(names::AttrSetAttrTarget));
            // Unlike the state changes above, setting and toggling an attribute fall back to this
            // view when the path finds nothing.
            if (!target) target = this;
            // The value was resolved when the command got it: a file or preset name
            // in it stays text.
            const CString value(command->getStringAttribute(names::AttrSetAttrValue));
            if (long err = target->setAttributeLiteral(setAttr, value, true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }

        const CString toggleAttr(command->getStringAttribute(names::AttrToggleAttr));
        if (!toggleAttr.isEmpty()) {
            CObject* target = findObjectInternal(command->getStringAttribute(names::AttrToggleAttrTarget));
            if (!target) target = this;
            // Whatever reads as true becomes 0 and anything else 1, so toggling twice does not
            // bring back a value other than these two.
            const int value = target->getBoolAttribute(toggleAttr) ? 0 : 1;
            if (long err = target->setAttribute(toggleAttr, value, true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }

        const CString sharedPath(command->getStringAttribute(names::AttrResetSharedAttr));
        if (!sharedPath.isEmpty())
            if (auto* shared = dynamic_cast<CSharedAttribute*>(findObjectInternal(sharedPath)))
                if (long err = shared->setValue(CString(shared->getStringAttribute(names::AttrDefValue))))
                    return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return 0;
}

} // namespace zek
