/*
 * Tests the tree objects that hold brush sets, palettes, image sets and fonts, together with the
 * colour swatch. The suite enters its resources by name once; each SetUp then registers the
 * classes if needed and loads ResourceObjectsTest.xml under root, and tests of declared image sets
 * or fonts also call loadSharedResources. Files reach an object through its "file" attribute or a
 * direct call of attrFile. Many checks compare the pointer from getResource before and after a
 * load, which tells a kept set from a replaced one.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "CResourceReader.h"
#include "Core/CObjectTestSupport.h"
#include "Core/LogCapture.h"
#include "Other/GfxTestSupport.h"
#include "Other/ImageSetTestSupport.h"
#include "Resources/CBrushSetObject.h"
#include "Resources/CColorSwatch.h"
#include "Resources/CFontObject.h"
#include "Resources/CImageSetObject.h"
#include "Resources/CPaletteObject.h"
#include "Resources/ResourceNames.h"
#include "ZekTestErrors.h"
#include "ZekTestResources.h"

namespace zek::resource_objects_test {
namespace {

using test::Bytes;
using test::errorLines;
using test::str;

// A tag of the tests' own for CPaletteObject; the other classes are registered under tags from
// names.
constexpr char TagTestPalette[] = "test:palette";

bool contains(std::string const& text, std::string const& part) {
    return text.find(part) != std::string::npos;
}

// A brush set of one brush of that size, or of no brush in another version.
Bytes oneBrushSet(double size, unsigned version = 1) {
    // For size 3.0 the bytes are the version, 1, the doubles 1.5 and 3.0, then 1, 0, 1 and a
    // single data byte. Dropping that last byte is enough to make the file damaged, as a later
    // test does.
    Bytes b;
    test::putU32(b, version);
    test::putU32(b, 1);
    test::put(b, size / 2);
    test::put(b, size);
    test::putU32(b, 1);
    test::putU32(b, 0);
    test::putU32(b, 1);
    b.push_back(200);
    return b;
}

// The image sets and fonts of SharedImageSetsTest.xml, entered as embedded
// resources (which live as long as the process).
void enterFixtureFiles() {
    static std::vector<std::pair<std::string, Bytes>> files;
    // Filled once per process. A second fill would free the bytes that the resource list already
    // points to.
    if (!files.empty()) return;
    test::SetSpec groupCaption; // the frame range 1 to 8 over images that start at 5
    groupCaption.ranges = {{"", 1, 8}};
    test::LayerRecord dot;
    dot.width = dot.height = 1;
    dot.pixels = test::runLength({{{2, 1, {}}}});
    groupCaption.images = {{5, {{0, {dot}}}}};
    // Starts as a copy of groupCaption, then gets its own range and image index. The range "Far"
    // starts at 50 while the only image sits at 0, so a lookup by that range misses the images.
    test::SetSpec first = groupCaption; // image 0 and a range beyond the images
    first.ranges = {{"Far", 50, 50}};
    first.images[0].index = 0;
    // The fonts differ in ascent alone: 15 for bold, 10 for small, and the fixture's own value,
    // 14, for regular. The ascent therefore tells the tests which file filled a style.
    test::FontSpec bold = test::fontFixture(), small = test::fontFixture();
    bold.ascent = 15;
    small.ascent = 10;
    files = {{"test/button.is", test::setBytes(test::imageSetFixture())},
             {"test/groupcaption.is", test::setBytes(groupCaption)},
             {"test/first.is", test::setBytes(first)},
             {"test/regular.fnt", test::fontBytes(test::fontFixture())},
             {"test/bold.fnt", test::fontBytes(bold)},
             {"test/small.fnt", test::fontBytes(small)}};
    // The list takes a bare pointer and a size, so files must stay unchanged after this loop.
    for (auto const& [name, bytes] : files)
        CResourceReader::MemoryResList[CString(name.c_str())] = {bytes.data(), (int)bytes.size()};
}

class ResourceObjectsTest : public test::ObjectTreeTest {
protected:
    // Runs once, ahead of the first SetUp, so the resources are in place before any XML that names
    // them is loaded.
    static void SetUpTestSuite() {
        test::enterProductResources();
        test::enterTestResources();
        enterFixtureFiles();
    }
    static void registerClasses() {
        test::ensureRegistry();
        // Static because registerCreator is given their addresses, which must stay valid after
        // this function returns.
        static CObjectHandlers brushSetTable, swatchTable, paletteTable, imageSetTable, fontTable;
        // The brush set's tag stands for all five: if it is present, the whole group is taken as
        // registered. A class added below is covered by the same check.
        if (CObject::Creators.findNode(CString(names::TagBrushSet))) return;
        CBrushSetObject::registerHandlers(brushSetTable);
        CObject::registerHandlers(swatchTable);
        // The palette's table gets the handlers of CObject only, so setting "file" on a palette
        // object does not load anything. The palette test relies on this.
        CObject::registerHandlers(paletteTable);
        CImageSetObject::registerHandlers(imageSetTable);
        CObject::registerHandlers(fontTable);
        ASSERT_EQ(0, CObject::registerCreator(names::TagBrushSet, &CBrushSetObject::create, &brushSetTable));
        ASSERT_EQ(0, CObject::registerCreator(names::TagColorSwatch, &CColorSwatch::create, &swatchTable));
        ASSERT_EQ(0, CObject::registerCreator(TagTestPalette, &CPaletteObject::create, &paletteTable));
        ASSERT_EQ(0, CObject::registerCreator(names::TagImageSet, &CImageSetObject::create, &imageSetTable));
        ASSERT_EQ(0, CObject::registerCreator(names::TagFont, &CFontObject::create, &fontTable));
    }
    // The image sets and fonts, in the shared tree as the product has them.
    void loadSharedResources() {
        // Loads into shared() and not root, because CImageSetObject::findImage takes only names
        // and finds its sets there.
        ASSERT_EQ("", test::errorText(shared()->loadXMLData("SharedImageSetsTest.xml", false)));
    }
    void SetUp() override {
        // The creators must be known before the load below, which makes objects from their tags.
        registerClasses();
        test::ObjectTreeTest::SetUp();
        ASSERT_EQ(0, test::errorText(root->loadXMLData("ResourceObjectsTest.xml", false)).size());
    }

    // Records a failed search with its path but does not stop the test, so the caller has to check
    // the result for null before using it.
    template <class T> T* find(char const* path) {
        cptr<T*> found;
        EXPECT_EQ("", test::errorText(root->findObjectChecked(found, CString(path)))) << path;
        return found.get();
    }
};

TEST_F(ResourceObjectsTest, BrushSetHandlerTable) {
    // A fresh table shows just what this class enters. The counts are exact, so a new handler
    // fails the test until the count is raised.
    CObjectHandlers table;
    CBrushSetObject::registerHandlers(table);
    ASSERT_EQ(1, table.attrHandlers.getCount());
    EXPECT_NE(nullptr, table.attrHandlers.findNode(CString("file")));
    ASSERT_EQ(1, table.eventHandlers.getCount());
    auto const* release = table.eventHandlers.findNode(CString("release-child-bridged"));
    ASSERT_NE(nullptr, release);
    // The event must be registered in the form that receives the arguments.
    EXPECT_TRUE(release->value.takesArgs);
}

TEST_F(ResourceObjectsTest, TheDeclaredBrushSetIsLoaded) {
    auto* object = find<CBrushSetObject>("bs.brushes");
    ASSERT_NE(nullptr, object);
    CBrushSet const* set = object->getResource();
    ASSERT_NE(nullptr, set);
    ASSERT_EQ(12, set->getCount());
    // The declared set comes from an embedded resource, and its brush data is borrowed from there
    // and not copied. A set read from disk, in the next test, has no borrowed data.
    EXPECT_NE(nullptr, set->getBrush(0).borrowedData);
    // The size asked for need not exist: 2.375 is answered with the brush of 2.25.
    EXPECT_EQ(2.25, set->findBrush(2.375)->size);
}

TEST_F(ResourceObjectsTest, FileChangesReplaceTheSet) {
    auto* object = find<CBrushSetObject>("bs.brushes");
    ASSERT_NE(nullptr, object);
    test::TempFolder folder;
    const CString one = test::writeFile(folder, "one.bs", oneBrushSet(3.0));
    ASSERT_EQ(0, object->setAttribute(CString(names::AttrFile), one, true));
    CBrushSet const* set = object->getResource();
    ASSERT_EQ(1, set->getCount());
    EXPECT_EQ(3.0, set->getBrush(0).size);
    // The data of a set loaded from a disk file belongs to the set, so nothing is borrowed.
    EXPECT_EQ(nullptr, set->getBrush(0).borrowedData);

    // An empty name keeps the set.
    ASSERT_EQ(0, object->setAttribute(CString(names::AttrFile), CString(""), true));
    // The same pointer as before: the empty name succeeds without touching the set.
    EXPECT_EQ(set, object->getResource());

    // Another version: an empty set, which replaces the old one.
    const CString v2 = test::writeFile(folder, "v2.bs", oneBrushSet(3.0, 2));
    // The file still holds one whole brush and differs from the first in its version alone. That
    // is no error: the call returns 0 and the result is a set of no brushes.
    ASSERT_EQ(0, object->setAttribute(CString(names::AttrFile), v2, true));
    // Asks the object again, since the earlier pointer belongs to the set that was replaced.
    ASSERT_NE(nullptr, object->getResource());
    EXPECT_EQ(0, object->getResource()->getCount());
}

TEST_F(ResourceObjectsTest, AFailedLoadKeepsTheSetAndNamesTheObject) {
    auto* object = find<CBrushSetObject>("bs.brushes");
    ASSERT_NE(nullptr, object);
    CBrushSet const* before = object->getResource();
    const std::string lines =
        errorLines(object->setAttribute(CString(names::AttrFile), CString("../../../Gfx/none.bs"), true));
    // Error 2 is the system's code for a file that does not exist.
    EXPECT_TRUE(contains(lines, "Unable to open file '../../../Gfx/none.bs' for reading (error 2).")) << lines;
    // The handler's line names the object; the forwarder adds one line of its own.
    const std::regex located("/derize/Sources/UI/Resources/CBrushSetObject\\( \\d+ \\) // " +
                             str(object->getFullName()) +
                             "\n/derize/Sources/UI/Resources/CBrushSetObject\\( \\d+ \\)\n");
    // The pattern accepts any line number, so edits to the source file do not break it. It does
    // fix the order: the line with the object's name comes directly before the forwarder's line.
    EXPECT_TRUE(std::regex_search(lines, located)) << lines;
    EXPECT_EQ(before, object->getResource());

    // A damaged file is refused the same way.
    Bytes damaged = oneBrushSet(3.0);
    // One byte short, so the brush's data ends early. Unlike another version, this is an error,
    // and the old set stays.
    damaged.pop_back();
    test::TempFolder folder;
    const CString file = test::writeFile(folder, "damaged.bs", damaged);
    EXPECT_NE("", errorLines(object->setAttribute(CString(names::AttrFile), file, true)));
    EXPECT_EQ(before, object->getResource());

    // A new object whose file is missing holds no set.
    CBrushSetObject* fresh = make<CBrushSetObject>(root, "fresh", names::TagBrushSet);
    // With no earlier set to fall back on, the failed load leaves the resource null.
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE("",
              errorLines(fresh->setAttribute(CString(names::AttrFile), CString("/no/such/file.bs"), true)));
    EXPECT_EQ(nullptr, fresh->getResource());
}

TEST_F(ResourceObjectsTest, AReadOnlyObjectIgnoresItsFile) {
    // As the shared tree's objects are once start-up has built it.
    CBrushSetObject* object = make<CBrushSetObject>(root, "sealed", names::TagBrushSet);
    ASSERT_NE(nullptr, object);
    // Must come before the call of attrFile, as the test is about a file name that arrives once
    // the object is sealed.
    object->markReadOnly();

    CAttribute file;
    file = "../../../Gfx/Brushes/brushes.bs";
    // Called directly, so the result is that of the handler itself. It reports success and loads
    // nothing, so a sealed object ignores the name without an error.
    EXPECT_EQ(0, object->attrFile(file));
    EXPECT_EQ(nullptr, object->getResource());
}

TEST_F(ResourceObjectsTest, PaletteObjectLoadsThroughAttrFile) {
    CPaletteObject* object = make<CPaletteObject>(root, "pal", TagTestPalette);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(nullptr, object->getResource());
    // "file" has no handler: it stays plain data.
    ASSERT_EQ(0, object->setAttribute(CString(names::AttrFile), CString("/no/such/file.plte"), true));
    EXPECT_EQ(nullptr, object->getResource());

    // One palette entry named "Default", whose colour table is filled with 77 throughout.
    // Whichever table entry getRGB reads, red comes out as 77.
    Bytes palette;
    test::putU32(palette, 1);
    test::putU32(palette, 1);
    test::putString(palette, "Default");
    test::put(palette, 1.0);
    palette.insert(palette.end(), CColor::TableBytes, 77);
    test::putU32(palette, 0);
    test::TempFolder folder;
    const CString file = test::writeFile(folder, "theme.plte", palette);
    CAttribute name;
    name = str(file).c_str();
    // The direct call does load, in contrast to the attribute of the same name above.
    ASSERT_EQ(0, object->attrFile(name));
    ASSERT_NE(nullptr, object->getResource());
    int r, g, b;
    object->getResource()->getDefaultColor()->getRGB(r, g, b, 0);
    EXPECT_EQ(77, r);

    CPalette const* before = object->getResource();
    name = "/no/such/file.plte";
    const std::string lines = errorLines(object->attrFile(name));
    EXPECT_TRUE(contains(lines, "/derize/Sources/UI/Resources/CPaletteObject( ")) << lines;
    // A failed load keeps the palette, as it does for the brush set.
    EXPECT_EQ(before, object->getResource());
}

TEST_F(ResourceObjectsTest, ProductSwatch) {
    auto* swatch = find<CColorSwatch>("color-swatch");
    ASSERT_NE(nullptr, swatch);
    // The index counts from 0 and the names from 1: getColor(0) is "Custom1" and getColor(7) is
    // "Custom8".
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ("Custom" + std::to_string(i + 1), str(swatch->getColor(i))) << i;
    // An index without an entry, above or below the range, gives an empty name and no error.
    EXPECT_TRUE(swatch->getColor(8).isEmpty());
    EXPECT_TRUE(swatch->getColor(-1).isEmpty());

    // Built once: later changes of an entry do not reach the map.
    CObject* first = root->findObject(CString("color-swatch.c1"));
    ASSERT_NE(nullptr, first);
    // The entry itself accepts the new colour; the check below shows that the swatch still answers
    // with the old one.
    ASSERT_EQ(0, first->setAttribute(CString(names::AttrColor), CString("Changed"), true));
    EXPECT_EQ("Custom1", str(swatch->getColor(0)));
}

TEST_F(ResourceObjectsTest, SwatchEntries) {
    auto* swatch = find<CColorSwatch>("odd");
    ASSERT_NE(nullptr, swatch);
    // Each row is an index and the name expected for it; the empty name stands for an entry that
    // was left out or has no colour.
    const struct {
        int index;
        char const* name;
    } cases[] = {
        {3, "Second"}, // the later of two entries
        {5, ""},       // no "is-color"
        {6, ""},       // "is-color" false
        {4, ""},       // an entry without a colour
        {8, ""},       // an "is-color" that is no bool counts as false
        {0, "Zero"},   // an index that is no number counts as 0
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.name, str(swatch->getColor(c.index))) << c.index;
    // Names keep their character width.
    CString const& wide = swatch->getColor(-2);
    // The index is a key and not a position, so an entry declared under -2 is found. Its name
    // contains the euro sign, which does not fit a one-byte Latin-1 character, so the string has
    // to stay wide.
    EXPECT_TRUE(wide.isWide());
    EXPECT_EQ(CString(L"Rot\u20ac"), wide);
}

TEST_F(ResourceObjectsTest, ImageSetHandlerTable) {
    CObjectHandlers table;
    CImageSetObject::registerHandlers(table);
    ASSERT_EQ(1, table.attrHandlers.getCount());
    EXPECT_NE(nullptr, table.attrHandlers.findNode(CString("file")));
    ASSERT_EQ(1, table.eventHandlers.getCount());
    EXPECT_NE(nullptr, table.eventHandlers.findNode(CString("release-child-bridged")));
}

TEST_F(ResourceObjectsTest, DeclaredImageSetsAreLoadedInPlace) {
    loadSharedResources();
    cptr<CImageSetObject*> button;
    ASSERT_EQ("", test::errorText(shared()->findObjectChecked(button, CString("is.button"))));
    CImageSet const* set = button->getResource();
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(11, set->getRangeStartIndex(CString("Pushed")));
    // External pixels mean that the layer reads straight from the embedded resource, which
    // therefore has to outlive the set.
    EXPECT_NE(nullptr, set->getImage(2)->getLayer(0)->data.externalPixels);
    // Reads through the lent pixels as well, so a wrong offset into the resource can show up here;
    // the count must be above zero to prove that something was read.
    EXPECT_GT(test::touchEveryPixel(*set), 0);

    cptr<CImageSetObject*> unloaded;
    ASSERT_EQ("", test::errorText(shared()->findObjectChecked(unloaded, CString("is.unloaded"))));
    // The object exists but holds no set, a case that findImage has to cope with in the next test.
    EXPECT_EQ(nullptr, unloaded->getResource());
}

TEST_F(ResourceObjectsTest, FindImageByRange) {
    loadSharedResources();
    auto* button = static_cast<CImageSetObject*>(shared()->findObject(CString("is.button")));
    auto* first = static_cast<CImageSetObject*>(shared()->findObject(CString("is.first")));
    ASSERT_NE(nullptr, button);
    ASSERT_NE(nullptr, first);
    CImageSet const* buttons = button->getResource();
    CImageSet const* firsts = first->getResource();
    // The expected images are taken from the sets themselves, so the loop compares identity and
    // not content. In the button set the unnamed range starts at image 1 and "Pushed" at 11.
    const struct {
        char const* set;
        char const* range;
        bool fallBack;
        CImage const* found;
    } cases[] = {
        {"is.button", "Pushed", false, buttons->getImage(11)},
        {"shared::is.button", "Pushed", false, buttons->getImage(11)},
        {"is.button", "", false, buttons->getImage(1)},
        // The range starts at an empty slot, and so is slot 0.
        {"is.groupcaption", "", true, nullptr},
        {"is.groupcaption", "", false, nullptr},
        // Beyond the slots: slot 0 only when asked to fall back.
        {"is.first", "Far", true, firsts->getImage(0)},
        {"is.first", "Far", false, nullptr},
        {"is.first", "Missing", false, firsts->getImage(0)}, // logged, then 0
        {"is.unloaded", "", true, nullptr},
        {"is.plain", "", true, nullptr},
        {"is.none", "", true, nullptr},
        {"", "", true, nullptr},
    };
    // Starts before the loop so that it catches what the lookups log.
    test::ScopedCaptureConsole capture;
    for (auto const& c : cases)
        EXPECT_EQ(c.found, CImageSetObject::findImage(CString(c.set), CString(c.range), c.fallBack))
            << c.set << " " << c.range << " " << c.fallBack;
    // Exactly one line for all the rows: only an unknown range name in a loaded set is logged.
    // Unknown sets, sets without a resource and ranges beyond the images stay silent.
    EXPECT_EQ((std::vector<std::string>{"Range not found <Missing>"}), capture.console.texts());
    // Makes sure that the "Pushed" rows compared real images and not null with null.
    EXPECT_NE(nullptr, buttons->getImage(11));
}

TEST_F(ResourceObjectsTest, ImageSetFileChanges) {
    CImageSetObject* object = make<CImageSetObject>(root, "sets", names::TagImageSet);
    ASSERT_NE(nullptr, object);
    // On an object that never had a set the empty name also succeeds, and the resource stays null.
    ASSERT_EQ(0, object->setAttribute(CString(names::AttrFile), CString(""), true));
    EXPECT_EQ(nullptr, object->getResource());

    test::TempFolder folder;
    const CString file = test::writeFile(folder, "button.is", test::setBytes(test::imageSetFixture()));
    ASSERT_EQ(0, object->setAttribute(CString(names::AttrFile), file, true));
    CImageSet const* set = object->getResource();
    ASSERT_NE(nullptr, set);
    // Copied from the file, not lent.
    EXPECT_EQ(nullptr, set->getImage(2)->getLayer(0)->data.externalPixels);

    Bytes damaged = test::setBytes(test::imageSetFixture());
    // Cut to half its length, so the data ends before the set is complete.
    damaged.resize(damaged.size() / 2);
    const CString broken = test::writeFile(folder, "broken.is", damaged);
    const std::string lines = errorLines(object->setAttribute(CString(names::AttrFile), broken, true));
    EXPECT_TRUE(contains(lines, "/derize/Sources/UI/Resources/CImageSetObject( ")) << lines;
    EXPECT_TRUE(contains(lines, " // " + str(object->getFullName()) + "\n")) << lines;
    // The broken file was refused before it could replace the set: the pointer is unchanged.
    EXPECT_EQ(set, object->getResource());

    object->markReadOnly();
    // The name is that of a resource entered by enterFixtureFiles, so the unchanged set below is
    // due to the read-only mark and not to a missing file.
    EXPECT_EQ(0, object->setAttribute(CString(names::AttrFile), CString("test/first.is"), true));
    EXPECT_EQ(set, object->getResource());
}

TEST_F(ResourceObjectsTest, FontStyles) {
    const struct {
        char const* name;
        int style;
    } cases[] = {{"bold", CFontObject::Bold},         {"bold-italic", CFontObject::BoldItalic},
                 {"italic", CFontObject::Italic},     {"regular", CFontObject::Regular},
                 {"superscript", CFontObject::Superscript}, {"Bold", -1},
                 {"", -1},                            {"regular ", -1}};
    // Names must match exactly: "Bold" with a capital and "regular " with a trailing space both
    // give -1, as does the empty name.
    for (auto const& c : cases)
        EXPECT_EQ(c.style, CFontObject::findStyle(CString(c.name))) << c.name;
}

TEST_F(ResourceObjectsTest, DeclaredFontsFillTheirStyles) {
    loadSharedResources();
    cptr<CFontObject*> base, off, twice;
    ASSERT_EQ("", test::errorText(shared()->findObjectChecked(base, CString("font.base"))));
    ASSERT_EQ("", test::errorText(shared()->findObjectChecked(off, CString("font.off"))));
    ASSERT_EQ("", test::errorText(shared()->findObjectChecked(twice, CString("font.twice"))));

    // base: regular 14, bold 15, superscript 10; the others fall back to regular.
    const int ascents[] = {15, 14, 14, 14, 10};
    // Walks the styles by number, so ascents has to follow their order: bold comes first and
    // superscript last.
    for (int style = 0; style < CFontObject::StyleCount; ++style) {
        ASSERT_NE(nullptr, base->getFont(style)) << style;
        EXPECT_EQ(ascents[style], base->getFont(style)->ascent) << style;
    }
    // The same pointer, so an undeclared style shares the regular font and has no copy of its own.
    EXPECT_EQ(base->getFont(CFontObject::Regular), base->getFont(CFontObject::Italic));
    // The number -1, which findStyle returns for an unknown name, also gets the regular font.
    EXPECT_EQ(base->getFont(CFontObject::Regular), base->getFont(-1));
    EXPECT_NE(nullptr, base->getFont(CFontObject::Bold)->getGlyph('A'));

    // Nothing declared as a style: no font at all.
    for (int style = 0; style < CFontObject::StyleCount; ++style)
        EXPECT_EQ(nullptr, off->getFont(style)) << style;

    // bold-italic fills its own slot; of two regulars the later wins.
    EXPECT_EQ(10, twice->getFont(CFontObject::BoldItalic)->ascent);
    // The second regular replaced the first, so its ascent of 15 is the one seen.
    EXPECT_EQ(15, twice->getFont(CFontObject::Regular)->ascent);
    EXPECT_EQ(15, twice->getFont(CFontObject::Bold)->ascent);
}

TEST_F(ResourceObjectsTest, FontErrorsNameTheObject) {
    const struct {
        char const* resource;
        char const* message;
    } cases[] = {
        {"FontStyleErrorTest.xml", "Unknown font style 'Bold'."},
        {"FontFileErrorTest.xml", "Unable to open file 'test/none.fnt' for reading (error 2)."},
    };
    for (auto const& c : cases) {
        // The load itself must fail: the font's error travels up through loadXMLData, gaining
        // lines on the way, and all of them are searched below.
        const std::string lines = errorLines(root->loadXMLData(CString(c.resource), false));
        EXPECT_TRUE(contains(lines, c.message)) << lines;
        // The last line checked must end in the name of the failing object. The pattern allows
        // either name in both cases; it is the message above that tells the two cases apart.
        EXPECT_TRUE(std::regex_search(lines, std::regex("/derize/Sources/UI/Resources/CFontObject\\( \\d+ \\) // "
                                                        "(upper|missing)\n")))
            << lines;
    }
}

} // namespace
} // namespace zek::resource_objects_test
