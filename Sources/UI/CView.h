#pragma once
#include "CViewBase.h"

namespace zek {

class CColor;
class CSector;
class CWindowSharedData;

// The concrete base of every visible element ("ui:view"). This form completes
// the layers below with the window shared data (the UI clock and the visual
// scale), the links to the root and parent views as CView, and the reaction to a
// visibility change. Colours, clip regions, image and brush attributes, drawing,
// popups, window closing and the area reports join it in later layers of this
// class; its registrar then adds their names after those of CViewBaseCtlEvents.
//
// Owned by its parent in the tree; UI thread only.
class CView : public CViewBase {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    CView() = default;

    long init() override;
    // A root view runs "content-ready" on its window renderer once its subtree is
    // initialised and laid out.
    long initChilds() override;
    // The UI clock: seconds since the window shared data's clock started.
    double getTime() override;
    // Applies the layout's queued operations, so the areas show the change.
    long handleVisibilityUpdate() override;

    CWindowSharedData* getWindowSharedData() const { return windowSharedData; }
    CView* getRootCView() const { return rootCView; }
    // Null for a root view.
    CView* getParentCView() const { return parentCView; }

    // --- Drawing (CViewDraw.cpp) ---
    // Paints the view into the sector's target bitmap; the base paints nothing.
    // Render threads, several sectors at once: reads the view, writes the sector.
    virtual void draw(CSector const& sector) const;
    // Prepares the next frame's drawing and answers whether the view will draw; the
    // base answers true. Main thread.
    virtual bool prepareDraw();
    // Prepares the view at most once a frame (a frame above the last one prepared;
    // a redraw request resets the last one to 0) and answers what prepareDraw
    // answered then. Main thread, before the sectors are drawn.
    bool getIsPrepareDraw(int frame);
    // draw wrapped in what every view shares: nothing for a view whose clip area is
    // 0.1 pixels or less or whose cumulative opacity is below 0.001; the opacity
    // layer below 0.999; the cross-fade of a running morph, each side drawn with
    // its image-set range and merged by its weight unless that is 0.01 or less; the
    // debug rectangle. Leaves the sector's target bitmap as it found it.
    void drawAll(CSector& sector) const;

    // Shapes within a region's draw area; nothing when the area is empty.
    void drawFilledRect(CSector const& sector, int region, CColor const* color, int position) const;
    // Inverts the area (the debug rectangle).
    void drawInvertedRect(CSector const& sector, int region) const;
    // A horizontal (or, when the x coordinates agree, vertical) line between two
    // window pixels, both ends drawn, clamped to the view's clip region, at opacity
    // x the colour's opacity; the view's draw opacity does not apply.
    void drawSimpleLine(CSector const& sector, CPointInt const& from, CPointInt const& to, double opacity,
                        CColor const* color, int position) const;

    // Tiling of an image of size pixels along one axis from start, so that the
    // tiles cover origin..origin + extent: moves start to the first tile and
    // answers the number of tiles. size must be above 0.
    static int getTileRange(int& start, int size, int origin, int extent);
    // Where an image of size pixels starts in a span: alignment 0 centres it
    // (halves away from zero), 1 puts it at the end, any other value at start.
    static int getAlignedCoord(int start, int extent, int size, int alignment);

protected:
    // The part of the sector that a clip region lets the view draw, in sector
    // pixels; false when none. Until the views have clip regions every region is
    // the sector's redraw area.
    virtual bool getSectorDrawArea(int region, CSector const& sector, CRectangleInt& area) const;

    CWindowSharedData* windowSharedData = nullptr;
    CView* parentCView = nullptr;
    CView* rootCView = nullptr;
    // As of the last preparation: the cumulative disabled state and what
    // prepareDraw answered.
    bool isDrawDisabled = false;
    bool isDrawPrepared = false;
    // "debug-area": draw the inverted clip rectangle over the view.
    bool isDebugArea = false;
};

} // namespace zek
