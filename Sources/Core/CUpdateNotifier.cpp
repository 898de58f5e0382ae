#include "CUpdateNotifier.h"

#include <cstdint>
#include <sched.h>

namespace zek {

using CListenerSet = CMap<CUpdateListener*, int>;
using CListenerTable = CMap<long, CListenerSet>;

// Static mutexes come after the pools (101), so the registry outlives every
// notifier built at static initialisation.
__attribute__((init_priority(102))) CMap<CUpdateNotifier*, int> CUpdateNotifier::Notifiers[BucketCount];
__attribute__((init_priority(102))) CSyncObject CUpdateNotifier::NotifiersSync[BucketCount];

// ---------------------------------------------------------------------------
// Listener

CUpdateListener::~CUpdateListener() {
    sync_.acquireInternal();
    leaveNotifier();
    sync_.releaseInternal();
}

void CUpdateListener::onUpdate(CUpdateData const*) {}

void CUpdateListener::leaveNotifier() {
    while (attached_) {
        CUpdateNotifier* notifier = notifier_;
        if (CUpdateNotifier::pin(notifier)) {
            // Registered and pinned: it stays alive until unpin. Our mutex is
            // released before the notifier's is taken, so a delivery in progress
            // that touches this listener can still finish; we wait for it here.
            const long filter = filter_;
            attached_ = false;
            sync_.releaseInternal();
            notifier->detachListener(this, filter);
            notifier->unpin();
            sync_.acquireInternal();
            return;
        }
        // The notifier is being destroyed. It still has us in its table, so it
        // cannot be freed before it has called detachNotifier under our mutex,
        // which we hold. Leave the table ourselves when its mutex is free or ours
        // (a delivery on this thread); otherwise let the destructor in.
        if (notifier->sync_.tryAcquireInternal()) {
            notifier->detachListener(this, filter_);
            attached_ = false;
            notifier->sync_.releaseInternal();
            return;
        }
        sync_.releaseInternal();
        sched_yield();
        sync_.acquireInternal();
    }
}

void CUpdateListener::setUpdateNotifier(CUpdateNotifier* notifier, void const* key) {
    CSyncKeeper keeper(sync_);
    leaveNotifier();
    notifier_ = notifier;
    if (!notifier || !CUpdateNotifier::pin(notifier)) return;
    sync_.releaseInternal();
    const long filter = notifier->getFilter(key);
    notifier->attachListener(this, filter);
    sync_.acquireInternal();
    filter_ = filter;
    attached_ = true;
    notifier->unpin();
}

void CUpdateListener::detachNotifier() {
    CSyncKeeper keeper(sync_);
    notifier_ = nullptr;
    attached_ = false;
}

CUpdateNotifier* CUpdateListener::getUpdateNotifier() const {
    CSyncKeeper keeper(sync_);
    return notifier_;
}

long CUpdateListener::getUpdateFilter() const {
    CSyncKeeper keeper(sync_);
    return filter_;
}

bool CUpdateListener::isAttached() const {
    CSyncKeeper keeper(sync_);
    return attached_;
}

// ---------------------------------------------------------------------------
// Notifier

int CUpdateNotifier::getBucket(void const* notifier) {
    const std::uint64_t a = reinterpret_cast<std::uintptr_t>(notifier);
    return int(((a >> 4) ^ (a >> 12) ^ (a >> 20) ^ (a >> 28)) & 63);
}

bool CUpdateNotifier::isRegistered(CUpdateNotifier const* notifier) {
    const int bucket = getBucket(notifier);
    CSyncKeeper keeper(NotifiersSync[bucket]);
    return Notifiers[bucket].findNode(const_cast<CUpdateNotifier*>(notifier)) != nullptr;
}

bool CUpdateNotifier::pin(CUpdateNotifier const* notifier) {
    const int bucket = getBucket(notifier);
    CSyncKeeper keeper(NotifiersSync[bucket]);
    auto* node = Notifiers[bucket].findNode(const_cast<CUpdateNotifier*>(notifier));
    if (!node) return false;
    node->key->pins_.fetch_add(1, std::memory_order_acquire);
    return true;
}

CUpdateNotifier::CUpdateNotifier() {
    const int bucket = getBucket(this);
    CSyncKeeper keeper(NotifiersSync[bucket]);
    Notifiers[bucket].insertNode(this);
}

CUpdateNotifier::~CUpdateNotifier() {
    {
        const int bucket = getBucket(this);
        CSyncKeeper keeper(NotifiersSync[bucket]);
        Notifiers[bucket].erase(this);
    }
    // Listeners that found us before we left the registry finish their attach or
    // detach first; they may be waiting for our mutex, so we must not hold it yet.
    while (pins_.load(std::memory_order_acquire) != 0)
        sched_yield();

    CSyncKeeper keeper(sync_);
    for (auto filter = listeners_.begin(); filter != listeners_.end(); ++filter)
        for (auto entry = filter->value.begin(); entry != filter->value.end(); ++entry)
            if (!(entry->value & RemovedFlag)) entry->key->detachNotifier();
    listeners_.clear();
}

long CUpdateNotifier::getFilter(void const* key) {
    return long(reinterpret_cast<std::intptr_t>(key));
}

void CUpdateNotifier::attachListener(CUpdateListener* listener, long filter) {
    CSyncKeeper keeper(sync_);
    auto& set = listeners_[filter];
    if (auto* node = set.findNode(listener)) {
        node->value &= ~RemovedFlag;
        return;
    }
    // A walk in progress must not meet a listener that was not there when it began.
    set.insertNode(listener)->value = deliveryDepth_ > 0 ? JoinedFlag : 0;
    if (deliveryDepth_ > 0) hasDeferred_ = true;
}

void CUpdateNotifier::detachListener(CUpdateListener* listener, long filter) {
    CSyncKeeper keeper(sync_);
    auto* entry = listeners_.findNode(filter);
    if (!entry) return;
    auto* node = entry->value.findNode(listener);
    if (!node) return;
    if (deliveryDepth_ > 0) {
        // A walk may stand on this entry or its filter: mark now, remove later.
        node->value |= RemovedFlag;
        hasDeferred_ = true;
        return;
    }
    entry->value.erase(CListenerSet::iterator(node));
    if (entry->value.isEmpty()) listeners_.erase(CListenerTable::iterator(entry));
}

void CUpdateNotifier::sendUpdate(CUpdateData const* data) {
    const long filter = data ? data->filter : 0;
    CSyncKeeper keeper(sync_);
    auto* entry = listeners_.findNode(filter);
    if (!entry) return;
    ++deliveryDepth_;
    // Entries are only marked while a delivery runs, so the current node and the
    // filter's entry stay in place whatever the listeners do.
    for (auto it = entry->value.begin(); it != entry->value.end(); ++it)
        if (it->value == 0) it->key->onUpdate(data);
    if (--deliveryDepth_ == 0 && hasDeferred_) sweep();
}

void CUpdateNotifier::sweep() {
    for (auto filter = listeners_.begin(); filter != listeners_.end();) {
        auto& set = filter->value;
        for (auto it = set.begin(); it != set.end();) {
            auto next = it;
            ++next;
            if (it->value & RemovedFlag)
                set.erase(it);
            else
                it->value = 0;
            it = next;
        }
        auto nextFilter = filter;
        ++nextFilter;
        if (set.isEmpty()) listeners_.erase(filter);
        filter = nextFilter;
    }
    hasDeferred_ = false;
}

int CUpdateNotifier::getListenerCount(long filter) const {
    CSyncKeeper keeper(sync_);
    auto* entry = listeners_.findNode(filter);
    if (!entry) return 0;
    int count = 0;
    for (auto it = entry->value.begin(); it != entry->value.end(); ++it)
        if (!(it->value & RemovedFlag)) ++count;
    return count;
}

bool CUpdateNotifier::hasFilter(long filter) const {
    CSyncKeeper keeper(sync_);
    return listeners_.findNode(filter) != nullptr;
}

} // namespace zek
