/*
 * Owns an instance's parameters by name and carries their changes to the audio side. A change
 * enters through addEvent or a whole list through attachEventList; takeEvents removes the pending
 * list and distributeEvents applies it to the parameters. The environment's spin lock guards only
 * that pending list, while lock_ guards parameter creation and the registry lists. New parameters
 * are offered to registries once enableRegistries has run, which also catches up on earlier ones.
 * Shared parameters tie one value to an application-data store in both directions, using the
 * sender to stop echoes.
 */
#include "CAudioParamCollector.h"

#include <cmath>

#include "CAudioEnv.h"
#include "CAudioParamDef.h"
#include "CAudioParamRegistry.h"
#include "CConsole.h"
#include "CErrorCode.h"
#include "Converters/CAudioParamConverter.h"

namespace zek {

namespace {

// Packs four characters with the first in the lowest byte. Raw data is read and written under this
// same id, so changing it would cut the link to data already stored.
constexpr int AppDataRawId = 'a' | ('d' << 8) | ('a' << 16) | ('t' << 24);

} // namespace

CObject* CAudioParamCollector::create() {
    return new CAudioParamCollector;
}

CAudioParamCollector::~CAudioParamCollector() {
    // Goes first: destroying a shared parameter detaches its listeners, which must happen while
    // the parameters and this notifier still exist.
    shared_.clear();
    remaps_.clear();
    // Blocks are released whole, so every subscriber node lent from them becomes invalid here.
    for (CAudioParamSubscriber* block : subscriberBlocks_)
        CZekMemAllocator::release(block);
    subscriberBlocks_.clear();
}

long CAudioParamCollector::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "Audio/CAudioParamCollector", getFullName());
    cptr<CAudioEnv*> env;
    if (long err = findObjectByAttr(env, CString("env"), true))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamCollector", getFullName());
    env_ = env.get();
    registriesEnabled_ = false;
    return 0;
}

// --- Parameters ---

CAudioParam& CAudioParamCollector::getParam(CString const& name) {
    CSyncKeeper keep(lock_);
    // Creates the parameter on first request. The parameter keeps the address of its name, so it
    // is given the node's own key; the caller's string may be a temporary, as in getParamRemapped.
    auto* node = params_.insertNode(name);
    initParam(node->value, node->key);
    return node->value;
}

void CAudioParamCollector::initParam(CAudioParam& param, CString const& name) {
    // A set collector marks a parameter that was initialised by an earlier request.
    if (param.getCollector()) return;
    param.initOwner(&name, this);
    if (registriesEnabled_) offerToRegistries(name, param);
}

void CAudioParamCollector::offerToRegistries(CString const& name, CAudioParam& param) {
    // The first enumerated registry to accept the parameter gets it alone. Only if none does is it
    // offered to every other registry, and several of those may take it.
    for (CAudioParamRegistry* registry : regList_)
        if (registry->isEnumerated() && registry->addParam(name, param)) return;
    for (CAudioParamRegistry* registry : regList_)
        if (!registry->isEnumerated()) registry->addParam(name, param);
}

// --- Remaps ---

CString const& CAudioParamCollector::followRemaps(CString const& name) const {
    CString const* n = &name;
    // Cycles are refused when remaps are added; the bound only guards the walk.
    for (int steps = 0; steps <= remaps_.getCount(); ++steps) {
        // With a to b and b to c stored, a leads to c: two lookups succeed and the third finds
        // nothing. That last lookup is why the bound allows one more step than there are remaps.
        auto* node = remaps_.findNode(*n);
        if (!node) return *n;
        n = &node->value.newName;
    }
    CConsole::writeToLog("CAudioParamCollector: parameter name remaps form a cycle.");
    return *n;
}

CAudioParam& CAudioParamCollector::getParamRemapped(CString const& name) {
    return getParam(CString(followRemaps(name)));
}

bool CAudioParamCollector::isParamRemapped(CString const& name) const {
    auto* node = remaps_.findNode(name);
    return node && node->value.newName != name;
}

long CAudioParamCollector::addParamNameRemap(CString const& orig, CString const& newName) {
    // The chain from the new name must not lead back to orig.
    CString const* n = &newName;
    for (int steps = 0; steps <= remaps_.getCount() + 1; ++steps) {
        // With a to b stored, adding b to a starts at a, moves on to b and meets orig, so it is
        // refused before the map is changed. Mapping a name to itself fails on the first step.
        if (*n == orig)
            return ZEK_ERROR(
                0, "Audio/CAudioParamCollector", getFullName(),
                "@zekstr_CAudioParamCollector_addParamNameRemap_Cycle Parameter name remap '%1' to "
                "'%2' forms a cycle.",
                orig, newName);
        auto* node = remaps_.findNode(*n);
        if (!node) break;
        n = &node->value.newName;
    }
    // Adding the same orig again replaces its new name and raises the count, so it takes as many
    // removals to drop the entry.
    CParamNameRemap& remap = remaps_[orig];
    remap.newName = newName;
    ++remap.refCount;
    return 0;
}

void CAudioParamCollector::removeParamNameRemap(CString const& orig) {
    auto* node = remaps_.findNode(orig);
    if (!node) return;
    if (node->value.refCount <= 1)
        remaps_.erase(orig);
    else
        --node->value.refCount;
}

// --- Registries ---

void CAudioParamCollector::registerRegistry(CAudioParamRegistry* registry) {
    CSyncKeeper keep(lock_);
    regByPrefix_[registry->getHierarchyPrefix().getLength()].add(cptr<CAudioParamRegistry*>(registry));
    updateRegLists();
}

void CAudioParamCollector::unregisterRegistry(CAudioParamRegistry* registry) {
    CSyncKeeper keep(lock_);
    // The bucket is found by prefix length, so the prefix must still have the length it had at
    // registration.
    auto* node = regByPrefix_.findNode(registry->getHierarchyPrefix().getLength());
    if (!node) return;
    node->value.remove(cptr<CAudioParamRegistry*>(registry));
    updateRegLists();
}

void CAudioParamCollector::updateRegLists() {
    regList_.clear();
    if (regByPrefix_.isEmpty()) return;
    // Goes from the last bucket to the first: with ascending keys 0, 5 and 9, registries with
    // prefix length 9 come first and so get the first chance at a parameter.
    for (auto it = regByPrefix_.back(); it != regByPrefix_.end(); --it)
        for (cptr<CAudioParamRegistry*> const& registry : it->value)
            regList_.add(registry);
}

CAudioParamRegistry* CAudioParamCollector::getRegistry(CString const& name) {
    CSyncKeeper keep(lock_);
    for (CAudioParamRegistry* registry : regList_)
        if (registry->getFullName() == name) return registry;
    return nullptr;
}

void CAudioParamCollector::enableRegistries() {
    CInitArray<cptr<CAudioParamRegistry*>> registries;
    {
        CSyncKeeper keep(lock_);
        if (registriesEnabled_) return;
        // The flag and the loop share one hold of lock_, so a parameter requested by another
        // thread is either met by this loop or offered by initParam.
        registriesEnabled_ = true;
        for (auto& node : params_)
            offerToRegistries(node.key, node.value);
        for (cptr<CAudioParamRegistry*> const& registry : regList_)
            registries.add(registry);
    }
    // Outside the lock: a registry takes its own mutexes first, and asks for
    // parameters (this lock) inside them.
    for (CAudioParamRegistry* registry : registries)
        registry->enable();
}

// --- Subscriber pool ---

CAudioParamSubscriber* CAudioParamCollector::allocSubscriber() {
    if (!freeSubscribers_) {
        // Block sizes double with the number of blocks: 1, 2, 4, 8 and so on up to 1 << 20. The
        // pool grows only when its free list is empty, and blocks stay until the destructor.
        const int n = 1 << (subscriberBlocks_.getCount() < 20 ? subscriberBlocks_.getCount() : 20);
        auto* block = static_cast<CAudioParamSubscriber*>(
            CZekMemAllocator::allocate(sizeof(CAudioParamSubscriber) * (unsigned long)n));
        subscriberBlocks_.add(block);
        for (int i = 0; i < n; ++i) {
            ::new (&block[i]) CAudioParamSubscriber;
            block[i].next = i + 1 < n ? &block[i + 1] : nullptr;
        }
        freeSubscribers_ = block;
    }
    CAudioParamSubscriber* node = freeSubscribers_;
    // The link must be read before the node is reset, which clears it.
    freeSubscribers_ = node->next;
    *node = CAudioParamSubscriber{};
    return node;
}

void CAudioParamCollector::freeSubscriber(CAudioParamSubscriber* node) {
    *node = CAudioParamSubscriber{};
    // Linked after the reset, which would otherwise wipe the link. The node must already be out of
    // its parameter's subscriber list, since its neighbours are forgotten here.
    node->next = freeSubscribers_;
    freeSubscribers_ = node;
}

// --- Events ---

void CAudioParamCollector::addEvent(CAudioParam* param, CAudioParamChangeData const& change, bool immediate) {
    if (immediate) {
        param->applyToAudioSide(change);
        return;
    }
    // Allocation before the spin lock. Whether a list is pending can only be asked
    // under the lock (the audio thread takes the list at any moment), so when none is,
    // the lock is left to allocate one and taken again.
    auto* event = new CAudioEvent(param, change);
    CAudioEventList* spare = nullptr;
    // Takes at most two passes. Without a pending list the first pass only allocates a spare; the
    // second installs it, or uses a list that another thread installed meanwhile.
    for (;;) {
        {
            CSyncKeeperSpin keep(env_ ? &env_->spinLock : nullptr);
            if (!pending_ && spare) {
                pending_.ptr = spare;
                spare = nullptr;
            }
            if (pending_) {
                const bool active = env_ && env_->processingActive;
                // While processing is active the change is queued as its own event, without trying
                // to merge. Otherwise it is merged if possible and appended only when that fails.
                if (active || !pending_->combineEvent(param, change)) {
                    pending_->append(event);
                    event = nullptr;
                }
                break;
            }
        }
        spare = new CAudioEventList;
    }
    // Both deletes run after the spin lock is released, keeping it short. A pointer is null here
    // if the pending list took the object over.
    delete event; // merged into a pending one
    delete spare;
}

void CAudioParamCollector::attachEventList(EventHolder& list) {
    if (!list) return;
    CSyncKeeperSpin keep(env_ ? &env_->spinLock : nullptr);
    if (!pending_) {
        pending_.ptr = list.take();
        return;
    }
    // The same rule as in addEvent: keep events separate during processing, merge them otherwise.
    if (env_ && env_->processingActive)
        pending_->appendAndMoveToTailFrom(*list);
    else
        pending_->combineAndMoveToTailFrom(*list);
}

void CAudioParamCollector::takeEvents(EventHolder& out) {
    CAudioEventList* taken;
    {
        CSyncKeeperSpin keep(env_ ? &env_->spinLock : nullptr);
        taken = pending_.take();
    }
    // Assigned after unlocking, so replacing what the holder had before doesn't prolong the spin
    // lock. With nothing pending, the holder ends up empty.
    out = taken;
}

void CAudioParamCollector::distributeEvents(EventHolder& list) {
    if (!list) return;
    // Applied from head to tail, so the later of two changes to one element wins. The events stay
    // in the list, which still belongs to the caller's holder.
    for (CAudioEvent* e = list->head; e; e = e->next)
        e->param->applyToAudioSide(e->change);
}

// --- Shared parameters ---

void CAudioParamCollector::attachSharedParam(CString const& paramName, CAppData* store,
                                             CString const& dataName) {
    CPtrKeeper<CSharedParam*>& keeper = shared_.add();
    // Allocated separately because the object registers itself as a listener, so its address must
    // not move when shared_ grows.
    keeper = new CSharedParam;
    keeper->attach(this, paramName, store, dataName);
}

CAudioParamCollector::CSharedParam::~CSharedParam() {
    detach();
}

void CAudioParamCollector::CSharedParam::detach() {
    dataListener.setUpdateNotifier(nullptr, nullptr);
    setUpdateNotifier(nullptr, nullptr);
}

bool CAudioParamCollector::CSharedParam::firstValueText(CString& text) const {
    CAudioParamStorage const& s = param->getStorage();
    CAudioParamInfo const* info = param->getInfo();
    // False means there is no value to show; true can still come with an empty text, for instance
    // when a real parameter has no converter.
    if (!s.isDefined() || !info) return false;
    const double v = s.getElementValue(0, 0, 0.0);
    if (s.getInfo().dataType == 0) {
        CAudioParamConverter const* cvt =
            info->converters.getCount() > 0 ? info->converters[0].get() : nullptr;
        text = cvt ? cvt->convertRealToString(*info, 0, v, &s.getData(), 0) : CString();
    } else if (s.getInfo().dataType == 1) {
        // The element value is the id of a string held in the storage's data, kept as a double and
        // therefore rounded back to an integer.
        text = s.getData().getString((int)std::lround(v));
    } else {
        text = CString();
    }
    return true;
}

void CAudioParamCollector::CSharedParam::attach(CAudioParamCollector* collector, CString const& paramName,
                                                CAppData* theStore, CString const& theDataName) {
    store = theStore;
    dataName = theDataName;
    param = &collector->getParam(paramName);
    {
        // The parameter's own value is captured before updateParam can overwrite it, to serve as
        // the fallback where the store has no entry.
        CAudioParamSync sync(param, nullptr);
        if (param->getStorage().isDefined()) firstValueText(defaultText);
    }
    // Attached outside the parameter's lock: the store delivers its updates under
    // its notifier mutex, and they take that lock.
    setUpdateNotifier(collector, param);
    // The stored value is loaded before listening to the store. Its changes name this object as
    // source, so onUpdate doesn't write them back.
    updateParam();
    dataListener.owner = this;
    // The filter is the address of the member string, so the listener must be detached before
    // dataName goes away.
    if (store) dataListener.setUpdateNotifier(store, &dataName);
}

void CAudioParamCollector::CSharedParam::updateParam() {
    if (!param || !store) return;
    // Held across the read and the write; the setters below get this sync and borrow its lock.
    CAudioParamSync sync(param, nullptr);
    CAudioParamStorage const& s = param->getStorage();
    CAudioParamInfo const* info = param->getInfo();
    if (!s.isDefined() || !info) return;
    const int type = s.getInfo().dataType;
    if (type == 0) {
        const CString text = store->getString(dataName, defaultText);
        CAudioParamConverter const* cvt =
            info->converters.getCount() > 0 ? info->converters[0].get() : nullptr;
        if (!cvt) return;
        bool ok = false;
        const double v = cvt->convertStringToReal(*info, 0, text, &ok);
        // Stored text that doesn't convert leaves the parameter as it is.
        if (ok) param->setSingleElement(v, this, &sync);
    } else if (type == 1) {
        param->setStringElement(0, 0, store->getString(dataName, defaultText), this, &sync,
                                CAudioParamDist{});
    } else {
        CAudioParam::ByteBuffer bytes;
        store->getData(dataName, bytes, AppDataRawId, false);
        // Raw data has no fallback: an empty result keeps the current bytes.
        if (bytes.capacity > 0) param->moveRawDataElement(0, 0, bytes, this, &sync, CAudioParamDist{});
    }
}

void CAudioParamCollector::CSharedParam::onUpdate(CUpdateData const* data) {
    auto const* update = static_cast<CAudioParamUpdateData const*>(data);
    // Skips changes that updateParam made, which would otherwise go straight back to the store
    // they came from.
    if (!update || update->sender == this || !store) return;
    CAudioParamStorage const& s = param->getStorage();
    if (!s.isDefined() || s.getElementCount(0) < 1) return;
    if (s.getInfo().dataType == 2) {
        const int id = (int)std::lround(s.getElementValue(0, 0, 0.0));
        CAppData::ByteBuffer bytes(s.getData().getRawData(id));
        store->setData(dataName, bytes, this, AppDataRawId);
        return;
    }
    CString text;
    if (firstValueText(text)) store->setString(dataName, text, this);
}

void CAudioParamCollector::CSharedParam::CDataListener::onUpdate(CUpdateData const* data) {
    // Writes from onUpdate carry the owner as sender, not this listener, so that is what the echo
    // check compares.
    if (!data || !owner || data->sender == owner) return;
    owner->updateParam();
}

} // namespace zek
