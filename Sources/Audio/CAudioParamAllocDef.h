#pragma once
#include "CAppData.h"
#include "CArray.h"
#include "CObject.h"
#include "CPair.h"
#include "CString.h"

namespace zek {

// "audio:param-alloc": a parameter a process allocates, by index. Shared tree;
// read-only after init.
class CAudioParamAllocDef : public CObject {
public:
    // Indexes size the modules' flag tables: larger ones are refused.
    static constexpr int MaxIndex = 1023;

    static CObject* create();
    long init() override;

    CString const* paramName = nullptr; // the attribute's own text
    int index = 0;
    bool useAllGroups = false;
    bool useAllElements = false;
    bool isSmoothUpdate = false;
};

// "audio:param-remap": name remaps (orig, new) of a process, in declaration order.
class CAudioParamRemapDef : public CObject {
public:
    static CObject* create();
    long initChilds() override;

    CStructArray<CPair<CString, CString>> remaps;
};

// "audio:param-shared-storage": a parameter mirrored into an application-data store.
class CAudioParamSharedStorage : public CObject {
public:
    static CObject* create();
    long init() override;

    CString const* paramName = nullptr;
    CString const* dataName = nullptr;
    CAppData* store = nullptr;
};

// Registers the collector, the audio environment and the three declarations, once.
long registerAudioParamCollectorClasses();

} // namespace zek
