#include "CDynamicPalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "CAppData.h"
#include "CValueList.h"
#include "CWriteSeqBuffer.h"
#include "Core/CObjectTestSupport.h"
#include "Core/LogCapture.h"
#include "ListNames.h"
#include "UI/ColorSchemeTestSupport.h"
#include "UIParamNames.h"
#include "ViewNames.h"
#include "ZekTestEnv.h"
#include "ZekTestErrors.h"
#include "ZekTestResources.h"

namespace zek::test::dynamic_palette_test {
namespace {

class DynamicPaletteTest : public PaletteTreeTest {
protected:
    void SetUp() override {
        PaletteTreeTest::SetUp();
        setCache(CAppData::ByteBuffer());
    }

    static void setCache(CAppData::ByteBuffer const& bytes) {
        AppDataLocal.setData(CString(names::AppDataPaletteCache), bytes, nullptr, CDynamicPalette::CacheItemId);
    }
    static CAppData::ByteBuffer cacheBytes(CDynamicPalette* palette) {
        CWriteSeqBuffer out(1024);
        EXPECT_EQ("", errorLines(palette->writeCache(out)));
        CAppData::ByteBuffer bytes;
        out.moveToBuffer(bytes);
        return bytes;
    }

    // A fresh tree under the root named name, loaded from the fixture or a document.
    CDynamicPalette* load(char const* name, char const* document = "PaletteTest.xml") {
        CObject* holder = make(root, name);
        EXPECT_EQ("", errorLines(holder->loadXMLData(CString(document), false)));
        return dynamic_cast<CDynamicPalette*>(root->findObject(CString((std::string(name) + ".palette").c_str())));
    }

    ScopedCaptureConsole capture;
};

bool sameTable(CColor const* a, CColor const* b) {
    return a->getTable() && b->getTable() && std::memcmp(a->getTable(), b->getTable(), CColor::TableBytes) == 0;
}

TEST_F(DynamicPaletteTest, FindColorFollowsNamesHoverNamesAndCopies) {
    CDynamicPalette* p = load("a");
    ASSERT_NE(p, nullptr);
    auto* panel = dynamic_cast<CDynamicColor*>(p->findObject(CString(".Panel")));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(p->findColor(CString("Panel"), 0.0), panel->colorData->getColor(0.0));
    EXPECT_EQ(p->findColor(CString("Panel_Hover"), 0.0), panel->colorData->getHoverColor());
    // Copies, nested too, answer with the colour they copy.
    EXPECT_EQ(p->findColor(CString("PanelCopy2"), 0.0), panel->colorData->getColor(0.0));
    EXPECT_EQ(p->findColor(CString("PanelCopy_Hover"), 0.0), panel->colorData->getHoverColor());
    // A colour without hover colour answers its hover name with its gradient.
    EXPECT_EQ(p->findColor(CString("Ramp_Hover"), 1.0), p->findColor(CString("Ramp"), 1.0));
    // The declared values arrive through the palette's attributes.
    CColor grey;
    grey.assign(0x45, 0x45, 0x45, 0.5, 1.0, 0.0);
    EXPECT_TRUE(sameTable(p->findColor(CString("Panel"), 0.0), &grey));

    // Unknown names: the default colour, one log line per call.
    const auto before = capture.console.texts().size();
    EXPECT_EQ(p->findColor(CString("Nope"), 0.0), p->getDefaultColor());
    EXPECT_EQ(p->findColor(CString("Nope"), 0.0), p->getDefaultColor());
    const auto lines = capture.console.texts();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines.back(), "Color not found: 'Nope' // a.palette");
}

TEST_F(DynamicPaletteTest, ColourNeverComputedIsUniformDarkGrey) {
    CDynamicPalette* p = load("a");
    CObject* fresh = nullptr;
    CAttributeMap attrs;
    attrs[CString("palette")] = p->getFullName().getCStr();
    attrs[CString("gradient-size")] = 2;
    ASSERT_EQ("", errorLines(p->createChild(fresh, CString(names::TagDynamicColor), CString("Fresh"), false,
                                            &attrs, nullptr)));
    CColor const* color = p->findColor(CString("Fresh"), 0.0);
    ASSERT_NE(color->getTable(), nullptr);
    for (int i = 0; i < CColor::TableBytes; ++i)
        ASSERT_EQ(color->getTable()[i], 68) << i;
}

TEST_F(DynamicPaletteTest, ColourListHasGroupHeadingsAndEditableColours) {
    CStringList lines;
    load("a")->buildColorList(lines);
    ASSERT_EQ(lines.getCount(), 2);
    EXPECT_EQ(str(lines[0]), "[N/A][IMG=is.button#Color:Invisible] [B]Base colors[/B][IMG=is.button#IconCMD:Invisible]");
    EXPECT_EQ(str(lines[1]), "[IMG=is.button#Color:Border] Window border;Border");
}

TEST_F(DynamicPaletteTest, GetColorDataKeepsOnlyMatchingEntries) {
    CDynamicPalette* p = load("a");
    CDynamicColorData* ramp = p->getColorData(CString("Ramp"), 16, false);
    EXPECT_EQ(p->getColorData(CString("Ramp"), 16, false), ramp);
    CDynamicColorData* one = p->getColorData(CString("Ramp"), 1, false);
    EXPECT_EQ(one->getColorCount(), 1);
    EXPECT_EQ(p->getColorData(CString("Ramp"), 1, true)->getHoverColor() != nullptr, true);
}

TEST_F(DynamicPaletteTest, CacheRoundTripsWithoutRecomputing) {
    CDynamicPalette* first = load("a");
    const CAppData::ByteBuffer bytes = cacheBytes(first);
    setCache(bytes);
    CDynamicPalette* second = load("b");
    ASSERT_NE(second, nullptr);
    for (char const* name : {"Border", "Panel", "Panel_Hover", "Ramp", "Three"}) {
        CColor const* cached = second->findColor(CString(name), 0.5);
        EXPECT_TRUE(sameTable(cached, first->findColor(CString(name), 0.5))) << name;
        // Read, never built: the parameters equal the cached ones.
        EXPECT_EQ(cached->getChangeCounter(), 0) << name;
    }
    EXPECT_FALSE(second->isCacheChanged());
    // The same bytes come back out.
    const CAppData::ByteBuffer again = cacheBytes(second);
    ASSERT_EQ(again.capacity, bytes.capacity);
    EXPECT_EQ(0, std::memcmp(again.data, bytes.data, size_t(bytes.capacity)));
}

TEST_F(DynamicPaletteTest, CacheOfOtherShapeOrVersionIsRecomputed) {
    CDynamicPalette* first = load("a");
    CAppData::ByteBuffer bytes = cacheBytes(first);
    const int version = 2;
    std::memcpy(bytes.data, &version, 4);
    setCache(bytes);
    CDynamicPalette* second = load("b");
    EXPECT_TRUE(sameTable(second->findColor(CString("Ramp"), 1.0), first->findColor(CString("Ramp"), 1.0)));
    EXPECT_GT(second->findColor(CString("Ramp"), 1.0)->getChangeCounter(), 0);
}

TEST_F(DynamicPaletteTest, DamagedCachesAreDroppedAndRecomputed) {
    CDynamicPalette* reference = load("reference");
    const CAppData::ByteBuffer good = cacheBytes(reference);
    std::mt19937 random(45);
    int damagedLogs = 0;
    for (int round = 0; round < 60; ++round) {
        CAppData::ByteBuffer bytes;
        const int size = round % 3 == 0 ? int(random() % good.capacity) : good.capacity;
        bytes.allocinit(size);
        std::memcpy(bytes.data, good.data, size_t(size));
        if (round % 3 != 0 && size > 4) {
            const int flips = 1 + int(random() % 8);
            for (int i = 0; i < flips; ++i)
                bytes.data[4 + random() % (size - 4)] ^= (unsigned char)(1u << (random() % 8));
        }
        setCache(bytes);
        const auto before = capture.console.texts().size();
        CDynamicPalette* p = load(std::string("t").append(std::to_string(round)).c_str());
        ASSERT_NE(p, nullptr) << round;
        const auto lines = capture.console.texts();
        bool damaged = false;
        for (auto i = before; i < lines.size(); ++i)
            damaged |= lines[i].find("Colour cache damaged") != std::string::npos;
        damagedLogs += damaged;
        // A payload that does not parse is dropped and every colour recomputed.
        // (Flipped table bytes that parse stay: the stored block's checksum
        // catches those on disk.)
        for (char const* name : {"Border", "Panel", "Panel_Hover", "Ramp", "Three"}) {
            CColor const* color = p->findColor(CString(name), 1.0);
            ASSERT_NE(color->getTable(), nullptr) << round << " " << name;
            if (damaged) {
                EXPECT_TRUE(sameTable(color, reference->findColor(CString(name), 1.0))) << round << " " << name;
            }
        }
        p->getParent()->release();
    }
    EXPECT_GT(damagedLogs, 0);
}

TEST_F(DynamicPaletteTest, StoredCacheSkipsColoursNeverComputedAndStoresOnlyChanges) {
    CDynamicPalette* p = load("a");
    p->getColorData(CString("Orphan"), 3, false);
    CAppData::ByteBuffer bytes = cacheBytes(p);
    int count = 0;
    std::memcpy(&count, bytes.data + 4, 4);
    EXPECT_EQ(count, int(p->getColorDataMap().getCount()) - 1);

    // Released after recomputing: the cache is stored; from it, nothing changes
    // and nothing is stored.
    p->getParent()->release();
    CAppData::ByteBuffer stored;
    AppDataLocal.getData(CString(names::AppDataPaletteCache), stored, CDynamicPalette::CacheItemId, false);
    ASSERT_GT(stored.capacity, 8);
    CDynamicPalette* q = load("b");
    EXPECT_FALSE(q->isCacheChanged());
    EXPECT_EQ("", errorLines(q->storeToCache()));
}

// Takes the first bytes, then refuses every write.
class FailingBuffer : public CWriteSeqBuffer {
public:
    explicit FailingBuffer(int limit) : CWriteSeqBuffer(256), left(limit) {}
    long write(void const* src, int count) override {
        if (count > left)
            return ZEK_ERROR(0, "Tests/FailingBuffer", CString::EmptyString, "@zekstr_Test_write_Fail Write refused.");
        left -= count;
        return CWriteSeqBuffer::write(src, count);
    }
    int left;
};

TEST_F(DynamicPaletteTest, FailedCacheWriteStoresNothingAndKeepsTheChange) {
    CDynamicPalette* p = load("a");
    ASSERT_TRUE(p->isCacheChanged());
    const CAppData::ByteBuffer complete = cacheBytes(p);
    const unsigned char old[] = {1, 2, 3, 4};
    CAppData::ByteBuffer oldBytes;
    oldBytes.allocinit(int(sizeof old));
    std::memcpy(oldBytes.data, old, sizeof old);
    setCache(oldBytes);
    auto stored = [] {
        CAppData::ByteBuffer bytes;
        AppDataLocal.getData(CString(names::AppDataPaletteCache), bytes, CDynamicPalette::CacheItemId, false);
        return std::string(reinterpret_cast<char const*>(bytes.data), bytes.capacity);
    };
    // Refused at the header, inside the first entry and at the last byte.
    for (int limit : {0, 12, complete.capacity - 1}) {
        SCOPED_TRACE(limit);
        FailingBuffer failing(limit);
        const auto before = capture.console.texts().size();
        EXPECT_EQ("", errorLines(p->storeToCache(failing)));
        EXPECT_GT(capture.console.texts().size(), before);
        EXPECT_EQ(stored(), std::string(reinterpret_cast<char const*>(old), sizeof old));
        EXPECT_TRUE(p->isCacheChanged());
    }
    // The next store writes the whole cache.
    EXPECT_EQ("", errorLines(p->storeToCache()));
    EXPECT_EQ(stored(), std::string(reinterpret_cast<char const*>(complete.data), complete.capacity));
    EXPECT_FALSE(p->isCacheChanged());
}

// A scheme is applied only when it reads whole: one cut short, of another version or of too few
// bytes changes no colour and is logged; no bytes change nothing either. Nothing stays frozen.
TEST_F(DynamicPaletteTest, OnlyASchemeThatReadsWholeChangesColours) {
    CDynamicPalette* p = load("a");
    auto* border = dynamic_cast<CDynamicColor*>(p->findObject(CString(".Border")));
    ASSERT_NE(border, nullptr);
    // A scheme of one whole record for Border, then the end or a record cut short.
    auto scheme = [](int version, int tone, bool isCut) {
        CWriteSeqBuffer out(256);
        const double doubles[] = {0.0, 0.5, 1.0};
        const int tones[] = {tone, -1, -1};
        out.write(&version, 4);
        out.writeString(CString("Border"));
        out.write(doubles, sizeof doubles);
        out.write(tones, sizeof tones);
        out.writeString(CString(isCut ? "Border" : ""));
        if (isCut) out.write(doubles, 8);
        CString::ByteBuffer bytes;
        out.moveToBuffer(bytes);
        return bytes;
    };
    struct Case {
        char const* what;
        CString::ByteBuffer bytes;
        int size; // -1: all of them
        char const* tone;
        bool isRefused;
    } const cases[] = {
        {"whole", scheme(1, 0x102030, false), -1, "102030", false},
        {"cut short", scheme(1, 0x405060, true), -1, "102030", true},
        {"another version", scheme(2, 0x405060, false), -1, "102030", true},
        {"three bytes", scheme(1, 0x405060, false), 3, "102030", true},
        {"no bytes", scheme(1, 0x405060, false), 0, "102030", false},
    };
    CColor expected;
    expected.assign(0x10, 0x20, 0x30, 0.5, 1.0, 0.0);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = capture.console.texts().size();
        ASSERT_EQ("", errorLines(p->applyScheme(c.bytes.data, c.size < 0 ? c.bytes.capacity : c.size)));
        int refused = 0;
        const auto lines = capture.console.texts();
        for (auto i = before; i < lines.size(); ++i)
            refused += lines[i].find("Colour scheme refused") != std::string::npos;
        EXPECT_EQ(refused, c.isRefused ? 1 : 0);
        EXPECT_EQ(str(border->getStringAttribute("tone")), c.tone);
        EXPECT_TRUE(sameTable(p->findColor(CString("Border"), 0.0), &expected));
    }
    // Nothing stays frozen: the next edit recomputes.
    ASSERT_EQ("", errorLines(border->setAttribute(CString("tone"), CString("405060"), true)));
    expected.assign(0x40, 0x50, 0x60, 0.5, 1.0, 0.0);
    EXPECT_TRUE(sameTable(p->findColor(CString("Border"), 0.0), &expected));
}

// --- The product's theme ---

std::string readText(char const* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The colour names the editor's declarations ask for outside the theme: colour
// attributes, colour slots and image tags in texts. A text colour without "/" is a suffix
// to its view's colour, where the view names one.
std::set<std::string> declaredColourNames() {
    std::string text = readText(ZEK_TEST_UI_DECLARATIONS);
    const auto first = text.find("<ui:dynamic-palette name=\"palette\"");
    const auto last = text.find("</ui:dynamic-palette>");
    if (first != std::string::npos && last != std::string::npos) text.erase(first, last - first);
    std::set<std::string> out;
    const std::regex element(R"re(<[^>]*>)re");
    const std::regex attr(R"re(\s((?:[a-z-]*-)?colou?r(?:-slots)?)="([^"{}]*)")re");
    const std::regex base(R"re(\scolor="([A-Za-z0-9_]+)")re");
    for (std::sregex_iterator e(text.begin(), text.end(), element), end; e != end; ++e) {
        const std::string tag = e->str();
        std::smatch own;
        const bool hasBase = std::regex_search(tag, own, base);
        for (std::sregex_iterator i(tag.begin(), tag.end(), attr); i != end; ++i) {
            if (hasBase && (*i)[1] == "text-color" && (*i)[2].str().rfind('/', 0) != 0) {
                out.insert(own[1].str() + (*i)[2].str());
                continue;
            }
            std::stringstream pieces((*i)[2].str());
            for (std::string piece; std::getline(pieces, piece, '|');) {
                // "/Name" names a colour from the palette's root; a number is a colour swatch's index,
                // and a boolean the value of a flag such as "is-color".
                if (!piece.empty() && piece[0] == '/') piece.erase(0, 1);
                const bool isIndex = !piece.empty() && piece.find_first_not_of("0123456789") == std::string::npos;
                const bool isFlag = piece == "true" || piece == "false";
                if (!piece.empty() && piece != "." && piece[0] != '#' && !isIndex && !isFlag) out.insert(piece);
            }
        }
    }
    const std::regex image(R"re(\[IMG=[^#\]]*#[^:\]]*:([A-Za-z0-9_]+)\])re");
    for (std::sregex_iterator i(text.begin(), text.end(), image), end; i != end; ++i)
        out.insert((*i)[1].str());
    return out;
}

TEST_F(DynamicPaletteTest, ThemeHasEveryColourTheEditorNames) {
    CDynamicPalette* p = load("theme", ZEK_TEST_THEME_DOCUMENT);
    ASSERT_NE(p, nullptr);
    // Names the code and the controls' declarations ask for.
    std::set<std::string> wanted = {
        names::ColorPanel, names::ColorDisabled, names::ColorDisabledText, "Panel_Hover", "PanelText",
        "PanelGradient", "RealisticPanel", "RealisticPanelGradient", "Text", "Default", "Button", "ButtonText",
        "Button_Active", "Button_Hover", "Button_ActiveHover", "ButtonText_Active", "ButtonText_Hover",
        "ButtonUnderlay", "ButtonUnderlay_Active", "ButtonUnderlay_ActiveHover", "ButtonAB", "ButtonABIndicator",
        "ButtonABIndicator_Hover", "CSSliderBar", "CSSliderBar_Hover", "CSSliderBarUnderlay",
        "CSSliderBarUnderlay_Hover", "CSSliderBarPit", "CSSelectLine", "CSPoint", "Shadow", "HintPanel",
        "ScrollerBar", "ScrollerBar_Hilite", "RulerLabel", "Action", "Selection", "Selection_Hover",
        "SelectionText", "SelectionLabel", "HoveredParagraph", "WindowBlocker", "HIDIcon", "Error", "Indicator", "Edge",
        "SpotlightColor", "Invisible", "Border"};
    for (int i = 1; i <= 8; ++i)
        wanted.insert("Custom" + std::to_string(i));
    for (int i = 1; i <= 16; ++i)
        wanted.insert("CustomSpec" + std::to_string(i));
    for (auto const& name : declaredColourNames())
        wanted.insert(name);
    const auto before = capture.console.texts().size();
    for (auto const& name : wanted) {
        CString key(name.c_str());
        EXPECT_TRUE(p->getDynamicColors().findNode(key) || p->getHoverColors().findNode(key)) << name;
        EXPECT_NE(p->findColor(key, 0.0), p->getDefaultColor()) << name;
    }
    EXPECT_EQ(capture.console.texts().size(), before);
}

// The contrast of text on a background where its table is drawn at a grey level (255 the full colour).
double contrastOn(CColor const* text, CColor const* background, int position = 255) {
    int a[3], b[3];
    text->getRGB(a[0], a[1], a[2], 255);
    background->getRGB(b[0], b[1], b[2], position);
    return contrastRatio(a, b);
}

TEST_F(DynamicPaletteTest, ThemeFillsItsColourList) {
    CDynamicPalette* p = load("theme", ZEK_TEST_THEME_DOCUMENT);
    ASSERT_NE(p, nullptr);
    auto* list = dynamic_cast<CValueList*>(root->findObject(CString("theme.palette.color-list")));
    ASSERT_NE(list, nullptr);
    CStringList lines;
    p->buildColorList(lines);
    ASSERT_GT(lines.getCount(), 1);
    ASSERT_EQ(list->getValues(true).getCount(), lines.getCount());
    for (int i = 0; i < lines.getCount(); ++i)
        EXPECT_EQ(str(list->getValues(true)[i]), str(lines[i])) << i;
}

TEST_F(DynamicPaletteTest, ThemeTextContrastIsAtLeastFourAndAHalf) {
    CDynamicPalette* p = load("theme", ZEK_TEST_THEME_DOCUMENT);
    ASSERT_NE(p, nullptr);
    const char* pairs[][2] = {
        {"Text", "Panel"},          {"PanelText", "Panel"},       {"SecondaryText", "Panel"},
        {"DisabledText", "Panel"},  {"RulerLabel", "Panel"},      {"HIDIcon", "Panel"},
        {"Text", "Surface"},        {"SecondaryText", "Surface"}, {"Text", "HoveredParagraph"},
        {"HintText", "HintPanel"},  {"ButtonText", "Button"},     {"ButtonText_Hover", "Button_Hover"},
        // A button's label is a caption drawn in "Text" whatever the button's state.
        {"Text", "Button_Active"}, {"Text", "Button_ActiveHover"},
        {"SelectionText", "Selection"}, {"Text", "Panel_Hover"}};
    for (auto const& pair : pairs) {
        EXPECT_GE(contrastOn(p->findColor(CString(pair[0]), 1.0), p->findColor(CString(pair[1]), 1.0)), 4.5)
            << pair[0] << " on " << pair[1];
    }
}

// Every shipped scheme, applied to the theme, keeps text legible on what it is drawn on, read
// where the image sets draw that background: button bodies at grey 224, the read-out plates'
// body and the A/B switch's other half at 176, the switch's lit half at the full colour.
TEST_F(DynamicPaletteTest, ShippedSchemesKeepTextLegibleWhereItIsDrawn) {
    CDynamicPalette* p = load("theme", ZEK_TEST_THEME_DOCUMENT);
    ASSERT_NE(p, nullptr);
    const CSharedBanks::BankList banks = shippedSchemes();
    ASSERT_EQ(banks.getCount(), 1);
    ASSERT_EQ(banks[0].getItemCount(), 3);
    struct Pair {
        char const* text;
        char const* background;
        int position;
    } const pairs[] = {
        {"Text", "Surface", 255},          // the wordmark and the preset name in the top bar
        {"SelectionLabel", "ButtonAB", 255}, // the current A/B letter
        {"ButtonABLabel", "ButtonAB", 176},  // the other one
        {"RulerLabel", "RulerPlate", 176},   // the band read-outs
        {"RulerLabel", "Sunken", 255},       // the gain ruler's labels beside the curves
        {"SunkenText", "Sunken", 255},       // the edit fields of the naming windows
        {"ButtonText", "Button", 224},
        // A button's label is a caption drawn in "Text" whatever the button's state.
        {"Text", "Button_Active", 224},
        {"Text", "Button_Error", 224},   // a routing choice shown as "?"
        {"Text", "ButtonUnderlay", 224}, // the underlay group row
        {"Text", "ButtonUnderlay_Active", 224},
        {"Text", "Panel", 255},
    };
    for (int s = 0; s < banks[0].getItemCount(); ++s) {
        const CAppData::ByteBuffer record = schemeRecord(banks[0][s]);
        ASSERT_EQ("", errorLines(p->applyScheme(record.data, record.capacity)));
        for (Pair const& pair : pairs) {
            EXPECT_GE(contrastOn(p->findColor(CString(pair.text), 1.0),
                                 p->findColor(CString(pair.background), 1.0), pair.position),
                      4.5)
                << str(banks[0][s].name) << ": " << pair.text << " on " << pair.background << " at " << pair.position;
        }
    }
}

// The colour editor's swatches are rimmed in the list's first text colour.
std::string declaredSwatchRimColor() {
    const std::string text = readText(ZEK_TEST_UI_DECLARATIONS);
    const std::regex list(R"re(text-source="ui\.palette\.color-list"[^>]*text-color1="([^"]+)")re");
    std::smatch m;
    return std::regex_search(text, m, list) ? m[1].str() : std::string();
}

// The text and field colours of every editable field the declarations hold: its selected text and
// its caret invert what is drawn there.
std::vector<std::pair<std::string, std::string>> declaredFieldColors() {
    const std::string text = readText(ZEK_TEST_UI_DECLARATIONS);
    const std::regex field(R"re(<ui:(readout|textview)\b[^>]*\bis-read-only="(0|false)"[^>]*>)re");
    const std::regex glyphs(R"re(\btext-color="/?([^"]*)")re"), body(R"re(\scolor="/?([^"]*)")re");
    std::vector<std::pair<std::string, std::string>> colors;
    for (std::sregex_iterator it(text.begin(), text.end(), field), end; it != end; ++it) {
        const std::string element = it->str();
        std::smatch g, b;
        std::regex_search(element, g, glyphs);
        std::regex_search(element, b, body);
        colors.emplace_back(g.empty() ? "" : g[1].str(), b.empty() ? "" : b[1].str());
    }
    return colors;
}

// A colour as an inverted region shows it: its red and green turned over, and the bit of 64 of
// its blue.
void invertedRGB(CColor const* c, int (&rgb)[3]) {
    c->getRGB(rgb[0], rgb[1], rgb[2], 255);
    rgb[0] ^= 255;
    rgb[1] ^= 255;
    rgb[2] ^= 64;
}

double luminanceAt(CColor const* c, int position) {
    int rgb[3], black[3] = {0, 0, 0};
    c->getRGB(rgb[0], rgb[1], rgb[2], position);
    return contrastRatio(rgb, black) * 0.05 - 0.05;
}

// Every shipped scheme keeps what the earlier check leaves out legible: the inverted selection and
// caret of edit boxes, the status line's hints, the focus outline of edit fields, the swatches' rims
// (which keep a swatch as dark or as light as the list in view), and the A/B switch, whose other half
// must not look pressed: on light panels a darker half reads as the chosen one. (The colour editor's
// group headings are dimmed as every list's disabled rows are, which the product's contrast test
// asks.)
TEST_F(DynamicPaletteTest, ShippedSchemesKeepHintsOutlinesAndStatesLegible) {
    CDynamicPalette* p = load("theme", ZEK_TEST_THEME_DOCUMENT);
    ASSERT_NE(p, nullptr);
    const CSharedBanks::BankList banks = shippedSchemes();
    ASSERT_EQ(banks.getCount(), 1);
    std::string rim = declaredSwatchRimColor();
    ASSERT_FALSE(rim.empty()) << "the colour list names no text colour for its swatches' rims";
    if (rim[0] == '/') rim = rim.substr(1);
    const auto fields = declaredFieldColors();
    ASSERT_FALSE(fields.empty()) << "the declarations hold no edit box";
    for (auto const& [glyphs, body] : fields)
        ASSERT_FALSE(glyphs.empty() || body.empty()) << "an edit box names no text or field colour";
    auto find = [&](char const* name) { return p->findColor(CString(name), 1.0); };
    for (int s = 0; s < banks[0].getItemCount(); ++s) {
        SCOPED_TRACE(str(banks[0][s].name));
        const CAppData::ByteBuffer record = schemeRecord(banks[0][s]);
        ASSERT_EQ("", errorLines(p->applyScheme(record.data, record.capacity)));
        // Selected text in an edit box, inverted: its glyphs on its block, and the block (and the
        // caret) on the field.
        for (auto const& [glyphs, body] : fields) {
            int glyphsInverted[3], bodyInverted[3], field[3];
            invertedRGB(find(glyphs.c_str()), glyphsInverted);
            invertedRGB(find(body.c_str()), bodyInverted);
            find(body.c_str())->getRGB(field[0], field[1], field[2], 255);
            EXPECT_GE(contrastRatio(glyphsInverted, bodyInverted), 4.5) << "selected text in edit boxes";
            EXPECT_GE(contrastRatio(bodyInverted, field), 3.0) << "the selection and the caret in edit boxes";
        }
        // The status line's body is drawn at grey 224 of its colour.
        EXPECT_GE(contrastOn(find("Text"), find("HintPanel"), 224), 4.5) << "hints";
        EXPECT_GE(contrastOn(find("Focus"), find("Sunken"), 255), 3.0) << "focus outline";
        EXPECT_GE(contrastOn(find("Focus"), find("Panel"), 255), 3.0) << "focus outline";
        for (char const* under : {"Sunken", "HoveredParagraph"})
            EXPECT_GE(contrastOn(find(rim.c_str()), find(under), 255), 3.0) << "swatch rims on " << under;
        EXPECT_GE(contrastOn(find("SelectionText"), find("Selection"), 255), 3.0) << "swatch rims when selected";
        if (luminanceAt(find("Panel"), 255) > 0.5) {
            EXPECT_GE(luminanceAt(find("ButtonAB"), 176), luminanceAt(find("ButtonAB"), 255) * 0.95)
                << "the A/B switch's other half is drawn as a pressed block";
        }
    }
}

} // namespace
} // namespace zek::test::dynamic_palette_test
