/*
 * Tests the texts and numbers a control surface publishes as attributes for the labels around it:
 * frequency, note, detune and gain at the hovered point, the current point, and the level
 * difference between two spectra. Tests set the hovered point directly instead of moving a
 * pointer, then call the update method and read the attributes back. Whether the pointer counts as
 * inside is decided by the enter and exit events, so a test has to send the enter event before it
 * can expect visible read-outs.
 */
#include "CControlSurfaceEvents.h"

#include <gtest/gtest.h>

#include "CSpectrum.h"
#include "CSpectrumContainer.h"
#include "CViewClipRegion.h"
#include "ControlSurfaceTestSupport.h"

namespace zek::test::control_surface_read_outs_test {
namespace {

using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;

// A container and plots without the analyser behind them: the test fills the plots'
// curves itself.
class CDeltaContainer : public CSpectrumContainer {
public:
    static CObject* create() { return new CDeltaContainer; }
    // The qualified call goes straight to CView and skips the init of CSpectrumContainer.
    long init() override { return CView::init(); }
    long initChilds() override { return CView::initChilds(); }
};

class CDeltaPlot : public CSpectrum {
public:
    static CObject* create() { return new CDeltaPlot; }
    long init() override { return CView::init(); }
    long initChilds() override { return CView::initChilds(); }
    // A summed spectrum whose curve lies at level dB in every column (0 dB at y 0,
    // -100 dB at y 100).
    void fill(double level) {
        // Levels of 0 to -100 dB map onto y 0 to 100, one dB per pixel, so a column's y is simply
        // the negated level: -20 dB lies at y 20. The summed data must exist too, since a plot
        // without it gives no level difference.
        CSpectrumBuilder& b = getBuilder();
        b.channelEnabled.clear();
        b.channelEnabled.add(true);
        b.sum = new CAudioVizDataSpectrum;
        b.sum->fftSize = 4096;
        b.levelMin = -100.0;
        b.levelMax = 0.0;
        b.top = 0.0;
        b.bottom = 100.0;
        // There are 400 points, one per column, so 399 is the last column with a level.
        CPoint* points = b.points.allocinit(400);
        for (int i = 0; i < 400; ++i)
            points[i] = CPoint(i, -level);
    }
};

// "reader": free points with the x and y read-outs on, x over 20 Hz - 20 kHz
// (logarithmic) and y over -12..12 dB.
class ControlSurfaceReadOutsTest : public ControlSurfaceTest {
protected:
    void SetUp() override {
        ControlSurfaceTest::SetUp();
        // The two ranges are created before the layer that refers to them by path.
        makeWith(ui, "freqs", "ui:min-max", {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}, {"scale-power", "1"}});
        makeWith(ui, "gains", "ui:min-max", {{"min", "-12"}, {"max", "12"}, {"scale-power", "1"}});
        CObject* view = root->findObject(CString("ui.root"));
        reader = makeWith<CTestControlSurface>(view, "reader", TagTestControlSurface,
                                           {{"placement", "top"}, {"width", "200"}, {"height", "50"},
                                            {"color-swatch", "ui.swatch"}, {"is-export-x", "true"},
                                            {"is-export-y", "true"}, {"is-gain-shown", "true"}});
        makeWith(reader, "bands", names::TagControlSurfaceLayer,
                 {{"point-count", "2"}, {"is-editable", "true"}, {"min-max-x", "ui.freqs"}, {"min-max-y", "ui.gains"}});
        CRectangle const& area = reader->getViewArea()->getTotalArea();
        ASSERT_EQ("", errorLines(reader->handleViewAreaUpdate(area, area)));
    }
    std::string text(char const* name) { return reader->getStringAttribute(CString(name)).getCStr(); }
    // Places the point, marks it as hovered and refreshes the read-outs. The result is the error
    // text, empty on success.
    std::string hover(int point, double x, double y) {
        CCSPointStruct& p = reader->getLayer(0).getPoint(point);
        p.posX = x;
        p.posY = y;
        reader->hoveredPoint = CCSPointIndex(0, point);
        return errorLines(reader->updateExportedReadouts());
    }
    using CCSPointStruct = CControlSurfaceStructs::CCSPointStruct;

    CTestControlSurface* reader = nullptr;
};

TEST_F(ControlSurfaceReadOutsTest, TheHoveredPointIsReadOutInItsUnits) {
    // Without this event the surface treats the pointer as outside, and the labels stay hidden.
    ASSERT_EQ("", errorLines(reader->runEvent(CString(names::EventMouseEnter))));
    // Half way along the logarithmic axis is 20 * sqrt(1000), about 632 Hz. That is 28 cents above
    // D#5 with A4 at 440 Hz. The gain is linear: -12 + 0.75 * 24 = 6 dB.
    struct Case {
        double x, y;
        char const* freq;
        char const* note;
        char const* cents;
        char const* gain;
    } const cases[] = {
        {0.5, 0.75, "632", "D#5", "28", "6.0"},
        {1.0, 0.0, "20.0k", "D#10", "8", "-12.0"},
        {0.0, 1.0, "20.0", "D#0", "49", "12.0"},
    };
    CRectangle const& plot = reader->getActualArea();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.freq);
        ASSERT_EQ("", hover(1, c.x, c.y));
        EXPECT_EQ(text(names::AttrCurposX), c.freq);
        EXPECT_EQ(text(names::AttrCurposNote), c.note);
        EXPECT_EQ(text(names::AttrCurposDetune), c.cents);
        EXPECT_EQ(text(names::AttrCurposY), c.gain);
        EXPECT_EQ(reader->getDoubleAttribute(CString(names::AttrCurposYOpacity)), 1.0);
        EXPECT_EQ(reader->getIntAttribute(CString(names::AttrCurposHideLabels)), 0);
        // The crosshair lines cross at the point.
        CRectangle const& view = reader->getViewArea()->getTotalArea();
        CViewClipRegion const* v = reader->getClipRegion(reader->crosshairRegionX);
        CViewClipRegion const* h = reader->getClipRegion(reader->crosshairRegionY);
        ASSERT_TRUE(v && h);
        // The factor is the width minus one, so position 1.0 falls on the last pixel instead of
        // just past it. The region is placed in the same coordinates as the view, so the view's
        // origin is taken off first.
        EXPECT_NEAR(v->requestedRect.x - view.x, plot.x + (plot.width - 1.0) * c.x, 1.0);
        // The y position is inverted, because value 1 is at the top of the plot.
        EXPECT_NEAR(h->requestedRect.y - view.y, plot.y + (plot.height - 1.0) * (1.0 - c.y), 1.0);
    }
}

// Outside the surface the values stay as they were and the labels hide.
TEST_F(ControlSurfaceReadOutsTest, OutsideTheLabelsHideAndKeepTheirValues) {
    ASSERT_EQ("", errorLines(reader->runEvent(CString(names::EventMouseEnter))));
    ASSERT_EQ("", hover(0, 0.5, 0.75));
    ASSERT_EQ("", errorLines(reader->runEvent(CString(names::EventMouseExit))));
    // Had this update been written, the texts would read "20.0k" and "-12.0". The old values below
    // prove that it was not.
    ASSERT_EQ("", hover(1, 1.0, 0.0));
    EXPECT_EQ(text(names::AttrCurposX), "632");
    EXPECT_EQ(text(names::AttrCurposY), "6.0");
    EXPECT_EQ(reader->getIntAttribute(CString(names::AttrCurposHideLabels)), 1);
    EXPECT_EQ(reader->getIntAttribute(CString(names::AttrCurposHideSpectrum)), 1);
}

// The product's surfaces export nothing: the pointer writes no read-out.
TEST_F(ControlSurfaceReadOutsTest, WithoutExportFlagsNothingIsWritten) {
    ASSERT_EQ("", errorLines(surface->runEvent(CString(names::EventMouseEnter))));
    ASSERT_EQ("", errorLines(surface->updateExportedReadouts()));
    // The attributes must be absent altogether; an empty text would not pass.
    for (char const* name : {names::AttrCurposX, names::AttrCurposY, names::AttrCurposXNorm})
        EXPECT_FALSE(surface->hasAttribute(CString(name))) << name;
    // The labels stay hidden even though the pointer has entered.
    EXPECT_EQ(surface->getIntAttribute(CString(names::AttrCurposHideLabels)), 1);
}

// "current-graph-point" names the hovered band while it is on, or when forced.
TEST_F(ControlSurfaceReadOutsTest, CurrentGraphPointFollowsTheBandsFilterType) {
    auto* typed = dynamic_cast<CTestControlSurface*>(root->findObject(CString("ui.root.typed")));
    ASSERT_NE(typed, nullptr);
    auto* mode = dynamic_cast<CUIParam*>(typed->findObject(CString(".bands.ui-param-filter-mode")));
    ASSERT_NE(mode, nullptr);
    typed->hoveredPoint = CCSPointIndex(0, 0);
    // Filter type 0 means the band is off, which gives -1 unless forced. The expected value
    // changes from case to case, so a result left over from the previous case cannot pass.
    struct Case {
        double type;
        bool force;
        int point;
    } const cases[] = {{3, false, 0}, {0, false, -1}, {0, true, 0}};
    for (Case const& c : cases) {
        mode->setRealValue(0, CSubDouble(c.type), -1);
        ASSERT_EQ("", errorLines(typed->updateCurrentGraphPointAttr(c.force)));
        EXPECT_EQ(typed->getIntAttribute(CString(names::AttrCurrentGraphPoint)), c.point) << c.type << c.force;
    }
}

// The level difference between the container's two spectra at the pointer: the
// main plot against its extra plot, else against the underlay's plot.
TEST_F(ControlSurfaceReadOutsTest, TheLevelDifferenceOfTwoSpectraIsReadOut) {
    // The two test types are registered only once, under the names that makeWith uses below.
    static RegistryMark registered;
    if (!registered) {
        registered = true;
        static const CreatorRow rows[] = {
            {"test:delta-container", &CDeltaContainer::create, &CView::registerHandlers},
            {"test:delta-plot", &CDeltaPlot::create, &CView::registerHandlers},
        };
        static CObjectHandlers tables[std::size(rows)];
        registerCreators(rows, tables);
    }
    CObject* view = root->findObject(CString("ui.root"));
    // The container is created before the surface that names it by path in "spectrum-container".
    auto* container = makeWith<CDeltaContainer>(view, "spectra", "test:delta-container", {});
    ASSERT_NE(container, nullptr);
    auto* main = makeWith<CDeltaPlot>(container, "main", "test:delta-plot", {});
    auto* extra = makeWith<CDeltaPlot>(container, "extra", "test:delta-plot", {});
    auto* underlay = makeWith<CDeltaPlot>(container, "underlay", "test:delta-plot", {});
    ASSERT_TRUE(main && extra && underlay);
    auto* delta = makeWith<CTestControlSurface>(view, "delta", TagTestControlSurface,
                                                {{"placement", "top"}, {"width", "200"}, {"height", "50"},
                                                 {"color-swatch", "ui.swatch"}, {"spectrum-container", "ui.root.spectra"}});
    ASSERT_NE(delta, nullptr);
    ASSERT_EQ("", errorLines(delta->runEvent(CString(names::EventMouseEnter))));
    // Joins the opacity, printed with six decimals, and the text. "0.000000 " therefore means
    // invisible with no text written yet.
    auto readOut = [&] {
        EXPECT_EQ("", errorLines(delta->updateExportedDBDelta()));
        return std::to_string(delta->getDoubleAttribute(CString(names::AttrCurposDBDeltaOpacity))) + " " +
               delta->getStringAttribute(CString(names::AttrCurposDBDelta)).getCStr();
    };
    // Gives the difference in hundredths of a dB, or "none" when the container has no pair to
    // compare.
    auto at = [&](int column) {
        double d = 0.0;
        return container->getLevelDelta(column, d) ? std::to_string(std::lround(d * 100.0)) : "none";
    };
    // Plots without summed data give no difference.
    container->getMainSpectrum().spectrum = main;
    container->getMainSpectrum().extraSpectrum = extra;
    container->getUnderlaySpectrum().spectrum = underlay;
    EXPECT_EQ(readOut(), "0.000000 ");
    // The main plot alone is not enough: a second plot with data is needed.
    main->fill(-20.0);
    EXPECT_EQ(at(10), "none");
    EXPECT_EQ(readOut(), "0.000000 ");
    // The underlay, until the extra plot has data.
    underlay->fill(-32.36);
    // The main level is subtracted from the other one: -32.36 - (-20) = -12.36 dB.
    EXPECT_EQ(at(10), "-1236");
    extra->fill(-14.75);
    // The extra plot now takes precedence although the underlay still has its data: -14.75 - (-20)
    // = 5.25 dB.
    EXPECT_EQ(at(10), "525");
    EXPECT_EQ(at(399), "525");
    EXPECT_EQ(at(400), "0") << "past the curves both read the no-level";
    // This fixture has no window: the pointer's column is -1, outside both curves.
    EXPECT_EQ(readOut(), "1.000000 0.0");
    // Outside the surface only the opacity falls.
    ASSERT_EQ("", errorLines(delta->runEvent(CString(names::EventMouseExit))));
    // The text from the last update inside the surface is kept.
    EXPECT_EQ(readOut(), "0.000000 0.0");
}

} // namespace
} // namespace zek::test::control_surface_read_outs_test
