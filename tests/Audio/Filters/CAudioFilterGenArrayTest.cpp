/*
 * Builds a small object tree with two spline generators and an array object, then checks how array
 * items bind a generator to an index. An item names its generator by path and its slot by number;
 * both come in as text attributes when the item is created under the array. The lookup tests then
 * call initChilds on the array before reading slots through getFilterGenerator. Errors in the
 * path, the parent or the index are reported by the creation itself.
 */
#include "Filters/CAudioFilterGenArray.h"

#include <gtest/gtest.h>

#include <string>

#include "AudioModuleNames.h"
#include "Core/CObjectTestSupport.h"
#include "Filters/CAudioFilterFIRSplineGen.h"

namespace zek::test::audio_filter_gen_array_test {
namespace {

class FilterGenArrayTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ObjectTreeTest::SetUp();
        // The classes are registered first, as the make calls below create objects by tag. A fatal
        // failure here keeps gtest from running the test body, so the tests can use the pointers
        // unchecked.
        ASSERT_EQ(registerAudioFilterGenClasses(), 0);
        audio = make(shared(), "audio");
        flt = make(audio, "flt");
        // The names audio, flt, a and b form the paths such as shared::audio.flt.a that the tests
        // pass as fltgen.
        genA = make<CAudioFilterFIRSplineGen>(flt, "a", names::TagFltGenFIRSpline);
        genB = make<CAudioFilterFIRSplineGen>(flt, "b", names::TagFltGenFIRSpline);
        ASSERT_NE(genA, nullptr);
        ASSERT_NE(genB, nullptr);
        array = make<CAudioFilterGenArray>(audio, "fltarray", names::TagFltGenArray);
        ASSERT_NE(array, nullptr);
    }

    // Creates an item with both attributes given as text. A null index leaves the attribute out
    // altogether, which is a different case from text that is no number. The error is returned and
    // not asserted, so that tests can expect failures.
    long item(CObject* parent, char const* name, char const* fltgen, char const* index,
              CAudioFilterGenArrayItem** out = nullptr) {
        CAttributeMap attrs;
        attrs[CString(names::AttrFltGen)].assignOptimal(CString(fltgen));
        if (index) attrs[CString(names::AttrIndex)].assignOptimal(CString(index));
        CAudioFilterGenArrayItem* made = nullptr;
        const long err = parent->createChild(made, names::TagFltGenArrayItem, name, false, &attrs, nullptr);
        if (out) *out = made;
        return err;
    }

    CObject* audio = nullptr;
    CObject* flt = nullptr;
    CAudioFilterFIRSplineGen* genA = nullptr;
    CAudioFilterFIRSplineGen* genB = nullptr;
    CAudioFilterGenArray* array = nullptr;
};

TEST_F(FilterGenArrayTest, ItemsAreEnteredByIndex) {
    ASSERT_EQ(item(array, "i0", "shared::audio.flt.a", "0"), 0);
    ASSERT_EQ(item(array, "i2", "shared::audio.flt.b", "2"), 0);
    // A negative index is no error at creation, but the item takes no slot: the count below stays
    // at 3.
    ASSERT_EQ(item(array, "neg", "shared::audio.flt.a", "-1"), 0);
    ASSERT_EQ(array->initChilds(), 0);
    // The count is the highest index plus one, here 2 + 1. Slot 1 was never filled and yields
    // null, just like indices outside the array.
    EXPECT_EQ(array->items.getCount(), 3);
    EXPECT_EQ(array->getFilterGenerator(0), genA);
    EXPECT_EQ(array->getFilterGenerator(1), nullptr);
    EXPECT_EQ(array->getFilterGenerator(2), genB);
    EXPECT_EQ(array->getFilterGenerator(3), nullptr);
    EXPECT_EQ(array->getFilterGenerator(-1), nullptr);
}

TEST_F(FilterGenArrayTest, LaterItemReplacesAndMissingIndexIsZero) {
    CAudioFilterGenArrayItem* first = nullptr;
    ASSERT_EQ(item(array, "first", "shared::audio.flt.a", nullptr, &first), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->index, 0);
    // Text that is not a number also counts as index 0, so this item lands in the slot of the
    // first one and takes it over.
    ASSERT_EQ(item(array, "second", "shared::audio.flt.b", "zero?"), 0);
    ASSERT_EQ(array->initChilds(), 0);
    EXPECT_EQ(array->items.getCount(), 1);
    EXPECT_EQ(array->getFilterGenerator(0), genB);
}

TEST_F(FilterGenArrayTest, ItemErrors) {
    // Rows expect one exact message each, an empty one meaning success. The last two rows mark the
    // limit: index 1023 is accepted and 1024 refused.
    struct Case {
        bool underArray;
        char const* fltgen;
        char const* index;
        char const* message;
    } cases[] = {
        {false, "shared::audio.flt.a", "1", "CAudioFilterGenArray class parent expected."},
        {true, "", "1", "Object name attribute 'fltgen' cannot be empty."},
        {true, "shared::audio.flt.none", "1",
         "Name attribute 'fltgen' refers to a non-existent object 'shared::audio.flt.none' "
         "('audio.flt.none')"},
        {true, "shared::audio.flt", "1",
         "Name attribute 'fltgen' refers to object 'shared::audio.flt' ('audio.flt') of "
         "incompatible type."},
        // Every index up to the largest gets a slot: INT_MAX would overflow the count.
        {true, "shared::audio.flt.a", "2147483647", "Invalid generator index 2147483647."},
        {true, "shared::audio.flt.a", "200000000", "Invalid generator index 200000000."},
        {true, "shared::audio.flt.a", "1024", "Invalid generator index 1024."},
        {true, "shared::audio.flt.a", "1023", ""},
    };
    int n = 0;
    for (Case const& c : cases) {
        // A new name for each row keeps items created by earlier rows from clashing with it.
        const std::string name = "bad" + std::to_string(++n);
        CAudioFilterGenArrayItem* made = nullptr;
        const long err =
            item(c.underArray ? static_cast<CObject*>(array) : audio, name.c_str(), c.fltgen, c.index, &made);
        EXPECT_EQ(errorMessage(err), c.message) << c.fltgen;
        // The rows under the array with index 1 are those whose fltgen could not be resolved, so
        // an item handed back must hold no generator.
        if (made && c.underArray && std::string(c.index) == "1") {
            EXPECT_EQ(made->generator, nullptr) << c.fltgen;
        }
    }
}

} // namespace
} // namespace zek::test::audio_filter_gen_array_test
