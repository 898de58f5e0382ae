#include "CGraph.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CColorizedBandColor.h"
#include "CControlSurfaceExtern.h"
#include "CFilterResponse.h"
#include "CMinMax.h"
#include "CParamGroupSelector.h"
#include "CRuler.h"
#include "CValueConverter.h"
#include "CWindowSharedData.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/LevelMeterTestSupport.h"

namespace zek::test::graph_test {
namespace {

inline RegistryMark GraphClassesRegistered;

// The graph with a brush set of the test's own (the product's come from resources).
struct TestGraph : CGraph {
    static CObject* create() { return new TestGraph; }
    void setBrushSet(CBrushSet* set) { brushSet = set; }
};

// A curve editor as the graph sees it: band k's point lies at 0.1 + 0.3 k along the spectrum, the
// selection is the current band, and "colorized-bands-enable" is the setting.
struct TestSurface : CControlSurfaceExtern {
    static CObject* create() { return new TestSurface; }
    bool canScalePoint(CUIParam*, int) override { return false; }
    bool getIsColorizedBandsEnable() const override { return getBoolAttribute(CString("colorized-bands-enable")); }
    double getPointSpectrumPos(int point) override { return 0.1 + 0.3 * point; }
    bool getSelectedPointIndices(int extra, CArray<int, 32>& current, CArray<int, 32>& previous) override {
        if (current.getCount() == 1 && current[0] == extra) return false;
        previous = current;
        current.clear();
        current.add(extra);
        return true;
    }
    long updateGraphs() override { return 0; }
};

// A graph over a filter response with three typed plots whose values the test
// writes itself; the full area (10, 20, 100 x 50) is visible whole; gains -12 ... 12 dB.
class GraphTest : public LevelMeterTest {
protected:
    void SetUp() override {
        LevelMeterTest::SetUp();
        if (!GraphClassesRegistered) {
            GraphClassesRegistered = true;
            static const CreatorRow rows[] = {
                {"test:graph", &TestGraph::create, &CGraph::registerHandlers},
                {"test:graph-response", &CFilterResponse::create, &CFilterResponse::registerHandlers},
                {"test:graph-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers},
                {"test:graph-ruler", &CRuler::create, &CRuler::registerHandlers},
                {"test:graph-surface", &TestSurface::create, &CView::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        rootView();
        makeWith(ui, "gsel", "test:graph-group-selector", {{"interface-client", "^editor0.interface-client"}});
        makeWith(ui, "freq", "ui:min-max", {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}});
        gain = makeWith<CMinMax>(ui, "gain", "ui:min-max", {{"min", "-12"}, {"max", "12"}});
        makeWith(ui, "fade", names::TagObject, {});
        response = makeWith<CFilterResponse>(
            ui, "response", "test:graph-response",
            {{"filter-count", "3"}, {"combo-mode", "max"}, {"combo-mode-peak", "max"}});
        response->updateFilterCount();
        ASSERT_EQ(response->getPlotCount(), 3);
    }

    TestGraph* makeGraph(AttrList extra = {}) {
        AttrList attrs = {{"group-selector", "ui.gsel"}, {"filter-response", "ui.response"},
                          {"min-max-freq", "ui.freq"},   {"min-max-gain", "ui.gain"},
                          {"fade-timer", "ui.fade"},     {"fade-time", "0.2"},
                          {"brush-size-current", "1"},   {"brush-size-summary", "2"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        auto* g = makeWith<TestGraph>(rootView(), "graph", "test:graph", attrs);
        EXPECT_EQ(errorLines(g->handleViewAreaUpdate(full, full)), "");
        return g;
    }

    // The span the graph asks for, then plot k's values (plots' own lengths may differ).
    void setPlots(std::vector<std::vector<double>> const& plots) {
        const double fmin = CValueConverter::convertAutomationToReal(0.0, 20, 20000, true, 0.0);
        const double fmax = CValueConverter::convertAutomationToReal(1.0, 20, 20000, true, 0.0);
        response->updateVisibleArea(fmin, fmax, 100);
        for (int k = 0; k < 3; ++k) {
            CFilterResponse::CFilterPlot* plot = response->getPlotData(k);
            plot->needsUpdate = false;
            plot->decibels.replaceStorage((int)plots[k].size());
            for (std::size_t i = 0; i < plots[k].size(); ++i)
                plot->decibels.data[i] = plots[k][i];
        }
    }
    static std::vector<double> flat(double db, int n = 100) { return std::vector<double>(n, db); }
    void setTime(double t) { rootView()->getWindowSharedData()->setTime(t); }
    // A tick of the fade timer, which the graph hears as "fade-timer".
    void fadeTick() { ASSERT_EQ(errorLines(ui->findObject(CString(".fade"))->sendEvent(CString("tick"), false)), ""); }
    static void set(CGraph* g, char const* attr, int value) {
        ASSERT_EQ(g->setAttribute(CString(attr), value, true), 0);
    }
    // The y of a level in dB over the full area.
    double yOf(double db) const { return full.y + (1.0 - (db + 12.0) / 24.0) * full.height; }

    const CRectangle full{10, 20, 100, 50};
    CMinMax* gain = nullptr;
    CFilterResponse* response = nullptr;
};

TEST_F(GraphTest, RecordsStandInDrawOrderWithOnePointPerColumn) {
    CGraph* g = makeGraph({{"is-use-weights", "true"}});
    set(g, "is-show-all-graphs", 1);
    set(g, "current-graph", 1);
    setPlots({flat(3), flat(-6), flat(0)});
    ASSERT_TRUE(g->prepareDraw());
    struct Expected {
        int slot, band;
        double db;
        bool flat;
    } const expected[] = {
        {CGraph::SlotSummary, -1, -3, false}, {CGraph::SlotCurrent, 0, 3, false},
        {CGraph::SlotCurrent, 1, -6, false},  {CGraph::SlotWeighted, -1, -6, false},
        {CGraph::SlotCurrent, 2, 0, true},
    };
    ASSERT_EQ(g->getGraphCount(), (int)std::size(expected));
    for (int r = 0; r < g->getGraphCount(); ++r) {
        CGraph::CGraphStruct const& rec = g->getGraph(r);
        EXPECT_EQ(rec.colorSlot, expected[r].slot) << r;
        EXPECT_EQ(rec.bandIndex, expected[r].band) << r;
        EXPECT_EQ(rec.isFlat, expected[r].flat) << r;
        EXPECT_TRUE(rec.isPerColumn);
        ASSERT_EQ(rec.points.capacity, 100) << r;
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(rec.points.data[i].x, full.x + i);
            ASSERT_NEAR(rec.points.data[i].y, yOf(expected[r].db), 1e-9) << r << " " << i;
        }
    }
    EXPECT_EQ(g->getGraph(0).brushSize, 2.0);
    EXPECT_EQ(g->getGraph(1).brushSize, 1.0);
    // Bands neither current nor previous are drawn at half opacity; the current one whole.
    EXPECT_EQ(g->getGraph(1).opacityTo, 0.5);
    EXPECT_EQ(g->getGraph(2).opacityTo, 1.0);
    EXPECT_EQ(g->getDrawData().colors.getCount(), 5);
    // Without show-all only the current band has a record.
    set(g, "is-show-all-graphs", 0);
    ASSERT_TRUE(g->prepareDraw());
    ASSERT_EQ(g->getGraphCount(), 3);
    EXPECT_EQ(g->getGraph(1).bandIndex, 1);
    EXPECT_EQ(g->getGraph(2).colorSlot, CGraph::SlotWeighted);
}

// The zero line of the fills follows the ruler named by "zero-level-ruler": the ruler's 0 dB as a
// fraction of the graph's height, from the top.
TEST_F(GraphTest, TheZeroLevelFollowsItsRuler) {
    auto* ruler = makeWith<CRuler>(rootView(), "ruler", "test:graph-ruler", {{"hairline-lengths", "1 2 3 3"}});
    ASSERT_NE(ruler, nullptr);
    CRulerCalc& calc = ruler->getCalc();
    calc.minValue = -12;
    calc.maxValue = 6;
    calc.startCoord = 0;
    calc.endCoord = 50;
    CGraph* g = makeGraph({{"zero-level-ruler", "^ruler"}});
    setPlots({flat(3), flat(-6), flat(0)});
    g->prepareDraw();
    EXPECT_NEAR(g->getZeroLevel(), 1.0 / 3, 1e-12);
    calc.maxValue = 12;
    g->prepareDraw();
    EXPECT_NEAR(g->getZeroLevel(), 0.5, 1e-12);
}

TEST_F(GraphTest, BandChangesFadeUnlessTheyFollowAGroupChangeClosely) {
    setTime(0.0);
    CGraph* g = makeGraph();
    setTime(0.05);
    set(g, "current-graph", 1);
    EXPECT_FALSE(g->getIsFading());
    EXPECT_EQ(g->getFadeLevel(), 1.0);
    setTime(1.0);
    set(g, "current-graph", 2);
    EXPECT_TRUE(g->getIsFading());
    EXPECT_EQ(g->getFadeLevel(), 0.0);
    EXPECT_EQ(g->getPreviousGraph(), 1);
    EXPECT_EQ(g->getPreviousSelectedBands().getCount(), 1);
    setTime(1.1);
    fadeTick();
    EXPECT_NEAR(g->getFadeLevel(), 0.5, 1e-9);
    EXPECT_TRUE(g->getIsFading());
    setTime(1.25);
    fadeTick();
    EXPECT_FALSE(g->getIsFading());
    EXPECT_EQ(g->getFadeLevel(), 1.0);
    EXPECT_EQ(g->getPreviousGraph(), -1);
    EXPECT_TRUE(g->getPreviousSelectedBands().isEmpty());
    // The same band again changes nothing; a group change shows the band at once.
    set(g, "current-graph", 2);
    EXPECT_FALSE(g->getIsFading());
    setTime(5.0);
    g->onGroupChange();
    EXPECT_FALSE(g->getIsFading());
    EXPECT_EQ(g->getCurrentGraph(), 2);
}

TEST_F(GraphTest, NearestPointIsStrictlyInsideTheRadiusAndTheFirstOfEquals) {
    CGraph* g = makeGraph();
    setPlots({flat(0), flat(0), flat(0)});
    ASSERT_TRUE(g->prepareDraw());
    // The summed curve runs at 0 dB, 25 pixels below the full area's top.
    struct Case {
        CPoint position;
        CPoint expected;
    } const cases[] = {
        {{40.2, 25}, {40, 25}},   {{40.5, 25}, {40, 25}}, // a tie keeps the earlier point
        {{40, 36.9}, {40, 25}},   {{40, 37}, {0, 0}},     // exactly at the radius is outside
        {{200, 25}, {0, 0}},
    };
    for (Case const& c : cases) {
        CPoint result(-1, -1);
        g->findNearestPoint(c.position, result, 12.0);
        EXPECT_EQ(result.x, c.expected.x) << c.position.x << " " << c.position.y;
        EXPECT_EQ(result.y, c.expected.y) << c.position.x << " " << c.position.y;
    }
}

TEST_F(GraphTest, ValueAtPositionInterpolatesAndHoldsItsEnds) {
    CGraph* g = makeGraph();
    std::vector<double> ramp(100);
    for (int i = 0; i < 100; ++i)
        ramp[i] = -12.0 + 24.0 * i / 99.0;
    setPlots({ramp, flat(0), flat(0)});
    ASSERT_TRUE(g->prepareDraw());
    bool ok = false;
    // The summed curve is the ramp: a straight line interpolates to itself.
    EXPECT_NEAR(g->getValueAtPosition(0.0, -1, -1, &ok), 0.0, 1e-12);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(g->getValueAtPosition(1.0, -1, -1, &ok), 1.0, 1e-12) << "the last point";
    EXPECT_NEAR(g->getValueAtPosition(1.0 + DBL_EPSILON / 2, -1, -1, &ok), 1.0, 1e-12);
    EXPECT_NEAR(g->getValueAtPosition(0.5, -1, -1, &ok), 0.5, 1e-12);
    EXPECT_NEAR(g->getValueAtPosition(-0.5, -1, -1, &ok), 0.0, 1e-12) << "left of the start: the first point";
    EXPECT_EQ(g->getValueAtPosition(1.01, 7.0, -1, &ok), 7.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(g->getValueAtPosition(0.5, 7.0, 5, &ok), 7.0) << "no such band";
}

TEST_F(GraphTest, CatmullRomRepeatsTheEndPointsBeyondBothEnds) {
    // 0 dB (half height) everywhere but 12 dB (the top) at the third and the
    // third-to-last point: halfway into the first and the last segment the spline,
    // whose outer neighbour is the end point itself, dips to 15/32.
    CGraph* g = makeGraph();
    std::vector<double> sum = flat(0);
    sum[2] = sum[97] = 12;
    setPlots({sum, flat(0), flat(0)});
    ASSERT_TRUE(g->prepareDraw());
    struct Case {
        double s, expected; // s: the position in points
    } const cases[] = {{0.0, 0.5}, {0.5, 0.46875}, {1.0, 0.5}, {2.0, 1.0}, {97.0, 1.0}, {98.5, 0.46875}, {99.0, 0.5}};
    for (Case const& c : cases) {
        bool ok = false;
        EXPECT_NEAR(g->getValueAtPosition(c.s / 99.0, -1, -1, &ok), c.expected, 1e-12) << c.s;
        EXPECT_TRUE(ok);
    }
}

TEST_F(GraphTest, UnresolvedRangesBuildNothingAndAShorterSumGluesItsLength) {
    CGraph* g = makeGraph({{"min-max-gain", "ui.nowhere"}, {"is-empty-filter-response-shown", "true"}});
    setPlots({flat(1), flat(1), flat(1)});
    EXPECT_FALSE(g->prepareDraw());
    CPoint result(-1, -1);
    g->findNearestPoint(CPoint(5, 25), result, 12.0);
    EXPECT_EQ(result.x, 0.0);
    bool ok = true;
    EXPECT_EQ(g->getValueAtPosition(0.5, 7.0, -1, &ok), 7.0);
    EXPECT_FALSE(ok);
    g->release();

    g = makeGraph();
    set(g, "is-glued-mode", 1);
    set(g, "current-graph", 0);
    setPlots({flat(2), flat(1, 60), flat(1)});
    ASSERT_TRUE(g->prepareDraw());
    ASSERT_EQ(g->getGraphCount(), 2);
    CGraph::CGraphStruct const& band = g->getGraph(1);
    ASSERT_EQ(band.points.capacity, 60);
    ASSERT_EQ(band.sumPoints.capacity, 60);
    for (int i = 0; i < 60; ++i) {
        ASSERT_NEAR(band.points.data[i].y, yOf(4 - 2), 1e-9);
        ASSERT_NEAR(band.sumPoints.data[i].y, yOf(4), 1e-9);
    }
}

TEST_F(GraphTest, DrawPutsEachLineOnItsRowsAndLeavesFlatCurvesOutWhenAllAreShown) {
    constexpr Rgbx Background = {200, 180, 160, 0};
    CBrushSet brushes;
    makeTestBrush(brushes.addBrush(), 1.0);
    TestGraph* g = makeGraph();
    g->setBrushSet(&brushes);
    set(g, "is-show-all-graphs", 1);
    set(g, "current-graph", 0);
    // Bands at 6, -3 and 0 dB: the sum at 3 dB; band 2 is 0 dB throughout.
    setPlots({flat(6), flat(-3), flat(0)});
    ASSERT_TRUE(g->prepareDraw());
    ASSERT_EQ(g->getGraphCount(), 4);
    CSector* sector = firstSector(rootView(), 200, 100, Background);
    g->draw(*sector);
    auto changedRows = [&](int x) {
        std::vector<int> rows;
        for (int y = 0; y < 100; ++y)
            if (pixelAt(sector->bitmap, x, y) != Background) rows.push_back(y);
        return rows;
    };
    auto near = [&](std::vector<int> const& rows, double db) {
        return std::any_of(rows.begin(), rows.end(), [&](int y) { return std::fabs(y - yOf(db)) <= 2; });
    };
    // Each line on its rows, the flat band left out, nothing beside the view.
    for (int x : {11, 60, 108}) { // the full area spans columns 10 to 109
        std::vector<int> const rows = changedRows(x);
        for (double db : {6.0, 3.0, -3.0})
            EXPECT_TRUE(near(rows, db)) << x << " " << db;
        EXPECT_FALSE(near(rows, 0.0)) << x;
        for (int y : rows)
            EXPECT_TRUE(near({y}, 6) || near({y}, 3) || near({y}, -3)) << x << ", " << y;
    }
    for (int x : {0, 7, 113})
        EXPECT_TRUE(changedRows(x).empty()) << x;

    // Without show-all the flat band, once current, is drawn.
    set(g, "is-show-all-graphs", 0);
    set(g, "current-graph", 2);
    setTime(100.0);
    fadeTick();
    ASSERT_TRUE(g->prepareDraw());
    sector = firstSector(rootView(), 200, 100, Background);
    g->draw(*sector);
    EXPECT_TRUE(near(changedRows(60), 0.0));
}

// With the curve editor's colourised bands on, each band's curve is drawn in the colour of its
// point's place on the spectrum, turned by the "colorized-bands-color-modifier" colour when one
// is named; with them off, every band takes the band colour slot's colour.
TEST_F(GraphTest, ColourisedBandsAreDrawnInTheirSpectrumColours) {
    constexpr Rgbx Background = {0, 0, 0, 0};
    CBrushSet brushes;
    makeTestBrush(brushes.addBrush(), 1.0);
    auto* surface = makeWith<TestSurface>(rootView(), "surface", "test:graph-surface", {{"colorized-bands-enable", "true"}});
    const double levels[] = {6.0, -3.0, -9.0}; // the sum lies at -6 dB, apart from all three
    auto make = [&](char const* name, AttrList extra) {
        AttrList attrs = {{"group-selector", "ui.gsel"},   {"filter-response", "ui.response"},
                          {"min-max-freq", "ui.freq"},     {"min-max-gain", "ui.gain"},
                          {"fade-timer", "ui.fade"},       {"brush-size-current", "1"},
                          {"brush-size-summary", "1"},     {"control-surface", "^surface"},
                          {"current-color", "Panel"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        TestGraph* g = makeWith<TestGraph>(rootView(), name, "test:graph", attrs);
        EXPECT_EQ(errorLines(g->handleViewAreaUpdate(full, full)), "");
        g->setBrushSet(&brushes);
        set(g, "is-show-all-graphs", 1);
        set(g, "current-graph", 0);
        setPlots({flat(levels[0]), flat(levels[1]), flat(levels[2])});
        EXPECT_TRUE(g->prepareDraw());
        return g;
    };
    // The colour band b is meant to have, and the one its record is drawn in.
    auto expected = [](int band, CColor const* modifier) {
        CColorizedBandColor reference;
        CColor::CColorRGB rgb;
        CColor::getSpectrumColor(0.1 + 0.3 * band, rgb);
        reference.assign(rgb, modifier, true);
        int r = 0, gr = 0, b = 0;
        reference.getColor().getRGB(r, gr, b, 255);
        return Rgb{r, gr, b};
    };
    auto drawnIn = [](CGraph* g, int band) {
        for (int i = 0; i < g->getGraphCount(); ++i)
            if (g->getGraph(i).bandIndex == band && g->getGraph(i).colorSlot == CGraph::SlotCurrent) {
                int r = 0, gr = 0, b = 0;
                g->getDrawData().colors[i]->getRGB(r, gr, b, 255);
                return Rgb{r, gr, b};
            }
        return Rgb{-1, -1, -1};
    };
    // The brightest pixel of band b's line in the drawn sector, at one column.
    auto ink = [&](CGraph* g, int band) {
        CSector* sector = firstSector(rootView(), 200, 100, Background);
        g->draw(*sector);
        Rgb best{0, 0, 0};
        for (int y = int(yOf(levels[band])) - 2; y <= int(yOf(levels[band])) + 2; ++y) {
            const Rgb c = colorAt(sector->bitmap, 60, y);
            if (c[0] + c[1] + c[2] > best[0] + best[1] + best[2]) best = c;
        }
        return best;
    };
    auto distance = [](Rgb a, Rgb b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };

    TestGraph* plain = make("plain", {});
    EXPECT_EQ(plain->getColorModifier(), nullptr);
    for (int band = 0; band < 3; ++band) {
        SCOPED_TRACE(band);
        EXPECT_EQ(drawnIn(plain, band), expected(band, nullptr));
        // The line itself is nearer its own band's colour than any other band's.
        const Rgb line = ink(plain, band);
        for (int other = 0; other < 3; ++other) {
            if (other == band) continue;
            EXPECT_LT(distance(line, expected(band, nullptr)), distance(line, expected(other, nullptr))) << other;
        }
    }

    CColor const* panel = rootView()->getViewColors()->findColor(CString("Panel"));
    ASSERT_NE(panel, nullptr);
    TestGraph* turned = make("turned", {{"colorized-bands-color-modifier", "Panel"}});
    EXPECT_EQ(turned->getColorModifier(), panel);
    for (int band = 0; band < 3; ++band)
        EXPECT_EQ(drawnIn(turned, band), expected(band, panel)) << band;

    // Off: the band slot's colour for every band.
    ASSERT_EQ(surface->setAttribute(CString("colorized-bands-enable"), CString("false"), true), 0);
    ASSERT_TRUE(plain->prepareDraw());
    int r = 0, gr = 0, b = 0;
    plain->getViewColors()->getColor(CGraph::SlotCurrent)->getRGB(r, gr, b, 255);
    for (int band = 0; band < 3; ++band)
        EXPECT_EQ(drawnIn(plain, band), (Rgb{r, gr, b})) << band;
}

} // namespace
} // namespace zek::test::graph_test
