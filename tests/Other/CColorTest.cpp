/*
 * Tests CColor, which keeps an opacity and a table of 256 RGB entries, along with its spectrum and
 * HSV conversions. The table is either the colour's own, built by the assign methods or copied
 * from a stream, or borrowed from memory that must outlive the colour. A build replaces a borrow
 * with an own table, and a read from lasting memory replaces an own table with a borrow. The
 * helpers at and recordOf look at a colour through one entry or through its stored record, which
 * is the opacity in 8 bytes followed by the table.
 */
#include "CColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CResourceReader.h"
#include "CWriteSeqBuffer.h"
#include "Other/GfxTestSupport.h"
#include "ZekTestErrors.h"

namespace zek::color_test {
namespace {

using test::Bytes;

struct Rgb {
    int r, g, b;
    bool operator==(Rgb const&) const = default;
};

// Lets a failed EXPECT_EQ print the channels; without it GoogleTest would show the raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& os, Rgb const& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb at(CColor const& c, int position) {
    Rgb v{};
    c.getRGB(v.r, v.g, v.b, position);
    return v;
}

// The stored record as a vector, copied out before the buffer goes out of scope. EXPECT is used
// because the ASSERT macros need a function that returns void.
Bytes recordOf(CColor const& c) {
    CWriteSeqBuffer out(1024);
    EXPECT_EQ(0, c.writeToStream(out));
    CInputStream::ByteBuffer buffer;
    out.moveToBuffer(buffer);
    return Bytes(buffer.data, buffer.data + buffer.capacity);
}

TEST(CColorTest, LightnessTables) {
    struct Case {
        int red, green, blue;
        double contrast, brightness;
        int position;
        Rgb expected;
    };
    const Case cases[] = {
        {255, 255, 255, 0.5, 0.0, 0, {11, 11, 11}},
        {255, 255, 255, 0.5, 0.0, 8, {11, 11, 11}},
        {255, 255, 255, 0.5, 0.0, 128, {119, 119, 119}},
        {255, 255, 255, 0.5, 0.0, 255, {255, 255, 255}},
        {255, 255, 255, 0.5, 20.0, 255, {255, 255, 255}}, // saturates, no wrap
        {69, 69, 69, 0.5, 0.0, 128, {37, 37, 37}},        // the theme's grey
        {69, 69, 69, 0.5, 0.0, 255, {69, 69, 69}},
        {200, 40, 40, 1.0, 0.0, 0, {200, 40, 40}}, // contrast 1: every position the colour
        {200, 40, 40, 1.0, 0.0, 77, {200, 40, 40}},
        {200, 40, 40, 1.0, 0.0, 255, {200, 40, 40}},
    };
    for (Case const& c : cases) {
        CColor colour;
        // The fifth argument is the opacity. It is stored apart from the table and must come back
        // unchanged whatever the contrast and brightness.
        colour.assign(c.red, c.green, c.blue, c.contrast, 0.25, c.brightness);
        EXPECT_EQ(c.expected, at(colour, c.position))
            << c.red << "," << c.green << "," << c.blue << " contrast " << c.contrast << " brightness "
            << c.brightness << " at " << c.position;
        EXPECT_EQ(0.25, colour.getOpacity());
    }
}

TEST(CColorTest, LinearContrastRampsLightnessFromPositionEight) {
    CColor colour;
    colour.assign(0, 128, 255, 0.5, 1.0, 0.0);
    // Positions 0 to 8 share one entry; the ramp starts after it.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(at(colour, 0), at(colour, i)) << i;
    for (int i = 9; i < 256; ++i) {
        const Rgb a = at(colour, i - 1), b = at(colour, i);
        // Equal neighbours are allowed, since rounding to bytes can repeat a value along the ramp.
        EXPECT_TRUE(b.r >= a.r && b.g >= a.g && b.b >= a.b) << i;
    }
}

// A linear table scales each channel by position / 255: 255 at position 128 gives 128, and
// position 0 is black. Building it leaves the opacity alone.
TEST(CColorTest, LinearTables) {
    CColor red;
    red.setOpacity(0.5);
    red.assignLinear(255, 0, 0);
    EXPECT_EQ((Rgb{0, 0, 0}), at(red, 0));
    EXPECT_EQ((Rgb{128, 0, 0}), at(red, 128));
    EXPECT_EQ((Rgb{255, 0, 0}), at(red, 255));
    EXPECT_EQ(0.5, red.getOpacity());

    CColor linear, packed;
    linear.assignLinear(255, 128, 0);
    packed.setOpacity(0.75);
    // 0x80FF8000 holds alpha 0x80, red 255, green 128 and blue 0. The table must equal that of the
    // three separate channels, and the alpha is ignored: the opacity stays 0.75 and does not
    // become 128 / 255.
    packed.assignARGBIntLinear((int)0x80FF8000u);
    EXPECT_EQ(0, std::memcmp(linear.getTable(), packed.getTable(), CColor::TableBytes));
    EXPECT_EQ(0.75, packed.getOpacity());

    // Channels beyond a byte are clamped, not wrapped.
    CColor wide;
    // Wrapping to a byte would turn 300 into 44 and -5 into 251.
    wide.assignLinear(300, -5, 255);
    EXPECT_EQ((Rgb{255, 0, 255}), at(wide, 255));
}

TEST(CColorTest, Readers) {
    CColor c;
    c.assignLinear(255, 128, 0);
    // Positions outside 0 to 255 read as white instead of reaching beyond the table.
    for (int outside : {-1, 256, -1000000}) {
        EXPECT_EQ((Rgb{255, 255, 255}), at(c, outside));
        CColor::CColorRGB f{};
        c.getRGB(f, outside);
        EXPECT_EQ(1.0, f.red);
        EXPECT_EQ(1.0, f.blue);
    }
    EXPECT_EQ((Rgb{0, 0, 0}), at(c, 0));
    CColor::CColorRGB f{};
    c.getRGB(f, 255);
    EXPECT_EQ(1.0, f.red);
    // The floating-point form is the stored byte divided by 255.
    EXPECT_EQ(128 / 255.0, f.green);
    EXPECT_EQ(0.0, f.blue);
    CColor::CColorRGBInt bytes{};
    c.getRGB(bytes, 255);
    EXPECT_EQ(255, bytes.red);
    EXPECT_EQ(128, bytes.green);
    unsigned char r = 0, g = 0, b = 0;
    c.getRGB(r, g, b, 128);
    EXPECT_EQ(128, r);
    // 128 * 128 / 255 = 64.25, stored as 64.
    EXPECT_EQ(64, g);
    EXPECT_EQ(0, b);
}

// The two sides differ on purpose in this check: reading gives white at any position, while the
// record still has its full length, with the opacity kept and the table filled with zeros.
TEST(CColorTest, ColourWithoutTableReadsWhiteAndWritesZeros) {
    CColor none;
    none.setOpacity(0.5);
    EXPECT_EQ(nullptr, none.getTable());
    EXPECT_EQ((Rgb{255, 255, 255}), at(none, 0));
    EXPECT_EQ((Rgb{255, 255, 255}), at(none, 255));

    const Bytes record = recordOf(none);
    ASSERT_EQ((size_t)CColor::RecordBytes, record.size());
    double opacity = 0;
    std::memcpy(&opacity, record.data(), 8);
    EXPECT_EQ(0.5, opacity);
    for (int i = 8; i < CColor::RecordBytes; ++i)
        ASSERT_EQ(0, record[i]) << i;
}

// The position times 6 gives a segment and a fraction within it. For 1/12 that is segment 0 at
// 0.5, halfway from red to yellow: (1, 0.5, 0). For 0.75 it is 4.5, segment 4 at 0.5: (0.5, 0, 1).
// Position 1.0 comes round to red again.
TEST(CColorTest, SpectrumColours) {
    struct Case {
        double position;
        double r, g, b;
    };
    // -1.0 falls in segment -6, whose remainder is segment 0.
    const Case cases[] = {{0.0, 1, 0, 0},    {0.5, 0, 1, 1},    {1.0, 1, 0, 0}, {1.0 / 12, 1, 0.5, 0},
                          {0.25, 0.5, 1, 0}, {0.75, 0.5, 0, 1}, {-1.0, 1, 0, 0}};
    for (Case const& c : cases) {
        CColor::CColorRGB rgb{};
        CColor::getSpectrumColor(c.position, rgb);
        EXPECT_NEAR(c.r, rgb.red, 1e-12) << c.position;
        EXPECT_NEAR(c.g, rgb.green, 1e-12) << c.position;
        EXPECT_NEAR(c.b, rgb.blue, 1e-12) << c.position;
    }
    // These positions leave the output as it was, so a caller must set it beforehand. For -0.5 the
    // segment is -3, and a C++ remainder keeps the sign, so it matches none of the segments 0 to
    // 5. The odd starting values make a write visible.
    for (double untouched : {-0.1, -0.5, std::nan(""), 1e300, -1e300}) {
        CColor::CColorRGB rgb{0.1, 0.2, 0.3};
        CColor::getSpectrumColor(untouched, rgb);
        EXPECT_EQ(0.1, rgb.red) << untouched;
        EXPECT_EQ(0.3, rgb.blue) << untouched;
    }
}

TEST(CColorTest, HueSaturationValue) {
    struct Case {
        CColor::CColorRGB rgb;
        double hue, saturation, value;
    } const cases[] = {
        {{0, 0, 1}, 2.0 / 3.0, 1, 1},
        {{1, 0, 0}, 0, 1, 1},
        {{0, 1, 0}, 1.0 / 3.0, 1, 1},
        {{1, 0, 0.5}, 11.0 / 12.0, 1, 1}, // red's sector wraps below 0
        {{0.4, 0.4, 0.4}, 0, 0, 0.4},     // grey
        {{0.5, 0.25, 0.25}, 0, 0.5, 0.5},
    };
    // Hue is a fraction of a full turn. For (1, 0, 0.5) the red sector gives (0 - 0.5) / 1 / 6 =
    // -1/12, and adding a turn makes 11/12. Grey has no spread between its channels, so hue and
    // saturation are 0 and no division by the spread may happen.
    for (Case const& c : cases) {
        CColor::CColorHSV hsv;
        c.rgb.convertToHSV(hsv);
        EXPECT_NEAR(c.hue, hsv.hue, 1e-12) << c.rgb.red << " " << c.rgb.green << " " << c.rgb.blue;
        EXPECT_NEAR(c.saturation, hsv.saturation, 1e-12);
        EXPECT_NEAR(c.value, hsv.value, 1e-12);
    }
}

// The counter goes up by one for each of the three builds. Code that compares counters to notice a
// change will not notice a stream read.
TEST(CColorTest, BuildsCountAndStreamReadsDoNot) {
    CColor c;
    EXPECT_EQ(0, c.getChangeCounter());
    c.assign(1, 2, 3, 0.5, 1.0, 0.0);
    c.assignLinear(1, 2, 3);
    c.assignARGBIntLinear(0x010203);
    EXPECT_EQ(3, c.getChangeCounter());
    const Bytes record = recordOf(c);
    test::TempFolder folder;
    const CString file = test::writeFile(folder, "colour.rec", record);
    CResourceReader reader;
    ASSERT_EQ(0, reader.open(file));
    ASSERT_EQ(0, c.readFromStream(reader));
    EXPECT_EQ(3, c.getChangeCounter());
}

TEST(CColorTest, RecordBorrowsFromMemoryAndCopiesFromFile) {
    CColor source;
    source.assign(30, 160, 90, 0.6, 0.8, 5.0);
    const Bytes record = recordOf(source);
    ASSERT_EQ((size_t)CColor::RecordBytes, record.size());
    EXPECT_EQ(0, std::memcmp(record.data() + 8, source.getTable(), CColor::TableBytes));

    // Memory that lives as long as the program: the table is used in place.
    CColor lent;
    // Gives the read an own table to drop; otherwise the null check below would prove nothing.
    lent.assignLinear(1, 1, 1); // an own table, dropped by the read
    CMemoryReaderStatic memory(record.data(), (int)record.size());
    ASSERT_EQ(0, lent.readFromStream(memory));
    EXPECT_EQ(nullptr, lent.getOwnTable());
    // The borrow points straight into record, so record must stay alive and must not be resized
    // while lent uses it.
    EXPECT_EQ(record.data() + 8, lent.getBorrowedTable());
    EXPECT_EQ(0.8, lent.getOpacity());
    EXPECT_EQ(record, recordOf(lent));
    // A build takes an own table and drops the borrow.
    lent.assignLinear(9, 9, 9);
    EXPECT_EQ(nullptr, lent.getBorrowedTable());
    ASSERT_NE(nullptr, lent.getOwnTable());
    EXPECT_EQ((Rgb{9, 9, 9}), at(lent, 255));
    EXPECT_EQ(recordOf(source), record) << "lent bytes are never written";

    // A file: the table is copied.
    test::TempFolder folder;
    const CString file = test::writeFile(folder, "colour.rec", record);
    CResourceReader reader;
    ASSERT_EQ(0, reader.open(file));
    CColor copied;
    ASSERT_EQ(0, copied.readFromStream(reader));
    EXPECT_EQ(nullptr, copied.getBorrowedTable());
    ASSERT_NE(nullptr, copied.getOwnTable());
    EXPECT_EQ(record, recordOf(copied));
}

TEST(CColorTest, ShortRecordLendsNothing) {
    CColor source;
    source.assignLinear(10, 20, 30);
    Bytes record = recordOf(source);
    // Keeps the opacity whole but cuts the table short, so the read fails partway. Neither a
    // borrow nor a partly filled own table may remain, and the colour reads as white.
    record.resize(8 + 700);
    for (bool lent : {true, false}) {
        CColor c;
        long err;
        if (lent) {
            CMemoryReaderStatic reader(record.data(), (int)record.size());
            err = c.readFromStream(reader);
        } else {
            CMemoryReader reader(record.data(), (int)record.size());
            err = c.readFromStream(reader);
        }
        EXPECT_NE("", test::errorMessage(err)) << lent;
        EXPECT_EQ(nullptr, c.getTable()) << lent;
        EXPECT_EQ((Rgb{255, 255, 255}), at(c, 100)) << lent;
    }
}

TEST(CColorTest, AssignFromSharesABorrowAndCopiesAnOwnTable) {
    CColor own;
    own.assignLinear(50, 60, 70);
    own.setOpacity(0.3);
    CColor target;
    target.assignFrom(own);
    EXPECT_EQ(1, target.getChangeCounter());
    EXPECT_EQ(0.3, target.getOpacity());
    ASSERT_NE(nullptr, target.getOwnTable());
    // Different pointers with equal bytes: the target gets its own copy and does not depend on the
    // lifetime of the source.
    EXPECT_NE(own.getOwnTable(), target.getOwnTable());
    EXPECT_EQ(0, std::memcmp(own.getTable(), target.getTable(), CColor::TableBytes));

    const Bytes record = recordOf(own);
    CColor lent;
    CMemoryReaderStatic reader(record.data(), (int)record.size());
    ASSERT_EQ(0, lent.readFromStream(reader));
    // The target now drops its own table and shares the pointer, so the lent memory must outlive
    // both colours.
    target.assignFrom(lent);
    EXPECT_EQ(nullptr, target.getOwnTable());
    EXPECT_EQ(lent.getBorrowedTable(), target.getBorrowedTable());

    // Assigning a colour to itself must not lose the table, yet it still counts as a change, the
    // third after the two assignments above.
    target.assignFrom(target);
    EXPECT_EQ(3, target.getChangeCounter());
    EXPECT_EQ(lent.getBorrowedTable(), target.getBorrowedTable());
}

} // namespace
} // namespace zek::color_test
