/*
 * Drives an expression engine in which variables hold floats and a variable can be given a postfix
 * program of constants, variables and operation codes. Assigning a value or a program evaluates at
 * once and re-evaluates the variables whose programs name the changed one. The tests read results
 * through the value pointer that registration hands out, and use the evaluation counter, the
 * pending object lists and the captured console to see what happened on the way. The fixture gives
 * each test a fresh engine, so ids count from 0 and expected ids can be written as plain numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "CExpressionSystem.h"
#include "Core/LogCapture.h"

namespace zek::expression_system_test {
namespace {

using Expr = CExpressionSystem::CExpression;
using Code = CExpressionSystem::ECode;

// An engine with helpers to name variables and build programs from numbers.
class ExpressionSystemTest : public ::testing::Test {
protected:
    // The pointer leads into the engine's own storage, so a test registers once and sees later
    // assignments through it.
    struct Var {
        int id;
        float const* value;
    };
    // The owner is the object that lands in the update list when the value changes.
    // registerVariable fills v.value by reference and returns the id, or -1 when it refuses.
    Var make(void* owner = nullptr) {
        Var v{};
        v.id = sys.registerVariable(owner, v.value);
        return v;
    }
    // Pushes each number as a constant.
    Expr consts(std::initializer_list<double> values) {
        // List order is push order, so the last number ends on top of the stack. The result can be
        // assigned alone or appended to another program with addExpression.
        Expr e;
        for (double v : values)
            e.constant(sys.registerConstant(v));
        return e;
    }
    // A null list counts as not holding the object, because the engine has no list at all after
    // one was taken.
    bool listHas(CExpressionSystem::CObjectList const* list, void* object) {
        return list && list->find(object) >= 0;
    }

    CExpressionSystem sys;
    test::ScopedCaptureConsole log;
};

TEST_F(ExpressionSystemTest, IdsStartAtZeroAndReleasedIdsComeBackFirst) {
    // Declarators in one declaration are evaluated left to right, so a is registered first and
    // gets id 0.
    Var a = make(), b = make();
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(*a.value, 0.0f);
    // Ids 0 to 6 are now in use. After 5 is released the next registration takes 5, and the one
    // after it continues with 7.
    for (int i = 2; i <= 6; ++i)
        make();
    sys.unregisterVariable(5);
    EXPECT_EQ(make().id, 5);
    EXPECT_EQ(make().id, 7);
}

TEST_F(ExpressionSystemTest, ConstantsAreSharedWithinTheThreshold) {
    // The sharing distance lies between the two probes: 10.00005 is 0.00005 away and gets the same
    // id, while 10.001 is 0.001 away and gets its own.
    const int k = sys.registerConstant(10.0);
    EXPECT_EQ(sys.registerConstant(10.0), k);
    EXPECT_EQ(sys.registerConstant(10.00005), k);
    EXPECT_NE(sys.registerConstant(10.001), k);
}

// One program and its result. The constants are pushed before the codes run, so a case can't
// interleave the two.
struct ProgramCase {
    char const* name;
    std::vector<double> pushed; // constants, in order
    // Plain numbers rather than enumerators, so that a case can also hold codes the engine doesn't
    // know, such as 14 and 200.
    std::vector<unsigned short> ops;
    float expected;
};

class ProgramTest : public ExpressionSystemTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ProgramTest, Evaluates) {
    ProgramCase const& c = GetParam();
    Var v = make();
    sys.assignPermanentValue(v.id, -77); // a value the program must replace
    Expr e;
    for (double d : c.pushed)
        e.constant(sys.registerConstant(d));
    for (unsigned short op : c.ops)
        e.code(op);
    // Assigning evaluates immediately. A program that is rejected leaves the -77 in place, which
    // is how the last three cases are recognised.
    sys.assignExpression(v.id, e);
    if (std::isinf(c.expected))
        EXPECT_TRUE(std::isinf(*v.value));
    else
        EXPECT_FLOAT_EQ(*v.value, c.expected);
}

// Operands are taken in push order: 10, 4 with Sub is 6, and SafeDiv reads dividend, divisor,
// fallback, so 1, 0.0002, 42 gives 5000 while the divisor 0.00005 gives 42. MaxN takes its count
// from the top: 3, 9, 4 with count 3 gives 9, and values below -1e20 end at -1e20. Min, Max, Mul
// on 2, 5, 3, 4 run as min(3, 4) = 3, max(5, 3) = 5, 2 * 5 = 10.
INSTANTIATE_TEST_SUITE_P(
    Codes, ProgramTest,
    ::testing::Values(ProgramCase{"RoundHalfUp", {2.5}, {Code::Round}, 3},
                      ProgramCase{"RoundHalfDownNegative", {-2.5}, {Code::Round}, -3},
                      ProgramCase{"RoundDown", {2.4}, {Code::Round}, 2},
                      ProgramCase{"FloorNegative", {-2.5}, {Code::Floor}, -3},
                      ProgramCase{"Half", {7}, {Code::Half}, 3.5},
                      ProgramCase{"SafeDivTinyDivisor", {1, 0.00005, 42}, {Code::SafeDiv}, 42},
                      ProgramCase{"SafeDivDivides", {1, 0.0002, 42}, {Code::SafeDiv}, 5000},
                      ProgramCase{"MaxN", {3, 9, 4, 3}, {Code::MaxN}, 9},
                      ProgramCase{"MaxNOfNothing", {0}, {Code::MaxN}, 0},
                      ProgramCase{"MaxNFloor", {-3e20, -5e20, 2}, {Code::MaxN}, -1e20f},
                      ProgramCase{"ClampHigh", {15, 0, 10}, {Code::Clamp}, 10},
                      ProgramCase{"ClampLow", {-5, 0, 10}, {Code::Clamp}, 0},
                      ProgramCase{"ClampMaximumWins", {7, 8, 6}, {Code::Clamp}, 6},
                      ProgramCase{"Sub", {10, 4}, {Code::Sub}, 6},
                      ProgramCase{"Div", {9, 4}, {Code::Div}, 2.25},
                      ProgramCase{"DivByZero", {1, 0}, {Code::Div}, INFINITY},
                      ProgramCase{"MinMaxMul", {2, 5, 3, 4}, {Code::Min, Code::Max, Code::Mul}, 10},
                      ProgramCase{"UnknownCodesSkipped", {1, 2}, {14, 200, Code::Add}, 3},
                      // Programs that do not leave exactly one value change nothing.
                      ProgramCase{"TwoValuesLeft", {1, 2}, {}, -77},
                      ProgramCase{"Underflow", {1}, {Code::Add}, -77},
                      ProgramCase{"MaxNCountAboveValues", {1, 5}, {Code::MaxN}, -77}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(ExpressionSystemTest, ChangeWithinThresholdDoesNotPropagate) {
    Var a = make(), b = make();
    sys.assignPermanentValue(a.id, 5);
    sys.assignExpression(b.id, Expr().var(a.id).constant(sys.registerConstant(1)).code(Code::Add));
    // The counter is compared instead of b, since b would move by no more than 0.00005 itself.
    const auto before = sys.getEvaluationCount();
    sys.assignPermanentValue(a.id, 5.00005);
    // The small change is dropped, not stored: 5.00005 differs from 5 in float precision, so an
    // exact match shows that the old value stayed.
    EXPECT_EQ(*a.value, 5.0f);
    EXPECT_EQ(sys.getEvaluationCount(), before);
}

TEST_F(ExpressionSystemTest, ChainPropagatesBeforeTheSetterReturns) {
    // Only the addresses matter; they serve as three distinct owners and the integers are never
    // read.
    int ownerA, ownerB, ownerC;
    Var a = make(&ownerA), b = make(&ownerB), c = make(&ownerC);
    sys.assignExpression(b.id, Expr().var(a.id).addExpression(consts({1})).code(Code::Add));
    sys.assignExpression(c.id, Expr().var(b.id).addExpression(consts({2})).code(Code::Mul));
    // Setting up the programs may already have queued owners. Taking the list hands it to the
    // caller, who deletes it, and what is listed afterwards comes from the next assignment alone.
    delete sys.takeUpdateList();
    // a = 3 gives b = 3 + 1 = 4 and then c = 4 * 2 = 8, all inside this call.
    sys.assignPermanentValue(a.id, 3);
    EXPECT_EQ(*b.value, 4.0f);
    EXPECT_EQ(*c.value, 8.0f);
    auto const* list = sys.getUpdateList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 3);
    for (void* owner : {(void*)&ownerA, (void*)&ownerB, (void*)&ownerC})
        EXPECT_TRUE(listHas(list, owner));
}

TEST_F(ExpressionSystemTest, CycleIsCutPastDepth200) {
    Var a = make(), b = make();
    sys.assignExpression(a.id, Expr().var(b.id).addExpression(consts({1})).code(Code::Add));
    // This closes the loop while a is 1. Level 1 stores 2 in b, level 2 stores 3 in a, and so on
    // to 200 in b at level 199 and 201 in a at level 200.
    sys.assignExpression(b.id, Expr().var(a.id).addExpression(consts({1})).code(Code::Add));
    EXPECT_EQ(log.console.texts(), std::vector<std::string>{"Too many recursions (level 201)"});
    // Each hop stores its level + 1; the cut level 201 stores nothing.
    EXPECT_EQ(*a.value, 201.0f);
    EXPECT_EQ(*b.value, 200.0f);
}

TEST_F(ExpressionSystemTest, ProgramNamingAVariableTwiceIsOneReferrer) {
    Var a = make(), b = make();
    sys.assignExpression(b.id, Expr().var(a.id).var(a.id).code(Code::Add));
    const auto before = sys.getEvaluationCount();
    // Both operands read the new value, 2 + 2 = 4, yet b is evaluated once. A second entry for b
    // among the referrers of a would raise the counter by 2.
    sys.assignPermanentValue(a.id, 2);
    EXPECT_EQ(*b.value, 4.0f);
    EXPECT_EQ(sys.getEvaluationCount(), before + 1);
}

TEST_F(ExpressionSystemTest, RemoveExpressionKeepsTheValueAndStopsFollowing) {
    Var a = make(), b = make();
    sys.assignExpression(b.id, Expr().var(a.id).addExpression(consts({1})).code(Code::Add));
    sys.assignPermanentValue(a.id, 4);
    // b holds 4 + 1 = 5 here. Had it still followed a, the next assignment would make it 10.
    sys.removeExpression(b.id);
    sys.assignPermanentValue(a.id, 9);
    EXPECT_EQ(*b.value, 5.0f);
    // An empty expression does the same.
    sys.assignExpression(a.id, Expr());
    EXPECT_EQ(*a.value, 9.0f);
}

TEST_F(ExpressionSystemTest, ExpressionNamingARefusedVariableIsEmpty) {
    Var a = make();
    sys.assignPermanentValue(a.id, 3);
    Expr e = consts({1});
    // -1 is the id a refused registration returns. Naming it marks the whole expression invalid,
    // and assigning that keeps the 3 instead of evaluating.
    e.var(-1).code(Code::Add);
    EXPECT_TRUE(e.getIsInvalid());
    sys.assignExpression(a.id, e);
    EXPECT_EQ(*a.value, 3.0f);
}

TEST_F(ExpressionSystemTest, PendingListsHoldAnObjectOnce) {
    int x, y;
    sys.redrawObject(&x);
    sys.redrawObject(&x);
    sys.redrawObject(&y);
    ASSERT_NE(sys.getRedrawList(), nullptr);
    EXPECT_EQ(sys.getRedrawList()->count, 2);
    sys.rearrangeObject(&x);
    // Removal reaches both pending lists. The rearrange list stays in place with a count of 0
    // rather than turning null.
    sys.removeObject(&x);
    EXPECT_EQ(sys.getRedrawList()->count, 1);
    EXPECT_EQ(sys.getRearrangeList()->count, 0);
    // Taking passes ownership to the caller and leaves the engine without a redraw list until an
    // object is queued again.
    CExpressionSystem::CObjectList* taken = sys.takeRedrawList();
    EXPECT_EQ(sys.getRedrawList(), nullptr);
    delete taken;
}

// Mended: past 65536 variables registration is refused with a log line instead
// of writing past the page table.
TEST_F(ExpressionSystemTest, VariableLimitIsRefused) {
    // Filling every slot of every page makes the next registration the first one that can't be
    // served.
    const int limit = CExpressionSystem::MaxPages * CExpressionSystem::SlotsPerPage;
    for (int i = 0; i < limit; ++i)
        ASSERT_EQ(make().id, i);
    Var refused = make();
    EXPECT_EQ(refused.id, -1);
    // A refused variable still gets a readable pointer, so callers can dereference it without
    // checking the id.
    EXPECT_EQ(*refused.value, 0.0f);
    EXPECT_EQ(log.console.texts(), std::vector<std::string>{"Too many layout variables (limit 65536)"});
    // Operations on the refused id do nothing.
    sys.assignPermanentValue(refused.id, 5);
    EXPECT_EQ(*refused.value, 0.0f);
    // The refusal isn't final: a released id can be handed out again, and the count stays at the
    // limit.
    sys.unregisterVariable(100);
    EXPECT_EQ(make().id, 100);
    EXPECT_EQ(sys.getVariableCount(), limit);
}

// Mended: the evaluation stack grows with the program instead of overflowing
// its 256 entries.
TEST_F(ExpressionSystemTest, LongProgramsDoNotOverflowTheStack) {
    Var v = make();
    Expr e;
    const int n = 1000;
    // The remainder keeps the values within 0 to 299, so 1000 pushes need just 300 different
    // constants. The maximum 299 is pushed at i = 299, 599 and 899.
    for (int i = 0; i < n; ++i)
        e.constant(sys.registerConstant(i % 300));
    e.constant(sys.registerConstant(n)).code(Code::MaxN);
    sys.assignExpression(v.id, e);
    EXPECT_EQ(*v.value, 299.0f);
}

// Unregistering a variable that others name empties their expressions and sets them to 0 without
// telling their owners; the variables their programs named keep them listed, and a variable
// that takes a freed id over still reads its own program.
TEST_F(ExpressionSystemTest, UnregisterEmptiesReferrersAndQueuesNoOwner) {
    int ownerC;
    Var a = make(), b = make(), c = make(&ownerC);
    sys.assignExpression(c.id, Expr().var(a.id).var(b.id).code(Code::Add));
    sys.assignPermanentValue(a.id, 2);
    sys.assignPermanentValue(b.id, 3);
    ASSERT_EQ(*c.value, 5.0f);
    // Empties the queue filled by the assignments above, so that an entry for ownerC could come
    // only from the unregistration.
    delete sys.takeUpdateList();

    sys.unregisterVariable((unsigned short)a.id);
    EXPECT_EQ(*c.value, 0.0f);
    EXPECT_FALSE(listHas(sys.getUpdateList(), &ownerC));
    const auto emptied = sys.getEvaluationCount();
    // b still lists c as a referrer, but c has no program left, so neither its value nor the
    // evaluation counter moves.
    sys.assignPermanentValue(b.id, 4);
    EXPECT_EQ(*c.value, 0.0f) << "an emptied expression evaluates to nothing";
    EXPECT_EQ(sys.getEvaluationCount(), emptied);

    sys.unregisterVariable((unsigned short)c.id);
    Var d = make();
    ASSERT_EQ(d.id, c.id);
    sys.assignExpression(d.id, consts({42}));
    // b still lists the id that d took over. The change therefore reaches d, which must evaluate
    // its own constant and stay at 42.
    sys.assignPermanentValue(b.id, 7);
    EXPECT_EQ(*d.value, 42.0f);
}

TEST_F(ExpressionSystemTest, UnregisteringTwiceKeepsTheFreeListSound) {
    Var a = make();
    make();
    sys.unregisterVariable((unsigned short)a.id);
    // If the second call put id 0 on the free list again, two later registrations would share it.
    // Instead they get 0 and then the new id 2, as 1 is in use.
    sys.unregisterVariable((unsigned short)a.id);
    EXPECT_EQ(make().id, a.id);
    EXPECT_EQ(make().id, 2);
}

TEST_F(ExpressionSystemTest, ReferrerListsGrowPastTheirInlineRoom) {
    Var a = make();
    std::vector<Var> refs;
    for (int i = 0; i < 9; ++i) {
        refs.push_back(make());
        // The cast is needed because a braced list of doubles doesn't accept an int variable. The
        // constant i gives each referrer its own result, so a lost or mixed-up entry shows as a
        // wrong sum.
        sys.assignExpression(refs.back().id, Expr().var(a.id).addExpression(consts({double(i)})).code(Code::Add));
    }
    sys.assignPermanentValue(a.id, 100);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(*refs[i].value, 100.0f + i);
}

} // namespace
} // namespace zek::expression_system_test
