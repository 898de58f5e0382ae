#pragma once
#include "CAudioParamData.h"
#include "CAudioParamStorage.h"
#include "CBuffer.h"

namespace zek {

class CAudioParam;

// A self-contained copy of one parameter change on its way to the audio thread:
// owns its values and its data items; the change points into them. Never moved
// once made (the change points at inline values). Allocated from the pool.
class CAudioEvent : public CCheckedObject {
public:
    CAudioEvent(CAudioParam* param, CAudioParamChangeData const& change);
    CAudioEvent(CAudioEvent const&) = delete;
    CAudioEvent& operator=(CAudioEvent const&) = delete;

    // Merges a later change of the same parameter and group; false (event
    // unchanged) when the layouts differ or a gap separates the two ranges.
    bool combine(CAudioParamChangeData const& change);
    bool isDefining() const { return change.group == CAudioParamChangeData::DefiningGroup; }

    CAudioParam* param;
    CAudioParamChangeData change;
    CBuffer<double, 64> values;
    CAudioParamData data;
    CAudioEvent* next = nullptr;

private:
    int esize() const { return change.layout.elementSize > 0 ? change.layout.elementSize : 1; }
    bool isItemType() const { return change.layout.dataType == 1 || change.layout.dataType == 2; }
    // Writes n elements of src (values and items of srcData) at element at of dst.
    void putElements(double* dst, int at, double const* src, CAudioParamData const* srcData, int n);
    void removeElementItems(int from, int to);
    void adopt(CBuffer<double, 64>& fresh, int first, int count, bool truncate);
};

// A singly linked list of events; owns them. Plain data handed between the
// model side and the audio thread (whoever holds the list uses it alone).
struct CAudioEventList : CCheckedObject {
    CAudioEventList() = default;
    CAudioEventList(CAudioEventList const&) = delete;
    CAudioEventList& operator=(CAudioEventList const&) = delete;
    ~CAudioEventList() { clear(); }

    void clear();
    void append(CAudioEvent* event);
    int getCount() const;
    bool isEmpty() const { return head == nullptr; }

    // Merges the change into the last event of its parameter and group, unless a
    // defining event of that parameter follows it; defining changes never merge.
    bool combineEvent(CAudioParam* param, CAudioParamChangeData const& change);
    void appendAndMoveToTailFrom(CAudioEventList& other);
    void combineAndMoveToTailFrom(CAudioEventList& other);

    CAudioEvent* head = nullptr;
    CAudioEvent* tail = nullptr;
};

} // namespace zek
