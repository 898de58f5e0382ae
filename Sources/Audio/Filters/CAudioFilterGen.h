#pragma once
// The interface between the FIR module and its filter generators: the values a
// generator receives by name, and the stack of filters it appends to.
#include "CArray.h"
#include "CBuffer.h"
#include "CDSPBlockManager.h"
#include "CMap.h"
#include "CObject.h"
#include "CString.h"

namespace zek {

class CDCDAWContext;

// One generated filter; a new item is all zero. Owns its arrays and its kernel block.
class CAudioFilterStackItem {
public:
    CAudioFilterStackItem() = default;
    CAudioFilterStackItem(CAudioFilterStackItem const&) = delete;
    CAudioFilterStackItem& operator=(CAudioFilterStackItem const&) = delete;

    double lead = 0.0;               // 0 for a kernel item
    CArray<double, 32> taps;         // the FIR kernel
    CArray<double, 32> secondCoeffs; // empty for a kernel item
    CDSPBlockRef kernelBlock;        // the taps in a sample block, made by the module
    int kernelLength = 0;            // taps in kernelBlock

    bool isKernel() const { return lead == 0.0 && secondCoeffs.isEmpty(); }
};

// What the generators produce for one module update: the delay they add and their
// filters in the order added. Owns its items; one thread at a time. A stack kept
// between updates reuses its items, whose arrays keep their storage, so that an
// update with the same filters allocates nothing.
class CAudioFilterStack {
public:
    CAudioFilterStack() = default;
    CAudioFilterStack(CAudioFilterStack const&) = delete;
    CAudioFilterStack& operator=(CAudioFilterStack const&) = delete;

    // Appends an item, all zero but for the storage of its arrays.
    CAudioFilterStackItem& addItem();
    // Withdraws the last item (a failure path: its storage goes too).
    void removeLast();
    // Empties the stack for the next update: no items, no latency, kernel blocks
    // released; the items' storage is kept.
    void reset();

    int getCount() const { return count_; }
    CAudioFilterStackItem& getItem(int i) { return items[i]; }

    int latency = 0;
    // Every item made so far; the first getCount() are this update's.
    CStructArray<CAudioFilterStackItem, 32> items;

private:
    int count_ = 0;
};

// Base of every filter generator: a shared-tree object that turns named values into
// filters. Read-only after initialisation; generate may run on any thread.
class CAudioFilterGen : public CObject {
public:
    using NameMap = CMap<CString, int>;
    using ValueArray = CBuffer<double, 48, CZekMemAllocator>;

    // The read-only view of a generator's input; owns nothing.
    class CParams {
    public:
        NameMap const* names = nullptr;     // name -> index into values
        ValueArray const* values = nullptr; // capacity is the value count
        double const* elements = nullptr;   // the point groups one after another; may be null

        // The value of that name; false (value untouched) when the name is missing
        // or its index lies outside the values.
        bool getValue(char const* name, double& value) const;
    };

    // Appends this generator's filters for the sample rate to stack.
    virtual void generate(CAudioFilterStack& stack, double sampleRate, CParams const& params,
                          CDCDAWContext* context) const = 0;
};

} // namespace zek
