/*
 * Gives a control one way to read and write a value that sits behind a parameter bridge, in a
 * shared attribute or in the handle's own text. Accesses to the live value call checkActiveState
 * first, then turn relative elements and negative groups into the bridge's own numbers. Writes
 * call doStartChange before that, so a gesture prepared by startChange opens at the bridge only
 * once something is written. Changes come back through onParamChange, onGroupChange and
 * attrSharedAttributeValue, which pass them to report for the owner, at once or after a hold.
 */
#include "CUIParam.h"

#include <cmath>

#include "CAudioParamDef.h"
#include "CErrorCode.h"
#include "CParamBridge.h"
#include "CParamGroupSelector.h"
#include "CParamInterfaceConnector.h"
#include "CSharedAttribute.h"
#include "CUIParamUpdateHandler.h"
#include "UIParamNames.h"

#define SourcePath "UI/CUIParam"
#define UIP_PASS(err) ZEK_PASS_ERROR((err), SourcePath, getFullName())

namespace zek {

CObject* CUIParam::create() {
    return new CUIParam;
}

void CUIParam::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrBridge, &CUIParam::_attrBridge);
    handlers.regAttr(names::AttrElement, &CUIParam::_attrElement);
    handlers.regAttr(names::AttrSharedAttributeValue, &CUIParam::_attrSharedAttributeValue);
    handlers.regEvent(names::EventGroupChange, &CUIParam::_onGroupChange);
    handlers.regEvent(names::EventParamChange, &CUIParam::_onParamChange);
}

// Defines the static functions that registerHandlers hands out. Each casts the object back and
// calls the virtual method of the same name, so an override in a subclass takes effect without
// registering again.
#define UIP_FORWARD(name, Arg)                                                                               \
    long CUIParam::_##name(CObject* object, Arg arg) {                                                        \
        auto* self = static_cast<CUIParam*>(object);                                                          \
        if (long err = self->name(arg)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());          \
        return 0;                                                                                            \
    }
UIP_FORWARD(attrBridge, CAttribute&)
UIP_FORWARD(attrElement, CAttribute&)
UIP_FORWARD(attrSharedAttributeValue, CAttribute&)
UIP_FORWARD(onGroupChange, CAttributeMap&)
UIP_FORWARD(onParamChange, CAttributeMap&)
#undef UIP_FORWARD

CString CUIParam::getBridgeName() const {
    return hasBridge() ? bridge_->getFullName() : CString();
}

// --- Life ---

long CUIParam::resolveBridge() {
    // Cleared first, so that a lookup that finds nothing cannot leave the handle on its former
    // bridge.
    bridge_ = nullptr;
    if (long err = findObjectByAttr(bridge_, CString(names::AttrBridge), false)) return UIP_PASS(err);
    return 0;
}

// Connects the handle in a fixed order: owner, backing value, registration, then activation. The
// owner thus knows the handle before it hears whether it is usable. The first value report waits
// for initChilds.
long CUIParam::init() {
    if (long err = CObject::init()) return UIP_PASS(err);
    isUpdateOnAnyGroup_ = getBoolAttribute(CString(names::AttrIsUpdateOnAnyGroup));
    isSimpleAttr_ = getBoolAttribute(CString(names::AttrIsSimpleAttr));
    owner_ = dynamic_cast<CUIParamUpdateHandler*>(getParent());
    if (!owner_)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CUIParam_init_InvalidParent Parent object does not support ui-param.");
    CString const& shared = getStringAttribute(CString(names::AttrSharedAttribute));
    if (!shared.isEmpty()) {
        sharedAttribute_ = dynamic_cast<CSharedAttribute*>(findObject(shared));
        if (!sharedAttribute_)
            return ZEK_ERROR(0, SourcePath, getFullName(),
                             "@zekstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.",
                             shared);
        // A shared attribute needs no parameter info, so the handle is usable at once. This branch
        // resolves no bridge, and attrBridge refuses one later, so shared mode and a bridge
        // exclude each other.
        isActive_ = true;
    } else {
        if (long err = resolveBridge()) return err;
        elementOffset_ = getIntAttribute(CString(names::AttrElement));
        isActive_ = hasBridge();
        if (!getStringAttribute(CString(names::AttrGroupSelector)).isEmpty()) {
            cptr<CParamGroupSelector*> selector;
            if (long err = findObjectByAttr(selector, CString(names::AttrGroupSelector), true))
                return UIP_PASS(err);
            // The selector's group is read here because the event only tells of later changes.
            currentGroup_ = selector->getGroupIndex();
            listenObject(selector->getFullName(), CString(names::EventGroupChange), CString(names::EventGroupChange));
        }
    }
    if (long err = owner_->performRegisterParam(this)) return UIP_PASS(err);
    long err = 0;
    if (hasBridge()) {
        // Replaces the provisional state from above: a bridge without parameter info, or a
        // negative element offset, leaves the handle inactive. A simple handle without a bridge
        // gets neither call here; the first checkActiveState finds it usable and activates it.
        isActive_ = bridge_->hasParamInfo() && elementOffset_ >= 0;
        err = isActive_ ? owner_->performActivateParam(this) : owner_->performDeactivateParam(this);
    } else if (sharedAttribute_) {
        err = owner_->performActivateParam(this);
    }
    if (err) return UIP_PASS(err);
    return 0;
}

// Starts listening before the first report. A count of 0 in performUpdateParamState stands for the
// whole value rather than for no elements.
long CUIParam::initChilds() {
    if (long err = CObject::initChilds()) return UIP_PASS(err);
    if (hasBridge())
        listenObject(bridge_->getFullName(), CString(names::EventParamChange), CString(names::EventParamChange));
    if (long err = owner_->performUpdateParamState(this, 0, 0)) return UIP_PASS(err);
    if (long err = sendEvent(CString(names::EventUIParamReady), false)) return UIP_PASS(err);
    return 0;
}

// Works out the state afresh and calls the owner only when it has changed.
bool CUIParam::checkActiveState() {
    const bool active =
        isLocalMode() || (hasBridge() && elementOffset_ >= 0 && bridge_->hasParamInfo());
    if (active == isActive_) return isActive_;
    // Stored before the owner is called: if the owner reads the value from its callback, the
    // nested check sees no change and does not call it again.
    isActive_ = active;
    if (owner_)
        logParamInterfaceError(active ? owner_->performActivateParam(this) : owner_->performDeactivateParam(this));
    return isActive_;
}

// --- Reads ---

CSubDouble CUIParam::getRealValue(int element, int g) {
    CSubDouble out;
    if (!checkActiveState()) return out;
    // A bridge takes precedence over the local text, also for a simple handle that has both. The
    // local form fills component 0 only.
    if (hasBridge())
        bridge_->getRealValue(group(g), element + elementOffset_, out);
    else
        out[0] = valueText_.getDouble(0.0);
    return out;
}

CSubDouble CUIParam::getAutomationValue(int element, int g) {
    CSubDouble out;
    if (!checkActiveState()) return out;
    if (hasBridge())
        bridge_->getAutomationValue(group(g), element + elementOffset_, out);
    else
        out[0] = valueText_.getDouble(0.0);
    return out;
}

void CUIParam::getStringValue(int element, CString& out, int mode, int g, int component) {
    // Cleared first, so an inactive handle gives an empty text and not the caller's old one.
    out = CString();
    if (!checkActiveState()) return;
    if (hasBridge())
        bridge_->getStringValue(group(g), element + elementOffset_, component, out, mode < 0 ? 0 : mode);
    else
        out = valueText_;
}

// Works on the current group only. The bound is tested after the offset is added: with an offset
// of 4, element 2 is the bridge's element 6, and a bridge of 6 elements gives null.
CUIParam::RawData const* CUIParam::getRawDataValue(int element, int component) {
    if (!hasBridge() || !checkActiveState()) return nullptr;
    if (element + elementOffset_ >= bridge_->getElementCount(currentGroup_)) return nullptr;
    return bridge_->getRawDataValue(currentGroup_, element + elementOffset_, component);
}

double CUIParam::getDisplayValue(double automation, int component) const {
    return hasBridge() ? bridge_->convertAutomationToDisplayValue(automation, component) : 0.0;
}

double CUIParam::getDefRealValue(int element, int component) const {
    return hasBridge() ? bridge_->getDefRealValue(element + elementOffset_, component) : 0.0;
}

double CUIParam::getDefAutomationValue(int element, int component) const {
    return hasBridge() ? bridge_->getDefAutomationValue(element + elementOffset_, component) : 0.0;
}

// The default text has no source of its own: the default automation value is fetched first and the
// bridge then formats it.
CString CUIParam::getDefStringValue(int element, int component, int mode) const {
    if (!hasBridge()) return CString();
    return bridge_->convertAutomationToStringValue(getDefAutomationValue(element, component), component, mode);
}

double CUIParam::getMinValue(int component) {
    if (isSimpleAttr_) return getDoubleAttribute(CString(names::AttrSimpleMinValue));
    if (!hasBridge() || !checkActiveState()) return 0.0;
    CAudioParamInfo const* info = bridge_->getParamInfo();
    // The limits are kept per component, and a component outside the array gives 0.0 instead of
    // reading past its end.
    return component >= 0 && component < info->minValues.getCount() ? info->minValues[component] : 0.0;
}

double CUIParam::getMaxValue(int component) {
    if (isSimpleAttr_) {
        CString const& text = getStringAttribute(CString(names::AttrSimpleMaxValue));
        // An empty maximum attribute means 1.0, so a simple value without limits still has a range
        // to move in.
        return text.isEmpty() ? 1.0 : text.getDouble(1.0);
    }
    if (!hasBridge() || !checkActiveState()) return 0.0;
    CAudioParamInfo const* info = bridge_->getParamInfo();
    return component >= 0 && component < info->maxValues.getCount() ? info->maxValues[component] : 0.0;
}

int CUIParam::getElementCount(int g) {
    if (isLocalMode()) return 1;
    if (!hasBridge() || !checkActiveState()) return 0;
    return bridge_->getElementCount(group(g));
}

int CUIParam::getElementSize() {
    if (isLocalMode()) return 1;
    if (!hasBridge() || !checkActiveState()) return 0;
    return bridge_->getParamInfo()->layout.elementSize;
}

// --- Writes ---

void CUIParam::writeLocal(double value) {
    // Keeps four decimals by passing a scaled integer: 0.33333 becomes 3333.3 and is rounded to
    // 3333. Finer steps than 0.0001 are lost in local mode.
    const long long scaled = std::llround(value * 10000.0);
    // A deferred set would reach the owner only at an attribute update that nothing
    // runs for a handle: report a simple value at once.
    logParamInterfaceError(setAttrValue(CString::convertIntToStringDec(scaled, 4), isSimpleAttr_));
}

void CUIParam::setRealValue(int element, CSubDouble value, int g) {
    // Must come before the write, so that the bridge's change is already open when the value
    // arrives. The same order holds in the other setters.
    doStartChange();
    if (!checkActiveState()) return;
    if (hasBridge())
        bridge_->setRealValue(group(g), element + elementOffset_, value);
    else
        writeLocal(value[0]);
}

void CUIParam::setAutomationValue(int element, CSubDouble value, int g) {
    doStartChange();
    if (!checkActiveState()) return;
    if (hasBridge())
        bridge_->setAutomationValue(group(g), element + elementOffset_, value);
    else
        writeLocal(value[0]);
}

void CUIParam::setAutomationValues(int first, int count, CSubDouble* values, bool replacing, int g) {
    doStartChange();
    if (!checkActiveState()) return;
    if (hasBridge())
        bridge_->setAutomationValues(group(g), first + elementOffset_, count, values, replacing);
    else if (count > 0)
        writeLocal(values[0][0]);
}

// Takes no group and writes to the current one. Local text is stored as given, without the
// rounding of writeLocal.
void CUIParam::setStringValue(int element, CString const& text, int component) {
    doStartChange();
    if (!checkActiveState()) return;
    if (hasBridge())
        bridge_->setStringValue(currentGroup_, element + elementOffset_, component, text);
    else
        logParamInterfaceError(setAttrValue(text, false));
}

void CUIParam::moveRawDataValue(int element, int component, RawData& data) {
    doStartChange();
    if (!checkActiveState()) return;
    if (hasBridge()) bridge_->moveRawDataValue(currentGroup_, element + elementOffset_, component, data);
}

// A shared attribute comes first, then the handle's own attribute; a handle with neither ignores
// the text and reports success.
long CUIParam::setAttrValue(CString const& text, bool immediate) {
    if (sharedAttribute_) {
        if (long err = sharedAttribute_->setValue(text)) return UIP_PASS(err);
        return 0;
    }
    if (!isSimpleAttr_) return 0;
    if (long err = setAttribute(CString(names::AttrSharedAttributeValue), text, immediate)) return UIP_PASS(err);
    // Set here as well as in attrSharedAttributeValue, so that a deferred set is already visible
    // to reads and to the listeners of the event below.
    valueText_ = text;
    if (long err = sendEvent(CString(names::EventValueChanged), false)) return UIP_PASS(err);
    return 0;
}

long CUIParam::attrSharedAttributeValue(CAttribute& value) {
    valueText_ = value.getString();
    return report(0, 0);
}

// Does not go through doStartChange: the bridge gets the undo settings directly. Without a usable
// bridge the default text is written through setAttrValue, which ignores it unless the handle is
// shared or simple.
void CUIParam::reset(int element, bool createUndo, bool useFirstElement, int g, int undoId) {
    if (hasBridge() && checkActiveState()) {
        bridge_->resetParam(group(g), element + elementOffset_, undoId, createUndo, useFirstElement);
        return;
    }
    CString def = sharedAttribute_ ? sharedAttribute_->getStringAttribute(CString(names::AttrDefValue))
                                   : getStringAttribute(CString(names::AttrSimpleDefValue));
    // Only a missing default becomes "0"; one that is present but empty is written as it is.
    if (!sharedAttribute_ && !hasAttribute(CString(names::AttrSimpleDefValue))) def = "0";
    logParamInterfaceError(setAttrValue(def, true));
}

// Copies all elements of the bridge, from 0 and regardless of elementOffset_, as one change of the
// target group. The values are collected first and written in a single replacing call, and the
// change is finished even when there are no elements, to match its start.
void CUIParam::copyToGroup(int target) {
    if (target == currentGroup_ || !hasBridge() || !checkActiveState()) return;
    bridge_->startParamChange(target, false, -1, nullptr);
    const int n = bridge_->getElementCount(currentGroup_);
    if (n > 0) {
        CBuffer<CSubDouble, 64> values;
        CSubDouble* v = values.allocinit(n);
        for (int e = 0; e < n; ++e) {
            v[e] = CSubDouble();
            bridge_->getAutomationValue(currentGroup_, e, v[e]);
        }
        bridge_->setAutomationValues(target, 0, n, v, true);
    }
    bridge_->finishParamChange();
}

// --- Gestures ---

void CUIParam::startChange(bool combine, int undoId, CArray<int, 32> const* groups) {
    // Only the outermost call sets the options; nested calls just raise the depth. The groups are
    // copied because they are used at the first write, when the caller's array may be gone.
    if (changeDepth_ == 0) {
        isChangePending_ = true;
        isCombine_ = combine;
        undoId_ = undoId;
        groupList_.clear();
        if (groups)
            for (int i = 0; i < groups->getCount(); ++i)
                groupList_.add((*groups)[i]);
    }
    ++changeDepth_;
}

// Opens the prepared change at the first write. The pending flag is cleared afterwards, so further
// writes of the gesture join the same change: start, write, write, finish gives one
// startParamChange and one finishParamChange.
void CUIParam::doStartChange() {
    if (!isChangePending_) return;
    if (hasBridge() && checkActiveState()) {
        bridge_->startParamChange(currentGroup_, isCombine_, undoId_, &groupList_);
        isChangeOpen_ = true;
    }
    isChangePending_ = false;
    isCombine_ = false;
    undoId_ = -1;
    groupList_.clear();
}

void CUIParam::finishChange() {
    if (changeDepth_ > 0) --changeDepth_;
    // The bridge is told only when the depth is back at 0 and a write has opened a change. A
    // gesture that wrote nothing therefore finishes nothing there.
    if (changeDepth_ != 0 || !hasBridge() || !isActive_ || !isChangeOpen_) return;
    bridge_->finishParamChange();
    isChangeOpen_ = false;
    isChangePending_ = false;
    isCombine_ = false;
    undoId_ = -1;
}

// --- Notifications ---

long CUIParam::report(int first, int count) {
    // The map drops duplicates, so an element that changes many times during a hold is reported
    // once. Key -1 marks a change of the whole value.
    if (isHoldingUpdates_) {
        if (count == 0)
            heldElements_[-1] = true;
        else
            for (int e = first; e < first + count; ++e)
                heldElements_[e] = true;
        return 0;
    }
    if (!owner_) return 0;
    if (long err = owner_->performUpdateParamState(this, first, count)) return UIP_PASS(err);
    return 0;
}

long CUIParam::unholdUpdates() {
    if (!isHoldingUpdates_) return 0;
    // Cleared before reporting, so that changes caused by the owner's callbacks are reported
    // directly and do not alter the map during the loop.
    isHoldingUpdates_ = false;
    // The mark for the whole value covers the single elements, so one report replaces them all.
    if (heldElements_.findNode(-1)) {
        if (long err = owner_->performUpdateParamState(this, 0, 0)) return UIP_PASS(err);
    } else {
        for (auto it = heldElements_.begin(); it != heldElements_.end();) {
            const int first = it->key;
            int length = 0;
            // Joins neighbouring keys and needs the map to run in ascending order: held elements
            // 2, 3, 4 and 7 give the reports (2, 3) and (7, 1), as first and length.
            while (it != heldElements_.end() && it->key == first + length) {
                ++length;
                ++it;
            }
            if (long err = owner_->performUpdateParamState(this, first, length)) return UIP_PASS(err);
        }
    }
    heldElements_.clear();
    return 0;
}

long CUIParam::onParamChange(CAttributeMap& args) {
    auto arg = [&args](char const* name) {
        auto it = args.find(CString(name));
        return it == args.end() ? 0 : it->value.getInt(0);
    };
    const int g = arg(names::ArgGroup);
    // An event for another group is dropped unless it is addressed to all groups, the handle
    // follows any group, or the parameter has a single group.
    const bool concerns = g == currentGroup_ || g == names::AllGroups || isUpdateOnAnyGroup_ ||
                          (hasBridge() && bridge_->isSingleGroup());
    if (!concerns) return 0;
    // Runs before the report, so the owner learns of a change in usability before it is asked to
    // show the value.
    checkActiveState();
    const int offset = arg(names::ArgElementOffset);
    // A replacing change is reported as the whole value: offset 3 and count 2 give report(3, 2),
    // but report(0, 0) when replacing.
    const int count = arg(names::ArgIsReplacing) ? 0 : arg(names::ArgElementCount);
    return report(count == 0 ? 0 : offset, count);
}

long CUIParam::onGroupChange(CAttributeMap& args) {
    int g = -1;
    if (auto it = args.find(CString(names::ArgIndex)); it != args.end()) {
        bool ok = false;
        const int parsed = it->value.getString().getInt(-1, &ok);
        // A missing index, or one that does not parse as a number, selects -1.
        g = ok ? parsed : -1;
    }
    if (g == currentGroup_) return 0;
    currentGroup_ = g;
    checkActiveState();
    return report(0, 0);
}

// Before init has found the owner the offset is only stored. Whether the new offset keeps the
// handle usable is decided at the next checkActiveState.
long CUIParam::attrElement(CAttribute& value) {
    const int offset = value.getInt(0);
    if (offset == elementOffset_) return 0;
    elementOffset_ = offset;
    if (!owner_) return 0;
    return owner_->performUpdateParamState(this, 0, 0);
}

long CUIParam::attrBridge(CAttribute&) {
    // Until the children are done, init and initChilds make these connections themselves.
    if (getState() < StateChildsDone || sharedAttribute_) return 0;
    // Must precede resolveBridge, which replaces bridge_ and with it the name to stop listening
    // to.
    if (hasBridge()) unlistenObject(bridge_->getFullName(), CString(names::EventParamChange));
    if (long err = resolveBridge()) return err;
    isActive_ = hasBridge() && bridge_->hasParamInfo();
    // Tells the owner even when the state is the same as before, unlike checkActiveState, since
    // another parameter may now be behind the handle.
    if (long err = isActive_ ? owner_->performActivateParam(this) : owner_->performDeactivateParam(this))
        return UIP_PASS(err);
    if (long err = owner_->performUpdateParamState(this, 0, 0)) return UIP_PASS(err);
    if (hasBridge())
        listenObject(bridge_->getFullName(), CString(names::EventParamChange), CString(names::EventParamChange));
    return 0;
}

} // namespace zek
