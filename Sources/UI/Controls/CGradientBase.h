#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "CView.h"

namespace zek {

// Decorations that paint over what their parents already drew in a sector, with no
// image set, touching only the red, green and blue bytes of each pixel.
//
// "ui:gradient-base" shades its area with a vertical three-point gradient: it
// multiplies the pixels by a factor running from "mult-top" over "mult-center" to
// "mult-bottom" (scaled by the draw opacity), or with "is-rgb-mode" overwrites them
// with the colour interpolated between "color-top", "color-center" and
// "color-bottom" (0xRRGGBB). Settings are read once by init.
//
// Ownership: owned by its parent; owns nothing. Thread: init on the UI thread;
// draw on any render thread, reading only fields fixed by init.
class CGradientBase : public CView {
public:
    static CObject* create();

    long init() override;
    void draw(CSector const& sector) const override;

private:
    unsigned char colorTop_[3] = {};
    unsigned char colorCenter_[3] = {};
    unsigned char colorBottom_[3] = {};
    bool isRgbMode_ = false;
    double multTop_ = 0.0;
    double multCenter_ = 0.0;
    double multBottom_ = 0.0;
};

// "ui:spotlight-base": a circular spot that blends the pixels towards the palette
// colour named by "color", with a bell-shaped falloff (about e^-q, q the squared
// distance over two thirds of the radius). "center-x", "center-y", "offset-x",
// "offset-y" and "radius" are numbers (layout units) or percentages, read at every
// layout change; with "use-window-size-center" the centre's percentages refer to
// the root view's size. A spot without a colour or with a radius <= 0 draws nothing.
//
// Ownership: owned by its parent; the colour is borrowed from the palette. Thread:
// init and layout on the UI thread; draw on any render thread, reading the layout and
// sharing the weight map (built by the first draw after a change, under its mutex).
class CSpotlightBase : public CView {
public:
    static CObject* create();

    long init() override;
    long handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) override;
    void draw(CSector const& sector) const override;

    double getCenterX() const { return centerX_; }
    double getCenterY() const { return centerY_; }
    double getRadius() const { return radius_; }

private:
    // The spot's weight for every pixel of the view's area, kept until the area,
    // the spot or the colour's opacity changes: a frame then costs the blend alone.
    struct WeightMap {
        CRectangle total;
        double centerX = 0.0, centerY = 0.0, radius = 0.0, strength = 0.0;
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<int> weights;      // row by row, width per row
        std::vector<int> firstNonZero; // per row, the span outside which every weight is 0
        std::vector<int> endNonZero;
    };
    std::shared_ptr<WeightMap const> weightMap(double strength) const;

    mutable std::mutex weightMapMutex_;
    mutable std::shared_ptr<WeightMap const> weightMap_;
    double brightness_ = 0.0;
    double centerX_ = 0.0;
    double centerY_ = 0.0;
    CColor const* spotColor_ = nullptr;
    double radius_ = 0.0;
    bool isWindowSizeCenter_ = false;
};

} // namespace zek
