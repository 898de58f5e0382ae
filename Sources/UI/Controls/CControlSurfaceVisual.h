#pragma once
#include "CColorizedBandColor.h"
#include "CControlSurfaceEvents.h"

namespace zek {

class CBrush;

// The drawing side of the control surface. After each layout or point change it
// maps the model onto the view: the actual area onto which visual positions map,
// the draw list (one entry per drawn point, with its colour name, image and pick
// rectangle), the segments, the slider table of slider mode and the hairline
// overlays. Once a frame prepareDraw turns that into a queue of simple drawing
// operations with every colour resolved; draw only replays the queue.
//
// Ownership: owns the queue and the colourised colours; the hairline views are
// its children. Thread: everything but draw runs on the UI thread; draw runs on
// render threads, for several sectors at once, and only reads the queue.
class CControlSurfaceVisual : public CControlSurfaceEvents {
public:
    using PointBuffer = CView::PointBuffer;

    // One queued drawing operation; the kind decides which fields count.
    struct CDrawQueueItem {
        enum Kind { Image = 0, FilledRect = 1, PolyLine = 2 };
        int32_t kind = Image;
        int32_t image = 0;
        bool useImageSetRange = false;
        PreparedColors layerColors;
        CPointInt position;
        int32_t clipRegion = 0;
        double opacity = 0.0;
        bool tileX = false;
        bool tileY = false;
        bool layerFlag = false;
        CColor const* color = nullptr;
        int32_t colorPosition = 0;
        PointBuffer points;
        CBrush const* brush = nullptr;
        bool lineFlag = false;
    };

    ~CControlSurfaceVisual() override;

    long handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) override;
    void draw(CSector const& sector) const override;
    bool prepareDraw() override;
    long updateControlSurface() override;

    long updateActualArea();
    long updateHairlines();
    void updateRulers();
    // The point-number labels over the draw list, while "max-point-number-shown"
    // is above 0.
    long updatePointNumbers();

    CDrawQueueItem& queueDrawFilledRect(int clipRegion, CColor const* color, int colorPosition);
    // The image's layer colours come from the view's current colours; a given
    // colour replaces the first layer's.
    void queueDrawImage(int image, bool useImageSetRange, CPointInt const& position, int clipRegion, double opacity,
                        bool tileX, bool tileY, bool layerFlag, CColor const* color);
    void queueDrawPolyLine(PointBuffer const& points, CBrush const* brush, double opacity, CColor const* color,
                           int colorPosition, bool lineFlag);

protected:
    // The theme colour of colourised bands (colour slot 6).
    virtual CColor const* getColorModifier();
    // Knob image of a slider layer; the bar parts follow it.
    static int knobImage(bool vertical) { return vertical ? 100 : 200; }
    void queuePoints(bool bandFilter);
    void queueSelectionOverlays();

    CStructArray<CColorizedBandColor, 32> bandColors;
    CStructArray<CDrawQueueItem, 32> drawQueue;
    CColorizedBandColor snapColor;
    CStructArray<CTarget<CView*>, 32> hairlines;
};

} // namespace zek
