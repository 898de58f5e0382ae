#pragma once
#include "CColor.h"
#include "CView.h"

namespace zek {

// A view filled with one colour of its own ("ui:color-fill"), not a palette entry: the
// owning control assigns the colour (getColor().assign...) and then redraws the view.
// Without an assigned colour it draws nothing.
//
// Ownership: owned by its parent; owns the colour. Thread: the colour is written on
// the UI thread; draw runs on any render thread while the UI thread waits.
class CColorFill : public CView {
public:
    static CObject* create();

    void draw(CSector const& sector) const override;

    CColor& getColor() { return color_; }

private:
    CColor color_;
};

} // namespace zek
