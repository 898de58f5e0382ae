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

namespace audio_wrapper_vst3_parameter_test {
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

} // namespace audio_wrapper_vst3_parameter_test
