/*
 * Checks where CMinMax takes its range from and when it announces a change. The range comes from
 * its own attributes, from one child handle that supplies a parameter's display range, or from a
 * pair of handles whose current values are the two ends. A listener on the update event logs a
 * call for each notice, and the tests count these calls.
 */
#include "CMinMax.h"

#include "UIParamTestSupport.h"

namespace zek::test::min_max_test {
namespace {

class MinMaxTest : public UIParamTest {
protected:
    // Clears the log last, so that updates() counts from the finished object on and not the
    // notices of its creation.
    CMinMax* range(AttrList attrs = {}) {
        auto* m = makeWith<CMinMax>(node, "range", names::TagMinMax, attrs);
        CListener* l = make<CListener>(node, "watcher", TagListener);
        l->listenObject(m->getFullName(), CString(names::EventMinMaxUpdate), CString("on-plain"));
        clearCalls();
        return m;
    }
    // The child's name decides its role: range, minimum or maximum.
    CUIParam* child(CMinMax* m, char const* name, AttrList attrs = {}) {
        attrs.push_back({"bridge", "^^gains-bridge"});
        return makeWith<CUIParam>(m, name, names::TagUIParam, attrs);
    }
    static std::size_t updates() { return callNames().size(); }
};

TEST_F(MinMaxTest, RangeHandlePublishesTheParametersDisplayRange) {
    CMinMax* m = range({{"is-log", "true"}, {"scale-power", "1.5"}});
    EXPECT_TRUE(m->isLog());
    EXPECT_EQ(m->getScalePower(), 1.5);
    CUIParam* h = child(m, names::NameUIParamRange);
    tick();
    ASSERT_TRUE(h->isActive());
    EXPECT_EQ(m->getMinValue(), -12.0);
    EXPECT_EQ(m->getMaxValue(), 12.0);
    EXPECT_EQ(updates(), 1u);
    // A value change keeps the range: no notice.
    h->setRealValue(0, CSubDouble(2.0), -1);
    EXPECT_EQ(updates(), 1u);
    // Inactive: the range falls back to 0 and 0.
    m->deactivateParam(h);
    EXPECT_EQ(m->getMinValue(), 0.0);
    EXPECT_EQ(m->getMaxValue(), 0.0);
    EXPECT_EQ(updates(), 2u);
}

TEST_F(MinMaxTest, MinAndMaxHandlesPublishTheirCurrentValues) {
    CMinMax* m = range();
    CUIParam* lo = child(m, names::NameUIParamMin);
    // Puts the maximum on an element of its own, so that setting one end does not move the other.
    // In decibels 0.5 is 20 * log10(0.5) = -6.0206.
    CUIParam* hi = child(m, names::NameUIParamMax, {{"element", "1"}});
    tick();
    // Gains are linear magnitudes shown in decibels.
    lo->setRealValue(0, CSubDouble(0.5), -1);
    hi->setRealValue(0, CSubDouble(2.0), -1);
    EXPECT_NEAR(m->getMinValue(), -6.0206, 1e-4);
    EXPECT_NEAR(m->getMaxValue(), 6.0206, 1e-4);
}

TEST_F(MinMaxTest, AttributesSetTheRangeAndOnlyChangesAreAnnounced) {
    CMinMax* m = range({{"min", "20"}, {"max", "20000"}});
    EXPECT_EQ(m->getMinValue(), 20.0);
    // Writing the value it already has succeeds but sends no notice.
    ASSERT_EQ(m->setAttribute(CString("min"), 20.0, true), 0);
    EXPECT_EQ(updates(), 0u);
    ASSERT_EQ(m->setAttribute(CString("min"), 10.0, true), 0);
    EXPECT_EQ(updates(), 1u);
    // Only one of the two handles: the attributes' range stays.
    child(m, names::NameUIParamMin);
    tick();
    EXPECT_EQ(m->getMinValue(), 10.0);
    EXPECT_EQ(m->getMaxValue(), 20000.0);
}

} // namespace
} // namespace zek::test::min_max_test
