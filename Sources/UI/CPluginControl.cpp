/*
 * Passes the A/B, copy and reset events on to the interface client and keeps the client supplied
 * with the default preset stored in AppDataLocal. init loads that preset, then subscribes to the
 * registry and sends it; later updates of the stored item arrive through the listener and repeat
 * the load and the send. The client calls for these actions go through listeningClient, so without
 * a subscription they do nothing and still report success.
 */
#include "CPluginControl.h"

#include "AudioNames.h"
#include "CAudioParamRegistry.h"
#include "CErrorCode.h"
#include "CHandlerForward.h"
#include "CMemoryReader.h"
#include "CObjectHandlers.h"
#include "ListNames.h"
#include "UIParamNames.h"

#define SourcePath "UI/CPluginControl"

namespace zek {

// Loads nothing itself: it raises the event on the owner, whose onDefaultPresetUpdate then reads
// the item and sends it.
void CPluginControlDefPresetListener::onUpdate(CUpdateData const*) {
    CAttributeMap args;
    owner->runEventBridged(CString(), CString(names::EventDefaultPresetUpdate), args);
}

CObject* CPluginControl::create() {
    return new CPluginControl;
}

CPluginControl::CPluginControl()
    : defaultPresetListener_(this), itemName_(CAudioParamRegistry::DefPresetItemName) {}

void CPluginControl::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent(names::EventOnAB, &_onAB);
    handlers.regEvent(names::EventOnCopy, &_onCopy);
    handlers.regEvent(names::EventOnReset, &_onReset);
    handlers.regEvent(names::EventDefaultPresetUpdate, &_onDefaultPresetUpdate);
}

long CPluginControl::_onAB(CObject* object) {
    return ZEK_FORWARD(static_cast<CPluginControl*>(object)->onAB(), SourcePath);
}

long CPluginControl::_onCopy(CObject* object) {
    return ZEK_FORWARD(static_cast<CPluginControl*>(object)->onCopy(), SourcePath);
}

long CPluginControl::_onReset(CObject* object) {
    return ZEK_FORWARD(static_cast<CPluginControl*>(object)->onReset(), SourcePath);
}

long CPluginControl::_onDefaultPresetUpdate(CObject* object) {
    return ZEK_FORWARD(static_cast<CPluginControl*>(object)->onDefaultPresetUpdate(), SourcePath);
}

long CPluginControl::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    interfaceClient_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                                  CString(names::AttrInterfaceClient));
    defaultPreset_ = CAudioPreset();
    hasDefaultPreset_ = false;
    // Must come before the subscription below, because onRegistryAttach sends whatever default has
    // been loaded by then.
    loadDefaultPreset();
    const CString registry(getStringAttribute(names::AttrParamRegistry));
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient_.get()) {
            // The call fills in registryListenId_. onRegistryAttach has to follow it, since
            // sendDefaultPreset does nothing while the id is -1.
            client->listenRegistry(registry, this, registryListenId_);
            onRegistryAttach();
        }
    return 0;
}

long CPluginControl::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The notifier is given the address of itemName_, so the member must stay in place until
    // releaseListeners clears the registration.
    defaultPresetListener_.setUpdateNotifier(&AppDataLocal, &itemName_);
    return 0;
}

void CPluginControl::releaseListeners() {
    defaultPresetListener_.setUpdateNotifier(nullptr, nullptr);
    if (registryListenId_ != -1)
        if (CAudioInterfaceClient* client = interfaceClient_.get()) client->unlistenRegistry(registryListenId_);
    registryListenId_ = -1;
    CObject::releaseListeners();
}

// Null means either no registry subscription or no resolving client, so callers have one check for
// both.
CAudioInterfaceClient* CPluginControl::listeningClient() {
    return registryListenId_ == -1 ? nullptr : interfaceClient_.get();
}

void CPluginControl::onRegistryAttach() {
    sendDefaultPreset();
}

long CPluginControl::onAB() {
    if (CAudioInterfaceClient* client = listeningClient()) client->exchangeShadowPreset(registryListenId_);
    return 0;
}

long CPluginControl::onCopy() {
    if (CAudioInterfaceClient* client = listeningClient()) client->updateShadowPreset(registryListenId_);
    return 0;
}

long CPluginControl::onReset() {
    if (CAudioInterfaceClient* client = listeningClient()) client->activateDefaultPreset(registryListenId_);
    return 0;
}

// The load comes first so that the new preset is the one sent. If it fails, the previous default
// is sent again.
long CPluginControl::onDefaultPresetUpdate() {
    loadDefaultPreset();
    sendDefaultPreset();
    return 0;
}

void CPluginControl::sendDefaultPreset() {
    // Without a loaded default nothing is sent, so the client is not handed the empty preset set
    // up in init.
    if (!hasDefaultPreset_) return;
    if (CAudioInterfaceClient* client = listeningClient()) client->setDefaultPreset(registryListenId_, defaultPreset_);
}

// Imports into a local preset and assigns it only on success, so a half-read item cannot replace
// the current default. An item without bytes also leaves that default as it is. The error is freed
// here because it is not passed on.
void CPluginControl::loadDefaultPreset() {
    CAppData::ByteBuffer bytes;
    AppDataLocal.getData(itemName_, bytes, PresetBlockTag, false);
    if (bytes.capacity == 0) return;
    CAudioPreset preset;
    CMemoryReader reader(bytes);
    if (long err = preset.importData(reader)) {
        // A damaged item keeps the default read before it.
        freeErrorCode(err);
        return;
    }
    defaultPreset_ = preset;
    hasDefaultPreset_ = true;
}

} // namespace zek
