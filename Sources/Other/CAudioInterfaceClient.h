#pragma once
#include "CAudioParamDef.h"
#include "CAudioParamStorage.h"
#include "CMap.h"
#include "CParamInterfaceClient.h"
#include "CPtr.h"
#include "CString.h"

namespace zek {

// The editor's visualisation exchange as the client sees it. Not owned.
class CAudioInterfaceVizProcessor : public CCheckedObject {
public:
    virtual ~CAudioInterfaceVizProcessor() = default;
    virtual void startViz() = 0;
    virtual void stopViz() = 0;
    virtual void clearViz() = 0;
    // Read the rest of the message from the stream.
    virtual long onVizData(CInputStream& message) = 0;
    virtual long onExportSlotNames(CInputStream& message) = 0;
};

class CAudioInterfaceClient;

// The editor's end of the audio interface ("audio:interface-client"): the parameter
// interface client plus visualisation listeners, the instance's channel counts and
// sample rate, and the channel group names. Owns its visualisation listener records
// and the group-names copy; the visualisation processor is not owned. Editor's
// thread only.
class CAudioInterfaceClient : public CParamInterfaceClient {
public:
    struct CVizListener {
        int exportSlot = -1;
        CString sourceName;
    };

    // Keeps the info and values of the group-names parameter as received.
    class CGroupNamesParamListener : public CParamInterfaceParamListener {
    public:
        long onParamInfoChange(CInputStream& stream) override;
        long onParamChange(CAudioParamChangeData const& change) override;

        CAudioInterfaceClient* owner = nullptr;
    };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    void releaseListeners() override;

    virtual long onClearClient();
    virtual long onStartViz();
    virtual long onStopViz();
    virtual long onUpdateInternalChannelCount();
    virtual long onUpdateGroupCount();
    virtual long onUpdateIOChannelCounts();
    virtual long onUpdateSampleRate();
    virtual long onVizData();
    virtual long onExportSlotNames();
    virtual long onImportChannelLabels();

    int listenViz(int exportSlot, CString const& sourceName);
    void unlistenViz(int id);
    void registerVizListener(CVizListener const& record, int id);
    void unregisterVizListener(int id);
    void requestVizData(double time);
    void requestExportSlotNames();
    void requestInternalChannelCount();
    void requestGroupCount();
    void requestIOChannelCounts();
    void requestSampleRate();
    CString getGroupName(int group) const;

    void setVizProcessor(CAudioInterfaceVizProcessor* processor) { vizProcessor_ = processor; }
    CAudioInterfaceVizProcessor* getVizProcessor() const { return vizProcessor_; }
    int getInternalChannelCount() const { return internalChannels_; }
    int getGroupCount() const { return groups_; }
    int getInputChannelCount() const { return inputs_; }
    int getOutputChannelCount() const { return outputs_; }
    int getSidechainChannelCount() const { return sidechains_; }
    double getSampleRate() const { return sampleRate_; }
    int getSampleRateCounter() const { return sampleRateCounter_; }

private:
    void sendRequest(char const* name);

    int vizCounter_ = 0;
    CMap<int, CVizListener> vizListeners_;
    CAudioInterfaceVizProcessor* vizProcessor_ = nullptr;
    int internalChannels_ = 2;
    int groups_ = 2;
    int inputs_ = 2;
    int outputs_ = 2;
    int sidechains_ = 0;
    double sampleRate_ = 44100.0;
    CPtrKeeper<CAudioParamInfo*> groupNamesInfo_;
    CAudioParamStorage groupNamesValues_;
    CGroupNamesParamListener groupNamesListener_;
};

} // namespace zek
