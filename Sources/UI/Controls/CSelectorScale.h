#pragma once
#include "CButton.h"
#include "CSharedAttribute.h"
#include "CTarget.h"
#include "CView.h"

namespace zek {

// The interface-scale drop-down ("ui:selector-scale"): a view around its drop-down
// button ("dropdown-button-path") that titles the button with "scale" (a live
// reference to the stored scale) as a percentage, and stores the scale of the entry
// chosen from the button's list ("select-scale" with "text" = "125%;1.25") in the
// shared attribute named by "shared-attribute", as text with four decimals. Only a
// finite scale above 0 is stored. The editor reads the stored scale when it is next
// opened; nothing is resized here.
//
// Ownership: owned by its parent; the button and the shared attribute are found by
// path. UI thread only.
class CSelectorScale : public CView {
public:
    using CView::operator new;
    using CView::operator delete;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;
    virtual long attrScale(CAttribute& value);
    virtual long onSelectScale(CAttributeMap& args);

    // Titles the button "<percent>%"; nothing without a button.
    long handleScale(double scale);

protected:
    static long _attrScale(CObject* object, CAttribute& value);
    static long _onSelectScale(CObject* object, CAttributeMap& args);

private:
    CTarget<CButton*> dropdownButton_;
    CTarget<CSharedAttribute*> sharedAttribute_;
};

} // namespace zek
