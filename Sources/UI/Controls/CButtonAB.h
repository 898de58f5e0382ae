#pragma once
#include "CButton.h"
#include "CPluginControl.h"
#include "CPtr.h"

namespace zek {

// The A/B comparison switch ("ui:button-ab"): each click swaps the current state, asks
// the plug-in control ("ui.plugin-control") to exchange the settings by its "on-ab",
// and writes the new state to the child UI parameter "ui-param-ab-state" (0 A, 1 B).
// It shows the state by the view state "b-state" on itself and on the button named by
// "copy-button-path", and by the child labels ".labels.a" and ".labels.b" (the current
// one bold in "Selection"). A change of the parameter from elsewhere only updates the
// display.
//
// Ownership: the labels, the copy button and the plug-in control belong to the tree.
// Thread: UI thread only.
class CButtonAB : public CButton {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    long onMouseRelease(CAttributeMap& params) override;
    long handleUIParam(CUIParamChangeData const& change) override;
    long updatePushedState(int pushed) override;
    virtual long onCopyButtonReady();

    // Makes a (true) or B current; fromUser also swaps the plug-in's state and writes
    // the parameter, only once the plug-in control has done its part.
    long setABState(bool a, bool fromUser);

    bool getIsACurrent() const { return isACurrent_; }

protected:
    static long _onCopyButtonReady(CObject* object);

private:
    CTarget<CButton*> copyButton_;
    bool isACurrent_ = true;
    cptr<CView*> labels_;
    cptr<CView*> labelA_;
    cptr<CView*> labelB_;
    cptr<CPluginControl*> pluginControl_;
    int abParam_ = -1;
};

} // namespace zek
