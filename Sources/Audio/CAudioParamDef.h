#pragma once
#include "CArray.h"
#include "CAudioParamStorage.h"
#include "CInputStream.h"
#include "CObject.h"
#include "COutputStream.h"
#include "CPtr.h"
#include "CString.h"

namespace zek {

class CAudioParamConverter;

// Everything about one declared parameter: layout, names, persistence flags, one
// converter and range per component, state names and default values. Filled once by
// its definition (or read from an info record on an editor's side) and read-only
// afterwards; the converters are not owned. No locks.
class CAudioParamInfo {
public:
    // Range of string and raw parameters (ids of data items).
    static constexpr double ItemIdRange = 8388608.0;

    // An empty, undefined storage for readers without a declaration.
    static CAudioParamStorage DefEmptyStorage;

    CAudioParamInfo() = default;
    CAudioParamInfo(CAudioParamInfo const&) = delete;
    CAudioParamInfo& operator=(CAudioParamInfo const&) = delete;

    long store(COutputStream& os) const;
    // Reads an info record; on failure this info is unchanged.
    long load(CInputStream& is);
    // Creates an info in an empty keeper and loads it; empties the keeper on failure.
    static long createAndLoad(CPtrKeeper<CAudioParamInfo*>& keeper, CInputStream& is);

    long parseConverterNames();
    long parseMinMaxValues(CString const& minText, CString const& maxText);
    // Fills both state-name lists from a "state-names" text.
    long parseStateNames(CString const& text);

    static void* operator new(std::size_t size) noexcept { return CMemoryBlockPoolAllocator::allocmem(size); }
    static void operator delete(void* p) { freemem(p); }

    CAudioParamStorageInfo layout;
    bool isGlobal = false;
    bool isStorable = false;
    bool isPersistent = false;
    CString visualName;
    CString name;
    CString registryName;
    CStructArray<CString> converterNames;
    CInitArray<cptr<CAudioParamConverter const*>> converters;
    CArray<double> maxValues;
    CArray<double> minValues;
    CStructArray<CString> stateNames;
    CStructArray<CString> shortStateNames;
    CAudioParamStorage defaultValues;

private:
    // Takes over the other info's contents (used to apply a fully read record).
    void adopt(CAudioParamInfo& other);
};

// The "audio:param" declaration: reads its attributes once in init and owns the
// resulting info for its whole life. Lives in the shared tree (main thread).
class CAudioParamDef : public CObject {
public:
    static CObject* create();

    long init() override;
    long parseStateNames(CString const& text);

    CAudioParamInfo const& getInfo() const { return info_; }
    CAudioParamInfo& getInfo() { return info_; }

private:
    CAudioParamInfo info_;
};

// Registers "audio:param" and the six converter tags with the class registry, once.
long registerAudioParamClasses();

} // namespace zek
