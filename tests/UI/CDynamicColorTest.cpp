/*
 * Checks colour conversion, hover naming, gradient computation, step lookup and the binary record
 * of CDynamicColorData. Most gradient tests follow one path: a data object is built with a step
 * count and a hover flag, update() fills its colours from brightness, contrast, opacity and three
 * tones, and the resulting tables are compared with ones computed directly by CColor::assign().
 * The record test then writes such an object to a buffer, reads it into an empty one and damages
 * the bytes.
 */
#include "CDynamicColor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CMemoryReader.h"
#include "CWriteSeqBuffer.h"
#include "Core/CObjectTestSupport.h"
#include "ZekTestErrors.h"

namespace zek::test::dynamic_color_test {
namespace {

// The table a colour of these channels gets from the data's parameters.
bool sameTable(CColor const* color, int r, int g, int b, double contrast = 0.5, double opacity = 1.0,
               double brightness = 0.0) {
    CColor expected;
    expected.assign(r, g, b, contrast, opacity, brightness);
    // The null check must come first, since memcmp may not be given a null table.
    return color->getTable() && std::memcmp(color->getTable(), expected.getTable(), CColor::TableBytes) == 0 &&
           color->getOpacity() == opacity;
}

TEST(DynamicColorTest, HexTextAndColourIntegers) {
    struct Case {
        char const* text;
        int color;
    };
    // Empty and non-hex text both give -1, which no 24-bit colour can equal.
    const Case toColor[] = {{"ff8000", 0xff8000}, {"", -1}, {"xyz", -1}, {"0a0b0c", 0x0a0b0c}};
    for (Case const& c : toColor)
        EXPECT_EQ(CColor::convertHexToColor(CString(c.text)), c.color) << c.text;
    EXPECT_EQ(str(CColor::convertColorToHex(-1)), "");
    // Channels below 16 keep their leading zero, so 10, 11, 12 gives six digits.
    EXPECT_EQ(str(CColor::convertColorToHex((10 << 16) | (11 << 8) | 12)), "0a0b0c");
    EXPECT_EQ(str(CColor::convertColorToHex(0xABCDEF)), "abcdef");
}

TEST(DynamicColorTest, HoverNames) {
    // An underscore after the first character means "Hover" is appended directly; otherwise
    // "_Hover" is. "_Lead" has its only underscore in front, so it counts as having none.
    const char* cases[][2] = {{"Text", "Text_Hover"},
                              {"Panel", "Panel_Hover"},
                              {"Button_Face", "Button_FaceHover"},
                              {"ButtonUnderlay_Active", "ButtonUnderlay_ActiveHover"},
                              {"__", "__Hover"},
                              {"_Lead", "_Lead_Hover"}};
    for (auto const& c : cases)
        EXPECT_EQ(str(CDynamicColor::makeHoverName(CString(c[0]))), c[1]) << c[0];
}

TEST(DynamicColorTest, TwoToneGradientRoundsEachChannel) {
    CDynamicColorData data(16, false);
    ASSERT_TRUE(data.update(0.0, 0.5, 1.0, 0xff0000, 0x000000, -1));
    EXPECT_TRUE(sameTable(data.colors[0].ptr, 255, 0, 0));
    // Step 8 of 16 lies 8/15 along the way: 255 * 7/15 = 119.
    EXPECT_TRUE(sameTable(data.colors[8].ptr, 119, 0, 0));
    EXPECT_TRUE(sameTable(data.colors[15].ptr, 0, 0, 0));
}

TEST(DynamicColorTest, ThreeToneGradientPassesThroughTheMiddleTone) {
    CDynamicColorData data(3, true);
    ASSERT_TRUE(data.update(-20.0, 0.7, 0.5, 0xff0000, 0x00ff00, 0x0000ff));
    // update() takes brightness, contrast, opacity, while sameTable() takes contrast, opacity,
    // brightness.
    EXPECT_TRUE(sameTable(data.colors[0].ptr, 255, 0, 0, 0.7, 0.5, -20.0));
    EXPECT_TRUE(sameTable(data.colors[1].ptr, 0, 255, 0, 0.7, 0.5, -20.0));
    EXPECT_TRUE(sameTable(data.colors[2].ptr, 0, 0, 255, 0.7, 0.5, -20.0));
    // The hover colour is the first tone, 10 units brighter.
    EXPECT_TRUE(sameTable(data.getHoverColor(), 255, 0, 0, 0.7, 0.5, -10.0));
}

TEST(DynamicColorTest, SameParametersRecomputeNothing) {
    CDynamicColorData data(1, false);
    ASSERT_TRUE(data.update(0.0, 0.5, 1.0, 0x123456, -1, -1));
    // Read after the first update, so an unchanged value shows that the second one left the table
    // alone.
    const int counter = data.colors[0].ptr->getChangeCounter();
    EXPECT_FALSE(data.update(0.0, 0.5, 1.0, 0x123456, -1, -1));
    EXPECT_EQ(data.colors[0].ptr->getChangeCounter(), counter);
    EXPECT_TRUE(data.update(0.0, 0.5, 1.0, 0x123457, -1, -1));
}

TEST(DynamicColorTest, PositionsPickTheNearestStepAndOutsideGivesTheFirst) {
    CDynamicColorData one(1, false), four(4, false);
    EXPECT_EQ(one.getColor(1.0), one.colors[0].ptr);
    // With four steps the index is position * 3, rounded: 0.5 gives 1.5 and step 2, 0.16 gives
    // 0.48 and step 0, 0.17 gives 0.51 and step 1. A position above 1 falls back to step 0, not to
    // the last step.
    const struct {
        double position;
        int step;
    } cases[] = {{0.0, 0}, {0.5, 2}, {1.0, 3}, {0.16, 0}, {0.17, 1}, {-0.5, 0}, {1.5, 0}};
    for (auto const& c : cases)
        EXPECT_EQ(four.getColor(c.position), four.colors[c.step].ptr) << c.position;
}

TEST(DynamicColorTest, RecordRoundTripsAndRefusesBadCounts) {
    CDynamicColorData data(2, true);
    data.update(5.0, 0.25, 0.75, 0x102030, 0x405060, -1);
    CWriteSeqBuffer out(256);
    ASSERT_EQ("", errorLines(data.writeToStream(out)));
    CString::ByteBuffer bytes;
    out.moveToBuffer(bytes);
    // Three colour records: the two steps and the hover colour.
    ASSERT_EQ(bytes.capacity, 3 * 8 + 4 * 4 + 3 * CColor::RecordBytes + 1);

    // Starts without steps or hover colour, so both must come from the record.
    CDynamicColorData back(0, false);
    CMemoryReader in(bytes);
    ASSERT_EQ("", errorLines(back.readFromStream(in)));
    EXPECT_EQ(back.tone2, 0x405060);
    EXPECT_EQ(back.contrast, 0.25);
    ASSERT_EQ(back.getColorCount(), 2);
    ASSERT_NE(back.getHoverColor(), nullptr);
    EXPECT_EQ(0, std::memcmp(back.colors[1].ptr->getTable(), data.colors[1].ptr->getTable(), CColor::TableBytes));
    // False because the parameters were restored too, not just the tables.
    EXPECT_FALSE(back.update(5.0, 0.25, 0.75, 0x102030, 0x405060, -1));

    // The count sits after the three doubles and three tones.
    for (int count : {-1, 4, 0x7fffffff}) {
        // A count of 4 asks for more colour records than the three the buffer holds.
        std::memcpy(bytes.data + 36, &count, 4);
        CDynamicColorData damaged(0, false);
        CMemoryReader bad(bytes);
        EXPECT_NE("", errorLines(damaged.readFromStream(bad))) << count;
    }
}

} // namespace
} // namespace zek::test::dynamic_color_test
