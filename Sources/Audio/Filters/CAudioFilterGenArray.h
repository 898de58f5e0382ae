#pragma once
// A shared-tree map from small indexes to filter generators, so that a FIR module can
// choose its generator by a parameter value.
#include "CArray.h"
#include "CObject.h"
#include "CPtr.h"

namespace zek {

class CAudioFilterGen;

// "audio:fltgen-array-item": names one generator ("fltgen") and its index ("index").
// Owned by its array in the shared tree; read-only after init.
class CAudioFilterGenArrayItem : public CObject {
public:
    // The array holds a slot for every index up to the largest: larger ones are refused.
    static constexpr int MaxIndex = 1023;

    static CObject* create();

    // Resolves "fltgen" and reads "index"; fails when the parent is no generator
    // array, "fltgen" names no generator or the index exceeds MaxIndex.
    long init() override;

    CAudioFilterGen const* generator = nullptr; // not owned
    int index = 0;
};

// "audio:fltgen-array": its items by index. Built on the main thread with the shared
// tree; afterwards getFilterGenerator only reads and may run on any thread.
class CAudioFilterGenArray : public CObject {
public:
    static CObject* create();

    // Enters every item child with an index of 0 or more; a later item replaces an
    // earlier one of the same index.
    long initChilds() override;

    // Null outside the slots, for an empty slot and for an item without generator.
    CAudioFilterGen const* getFilterGenerator(int index) const;

    CInitArray<cptr<CAudioFilterGenArrayItem const*>, 32> items;
};

// Registers the generator classes and the array classes with the class registry, once.
long registerAudioFilterGenClasses();

} // namespace zek
