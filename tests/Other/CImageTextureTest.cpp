/*
 * Checks the way from single layer pictures to shared texture pages, and how pages are stored and
 * read. The area fitter places plain rectangles on pages. The texture array collects registered
 * raw records, groups them by scale and channel count, has each group fitted with borders added,
 * copies the pixels and writes page and position back into each record. Records are registered by
 * pointer, so they must stay where they are until the packing is done. Pages can also come from a
 * stream; those from an embedded resource keep their pixels packed until first asked for.
 */
#include "CImageTexture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "CAreaFitter.h"
#include "CImage.h"
#include "CMemoryReader.h"
#include "CWriteSeqBuffer.h"
#include "Core/LogCapture.h"
#include "Other/ImageSetTestSupport.h"
#include "ZekTestErrors.h"

namespace zek::image_texture_test {
namespace {

using test::Bytes;
using test::errorMessage;

struct Placed {
    int page, x, y;
    bool operator==(Placed const&) const = default;
};

struct Extent {
    int width, height;
    bool operator==(Extent const&) const = default;
};

// A layer record in raw form whose pixel bytes count up from seed.
CImageLayerData rawRecord(int width, int height, int channels, double scale = 1.5, int seed = 0) {
    // The first and the fourth byte of each source pixel get the same number, so one-channel and
    // two-channel records both count up in a way that is easy to compare. The numbers wrap after
    // 255, which larger records reach.
    CImageLayerData data;
    data.scale = scale;
    data.width = width;
    data.height = height;
    data.channels = channels;
    Bytes source;
    for (int i = 0; i < width * height; ++i)
        source.insert(source.end(), {(unsigned char)(seed + i), 0, 0, (unsigned char)(seed + i)});
    // Scale, size and channel count have to be set by now: the call itself passes no more than the
    // source and its bit depth.
    data.setTextureData(source.data(), 32);
    return data;
}

TEST(CAreaFitterTest, PackingExamples) {
    // Areas are placed by size, but the results stay in input order. In the first case the heights
    // add up, 35 + 36 + 33 = 104, under the widest area, 37. Two areas of 600 would need 1200,
    // more than 1024, so they get a page each. In the last case 30 x 30 on its own page makes 900
    // + 55000 = 55900 pixels in total, while below the wide area the page would grow to 1100 x 80
    // = 88000.
    const struct {
        char const* what;
        std::vector<Extent> areas;
        std::vector<Placed> places;
        std::vector<Extent> pages;
    } cases[] = {
        {"three stacked in one narrow page", {{37, 35}, {36, 36}, {35, 33}},
         {{0, 0, 0}, {0, 0, 35}, {0, 0, 71}}, {{37, 104}}},
        {"the widest first whatever the order", {{35, 33}, {37, 35}, {36, 36}},
         {{0, 0, 71}, {0, 0, 0}, {0, 0, 35}}, {{37, 104}}},
        {"one area", {{365, 365}}, {{0, 0, 0}}, {{365, 365}}},
        {"no page grows beyond 1024", {{600, 600}, {600, 600}}, {{0, 0, 0}, {1, 0, 0}}, {{600, 600}, {600, 600}}},
        {"too wide for a 1024 page: page 0 stays empty", {{1100, 50}, {1100, 40}},
         {{1, 0, 0}, {1, 0, 50}}, {{0, 0}, {1100, 90}}},
        {"the smaller total of two pages", {{1100, 50}, {30, 30}}, {{1, 0, 0}, {0, 0, 0}}, {{30, 30}, {1100, 50}}},
    };
    for (auto const& c : cases) {
        CArray<CAreaFitter::CFitArea> areas;
        for (Extent const& e : c.areas) {
            CAreaFitter::CFitArea& area = areas.add();
            // Puts every field at its default before the extents go in, so that no area starts
            // with a leftover page or position.
            area = CAreaFitter::CFitArea();
            area.width = e.width;
            area.height = e.height;
        }
        CArray<CAreaFitter::COutImage> pages;
        ASSERT_TRUE(CAreaFitter::fitAreas(areas, pages)) << c.what;
        std::vector<Placed> places;
        for (auto const& area : areas)
            places.push_back({area.page, area.x, area.y});
        std::vector<Extent> extents;
        for (auto const& page : pages)
            extents.push_back({page.width, page.height});
        EXPECT_EQ(c.places, places) << c.what;
        EXPECT_EQ(c.pages, extents) << c.what;
    }
}

TEST(CAreaFitterTest, ManyAreasFitWithinTheBudget) {
    // 189 glyph-like areas, as a font has: every one placed, none overlapping.
    CArray<CAreaFitter::CFitArea> areas;
    for (int i = 0; i < 189; ++i) {
        CAreaFitter::CFitArea& area = areas.add();
        area = CAreaFitter::CFitArea();
        // Widths run from 8 to 20 and heights, in the next line, from 20 to 28, in a mixed but
        // repeatable order.
        area.width = 8 + (i * 7) % 13;
        area.height = 20 + (i * 5) % 9;
    }
    CArray<CAreaFitter::COutImage> pages;
    ASSERT_TRUE(CAreaFitter::fitAreas(areas, pages));
    ASSERT_EQ(1, pages.getCount());
    std::vector<std::vector<bool>> used(pages[0].height, std::vector<bool>(pages[0].width));
    for (auto const& area : areas) {
        // The bounds come first and end the test on failure, because the loops below index the
        // grid with these positions.
        ASSERT_LE(area.x + area.width, pages[0].width);
        ASSERT_LE(area.y + area.height, pages[0].height);
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x) {
                ASSERT_FALSE(used[y][x]);
                used[y][x] = true;
            }
    }
}

TEST(CImageTextureTest, PutImageLayerRepeatsTheEdges) {
    // A 2 x 2 layer of one channel (1 2 / 3 4) with borders 1, 2, 1, 1.
    CImageLayerData layer = rawRecord(2, 2, 1, 1.5, 1);
    // The channel count is left as a new page has it. It has to be 1 here, since a layer with
    // another count is refused.
    CImageTexture page;
    page.width = 6;
    page.height = 5;
    page.pixels.allocinit(30);
    std::memset(page.pixels.data, 0, 30);
    // The position is the corner of the border, not of the picture. With x = 1 and a left border
    // of 1 the first pixel lands in column 2, and with y = 0 and a top border of 1 in row 1. The
    // right border of 2 repeats the last column twice.
    ASSERT_EQ("", errorMessage(page.putImageLayer(&layer, 1, 0, 1, 2, 1, 1)));
    const Bytes expected = {
        0, 1, 1, 2, 2, 2, //
        0, 1, 1, 2, 2, 2, //
        0, 3, 3, 4, 4, 4, //
        0, 3, 3, 4, 4, 4, //
        0, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(expected, Bytes(page.pixels.data, page.pixels.data + 30));
}

TEST(CImageTextureTest, PutImageLayerPacksOnlyRawPixelsInside) {
    CImageTexture page;
    page.width = page.height = 10;
    page.channels = 2;
    page.pixels.allocinit(200);
    std::memset(page.pixels.data, 0, 200);

    CImageLayerData runLength = rawRecord(2, 2, 2);
    runLength.encodeRunLength(Bytes(16, 255).data(), 32);
    CImageLayerData external; // no own pixels
    const Bytes block = test::runLength({{{2, 2, {1, 2}}}, {}});
    external.width = external.height = external.channels = 2;
    external.externalPixels = block.data();
    external.externalSize = (int)block.size();
    const CImageLayerData oneChannel = rawRecord(2, 2, 1);
    const CImageLayerData good = rawRecord(2, 2, 2);

    // Borders of 2 and 3 around 2 pixels need 7 in each direction, so on a page of 10 the position
    // may be 3 at most. At 6 the border would end at 13.
    const struct {
        char const* what;
        CImageLayerData const* layer;
        int x, y;
    } cases[] = {
        {"run-length bytes", &runLength, 0, 0},
        {"external run-length bytes", &external, 0, 0},
        {"another channel count", &oneChannel, 0, 0},
        {"right border outside", &good, 6, 0},
        {"bottom border outside", &good, 0, 6},
        {"negative position", &good, -1, 0},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(0u, errorMessage(page.putImageLayer(c.layer, c.x, c.y, 2, 3, 2, 3)).find("Layer of 2 x 2 pixels"))
            << c.what;
    }
    // A refused layer must leave the page untouched, so the checks have to come before the first
    // byte is copied.
    EXPECT_EQ(Bytes(200, 0), Bytes(page.pixels.data, page.pixels.data + 200));
    EXPECT_EQ("", errorMessage(page.putImageLayer(&good, 3, 3, 2, 3, 2, 3)));
}

TEST(CImageTextureTest, CreateTexturesPlacesTheLayers) {
    CImageTextureArray array;
    // Borders of 2 and 3 add 5 to each side length: 37 x 35, 36 x 36 and 35 x 33, the areas of the
    // first packing example. The areas start at rows 0, 35 and 71, and the pictures 2 pixels
    // further in, at 2, 37 and 73.
    CImageLayerData layers[] = {rawRecord(32, 30, 2, 1.5, 10), rawRecord(31, 31, 2, 1.5, 20),
                                rawRecord(30, 28, 2, 1.5, 30)};
    for (CImageLayerData& layer : layers)
        array.registerLayerData(&layer);
    array.registerLayerData(&layers[0]); // counted once
    ASSERT_EQ(3, array.layerData.getCount());
    ASSERT_EQ("", errorMessage(array.createTextures()));
    EXPECT_EQ(0, array.pendingCount);
    ASSERT_EQ(1, array.getTextureCount());
    CImageTexture const* page = array.getTexture(0);
    EXPECT_EQ(1.5, page->scale);
    EXPECT_EQ(37, page->width);
    EXPECT_EQ(104, page->height);
    EXPECT_EQ(2, page->channels);
    const std::vector<Placed> expected = {{0, 2, 2}, {0, 2, 37}, {0, 2, 73}};
    for (int i = 0; i < 3; ++i) {
        CImageLayerData const& layer = layers[i];
        EXPECT_EQ(expected[i], (Placed{layer.textureIndex, layer.textureX, layer.textureY})) << i;
        EXPECT_TRUE(page->contains(layer)) << i;
        // The layer's raw pixels, row by row, at its place.
        for (int y = 0; y < layer.height; ++y)
            ASSERT_EQ(0, std::memcmp(layer.pixels.data + y * layer.width * 2,
                                     page->getPixels().data + ((layer.textureY + y) * 37 + layer.textureX) * 2,
                                     (size_t)layer.width * 2))
                << i << " row " << y;
    }
    // Nothing new registered: a second call keeps the pages.
    ASSERT_EQ(0, array.createTextures());
    // The same page object, not an equal new one: pointers handed out earlier stay good as long as
    // nothing new is registered.
    EXPECT_EQ(page, array.getTexture(0));
    EXPECT_EQ(nullptr, array.getTexture(-1));
    EXPECT_EQ(nullptr, array.getTexture(1));
}

TEST(CImageTextureTest, EdgePixelsTakeOneBorderPixelLess) {
    CImageTextureArray array;
    CImageLayerData layer = rawRecord(12, 10, 1);
    // Edge columns and rows are part of the raw size but take the place of one border pixel each.
    // Across, 1 + 12 + 2 = 15. Down, where just the top has an edge row, 1 + 10 + 3 = 14. The
    // recorded position is that of the first logical pixel, so it stays at (2, 2).
    layer.edgeFlags = CImageLayerData::EdgeLeft | CImageLayerData::EdgeRight | CImageLayerData::EdgeTop;
    array.registerLayerData(&layer);
    ASSERT_EQ(0, array.createTextures());
    // 10 logical columns between borders of 2 and 3, 9 logical rows likewise.
    CImageTexture const* page = array.getTexture(0);
    EXPECT_EQ(15, page->width);
    EXPECT_EQ(14, page->height);
    EXPECT_EQ(2, layer.textureX);
    EXPECT_EQ(2, layer.textureY);
    // The first raw pixel is an edge pixel at (1, 1); the first logical one at (2, 2).
    EXPECT_EQ(layer.pixels.data[0], page->getPixels().data[15 + 1]);
    EXPECT_EQ(layer.pixels.data[12 + 1], page->getPixels().data[2 * 15 + 2]);
    EXPECT_EQ(layer.pixels.data[0], page->getPixels().data[0]);
}

TEST(CImageTextureTest, GroupsGetPagesByScaleThenChannels) {
    CImageTextureArray array;
    CImageLayerData layers[] = {rawRecord(4, 4, 2, 1.5), rawRecord(5, 5, 1, 1.5), rawRecord(6, 6, 4, 1.0),
                                rawRecord(7, 7, 1, 1.5)};
    // Registered out of order. Pages are sorted by rising scale, then by rising channel count, and
    // the second and fourth record share one page because both values agree.
    for (CImageLayerData& layer : layers)
        array.registerLayerData(&layer);
    ASSERT_EQ(0, array.createTextures());
    ASSERT_EQ(3, array.getTextureCount());
    const struct {
        double scale;
        int channels;
    } pages[] = {{1.0, 4}, {1.5, 1}, {1.5, 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].scale, array.getTexture(i)->scale) << i;
        EXPECT_EQ(pages[i].channels, array.getTexture(i)->channels) << i;
    }
    const int indexes[] = {2, 1, 0, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(indexes[i], layers[i].textureIndex) << i;
}

TEST(CImageTextureTest, RecordsThatAreNotRawFailThePacking) {
    CImageTextureArray array;
    CImageLayerData good = rawRecord(4, 4, 2);
    // Has a borrowed run-length block and no pixels of its own, so there is nothing raw to copy.
    CImageLayerData external;
    const Bytes block = test::runLength({});
    external.externalPixels = block.data();
    external.externalSize = (int)block.size();
    array.registerLayerData(&good);
    ASSERT_EQ(0, array.createTextures());
    CImageTexture const* kept = array.getTexture(0);

    array.registerLayerData(&external);
    EXPECT_EQ(0u, errorMessage(array.createTextures()).find("Layer of 0 x 0 pixels"));
    // A failed packing keeps the earlier page and leaves the new record pending, so the next call
    // tries again and fails until that record is unregistered.
    EXPECT_EQ(kept, array.getTexture(0));
    EXPECT_EQ(1, array.pendingCount);

    array.unregisterLayerData(&external);
    EXPECT_EQ(0, array.createTextures());
    EXPECT_EQ(0, array.pendingCount);
    EXPECT_EQ(1, array.getTextureCount());
}

TEST(CImageTextureTest, NoLayoutIsLoggedAndFails) {
    // More areas than steps: the first layout is never complete.
    CImageTextureArray array;
    std::vector<CImageLayerData> layers;
    // The array keeps pointers to the elements. Without the reserve, growing the vector would move
    // them and leave the registered pointers dangling.
    layers.reserve(CAreaFitter::StepBudget + 1);
    for (int i = 0; i <= CAreaFitter::StepBudget; ++i) {
        layers.push_back(rawRecord(1, 1, 1));
        array.registerLayerData(&layers.back());
    }
    test::ScopedCaptureConsole capture;
    EXPECT_EQ("No layout of 15001 layers found.", errorMessage(array.createTextures()));
    EXPECT_EQ((std::vector<std::string>{"CAreaFitter :: fitAreas error!"}), capture.console.texts());
    EXPECT_EQ(0, array.getTextureCount());
    // The failure loses no registration: all 15001 records, one more than the step budget, are
    // still waiting.
    EXPECT_EQ(15001, array.pendingCount);
}

Bytes pageBytes(test::PageSpec const& spec) {
    Bytes b;
    test::putPage(b, spec);
    return b;
}

TEST(CImageTextureTest, PageStreamRoundTrip) {
    const Bytes bytes = pageBytes(test::countingPage(5, 3, 2, 40));
    CMemoryReader reader(bytes.data(), (int)bytes.size());
    CImageTexture page;
    ASSERT_EQ("", errorMessage(page.readFromStream(&reader)));
    EXPECT_EQ(1.5, page.scale);
    EXPECT_EQ(5, page.width);
    EXPECT_EQ(3, page.height);
    EXPECT_EQ(2, page.channels);
    ASSERT_EQ(30, page.getPixels().capacity);
    // The bytes count up from 40, so the sixth is 45.
    EXPECT_EQ(45, page.getPixels().data[5]);

    CWriteSeqBuffer out(256);
    ASSERT_EQ(0, page.writeToStream(&out));
    CInputStream::ByteBuffer written;
    out.moveToBuffer(written);
    EXPECT_EQ(bytes, Bytes(written.data, written.data + written.capacity));
}

// From an embedded resource the pixels stay packed until asked for; render threads
// asking at once all get the one unpacked copy.
TEST(CImageTextureTest, PageFromAResourceUnpacksOnFirstUse) {
    const Bytes bytes = pageBytes(test::countingPage(40, 30, 2, 7));
    CMemoryReader plain(bytes.data(), (int)bytes.size());
    CImageTexture expected;
    ASSERT_EQ("", errorMessage(expected.readFromStream(&plain)));
    EXPECT_TRUE(expected.isUnpacked());

    CMemoryReaderStatic fixed(bytes.data(), (int)bytes.size());
    CImageTexture page;
    ASSERT_EQ("", errorMessage(page.readFromStream(&fixed)));
    EXPECT_FALSE(page.isUnpacked());
    // The sizes are known right after reading, while the pixel buffer is still empty.
    EXPECT_EQ(0, page.pixels.capacity);
    EXPECT_EQ(40, page.width);

    std::vector<unsigned char const*> seen(4);
    std::vector<std::thread> readers;
    // Each thread writes to its own element of seen, so the vector needs no lock. The elements are
    // read after the joins, when all writes are done.
    for (size_t i = 0; i < seen.size(); ++i)
        readers.emplace_back([&, i] { seen[i] = page.getPixels().data; });
    for (std::thread& t : readers)
        t.join();
    EXPECT_TRUE(page.isUnpacked());
    for (unsigned char const* data : seen)
        EXPECT_EQ(page.getPixels().data, data);
    ASSERT_EQ(2400, page.getPixels().capacity);
    EXPECT_EQ(Bytes(expected.pixels.data, expected.pixels.data + 2400),
              Bytes(page.getPixels().data, page.getPixels().data + 2400));

    // Read again it waits packed, and is stored as read.
    CMemoryReaderStatic again(bytes.data(), (int)bytes.size());
    ASSERT_EQ("", errorMessage(page.readFromStream(&again)));
    EXPECT_FALSE(page.isUnpacked());
    CWriteSeqBuffer out(256);
    ASSERT_EQ(0, page.writeToStream(&out));
    CInputStream::ByteBuffer written;
    out.moveToBuffer(written);
    EXPECT_EQ(bytes, Bytes(written.data, written.data + written.capacity));
}

TEST(CImageTextureTest, PagesWhoseSizesDoNotMatchTheirPixelsAreRefused) {
    // A 4 x 4 page with 2 channels needs exactly 32 bytes, so 31 and 33 both fail. The other three
    // cases have a matching product, such as -4 * -4 * 2 = 32 or 2 * 2 * 5 = 20, so comparing the
    // product with the byte count is not enough: sign and channel count need checks of their own.
    const struct {
        char const* what;
        int width, height, channels, bytes;
    } cases[] = {
        {"too few bytes", 4, 4, 2, 31},
        {"too many bytes", 4, 4, 2, 33},
        {"negative width", -4, -4, 2, 32},
        {"no channels", 4, 4, 0, 0},
        {"five channels", 2, 2, 5, 20},
    };
    for (auto const& c : cases) {
        test::PageSpec spec = test::countingPage(1, 1, 1);
        spec.width = c.width;
        spec.height = c.height;
        spec.channels = c.channels;
        spec.pixels.assign((size_t)c.bytes, 3);
        const Bytes bytes = pageBytes(spec);
        CMemoryReader reader(bytes.data(), (int)bytes.size());
        CImageTexture page;
        EXPECT_EQ(0u, errorMessage(page.readFromStream(&reader)).find("Invalid texture page (")) << c.what;
    }
}

TEST(CImageTextureTest, PageArrayKeepsThePagesReadBeforeAFailure) {
    Bytes bytes;
    test::putI16(bytes, 3);
    test::putPage(bytes, test::countingPage(2, 2, 1));
    test::putPage(bytes, test::countingPage(3, 3, 1));
    // Three pages are announced, two follow, and the second lacks its last 3 bytes. One complete
    // page is left.
    bytes.resize(bytes.size() - 3);
    CImageTextureArray array;
    CImageLayerData waiting = rawRecord(1, 1, 1);
    array.registerLayerData(&waiting);
    CMemoryReader reader(bytes.data(), (int)bytes.size());
    EXPECT_NE("", errorMessage(array.readFromStream(&reader)));
    EXPECT_EQ(1, array.getTextureCount());
    // Reading replaces the whole content, so records registered before it are forgotten, even when
    // the read fails.
    EXPECT_EQ(0, array.pendingCount);
    EXPECT_TRUE(array.layerData.isEmpty());

    // A count of zero or less is a valid empty array: it succeeds and also removes the page left
    // from the read above.
    for (int count : {0, -1}) {
        Bytes none;
        test::putI16(none, count);
        CMemoryReader empty(none.data(), (int)none.size());
        EXPECT_EQ(0, array.readFromStream(&empty));
        EXPECT_EQ(0, array.getTextureCount());
    }
}

} // namespace
} // namespace zek::image_texture_test
