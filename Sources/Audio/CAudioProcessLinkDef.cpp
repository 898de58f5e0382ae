/*
 * Turns the attributes of links, link states and bypass states into typed fields in init, then
 * tests parameter values against them at run time. An init that returns non-zero has stopped at
 * the first bad attribute, so later fields keep their earlier values. The runtime records point to
 * a definition and to parameter storage: isUpdated derives the current link state, and isEnabled
 * answers whether a bypass condition holds. Ranges are kept as whole numbers of steps, so parsing
 * and testing must round alike.
 */
#include "CAudioProcessLinkDef.h"

#include <climits>
#include <cmath>

#include "AudioProcessNames.h"
#include "CAudioParamStorage.h"
#include "CErrorCode.h"

namespace zek {

namespace {

// Splits "name/port" (port 0 without "/"); the port is -1 when it does not convert.
void splitEndpoint(CString const& text, CString& name, int& port) {
    // "eq/2" gives the name "eq" and port 2, while "eq" alone gives port 0. A written negative
    // port stays negative, so callers refuse it and unconvertible text with one test for a port
    // below 0.
    const int slash = text.findChar('/');
    if (slash < 0) {
        name = text;
        port = 0;
        return;
    }
    name = text.substr(0, slash);
    port = text.substr(slash + 1).getInt(-1);
}

// A bound in whole steps; false when the text is neither "*" nor a number, or the
// number of steps does not fit.
bool parseBound(CString const& piece, double step, int& bound, bool& unbounded) {
    // The bound is stored divided by the step: "0.5" gives 50 with a step of 0.01 and 2 with a
    // step of 0.25.
    const CString text = piece.trim();
    if (text == "*") {
        unbounded = true;
        bound = 0;
        return true;
    }
    bool ok = false;
    const double v = text.getDouble(0.0, &ok);
    if (!ok) return false;
    const double steps = std::round(v / step);
    // Negated so that NaN is refused too: with a step of 0, a bound becomes NaN or infinite, and
    // casting either to int is undefined.
    if (!(steps >= double(INT_MIN) && steps <= double(INT_MAX))) return false;
    unbounded = false;
    bound = int(steps);
    return true;
}

} // namespace

// ---- link ---------------------------------------------------------------------

CObject* CAudioProcessLinkDef::create() {
    return new CAudioProcessLinkDef;
}

long CAudioProcessLinkDef::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "Audio/CAudioProcessLinkDef", getFullName());
    CString const& src = getStringAttribute(names::AttrSrc);
    CString const& dst = getStringAttribute(names::AttrDst);
    if (src.isEmpty())
        return ZEK_ERROR(0, "Audio/CAudioProcessLinkDef", getFullName(),
                         "@zekstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
    if (dst.isEmpty())
        return ZEK_ERROR(0, "Audio/CAudioProcessLinkDef", getFullName(),
                         "@zekstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");
    splitEndpoint(src, srcName, srcPort);
    if (srcPort < 0)
        return ZEK_ERROR(0, "Audio/CAudioProcessLinkDef", getFullName(),
                         "@zekstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute "
                         "value '%1' specified.",
                         src);
    // A text such as "/1" has a valid port but no name, so it passes the port test and is stopped
    // here.
    if (srcName.isEmpty())
        return ZEK_ERROR(0, "Audio/CAudioProcessLinkDef", getFullName(),
                         "@zekstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' "
                         "attribute value '%1' specified.",
                         src);
    splitEndpoint(dst, dstName, dstPort);
    if (dstPort < 0)
        return ZEK_ERROR(0, "Audio/CAudioProcessLinkDef", getFullName(),
                         "@zekstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute "
                         "value '%1' specified.",
                         dst);
    if (dstName.isEmpty())
        return ZEK_ERROR(0, "Audio/CAudioProcessLinkDef", getFullName(),
                         "@zekstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' "
                         "attribute value '%1' specified.",
                         dst);
    CString const& stateText = getStringAttribute(names::AttrStateId);
    // A missing or unconvertible text leaves -1, the link that is active in every state; numbers
    // below -1 are refused.
    stateId = stateText.getInt(-1);
    if (stateId < -1)
        return ZEK_ERROR(
            0, "Audio/CAudioProcessLinkDef", getFullName(),
            "@zekstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' specified.",
            stateText);
    bypassStateIds.clear();
    CStringList pieces;
    getStringAttribute(names::AttrBypassStateId).split(pieces, ' ', true, true);
    for (CString const& piece : pieces) {
        bool ok = false;
        const int id = piece.getInt(-1, &ok);
        // Other entries are dropped without an error: "1 x -2 3" leaves the ids 1 and 3.
        if (ok && id >= 0) bypassStateIds.add(id);
    }
    return 0;
}

// ---- link state ---------------------------------------------------------------

long CAudioProcessLinkStateDef::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "Audio/CAudioProcessLinkDef", getFullName());
    // The state ids are accepted and have no effect: the rounded value selects the group.
    CStringList pieces;
    getStringAttribute(names::AttrStateIds).split(pieces, ',', true, true);
    // Keeps the address of the attribute's string, not a copy, so that string must outlive the use
    // of paramName.
    paramName = &getStringAttribute(names::AttrParam);
    if (paramName->isEmpty())
        return ZEK_ERROR(0, "Audio/CAudioProcessLinkDef", getFullName(),
                         "@zekstr_CAudioProcessLinkStateDef_init Invalid parameter name specified.");
    return 0;
}

// ---- bypass state -------------------------------------------------------------

bool CAudioProcessBypassStateDef::CRange::parseRangeStr(CString const& text) {
    const int n = text.getLength();
    if (n < 5) return false;
    // Parsing fills a local range that is assigned at the end, so a text that fails halfway leaves
    // this object as it was.
    CRange r;
    const int open = text[0], close = text[n - 1];
    if (open == '[')
        r.lowInclusive = true;
    else if (open != '(')
        return false;
    if (close == ']')
        r.highInclusive = true;
    else if (close != ')')
        return false;
    CStringList pieces;
    text.substr(1, n - 2).split(pieces, ';', true, true);
    if (pieces.count == 3) {
        bool ok = false;
        // The step stands last in the text but is read first, because parseBound divides both
        // bounds by it. With two pieces the default 0.01 stays: "[0.5;1)" runs from step 50 up to,
        // but without, step 100.
        r.step = pieces[2].trim().getDouble(0.0, &ok);
        if (!ok) return false;
    } else if (pieces.count != 2) {
        return false;
    }
    if (!parseBound(pieces[0], r.step, r.lowBound, r.lowUnbounded)) return false;
    if (!parseBound(pieces[1], r.step, r.highBound, r.highUnbounded)) return false;
    if (!r.lowUnbounded && !r.highUnbounded && r.highBound < r.lowBound) return false;
    r.isSet = true;
    *this = r;
    return true;
}

bool CAudioProcessBypassStateDef::CRange::test(double v) const {
    // Rounds the value as the bounds were rounded, so an exclusive bound shuts out a whole step.
    // "(0;10;2)" has bounds 0 and 5 and takes steps 1 to 4: the value 1 passes (0.5 rounds to 1),
    // while 0.9 and 9 fail (steps 0 and 5).
    const double n = std::round(v / step);
    const bool lowOk = lowUnbounded || (lowInclusive ? n >= lowBound : n > lowBound);
    const bool highOk = highUnbounded || (highInclusive ? n <= highBound : n < highBound);
    return lowOk && highOk;
}

CObject* CAudioProcessBypassStateDef::create() {
    return new CAudioProcessBypassStateDef;
}

long CAudioProcessBypassStateDef::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "Audio/CAudioProcessLinkDef", getFullName());
    id = getIntAttribute(names::AttrId);
    paramName = &getStringAttribute(names::AttrParam);
    if (paramName->isEmpty())
        return ZEK_ERROR(
            0, "Audio/CAudioProcessLinkDef", getFullName(),
            "@zekstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.");
    // A range replaces the single value: when its text is present, 'value' is not read, and
    // isEnabled later chooses its test by range.isSet.
    CString const& rangeText = getStringAttribute(names::AttrRange);
    if (rangeText.isEmpty())
        value = getDoubleAttribute(names::AttrValue);
    else if (!range.parseRangeStr(rangeText))
        return ZEK_ERROR(0, "Audio/CAudioProcessLinkDef", getFullName(),
                         "@zekstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute "
                         "value '%1' specified.",
                         rangeText);
    // Parsed whether or not a second parameter is named, so a bad 'and-range' fails the init even
    // for a condition on one parameter.
    CString const& andRangeText = getStringAttribute(names::AttrAndRange);
    if (andRangeText.isEmpty())
        andValue = getDoubleAttribute(names::AttrAndValue);
    else if (!andRange.parseRangeStr(andRangeText))
        return ZEK_ERROR(0, "Audio/CAudioProcessLinkDef", getFullName(),
                         "@zekstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' "
                         "attribute value '%1' specified.",
                         andRangeText);
    andParamName = &getStringAttribute(names::AttrAndParam);
    isInverted = getBoolAttribute(names::AttrIsInverted);
    return 0;
}

// ---- runtime states -----------------------------------------------------------

namespace {

// The value a bypass state compares: group and element fall back to 0 for a
// single-group or single-element parameter and for one without values.
double readStateValue(CAudioParamStorage const* storage, int group, int element) {
    // A missing storage reads as 0.0 and is compared like a real value, so a plain condition on
    // the value 0 holds without storage.
    if (!storage) return 0.0;
    const bool defined = storage->isDefined();
    CAudioParamStorageInfo const& layout = storage->getInfo();
    if (!defined || layout.isSingleGroup) group = 0;
    if (!defined || layout.isSingleElement) element = 0;
    return storage->getElementValue(group, element, 0.0);
}

} // namespace

bool CAudioProcessLinkState::isUpdated() {
    // NoState remains for a missing or undefined parameter; a defined one falls back from the
    // group's first value to the default, then to 0.
    double v = double(NoState);
    if (storage && storage->isDefined()) {
        const int group = storage->getInfo().isSingleGroup ? 0 : groupIndex;
        if (storage->getElementCount(group) > 0)
            v = storage->getGroupValues(group)[0];
        else if (storage->getDefCount() > 0)
            v = storage->getDefValues()[0];
        else
            v = 0.0;
    }
    const double rounded = std::round(v);
    // NaN and values outside the int range become NoState, since casting them would be undefined.
    const int state = rounded >= double(INT_MIN) && rounded <= double(INT_MAX) ? int(rounded) : NoState;
    // Compares rounded values: a move from 1.6 to 2.4 is no change (both are 2), while 2.4 to 2.6
    // is one (2 to 3).
    if (state == currentState) return false;
    currentState = state;
    return true;
}

bool CAudioProcessBypassState::isEnabled(int elementIndex) const {
    if (!def) return false;
    const double v = readStateValue(storage, groupIndex, elementIndex);
    constexpr double tol = CAudioProcessBypassStateDef::Tolerance;
    bool holds;
    if (def->andParamName->isEmpty()) {
        // Without a range, a value within 0.1 of the target matches: for a target of 2, 2.05 holds
        // and 2.2 does not.
        holds = def->range.isSet ? def->isInRange(v) : std::fabs(v - def->value) <= tol;
    } else {
        const double w = readStateValue(andStorage, groupIndex, elementIndex);
        // The range test needs both ranges to be set; otherwise both values go through the
        // tolerance test. Either way both halves must hold.
        if (def->range.isSet && def->andRange.isSet)
            holds = def->isInRange2(v, w);
        else
            holds = std::fabs(v - def->value) <= tol && std::fabs(w - def->andValue) <= tol;
    }
    // Inverts the combined result, so an inverted condition on two parameters holds as soon as one
    // half fails.
    return def->isInverted ? !holds : holds;
}

} // namespace zek
