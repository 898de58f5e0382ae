#pragma once
#include "CViewBaseState.h"

namespace zek {

// The input layer of the views. The window renderer turns mouse, key and focus
// input into named events of the view concerned; the defaults here run the
// commands the view declares for a mouse event, and entering and leaving the
// view set and unset its "hover" state. Controls override what they need. Five
// flags tell the renderer how to route input to the view.
//
// Thread: the UI thread only.
class CViewBaseCtlEvents : public CViewBaseState {
public:
    // The placement attributes, the state events, "is-click-through" and the
    // control events.
    static void registerHandlers(CObjectHandlers& handlers);

    CViewBaseCtlEvents() = default;

    // The state and placement layers' init, then the five flags.
    long init() override;

    virtual long attrIsClickThrough(CAttribute& value);
    virtual long onBlur();
    virtual long onFocus(CAttributeMap& params);
    virtual long onKeyPress(CAttributeMap& params);
    virtual long onKeyRelease(CAttributeMap& params);
    virtual long onMouseCancel();
    virtual long onMouseCancelR();
    virtual long onMouseEnter();
    virtual long onMouseEnterTop();
    virtual long onMouseExit();
    virtual long onMouseExitTop();
    virtual long onMouseTopExit();
    virtual long onMouseMove(CAttributeMap& params);
    virtual long onMousePress(CAttributeMap& params);
    virtual long onMousePressR(CAttributeMap& params);
    virtual long onMouseRelease(CAttributeMap& params);
    virtual long onMouseReleaseR(CAttributeMap& params);
    virtual long onMouseWheel(CAttributeMap& params);
    virtual long onMouseXButtonPress(CAttributeMap& params);
    virtual long onMouseXButtonRelease(CAttributeMap& params);

    // Takes the keyboard focus away in the view's window ("focus-lost" on the
    // window object); nothing when the window is not found.
    long resetFocus();

    bool getIsClickThrough() const { return isClickThrough; }
    bool getIsFocusable() const { return isFocusable; }
    bool getIsIntercepting() const { return isIntercepting; }
    bool getIsInterceptingAllowChilds() const { return isInterceptingAllowChilds; }
    bool getIsInterceptingHoverOther() const { return isInterceptingHoverOther; }

protected:
    static long _attrIsClickThrough(CObject* object, CAttribute& value);
    static long _onBlur(CObject* object);
    static long _onFocus(CObject* object, CAttributeMap& params);
    static long _onKeyPress(CObject* object, CAttributeMap& params);
    static long _onKeyRelease(CObject* object, CAttributeMap& params);
    static long _onMouseCancel(CObject* object);
    static long _onMouseCancelR(CObject* object);
    static long _onMouseEnter(CObject* object);
    static long _onMouseEnterTop(CObject* object);
    static long _onMouseExit(CObject* object);
    static long _onMouseExitTop(CObject* object);
    static long _onMouseTopExit(CObject* object);
    static long _onMouseMove(CObject* object, CAttributeMap& params);
    static long _onMousePress(CObject* object, CAttributeMap& params);
    static long _onMousePressR(CObject* object, CAttributeMap& params);
    static long _onMouseRelease(CObject* object, CAttributeMap& params);
    static long _onMouseReleaseR(CObject* object, CAttributeMap& params);
    static long _onMouseWheel(CObject* object, CAttributeMap& params);
    static long _onMouseXButtonPress(CObject* object, CAttributeMap& params);
    static long _onMouseXButtonRelease(CObject* object, CAttributeMap& params);

    // A view not yet initialised counts as click-through.
    bool isClickThrough = true;
    bool isFocusable = false;
    bool isIntercepting = false;
    bool isInterceptingAllowChilds = false;
    bool isInterceptingHoverOther = false;

    // Runs the view commands of a control event.
    long runMouseCommands(char const* event, CAttributeMap const* params);
};

} // namespace zek
