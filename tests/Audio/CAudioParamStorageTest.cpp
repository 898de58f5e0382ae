/*
 * Checks how a storage of parameter values parses default texts, takes changes, clamps, copies
 * declared defaults and reads and writes binary records. The fixture's info feeds the helpers: its
 * layout goes into the changes that tests build, and a storage drops a change whose layout differs
 * from its own. Results are read back as plain numbers or strings. Record tests spell out the
 * expected bytes by hand, compare them with what store writes, then load them into a second
 * object. Failures are compared as message text, where an empty text means success.
 */
#include "CAudioParamStorage.h"

#include <gtest/gtest.h>

#include <limits>

#include "AudioParamTestSupport.h"

namespace zek::test::audio_param_storage_test {
namespace {

// The test framework builds a new fixture for each test, so info starts out empty. makeInfo
// appends its converters and ranges, hence a test calls it at most once.
class StorageTest : public AudioParamTest {
protected:
    // An info of esize components using cvt, range lo..hi, data type dtype.
    void makeInfo(int esize, int dtype, CAudioParamConverter const* cvt, double lo, double hi) {
        // Only these two layout fields are set here; a test that needs another, such as
        // isSingleGroup, sets it afterwards.
        info.layout.elementSize = esize;
        info.layout.dataType = dtype;
        // Converters and ranges are kept per component, not per element, so the three lists grow
        // to esize entries each.
        for (int k = 0; k < esize; ++k) {
            info.converters.add(cptr<CAudioParamConverter const*>(cvt));
            info.minValues.add(lo);
            info.maxValues.add(hi);
        }
    }
    std::vector<double> group(CAudioParamStorage const& s, int g) {
        // An element takes elementSize numbers, so three elements of two components give six. The
        // result is a copy and stays valid when the storage changes later.
        const int n = s.getElementCount(g) * s.getInfo().elementSize;
        double const* v = s.getGroupValues(g);
        return std::vector<double>(v, v + n);
    }
    std::vector<std::string> strings(CAudioParamStorage const& s, int g) {
        std::vector<std::string> out;
        // In a string layout the stored number is the id of an item in the storage's own data, not
        // the text itself.
        for (double id : group(s, g))
            out.push_back(str(s.getData().getString((int)id)));
        return out;
    }
    // The layout comes from the fixture's info, so that must be set before the call. values and
    // data are passed on as pointers and have to outlive the use of the change.
    CAudioParamChangeData change(int g, int first, int count, bool truncate, double const* values,
                                 CAudioParamData const* data = nullptr) {
        CAudioParamChangeData c;
        c.group = g;
        c.first = first;
        c.count = count;
        c.truncate = truncate;
        c.layout = info.layout;
        c.values = values;
        c.data = data;
        return c;
    }

    CAudioParamInfo info;
};

// Semicolons separate groups, commas separate elements, and blanks separate the components of one
// element. With two components "1 2,3 4;5 6" gives two groups, and group 0 has two elements. An
// element short of components is reported with its position: in "1 2,3" position 5 is the end of
// the text, in "1,2 3" position 1 is the comma.
TEST_F(StorageTest, DefaultValueGrammar) {
    struct Case {
        int esize;
        char const* text;
        char const* error; // "" for success
        int groups;
        int elements; // of group 0
    } cases[] = {
        {1, "1,2,0,0,0,0,0,0", "", 1, 8},
        {1, "1,2;3", "", 2, 2},
        {2, "640 400", "", 1, 1},
        {2, "1 2,3 4;5 6", "", 2, 2},
        {1, "1,,2", "Default values parsing error.", 0, 0},
        {1, "1;", "Default values parsing error.", 0, 0},
        {1, ",1", "Default values parsing error.", 0, 0},
        {1, "", "Default values parsing error.", 0, 0},
        {1, "1 2", "Default values parsing error.", 0, 0}, // blanks belong to the token
        {1, "x", "Default values parsing error.", 0, 0},
        {2, "1 2 3", "Default values parsing error.", 0, 0},
        {2, "1 2,3", "Not enough default elements at pos 5.", 0, 0},
        {2, "1,2 3", "Not enough default elements at pos 1.", 0, 0},
    };
    for (auto const& c : cases) {
        // Built anew for each row, because the number of converters and limits must follow that
        // row's element size.
        CAudioParamInfo caseInfo;
        caseInfo.layout.elementSize = c.esize;
        for (int k = 0; k < c.esize; ++k) {
            caseInfo.converters.add(cptr<CAudioParamConverter const*>(real));
            caseInfo.minValues.add(0.0);
            caseInfo.maxValues.add(1000.0);
        }
        CAudioParamStorage s;
        EXPECT_EQ(message(s.parseValues(CString(c.text), caseInfo)), c.error) << c.text;
        // Expected for the failing texts too: a storage counts as defined after a failed parse, so
        // isDefined does not tell whether the parse worked.
        EXPECT_TRUE(s.isDefined());
        if (!*c.error) {
            EXPECT_EQ(s.getGroupCount(), c.groups) << c.text;
            EXPECT_EQ(s.getElementCount(0), c.elements) << c.text;
            // The declared defaults are group 0 alone. "1,2;3" holds three numbers but declares
            // two defaults.
            EXPECT_EQ(s.getDefCount(), c.elements * c.esize) << c.text;
        }
    }
}

TEST_F(StorageTest, DefaultValuesAreConvertedAndClampedAndStringsBecomeItems) {
    makeInfo(1, 0, real, 0.0, 8.0);
    CAudioParamStorage numbers;
    ASSERT_EQ(numbers.parseValues(CString("1,20,-3"), info), 0);
    // With the range 0 to 8, 1 is kept, 20 is lowered to 8 and -3 is raised to 0.
    EXPECT_EQ(group(numbers, 0), (std::vector<double>{1, 8, 0}));

    CAudioParamInfo strInfo;
    // Data type 1 stores strings, and the third field is isSingleGroup. No converter or range is
    // needed for strings.
    strInfo.layout = {1, 1, true, false};
    CAudioParamStorage names;
    ASSERT_EQ(names.parseValues(CString("L,R,IN3"), strInfo), 0);
    EXPECT_EQ(strings(names, 0), (std::vector<std::string>{"L", "R", "IN3"}));
    CAudioParamStorage blank;
    // A lone blank is kept as a string of one blank, neither trimmed nor refused.
    ASSERT_EQ(blank.parseValues(CString(" "), strInfo), 0);
    EXPECT_EQ(strings(blank, 0), (std::vector<std::string>{" "}));

    CAudioParamInfo rawInfo;
    // Data type 2 stores raw data; its values are item ids as well.
    rawInfo.layout = {1, 2, true, true};
    CAudioParamStorage raw;
    ASSERT_EQ(raw.parseValues(CString("0"), rawInfo), 0);
    ASSERT_EQ(raw.getElementCount(0), 1);
    EXPECT_EQ(raw.getData().getRawData((int)group(raw, 0)[0]).capacity, 0);
    // The address is compared because capacity 0 alone does not prove that an item was made. The
    // id must lead to an item of the storage, not to the shared EmptyRawData object.
    EXPECT_NE(&raw.getData().getRawData((int)group(raw, 0)[0]), &CAudioParamData::EmptyRawData);
}

// The steps build on each other: the defaults set early on fill the gaps of later writes, so their
// order matters.
TEST_F(StorageTest, SetElementsFollowsLayoutDefaultsAndTruncation) {
    makeInfo(1, 0, real, 0.0, 100.0);
    CAudioParamStorage s;
    const double defs[] = {7, 9};
    // A defining change on a storage with five groups leaves one group.
    s.setInfo(info.layout);
    s.setGroupCount(5);
    const double three[] = {1, 2, 3};
    CAudioParamChangeData def = change(CAudioParamChangeData::DefiningGroup, 0, 3, false, three);
    s.setElements(def);
    EXPECT_EQ(s.getGroupCount(), 1);
    EXPECT_EQ(group(s, 0), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(s.getDefCount(), 3);

    // Replaces the defaults 1, 2, 3 by 7, 9, which the following steps rely on.
    s.setElements(change(CAudioParamChangeData::DefiningGroup, 0, 2, false, defs));
    const double five = 5;
    // Group 1 does not exist yet and the write starts at element 5, so elements 0 to 4 are filled
    // first. Indices 0 and 1 take their own defaults 7 and 9; 2, 3 and 4 have none and take
    // default 0, which is 7.
    s.setElements(change(1, 5, 1, false, &five));
    EXPECT_EQ(group(s, 1), (std::vector<double>{7, 9, 7, 7, 7, 5}));

    // Another layout is dropped without a word.
    CAudioParamChangeData other = change(1, 0, 1, false, &five);
    other.layout.isSingleGroup = true;
    // One differing flag is enough for the change to be dropped, even though element size and data
    // type agree.
    s.setElements(other);
    EXPECT_EQ(group(s, 1)[0], 7);

    const double x = 42;
    // Truncation ends the group right behind the written range: first 2 plus count 1 leaves three
    // elements, and the old elements 3 to 5 go.
    s.setElements(change(1, 2, 1, true, &x));
    EXPECT_EQ(group(s, 1), (std::vector<double>{7, 9, 42}));
    s.setElements(change(1, 0, 1, false, &x));
    EXPECT_EQ(group(s, 1), (std::vector<double>{42, 9, 42}));

    // The last argument is a fallback. It is not used while defaults are declared, because a
    // lookup that finds no element takes the default for its index.
    EXPECT_EQ(s.getElementValue(1, 1, -1), 9);
    EXPECT_EQ(s.getElementValue(1, 7, -1), 7); // past the end: default 0
    EXPECT_EQ(s.getElementValue(3, 1, -1), 9); // missing group: default 1
    EXPECT_TRUE(s.isElementExists(1, 2));
    EXPECT_FALSE(s.isElementExists(1, 3));
    EXPECT_EQ(*s.getDefElement(1), 9);
    EXPECT_EQ(*s.getDefElement(5), 7);

    CAudioParamStorage undefined;
    // Without a layout there are no defaults either, so here the fallback itself comes back.
    EXPECT_EQ(undefined.getElementValue(0, 0, -1), -1);
    undefined.setElements(change(0, 0, 1, false, &x));
    EXPECT_EQ(undefined.getGroupCount(), 0);
}

TEST_F(StorageTest, TruncatingStringWriteRemovesItemsAndKeepsDefaults) {
    CAudioParamInfo strInfo;
    strInfo.layout = {1, 1, true, false};
    // change() reads the fixture's layout; without this copy the storage would drop the string
    // changes below.
    info.layout = strInfo.layout;
    CAudioParamStorage s;
    ASSERT_EQ(s.parseValues(CString("a,b,c,d,e,f"), strInfo), 0);
    // Defaults and elements own separate items, so six strings make twelve items at this point.
    const int before = s.getData().getItemCount();
    CAudioParamData source;
    const double id = source.addString(CString("X"));
    s.setElements(change(0, 2, 1, true, &id, &source));
    EXPECT_EQ(strings(s, 0), (std::vector<std::string>{"a", "b", "X"}));
    // Elements c, d, e and f lose their four items and X brings one, so twelve become nine.
    EXPECT_EQ(s.getData().getItemCount(), before - 3);

    // Growing after a truncation still copies the declared defaults.
    s.setElements(change(0, 0, 1, true, &id, &source));
    // One element is left, so the write at index 3 has a gap at 1 and 2. It is filled with b and
    // c, although the group's own b and c were removed earlier.
    s.setElements(change(0, 3, 1, false, &id, &source));
    EXPECT_EQ(strings(s, 0), (std::vector<std::string>{"X", "b", "c", "X"}));

    // A change naming an id its data lacks yields an empty item, not a crash.
    const double forged = 999;
    s.setElements(change(0, 0, 1, false, &forged, &source));
    EXPECT_EQ(strings(s, 0)[0], "");
    s.setGroupCount(0);
    EXPECT_EQ(s.getData().getItemCount(), 6); // only the defaults' own items are left
}

TEST_F(StorageTest, ClampValuesHonoursReversedRanges) {
    // A wide range first, so that parsing lets 20 and -20 through unchanged; the narrow reversed
    // one is set only afterwards.
    makeInfo(1, 0, real, -100.0, 100.0);
    CAudioParamStorage s;
    ASSERT_EQ(s.parseValues(CString("20,-20,5"), info), 0);
    info.minValues[0] = 12;
    info.maxValues[0] = -12;
    // The limits 12 and -12 must be put in order before use: 20 becomes 12, -20 becomes -12 and 5
    // lies between them. Clamping to min and max as they stand would move 5 as well.
    s.clampValues(info);
    EXPECT_EQ(group(s, 0), (std::vector<double>{12, -12, 5}));
}

// A group of -1 selects all groups and a lastElement of -1 keeps all elements. Otherwise
// lastElement is an inclusive index, so 1 keeps two elements. Groups in front of a chosen one
// exist but stay empty, and groups behind it are not created.
TEST_F(StorageTest, CopyParamInfoTakesTheDefaultsOfTheChosenGroups) {
    makeInfo(1, 0, real, 0.0, 100.0);
    ASSERT_EQ(info.defaultValues.parseValues(CString("1,2,3;4,5;6,7,8,9"), info), 0);
    struct Case {
        int group;
        int lastElement;
        std::vector<std::vector<double>> groups;
    } cases[] = {
        {-1, -1, {{1, 2, 3}, {4, 5}, {6, 7, 8, 9}}},
        {-1, 1, {{1, 2}, {4, 5}, {6, 7}}},
        {2, 0, {{}, {}, {6}}},
        {1, -1, {{}, {4, 5}}},
    };
    for (auto const& c : cases) {
        // Gives each row its own number in a failure message, for example 20 for group 2 with last
        // element 0.
        SCOPED_TRACE(c.group * 10 + c.lastElement);
        CAudioParamStorage s;
        s.setInfo({1, 0, true, false}); // replaced by the info's layout
        s.copyParamInfo(info, c.group, c.lastElement);
        EXPECT_TRUE(s.getInfo() == info.layout);
        EXPECT_EQ(s.getGroupCount(), (int)c.groups.size());
        for (int g = 0; g < s.getGroupCount(); ++g)
            EXPECT_EQ(group(s, g), c.groups[g]) << g;
        // The defaults are group 0's full list in each row, whichever group is chosen and however
        // short the elements are cut.
        EXPECT_EQ(std::vector<double>(s.getDefValues(), s.getDefValues() + s.getDefCount()),
                  (std::vector<double>{1, 2, 3}));
    }

    // Items are copied into the storage's own data.
    CAudioParamInfo strInfo;
    strInfo.layout = {1, 1, false, false};
    ASSERT_EQ(strInfo.defaultValues.parseValues(CString("L,R"), strInfo), 0);
    CAudioParamStorage names;
    names.copyParamInfo(strInfo, -1, -1);
    EXPECT_EQ(strings(names, 0), (std::vector<std::string>{"L", "R"}));
    // The ids only have meaning within one data object, so sharing or merely copying the numbers
    // would tie the storage to the info.
    EXPECT_NE(&names.getData(), &strInfo.defaultValues.getData());
    EXPECT_EQ(names.getData().getItemCount(), 4); // two defaults, two elements
}

TEST_F(StorageTest, BufferDefaultsTakeTheElementCountNotTheCapacity) {
    makeInfo(2, 0, real, 0.0, 100.0);
    CAudioParamStorage s;
    s.setInfo(info.layout);
    CBuffer<double, 64> values;
    values.increaseCapacity(10);
    for (int i = 0; i < 10; ++i)
        values.data[i] = i;
    CAudioParamData none;
    // The count is in elements: two elements of two components take four of the ten numbers in the
    // buffer.
    s.setDefElements(values, 2, none);
    EXPECT_EQ(s.getDefCount(), 4);
    // Component 1 of element 1 is number 1 * 2 + 1 = 3 in the flat list.
    EXPECT_EQ(s.getDefElement(1)[1], 3.0);
    // Seven elements would need fourteen numbers. The ten available make five elements, so the
    // count is cut to what is there.
    s.setDefElements(values, 7, none); // more than the buffer holds
    EXPECT_EQ(s.getDefCount(), 10);
}

// NaN compares false with both limits, so a plain comparison against the range would not catch it.
// It needs a replacement value of its own.
TEST_F(StorageTest, ClampValuesTurnsNaNIntoTheDeclaredDefault) {
    makeInfo(2, 0, real, -10.0, 10.0);
    ASSERT_EQ(info.defaultValues.parseValues(CString("1 2,3 4"), info), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CAudioParamStorage s;
    // The storage gets a layout but no defaults; the replacements come from the info handed to
    // clampValues.
    s.setInfo(info.layout);
    // Element 2 has no default of its own and takes element 0's.
    const double values[] = {nan, nan, 5, nan, nan, -inf};
    s.setElements(change(1, 0, 3, true, values));
    s.clampValues(info);
    // The input is three pairs. Element 0 becomes 1, 2; element 1 keeps 5 and takes 4 from default
    // 1; element 2 takes 1 from default 0, while -infinity is an ordinary value below the range
    // and becomes -10.
    EXPECT_EQ(group(s, 1), (std::vector<double>{1, 2, 5, 4, 1, -10}));

    // Without declared defaults: the minimum.
    CAudioParamInfo bare;
    bare.layout = info.layout;
    bare.minValues.add(-3.0);
    bare.minValues.add(-4.0);
    bare.maxValues.add(3.0);
    bare.maxValues.add(4.0);
    s.setElements(change(0, 0, 1, true, values));
    s.clampValues(bare);
    // Each component falls back to its own minimum, hence -3 and -4.
    EXPECT_EQ(group(s, 0), (std::vector<double>{-3, -4}));
}

TEST_F(StorageTest, NumberRecordGoldenBytesAndRoundTrip) {
    makeInfo(1, 0, real, 0.0, 100.0);
    CAudioParamStorage s;
    ASSERT_EQ(s.parseValues(CString("1,2;3"), info), 0);
    Record all;
    // A number record holds version, element size, data type and group count, then for each group
    // its element count and the values as doubles.
    all.u32(1).u32(1).u32(0).u32(2).u32(2).dbl(1).dbl(2).u32(1).dbl(3);
    EXPECT_EQ(written([&](COutputStream& os) { return s.store(os, -1); }), all.data);
    Record one;
    // A group stored alone is written as the record's only group; its former index 1 is not kept.
    one.u32(1).u32(1).u32(0).u32(1).u32(1).dbl(3);
    EXPECT_EQ(written([&](COutputStream& os) { return s.store(os, 1); }), one.data);

    CAudioParamStorage t;
    // load compares the record with the storage's layout, so the layout has to be set first.
    t.setInfo(info.layout);
    CMemoryReader in = all.reader();
    ASSERT_EQ(t.load(in), 0);
    EXPECT_EQ(group(t, 0), (std::vector<double>{1, 2}));
    EXPECT_EQ(group(t, 1), (std::vector<double>{3}));
}

TEST_F(StorageTest, StringRecordRenumbersItemsFromOne) {
    CAudioParamInfo strInfo;
    strInfo.layout = {1, 1, false, false};
    CAudioParamStorage s;
    // These two items are used by no element. They shift the ids of L, R and G, which shows that a
    // record is numbered afresh and leaves unused items out.
    s.getData().addString(CString("unused"));
    s.getData().addString(CString("unused"));
    ASSERT_EQ(s.parseValues(CString("L,R;G"), strInfo), 0);
    Record one;
    // String records carry an item table between the group count and the groups, and the groups
    // hold ids. With group 1 alone, only G is written and becomes id 1.
    one.u32(1).u32(1).u32(1).u32(1).u32(1).u32(1).u32(1).str("G").u32(1).u32(1);
    EXPECT_EQ(written([&](COutputStream& os) { return s.store(os, 1); }), one.data);
    Record all;
    all.u32(1).u32(1).u32(1).u32(2);
    all.u32(3).u32(1).u32(1).str("L").u32(2).u32(1).str("R").u32(3).u32(1).str("G");
    // Group 0 lists ids 1 and 2 for L and R, group 1 lists id 3 for G.
    all.u32(2).u32(1).u32(2).u32(1).u32(3);
    EXPECT_EQ(written([&](COutputStream& os) { return s.store(os, -1); }), all.data);

    CAudioParamStorage t;
    // The target already owns items, so the record's ids can collide with its own and have to be
    // mapped to new ones on loading.
    ASSERT_EQ(t.parseValues(CString("d"), strInfo), 0);
    CMemoryReader in = all.reader();
    ASSERT_EQ(t.load(in), 0);
    EXPECT_EQ(strings(t, 0), (std::vector<std::string>{"L", "R"}));
    EXPECT_EQ(strings(t, 1), (std::vector<std::string>{"G"}));
    // The defaults survive a load.
    EXPECT_EQ(str(t.getData().getString((int)*t.getDefElement(0))), "d");
}

TEST_F(StorageTest, LoadRejectsOtherVersionsAndFormats) {
    // The version is refused on its own; the second record passes that check and differs only in
    // element size.
    makeInfo(1, 0, real, 0.0, 100.0);
    CAudioParamStorage s;
    s.setInfo(info.layout);
    Record v2;
    v2.u32(2).u32(1).u32(0).u32(0);
    CMemoryReader in = v2.reader();
    EXPECT_EQ(message(s.load(in)),
              "zekstr_CAudioParamStorage_load_VersionError Unsupported data set version 2.");
    Record e2;
    e2.u32(1).u32(2).u32(0).u32(0);
    CMemoryReader in2 = e2.reader();
    EXPECT_EQ(message(s.load(in2)),
              "Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=0).");
}

// A record that fails to load leaves the storage exactly as it was.
TEST_F(StorageTest, TruncatedOrForgedRecordsLeaveTheStorageUntouched) {
    makeInfo(1, 0, real, 0.0, 100.0);
    CAudioParamInfo strInfo;
    strInfo.layout = {1, 1, false, false};
    Record numbers;
    numbers.u32(1).u32(1).u32(0).u32(2).u32(2).dbl(1).dbl(2).u32(1).dbl(3);
    Record strs;
    // Both elements name item 1. When the cut comes in the last id, the item table has already
    // been read, so G must not stay behind in the storage.
    strs.u32(1).u32(1).u32(1).u32(1).u32(1).u32(1).u32(1).str("G").u32(2).u32(1).u32(1);
    struct Case {
        char const* what;
        bool strings;
        Record record;
        char const* expected;
    } cases[] = {
        {"truncated numbers", false, numbers.cut(numbers.data.size() - 3), ""},
        {"group count beyond the bytes", false, Record().u32(1).u32(1).u32(0).u32(0xFFFFFFFF).u32(0), ""},
        {"group count above the limit", false, Record().u32(1).u32(1).u32(0).u32(0x7FFFFFFF), ""},
        {"element count beyond the bytes", false,
         Record().u32(1).u32(1).u32(0).u32(1).u32(1000).dbl(1).dbl(2), ""},
        {"truncated strings", true, strs.cut(strs.data.size() - 2), ""},
        {"id not in the record", true, Record().u32(1).u32(1).u32(1).u32(1).u32(0).u32(1).u32(5),
         "Data item 5 is missing from the record."},
        {"id far out of range", true, Record().u32(1).u32(1).u32(1).u32(1).u32(0).u32(1).u32(0xFFFFFFFF),
         "Data item 4294967295 is missing from the record."},
    };
    for (auto const& c : cases) {
        CAudioParamStorage s;
        // The same text suits both layouts: it gives three numbers or three strings.
        ASSERT_EQ(s.parseValues(CString("4,5,6"), c.strings ? strInfo : info), 0);
        const std::vector<double> before = group(s, 0);
        const int items = s.getData().getItemCount();
        CMemoryReader in = c.record.reader();
        const std::string text = message(s.load(in));
        // An empty expected text means here that any failure message will do, not that the load
        // succeeds.
        EXPECT_FALSE(text.empty()) << c.what;
        if (*c.expected) {
            EXPECT_EQ(text, c.expected) << c.what;
        }
        EXPECT_EQ(s.getGroupCount(), 1) << c.what;
        EXPECT_EQ(group(s, 0), before) << c.what;
        // Left-over items would not show in the groups, only in the item count.
        EXPECT_EQ(s.getData().getItemCount(), items) << c.what;
        if (c.strings) {
            EXPECT_EQ(strings(s, 0), (std::vector<std::string>{"4", "5", "6"})) << c.what;
        }
    }
}

// An empty group takes just its count, so even 65536 groups can be backed by real bytes. The limit
// must therefore come from the layout: 32 groups, or 1 with isSingleGroup.
TEST_F(StorageTest, LoadedGroupsAreBoundedByTheDeclaration) {
    // A record of n empty groups.
    auto groups = [](int n) {
        Record b;
        b.u32(1).u32(1).u32(0).u32(n);
        for (int g = 0; g < n; ++g)
            b.u32(0);
        return b;
    };
    struct Case {
        bool singleGroup;
        int groups;
        char const* expected;
    } cases[] = {
        {false, 32, ""},
        {false, 33, "Invalid size 33 read from the stream (at most 32 possible)."},
        {false, 65536, "Invalid size 65536 read from the stream (at most 32 possible)."},
        {true, 1, ""},
        {true, 2, "Invalid size 2 read from the stream (at most 1 possible)."},
    };
    for (auto const& c : cases) {
        CAudioParamStorage s;
        s.setInfo({1, 0, c.singleGroup, false});
        const Record record = groups(c.groups);
        CMemoryReader in = record.reader();
        EXPECT_EQ(message(s.load(in)), c.expected) << c.groups;
        EXPECT_EQ(s.getGroupCount(), *c.expected ? 0 : c.groups) << c.groups;
    }
}

TEST_F(StorageTest, ChangeRecordGoldenBytesAndRoundTrip) {
    makeInfo(1, 0, real, 0.0, 100.0);
    info.layout.isSingleGroup = true;
    const double values[] = {3, 4};
    CAudioParamChangeData c = change(0, 1, 2, true, values);
    Record golden;
    // In order: group, first, count, truncate, then the four layout fields, then the values.
    golden.u32(0).u32(1).u32(2).u32(1).u32(1).u32(0).u32(1).u32(0).dbl(3).dbl(4);
    EXPECT_EQ(written([&](COutputStream& os) { return c.store(os); }), golden.data);

    CAudioParamChangeData::CLoader loader;
    CAudioParamChangeData loaded;
    // The source is not part of the record. The loader passes on the caller's pointer, so the
    // address of any object serves.
    int tag = 0;
    CMemoryReader in = golden.reader();
    ASSERT_EQ(loader.load(in, loaded, &tag), 0);
    EXPECT_EQ(loaded.group, 0);
    EXPECT_EQ(loaded.first, 1);
    EXPECT_EQ(loaded.count, 2);
    EXPECT_TRUE(loaded.truncate);
    EXPECT_EQ(loaded.source, &tag);
    EXPECT_EQ(loaded.layout, info.layout);
    // values starts at the change's first element, so values[1] belongs to element 2.
    EXPECT_EQ(loaded.values[1], 4);

    CAudioParamChangeData empty = change(CAudioParamChangeData::DefiningGroup, 0, 0, false, nullptr);
    const std::vector<unsigned char> emptyBytes = written([&](COutputStream& os) { return empty.store(os); });
    Record emptyRecord;
    emptyRecord.raw(emptyBytes);
    CMemoryReader in2 = emptyRecord.reader();
    ASSERT_EQ(loader.load(in2, loaded, nullptr), 0);
    EXPECT_EQ(loaded.group, CAudioParamChangeData::DefiningGroup);
    // loaded still pointed to the values of the previous record, so an empty change has to reset
    // the pointer to null.
    EXPECT_EQ(loaded.values, nullptr);
}

TEST_F(StorageTest, StringChangeRecordCarriesItsItems) {
    info.layout = {1, 1, false, false};
    CAudioParamData data;
    // Moves A and B away from the first id, so that the 1 and 2 in the record prove renumbering.
    data.addString(CString("skip"));
    const double ids[] = {(double)data.addString(CString("A")), (double)data.addString(CString("B"))};
    CAudioParamChangeData c = change(2, 0, 2, false, ids, &data);
    Record golden;
    golden.u32(2).u32(0).u32(2).u32(0).u32(1).u32(1).u32(0).u32(0).u32(1).u32(2);
    // In a change record the item table follows the ids, whereas a storage record has it in front
    // of the groups.
    golden.u32(2).u32(1).u32(1).str("A").u32(2).u32(1).str("B");
    EXPECT_EQ(written([&](COutputStream& os) { return c.store(os); }), golden.data);

    CAudioParamChangeData::CLoader loader;
    CAudioParamChangeData loaded;
    CMemoryReader in = golden.reader();
    ASSERT_EQ(loader.load(in, loaded, nullptr), 0);
    CAudioParamStorage s;
    // Gives the storage the layout of the change, which it would otherwise drop.
    ASSERT_EQ(s.parseValues(CString("x"), info), 0);
    s.setElements(loaded);
    EXPECT_EQ(strings(s, 2), (std::vector<std::string>{"A", "B"}));
}

TEST_F(StorageTest, ForgedChangeRecordsFailCleanly) {
    // The wide parameters let rows pass unsigned 32-bit values such as 0xFFFFFFF0, which the
    // message shows as 4294967280.
    auto head = [](long long group, long long first, long long count, long long esize, long long dtype) {
        Record b;
        b.u32(group).u32(first).u32(count).u32(0).u32(esize).u32(dtype).u32(0).u32(0);
        return b;
    };
    struct Case {
        char const* what;
        Record record;
        char const* expected;
    } cases[] = {
        {"element size 0", head(0, 0, 1, 0, 0).dbl(1), "Invalid parameter layout (esize=0, dtype=0)."},
        {"data type 3", head(0, 0, 1, 1, 3).dbl(1), "Invalid parameter layout (esize=1, dtype=3)."},
        {"string of two components", head(0, 0, 1, 2, 1), "Invalid parameter layout (esize=2, dtype=1)."},
        {"absurd group", head(0x7FFFFFFF, 0, 0, 1, 0), "Invalid change group 2147483647."},
        {"absurd first", head(0, 0xFFFFFFF0, 0, 1, 0), "Invalid first element 4294967280."},
        {"count beyond the bytes", head(0, 0, 1000, 1, 0).dbl(1), ""},
        {"values beyond the bytes", head(0, 0, 2, 4096, 0).dbl(1), ""},
        {"truncated values", head(0, 0, 2, 1, 0).dbl(1), ""},
        {"id not in the record", head(0, 0, 1, 1, 1).u32(4).u32(0),
         "Data item 4 is missing from the record."},
        {"id far out of range", head(0, 0, 1, 1, 1).u32(0xFFFFFFFF).u32(0),
         "Data item 4294967295 is missing from the record."},
    };
    // Sizes have to be checked as a product: two elements of 4096 components need 65536 bytes
    // while only 8 follow, although a count of 2 looks harmless by itself.
    for (auto const& c : cases) {
        CAudioParamChangeData::CLoader loader;
        CAudioParamChangeData loaded;
        CMemoryReader in = c.record.reader();
        const std::string text = message(loader.load(in, loaded, nullptr));
        EXPECT_FALSE(text.empty()) << c.what;
        if (*c.expected) {
            EXPECT_EQ(text, c.expected) << c.what;
        }
        // After a failure the change must not point to values that were read only in part.
        EXPECT_EQ(loaded.values, nullptr) << c.what;
    }
}

} // namespace
} // namespace zek::test::audio_param_storage_test
