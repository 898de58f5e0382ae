#pragma once
#include "CArray.h"
#include "CMap.h"
#include "CObject.h"
#include "CTarget.h"
#include "CUIParamUpdateHandler.h"

namespace zek {

// Sets attributes of other objects, or replaces them by objects of another
// template, by the values of plug-in parameters ("ui:state-switch"). Its states
// are "ui:state-data" children: an "if" condition, the attributes named by
// "state-attrs" for the objects in "state-target" and an optional "state-tag";
// the states without "if" make the default state. On every change of a
// parameter it applies every state whose condition holds, in declaration order,
// else the default state.
//
// Condition language: groups separated by '|' (any may hold); in a group,
// conditions separated by '&' (all must hold); a condition is
// "name[index]!=!v1 v2 ..." (index and either '!' optional) or, for the default
// bridge, the values alone. Names are the full names of parameter bridges; the
// switch makes one handle per bridge ("ui-param-dynamic").
//
// Owns its states; the handles and state-data objects are its children; targets
// are late-bound. UI thread only.
class CStateSwitch : public CObject, public CUIParamUpdateHandler {
public:
    struct CCondition {
        CString name;
        int index = 0;
        bool negated = false;
        CArray<int, 32> values;
    };
    using CGroups = CStructArray<CStructArray<CCondition, 32>, 32>;
    struct CState {
        CGroups groups;
        // "state-target" text -> attribute name -> value.
        CMap<CString, CMap<CString, CAttribute>> attributeSets;
        CString tag;
    };

    static CObject* create();

    long initChilds() override;
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam*) override {}
    void deactivateParam(CUIParam*) override {}
    long updateParamState(CUIParam* param, int first, int count) override;

    long registerState(CObject* object);
    long buildExpression(CString const& text, CGroups& groups);
    long createUIParam(CString const& name);
    bool evaluateExpression(CGroups const& groups);
    long updateFromUIParam(bool force);
    long setState(CState const& state);
    long replaceObject(CString const& tag);

    CStructArray<CState, 32> const& getStates() const { return states; }
    CState const& getDefaultState() const { return defaultState; }
    CMap<CString, cptr<CUIParam*>> const& getParams() const { return params; }

private:
    CString defaultBridge;
    CState defaultState;
    CString currentTag;
    CStructArray<CState, 32> states;
    CStructArray<CTarget<CObject*>, 32> targets;
    CMap<CString, cptr<CUIParam*>> params;
};

} // namespace zek
