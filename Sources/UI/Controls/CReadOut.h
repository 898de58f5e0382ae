#pragma once
#include "CTextView.h"
#include "CUIParamUpdateHandler.h"

namespace zek {

class CUIParam;
class CUIParamController;

// The parameter read-out ("ui:readout"): shows element "element" of a UI parameter
// as its title and lets the user change it by typing (through its edit box), and,
// with "needs-ui-param-controller", by dragging on it and turning the wheel over
// it. The parameter is its child "ui-param" (from "ui-param-tag", on "bridge" or
// "shared-attribute"), the gesture controller its child "ui-param-controller". A
// typed value reaches the parameter as one gesture, so as one undo step. Without
// a parameter it is a plain line of text that trims what is typed into it, as in
// every edit box.
//
// Ownership: both children belong to the object tree; the read-out keeps plain
// pointers to them. Thread: the UI thread.
class CReadOut : public CTextView, public CUIParamUpdateHandler {
public:
    // Both bases allocate from the pool: one form serves.
    using CTextView::operator new;
    using CTextView::operator delete;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    ~CReadOut() override;

    long init() override;
    long initChilds() override;
    long onMouseMove(CAttributeMap& args) override;
    long onMousePress(CAttributeMap& args) override;
    long onMouseRelease(CAttributeMap& args) override;
    // A press whose release came elsewhere (over the edit box that a double click
    // opened, with its keyboard open no release follows) ends the drag as a release.
    long onMouseCancel() override;
    long onMouseWheel(CAttributeMap& args) override;
    // Commits the typed text to the parameter, then sends "text-changed".
    long handleTextChange() override;

    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    // Every notice re-forms the whole text of the shown element.
    long updateParamState(CUIParam* param, int first, int count) override;
    virtual long attrElement(CAttribute& value);

    long handleElement(int newElement);
    // Disabled without an element or while the parameter is inactive.
    long checkActivity();

    int getElement() const { return element; }
    CUIParam* getUIParam() const { return uiParam; }
    CUIParamController* getController() const { return controller; }

private:
    static long _attrElement(CObject* object, CAttribute& value);
    // The parameter's text of the element, trimmed; "default-value" when empty.
    CString currentText();
    long createController(CUIParam* param);

    CString valueText;
    int element = -1;
    bool hasSharedAttribute = false;
    CUIParam* uiParam = nullptr;              // the child "ui-param"
    CUIParamController* controller = nullptr; // the child "ui-param-controller"
};

} // namespace zek
