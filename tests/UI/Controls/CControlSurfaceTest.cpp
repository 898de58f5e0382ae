#include "CControlSurface.h"

#include "CControlSurfaceLayer.h"
#include "ControlSurfaceTestSupport.h"

namespace zek::test::control_surface_test {
namespace {

constexpr int Sliders = 0;
constexpr int Underlays = 1;

TEST_F(ControlSurfaceTest, SetUpReadsTheDeclaration) {
    EXPECT_EQ(surface->getLayerCount(), 2);
    EXPECT_EQ(surface->getLayerByName(CString("sliders")), Sliders);
    EXPECT_EQ(surface->getLayerByName(CString("underlays")), Underlays);
    EXPECT_EQ(surface->getLayerByName(CString("sliders ")), -1);
    EXPECT_EQ(surface->getAudioGroup(Sliders), 0);
    EXPECT_EQ(surface->getAudioGroup(Underlays), 1);
    EXPECT_EQ(surface->getAudioGroup(2), -1);
    EXPECT_EQ(str(surface->getLayer(Sliders).linkedLayer), "underlays");
    EXPECT_TRUE(surface->getLayer(Sliders).isEditable);
    EXPECT_FALSE(surface->getLayer(Underlays).isEditable);
    EXPECT_EQ(surface->getLayer(Underlays).defaultPoint.colorIndex, 1);

    EXPECT_EQ(surface->getIntAttribute(CString(names::AttrCurposBandSel)), -1);
    EXPECT_EQ(surface->getIntAttribute(CString(names::AttrCurposHideValues)), 1);
    EXPECT_EQ(str(surface->getStringAttribute(CString(names::AttrCurposAlignment))), "bottom");
    // " 20, 200 ,3, 500": one rule; the incomplete group is ignored.
    ASSERT_EQ(picks->addBandAutoTypes.getCount(), 1);
    EXPECT_EQ(picks->addBandAutoTypes[0].min, 20);
    EXPECT_EQ(picks->addBandAutoTypes[0].max, 200);
    EXPECT_EQ(picks->addBandAutoTypes[0].type, 3);
    EXPECT_EQ(picks->rulers.getCount(), 2);
    // Without a label range nothing is numbered (the product's "max-point-number-shown" 0).
    EXPECT_EQ(str(surface->getPointNumber({Sliders, 0})), "");
}

TEST_F(ControlSurfaceTest, PointsFollowTheParametersAndTheirCount) {
    auto expectPoints = [&](int layer, int group, int count) {
        SCOPED_TRACE("layer " + std::to_string(layer) + ", " + std::to_string(count) + " points");
        auto& l = surface->getLayer(layer);
        ASSERT_EQ(l.pointCount, count);
        for (int i = 0; i < count; ++i) {
            CControlSurfaceStructs::CCSPointStruct const* p = surface->getPointStruct({layer, i});
            ASSERT_NE(p, nullptr) << i;
            EXPECT_NEAR(p->posY, norm(gain(group, i)), 1e-12) << i;
            EXPECT_NEAR(p->posX, count > 1 ? double(i) / (count - 1) : 0.5, 1e-12) << i;
        }
        EXPECT_EQ(surface->getPointStruct({layer, count}), nullptr);
    };
    expectPoints(Sliders, 0, 16);
    expectPoints(Underlays, 1, 16);

    // Host automation of one band moves that point only.
    hostSets(0, 3, 6.0);
    EXPECT_NEAR(surface->getPointStruct({Sliders, 3})->posY, norm(6.0), 1e-12);
    EXPECT_NEAR(surface->getPointStruct({Underlays, 3})->posY, norm(gain(1, 3)), 1e-12);
    hostSets(0, 3, gain(0, 3));

    // 16 -> 20: the new points come from elements 16..19 and the sliders spread again.
    setCount("sliders", 20);
    expectPoints(Sliders, 0, 20);
    expectPoints(Underlays, 1, 16);
    // Back to 16 shows 16 points; the array keeps the others.
    setCount("sliders", 16);
    expectPoints(Sliders, 0, 16);
    EXPECT_GE(surface->getLayer(Sliders).points.getCount(), 20);
    setCount("sliders", 64);
    expectPoints(Sliders, 0, 64);
    int count = 0, maxCount = 0;
    EXPECT_EQ(surface->getPointCount(Sliders, count, maxCount, -1), 0);
    EXPECT_EQ(count, 64);
}

TEST_F(ControlSurfaceTest, DraggedPointsAreSentAsOneWritePerRunOfElements) {
    Editor other = openEditor();
    ParamRecorder watcher("other");
    other.client->listenParam(CString(Gains), &watcher);
    tick();
    Log.clear();

    surface->holdEditableLayers();
    const double targets[] = {0.75, 0.25, 0.5};
    const int dragged[] = {2, 3, 5};
    for (int k = 0; k < 3; ++k) {
        surface->getPointStruct({Sliders, dragged[k]})->posY = targets[k];
        surface->updateLayerPoint({Sliders, dragged[k]});
    }
    surface->updateLayerPoint({Sliders, 3});  // marked twice, sent once
    ASSERT_EQ(surface->sendLayerUpdates(), 0);
    surface->getGroupUndo().submit(CString("Control point position change"));
    tick();
    // Positions 0.75, 0.25 and 0.5 are +6, -6 and 0 dB.
    EXPECT_EQ(logOf("other:change"),
              (std::vector<std::string>{"other:change:g0:2+2 " + num(factor(6.0)) + " " + num(factor(-6.0)),
                                        "other:change:g0:5+1 1"}));
        // One kind of parameter changed: the step is named after it, with the group.
    EXPECT_EQ(lastUndoName(), visual() + " change (1)");
    // Nothing is marked any more: a second send writes nothing.
    Log.clear();
    ASSERT_EQ(surface->sendLayerUpdates(), 0);
    tick();
    EXPECT_TRUE(logOf("other:change").empty());
    ASSERT_EQ(surface->doUnholdEditableLayers(), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(surface->getPointStruct({Sliders, dragged[k]})->posY, targets[k], 1e-12);
}

// The sliders name the underlays as their linked layer: a drag adds relative
// changes of the underlays' points, sent with the sliders' own.
TEST_F(ControlSurfaceTest, LinkedChangesMoveTheOtherGroupRelatively) {
    CControlSurfaceStructs::CCSLinkedChangeStruct c;
    c.index = {Underlays, 4};
    c.isY = true;
    c.dy = 3.0 / 24.0;  // +3 dB
    surface->addLinkedChange(c);
    c.index = {Underlays, 99};  // no such point: skipped
    surface->addLinkedChange(c);
    ASSERT_EQ(surface->sendLayerUpdates(), 0);
    surface->getGroupUndo().submit(CString());
    tick();
    EXPECT_NEAR(gains().getStorage().getElementValue(1, 4, -99.0), factor(gain(1, 4) + 3.0), 1e-9);
    EXPECT_NEAR(gains().getStorage().getElementValue(1, 5, -99.0), factor(gain(1, 5)), 1e-9);
    EXPECT_NEAR(gains().getStorage().getElementValue(0, 4, -99.0), factor(gain(0, 4)), 1e-9);
    EXPECT_NEAR(surface->getPointStruct({Underlays, 4})->posY, norm(gain(1, 4) + 3.0), 1e-9);
    // The list is consumed.
    ASSERT_EQ(surface->sendLayerUpdates(), 0);
    tick();
    EXPECT_NEAR(gains().getStorage().getElementValue(1, 4, -99.0), factor(gain(1, 4) + 3.0), 1e-9);
}

TEST_F(ControlSurfaceTest, HeldLayersReplayTheirChangesWhenTheUnholdTimerTicks) {
    auto posY = [&](int layer, int point) { return surface->getPointStruct({layer, point})->posY; };
    surface->holdEditableLayers();
    hostSets(0, 7, 9.0);
    hostSets(1, 7, 9.0);
    EXPECT_NEAR(posY(Sliders, 7), norm(gain(0, 7)), 1e-12) << "held";
    EXPECT_NEAR(posY(Underlays, 7), norm(9.0), 1e-12) << "a read-only layer is not held";

    ASSERT_EQ("", errorLines(surface->unholdEditableLayers()));
    CObject* timer = surface->findObject(CString(".unhold-timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_DOUBLE_EQ(timer->getDoubleAttribute(CString(names::AttrInterval)), 0.2);
    EXPECT_NEAR(posY(Sliders, 7), norm(gain(0, 7)), 1e-12) << "until the delay passed";
    ASSERT_EQ("", errorLines(timer->sendEvent(CString(names::EventTick), false)));
    EXPECT_NEAR(posY(Sliders, 7), norm(9.0), 1e-12);
    EXPECT_EQ(surface->findObject(CString(".unhold-timer")), nullptr);

    // A second release within the delay replays the first hold at once.
    surface->holdEditableLayers();
    hostSets(0, 8, -9.0);
    ASSERT_EQ("", errorLines(surface->unholdEditableLayers()));
    surface->holdEditableLayers();
    hostSets(0, 9, -8.0);
    EXPECT_NEAR(posY(Sliders, 8), norm(gain(0, 8)), 1e-12);
    ASSERT_EQ("", errorLines(surface->unholdEditableLayers()));
    EXPECT_NEAR(posY(Sliders, 8), norm(-9.0), 1e-12);
    EXPECT_NEAR(posY(Sliders, 9), norm(-8.0), 1e-12);
    ASSERT_NE(surface->findObject(CString(".unhold-timer")), nullptr) << "a new delay";
}

TEST_F(ControlSurfaceTest, UpdateWithoutRangeCoversEveryElementOfTheParameter) {
    auto& l = surface->getLayer(Underlays);
    // The underlays show 16 points of a parameter of 64 elements: a change of
    // "everything" reaches all 64 points of the array.
    ASSERT_EQ(surface->updateParamState(Underlays, l.paramY, 0, 0), 0);
    EXPECT_EQ(l.pointCount, 16);
    ASSERT_GE(l.points.getCount(), Elements);
    EXPECT_NEAR(l.points[Elements - 1].posY, norm(gain(1, Elements - 1)), 1e-12);
    // A point beyond the array is made from the layer's default point.
    CControlSurfaceStructs::CCSPointStruct& far = l.getPoint(Elements + 5);
    EXPECT_EQ(l.points.getCount(), Elements + 6);
    EXPECT_EQ(far.colorIndex, 1);
    EXPECT_EQ(far.filterMode, -1);
    EXPECT_EQ(far.baseNumberChar, 49);
    EXPECT_DOUBLE_EQ(far.gluedScale, 1.0);
    EXPECT_TRUE(far.isPresent);
    EXPECT_EQ(l.pointCount, 16);
}

} // namespace
} // namespace zek::test::control_surface_test
