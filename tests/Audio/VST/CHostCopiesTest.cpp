#include "CHostCopies.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CAudioWrapperVST3.h"
#include "CAudioWrapperVST3Parameter.h"

using namespace zek;
using zek::vst3::ParameterInfo;

namespace host_copies_test {
namespace {

// Each edit of the host comes twice, to the controller and in process data, in either order; a
// program or a state may come between the copies, and a copying host sends what it heard in its
// next block. A process copy pairs with the oldest copy of its value to the controller that still
// waits (the last point of a block with the newest); a copy to the controller pairs with the newest
// process copy of its value, and the older process copies then wait no more. The second copy of an
// edit changes nothing: when a choice came between the two the host reads back what plays (Kept),
// when a newer edit followed its twin it is Superseded; the first copy plays, and so does a block's
// last point that repeats its twin (a block ends on its last point). Each step gives a copy (or a
// program's value, a value the host hears, or TwinBlocks blocks passing), what the copy does and
// the value after it. A copy in process data comes in a block of its own unless it is a point of a
// block with more to come. The parameter starts at 0.5.
TEST(HostCopiesTest, TheHostsCopiesPairInOneRecord) {
    using Copy = CAudioWrapperVST3Parameter::Copy;
    constexpr Copy F = Copy::First, R = Copy::Repeat, S = Copy::Superseded, K = Copy::Kept,
                   H = Copy::KeptOverHeard, L = Copy::KeptLate;
    // Process: a block with one point; Point: a point of a block, more to come; Last: the block's
    // last point; Later: a copy to the controller's wait passes.
    enum class By { Controller, Process, Point, Last, Program, Heard, Later };
    struct Step {
        By by;
        double value;
        Copy copy;
        double after;
    };
    struct Sequence {
        std::string what;
        std::vector<Step> steps;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double presence = 0.49125; // not exact in single precision
    auto point = [](int i) { return 0.5 + i * 0.0009; };
    // Drags of 500 edits, more than a block keeps of one parameter's points.
    constexpr int Drag = 500;
    Sequence controllerFirst{"a drag of 500 edits to the controller, a program, each in a block of its own: "
                             "a copy to the controller waits for its process copy a few blocks",
                             {}};
    Sequence controllerFirstOneBlock{
        "a drag of 500 edits to the controller, a program, one block of its points", {}};
    Sequence processFirst{"process data first, one edit a block, a program, then the late copy of the "
                          "last: the earlier ones wait no more, and an edit of one of their values plays",
                          {}};
    Sequence processFirstNoChoice{"process data first, one edit a block, then the late copy of the last", {}};
    Sequence controllerOnly{
        "edits never sent in process data, a program: automation after a few blocks plays", {}};
    for (int i = 0; i < Drag; ++i) {
        controllerFirst.steps.push_back({By::Controller, point(i), F, point(i)});
        processFirst.steps.push_back({By::Process, point(i), F, point(i)});
        processFirstNoChoice.steps.push_back({By::Process, point(i), F, point(i)});
        controllerOnly.steps.push_back({By::Controller, point(i), F, point(i)});
    }
    controllerFirstOneBlock.steps = controllerFirst.steps;
    for (Sequence* s : {&controllerFirst, &controllerFirstOneBlock, &processFirst, &controllerOnly})
        s->steps.push_back({By::Program, 0.3, F, 0.3});
    int picks[CAudioWrapperVST3::MaxAutomationPoints];
    const int picked = CAudioWrapperVST3::thinAutomationPoints(Drag, picks);
    for (int k = 0; k < picked; ++k)
        controllerFirstOneBlock.steps.push_back(
            {k + 1 < picked ? By::Point : By::Last, point(picks[k]), K, 0.3});
    for (int i = 0; i < Drag; ++i) {
        const bool twin = i + 1 < int(CHostCopies::TwinBlocks);
        controllerFirst.steps.push_back({By::Process, point(i), twin ? K : F, twin ? 0.3 : point(i)});
    }
    processFirst.steps.insert(processFirst.steps.end(), {{By::Controller, point(Drag - 1), K, 0.3},
                                                         {By::Controller, point(Drag - 2), F, point(Drag - 2)},
                                                         {By::Process, point(Drag - 2), R, point(Drag - 2)}});
    processFirstNoChoice.steps.push_back({By::Controller, point(Drag - 1), R, point(Drag - 1)});
    controllerOnly.steps.insert(controllerOnly.steps.end(),
                                {{By::Later, 0, F, 0.3}, {By::Process, 0.9, F, 0.9}});
    const Sequence sequences[] = {
        controllerFirst,
        controllerFirstOneBlock,
        processFirst,
        processFirstNoChoice,
        controllerOnly,
        {"controller first, a program between",
         {{By::Controller, 0.8, F, 0.8}, {By::Program, 0.3, F, 0.3}, {By::Process, 0.8, K, 0.3}}},
        {"process data first, a program between, the late copy however many blocks later",
         {{By::Process, 0.8, F, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Later, 0, F, 0.3},
          {By::Controller, 0.8, K, 0.3}}},
        {"process data first, a program between, the late copy of the value the host then holds",
         {{By::Process, 0.8, F, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.3, F, 0.3},
          {By::Controller, 0.8, F, 0.8}}},
        {"two programs between",
         {{By::Controller, 0.8, F, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Program, 0.4, F, 0.4},
          {By::Process, 0.8, K, 0.4}}},
        // One value from two threads before a block, which brings it once: a late copy to the
        // controller of the other thread's edit may come.
        {"both copies before a state, then the late copy: the process copy that found its twin waits "
         "for it",
         {{By::Controller, 1.0, F, 1.0},
          {By::Process, 1.0, R, 1.0},
          {By::Program, 0.0, F, 0.0},
          {By::Controller, 1.0, L, 0.0}}},
        {"the same with the process copy after the state",
         {{By::Controller, 1.0, F, 1.0},
          {By::Program, 0.0, F, 0.0},
          {By::Process, 1.0, K, 0.0},
          {By::Controller, 1.0, L, 0.0}}},
        {"the same value set again after the state: it plays by its process copy, which waits for no "
         "late copy after the next state",
         {{By::Controller, 1.0, F, 1.0},
          {By::Process, 1.0, R, 1.0},
          {By::Program, 0.0, F, 0.0},
          {By::Controller, 1.0, L, 0.0},
          {By::Process, 1.0, R, 1.0},
          {By::Program, 0.0, F, 0.0},
          {By::Controller, 1.0, L, 0.0},
          {By::Process, 1.0, R, 1.0}}},
        {"no choice between: the copy of its value is a new edit, whose process copy comes",
         {{By::Controller, 1.0, F, 1.0},
          {By::Process, 1.0, R, 1.0},
          {By::Controller, 1.0, F, 1.0},
          {By::Program, 0.0, F, 0.0},
          {By::Process, 1.0, K, 0.0}}},
        {"a new edit in process data ends the wait: its value to the controller after a state is a "
         "new edit",
         {{By::Controller, 1.0, F, 1.0},
          {By::Process, 1.0, R, 1.0},
          {By::Process, 0.6, F, 0.6},
          {By::Program, 0.0, F, 0.0},
          {By::Controller, 1.0, F, 1.0}}},
        {"a new edit to the controller ends the wait: the value again after a state is a new edit, "
         "and plays at once",
         {{By::Controller, 1.0, F, 1.0},
          {By::Process, 1.0, R, 1.0},
          {By::Controller, 0.6, F, 0.6},
          {By::Program, 0.0, F, 0.0},
          {By::Controller, 1.0, F, 1.0}}},
        {"the newest process copy that found its twin waits alone: bypass on and off both ways, a "
         "state, on again",
         {{By::Controller, 1.0, F, 1.0},
          {By::Process, 1.0, R, 1.0},
          {By::Controller, 0.0, F, 0.0},
          {By::Process, 0.0, R, 0.0},
          {By::Program, 0.0, F, 0.0},
          {By::Controller, 1.0, F, 1.0}}},
        {"a late copy of an older process copy leaves the one that found its twin waiting",
         {{By::Process, 0.3, F, 0.3},
          {By::Controller, 0.8, F, 0.8},
          {By::Process, 0.8, R, 0.8},
          {By::Program, 0.5, F, 0.5},
          {By::Controller, 0.3, K, 0.5},
          {By::Controller, 0.8, L, 0.5}}},
        {"both copies before the program, then automation of the same value",
         {{By::Controller, 0.8, F, 0.8},
          {By::Process, 0.8, R, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Process, 0.8, F, 0.8}}},
        {"automation alone, a program, the same automation",
         {{By::Process, 0.8, F, 0.8}, {By::Program, 0.3, F, 0.3}, {By::Process, 0.8, F, 0.8}}},
        {"automation, no program: an edit to the controller of an older value of it is taken for its late "
         "copy, its copy in process data then plays",
         {{By::Process, 1.0, F, 1.0},
          {By::Process, 0.0, F, 0.0},
          {By::Controller, 1.0, S, 0.0},
          {By::Process, 1.0, F, 1.0}}},
        {"the same once the late copy of the automation came: the edit to the controller plays at once",
         {{By::Process, 1.0, F, 1.0},
          {By::Process, 0.0, F, 0.0},
          {By::Controller, 0.0, R, 0.0},
          {By::Controller, 1.0, F, 1.0},
          {By::Process, 1.0, R, 1.0}}},
        {"the same edit again after the program, its copy in a block of its own: the latest",
         {{By::Controller, 0.8, F, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.8, F, 0.8},
          {By::Process, 0.8, R, 0.8},
          {By::Process, 0.8, F, 0.8}}},
        {"the same edit again after the program, both copies in one block",
         {{By::Controller, 0.8, F, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.8, F, 0.8},
          {By::Point, 0.8, K, 0.8},
          {By::Last, 0.8, R, 0.8}}},
        {"a drag whose every point comes in the next block",
         {{By::Controller, 0.6, F, 0.6},
          {By::Controller, 0.7, F, 0.7},
          {By::Controller, 0.8, F, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Point, 0.6, K, 0.3},
          {By::Point, 0.7, K, 0.3},
          {By::Last, 0.8, K, 0.3}}},
        {"a drag whose last point alone comes: the earlier ones wait no more",
         {{By::Controller, 0.6, F, 0.6},
          {By::Controller, 0.7, F, 0.7},
          {By::Program, 0.3, F, 0.3},
          {By::Process, 0.7, K, 0.3},
          {By::Process, 0.6, F, 0.6}}},
        {"a drag back to a value it passed, its last point alone: the earlier ones wait no more",
         {{By::Controller, 0.6, F, 0.6},
          {By::Controller, 0.7, F, 0.7},
          {By::Controller, 0.6, F, 0.6},
          {By::Program, 0.3, F, 0.3},
          {By::Process, 0.6, K, 0.3},
          {By::Controller, 0.7, F, 0.7},
          {By::Process, 0.7, R, 0.7}}},
        {"process data first for a drag, the late copies of two ticks: the last stays",
         {{By::Process, 0.6, F, 0.6},
          {By::Process, 0.7, F, 0.7},
          {By::Controller, 0.6, S, 0.7},
          {By::Controller, 0.7, R, 0.7}}},
        {"a late copy ends the wait of the older process copies: an edit of an older value then plays",
         {{By::Process, 0.6, F, 0.6},
          {By::Process, 0.7, F, 0.7},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.7, K, 0.3},
          {By::Controller, 0.6, F, 0.6}}},
        {"a late copy never undoes a newer edit: 0.2 in process data first, 0.7 to the controller, the "
         "late copy of 0.2",
         {{By::Process, 0.2, F, 0.2},
          {By::Controller, 0.7, F, 0.7},
          {By::Process, 0.7, R, 0.7},
          {By::Controller, 0.2, S, 0.7}}},
        {"the same with the newer edit's process copy after the late copy",
         {{By::Process, 0.2, F, 0.2},
          {By::Controller, 0.7, F, 0.7},
          {By::Controller, 0.2, S, 0.7},
          {By::Process, 0.7, R, 0.7}}},
        {"a value set twice to the controller leaves an older edit in process data waiting for its late "
         "copy (JUCE's timer), which changes nothing",
         {{By::Process, 0.6, F, 0.6},
          {By::Controller, 0.2, F, 0.2},
          {By::Controller, 0.2, F, 0.2},
          {By::Process, 0.2, R, 0.2},
          {By::Controller, 0.6, L, 0.2}}},
        {"the same, an edit of its value to the controller in place of the late copy: its process copy plays",
         {{By::Process, 0.6, F, 0.6},
          {By::Controller, 0.2, F, 0.2},
          {By::Controller, 0.2, F, 0.2},
          {By::Controller, 0.6, L, 0.2},
          {By::Process, 0.2, S, 0.2},
          {By::Process, 0.6, R, 0.6}}},
        {"the same, an edit of another value to the controller between: the wait ends, and the edit of "
         "the value plays",
         {{By::Process, 0.6, F, 0.6},
          {By::Controller, 0.2, F, 0.2},
          {By::Controller, 0.2, F, 0.2},
          {By::Controller, 0.7, F, 0.7},
          {By::Controller, 0.6, F, 0.6}}},
        {"an edit of the value of a process copy to the controller is taken for its late copy: its own "
         "process copy plays after a program",
         {{By::Process, 0.6, F, 0.6},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.6, K, 0.3},
          {By::Process, 0.6, F, 0.6}}},
        {"a process copy passed over as the twin of a heard value waits for its own copy to the controller",
         {{By::Heard, 0.7, F, 0.5},
          {By::Program, 0.3, F, 0.3},
          {By::Process, 0.7, H, 0.3},
          {By::Program, 0.49, F, 0.49},
          {By::Controller, 0.7, K, 0.49}}},
        {"copies the same way are no second copies",
         {{By::Controller, 0.8, F, 0.8},
          {By::Controller, 0.6, F, 0.6},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.8, F, 0.8}}},
        {"a copy that moves nothing waits for its twin too, controller first",
         {{By::Controller, 0.95, F, 0.95},
          {By::Process, 0.95, R, 0.95},
          {By::Controller, 0.95, F, 0.95},
          {By::Program, 0.3, F, 0.3},
          {By::Process, 0.95, K, 0.3}}},
        {"a copy that moves nothing waits for its twin too, process data first",
         {{By::Process, 0.95, F, 0.95},
          {By::Controller, 0.95, R, 0.95},
          {By::Process, 0.95, F, 0.95},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.95, K, 0.3}}},
        {"a program, then a short drag to the controller, its points in one block",
         {{By::Program, 0.3, F, 0.3},
          {By::Controller, 0.3, F, 0.3},
          {By::Controller, 0.95, F, 0.95},
          {By::Point, 0.3, S, 0.95},
          {By::Last, 0.95, R, 0.95}}},
        // A block ends on its last point, unless a newer edit to the controller follows its twin.
        {"automation, then an edit to the controller, one block with both",
         {{By::Controller, 0.2, F, 0.2}, {By::Point, 0.8, F, 0.8}, {By::Last, 0.2, R, 0.2}}},
        {"automation of 0, then three edits to the controller, one block with them",
         {{By::Process, 0.0, F, 0.0},
          {By::Controller, 0.1, F, 0.1},
          {By::Controller, 0.0, S, 0.1},
          {By::Controller, 0.3, F, 0.3},
          {By::Point, 0.1, S, 0.3},
          {By::Point, 0.0, F, 0.0},
          {By::Last, 0.3, R, 0.3}}},
        {"an edit in process data first, one to the controller, one block with both",
         {{By::Controller, 0.48, F, 0.48},
          {By::Point, 0.1, F, 0.1},
          {By::Last, 0.48, R, 0.48},
          {By::Controller, 0.1, S, 0.48}}},
        {"a drag over a held value, one block with it",
         {{By::Process, 0.95, F, 0.95},
          {By::Controller, 0.43, F, 0.43},
          {By::Controller, 0.95, S, 0.43},
          {By::Controller, 0.65, F, 0.65},
          {By::Point, 0.95, F, 0.95},
          {By::Point, 0.43, S, 0.95},
          {By::Point, 0.95, F, 0.95},
          {By::Last, 0.65, R, 0.65}}},
        {"a block's last point whose twin a newer edit to the controller followed",
         {{By::Controller, 0.3, F, 0.3}, {By::Controller, 0.6, F, 0.6}, {By::Process, 0.3, S, 0.6}}},
        {"an edit process data first and one controller first, a program, the late copy, then one "
         "block with both",
         {{By::Controller, 0.742, F, 0.742},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.431, F, 0.431},
          {By::Point, 0.431, R, 0.431},
          {By::Last, 0.742, K, 0.431}}},
        {"the same in the other order",
         {{By::Controller, 0.742, F, 0.742},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.431, F, 0.431},
          {By::Point, 0.742, K, 0.431},
          {By::Last, 0.431, R, 0.431}}},
        {"values are compared as clamped",
         {{By::Controller, 1.5, F, 1.0}, {By::Program, 0.3, F, 0.3}, {By::Process, 1.0, K, 0.3}}},
        {"a value that is no number is neither kept nor a twin",
         {{By::Controller, nan, F, 0.5}, {By::Program, 0.3, F, 0.3}, {By::Process, nan, F, 0.3}}},
        // What the host hears waits for its copy in the block that begins next.
        {"nothing heard", {{By::Program, 0.3, F, 0.3}, {By::Process, 0.5, F, 0.5}}},
        {"a value heard, a program, its copy in the next block",
         {{By::Heard, presence, F, 0.5}, {By::Program, 0.3, F, 0.3}, {By::Process, presence, H, 0.3}}},
        {"the same in single precision",
         {{By::Heard, presence, F, 0.5},
          {By::Program, 0.3, F, 0.3},
          {By::Process, double(float(presence)), H, 0.3}}},
        {"a value heard, no choice: its copy plays",
         {{By::Heard, presence, F, 0.5}, {By::Process, presence, F, presence}}},
        {"a value heard, the host's edit of it in process data, a program, its late copy",
         {{By::Heard, 0.6, F, 0.5},
          {By::Process, 0.6, F, 0.6},
          {By::Program, 0.3, F, 0.3},
          {By::Controller, 0.6, K, 0.3}}},
        {"a value heard, a program, its copy after a block: automation, it plays",
         {{By::Heard, presence, F, 0.5},
          {By::Program, 0.3, F, 0.3},
          {By::Process, 0.3, F, 0.3},
          {By::Process, presence, F, presence}}},
        {"two values heard before a block: the host sends both",
         {{By::Heard, presence, F, 0.5},
          {By::Heard, 0.6, F, 0.5},
          {By::Program, 0.3, F, 0.3},
          {By::Point, presence, H, 0.3},
          {By::Last, 0.6, H, 0.3}}},
        {"a heard value compared as clamped",
         {{By::Heard, 1.0, F, 0.5}, {By::Program, 0.3, F, 0.3}, {By::Process, 1.5, H, 0.3}}},
        {"a heard value that is no number",
         {{By::Heard, nan, F, 0.5}, {By::Program, 0.3, F, 0.3}, {By::Process, nan, F, 0.3}}},
        {"the heard copy of a value says nothing of the edits around it",
         {{By::Controller, 0.8, F, 0.8},
          {By::Heard, 0.6, F, 0.8},
          {By::Program, 0.3, F, 0.3},
          {By::Process, 0.6, H, 0.3},
          {By::Process, 0.8, K, 0.3}}},
    };
    ParameterInfo info{};
    for (Sequence const& sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        CAudioWrapperVST3Parameter p(info, nullptr);
        p.setNormalizedSilently(0.5);
        unsigned choice = 0;
        std::uint64_t blocks = 0;
        bool inBlock = false;
        for (Step const& step : sequence.steps) {
            SCOPED_TRACE(step.value);
            Copy copy = F;
            switch (step.by) {
            case By::Program:
                ++choice;
                p.setNormalizedSilently(step.value);
                break;
            case By::Heard:
                p.noteHeard(step.value, choice, blocks);
                break;
            case By::Later:
                blocks += CHostCopies::TwinBlocks;
                break;
            case By::Controller:
                copy = p.takeControllerCopy(step.value, choice, blocks);
                break;
            case By::Process:
            case By::Point:
            case By::Last:
                if (!inBlock) ++blocks;
                inBlock = step.by == By::Point;
                copy = p.takeProcessCopy(step.value, choice, blocks, step.by != By::Point);
                break;
            }
            const bool copied = step.by != By::Program && step.by != By::Heard && step.by != By::Later;
            if (copied && (copy == F || (copy == R && step.by != By::Point))) p.setNormalized(step.value);
            EXPECT_EQ(copy, step.copy);
            EXPECT_EQ(p.getNormalized(), step.after);
        }
    }
}

// Copies to the controller beyond those kept one by one are kept as runs: a process copy of a
// dropped copy made before a choice still changes nothing, and once their wait has passed, their
// range plays again. Process copies beyond those kept one by one are dropped: their late copy is a
// new edit, as no host sends one for a copy that many edits back.
TEST(HostCopiesTest, AFullRecordLetsNoDroppedCopyToTheControllerPlay) {
    using Way = CHostCopies::Way;
    using Copy = CHostCopies::Copy;
    constexpr int Edits = CHostCopies::Capacity + 100;
    auto point = [](int i) { return 0.1 + i * 0.0005; };
    {
        CHostCopies copies;
        for (int i = 0; i < Edits; ++i)
            ASSERT_EQ(copies.toController(point(i), 0, 0, false), Copy::First);
        EXPECT_EQ(copies.waiting(Way::Controller), Edits);
        for (int i = 0; i < Edits; ++i)
            ASSERT_EQ(copies.inProcess(point(i), 1, 1, false), Copy::Kept) << i;
        EXPECT_EQ(copies.waiting(Way::Controller), 0);
    }
    {
        CHostCopies copies;
        for (int i = 0; i < Edits; ++i)
            ASSERT_EQ(copies.toController(point(i), 0, 0, false), Copy::First);
        EXPECT_EQ(copies.inProcess(point(5), 1, CHostCopies::TwinBlocks, true), Copy::First);
    }
    {
        CHostCopies copies;
        for (int i = 0; i < Edits; ++i)
            ASSERT_EQ(copies.inProcess(point(i), 0, std::uint64_t(i + 1), true), Copy::First);
        EXPECT_EQ(copies.waiting(Way::Process), CHostCopies::Capacity);
        EXPECT_EQ(copies.toController(point(Edits - CHostCopies::Capacity), 1, Edits, false), Copy::Kept);
        EXPECT_EQ(copies.toController(point(Edits - CHostCopies::Capacity - 1), 1, Edits, false), Copy::First);
        EXPECT_EQ(copies.waiting(Way::Process), CHostCopies::Capacity - 1);
    }
}

// Each process copy pairs with a copy to the controller of its own, also one kept in a run: after a
// block that brings as many copies as the controller had (more than the record keeps one by one),
// ending on another value, none waits, and a new edit of the value after a choice plays.
TEST(HostCopiesTest, EveryProcessCopyPairsWithACopyOfItsOwn) {
    using Way = CHostCopies::Way;
    using Copy = CHostCopies::Copy;
    struct Row {
        int edits;
        bool drag; // else one value over and over
    };
    const Row rows[] = {
        {CHostCopies::Capacity + 1, false}, {185, false}, {1000, false}, {185, true}, {1000, true}};
    for (Row const& row : rows) {
        SCOPED_TRACE(std::to_string(row.edits) + (row.drag ? " of a drag" : " of one value"));
        auto value = [&](int i) { return row.drag ? 0.2 * i / row.edits : 0.0; };
        CHostCopies copies;
        for (int i = 0; i < row.edits; ++i)
            ASSERT_EQ(copies.toController(value(i), 0, 0, false), Copy::First);
        // A state between the two copies: the process copies change nothing.
        for (int i = 0; i < row.edits; ++i)
            ASSERT_EQ(copies.inProcess(value(i), 1, 1, false), Copy::Kept) << i;
        EXPECT_EQ(copies.inProcess(0.7, 1, 1, true), Copy::First);
        EXPECT_EQ(copies.waiting(Way::Controller), 0);
        EXPECT_EQ(copies.inProcess(value(0), 2, 4, true), Copy::First);
    }
}

// A twin comes within a host's lag, measured the way its twin is sent: a copy to the controller
// waits for its process copy TwinBlocks blocks, however long the engine stops; a process copy waits
// for its late copy to the controller however many blocks pass, until newer process copies push it
// out of the record. Past that, a later copy of its value the other way, after a choice, is a new
// edit; before, it is the twin, and changes nothing. The first copy kept, or pushed out by as many
// copies as the record keeps, with waits past 2^32 blocks, which a 32-bit age would take for young
// ones.
TEST(HostCopiesTest, ACopyWaitsForItsTwinAsLongAsAHostsLagAllows) {
    using Way = CHostCopies::Way;
    using Copy = CHostCopies::Copy;
    constexpr std::uint64_t B = CHostCopies::TwinBlocks, Wrap = 1ull << 32;
    struct Row {
        Way first;
        bool pushedOut;
        std::uint64_t blocks;
        Copy copy;
    };
    const Row rows[] = {
        {Way::Controller, false, 1, Copy::Kept},      {Way::Controller, false, B - 1, Copy::Kept},
        {Way::Controller, false, B, Copy::First},     {Way::Controller, false, Wrap + 1, Copy::First},
        {Way::Controller, true, 1, Copy::Kept},       {Way::Controller, true, B - 1, Copy::Kept},
        {Way::Controller, true, B, Copy::First},      {Way::Process, false, 0, Copy::Kept},
        {Way::Process, false, 100 * B, Copy::Kept},   {Way::Process, false, Wrap + 1, Copy::Kept},
        {Way::Process, true, 0, Copy::First},         {Way::Process, true, Wrap + 1, Copy::First},
    };
    constexpr std::uint64_t Block = 7;
    for (Row const& row : rows) {
        SCOPED_TRACE(::testing::Message() << "first " << int(row.first) << (row.pushedOut ? ", pushed out" : "")
                                          << ", after " << row.blocks << " blocks");
        CHostCopies copies;
        auto copy = [&](Way way, double value, unsigned choice, std::uint64_t block) {
            return way == Way::Controller ? copies.toController(value, choice, block, false)
                                          : copies.inProcess(value, choice, block, true);
        };
        ASSERT_EQ(copy(row.first, 0.7, 0, Block), Copy::First);
        // The same way's later copies: distinct values, each in a block of its own.
        for (int i = 0; row.pushedOut && i < CHostCopies::Capacity; ++i)
            ASSERT_EQ(copy(row.first, 0.1 + i * 0.0001, 0, row.first == Way::Process ? Block + 1 : Block),
                      Copy::First);
        const Way second = row.first == Way::Controller ? Way::Process : Way::Controller;
        EXPECT_EQ(copy(second, 0.7, 1, Block + row.blocks), row.copy);
    }
}

// Process copies of dropped copies to the controller change nothing when a choice came after the
// copy to the controller, however many choices the dropped copies span and whether their values
// come back; with no choice since, none plays but the block's last point, which repeats the last
// edit. Copies to the controller first while the engine stopped, then one block with every point.
TEST(HostCopiesTest, ProcessCopiesOfDroppedCopiesPlayNothing) {
    using Copy = CHostCopies::Copy;
    struct Edit {
        double value;
        unsigned choice;
    };
    struct Case {
        std::string what;
        std::vector<Edit> edits;
    };
    std::vector<Case> cases;
    {
        // 0.510, 0.453, a drag from 0.719 to 0.054 that passes 0.453, 0.130; then a choice.
        Case c{"a drag that passes an earlier value", {{0.510, 0}, {0.453, 0}}};
        for (int i = 0; i < 1100; ++i)
            c.edits.push_back({i == 410 ? 0.453 : 0.719 - i * (0.719 - 0.054) / 1099, 0});
        c.edits.push_back({0.130, 0});
        cases.push_back(c);
    }
    {
        Case c{"a choice after the first 50 copies", {}};
        for (int i = 0; i < 1150; ++i)
            c.edits.push_back({0.2 + i * 0.0005, i < 50 ? 0u : 1u});
        cases.push_back(c);
    }
    {
        Case c{"a choice every ten copies, eight values over and over", {}};
        const double values[] = {0.0, 0.5, 1.0, 0.25, 0.75, 0.125, 0.875, 0.6};
        for (int i = 0; i < 1100; ++i)
            c.edits.push_back({values[i % 8], unsigned(i / 10)});
        cases.push_back(c);
    }
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned last = c.edits.back().choice + 1;
        // The process copies, after one more choice or none.
        for (unsigned choice : {last, last - 1}) {
            auto copies = std::make_unique<CHostCopies>();
            for (Edit const& e : c.edits)
                ASSERT_EQ(copies->toController(e.value, e.choice, 0, false), Copy::First);
            for (std::size_t i = 0; i < c.edits.size(); ++i) {
                const bool lastPoint = i + 1 == c.edits.size();
                const Copy copy = copies->inProcess(c.edits[i].value, choice, 1, lastPoint);
                SCOPED_TRACE(::testing::Message() << "copy " << i << " after " << choice << " choices");
                if (c.edits[i].choice != choice)
                    ASSERT_EQ(copy, Copy::Kept);
                else if (lastPoint)
                    ASSERT_EQ(copy, Copy::Repeat);
                else
                    ASSERT_NE(copy, Copy::First);
            }
        }
    }
}

} // namespace

} // namespace host_copies_test
