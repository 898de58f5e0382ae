// The simple slider over a simple parameter 0..1, with a 20 x 10 thumb and 4-pixel
// track parts, laid out at (30, 10) in its window; the pointer is set by hand.
#include "CSimpleSlider.h"

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "GestureTestSupport.h"

namespace zek::test::simple_slider_test {
namespace {

using TestSlider = CWithImages<CSimpleSlider>;

class SimpleSliderTest : public GestureTest {
protected:
    static constexpr double Left = 30, Top = 10;

    void SetUp() override {
        GestureTest::SetUp();
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            static CObjectHandlers table;
            CSimpleSlider::registerHandlers(table);
            ASSERT_EQ(0, CObject::registerCreator("test:simple-slider", &TestSlider::create, &table));
        }
        ASSERT_EQ("", errorLines(ui->loadXMLData(CString("GestureTest.xml"), false)));
        for (int i = 0; i <= 5; ++i) {
            const bool thumb = i < 2 || i == 5;
            addGreyImage(images, i, thumb ? 20 : 4, thumb ? 10 : 4, 200);
        }
    }

    TestSlider* slider(int width) {
        auto* s = makeWith<TestSlider>(rootView, ("slider" + std::to_string(sliders++)).c_str(), "test:slider",
                                       {{"width", std::to_string(width).c_str()}});
        s->setImageSet(&images);
        const CRectangle area(Left, Top, width, 20);
        EXPECT_EQ("", errorLines(s->handleViewAreaUpdate(area, area)));
        s->prepareDraw();
        return s;
    }
    double value(CSimpleSlider* s) {
        return dynamic_cast<CUIParam*>(s->findObject(CString(".ui-param")))->getAutomationValue(0, -1)[0];
    }
    // A mouse event at a point of the slider (view pixels); the pointer goes there first.
    std::string mouse(CSimpleSlider* s, char const* event, double x, double y, bool doubleClick = false) {
        pointerAt(Left + x, Top + y);
        CAttributeMap args;
        args[CString(names::ArgX)] = x;
        args[CString(names::ArgY)] = y;
        args[CString(names::ArgIsDoubleClick)] = doubleClick ? 1 : 0;
        const std::string errors = errorLines(s->runEvent(CString(event), args));
        s->prepareDraw();
        return errors;
    }

    CImageSet images;
    int sliders = 0;
};

TEST_F(SimpleSliderTest, TheThumbFollowsThePointerPixelForPixelUpToTheLimit) {
    TestSlider* s = slider(250);
    EXPECT_EQ(s->getTravel(), 230.0);
    EXPECT_DOUBLE_EQ(s->getDragPrecision(), 1.0 / 230);
    EXPECT_EQ(s->getThumbPosition().x, Left + 10);
    ASSERT_EQ("", mouse(s, names::EventMousePress, 10, 10));
    ASSERT_EQ("", mouse(s, names::EventMouseMove, 125, 10));
    EXPECT_NEAR(value(s), 0.5, 1e-9);
    EXPECT_EQ(s->getValue(), value(s));
    EXPECT_EQ(s->getThumbPosition().x, Left + 125); // round(10 + 0.5 x 230)
    ASSERT_EQ("", mouse(s, names::EventMouseMove, 400, 10));
    EXPECT_EQ(value(s), 1.0);
    ASSERT_EQ("", mouse(s, names::EventMouseRelease, 400, 10));
    // The pointer is put back on the thumb, where it grabbed it.
    EXPECT_TRUE(s->getIsHover());
    EXPECT_FALSE(s->findObject(CString(".ui-param-controller")) == nullptr);
    // The wheel steps from there, within 0..1.
    CAttributeMap wheel;
    wheel[CString(names::ArgDelta)] = -1.0;
    ASSERT_EQ("", errorLines(s->runEvent(CString(names::EventMouseWheel), wheel)));
    EXPECT_NEAR(value(s), 0.8, 1e-9);
}

// Released over another view, the drag gets "mouse-cancel" instead of its release: it ends
// there, keeping its value, and the pointer passing over the slider later moves nothing.
TEST_F(SimpleSliderTest, ACancelledDragEndsAndLaterMovesChangeNothing) {
    TestSlider* s = slider(250);
    ASSERT_EQ("", mouse(s, names::EventMousePress, 10, 10));
    ASSERT_EQ("", mouse(s, names::EventMouseMove, 125, 10));
    ASSERT_NEAR(value(s), 0.5, 1e-9);
    ASSERT_EQ("", errorLines(s->runEvent(CString(names::EventMouseCancel))));
    auto* controller = dynamic_cast<CUIParamController*>(s->findObject(CString(".ui-param-controller")));
    ASSERT_NE(nullptr, controller);
    EXPECT_FALSE(controller->getDragInfo().isActive);
    ASSERT_EQ("", mouse(s, names::EventMouseMove, 200, 10));
    EXPECT_NEAR(value(s), 0.5, 1e-9);
}

TEST_F(SimpleSliderTest, OnlyTheMiddleOfTheThumbReacts) {
    struct Case {
        char const* what;
        double x;
        bool doubleClick;
        double expected;
    };
    // The thumb spans 0..20 around its centre at 10; the value starts at 0.
    for (Case c : {Case{"outer tenth", 1.5, false, 0.0}, Case{"inside", 2.5, false, 0.1},
                   Case{"double-click resets", 10, true, 0.25}}) {
        SCOPED_TRACE(c.what);
        TestSlider* s = slider(250);
        ASSERT_EQ("", mouse(s, names::EventMousePress, c.x, 10, c.doubleClick));
        ASSERT_EQ("", mouse(s, names::EventMouseMove, c.x + 23, 10));
        ASSERT_EQ("", mouse(s, names::EventMouseRelease, c.x + 23, 10));
        EXPECT_NEAR(value(s), c.expected, 1e-9);
    }
}

TEST_F(SimpleSliderTest, ASliderAsWideAsItsThumbCannotBeDragged) {
    TestSlider* s = slider(20);
    EXPECT_EQ(s->getTravel(), 0.0);
    EXPECT_EQ(s->getDragPrecision(), 0.0);
    ASSERT_EQ("", mouse(s, names::EventMousePress, 10, 10));
    ASSERT_EQ("", mouse(s, names::EventMouseMove, 60, 10));
    EXPECT_EQ(value(s), 0.0);
    // A release without a drag does nothing.
    TestSlider* other = slider(250);
    ASSERT_EQ("", mouse(other, names::EventMouseRelease, 10, 10));
    EXPECT_EQ(value(other), 0.0);
}

TEST_F(SimpleSliderTest, AMissingControllerFailsTheSetUp) {
    long err = 0;
    makeWith<TestSlider>(rootView, "bare", "test:simple-slider", {}, &err);
    EXPECT_NE(errorLines(err).find("Unable to find object '.ui-param-controller'"), std::string::npos)
        << errorLines(err);
}

} // namespace
} // namespace zek::test::simple_slider_test
