// The product's embedded graphic files, as start-up loads them into the shared tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CApplication.h"
#include "CColor.h"
#include "CFont.h"
#include "CLinearBitmap.h"
#include "CResourceReader.h"
#include "Resources/CBrushSetObject.h"
#include "Resources/CFontObject.h"
#include "Resources/CImageSetObject.h"
#include "ZekTestErrors.h"

namespace zek::product_graphics_test {
namespace {

using test::errorMessage;

// The library started for each test, so that every test finds the pages as start-up left them.
class ProductGraphicsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(AppInit(), 0); }
    void TearDown() override {
        AppDeinit();
        CObject::SharedObject.reset();
        CObject::Creators.clear();
    }
    template <class T> static T* find(std::string const& path) {
        cptr<T*> object;
        EXPECT_EQ(errorMessage(CObject::SharedObject->findObjectChecked(object, CString(path.c_str()))), "")
            << path;
        return object;
    }
};

// Every layer lies in the set's one page at scale 1.5 with the page's channels, and
// has at least one pixel of coverage.
void expectInkedLayers(CImageSet const& set, int index, bool inked = true) {
    CImage const* image = set.getImage(index);
    ASSERT_NE(image, nullptr) << index;
    ASSERT_GE(image->getLayerCount(), 1) << index;
    for (int l = 0; l < image->getLayerCount(); ++l) {
        CImageLayerData const& data = image->getLayer(l)->data;
        CImageTexture const* page = image->getLayer(l)->getTexture();
        ASSERT_NE(page, nullptr) << index;
        EXPECT_EQ(data.scale, 1.5) << index;
        ASSERT_EQ(data.channels, page->channels) << index;
        int ink = 0;
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                ink += page->getPixels().data[((data.textureY + y) * page->width + data.textureX + x) * page->channels +
                                         page->channels - 1] != 0;
        EXPECT_EQ(ink > 0, inked) << "image " << index << " layer " << l;
    }
}

// One page at scale 1.5 of sane size.
void expectOnePage(CImageSet const& set, int channels) {
    ASSERT_NE(set.getTextureArray(), nullptr);
    ASSERT_EQ(set.getTextureArray()->getTextureCount(), 1);
    CImageTexture const* page = set.getTextureArray()->getTexture(0);
    EXPECT_EQ(page->scale, 1.5);
    EXPECT_EQ(page->channels, channels);
    EXPECT_GT(page->width, 0);
    EXPECT_GT(page->height, 0);
    EXPECT_LE(page->width, 1024);
    EXPECT_LE(page->height, 1024);
}

std::vector<int> fontCodes() {
    std::vector<int> codes;
    auto span = [&](int first, int last) {
        for (int c = first; c <= last; ++c)
            codes.push_back(c);
    };
    span(32, 126);
    for (int c : {161, 170, 181, 183, 186})
        codes.push_back(c);
    span(191, 214);
    span(216, 246);
    span(248, 255);
    for (int c : {305, 321, 322, 338, 339, 352, 353, 376, 381, 382, 402, 731, 915, 920, 931, 934, 937, 945, 948,
                  949, 956, 960, 963, 964, 966, 8230, 8710})
        codes.push_back(c);
    return codes;
}

// The texture pages of every image set and font under object.
void collectPages(CObject const* object, std::vector<CImageTexture const*>& pages) {
    std::vector<CImageSet const*> sets;
    if (auto* images = dynamic_cast<CImageSetObject const*>(object)) sets.push_back(images->getResource());
    if (auto* fonts = dynamic_cast<CFontObject const*>(object))
        for (int style = 0; style < CFontObject::StyleCount; ++style)
            sets.push_back(fonts->getFont(style));
    for (CImageSet const* set : sets)
        if (set && set->getTextureArray())
            for (int i = 0; i < set->getTextureArray()->getTextureCount(); ++i)
                pages.push_back(set->getTextureArray()->getTexture(i));
    for (auto const& child : object->getChilds())
        collectPages(child, pages);
}

// Start-up without an editor leaves the pixels packed in the program image, and the
// first reader unpacks them.
TEST_F(ProductGraphicsTest, PagesStayPackedUntilTheirPixelsAreAskedFor) {
    std::vector<CImageTexture const*> pages;
    collectPages(CObject::SharedObject.get(), pages);
    ASSERT_GE(pages.size(), 22u + 8u);
    long long packedBytes = 0;
    for (CImageTexture const* page : pages) {
        EXPECT_FALSE(page->isUnpacked()) << page->width << " x " << page->height;
        packedBytes += (long long)page->width * page->height * page->channels;
    }
    EXPECT_GT(packedBytes, 1000000);
    CImageTexture const* page = pages.front();
    EXPECT_EQ(page->getPixels().capacity, page->width * page->height * page->channels);
    EXPECT_TRUE(page->isUnpacked());
}

TEST_F(ProductGraphicsTest, FontsHoldTheirMetricsAndInkedGlyphs) {
    struct Case {
        char const* object;
        int style;
        int ascent, descent, capInset;
    };
    const Case cases[] = {
        {"shared::font.base", CFontObject::Regular, 14, 3, 3}, {"shared::font.base", CFontObject::Bold, 14, 3, 3},
        {"shared::font.compact", CFontObject::Regular, 14, 4, 4},
        {"shared::font.micro", CFontObject::Regular, 14, 3, 2},
        {"shared::font.micro-sm", CFontObject::Regular, 11, 3, 2},
        {"shared::font.readout", CFontObject::Regular, 11, 3, 2},
        {"shared::font.small", CFontObject::Regular, 10, 3, 3},
        {"shared::font.base", CFontObject::Superscript, 10, 3, 3},
        {"shared::font.title", CFontObject::Regular, 16, 5, 4},
    };
    const std::vector<int> codes = fontCodes();
    ASSERT_EQ(codes.size(), 190u);
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " style " + std::to_string(c.style));
        auto* object = find<CFontObject>(c.object);
        ASSERT_NE(object, nullptr);
        CFont const* font = object->getFont(c.style);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->ascent, c.ascent);
        EXPECT_EQ(font->descent, c.descent);
        EXPECT_EQ(font->capInset, c.capInset);
        EXPECT_EQ(font->getRanges().getCount(), 0);
        expectOnePage(*font, 1);
        int glyphs = 0;
        for (int i = 0; i < font->getImageSlotCount(); ++i)
            glyphs += font->getImage(i) != nullptr;
        EXPECT_EQ(glyphs, 190);
        for (int code : codes) {
            expectInkedLayers(*font, code, code != 32);
            CImageLayerData const* glyph = font->getGlyph(code);
            ASSERT_NE(glyph, nullptr) << code;
            EXPECT_EQ(glyph->colorPosition, 255) << code;
            EXPECT_GT(glyph->advance, 0.0) << code;
        }
        EXPECT_EQ(font->getGlyph(128), nullptr);
        // Capitals stand on the baseline and reach about the cap height.
        CImageLayerData const* a = font->getGlyph('A');
        EXPECT_EQ(a->offsetY + a->height, 0);
        EXPECT_NEAR(-a->offsetY / 1.5, font->ascent - font->capInset, 1.0);
        EXPECT_GE(font->getLineHeight(1.0), font->getAdvance('M', 1.0));
    }
    // Bold is bold: the same letter is wider.
    EXPECT_GT(find<CFontObject>("shared::font.base")->getFont(CFontObject::Bold)->getGlyph('m')->advance,
              find<CFontObject>("shared::font.base")->getFont(CFontObject::Regular)->getGlyph('m')->advance);
    // The read-out face is "micro-sm" at 88 % of its width: as tall, narrower.
    CFont const* full = find<CFontObject>("shared::font.micro-sm")->getFont(CFontObject::Regular);
    CFont const* narrow = find<CFontObject>("shared::font.readout")->getFont(CFontObject::Regular);
    for (int code : {'-', '0', '1', '.', 'M', 'W', 'o'}) {
        SCOPED_TRACE(std::string(1, char(code)));
        EXPECT_NEAR(narrow->getGlyph(code)->advance, 0.88 * full->getGlyph(code)->advance, 0.02);
        EXPECT_NEAR(narrow->getGlyph(code)->height, full->getGlyph(code)->height, 1);
        EXPECT_LT(narrow->getGlyph(code)->width, full->getGlyph(code)->width + 1);
    }
}

// A glyph drawn white on black at a scale: the coverage (0 to 1) of each pixel, with the pen
// (the start of the baseline) at pixel (penX, penY) and a margin of empty pixels all round.
struct DrawnGlyph {
    int width = 0, height = 0, penX = 0, penY = 0;
    std::vector<double> coverage;
    double at(int x, int y) const { return coverage[std::size_t(y) * width + x]; }
};

DrawnGlyph drawGlyph(CImageLayer const* glyph, double scale) {
    constexpr int Margin = 5;
    CImageLayerData const& data = glyph->data;
    const double ratio = scale / data.scale;
    DrawnGlyph drawn;
    drawn.width = int(std::ceil(data.width * ratio)) + 2 * Margin;
    drawn.height = int(std::ceil(data.height * ratio)) + 2 * Margin;
    drawn.penX = Margin - int(std::floor(data.offsetX * ratio));
    drawn.penY = Margin - int(std::floor(data.offsetY * ratio));
    CLinearBitmap bitmap;
    EXPECT_EQ(bitmap.resize(drawn.width, drawn.height), 0);
    std::memset(bitmap.getPixels(), 0, std::size_t(bitmap.getBytesPerRow()) * bitmap.getHeight());
    CColor white;
    bitmap.drawImageLayer(glyph, drawn.penX, drawn.penY, bitmap.getBounds(), &white, 1.0, true, scale);
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
            drawn.coverage.push_back(bitmap.getPixel(x, y)[0] / 255.0);
    return drawn;
}

// Every glyph of every shipped font keeps its own shape at each scale the scale selector offers:
// no pixel whose centre lies more than half a unit beyond the glyph's ink at 100 % holds ink (as
// the colon's lower dot did at 90 %, grown into a semicolon's tail), and the glyph keeps its ink.
TEST_F(ProductGraphicsTest, EveryGlyphKeepsItsShapeAtEveryOfferedScale) {
    const double scales[] = {0.8, 0.9, 1.1, 1.25, 1.5};
    // Regular first: a style a font lacks draws in its regular glyphs.
    const std::pair<int, char const*> styles[] = {{CFontObject::Regular, "regular"},
                                                  {CFontObject::Bold, "bold"},
                                                  {CFontObject::Italic, "italic"},
                                                  {CFontObject::BoldItalic, "bold italic"},
                                                  {CFontObject::Superscript, "superscript"}};
    std::vector<std::pair<std::string, CFont const*>> fonts;
    for (auto const& child : find<CObject>("shared::font")->getChilds())
        if (auto* object = dynamic_cast<CFontObject const*>(child.get()))
            for (auto [style, styleName] : styles) {
                CFont const* font = object->getFont(style);
                if (std::none_of(fonts.begin(), fonts.end(), [&](auto const& f) { return f.second == font; }))
                    fonts.emplace_back(std::string(object->getName().getCStr()) + " " + styleName, font);
            }
    ASSERT_EQ(fonts.size(), 9u);
    int faults = 0;
    for (auto const& [name, font] : fonts)
        for (int code : fontCodes()) {
            if (code == ' ' || faults > 20) continue;
            CImageLayer const* glyph = font->getImage(code)->getLayer(0);
            // The glyph at 100 %: its ink box in units from the pen, and its ink.
            const DrawnGlyph whole = drawGlyph(glyph, 1.0);
            double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9, ink = 0.0;
            for (int y = 0; y < whole.height; ++y)
                for (int x = 0; x < whole.width; ++x)
                    if (whole.at(x, y) > 0.0) {
                        left = std::min(left, double(x - whole.penX));
                        right = std::max(right, double(x - whole.penX + 1));
                        top = std::min(top, double(y - whole.penY));
                        bottom = std::max(bottom, double(y - whole.penY + 1));
                        ink += whole.at(x, y);
                    }
            for (double scale : scales) {
                const DrawnGlyph drawn = drawGlyph(glyph, scale);
                double stray = 0.0, drawnInk = 0.0;
                for (int y = 0; y < drawn.height; ++y)
                    for (int x = 0; x < drawn.width; ++x) {
                        const double cx = (x - drawn.penX + 0.5) / scale, cy = (y - drawn.penY + 0.5) / scale;
                        const double beyond = std::max({left - cx, cx - right, top - cy, cy - bottom});
                        if (beyond > 0.5) stray = std::max(stray, drawn.at(x, y));
                        drawnInk += drawn.at(x, y);
                    }
                const double kept = drawnInk / (scale * scale) / ink;
                const bool isFault = stray > 0.1 || kept < 1.0 / 3.0 || kept > 3.0;
                faults += isFault;
                EXPECT_FALSE(isFault) << name << ", glyph " << code << " at " << scale * 100 << " %: ink "
                                      << stray << " beyond its shape at 100 %, " << kept << " of its ink";
            }
        }
}

TEST_F(ProductGraphicsTest, BrushSetIsItsSizeWithTwelveBrushes) {
    auto const* resource = CResourceReader::MemoryResList.findNode(CString("../../../Gfx/Brushes/brushes.bs"));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->value.size, 48472);
    auto* object = find<CBrushSetObject>("shared::bs.brushes");
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->getResource(), nullptr);
    EXPECT_EQ(object->getResource()->getCount(), 12);
}

struct RangeCase {
    char const* name;
    int first, last;
};

struct SetCase {
    char const* name;
    int channels;
    std::vector<RangeCase> ranges; // each must exist with these bounds
    std::vector<int> empty;        // slots inside ranges that hold no image
    int rangeCount = -1;           // the exact number of ranges, when the set fixes it
};

std::vector<RangeCase> frameRange() {
    return {{"", 1, 8}};
}

TEST_F(ProductGraphicsTest, ImageSetsHaveTheirRangesAndInkedImages) {
    std::vector<SetCase> cases = {
        {"autoscroll", 2, {{"Left", 0, 0}, {"Right", 1, 1}}, {}},
        {"button", 2, {{"", 1, 8}, {"Pushed", 11, 18}, {"Active", 21, 28}, {"Arrow", 0, 0}, {"ArrowSm", 0, 0},
                       {"ArrowRight", 0, 0}, {"GlyphUndo", 0, 0}, {"GlyphRedo", 0, 0}, {"GlyphClose", 0, 0},
                       {"IconLMB", 0, 0}, {"IconCMD", 0, 0}, {"Color", 0, 0}, {"DynListCircle", 0, 0},
                       {"DynListArrow", 0, 0}, {"GlyphScale", 0, 0}, {"GlyphInvert", 0, 0}, {"HR", 0, 0}}, {}},
        {"buttonab", 2, {{"", 0, 0}, {"B", 0, 0}, {"Pushed", 0, 0}, {"Active", 0, 0}}, {}},
        {"checkbox", 2, {{"", 0, 0}, {"Active", 0, 0}, {"Pushed", 0, 0}}, {}},
        {"colorpicker", 4, {{"GradWhite", 0, 0}, {"GradBlack", 0, 0}, {"Spectrum", 0, 0},
                            {"SpectrumSelector", 0, 0}, {"GradSelector", 0, 0}}, {}, 5},
        {"csurface", 2, {{"VSlider", 100, 105}, {"HSlider", 200, 205}}, {}, 2},
        {"editbox", 2, frameRange(), {}, 1},
        {"frame", 2, frameRange(), {}, 1},
        {"groupcaption", 2, frameRange(), {1}, 1},
        {"instancename", 2, frameRange(), {}},
        {"listoutline", 2, {{"Arrow", 0, 0}}, {}},
        {"multichange", 2, frameRange(), {}},
        {"popup", 2, frameRange(), {}, 1},
        {"popup2", 2, frameRange(), {}},
        {"ruler", 2, frameRange(), {}},
        {"screenshots", 4, {}, {}, 10},
        {"scroller", 2, {{"VBase", 0, 0}, {"VBar", 1, 5}, {"VButtonNext", 0, 0}, {"VButtonPrev", 0, 0},
                         {"HBase", 0, 0}, {"HBar", 11, 15}, {"HButtonNext", 0, 0}, {"HButtonPrev", 0, 0},
                         {"Pan", 0, 0}, {"VButtonNextPushed", 0, 0}, {"VButtonPrevPushed", 0, 0},
                         {"HButtonNextPushed", 0, 0}, {"HButtonPrevPushed", 0, 0}, {"PanPushed", 0, 0}}, {}, 14},
        {"shadow", 2, frameRange(), {}, 1},
        {"shadowhard", 2, frameRange(), {}},
        {"statusbar", 2, frameRange(), {}, 1},
        {"texture", 2, {{"Fill", 1, 1}}, {}, 1},
        {"zekoran", 2, {}, {}},
    };
    ASSERT_EQ(cases.size(), 22u);
    for (SetCase const& c : cases) {
        SCOPED_TRACE(c.name);
        auto* object = find<CImageSetObject>(std::string("shared::is.") + c.name);
        ASSERT_NE(object, nullptr);
        CImageSet const* set = object->getResource();
        ASSERT_NE(set, nullptr);
        expectOnePage(*set, c.channels);
        if (c.rangeCount >= 0) {
            EXPECT_EQ(set->getRanges().getCount(), c.rangeCount);
        }
        // Bounds 0, 0 stand for a one-image range anywhere.
        for (RangeCase const& r : c.ranges) {
            auto const* node = set->getRanges().findNode(CString(r.name));
            ASSERT_NE(node, nullptr) << r.name;
            if (r.first || r.last) {
                EXPECT_EQ(node->value.first, r.first) << r.name;
                EXPECT_EQ(node->value.last, r.last) << r.name;
            } else {
                EXPECT_EQ(node->value.first, node->value.last) << r.name;
            }
        }
        // Every range's slots hold images, but for the named gaps.
        for (auto const& node : set->getRanges())
            for (int i = node.value.first; i <= node.value.last; ++i) {
                bool gap = false;
                for (int e : c.empty)
                    gap |= e == i;
                EXPECT_EQ(set->getImage(i) == nullptr, gap) << i;
            }
        int images = 0;
        for (int i = 0; i < set->getImageSlotCount(); ++i)
            if (set->getImage(i)) {
                ++images;
                expectInkedLayers(*set, i);
            }
        EXPECT_GT(images, 0);
    }
}

// A control's state ranges draw at one geometry, so a press or a switch moves nothing in
// the layout, and the pressed look is darker than the resting one (hover lightens).
TEST_F(ProductGraphicsTest, StateRangesOfTheButtonsKeepTheirSizeAndPressDarker) {
    struct Case {
        char const* set;
        std::vector<char const*> ranges; // the resting range first
        int images;                      // per range
        int fillImage;                   // whose first layer gives the body's colour position
        char const* pushed;
    } const cases[] = {
        {"button", {"", "Pushed", "Active"}, 8, 5, "Pushed"},
        {"buttonab", {"", "B", "Pushed", "Active"}, 1, 0, "Pushed"},
        {"checkbox", {"", "Active", "Pushed"}, 1, 0, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.set);
        CImageSet const* set = find<CImageSetObject>(std::string("shared::is.") + c.set)->getResource();
        ASSERT_NE(set, nullptr);
        auto image = [&](char const* range, int index) -> CImageLayerData const* {
            auto const* node = set->getRanges().findNode(CString(range));
            if (!node) return nullptr;
            CImage const* found = set->getImage(node->value.first + index);
            return found ? &found->getLayer(0)->data : nullptr;
        };
        for (int i = 0; i < c.images; ++i) {
            CImageLayerData const* rest = image(c.ranges[0], i);
            ASSERT_NE(rest, nullptr) << i;
            for (char const* range : c.ranges) {
                CImageLayerData const* other = image(range, i);
                ASSERT_NE(other, nullptr) << range << " " << i;
                EXPECT_EQ(other->width, rest->width) << range << " " << i;
                EXPECT_EQ(other->height, rest->height) << range << " " << i;
            }
        }
        if (c.pushed) {
            EXPECT_LT(image(c.pushed, c.fillImage)->colorPosition, image(c.ranges[0], c.fillImage)->colorPosition);
        }
    }
}

// The colour lists' swatch: its body in the listed colour, then a rim of the same size on the
// text views' first text colour, so that a swatch as dark or as light as the list still shows.
TEST_F(ProductGraphicsTest, TheColourSwatchHasARimInATextColour) {
    CImageSet const* set = find<CImageSetObject>("shared::is.button")->getResource();
    CImage const* swatch = CImageSetObject::findImage(CString("is.button"), CString("Color"), false);
    ASSERT_NE(swatch, nullptr);
    ASSERT_EQ(swatch, set->getImage(108));
    expectInkedLayers(*set, 108);
    ASSERT_EQ(swatch->getLayerCount(), 2);
    EXPECT_EQ(swatch->getLayer(0)->colorSlot, 0);
    EXPECT_EQ(swatch->getLayer(1)->colorSlot, 1);
    EXPECT_EQ(swatch->getLayer(1)->data.width, swatch->getLayer(0)->data.width);
    EXPECT_EQ(swatch->getLayer(1)->data.height, swatch->getLayer(0)->data.height);
}

TEST_F(ProductGraphicsTest, ImageNumberingOfTheControls) {
    auto* csurface = find<CImageSetObject>("shared::is.csurface")->getResource();
    // Points, overlays, area dashes, slider parts and the hidden-band forms.
    for (int i : {0, 10, 20, 30, 50, 60, 100, 101, 102, 103, 104, 105, 200, 201, 202, 203, 204, 205, 300, 310, 320})
        EXPECT_NE(csurface->getImage(i), nullptr) << i;
    auto* texture = find<CImageSetObject>("shared::is.texture")->getResource();
    // The noise, and the plain tile of window veils.
    EXPECT_EQ(texture->getImageSlotCount(), 2);
    auto* screenshots = find<CImageSetObject>("shared::is.screenshots")->getResource();
    for (auto const& node : screenshots->getRanges())
        EXPECT_EQ(node.value.first, node.value.last);

    EXPECT_EQ(CImageSetObject::findImage(CString("is.button"), CString("Pushed"), false),
              find<CImageSetObject>("shared::is.button")->getResource()->getImage(11));
    EXPECT_EQ(CImageSetObject::findImage(CString("is.groupcaption"), CString(""), true), nullptr);
    // The frame fill takes the colour position of the bottom-right corner's body.
    auto* frame = find<CImageSetObject>("shared::is.frame")->getResource();
    EXPECT_LT(frame->getImage(1 + 5)->getLayer(0)->data.colorPosition, 255);
    EXPECT_GT(frame->getImage(1 + 5)->getLayer(0)->data.colorPosition, 128);
}

// The picker's strip runs from hue 1 at the top to 0 at the bottom, as the picker reads
// it (red, then magenta a sixth of the way down, cyan half way); the square's fades tile
// without seams; the square's marker is 30 units with its ring around the middle.
TEST_F(ProductGraphicsTest, ColourPickerImagesMatchThePickersGeometry) {
    CImageSet const* set = find<CImageSetObject>("shared::is.colorpicker")->getResource();
    ASSERT_NE(set, nullptr);
    auto layer = [&](char const* range) -> CImageLayer const* {
        auto const* node = set->getRanges().findNode(CString(range));
        if (!node) return nullptr;
        CImage const* image = set->getImage(node->value.first);
        return image ? image->getLayer(0) : nullptr;
    };
    CImageLayer const* spectrum = layer("Spectrum");
    ASSERT_NE(spectrum, nullptr);
    CImageLayerData const& data = spectrum->data;
    CImageTexture const* page = spectrum->getTexture();
    ASSERT_NE(page, nullptr);
    ASSERT_GE(page->channels, 3);
    auto rgb = [&](double down) {
        const int y = std::min(data.height - 1, int(down * data.height));
        unsigned char const* p =
            &page->getPixels().data[((data.textureY + y) * page->width + data.textureX + data.width / 2) * page->channels];
        return std::vector<int>{p[2] > 200, p[1] > 200, p[0] > 200}; // the page keeps blue first
    };
    EXPECT_EQ(rgb(0.0), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(rgb(1.0 / 6), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(rgb(0.5), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(rgb(5.0 / 6), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(rgb(0.999), (std::vector<int>{1, 0, 0}));
    // The square's fades are tiled: a tile that draws a fraction of a pixel wide overlaps the
    // next one, and the doubled coverage stripes the square. Every 5 % scale step from 80 % to
    // 150 % draws them whole.
    for (auto [range, isAcross] : {std::pair{"GradWhite", false}, std::pair{"GradBlack", true}}) {
        CImageLayer const* fade = layer(range);
        ASSERT_NE(fade, nullptr) << range;
        const double length = isAcross ? fade->data.width + fade->data.extraWidth : fade->data.height + fade->data.extraHeight;
        for (int percent = 80; percent <= 150; percent += 5) {
            const double drawn = length * percent / 100.0 / fade->data.scale;
            EXPECT_NEAR(drawn, std::round(drawn), 1e-9) << range << " at " << percent << " %";
        }
    }
    CImageLayer const* marker = layer("GradSelector");
    ASSERT_NE(marker, nullptr);
    CImageLayerData const& m = marker->data;
    EXPECT_NEAR((m.offsetX + m.width + m.extraWidth) / m.scale, 30.0, 1.0);
    EXPECT_NEAR((m.offsetY + m.height + m.extraHeight) / m.scale, 30.0, 1.0);
    EXPECT_NEAR((m.offsetX + m.width / 2.0) / m.scale, 15.0, 1.0);
    EXPECT_NEAR((m.offsetY + m.height / 2.0) / m.scale, 15.0, 1.0);
}

// The screenshots are the editor's windows as drawn at build time, fitted into thumbnails of
// 160 by 100 units: the main window, 640 by 400 at both scales, fills one exactly; the settings
// window, 344 by 268, keeps its proportions (the height fills).
TEST_F(ProductGraphicsTest, ScreenshotsAreThumbnailsOfTheEditorsWindows) {
    auto* screenshots = find<CImageSetObject>("shared::is.screenshots")->getResource();
    struct Case {
        char const* range;
        int width, height;
    };
    for (Case const& c : {Case{"Main-100", 240, 150}, Case{"Main-150", 240, 150}, Case{"Settings-100", 193, 150}}) {
        SCOPED_TRACE(c.range);
        const int index = screenshots->getRangeStartIndex(CString(c.range));
        ASSERT_NE(screenshots->getImage(index), nullptr);
        CImageLayerData const& data = screenshots->getImage(index)->getLayer(0)->data;
        EXPECT_EQ(data.width, c.width);
        EXPECT_EQ(data.height, c.height);
    }
    EXPECT_GT(screenshots->getRangeStartIndex(CString("Main-150")), 0);
}

} // namespace
} // namespace zek::product_graphics_test
