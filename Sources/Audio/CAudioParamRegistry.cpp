/*
 * Keeps presets for the parameters whose names begin with one prefix: it gathers those parameters,
 * writes their values out as named items and applies such items back. Parameters enter through
 * addParam into a queue, and processParamMap moves them into paramMap_, which acquisition and
 * activation both walk. A master registry also holds a factory bank, a session bank and an undo
 * history per program, while an enumerated one applies bank entries picked by an index value.
 * Where locks nest, registrySync_ comes before mapSync_, and a parameter's own lock comes after
 * mapSync_. Several methods enter registrySync_ or mapSync_ while their caller holds it, so both
 * must allow re-entry by the same thread.
 */
#include "CAudioParamRegistry.h"

#include <cmath>

#include "CAppData.h"
#include "CAudioEvent.h"
#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CAudioParamUndo.h"
#include "CConsole.h"
#include "CErrorCode.h"
#include "CMemoryReader.h"
#include "CWriteSeqBuffer.h"

// Passes an error on with a location line naming this registry.
#define REG_PASS(err) ZEK_PASS_ERROR((err), "Audio/CAudioParamRegistry", getFullName())

namespace zek {

namespace {

// Writes the record of code to the log and frees it.
void logError(long code) {
    CString text;
    if (isError(code, text, true)) CConsole::writeToLog(text.convertToASCII().getCStr());
}

// Writes the record of code to the log and keeps it for the caller.
void echoError(long code) {
    if (code) CErrorCodeInfo::fromCode(code)->echoLines();
}

} // namespace

// While this is null, init reads the stored default preset, and loadEnumBank a bank name without a
// leading slash, from AppDataLocal.
CAppData* CAudioParamRegistry::LocalStore = nullptr;

// --- Name listener ---

void CAudioParamRegistryNameListener::onUpdate(CUpdateData const* data) {
    if (owner) owner->onPresetNameChange(data);
}

// Copies a new text of the name parameter into the current program's name. It passes setParam as
// false, so the parameter is not written again from its own notification. Only group 0 names the
// program; changes in other groups are dropped.
void CAudioParamRegistry::onPresetNameChange(CUpdateData const* data) {
    // Only the master registry renames a program; the others would take their mutex
    // under the parameter's lock for nothing.
    if (!isMaster_ || !data || data->sender == this || !presetNameParam_) return;
    // The cast is unchecked. It holds because initChilds attaches the listener to the preset name
    // parameter alone, so the update has to be a parameter update.
    auto const* update = static_cast<CAudioParamUpdateData const*>(data);
    if (!update->change || update->change->group != 0) return;
    CString full = id_;
    full += ":";
    {
        CAudioParamSync sync(presetNameParam_, update->sync);
        // The whole name is one string field of the state.
        full += clipName(presetNameParam_->getStringElement(0, 0, sync),
                         CInputStream::MaxStringLength - encodedLength(full));
    }
    CSyncKeeper keep(registrySync_);
    setCurrentProgramNameNoSync(full, false, true, false, this, nullptr, 0);
}

// --- Life cycle ---

CObject* CAudioParamRegistry::create() {
    return new CAudioParamRegistry;
}

CAudioParamRegistry::CAudioParamRegistry() {
    nameListener_.owner = this;
}

CAudioParamRegistry::~CAudioParamRegistry() {
    // The listener keeps a plain pointer to this registry, so it is detached before the registry
    // goes away.
    nameListener_.setUpdateNotifier(nullptr, nullptr);
}

// Reads the attributes in an order that matters: the collector is found before the named
// parameters are fetched from it, and the session bank has its final size before the undo slots
// are sized after it. A registry that is not a master stops halfway, with at most an enumerated
// bank loaded.
long CAudioParamRegistry::init() {
    if (long err = CObject::init()) return REG_PASS(err);
    prefix_ = getStringAttribute(CString("hierarchy"));
    // The trailing dot makes the prefix end at a whole name part: "plugin.amp" becomes
    // "plugin.amp.", which matches "plugin.amp.gain" but not "plugin.amp2.gain".
    prefix_ += ".";

    remaps_.clear();
    CString const& remapText = getStringAttribute(CString("def-name-remap"));
    if (!remapText.isEmpty()) {
        CStringList parts;
        // Pairs are separated by spaces and written as from=to. "plugin.ch1=defs.channel
        // plugin.ch2=defs.channel" gives two pairs; a part that does not split into exactly two
        // pieces fails init.
        remapText.split(parts, ' ', true, true);
        for (CString const& part : parts) {
            CStringList pieces;
            part.split(pieces, '=', true, true);
            if (pieces.getCount() != 2)
                return ZEK_ERROR(
                    0, "Audio/CAudioParamRegistry", getFullName(),
                    "@zekstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' "
                    "defined.",
                    remapText);
            CPair<CString, CString>& pair = remaps_.add();
            pair.first = pieces[0];
            pair.second = pieces[1];
        }
    }

    isMaster_ = getBoolAttribute(CString("is-master"));
    isEnumerated_ = getBoolAttribute(CString("is-enumerated"));
    isElementEnum_ = getBoolAttribute(CString("is-element-enum"));
    id_ = getStringAttribute(CString("id"));
    isGlobalParamStorable_ = getBoolAttribute(CString("is-global-param-storable"));
    defaultLoaded_ = false;

    cptr<CAudioParamCollector*> collector;
    if (long err = findObjectByAttr(collector, CString("param-collector"), true)) return REG_PASS(err);
    collector_ = collector.get();

    // Keeps the address of the attribute's string, not a copy, so that string has to stay in place
    // for as long as activationName may be called.
    presetNaming_ = &getStringAttribute(CString("preset-naming"));
    CSyncKeeper keep(registrySync_);
    currentProgram_ = 0;

    CString const& undoName = getStringAttribute(CString("param-undo"));
    // An object that is not found, or is of another type, leaves undo_ null. Code that uses undo_
    // therefore tests it first and works without history when it is null.
    undo_ = undoName.isEmpty() ? nullptr : dynamic_cast<CAudioParamUndo*>(findObjectInternal(undoName));

    CString const& nameParam = getStringAttribute(CString("preset-name-param"));
    presetNameParam_ = nameParam.isEmpty() ? nullptr : &collector_->getParam(nameParam);
    CString const& groupNames = getStringAttribute(CString("group-names-param"));
    groupNamesParam_ = groupNames.isEmpty() ? nullptr : &collector_->getParam(groupNames);

    // From here on the code is for a master. Other registries keep factory_ and session_ null,
    // which is why the methods using the banks test isMaster_ before they touch them.
    if (!isMaster_) return isEnumerated_ ? loadEnumBank() : 0;

    factory_ = new CAudioPresetBank;
    session_ = new CAudioPresetBank;
    CString const& file = getStringAttribute(CString("file"));
    if (!file.isEmpty()) {
        // session_ is still empty at this point. Assigning it to the factory bank after a failed
        // load drops whatever the load had already put there, and the two banks start out equal in
        // both cases.
        if (long err = factory_->load(file)) {
            // The instance still starts, with one default program.
            freeErrorCode(err);
            *factory_ = *session_;
        } else {
            *session_ = *factory_;
        }
    }
    factory_->setName("Factory ROM");
    session_->setName("Session Bank");
    // The session bank must hold at least one program, because currentProgram_ starts at 0 and is
    // used as an index without a further test. The name begins with id_ and a colon, so
    // isPresetCompatible accepts the program when it is saved and read back.
    if (session_->getItemCount() == 0) {
        session_->presets.setItemCount(1);
        (*session_)[0].name = id_ + ":Default";
    }
    // programUndo_ runs parallel to the session bank: slot i belongs to program i, and
    // setCurrentProgram and activateBank index both with the same number.
    resizeProgramUndo(session_->getItemCount());

    CAppData* store = LocalStore ? LocalStore : &AppDataLocal;
    CAppData::ByteBuffer bytes;
    store->getData(CString(DefPresetItemName), bytes, PresetBlockTag, false);
    if (bytes.data && bytes.capacity > 0) {
        CAudioPreset stored;
        CMemoryReader reader(bytes);
        // A preset of another registry is ignored like an unreadable one, so that a
        // foreign item can never stand in for this registry's program 0.
        if (long err = stored.importData(reader))
            freeErrorCode(err);
        else if (isPresetCompatible(stored)) {
            (*session_)[0] = stored;
            // Tells enable that program 0 came from the store. Without it, enable puts the
            // instance name back to its default.
            defaultLoaded_ = true;
        }
    }
    return 0;
}

long CAudioParamRegistry::initChilds() {
    // The children are set up before the registry attaches its listener and announces itself to
    // the collector; releaseListeners undoes both of these steps.
    if (long err = CObject::initChilds()) return REG_PASS(err);
    if (presetNameParam_) nameListener_.setUpdateNotifier(collector_, presetNameParam_);
    collector_->registerRegistry(this);
    return 0;
}

void CAudioParamRegistry::releaseListeners() {
    if (presetNameParam_ && !isEnumerated_ && !isMaster_) {
        CSyncKeeper keep(mapSync_);
        // addParam attaches the registry to a parameter at once, while the parameter itself may
        // still wait in the queue. Emptying the queue into the map first lets the loop reach those
        // parameters too.
        processParamMap();
        for (auto& node : paramMap_) {
            if (node.value == presetNameParam_) continue;
            // A parameter's list of registries is changed under that parameter's lock, here and in
            // addParam.
            CSyncKeeper lock(node.value->getLock());
            node.value->removeRegistry(this);
        }
    }
    if (presetNameParam_) nameListener_.setUpdateNotifier(nullptr, nullptr);
    if (collector_) collector_->unregisterRegistry(this);
    CObject::releaseListeners();
}

void CAudioParamRegistry::resizeProgramUndo(int count) {
    programUndo_.setItemCount(count);
}

long CAudioParamRegistry::loadEnumBank() {
    CString const& storeName = getStringAttribute(CString("store-name"));
    if (storeName.isEmpty()) return 0;
    // A leading slash selects the global store and is cut from the item name: "/banks" reads item
    // "banks" from AppDataGlobal, while "banks" reads it from the local store. An empty name or
    // missing data is no error; enumBank_ stays null and updateEnumPresets then does nothing.
    const bool global = storeName[0] == '/';
    CAppData* store = global ? static_cast<CAppData*>(&AppDataGlobal)
                             : (LocalStore ? LocalStore : static_cast<CAppData*>(&AppDataLocal));
    CAppData::ByteBuffer bytes;
    store->getData(global ? storeName.substr(1) : storeName, bytes, SharedBanksBlockTag, false);
    if (!bytes.data || bytes.capacity == 0) return 0;
    CMemoryReader reader(bytes);
    long long count = 0;
    // The number at the front only tells whether a bank follows. A value below 1 means none, and
    // any higher value still leads to a single importData call.
    if (long err = reader.readDWord32LE(count)) return REG_PASS(err);
    if (count < 1) return 0;
    // The keeper holds the bank until the import has succeeded, so a failed read leaves enumBank_
    // as it was.
    CPtrKeeper<CAudioPresetBank*> bank(new CAudioPresetBank);
    if (long err = bank->importData(reader)) return REG_PASS(err);
    enumBank_ = bank.take();
    return 0;
}

// --- Parameters ---

bool CAudioParamRegistry::addParam(CString const& name, CAudioParam& param) {
    // The name must be longer than the prefix, since the rest becomes the map key. With the prefix
    // "plugin.amp." the name "plugin.amp.gain" passes, and "plugin.amp." alone is refused because
    // its key would be empty.
    const int n = prefix_.getLength();
    if (name.getLength() <= n || name.substr(0, n) != prefix_) return false;
    {
        CSyncKeeper keep(pendingSync_);
        // The item stores the addresses of the parameter and of its name, so the caller's string
        // must live until processParamMap has read it. Only pendingSync_ is needed here, which
        // lets a parameter be added while another thread holds mapSync_ during a long activation.
        pending_.add(CRegItem{&param, &name});
    }
    // The same condition guards the removal in releaseListeners and has to stay in step with it:
    // neither masters nor enumerated registries attach themselves to parameters.
    if (presetNameParam_ && !isEnumerated_ && !isMaster_ && &param != presetNameParam_) {
        CSyncKeeper lock(param.getLock());
        param.addRegistry(this);
    }
    return true;
}

// Moves the queued parameters into paramMap_. The queue is copied and pendingSync_ released before
// mapSync_ is taken. Callers often hold mapSync_ already, so taking it here under pendingSync_
// would have the two locks taken in both orders, which can deadlock.
void CAudioParamRegistry::processParamMap() {
    CArray<CRegItem> list;
    {
        CSyncKeeper keep(pendingSync_);
        if (pending_.isEmpty()) return;
        list = pending_;
        pending_.clear();
    }
    CSyncKeeper keep(mapSync_);
    const int n = prefix_.getLength();
    // Walks backwards so that, of two queued entries with the same name, the one added first is
    // written last and stays. An entry already in the map from an earlier call is replaced. With
    // the 11 characters of "plugin.amp." as prefix, "plugin.amp.gain" is filed under "gain".
    for (int i = list.getCount() - 1; i >= 0; --i)
        paramMap_[list[i].name->substr(n)] = list[i].param;
}

// Decides whether a parameter takes part in presets. A parameter without info does not. A storable
// one always does, a persistent one only when the caller asks for it, and a global one only when
// this registry's attribute allows it.
bool CAudioParamRegistry::isParamStorable(CAudioParamSync& sync, bool includePersistent) {
    CAudioParamInfo const* info = sync.getParam() ? sync.getParam()->getInfo() : nullptr;
    if (!info) return false;
    if (info->isStorable) return true;
    if (includePersistent && info->isPersistent) return true;
    return isGlobalParamStorable_ && info->isGlobal;
}

// Looks for a declaration under the remapped name. With the pair plugin.ch1 and defs.channel,
// "plugin.ch1.gain" is looked up as "defs.channel.gain". A matching pair without a declaration
// does not end the search, and with no matching pair the answer is false, even if the unchanged
// name is declared.
bool CAudioParamRegistry::hasDefinition(CString const& fullName) const {
    CObject* root = CObject::SharedObject.get();
    if (!root) return false;
    for (CPair<CString, CString> const& pair : remaps_) {
        const int n = pair.first.getLength();
        if (n > fullName.getLength() || fullName.substr(0, n) != pair.first) continue;
        CString target = pair.second;
        target += fullName.substr(n);
        if (dynamic_cast<CAudioParamDef*>(root->findObjectInternal(target))) return true;
    }
    return false;
}

// Finds the parameter for a preset key, creating it when it is declared but does not exist yet.
// The second lookup depends on getParam having queued the new parameter through addParam. The
// caller must hold mapSync_, and must not be iterating over paramMap_, since the map can grow
// here.
CAudioParam* CAudioParamRegistry::findItemParam(CString const& key) {
    if (auto* node = paramMap_.findNode(key)) return node->value;
    // Only a name that the instance declares becomes a parameter: a preset cannot
    // add parameters of its own.
    CString full = prefix_;
    full += key;
    if (!hasDefinition(full)) return nullptr;
    collector_->getParam(full);
    processParamMap();
    auto* node = paramMap_.findNode(key);
    return node ? node->value : nullptr;
}

void CAudioParamRegistry::enable() {
    if (!isMaster_) return;
    CSyncKeeper keep(registrySync_);
    // Program 0 is applied twice from one copy: first as live values with the persistent ones,
    // then as defaults without them. A later reset thus returns to the values of this program and
    // not to the declared ones.
    const ItemMap items = (*session_)[0].items;
    if (long err = activatePresetData(items, false, true, CAudioParamDist{}, -1, -1, false)) logError(err);
    if (long err = activatePresetData(items, true, false, CAudioParamDist{}, -1, -1, false)) logError(err);
    if (!defaultLoaded_) {
        CAudioParam& instanceName = collector_->getParam(CString("plugin.modMain.instance-name"));
        instanceName.resetElement(0, 0, nullptr, CAudioParamDist{}, false);
    }
}

// --- Names and programs ---

void CAudioParamRegistry::separateIdAndName(CString const& full, CString& id, CString& text) {
    // Splits at the first colon, so "amp:Lead: bright" gives the id "amp" and the text "Lead:
    // bright". A name without a colon has an empty id and is text as a whole.
    const int colon = full.isEmpty() ? -1 : full.findChar(':');
    if (colon < 0) {
        id.clear();
        text = full;
        return;
    }
    // Both parts are taken out before either result is written, because id or text may be the same
    // object as full.
    CString before = full.substr(0, colon);
    CString after = full.substr(colon + 1);
    id = before;
    text = after;
}

void CAudioParamRegistry::sendRegistryUpdate(void const* sender) {
    CUpdateData data{sender ? sender : this, 0};
    sendUpdate(&data);
}

int CAudioParamRegistry::getProgramCount() const {
    if (!isMaster_ || !factory_) return 0;
    // An empty factory bank counts as one program, matching the single default program that init
    // then puts into the session bank.
    return factory_->getItemCount() > 1 ? factory_->getItemCount() : 1;
}

int CAudioParamRegistry::getCurrentProgram() {
    CSyncKeeper keep(registrySync_);
    return currentProgram_;
}

CString CAudioParamRegistry::getCurrentProgramName() {
    if (!isMaster_) return CString();
    CSyncKeeper keep(registrySync_);
    return (*session_)[currentProgram_].name;
}

CString CAudioParamRegistry::getProgramName(int index) {
    if (!isMaster_) return CString();
    CSyncKeeper keep(registrySync_);
    if (index < 0 || index >= session_->getItemCount()) return CString();
    return (*session_)[index].name;
}

void CAudioParamRegistry::getPresetNames(bool factory, CStructArray<CString, 32>& names, int& current) {
    names.clear();
    current = -1;
    if (!isMaster_) return;
    // The factory bank is filled in init and only read by the methods here, so this branch takes
    // no lock. No factory preset counts as current, hence current stays -1.
    if (factory) {
        for (CAudioPreset const& p : factory_->presets)
            names.add(p.name);
        return;
    }
    CSyncKeeper keep(registrySync_);
    for (CAudioPreset const& p : session_->presets)
        names.add(p.name);
    current = currentProgram_;
}

// Leaves the current program for another one: the old values go into its slot, the undo histories
// change places, the new values are applied and the name parameter follows. With left given, the
// old slot is built from that preset instead of the live values. If index needs no change or is
// out of range, left is simply activated.
void CAudioParamRegistry::setCurrentProgram(int index, void* sender, CAudioPreset const* left) {
    if (!isMaster_) return;
    CSyncKeeper keep(registrySync_);
    if (index < 0 || index == currentProgram_ || index >= session_->getItemCount()) {
        if (left) activatePreset(*left, nullptr, false, -1);
        return;
    }
    // One list for the whole change: the audio thread, which may take a list between two
    // attachments, hears only the new program's values.
    CAudioParamCollector::EventHolder events(new CAudioEventList);
    const CAudioParamDist dist{nullptr, events.get(), false};
    if (left)
        restoredPreset(*left, dist, (*session_)[currentProgram_]);
    else
        acquirePreset((*session_)[currentProgram_], -1);
    // Parks the live history in the slot of the program being left and makes the new program's
    // history the live one. It must run before currentProgram_ changes, as the old index is needed
    // here.
    if (undo_) undo_->swapUndoData(programUndo_[currentProgram_], programUndo_[index]);
    CString id, text;
    separateIdAndName((*session_)[index].name, id, text);
    currentProgram_ = index;
    const ItemMap items = (*session_)[index].items;
    if (long err = activatePresetData(items, false, false, dist, -1, -1, false)) logError(err);
    if (presetNameParam_) presetNameParam_->setStringElement(0, 0, text, sender, nullptr, dist);
    collector_->attachEventList(events);
    sendRegistryUpdate(sender);
}

// Computes what the slot would hold if left had been activated and then acquired, without writing
// live values. The result is built aside in restored and assigned at the end, so a damaged item
// leaves no half-filled slot.
void CAudioParamRegistry::restoredPreset(CAudioPreset const& left, CAudioParamDist const& dist,
                                         CAudioPreset& slot) {
    CSyncKeeper keep(mapSync_);
    processParamMap();
    const CString name = left.name; // `slot` may be `left`
    CString id, text;
    separateIdAndName(name, id, text);
    // Holds pointers into left.items. As slot may be the same preset as left, slot must not be
    // written while these are still in use.
    CMap<CAudioParam*, CAudioParam::ByteBuffer const*> listed;
    for (auto const& node : left.items)
        if (CAudioParam* param = findItemParam(node.key)) listed[param] = &node.value.data;
    CAudioPreset restored;
    restored.name = name;
    for (auto const& node : paramMap_) {
        CAudioParam* param = node.value;
        CAudioParamSync sync(param, nullptr);
        if (!param->forceDefined(remaps_, sync, dist) || !isParamStorable(sync, true)) continue;
        CAudioParam::ByteBuffer& out = restored.items[node.key].data;
        // Persistent values stay as they play; every other one is listed or its default.
        if (!isParamStorable(sync, false)) {
            param->exportStorage(out, &sync, -1);
            continue;
        }
        auto* found = listed.findNode(param);
        CString const* named = param == presetNameParam_ ? &text : nullptr;
        // Each listed item is read once, as the activation's check would: a damaged one would
        // have refused the list whole, leaving the live values and the name as they are.
        if (long err = param->exportActivated(found ? found->value : nullptr, named, out, &sync)) {
            logError(err);
            acquirePreset(slot, -1);
            return;
        }
    }
    slot = restored;
}

void CAudioParamRegistry::setPresetName(int index, CString const& text, void* sender) {
    if (!isMaster_) return;
    CSyncKeeper keep(registrySync_);
    CString full = id_;
    full += ":";
    full += clipName(text, CInputStream::MaxStringLength - encodedLength(full));
    // Renaming the current program also sets the name parameter and makes an undo step. Another
    // program just gets its stored name changed; its name reaches the parameter when
    // setCurrentProgram selects it.
    if (index == currentProgram_) {
        setCurrentProgramNameNoSync(full, true, true, true, sender, nullptr, 0);
    } else if (index >= 0 && index < session_->getItemCount()) {
        (*session_)[index].name = full;
        sendRegistryUpdate(sender);
    }
}

void CAudioParamRegistry::setCurrentProgramNameNoSync(CString const& fullName, bool withUndo, bool rename,
                                                      bool setParam, void* sender,
                                                      CAudioParamUndoData* undoData, int group) {
    const CString full = fullName; // may refer to the name it replaces
    if (isMaster_ && rename) {
        (*session_)[currentProgram_].name = full;
        sendRegistryUpdate(sender);
    }
    if (!setParam || !presetNameParam_) return;
    CString id, text;
    separateIdAndName(full, id, text);
    // Picks where the change is recorded. A record passed in takes the name as part of the
    // caller's step, even if withUndo is false. With withUndo and no record, the rename becomes a
    // step of its own, provided there is an undo object. Otherwise the name is written unrecorded.
    if (!withUndo || undoData) {
        setPresetNameText(group, text, undoData);
    } else if (undo_) {
        auto* record = new CAudioParamUndoData(CString("Program name change"), false, -1);
        setPresetNameText(group, text, record);
        undo_->addUndoData(record);
    } else {
        setPresetNameText(group, text, nullptr);
    }
}

void CAudioParamRegistry::setPresetNameText(int group, CString const& text, CAudioParamUndoData* undoData) {
    CAudioParamSync sync(presetNameParam_, nullptr);
    CAudioParamInfo const* info = presetNameParam_->getInfo();
    // The value sent below is the id of a string held in data, which makes sense only for a
    // parameter of this data type; another type is left alone.
    if (!info || info->layout.dataType != 1) return;
    CAudioParamData data;
    const double id = data.addString(text);
    CAudioParamChangeData change;
    change.group = group;
    change.first = 0;
    change.count = 1;
    change.truncate = false;
    change.source = this;
    change.layout = info->layout;
    // The change points at the local id and data, so both must stay alive until
    // setElementsRecorded returns.
    change.values = &id;
    change.data = &data;
    // The name goes into the step of the preset it names, also where the name parameter is
    // kept out of presets (a scheme's name): an undo brings back both.
    presetNameParam_->setElementsRecorded(change, &sync, CAudioParamDist{undoData, nullptr, false});
}

// --- Activation ---

// The caller's distribution, gathering its events in `own` when the caller gives
// neither an event list nor immediate writes; `own` then goes to the collector.
static CAudioParamDist gatheringDist(CAudioParamDist const& dist, CAudioParamCollector::EventHolder& own) {
    // The result may carry a plain pointer to the list in own, so own has to live as long as the
    // returned distribution. Callers test own afterwards: if it is set, the list is theirs to
    // attach.
    CAudioParamDist work = dist;
    if (!dist.events && !dist.immediate) {
        own = new CAudioEventList;
        work.events = own.get();
    }
    return work;
}

// Reads the items without writing values. It skips the same items as activatePresetData does, so a
// damaged item that would not be applied anyway does not refuse the preset. The caller must hold
// mapSync_. Parameters may become defined on the way, and their events go to dist.
long CAudioParamRegistry::checkPresetData(ItemMap const& items, bool includePersistent,
                                          CAudioParamDist const& dist) {
    for (auto const& node : items) {
        CAudioParam* param = findItemParam(node.key);
        if (!param) continue;
        CAudioParamSync sync(param, nullptr);
        if (!param->forceDefined(remaps_, sync, dist) || !isParamStorable(sync, includePersistent)) continue;
        if (long err = param->checkImport(node.value.data, &sync)) return REG_PASS(err);
    }
    return 0;
}

long CAudioParamRegistry::activatePresetData(ItemMap const& items, bool asDefaults, bool includePersistent,
                                             CAudioParamDist const& dist, int group, int element,
                                             bool truncate) {
    CSyncKeeper keep(mapSync_);
    processParamMap();
    CAudioParamCollector::EventHolder own;
    const CAudioParamDist work = gatheringDist(dist, own);
    // A preset applies whole or not at all: every item is read once before any is
    // written, so a damaged one refuses the preset with nothing changed.
    if (long err = checkPresetData(items, includePersistent, work)) {
        if (own) collector_->attachEventList(own); // definitions made on the way
        return err;
    }
    // Collects the parameters that the preset may not list; what is left after the item loop goes
    // back to its defaults. With asDefaults nothing is collected, so unlisted parameters keep the
    // defaults they have.
    CMap<CAudioParam*, bool> unwritten;
    if (!asDefaults)
        for (auto const& node : paramMap_)
            unwritten[node.value] = true;

    // The first failing item ends the loop and the resets are then skipped, but routing is still
    // refreshed and the events are still attached. The error is returned after that cleanup.
    long failure = 0;
    for (auto const& node : items) {
        CAudioParam* param = findItemParam(node.key);
        if (!param) continue;
        if (!asDefaults) unwritten.erase(param);
        CAudioParamSync sync(param, nullptr);
        if (!param->forceDefined(remaps_, sync, work) || !isParamStorable(sync, includePersistent)) continue;
        if (long err =
                param->importStorage(node.value.data, &sync, asDefaults, work, group, element, truncate)) {
            failure = REG_PASS(err);
            break;
        }
    }
    if (!asDefaults) {
        if (!failure)
            for (auto const& node : unwritten) {
                CAudioParamSync sync(node.key, nullptr);
                if (node.key->forceDefined(remaps_, sync, work) && isParamStorable(sync, includePersistent))
                    node.key->resetToDefaults(group, element, truncate, &sync, work);
            }
        // After a failed item too: the wrapper follows what was written.
        if (routing_) routing_->acquireRoutingInfo(work.undo, work.events);
    }
    // Whatever was written reaches the audio thread, also when an item failed, so
    // the audio side never lags behind what the editors were told.
    if (own) collector_->attachEventList(own);
    // Applying items can bring new parameters into the queue; they are moved into the map before
    // mapSync_ is released.
    processParamMap();
    return failure;
}

long CAudioParamRegistry::activatePresetInner(CAudioPreset const& preset, CAudioParamUndoData* undoData,
                                              bool includePersistent, int group) {
    const CAudioPreset copy = preset; // the rename below may replace the source
    const int nameGroup = group != -1 ? group : 0;
    // The activation resets a name kept out of the undo record to its default before the
    // naming below records it: the step keeps the name from before the reset.
    CAudioParamUndoData before;
    bool keepName = false;
    if (undoData && presetNameParam_) {
        CAudioParamSync sync(presetNameParam_, nullptr);
        CAudioParamInfo const* info = presetNameParam_->getInfo();
        keepName = info && info->layout.dataType == 1 && !info->isStorable && !info->isPersistent;
        if (keepName)
            before.storeOriginalData(presetNameParam_->getName(), nameGroup, presetNameParam_->getStorage(),
                                     false);
    }
    // A refused preset leaves the program as it was, its name included.
    if (long err = activatePresetData(copy.items, false, includePersistent,
                                      CAudioParamDist{undoData, nullptr, false}, group, -1, false))
        return err;
    // Comes after the activation has succeeded and before the naming, so the older text is already
    // in the record when the new name is added.
    if (keepName) undoData->storeOriginalFrom(before, presetNameParam_->getName(), nameGroup);
    // Passing the record along makes the values and the name one undo step. With rename set, a
    // master's current program takes the preset's full name.
    setCurrentProgramNameNoSync(copy.name, false, true, true, this, undoData, nameGroup);
    return 0;
}

void CAudioParamRegistry::activatePreset(CAudioPreset const& preset, CAudioParamUndoData* undoData,
                                         bool includePersistent, int group) {
    if (long err = activatePresetInner(preset, undoData, includePersistent, group)) logError(err);
}

// Builds the title of an undo step. With the naming "Channel", group -1 gives "Channel activate",
// and group 2 without a names parameter gives "Channel activate (3)", as groups are shown counting
// from 1.
CString CAudioParamRegistry::activationName(int group) {
    CString name = presetNaming_ ? *presetNaming_ : CString();
    if (group == -1) {
        name += " activate";
        return name;
    }
    CString label;
    if (groupNamesParam_) {
        CAudioParamSync sync(groupNamesParam_, nullptr);
        // A group past the stored names reads its default name ("1" ... "8").
        label = groupNamesParam_->getStringElement(0, group, sync);
    } else {
        label = CString::itos(group + 1);
    }
    name += " activate (";
    name += label;
    name += ")";
    return name;
}

long CAudioParamRegistry::activatePreset(CInputStream& is, bool includePersistent, int group) {
    CAudioPreset preset;
    if (long err = preset.importData(is)) return REG_PASS(err);
    if (!isPresetCompatible(preset))
        return ZEK_ERROR(
            0, "Audio/CAudioParamRegistry", getFullName(),
            "@zekstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
    // The record is created after the stream has been read and the id accepted, so the early
    // returns above have nothing to free.
    CAudioParamUndoData* record = undo_ ? new CAudioParamUndoData(activationName(group), false, -1) : nullptr;
    long err = 0;
    {
        CSyncKeeper keep(registrySync_);
        err = activatePresetInner(preset, record, includePersistent, group);
    }
    // The step records what was written, also when an item failed.
    if (record) undo_->addUndoData(record);
    if (err) {
        // The error is logged without being freed, because the same code is also returned to the
        // caller.
        echoError(err);
        return REG_PASS(err);
    }
    return 0;
}

void CAudioParamRegistry::activateFactoryPreset(int index) {
    if (!isMaster_) return;
    CSyncKeeper keep(registrySync_);
    if (index < 0 || index >= factory_->getItemCount()) return;
    CAudioParamUndoData* record =
        undo_ ? new CAudioParamUndoData(CString("ROM preset activate"), false, -1) : nullptr;
    // The preset is applied to the current program, which also takes over its name;
    // currentProgram_ does not change, and neither does the factory bank.
    activatePreset((*factory_)[index], record, false, -1);
    if (record) undo_->addUndoData(record);
}

long CAudioParamRegistry::activateBank(CInputStream& is, bool includePersistent) {
    CAudioPresetBank bank;
    if (long err = bank.importData(is)) return REG_PASS(err);
    if (!isMaster_)
        return ZEK_ERROR(0, "Audio/CAudioParamRegistry", getFullName(),
                         "@zekstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
    CSyncKeeper keep(registrySync_);
    // The smaller count decides, so the session bank keeps its size. A bank of 10 fills a session
    // of 8 with its first 8 programs, and a bank of 3 replaces programs 0 to 2 and leaves the
    // others.
    const int n =
        bank.getItemCount() < session_->getItemCount() ? bank.getItemCount() : session_->getItemCount();
    for (int i = 0; i < n; ++i)
        if (!isPresetCompatible(bank[i]))
            return ZEK_ERROR(0, "Audio/CAudioParamRegistry", getFullName(),
                             "@zekstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
    {
        // A program with a damaged item could never be activated: refuse the bank whole.
        CSyncKeeper keepMap(mapSync_);
        processParamMap();
        CAudioParamCollector::EventHolder own;
        const CAudioParamDist work = gatheringDist(CAudioParamDist{}, own);
        long err = 0;
        for (int i = 0; i < n && !err; ++i)
            err = checkPresetData(bank[i].items, includePersistent, work);
        if (own) collector_->attachEventList(own);
        if (err) return err;
    }
    for (int i = 0; i < n; ++i) {
        (*session_)[i] = bank[i];
        // The parked history describes values that the new program no longer has, so it is dropped
        // together with them.
        programUndo_[i].reset();
    }
    if (currentProgram_ < bank.getItemCount()) {
        // The current program was replaced, so its live history is void as well. Swapping in an
        // empty keeper clears it, and the old history goes when the block ends.
        if (undo_) {
            UndoStateKeeper live, empty;
            undo_->swapUndoData(live, empty);
        }
        activatePreset((*session_)[currentProgram_], nullptr, includePersistent, -1);
    } else {
        sendRegistryUpdate(this);
    }
    return 0;
}

// --- Acquisition ---

void CAudioParamRegistry::acquirePreset(CAudioPreset& preset, int group) {
    preset.clear();
    if (isMaster_) {
        CSyncKeeper keep(registrySync_);
        const CString name = (*session_)[currentProgram_].name;
        preset.name = name;
    } else {
        CString name = id_;
        name += ":";
        if (presetNameParam_) {
            CAudioParamSync sync(presetNameParam_, nullptr);
            name += presetNameParam_->getStringElement(group < 0 ? 0 : group, 0, sync);
        }
        preset.name = name;
    }
    // Persistent values are written into the preset in any case. Whether they are applied later is
    // decided by includePersistent at activation.
    CSyncKeeper keep(mapSync_);
    processParamMap();
    for (auto const& node : paramMap_) {
        CAudioParam* param = node.value;
        CAudioParamSync sync(param, nullptr);
        if (!param->getInfo() || !isParamStorable(sync, true)) continue;
        // A parameter with no elements in the requested group gets no item, and an activation then
        // treats it as unlisted.
        if (group >= 0 && param->getStorage().getElementCount(group) < 1) continue;
        param->exportStorage(preset.items[node.key].data, &sync, group);
    }
}

// A registry without banks writes its live values and ignores factory and index. For a master,
// index -1 stands for the current program.
long CAudioParamRegistry::acquirePreset(bool factory, int index, int group, COutputStream& os) {
    if (!isMaster_) {
        CSyncKeeper keep(registrySync_);
        CAudioPreset preset;
        acquirePreset(preset, group);
        if (long err = preset.exportData(os)) return REG_PASS(err);
        return 0;
    }
    if (factory) {
        if (index < 0 || index >= factory_->getItemCount())
            return ZEK_ERROR(
                0, "Audio/CAudioParamRegistry", getFullName(),
                "@zekstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 "
                "specified.",
                CString::itos(index));
        if (long err = (*factory_)[index].exportData(os)) return REG_PASS(err);
        return 0;
    }
    CSyncKeeper keep(registrySync_);
    if (index == -1) index = currentProgram_;
    if (index < 0 || index >= session_->getItemCount())
        return ZEK_ERROR(0, "Audio/CAudioParamRegistry", getFullName(),
                         "@zekstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 "
                         "specified.",
                         CString::itos(index));
    // Live changes are not written to the slot as they happen, so the current program is refreshed
    // before export. Other programs are written as they were last stored.
    if (index == currentProgram_) acquirePreset((*session_)[index], -1);
    if (long err = (*session_)[index].exportData(os)) return REG_PASS(err);
    return 0;
}

// Refreshes the current program for a bank export and spreads persistent values: with three
// programs, a persistent parameter of the current one is copied into the other two. The caller
// must hold registrySync_, since the session bank is used here without taking it.
void CAudioParamRegistry::acquirePresetForBank(CAudioPreset& preset) {
    preset.clear();
    const CString name = (*session_)[currentProgram_].name;
    preset.name = name;
    CSyncKeeper keep(mapSync_);
    processParamMap();
    for (auto const& node : paramMap_) {
        CAudioParam* param = node.value;
        CAudioParamSync sync(param, nullptr);
        if (!param->getInfo() || !isParamStorable(sync, true)) continue;
        CAudioPresetItem& item = preset.items[node.key];
        param->exportStorage(item.data, &sync, -1);
        if (!param->getInfo()->isPersistent) continue;
        // Persistent values are the same in every program of a bank.
        for (int i = 0; i < session_->getItemCount(); ++i)
            if (&(*session_)[i] != &preset) (*session_)[i].items[node.key] = item;
    }
}

long CAudioParamRegistry::acquireBank(bool factory, COutputStream& os) {
    if (!isMaster_)
        return ZEK_ERROR(
            0, "Audio/CAudioParamRegistry", getFullName(),
            "@zekstr_CAudioParamRegistry_acquireBank_NonMasterRegistry Acquiring bank in a non-master "
            "registry is an error.");
    if (factory) {
        if (long err = factory_->exportData(os)) return REG_PASS(err);
        return 0;
    }
    CSyncKeeper keep(registrySync_);
    acquirePresetForBank((*session_)[currentProgram_]);
    if (long err = session_->exportData(os)) return REG_PASS(err);
    return 0;
}

bool CAudioParamRegistry::isPresetCompatible(CAudioPreset const& preset) const {
    CString id, text;
    separateIdAndName(preset.name, id, text);
    // The whole id must match: for the id "amp", "amp:Clean" is accepted, while "amp2:Clean" and a
    // plain "Clean" are not.
    return id == id_;
}

bool CAudioParamRegistry::isRoutingPresetCompatible(ItemMap const& items, bool midSideAllowed,
                                                    bool sidechainAllowed) {
    // A preset without the item counts as not using the feature, so presets that lack these keys
    // stay compatible.
    auto used = [&](char const* key, int feature) {
        auto* node = items.findNode(CString(key));
        return node && isPresetFeatureUsed(node->value, feature);
    };
    const bool midSide = used("ms-pairs", 0);
    const bool sidechain = used("sidechain", 1) || used("sidechain-mute", 2);
    if (midSide && !midSideAllowed) return false;
    return !(sidechain && !sidechainAllowed);
}

bool CAudioParamRegistry::isPresetFeatureUsed(CAudioPresetItem const& item, int feature) {
    // An item holds a definition string followed by the stored values. The string is read just to
    // get past it. An item that cannot be read counts as not using the feature, and its error is
    // freed.
    CMemoryReader reader(item.data.data, item.getLength());
    CString definition;
    CAudioParamStorage scratch;
    scratch.setInfo({1, 0, false, false});
    if (long err = reader.readString(definition)) {
        freeErrorCode(err);
        return false;
    }
    if (long err = scratch.load(reader)) {
        freeErrorCode(err);
        return false;
    }
    const int n = scratch.getElementCount(0);
    double const* values = scratch.getGroupValues(0);
    for (int e = 0; e < n; ++e) {
        // Features 0 and 2 are in use as soon as one rounded value is not zero. Feature 1 is
        // unused while each element holds its own index: 0, 1, 2 is unused, but 0, 0, 2 is used
        // because element 1 holds 0.
        const long v = std::lround(values[e]);
        if ((feature == 0 || feature == 2) && v != 0) return true;
        if (feature == 1 && v != e) return true;
    }
    return false;
}

// --- State chunk ---

long CAudioParamRegistry::saveStateChunk(COutputStream& os) {
    CWriteSeqBuffer record(4096);
    // Asks for the current program, or for the live values when this is no master, across the
    // groups. The record is packed under the block tag that loadStateChunk asks for.
    if (long err = acquirePreset(false, -1, -1, record)) return REG_PASS(err);
    COutputStream::ByteBuffer payload;
    record.moveToBuffer(payload);
    if (long err = os.writeCompressedData(payload, PresetBlockTag)) return REG_PASS(err);
    return 0;
}

long long CAudioParamRegistry::getPresetSizeLimit() {
    CSyncKeeper keep(mapSync_);
    processParamMap();
    // Starts at 1 to leave room for what the record holds besides its items, such as the name.
    // With 20 storable parameters the limit is 21 times MaxItemBytes.
    long long items = 1;
    for (auto const& node : paramMap_) {
        CAudioParamSync sync(node.value, nullptr);
        if (isParamStorable(sync, true)) ++items;
    }
    return items * MaxItemBytes;
}

long CAudioParamRegistry::loadStateChunk(CInputStream& is) {
    CInputStream::ByteBuffer payload;
    if (long err = is.readCompressedData(payload, PresetBlockTag, getPresetSizeLimit())) return REG_PASS(err);
    CMemoryReader reader(payload);
    // A saved state brings back persistent values as well, unlike a program change or a factory
    // preset, which leave them alone.
    if (long err = activatePreset(reader, true, -1)) return REG_PASS(err);
    return 0;
}

// --- Default, shadow and enumerated presets ---

void CAudioParamRegistry::setDefaultPreset(CInputStream& is) {
    if (!isMaster_) return;
    CAudioPreset preset;
    if (long err = preset.importData(is)) {
        freeErrorCode(err);
        return;
    }
    // Defaults of another registry's preset would leave a session that cannot be
    // restored; it is ignored like an unreadable one.
    if (!isPresetCompatible(preset)) return;
    CSyncKeeper keep(registrySync_);
    // Applied as defaults, so unlisted parameters are not reset and the routing is not refreshed.
    // Persistent parameters are left out.
    if (long err = activatePresetData(preset.items, true, false, CAudioParamDist{}, -1, -1, false))
        logError(err);
}

void CAudioParamRegistry::activateDefaultPreset() {
    if (!isMaster_) return;
    CAudioParamUndoData* record =
        undo_ ? new CAudioParamUndoData(CString("Master reset"), false, -1) : nullptr;
    {
        // The reset of the preset name renames the current program through the name
        // listener, which takes the registry mutex: taken here first, in lock order.
        CSyncKeeper registry(registrySync_);
        CSyncKeeper keep(mapSync_);
        processParamMap();
        CAudioParamCollector::EventHolder events(new CAudioEventList);
        const CAudioParamDist dist{record, events.get(), false};
        for (auto const& node : paramMap_) {
            CAudioParamSync sync(node.value, nullptr);
            CAudioParamInfo const* info = node.value->getInfo();
            // Goes by the storable flag alone; parameters that are merely persistent or global
            // keep their values.
            if (info && info->isStorable) node.value->resetElement(-1, -1, &sync, dist, false);
        }
        // The name parameter may be kept out of presets, in which case the loop above has passed
        // it by, so it is reset explicitly.
        if (presetNameParam_) {
            CAudioParamSync sync(presetNameParam_, nullptr);
            presetNameParam_->resetElement(-1, -1, &sync, dist, false);
        }
        // Runs after the resets so that the routing follows the new values, and adds its events to
        // the same list before that list is attached.
        if (routing_) routing_->acquireRoutingInfo(record, events.get());
        collector_->attachEventList(events);
    }
    if (record) undo_->addUndoData(record);
}

void CAudioParamRegistry::updateShadowPreset() {
    CSyncKeeper keep(registrySync_);
    if (!shadow_) shadow_ = new CAudioPreset;
    acquirePreset(*shadow_, -1);
    if (undo_) undo_->copyUndoData(shadowUndo_);
}

void CAudioParamRegistry::exchangeShadowPreset() {
    CSyncKeeper keep(registrySync_);
    // The first exchange has nothing to return to, so the shadow is made from the live state and
    // the swap changes no preset values.
    if (!shadow_) updateShadowPreset();
    CPtrKeeper<CAudioPreset*> live(new CAudioPreset);
    // The live state must be captured before the shadow is activated over it. The old shadow is
    // replaced at the very end, because the activation still reads from it.
    acquirePreset(*live, -1);
    // What the swap writes joins no history, but is applied as a step is.
    CAudioParamUndoData changes;
    activatePreset(*shadow_, undo_ ? &changes : nullptr, false, -1);
    if (undo_) {
        // The histories change places along with the values: the live one is parked, the shadow's
        // becomes live, and the parked one is kept for the next exchange.
        UndoStateKeeper parked;
        undo_->swapUndoData(parked, shadowUndo_);
        shadowUndo_ = parked.take();
        undo_->reportChanges(changes);
    }
    shadow_ = live.take();
}

// Applies the bank entries picked by a change of the index parameter. An index outside the bank,
// or a change without values, resets the storable parameters to their defaults instead.
void CAudioParamRegistry::updateEnumPresets(CAudioParamChangeData const& change,
                                            CAudioParamDist const& dist) {
    if (!enumBank_) return;
    // The undo record is left out, so the values that follow from the index are not recorded next
    // to the change of the index itself.
    const CAudioParamDist nested{nullptr, dist.events, dist.immediate};
    const int count = enumBank_->getItemCount();
    auto activate = [&](long index, int element, bool truncate) {
        long err = 0;
        if (index >= 0 && index < count)
            err = activatePresetData((*enumBank_)[(int)index].items, false, false, nested, change.group,
                                     element, truncate);
        else
            err = activatePresetDataReset(nested, change.group, element, truncate);
        if (err) logError(err);
    };
    const int es = change.layout.elementSize > 0 ? change.layout.elementSize : 1;
    if (!isElementEnum_) {
        // In this mode one index, at element 0, selects a preset for the whole group; changes that
        // begin at a later element have no effect.
        if (change.first > 0) return;
        const long index = change.values && change.count > 0 ? std::lround(change.values[0]) : -1;
        activate(index, -1, false);
        return;
    }
    // The list of indices was cut down to nothing, so there is no element to walk and the whole
    // group is reset at once.
    if (change.truncate && change.first == 0 && (change.count == 0 || !change.values)) {
        activate(-1, -1, false);
        return;
    }
    for (int i = 0; i < change.count; ++i) {
        const bool truncate = change.truncate && i == change.count - 1;
        // Elements can span several values, of which the first is the index. With an element size
        // of 2, first 4 and the values 3, 0, 5, 0, preset 3 goes to element 4 and preset 5 to
        // element 5. Truncation is left to the last element, so that the earlier ones do not cut
        // off those still to come.
        const long index = change.values ? std::lround(change.values[(long)i * es]) : -1;
        activate(index, change.first + i, truncate);
    }
}

// Stands in for a preset when the index selects none. Unlike activatePresetData it goes by the
// storable flag alone and does not refresh the routing.
long CAudioParamRegistry::activatePresetDataReset(CAudioParamDist const& dist, int group, int element,
                                                  bool truncate) {
    CSyncKeeper keep(mapSync_);
    processParamMap();
    CAudioParamCollector::EventHolder own;
    const CAudioParamDist work = gatheringDist(dist, own);
    for (auto const& node : paramMap_) {
        CAudioParamSync sync(node.value, nullptr);
        if (!node.value->forceDefined(remaps_, sync, work)) continue;
        CAudioParamInfo const* info = node.value->getInfo();
        if (info && info->isStorable) node.value->resetToDefaults(group, element, truncate, &sync, work);
    }
    if (own) collector_->attachEventList(own);
    return 0;
}

// --- Class registration ---

long registerAudioParamRegistryClasses() {
    // The class registry is given the address of this table, so it is static and outlives the
    // call. A repeated call finds the tag already registered and returns without doing anything.
    static CObjectHandlers table;
    if (CObject::Creators.findNode(CString("audio:param-registry"))) return 0;
    CObject::registerHandlers(table);
    if (long err = CObject::registerCreator("audio:param-registry", &CAudioParamRegistry::create, &table))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamRegistry");
    return 0;
}

} // namespace zek
