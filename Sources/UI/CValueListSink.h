#pragma once
#include "CString.h"

namespace zek {

// What a list's producer needs of the value list that shows it: the palette hands
// its colour list over through this (the value list implements it). UI thread.
class CValueListSink {
public:
    virtual ~CValueListSink() = default;
    // The list becomes the values; announced to the list's listeners.
    virtual long setValues(CStringList const& values) = 0;
};

} // namespace zek
