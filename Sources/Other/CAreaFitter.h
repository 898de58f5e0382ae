#pragma once
#include "CArray.h"
#include "ZekSpinLock.h"

namespace zek {

class CImageLayerData;

// The texture packer: places rectangles on as few, as small pages as it can find.
// A depth-first branch-and-bound search over free rectangles with guillotine cuts
// minimises the sum of the page areas, never opens more pages than the best layout
// found so far has, and stops after StepBudget steps (one step per area tried at a
// search level). Pages are at least MinPageSize square while free; a page's size is
// the extent of what was placed on it. Searchers share a CGlobals (the step budget,
// handed out in chunks, and the best layout, both under its spin lock);
// CImageTextureArray runs one searcher on the calling thread.
class CAreaFitter : public CCheckedObject {
public:
    static constexpr int MinPageSize = 1024;
    static constexpr long long MaxPageArea = 2147483647;
    static constexpr int StepBudget = 15000;
    static constexpr int StepChunk = 512;

    // One rectangle to place (border included) and where it went.
    struct CFitArea {
        CImageLayerData* layer = nullptr; // what it stands for; not used by the search
        int width = 0;
        int height = 0;
        int page = 0;
        int x = 0; // top-left corner
        int y = 0;
        CFitArea* next = nullptr; // the unplaced list
    };
    // One free rectangle; the free list is ordered by height, lowest first.
    struct COutArea {
        int page = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        COutArea* next = nullptr;
    };
    // One page being filled: the extent of what it holds, and its area.
    struct COutImage {
        int width = 0;
        int height = 0;
        long long area = 0;
    };
    // The working state of one search.
    struct CFitData {
        COutArea freeHead;          // sentinel of the free list
        CArray<COutArea> rectSlots; // 1 + 3 a level: two cuts and a new page's rectangle
        CArray<COutImage> pages;
        int pageCount = 0;
        long long total = 0;            // sum of the page areas
        long long bound = 2147483646;   // lowest total of a complete layout so far
        int pageLimit = 2147483647;     // its page count
    };
    // What searchers share; read and replaced only under the lock.
    struct CGlobals {
        platform::SpinLock lock;
        int budget = StepBudget;
        long long bestTotal = 2147483647; // none yet
        int bestPageCount = 2147483647;
        CArray<CFitArea> bestAreas; // in the searcher's (sorted) order
        CArray<COutImage> bestPages;
    };
    // One level of the search: the placing of one area.
    struct CFitAreaStackItem {
        CFitArea* area = nullptr; // the candidate, and its predecessor in the unplaced list
        CFitArea* areaPrev = nullptr;
        COutArea* rect = nullptr; // the free rectangle tried, and its predecessor
        COutArea* rectPrev = nullptr;
        int tried = 0;
        int leftWidth = 0; // of the rectangle, beside and below the area
        int leftHeight = 0;
        bool openedPage = false;
        bool grewPage = false;
        int savedWidth = 0;
        int savedHeight = 0;
        long long savedArea = 0;
        long long savedTotal = 0;
        int minWidth = 0; // among the areas still unplaced
        int minHeight = 0;
        COutArea* inserted[2] = {};
        COutArea* insertedPrev[2] = {};
        int insertedCount = 0;
        int firstCutCount = 0;
        int cut = 0; // 2: first cut in force, 3: second
        int phase = 0;
    };

    // Places the areas: sets each one's page, x and y (its top-left corner) and
    // gives pages the extent of every page of the layout, empty pages included.
    // False, with nothing set, when no complete layout was found in the budget.
    static bool fitAreas(CArray<CFitArea>& areas, CArray<COutImage>& pages);

    // A searcher over its own copy of the areas, in the order given.
    CAreaFitter(CGlobals& globals, CArray<CFitArea> const& areas);
    // Runs the search until it is exhausted or the budget is spent; complete
    // layouts better than the globals' best replace it.
    void fitUnfittedAreas();

private:
    enum Phase { Enter, TryRect, AfterChild, AreaDone };
    enum Placement { Rejected, RejectedTried, Placed };

    void push();
    // Steps from the budget; false when the search must end or leave the level
    // (returned in leave).
    bool takeStep(bool& leave);
    Placement place(CFitAreaStackItem& item);
    void undoPlace(CFitAreaStackItem& item);
    void recordLayout();
    void afterRect(CFitAreaStackItem& item);
    // Applies the first (vertical) or second (horizontal) cut of the item's
    // placement; returns how many rectangles it inserted.
    int applyCut(CFitAreaStackItem& item, bool first);
    void removeInserted(CFitAreaStackItem& item);
    void insertFree(COutArea* rect, COutArea*& prev);
    static void unlink(COutArea* prev, COutArea* rect);

    CGlobals& globals_;
    int heldSteps_ = 0;
    CArray<CFitArea> areas_;
    CFitArea unplacedHead_;
    CArray<CFitAreaStackItem> stack_;
    int depth_ = -1;
    CFitData data_;
};

} // namespace zek
