// Layout of a 2,000-area tree: 18 balanced columns side by side, each with 10
// compact-height rows stacked at the top, each with 10 inline leaves of compact
// width, plus one overlay. Once from scratch (areas built, arranged, sized and
// reported), and again after one leaf changes its compact width.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "CErrorCode.h"
#include "CViewArea.h"

namespace {

using zek::CViewArea;

// One root, one overlay, 18 columns, 18 * 10 = 180 rows and 180 * 10 = 1,800 leaves make the 2,000
// areas.
constexpr int Columns = 18;
constexpr int RowsPerColumn = 10;
constexpr int LeavesPerRow = 10;

// Counts the calls and ignores both rectangles; make() gives each area a handler of its own.
class CountingHandler : public zek::CViewAreaUpdateHandler {
public:
    long handleViewAreaUpdate(zek::CRectangle const&, zek::CRectangle const&) override {
        ++reports;
        return 0;
    }
    long reports = 0;
};

class LayoutTree {
public:
    LayoutTree() {
        root = make(nullptr);
        root->setSizeXManual(1800);
        root->setSizeYManual(1000);
        CViewArea* overlay = make(root);
        overlay->setPlacement(CViewArea::Overlay);
        overlay->setSizeXPercent(1);
        overlay->setSizeYManual(20);
        for (int c = 0; c < Columns; ++c) {
            CViewArea* column = make(root);
            column->setPlacement(CViewArea::Left);
            column->setSizeXBalanced();
            column->setSizeYPercent(1);
            column->setInnerBorderLeft(2);
            column->setInnerBorderRight(2);
            for (int r = 0; r < RowsPerColumn; ++r) {
                CViewArea* row = make(column);
                row->setPlacement(CViewArea::Top);
                row->setSizeXPercent(1);
                row->setSizeYCompact();
                row->setInlineAlignmentX(-1);
                for (int l = 0; l < LeavesPerRow; ++l) {
                    CViewArea* leaf = make(row);
                    leaf->setPlacement(CViewArea::Inline);
                    // Widths run 8, 9, 10 and again 8 along a row, so neighbouring leaves differ.
                    leaf->setCompactSizeX(8 + l % 3);
                    leaf->setSizeXCompact();
                    // All leaves of a row share one height: 12 to 15 for rows 0 to 3, then 12
                    // again for row 4.
                    leaf->setSizeYManual(12 + r % 4);
                    leaf->setOuterBorderRight(1);
                    leaves.push_back(leaf);
                }
            }
        }
    }
    // This body runs before the members are destroyed, so the handlers still exist while the areas
    // are deleted. make() appends a parent before its children, which is why walking backwards
    // works.
    ~LayoutTree() {
        // Children before their parents.
        for (auto it = areas.rbegin(); it != areas.rend(); ++it)
            delete *it;
    }
    // A copy would hold the same raw pointers and delete each area twice.
    LayoutTree(LayoutTree const&) = delete;
    LayoutTree& operator=(LayoutTree const&) = delete;

    // Runs the pending layout work from the root. A non-zero result is an error code, which is
    // freed here and turns the benchmark into a skipped one.
    void layout(benchmark::State& state) {
        if (long err = root->updateDelayedOperations()) {
            zek::freeErrorCode(err);
            state.SkipWithError("layout failed");
        }
    }
    // Total since the tree was built; nothing resets the counts, so a caller that wants a part
    // takes a difference.
    long reports() const {
        long n = 0;
        for (auto const& h : handlers)
            n += h->reports;
        return n;
    }

    CViewArea* root = nullptr;
    // Owns the areas, in the order they were made.
    std::vector<CViewArea*> areas;
    // Points into areas, column by column and row by row: leaf l of row r in column c is at c *
    // 100 + r * 10 + l.
    std::vector<CViewArea*> leaves;

private:
    // The handler is held by pointer, so its address stays valid for the area when the vector
    // grows.
    CViewArea* make(CViewArea* parent) {
        handlers.push_back(std::make_unique<CountingHandler>());
        areas.push_back(new CViewArea(handlers.back().get(), parent, false, 1.0));
        return areas.back();
    }
    std::vector<std::unique_ptr<CountingHandler>> handlers;
};

void BM_LayoutFromScratch(benchmark::State& state) {
    uint64_t evaluations = 0;
    long reports = 0, areas = 0;
    for (auto _ : state) {
        LayoutTree tree;
        tree.layout(state);
        // Reading the counters is kept out of the measured time. Each pass overwrites them, so the
        // last tree's values are reported.
        state.PauseTiming();
        evaluations = tree.root->getExpressionSystem()->getEvaluationCount();
        reports = tree.reports();
        areas = (long)tree.areas.size();
        state.ResumeTiming();
        // The tree is destroyed in the timed region too: a window closing pays it.
    }
    state.counters["areas"] = (double)areas;
    state.counters["evaluations"] = (double)evaluations;
    state.counters["reports"] = (double)reports;
}
BENCHMARK(BM_LayoutFromScratch)->Unit(benchmark::kMillisecond);

void BM_LayoutAfterOneLeafChange(benchmark::State& state) {
    LayoutTree tree;
    tree.layout(state);
    zek::CExpressionSystem* sys = tree.root->getExpressionSystem();
    // Index 1800 / 2 + 3 = 903: leaf 3 of the first row in column 9, counted from 0.
    CViewArea* leaf = tree.leaves[tree.leaves.size() / 2 + 3];
    // Taken after the first layout, so that only the work of the changes is counted.
    const uint64_t evaluationsBefore = sys->getEvaluationCount();
    const long reportsBefore = tree.reports();
    bool isWide = false;
    for (auto _ : state) {
        // Flipped before use: the first pass sets 30, the next 10, so every pass brings a new
        // width to lay out.
        isWide = !isWide;
        leaf->setCompactSizeX(isWide ? 30 : 10);
        tree.layout(state);
    }
    const double n = (double)state.iterations();
    state.counters["variables"] = sys->getVariableCount();
    // Averages per change, unlike the variable count, which is the system's size.
    state.counters["evaluations"] = double(sys->getEvaluationCount() - evaluationsBefore) / n;
    state.counters["reports"] = double(tree.reports() - reportsBefore) / n;
}
BENCHMARK(BM_LayoutAfterOneLeafChange)->Unit(benchmark::kMicrosecond);

} // namespace
