#include "CAudioWrapperVST3Parameter.h"

#include <gtest/gtest.h>

#include "ZekTestEnv.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CAudioCCTable.h"
#include "CAudioParam.h"
#include "CObjectHandlers.h"
#include "CAudioWrapperVST3.h"
#include "CErrorCode.h"
#include "CWriteSeqBuffer.h"
#include "Core/CObjectTestSupport.h"
#include "vst3/VstSpeakers.h"
#include "vst3/VstString.h"

using namespace zek;
using zek::vst3::char16;
using zek::vst3::ParameterInfo;
using zek::vst3::SpeakerArrangement;
using zek::vst3::String128;
using zek::vst3::strlen16;

namespace {

TEST(AudioWrapperVST3HelpersTest, AutomationThinningKeepsSpreadPointsAndTheLast) {
    int picks[CAudioWrapperVST3::MaxAutomationPoints];
    const std::vector<int> hundred = {0,  3,  6,  9,  12, 15, 18, 21, 25, 28, 31, 34, 37, 40, 43, 46,
                                      50, 53, 56, 59, 62, 65, 68, 71, 75, 78, 81, 84, 87, 90, 93, 99};
    int n = CAudioWrapperVST3::thinAutomationPoints(100, picks);
    EXPECT_EQ(std::vector<int>(picks, picks + n), hundred);
    n = CAudioWrapperVST3::thinAutomationPoints(1, picks);
    EXPECT_EQ(std::vector<int>(picks, picks + n), std::vector<int>{0});
    n = CAudioWrapperVST3::thinAutomationPoints(32, picks);
    ASSERT_EQ(n, 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(picks[i], i);
    EXPECT_EQ(CAudioWrapperVST3::thinAutomationPoints(0, picks), 0);
}

TEST(AudioWrapperVST3HelpersTest, SpeakerSuggestionByChannelCount) {
    struct Case {
        int channels;
        SpeakerArrangement expected;
    };
    for (Case c : {Case{1, 0x80000}, Case{2, 0x3}, Case{3, 0x103}, Case{4, 0x10B}, Case{5, 0x3B},
                   Case{6, 0x3F}, Case{7, 0x63B}, Case{8, 0x63F}, Case{12, 0x63F}, Case{0, 0x80000}})
        EXPECT_EQ(CAudioWrapperVST3::suggestSpeakerArrangement(c.channels), c.expected) << c.channels;
}

TEST(AudioWrapperVST3HelpersTest, ProgramParameterWithOneProgramIsZero) {
    ParameterInfo info{};
    CAudioWrapperVST3ProgramParameter one(info, 1, nullptr);
    EXPECT_EQ(one.toNormalized(0.0), 0.0);
    EXPECT_EQ(one.toNormalized(3.0), 0.0);
    EXPECT_EQ(one.toPlain(1.0), 0.0);
    CAudioWrapperVST3ProgramParameter seven(info, 7, nullptr);
    EXPECT_EQ(seven.programOf(0.5), 3);
    EXPECT_EQ(seven.programOf(1.0), 6);
    EXPECT_EQ(seven.programOf(0.09), 1);
    EXPECT_DOUBLE_EQ(seven.toNormalized(3.0), 0.5);
    double v = 0.25;
    EXPECT_FALSE(seven.fromString(u"Default", v));
    EXPECT_EQ(v, 0.25);
}

TEST(AudioWrapperVST3HelpersTest, TextIsCutToFitHostFields) {
    // 200 characters, the last ones outside the basic plane.
    std::wstring text(126, L'a');
    text += L'\U0001F600';
    text += std::wstring(73, L'b');
    String128 out;
    std::fill(std::begin(out), std::end(out), char16(0x7777));
    vst3text::toString128(CString(text.c_str()), out);
    EXPECT_EQ(strlen16(out, 128), 126); // the pair does not fit in 127 units
    EXPECT_EQ(out[126], 0);
    EXPECT_EQ(test::str(vst3text::fromString128(out)), std::string(126, 'a'));

    char field[8];
    vst3text::toUtf8Field(CString(L"\u00e4\u00e4\u00e4\u00e4x"), field, sizeof field);
    EXPECT_STREQ(field, "\xc3\xa4\xc3\xa4\xc3\xa4"); // 7 bytes hold three two-byte characters
    const char16 pair[] = {0xD83D, 0xDE00, u'!', 0};
    CString decoded = vst3text::fromString128(pair);
    ASSERT_EQ(decoded.getLength(), 2);
    EXPECT_EQ(decoded[0], 0x1F600);
}

// Each edit of the host comes twice, to the controller and in process data, in either order; a
// program or a state may come between the copies, and a copying host sends what it heard in its
// next block. A copy pairs with the oldest waiting copy of its value the other way (the last point
// of a block with the newest) and changes nothing when a choice came between the two; every other
// copy plays. Each step gives a copy (or a program's value, or a value the host hears), what the
// copy does and the value after it. A copy in process data comes in a block of its own unless it
// is a point of a block with more to come. The parameter starts at 0.5.
TEST(AudioWrapperVST3HelpersTest, TheHostsCopiesPairInOneRecord) {
    using Way = CAudioWrapperVST3Parameter::Way;
    using Copy = CAudioWrapperVST3Parameter::Copy;
    constexpr Copy F = Copy::First, R = Copy::Repeat, K = Copy::Kept, H = Copy::KeptOverHeard;
    // Process: a block with one point; Point: a point of a block, more to come; Last: the block's
    // last point.
    enum class By { Controller, Process, Point, Last, Program, Heard };
    struct Step {
        By by;
        double value;
        Copy copy;
        double after;
    };
    struct Sequence {
        std::string what;
        std::vector<Step> steps;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double presence = 0.49125; // not exact in single precision
    auto point = [](int i) { return 0.5 + i * 0.0009; };
    // Drags of 500 edits, more than a block keeps of one parameter's points.
    constexpr int Drag = 500;
    Sequence controllerFirst{"a drag of 500 edits to the controller, a program, each in a block of its own",
                             {}};
    Sequence controllerFirstOneBlock{
        "a drag of 500 edits to the controller, a program, one block of its points", {}};
    Sequence processFirst{"process data first, one edit a block, a program, then the late copies", {}};
    Sequence processFirstNoChoice{"process data first, one edit a block, then the late copies", {}};
    Sequence controllerOnly{"edits never sent in process data, a program: automation after it plays", {}};
    for (int i = 0; i < Drag; ++i) {
        controllerFirst.steps.push_back({By::Controller, point(i), F, point(i)});
        processFirst.steps.push_back({By::Process, point(i), F, point(i)});
        processFirstNoChoice.steps.push_back({By::Process, point(i), F, point(i)});
        controllerOnly.steps.push_back({By::Controller, point(i), F, point(i)});
    }
    controllerFirstOneBlock.steps = controllerFirst.steps;
    for (Sequence* s : {&controllerFirst, &controllerFirstOneBlock, &processFirst, &controllerOnly})
        s->steps.push_back({By::Program, 0.3, F, 0.3});
    int picks[CAudioWrapperVST3::MaxAutomationPoints];
    const int picked = CAudioWrapperVST3::thinAutomationPoints(Drag, picks);
    for (int k = 0; k < picked; ++k)
        controllerFirstOneBlock.steps.push_back(
            {k + 1 < picked ? By::Point : By::Last, point(picks[k]), K, 0.3});
    for (int i = 0; i < Drag; ++i) {
        controllerFirst.steps.push_back({By::Process, point(i), K, 0.3});
        processFirst.steps.push_back({By::Controller, point(i), K, 0.3});
        processFirstNoChoice.steps.push_back({By::Controller, point(i), R, point(i)});
    }
    controllerOnly.steps.insert(controllerOnly.steps.end(), {{By::Process, 0.9, F, 0.9}});
    const Sequence sequences[] = {
        controllerFirst,
        controllerFirstOneBlock,
        processFirst,
        processFirstNoChoice,
        controllerOnly,
        {"controller first, a program between",
         {{By::Controller, 0.8, F, 0.8}, {By::Program, 0.3, F, 0.3}, {By::Process, 0.8, K, 0.3}}},
        {"process data first, a program between",
         {{By::Process, 0.8, F, 0.8}, {By::Program, 0.3, F, 0.3}, {By::Controller, 0.8, K, 0.3}}},
        {"two programs between",
         {{By::Controller, 0.8, F, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Program, 0.4, F, 0.4},
          {By::Process, 0.8, K, 0.4}}},
        {"both copies before the program, then automation of the same value",
         {{By::Controller, 0.8, F, 0.8},
          {By::Process, 0.8, R, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Process, 0.8, F, 0.8}}},
        {"automation alone, a program, the same automation",
         {{By::Process, 0.8, F, 0.8}, {By::Program, 0.3, F, 0.3}, {By::Process, 0.8, F, 0.8}}},
        {"automation kept from before, no program: a later edit of one of its values plays both ways",
         {{By::Process, 1.0, F, 1.0},
          {By::Process, 0.0, F, 0.0},
          {By::Controller, 1.0, R, 1.0},
          {By::Process, 1.0, F, 1.0}}},
        {"the same edit again after the program, its copy in a block of its own: the latest",
         {{By::Controller, 0.8, F, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.8, F, 0.8},
          {By::Process, 0.8, R, 0.8},
          {By::Process, 0.8, F, 0.8}}},
        {"the same edit again after the program, both copies in one block",
         {{By::Controller, 0.8, F, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.8, F, 0.8},
          {By::Point, 0.8, K, 0.8},
          {By::Last, 0.8, R, 0.8}}},
        {"a drag whose every point comes in the next block",
         {{By::Controller, 0.6, F, 0.6},
          {By::Controller, 0.7, F, 0.7},
          {By::Controller, 0.8, F, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Point, 0.6, K, 0.3},
          {By::Point, 0.7, K, 0.3},
          {By::Last, 0.8, K, 0.3}}},
        {"a drag whose last point alone comes: the earlier ones wait no more",
         {{By::Controller, 0.6, F, 0.6},
          {By::Controller, 0.7, F, 0.7},
          {By::Program, 0.3, F, 0.3},
          {By::Process, 0.7, K, 0.3},
          {By::Process, 0.6, F, 0.6}}},
        {"a drag back to a value it passed, its last point alone: the earlier ones wait no more",
         {{By::Controller, 0.6, F, 0.6},
          {By::Controller, 0.7, F, 0.7},
          {By::Controller, 0.6, F, 0.6},
          {By::Program, 0.3, F, 0.3},
          {By::Process, 0.6, K, 0.3},
          {By::Controller, 0.7, F, 0.7},
          {By::Process, 0.7, R, 0.7}}},
        {"process data first for a drag, the controller's copies late: the last wins",
         {{By::Process, 0.6, F, 0.6},
          {By::Process, 0.7, F, 0.7},
          {By::Controller, 0.6, R, 0.6},
          {By::Controller, 0.7, R, 0.7}}},
        {"a late copy to the controller settles the older process copies the host left out",
         {{By::Process, 0.6, F, 0.6},
          {By::Process, 0.7, F, 0.7},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.7, K, 0.3},
          {By::Controller, 0.6, F, 0.6}}},
        {"a copy to the controller taken for a late twin: the process copy in the next block too",
         {{By::Process, 0.6, F, 0.6},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.6, K, 0.3},
          {By::Process, 0.6, H, 0.3},
          {By::Process, 0.6, F, 0.6}}},
        {"copies the same way are no second copies",
         {{By::Controller, 0.8, F, 0.8},
          {By::Controller, 0.6, F, 0.6},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.8, F, 0.8}}},
        {"a copy that moves nothing waits for its twin too, controller first",
         {{By::Controller, 0.95, F, 0.95},
          {By::Process, 0.95, R, 0.95},
          {By::Controller, 0.95, F, 0.95},
          {By::Program, 0.3, F, 0.3},
          {By::Process, 0.95, K, 0.3}}},
        {"a copy that moves nothing waits for its twin too, process data first",
         {{By::Process, 0.95, F, 0.95},
          {By::Controller, 0.95, R, 0.95},
          {By::Process, 0.95, F, 0.95},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.95, K, 0.3}}},
        {"a program, then a short drag to the controller, its points in one block",
         {{By::Program, 0.3, F, 0.3},
          {By::Controller, 0.3, F, 0.3},
          {By::Controller, 0.95, F, 0.95},
          {By::Point, 0.3, R, 0.3},
          {By::Last, 0.95, R, 0.95}}},
        {"an edit process data first and one controller first, a program, the late copy, then one "
         "block with both",
         {{By::Controller, 0.742, F, 0.742},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.431, F, 0.431},
          {By::Point, 0.431, R, 0.431},
          {By::Last, 0.742, K, 0.431}}},
        {"the same in the other order",
         {{By::Controller, 0.742, F, 0.742},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.431, F, 0.431},
          {By::Point, 0.742, K, 0.431},
          {By::Last, 0.431, R, 0.431}}},
        {"values are compared as clamped",
         {{By::Controller, 1.5, F, 1.0}, {By::Program, 0.3, F, 0.3}, {By::Process, 1.0, K, 0.3}}},
        {"a value that is no number is neither kept nor a twin",
         {{By::Controller, nan, F, 0.5}, {By::Program, 0.3, F, 0.3}, {By::Process, nan, F, 0.3}}},
        // What the host hears waits for its copy in the block that begins next.
        {"nothing heard", {{By::Program, 0.3, F, 0.3}, {By::Process, 0.5, F, 0.5}}},
        {"a value heard, a program, its copy in the next block",
         {{By::Heard, presence, F, 0.5}, {By::Program, 0.3, F, 0.3}, {By::Process, presence, H, 0.3}}},
        {"the same in single precision",
         {{By::Heard, presence, F, 0.5},
          {By::Program, 0.3, F, 0.3},
          {By::Process, double(float(presence)), H, 0.3}}},
        {"a value heard, no choice: its copy repeats it",
         {{By::Heard, presence, F, 0.5}, {By::Process, presence, R, presence}}},
        {"a value heard, the host's edit of it in process data, a program, its late copy",
         {{By::Heard, 0.6, F, 0.5},
          {By::Process, 0.6, R, 0.6},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.6, K, 0.3}}},
        {"a value heard, a program, its copy after a block: automation, it plays",
         {{By::Heard, presence, F, 0.5},
          {By::Program, 0.3, F, 0.3},
          {By::Process, 0.3, F, 0.3},
          {By::Process, presence, F, presence}}},
        {"two values heard before a block: the host sends both",
         {{By::Heard, presence, F, 0.5},
          {By::Heard, 0.6, F, 0.5},
          {By::Program, 0.3, F, 0.3},
          {By::Point, presence, H, 0.3},
          {By::Last, 0.6, H, 0.3}}},
        {"a heard value compared as clamped",
         {{By::Heard, 1.0, F, 0.5}, {By::Program, 0.3, F, 0.3}, {By::Process, 1.5, H, 0.3}}},
        {"a heard value that is no number",
         {{By::Heard, nan, F, 0.5}, {By::Program, 0.3, F, 0.3}, {By::Process, nan, F, 0.3}}},
        {"the heard copy of a value says nothing of the edits around it",
         {{By::Controller, 0.8, F, 0.8},
          {By::Heard, 0.6, F, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Process, 0.6, H, 0.3},
          {By::Process, 0.8, K, 0.3}}},
    };
    ParameterInfo info{};
    for (Sequence const& sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        CAudioWrapperVST3Parameter p(info, nullptr);
        p.setNormalizedSilently(0.5);
        unsigned choice = 0;
        std::uint64_t blocks = 0;
        bool inBlock = false;
        for (Step const& step : sequence.steps) {
            SCOPED_TRACE(step.value);
            Copy copy = F;
            switch (step.by) {
            case By::Program:
                ++choice;
                p.setNormalizedSilently(step.value);
                break;
            case By::Heard:
                p.noteHeard(step.value, choice, blocks);
                break;
            case By::Controller:
                copy = p.takeCopy(Way::Controller, step.value, choice, blocks);
                break;
            case By::Process:
            case By::Point:
            case By::Last:
                if (!inBlock) ++blocks;
                inBlock = step.by == By::Point;
                copy = p.takeCopy(Way::Process, step.value, choice, blocks, step.by != By::Point);
                break;
            }
            if ((copy == F || copy == R) && step.by != By::Program && step.by != By::Heard)
                p.setNormalized(step.value);
            EXPECT_EQ(copy, step.copy);
            EXPECT_EQ(p.getNormalized(), step.after);
        }
    }
}

// The record is bounded by memory alone: a way that fills drops its oldest copies, and a late twin
// of a dropped copy made before a choice still changes nothing; a twin that pairs settles the
// dropped ones, after which their range plays again.
TEST(AudioWrapperVST3HelpersTest, AFullRecordLetsNoDroppedCopyPlay) {
    using Way = CHostCopies::Way;
    using Copy = CHostCopies::Copy;
    constexpr int Edits = CHostCopies::Capacity + 100;
    auto point = [](int i) { return 0.1 + i * 0.0005; };
    CHostCopies copies;
    for (int i = 0; i < Edits; ++i)
        ASSERT_EQ(copies.take(Way::Process, point(i), 0, std::uint64_t(i + 1), true), Copy::First);
    EXPECT_EQ(copies.waiting(Way::Process), CHostCopies::Capacity);
    for (int i = 0; i < Edits; ++i)
        ASSERT_EQ(copies.take(Way::Controller, point(i), 1, Edits, true), Copy::Kept) << i;
    EXPECT_EQ(copies.waiting(Way::Process), 0);
    // Each may have been a new edit: its process copy in the next block changes nothing either.
    EXPECT_EQ(copies.take(Way::Process, point(Edits - 1), 1, Edits + 1, true), Copy::KeptOverHeard);
    EXPECT_EQ(copies.take(Way::Controller, point(0), 1, Edits + 1, true), Copy::First);
    EXPECT_EQ(copies.take(Way::Process, point(5), 1, Edits + 2, true), Copy::First);
}

class AudioCCTableTest : public test::ObjectTreeTest {
protected:
    void SetUp() override {
        ObjectTreeTest::SetUp();
        // The store writes its item: keep it in a private preferences folder.
        prefs.emplace();
        ASSERT_EQ(registerAudioCCTableClass(), 0);
        store = std::make_unique<CAppDataLocal>("ZekTest", "VST3", "CCTable");
        CAudioCCTable::Store = store.get();
    }
    void TearDown() override {
        CAudioCCTable::Store = nullptr;
        store.reset();
        prefs.reset();
        ObjectTreeTest::TearDown();
    }
    // The item of the entries, its count given unless count is -1, cut after cut bytes.
    void storeItem(std::vector<std::pair<int, const char*>> const& entries, int cut = -1,
                   long long count = -1) {
        CWriteSeqBuffer out(256);
        const uint32_t written = count == -1 ? uint32_t(entries.size()) : uint32_t(count);
        ASSERT_EQ(out.write(&written, 4), 0);
        for (auto const& [controller, path] : entries) {
            ASSERT_EQ(out.write(&controller, 4), 0);
            ASSERT_EQ(out.writeString(CString(path)), 0);
        }
        CAppData::ByteBuffer all, bytes;
        out.moveToBuffer(all);
        const int n = cut >= 0 && cut < all.capacity ? cut : all.capacity;
        bytes.allocinit(n);
        std::memcpy(bytes.data, all.data, size_t(n));
        store->setData(CString(CAudioCCTable::CCItemName), bytes, nullptr, CAudioCCTable::ItemTypeId);
    }
    std::unique_ptr<CAppDataLocal> store;
    std::optional<test::ScopedPreferences> prefs;
};

TEST_F(AudioCCTableTest, SkipsControllersOutsideTheTable) {
    storeItem({{-1, "a"}, {128, "a"}, {7, "missing"}, {200000, "a"}});
    CAudioCCTable* table = nullptr;
    ASSERT_EQ(root->createChild(table, "audio:cctable", "cctable", false, nullptr, nullptr), 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->loadTable(), 0);
    for (int c = -1; c <= 128; ++c)
        EXPECT_EQ(table->getParam(c), nullptr) << c;
}

// The table listens to its store for "ccmap" alone, from its initialisation until it releases
// its listeners; a write of the item while it listens reaches it and changes nothing.
TEST_F(AudioCCTableTest, ListensToItsItemUntilItReleasesItsListeners) {
    const CString item(CAudioCCTable::CCItemName), other("other-item");
    const long filter = store->getFilter(&item);
    ASSERT_NE(filter, store->getFilter(&other));
    ASSERT_EQ(store->getListenerCount(filter), 0);
    CAudioCCTable* table = nullptr;
    ASSERT_EQ(root->createChild(table, "audio:cctable", "cctable", false, nullptr, nullptr), 0);
    EXPECT_EQ(store->getListenerCount(filter), 1);
    EXPECT_TRUE(table->isAttached());
    EXPECT_EQ(table->getUpdateNotifier(), store.get());
    EXPECT_EQ(table->getUpdateFilter(), filter);
    storeItem({{7, "missing"}});
    EXPECT_EQ(table->getParam(7), nullptr);

    table->release();
    EXPECT_EQ(store->getListenerCount(filter), 0);
    storeItem({{7, "missing"}});
}

// A tree object that is also a parameter, as the table's stored paths name them.
class CParamObject : public CObject, public CAudioParam {
public:
    using CObject::operator new;
    using CObject::operator delete;
    static CObject* create() { return new CParamObject; }
};

// A damaged item keeps the entries read before the damage: a cut inside an entry, or a count
// beyond the entries the item holds, ends the reading with an error (initialisation logs it
// and goes on) and leaves what was read in the table. The count is unsigned: one with the top
// bit set is a count like any other, read up to the item's end.
TEST_F(AudioCCTableTest, ADamagedItemKeepsTheEntriesReadBeforeTheDamage) {
    static CObjectHandlers handlers;
    if (!CObject::Creators.findNode(CString("test:param-object"))) {
        CObject::registerHandlers(handlers);
        ASSERT_EQ(CObject::registerCreator("test:param-object", &CParamObject::create, &handlers), 0);
    }
    CObject* a = make(root, "a", "test:param-object");
    CObject* b = make(root, "b", "test:param-object");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    CAudioParam* const pa = dynamic_cast<CAudioParam*>(a);
    CAudioParam* const pb = dynamic_cast<CAudioParam*>(b);
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    // Each entry: controller (4 bytes), path length (4) and one letter; the count takes 4.
    struct Case {
        char const* what;
        long long count; // -1: as many as the entries
        int cut;   // -1: the whole item
        bool isError;
        CAudioParam* first;
        CAudioParam* second;
    };
    for (Case const& c :
         {Case{"whole", -1, -1, false, pa, pb}, Case{"cut in the second path", -1, 21, true, pa, nullptr},
          Case{"cut in the second controller", -1, 14, true, pa, nullptr},
          Case{"cut in the first entry", -1, 10, true, nullptr, nullptr},
          Case{"one entry of two counted", 1, -1, false, pa, nullptr},
          Case{"count beyond the entries", 0x7FFFFFFF, -1, true, pa, pb},
          Case{"count of 2^31", 0x80000000, -1, true, pa, pb},
          Case{"count of 2^32 - 1", 0xFFFFFFFF, -1, true, pa, pb},
          Case{"count of 2^32 - 1, cut in the second path", 0xFFFFFFFF, 21, true, pa, nullptr},
          Case{"count alone", 0xFFFFFFFF, 4, true, nullptr, nullptr}}) {
        SCOPED_TRACE(c.what);
        storeItem({{1, "a"}, {2, "b"}}, c.cut, c.count);
        CAudioCCTable* table = nullptr;
        ASSERT_EQ(root->createChild(table, "audio:cctable", "cctable", false, nullptr, nullptr), 0);
        EXPECT_EQ(table->getParam(1), c.first);
        EXPECT_EQ(table->getParam(2), c.second);
        EXPECT_EQ(isError(table->loadTable()), c.isError);
        EXPECT_EQ(table->getParam(1), c.first);
        EXPECT_EQ(table->getParam(2), c.second);
        table->release();
    }
}

} // namespace
