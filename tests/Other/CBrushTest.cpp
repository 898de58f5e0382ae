/*
 * Tests how CBrushSet loads, searches and stores a set of brushes, with the set embedded in the
 * product as the reference. Small sets built with setHead and putBrush cover other versions, cut
 * records and wrong shapes. Several tests load the same bytes twice: once lent, where a brush
 * points into the reader's memory through borrowedData, and once copied into ownData. Lent bytes
 * must therefore outlive the set. A load returns 0 on success; errorMessage turns its result into
 * text, empty for success.
 */
#include "CBrush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>

#include "CResourceReader.h"
#include "Other/GfxTestSupport.h"
#include "ZekTestErrors.h"
#include "ZekTestResources.h"

namespace zek::brush_test {
namespace {

using test::Bytes;
using test::errorMessage;

constexpr char ProductSet[] = "../../../Gfx/Brushes/brushes.bs";

// The length follows from the shape: footprint squared times 4 to the power of subPixelBits, so 3
// * 3 * 256 = 2304 for the first brush.
struct BrushSpec {
    double size;
    unsigned footprint, subPixelBits, length;
};

// The set that the product embeds, in file order.
const BrushSpec ProductBrushes[] = {
    {1.2, 3, 4, 2304}, {1.5, 3, 4, 2304},  {1.6, 3, 4, 2304},  {1.8, 3, 4, 2304},
    {1.9, 3, 4, 2304}, {2.0, 3, 4, 2304},  {2.25, 4, 4, 4096}, {2.5, 4, 4, 4096},
    {2.8, 4, 4, 4096}, {3.15, 5, 4, 6400}, {3.5, 5, 4, 6400},  {4.4, 6, 4, 9216},
};

// The bytes of the product's embedded brush set.
Bytes productFileBytes() {
    test::enterProductResources();
    auto const* resource = CResourceReader::MemoryResList.findNode(CString(ProductSet));
    if (!resource) return {};
    return Bytes(resource->value.data, resource->value.data + resource->value.size);
}

// One record of the stream form.
void putBrush(Bytes& b, double size, unsigned n, unsigned k, unsigned length, unsigned char fill) {
    // The fixed part takes 28 bytes: two doubles, then n at offset 16, k at 20 and length at 24.
    // The shape is written unchecked, so tests can also build records that a load must refuse.
    test::put(b, size / 2);
    test::put(b, size);
    test::putU32(b, n);
    test::putU32(b, k);
    test::putU32(b, length);
    b.insert(b.end(), length, fill);
}

// The count is written as given; the caller appends the matching records.
Bytes setHead(unsigned version, unsigned count) {
    Bytes b;
    test::putU32(b, version);
    test::putU32(b, count);
    return b;
}

class BrushSetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::enterProductResources(); }
};

TEST_F(BrushSetTest, ProductSetFromTheEmbeddedResourceIsUsedInPlace) {
    CBrushSet set;
    EXPECT_EQ(0x68737262, set.getDataSetId());
    EXPECT_EQ(0, std::memcmp(&CBrushSet::DataSetId, "brsh", 4));
    ASSERT_EQ(0, set.loadSet(ProductSet));
    auto const* resource = CResourceReader::MemoryResList.findNode(CString(ProductSet));
    ASSERT_NE(nullptr, resource);
    EXPECT_EQ(48472, resource->value.size);

    ASSERT_EQ((int)std::size(ProductBrushes), set.getCount());
    // Walks the raw bytes alongside the loaded brushes. The first data starts at 8 + 28 = 36, the
    // second at 36 + 2304 + 28 = 2368.
    long offset = 8; // version and count
    for (int i = 0; i < set.getCount(); ++i) {
        CBrush const& brush = set.getBrush(i);
        BrushSpec const& spec = ProductBrushes[i];
        // Exact comparison works because the file holds doubles, and halving one loses no digits.
        EXPECT_EQ(spec.size, brush.size) << i;
        EXPECT_EQ(spec.size / 2, brush.radius) << i;
        EXPECT_EQ(spec.footprint, brush.footprint) << i;
        EXPECT_EQ(spec.subPixelBits, brush.subPixelBits) << i;
        EXPECT_EQ((int)spec.length, brush.getDataLength()) << i;
        // Right after the record's length field; no own copy.
        EXPECT_EQ(resource->value.data + offset + 28, brush.borrowedData) << i;
        EXPECT_EQ(brush.borrowedData, brush.getData()) << i;
        EXPECT_EQ(nullptr, brush.ownData.data) << i;
        EXPECT_EQ(0, brush.ownData.capacity) << i;
        offset += 28 + spec.length;
    }
    // 8 + 12 * 28 + 48128 bytes of data = 48472, so nothing is left over after the last record.
    EXPECT_EQ(resource->value.size, offset);
}

TEST_F(BrushSetTest, FindBrushGivesTheNearestFirst) {
    CBrushSet set;
    ASSERT_EQ(0, set.loadSet(ProductSet));
    // 2.375 is equally near 2.25 and 2.5: the earlier wins. -99998 lies 99999.2 away
    // from every brush. A found size of 0 means none.
    const struct {
        double asked, found;
    } cases[] = {{2.0, 2.0}, {2.375, 2.25}, {0.0, 1.2},  {100.0, 4.4},  {1.5, 1.5},
                 {2.5, 2.5}, {3.5, 3.5},    {1.55, 1.5}, {-99998.0, 0}, {std::nan(""), 0}};
    // NaN compares false with any number, so no brush can be nearest to it. A request beyond the
    // largest size, such as 100, still gets the largest brush.
    for (auto const& c : cases) {
        CBrush const* brush = set.findBrush(c.asked);
        if (c.found == 0) {
            EXPECT_EQ(nullptr, brush) << c.asked;
            continue;
        }
        ASSERT_NE(nullptr, brush) << c.asked;
        EXPECT_EQ(c.found, brush->size) << c.asked;
    }
    CBrushSet empty;
    EXPECT_EQ(nullptr, empty.findBrush(2.0));
}

// A file offers no lasting memory to point into, so each brush must hold its own bytes, equal to
// those of the embedded set.
TEST_F(BrushSetTest, ProductSetFromAFileIsCopied) {
    const Bytes bytes = productFileBytes();
    ASSERT_EQ(48472u, bytes.size());
    test::TempFolder folder;
    const CString file = test::writeFile(folder, "brushes.bs", bytes);
    CBrushSet fromFile, embedded;
    ASSERT_EQ(0, fromFile.loadSet(file));
    ASSERT_EQ(0, embedded.loadSet(ProductSet));
    ASSERT_EQ(embedded.getCount(), fromFile.getCount());
    for (int i = 0; i < fromFile.getCount(); ++i) {
        CBrush const& brush = fromFile.getBrush(i);
        EXPECT_EQ(nullptr, brush.borrowedData) << i;
        ASSERT_EQ((int)ProductBrushes[i].length, brush.ownData.capacity) << i;
        EXPECT_EQ(brush.ownData.data, brush.getData()) << i;
        EXPECT_EQ(0, std::memcmp(embedded.getBrush(i).getData(), brush.getData(), brush.ownData.capacity))
            << i;
    }
}

// The stored form must match the input byte for byte, so a change to the record layout has to be
// made in reading and writing together.
TEST_F(BrushSetTest, StoresWhatItLoadedWhetherLentOrCopied) {
    const Bytes bytes = productFileBytes();
    for (bool lent : {true, false}) {
        CBrushSet set;
        ASSERT_EQ(0, test::loadFrom(set, bytes, lent));
        EXPECT_EQ(bytes, test::storedBytes(set)) << lent;
    }
}

// An unknown version is not an error: the load returns 0. The product set is loaded first to show
// that its twelve brushes are dropped and do not survive beside the empty result.
TEST_F(BrushSetTest, OtherVersionsLoadAnEmptySet) {
    CBrushSet set;
    ASSERT_EQ(0, set.loadSet(ProductSet));
    Bytes v2 = setHead(2, 1);
    putBrush(v2, 2.0, 1, 0, 1, 255);
    EXPECT_EQ(0, test::loadFrom(set, v2, false));
    EXPECT_EQ(0, set.getCount());
    EXPECT_EQ(nullptr, set.findBrush(2.0));
}

TEST_F(BrushSetTest, ACutRecordKeepsTheBrushesBeforeIt) {
    Bytes b = setHead(1, 3);
    putBrush(b, 1.0, 2, 1, 16, 10);
    putBrush(b, 2.0, 3, 0, 9, 20);
    putBrush(b, 3.0, 4, 0, 16, 30);
    // The last record has 28 + 16 = 44 bytes. Losing 5 leaves its fixed part whole and 11 of its
    // 16 data bytes, so the load fails while reading data.
    b.resize(b.size() - 5);
    for (bool lent : {true, false}) {
        CBrushSet set;
        EXPECT_NE("", errorMessage(test::loadFrom(set, b, lent))) << lent;
        ASSERT_EQ(2, set.getCount()) << lent;
        EXPECT_EQ(2.0, set.getBrush(1).size);
        // Index 8 is the last of the 3 * 3 bytes, so the brush before the cut is complete.
        EXPECT_EQ(20, set.getBrush(1).getData()[8]);
    }
}

TEST_F(BrushSetTest, RefusesRecordsOfTheWrongShape) {
    // Lengths that are not n * n * 4^k, no footprint, a footprint and sub-pixel bits
    // beyond the limits, and n * n * 4^k beyond 32 bits.
    const struct {
        unsigned n, k, length;
    } cases[] = {{3, 4, 2303},     {3, 4, 2305},     {3, 4, 0},      {0, 0, 0},
                 {65, 0, 65 * 65}, {1, 7, 1u << 14}, {0x10000, 8, 0}};
    // {65, 0, 4225} and {1, 7, 16384} have matching lengths and fail on the limits alone. For
    // {0x10000, 8, 0} the product is 2^48, whose low 32 bits are 0: a 32-bit calculation would
    // accept the length 0.
    for (auto const& c : cases) {
        Bytes b = setHead(1, 1);
        putBrush(b, 2.0, c.n, c.k, 0, 0);
        // Sets the length field of the first record, 24 bytes behind the 8-byte head, without
        // having to append that much data.
        std::memcpy(&b[8 + 24], &c.length, 4);
        // Filler after the record, enough for the lengths near 2304, so that those cases fail on
        // their shape and not on a short stream.
        b.insert(b.end(), 3000, 0x55);
        CBrushSet set;
        EXPECT_EQ("Invalid brush data (footprint " + std::to_string(c.n) + ", sub-pixel bits " +
                      std::to_string(c.k) + ", length " + std::to_string(c.length) + ").",
                  errorMessage(test::loadFrom(set, b, true)));
        EXPECT_EQ(0, set.getCount());
    }
}

// Damages a valid image in many ways. A load may succeed or fail, but the brushes left in the set
// must have a length that fits their shape, and searching and storing must still work.
TEST_F(BrushSetTest, DamagedSetsLoadOrFailAndNeverReadOutOfBounds) {
    Bytes image = setHead(1, 3);
    putBrush(image, 1.0, 2, 1, 16, 0x11);
    putBrush(image, 0.5, 1, 0, 1, 0x22);
    putBrush(image, 2.0, 3, 0, 9, 0x33);
    const size_t second = 8 + 28 + 16, third = second + 28 + 1;
    // The set's count and each record's n, k and length.
    std::vector<size_t> counts = {4};
    for (size_t record : {size_t(8), second, third})
        for (size_t field : {16, 20, 24})
            counts.push_back(record + field);

    int loaded = 0;
    test::forEachDamagedCopy(image, counts, {}, [&](Bytes const& damaged) {
        for (bool lent : {true, false}) {
            CBrushSet set;
            if (errorMessage(test::loadFrom(set, damaged, lent)).empty()) ++loaded;
            long sum = 0;
            for (int i = 0; i < set.getCount(); ++i) {
                CBrush const& brush = set.getBrush(i);
                // The cast comes first, so the product and the shift are done in 64 bits and
                // cannot wrap to a matching length.
                ASSERT_EQ((long long)brush.footprint * brush.footprint << (2 * brush.subPixelBits),
                          brush.getDataLength());
                // Touches the whole data range, so that a length beyond the real memory shows up
                // as a bad read, for instance under a memory checker.
                for (int j = 0; j < brush.getDataLength(); ++j)
                    sum += brush.getData()[j];
            }
            set.findBrush(1.0);
            test::storedBytes(set);
            EXPECT_GE(sum, 0);
        }
    });
    // Guards against a test that passes just because every damaged copy was refused at once.
    EXPECT_GT(loaded, 0);
}

TEST(CBrushTest, ResetZeroesEverything) {
    Bytes b;
    // 8 * 8 * 4^0 = 64 matches the length. Data of this size lies outside the inline room, so
    // reset has a separate block to let go.
    putBrush(b, 2.0, 8, 0, 64, 7); // beyond the inline room
    CMemoryReader reader(b.data(), (int)b.size());
    CBrush brush;
    ASSERT_EQ(0, brush.readFromStream(&reader));
    ASSERT_EQ(64, brush.ownData.capacity);
    EXPECT_FALSE(brush.ownData.isInline());
    EXPECT_EQ(0, brush.reset());
    EXPECT_EQ(nullptr, brush.ownData.data);
    EXPECT_EQ(0, brush.ownData.capacity);
    EXPECT_EQ(nullptr, brush.getData());
    EXPECT_EQ(0.0, brush.radius);
    EXPECT_EQ(0.0, brush.size);
    EXPECT_EQ(0u, brush.footprint);
    EXPECT_EQ(0u, brush.subPixelBits);
}

} // namespace
} // namespace zek::brush_test
