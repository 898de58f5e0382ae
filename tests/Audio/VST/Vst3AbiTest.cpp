// Golden ids and vtable slots of our VST3 declarations. Every slot is entered through the raw vtable
// with the plain C signature a host uses, so a method out of order or with a wrong signature lands
// in the wrong fake method, passes the wrong arguments or returns the wrong value.
#include "vst3/VstBase.h"
#include "vst3/VstInterfaces.h"
#include "vst3/VstSpeakers.h"
#include "vst3/VstView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

namespace zek::vst3 {
namespace vst3_abi_test {
namespace {

// ---- Ids ------------------------------------------------------------------------------------------

TEST(Vst3Ids, WorkedExampleIsBigEndianPerWord) {
    // Each 32-bit word is stored with its most significant byte first, so the memory bytes follow
    // the printed hex digits: the first word 0xE831FF31 becomes E8 31 FF 31 and the second,
    // 0xF2D54301, becomes F2 D5 43 01. A word stored in the CPU's own little-endian order would
    // start with 31 FF 31 E8 and fail.
    const unsigned char onLinux[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                       0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    // An id is sixteen raw bytes without a terminator and may contain zero bytes, as the id of
    // FUnknown does, so it is compared with memcmp and an explicit length. A string comparison
    // would stop at the first zero.
    EXPECT_EQ(std::memcmp(IComponent::iid.tuid(), onLinux, 16), 0);
}

// Ties each declared id to an independent text form and runs it through parsing, equality,
// printing and raw byte matching. A host finds an interface by these sixteen bytes alone, so a
// single wrong digit in a declaration makes the interface unreachable although everything still
// compiles. A new interface needs a row here as well as its slot test below.
TEST(Vst3Ids, BytesReadAsTheirWords) {
    struct Case {
        const char* name;
        Fuid iid;
        const char* hex; // l1 l2 l3 l4 written one after another
    } cases[] = {
        {"FUnknown", FUnknown::iid, "0000000000000000C000000000000046"},
        {"IPluginBase", IPluginBase::iid, "22888DDB156E45AE8358B34808190625"},
        {"IPluginFactory", IPluginFactory::iid, "7A4D811C52114A1FAED9D2EE0B43BF9F"},
        {"IPluginFactory2", IPluginFactory2::iid, "0007B650F24B4C0BA464EDB9F00B2ABB"},
        {"IPluginFactory3", IPluginFactory3::iid, "4555A2ABC1234E579B12291036878931"},
        {"IComponent", IComponent::iid, "E831FF31F2D54301928EBBEE25697802"},
        {"IAudioProcessor", IAudioProcessor::iid, "42043F99B7DA453CA569E79D9AAEC33D"},
        {"IProcessContextRequirements", IProcessContextRequirements::iid, "2A654303EF764E3D95B5FE83730EF6D0"},
        {"IEditController", IEditController::iid, "DCD7BBE37742448DA874AACC979C759E"},
        {"IEditController2", IEditController2::iid, "7F4EFE59F3204967AC27A3AEAFB63038"},
        {"IConnectionPoint", IConnectionPoint::iid, "70A4156F6E6E4026989148BFAA60D8D1"},
        {"IMessage", IMessage::iid, "936F033BC6C047DBBB0882F813C1E613"},
        {"IAttributeList", IAttributeList::iid, "1E5F0AEBCC7F4533A254401138AD5EE4"},
        {"IUnitInfo", IUnitInfo::iid, "3D4BD6B5913A4FD2A886E768A5EB92C1"},
        {"IProgramListData", IProgramListData::iid, "8683B01F7B354F70A2651DEC353AF4FF"},
        {"IUnitData", IUnitData::iid, "6C389611D391455DB870B83394A0EFDD"},
        {"IPlugView", IPlugView::iid, "5BC32507D06049EAA6151B522B755B29"},
        {"IPlugFrame", IPlugFrame::iid, "367FAF01AFA946938D4DA2A0ED0882A3"},
        {"IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid,
         "65ED96908AC445258AADEF7A72EA703F"},
        {"IRunLoop", IRunLoop::iid, "18C3536697764F1A9C5B83857A871389"},
        {"IEventHandler", IEventHandler::iid, "561E65C913A0496F813A2C35654D7983"},
        {"ITimerHandler", ITimerHandler::iid, "10BDD94F41424774821FAD8FECA72CA9"},
        {"IBStream", IBStream::iid, "C3BF6EA2309947529B6BF9901EE33E9B"},
        {"ISizeableStream", ISizeableStream::iid, "04F9549EE02F4E6E87E86A8747F4E17F"},
        {"IStreamAttributes", IStreamAttributes::iid, "D6CE2FFCEFAF4B8C9E74F1BB12DA44B4"},
        {"IHostApplication", IHostApplication::iid, "58E595CCDB2D49698B6AAF8C36A664E5"},
        {"IPlugInterfaceSupport", IPlugInterfaceSupport::iid, "4FB58B9E9EAA4E0FAB361C1CCCB56FEA"},
        {"IComponentHandler", IComponentHandler::iid, "93A0BEA30BD045DB8E890B0CC1E46AC6"},
        {"IComponentHandler2", IComponentHandler2::iid, "F040B4B3A36045ECABCDC045B4D5A2CC"},
        {"IUnitHandler", IUnitHandler::iid, "4B5147F84654486B8DAB30BA163A3C56"},
        {"IParameterChanges", IParameterChanges::iid, "A47796630BB64A56B44384A8466FEB9D"},
        {"IParamValueQueue", IParamValueQueue::iid, "01263A18ED074F6F98C9D3564686F9BA"},
        {"IEventList", IEventList::iid, "3A2C4214346349FEB2C4F397B9695A44"},
    };
    // The assertion on parsing ends the test at once, because without a parsed id the later
    // comparisons mean nothing. The other checks only record a failure, so one run can report
    // several wrong ids, each with its interface name.
    for (const Case& c : cases) {
        Fuid parsed;
        ASSERT_TRUE(Fuid::fromString(c.hex, parsed)) << c.name;
        EXPECT_TRUE(c.iid == parsed) << c.name;
        // Room for 32 hex digits and the terminating zero.
        char printed[33];
        c.iid.toString(printed);
        // The comparison is case-sensitive and toString prints upper-case digits, so the texts in
        // the table have to be upper case too, even though the parser also takes lower case.
        EXPECT_STREQ(printed, c.hex) << c.name;
        // The raw byte form is what arrives in queryInterface, so matches is checked on its own
        // besides the comparison of two Fuid objects.
        EXPECT_TRUE(c.iid.matches(parsed.tuid())) << c.name;
    }
}

// Follows one id from lower-case text to printed text, to words and to raw bytes and back, then
// checks what the parser and the matcher refuse.
TEST(Vst3Ids, FuidTextRoundTripAndRejects) {
    Fuid id;
    ASSERT_TRUE(Fuid::fromString("0cdbb66985d548a9bfd8371909d24bb3", id));
    char text[33];
    id.toString(text);
    EXPECT_STREQ(text, "0CDBB66985D548A9BFD8371909D24BB3");
    // The four constructor words are the text cut into groups of eight digits: 0CDBB669, 85D548A9,
    // BFD83719 and 09D24BB3. This catches a parser and a printer that share the same mistake and
    // so would still agree with each other.
    EXPECT_TRUE(id == Fuid(0x0CDBB669, 0x85D548A9, 0xBFD83719, 0x09D24BB3));

    // The raw form is written out and read back, which has to give the same id whatever order the
    // bytes take in memory.
    TUID raw;
    id.toTuid(raw);
    EXPECT_TRUE(Fuid::fromTuid(raw) == id);
    EXPECT_TRUE(id.matches(raw));
    // Flips the lowest bit of the last byte, turning 0xB3 into 0xB2. A matcher that stopped after
    // fewer than sixteen bytes would still report a match.
    raw[15] ^= 1;
    EXPECT_FALSE(id.matches(raw));
    // A null id is answered with false and must not be read through.
    EXPECT_FALSE(id.matches(nullptr));

    // One text for each way of being wrong: no text at all, an empty one, 31 digits, 32 digits
    // with a trailing space, 32 characters ending in a non-hex letter, and 32 characters starting
    // with a brace. The last two have the right length, so a length check alone does not reject
    // them.
    const char* bad[] = {nullptr,
                         "",
                         "0CDBB66985D548A9BFD8371909D24BB",
                         "0CDBB66985D548A9BFD8371909D24BB3 ",
                         "0CDBB66985D548A9BFD8371909D24BBG",
                         "{CDBB66985D548A9BFD8371909D24BB3"};
    for (const char* text : bad) {
        // The output starts as a known id, and a refused text has to leave it equal to that id.
        // Callers can therefore keep their old value when parsing fails.
        Fuid untouched = id;
        // A null text is replaced by a word for the failure message, since streaming a null
        // character pointer is not allowed.
        EXPECT_FALSE(Fuid::fromString(text, untouched)) << (text ? text : "(null)");
        EXPECT_TRUE(untouched == id);
    }
}

// interfaceMatches answers whether an id names the given interface or one of its bases.
// IPluginFactory3 therefore answers to IPluginFactory and to FUnknown, whose slots form the start
// of its own vtable.
TEST(Vst3Ids, InterfacesKnowTheirBases) {
    EXPECT_TRUE(interfaceMatches<IPluginFactory3>(IPluginFactory::iid.tuid()));
    EXPECT_TRUE(interfaceMatches<IPluginFactory3>(FUnknown::iid.tuid()));
    EXPECT_TRUE(interfaceMatches<IComponent>(IPluginBase::iid.tuid()));
    EXPECT_TRUE(interfaceMatches<IEditController>(IPluginBase::iid.tuid()));
    // The relation holds in one direction only. If a plain IPluginFactory answered to the id of
    // IPluginFactory3, a caller would go on to use slots 7 to 9, which that vtable does not have.
    EXPECT_FALSE(interfaceMatches<IPluginFactory>(IPluginFactory3::iid.tuid()));
    EXPECT_FALSE(interfaceMatches<IComponent>(IEditController::iid.tuid()));
    // IAudioProcessor derives straight from FUnknown, so it must not answer to IPluginBase. Its
    // slot 3 is setBusArrangements, where a caller holding an IPluginBase pointer would expect
    // initialize.
    EXPECT_FALSE(interfaceMatches<IAudioProcessor>(IPluginBase::iid.tuid()));
    EXPECT_FALSE(interfaceMatches<IAudioProcessor>(nullptr));
}

// These numbers cross the binary boundary, so they are compared with literals and not with each
// other's names. Success and true share the value 0 while false is 1, which means a result cannot
// be tested like a C++ bool.
TEST(Vst3Constants, ResultCodesAreTheLinuxOnes) {
    EXPECT_EQ(kNoInterface, -1);
    EXPECT_EQ(kResultOk, 0);
    EXPECT_EQ(kResultTrue, 0);
    EXPECT_EQ(kResultFalse, 1);
    EXPECT_EQ(kInvalidArgument, 2);
    EXPECT_EQ(kNotImplemented, 3);
    EXPECT_EQ(kInternalError, 4);
    EXPECT_EQ(kNotInitialized, 5);
    EXPECT_EQ(kOutOfMemory, 6);
    // Sizes are checked at compile time because they shape argument passing and struct layout: a
    // result is a signed 32-bit number, a TBool takes one byte, and a String128 holds 128 two-byte
    // characters, 256 bytes in all.
    static_assert(std::is_same_v<tresult, std::int32_t> && sizeof(TBool) == 1 && sizeof(String128) == 256);
}

// Goes from the empty arrangement up to eight channels. Two different values, kMono and 0x1, both
// have to count as one channel. The failing arrangement is printed in hex, where its separate
// speaker bits are easier to read.
TEST(Vst3Constants, ArrangementChannelCounts) {
    using namespace arrangement;
    struct Case {
        SpeakerArrangement arr;
        int32 channels;
    } cases[] = {{kEmpty, 0},   {kMono, 1},   {kStereo, 2},  {k30Music, 3}, {k40Cine, 4}, {k41Music, 5},
                 {k60Music, 6}, {k70Cine, 7}, {k80Music, 8}, {0x1, 1} /* mono as some hosts send it */};
    for (const Case& c : cases)
        EXPECT_EQ(channelCount(c.arr), c.channels) << std::hex << c.arr;
}

// ---- Vtable slots ---------------------------------------------------------------------------------

// What the last call into a fake received: its slot and its arguments by kind, in order.
struct Rec {
    // The value -1 means that no fake method has been entered. Zero would not do as a start value,
    // since slot 0 is queryInterface.
    int slot = -1;
    std::vector<std::int64_t> ints;
    std::vector<double> dbls;
    std::vector<const void*> ptrs;

    // Clears the record, notes the slot, sorts the arguments by kind and returns a number derived
    // from the slot. For example, hit(5, 7, p) leaves slot 5, ints {7}, ptrs {p} and returns 105.
    // The comma fold runs from left to right, so the order within each kind is kept, while the
    // order between kinds is not stored. Reference parameters have to be passed as addresses, or
    // their contents would be recorded.
    template <class... A> int hit(int s, A... args) {
        *this = Rec{};
        slot = s;
        (record(args), ...);
        // Adding 100 keeps the result apart from the real result codes and from zero. Each slot
        // has its own number, so a return value that is lost or comes from another method shows up
        // as a mismatch.
        return 100 + s;
    }
    // Picks the list from the argument's type at compile time. The branches need if constexpr,
    // because a pointer could not be pushed into a list of doubles even in a branch that is not
    // taken.
    template <class A> void record(A a) {
        if constexpr (std::is_floating_point_v<A>) {
            // A float is widened to double here, which changes nothing about its value: 1.5f is
            // stored as exactly 1.5.
            dbls.push_back(a);
        } else if constexpr (std::is_pointer_v<A>) {
            // Only the address is kept, without its type, so a stream, a string and an output
            // parameter can be compared in the same way.
            ptrs.push_back(reinterpret_cast<const void*>(a));
        } else {
            // Takes integers, enums, characters and TBool. Widening follows the declared parameter
            // type: an int16 of -5 stays -5, whereas the same bits declared unsigned would be
            // recorded as 65531. Wrong signedness in a declaration can thus be seen for negative
            // test values.
            ints.push_back(static_cast<std::int64_t>(a));
        }
    }
};

// Scratch memory the pointer arguments point into; fakes only compare addresses. Pointer results are
// offsets into it, so they come back as numbers.
alignas(16) char scratch[4096];
// Leaving out the type gives a void pointer, which is the form used in the expected lists; calls
// name a type where the signature needs one. Offsets used with a type should suit its alignment,
// and the 16-byte alignment of the buffer makes multiples of 8 enough for the types used here.
template <class T = void> T* at(int offset) {
    return reinterpret_cast<T*>(scratch + offset);
}
// Turns a result code into a pointer that ptrCode can turn back: code 117 becomes scratch + 117.
// Such a pointer has no object behind it and may not be aligned, so it must not be dereferenced.
template <class T> T* resultPtr(int code) {
    return reinterpret_cast<T*>(scratch + code);
}

// Calls a virtual method as if it were a plain function taking the object as its first argument,
// which is how the Linux C++ ABI passes it. The argument types should be spelled out at the call:
// they decide how each value is passed, so a literal 2 given for a double parameter is converted
// first and travels as a floating-point number.
template <class R, class... A> R callSlot(void* self, int slot, A... args) {
    using Fn = R (*)(void*, A...);
    // The vtable pointer is the first word of the object. This holds only if self is the interface
    // pointer itself, because a pointer to some other part of an object would yield an unrelated
    // word.
    void** vtable = *static_cast<void***>(self);
    // Slots count from zero in declaration order, bases first, so the three FUnknown methods take
    // 0, 1 and 2. A virtual destructor or an extra virtual method in an interface would move the
    // slots behind it, and this call would then enter the wrong method.
    return reinterpret_cast<Fn>(vtable[slot])(self, args...);
}

template <class I> struct Fake : I {
    Rec rec;
    // The id parameter is an array type and so arrives as a pointer; its address is recorded, not
    // its bytes. Nothing is written through obj, which points into the scratch buffer and not at a
    // real result variable.
    tresult queryInterface(const TUID id, void** obj) override { return rec.hit(0, id, obj); }
    uint32 addRef() override { return rec.hit(1); }
    uint32 release() override { return rec.hit(2); }
};

// Adds the two IPluginBase methods for the interfaces that derive from it, whose own methods then
// begin at slot 5. The member has to be named through this, because the base class depends on the
// template parameter.
template <class I> struct FakeBase : Fake<I> {
    tresult initialize(FUnknown* context) override { return this->rec.hit(3, context); }
    tresult terminate() override { return this->rec.hit(4); }
};

// Says how checkSlots judges the returned number: Int and Pointer against 100 plus the slot,
// Double against 100.5 plus the slot, and Void not at all.
enum class Ret { Int, Double, Pointer, Void };

// One call and what the fake should have recorded after it. The function receives the slot number
// from the row, so the number is written once and serves for both the call and the check. The
// three lists default to empty, which lets a row without arguments stop after its function.
struct Row {
    int slot;
    Ret ret;
    std::function<double(void*, int)> call;
    std::vector<std::int64_t> ints = {};
    std::vector<double> dbls = {};
    std::vector<const void*> ptrs = {};
};

// The reverse of resultPtr: the distance from the start of the buffer is the code again, so
// scratch + 117 gives 117. A returned pointer can thereby pass through the same numeric check as
// an integer result.
double ptrCode(const void* p) {
    return static_cast<double>(static_cast<const char*>(p) - scratch);
}

// The three rows shared by the interfaces tested below. Running them for each interface also shows
// that its vtable really begins with FUnknown, without which the later slot numbers would have no
// meaning.
std::vector<Row> unknownRows() {
    return {
        {0,
         Ret::Int,
         [](void* p, int s) {
             // Offsets 0 and 16 differ, so swapped arguments would be recorded in the wrong order
             // and fail.
             return callSlot<tresult, const char*, void**>(p, s, at<char>(0), at<void*>(16));
         },
         {},
         {},
         {at(0), at(16)}},
        {1, Ret::Int, [](void* p, int s) { return callSlot<uint32>(p, s); }},
        {2, Ret::Int, [](void* p, int s) { return callSlot<uint32>(p, s); }},
    };
}

// Extends the FUnknown rows by initialize at slot 3 and terminate at slot 4. It is meant for
// interfaces deriving from IPluginBase, whose fakes are built on FakeBase; the first row of their
// own is then slot 5.
std::vector<Row> pluginBaseRows() {
    std::vector<Row> rows = unknownRows();
    rows.push_back({3,
                    Ret::Int,
                    [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(32)); },
                    {},
                    {},
                    {at(32)}});
    rows.push_back({4, Ret::Int, [](void* p, int s) { return callSlot<tresult>(p, s); }});
    return rows;
}

// Runs the shared rows and then the interface's own ones against a single fake. Each row enters
// the vtable by number, and the record left behind is compared with the row: which method ran,
// what it returned and what it received. The rows are taken by value because the second list is
// appended to them.
template <class I> void checkSlots(Fake<I>& fake, std::vector<Row> rows, const std::vector<Row>& more) {
    rows.insert(rows.end(), more.begin(), more.end());
    I* iface = &fake; // the pointer a host holds
    for (const Row& row : rows) {
        // Adds the slot number to the failures of this row, since they are all reported from the
        // same few lines.
        SCOPED_TRACE(testing::Message() << "slot " << row.slot);
        // Without this reset, a call that reached no recording method would be judged by the
        // record of the row before it.
        fake.rec = Rec{};
        const double result = row.call(iface, row.slot);
        EXPECT_EQ(fake.rec.slot, row.slot);
        // Results come back as double whatever their kind, which holds these small integers
        // exactly, so plain equality is enough. Slot 17 should give 117, be it an integer or an
        // offset taken back from a pointer.
        if (row.ret == Ret::Int || row.ret == Ret::Pointer) {
            EXPECT_EQ(result, 100 + row.slot);
        } else if (row.ret == Ret::Double) {
            // The added half shows that the result came back as a floating-point number: slot 12
            // should give 112.5. A method declared with an integer result could not deliver the
            // fraction.
            EXPECT_EQ(result, 100.5 + row.slot);
        }
        // The lists must agree in length as well as in content, so a missing or additional
        // argument fails too. Floating-point values are compared exactly, which works because the
        // test values, such as 0.125 or -3.5, have exact binary forms.
        EXPECT_EQ(fake.rec.ints, row.ints);
        EXPECT_EQ(fake.rec.dbls, row.dbls);
        EXPECT_EQ(fake.rec.ptrs, row.ptrs);
    }
}

// Returned by the rows for void methods, because a row's function has to return a double.
// checkSlots does not look at it when the kind is Void.
constexpr double kNoValue = 0;

// Covers the whole factory chain in one fake. The most derived interface holds the slots of its
// bases in front of its own, so one table run checks the older methods at 3 to 6 together with the
// later ones at 7 to 9.
struct FakeFactory : Fake<IPluginFactory3> {
    tresult getFactoryInfo(PFactoryInfo* info) override { return rec.hit(3, info); }
    int32 countClasses() override { return rec.hit(4); }
    tresult getClassInfo(int32 index, PClassInfo* info) override { return rec.hit(5, index, info); }
    tresult createInstance(const TUID cid, const TUID id, void** obj) override {
        return rec.hit(6, cid, id, obj);
    }
    tresult getClassInfo2(int32 index, PClassInfo2* info) override { return rec.hit(7, index, info); }
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override { return rec.hit(8, index, info); }
    tresult setHostContext(FUnknown* context) override { return rec.hit(9, context); }
};

// The three class info methods share one shape, an index and a pointer, so their arguments alone
// would hardly tell them apart. The slot number, the return value and the different indexes 7, 8
// and 9 do.
TEST(Vst3Slots, PluginFactory3) {
    FakeFactory fake;
    checkSlots<IPluginFactory3>(
        fake, unknownRows(),
        {
            {3,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(0)); },
             {},
             {},
             {at(0)}},
            {4, Ret::Int, [](void* p, int s) { return callSlot<int32>(p, s); }},
            {5,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, int32, void*>(p, s, 7, at(8)); },
             {7},
             {},
             {at(8)}},
            {6,
             Ret::Int,
             [](void* p, int s) {
                 // Class id, interface id and result pointer get three different offsets. The two
                 // ids have the same type, so the compiler would not notice if a declaration
                 // swapped them.
                 return callSlot<tresult, const char*, const char*, void**>(p, s, at<char>(0), at<char>(16),
                                                                            at<void*>(32));
             },
             {},
             {},
             {at(0), at(16), at(32)}},
            {7,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, int32, void*>(p, s, 8, at(8)); },
             {8},
             {},
             {at(8)}},
            {8,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, int32, void*>(p, s, 9, at(8)); },
             {9},
             {},
             {at(8)}},
            {9,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(40)); },
             {},
             {},
             {at(40)}},
        });
}

// Its own methods begin at slot 5, behind initialize and terminate. Reference parameters such as
// the bus info are recorded by address, because a reference crosses the boundary as a pointer and
// the host's side of the call passes one.
struct FakeComponent : FakeBase<IComponent> {
    tresult getControllerClassId(TUID cid) override { return rec.hit(5, cid); }
    tresult setIoMode(IoMode mode) override { return rec.hit(6, mode); }
    int32 getBusCount(MediaType type, BusDirection dir) override { return rec.hit(7, type, dir); }
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override {
        return rec.hit(8, type, dir, index, &bus);
    }
    tresult getRoutingInfo(RoutingInfo& in, RoutingInfo& out) override { return rec.hit(9, &in, &out); }
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override {
        return rec.hit(10, type, dir, index, state);
    }
    tresult setActive(TBool state) override { return rec.hit(11, state); }
    tresult setState(IBStream* state) override { return rec.hit(12, state); }
    tresult getState(IBStream* state) override { return rec.hit(13, state); }
};

// Starts from the IPluginBase rows. The media type, direction and index are all passed as 32-bit
// integers, so the rows give them differing values, such as 0, 1 and 3 for getBusInfo, to make a
// changed order visible.
TEST(Vst3Slots, Component) {
    FakeComponent fake;
    checkSlots<IComponent>(
        fake, pluginBaseRows(),
        {
            {5,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, char*>(p, s, at<char>(0)); },
             {},
             {},
             {at(0)}},
            {6, Ret::Int, [](void* p, int s) { return callSlot<tresult, int32>(p, s, 2); }, {2}},
            {7, Ret::Int, [](void* p, int s) { return callSlot<int32, int32, int32>(p, s, 1, 0); }, {1, 0}},
            {8,
             Ret::Int,
             [](void* p, int s) {
                 // The fake should record ints {0, 1, 3} and the address at offset 64, and return
                 // 108.
                 return callSlot<tresult, int32, int32, int32, void*>(p, s, 0, 1, 3, at(64));
             },
             {0, 1, 3},
             {},
             {at(64)}},
            {9,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*, void*>(p, s, at(0), at(16)); },
             {},
             {},
             {at(0), at(16)}},
            {10,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, int32, int32, int32, TBool>(p, s, 1, 0, 2, 1); },
             {1, 0, 2, 1}},
            {11, Ret::Int, [](void* p, int s) { return callSlot<tresult, TBool>(p, s, 1); }, {1}},
            {12,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(48)); },
             {},
             {},
             {at(48)}},
            {13,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(56)); },
             {},
             {},
             {at(56)}},
        });
}

// Builds on Fake and not on FakeBase, as the interface has no initialize or terminate;
// setBusArrangements sits directly behind release at slot 3.
struct FakeProcessor : Fake<IAudioProcessor> {
    tresult setBusArrangements(SpeakerArrangement* ins, int32 numIns, SpeakerArrangement* outs,
                               int32 numOuts) override {
        return rec.hit(3, ins, numIns, outs, numOuts);
    }
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override {
        return rec.hit(4, dir, index, &arr);
    }
    tresult canProcessSampleSize(int32 size) override { return rec.hit(5, size); }
    uint32 getLatencySamples() override { return rec.hit(6); }
    tresult setupProcessing(ProcessSetup& setup) override { return rec.hit(7, &setup); }
    tresult setProcessing(TBool state) override { return rec.hit(8, state); }
    tresult process(ProcessData& data) override { return rec.hit(9, &data); }
    uint32 getTailSamples() override { return rec.hit(10); }
};

// Uses the plain FUnknown rows to match. Latency at slot 6 and tail at slot 10 look alike, both
// without arguments and with an unsigned result, so only the recorded slot and the returned 106 or
// 110 separate them.
TEST(Vst3Slots, AudioProcessor) {
    FakeProcessor fake;
    checkSlots<IAudioProcessor>(
        fake, unknownRows(),
        {
            {3,
             Ret::Int,
             [](void* p, int s) {
                 // Pointers and counts alternate in this call. The expected lists keep them apart,
                 // as {2, 3} and {at(0), at(32)}, yet a declaration with a pointer and a count
                 // exchanged still fails, because an integer parameter would then receive part of
                 // an address.
                 return callSlot<tresult, void*, int32, void*, int32>(p, s, at(0), 2, at(32), 3);
             },
             {2, 3},
             {},
             {at(0), at(32)}},
            {4,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, int32, int32, void*>(p, s, 1, 4, at(8)); },
             {1, 4},
             {},
             {at(8)}},
            {5, Ret::Int, [](void* p, int s) { return callSlot<tresult, int32>(p, s, 1); }, {1}},
            {6, Ret::Int, [](void* p, int s) { return callSlot<uint32>(p, s); }},
            {7,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(0)); },
             {},
             {},
             {at(0)}},
            {8, Ret::Int, [](void* p, int s) { return callSlot<tresult, TBool>(p, s, 1); }, {1}},
            {9,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(128)); },
             {},
             {},
             {at(128)}},
            {10, Ret::Int, [](void* p, int s) { return callSlot<uint32>(p, s); }},
        });
}

// An interface with a single method of its own, reached at slot 3 and returning an unsigned bit
// set by value.
struct FakeContextRequirements : Fake<IProcessContextRequirements> {
    uint32 getProcessContextRequirements() override { return rec.hit(3); }
};

// The largest fake here, reaching slot 17. It mixes integer, floating-point and pointer results,
// so it exercises all the return paths except void.
struct FakeController : FakeBase<IEditController> {
    tresult setComponentState(IBStream* state) override { return rec.hit(5, state); }
    tresult setControllerState(IBStream* state) override { return rec.hit(6, state); }
    tresult getControllerState(IBStream* state) override { return rec.hit(7, state); }
    int32 getParameterCount() override { return rec.hit(8); }
    tresult getParameterInfo(int32 index, ParameterInfo& info) override { return rec.hit(9, index, &info); }
    tresult getParamStringByValue(ParamID id, ParamValue v, String128 string) override {
        return rec.hit(10, id, v, string);
    }
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& v) override {
        return rec.hit(11, id, string, &v);
    }
    // hit returns the integer 112 and the addition makes it the double 112.5, the value checkSlots
    // expects for a Double row.
    ParamValue normalizedParamToPlain(ParamID id, ParamValue v) override { return rec.hit(12, id, v) + 0.5; }
    ParamValue plainParamToNormalized(ParamID id, ParamValue v) override { return rec.hit(13, id, v) + 0.5; }
    ParamValue getParamNormalized(ParamID id) override { return rec.hit(14, id) + 0.5; }
    tresult setParamNormalized(ParamID id, ParamValue v) override { return rec.hit(15, id, v); }
    tresult setComponentHandler(IComponentHandler* handler) override { return rec.hit(16, handler); }
    // The result is an encoded slot number, scratch + 117, and not a view. The test only turns it
    // back into a number.
    IPlugView* createView(FIDString name) override { return resultPtr<IPlugView>(rec.hit(17, name)); }
};

// Parameter ids run from 42 to 47, one for each method that takes one, so a record also shows
// which row it belongs to. The ids are passed as unsigned 32-bit numbers and the values as
// doubles.
TEST(Vst3Slots, EditController) {
    FakeController fake;
    checkSlots<IEditController>(
        fake, pluginBaseRows(),
        {
            {5,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(8)); },
             {},
             {},
             {at(8)}},
            {6,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(16)); },
             {},
             {},
             {at(16)}},
            {7,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(24)); },
             {},
             {},
             {at(24)}},
            {8, Ret::Int, [](void* p, int s) { return callSlot<int32>(p, s); }},
            {9,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, int32, void*>(p, s, 5, at(0)); },
             {5},
             {},
             {at(0)}},
            {10,
             Ret::Int,
             [](void* p, int s) {
                 // An integer, a double and a pointer in one call. The common 64-bit calling
                 // conventions pass floating-point arguments in registers of their own, so a value
                 // declared with the wrong type would be read from a place the caller did not
                 // fill.
                 return callSlot<tresult, uint32, double, char16*>(p, s, 42, 0.25, at<char16>(0));
             },
             {42},
             {0.25},
             {at(0)}},
            {11,
             Ret::Int,
             [](void* p, int s) {
                 // Here the value is an output, so the fake records its address, at offset 512,
                 // and the list of doubles stays empty.
                 return callSlot<tresult, uint32, char16*, double*>(p, s, 43, at<char16>(0), at<double>(512));
             },
             {43},
             {},
             {at(0), at(512)}},
            {12,
             Ret::Double,
             [](void* p, int s) { return callSlot<double, uint32, double>(p, s, 44, 0.75); },
             {44},
             {0.75}},
            {13,
             Ret::Double,
             [](void* p, int s) { return callSlot<double, uint32, double>(p, s, 45, -3.5); },
             {45},
             {-3.5}},
            {14, Ret::Double, [](void* p, int s) { return callSlot<double, uint32>(p, s, 46); }, {46}},
            {15,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, uint32, double>(p, s, 47, 0.5); },
             {47},
             {0.5}},
            {16,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(32)); },
             {},
             {},
             {at(32)}},
            {17,
             Ret::Pointer,
             [](void* p, int s) { return ptrCode(callSlot<void*, const char*>(p, s, at<char>(64))); },
             {},
             {},
             {at(64)}},
        });
}

// This interface derives from FUnknown and not from IEditController, despite the number in its
// name. Its methods therefore start at slot 3 and not behind createView.
struct FakeController2 : Fake<IEditController2> {
    tresult setKnobMode(KnobMode mode) override { return rec.hit(3, mode); }
    tresult openHelp(TBool onlyCheck) override { return rec.hit(4, onlyCheck); }
    tresult openAboutBox(TBool onlyCheck) override { return rec.hit(5, onlyCheck); }
};

// connect and disconnect have the same signature, so the test gives them different addresses,
// offsets 8 and 16, besides relying on the slot.
struct FakeConnection : Fake<IConnectionPoint> {
    tresult connect(IConnectionPoint* other) override { return rec.hit(3, other); }
    tresult disconnect(IConnectionPoint* other) override { return rec.hit(4, other); }
    tresult notify(IMessage* message) override { return rec.hit(5, message); }
};

// Each interface gets its own block and its own fake, and the shared FUnknown rows run again for
// each.
TEST(Vst3Slots, SmallPluginInterfaces) {
    {
        FakeContextRequirements fake;
        checkSlots<IProcessContextRequirements>(
            fake, unknownRows(), {{3, Ret::Int, [](void* p, int s) { return callSlot<uint32>(p, s); }}});
    }
    {
        // openHelp and openAboutBox both take one TBool. They are called with 1 and 0, so the two
        // flag values are both seen to arrive.
        FakeController2 fake;
        checkSlots<IEditController2>(
            fake, unknownRows(),
            {
                {3, Ret::Int, [](void* p, int s) { return callSlot<tresult, int32>(p, s, 2); }, {2}},
                {4, Ret::Int, [](void* p, int s) { return callSlot<tresult, TBool>(p, s, 1); }, {1}},
                {5, Ret::Int, [](void* p, int s) { return callSlot<tresult, TBool>(p, s, 0); }, {0}},
            });
    }
    {
        FakeConnection fake;
        checkSlots<IConnectionPoint>(
            fake, unknownRows(),
            {
                {3,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(8)); },
                 {},
                 {},
                 {at(8)}},
                {4,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(16)); },
                 {},
                 {},
                 {at(16)}},
                {5,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(24)); },
                 {},
                 {},
                 {at(24)}},
            });
    }
}

// Most methods here take several integers of the same width, where a swapped pair would compile
// without a warning. The order passed to hit has to follow the parameter order, since the expected
// lists are written in that order.
struct FakeUnitInfo : Fake<IUnitInfo> {
    int32 getUnitCount() override { return rec.hit(3); }
    tresult getUnitInfo(int32 index, UnitInfo& info) override { return rec.hit(4, index, &info); }
    int32 getProgramListCount() override { return rec.hit(5); }
    tresult getProgramListInfo(int32 index, ProgramListInfo& info) override {
        return rec.hit(6, index, &info);
    }
    tresult getProgramName(ProgramListID list, int32 program, String128 name) override {
        return rec.hit(7, list, program, name);
    }
    tresult getProgramInfo(ProgramListID list, int32 program, CString attribute, String128 value) override {
        return rec.hit(8, list, program, attribute, value);
    }
    tresult hasProgramPitchNames(ProgramListID list, int32 program) override {
        return rec.hit(9, list, program);
    }
    // The pitch is a 16-bit number between 32-bit ones; it is recorded in the same list after
    // widening.
    tresult getProgramPitchName(ProgramListID list, int32 program, int16 pitch, String128 name) override {
        return rec.hit(10, list, program, pitch, name);
    }
    UnitID getSelectedUnit() override { return rec.hit(11); }
    tresult selectUnit(UnitID unit) override { return rec.hit(12, unit); }
    tresult getUnitByBus(MediaType type, BusDirection dir, int32 bus, int32 channel, UnitID& unit) override {
        return rec.hit(13, type, dir, bus, channel, &unit);
    }
    tresult setUnitProgramData(int32 listOrUnit, int32 program, IBStream* data) override {
        return rec.hit(14, listOrUnit, program, data);
    }
};

// The integer arguments mostly count upwards from row to row, for example 3 and 4 at slot 7, then
// 5 and 6 at slot 8, so a mismatch shows which row's values arrived and in which order.
TEST(Vst3Slots, UnitInfo) {
    FakeUnitInfo fake;
    checkSlots<IUnitInfo>(
        fake, unknownRows(),
        {
            {3, Ret::Int, [](void* p, int s) { return callSlot<int32>(p, s); }},
            {4,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, int32, void*>(p, s, 1, at(0)); },
             {1},
             {},
             {at(0)}},
            {5, Ret::Int, [](void* p, int s) { return callSlot<int32>(p, s); }},
            {6,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, int32, void*>(p, s, 2, at(0)); },
             {2},
             {},
             {at(0)}},
            {7,
             Ret::Int,
             [](void* p, int s) {
                 return callSlot<tresult, int32, int32, char16*>(p, s, 3, 4, at<char16>(0));
             },
             {3, 4},
             {},
             {at(0)}},
            {8,
             Ret::Int,
             [](void* p, int s) {
                 // The attribute name lies at offset 512 and the output buffer at 0. The expected
                 // list is in argument order and not sorted by address, so it reads {at(512),
                 // at(0)}.
                 return callSlot<tresult, int32, int32, const char*, char16*>(p, s, 5, 6, at<char>(512),
                                                                              at<char16>(0));
             },
             {5, 6},
             {},
             {at(512), at(0)}},
            {9, Ret::Int, [](void* p, int s) { return callSlot<tresult, int32, int32>(p, s, 7, 8); }, {7, 8}},
            {10,
             Ret::Int,
             [](void* p, int s) {
                 return callSlot<tresult, int32, int32, int16, char16*>(p, s, 9, 10, 60, at<char16>(0));
             },
             {9, 10, 60},
             {},
             {at(0)}},
            {11, Ret::Int, [](void* p, int s) { return callSlot<int32>(p, s); }},
            {12, Ret::Int, [](void* p, int s) { return callSlot<tresult, int32>(p, s, 11); }, {11}},
            {13,
             Ret::Int,
             [](void* p, int s) {
                 // With five arguments behind the object, this is the longest call in these tests.
                 // The integers 0, 1, 2 and 3 show the order at a glance, and the output unit is
                 // recorded by address.
                 return callSlot<tresult, int32, int32, int32, int32, int32*>(p, s, 0, 1, 2, 3, at<int32>(8));
             },
             {0, 1, 2, 3},
             {},
             {at(8)}},
            {14,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, int32, int32, void*>(p, s, 12, 13, at(16)); },
             {12, 13},
             {},
             {at(16)}},
        });
}

// getProgramData and setProgramData differ in the direction of the data but not in their
// signature, so exchanging them in the interface would still compile; the slot and the returned
// 104 or 105 reveal it.
struct FakeProgramListData : Fake<IProgramListData> {
    tresult programDataSupported(ProgramListID list) override { return rec.hit(3, list); }
    tresult getProgramData(ProgramListID list, int32 program, IBStream* data) override {
        return rec.hit(4, list, program, data);
    }
    tresult setProgramData(ProgramListID list, int32 program, IBStream* data) override {
        return rec.hit(5, list, program, data);
    }
};

// Has the same layout as the program list interface, but its data methods take one integer instead
// of two.
struct FakeUnitData : Fake<IUnitData> {
    tresult unitDataSupported(UnitID unit) override { return rec.hit(3, unit); }
    tresult getUnitData(UnitID unit, IBStream* data) override { return rec.hit(4, unit, data); }
    tresult setUnitData(UnitID unit, IBStream* data) override { return rec.hit(5, unit, data); }
};

// The row values for slots 4 and 5 differ in both the integers and the stream address, so the two
// look-alike methods cannot pass with each other's arguments.
TEST(Vst3Slots, ProgramAndUnitData) {
    {
        FakeProgramListData fake;
        checkSlots<IProgramListData>(
            fake, unknownRows(),
            {
                {3, Ret::Int, [](void* p, int s) { return callSlot<tresult, int32>(p, s, 1); }, {1}},
                {4,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, int32, int32, void*>(p, s, 2, 3, at(8)); },
                 {2, 3},
                 {},
                 {at(8)}},
                {5,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, int32, int32, void*>(p, s, 4, 5, at(16)); },
                 {4, 5},
                 {},
                 {at(16)}},
            });
    }
    {
        FakeUnitData fake;
        checkSlots<IUnitData>(
            fake, unknownRows(),
            {
                {3, Ret::Int, [](void* p, int s) { return callSlot<tresult, int32>(p, s, 1); }, {1}},
                {4,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, int32, void*>(p, s, 2, at(8)); },
                 {2},
                 {},
                 {at(8)}},
                {5,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, int32, void*>(p, s, 3, at(16)); },
                 {3},
                 {},
                 {at(16)}},
            });
    }
}

// Several neighbours share a signature, namely the key handlers at 7 and 8 and the size methods at
// 9 and 10, and would still compile if exchanged. The record has to name the exact slot to notice
// it.
struct FakeView : Fake<IPlugView> {
    tresult isPlatformTypeSupported(FIDString type) override { return rec.hit(3, type); }
    tresult attached(void* parent, FIDString type) override { return rec.hit(4, parent, type); }
    tresult removed() override { return rec.hit(5); }
    // The parameter is a 32-bit float. The test calls through a function type that says float, so
    // no promotion to double takes place, and a declaration using double would misread the bits.
    tresult onWheel(float distance) override { return rec.hit(6, distance); }
    tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) override {
        return rec.hit(7, key, keyCode, modifiers);
    }
    tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) override {
        return rec.hit(8, key, keyCode, modifiers);
    }
    tresult getSize(ViewRect* size) override { return rec.hit(9, size); }
    tresult onSize(ViewRect* size) override { return rec.hit(10, size); }
    tresult onFocus(TBool state) override { return rec.hit(11, state); }
    tresult setFrame(IPlugFrame* frame) override { return rec.hit(12, frame); }
    tresult canResize() override { return rec.hit(13); }
    tresult checkSizeConstraint(ViewRect* rect) override { return rec.hit(14, rect); }
};

// The key rows pass a 16-bit character and two 16-bit integers. The character u'x' is recorded as
// its code and compares equal to 'x', which has the same value. The key code -5 at slot 8 has to
// stay negative, which shows that the parameter is signed.
TEST(Vst3Slots, PlugView) {
    FakeView fake;
    checkSlots<IPlugView>(
        fake, unknownRows(),
        {
            {3,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, const char*>(p, s, at<char>(0)); },
             {},
             {},
             {at(0)}},
            {4,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*, const char*>(p, s, at(64), at<char>(0)); },
             {},
             {},
             {at(64), at(0)}},
            {5, Ret::Int, [](void* p, int s) { return callSlot<tresult>(p, s); }},
            {6, Ret::Int, [](void* p, int s) { return callSlot<tresult, float>(p, s, 1.5f); }, {}, {1.5}},
            {7,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, char16, int16, int16>(p, s, u'x', 13, 2); },
             {'x', 13, 2}},
            {8,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, char16, int16, int16>(p, s, u'y', -5, 4); },
             {'y', -5, 4}},
            {9,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(8)); },
             {},
             {},
             {at(8)}},
            {10,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(24)); },
             {},
             {},
             {at(24)}},
            {11, Ret::Int, [](void* p, int s) { return callSlot<tresult, TBool>(p, s, 1); }, {1}},
            {12,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(40)); },
             {},
             {},
             {at(40)}},
            {13, Ret::Int, [](void* p, int s) { return callSlot<tresult>(p, s); }},
            {14,
             Ret::Int,
             [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(56)); },
             {},
             {},
             {at(56)}},
        });
}

// The view comes first and the size second; both are pointers, so only their differing offsets
// reveal a swap.
struct FakeFrame : Fake<IPlugFrame> {
    tresult resizeView(IPlugView* view, ViewRect* size) override { return rec.hit(3, view, size); }
};

// Like onWheel, this takes a float and not a double. The factor 2.0f is recorded as 2.0.
struct FakeScale : Fake<IPlugViewContentScaleSupport> {
    tresult setContentScaleFactor(float factor) override { return rec.hit(3, factor); }
};

// Pairs a handler pointer with a file descriptor in one method and with a 64-bit interval in
// another. The two unregister methods take just the handler.
struct FakeRunLoop : Fake<IRunLoop> {
    tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) override {
        return rec.hit(3, handler, fd);
    }
    tresult unregisterEventHandler(IEventHandler* handler) override { return rec.hit(4, handler); }
    tresult registerTimer(ITimerHandler* handler, TimerInterval ms) override {
        return rec.hit(5, handler, ms);
    }
    tresult unregisterTimer(ITimerHandler* handler) override { return rec.hit(6, handler); }
};

// A void method drops the number that hit returns, so the recorded slot and arguments are all
// there is to check.
struct FakeEventHandler : Fake<IEventHandler> {
    void onFDIsSet(FileDescriptor fd) override { rec.hit(3, fd); }
};

struct FakeTimerHandler : Fake<ITimerHandler> {
    void onTimer() override { rec.hit(3); }
};

// Covers the interfaces between an editor and its host in both directions: the frame and the run
// loop are called by the plugin, the scale support and the two handlers by the host.
TEST(Vst3Slots, EditorHostInterfaces) {
    {
        FakeFrame fake;
        checkSlots<IPlugFrame>(
            fake, unknownRows(),
            {{3,
              Ret::Int,
              [](void* p, int s) { return callSlot<tresult, void*, void*>(p, s, at(8), at(16)); },
              {},
              {},
              {at(8), at(16)}}});
    }
    {
        FakeScale fake;
        checkSlots<IPlugViewContentScaleSupport>(
            fake, unknownRows(),
            {{3, Ret::Int, [](void* p, int s) { return callSlot<tresult, float>(p, s, 2.0f); }, {}, {2.0}}});
    }
    {
        FakeRunLoop fake;
        checkSlots<IRunLoop>(
            fake, unknownRows(),
            {
                {3,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, void*, int>(p, s, at(8), 17); },
                 {17},
                 {},
                 {at(8)}},
                {4,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(8)); },
                 {},
                 {},
                 {at(8)}},
                {5,
                 Ret::Int,
                 [](void* p, int s) {
                     // The interval needs more than 32 bits. If the parameter were declared 32
                     // bits wide, the upper part would be lost and 0x10 recorded in place of
                     // 0x100000010.
                     return callSlot<tresult, void*, uint64>(p, s, at(16), 0x1'0000'0010ull);
                 },
                 {0x1'0000'0010ll},
                 {},
                 {at(16)}},
                {6,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(16)); },
                 {},
                 {},
                 {at(16)}},
            });
    }
    {
        FakeEventHandler fake;
        checkSlots<IEventHandler>(fake, unknownRows(),
                                  {{3,
                                    Ret::Void,
                                    [](void* p, int s) {
                                        // The call yields nothing, so the row returns the
                                        // placeholder after it. The descriptor 9 in the record
                                        // proves that the method was entered.
                                        callSlot<void, int>(p, s, 9);
                                        return kNoValue;
                                    },
                                    {9}}});
    }
    {
        FakeTimerHandler fake;
        // With neither arguments nor a result, the recorded slot is the sole evidence of the call,
        // and it counts only because checkSlots reset it to -1 beforehand.
        checkSlots<ITimerHandler>(fake, unknownRows(), {{3, Ret::Void, [](void* p, int s) {
                                                             callSlot<void>(p, s);
                                                             return kNoValue;
                                                         }}});
    }
}

// read and write differ only in the constness of the buffer, which does not affect how it is
// passed, so the slot and the row values tell them apart.
struct FakeStream : Fake<IBStream> {
    tresult read(void* buffer, int32 n, int32* done) override { return rec.hit(3, buffer, n, done); }
    tresult write(const void* buffer, int32 n, int32* done) override { return rec.hit(4, buffer, n, done); }
    tresult seek(int64 pos, int32 mode, int64* result) override { return rec.hit(5, pos, mode, result); }
    tresult tell(int64* pos) override { return rec.hit(6, pos); }
};

// getStreamSize takes a reference and setStreamSize a value: the first leaves an address in the
// record, the second a 64-bit number.
struct FakeSizeable : Fake<ISizeableStream> {
    tresult getStreamSize(int64& size) override { return rec.hit(3, &size); }
    tresult setStreamSize(int64 size) override { return rec.hit(4, size); }
};

// getAttributes returns a pointer encoding slot 4, so the test gets 104 back from ptrCode.
struct FakeStreamAttributes : Fake<IStreamAttributes> {
    tresult getFileName(String128 name) override { return rec.hit(3, name); }
    IAttributeList* getAttributes() override { return resultPtr<IAttributeList>(rec.hit(4)); }
};

// Positions and sizes are 64 bits wide while byte counts are 32, so the rows for the former use
// numbers that do not fit into 32 bits.
TEST(Vst3Slots, Streams) {
    {
        FakeStream fake;
        checkSlots<IBStream>(
            fake, unknownRows(),
            {
                {3,
                 Ret::Int,
                 [](void* p, int s) {
                     return callSlot<tresult, void*, int32, int32*>(p, s, at(0), 100, at<int32>(256));
                 },
                 {100},
                 {},
                 {at(0), at(256)}},
                {4,
                 Ret::Int,
                 [](void* p, int s) {
                     // The count output is null here, as a caller may leave it out. The fake
                     // records the null like any other address, which also shows that it arrives
                     // as a full null pointer.
                     return callSlot<tresult, void*, int32, int32*>(p, s, at(8), 50, nullptr);
                 },
                 {50},
                 {},
                 {at(8), nullptr}},
                {5,
                 Ret::Int,
                 [](void* p, int s) {
                     // The position is -4294967297, both negative and beyond 32 bits. Cut to 32
                     // bits it would become -1, so the row checks width and sign together.
                     return callSlot<tresult, int64, int32, int64*>(p, s, -0x1'0000'0001ll, 2, at<int64>(8));
                 },
                 {-0x1'0000'0001ll, 2},
                 {},
                 {at(8)}},
                {6,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, int64*>(p, s, at<int64>(16)); },
                 {},
                 {},
                 {at(16)}},
            });
    }
    {
        // The size 0x700000000 has zeros in its lower 32 bits, so a truncated parameter would be
        // recorded as 0.
        FakeSizeable fake;
        checkSlots<ISizeableStream>(
            fake, unknownRows(),
            {
                {3,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, int64*>(p, s, at<int64>(8)); },
                 {},
                 {},
                 {at(8)}},
                {4,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, int64>(p, s, 0x7'0000'0000ll); },
                 {0x7'0000'0000ll}},
            });
    }
    {
        FakeStreamAttributes fake;
        checkSlots<IStreamAttributes>(
            fake, unknownRows(),
            {
                {3,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, char16*>(p, s, at<char16>(0)); },
                 {},
                 {},
                 {at(0)}},
                {4, Ret::Pointer, [](void* p, int s) { return ptrCode(callSlot<void*>(p, s)); }},
            });
    }
}

// Setters take values and getters take references, in pairs for each kind. A getter therefore
// leaves two addresses in the record, where the matching setter for a number leaves one address
// and a value.
struct FakeAttributes : Fake<IAttributeList> {
    tresult setInt(AttrID id, int64 v) override { return rec.hit(3, id, v); }
    tresult getInt(AttrID id, int64& v) override { return rec.hit(4, id, &v); }
    tresult setFloat(AttrID id, double v) override { return rec.hit(5, id, v); }
    tresult getFloat(AttrID id, double& v) override { return rec.hit(6, id, &v); }
    tresult setString(AttrID id, const TChar* string) override { return rec.hit(7, id, string); }
    tresult getString(AttrID id, TChar* string, uint32 bytes) override {
        return rec.hit(8, id, string, bytes);
    }
    tresult setBinary(AttrID id, const void* data, uint32 bytes) override {
        return rec.hit(9, id, data, bytes);
    }
    // The data parameter is a reference to a pointer, which the host passes as a pointer to a
    // pointer. Recording data without the ampersand would read the pointer stored in the scratch
    // buffer, and the expected address at offset 8 would not match.
    tresult getBinary(AttrID id, const void*& data, uint32& bytes) override {
        return rec.hit(10, id, &data, &bytes);
    }
};

// The returned id is an encoded slot and not readable text, so it must not be printed or treated
// as a string.
struct FakeMessage : Fake<IMessage> {
    FIDString getMessageID() override { return resultPtr<const char>(rec.hit(3)); }
    void setMessageID(FIDString id) override { rec.hit(4, id); }
    IAttributeList* getAttributes() override { return resultPtr<IAttributeList>(rec.hit(5)); }
};

// Slots 3 to 10 alternate between setting and getting, and the attribute name lies at offset 0 in
// each of those rows. The second argument, and for strings and binary data the byte count, carries
// the difference.
TEST(Vst3Slots, MessagesAndAttributes) {
    {
        FakeAttributes fake;
        checkSlots<IAttributeList>(
            fake, unknownRows(),
            {
                {3,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, const char*, int64>(p, s, at<char>(0), -7); },
                 {-7},
                 {},
                 {at(0)}},
                {4,
                 Ret::Int,
                 [](void* p, int s) {
                     return callSlot<tresult, const char*, int64*>(p, s, at<char>(0), at<int64>(8));
                 },
                 {},
                 {},
                 {at(0), at(8)}},
                {5,
                 Ret::Int,
                 [](void* p, int s) {
                     return callSlot<tresult, const char*, double>(p, s, at<char>(0), 2.25);
                 },
                 {},
                 {2.25},
                 {at(0)}},
                {6,
                 Ret::Int,
                 [](void* p, int s) {
                     return callSlot<tresult, const char*, double*>(p, s, at<char>(0), at<double>(8));
                 },
                 {},
                 {},
                 {at(0), at(8)}},
                {7,
                 Ret::Int,
                 [](void* p, int s) {
                     return callSlot<tresult, const char*, const char16*>(p, s, at<char>(0), at<char16>(16));
                 },
                 {},
                 {},
                 {at(0), at(16)}},
                {8,
                 Ret::Int,
                 [](void* p, int s) {
                     return callSlot<tresult, const char*, char16*, uint32>(p, s, at<char>(0), at<char16>(16),
                                                                            256);
                 },
                 {256},
                 {},
                 {at(0), at(16)}},
                {9,
                 Ret::Int,
                 [](void* p, int s) {
                     return callSlot<tresult, const char*, const void*, uint32>(p, s, at<char>(0), at(32),
                                                                                12);
                 },
                 {12},
                 {},
                 {at(0), at(32)}},
                {10,
                 Ret::Int,
                 [](void* p, int s) {
                     // Three pointers and no numbers: the name, the place for the data pointer and
                     // the place for its size. The integer list has to stay empty, since the byte
                     // count is an output here.
                     return callSlot<tresult, const char*, const void**, uint32*>(
                         p, s, at<char>(0), at<const void*>(8), at<uint32>(16));
                 },
                 {},
                 {},
                 {at(0), at(8), at(16)}},
            });
    }
    {
        FakeMessage fake;
        checkSlots<IMessage>(
            fake, unknownRows(),
            {
                {3, Ret::Pointer, [](void* p, int s) { return ptrCode(callSlot<const char*>(p, s)); }},
                {4,
                 Ret::Void,
                 [](void* p, int s) {
                     // Setting the id returns nothing, so only the recorded slot 4 and the address
                     // at offset 8 are checked.
                     callSlot<void, const char*>(p, s, at<char>(8));
                     return kNoValue;
                 },
                 {},
                 {},
                 {at(8)}},
                {5, Ret::Pointer, [](void* p, int s) { return ptrCode(callSlot<void*>(p, s)); }},
            });
    }
}

// createInstance has the same three arguments as in the plugin factory but sits at slot 4 here and
// at slot 6 there, because the two interfaces have different methods before it.
struct FakeHostApp : Fake<IHostApplication> {
    tresult getName(String128 name) override { return rec.hit(3, name); }
    tresult createInstance(const TUID cid, const TUID id, void** obj) override {
        return rec.hit(4, cid, id, obj);
    }
};

struct FakeInterfaceSupport : Fake<IPlugInterfaceSupport> {
    tresult isPlugInterfaceSupported(const TUID id) override { return rec.hit(3, id); }
};

// Parameter ids are unsigned 32-bit numbers and the edit value is a double, as in the controller.
// beginEdit and endEdit share a signature, with performEdit between them.
struct FakeHandler : Fake<IComponentHandler> {
    tresult beginEdit(ParamID id) override { return rec.hit(3, id); }
    tresult performEdit(ParamID id, ParamValue v) override { return rec.hit(4, id, v); }
    tresult endEdit(ParamID id) override { return rec.hit(5, id); }
    tresult restartComponent(int32 flags) override { return rec.hit(6, flags); }
};

// Stands beside IComponentHandler and does not extend it, so its numbering starts again at slot 3
// and not at 7.
struct FakeHandler2 : Fake<IComponentHandler2> {
    tresult setDirty(TBool state) override { return rec.hit(3, state); }
    tresult requestOpenEditor(FIDString name) override { return rec.hit(4, name); }
    tresult startGroupEdit() override { return rec.hit(5); }
    tresult finishGroupEdit() override { return rec.hit(6); }
};

// Both methods take plain integers; a negative program number has to come through with its sign.
struct FakeUnitHandler : Fake<IUnitHandler> {
    tresult notifyUnitSelection(UnitID unit) override { return rec.hit(3, unit); }
    tresult notifyProgramListChange(ProgramListID list, int32 program) override {
        return rec.hit(4, list, program);
    }
};

// Covers what a host offers to a plugin, where the plugin is the caller.
TEST(Vst3Slots, HostContextAndHandlers) {
    {
        FakeHostApp fake;
        checkSlots<IHostApplication>(
            fake, unknownRows(),
            {
                {3,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, char16*>(p, s, at<char16>(0)); },
                 {},
                 {},
                 {at(0)}},
                {4,
                 Ret::Int,
                 [](void* p, int s) {
                     return callSlot<tresult, const char*, const char*, void**>(p, s, at<char>(0),
                                                                                at<char>(16), at<void*>(32));
                 },
                 {},
                 {},
                 {at(0), at(16), at(32)}},
            });
    }
    {
        FakeInterfaceSupport fake;
        checkSlots<IPlugInterfaceSupport>(
            fake, unknownRows(),
            {{3,
              Ret::Int,
              [](void* p, int s) { return callSlot<tresult, const char*>(p, s, at<char>(16)); },
              {},
              {},
              {at(16)}}});
    }
    {
        // The id 0x7FFFFFFF is the largest number that is positive in both signed and unsigned
        // 32-bit form. The restart row passes the named constant kLatencyChanged but expects the
        // literal 8, so it fixes the constant's value along with the slot.
        FakeHandler fake;
        checkSlots<IComponentHandler>(
            fake, unknownRows(),
            {
                {3,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, uint32>(p, s, 0x7FFFFFFF); },
                 {0x7FFFFFFF}},
                {4,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, uint32, double>(p, s, 3, 0.125); },
                 {3},
                 {0.125}},
                {5, Ret::Int, [](void* p, int s) { return callSlot<tresult, uint32>(p, s, 4); }, {4}},
                {6,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, int32>(p, s, kLatencyChanged); },
                 {8}},
            });
    }
    {
        // Starting and finishing a group edit take no arguments and return the same type. If the
        // interface declared them in the opposite order, only the recorded slot and the result of
        // 105 or 106 would show it.
        FakeHandler2 fake;
        checkSlots<IComponentHandler2>(
            fake, unknownRows(),
            {
                {3, Ret::Int, [](void* p, int s) { return callSlot<tresult, TBool>(p, s, 1); }, {1}},
                {4,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, const char*>(p, s, at<char>(0)); },
                 {},
                 {},
                 {at(0)}},
                {5, Ret::Int, [](void* p, int s) { return callSlot<tresult>(p, s); }},
                {6, Ret::Int, [](void* p, int s) { return callSlot<tresult>(p, s); }},
            });
    }
    {
        // The program number -1 must be recorded as -1; an unsigned parameter would turn it into
        // 4294967295.
        FakeUnitHandler fake;
        checkSlots<IUnitHandler>(
            fake, unknownRows(),
            {
                {3, Ret::Int, [](void* p, int s) { return callSlot<tresult, int32>(p, s, 2); }, {2}},
                {4,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, int32, int32>(p, s, 1, -1); },
                 {1, -1}},
            });
    }
}

// getPoint fills two references, recorded by address, while addPoint takes its offset and value
// directly and fills only the index.
struct FakeQueue : Fake<IParamValueQueue> {
    ParamID getParameterId() override { return rec.hit(3); }
    int32 getPointCount() override { return rec.hit(4); }
    tresult getPoint(int32 index, int32& offset, ParamValue& v) override {
        return rec.hit(5, index, &offset, &v);
    }
    tresult addPoint(int32 offset, ParamValue v, int32& index) override {
        return rec.hit(6, offset, v, &index);
    }
};

// The id of addParameterData is a reference, so the caller passes its address and not the number.
// Declared by value, the method would record an integer, leaving one pointer where two are
// expected. Both queue results are encoded slots and not usable queues.
struct FakeChanges : Fake<IParameterChanges> {
    int32 getParameterCount() override { return rec.hit(3); }
    IParamValueQueue* getParameterData(int32 index) override {
        return resultPtr<IParamValueQueue>(rec.hit(4, index));
    }
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override {
        return resultPtr<IParamValueQueue>(rec.hit(5, &id, &index));
    }
};

// Events are passed by reference in both directions, so the fake sees just their address and the
// layout of an event plays no part in this test.
struct FakeEvents : Fake<IEventList> {
    int32 getEventCount() override { return rec.hit(3); }
    tresult getEvent(int32 index, Event& e) override { return rec.hit(4, index, &e); }
    tresult addEvent(Event& e) override { return rec.hit(5, &e); }
};

// Checks the objects a host hands over with a processing call: the point queue of one parameter,
// the list of such queues and the event list.
TEST(Vst3Slots, ProcessHostObjects) {
    {
        FakeQueue fake;
        checkSlots<IParamValueQueue>(
            fake, unknownRows(),
            {
                {3, Ret::Int, [](void* p, int s) { return callSlot<uint32>(p, s); }},
                {4, Ret::Int, [](void* p, int s) { return callSlot<int32>(p, s); }},
                {5,
                 Ret::Int,
                 [](void* p, int s) {
                     return callSlot<tresult, int32, int32*, double*>(p, s, 2, at<int32>(8), at<double>(16));
                 },
                 {2},
                 {},
                 {at(8), at(16)}},
                {6,
                 Ret::Int,
                 [](void* p, int s) {
                     // The double stands between an integer and a pointer. Each should end up in
                     // its own list: 31, 0.875 and the address at offset 8.
                     return callSlot<tresult, int32, double, int32*>(p, s, 31, 0.875, at<int32>(8));
                 },
                 {31},
                 {0.875},
                 {at(8)}},
            });
    }
    {
        FakeChanges fake;
        checkSlots<IParameterChanges>(
            fake, unknownRows(),
            {
                {3, Ret::Int, [](void* p, int s) { return callSlot<int32>(p, s); }},
                {4,
                 Ret::Pointer,
                 [](void* p, int s) { return ptrCode(callSlot<void*, int32>(p, s, 6)); },
                 {6}},
                {5,
                 Ret::Pointer,
                 [](void* p, int s) {
                     // The returned pointer is turned into its offset, 105, so that checkSlots can
                     // compare it as a number like the other results.
                     return ptrCode(
                         callSlot<void*, const uint32*, int32*>(p, s, at<uint32>(8), at<int32>(16)));
                 },
                 {},
                 {},
                 {at(8), at(16)}},
            });
    }
    {
        FakeEvents fake;
        checkSlots<IEventList>(
            fake, unknownRows(),
            {
                {3, Ret::Int, [](void* p, int s) { return callSlot<int32>(p, s); }},
                {4,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, int32, void*>(p, s, 3, at(64)); },
                 {3},
                 {},
                 {at(64)}},
                {5,
                 Ret::Int,
                 [](void* p, int s) { return callSlot<tresult, void*>(p, s, at(64)); },
                 {},
                 {},
                 {at(64)}},
            });
    }
}

} // namespace
} // namespace vst3_abi_test

} // namespace zek::vst3
