#pragma once
// Layout-area trees for tests: a recording update handler in place of a view,
// and a tree that owns its areas and destroys them children first.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CErrorCode.h"
#include "CViewArea.h"

namespace zek::test {

// Records every report of its area, in order, into its own list and into a
// journal shared by the tree; can be made to fail.
class CRecordingHandler : public CViewAreaUpdateHandler {
public:
    struct Report {
        CRectangle total;
        CRectangle clip;
    };

    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override {
        long err = CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip);
        reports.push_back({total, clip});
        if (journal) journal->push_back(name);
        if (!err && onReport) err = onReport();
        if (!err && isFailing)
            err = createErrorCode(0, "test", 1, CString::EmptyString, CString("report failed"));
        return err;
    }
    long updateCompactSize() override {
        ++compactCalls;
        return onCompact ? onCompact() : 0;
    }

    std::string name;
    std::vector<Report> reports;
    std::vector<std::string>* journal = nullptr;
    std::function<long()> onReport;
    std::function<long()> onCompact;
    bool isFailing = false;
    int compactCalls = 0;
};

// A tree of areas with recording handlers. The root has the given size.
class CAreaTree {
public:
    explicit CAreaTree(double width = 200, double height = 100, double visualScale = 1.0) {
        root = make(nullptr, "root", false, visualScale);
        root->setSizeXManual(width);
        root->setSizeYManual(height);
    }
    ~CAreaTree() {
        while (!nodes_.empty())
            destroy(nodes_.back()->area);
    }
    CAreaTree(CAreaTree const&) = delete;
    CAreaTree& operator=(CAreaTree const&) = delete;

    CViewArea* add(CViewArea* parent, std::string const& name, CViewArea::EPlacement placement = CViewArea::None) {
        return place(make(parent, name, false, 1.0), placement);
    }
    CViewArea* addScrollable(CViewArea* parent, std::string const& name, CViewArea::EPlacement placement) {
        return place(make(parent, name, true, 1.0), placement);
    }
    // A child with a manual size.
    CViewArea* add(CViewArea* parent, std::string const& name, CViewArea::EPlacement placement, double width,
                   double height) {
        return resize(add(parent, name, placement), width, height);
    }
    static CViewArea* resize(CViewArea* area, double width, double height) {
        area->setSizeXManual(width);
        area->setSizeYManual(height);
        return area;
    }
    // The whole group in both directions.
    static CViewArea* fill(CViewArea* area) {
        area->setSizeXPercent(1);
        area->setSizeYPercent(1);
        return area;
    }
    // Destroys an area (its children first).
    void destroy(CViewArea* area) {
        while (area->getChildCount() > 0)
            destroy(area->getChild(area->getChildCount() - 1));
        for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
            if ((*it)->area != area) continue;
            delete area;
            nodes_.erase(it);
            return;
        }
    }

    CRecordingHandler& handler(CViewArea* area) {
        return *static_cast<CRecordingHandler*>(area->getHandler());
    }
    // The rectangle of the layout variables (not the reported one).
    static CRectangle rect(CViewArea const* area) {
        return CRectangle(area->getValue(CViewArea::PosX), area->getValue(CViewArea::PosY),
                          area->getValue(CViewArea::SizeX), area->getValue(CViewArea::SizeY));
    }
    static CRectangle avail(CViewArea const* area) {
        return CRectangle(area->getValue(CViewArea::AvailPosX), area->getValue(CViewArea::AvailPosY),
                          area->getValue(CViewArea::AvailSizeX), area->getValue(CViewArea::AvailSizeY));
    }
    // Runs the delayed operations and expects success.
    void update() {
        const long err = root->updateDelayedOperations();
        EXPECT_EQ(err, 0);
        if (err) freeErrorCode(err);
    }
    // Forgets every report so far.
    void clearReports() {
        journal.clear();
        for (auto& node : nodes_)
            node->handler.reports.clear();
    }

    CViewArea* root = nullptr;
    std::vector<std::string> journal;

private:
    CViewArea* make(CViewArea* parent, std::string const& name, bool isScrollable, double visualScale) {
        auto node = std::make_unique<Node>();
        node->handler.name = name;
        node->handler.journal = &journal;
        node->area = new CViewArea(&node->handler, parent, isScrollable, visualScale);
        nodes_.push_back(std::move(node));
        return nodes_.back()->area;
    }
    static CViewArea* place(CViewArea* area, CViewArea::EPlacement placement) {
        if (placement != CViewArea::None) area->setPlacement(placement);
        return area;
    }

    struct Node {
        CRecordingHandler handler;
        CViewArea* area = nullptr;
    };
    std::vector<std::unique_ptr<Node>> nodes_;
};

inline std::string text(CRectangle const& r) {
    return CString(r).getCStr();
}

} // namespace zek::test
