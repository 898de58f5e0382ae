#pragma once
#include "CArray.h"
#include "CAudioParam.h"
#include "CAudioPreset.h"
#include "CMap.h"
#include "CObject.h"
#include "CPair.h"
#include "CPtr.h"
#include "CSyncObject.h"
#include "CUpdateNotifier.h"

namespace zek {

class CAppData;
class CAudioParamCollector;
class CAudioParamRegistry;
class CAudioParamUndo;
class CAudioParamUndoData;
class CAudioParamUndoState;
struct CAudioEventList;

// Re-derives the instance's channel routing from the routing parameters, recording
// parameter changes into undo (may be null) and queuing audio events into events
// (may be null). Implemented by the plug-in wrapper, which stores itself into the
// master registry; the registry does not own it. Called under the registry's locks.
class CAudioRoutingInfoProvider {
public:
    virtual ~CAudioRoutingInfoProvider() = default;
    virtual void acquireRoutingInfo(CAudioParamUndoData* undo, CAudioEventList* events) = 0;
};

// Follows the preset-name parameter: an edit of its text from anywhere renames the
// current program. Member of its registry; runs on the changing thread.
class CAudioParamRegistryNameListener : public COwnedUpdateListener<CAudioParamRegistry> {
public:
    void onUpdate(CUpdateData const* data) override;
};

// A program registry ("audio:param-registry"): the parameters under one branch of an
// instance ("hierarchy") and their presets. The master registry also holds the
// factory bank, the session bank (the host's programs), one parked undo history per
// program, the default preset and the shadow (A/B) preset. Owns its banks, presets
// and undo states; parameters, collector, undo history and routing provider are not
// owned. Main thread or the editors' message thread, never the audio thread. Lock
// order: registry mutex (of several registries, in the collector's list order), the
// undo history's mutex, parameter-map mutex, the collector's lock, pending mutex, a
// parameter's lock (the whole order is written at CAudioParamCollector). Whoever
// writes the master registry's preset-name parameter holds its registry mutex first:
// the name listener takes it inside the parameter's lock.
class CAudioParamRegistry : public CObject, public CUpdateNotifier {
public:
    using CObject::operator new;
    using CObject::operator delete;
    using ItemMap = CAudioPreset::ItemMap;
    using UndoStateKeeper = CPtrKeeper<CAudioParamUndoState*>;

    struct CRegItem {
        CAudioParam* param;
        CString const* name; // owned by the collector's entry
    };

    static CObject* create();
    // The collector's and the parameters' entry points below are virtual so that
    // their tests can stand in a recording registry.

    CAudioParamRegistry();
    ~CAudioParamRegistry() override;

    long init() override;
    long initChilds() override;
    void releaseListeners() override;

    // The "hierarchy" text followed by "."; its length orders the registries.
    virtual CString const& getHierarchyPrefix() const { return prefix_; }
    CString const& getId() const { return id_; }
    virtual bool isEnumerated() const { return isEnumerated_; }
    bool isMaster() const { return isMaster_; }
    // Offers a parameter; true when the registry keeps it.
    virtual bool addParam(CString const& name, CAudioParam& param);
    // Master: program 0 becomes live and its storable values the defaults.
    virtual void enable();
    // Moves the parameters offered since the last call into the parameter map.
    void processParamMap();
    // Whether the parameter of sync is stored in this registry's presets.
    virtual bool isParamStorable(CAudioParamSync& sync, bool includePersistent);
    // The parameter holding the current preset's name, or null.
    virtual CAudioParam* getPresetNameParam() const { return presetNameParam_; }
    void setRoutingInfoProvider(CAudioRoutingInfoProvider* provider) { routing_ = provider; }

    // "168a:Default" gives "168a" and "Default"; without ':' the id is empty.
    static void separateIdAndName(CString const& full, CString& id, CString& text);

    // Programs (master only; others report none).
    int getProgramCount() const;
    int getCurrentProgram();
    CString getCurrentProgramName();
    CString getProgramName(int index);
    void getPresetNames(bool factory, CStructArray<CString, 32>& names, int& current);
    // With `left`, the program left gets back the values `left` lists in its slot, as an
    // activation of `left` without persistent values would leave them, and the audio thread gets
    // the new program's values alone, in one list; choosing the current program activates `left`.
    void setCurrentProgram(int index, void* sender, CAudioPreset const* left = nullptr);
    void setPresetName(int index, CString const& text, void* sender);
    // The caller holds the registry mutex.
    void setCurrentProgramNameNoSync(CString const& full, bool withUndo, bool rename, bool setParam,
                                     void* sender, CAudioParamUndoData* undoData, int group);

    // Activation and acquisition. An activation reads every item before it writes
    // any: a preset with a damaged item is refused whole and changes nothing.
    long activatePresetData(ItemMap const& items, bool asDefaults, bool includePersistent,
                            CAudioParamDist const& dist, int group, int element, bool truncate);
    // Errors of the activation are logged; a refused preset leaves the program's name.
    void activatePreset(CAudioPreset const& preset, CAudioParamUndoData* undoData, bool includePersistent,
                        int group);
    long activatePreset(CInputStream& is, bool includePersistent, int group);
    void activateFactoryPreset(int index);
    long activateBank(CInputStream& is, bool includePersistent);
    void acquirePreset(CAudioPreset& preset, int group);
    long acquirePreset(bool factory, int index, int group, COutputStream& os);
    void acquirePresetForBank(CAudioPreset& preset);
    long acquireBank(bool factory, COutputStream& os);
    bool isPresetCompatible(CAudioPreset const& preset) const;
    static bool isRoutingPresetCompatible(ItemMap const& items, bool midSideAllowed, bool sidechainAllowed);
    static bool isPresetFeatureUsed(CAudioPresetItem const& item, int feature);

    // The host's state chunk: one 'aprs' block holding the current program.
    long saveStateChunk(COutputStream& os);
    long loadStateChunk(CInputStream& is);
    // Room a preset record of this registry gets per parameter it can hold, on average.
    static constexpr long long MaxItemBytes = 65536;
    // Largest preset record (state chunk payload) accepted: what the declared
    // storable and persistent parameters can hold, each with MaxItemBytes, plus one
    // more for the name. Bounds what a small forged block may inflate to.
    long long getPresetSizeLimit();

    // Default, shadow and enumerated presets.
    void setDefaultPreset(CInputStream& is);
    void activateDefaultPreset();
    void updateShadowPreset();
    void exchangeShadowPreset();
    virtual void updateEnumPresets(CAudioParamChangeData const& change, CAudioParamDist const& dist);
    long activatePresetDataReset(CAudioParamDist const& dist, int group, int element, bool truncate);

    // The local application data store ("default-preset", local enumerated lists):
    // AppDataLocal unless set before init (tests give their own).
    static CAppData* LocalStore;
    // The item of the default preset ('aprs') in that store.
    static constexpr char DefPresetItemName[] = "default-preset";

    // For inspection.
    CAudioPresetBank const* getFactoryBank() const { return factory_.get(); }
    CAudioPresetBank const* getSessionBank() const { return session_.get(); }
    CAudioPreset const* getShadowPreset() const { return shadow_.get(); }
    CAudioParamUndo* getUndo() const { return undo_; }
    bool isDefaultLoaded() const { return defaultLoaded_; }
    CSyncObject& getRegistryLock() { return registrySync_; }

private:
    // Writes the preset name parameter, recorded in undoData when there is one.
    void setPresetNameText(int group, CString const& text, CAudioParamUndoData* undoData);
    friend class CAudioParamRegistryNameListener;

    void onPresetNameChange(CUpdateData const* data);
    void sendRegistryUpdate(void const* sender);
    // Undo record name of an activation of group (-1 for all).
    CString activationName(int group);
    // The mapped parameter of key, or one that a declaration exists for; null for an
    // item that names nothing the instance declares.
    CAudioParam* findItemParam(CString const& key);
    // The error the first damaged item that the activation would import meets.
    long checkPresetData(ItemMap const& items, bool includePersistent, CAudioParamDist const& dist);
    // What acquirePreset would store after an activation of `left` without persistent values,
    // computed beside the live values; the caller holds the registry mutex.
    void restoredPreset(CAudioPreset const& left, CAudioParamDist const& dist, CAudioPreset& slot);
    // The preset form of activatePreset, returning the activation's error.
    long activatePresetInner(CAudioPreset const& preset, CAudioParamUndoData* undoData,
                             bool includePersistent, int group);
    bool hasDefinition(CString const& fullName) const;
    void resizeProgramUndo(int count);
    long loadEnumBank();

    CString prefix_;
    CStructArray<CPair<CString, CString>> remaps_;
    bool isEnumerated_ = false;
    bool isElementEnum_ = false;
    bool isMaster_ = false;
    bool isGlobalParamStorable_ = false;
    bool defaultLoaded_ = false;
    CString id_;
    CAudioParamCollector* collector_ = nullptr;
    CString const* presetNaming_ = nullptr;
    CAudioParamUndo* undo_ = nullptr;
    CPtrKeeper<CAudioPresetBank*> factory_;
    CSyncObject registrySync_;
    CPtrKeeper<CAudioPresetBank*> session_;
    CPtrKeeper<CAudioPreset*> shadow_;
    UndoStateKeeper shadowUndo_;
    int currentProgram_ = 0;
    CAudioParam* presetNameParam_ = nullptr;
    CAudioParam* groupNamesParam_ = nullptr;
    CAudioParamRegistryNameListener nameListener_;
    CSyncObject mapSync_;
    CMap<CString, CAudioParam*> paramMap_;
    CInitArray<UndoStateKeeper> programUndo_;
    CSyncObject pendingSync_;
    CArray<CRegItem> pending_;
    CPtrKeeper<CAudioPresetBank*> enumBank_;
    CAudioRoutingInfoProvider* routing_ = nullptr;
};

// Registers "audio:param-registry" with the class registry, once.
long registerAudioParamRegistryClasses();

} // namespace zek
