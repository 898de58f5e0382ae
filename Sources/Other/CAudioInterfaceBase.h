#pragma once
#include "CAudioInterfaceDataProvider.h"
#include "CMap.h"
#include "CParamInterfaceBase.h"
#include "CPtr.h"
#include "CString.h"
#include "CUpdateNotifier.h"

namespace zek {

class CAudioViz;
class CAudioVizCollector;

// The instance's end of the audio interface ("audio:interface-base"): the parameter
// interface base plus visualisation listeners, channel counts, the sample rate and
// the host's edit gestures. Owns its visualisation listener records and the export
// slot name listener; provider and collector are not owned. Threads as its base;
// its senders run on whichever thread calls them.
class CAudioInterfaceBase : public CParamInterfaceBase, public CAudioInterfaceNotifier {
public:
    struct CVizListener {
        CAudioInterfaceBase* owner = nullptr;
        int exportSlot = -1;
        CString sourceName;
        CAudioViz* viz = nullptr;
        int listenerId = 0;
        int clientId = 0;
    };

    class CExportSlotNameListener : public COwnedUpdateListener<CAudioInterfaceBase> {
    public:
        void onUpdate(CUpdateData const* data) override;
    };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);
    ~CAudioInterfaceBase() override;

    long init() override;
    void releaseListeners() override;
    void beginParamEdit(CAudioParam* param, int group, int element) override;
    void endParamEdit(CAudioParam* param, int group, int element) override;
    void reportStepApplied(CAudioParamUndoData const& step) override;

    virtual long onListenViz();
    virtual long onUnlistenViz();
    virtual long onRequestVizData();
    virtual long onRequestExportSlotNames();
    virtual long onRequestInternalChannelCount();
    virtual long onRequestGroupCount();
    virtual long onRequestIOChannelCounts();
    virtual long onRequestSampleRate();
    virtual long onImportChannelLabels();

    void setDataProvider(CAudioInterfaceDataProvider* provider) override { provider_ = provider; }
    CAudioInterfaceDataProvider* getDataProvider() const { return provider_; }
    CAudioVizCollector* getVizCollector() const { return vizCollector_; }
    int getVizListenerCount();

    void clearClient() override;
    void startViz(int clientId) override;
    void stopViz(int clientId) override;
    void updateInternalChannelCount(int clientId);
    void updateGroupCount(int clientId);
    void updateIOChannelCounts(int clientId) override;
    void updateSampleRate(int clientId) override;
    CParamInterfaceBaseConnector* getBaseConnector() const override { return getConnector(); }
    void updateExportSlotNames(int clientId);

private:
    void sendPlain(int clientId, char const* name);

    CAudioInterfaceDataProvider* provider_ = nullptr;
    CAudioVizCollector* vizCollector_ = nullptr;
    CMap<int, CPtrKeeper<CVizListener*>> vizListeners_;
    CPtrKeeper<CExportSlotNameListener*> exportSlotNameListener_;
    bool vizDetached_ = false;
};

// Registers "audio:interface-base" and "audio:interface-client" unless the class registry has them.
long registerAudioInterfaceClasses();

} // namespace zek
