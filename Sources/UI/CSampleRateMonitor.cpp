/*
 * Works out the processing rate from the client's host rate and two quality handles, and announces
 * it when it changes. The client's event and a handle's arrival, activation, deactivation or new
 * value all lead to onSampleRateChange, which recomputes both rates from scratch and compares them
 * with the stored pair. That step needs the client, so init binds it first and then runs the step
 * once to obtain the starting rates.
 */
#include "CSampleRateMonitor.h"

#include <cmath>
#include <limits>

#include "CErrorCode.h"
#include "CParamInterfaceConnector.h"
#include "CSharedAttribute.h"
#include "CUIParam.h"
#include "UIParamNames.h"

#define SourcePath "UI/CSampleRateMonitor"

namespace zek {

CObject* CSampleRateMonitor::create() {
    return new CSampleRateMonitor;
}

void CSampleRateMonitor::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent(names::EventSampleRateChange, &CSampleRateMonitor::_onSampleRateChange);
}

long CSampleRateMonitor::_onSampleRateChange(CObject* object) {
    auto* self = static_cast<CSampleRateMonitor*>(object);
    if (long err = self->onSampleRateChange()) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CSampleRateMonitor::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    qualityParam_ = hostQualityParam_ = nullptr;
    // No real rate equals -1, so the first computation below counts as a change and sends the
    // update event.
    hostSampleRate_ = sampleRate_ = -1.0;
    interfaceClient_.bindRequired(this, CString::EmptyString, CString(names::EventSampleRateChange), nullptr,
                                  CString(names::AttrInterfaceClient));
    interfaceClient_.listen(CString(names::EventUpdateSampleRate), CString(names::EventSampleRateChange));
    if (long err = onSampleRateChange()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

void CSampleRateMonitor::registerParam(CUIParam* param) {
    CString const& name = param->getName();
    if (name == names::NameQualityParam)
        qualityParam_ = param;
    else if (name == names::NameHostQualityParam)
        hostQualityParam_ = param;
    // Until both handles have been registered the effective rate equals the host rate. The
    // callback returns nothing, so an error can only be logged here, while updateParamState passes
    // it on.
    logParamInterfaceError(onSampleRateChange());
}

void CSampleRateMonitor::activateParam(CUIParam*) {
    logParamInterfaceError(onSampleRateChange());
}

void CSampleRateMonitor::deactivateParam(CUIParam*) {
    logParamInterfaceError(onSampleRateChange());
}

long CSampleRateMonitor::updateParamState(CUIParam*, int, int) {
    return onSampleRateChange();
}

long CSampleRateMonitor::onSampleRateChange() {
    CAudioInterfaceClient* client = nullptr;
    if (long err = interfaceClient_.getChecked(client)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const double host = client->getSampleRate();
    double rate = host;
    if (qualityParam_ && hostQualityParam_ && qualityParam_->checkActiveState() &&
        hostQualityParam_->checkActiveState()) {
        // With a host rate of 48000, quality 3 gives 2 steps and 192000, quality 1 gives none and
        // 48000, and quality 0 with a host request of 1 gives one step and 96000.
        const long hostQuality = std::lround(double(hostQualityParam_->getRealValue(0, -1)));
        const long quality = std::lround(double(qualityParam_->getRealValue(0, -1)));
        // Quality 0 follows the host's request; quality k oversamples by 2^(k-1).
        const long steps = quality == 0 ? hostQuality : quality - 1;
        for (long i = 0; i < steps; ++i)
            rate *= 2.0;
    }
    constexpr double eps = std::numeric_limits<double>::epsilon();
    if (std::fabs(host - hostSampleRate_) <= eps && std::fabs(rate - sampleRate_) <= eps) return 0;
    // Both rates are stored before the event goes out, so a listener that calls the getters reads
    // the new pair. A failed send is logged and not repeated, because the next call finds the
    // rates unchanged.
    hostSampleRate_ = host;
    sampleRate_ = rate;
    logParamInterfaceError(sendEvent(CString(names::EventUpdate), false));
    return 0;
}

} // namespace zek
