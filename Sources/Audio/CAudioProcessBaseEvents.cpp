// The update step of the process node: change masks around update() and the timed
// internal events.
#include "CAudioParam.h"
#include "CAudioProcessBase.h"

namespace zek {

CAudioProcessBase::CIntEventList::~CIntEventList() {
    for (int i = 0; i < chunkCount; ++i)
        freemem(chunks[i]);
}

// Takes a node from the free list, adding one chunk when that list is empty, and appends it at the
// tail, so events keep the order in which they were scheduled.
CAudioProcessBase::CInternalEvent* CAudioProcessBase::CIntEventList::allocateItem() {
    if (!freeList) {
        // The chunk table is fixed; a full table refuses the event.
        if (chunkCount >= MaxEventChunks) return nullptr;
        auto* chunk = static_cast<CInternalEvent*>(
            CMemoryBlockPoolAllocator::allocmem(sizeof(CInternalEvent) * EventChunkSize));
        if (!chunk) return nullptr;
        for (int i = 0; i < EventChunkSize; ++i) {
            ::new (&chunk[i]) CInternalEvent;
            chunk[i].next = i + 1 < EventChunkSize ? &chunk[i + 1] : nullptr;
        }
        chunks[chunkCount++] = chunk;
        itemCapacity = chunkCount * EventChunkSize;
        freeList = chunk;
    }
    CInternalEvent* event = freeList;
    freeList = event->next;
    event->next = nullptr;
    event->seconds = 0.0;
    event->flag = nullptr;
    if (last)
        last->next = event;
    else
        first = event;
    last = event;
    return event;
}

// Nodes go back to the free list while their chunks stay allocated until the destructor, so events
// can be scheduled again without new memory.
void CAudioProcessBase::CIntEventList::clear() {
    while (first) {
        CInternalEvent* e = first;
        first = e->next;
        e->next = freeList;
        freeList = e;
    }
    last = nullptr;
}

// The flag is kept as a raw pointer and written when the event fires, so it must stay valid until
// then or until the events are cleared.
bool CAudioProcessBase::scheduleIntEvent(double seconds, bool* flag) {
    CInternalEvent* event = intEvents.allocateItem();
    if (!event) return false;
    event->seconds = seconds;
    event->flag = flag;
    updatePending = true;
    return true;
}

void CAudioProcessBase::clearIntEvents() {
    intEvents.clear();
    updatePending = false;
}

void CAudioProcessBase::processEvents() {
    if (fullUpdate) {
        for (CAudioParamSubscriber* s : subscriptions)
            if (s->changeMask) *s->changeMask = -1;
        for (int* mask : localChangeMasks)
            *mask = -1;
    }

    const double blockSeconds = sampleRate > 0.0 ? blockLength / sampleRate : 0.0;
    CInternalEvent* prev = nullptr;
    for (CInternalEvent* e = intEvents.first; e;) {
        CInternalEvent* next = e->next;
        // The test comes before the countdown, so an event fires in the call after its time has
        // run out. With 480 samples at 48000 Hz, 0.015 s goes to 0.005, then to -0.005, and the
        // third call fires it.
        if (e->seconds > 0.0) {
            e->seconds -= blockSeconds;
            prev = e;
        } else {
            if (e->flag) *e->flag = true;
            if (prev)
                prev->next = next;
            else
                intEvents.first = next;
            // Without this repair the next allocateItem would append behind a node that is already
            // on the free list.
            if (intEvents.last == e) intEvents.last = prev;
            e->next = intEvents.freeList;
            intEvents.freeList = e;
        }
        e = next;
    }

    update();

    if (fullUpdate) {
        fullUpdate = false;
        for (int* mask : localChangeMasks)
            *mask = 0;
    }
    for (CAudioParamSubscriber* s : subscriptions)
        if (s->changeMask) *s->changeMask = 0;
    configuring = false;
    // Remaining events keep the flag set, so acquireInputData calls processEvents again next block
    // and the countdown goes on. Reading the list after update() also catches events scheduled
    // there.
    updatePending = intEvents.first != nullptr;
}

} // namespace zek
