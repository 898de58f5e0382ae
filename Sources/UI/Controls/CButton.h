#pragma once
#include "CArray.h"
#include "CDynList.h"
#include "CFrame.h"
#include "CSharedAttribute.h"
#include "CTarget.h"
#include "CUIParamUpdateHandler.h"

namespace zek {

// The editor's button ("ui:button-base"): push buttons, parameter and shared-attribute
// switches, check boxes, drop-down value lists and picture buttons. What a click does is
// declared: the button runs its view commands for each mouse event and keeps the view
// states "hover", "pushed", "active" and "temp-pushed" in step. It binds "is-active" to
// the child UI parameter "ui-param-activity" (written as one gesture, followed without
// writing back), steps "selected-item" through "item-list" on the wheel and the extra
// mouse buttons, and publishes "is-value-undefined", "is-item-list-empty" and
// "is-shadow-hidden". Without "is-picture" it draws as its frame.
//
// Ownership: owned by its parent; lists, shared attributes and parameters are found
// by path. Thread: handlers on the UI thread; draw on any render thread, reading only
// what prepareDraw and the layout left.
class CButton : public CFrame, public CUIParamUpdateHandler {
public:
    using CView::operator new;
    using CView::operator delete;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long attrIsDisabled(CAttribute& value) override;
    long onMouseCancel() override;
    long onMouseCancelR() override;
    long onMouseEnterTop() override;
    long onMouseExitTop() override;
    long onMousePress(CAttributeMap& params) override;
    long onMousePressR(CAttributeMap& params) override;
    long onMouseRelease(CAttributeMap& params) override;
    long onMouseReleaseR(CAttributeMap& params) override;
    long onMouseWheel(CAttributeMap& params) override;
    long onMouseXButtonRelease(CAttributeMap& params) override;
    long onPopupClosed() override;
    long onPopupToggle(CAttributeMap& params) override;
    long handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) override;
    bool prepareDraw() override;
    void draw(CSector const& sector) const override;

    virtual long attrImageSetIndex(CAttribute& value);
    virtual long attrIsItemListEmpty(CAttribute& value);
    virtual long attrIsActive(CAttribute& value);
    virtual long attrIsTempPushed(CAttribute& value);
    virtual long attrSelectedItem(CAttribute& value);
    virtual long attrTitle(CAttribute& value);
    virtual long attrUIStyleShadowHidden(CAttribute& value);
    virtual long onItemListUpdated();
    virtual long onPopupToggleCheckPress(CAttributeMap& params);
    virtual long onPopupToggleCheckRelease();
    virtual long onSharedAttrToggle();
    long handleUIParam(CUIParamChangeData const& change) override;
    long updateCompactSize() override;
    // Steps "selected-item" by step through the item list, skipping disabled items and
    // separators, and sends the choice as "popup-result".
    virtual long selectNextItem(int step, bool combineChanges);
    // Called with 1 when the button is shown pushed and 0 when it is not; nothing here.
    virtual long updatePushedState(int pushed);

    long setActiveState(bool active, bool changeParam);
    long handleIsDisabled(bool disabled);
    long updateDisabledState();
    long updateShadow(int pushed);

    bool getIsActive() const { return isActive_; }
    bool getIsPushed() const { return isPushed_; }

protected:
    static long _attrImageSetIndex(CObject* object, CAttribute& value);
    static long _attrIsItemListEmpty(CObject* object, CAttribute& value);
    static long _attrIsActive(CObject* object, CAttribute& value);
    static long _attrIsTempPushed(CObject* object, CAttribute& value);
    static long _attrSelectedItem(CObject* object, CAttribute& value);
    static long _attrTitle(CObject* object, CAttribute& value);
    static long _attrUIStyleShadowHidden(CObject* object, CAttribute& value);
    static long _onItemListUpdated(CObject* object);
    static long _onPopupToggleCheckPress(CObject* object, CAttributeMap& params);
    static long _onPopupToggleCheckRelease(CObject* object);
    static long _onSharedAttrToggle(CObject* object);

    // Runs the commands of a mouse event and the pushed bookkeeping around them.
    long press(char const* event);
    long release(char const* event);
    // Sets or unsets the states and runs the pushed hooks.
    long runPushedHooks(int pushed);
    // The item list's item count, or -1 when the list does not resolve.
    int itemCount();
    long runPopupResult(int index, int combineChanges);

    CTarget<CObject*> globalSettings_;
    int pictureAlignmentH_ = -1;
    int pictureAlignmentV_ = -1;
    PreparedColors pictureColors_;
    int imageIndex_ = 0;
    bool isActive_ = false;
    bool isInverse_ = false;
    bool isCheckbox_ = false;
    bool isWheelDisabled_ = false;
    bool isPicture_ = false;
    bool isPushed_ = false;
    bool isRightClickAllowed_ = false;
    bool isTempPushed_ = false;
    bool isXButtonAllowed_ = false;
    CTarget<CDynListObject*> itemList_;
    CPointInt picturePosition_;
    CTarget<CSharedAttribute*> sharedAttribute_;
    int activityParam_ = -1;
};

} // namespace zek
