#pragma once
#include "CArray.h"
#include "CBuffer.h"
#include "CMap.h"
#include "CPtr.h"
#include "CViewBase.h"
#include "CViewClipRegion.h"
#include "CViewColors.h"
#include "Resources/CImageSetObject.h"

namespace zek {

class CBrush;
class CBrushSet;
class CHIDInfo;
class CColor;
class CSector;
class CWaveform;
class CWindowSharedData;
namespace platform {
class NativeWindow;
}

// The concrete base of every visible element ("ui:view"). It completes the
// layers below with the window shared data (UI clock, visual scale), its colour
// table (CViewColors: the names it draws with, resolved in the window's palette),
// its clip regions (region 0 follows the visible area, region 1 the whole area;
// controls add more), the image set and brush set it names, the gradient
// animation of its colours, and the reaction to the layout's area reports: clip
// regions and sector map follow the area, a root view's window follows its size,
// a scrollable view keeps its ratios and scroll bars in step (CViewAreaReports.cpp).
// Drawing, popups and window closing add to it in their own files.
//
// Ownership: owned by its parent in the tree. Owns its colour table unless it
// borrows another view's ("shared-color"), its clip regions and its strings; the
// window shared data, resources, palettes, root and parent views are borrowed.
// Thread: the UI thread; render threads only read, while the UI thread waits.
class CView : public CViewBase {
public:
    using PopupMap = CMap<CString, CString>;
    // Points of a poly-line in window pixels; the capacity is the point count.
    using PointBuffer = CBuffer<CPoint, 48, CZekMemAllocator>;
    // One colour for each layer of an image, in layer order (prepareDrawImage).
    using PreparedColors = CArray<CColor const*, 32>;

    static CObject* create();
    // CViewBaseCtlEvents' names, then the attributes and events of the view.
    static void registerHandlers(CObjectHandlers& handlers);

    CView() = default;
    ~CView() override;

    long init() override;
    // The attribute handlers, then the view's compact size.
    long initAttrs() override;
    // A root view applies the layout and tells its window "content-ready"; every
    // view then sends "view-ready".
    long initChilds() override;
    // Frees an owned colour table and leaves the sector map.
    void performRelease() override;

    // The UI clock: seconds since the window shared data's clock started.
    double getTime() override;

    // --- Attribute handlers ---
    virtual long attrBrushSet(CAttribute& value);
    virtual long attrColor(CAttribute& value);
    virtual long attrImageSet(CAttribute& value);
    virtual long attrImageSetRange(CAttribute& value);
    virtual long attrIsGradientAnimated(CAttribute& value);
    virtual long attrPalette(CAttribute& value);

    // --- Event handlers ---
    // Popups and window closing (CViewPopups.cpp). "close-window" hands the close
    // to the view's window; "pre-close-window" confirms at once.
    virtual long onCloseWindow();
    virtual long onDynamicPaletteUpdated();
    virtual long onGradientTimer();
    virtual long onPreCloseWindow(CAttributeMap& params);
    virtual long onPopupClosed();
    virtual long onPopupCreated(CAttributeMap& params);
    virtual long onPopupToggle(CAttributeMap& params);
    virtual long onPopupResult(CAttributeMap& params);
    virtual long onRequestViewAreaUpdates();

    // Answers the closer named by params["window-closer"] for params["queue-id"]
    // (0 when missing or not a number): directly, or posted through the event
    // bridge (the posting's result is not looked at).
    long confirmCloseWindow(CAttributeMap& params, bool isConfirmed, bool isBridged);
    // The root view of the registry's main window; null without one.
    CView* getMainWindowRootView() const;
    // The popup window of the main window's root view opened from the tag (empty
    // when none is recorded).
    CString getPopupWindowName(CString const& tag) const {
        auto const* entry = popupWindows.findNode(tag);
        return entry ? entry->value : CString();
    }
    // The window of the view's own local popup as last recorded (empty when none),
    // and whether one has reported its creation since.
    CString getLocalPopupName() const { return localPopupName ? *localPopupName : CString(); }
    bool getIsLocalPopupOpen() const { return isLocalPopupOpen; }
    // Forgets the popup window recorded for the tag (its window is going).
    void forgetPopupWindow(CString const& tag) { popupWindows.erase(tag); }

    // --- Area reports (CViewAreaReports.cpp) ---
    long handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) override;
    // Applies the layout's queued operations and makes the view the hover view when
    // it is now under the mouse.
    long handleVisibilityUpdate() override;
    // Sends "update-scroller".
    long redrawScrollers();

    // --- Colours ---
    // Binds a root view's "palette" ("pal.<name>" in the shared tree).
    long updatePalette();
    // UI thread, before a frame's sectors are drawn: makes sure the colour states
    // the frame paints (the shown state and the one fading in) are in the table,
    // selects the shown one and resolves the table, so that render threads only
    // read it (CViewColors::findColorState, getColorOfState).
    void prepareDrawColors();

    // --- Clip regions ---
    // A new empty region; every region but region 0 is limited to region 0.
    int addClipRegion();
    // Regions 2 and up: the rectangle relative to the view's total area, rounded;
    // an index outside the regions, or 0 or 1, is ignored.
    void changeClipRegion(int index, CRectangle const& rect);
    void clearClipRegion(int index);
    CViewClipRegion const* getClipRegion(int index) const;
    int getClipRegionCount() const { return clipRegions.getCount(); }
    int getViewClipRegion() const { return viewClipRegion; }

    // --- Images ---
    // The image at index of the set, counted from the shown state's image-set
    // range (relative) or from 0; null when there is none.
    CImage* getImageNoContext(int index, bool relative) const;
    // The same, relative to the named range; the empty name stands for the view's
    // "image-set-range".
    CImage* getImageOfRange(int index, bool relative, CString const& range) const;

    // --- Accessors ---
    CWindowSharedData* getWindowSharedData() const { return windowSharedData; }
    CView* getRootCView() const { return rootCView; }
    // Null for a root view.
    CView* getParentCView() const { return parentCView; }
    CViewColors* getViewColors() const { return viewColors; }
    bool getIsColorShared() const { return isColorShared; }
    CImageSet* getImageSet() const { return imageSet; }
    CBrushSet* getBrushSet() const { return brushSet; }
    bool getIsGradientAnimated() const { return isGradientAnimated; }
    bool getIsAutoRatio() const { return isAutoRatio; }
    bool getIsDebugArea() const { return isDebugArea; }
    bool getIsWindowDraggable() const { return isWindowDraggable; }
    bool getIsViewAreaUpdateRequested() const { return isViewAreaUpdateRequested; }
    CRectangle const& getLastClipArea() const { return lastClipArea; }
    CRectangle const& getLastTotalArea() const { return lastTotalArea; }
    // The copy of "redirect-get-view-at", or null.
    CString const* getRedirectGetViewAt() const { return redirectGetViewAt.get(); }
    // The object named by the root view's "window", or null.
    CObject* findWindow() const;
    // The native window that the view's window object keeps; null when that object is
    // missing, is not a window renderer or has no native window yet.
    platform::NativeWindow* getWindowOSData() const;
    // Writes the tag tree below object to the log, indented by depth.
    long debugObjects(CObject* object, int depth);

    // --- Pointer, wheel and errors (CViewCursor.cpp) ---
    // The editor-wide input state; null without window shared data.
    CHIDInfo* getHIDInfo() const;
    // The pointer relative to the view's clip area (isClipArea) or total area;
    // whether it lies within it (0.01 of slack). (-1, -1) and false without a
    // created window.
    bool getCursorCoords(CPoint& point, bool isClipArea);
    // Moves the pointer to a screen point, or to a point relative to the view's
    // total area. Errors are logged.
    void moveCursor(CPoint const& point);
    void moveCursorInView(CPoint const& point);
    // Hides and shows the pointer in balanced pairs across all views.
    void showCursor(bool isShown);
    // The root view of the window at the top of this view's window's openers.
    CView* getMainWindowRootView();
    // The native window of the view's window; null without one.
    void* getBaseWindow();
    // Hands a wheel turn to the view's vertical scroll bar, when it is scrollable.
    long resendWheelEventToScroller(CAttributeMap& params);
    // Opens an error window with the message: the view's "win-error-message-tag",
    // else its root view's; without either the message goes to the log. Raised in the
    // window open for that tag, it is shown from the view that opened that window.
    void showError(CString const& message, CString const& title, bool isCopyToClipboardShown);
    // Shows an error code's text and consumes it; false (and nothing) for 0.
    bool showError(long error, CString const& title, bool isCopyToClipboardShown);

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

    // --- Images of the view's image set ---
    // index counts from the start of the shown state's image-set range (relative)
    // or from 0. Main thread, while preparing: the colour of each layer of the
    // image, tinted by the layer's colour slot (the disabled colour for a view
    // disabled when it was prepared); empty without the image.
    void prepareDrawImage(int index, bool relative, PreparedColors& colors);
    // The draw size of the image's first layer at the visual scale; 0 x 0 without
    // one.
    void getFirstLayerSize(int index, bool relative, double& width, double& height) const;
    // Sets "compact-width" and "compact-height" to the unscaled size of the first
    // layer of image index (relative to the state's range), for views whose compact
    // size is one of their images.
    long setCompactSizeFromImage(int index);
    // The colour entry of the first layer's slot and its gradient position; null
    // and 0 without a first layer. Main thread.
    void getFirstLayerColor(int index, bool relative, CColor const*& color, int& position);
    // Aligns the image's first layer in the region's requested rectangle (alignment
    // -1 left or top, 0 centre, 1 right or bottom); position is left as it was
    // without a first layer or region.
    void getAlignedImageCoords(int index, bool relative, int alignmentX, int alignmentY, int region,
                               CPointInt& position) const;
    // Draws every layer of the image at position (window pixels) in its prepared
    // colour, within the region. Tiled in a direction, the image repeats across the
    // whole sector on both sides of the position. An image whose layer count
    // differs from the colours is logged ("PreparedColors mismatch") and skipped.
    void drawImage(CSector const& sector, int index, bool relative, PreparedColors const& colors,
                   CPointInt const& position, int region, double opacity, bool tileX, bool tileY,
                   bool isIgnoreColorOpacity) const;
    // One layer at position; a view disabled when prepared draws it in its disabled
    // colour (the disabled text colour for text).
    void drawImageLayer(CSector const& sector, CImageLayer const* layer, CPointInt const& position,
                        int region, CColor const* color, double opacity, bool isText,
                        bool isIgnoreColorOpacity) const;

    // The colours of the state a pass paints (the sector's colorState), for draw:
    // they only read the table, which prepareDrawColors resolved.
    CColor const* getDrawColor(CSector const& sector, int index) const;
    CColor const* getDrawSlotColor(CSector const& sector, int index) const;
    // The pass's colour of a layer's slot, for a colour prepared from that slot; the
    // prepared colour for a disabled view or where the table gives none.
    CColor const* getPassLayerColor(CSector const& sector, CImageLayer const* layer, CColor const* prepared) const;
    // The pass's colour entry of the first layer of image index (getFirstLayerColor at
    // draw time), or prepared.
    CColor const* getFirstLayerDrawColor(CSector const& sector, int index, bool relative,
                                         CColor const* prepared) const;

    // Whether drawAll draws a view of this clip area and cumulative opacity at all:
    // more than 0.1 pixels each way and an opacity of 0.001 or more.
    static bool getIsVisibleEnough(CRectangle const& clipArea, double opacity);

    // Shapes within a region's draw area; nothing when the area is empty or the
    // colour null. A view disabled when it was prepared fills in its disabled
    // colour.
    void drawFilledRect(CSector const& sector, int region, CColor const* color, int position) const;
    // Inverts the area (the debug rectangle).
    void drawInvertedRect(CSector const& sector, int region) const;
    // A horizontal (or, when the x coordinates agree, vertical) line between two
    // window pixels, both ends drawn, clamped to the view's clip region, at opacity
    // x the colour's opacity; the view's draw opacity does not apply.
    void drawSimpleLine(CSector const& sector, CPointInt const& from, CPointInt const& to, double opacity,
                        CColor const* color, int position) const;

    // Poly-lines in the colour at position, clipped to the view's clip region, at
    // opacity x the view's draw opacity. Per-column curves (isPerColumn: one point
    // a pixel column, x rising by 1 from the first point) are cut to the sector's
    // columns before they reach the rasteriser.
    // Anti-aliased with the brush; nothing without a brush.
    void drawPolyLine(CSector const& sector, PointBuffer const& points, CBrush const* brush, double opacity,
                      CColor const* color, int position, bool isPerColumn) const;
    // One pixel wide. Filled instead: the layout's total area is split into a band
    // of split x its height from the top, filled from the curve down to the band's
    // bottom (fillOpacity1 to fillOpacity2 down the band), and, unless split is 1,
    // the band below, filled from the curve up to its top (fillOpacity2 to
    // fillOpacity1); fillFlag fades the alpha instead of the colour.
    void drawPolyLineFast(CSector const& sector, PointBuffer const& points, double opacity,
                          CColor const* color, int position, bool isPerColumn, bool isFilled,
                          double fillOpacity1, double fillOpacity2, bool fillFlag, double split) const;
    // The area between two per-column curves of the same length; fillFlag selects
    // the alpha gradient, without which nothing is drawn.
    void drawPolyLineFast2(CSector const& sector, PointBuffer const& upper, PointBuffer const& lower,
                           double opacity, CColor const* color, int position, bool isPerColumn,
                           double fillOpacity1, double fillOpacity2, bool fillFlag) const;
    // Hands the sector's bitmap, offset and clip to the waveform; nothing without a
    // brush. No view of the product calls it.
    void drawWaveform(CSector const& sector, CRectangle const& rect, CWaveform const& waveform,
                      CBrush const* brush, CColor const* color, int position, CColor const* secondColor,
                      int secondPosition, bool flag) const;

    // Tiling of an image of size pixels along one axis from start, so that the
    // tiles cover origin..origin + extent: moves start to the first tile and
    // answers the number of tiles. size must be above 0.
    static int getTileRange(int& start, int size, int origin, int extent);
    // Where an image of size pixels starts in a span: alignment 0 centres it
    // (halves away from zero), 1 puts it at the end, any other value at start.
    static int getAlignedCoord(int start, int extent, int size, int alignment);

protected:
    // The part of the sector that a clip region lets the view draw, in sector
    // pixels; false when none (or when region is not one of the view's).
    bool getSectorDrawArea(int region, CSector const& sector, CRectangleInt& area) const;
    // The window's visual scale; 1 without window shared data.
    double getVisualScale() const;
    // The index in the view's table of the colour state a pass paints.
    int findDrawColorState(CString const& name) const;

    static long _attrBrushSet(CObject* object, CAttribute& value);
    static long _attrColor(CObject* object, CAttribute& value);
    static long _attrImageSet(CObject* object, CAttribute& value);
    static long _attrImageSetRange(CObject* object, CAttribute& value);
    static long _attrIsGradientAnimated(CObject* object, CAttribute& value);
    static long _attrPalette(CObject* object, CAttribute& value);
    static long _onCloseWindow(CObject* object);
    static long _onDynamicPaletteUpdated(CObject* object);
    static long _onGradientTimer(CObject* object);
    static long _onPreCloseWindow(CObject* object, CAttributeMap& params);
    static long _onPopupClosed(CObject* object);
    static long _onPopupCreated(CObject* object, CAttributeMap& params);
    static long _onPopupToggle(CObject* object, CAttributeMap& params);
    static long _onPopupResult(CObject* object, CAttributeMap& params);
    static long _onRequestViewAreaUpdates(CObject* object);

    bool isDebugArea = false;
    int viewClipRegion = 0;
    CWindowSharedData* windowSharedData = nullptr;
    CBrushSet* brushSet = nullptr;
    CStructArray<CViewClipRegion, 32> clipRegions;
    CViewColors* viewColors = nullptr;
    double gradientStartTime = 0.0;
    CImageSet* imageSet = nullptr;
    bool isAutoRatio = false;
    bool isColorShared = false;
    bool isDrawDisabled = false;
    bool isGradientAnimated = false;
    bool isLocalPopupOpen = false;
    bool isDrawPrepared = false;
    bool isViewAreaUpdateRequested = false;
    bool isWindowDraggable = false;
    CRectangle lastClipArea;
    CRectangle lastTotalArea;
    PopupMap popupWindows;
    CView* parentCView = nullptr;
    CPtrKeeper<CString*> localPopupName;
    CPtrKeeper<CString*> redirectGetViewAt;
    CView* rootCView = nullptr;

private:
    long initColors();
    long bindDynamicPalette();
    void setColorSlots(CString const& text);
    void stopGradientFrames();
};

} // namespace zek
