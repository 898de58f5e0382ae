#include "CButtonOK.h"

#include <gtest/gtest.h>

#include "UI/Controls/ButtonTestSupport.h"

namespace zek::test::button_ok_test {
namespace {

using ButtonOKTest = ButtonsTest;

std::string attrText(CObject* o, char const* name) {
    return o->getStringAttribute(name).getCStr();
}

TEST_F(ButtonOKTest, ShowsOKAtItsWidthUntilTheTimerTicks) {
    auto* ok = view<CButtonOK>("ok");
    ASSERT_EQ("", errorLines(ok->onShowOKTitle()));
    EXPECT_EQ(attrText(ok, "title"), "OK");
    EXPECT_NE(attrText(ok, "width"), "compact");
    CObject* timer = ok->findObject(".ok-wait-timer");
    ASSERT_NE(nullptr, timer);
    EXPECT_NE(nullptr, dynamic_cast<CIntervalTimer*>(timer));
    EXPECT_DOUBLE_EQ(timer->getDoubleAttribute("interval"), 0.8);

    // A second confirmation neither restarts nor adds a timer.
    ASSERT_EQ("", errorLines(ok->onShowOKTitle()));
    EXPECT_EQ(timer, ok->findObject(".ok-wait-timer"));

    ASSERT_EQ("", errorLines(timer->sendEvent(CString("tick"), false)));
    loop->pump();
    EXPECT_EQ(attrText(ok, "title"), "Reset");
    EXPECT_EQ(attrText(ok, "width"), "compact");
    EXPECT_FALSE(ok->getIsOKShown());
    EXPECT_EQ(nullptr, ok->findObject(".ok-wait-timer"));
}

// A timer that cannot be made fails the confirmation and leaves "OK" at the fixed width
// until "hide-ok-title" comes by other means.
TEST_F(ButtonOKTest, FailedTimerLeavesTheOKTitleShown) {
    auto* ok = view<CButtonOK>("bad-ok");
    const std::string err = errorLines(ok->onShowOKTitle());
    EXPECT_NE(err.find("Run-time template 'no-such-timer' does not exist."), std::string::npos) << err;
    EXPECT_EQ(attrText(ok, "title"), "OK");
    EXPECT_NE(attrText(ok, "width"), "compact");
    EXPECT_FALSE(ok->getIsOKShown());
    ASSERT_EQ("", errorLines(ok->runEvent(CString("hide-ok-title"))));
    EXPECT_EQ(attrText(ok, "title"), "Copy");
    EXPECT_EQ(attrText(ok, "width"), "compact");
}

TEST_F(ButtonOKTest, HideWithoutTimerRestoresTheSavedValues) {
    auto* ok = view<CButtonOK>("ok");
    ASSERT_EQ("", errorLines(ok->onShowOKTitle()));
    ASSERT_EQ("", errorLines(ok->runEvent(CString("hide-ok-title"))));
    loop->pump();
    EXPECT_EQ(attrText(ok, "title"), "Reset");
    EXPECT_EQ(nullptr, ok->findObject(".ok-wait-timer"));
}

} // namespace
} // namespace zek::test::button_ok_test
