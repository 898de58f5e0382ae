#pragma once
#include "CArray.h"
#include "CMap.h"
#include "CObject.h"
#include "CPtr.h"
#include "CString.h"
#include "CSubDouble.h"

namespace zek {

class CParamBridge;
class CSharedAttribute;
class CUIParamUpdateHandler;

// The editor's handle on one value ("ui:ui-param"), a child of the control that
// uses it; the parent must implement CUIParamUpdateHandler. Backed by one of:
// - a parameter bridge ("bridge"): elements from "element" on, in the group of the
//   group selector named by "group-selector" or group 0;
// - a shared attribute ("shared-attribute"), or its own "shared-attribute-value"
//   ("is-simple-attr"): one element of one component.
// Converts between value forms, frames change gestures so that one gesture gives
// one undo entry, and reports changes and its usability to its owner, optionally
// held back and reported afterwards in runs. Element indexes are relative to
// "element"; a negative group means the current group. Owns nothing but its own
// fields. UI thread only.
class CUIParam : public CObject {
public:
    using RawData = CBuffer<unsigned char, 48>;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    virtual long attrBridge(CAttribute& value);
    virtual long attrElement(CAttribute& value);
    virtual long attrSharedAttributeValue(CAttribute& value);
    virtual long onGroupChange(CAttributeMap& args);
    virtual long onParamChange(CAttributeMap& args);

    CSubDouble getRealValue(int element, int group);
    CSubDouble getAutomationValue(int element, int group);
    void getStringValue(int element, CString& out, int mode, int group, int component);
    RawData const* getRawDataValue(int element, int component);
    double getDisplayValue(double automation, int component) const;
    double getDefRealValue(int element, int component) const;
    double getDefAutomationValue(int element, int component) const;
    CString getDefStringValue(int element, int component, int mode) const;
    double getMinValue(int component);
    double getMaxValue(int component);
    int getElementCount(int group);
    int getElementSize();

    void setRealValue(int element, CSubDouble value, int group);
    void setAutomationValue(int element, CSubDouble value, int group);
    void setAutomationValues(int first, int count, CSubDouble* values, bool replacing, int group);
    void setStringValue(int element, CString const& text, int component);
    void moveRawDataValue(int element, int component, RawData& data);
    void reset(int element, bool createUndo, bool useFirstElement, int group, int undoId);
    void copyToGroup(int group);

    // Gestures nest; the bridge's undo entry opens at the first write inside one.
    void startChange(bool combine, int undoId, CArray<int, 32> const* groups);
    void finishChange();
    void holdUpdates() {
        if (isHoldingUpdates_) return;
        isHoldingUpdates_ = true;
        heldElements_.clear();
    }
    // Reports what was held, in runs of consecutive elements.
    long unholdUpdates();
    bool checkActiveState();
    // Shared-attribute and simple modes: stores a value text.
    long setAttrValue(CString const& text, bool immediate);

    CParamBridge* getBridge() const { return bridge_; }
    CString getBridgeName() const;
    int getElementOffset() const { return elementOffset_; }
    int getCurrentGroup() const { return currentGroup_; }
    bool isActive() const { return isActive_; }
    bool isChangeOpen() const { return isChangeOpen_; }

protected:
    static long _attrBridge(CObject* object, CAttribute& value);
    static long _attrElement(CObject* object, CAttribute& value);
    static long _attrSharedAttributeValue(CObject* object, CAttribute& value);
    static long _onGroupChange(CObject* object, CAttributeMap& args);
    static long _onParamChange(CObject* object, CAttributeMap& args);

private:
    bool hasBridge() const { return bridge_.get() != nullptr; }
    bool isLocalMode() const { return sharedAttribute_ || isSimpleAttr_; }
    int group(int g) const { return g < 0 ? currentGroup_ : g; }
    void doStartChange();
    // Reports a change now, or records it while updates are held.
    long report(int first, int count);
    long resolveBridge();
    void writeLocal(double value);

    cptr<CParamBridge*> bridge_;
    int elementOffset_ = 0;
    int currentGroup_ = 0;
    CMap<int, bool> heldElements_;
    bool isActive_ = false;
    bool isChangeOpen_ = false;
    bool isHoldingUpdates_ = false;
    bool isSimpleAttr_ = false;
    bool isUpdateOnAnyGroup_ = false;
    bool isChangePending_ = false;
    bool isCombine_ = false;
    int undoId_ = -1;
    CArray<int, 32> groupList_;
    CUIParamUpdateHandler* owner_ = nullptr;
    CSharedAttribute* sharedAttribute_ = nullptr;
    CString valueText_;
    int changeDepth_ = 0;
};

} // namespace zek
