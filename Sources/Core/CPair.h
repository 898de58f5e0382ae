#pragma once
#include "CMemoryBlockPoolAllocator.h"

namespace zek {

// Two values held together; owns both. Destruction runs second's destructor, then
// first's.
template <class A, class B> class CPair : public CCheckedObject {
public:
    CPair() = default;
    CPair(A const& a, B const& b) : first(a), second(b) {}

    bool operator==(CPair const& other) const { return first == other.first && second == other.second; }

    A first{};
    B second{};
};

} // namespace zek
