#include "CControlSurfaceEvents.h"

#include <gtest/gtest.h>

#include "CViewClipRegion.h"
#include "ControlSurfaceTestSupport.h"

namespace zek::test {
namespace {

using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;

// "reader": free points with the x and y read-outs on, x over 20 Hz - 20 kHz
// (logarithmic) and y over -12..12 dB.
class ControlSurfaceReadOutsTest : public ControlSurfaceTest {
protected:
    void SetUp() override {
        ControlSurfaceTest::SetUp();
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
    ASSERT_EQ("", errorLines(reader->runEvent(CString(names::EventMouseEnter))));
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
        EXPECT_NEAR(v->requestedRect.x - view.x, plot.x + (plot.width - 1.0) * c.x, 1.0);
        EXPECT_NEAR(h->requestedRect.y - view.y, plot.y + (plot.height - 1.0) * (1.0 - c.y), 1.0);
    }
}

// Outside the surface the values stay as they were and the labels hide.
TEST_F(ControlSurfaceReadOutsTest, OutsideTheLabelsHideAndKeepTheirValues) {
    ASSERT_EQ("", errorLines(reader->runEvent(CString(names::EventMouseEnter))));
    ASSERT_EQ("", hover(0, 0.5, 0.75));
    ASSERT_EQ("", errorLines(reader->runEvent(CString(names::EventMouseExit))));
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
    for (char const* name : {names::AttrCurposX, names::AttrCurposY, names::AttrCurposXNorm})
        EXPECT_FALSE(surface->hasAttribute(CString(name))) << name;
    EXPECT_EQ(surface->getIntAttribute(CString(names::AttrCurposHideLabels)), 1);
}

// "current-graph-point" names the hovered band while it is on, or when forced.
TEST_F(ControlSurfaceReadOutsTest, CurrentGraphPointFollowsTheBandsFilterType) {
    auto* typed = dynamic_cast<CTestControlSurface*>(root->findObject(CString("ui.root.typed")));
    ASSERT_NE(typed, nullptr);
    auto* mode = dynamic_cast<CUIParam*>(typed->findObject(CString(".bands.ui-param-filter-mode")));
    ASSERT_NE(mode, nullptr);
    typed->hoveredPoint = CCSPointIndex(0, 0);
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

} // namespace
} // namespace zek::test
