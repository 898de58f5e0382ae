#pragma once
#include "CArray.h"
#include "CMap.h"
#include "CPtr.h"
#include "CViewBasePlacement.h"

namespace zek {

// The state layer of the views: named states, set and unset by code and by view
// commands. After every change the view recomputes its attributes from its own
// recorded defaults overlaid with the attribute sets of its active, declared
// states ("ui:view-state", CViewState) in name order. "opacity", "width" and
// "height" then ease to their new values over the state's "duration";
// "color-state" and "image-set-range" cross-fade (the morph) over its
// "morph-duration"; everything else is set at once. Running transitions advance
// on the window's "render" event (handled as "timer"); when none is left running
// the view runs its commands for "state-ready". The same layer keeps the view's
// commands ("ui:view-command", CViewCommand) and runs them (CViewBaseCommands.cpp).
//
// Ownership: the view owns its state data, created when first needed; the
// state and command objects are the view's children and are only pointed to.
// Thread: the UI thread only; no locks.
class CViewBaseState : public CViewBasePlacement {
public:
    // What the drawing shows: the active state names joined by blanks in name
    // order, and the colour state and image-set range they lead to. Two morph
    // states are the same state when their names are.
    struct CMorphState {
        CString stateNames;
        CString colorState;
        CString imageSetRange;

        bool isSameState(CMorphState const& other) const { return stateNames == other.stateNames; }
    };

    // The cross-fade from the shown state to the next: `to` fades in with weight
    // `progress`; `next` is the latest request, taken up when the fade completes.
    struct CMorphTransition {
        CMorphState from;
        double progress = 0.0;
        CMorphState to;
        CMorphState next;
        double duration = 0.0;
        double startTime = 0.0;
        double endTime = 0.0;
    };

    // The eased change of one numeric attribute.
    struct CSimpleTransition {
        CString attrName;
        double value = 0.0;
        bool isDone = true;
        bool isPercent = false;
        bool isTargetPercent = false;
        double fromValue = 0.0;
        double toValue = 0.0;
        double startTime = 0.0;
        double endTime = 0.0;
    };

    struct CSimpleTransitions {
        CSimpleTransition opacity;
        CSimpleTransition width;
        CSimpleTransition height;
    };

    class CStateData : public CCheckedObject {
    public:
        // Event name -> its commands in registration order (not owned).
        CMap<CString, CArray<CObject*, 32>> commands;
        // The active state names; a name is active when it is a key.
        CMap<CString, bool> activeStates;
        // The view's own "color-state" and "image-set-range", taken at init.
        CMorphState baseState;
        // For every attribute a declared state changes: the view's own value,
        // recorded when the state was declared.
        CAttributeMap defaultAttrs;
        bool isMorphRunning = false;
        bool isSimpleRunning = false;
        CMorphTransition morph;
        CSimpleTransitions simple;
        // Declared state name -> its declaration (not owned).
        CMap<CString, CObject const*> viewStates;
    };

    CViewBaseState() = default;
    ~CViewBaseState() override;

    using CObject::setState;
    // Add or remove blank-separated names, then re-apply (even when nothing
    // changed). Without state data, or for empty names, nothing happens. Public:
    // a container marks the state of the controls it made.
    long setState(CString const& names, bool isImmediate);
    long unsetState(CString const& names, bool isImmediate);

    // Creates the state data for a view with a "color-state", an
    // "image-set-range" or "has-view-states" true.
    long init() override;
    // Applies the states set so far, now that the declarations are registered.
    long initChilds() override;

    // The UI clock in seconds; this layer has none and answers 0.
    virtual double getTime();
    // Handlers of "set-state", "timer" and "unset-state".
    virtual long onSetState(CAttributeMap& params);
    virtual long onTimer();
    virtual long onUnsetState(CAttributeMap& params);

    // The whole text is one name: unset when active, else set.
    long toggleState(CString const& name, bool isImmediate);

    // --- Commands (CViewBaseCommands.cpp) ---
    // Runs the commands declared for the event; params may be null.
    long runCommand(CString const& event, CAttributeMap const* params);
    void addViewCommand(CString const& event, CObject* command);
    void removeViewCommand(CString const& event, CObject* command);

    // --- Declared states ---
    long addViewState(CString const& name, CObject* stateObject);
    void removeViewState(CString const& name);
    // The declaration's "duration", "morph-duration" (doubles) and the values of
    // the attributes its "state-attrs" names.
    long getViewStateAttrs(CObject const* stateObject, CAttributeMap& out) const;

    // --- Transitions ---
    // Recomputes the attributes from the defaults and the active states and
    // starts the transitions; nothing before the children are initialised.
    long parseState(bool isImmediate);
    long startSimpleTransition(CSimpleTransition& t, CString const& attrName, CString const& target,
                               double duration);
    long advanceSimpleTransition(CSimpleTransition& t, bool& isRunning);
    long advanceSimpleTransitions();
    long startMorphTransition(CMorphState const& target, double duration);
    void advanceMorphTransition();
    // Cosine ease from `from` to `to` over start..end at the current time.
    double calcTransition(double from, double to, double start, double end);

    CStateData* getStateData() const { return stateData.get(); }
    bool isStateActive(CString const& name) const;

protected:
    static long _onSetState(CObject* object, CAttributeMap& params);
    static long _onTimer(CObject* object);
    static long _onUnsetState(CObject* object, CAttributeMap& params);

    CStateData& createStateData();

    CPtrKeeper<CStateData*> stateData;

private:
    long changeStates(CString const& names, bool isSet, bool isImmediate);
    // Listens to the window's "render" as "timer"; stops listening.
    void listenToFrames();
    void unlistenFromFrames();
    CString const& getWindowName() const;
    bool isTransitionRunning() const;
};

} // namespace zek
