#pragma once
#include "CArray.h"
#include "CPtr.h"
#include "CTarget.h"
#include "CValueList.h"
#include "CView.h"

namespace zek {

// The base of the button-row selectors: a view that fills itself with one button per
// title of the value list named by "button-title-list" (else "button-count" buttons
// titled "?"), made from the run-time template "button-tag" as "button<i>", keeps at
// most one of them active and turns each button's mouse events into its own events
// ("button-released", "button-pressed-r" ...) carrying the argument "index". A title
// may end in a key after "separator-char": the button shows what comes before it and
// keeps the whole title as "real-title". The row is rebuilt when the list announces
// "values-changed" (and on "rebuild-buttons"). No tag of its own: the frame-rate and
// group selectors derive from it.
//
// Ownership: owned by its parent; the buttons are its children, owned by the tree
// (the row only points to them); old buttons leave through the tree's bridged
// release. UI thread only.
class CSelector : public CView {
public:
    using CView::operator new;
    using CView::operator delete;

    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;

    // Makes the base form select the active button again: nothing changes.
    virtual long refreshActiveButton();
    // Makes button index active and every other inactive; an index outside the row
    // leaves none active (-1). notify is true only for the user's choice.
    virtual long setActiveButton(int index, bool notify);
    virtual long attrActiveButton(CAttribute& value);
    virtual long onButtonEnter(CAttributeMap& args);
    virtual long onButtonExit(CAttributeMap& args);
    virtual long onButtonCancelledR(CAttributeMap& args);
    virtual long onButtonPressedR(CAttributeMap& args);
    virtual long onButtonReleased(CAttributeMap& args);
    virtual long onButtonReleasedR(CAttributeMap& args);
    virtual long onButtonXButton(CAttributeMap& args);
    virtual long onRebuildButtons();
    // After a rebuild: a button at the old active position whose key differs from
    // the old one's (or no button there at all) makes button 0 active.
    virtual long rebuildButtonsFinal(CString const& previousRealTitle);

    long rebuildButtons();

    int getActiveButton() const { return activeIndex_; }
    int getButtonCount() const { return buttons_.getCount(); }
    CObject* getButton(int index) const { return buttons_[index]; }
    CString const& getSeparator() const { return separator_; }

    // The button index of an event: "index" as an integer, -1 when missing or no number.
    static int eventIndex(CAttributeMap& args);

protected:
    static long _attrActiveButton(CObject* object, CAttribute& value);
    static long _onButtonEnter(CObject* object, CAttributeMap& args);
    static long _onButtonExit(CObject* object, CAttributeMap& args);
    static long _onButtonCancelledR(CObject* object, CAttributeMap& args);
    static long _onButtonPressedR(CObject* object, CAttributeMap& args);
    static long _onButtonReleased(CObject* object, CAttributeMap& args);
    static long _onButtonReleasedR(CObject* object, CAttributeMap& args);
    static long _onButtonXButton(CObject* object, CAttributeMap& args);
    static long _onRebuildButtons(CObject* object);

private:
    long createButton(int index, CStringList const& titles, CAttributeMap& attrs);

    // -2 before the first selection and while a rebuild falls back; -1: none active.
    int activeIndex_ = -2;
    CInitArray<cptr<CObject*>, 32> buttons_;
    CTarget<CValueList*> titleList_;
    CString separator_;
};

} // namespace zek
