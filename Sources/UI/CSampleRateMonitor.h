#pragma once
#include "CAudioInterfaceClient.h"
#include "CObject.h"
#include "CTarget.h"
#include "CUIParamUpdateHandler.h"

namespace zek {

// Tells editor objects the rate the instance's processing runs at: the host's
// sample rate from the client named by "interface-client", doubled once per
// oversampling step that the handles "quality-param" (the plug-in's choice; 0
// follows the host) and "host-quality-param" (the host's request) select. Sends
// "update" whenever the host or the effective rate changes. Owns nothing; the
// handles are children, the client is not owned. UI thread only.
class CSampleRateMonitor : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    virtual long onSampleRateChange();
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int first, int count) override;

    double getHostSampleRate() const { return hostSampleRate_; }
    double getSampleRate() const { return sampleRate_; }

protected:
    static long _onSampleRateChange(CObject* object);

private:
    CTarget<CAudioInterfaceClient*> interfaceClient_;
    CUIParam* qualityParam_ = nullptr;
    CUIParam* hostQualityParam_ = nullptr;
    double hostSampleRate_ = -1.0;
    double sampleRate_ = -1.0;
};

} // namespace zek
