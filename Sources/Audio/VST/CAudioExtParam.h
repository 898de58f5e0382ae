#pragma once
// Host-visible parameters: one automatable 0..1 slot per element of a framework parameter.
#include "CArray.h"
#include "CAudioParam.h"
#include "CObject.h"
#include "CString.h"
#include "CUpdateNotifier.h"

namespace zek {

class CAudioParamCollector;

// One host slot ("audio:ext-param") mapped onto one element of one group of a framework
// parameter. Owned by its list in the instance tree. The host index and bridge are set by the
// wrapper's initialisation. Every read-convert-write holds the parameter's lock; host reports are
// delivered by the outermost lock after it unlocks. Main thread or the audio thread (automation).
class CAudioExtParam : public CObject, public CUpdateListener {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static constexpr int MaxNameLength = 7;

    static CObject* create();
    ~CAudioExtParam() override;

    long init() override;
    void releaseListeners() override;
    void onUpdate(CUpdateData const* data) override;

    void setAutomationValueFromHost(double value);
    double getDefAutomationValue();
    CString getLabel() const;
    CString getParameterReadoutVal(double value);
    CString getParameterReadout() { return getParameterReadoutVal(automationValue_); }
    // The automation value of text; the element's default when the text does not parse.
    double getAutomationValueFromString(CString const& text);
    // Same, but answers false and leaves value alone when the text does not parse.
    bool parseAutomationValue(CString const& text, double& value);
    // Reads the element back and queues a host report when its automation value changed.
    void updateAutomationValue(CAudioParamSync& sync);

    void setHostIndex(int index) { hostIndex_ = index; }
    int getHostIndex() const { return hostIndex_; }
    void setHostBridge(CAudioAutomationHost* bridge) { hostBridge_ = bridge; }
    CAudioAutomationHost* getHostBridge() const { return hostBridge_; }
    double getAutomationValue() const { return automationValue_; }
    CString const& getExtName() const { return extName_; }
    CAudioParam* getParam() const { return param_; }
    int getGroup() const { return group_; }
    int getElementIndex() const { return elementIndex_; }

private:
    double defaultRealOf(int element) const;

    int group_ = 0;
    int elementIndex_ = 0;
    CString extName_;
    CAudioParamCollector* collector_ = nullptr;
    CAudioParam* param_ = nullptr;
    int hostIndex_ = 0;
    CAudioAutomationHost* hostBridge_ = nullptr;
    double automationValue_ = 0.0;
};

// The ordered host parameter set ("audio:ext-param-list"): an entry's position is its host index.
// The array does not own its entries (the tree does). Main thread.
class CAudioExtParamList : public CObject {
public:
    static CObject* create();

    long performAddChild(CObject* child) override;
    void removeChild(CObject* child) override;

    int getCount() const { return params_.getCount(); }
    CAudioExtParam* operator[](int index) const { return params_[index]; }

private:
    CInitArray<CAudioExtParam*> params_;
};

// Registers "audio:ext-param" and "audio:ext-param-list" with the class registry, once.
long registerAudioExtParamClasses();

} // namespace zek
