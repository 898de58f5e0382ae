/*
 * Checks CImageSet as a whole: named index ranges, texture pages and images with their layers,
 * loaded from hand-built bytes or built, stored and loaded again. Hand-built sets start from one
 * fixture that the tests change in a single place, so a different result comes from that change.
 * For compiled sets, picture makes the source pixels and expectLoadedAsBuilt compares each layer
 * with what was stored. Loads run through ImageSetTest::load, which either expects success or
 * hands the error text back. Sets loaded with lent true borrow from the byte vector, which must
 * then outlive them.
 */
#include "CImageSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/LogCapture.h"
#include "Other/ImageSetTestSupport.h"
#include "ZekTestErrors.h"

namespace zek::image_set_test {
namespace {

using test::Bytes;
using test::errorMessage;
using test::LayerRecord;
using test::SetSpec;

// A 32-bit picture whose pixels vary in grey, colour and coverage.
Bytes picture(int width, int height, int seed) {
    Bytes b;
    // Empty, partial and full coverage all occur, in a cycle of eight pixels. With seed 11, pixel
    // 0 takes entry 11 % 8 = 3, which is 200. The casts let the other bytes wrap at 256.
    const unsigned char coverages[] = {0, 3, 80, 200, 255, 255, 255, 140};
    for (int i = 0; i < width * height; ++i)
        b.insert(b.end(), {(unsigned char)(seed + 3 * i), (unsigned char)(seed + i), (unsigned char)(7 * i),
                           coverages[(seed + i) % 8]});
    return b;
}

// The logical pixels of a record in a page, row by row.
Bytes pagePixels(CImageSet const& set, CImageLayerData const& data) {
    CImageTexture const* page = set.getTexture(data.textureIndex);
    // The bounds check has to come before the row pointers are formed. An empty result stands for
    // no page of that index or a record that doesn't fit it.
    if (!page || !page->contains(data)) return {};
    Bytes b;
    for (int y = 0; y < data.height; ++y) {
        unsigned char const* row =
            page->getPixels().data + ((long)(data.textureY + y) * page->width + data.textureX) * page->channels;
        b.insert(b.end(), row, row + (long)data.width * data.channels);
    }
    return b;
}

// The logical pixels of a raw record: without the edge pixels it carries.
Bytes logicalPixels(CImageLayerData const& data) {
    const int left = data.edgeFlags & CImageLayerData::EdgeLeft ? 1 : 0;
    const int right = data.edgeFlags & CImageLayerData::EdgeRight ? 1 : 0;
    const int top = data.edgeFlags & CImageLayerData::EdgeTop ? 1 : 0;
    const int bottom = data.edgeFlags & CImageLayerData::EdgeBottom ? 1 : 0;
    Bytes b;
    for (int y = top; y < data.height - bottom; ++y) {
        // Works on raw pixels, not on a run-length block, since it steps by width and channels. A
        // 6 x 5 record with left and top edges gives the 5 x 4 pixels that start at (1, 1).
        unsigned char const* row = data.pixels.data + ((long)y * data.width + left) * data.channels;
        b.insert(b.end(), row, row + (long)(data.width - left - right) * data.channels);
    }
    return b;
}

// What a reader of the stored set sees of a compiled layer: its lowest-scale record.
void expectLoadedAsBuilt(CImageSet const& built, CImageLayer const& builtLayer, CImageSet const& loaded,
                         CImageLayer const& loadedLayer) {
    // Without a record, begin() below would have nothing to give. This leaves the helper only; the
    // calling test goes on.
    ASSERT_FALSE(builtLayer.variants.isEmpty());
    CImageLayerData const& b = builtLayer.variants.begin()->value;
    CImageLayerData const& l = loadedLayer.data;
    // Edge pixels count for layers in a page. Elsewhere the flags are ignored and the sizes must
    // match as they are.
    const int flags = b.textureIndex >= 0 ? b.edgeFlags : 0;
    // Bits 0 and 1 are left and right, bits 2 and 3 top and bottom. Left and top together give one
    // edge in each direction.
    const int edgesX = (flags & 1) + (flags >> 1 & 1), edgesY = (flags >> 2 & 1) + (flags >> 3 & 1);
    EXPECT_EQ(builtLayer.colorSlot, loadedLayer.colorSlot);
    EXPECT_EQ(b.scale, l.scale);
    EXPECT_EQ(0, l.edgeFlags);
    EXPECT_EQ(b.width - edgesX, l.width);
    EXPECT_EQ(b.height - edgesY, l.height);
    // A left or top edge moves the offset as well as shrinking the size. Right and bottom edges
    // change the size alone.
    EXPECT_EQ(b.offsetX + (flags & 1), l.offsetX);
    EXPECT_EQ(b.offsetY + (flags >> 2 & 1), l.offsetY);
    EXPECT_EQ(b.extraWidth + edgesX, l.extraWidth);
    EXPECT_EQ(b.extraHeight + edgesY, l.extraHeight);
    EXPECT_EQ(b.colorPosition, l.colorPosition);
    EXPECT_EQ(b.advance, l.advance);
    EXPECT_EQ(b.channels, l.channels);
    EXPECT_EQ(b.textureIndex, l.textureIndex);
    if (b.textureIndex < 0) {
        // Outside a page the built layer holds its run-length block in pixels, and the block must
        // come back byte for byte. Such a layer has no page position, hence the return.
        EXPECT_EQ(Bytes(b.pixels.data, b.pixels.data + b.pixels.capacity),
                  Bytes(l.getRunLengthData(), l.getRunLengthData() + l.getRunLengthSize()));
        return;
    }
    EXPECT_EQ(b.textureX, l.textureX);
    EXPECT_EQ(b.textureY, l.textureY);
    // The first check compares the page with the source pixels, the second with the page of the
    // built set. Both read pages through l, as its size is already without the edges.
    EXPECT_EQ(logicalPixels(b), pagePixels(loaded, l));
    EXPECT_EQ(pagePixels(built, l), pagePixels(loaded, l));
}

class ImageSetTest : public ::testing::Test {
protected:
    // Without an error string a failed load fails the test; with one, the caller judges the
    // message. Passing a temporary as bytes works with lent false only, because a lent set keeps
    // pointers into it.
    static CImageSet* load(CImageSet& set, Bytes const& bytes, bool lent, std::string* error = nullptr) {
        const std::string message = errorMessage(test::loadFrom(set, bytes, lent));
        if (error)
            *error = message;
        else
            EXPECT_EQ("", message);
        return &set;
    }
};

TEST_F(ImageSetTest, HandBuiltSetLoads) {
    const Bytes bytes = test::setBytes(test::imageSetFixture());
    for (bool lent : {true, false}) {
        SCOPED_TRACE(lent ? "lent" : "copied");
        CImageSet set;
        load(set, bytes, lent);
        EXPECT_EQ(0x73676D69, set.getDataSetId());
        EXPECT_EQ(0, std::memcmp(&CImageSet::DataSetId, "imgs", 4));

        ASSERT_EQ(2, set.getRanges().getCount());
        EXPECT_EQ(2, set.getRanges().findNode(CString(""))->value.last);
        EXPECT_EQ(11, set.getRanges().findNode(CString("Pushed"))->value.last);

        ASSERT_NE(nullptr, set.getTextureArray());
        ASSERT_EQ(1, set.getTextureArray()->getTextureCount());
        CImageTexture const* page = set.getTexture(0);
        EXPECT_EQ(8, page->width);
        EXPECT_EQ(6, page->height);
        EXPECT_EQ(2, page->channels);
        // 8 x 6 pixels of 2 channels are 96 bytes.
        EXPECT_EQ(96, page->getPixels().capacity);
        EXPECT_EQ(nullptr, set.getTexture(-1));
        EXPECT_EQ(nullptr, set.getTexture(1));

        ASSERT_EQ(12, set.getImageSlotCount());
        // The slots run up to the highest index, 11, so there are twelve for three images. Gaps
        // give null, and so do 12 and -1 outside the slots.
        for (int i : {0, 3, 4, 5, 6, 7, 8, 9, 10, 12, -1})
            EXPECT_EQ(nullptr, set.getImage(i)) << i;

        CImage const* one = set.getImage(1);
        ASSERT_EQ(1, one->getLayerCount());
        CImageLayerData const& inPage = one->getLayer(0)->data;
        EXPECT_EQ(0, inPage.textureIndex);
        EXPECT_EQ(200, inPage.colorPosition);
        EXPECT_EQ(4, inPage.getDrawWidth(1.5));
        EXPECT_EQ(page, one->getLayer(0)->getTexture());
        // Page pixels count up from 1: (2, 2) is pixel 18, bytes 36 and 37, + 1.
        EXPECT_EQ((Bytes{37, 38, 39, 40, 41, 42, 53, 54, 55, 56, 57, 58}), pagePixels(set, inPage));

        CImage const* two = set.getImage(2);
        ASSERT_EQ(2, two->getLayerCount());
        CImageLayer const* coverage = two->getLayer(0);
        EXPECT_EQ(1, coverage->colorSlot);
        EXPECT_EQ(CString("[1]"), coverage->getColor());
        EXPECT_EQ(nullptr, coverage->getTexture());
        // A lent load leaves the block inside the caller's bytes and owns nothing. A copied load
        // owns the 14 bytes.
        EXPECT_EQ(lent, coverage->data.externalPixels != nullptr);
        EXPECT_EQ(lent ? 0 : 14, coverage->data.pixels.capacity);
        if (lent) {
            EXPECT_GT(coverage->data.externalPixels, bytes.data());
            EXPECT_LT(coverage->data.externalPixels, bytes.data() + bytes.size());
        }
        EXPECT_EQ((Bytes{255, 255, 0x80, 0}), test::decodeCoverage(coverage->data));
        // The last pixel of the page: (7, 5) is pixel 5 * 8 + 7 = 47, bytes 94 and 95, plus 1. One
        // step right or down would leave the page, which RefusesLayersOutsideTheirPage makes use
        // of.
        EXPECT_EQ((Bytes{95, 96}), pagePixels(set, two->getLayer(1)->data));

        CImage const* eleven = set.getImage(11);
        ASSERT_EQ(2, eleven->getLayerCount());
        CImageLayerData const& low = eleven->getLayer(0)->data;
        EXPECT_EQ(3, eleven->getLayer(0)->colorSlot);
        EXPECT_EQ(1.5, low.scale);
        EXPECT_EQ(1, low.width);
        EXPECT_EQ((Bytes{255}), test::decodeCoverage(low));
        EXPECT_EQ(0, eleven->getLayer(1)->data.textureX);
        EXPECT_EQ(2, eleven->getLayer(1)->data.width);
        EXPECT_GT(test::touchEveryPixel(set), 0);
    }
}

TEST_F(ImageSetTest, RangeLookups) {
    SetSpec spec = test::imageSetFixture();
    // The three bytes are the euro sign in UTF-8, so the lookup with the wide string below
    // succeeds only if names are decoded on loading.
    spec.ranges.push_back({"Rot\xE2\x82\xAC", 7, 7});
    CImageSet set;
    load(set, test::setBytes(spec), false);
    test::ScopedCaptureConsole capture;
    EXPECT_EQ(11, set.getRangeStartIndex(CString("Pushed")));
    EXPECT_EQ(1, set.getRangeStartIndex(CString("")));
    EXPECT_EQ(7, set.getRangeStartIndex(CString(L"Rot\u20ac")));
    EXPECT_TRUE(capture.console.texts().empty());
    // An unknown name gives 0 and one log line. The return value alone doesn't tell a missing
    // range from one that starts at 0.
    EXPECT_EQ(0, set.getRangeStartIndex(CString("Missing")));
    EXPECT_EQ(0, set.getRangeStartIndex(CString("pushed"))); // case-sensitive
    EXPECT_EQ(0, set.getRangeStartIndex(CString(L"Gr\u00fcn\u20ac")));
    // The log keeps the low byte of each character: 0x00FC becomes FC and 0x20AC becomes AC.
    EXPECT_EQ((std::vector<std::string>{"Range not found <Missing>", "Range not found <pushed>",
                                        "Range not found <Gr\xFCn\xAC>"}),
              capture.console.texts());

    // Without an empty-named range the empty name gives 0 and logs nothing.
    spec.ranges.erase(spec.ranges.begin());
    load(set, test::setBytes(spec), false);
    EXPECT_EQ(0, set.getRangeStartIndex(CString("")));
    // The capture is still running, so a count that stays at three shows that the last lookup
    // logged nothing.
    EXPECT_EQ(3u, capture.console.texts().size());
}

TEST_F(ImageSetTest, OtherVersionsLoadAnEmptySet) {
    CImageSet set;
    // Filled first, so that the empty set below proves that the second load cleared it. CFont
    // keeps its contents when its own version is unknown; a set does not.
    load(set, test::setBytes(test::imageSetFixture()), false);
    SetSpec v2 = test::imageSetFixture();
    v2.version = 2;
    load(set, test::setBytes(v2), false);
    EXPECT_EQ(0, set.getImageSlotCount());
    EXPECT_TRUE(set.getRanges().isEmpty());
    EXPECT_EQ(nullptr, set.getTextureArray());
    // The lookup logs its missing range, and the capture takes that line.
    test::ScopedCaptureConsole capture;
    EXPECT_EQ(0, set.getRangeStartIndex(CString("Pushed")));
}

TEST_F(ImageSetTest, ImageCountsAndIndexes) {
    // Counts below 1 as signed values end the set; a repeated index keeps the later image.
    for (unsigned count : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        SetSpec spec = test::imageSetFixture();
        Bytes bytes = test::setBytes(spec);
        spec.images.clear();
        // Stored without images, the set ends in its four-byte image count. Everything before the
        // count is the same in both forms, so this size minus 4 is also where the count lies in
        // the full bytes.
        const size_t at = test::setBytes(spec).size() - 4;
        std::memcpy(&bytes[at], &count, 4);
        CImageSet set;
        load(set, bytes, true);
        EXPECT_EQ(0, set.getImageSlotCount()) << count;
    }
    SetSpec repeated = test::imageSetFixture();
    // The third image, stored with index 11, now repeats index 1. Its two layers replace the
    // single one read before, and the highest index left is 2, so there are three slots.
    repeated.images[2].index = 1;
    CImageSet set;
    load(set, test::setBytes(repeated), false);
    EXPECT_EQ(3, set.getImageSlotCount());
    EXPECT_EQ(2, set.getImage(1)->getLayerCount());
}

TEST_F(ImageSetTest, RefusesIndexesBeyondTheBound) {
    // The last two values are negative when taken as int. They must be refused as well, and the
    // message shows them unsigned.
    for (unsigned index : {(unsigned)CImageSet::MaxImageIndex + 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        SetSpec spec = test::imageSetFixture();
        spec.images[1].index = index;
        std::string error;
        CImageSet set;
        load(set, test::setBytes(spec), false, &error);
        EXPECT_EQ("Invalid image index " + std::to_string(index) + " (at most 1114111).", error);
        // The image before it stays; nothing was sized for the index.
        EXPECT_EQ(2, set.getImageSlotCount());
        EXPECT_NE(nullptr, set.getImage(1));
    }
    SetSpec highest = test::imageSetFixture();
    // The bound itself is still a good index and gives 1114112 slots.
    highest.images[2].index = CImageSet::MaxImageIndex;
    CImageSet set;
    load(set, test::setBytes(highest), false);
    EXPECT_EQ(CImageSet::MaxImageIndex + 1, set.getImageSlotCount());
    EXPECT_NE(nullptr, set.getImage(CImageSet::MaxImageIndex));
}

TEST_F(ImageSetTest, RefusesLayersOutsideTheirPage) {
    // The damaged layer is the 1 x 1 record in the last pixel (7, 5) of an 8 x 6 page with 2
    // channels. That makes 8 and 6 the first positions outside it.
    const struct {
        char const* what;
        void (*damage)(SetSpec&);
        int page;
    } cases[] = {
        {"no page of that index", [](SetSpec& s) { s.images[1].layers[1].records[0].textureIndex = 1; }, 1},
        {"beyond the right edge", [](SetSpec& s) { s.images[1].layers[1].records[0].textureX = 8; }, 0},
        {"beyond the bottom edge", [](SetSpec& s) { s.images[1].layers[1].records[0].textureY = 6; }, 0},
        {"left of the page", [](SetSpec& s) { s.images[1].layers[1].records[0].textureX = -1; }, 0},
        {"another channel count", [](SetSpec& s) { s.images[1].layers[1].records[0].channels = 1; }, 0},
        {"a set without pages",
         [](SetSpec& s) {
             s.hasPages = false;
             // The first image lies in the page as well and would be refused before image 2, so it
             // has to go for the message to name image 2.
             s.images.erase(s.images.begin());
         },
         0},
    };
    for (auto const& c : cases) {
        SetSpec spec = test::imageSetFixture();
        c.damage(spec);
        std::string error;
        CImageSet set;
        load(set, test::setBytes(spec), false, &error);
        EXPECT_EQ("Layer 1 of image 2 lies outside texture page " + std::to_string(c.page) + ".", error) << c.what;
        // One bad layer is enough to keep its whole image out of the set, along with the layer
        // that was read before it.
        EXPECT_EQ(nullptr, set.getImage(2)) << c.what;
        test::touchEveryPixel(set);
    }
}

TEST_F(ImageSetTest, AFailureKeepsWhatWasReadBefore) {
    Bytes bytes = test::setBytes(test::imageSetFixture());
    // Image 11 is stored last, so the cut falls into it. Ranges, pages and the two images before
    // it are complete by then, and the unfinished image must not appear.
    bytes.resize(bytes.size() - 5);
    for (bool lent : {true, false}) {
        std::string error;
        CImageSet set;
        load(set, bytes, lent, &error);
        EXPECT_NE("", error);
        EXPECT_EQ(2, set.getRanges().getCount());
        EXPECT_EQ(1, set.getTextureArray()->getTextureCount());
        EXPECT_NE(nullptr, set.getImage(1));
        EXPECT_NE(nullptr, set.getImage(2));
        EXPECT_EQ(nullptr, set.getImage(11));
    }
}

TEST_F(ImageSetTest, SparseSetsWriteTheImagesPresent) {
    CImageSet set;
    for (int index : {8, 4, 7})
        set.createImage(index)->addLayer();
    // Indexes outside 0 to MaxImageIndex give null, and the slot count checked below shows that
    // they add no slots.
    EXPECT_EQ(nullptr, set.createImage(-1));
    EXPECT_EQ(nullptr, set.createImage(CImageSet::MaxImageIndex + 1));
    ASSERT_EQ(9, set.getImageSlotCount());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(i == 4 || i == 7 || i == 8, set.getImage(i) != nullptr) << i;
    const Bytes bytes = test::storedBytes(set);
    // Version, no ranges, no pages, then the count: 3.
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ((Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}), Bytes(bytes.begin(), bytes.begin() + 14));
    CImageSet loaded;
    load(loaded, bytes, false);
    // Three images are stored, but each carries its index, so image 8 brings back nine slots.
    EXPECT_EQ(9, loaded.getImageSlotCount());
    EXPECT_EQ(1, loaded.getImage(7)->getLayerCount());
}

TEST_F(ImageSetTest, CompiledSetsLoadAgainEqual) {
    CImageSet built;
    built.setRange(CString(""), 1, 8);
    built.setRange(CString("Pushed"), 11, 18);
    built.setRange(CString(L"Gr\u00fcn\u20ac"), 40, 40);
    // One call of compile for each entry. Image index and color slot come first, texture chooses
    // between a page and a run-length block, and edges holds the edge flags.
    struct LayerPlan {
        int index, slot, width, height, channels;
        double scale;
        bool texture;
        int edges;
    };
    const LayerPlan plans[] = {
        {1, 0, 4, 3, 2, 1.5, true, 0},
        {1, 1, 5, 2, 1, 1.5, false, 0},
        {5, 2, 6, 5, 2, 1.5, true, CImageLayerData::EdgeLeft | CImageLayerData::EdgeTop},
        {5, 2, 12, 10, 2, 3.0, true, 0}, // a second resolution of the layer before
        {11, 0, 3, 3, 4, 1.5, true, CImageLayerData::EdgeRight | CImageLayerData::EdgeBottom},
        {40, 3, 9, 1, 4, 1.5, false, 0},
    };
    // Grows with every plan, so that no two layers get the same pixels and a mix-up would show.
    int seed = 0;
    for (LayerPlan const& p : plans) {
        CImage* image = built.getImage(p.index) ? built.getImage(p.index) : built.createImage(p.index);
        // Any scale but 1.5 marks a further resolution of the layer made just before, so such a
        // plan must come right after its layer in the table.
        const bool sameLayer = p.scale != 1.5;
        CImageLayer* layer = sameLayer ? image->getLayer(image->getLayerCount() - 1) : image->addLayer();
        const Bytes source = picture(p.width, p.height, seed += 11);
        layer->compile(p.slot, source.data(), p.width, p.height, 32, 1, -2, 3, 4, 2.5, p.channels, p.scale,
                       p.texture, p.edges);
    }
    // A loaded layer shows its lowest-scale record, but the pages are stored for every scale. The
    // 3.0 page therefore comes back too, although no loaded layer is compared with it.
    const Bytes bytes = test::storedBytes(built);
    // Stored again without new records: the same bytes.
    EXPECT_EQ(bytes, test::storedBytes(built));
    // Scale 1.5 with 2 and 4 channels, then 3.0 with 2.
    ASSERT_EQ(3, built.getTextureArray()->getTextureCount());

    for (bool lent : {true, false}) {
        SCOPED_TRACE(lent ? "lent" : "copied");
        CImageSet loaded;
        load(loaded, bytes, lent);
        EXPECT_EQ(3, loaded.getRanges().getCount());
        EXPECT_EQ(40, loaded.getRangeStartIndex(CString(L"Gr\u00fcn\u20ac")));
        EXPECT_EQ(11, loaded.getRangeStartIndex(CString("Pushed")));
        ASSERT_EQ(built.getImageSlotCount(), loaded.getImageSlotCount());
        ASSERT_EQ(3, loaded.getTextureArray()->getTextureCount());
        for (int p = 0; p < 3; ++p) {
            CImageTexture const* a = built.getTexture(p);
            CImageTexture const* b = loaded.getTexture(p);
            EXPECT_EQ(a->scale, b->scale);
            EXPECT_EQ(a->channels, b->channels);
            EXPECT_EQ(Bytes(a->getPixels().data, a->getPixels().data + a->getPixels().capacity),
                      Bytes(b->getPixels().data, b->getPixels().data + b->getPixels().capacity));
        }
        for (int i = 0; i < built.getImageSlotCount(); ++i) {
            CImage const* a = built.getImage(i);
            CImage const* b = loaded.getImage(i);
            // Images must be missing in the same places. After this check a null a means that b is
            // null as well, so skipping on a alone is enough.
            ASSERT_EQ(a == nullptr, b == nullptr) << i;
            if (!a) continue;
            ASSERT_EQ(a->getLayerCount(), b->getLayerCount()) << i;
            for (int l = 0; l < a->getLayerCount(); ++l) {
                SCOPED_TRACE("image " + std::to_string(i) + " layer " + std::to_string(l));
                expectLoadedAsBuilt(built, *a->getLayer(l), loaded, *b->getLayer(l));
            }
        }
        EXPECT_GT(test::touchEveryPixel(loaded), 0);
    }
}

TEST_F(ImageSetTest, DamagedSetsLoadOrFailAndNeverReadOutOfBounds) {
    test::Layout layout;
    const Bytes image = test::setBytes(test::imageSetFixture(), &layout);
    int loaded = 0, refused = 0;
    // Counts both outcomes and then uses the set either way: lookups, pixel reads and storing have
    // to cope with a set whose load stopped partway.
    auto use = [&](Bytes const& damaged) {
        for (bool lent : {true, false}) {
            CImageSet set;
            if (errorMessage(test::loadFrom(set, damaged, lent)).empty())
                ++loaded;
            else
                ++refused;
            test::touchEveryPixel(set);
            set.getRangeStartIndex(CString("Pushed"));
            set.getImage(11);
            test::storedBytes(set);
        }
    };
    test::forEachDamagedCopy(image, layout.u32Counts, layout.plain, use);
    for (size_t offset : layout.i16Counts)
        for (int huge : {0x7FFF, 0x8000, 0xFFFF, 0x4000}) {
            Bytes damaged(image);
            // Low byte first. 0x7FFF and 0x4000 are large positive counts, 0x8000 and 0xFFFF
            // negative ones.
            damaged[offset] = (unsigned char)huge;
            damaged[offset + 1] = (unsigned char)(huge >> 8);
            use(damaged);
        }
    // Both outcomes have to occur, or the damage would have tried out just one of the two paths.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
} // namespace zek::image_set_test
