/*
 * Checks the parsing of process links and bypass state definitions, and the runtime states that
 * evaluate them against parameter storages. Definitions are made from attribute lists by create,
 * whose error code is either expected to be 0 or turned into its message. The runtime tests then
 * connect a definition and one or two storages to a state object by plain pointers, change the
 * stored number with setValue and query the state again. Range parsing is also exercised directly
 * on CRange, without a definition.
 */
#include "CAudioProcessLinkDef.h"

#include <gtest/gtest.h>

#include <string>

#include "AudioParamTestSupport.h"
#include "AudioProcessNames.h"
#include "CAudioParamStorage.h"
#include "CAudioProcessDef.h"

namespace zek::test::audio_process_link_def_test {
namespace {

class LinkDefTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ObjectTreeTest::SetUp();
        ASSERT_EQ(registerAudioProcessClasses(), 0);
        parent = make(shared(), "audio");
    }

    // T is deduced from the pointer passed in, so one helper makes both link and bypass state
    // definitions. The pointer is cleared first, so that an object from an earlier call is not
    // mistaken for the new one. The error code is returned unchecked because several tests expect
    // a failure.
    template <class T> long create(char const* tag, Attrs attrs, T*& out) {
        const CAttributeMap map = attrMap(attrs);
        out = nullptr;
        return parent->createChild(out, tag, CString("d") + CString::itos(++serial), false, &map, nullptr);
    }

    CObject* parent = nullptr;
    int serial = 0;
};

TEST_F(LinkDefTest, EndpointsSplitIntoNameAndPort) {
    CAudioProcessLinkDef* link = nullptr;
    ASSERT_EQ(create(names::TagProcessLink, {{"src", "modInputNode"}, {"dst", "modBypass/1"}}, link), 0);
    EXPECT_EQ(str(link->srcName), "modInputNode");
    EXPECT_EQ(link->srcPort, 0);
    EXPECT_EQ(str(link->dstName), "modBypass");
    EXPECT_EQ(link->dstPort, 1);
    EXPECT_EQ(link->stateId, -1);
    // A state-id that is not a number reads as -1, the same as a missing one, whereas the number
    // -2 is an error in the table of invalid links.
    ASSERT_EQ(create(names::TagProcessLink, {{"src", "*"}, {"dst", "*/2"}, {"state-id", "x"}}, link), 0);
    EXPECT_EQ(str(link->srcName), "*");
    EXPECT_EQ(link->dstPort, 2);
    EXPECT_EQ(link->stateId, -1);
}

// Each row breaks one thing, so the message shows which check failed. An empty port ('modBypass/')
// is an error and not port 0, and an empty name is refused even when the port is valid.
TEST_F(LinkDefTest, InvalidLinksFailWithTheirMessages) {
    struct Case {
        char const* src;
        char const* dst;
        char const* state;
        char const* message;
    } cases[] = {
        {"", "b", "", "No 'src' attribute defined."},
        {"a", "", "", "No 'dst' attribute defined."},
        {"a/x", "b", "", "Invalid port in the 'src' attribute value 'a/x' specified."},
        {"a/-1", "b", "", "Invalid port in the 'src' attribute value 'a/-1' specified."},
        {"/1", "b", "", "Invalid process in the 'src' attribute value '/1' specified."},
        {"a", "modBypass/", "", "Invalid port in the 'dst' attribute value 'modBypass/' specified."},
        {"a", "/0", "", "Invalid process in the 'dst' attribute value '/0' specified."},
        {"a", "b", "-2", "Invalid state identifier '-2' specified."},
    };
    for (Case const& c : cases) {
        CAudioProcessLinkDef* link = nullptr;
        const long err =
            create(names::TagProcessLink, {{"src", c.src}, {"dst", c.dst}, {"state-id", c.state}}, link);
        EXPECT_EQ(message(err), c.message) << c.src << " " << c.dst;
    }
}

// Entries that do not qualify are skipped without failing the link: 'x' is no number and -5 is
// below zero. The double space adds no entry, and the remaining identifiers keep their order.
TEST_F(LinkDefTest, BypassStateIdsKeepOnlyNumbersFromZero) {
    CAudioProcessLinkDef* link = nullptr;
    ASSERT_EQ(
        create(names::TagProcessLink, {{"src", "a"}, {"dst", "b"}, {"bypass-state-id", "31 x  -5 35"}}, link),
        0);
    ASSERT_EQ(link->bypassStateIds.count, 2);
    EXPECT_EQ(link->bypassStateIds[0], 31);
    EXPECT_EQ(link->bypassStateIds[1], 35);
}

TEST_F(LinkDefTest, RangeTexts) {
    using CRange = CAudioProcessBypassStateDef::CRange;
    // These texts cover a missing closing bracket, reversed bounds, empty bounds, wrong brackets,
    // fields that are not numbers and a fourth field. A refused text must also leave isSet false,
    // since that flag tells whether a range is in use.
    for (char const* bad :
         {"[0;1", "[0;10", "[1;0]", "[;;1]", "<0;1]", "[0;1>", "[0;1;x]", "[a;1]", "[0;1;2;3]"}) {
        CRange r;
        EXPECT_FALSE(r.parseRangeStr(bad)) << bad;
        EXPECT_FALSE(r.isSet) << bad;
    }
    // Value and bounds are compared as rounded counts of steps, so the edges are soft by half a
    // step. With step 1, 10.4 rounds to 10 and is inside '[0;10;1]', while 10.6 rounds to 11 and
    // is outside. The rows without a step behave as with 0.01: -0.004 rounds to 0 and passes,
    // -0.006 rounds to -1 and fails. A round bracket excludes the bound's own count, so 0.4 fails
    // '(0;10;1]'.
    struct Case {
        char const* range;
        double value;
        bool inside;
    } cases[] = {
        {"[*;*]", -1e9, true},     {"[*;*]", 1e9, true},     {"[0;*]", -0.004, true},
        {"[0;*]", -0.006, false},  {"[0;10;1]", 10.4, true}, {"[0;10;1]", 10.6, false},
        {"(0;10;1]", 0.4, false},  {"(0;10;1]", 0.6, true},  {"[0.5;*)", 0.5, true},
        {"[0.5;*)", 0.4951, true}, {"[0.5;*)", 0.49, false}, {"[0.5;*)", 0.4, false},
        {"(0;1]", 0.0, false},     {"(0;1]", 1.0, true},     {"(0;1)", 1.0, false},
    };
    for (Case const& c : cases) {
        CRange r;
        ASSERT_TRUE(r.parseRangeStr(c.range)) << c.range;
        EXPECT_TRUE(r.isSet);
        EXPECT_EQ(r.test(c.value), c.inside) << c.range << " " << c.value;
    }
}

// A step of any sign is taken; the bounds are counted in it. A bound whose count of steps
// does not fit an int (any bound over a step of 0) makes the range invalid.
TEST_F(LinkDefTest, RangeStepOfAnySign) {
    // Dividing by -1 turns the bounds 10 and 0 into -10 and 0, which are in rising order. The
    // value 10.4 becomes -10 and is inside, 10.6 becomes -11 and is outside, and -0.6 becomes 1,
    // above the upper bound. '[*;*;0]' has no bound to count, so its zero step does no harm.
    struct Case {
        char const* range;
        double value;
        bool inside;
    } const cases[] = {
        {"[10;0;-1]", 5.0, true}, {"[10;0;-1]", 10.4, true}, {"[10;0;-1]", 10.6, false},
        {"[10;0;-1]", -0.6, false}, {"[*;*;0]", 3.0, true},
    };
    for (Case const& c : cases) {
        CAudioProcessBypassStateDef::CRange r;
        ASSERT_TRUE(r.parseRangeStr(c.range)) << c.range;
        EXPECT_EQ(r.test(c.value), c.inside) << c.range << " " << c.value;
    }
    // '[0;10;-1]' gives the counts 0 and -10, which are reversed. The same texts must fail through
    // the 'range' attribute too, with the text quoted unchanged, inner spaces included.
    for (char const* text : {"[0;10;-1]", "[0;1;0]", "[0;*; 0.0 ]"}) {
        CAudioProcessBypassStateDef::CRange r;
        EXPECT_FALSE(r.parseRangeStr(text)) << text;
        CAudioProcessBypassStateDef* def = nullptr;
        EXPECT_EQ(message(create(names::TagProcessBypassState, {{"param", "p"}, {"range", text}}, def)),
                  std::string("Invalid 'range' attribute value '") + text + "' specified.");
    }
}

// The parameter name is required, while a definition without a range is valid and leaves
// range.isSet false.
TEST_F(LinkDefTest, BypassStateDefinitionErrors) {
    CAudioProcessBypassStateDef* def = nullptr;
    EXPECT_EQ(message(create(names::TagProcessBypassState, {{"id", "3"}}, def)),
              "Invalid parameter name specified.");
    EXPECT_EQ(message(create(names::TagProcessBypassState, {{"param", "p"}, {"and-range", "[1;0]"}}, def)),
              "Invalid 'and-range' attribute value '[1;0]' specified.");
    ASSERT_EQ(create(names::TagProcessBypassState,
                     {{"id", "31"}, {"param", "mid-side-bypass"}, {"value", "1.0"}}, def),
              0);
    EXPECT_EQ(def->id, 31);
    EXPECT_EQ(str(*def->paramName), "mid-side-bypass");
    EXPECT_DOUBLE_EQ(def->value, 1.0);
    EXPECT_FALSE(def->range.isSet);
}

// A single-group, single-element numeric storage holding v (or undefined).
void setValue(CAudioParamStorage& s, double v, int group = 0) {
    CAudioParamChangeData c;
    c.layout.elementSize = 1;
    // An undefined storage has to be defined before a single group can be written, so the first
    // write goes to DefiningGroup whatever group was asked for.
    c.group = s.isDefined() ? group : CAudioParamChangeData::DefiningGroup;
    c.first = 0;
    c.count = 1;
    // The pointer refers to this call's own parameter, so it is valid only until the function
    // returns.
    c.values = &v;
    s.setElements(c);
    // The storage now counts as defined, so the nested call writes the requested group and does
    // not recurse again.
    if (group != 0 && c.group == CAudioParamChangeData::DefiningGroup) setValue(s, v, group);
}

TEST_F(LinkDefTest, ValueConditionHasATenthTolerance) {
    CAudioProcessBypassStateDef* def = nullptr;
    ASSERT_EQ(create(names::TagProcessBypassState, {{"id", "31"}, {"param", "p"}, {"value", "1.0"}}, def), 0);
    CAudioProcessBypassStateDef* inverted = nullptr;
    ASSERT_EQ(create(names::TagProcessBypassState,
                     {{"id", "31"}, {"param", "p"}, {"value", "1.0"}, {"is-inverted", "true"}}, inverted),
              0);
    CAudioParamStorage storage;
    CAudioProcessBypassState state;
    state.storage = &storage;
    CAudioProcessBypassState invState;
    invState.storage = &storage;
    invState.def = inverted;
    state.def = def;
    // The samples stay clear of the limits themselves: 0.95 and 1.05 are 0.05 away from 1.0 and
    // hold, 0.85 and 1.15 are 0.15 away and do not. The inverted state shares the storage and must
    // give the opposite answer for each value.
    for (auto [v, holds] : {std::pair{0.95, true}, {1.0, true}, {1.05, true}, {0.85, false}, {1.15, false}}) {
        setValue(storage, v);
        EXPECT_EQ(state.isEnabled(0), holds) << v;
        EXPECT_EQ(invState.isEnabled(0), !holds) << v;
    }
}

// With a second parameter, ranges are used if both are given. With one range alone the test falls
// back to comparing both numbers, p with the definition's value and q with andValue.
TEST_F(LinkDefTest, AndParameterWithOneRangeComparesValues) {
    CAudioProcessBypassStateDef* def = nullptr;
    ASSERT_EQ(
        create(names::TagProcessBypassState,
               {{"param", "p"}, {"range", "[5;9;1]"}, {"value", "2"}, {"and-param", "q"}, {"and-value", "3"}},
               def),
        0);
    EXPECT_TRUE(def->range.isSet);
    EXPECT_DOUBLE_EQ(def->andValue, 3.0);
    CAudioParamStorage p, q;
    CAudioProcessBypassState state;
    state.def = def;
    state.storage = &p;
    state.andStorage = &q;
    setValue(p, 7.0); // inside the range, but the range is ignored
    setValue(q, 3.0);
    EXPECT_FALSE(state.isEnabled(0));
    setValue(p, 0.0); // "value" is not read when a range is given
    EXPECT_TRUE(state.isEnabled(0));

    CAudioProcessBypassStateDef* both = nullptr;
    ASSERT_EQ(create(names::TagProcessBypassState,
                     {{"param", "p"}, {"range", "[5;9;1]"}, {"and-param", "q"}, {"and-range", "[0;1;0.5]"}},
                     both),
              0);
    state.def = both;
    setValue(p, 7.0);
    // With step 0.5 the upper bound 1 is 2 steps. 1.2 is 2.4 steps and rounds to 2, inside; 1.3 is
    // 2.6 steps and rounds to 3, outside.
    setValue(q, 1.2);
    EXPECT_TRUE(state.isEnabled(0));
    setValue(q, 1.3);
    EXPECT_FALSE(state.isEnabled(0));
}

// isUpdated both refreshes currentState and reports whether it changed, so a second call on the
// same value returns false. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
TEST_F(LinkDefTest, LinkStateFollowsTheRoundedValue) {
    CAudioParamStorage storage;
    CAudioProcessLinkState state;
    state.storage = &storage;
    EXPECT_FALSE(state.isUpdated()); // no values: stays at the initial state
    EXPECT_EQ(state.currentState, CAudioProcessLinkState::NoState);
    setValue(storage, 2.5);
    EXPECT_TRUE(state.isUpdated());
    EXPECT_EQ(state.currentState, 3);
    EXPECT_FALSE(state.isUpdated());
    setValue(storage, -2.5);
    EXPECT_TRUE(state.isUpdated());
    EXPECT_EQ(state.currentState, -3);
}

TEST_F(LinkDefTest, BypassStateReadsItsGroupAndElement) {
    CAudioProcessBypassStateDef* def = nullptr;
    ASSERT_EQ(create(names::TagProcessBypassState, {{"param", "p"}, {"value", "1"}}, def), 0);
    CAudioParamStorage storage;
    // This write defines the storage with 0.0. Without it, the write to group 2 would itself start
    // with a defining write of 1.0, and group 0 could no longer be told apart.
    setValue(storage, 0.0);
    setValue(storage, 1.0, 2);
    CAudioProcessBypassState state;
    state.def = def;
    state.storage = &storage;
    state.groupIndex = 2;
    EXPECT_TRUE(state.isEnabled(0));
    state.groupIndex = 0;
    EXPECT_FALSE(state.isEnabled(0));
}

} // namespace
} // namespace zek::test::audio_process_link_def_test
