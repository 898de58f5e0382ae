#pragma once
// Basic types, result codes, interface ids and the base interfaces of the VST3 binary interface as
// seen by a plug-in on Linux x86_64: FUnknown, IPluginBase, IBStream and the plug-in factory.
// Declarations only; every layout here is what hosts compile against, so nothing may be reordered.
//
// Interface declarations hold only pure virtual methods and never a destructor: a destructor would
// add vtable slots and shift every later method. Objects are destroyed inside release().
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zek::vst3 {

using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using FIDString = const char8*;
using CString = const char8*;
using tresult = int32;

// Host-visible text field: 128 UTF-16 units including the terminating NUL. As a parameter it decays
// to a pointer to the first unit.
using String128 = char16[128];
inline constexpr int32 kString128Units = 128;

// Interface or class id: 16 raw bytes, compared with memcmp.
using TUID = int8[16];

// Result codes of the non-COM platforms (Linux, macOS); the Windows values differ.
enum : tresult {
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = kResultOk,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// A 16-byte class or interface id. Built from the four 32-bit words ids are written as; on Linux each
// word is stored most significant byte first, so the bytes read like the 32 hex digits in order.
// Value type, usable in constant expressions; thread-agnostic.
class Fuid {
public:
    constexpr Fuid() = default;
    constexpr Fuid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
        const uint32 words[4] = {l1, l2, l3, l4};
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                bytes_[w * 4 + b] = static_cast<int8>(static_cast<uint8>(words[w] >> (24 - 8 * b)));
    }

    // Copies 16 bytes from an id passed in by the host; null gives the zero id.
    static Fuid fromTuid(const int8* tuid) {
        Fuid id;
        if (tuid) std::memcpy(id.bytes_, tuid, 16);
        return id;
    }

    // Parses exactly 32 hex digits (either case, nothing else). Returns false and leaves `out`
    // untouched on any other input.
    static bool fromString(const char* text, Fuid& out) {
        if (!text) return false;
        Fuid id;
        for (int i = 0; i < 32; ++i) {
            const int hi = hexValue(text[i]);
            if (hi < 0) return false;
            if (i % 2 == 0) {
                id.bytes_[i / 2] = static_cast<int8>(hi << 4);
            } else {
                id.bytes_[i / 2] = static_cast<int8>(static_cast<uint8>(id.bytes_[i / 2]) | hi);
            }
        }
        if (text[32] != '\0') return false;
        out = id;
        return true;
    }

    // Writes the 32 upper-case hex digits and a NUL, the form hosts and the validator print.
    void toString(char (&out)[33]) const {
        constexpr char digits[] = "0123456789ABCDEF";
        for (int i = 0; i < 16; ++i) {
            const uint8 b = static_cast<uint8>(bytes_[i]);
            out[2 * i] = digits[b >> 4];
            out[2 * i + 1] = digits[b & 0xF];
        }
        out[32] = '\0';
    }

    void toTuid(TUID out) const { std::memcpy(out, bytes_, 16); }
    // Pointer to the 16 bytes, as interface methods take a TUID.
    constexpr const int8* tuid() const { return bytes_; }
    constexpr uint8 byte(int index) const { return static_cast<uint8>(bytes_[index]); }

    // True if the 16 bytes at `tuid` equal this id; null never matches.
    bool matches(const int8* tuid) const { return tuid && std::memcmp(bytes_, tuid, 16) == 0; }
    constexpr bool operator==(const Fuid& other) const {
        for (int i = 0; i < 16; ++i)
            if (bytes_[i] != other.bytes_[i]) return false;
        return true;
    }

private:
    static constexpr int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    int8 bytes_[16] = {};
};

static_assert(sizeof(Fuid) == 16);

// Root of every interface. queryInterface stores an addRef'd pointer to the asked interface and
// returns kResultOk, or stores null and returns kNoInterface; addRef/release return the new count
// and release destroys the object at zero. Called from any thread.
class FUnknown {
public:
    using ParentInterface = void;
    static constexpr Fuid iid{0x00000000, 0x00000000, 0xC0000000, 0x00000046};

    virtual tresult queryInterface(const TUID interfaceId, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;
};

// True if `iid` names interface I or one of the interfaces it derives from.
template <class I> bool interfaceMatches(const int8* iid) {
    if (I::iid.matches(iid)) return true;
    if constexpr (!std::is_void_v<typename I::ParentInterface>) {
        return interfaceMatches<typename I::ParentInterface>(iid);
    } else {
        return false;
    }
}

// Lifetime of a plug-in object: initialize with the host context (normally an IHostApplication)
// before any other call, terminate before the last release. If initialize fails the host releases
// the object without calling terminate. UI thread.
class IPluginBase : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625};

    virtual tresult initialize(FUnknown* context) = 0;
    // Must drop every host interface the object holds.
    virtual tresult terminate() = 0;
};

// Seek origins of IBStream::seek.
enum IStreamSeekMode : int32 {
    kIBSeekSet = 0,
    kIBSeekCur = 1,
    kIBSeekEnd = 2,
};

// A byte stream owned by the host, lent for one state or preset call. Read and write share one
// position; the count pointers may be null. UI thread.
class IBStream : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B};

    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    // Declared non-const by hosts; const here is the same binary interface.
    virtual tresult write(const void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;
};

// Optional on a host stream: its total size.
class ISizeableStream : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F};

    virtual tresult getStreamSize(int64& size) = 0;
    virtual tresult setStreamSize(int64 size) = 0;
};

// ---- Plug-in factory ------------------------------------------------------------------------------

struct PFactoryInfo {
    enum FactoryFlags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1,
        kLicenseCheck = 2, // deprecated
        kComponentNonDiscardable = 8,
        kUnicode = 16,
    };
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo {
    static constexpr int32 kManyInstances = 0x7FFFFFFF;
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

// Class flags of an audio component (PClassInfo2::classFlags).
enum ComponentFlags : uint32 {
    kDistributable = 1,
    kSimpleModeSupported = 2,
};

struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320 &&
              offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20 &&
              offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, cardinality) == 16 && offsetof(PClassInfo2, category) == 20 &&
              offsetof(PClassInfo2, name) == 52 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfoW, cardinality) == 16 && offsetof(PClassInfoW, category) == 20 &&
              offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);

// Category strings and the interface version the plug-in reports in PClassInfo2::sdkVersion.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";
inline constexpr const char* kVstVersionString = "VST 3.7.14";

// The module's class catalogue, returned by GetPluginFactory with one reference for the caller.
// createInstance takes raw 16-byte ids (declared by hosts as 8-bit strings, but not text); on an
// unknown class or interface it stores null and returns kNoInterface. Host main thread.
class IPluginFactory : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr Fuid iid{0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F};

    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    virtual tresult createInstance(const TUID cid, const TUID interfaceId, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
public:
    using ParentInterface = IPluginFactory;
    static constexpr Fuid iid{0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB};

    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

// On Linux the host context given here may answer IRunLoop.
class IPluginFactory3 : public IPluginFactory2 {
public:
    using ParentInterface = IPluginFactory2;
    static constexpr Fuid iid{0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931};

    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;
};

// Entry points a Linux module exports as plain C symbols with default visibility.
using ModuleEntryFunc = bool (*)(void* sharedLibraryHandle);
using ModuleExitFunc = bool (*)();
using GetFactoryProc = IPluginFactory* (*)();

} // namespace zek::vst3
