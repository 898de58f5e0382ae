#pragma once
#include "CArray.h"
#include "CAudioParamStorage.h"
#include "CInputStream.h"
#include "CObject.h"
#include "COutputStream.h"
#include "CPtr.h"
#include "CString.h"

namespace zek {

class CAppData;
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
    // Block id of a state-name list in application data: "alst" as a little-endian u32.
    static constexpr int StateNamesItemId = 'a' | ('l' << 8) | ('s' << 16) | ('t' << 24);
    // The stores that "@/name" and "@name" read; null means AppDataGlobal and
    // AppDataLocal. Set only while no definition is being built (tests).
    static CAppData* GlobalStore;
    static CAppData* LocalStore;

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
    // Fills both state-name lists from a "state-names" text: a list of
    // "long|short" names separated by ';', or, beginning with '@', a list read from
    // application data ("@/item" global, "@item" local).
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
    // The application-data form of parseStateNames: a u32 (0: no names), then a
    // bank whose preset names ("id:long;short") give the states in order.
    long parseStateNamesData(CString const& text);
    // One state from the pieces of its text: the trimmed long name, and the first
    // characters of the trimmed short name (or of the long name).
    void addStateName(CStringList const& parts);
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
