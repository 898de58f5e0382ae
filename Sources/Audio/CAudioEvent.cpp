/*
 * Turns parameter changes into events that own their data, and folds later changes into queued
 * events so that a queue stays short. An event copies the values and re-creates the strings or raw
 * items in its own data, so the sender's buffers may go away afterwards. The list tries a merge
 * only with the last event of the same parameter and group, and never across a defining event,
 * which keeps the outcome the same as applying the changes one by one.
 */
#include "CAudioEvent.h"

#include <cmath>

#include "CMap.h"

namespace zek {

namespace {

// Item ids travel as doubles among the values; rounding gives back the integer.
int toId(double v) {
    return (int)std::lround(v);
}

} // namespace

// The member-wise copy of the change still points at the sender's buffers, so both pointers are
// redirected before anything else. An empty or negative count ends as 0 with null values.
CAudioEvent::CAudioEvent(CAudioParam* theParam, CAudioParamChangeData const& c) : param(theParam), change(c) {
    change.values = nullptr;
    change.data = &data;
    if (change.count < 1) {
        change.count = change.count < 0 ? 0 : change.count;
        return;
    }
    values.allocinit(change.count * esize());
    putElements(values.data, 0, c.values, c.data, change.count);
    change.values = values.data;
}

// An id is only valid in the data it was made in, so items are copied and the new ids written. A
// null src gives zeros, or copies of id 0.
void CAudioEvent::putElements(double* dst, int at, double const* src, CAudioParamData const* srcData, int n) {
    const int es = esize();
    if (isItemType()) {
        for (int i = 0; i < n; ++i)
            dst[at + i] = data.copyItem(src ? toId(src[i]) : 0, srcData, change.layout.dataType);
        return;
    }
    for (long i = 0; i < (long)n * es; ++i)
        dst[(long)at * es + i] = src ? src[i] : 0.0;
}

// Frees the items of values about to be overwritten or dropped. It does nothing when from >= to,
// which combine() relies on.
void CAudioEvent::removeElementItems(int from, int to) {
    if (!isItemType() || !change.values) return;
    for (int e = from; e < to; ++e)
        data.removeItem(toId(values.data[e]));
}

// The pointer in the change is set again after the move, because the old one belonged to the
// replaced values.
void CAudioEvent::adopt(CBuffer<double, 64>& fresh, int first, int count, bool truncate) {
    values.moveFrom(fresh);
    change.first = first;
    change.count = count;
    change.truncate = truncate;
    change.values = count > 0 ? values.data : nullptr;
}

// Offsets below are relative to the lower of the two starts. With an event on elements 2 to 4 and
// a change of 3 elements from 4, d is 2 and end is 5, so the item of element 4 is removed and the
// event becomes 5 elements from 2.
bool CAudioEvent::combine(CAudioParamChangeData const& c) {
    if (!(c.layout == change.layout)) return false;
    const int es = esize();
    const int fE = change.first, nE = change.count, fC = c.first, nC = c.count < 0 ? 0 : c.count;
    if (fC > fE) {
        // Ranges that merely touch can merge; only a real gap is refused, and this happens before
        // anything is altered.
        if (fC > fE + nE) return false;
        const int d = fC - fE, end = d + nC;
        removeElementItems(d, end < nE ? end : nE);
        // Elements beyond a truncating change are dropped with their items.
        if (c.truncate) removeElementItems(end, nE);
        const int n = c.truncate ? end : (end > nE ? end : nE);
        CBuffer<double, 64> fresh;
        fresh.allocinit(n > 0 ? n * es : 1);
        for (long i = 0; i < (long)d * es; ++i)
            fresh.data[i] = values.data[i];
        if (!c.truncate && end < nE)
            for (long i = (long)end * es; i < (long)nE * es; ++i)
                fresh.data[i] = values.data[i];
        putElements(fresh.data, d, c.values, c.data, nC);
        adopt(fresh, fE, n, c.truncate || change.truncate);
        return true;
    }
    // A truncating change that starts at or before the event wipes out all the event's elements,
    // so even a gap between them does not matter.
    if (c.truncate) {
        removeElementItems(0, nE);
        CBuffer<double, 64> fresh;
        fresh.allocinit(nC > 0 ? nC * es : 1);
        putElements(fresh.data, 0, c.values, c.data, nC);
        adopt(fresh, fC, nC, true);
        return true;
    }
    if (fE > fC + nC) return false;
    // m is the event's end counted from fC. For an event on elements 3 and 4 and a change of 3
    // elements from 1, d is 2 and m is 4, so one old element survives and lands at index 3.
    const int d = fE - fC, m = nE + d;
    if (m <= nC) {
        removeElementItems(0, nE);
        CBuffer<double, 64> fresh;
        fresh.allocinit(nC > 0 ? nC * es : 1);
        putElements(fresh.data, 0, c.values, c.data, nC);
        adopt(fresh, fC, nC, change.truncate);
        return true;
    }
    // C's elements, then E's from nC - d on.
    removeElementItems(0, nC - d);
    CBuffer<double, 64> fresh;
    fresh.allocinit(m * es);
    putElements(fresh.data, 0, c.values, c.data, nC);
    for (long i = (long)(nC - d) * es; i < (long)nE * es; ++i)
        fresh.data[(long)d * es + i] = values.data[i];
    adopt(fresh, fC, m, change.truncate);
    return true;
}

// --- Event list ---

void CAudioEventList::clear() {
    CAudioEvent* e = head;
    head = tail = nullptr;
    while (e) {
        CAudioEvent* next = e->next;
        delete e;
        e = next;
    }
}

// The list takes ownership and overwrites the event's next pointer, so a caller walking another
// list must read next first.
void CAudioEventList::append(CAudioEvent* event) {
    event->next = nullptr;
    if (head)
        tail->next = event;
    else
        head = event;
    tail = event;
}

int CAudioEventList::getCount() const {
    int n = 0;
    for (CAudioEvent* e = head; e; e = e->next)
        ++n;
    return n;
}

// A defining event resets the candidate, since merging into an earlier event would move the change
// ahead of the definition. On false the change is not stored, and the caller has to append an
// event itself.
bool CAudioEventList::combineEvent(CAudioParam* param, CAudioParamChangeData const& change) {
    if (change.group == CAudioParamChangeData::DefiningGroup) return false;
    CAudioEvent* candidate = nullptr;
    for (CAudioEvent* e = head; e; e = e->next) {
        if (e->param != param) continue;
        if (e->isDefining())
            candidate = nullptr;
        else if (e->change.group == change.group)
            candidate = e;
    }
    return candidate && candidate->combine(change);
}

void CAudioEventList::appendAndMoveToTailFrom(CAudioEventList& other) {
    if (!other.head) return;
    if (head)
        tail->next = other.head;
    else
        head = other.head;
    tail = other.tail;
    other.head = other.tail = nullptr;
}

void CAudioEventList::combineAndMoveToTailFrom(CAudioEventList& other) {
    if (!other.head) return;
    // With nothing here to merge into, the other list is taken over as it stands, without merging
    // its events among themselves.
    if (!head) {
        appendAndMoveToTailFrom(other);
        return;
    }
    // The last mergeable event of each parameter and group.
    CMap<CAudioParam*, CMap<int, CAudioEvent*>> index;
    for (CAudioEvent* e = head; e; e = e->next) {
        if (e->isDefining())
            index[e->param].clear();
        else
            index[e->param][e->change.group] = e;
    }
    CAudioEvent* e = other.head;
    other.head = other.tail = nullptr;
    while (e) {
        CAudioEvent* next = e->next;
        CMap<int, CAudioEvent*>& groups = index[e->param];
        auto* node = groups.findNode(e->change.group);
        // The merge has copied what it needs, so the event is deleted. Otherwise it is appended
        // and becomes the new merge target, or, if defining, ends merging with what came before.
        if (!e->isDefining() && node && node->value && node->value->combine(e->change)) {
            delete e;
        } else {
            if (e->isDefining())
                groups.clear();
            else
                groups[e->change.group] = e;
            append(e);
        }
        e = next;
    }
}

} // namespace zek
