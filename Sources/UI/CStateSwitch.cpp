/*
 * Applies sets of attributes, or rebuilds target objects under another tag, depending on the
 * current values of parameters. initChilds collects the state records below the switch, parses
 * their conditions into groups and creates a parameter handle for each bridge they name. After
 * that, each parameter change runs updateFromUIParam, which evaluates all states again and applies
 * the ones that match through setState, or defaultState when none does. Errors are passed up to
 * the caller.
 */
#include "CStateSwitch.h"

#include <cmath>

#include "CErrorCode.h"
#include "CParamBridge.h"
#include "CUIParam.h"
#include "CoreNames.h"
#include "UIParamNames.h"
#include "ViewNames.h"

#define SourcePath "UI/CStateSwitch"

namespace zek {

namespace {

// Attributes a state may not set: they describe the state itself.
bool isReservedName(CString const& name) {
    for (char const* reserved : {names::AttrFullName, names::AttrIf, names::AttrStateAttrs, names::AttrStateTag,
                                 names::AttrStateTarget})
        if (name == reserved) return true;
    return false;
}

// Drops a leading '!' (negation) and trims; true when there was one.
bool takeLeadingNot(CString& text) {
    // Removes one sign only: "! 1 2" becomes "1 2", while "!!1" becomes "!1", which
    // buildExpression then refuses.
    if (text.isEmpty() || text[0] != '!') return false;
    text = text.substr(1).trim();
    return true;
}

} // namespace

CObject* CStateSwitch::create() {
    return new CStateSwitch;
}

long CStateSwitch::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    CStringList paths;
    // These targets serve only the rebuilding in replaceObject; attribute sets name their own
    // targets.
    getStringAttribute(names::AttrTarget).split(paths, ' ', true, true);
    for (CString const& path : paths)
        targets.add().bindRequired(this, path, CString::EmptyString, nullptr, CString::EmptyString);
    // Must be set before registerState, because conditions without a bridge name take this one
    // while being parsed.
    defaultBridge = getStringAttribute(names::AttrBridge);
    if (long err = registerState(this)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Forced, so that the first state is applied without waiting for StateLoaded; the handles the
    // conditions need have been requested by now.
    if (long err = updateFromUIParam(true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Visits the object and then its children recursively, so state records count at whatever depth
// they stand. The order of the visit is the order of states, which decides who wins in
// updateFromUIParam.
long CStateSwitch::registerState(CObject* object) {
    if (object->getTag() == names::TagStateData) {
        const CString condition = object->getStringAttribute(names::AttrIf);
        const CString tag = object->getStringAttribute(names::AttrStateTag);
        const CString target = object->getStringAttribute(names::AttrStateTarget);
        CStringList attrNames;
        object->getStringAttribute(names::AttrStateAttrs).split(attrNames, ' ', true, true);
        if (attrNames.isEmpty() && tag.isEmpty())
            return ZEK_ERROR(0, SourcePath, getFullName(),
                             "@zekstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and state-tag are "
                             "empty in %1",
                             object->getFullName());
        // Collected before a state is added, so a reserved name is refused without leaving an
        // empty state behind.
        CMap<CString, CAttribute> values;
        for (CString const& name : attrNames) {
            if (isReservedName(name))
                return ZEK_ERROR(0, SourcePath, getFullName(),
                                 "@zekstr_CStateSwitch_registerState_ReservedStateName Reserved attribute name "
                                 "specified in state-attrs in %1",
                                 object->getFullName());
            values[name].assignOptimal(object->getStringAttribute(name));
        }
        // Records without a condition all merge into defaultState, where a later one overrides the
        // tag and equal attributes of the same target. Each record with a condition gets a state
        // of its own.
        CState* state = &defaultState;
        if (!condition.isEmpty()) {
            state = &states.add();
            if (long err = buildExpression(condition, state->groups))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
        if (!tag.isEmpty()) state->tag = tag;
        // The key is the whole target text, which may list several paths; setState splits it.
        CMap<CString, CAttribute>& set = state->attributeSets[target];
        for (auto& entry : values)
            set[entry.key] = entry.value;
    }
    for (CObject* child : object->getChilds())
        if (long err = registerState(child)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// '|' separates groups, '&' the conditions in a group. "mode=1 2 & bypass!=1 | 3" gives two
// groups: mode is 1 or 2 and bypass is not 1; or the default bridge is 3.
long CStateSwitch::buildExpression(CString const& text, CGroups& groups) {
    CStringList groupTexts;
    text.split(groupTexts, '|', true, true);
    if (groupTexts.isEmpty())
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group list cannot be "
                         "empty: '%1'",
                         text);
    for (CString const& groupText : groupTexts) {
        auto& group = groups.add();
        CStringList conditionTexts;
        groupText.split(conditionTexts, '&', true, true);
        if (conditionTexts.isEmpty())
            return ZEK_ERROR(0, SourcePath, getFullName(),
                             "@zekstr_CStateSwitch_buildExpression_CondsEmpty Condition list cannot be empty: "
                             "'%1'",
                             groupText);
        for (CString const& conditionText : conditionTexts) {
            CCondition& condition = group.add();
            CStringList pieces;
            conditionText.split(pieces, '=', true, true);
            CString valuesText;
            // Without '=' the whole text is the value list and the default bridge is tested.
            if (pieces.getCount() == 1) {
                if (defaultBridge.isEmpty())
                    return ZEK_ERROR(0, SourcePath, getFullName(),
                                     "@zekstr_CStateSwitch_buildExpression_NoDefBridge Default bridge name is not "
                                     "set.");
                condition.name = defaultBridge;
                valuesText = pieces[0].trim();
            } else if (pieces.getCount() == 2) {
                condition.name = pieces[0].trim();
                valuesText = pieces[1].trim();
            } else {
                return ZEK_ERROR(0, SourcePath, getFullName(),
                                 "@zekstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' attribute syntax.");
            }
            CString& name = condition.name;
            // Splitting "bypass!=1" at '=' leaves the '!' at the end of the name. It has to go
            // before the brackets are read, so that "gain[2]!=1" works too.
            if (!name.isEmpty() && name[name.getLength() - 1] == '!') {
                condition.negated = true;
                name = name.substr(0, name.getLength() - 1).trim();
            }
            const int open = name.findChar('['), close = name.findChar(']');
            if (open >= 0 && close >= 0) {
                // "gain[2]" gives index 2 and the name "gain". The bare name is needed, as it is
                // the key for finding the handle.
                condition.index = name.substr(open + 1, close - open - 1).getInt(0);
                name = name.substr(0, open).trim();
            }
            // Sets the same flag as the sign before '=', so "a!=!1" is negated once, not twice.
            if (takeLeadingNot(valuesText)) condition.negated = true;
            CStringList values;
            valuesText.split(values, ' ', true, true);
            if (values.isEmpty())
                return ZEK_ERROR(0, SourcePath, getFullName(),
                                 "@zekstr_CStateSwitch_buildExpression_ValuesEmpty Value list cannot be empty: "
                                 "'%1'",
                                 conditionText);
            // Negation belongs to the condition as a whole, so a sign inside the list is an error
            // rather than a partial exclusion.
            for (CString const& value : values) {
                if (value[0] == '!')
                    return ZEK_ERROR(0, SourcePath, getFullName(),
                                     "@zekstr_CStateSwitch_buildExpression_NotNotAllowed The '!' sign is only "
                                     "allowed before the list of values: '%1'",
                                     valuesText);
                bool ok = false;
                const int v = value.getInt(0, &ok);
                if (!ok)
                    return ZEK_ERROR(0, SourcePath, getFullName(),
                                     "@zekstr_CStateSwitch_buildExpression_InvalidValue Invalid integer value '%1'",
                                     value);
                condition.values.add(v);
            }
            // Called last, when the name has lost its sign and index.
            if (long err = createUIParam(condition.name)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
    }
    return 0;
}

long CStateSwitch::createUIParam(CString const& name) {
    // Conditions on the same bridge share one handle. This method does not fill params itself;
    // registerParam does.
    if (params.findNode(name)) return 0;
    cptr<CParamBridge*> bridge;
    if (long err = findObjectChecked(bridge, name)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    CAttributeMap attributes;
    attributes[CString(names::AttrBridge)].assignOptimal(bridge->getFullName());
    attributes[CString(names::AttrElement)].assignOptimal(CString(names::LiveSwitchElement));
    attributes[CString(names::AttrGroupSelector)].assignOptimal(getStringAttribute(names::AttrGroupSelector));
    // The product's template when it declares one, else the class itself.
    CUIParam* param = nullptr;
    if (long err = createChild(param, CString(names::TagUIParam), CString(names::NameUIParamDynamic), false,
                               &attributes, nullptr))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

void CStateSwitch::registerParam(CUIParam* param) {
    params[param->getBridgeName()] = param;
}

// Which parameter changed does not matter: a condition may combine several, so all states are
// evaluated again.
long CStateSwitch::updateParamState(CUIParam*, int, int) {
    return updateFromUIParam(false);
}

// True as soon as one group has all its conditions met. No groups at all gives false, but
// defaultState, which has none, is not evaluated here.
bool CStateSwitch::evaluateExpression(CGroups const& groups) {
    for (auto const& group : groups) {
        bool holds = true;
        for (CCondition const& condition : group) {
            auto* node = params.findNode(condition.name);
            if (!node) {
                // A missing handle never blocks a state.
                writeToLogNamed(CString("No UIParam for ") + condition.name);
                continue;
            }
            // Rounded before the cast, which would truncate: a stored 1.9999 must count as 2 to
            // match the integer list.
            const int v = int(std::round(double(node->value->getRealValue(condition.index, -1))));
            const bool listed = condition.values.find(v) >= 0;
            // Fails when the value is listed but negated, or unlisted and not negated. For the
            // list 1 2 and v = 2, the plain condition holds and the negated one fails.
            if (listed == condition.negated) {
                holds = false;
                break;
            }
        }
        if (holds) return true;
    }
    return false;
}

long CStateSwitch::updateFromUIParam(bool force) {
    // Changes that arrive before loading is complete are ignored; the forced call in initChilds
    // sets the starting state.
    if (!force && getState() != StateLoaded) return 0;
    // All matches are found before the first is applied, so the effects of one state cannot alter
    // which others match in this pass.
    CArray<int, 32> matching;
    for (int i = 0; i < states.getCount(); ++i)
        if (evaluateExpression(states[i].groups)) matching.add(i);
    // The default is a fallback, not a base layer: it is not applied beneath matching states, so
    // an attribute one state sets stays until another state sets it.
    if (matching.isEmpty()) {
        if (long err = setState(defaultState)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    // Applied in order of registration, so the last matching state wins where several set the same
    // attribute.
    for (int i : matching)
        if (long err = setState(states[i])) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CStateSwitch::setState(CState const& state) {
    // The rebuild comes before the attributes, so that they land on the new objects and not on the
    // ones about to be released.
    if (!state.tag.isEmpty())
        if (long err = replaceObject(state.tag)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    for (auto const& entry : state.attributeSets) {
        CStringList paths;
        entry.key.split(paths, ' ', true, true);
        CAttributeMap values;
        for (auto const& value : entry.value)
            values[value.key] = value.value;
        for (CString const& path : paths) {
            cptr<CObject*> target;
            // Looked up on each call instead of being kept, because a rebuild may have replaced
            // the object since the last one.
            if (long err = findObjectChecked(target, path)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            if (long err = target->setAttributes(values, true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
    }
    return 0;
}

long CStateSwitch::replaceObject(CString const& tag) {
    // Without this test each parameter change would rebuild the targets, even when the tag stays
    // the same.
    if (tag == currentTag) return 0;
    bool replacedAll = true;
    for (auto& target : targets) {
        CObject* old = target.get();
        // An unresolved target has no parent to rebuild it in; the reference
        // itself has logged it.
        if (!old || !old->getParent()) {
            replacedAll = false;
            continue;
        }
        // Parent and name are read before the release, after which old must not be used.
        CObject* parent = old->getParent();
        const CString name = old->getName();
        old->release();
        CObject* created = nullptr;
        // The new object takes the old name under the same parent, so paths that lead to it still
        // resolve.
        if (long err = parent->createChild(created, tag, name, true, nullptr, nullptr))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        // The reference pointed to the released object and must follow the new one for the next
        // rebuild.
        target.bindRequired(this, created->getFullName(), CString::EmptyString, nullptr, CString::EmptyString);
    }
    // Left unchanged if a target was skipped or an error returned early, so the next state with
    // this tag tries again. That run also rebuilds the targets that had succeeded.
    if (replacedAll) currentTag = tag;
    return 0;
}

} // namespace zek
