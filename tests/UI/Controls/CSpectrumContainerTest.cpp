/*
 * Tests which plots a spectrum container creates for its main, underlay, static and import
 * records, and how its parameters drive them. The fixture declares the parameters in the instance,
 * makes them live, bridges them to the editor and then builds containers holding the handles a
 * test asks for. A test writes a parameter from the instance's side or through a handle, lets a
 * tick carry the change over, and reads the records, plots and legend labels. Tests that use
 * findHandle or setTexts must first store the container in last. Replaced plots and labels stay
 * children until settle() has run, so counts taken before and after it differ.
 */
#include "CSpectrumContainer.h"

#include <cmath>
#include <functional>

#include "CSpectrumData.h"
#include "UI/ListTestSupport.h"
#include "UI/ViewTestSupport.h"

namespace zek::test::spectrum_container_test {
namespace {

// Run by the container on itself before its own initChilds: its UI parameters.
std::function<void(CObject*)> BuildParams;

// The handles become children before the base initChilds runs, so the base code already finds
// them. With BuildParams empty this is the plain container.
struct TestContainer : CSpectrumContainer {
    static CObject* create() { return new TestContainer; }
    long initChilds() override {
        // Calling an empty std::function throws, and BuildParams is null outside container(), so
        // the check is needed.
        if (BuildParams) BuildParams(this);
        return CSpectrumContainer::initChilds();
    }
};

// The container's parameters: handle name, instance parameter, data type, range, defaults
// and further declaration attributes.
struct ParamDecl {
    // The range and defaults are texts because they are passed on as attributes. The defaults hold
    // one value per element: the colours "1,2,3,4" give the main record 1, the underlay 2 and
    // import record 0 colour 3.
    char const *handle, *param, *type, *converter, *min, *max, *defaults;
    AttrList extra;
};
// The underlay group comes first: the colour step needs it once "use-underlay" is set.
const ParamDecl Params[] = {
    {"ui-param-spec-underlay-group", "sc-underlay-group", "", "shared::audio.paramcvt.enum", "0", "3", "0", {}},
    {"ui-param-import-color", "sc-import-color", "", "shared::audio.paramcvt.enum", "0", "16", "1,2,3,4",
     {{"is-single-group", "false"}}},
    {"ui-param-import-slots", "sc-import-slots", "", "shared::audio.paramcvt.enum", "0", "8", "0,0", {}},
    {"ui-param-show-import-spectrums", "sc-show-imports", "", "shared::audio.paramcvt.enum-enable", "0", "1", "0", {}},
    {"ui-param-static-color", "sc-static-color", "", "shared::audio.paramcvt.real", "-8", "8", "2,2", {}},
    {"ui-param-static-data", "sc-static-data", "raw", "shared::audio.paramcvt.text", "", "", "-,-", {}},
    {"ui-param-static-enable", "sc-static-enable", "", "shared::audio.paramcvt.real", "0", "1", "1,1", {}},
    {"ui-param-static-name", "sc-static-name", "string", "shared::audio.paramcvt.text", "", "", "A,B", {}},
    {"ui-param-static-shift", "sc-static-shift", "string", "shared::audio.paramcvt.text", "", "", "0,0", {}},
};

// Lives at namespace scope, so it outlasts the fixture object that gtest creates for each test;
// the classes are registered only by a SetUp that finds it unset.
inline RegistryMark ContainerClassesRegistered;

class SpectrumContainerTest : public ListTest {
protected:
    // The steps build on each other: parameters are declared before they are made live, bridges
    // name the parameters, and the root view names ui.window, which must exist by then.
    void SetUp() override {
        ensureViewRegistry();
        ListTest::SetUp();
        if (!ContainerClassesRegistered) {
            ContainerClassesRegistered = true;
            static const CreatorRow rows[] = {
                {"test:sc-spectrum", &CSpectrum::create, &CSpectrum::registerHandlers},
                {"test:sc-container", &TestContainer::create, &CSpectrumContainer::registerHandlers},
            };
            // Static, like the rows, so both stay valid after SetUp returns, whatever the registry
            // keeps of them.
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        BuildParams = nullptr;
        CObject* io = audio->findObject(CString(".modMain.io-params"));
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can rely
        // on the parameters being there.
        ASSERT_NE(io, nullptr);
        // Remembers where this fixture's definitions start, so that the second loop makes live
        // only those added by the first one and leaves earlier entries of defs alone.
        const std::size_t first = defs.size();
        for (ParamDecl const& p : Params)
            declare(io, p.param, p.type, p.converter, p.min, p.max, p.defaults, p.extra);
        for (std::size_t i = first; i < defs.size(); ++i)
            live((std::string("plugin.modMain.io-params.") + defs[i].first).c_str(), defs[i].second);
        // A bridge is found later as the parameter's name plus "-bridge", for example
        // ui.sc-import-slots-bridge; container() builds that name, so the two must agree.
        for (ParamDecl const& p : Params)
            bridge(p.param, std::string("io-params.") + p.param);
        exchange = makeWith<CVizExchange>(ui, "viz-exchange", "ui:viz-exchange",
                                          {{"interface-client", "ui.interface-client"}, {"timer-tag", "core:timer"}});
        tick();
        ASSERT_EQ(errorLines(ui->loadXMLData(CString("SpectrumContainerTest.xml"), false)), "");
        makeWith(ui, "window-shared-data", names::TagWindowSharedData, {});
        makeWith(ui, "window", TagTestWindow, {});
        makeWith(ui, "palette", names::TagDynamicPalette, {{"colors", "Panel"}});
        rootView = makeWith<CView>(ui, "root", names::TagView,
                                   {{"is-root-view", "true"}, {"window", "ui.window"}, {"width", "200"},
                                    {"height", "100"}});
        staticList = ui->findObject(CString(".static-list"));
        importList = ui->findObject(CString(".import-list"));
    }
    // BuildParams is global and its lambda captures this fixture, so it must not outlive it, even
    // when a test ends early.
    void TearDown() override {
        BuildParams = nullptr;
        ListTest::TearDown();
    }

    // A container with the attributes given (after a plot tag and the two lists) and
    // the handles of the parameters named; err receives the result, else it must succeed.
    TestContainer* container(AttrList extra, std::vector<std::string> const& handles = {}, long* err = nullptr) {
        // The test's attributes go behind these, and a later entry for the same name wins:
        // PlotTemplateErrors replaces "spectrum-tag" this way, and the static legend test replaces
        // its list.
        AttrList attrs = {{"spectrum-tag", "test:sc-plot"},
                          {"color-swatch", "ui.swatch"},
                          {"export-label-tag", "test:sc-label"},
                          {"export-specstatic-list", "ui.static-list"},
                          {"export-specimport-list", "ui.import-list"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        // The handles are copied into the lambda. The loop runs over Params and not over the
        // handles, so they are created in table order: the colour test lists the underlay group
        // last and still gets it first.
        BuildParams = [this, handles](CObject* o) {
            for (ParamDecl const& p : Params)
                if (std::find(handles.begin(), handles.end(), p.handle) != handles.end())
                    makeWith<CUIParam>(o, p.handle, "ui:ui-param",
                                       {{"bridge", ("ui." + std::string(p.param) + "-bridge").c_str()}});
        };
        auto* made = makeWith<TestContainer>(rootView, "spectra", "test:sc-container", attrs, err);
        // Cleared at once so that no other container picks up these handles.
        BuildParams = nullptr;
        return made;
    }
    static std::vector<std::string> allHandles() {
        std::vector<std::string> out;
        for (ParamDecl const& p : Params)
            out.push_back(p.handle);
        return out;
    }
    // Writes values to group of a parameter from the instance's side; the editor hears of it.
    void setParam(char const* param, std::vector<double> const& v, int group = 0) {
        // The values go to the elements from 0 on, in the group given; elements past the end of v
        // are not written.
        write(collector->getParam(CString("plugin.modMain.io-params.") + param), group, 0, v);
        tick();
    }
    // Writes the texts (';' between elements) through the container's handle.
    void setTexts(char const* param, char const* texts) {
        // Searches below last, so last must already be the container under test.
        CUIParam* handle = findHandle(param);
        ASSERT_NE(handle, nullptr);
        std::string all(texts);
        int element = 0;
        // For "3;3 dB" the first pass finds the separator at 1 and writes "3" to element 0. The
        // second starts at 2 and finds none; end - at is then huge, but substr stops at the end of
        // the text, so element 1 gets "3 dB" and the loop ends. Empty pieces are written as empty
        // texts.
        for (std::size_t at = 0;; ++element) {
            const std::size_t end = all.find(';', at);
            handle->setStringValue(element, CString(all.substr(at, end - at).c_str()), 0);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        tick();
    }
    // Translates the parameter's name into the handle's name through Params. The result is null
    // for a name not in the table and for a handle the container was built without.
    CUIParam* findHandle(char const* param) {
        for (ParamDecl const& p : Params)
            if (std::string(p.param) == param)
                return dynamic_cast<CUIParam*>(last->findObject(CString(".") + p.handle));
        return nullptr;
    }
    // The container's plots, in child order.
    static std::vector<CSpectrum*> plots(CObject* c) {
        // Looks at direct children only and returns plain pointers that own nothing. Plots already
        // replaced are still listed until settle() has run.
        std::vector<CSpectrum*> out;
        for (cptr<CObject*> const& child : c->getChilds())
            if (auto* p = dynamic_cast<CSpectrum*>(child.get())) out.push_back(p);
        return out;
    }
    // "title/color" of each child of a list.
    static std::vector<std::string> labels(CObject* list) {
        // Either half may be empty: a label without a colour reads "title/".
        std::vector<std::string> out;
        for (cptr<CObject*> const& child : list->getChilds())
            out.push_back(std::string(child->getStringAttribute(CString("title")).getCStr()) + "/" +
                          child->getStringAttribute(CString("color")).getCStr());
        return out;
    }
    // Runs the bridged releases.
    void settle() {
        // Must run before a test counts or lists children after something was replaced; until then
        // the old objects are still among them.
        loop->pump();
        loop->pump();
    }
    static std::string attr(CObject* o, char const* name) { return o->getStringAttribute(CString(name)).getCStr(); }

    CVizExchange* exchange = nullptr;
    CView* rootView = nullptr;
    CObject* staticList = nullptr;
    CObject* importList = nullptr;
    // Set by the tests themselves, not by container(). After releasing a container a test must
    // assign the next one before it calls findHandle or setTexts.
    TestContainer* last = nullptr;
};

using Strings = std::vector<std::string>;

// Checks the attributes of one plot of each kind against a table. The parameter keeps slots from 1
// and the plots from 0, so slot 3 shows up as export-slot 2, while slot 0 leaves the second import
// record without plots.
TEST_F(SpectrumContainerTest, EachRecordKindGetsItsPlotsAndAttributes) {
    last = container({{"viz-name-extra", "extra"},
                      {"group-selector-extra", "ui.gsel2"},
                      {"static-spectrum-count-max", "1"},
                      {"import-slot-count", "2"}},
                     allHandles());
    ASSERT_NE(last, nullptr);
    setParam("sc-import-slots", {3, 0});
    auto& main = last->getMainSpectrum();
    auto& under = last->getUnderlaySpectrum();
    auto& imports = last->getImportSpectrums();
    auto& statics = last->getStaticSpectrums();
    ASSERT_EQ(imports.getCount(), 2);
    ASSERT_EQ(statics.getCount(), 1);
    // hidden, colour, slot, z-index, viz, group selector, static, opacity
    struct Case {
        char const* what;
        CSpectrum* plot;
        Strings expected;
    } const cases[] = {
        {"main", main.spectrum, {"0", "1", "-1", "100 ^", "live", "", "", ""}},
        {"main extra", main.extraSpectrum, {"0", "1", "-1", "100 ^", "extra", "", "", "0.5500"}},
        {"underlay", under.spectrum, {"0", "2", "-1", "100 ^", "live", "ui.gsel2", "", ""}},
        {"underlay extra", under.extraSpectrum, {"0", "2", "-1", "100 ^", "extra", "ui.gsel2", "", "0.5500"}},
        {"static", statics[0].spectrum, {"0", "2", "-1", "100 ^", "", "", "1", ""}},
        {"import", imports[0].spectrum, {"0", "3", "2", "1 ^", "live", "", "", ""}},
        {"import extra", imports[0].extraSpectrum, {"0", "3", "2", "1 ^", "extra", "", "", "0.5500"}},
    };
    // The null check comes first because attr() reads through the pointer. The attribute names
    // below must stay in the order of the expected texts, since the two lists are compared element
    // by element.
    for (Case const& c : cases) {
        ASSERT_NE(c.plot, nullptr) << c.what;
        Strings got;
        for (char const* a : {"is-hidden", "color-index", "export-slot", "z-index", "viz-name", "group-selector",
                              "is-static", "draw-opacity"})
            got.push_back(attr(c.plot, a));
        EXPECT_EQ(got, c.expected) << c.what;
    }
    EXPECT_EQ(statics[0].extraSpectrum.get(), nullptr) << "a snapshot has no extra plot";
    EXPECT_EQ(imports[1].spectrum.get(), nullptr) << "slot 0 disables the record";
    // Two plots each for main, underlay and import record 0, plus one for the snapshot.
    EXPECT_EQ(plots(last).size(), 7u);

    // Without "group-selector-extra" no underlay plots exist.
    setParam("sc-import-slots", {0, 0});
    // The slots were set to 0 first because parameter values belong to the instance and outlive
    // the container; the next one would otherwise read slot 3 again.
    last->release();
    last = container({{"viz-name-extra", "extra"}}, allHandles());
    EXPECT_FALSE(last->getUnderlaySpectrum().isEnabled);
    // Only the main plot and its extra remain, as no static records are asked for either.
    EXPECT_EQ(plots(last).size(), 2u);
}

// Follows one import record through the changes that keep its plot objects and those that replace
// them. Four plots are the steady state: main and import, each with its extra.
TEST_F(SpectrumContainerTest, PlotsAreKeptRefreshedOrRebuiltAsTheirRecordChanges) {
    last = container({{"viz-name-extra", "extra"}, {"import-slot-count", "1"}},
                     {"ui-param-import-color", "ui-param-import-slots"});
    // The reference could go stale if the record array grew. It does not here: of the three
    // colours written below, two belong to main and underlay, and only the third reaches an import
    // record.
    auto& record = last->getImportSpectrums()[0];
    setParam("sc-import-slots", {3});
    CSpectrum* plot = record.spectrum;
    CSpectrum* extra = record.extraSpectrum;
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(extra, nullptr);

    // A colour change and hiding keep the plots and refresh both.
    setParam("sc-import-color", {1, 2, 7});
    record.isVisible = false;
    record.gainShift = -6.0;
    ASSERT_EQ(errorLines(last->rebuildSpectrums()), "");
    EXPECT_EQ(record.spectrum.get(), plot);
    EXPECT_EQ(record.extraSpectrum.get(), extra);
    // The colour 7 came from element 2 of the parameter, the other two values from the fields set
    // directly on the record. Both plots must carry all three.
    for (CSpectrum* p : {plot, extra})
        EXPECT_EQ(attr(p, "is-hidden") + " " + attr(p, "color-index") + " " + attr(p, "gain-shift"), "1 7 -6.0000");
    // Disabled and enabled again before a rebuild: still the same plots.
    record.isEnabled = false;
    record.isEnabled = true;
    ASSERT_EQ(errorLines(last->rebuildSpectrums()), "");
    EXPECT_EQ(record.spectrum.get(), plot);

    // Another slot: new plots; the old ones go once the bridged releases run.
    setParam("sc-import-slots", {6});
    // Comparing addresses is sound here because the old plot is still a child, so the new one
    // cannot have been given its memory.
    ASSERT_NE(record.spectrum.get(), plot);
    EXPECT_EQ(attr(record.spectrum, "export-slot"), "5");
    EXPECT_EQ(attr(record.extraSpectrum, "export-slot"), "5");
    // The four current plots and the two replaced ones.
    EXPECT_EQ(plots(last).size(), 6u);
    settle();
    EXPECT_EQ(plots(last).size(), 4u);
    // The old pointers are only compared, not read through, because their objects may no longer
    // exist after settle().
    for (CSpectrum* p : plots(last))
        EXPECT_TRUE(p != plot && p != extra);

    // Slot 0: the record loses its plots.
    setParam("sc-import-slots", {0});
    EXPECT_EQ(record.spectrum.get(), nullptr);
    settle();
    EXPECT_EQ(plots(last).size(), 2u);
}

// A bad plot template is reported by the container's creation, but the container itself still
// comes back, without children. The test therefore has to release it in each round.
TEST_F(SpectrumContainerTest, PlotTemplateErrors) {
    struct Case {
        char const *tag, *message;
    } const cases[] = {
        {"", "Run-time template '' does not exist."},
        {"test:missing", "Run-time template 'test:missing' does not exist."},
        {"test:sc-not-a-plot", "Object of invalid class created (child tag 'test:sc-not-a-plot', child name 'spectrum')."},
    };
    for (Case const& c : cases) {
        long err = 0;
        // Passing err makes container() hand the error back instead of requiring success.
        TestContainer* made = container({{"spectrum-tag", c.tag}}, {}, &err);
        EXPECT_EQ(errorMessage(err), c.message) << c.tag;
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->getChilds().isEmpty()) << "the wrong object is released at once";
        EXPECT_EQ(made->getMainSpectrum().spectrum.get(), nullptr);
        made->release();
    }
}

// Covers three ways a record gets its colour: from the colour parameter, from the group the
// underlay follows, and from the slot's name. Each part releases its container before building the
// next.
TEST_F(SpectrumContainerTest, ColourAndSlotParametersMapToTheRecords) {
    // The import colours: elements past the records grow them.
    last = container({{"import-slot-count", "1"}}, {"ui-param-import-color", "ui-param-import-slots"});
    // Elements 0 and 1 go to main and underlay, so six colours leave four for the imports: the
    // single record grows to four, with colours 7 to 10.
    setParam("sc-import-color", {5, 6, 7, 8, 9, 10});
    ASSERT_EQ(last->getImportSpectrums().getCount(), 4);
    std::vector<int> colors;
    for (auto const& r : last->getImportSpectrums())
        colors.push_back(r.colorIndex);
    EXPECT_EQ(colors, (std::vector<int>{7, 8, 9, 10}));
    EXPECT_EQ(last->getMainSpectrum().colorIndex, 5);
    EXPECT_EQ(last->getUnderlaySpectrum().colorIndex, 6);
    // Slots count from 1; 0 disables; every record takes the main viz name.
    setParam("sc-import-slots", {2, 0, 4});
    // The slot index is the parameter less one, so 2 becomes 1 and 4 becomes 3. Record 3 exists
    // only because of the colours; no slot was written for it, and it stays disabled at -1.
    Strings slots;
    for (auto const& r : last->getImportSpectrums())
        slots.push_back(std::to_string(r.slotIndex) + (r.isEnabled ? "+" : "-"));
    EXPECT_EQ(slots, (Strings{"1+", "-1-", "3+", "-1-"}));
    last->release();

    // The underlay takes the main colour of the group chosen; without that
    // parameter it is an error, after the main colour.
    last = container({{"use-underlay", "true"}, {"group-selector-extra", "ui.gsel2"}});
    // The two groups differ in element 0 only, 11 against 4. When the underlay later shows one of
    // these, it must have taken the main colour of that group and not the shared 12.
    setParam("sc-import-color", {11, 12}, 0);
    setParam("sc-import-color", {4, 12}, 1);
    long err = 0;
    // The handle is added by hand after the container was built without any, so the underlay group
    // is missing when the colour is applied. The main colour has already become 11 when the error
    // is raised.
    makeWith<CUIParam>(last, "ui-param-import-color", "ui:ui-param", {{"bridge", "ui.sc-import-color-bridge"}}, &err);
    EXPECT_EQ(errorMessage(err), "Unable to find underlay group UI parameter.");
    EXPECT_EQ(last->getMainSpectrum().colorIndex, 11);
    last->release();
    last = container({{"use-underlay", "true"}, {"group-selector-extra", "ui.gsel2"}},
                     {"ui-param-import-color", "ui-param-import-slots", "ui-param-spec-underlay-group"});
    // The group parameter counts from 1: 2 picks group 1 with colour 4, 1 picks group 0 with
    // colour 11, and 0 picks no group, which gives colour 0.
    struct Case {
        double group;
        int expected;
    } const cases[] = {{2, 4}, {1, 11}, {0, 0}};
    for (Case const& c : cases) {
        setParam("sc-underlay-group", {c.group});
        EXPECT_EQ(last->getUnderlaySpectrum().colorIndex, c.expected) << c.group;
        EXPECT_EQ(attr(last->getUnderlaySpectrum().spectrum, "color-index"), std::to_string(c.expected));
    }
    last->release();

    // Colours from the slot names: colour elements from 2 on are ignored; a name
    // without a colour keeps the record's colour.
    last = container({{"is-extract-import-color-from-slot-name", "true"}, {"import-slot-count", "2"}},
                     {"ui-param-import-color", "ui-param-import-slots"});
    // Published before the slots are set, so the names are there when the records take their
    // slots.
    publishSlotNames(exchange, {{0, "Bus A|color=3"}, {1, "Bus B"}});
    setParam("sc-import-color", {1, 2, 7, 7});
    setParam("sc-import-slots", {1, 2});
    EXPECT_EQ(last->getImportSpectrums()[0].colorIndex, 3);
    // Neither 7 was used: this name holds no colour, and the record still has the 0 it had before.
    EXPECT_EQ(last->getImportSpectrums()[1].colorIndex, 0);
}

// Stores each built-in curve as a snapshot in record 0 and decodes the bytes again to compare
// single bins. It then checks that requests outside the valid range change nothing.
TEST_F(SpectrumContainerTest, PredefinedSnapshotsDecodeToTheirCurves) {
    last = container({{"static-spectrum-count-max", "2"}}, allHandles());
    CUIParam* data = findHandle("sc-static-data");
    CUIParam* enable = findHandle("sc-static-enable");
    // A bin is 44100 / 4096, about 10.77 Hz wide, so bin 93 lies near 1 kHz, where every curve
    // tested there is close to -45 dB, and bin 2048 is 22050 Hz. Curve 0 is flat. Curve 1 drops
    // from -25.39 to -58.39 dB, 33 dB over the 11 octaves from bin 1 to bin 2048, or 3 dB per
    // octave.
    struct Case {
        int curve, bin;
        double db;
    } const cases[] = {
        {0, 1, -45.0},     {0, 2048, -45.0},   {1, 1, -25.39},    {1, 93, -45.01},   {1, 2048, -58.39},
        {3, 1, -113.13},   {3, 93, -45.00},    {3, 2048, -55.61}, {5, 1, -58.31},    {5, 93, -45.00},
        {5, 2048, -57.54}, {2, 93, -45.02},    {4, 93, -45.00},
    };
    for (Case const& c : cases) {
        // Switched off before each curve, so that the 1 read afterwards proves that storing the
        // snapshot enabled the record.
        setParam("sc-static-enable", {0, 0});
        ASSERT_EQ(errorLines(last->predefSnapshot(0, c.curve)), "");
        tick();
        EXPECT_EQ(double(enable->getRealValue(0, -1)), 1.0);
        CUIParam::RawData const* bytes = data->getRawDataValue(0, 0);
        ASSERT_TRUE(bytes && bytes->capacity > 0);
        CSpectrumData set;
        ASSERT_EQ(errorLines(set.loadSet(*bytes)), "");
        CAudioVizDataSpectrum record;
        CString name, title;
        set.get(record, name, title);
        // An FFT of 4096 points has 4096 / 2 + 1 bins, from 0 Hz up to half the sample rate.
        ASSERT_EQ(record.getLevelCount(), 2049);
        EXPECT_EQ(record.fftSize, 4096u);
        EXPECT_EQ(record.sampleRate, 44100.0);
        EXPECT_EQ(std::string(name.getCStr()) + "/" + title.getCStr(), "1/C");
        EXPECT_NEAR(20 * std::log10(record.levels.data[c.bin]), c.db, 0.03) << c.curve << " bin " << c.bin;
        // Bin 0 is 0 Hz, where a slope in dB per octave has no finite value; it repeats the level
        // of bin 1.
        EXPECT_EQ(record.levels.data[0], record.levels.data[1]);
    }
    // Unknown curves and records outside the static ones store nothing.
    for (auto [index, curve] : std::vector<std::pair<int, int>>{{1, 6}, {1, -1}, {2, 0}, {-1, 0}})
        EXPECT_EQ(last->predefSnapshot(index, curve), 0);
    // With two static records the valid indexes are 0 and 1. Both ends are tried, and neither is
    // reported as an error.
    for (int index : {2, -1})
        EXPECT_EQ(last->takeSnapshot(index, false), 0);
    tick();
    CUIParam::RawData const* second = data->getRawDataValue(1, 0);
    // An element that was never given data may read as null or as an empty buffer; both count as
    // nothing stored.
    EXPECT_TRUE(!second || second->capacity == 0);
    EXPECT_EQ(double(enable->getRealValue(1, -1)), 0.0);
    EXPECT_EQ(last->getStaticSpectrum(-1), nullptr);
    EXPECT_EQ(last->getStaticSpectrum(2), nullptr);
    EXPECT_NE(last->getStaticSpectrum(1), nullptr);
    EXPECT_FALSE(last->isReadyToTakeSnapshot(true)) << "no extra plot without a viz name";
    EXPECT_FALSE(last->isReadyToTakeSnapshot(false)) << "no spectrum summed yet";
    // Taken anyway: nothing is stored, yet the record is enabled.
    ASSERT_EQ(errorLines(last->takeSnapshot(1, false)), "");
    tick();
    // Fetched again after the tick, since the pointer read earlier need not describe the element
    // any more.
    second = data->getRawDataValue(1, 0);
    EXPECT_TRUE(!second || second->capacity == 0);
    EXPECT_EQ(double(enable->getRealValue(1, -1)), 1.0);
}

// Checks which static records reach the legend and how their parameter values are read. Of six
// records, 0, 2 and 4 appear: 1 is switched off, and 3 and 5 hold no snapshot.
TEST_F(SpectrumContainerTest, StaticLegendListsTheVisibleSnapshots) {
    // The list appears after the container.
    last = container({{"static-spectrum-count-max", "6"}, {"export-specstatic-list", "ui.late-list"}}, allHandles());
    for (int i : {0, 1, 2, 4})
        ASSERT_EQ(errorLines(last->predefSnapshot(i, 0)), "");
    tick();
    // Must follow the snapshots, because storing one sets its enable value to 1. The values show
    // the threshold: 0.5 hides a record, 0.51 shows it.
    setParam("sc-static-enable", {1, 0.5, 0.51, 1, 1});
    // Colours are rounded to whole numbers, with halves going away from zero: 2.5 gives 3, -2.5
    // gives -3 and 2.49 gives 2.
    setParam("sc-static-color", {2.5, -2.5, 2.49, 1, -2.5});
    setTexts("sc-static-name", "N0;N1;N2;N3;{ui.swatch.c1 color}");
    // The shift is read from text: "-1,5" with a decimal comma gives -1.5 and "1e1" gives 10,
    // while "3 dB" and "x" are not plain numbers and give 0.
    setTexts("sc-static-shift", "3;3 dB;-1,5;1e1;x");
    CObject* list = make(ui, "late-list");
    std::vector<CObject*> old;
    // Five labels wait in the list although only three are needed, so two must go and the other
    // three are reused.
    for (int i = 0; i < 5; ++i)
        old.push_back(makeWith(list, "label", "test:sc-label", {{"title", "old"}}));
    ASSERT_EQ(errorLines(last->onSpecStaticListReady()), "");
    // Colour -3 has no text, so the last label ends in an empty colour. Its title looks like a
    // reference but is shown exactly as typed.
    EXPECT_EQ(labels(list), (Strings{"N0/Blue", "N2/Green", "{ui.swatch.c1 color}/"}));
    EXPECT_EQ(list->getChilds()[0].get(), old[2]) << "surplus labels go from the front";

    Strings records;
    for (auto const& r : last->getStaticSpectrums())
        records.push_back(std::to_string(r.colorIndex) + " " + num(r.gainShift) + (r.isVisible ? " shown" : " hidden"));
    EXPECT_EQ(records, (Strings{"3 3 shown", "-3 0 hidden", "2 -1.5 shown", "1 10 shown", "-3 0 shown",
                                "2 0 shown"}))
        << "record 5 lies past the parameters' elements: it reads their defaults";
    EXPECT_EQ(attr(last->getStaticSpectrum(1), "is-hidden"), "1");
    EXPECT_FALSE(last->getStaticSpectrum(3)->getBuilder().channelEnabled[0]) << "no snapshot, no curve";
}

// Sends the freeze event with different indexes and collects the plots that end up frozen. The
// static plot is in the list to show that none of the indexes tried reaches it.
TEST_F(SpectrumContainerTest, FreezeReachesThePlotsChosenByIndex) {
    last = container({{"viz-name-extra", "extra"},
                      {"group-selector-extra", "ui.gsel2"},
                      {"import-slot-count", "2"},
                      {"static-spectrum-count-max", "1"}},
                     allHandles());
    setParam("sc-import-slots", {1, 2});
    auto& main = last->getMainSpectrum();
    auto& under = last->getUnderlaySpectrum();
    auto& i0 = last->getImportSpectrums()[0];
    std::vector<std::pair<std::string, CSpectrum*>> all = {
        {"main", main.spectrum},          {"main+", main.extraSpectrum}, {"under", under.spectrum},
        {"under+", under.extraSpectrum},  {"i0", i0.spectrum},           {"i0+", i0.extraSpectrum},
        {"i1", last->getImportSpectrums()[1].spectrum}, {"static", last->getStaticSpectrum(0)}};
    // Index -1 means main and underlay, and 0 the first import record. A missing index or one that
    // is no number acts like 0, and 2 is past the two import records, so nothing is frozen.
    struct Case {
        char const* index;
        Strings frozen;
    } const cases[] = {
        {"-1", {"main", "main+", "under", "under+"}},
        {"0", {"i0", "i0+"}},
        {nullptr, {"i0", "i0+"}},
        {"x", {"i0", "i0+"}},
        {"2", {}},
    };
    for (Case const& c : cases) {
        // Thawed before each case, or plots frozen by an earlier one would be counted again.
        for (auto& [name, p] : all)
            p->setIsFrozen(false);
        CAttributeMap args;
        args[CString("source")].assignOptimal(CString("ui.swatch"));
        // The state "false" is the one that freezes the plots here.
        args[CString("state")] = "false";
        if (c.index) args[CString("index")].assignOptimal(CString(c.index));
        ASSERT_EQ(errorLines(last->runEvent(CString("freeze"), args)), "");
        Strings frozen;
        for (auto& [name, p] : all)
            if (p->getIsFrozen()) frozen.push_back(name);
        EXPECT_EQ(frozen, c.frozen) << (c.index ? c.index : "none");
    }
}

// Checks the legend of the import records: when it is shown, how slot names become titles and
// colours, and how an update swaps the labels.
TEST_F(SpectrumContainerTest, ImportLegendShowsEnabledVisibleRecordsWithTheirSlotNames) {
    publishSlotNames(exchange, {{0, "Bus A|color=3"},
             {1, "{ui.swatch.c1 color}"},
             {2, "Bus C|colour=3"},
             {3, "A|B|color=2"},
             {4, "Neg|color=-2"}});
    // A closing "|color=N" is cut off and names the colour, so "A|B|color=2" leaves "A|B" with
    // Green. The spelling "colour" is not recognised and stays in the title with the default Grey.
    // A negative number stays in the title as well, but leaves the colour empty.
    const Strings all = {"Bus A/Blue", "{ui.swatch.c1 color}/Grey", "Bus C|colour=3/Grey", "A|B/Green",
                         "Neg|color=-2/"};
    struct Case {
        bool always;
        double show;
        Strings expected;
    } const cases[] = {
        {false, 0, {}},
        {false, 1, all},
        {true, 0, all},
    };
    for (Case const& c : cases) {
        last = container({{"import-slot-count", "6"},
                          {"is-always-show-import-spectrums", c.always ? "true" : "false"}},
                         {"ui-param-import-color", "ui-param-import-slots", "ui-param-show-import-spectrums"});
        setParam("sc-show-imports", {c.show});
        // Six records, of which the second is disabled by its 0, so five labels are expected at
        // most.
        setParam("sc-import-slots", {1, 0, 2, 3, 4, 5});
        settle();
        EXPECT_EQ(labels(importList), c.expected) << c.always << " " << c.show;
        last->release();
        // The parameter outlives the released container, so it is put back to 0 before the next
        // case sets its own.
        setParam("sc-show-imports", {0});
    }

    // A hidden record has no label; each update replaces every label.
    last = container({{"import-slot-count", "6"}},
                     {"ui-param-import-color", "ui-param-import-slots", "ui-param-show-import-spectrums"});
    setParam("sc-show-imports", {1});
    setParam("sc-import-slots", {1, 0, 2, 3, 4, 5});
    settle();
    // Record 3 has parameter value 3 and so slot 2, whose name is "Bus C|colour=3"; that label is
    // the one missing at the end.
    last->getImportSpectrums()[3].isVisible = false;
    ASSERT_EQ(errorLines(last->updateImportSpectrums()), "");
    ASSERT_EQ(errorLines(last->updateImportSpectrums()), "");
    // The five labels from before, then four from each of the two updates, because replaced labels
    // stay in the list until settle().
    EXPECT_EQ(importList->getChilds().getCount(), 5 + 4 + 4);
    settle();
    EXPECT_EQ(labels(importList), (Strings{"Bus A/Blue", "{ui.swatch.c1 color}/Grey", "A|B/Green", "Neg|color=-2/"}));
}

} // namespace
} // namespace zek::test::spectrum_container_test
