/*
 * Keeps a row of child views in step with the values of a parameter, or with one attribute of the
 * array itself. init reads the options and initChilds settles the first count; after that, changes
 * arrive through updateParamState, the list events and the disabled-state methods.
 * changeObjectCount alone creates and removes children, while updateFromCurrentValues refreshes
 * those that exist; both read positions with getParamValue and turn items into text with
 * valueTitle. User choices travel the other way, through onPopupResult, onSetObjectValueByString
 * and onToggleDefaultValue.
 */
#include "CControlArray.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CDynListValueList.h"
#include "CHandlerForward.h"
#include "CParamInterfaceConnector.h"  // logParamInterfaceError
#include "CTextWrapper.h"
#include "CUIParam.h"
#include "ListNames.h"
#include "TextNames.h"
#include "UIParamNames.h"
#include "ViewNames.h"

#define SourcePath "UI/CControlArray"

namespace zek {

namespace {

// Parameter values are positions and indexes: nearest integer, halves away from zero.
int rounded(double value) {
    return int(std::lround(value));
}

} // namespace

CObject* CControlArray::create() {
    return new CControlArray;
}

// The handler tables hold plain function pointers, so each static entry casts the object back and
// calls the virtual method, which lets a derived class override it. The cast is unchecked: these
// entries may be registered only for this class and classes derived from it.
long CControlArray::_attrElement(CObject* object, CAttribute& value) {
    return ZEK_FORWARD(static_cast<CControlArray*>(object)->attrElement(value), SourcePath);
}
long CControlArray::_attrSelectedObject(CObject* object, CAttribute& value) {
    return ZEK_FORWARD(static_cast<CControlArray*>(object)->attrSelectedObject(value), SourcePath);
}
long CControlArray::_onObjectTitleListUpdate(CObject* object) {
    return ZEK_FORWARD(static_cast<CControlArray*>(object)->onObjectTitleListUpdate(), SourcePath);
}
long CControlArray::_onObjectValueListUpdate(CObject* object) {
    return ZEK_FORWARD(static_cast<CControlArray*>(object)->onObjectValueListUpdate(), SourcePath);
}
long CControlArray::_onSetObjectValueByString(CObject* object, CAttributeMap& params) {
    return ZEK_FORWARD(static_cast<CControlArray*>(object)->onSetObjectValueByString(params), SourcePath);
}
long CControlArray::_onToggleDefaultValue(CObject* object, CAttributeMap& params) {
    return ZEK_FORWARD(static_cast<CControlArray*>(object)->onToggleDefaultValue(params), SourcePath);
}

// Popup results and the disabled attribute get no entry here because their methods override
// inherited virtual ones.
void CControlArray::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr(names::AttrElement, &_attrElement);
    handlers.regAttr(names::AttrSelectedObject, &_attrSelectedObject);
    handlers.regEvent(names::EventObjectTitleListUpdate, &_onObjectTitleListUpdate);
    handlers.regEvent(names::EventObjectValueListUpdate, &_onObjectValueListUpdate);
    handlers.regEvent(names::EventSetObjectValueByString, &_onSetObjectValueByString);
    handlers.regEvent(names::EventToggleDefaultValue, &_onToggleDefaultValue);
}

// --- Set-up ---

long CControlArray::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const CString none;
    // An explicit path attribute wins over the default object name. Both bindings leave the client
    // optional: the undo group gets one only if it can be found at this point.
    if (hasAttribute(CString(names::AttrInterfaceClient)))
        interfaceClient_.bindByAttr(this, CString(names::AttrInterfaceClient), none, nullptr);
    else
        interfaceClient_.bind(this, CString(names::ObjInterfaceClient), none, nullptr, none);
    if (CAudioInterfaceClient* client = interfaceClient_.get()) groupUndo_.setInterfaceClient(client);
    isAttrMode_ = getBoolAttribute(names::AttrIsAttrMode);
    isCallPopupResult_ = getBoolAttribute(names::AttrIsCallPopupResult);
    isValuesUpdateDisabled_ = getBoolAttribute(names::AttrIsDisableValuesUpdate);
    isUniqueValuesOnly_ = getBoolAttribute(names::AttrIsUniqueValuesOnly);
    // These two are the array's own, else those of the nearest ancestor that sets them.
    auto inherited = [this](char const* attr, char const* fallback) {
        const CString name(attr);
        if (hasAttribute(name)) return CString(getStringAttribute(name));
        return CString(getSubstAttr(CString("/^"), name, CString(fallback), false));
    };
    // Only the exact text "true" switches this on; every other spelling counts as off.
    isIgnoreInactiveValues_ = inherited(names::AttrIsIgnoreInactiveValues, "false") == "true";
    placeholderTitle_ = inherited(names::AttrUnknownValueChar, "?");
    // May stay empty, in which case valueTitle cuts nothing off.
    valueSeparator_ = getStringAttribute(names::AttrValueSeparatorChar);
    objectTag_ = getStringAttribute(names::AttrObjectTag);
    // Every child is created from this tag, so a missing one is reported here and not at the first
    // change of the count.
    if (objectTag_.isEmpty())
        return ZEK_ERROR(0, SourcePath, getFullName(), "@zekstr_CControlArray_init_NoTag Object tag not defined.");
    return 0;
}

long CControlArray::initChilds() {
    // The handles are children themselves, so whether countParam_ exists can be asked only after
    // the base call.
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    titleList_.bindByAttr(this, CString(names::AttrObjectTitleList), CString(), nullptr);
    // A change of the title list comes back as the array's own event and ends in
    // onObjectTitleListUpdate, which adapts both count and titles.
    titleList_.listen(CString(names::EventValuesChanged), CString(names::EventObjectTitleListUpdate));
    if (CValueList* titles = titleList_.get()) {
        if (long err = changeObjectCount(titles->getValues(false).getCount()))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    } else if (!countParam_) {
        // -1 stands for "no count given" and leaves the array as it is. With a count handle this
        // branch is skipped, since updateParamState brings the number.
        const int count = hasAttribute(CString(names::AttrObjectCount)) ? getIntAttribute(names::AttrObjectCount) : -1;
        if (count != -1)
            if (long err = changeObjectCount(count)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    // Sent last, so that a receiver already finds the children made from the title list or the
    // count attribute.
    if (long err = sendEvent(CString(names::EventControlArrayReady), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Handles ---

void CControlArray::registerParam(CUIParam* param) {
    CString const& fullName = param->getFullName();
    // Only the part after the last dot decides the role: "panel.cells.ui-param-count" is matched
    // as "ui-param-count". A handle with another name is ignored, and a second one with the same
    // name replaces the first.
    const CString name = fullName.substr(fullName.rfindChar('.') + 1);
    if (name == names::NameUIParamCount)
        countParam_ = param;
    else if (name == names::NameUIParamSelectedObject)
        selectedObjectParam_ = param;
    else if (name == names::NameUIParamValues)
        valuesParam_ = param;
}

void CControlArray::activateParam(CUIParam*) {
    // Passes the attribute's own wish back in, so that a handle becoming active does not enable an
    // array that was disabled by attribute. The method returns nothing, so an error can only be
    // logged.
    logParamInterfaceError(handleIsDisabled(getBoolAttribute(names::AttrIsDisabled)));
}

void CControlArray::deactivateParam(CUIParam*) {
    logParamInterfaceError(handleIsDisabled(getBoolAttribute(names::AttrIsDisabled)));
}

// The handle's identity picks the action. The changed range is ignored because a value update
// refreshes every child anyway.
long CControlArray::updateParamState(CUIParam* param, int, int) {
    long err = 0;
    if (param == countParam_)
        // A negative count would mean nothing: no children.
        err = changeObjectCount(std::max(0, rounded(param->getRealValue(0, -1))));
    else if (param == selectedObjectParam_)
        changeSelectedObject(rounded(param->getRealValue(0, -1)));
    else if (param == valuesParam_)
        err = updateFromCurrentValues();
    if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Disabled state ---

long CControlArray::handleIsDisabled(bool disabled) {
    // One inactive handle is enough to disable the array, and handles that are absent do not
    // count. With the attribute at false and the values handle inactive, the result is still
    // disabled.
    bool inactive = false;
    for (CUIParam* param : {countParam_, selectedObjectParam_, valuesParam_})
        if (param && !param->checkActiveState()) {
            inactive = true;
            break;
        }
    if (long err = setIsDisabled(disabled || inactive)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CControlArray::setIsDisabled(bool isDisabled) {
    if (long err = CView::setIsDisabled(isDisabled)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Must follow the base call: the refresh asks getIsDisabled, and a disabled array shows empty
    // value titles.
    if (long err = updateFromCurrentValues()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CControlArray::updateCumulativeDisabledState() {
    if (long err = CView::updateCumulativeDisabledState()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The effective state can change without a call to setIsDisabled on this array, so the titles
    // are refreshed here as well.
    if (long err = updateFromCurrentValues()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CControlArray::attrIsDisabled(CAttribute& value) {
    // Goes through handleIsDisabled and not straight to setIsDisabled, so that writing "false"
    // cannot enable the array while one of its handles is inactive.
    if (long err = handleIsDisabled(value.getBool(false))) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CControlArray::attrElement(CAttribute& value) {
    // Selects which set of remembered values onToggleDefaultValue uses. Nothing shown changes, so
    // no refresh follows.
    element_ = value.getInt(0);
    return 0;
}

long CControlArray::attrSelectedObject(CAttribute& value) {
    // The handle, when present, is the only source of the selection; the attribute is then
    // ignored.
    if (!selectedObjectParam_) changeSelectedObject(value.getInt(-1));
    return 0;
}

// --- Children ---

long CControlArray::findDynamicLists() {
    // Called before each use of the list and not just once, so a list that could not be found
    // earlier is tried again. Once bound, it costs only this test.
    if (valueList_.get()) return 0;
    if (long err = CDynListValueList::assignValueList(this, valueList_, CString(names::AttrObjectValueList),
                                                      CString(names::EventObjectValueListUpdate), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Going from 3 to 5 creates objects 3 and 4 and leaves 0 to 2 alone; going from 5 to 3 removes 4
// and then 3. Existing children are not refreshed here, which is why onObjectTitleListUpdate sets
// their titles itself.
long CControlArray::changeObjectCount(int count) {
    if (objects_.getCount() == count) return 0;
    if (objects_.getCount() < count) {
        CStringList titles;
        if (CValueList* list = titleList_.get()) titles = list->getValues(false);
        // The value list must be looked up before the loop, as getParamValue and valueTitle both
        // depend on it.
        if (long err = findDynamicLists()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        CStringList values;
        CDynListObject* valueList = valueList_.get();
        if (valueList) valueList->getListItems(0, values, true);
        const bool disabled = getIsDisabled();
        for (int i = objects_.getCount(); i < count; ++i) {
            const int value = getParamValue(i);
            // With three items only positions 0 to 2 are listed; 3 and -1 are not. Without a value
            // list there are no items, so every new child starts as unknown.
            const bool listed = value >= 0 && value < values.getCount();
            CAttributeMap attrs;
            attrs[CString(names::AttrObjectIndex)] = i;
            attrs[CString(names::AttrObjectIndexIncr)] = i + 1;
            // Titles are channel and group names the user gave: shown as written.
            attrs[CString(names::AttrObjectTitle)].assignLiteral(objectTitle(i, titles));
            // The attributes are handed to createChild and not set afterwards, so the template can
            // use them while the child is being built.
            attrs[CString(names::AttrObjectValue)] = value;
            attrs[CString(names::AttrObjectValueTitle)].assignLiteral(disabled ? CString()
                                                                      : listed ? valueTitle(values[value])
                                                                               : placeholderTitle_);
            if (valueList) attrs[CString(names::AttrObjectValueList)].assignOptimal(valueList->getFullName());
            CView* child = nullptr;
            if (long err = createChild(child, objectTag_, CString(names::ChildObjectPrefix) + CString::itos(i), true,
                                       &attrs, nullptr))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            objects_.add(child);
            // In a disabled array a new child starts in the error state with an empty title. The
            // first refresh after enabling sets or clears the state from the real value.
            if (disabled || !listed)
                if (long err = stateView(child)->setState(CString(names::StateError), true))
                    return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
    } else {
        // All surplus children are hidden before the first is released, because the release goes
        // through the event bridge and a view may live on until then.
        for (int i = count; i < objects_.getCount(); ++i)
            if (long err = objects_[i]->setAttribute(CString(names::AttrIsHidden), CString("true"), true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        // Runs from the end so that erasing an entry does not shift the ones still to be visited.
        for (int i = objects_.getCount() - 1; i >= count; --i) {
            objects_[i]->releaseBridged();
            objects_.erase(i);
        }
    }
    getViewArea()->getExpressionSystem()->updateObject(getViewArea());
    return 0;
}

CView* CControlArray::stateView(CView* child) const {
    CString const& path = child->getStringAttribute(names::AttrObjectStatePath);
    // A path that leads nowhere, or to an object that is not a view, falls back to the child, so
    // callers need no null check.
    if (!path.isEmpty())
        if (auto* view = dynamic_cast<CView*>(child->findObject(path))) return view;
    return child;
}

// --- Values ---

int CControlArray::minimum() {
    // Needs valuesParam_; both callers test it first.
    return rounded(valuesParam_->getMinValue(0));
}

CDynList::ItemMap* CControlArray::valueItems() {
    CDynListObject* list = valueList_.get();
    return list ? list->getItemRecords(0) : nullptr;
}

int CControlArray::itemValue(int position) {
    CDynList::ItemMap* items = valueItems();
    auto* item = items ? items->findNode(position) : nullptr;
    return item ? item->value.value : -1;
}

int CControlArray::getParamValue(int index) {
    // The index plays no part in this mode: all children show the array's single value.
    if (isAttrMode_) return getIntAttribute(names::AttrObjectValue);
    if (!valuesParam_) return -1;
    // Real values start at the parameter's minimum, item values at zero. With minimum 1 and real
    // value 5 the search is for item value 4; if the item at key 2 holds it, the result is 2.
    // onPopupResult does the reverse.
    const int value = rounded(valuesParam_->getRealValue(index, -1)) - minimum();
    if (!valueList_.get()) return value;
    CDynList::ItemMap* items = valueItems();
    if (!items) return -1;
    // The list is keyed by position, so finding a value takes a linear search. If several items
    // hold the same value, the first one met is taken.
    for (auto const& item : *items)
        if (item.value.value == value) return item.key;
    return -1;
}

CString CControlArray::objectTitle(int i, CStringList const& titles) {
    // There can be more objects than titles, for example when the count comes from a handle; the
    // rest show the placeholder.
    if (i >= titles.getCount()) return placeholderTitle_;
    CValueList* list = titleList_.get();
    return list && list->getIsPlainText() ? titles[i] : CTextWrapper::unescapeMarkup(titles[i]);
}

CString CControlArray::valueTitle(CString const& item) {
    CString title = item;
    // The mark goes first, then the separator part, and unescaping comes last, so that both are
    // looked for in the text as the list stores it.
    if (!CTextWrapper::getItemEnabled(title)) title = title.substr(CTextWrapper::DisabledPrefix.getLength());
    // Cuts at the last separator: with "|" the item "Low|Kick|36" becomes "Low|Kick", so a name
    // may contain the separator as long as a value follows it.
    const int cut = valueSeparator_.isEmpty() ? -1 : title.rfind(valueSeparator_);
    if (cut >= 0) title = title.substr(0, cut);
    CDynListObject* list = valueList_.get();
    return list && list->getIsPlainText(0) ? title : CTextWrapper::unescapeMarkup(title);
}

long CControlArray::updateFromCurrentValues() {
    // The disabled-state methods can call this before the view is loaded; there is nothing to
    // refresh until then.
    if (getState() != StateLoaded) return 0;
    if (long err = findDynamicLists()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Leaves the children with what they showed last. Having no values handle counts as inactive
    // here.
    if (isIgnoreInactiveValues_ && !(valuesParam_ && valuesParam_->checkActiveState())) return 0;
    const bool disabled = getIsDisabled();
    CStringList texts;
    if (CDynListObject* list = valueList_.get()) list->getListItems(0, texts, true);
    for (int i = 0; i < objects_.getCount(); ++i) {
        CView* child = objects_[i];
        const int value = getParamValue(i);
        // The position is passed on even when it is -1 or the array is disabled; only the title is
        // blanked or replaced.
        if (long err = child->setAttribute(CString(names::AttrObjectValue), value, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        CString title = placeholderTitle_;
        if (value >= 0 && value < texts.getCount()) title = valueTitle(texts[value]);
        CView* view = stateView(child);
        // The error state is left as it was while disabled, and is decided again by the refresh
        // that follows enabling.
        if (disabled) {
            title = CString();
        } else {
            // The text decides, not the position: whatever ends up showing the placeholder is
            // marked as an error.
            const long err = title == placeholderTitle_ ? view->setState(CString(names::StateError), false)
                                                        : view->unsetState(CString(names::StateError), false);
            if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
        if (long err = child->setAttributeLiteral(CString(names::AttrObjectValueTitle), title, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return 0;
}

// --- Events ---

long CControlArray::onObjectTitleListUpdate() {
    CValueList* list = titleList_.get();
    if (!list) return 0;
    const CStringList titles = list->getValues(false);
    // Count first: the loop then finds exactly one title per object and gives the older children
    // their new names too.
    if (long err = changeObjectCount(titles.getCount())) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    for (int i = 0; i < objects_.getCount(); ++i)
        if (long err = objects_[i]->setAttributeLiteral(CString(names::AttrObjectTitle),
                                                        objectTitle(i, titles), true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CControlArray::onObjectValueListUpdate() {
    long err = 0;
    // The positions are looked up again and not just the texts, because the same value may now sit
    // at another place in the list.
    if (isAttrMode_)
        err = updateFromCurrentValues();
    else if (valuesParam_)
        err = updateParamState(valuesParam_, 0, 0);
    if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CControlArray::onSetObjectValueByString(CAttributeMap& params) {
    if (long err = findDynamicLists()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    CDynListObject* list = valueList_.get();
    if (!list) return 0;
    CString text;
    if (auto* arg = params.findNode(CString(names::ArgString))) text = arg->value.getString();
    CStringList texts;
    list->getListItems(0, texts, false);
    // Compares the whole item as listed, not the shortened title, and the first match wins. A text
    // that is not found leaves the attribute unchanged. The result shows only in attribute mode,
    // where getParamValue reads this attribute.
    for (int i = 0; i < texts.getCount(); ++i)
        if (texts[i] == text) {
            if (long err = setAttribute(CString(names::AttrObjectValue), i, true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            break;
        }
    if (long err = updateFromCurrentValues()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CControlArray::onToggleDefaultValue(CAttributeMap& params) {
    auto* arg = params.findNode(CString(names::AttrObjectIndex));
    const int index = arg ? arg->value.getInt(0) : 0;
    if (!valuesParam_) return 0;
    const double current = valuesParam_->getRealValue(index, -1);
    CMap<int, double>& memory = rememberedValues_[element_];
    // The number of entries serves as the next key, so the map must stay filled from 0 without
    // gaps. Unvisited elements get their default, which makes a first toggle at the default write
    // the default again.
    while (memory.getCount() < index + 1) {
        const int k = memory.getCount();
        memory[k] = valuesParam_->getDefRealValue(k, 0);
    }
    const double defaultValue = valuesParam_->getDefRealValue(index, 0);
    // With default 0 and current 7, this call remembers 7 and writes 0; the next finds 0 and
    // writes 7 back.
    if (std::fabs(current - defaultValue) > DBL_EPSILON) {
        memory[index] = current;
        valuesParam_->setRealValue(index, CSubDouble(defaultValue), -1);
    } else {
        valuesParam_->setRealValue(index, CSubDouble(memory[index]), -1);
    }
    return 0;
}

long CControlArray::onPopupResult(CAttributeMap& params) {
    auto* combineArg = params.findNode(CString(names::ArgCombineChanges));
    const bool combine = combineArg && combineArg->value.getBool(false);
    int index = 0;
    // The child that opened the popup tells which element is meant. Without a source, or if it
    // cannot be found, element 0 is used.
    if (auto* source = params.findNode(CString(names::ArgSource)))
        if (CObject* object = findObject(source->value.getString()))
            index = object->getIntAttribute(names::AttrObjectIndex);
    if (index < 0) return 0;
    auto* positionArg = params.findNode(CString(names::ArgIndex));
    const int position = positionArg ? positionArg->value.getInt(0) : 0;
    // Without a value list the position is the value.
    const int listed = itemValue(position);
    const int value = listed == -1 ? position : listed;

    if (isAttrMode_) {
        if (long err = setAttribute(CString(names::AttrObjectValue), value, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (long err = updateFromCurrentValues()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        // The receiver of the event gets the chosen value and its text along with the original
        // arguments.
        params[CString(names::AttrObjectValue)] = value;
        CString text;
        if (CDynListObject* list = valueList_.get()) text = list->getListItem(0, value, false);
        params[CString(names::ArgObjectValueString)].assignOptimal(text);
        if (long err = runCommand(CString(names::EventPopupResult), &params))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (valuesParam_ && !isValuesUpdateDisabled_) {
        const double written = double(value + minimum());
        if (combine) {
            groupUndo_.startCombining();
            // Registered before the first write, so that the group knows the value to go back to.
            // Whichever way the change is opened here, it must be closed by its counterpart below.
            groupUndo_.registerParamChange(valuesParam_);
        } else {
            valuesParam_->startChange(false, -1, nullptr);
        }
        valuesParam_->setRealValue(index, CSubDouble(written), -1);
        // Other elements holding the value just written are set to 0: if element 1 receives 5 and
        // element 3 had 5, element 3 becomes 0. This happens inside the open change, so one undo
        // step covers both.
        if (isUniqueValuesOnly_)
            for (int k = 0; k < objects_.getCount(); ++k)
                if (k != index && std::fabs(double(valuesParam_->getRealValue(k, -1)) - written) <= DBL_EPSILON)
                    valuesParam_->setRealValue(k, CSubDouble(0.0), -1);
        if (combine)
            groupUndo_.submit(CString());
        else
            valuesParam_->finishChange();
    }
    // Independent of the write above, so with value updates disabled a handler of this event can
    // do the writing instead.
    if (isCallPopupResult_)
        if (long err = runCommand(CString(names::EventPopupResult), &params))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek
