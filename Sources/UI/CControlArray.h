#pragma once
#include "CArray.h"
#include "CAudioInterfaceClient.h"
#include "CDynList.h"
#include "CMap.h"
#include "CTarget.h"
#include "CUIParamGroupUndo.h"
#include "CUIParamUpdateHandler.h"
#include "CValueList.h"
#include "CView.h"

namespace zek {

// One child control per element of a parameter ("ui:control-array"), made from the
// run-time template named by "object-tag" and named "object<i>". The count follows
// the title list ("object-title-list"), else the child handle "ui-param-count",
// else "object-count". Each child is given "object-index", "object-index-incr",
// "object-title", "object-value" (the position of the element's value in the value
// list "object-value-list") and "object-value-title"; a value with no list item
// shows the placeholder title ("unknown-value-char") and puts the child's state
// view (its "object-state-path", else the child) in the state "error".
//
// The values come from the child handle "ui-param-values" (or, in "is-attr-mode",
// from the array's own "object-value"). A child's "popup-result" forwarded here
// writes minimum + the chosen item's value into the child's element as one undo
// step ("combine-changes": one gesture of the group undo).
//
// Ownership: owned by its parent; the children are the tree's, the handles its
// children; lists and the interface client are found by path. UI thread only;
// removed children are released through the tree's event bridge.
class CControlArray : public CView, public CUIParamUpdateHandler {
public:
    using CView::operator new;
    using CView::operator delete;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    long setIsDisabled(bool isDisabled) override;
    long attrIsDisabled(CAttribute& value) override;
    long updateCumulativeDisabledState() override;
    long onPopupResult(CAttributeMap& params) override;

    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int first, int count) override;

    virtual long attrElement(CAttribute& value);
    virtual long attrSelectedObject(CAttribute& value);
    virtual long onObjectTitleListUpdate();
    virtual long onObjectValueListUpdate();
    virtual long onSetObjectValueByString(CAttributeMap& params);
    virtual long onToggleDefaultValue(CAttributeMap& params);

    // Disabled when asked to, or when a present handle is inactive.
    long handleIsDisabled(bool disabled);
    void changeSelectedObject(int index) { selectedObject_ = index; }
    // Creates or removes children; the same count changes nothing.
    long changeObjectCount(int count);
    long findDynamicLists();
    // The position of element index's value in the value list; -1 when unlisted,
    // the raw value without a value list.
    int getParamValue(int index);
    long updateFromCurrentValues();
    // Object i's title as the cells' captions show it, plain: a name's escaped brackets
    // back as written.
    CString objectTitle(int i, CStringList const& titles);
    // A value list's item as the cells' buttons show it, plain: no disabled mark, no
    // value after the separator, a name's escaped brackets back as written.
    CString valueTitle(CString const& item);

    int getObjectCount() const { return objects_.getCount(); }
    CView* getObject(int index) const { return objects_[index]; }
    int getSelectedObject() const { return selectedObject_; }

protected:
    static long _attrElement(CObject* object, CAttribute& value);
    static long _attrSelectedObject(CObject* object, CAttribute& value);
    static long _onObjectTitleListUpdate(CObject* object);
    static long _onObjectValueListUpdate(CObject* object);
    static long _onSetObjectValueByString(CObject* object, CAttributeMap& params);
    static long _onToggleDefaultValue(CObject* object, CAttributeMap& params);

private:
    // The item records of the value list's sub-list 0, generated when missing; null
    // without them.
    CDynList::ItemMap* valueItems();
    // The value of item position of sub-list 0; -1 when there is none.
    int itemValue(int position);
    // Minimum of element 0, rounded.
    int minimum();
    CView* stateView(CView* child) const;

    int element_ = 0;
    CTarget<CAudioInterfaceClient*> interfaceClient_;
    bool isAttrMode_ = false;
    bool isCallPopupResult_ = false;
    bool isValuesUpdateDisabled_ = false;
    bool isIgnoreInactiveValues_ = false;
    bool isUniqueValuesOnly_ = false;
    CInitArray<cptr<CView*>, 32> objects_;
    CString objectTag_;
    CTarget<CValueList*> titleList_;
    CTarget<CDynListObject*> valueList_;
    CUIParamGroupUndo groupUndo_;
    // "element" -> element index -> the last value other than the default.
    CMap<int, CMap<int, double>> rememberedValues_;
    int selectedObject_ = -1;
    CUIParam* countParam_ = nullptr;
    CUIParam* selectedObjectParam_ = nullptr;
    CUIParam* valuesParam_ = nullptr;
    CString placeholderTitle_;
    CString valueSeparator_;
};

} // namespace zek
