#pragma once
#include "CArray.h"
#include "CAudioInterfaceClient.h"
#include "CAudioParamDef.h"
#include "CAudioParamStorage.h"
#include "CObject.h"
#include "CParamInterfaceClient.h"
#include "CPtr.h"
#include "CSubDouble.h"
#include "CTarget.h"

namespace zek {

// The editor's gateway to one plug-in parameter ("ui:param-bridge"): subscribes to
// the parameter named by "param" through the interface client named by
// "interface-client", keeps a copy of its description and values, serves reads
// from the copy, sends clamped writes to the instance (echoed locally at once) and
// frames them as named undo entries. Every change is announced as "param-change".
// Any number of UI parameter handles share one bridge. Owns its copy and the
// description; the client is not owned. UI thread only: the client's messages are
// drained on the editor's run loop.
class CParamBridge : public CObject, public CParamInterfaceParamListener {
public:
    // Raw reads that find nothing return CAudioParamData::EmptyRawData.
    using RawData = CAudioParamData::ByteBuffer;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    // Unsubscribes and removes a held undo entry while the client still resolves.
    void releaseListeners() override;
    virtual long attrParam(CAttribute& value);
    virtual long onReset(CAttributeMap& args);
    long onParamInfoChange(CInputStream& stream) override;
    long onParamChange(CAudioParamChangeData const& change) override;

    // Conversions through the component's converter; 0 (or "") without a description.
    double convertAutomationToRealValue(double value, int component) const;
    double convertRealToAutomationValue(double value, int component) const;
    double convertAutomationToDisplayValue(double value, int component) const;
    CString convertRealToStringValue(double value, int component, int mode) const;
    CString convertAutomationToStringValue(double value, int component, int mode) const;
    double convertStringToRealValue(CString const& text, int component) const;
    // Whether the component takes whole real values only; false without a description.
    bool isDiscrete(int component) const;

    // Reads from the copy; group and element are absolute.
    int getElementCount(int group) const;
    void getRealValue(int group, int element, CSubDouble& out) const;
    void getAutomationValue(int group, int element, CSubDouble& out) const;
    double getDefRealValue(int element, int component) const;
    double getDefAutomationValue(int element, int component) const;
    void getStringValue(int group, int element, int component, CString& out, int mode) const;
    RawData const* getRawDataValue(int group, int element, int component) const;

    // Writes: clamped, sent to the instance under the current undo entry and
    // applied to the copy at once.
    void setRealValue(int group, int element, CSubDouble const& value);
    void setAutomationValue(int group, int element, CSubDouble const& value);
    void setAutomationValues(int group, int first, int count, CSubDouble const* values, bool replacing);
    void setStringValue(int group, int element, int component, CString const& text);
    void moveRawDataValue(int group, int element, int component, RawData& data);
    void copyGroupToGroup(int source, int target, int undoId);
    void resetParam(int group, int element, int undoId, bool createUndo, bool useFirstElement);

    // Undo framing.
    void startParamChange(int group, bool combine, int combineId, CArray<int, 32> const* groups);
    void finishParamChange();
    void setUndoDataId(int id);

    CAudioParamInfo const* getParamInfo() const { return paramInfo_.get(); }
    bool hasParamInfo() const { return paramInfo_.get() != nullptr; }
    bool isSingleGroup() const { return paramInfo_.get() && paramInfo_->layout.isSingleGroup; }
    bool isChanged() const { return isChanged_; }
    int getUndoDataId() const { return undoId_; }
    int getListenId() const { return listenId_; }
    CAudioParamStorage const& getStorage() const { return storage_; }
    // The client, or null when it does not resolve.
    CAudioInterfaceClient* getInterfaceClient() { return interfaceClient_.get(); }

protected:
    static long _attrParam(CObject* object, CAttribute& value);
    static long _onReset(CObject* object, CAttributeMap& args);

private:
    int elementSize() const;
    int resolveGroup(int group) const { return isSingleGroup() ? 0 : group; }
    CAudioParamConverter const* converter(int component) const;
    // Component of the element's default: the listed default, the first element's
    // when the element is beyond the list, else the component's minimum or 0.
    double defaultComponent(int element, int component) const;
    double clampComponent(double value, int component) const;
    // Real or automation values (clamped to 0..1 first) of count elements.
    void writeValues(int group, int first, int count, CSubDouble const* values, bool replacing, bool automation);
    void setElements(int group, int first, int count, double const* values, bool replacing, bool isLocalEcho);
    CString groupName(int group);

    int listenId_ = -1;
    bool isChanged_ = false;
    CPtrKeeper<CAudioParamInfo*> paramInfo_;
    CAudioParamStorage storage_;
    int undoId_ = -1;
    CTarget<CAudioInterfaceClient*> interfaceClient_;
};

} // namespace zek
