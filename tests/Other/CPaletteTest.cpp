/*
 * Checks loading, looking up and storing a palette of named colours and gradients. A lookup tries
 * the name as a colour entry first; if that fails and the name has a number of steps, the position
 * is turned into a step and the entry "name|step" is looked up. When nothing matches, the miss is
 * logged and the default colour is returned, which is set up during loading from the entry
 * "Default". Palettes are loaded both lent, with colours borrowing their tables, and copied, with
 * colours owning them.
 */
#include "CPalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CResourceReader.h"
#include "Core/LogCapture.h"
#include "Other/GfxTestSupport.h"
#include "ZekTestErrors.h"

namespace zek::palette_test {
namespace {

using test::Bytes;
using test::errorMessage;

// A palette file: colour entries (name, linear colour of that grey), then steps.
Bytes paletteBytes(std::vector<std::pair<std::string, int>> const& colours,
                   std::vector<std::pair<std::string, unsigned>> const& steps, unsigned version = 1) {
    // Layout: version, number of colours, then for each a name, an 8-byte opacity and three tables
    // of 256 bytes, 776 bytes after the name; then the number of gradients, each a name and its
    // steps. The ramp grey * i / 255 reaches the grey itself at index 255.
    Bytes b;
    test::putU32(b, version);
    test::putU32(b, (unsigned)colours.size());
    for (auto const& [name, grey] : colours) {
        test::putString(b, name);
        test::put(b, 0.5);
        for (int channel = 0; channel < 3; ++channel)
            for (int i = 0; i < 256; ++i)
                b.push_back((unsigned char)(grey * i / 255));
    }
    test::putU32(b, (unsigned)steps.size());
    for (auto const& [name, n] : steps) {
        test::putString(b, name);
        test::putU32(b, n);
    }
    return b;
}

// Blue, Default, Heat|0 .. Heat|2, and Heat with 3 steps.
Bytes heatPalette() {
    return paletteBytes({{"Blue", 10}, {"Default", 20}, {"Heat|0", 30}, {"Heat|1", 40}, {"Heat|2", 50}},
                        {{"Heat", 3}});
}

// Index 255 holds the full colour, and all three channels are equal in these palettes, so red is
// enough to tell the entries apart.
int greyOf(CColor const* c) {
    int r, g, b;
    c->getRGB(r, g, b, 255);
    return r;
}

bool logged(test::CaptureConsole& console, std::string const& line) {
    for (auto const& l : console.texts())
        if (l == line) return true;
    return false;
}

TEST(CPaletteTest, HeatGradient) {
    const Bytes bytes = heatPalette();
    CPalette palette;
    EXPECT_EQ(0, std::memcmp(&CPalette::DataSetId, "plte", 4));
    ASSERT_EQ(0, test::loadFrom(palette, bytes, false));

    // The step is the position times one less than the number of steps, rounded with halves up.
    // With 3 steps, 0.24 gives 0.48 and step 0, 0.25 gives 0.5 and step 1, 0.75 gives 1.5 and step
    // 2. Position -0.5 gives -1, hence the name 'Heat|-1' in the log below.
    const struct {
        double position;
        int grey;
    } cases[] = {{0.0, 30}, {0.49, 40}, {0.75, 50}, {1.0, 50}, {0.25, 40}, {0.24, 30}};
    for (auto const& c : cases) {
        test::ScopedCaptureConsole capture;
        EXPECT_EQ(c.grey, greyOf(palette.findColor(CString("Heat"), c.position))) << c.position;
        EXPECT_TRUE(capture.console.texts().empty()) << c.position;
    }

    for (double outside : {-0.5, 1.5, std::nan(""), 1e300}) {
        test::ScopedCaptureConsole capture;
        EXPECT_EQ(palette.getDefaultColor(), palette.findColor(CString("Heat"), outside)) << outside;
        ASSERT_EQ(1u, capture.console.texts().size());
    }
    test::ScopedCaptureConsole capture;
    palette.findColor(CString("Heat"), -0.5);
    EXPECT_TRUE(logged(capture.console, "Color not found: 'Heat|-1'"));
}

TEST(CPaletteTest, ColourEntriesComeFirstAndAbsentNamesGiveTheDefault) {
    // "Blue" is also a gradient; the colour entry wins.
    const Bytes bytes = paletteBytes({{"Blue", 10}, {"Default", 20}}, {{"Blue", 4}});
    CPalette palette;
    ASSERT_EQ(0, test::loadFrom(palette, bytes, false));
    EXPECT_EQ(10, greyOf(palette.findColor(CString("Blue"), 0.9)));

    test::ScopedCaptureConsole capture;
    CColor const* absent = palette.findColor(CString(L"Gr\u00fcn"), 0.0);
    EXPECT_EQ(palette.getDefaultColor(), absent);
    EXPECT_EQ(20, greyOf(absent));
    EXPECT_EQ(0.5, absent->getOpacity());
    ASSERT_EQ(1u, capture.console.texts().size());
    // The comparison stops before the umlaut, so it does not depend on how the console encodes it.
    EXPECT_EQ(0u, capture.console.texts()[0].find("Color not found: 'Gr"));
}

TEST(CPaletteTest, DefaultColourBorrowsFromResourcesAndCopiesFromFiles) {
    const Bytes bytes = heatPalette();
    CPalette lent;
    ASSERT_EQ(0, test::loadFrom(lent, bytes, true));
    CColor const* entry = lent.findColor(CString("Default"), 0.0);
    EXPECT_NE(lent.getDefaultColor(), entry);
    ASSERT_NE(nullptr, entry->getBorrowedTable());
    // The default is a colour object of its own that shares the entry's table when the palette is
    // lent. In a copied palette each of the two owns a separate table.
    EXPECT_EQ(entry->getBorrowedTable(), lent.getDefaultColor()->getBorrowedTable());
    EXPECT_EQ(nullptr, lent.getDefaultColor()->getOwnTable());
    EXPECT_EQ(1, lent.getDefaultColor()->getChangeCounter());

    test::TempFolder folder;
    const CString file = test::writeFile(folder, "heat.plte", bytes);
    CPalette copied;
    ASSERT_EQ(0, copied.loadSet(file));
    CColor const* def = copied.getDefaultColor();
    ASSERT_NE(nullptr, def->getOwnTable());
    EXPECT_EQ(nullptr, def->getBorrowedTable());
    EXPECT_NE(copied.findColor(CString("Default"), 0.0)->getOwnTable(), def->getOwnTable());
    EXPECT_EQ(20, greyOf(def));
    EXPECT_EQ(0.5, def->getOpacity());
}

TEST(CPaletteTest, WithoutDefaultTheDefaultColourIsWhite) {
    const Bytes bytes = paletteBytes({{"Blue", 10}}, {});
    // Starts before the load, because the missing default is reported while loading, not at the
    // first lookup.
    test::ScopedCaptureConsole capture;
    CPalette palette;
    ASSERT_EQ(0, test::loadFrom(palette, bytes, false));
    EXPECT_TRUE(logged(capture.console, "Color not found: 'Default'"));
    CColor const* def = palette.getDefaultColor();
    EXPECT_EQ(1, def->getChangeCounter());
    EXPECT_EQ(nullptr, def->getTable());
    EXPECT_EQ(1.0, def->getOpacity());
    EXPECT_EQ(def, palette.findColor(CString("Red"), 0.0));
    EXPECT_EQ(255, greyOf(def));
}

TEST(CPaletteTest, OtherVersionsLoadAnEmptyPalette) {
    CPalette palette;
    ASSERT_EQ(0, test::loadFrom(palette, heatPalette(), false));
    // A version other than 1 is no error: the load returns 0 and empties both maps, although the
    // rest of the data is well formed.
    ASSERT_EQ(0, test::loadFrom(palette, paletteBytes({{"Blue", 10}}, {{"Blue", 2}}, 2), false));
    EXPECT_TRUE(palette.getColors().isEmpty());
    EXPECT_TRUE(palette.getGradientSteps().isEmpty());
    // The default colour keeps what the earlier load gave it.
    EXPECT_EQ(20, greyOf(palette.getDefaultColor()));
}

TEST(CPaletteTest, RepeatedNamesReuseTheirEntry) {
    const Bytes bytes = paletteBytes({{"Blue", 10}, {"Blue", 60}}, {{"Heat", 3}, {"Heat", 5}});
    CPalette palette;
    test::ScopedCaptureConsole capture;
    ASSERT_EQ(0, test::loadFrom(palette, bytes, true));
    EXPECT_EQ(1, palette.getColors().getCount());
    // The later entry overwrites the earlier one, for colours and for steps alike.
    EXPECT_EQ(60, greyOf(palette.findColor(CString("Blue"), 0.0)));
    EXPECT_EQ(5, palette.getGradientSteps().findNode(CString("Heat"))->value);
}

TEST(CPaletteTest, StoresInNameOrder) {
    CPalette built;
    built.addColor(CString("Zeta")).assignLinear(255, 0, 0);
    built.addColor(CString("Alpha")).assignLinear(0, 255, 0);
    built.addColor(CString("Empty")); // never built: written as a zero table
    built.setGradientSteps(CString("Zeta"), 2);
    built.setGradientSteps(CString("Alpha"), 7);
    const Bytes stored = test::storedBytes(built);

    Bytes expected;
    test::putU32(expected, 1);
    test::putU32(expected, 3);
    for (char const* name : {"Alpha", "Empty", "Zeta"}) {
        test::putString(expected, name);
        test::put(expected, 1.0);
        // The expected tables come from the palette itself, so this checks layout and order, not
        // the numbers assignLinear makes.
        unsigned char const* table = built.getColors().findNode(CString(name))->value.getTable();
        if (table)
            expected.insert(expected.end(), table, table + CColor::TableBytes);
        else
            expected.insert(expected.end(), CColor::TableBytes, 0);
    }
    test::putU32(expected, 2);
    test::putString(expected, "Alpha");
    test::putU32(expected, 7);
    test::putString(expected, "Zeta");
    test::putU32(expected, 2);
    EXPECT_EQ(expected, stored);

    // Read back, lent and copied, it stores the same bytes.
    for (bool lent : {true, false}) {
        CPalette back;
        test::ScopedCaptureConsole capture; // no "Default"
        ASSERT_EQ(0, test::loadFrom(back, stored, lent));
        EXPECT_EQ(stored, test::storedBytes(back)) << lent;
    }
}

TEST(CPaletteTest, ReadErrorsEndTheLoad) {
    Bytes cut = heatPalette();
    cut.resize(cut.size() - 2); // in the last step entry
    CPalette palette;
    EXPECT_NE("", errorMessage(test::loadFrom(palette, cut, true)));
    // The cut hits the last number of steps, after all five colours. They stay, and the default
    // colour is set although the load fails.
    EXPECT_EQ(5, palette.getColors().getCount());
    EXPECT_EQ(20, greyOf(palette.getDefaultColor()));

    // A name longer than a string field may be.
    Bytes longName;
    test::putU32(longName, 1);
    test::putU32(longName, 1);
    test::putU32(longName, 61441);
    // Enough bytes follow for the name, the 776 bytes of its entry and a step count, so the length
    // itself must cause the failure, not the end of the data.
    longName.insert(longName.end(), 61441 + 776 + 4, 'a');
    EXPECT_EQ("String length 61441 too long in readString().",
              errorMessage(test::loadFrom(palette, longName, false)));
}

TEST(CPaletteTest, DamagedPalettesLoadOrFailAndNeverReadOutOfBounds) {
    // Two small entries and two gradients. Counts and lengths: the colour count, the
    // first name's length, the step count, the first step name's length and each
    // number of steps.
    const Bytes image = paletteBytes({{"D", 20}, {"H|0", 30}}, {{"H", 2}, {"G", 0}});
    const size_t steps = 8 + (4 + 1 + 776) + (4 + 3 + 776);
    // Version and colour count take 8 bytes; an entry takes 4 for the name's length, the name and
    // 776. From the step count on, the number for "H" lies at 4 + 4 + 1 = 9 and the one for "G" at
    // 9 + 4 + 4 + 1 = 18.
    const std::vector<size_t> counts = {4, 8, steps, steps + 4, steps + 9, steps + 18};
    // The colour tables.
    const test::ByteRanges tables = {{8 + 4 + 1 + 8, 8 + 4 + 1 + 776}, {steps - 768, steps}};

    test::ScopedCaptureConsole capture;
    int loaded = 0;
    test::forEachDamagedCopy(image, counts, tables, [&](Bytes const& damaged) {
        for (bool lent : {true, false}) {
            CPalette palette;
            // Failing is allowed. Either way the palette must stay usable, so the lookups and the
            // storing below run after a failed load too.
            if (errorMessage(test::loadFrom(palette, damaged, lent)).empty()) ++loaded;
            long sum = 0;
            for (auto const& entry : palette.getColors())
                for (int i = 0; i < 256; ++i) {
                    int r, g, b;
                    entry.value.getRGB(r, g, b, i);
                    sum += r + g + b;
                }
            for (auto const& entry : palette.getGradientSteps())
                for (double position : {0.0, 0.5, 1.0})
                    sum += greyOf(palette.findColor(entry.key, position));
            sum += greyOf(palette.findColor(CString("H"), 0.7));
            test::storedBytes(palette);
            EXPECT_GE(sum, 0);
        }
    });
    // At least one damaged copy has to load, or the lookups would have run on nothing but failed
    // loads.
    EXPECT_GT(loaded, 0);
}

} // namespace
} // namespace zek::palette_test
