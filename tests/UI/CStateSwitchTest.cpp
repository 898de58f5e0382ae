/*
 * Checks how condition text is parsed into groups and how the parsed conditions decide which state
 * data reaches a target object. The fixture registers the creators, then reads the gains name that
 * the tests use as bridge name. The parsing tests call buildExpression directly, while the
 * matching test goes the whole way: child data objects, registerState, a new gain,
 * updateFromUIParam, then the target's attribute.
 */
#include "CStateSwitch.h"

#include "UIParamTestSupport.h"

namespace zek::test::state_switch_test {
namespace {

class StateSwitchTest : public UIParamTest {
protected:
    void SetUp() override {
        UIParamTest::SetUp();
        static RegistryMark registered;
        // Later set-ups skip this while the mark is set. Both arrays are static, so they outlive
        // the set-up that filled them.
        if (!registered) {
            registered = true;
            static const CreatorRow rows[] = {
                {names::TagStateSwitch, &CStateSwitch::create, &CObject::registerHandlers},
                {names::TagStateData, &CObject::create, &CObject::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        gains = bridge->getFullName().getCStr();
    }

    CStateSwitch* makeSwitch(AttrList attrs = {}) {
        return makeWith<CStateSwitch>(node, "switch", names::TagStateSwitch, attrs);
    }
    // The parse error message of a condition, or "" when it parses.
    std::string parse(CStateSwitch* s, std::string const& text) {
        CStateSwitch::CGroups groups;
        CString message;
        isError(s->buildExpression(CString(text.c_str()), groups), message, false);
        return str(message);
    }
    // Through the switch's own handle of the gains.
    void setGain(CStateSwitch* s, int element, double value) {
        // The switch has to hold a handle under this name already, or the assertion fails. A
        // failed assertion leaves only this helper; the calling test runs on.
        auto* entry = s->getParams().findNode(CString(gains.c_str()));
        ASSERT_NE(entry, nullptr);
        entry->value->setRealValue(element, CSubDouble(value), -1);
        tick();
        tick();
    }

    std::string gains;
};

TEST_F(StateSwitchTest, GrammarErrors) {
    CStateSwitch* s = makeSwitch();
    // This switch has no bridge attribute, so "5", a condition without a name, ends at the default
    // bridge error.
    const struct {
        std::string text, message;
    } cases[] = {
        {"|", "Condition group list cannot be empty: '|'\n"},
        {"a=1=2", "Invalid 'if' attribute syntax.\n"},
        {"5", "Default bridge name is not set.\n"},
        {"a==", "Default bridge name is not set.\n"},
        {"a=1 !2", "The '!' sign is only allowed before the list of values: '1 !2'\n"},
        {"a=1 x", "Invalid integer value 'x'\n"},
        {"a=!", "Value list cannot be empty: 'a=!'\n"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse(s, c.text), c.message) << c.text;
}

TEST_F(StateSwitchTest, ConditionsParseIntoGroupsWithIndexesAndNegation) {
    CStateSwitch* s = makeSwitch({{"bridge", gains.c_str()}});
    CStateSwitch::CGroups groups;
    // The '!=' and the '!' before 5 do not cancel out: the condition is negated once. The bare 7
    // after '||' takes its name from the bridge attribute.
    const std::string text = gains + "[3]!=!5 6&&" + gains + "=0|| 7 ";
    ASSERT_EQ("", errorLines(s->buildExpression(CString(text.c_str()), groups)));
    ASSERT_EQ(groups.getCount(), 2);
    ASSERT_EQ(groups[0].getCount(), 2);
    CStateSwitch::CCondition const& first = groups[0][0];
    EXPECT_EQ(str(first.name), gains);
    EXPECT_EQ(first.index, 3);
    EXPECT_TRUE(first.negated);
    ASSERT_EQ(first.values.getCount(), 2);
    EXPECT_EQ(first.values[1], 6);
    EXPECT_FALSE(groups[0][1].negated);
    EXPECT_EQ(str(groups[1][0].name), gains); // the default bridge
    EXPECT_EQ(groups[1][0].values[0], 7);
    // Every condition names one bridge: one handle.
    EXPECT_EQ(s->getParams().getCount(), 1);
}

TEST_F(StateSwitchTest, MatchingStatesApplyInOrderElseTheDefault) {
    CStateSwitch* s = makeSwitch({{"bridge", gains.c_str()}});
    CObject* target = make(node, "target");
    auto data = [&](char const* name, char const* condition, char const* value) {
        makeWith<CObject>(s, name, names::TagStateData,
                          {{"if", condition}, {"state-target", "^target"}, {"state-attrs", "mode"},
                           {"mode", value}});
    };
    // An empty condition marks the default. It is registered first here, yet a match further on
    // still wins.
    data("default", "", "idle");
    data("one", "1", "one");
    data("big", "!0 1 3", "big");
    ASSERT_EQ("", errorLines(s->registerState(s)));
    tick();
    const struct {
        double value;
        char const* mode;
    } cases[] = {{3.0, "idle"}, {1.0, "one"}, {0.5, "one"}, {2.0, "big"}, {2.6, "idle"}};
    // The gain is matched as a rounded integer: 0.5 counts as 1 and gives "one"; 2.6 counts as 3,
    // which "big" excludes along with 0 and 1, so the default applies.
    for (auto const& c : cases) {
        setGain(s, 0, c.value);
        ASSERT_EQ("", errorLines(s->updateFromUIParam(true)));
        EXPECT_EQ(str(target->getStringAttribute("mode")), c.mode) << c.value;
    }
}

TEST_F(StateSwitchTest, ReservedAndEmptyStateDataFail) {
    CStateSwitch* s = makeSwitch({{"bridge", gains.c_str()}});
    // "if" carries the condition itself, so state-attrs may not list it as an attribute to apply.
    makeWith<CObject>(s, "bad", names::TagStateData, {{"if", "1"}, {"state-attrs", "if"}});
    CString message;
    EXPECT_TRUE(isError(s->registerState(s), message, false));
    EXPECT_NE(str(message).find("Reserved attribute name specified in state-attrs"), std::string::npos);
}

} // namespace
} // namespace zek::test::state_switch_test
