#pragma once
#include "CArray.h"
#include "CAudioInterfaceClient.h"
#include "CAudioVizData.h"
#include "CMap.h"
#include "CObject.h"
#include "CPtr.h"
#include "CString.h"
#include "CTarget.h"

namespace zek {

// A display that receives visualisation records. It must unregister from the
// exchange before it is destroyed: the exchange keeps plain pointers.
class CVizListener : public CCheckedObject {
public:
    virtual ~CVizListener() = default;
    // Nothing has arrived for a while: drop what is shown.
    virtual void onClear() = 0;
    // One record of the named source, lent for the call only.
    virtual void onData(CString const& name, CAudioVizData* record) = 0;
};

// The editor's end of the visualisation transport ("ui:viz-exchange", at
// "ui.viz-exchange"): polls the instance through the interface client on every tick
// of its child timer ("timer-tag", "fps"), holds each record until the audio side
// has reached its time, hands it to the displays registered for its source whose
// filters accept it, clears displays that received nothing for "inactive-timeout"
// seconds, and keeps the export slot names. Owns held records, registrations and
// slot names; the timer is a child; neither the client nor the displays are owned.
// Main thread only.
class CVizExchange : public CObject, public CAudioInterfaceVizProcessor {
public:
    struct CListener {
        int id = -1;
        int slot = -1;    // -1: the editor's own instance
        int group = -1;   // -1: every group
        int channel = -1; // -1: every channel
        int idleTicks = 0;
        bool cleared = true;
    };
    struct CHoldDataItem {
        CString name;
        CPtrKeeper<CAudioVizData*> record;
    };
    using ListenerMap = CMap<CVizListener*, CListener>;
    using HeldItems = CStructArray<CHoldDataItem, 32>;


    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    // Detaches from the client and unlistens every registration.
    void releaseListeners() override;
    virtual long attrFPS(CAttribute& value);
    virtual long onTimer();

    void startViz() override;
    void stopViz() override;
    void clearViz() override;
    long onVizData(CInputStream& in) override;
    long onExportSlotNames(CInputStream& in) override;

    // Once per (name, display).
    void registerVizListener(CVizListener* listener, CString const& name, int slot, int group, int channel);
    void unregisterVizListener(CVizListener* listener, CString const& name);
    // The received name of the slot, or "".
    CString getExportSlotName(int slot) const;

    bool isActive() const { return isActive_; }
    double getFrameRate() const { return frameRate_; }
    int getInactiveTickLimit() const { return inactiveTickLimit_; }
    CObject* getTimer() const { return timer_; }
    int getHeldCount() const;
    CListener const* findListener(CVizListener* listener, CString const& name) const;

protected:
    static long _attrFPS(CObject* object, CAttribute& value);
    static long _onTimer(CObject* object);

private:
    long createTimer();
    void spreadVizData(CString const& name, CPtrKeeper<CAudioVizData*>& record);
    // Spreads and drops every held record due at time or before.
    void releaseDue(double time);

    bool isActive_ = false;
    CTarget<CAudioInterfaceClient*> interfaceClient_;
    double frameRate_ = 0.0;
    CObject* timer_ = nullptr;
    CMap<int, CString> exportSlotNames_;
    CMap<CString, ListenerMap> listeners_;
    int inactiveTickLimit_ = 0;
    CMap<double, HeldItems> held_;
};

} // namespace zek
