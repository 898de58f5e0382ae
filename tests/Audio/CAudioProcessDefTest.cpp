/*
 * Checks how a process definition expands parameter names, reads its graph attributes, gathers its
 * children and refuses cyclic links. The fixture registers the process classes, then builds
 * definitions, parameters and links as child objects through tryMake. Attributes can be checked
 * right after creation, while the parameter, child and link tables are checked after initChilds,
 * which works on the children attached so far. One serial counter feeds the generated names, so
 * siblings made in a loop do not clash.
 */
#include "CAudioProcessDef.h"

#include <gtest/gtest.h>

#include <string>

#include "AudioParamTestSupport.h"
#include "AudioProcessNames.h"
#include "CAudioProcessLinkDef.h"

namespace zek::test::audio_process_def_test {
namespace {

constexpr char RealCvt[] = "shared::audio.paramcvt.real";

class ProcessDefTest : public AudioParamTest {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with
    // unregistered classes.
    void SetUp() override {
        AudioParamTest::SetUp();
        ASSERT_EQ(registerAudioProcessClasses(), 0);
    }

    // A failed creation is recorded under its name but does not stop the test. The pointer starts
    // out null, so a caller that dereferences the result in a loop checks it first.
    CAudioProcessDef* makeDef(CObject* parent, char const* name, Attrs attrs = {}) {
        CAudioProcessDef* def = nullptr;
        EXPECT_EQ(tryMake(parent, names::TagProcessDef, name, attrs, def), 0) << name;
        return def;
    }
    void param(CObject* parent, char const* name) {
        CAudioParamDef* def = nullptr;
        EXPECT_EQ(tryMake(parent, names::TagAudioParam, name,
                          {{"element-size", "1"},
                           {"converter", RealCvt},
                           {"min-values", "0"},
                           {"max-values", "1"},
                           {"def-values", "0"}},
                          def),
                  0)
            << name;
    }
    void link(CObject* parent, char const* src, char const* dst, char const* state = "") {
        CAudioProcessLinkDef* def = nullptr;
        EXPECT_EQ(tryMake(parent, names::TagProcessLink,
                          (std::string("l") + std::to_string(++serial)).c_str(),
                          {{"src", src}, {"dst", dst}, {"state-id", state}}, def),
                  0);
    }
    int serial = 0;
};

// A plain name is appended to the base with a dot. Each leading '^' first drops the last component
// of the base: '^^x' on 'a.b.c' leaves 'a' and gives 'a.x'. Once the base is empty, a further
// caret changes nothing, so '^^^x' and '^^^^x' both give '.x'. A leading '/' ignores the base, and
// a dot that already starts the rest is not doubled.
TEST_F(ProcessDefTest, ExpandParamName) {
    CAudioProcessDef* def = makeDef(audio, "modMain");
    struct Case {
        char const* name;
        char const* base;
        char const* expanded;
    } cases[] = {
        {"routing", "plugin.modMain.modInRouter", "plugin.modMain.modInRouter.routing"},
        {"^io-params.in-routing", "plugin.modMain.modInRouter", "plugin.modMain.io-params.in-routing"},
        {"^^x", "a.b.c", "a.x"},
        {"^^^x", "a.b.c", ".x"},
        {"^^^^x", "a.b.c", ".x"},
        {"/abs.name", "a.b.c", "abs.name"},
        {"/", "a.b", ""},
        {"^", "a.b.c", "a.b"},
        {"", "a.b", "a.b"},
        {"^.x", "a.b", "a.x"},
        {".gains", "plugin.modMain", "plugin.modMain.gains"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(str(def->expandParamName(c.name, c.base)), c.expanded) << c.name << " @ " << c.base;
}

// Mode names match exactly, case included. The other spellings listed, such as 'AVG' or 'average',
// give 0 and do not make creation fail.
TEST_F(ProcessDefTest, GraphAttributes) {
    struct Case {
        char const* mode;
        int expected;
    } modes[] = {{"avg", 1}, {"max", 2}, {"", 0}, {"AVG", 0}, {"average", 0}, {"Max", 0}};
    for (Case const& c : modes) {
        CAudioProcessDef* def = makeDef(audio, (std::string("m") + std::to_string(++serial)).c_str(),
                                        {{"input-combo-mode", c.mode}});
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->inputComboMode, c.expected) << c.mode;
    }
    CAudioProcessDef* def = makeDef(audio, "full",
                                    {{"is-stacked", "true"},
                                     {"stack-index-shift", "2"},
                                     {"bypass-state-id", "31"},
                                     {"is-comp-input", "true"},
                                     {"stack-param", "groups"},
                                     {"is-auto-links", "true"}});
    EXPECT_TRUE(def->isStacked);
    EXPECT_EQ(def->stackIndexShift, 2);
    EXPECT_EQ(def->bypassStateId, 31);
    EXPECT_TRUE(def->isCompInput);
    EXPECT_EQ(str(*def->stackParam), "groups");
    EXPECT_TRUE(def->isAutoLinks);

    // A negative shift is refused during creation, so the message comes from the result of tryMake
    // and initChilds is not involved.
    CAudioProcessDef* bad = nullptr;
    EXPECT_EQ(message(tryMake(audio, names::TagProcessDef, "bad", {{"stack-index-shift", "-1"}}, bad)),
              "Invalid stack index shift value '-1' specified.");
}

// Parameters are gathered from the definition and from a container directly below it, each with
// its path relative to the definition and a leading dot. 'hidden' sits one container deeper and is
// left out, hence the count of 2.
TEST_F(ProcessDefTest, CollectsParametersAndContainerChildren) {
    CAudioProcessDef* def = makeDef(audio, "modMain");
    param(def, "gain");
    CObject* io = make(def, "io-params");
    param(io, "in-routing");
    CObject* deep = make(io, "deep");
    param(deep, "hidden");
    CAudioProcessDef* member = makeDef(def, "modA");
    link(def, "modA", "modB/1");
    link(def, "*", "modA", "2");
    ASSERT_EQ(def->initChilds(), 0);

    ASSERT_EQ(def->params.count, 2);
    EXPECT_EQ(str(def->params[0].second), ".gain");
    EXPECT_EQ(str(def->params[1].second), ".io-params.in-routing");
    ASSERT_EQ(def->childDefs.count, 1);
    EXPECT_EQ(def->childDefs[0], member);
    ASSERT_EQ(def->linksByState.getCount(), 2);
    // The index is a state identifier, not a position: -1 holds the link made without a state, 2
    // the one made with state-id 2.
    EXPECT_EQ(def->linksByState[-1].count, 1);
    EXPECT_EQ(def->linksByState[2].count, 1);
}

// initChilds runs again on the same definition after more links are added, so the second call has
// to judge old and new links together. The link from a to b has no state, yet it closes the loop
// with the two links of state 3.
TEST_F(ProcessDefTest, MainInputLinkCycleFailsInsteadOfHanging) {
    CAudioProcessDef* def = makeDef(audio, "modMain");
    link(def, "*", "a");
    link(def, "a", "b");
    link(def, "b", "a/1"); // feedback into a side input is left to the container
    EXPECT_EQ(def->initChilds(), 0);

    link(def, "b", "c", "3");
    link(def, "c", "a", "3"); // a -> b -> c -> a while state 3 is active
    EXPECT_EQ(message(def->initChilds()), "The links into the main inputs form a cycle through 'b'.");

    CAudioProcessDef* self = makeDef(audio, "selfLoop");
    link(self, "x", "x");
    // A process linked to itself is the shortest cycle. Here the presence of an error is enough;
    // its wording is not compared.
    EXPECT_NE(message(self->initChilds()), "");
}

} // namespace
} // namespace zek::test::audio_process_def_test
