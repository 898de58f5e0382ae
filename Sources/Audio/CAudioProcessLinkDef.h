#pragma once
// Links, link states and bypass states of a container definition, and the runtime
// records a container binds to their parameters.
#include "CArray.h"
#include "CObject.h"
#include "CString.h"

namespace zek {

class CAudioParamStorage;

// "audio:process-link": an edge from a member's output port (or "*", the container's
// input) to a member's input port (or "*", the container's output), active in one
// link state (-1: always) unless one of its bypass states holds. Shared tree, read-only
// after init.
class CAudioProcessLinkDef : public CObject {
public:
    static CObject* create();
    long init() override;

    int stateId = -1;
    CArray<int> bypassStateIds;
    CString srcName;
    int srcPort = 0;
    CString dstName;
    int dstPort = 0;
};

// A parameter whose rounded value selects the active group of links. No tag is
// registered for it in this product.
class CAudioProcessLinkStateDef : public CObject {
public:
    long init() override;

    CArray<int> stateIds; // accepted, never filled
    CString const* paramName = &CString::EmptyString;
};

// "audio:process-bypass-state": a numbered condition on one or two parameters.
class CAudioProcessBypassStateDef : public CObject {
public:
    // A range of values in whole steps: "[lo;hi]", "(lo;hi;step)", "*" unbounded.
    struct CRange {
        // Parses a range text; false (range left unset) for an invalid text,
        // including a step of zero or less.
        bool parseRangeStr(CString const& text);
        bool test(double v) const;

        bool isSet = false;
        int lowBound = 0;
        bool lowUnbounded = false;
        bool lowInclusive = false;
        int highBound = 0;
        bool highUnbounded = false;
        bool highInclusive = false;
        double step = 0.01;
    };

    static constexpr double Tolerance = 0.1;

    static CObject* create();
    long init() override;

    bool isInRange(double v) const { return range.test(v); }
    bool isInRange2(double v, double w) const { return range.test(v) && andRange.test(w); }

    int id = 0;
    CString const* paramName = &CString::EmptyString;
    double value = 0.0;
    CRange range;
    CString const* andParamName = &CString::EmptyString;
    double andValue = 0.0;
    CRange andRange;
    bool isInverted = false;
};

// A container's runtime link state. Owned by the container; evaluated on the thread
// that runs it.
struct CAudioProcessLinkState : public CCheckedObject {
    static constexpr int NoState = -99999;

    // Re-reads the parameter; true when the rounded value changed the current state.
    bool isUpdated();

    int groupIndex = 0;
    int currentState = NoState;
    CAudioProcessLinkStateDef const* def = nullptr;
    CAudioParamStorage const* storage = nullptr;
    int changeMask = 0;
};

// A container's runtime bypass state; keeps no memory of its last answer.
struct CAudioProcessBypassState : public CCheckedObject {
    // Whether the condition holds for that element index.
    bool isEnabled(int elementIndex) const;

    int groupIndex = 0;
    CAudioProcessBypassStateDef const* def = nullptr;
    CAudioParamStorage const* storage = nullptr;
    int changeMask = 0;
    CAudioParamStorage const* andStorage = nullptr;
    int andChangeMask = 0;
};

} // namespace zek
