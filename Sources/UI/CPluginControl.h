#pragma once
#include "CAppData.h"
#include "CAudioInterfaceClient.h"
#include "CAudioPreset.h"
#include "CParamInterfaceClient.h"
#include "CTarget.h"

namespace zek {

class CPluginControl;

// Listens to the stored default preset: a change, announced on whatever thread
// wrote it, runs "default-preset-update" on the owner through its event bridge.
class CPluginControlDefPresetListener : public CAppDataListener<CPluginControl> {
public:
    explicit CPluginControlDefPresetListener(CPluginControl* theOwner = nullptr)
        : CAppDataListener<CPluginControl>(theOwner) {}
    void onUpdate(CUpdateData const*) override;
};

// The editor's commands on the instance's program registry ("ui:plugin-control",
// no view): A/B exchange ("on-ab"), copy to the other A/B slot ("on-copy"), reset
// to the default preset ("on-reset"). It also hands the user's default preset
// (the local item "default-preset") to the instance when it attaches to the
// registry and whenever the item changes. Without "param-registry" every command
// does nothing; an unreadable item leaves the previous default in place.
//
// Ownership: owns its default preset and item listener; the client is borrowed by
// path. Thread: the editor's main thread; the item listener only posts to it.
class CPluginControl : public CObject, public CParamInterfaceRegistryListener {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    using CObject::operator new;
    using CObject::operator delete;

    CPluginControl();

    long init() override;
    long initChilds() override;
    void releaseListeners() override;

    void onRegistryAttach() override;
    virtual long onAB();
    virtual long onCopy();
    virtual long onReset();
    virtual long onDefaultPresetUpdate();

    int getRegistryListenId() const { return registryListenId_; }
    bool hasDefaultPreset() const { return hasDefaultPreset_; }
    CAudioPreset const& getDefaultPreset() const { return defaultPreset_; }

private:
    static long _onAB(CObject* object);
    static long _onCopy(CObject* object);
    static long _onReset(CObject* object);
    static long _onDefaultPresetUpdate(CObject* object);

    // Reads the stored default; nothing stored or unreadable keeps the one held.
    void loadDefaultPreset();
    // Hands the held default to the instance, when listening and one was read.
    void sendDefaultPreset();
    // The client while listening to a registry, else null.
    CAudioInterfaceClient* listeningClient();

    int registryListenId_ = -1;
    CTarget<CAudioInterfaceClient*> interfaceClient_;
    CPluginControlDefPresetListener defaultPresetListener_;
    CAudioPreset defaultPreset_;
    bool hasDefaultPreset_ = false;
    CString itemName_;
};

} // namespace zek
