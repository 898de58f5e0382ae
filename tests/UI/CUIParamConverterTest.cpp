/*
 * The tests follow a value from a CUIParam handle to another object: setting the handle's shared
 * value makes the converter above it write the named attribute of its target. On the way the
 * converter adds "incr", rounds in integer mode and may hold back negative results.
 */
#include "CUIParamConverter.h"

#include "UIParamTestSupport.h"

namespace zek::test::ui_param_converter_test {
namespace {

// Handles with their own values ("is-simple-attr"), so that any value can be set.
class UIParamConverterTest : public UIParamTest {
protected:
    // The range of -10 to 10 holds all the values in the cases, so none is clamped before it
    // reaches the converter.
    CUIParam* simpleHandle(CObject* conv) {
        return makeWith<CUIParam>(conv, "ui-param", names::TagUIParam,
                                  {{"is-simple-attr", "true"}, {"simple-min-value", "-10"}, {"simple-max-value", "10"}});
    }
};

TEST_F(UIParamConverterTest, ConverterCopiesTheValueIntoTheTargetAttribute) {
    struct Case {
        char const* isInteger;
        char const* isIgnoreNegative;
        char const* incr;
        double value;
        double written; // 99: nothing written
    };
    // The increment is added before rounding: 2.5 + 1 = 3.5 gives 4, where rounding first would
    // give 3 + 1 = 4 as well, but -1.5 + 0.5 = -1 shows the plain sum.
    const Case cases[] = {
        {"true", "false", "1", 2.5, 4.0},     // halves round away from zero
        {"true", "true", "0", -0.6, 99.0},    // rounds to -1: ignored
        {"true", "false", "0", -0.6, -1.0},
        {"false", "true", "0.5", -1.5, -1.0}, // double mode writes negatives
        {"false", "false", "", 2.25, 2.25},   // no "incr": 0
    };
    int n = 0;
    for (Case const& c : cases) {
        const std::string name = std::string("c").append(std::to_string(n++));
        CObject* target = makeWith(node, (name + "-target").c_str(), names::TagObject, {{"value-count", "99"}});
        // "^" leads from the converter to its parent, where the target is a sibling with the
        // matching name.
        CObject* conv = makeWith(node, name.c_str(), names::TagUIParamConverter,
                                 {{"target", ("^" + name + "-target").c_str()},
                                  {"attr", "value-count"},
                                  {"incr", c.incr},
                                  {"is-integer", c.isInteger},
                                  {"is-ignore-negative", c.isIgnoreNegative}});
        CUIParam* h = simpleHandle(conv);
        tick();
        // Back to 99 after the handle is set up, so a value written during setup cannot pass for
        // the result of the write below.
        target->setAttribute(CString("value-count"), 99, true);
        ASSERT_EQ(h->setAttribute(CString(names::AttrSharedAttributeValue), c.value, true), 0);
        EXPECT_DOUBLE_EQ(target->getDoubleAttribute(CString("value-count")), c.written) << name;
    }
}

TEST_F(UIParamConverterTest, ConverterWithoutTargetFailsEveryUpdate) {
    CObject* conv = makeWith(node, "conv", names::TagUIParamConverter, {{"attr", "value-count"}});
    long err = 0;
    // The missing target shows when the handle is made below the converter, and the error comes
    // out through err.
    makeWith<CUIParam>(conv, "ui-param", names::TagUIParam, {{"is-simple-attr", "true"}}, &err);
    EXPECT_EQ(message(err), "Object name attribute 'target' cannot be empty.");
}

} // namespace
} // namespace zek::test::ui_param_converter_test
