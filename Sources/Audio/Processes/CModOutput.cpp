/*
 * Copies the input latency into the instance's audio environment, only while a new configuration
 * is applied and only if that environment exists.
 */
#include "Processes/CModOutput.h"

#include "CAudioEnv.h"
#include "CObjectHandlers.h"

namespace zek {

void CModOutput::update() {
    if (!configuring || !env || !env->audioEnv) return;
    env->audioEnv->latency = inputLatency;
}

CAudioProcessBase* CModOutputDef::createProcessObject() const {
    return new CModOutput;
}

CObject* CModOutput_create() {
    return new CModOutputDef;
}

void CModOutput_registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
}

} // namespace zek
