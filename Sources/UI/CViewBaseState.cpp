// Named states of the views, their declarations and the transitions they start.
#include "CViewBaseState.h"

#include <algorithm>
#include <cmath>

#include "ViewNames.h"

// Turns a view's set of active state names into attribute values and moves the view to them, at
// once or over time. A change to the set ends in parseState, which lays the attributes of the
// active states over the recorded defaults and writes the result. Opacity, width and height go
// through simple transitions, colour state and image set range through one morph, the rest is
// written directly. Both kinds advance once when started and then from onTimer, which the window's
// render event drives. They share stateData, which is null for a view without states; most entry
// points then do nothing.
#define SourcePath "UI/CViewBaseState"

namespace zek {

namespace {

// Names a declaration may not list in "state-attrs".
constexpr char const* ReservedStateAttrs[] = {
    names::AttrFullName, names::AttrStateAttrs,    names::AttrStateName,
    names::AttrDuration, names::AttrMorphDuration,
};

// These names steer the state mechanism itself, so getViewStateAttrs rejects a declaration that
// lists one of them.
bool isReservedStateAttr(CString const& name) {
    return std::any_of(std::begin(ReservedStateAttrs), std::end(ReservedStateAttrs),
                       [&](char const* reserved) { return name == reserved; });
}

// The entry as a double; 0 when it is missing or no number.
double numberOf(CAttributeMap const& map, char const* key) {
    // findNode looks the key up without adding it, and the conversion runs on a copy, so the map
    // stays as it was.
    auto const* node = map.findNode(CString(key));
    if (!node) return 0.0;
    CAttribute copy(node->value);
    return copy.getDouble(0.0);
}

// Removes a trailing '%' and says whether there was one.
bool takePercent(CString& text) {
    // "50%" becomes "50" and gives true; "50" stays as it is and gives false.
    if (!text.doPatternMatch(CString("*%"))) return false;
    text = text.substr(0, text.getLength() - 1);
    return true;
}

} // namespace

CViewBaseState::~CViewBaseState() = default;

// Static entry point for the handler table. The cast is unchecked, so it may be registered only
// for objects that derive from this class.
long CViewBaseState::_onSetState(CObject* object, CAttributeMap& params) {
    if (long err = static_cast<CViewBaseState*>(object)->onSetState(params))
        return ZEK_PASS_ERROR(err, SourcePath);
    return 0;
}

long CViewBaseState::_onTimer(CObject* object) {
    if (long err = static_cast<CViewBaseState*>(object)->onTimer()) return ZEK_PASS_ERROR(err, SourcePath);
    return 0;
}

long CViewBaseState::_onUnsetState(CObject* object, CAttributeMap& params) {
    if (long err = static_cast<CViewBaseState*>(object)->onUnsetState(params))
        return ZEK_PASS_ERROR(err, SourcePath);
    return 0;
}

// Creates the data at first need, from init or from addViewState. Code that only reads states must
// test stateData instead of calling this, or a plain view would start to count as one with states.
CViewBaseState::CStateData& CViewBaseState::createStateData() {
    if (!stateData) stateData = new CStateData;
    return *stateData;
}

// The base init runs first because it sets up the links and the layout node. Without a colour
// state, an image set range or the has-view-states flag no data is made, and setState stays
// without effect until addViewState creates it.
long CViewBaseState::init() {
    if (long err = CViewBasePlacement::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const CString colorState(getStringAttribute(names::AttrColorState));
    const CString imageSetRange(getStringAttribute(names::AttrImageSetRange));
    if (colorState.isEmpty() && imageSetRange.isEmpty() && !getBoolAttribute(names::AttrHasViewStates))
        return 0;
    CStateData& data = createStateData();
    data.baseState.colorState = colorState;
    data.baseState.imageSetRange = imageSetRange;
    // Three equal morph states mean that no morph is under way; startMorphTransition relies on
    // this to tell idle from running.
    data.morph.from = data.morph.to = data.morph.next = data.baseState;
    return 0;
}

long CViewBaseState::initChilds() {
    if (long err = CViewBasePlacement::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = parseState(false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

double CViewBaseState::getTime() {
    return 0.0;
}

// True for any name that was set, whether or not a state of that name is declared.
bool CViewBaseState::isStateActive(CString const& name) const {
    return stateData && stateData->activeStates.findNode(name) != nullptr;
}

bool CViewBaseState::isTransitionRunning() const {
    return stateData && (stateData->isMorphRunning || stateData->isSimpleRunning);
}

// --- Setting and unsetting ---

long CViewBaseState::setState(CString const& names, bool isImmediate) {
    return changeStates(names, true, isImmediate);
}

long CViewBaseState::unsetState(CString const& names, bool isImmediate) {
    return changeStates(names, false, isImmediate);
}

// Takes one or more names separated by blanks. The set is changed for all of them before
// parseState runs once, so "a b" starts one transition to the combined result, not two in a row.
long CViewBaseState::changeStates(CString const& names, bool isSet, bool isImmediate) {
    if (!stateData || names.isEmpty()) return 0;
    CStringList parts;
    names.split(parts, ' ', true, true);
    for (CString const& name : parts)
        if (isSet)
            stateData->activeStates[name] = true;
        else
            stateData->activeStates.erase(name);
    // While the view's children are not done parseState returns early, but the names are already
    // stored and count at the next call that gets through.
    if (long err = parseState(isImmediate)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Expects a single name: the lookup uses the whole text as the key, whereas setState and
// unsetState split it at blanks.
long CViewBaseState::toggleState(CString const& name, bool isImmediate) {
    if (!stateData || name.isEmpty()) return 0;
    const long err = isStateActive(name) ? unsetState(name, isImmediate) : setState(name, isImmediate);
    if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CViewBaseState::onSetState(CAttributeMap& params) {
    // A command without the state argument is no error and changes nothing.
    auto* state = params.findNode(CString(names::ArgState));
    if (!state) return 0;
    if (long err = setState(CString(state->value.getString()), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CViewBaseState::onUnsetState(CAttributeMap& params) {
    auto* state = params.findNode(CString(names::ArgState));
    if (!state) return 0;
    if (long err = unsetState(CString(state->value.getString()), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Declared states ---

long CViewBaseState::addViewState(CString const& name, CObject* stateObject) {
    CStateData& data = createStateData();
    data.viewStates[name] = stateObject;
    CAttributeMap declared;
    if (long err = getViewStateAttrs(stateObject, declared))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    for (auto const& entry : declared)
        if (entry.key != names::AttrStateName)
            data.defaultAttrs[entry.key].assignOptimal(getStringAttribute(entry.key));
    return 0;
}

// The recorded defaults and the active name remain, so the next parseState moves the attributes
// back to their defaults.
void CViewBaseState::removeViewState(CString const& name) {
    if (stateData) stateData->viewStates.erase(name);
}

// Collects what a state object declares: both durations, then each attribute listed in state-attrs
// with its present value. An empty list or a reserved name is an error. parseState calls it anew
// each time, so later changes to the state object's values count at the next state change.
long CViewBaseState::getViewStateAttrs(CObject const* stateObject, CAttributeMap& out) const {
    out.clear();
    CStringList parts;
    stateObject->getStringAttribute(names::AttrStateAttrs).split(parts, ' ', false, true);
    if (parts.isEmpty())
        return ZEK_ERROR(
            0, SourcePath, getFullName(),
            "@zekstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs attribute is empty in %1",
            stateObject->getFullName());
    out[names::AttrDuration] = stateObject->getDoubleAttribute(names::AttrDuration);
    out[names::AttrMorphDuration] = stateObject->getDoubleAttribute(names::AttrMorphDuration);
    for (CString const& part : parts) {
        if (isReservedStateAttr(part))
            return ZEK_ERROR(0, SourcePath, getFullName(),
                             "@zekstr_CViewBaseState_addViewState_ReservedStateName Reserved attribute name "
                             "specified in state-attrs in %1",
                             stateObject->getFullName());
        out[part].assignOptimal(stateObject->getStringAttribute(part));
    }
    return 0;
}

// --- Re-applying the states ---

long CViewBaseState::parseState(bool isImmediate) {
    if (!stateData || getState() < StateChildsDone) return 0;
    CStateData& data = *stateData;
    // Starting from all defaults is what undoes a state. With a default width of 100 and a state
    // giving 200, unsetting the state leaves 100 here and the width moves back.
    CAttributeMap attrs(data.defaultAttrs);
    double duration = numberOf(data.defaultAttrs, names::AttrDuration);
    double morphDuration = numberOf(data.defaultAttrs, names::AttrMorphDuration);

    CString stateNames;
    // Later entries overwrite earlier ones, so the iteration order of the map decides which of two
    // active states wins. The same holds for the durations: the last declared active state sets
    // both, and without one the view's own apply.
    for (auto const& active : data.activeStates) {
        if (!stateNames.isEmpty()) stateNames += " ";
        stateNames += active.key;
        auto const* declared = data.viewStates.findNode(active.key);
        // An undeclared name still goes into stateNames but brings no attributes.
        if (!declared) continue;
        CObject const* stateObject = declared->value;
        CAttributeMap set;
        if (long err = getViewStateAttrs(stateObject, set))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        duration = stateObject->getDoubleAttribute(names::AttrDuration);
        morphDuration = stateObject->getDoubleAttribute(names::AttrMorphDuration);
        for (auto& entry : set) {
            // Already taken above. Copied into attrs, they would be written to the view below and
            // replace its own durations.
            if (entry.key == names::AttrDuration || entry.key == names::AttrMorphDuration) continue;
            if (entry.key == names::AttrColorState) {
                // "/Name" replaces what the earlier states gave; a plain name is appended.
                CString const& text = entry.value.getString();
                // With a default of "Base", a state giving "Hover" leads to "BaseHover", and a
                // following "/Off" leads to "Off".
                CAttribute& color = attrs[entry.key];
                CString joined;
                if (!text.isEmpty() && text[0] == '/') {
                    joined = text.substr(1);
                } else {
                    joined = color.getString();
                    joined += text;
                }
                color.assignOptimal(joined);
            } else {
                attrs[entry.key].assignValues(entry.value);
            }
        }
    }
    // Zero durations still take the normal transition path, where calcTransition then returns the
    // target straight away.
    if (isImmediate) duration = morphDuration = 0.0;

    // Copying the state last reached keeps its colour state or image set range when the
    // declarations cover only one of the two.
    CMorphState target = data.morph.from;
    target.stateNames = stateNames;
    bool needsMorph = false;
    for (auto& entry : attrs) {
        CString const& name = entry.key;
        long err = 0;
        if (name == names::AttrColorState) {
            target.colorState = entry.value.getString();
            needsMorph = true;
        } else if (name == names::AttrImageSetRange) {
            target.imageSetRange = entry.value.getString();
            needsMorph = true;
        } else if (name == names::AttrOpacity) {
            err =
                startSimpleTransition(data.simple.opacity, name, CString(entry.value.getString()), duration);
        } else if (name == names::AttrWidth) {
            err = startSimpleTransition(data.simple.width, name, CString(entry.value.getString()), duration);
        } else if (name == names::AttrHeight) {
            err = startSimpleTransition(data.simple.height, name, CString(entry.value.getString()), duration);
        } else {
            // The values were resolved when they were declared or set: written as
            // they stand, so text from outside never turns into a reference.
            err = setAttributeLiteral(name, entry.value, true);
        }
        if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    // Started after the loop, so that colour state and image set range change together in one
    // morph.
    if (needsMorph)
        if (long err = startMorphTransition(target, morphDuration))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Transitions ---

double CViewBaseState::calcTransition(double from, double to, double start, double end) {
    const double span = end - start;
    // Covers a zero duration and avoids dividing by zero.
    if (span <= 0.0) return to;
    const double t = std::clamp((getTime() - start) / span, 0.0, 1.0);
    return from + (to - from) * 0.5 * (1.0 + std::sin(M_PI * t - M_PI / 2));
}

// Needs rootView, so it may be called only after init.
CString const& CViewBaseState::getWindowName() const {
    return rootView->getStringAttribute(names::AttrWindow);
}

// Each render event of the window arrives here as the timer event, which leads to onTimer.
void CViewBaseState::listenToFrames() {
    listenObject(CString(getWindowName()), CString(names::EventRender), CString(names::EventTimer));
}

void CViewBaseState::unlistenFromFrames() {
    unlistenObject(CString(getWindowName()), CString(names::EventRender));
}

long CViewBaseState::startSimpleTransition(CSimpleTransition& t, CString const& attrName,
                                           CString const& target, double duration) {
    if (!stateData) return 0;
    t.attrName = attrName;
    t.isDone = false;
    t.startTime = getTime();
    t.endTime = duration + getTime();
    // Reads the value the view has now, so a transition restarted halfway goes on from where it
    // stands instead of jumping back.
    CString current(getStringAttribute(attrName));
    CString goal(target);
    t.isPercent = takePercent(current);
    t.isTargetPercent = takePercent(goal);
    t.fromValue = current.getDouble(0.0);
    t.toValue = goal.getDouble(0.0);
    if (t.isPercent != t.isTargetPercent) {
        t.fromValue = t.toValue;
        t.isPercent = t.isTargetPercent;
        t.isDone = true;
    }
    stateData->isSimpleRunning = true;
    if (long err = advanceSimpleTransitions()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (stateData->isSimpleRunning) {
        listenToFrames();
        return 0;
    }
    if (long err = runCommand(CString(names::EventStateReady), nullptr))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CViewBaseState::advanceSimpleTransition(CSimpleTransition& t, bool& isRunning) {
    if (t.isDone) return 0;
    const double v = calcTransition(t.fromValue, t.toValue, t.startTime, t.endTime);
    // Capped at the target: a fall is written at once, at its first advance; a rise eases.
    t.value = std::min(t.toValue, v);
    // The comparison is strict: with a zero duration and an unmoved clock the target is written
    // now, but the transition counts as running until a later frame ends it.
    if (getTime() > t.endTime) {
        t.value = t.toValue;
        t.isDone = true;
    } else {
        isRunning = true;
    }
    // The handler may restart this very transition; keep what is written.
    const CString name(t.attrName);
    long err = 0;
    if (t.isPercent) {
        // Fixed point with four decimals: 12.5 is passed as 125000. The percent sign must be put
        // back, since a plain number would be taken as a length.
        CString text = CString::convertIntToStringDec(std::llround(t.value * 10000.0), 4);
        text += "%";
        err = setAttribute(name, text, true);
    } else {
        err = setAttribute(name, t.value, true);
    }
    if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CViewBaseState::advanceSimpleTransitions() {
    if (!stateData) return 0;
    CStateData& data = *stateData;
    // Cleared first, then set again by each transition that has not finished, so the flag is the
    // "or" of all three.
    data.isSimpleRunning = false;
    for (CSimpleTransition* t : {&data.simple.opacity, &data.simple.width, &data.simple.height})
        if (long err = advanceSimpleTransition(*t, data.isSimpleRunning))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CViewBaseState::startMorphTransition(CMorphState const& target, double duration) {
    if (!stateData) return 0;
    CStateData& data = *stateData;
    CMorphTransition& morph = data.morph;
    // Only an idle morph takes the target at once. During a run from A to B, a request for C waits
    // in next, and a further request for D replaces it, so intermediate targets can be skipped.
    if (morph.from.isSameState(morph.to)) {
        morph.to = target;
        morph.startTime = getTime();
        morph.endTime = getTime() + duration;
    }
    morph.next = target;
    morph.duration = duration;
    data.isMorphRunning = true;
    advanceMorphTransition();
    if (data.isMorphRunning) {
        listenToFrames();
        return 0;
    }
    if (long err = runCommand(CString(names::EventStateReady), nullptr))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

void CViewBaseState::advanceMorphTransition() {
    if (!stateData) return;
    CStateData& data = *stateData;
    CMorphTransition& morph = data.morph;
    if (!morph.from.isSameState(morph.to)) {
        morph.progress = calcTransition(0.0, 1.0, morph.startTime, morph.endTime);
        // The eased progress passes 0.95 after about 86% of the duration; the morph then counts as
        // arrived and the next leg starts. If next equals the state just reached, from and to are
        // now equal and the following call ends the run.
        if (morph.progress > 0.95) {
            morph.from = morph.to;
            morph.to = morph.next;
            morph.startTime = getTime();
            morph.endTime = morph.duration + getTime();
            morph.progress = 0.0;
        }
    } else {
        data.isMorphRunning = false;
    }
    redrawAll();
}

// Runs once per render event. The state-ready command waits until both the morph and the simple
// transitions have finished; until then the view keeps listening.
long CViewBaseState::onTimer() {
    if (!stateData) return 0;
    CStateData& data = *stateData;
    if (data.isMorphRunning) advanceMorphTransition();
    if (data.isSimpleRunning)
        if (long err = advanceSimpleTransitions()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (data.isMorphRunning || data.isSimpleRunning) return 0;
    if (long err = runCommand(CString(names::EventStateReady), nullptr))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    unlistenFromFrames();
    return 0;
}

} // namespace zek
