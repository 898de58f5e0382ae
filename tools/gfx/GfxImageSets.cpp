// The product's image sets: frames, shadows, gradients and placeholders drawn in
// code with cairo, icons from the SVG sources. Grey levels pick the position in the
// drawing view's colour table (255 the full colour); coverage is the shape.
#include <cmath>
#include <functional>
#include <random>
#include <tuple>

#include "CColor.h"
#include "GfxAssets.h"

namespace zek::gfx {
namespace {

constexpr double U = SourceScale; // one layout unit in source pixels

// Shades of the calm dark look: edges at the full colour, bodies a step darker.
constexpr int EdgeGrey = 255;
constexpr int BodyGrey = 224;

// The nine cells of a frame template, by image index within a range (bottom edge,
// left, right, top edge, bottom-left, bottom-right, top-left, top-right, centre):
// column and row 0 to 2.
constexpr int FrameCells[9][2] = {{1, 2}, {0, 1}, {2, 1}, {1, 0}, {0, 2}, {2, 2}, {0, 0}, {2, 0}, {1, 1}};

struct FrameLook {
    double radius = 4 * U;
    double border = 1 * U;  // 0: none
    int body = BodyGrey;
    double bodyOpacity = 1.0;
    int corner = 9;         // corner cell size in pixels
    int edge = 4;           // edge cell length in pixels (tiled)
    bool openBottom = false; // a tab: no bottom edge
    bool topLineOnly = false; // a bar: square, one border line on top
};

// Cuts a frame template of corner and edge cells into the eight images of a range
// from first (all but the bottom edge for a tab).
void addFramePieces(CImageSet& set, CString const& range, int first, Picture const& whole, int corner, int edge,
                    bool openBottom = false) {
    const int starts[3] = {0, corner, corner + edge}, sizes[3] = {corner, edge, corner};
    for (int image = openBottom ? 1 : 0; image < 8; ++image) {
        const int col = FrameCells[image][0], row = FrameCells[image][1];
        addPicture(set, first + image, whole.crop(starts[col], starts[row], sizes[col], sizes[row]), 2);
    }
    set.setRange(range, first, first + 7);
}

// A frame template drawn in code, cut into the eight images of a range starting at
// first (the centre is filled with the colour of image 5, the bottom-right corner,
// whose top-left pixels are body).
void addFrame(CImageSet& set, CString const& range, int first, FrameLook const& look,
              std::function<void(Canvas&, int)> const& draw = {}) {
    const int c = look.corner, e = look.edge, size = 2 * c + e;
    Canvas canvas(size, size);
    if (draw) {
        draw(canvas, size);
    } else if (look.topLineOnly) {
        canvas.grey(look.body, look.bodyOpacity);
        cairo_paint(canvas.cr());
        canvas.grey(EdgeGrey);
        cairo_rectangle(canvas.cr(), 0, 0, size, look.border);
        cairo_fill(canvas.cr());
    } else {
        const double b = look.border, extra = look.openBottom ? size : 0;
        canvas.roundedRect(b / 2, b / 2, size - b, size - b + extra, look.radius - b / 2);
        canvas.paintPath(look.body, look.bodyOpacity, EdgeGrey, b);
    }
    addFramePieces(set, range, first, canvas.picture(), c, e, look.openBottom);
}

// A soft shadow around a rounded rectangle: coverage falls off over `reach` pixels
// outside it, from `strength` (0 to 1); offsetY moves it down.
void addShadow(CImageSet& set, int reach, double strength, double offsetY) {
    const int corner = reach + 8, e = 4, size = 2 * corner + e;
    Picture whole(size, size);
    const double r = 4 * U, inset = reach, w = size - 2 * inset, h = w;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distance from the rounded rectangle (negative inside).
            const double px = x + 0.5 - inset - w / 2, py = y + 0.5 - inset - offsetY - h / 2;
            const double qx = std::fabs(px) - (w / 2 - r), qy = std::fabs(py) - (h / 2 - r);
            const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
            const double d = outside + std::min(std::max(qx, qy), 0.0) - r;
            const double t = std::clamp(1.0 - d / reach, 0.0, 1.0);
            unsigned char* p = whole.at(x, y);
            p[3] = (unsigned char)std::lround(255.0 * strength * t * t * (3 - 2 * t));
        }
    addFramePieces(set, CString(""), 1, whole, corner, e);
}

class Builder {
public:
    Builder(std::string gfx, std::string textFont, std::string out)
        : icons_(std::move(gfx) + "/Icons/"), textFont_(std::move(textFont)), out_(std::move(out)) {}

    // An SVG icon of `units` layout units, grey on transparent, optionally on a
    // rounded plate of grey `plate`.
    Picture icon(char const* name, double units, int quarterTurns = 0, int plate = -1) const {
        const int size = (int)std::lround(units * U);
        Canvas canvas(size, size);
        if (plate >= 0) {
            canvas.roundedRect(0, 0, size, size, 3 * U);
            canvas.grey(plate);
            cairo_fill(canvas.cr());
        }
        canvas.svg(icons_ + name + ".svg", 0, 0, size, quarterTurns);
        return canvas.picture();
    }
    void addIcon(CImageSet& set, int index, char const* range, char const* name, double units = 16,
                 int quarterTurns = 0, int plate = -1) const {
        addPicture(set, index, icon(name, units, quarterTurns, plate), 2);
        set.setRange(CString(range), index, index);
    }
    // A shape drawn in code into w x h pixels.
    static Picture shape(int w, int h, std::function<void(Canvas&)> const& draw) {
        Canvas canvas(w, h);
        draw(canvas);
        return canvas.picture();
    }
    void store(CImageSet& set, char const* name) const { storeSet(set, out_ + "/" + name + ".is"); }

    void frames() const {
        struct Plain {
            char const* name;
            FrameLook look;
        };
        FrameLook editbox;
        editbox.body = 176;
        editbox.radius = 3 * U;
        FrameLook popup;
        popup.body = 240;
        FrameLook popup2;
        popup2.body = BodyGrey;
        popup2.radius = 2 * U;
        FrameLook instance;
        instance.body = 208;
        instance.border = 0;
        FrameLook outline;
        outline.body = 200;
        // The plate under a ruler's read-outs: a quiet body inside a rim of the full colour.
        FrameLook ruler;
        ruler.body = 176;
        ruler.radius = 3 * U;
        FrameLook status;
        status.topLineOnly = true;
        FrameLook multichange;
        multichange.body = 255;
        multichange.bodyOpacity = 0.16;
        for (Plain const& p : {Plain{"frame", FrameLook{}}, Plain{"editbox", editbox}, Plain{"popup", popup},
                               Plain{"popup2", popup2}, Plain{"instancename", instance},
                               Plain{"ruler", ruler}, Plain{"statusbar", status},
                               Plain{"multichange", multichange}}) {
            CImageSet set;
            addFrame(set, CString(""), 1, p.look);
            store(set, p.name);
        }
        CImageSet caption;
        FrameLook tab;
        tab.body = 240;
        tab.openBottom = true;
        addFrame(caption, CString(""), 1, tab);
        store(caption, "groupcaption");

        CImageSet list;
        addFrame(list, CString(""), 1, outline);
        addIcon(list, 20, "Arrow", "triangle-right", 12);
        store(list, "listoutline");

        CImageSet shadow, hard;
        addShadow(shadow, 8, 0.45, 1.5);
        store(shadow, "shadow");
        addShadow(hard, 3, 0.7, 1.5);
        store(hard, "shadowhard");
    }

    void buttons() const {
        // Name order puts "pushed" over "active" and "hover", so the pressed body is a
        // step darker than the resting one under any colour state; hover lightens.
        CImageSet set;
        FrameLook normal, pushed, active;
        pushed.body = 200;
        active.body = 240;
        active.border = 2 * U;
        addFrame(set, CString(""), 1, normal);
        addFrame(set, CString("Pushed"), 11, pushed);
        addFrame(set, CString("Active"), 21, active);
        addIcon(set, 100, "Arrow", "chevron-down");
        addIcon(set, 101, "ArrowSm", "chevron-down-small", 12);
        addIcon(set, 102, "ArrowRight", "arrow-right");
        addIcon(set, 103, "GlyphUndo", "undo");
        addIcon(set, 104, "GlyphRedo", "redo");
        addIcon(set, 105, "GlyphClose", "close");
        addIcon(set, 106, "IconLMB", "mouse-left");
        addIcon(set, 107, "IconCMD", "key");
        addIcon(set, 108, "Color", "swatch", 12);
        // The swatch's rim, tinted by the view's first text colour rather than the swatch's
        // own, so that a swatch as dark (or light) as the list under it still shows.
        const int swatch = int(std::lround(12 * U));
        addLayer(*set.getImage(108), shape(swatch, swatch, [&](Canvas& c) {
                     const double inset = swatch * 2.0 / 16.0 + U / 2, side = swatch * 12.0 / 16.0 - U;
                     c.roundedRect(inset, inset, side, side, swatch * 3.0 / 16.0 - U / 2);
                     c.grey(255);
                     cairo_set_line_width(c.cr(), U);
                     cairo_stroke(c.cr());
                 }),
                 2, 1);
        addIcon(set, 109, "DynListCircle", "dot", 12);
        addIcon(set, 110, "DynListArrow", "chevron-right", 12);
        addIcon(set, 111, "GlyphSettings", "settings");
        addIcon(set, 112, "GlyphRouting", "routing");
        addIcon(set, 113, "GlyphPresets", "presets");
        addIcon(set, 114, "GlyphBypass", "bypass");
        addIcon(set, 115, "GlyphCopy", "copy");
        // The curve's scale and invert buttons, small beside the band read-outs.
        addIcon(set, 116, "GlyphScale", "scale", 12);
        addIcon(set, 117, "GlyphInvert", "invert", 12);
        // The list separator: a 1-unit rule as long as the main window is wide, which no list
        // is wider than, so that it runs across the whole list whose edge cuts it.
        constexpr double RuleLength = 640 * U;
        addPicture(set, 120, shape(int(RuleLength), 4, [](Canvas& c) {
                       c.grey(EdgeGrey);
                       cairo_rectangle(c.cr(), 0, 1, RuleLength, U);
                       cairo_fill(c.cr());
                   }),
                   2);
        set.setRange(CString("HR"), 120, 120);
        store(set, "button");
    }

    void buttonAB() const {
        // A pill split in A and B halves; the current half at the full colour. "pushed"
        // overrides "b-state" (name order), so the pressed pill is neutral: both halves a
        // step below the lit one, the labels keeping the state. All ranges are one size,
        // so the picture button's compact size holds through a click.
        CImageSet set;
        const int w = int(48 * U), h = int(24 * U);
        auto pill = [&](int leftBody, int rightBody) {
            return shape(w, h, [&](Canvas& c) {
                const double b = U;
                c.roundedRect(b / 2, b / 2, w - b, h - b, 4 * U);
                cairo_save(c.cr());
                cairo_clip_preserve(c.cr());
                c.grey(leftBody);
                cairo_rectangle(c.cr(), 0, 0, w / 2.0, h);
                cairo_fill(c.cr());
                c.grey(rightBody);
                cairo_rectangle(c.cr(), w / 2.0, 0, w / 2.0, h);
                cairo_fill(c.cr());
                cairo_restore(c.cr());
                c.grey(EdgeGrey);
                cairo_set_line_width(c.cr(), b);
                cairo_stroke(c.cr());
                cairo_move_to(c.cr(), w / 2.0, 0);
                cairo_line_to(c.cr(), w / 2.0, h);
                cairo_stroke(c.cr());
            });
        };
        struct State {
            char const* range;
            int left, right;
        };
        int index = 0;
        for (State const& s : {State{"", 255, 176}, State{"B", 176, 255}, State{"Pushed", 208, 208},
                               State{"Active", 255, 255}}) {
            addPicture(set, index, pill(s.left, s.right), 2);
            set.setRange(CString(s.range), index, index);
            ++index;
        }
        store(set, "buttonab");
    }

    // A check box: its body in the view's colour on the first layer, and its 1-unit edge on a
    // second layer in the view's second colour, so that a scheme can give the edge a colour
    // that stands out from the panel while the unticked body stays dark.
    void checkbox() const {
        CImageSet set;
        const int size = int(16 * U);
        auto box = [&](int body, bool tick) {
            Canvas c(size, size);
            c.roundedRect(U, U, size - 2 * U, size - 2 * U, 3 * U);
            c.grey(body);
            cairo_fill(c.cr());
            if (tick) {
                cairo_set_operator(c.cr(), CAIRO_OPERATOR_SOURCE);
                c.grey(40);
                cairo_move_to(c.cr(), 4.5 * U, 8.5 * U);
                cairo_line_to(c.cr(), 7 * U, 11 * U);
                cairo_line_to(c.cr(), 11.5 * U, 5.5 * U);
                cairo_set_line_width(c.cr(), 1.5 * U);
                cairo_set_line_cap(c.cr(), CAIRO_LINE_CAP_ROUND);
                cairo_set_line_join(c.cr(), CAIRO_LINE_JOIN_ROUND);
                cairo_stroke(c.cr());
            }
            return c.picture();
        };
        // The edge lies inside the body's outline, on whole pixels at 100 %.
        const Picture edge = shape(size, size, [&](Canvas& c) {
            c.roundedRect(1.5 * U, 1.5 * U, size - 3 * U, size - 3 * U, 2.5 * U);
            c.grey(EdgeGrey);
            cairo_set_line_width(c.cr(), U);
            cairo_stroke(c.cr());
        });
        int index = 0;
        for (auto [range, body, tick] : {std::tuple{"", 176, false}, std::tuple{"Active", 255, true},
                                         std::tuple{"Pushed", 224, false}}) {
            addPicture(set, index, box(body, tick), 2);
            addLayer(*set.getImage(index), edge, 2, 1);
            set.setRange(CString(range), index, index);
            ++index;
        }
        store(set, "checkbox");
    }

    void autoscroll() const {
        CImageSet set;
        addIcon(set, 0, "Left", "chevron-right", 16, 2);
        addIcon(set, 1, "Right", "chevron-right", 16);
        store(set, "autoscroll");
    }

    void colorpicker() const {
        CImageSet set;
        // The square's fades are tiled across it: a tile of 30 source pixels draws as a
        // whole number of pixels at every 5 % step of the interface scale, so tiles never
        // overlap (an overlap doubles the fade's coverage in every other column or row).
        const int side = int(256 * U), strip = int(32 * U), tile = 30;
        Picture white(side, tile), black(tile, side), spectrum(strip, side);
        for (int i = 0; i < side; ++i) {
            const int fade = (int)std::lround(255.0 * (side - 1 - i) / (side - 1));
            for (int k = 0; k < tile; ++k) {
                unsigned char* w = white.at(i, k);
                w[0] = w[1] = w[2] = 255;
                w[3] = (unsigned char)fade;
                black.at(k, i)[3] = (unsigned char)(255 - fade);
            }
            // The picker's hue runs from 1 at the top to 0 at the bottom (red, magenta,
            // blue, cyan, green, yellow, red): the row shows the hue of its centre.
            CColor::CColorRGB hue;
            CColor::getSpectrumColor(1.0 - (i + 0.5) / side, hue);
            for (int x = 0; x < strip; ++x) {
                unsigned char* p = spectrum.at(x, i);
                p[0] = (unsigned char)std::lround(255.0 * hue.red);
                p[1] = (unsigned char)std::lround(255.0 * hue.green);
                p[2] = (unsigned char)std::lround(255.0 * hue.blue);
                p[3] = 255;
            }
        }
        addPicture(set, 0, white, 4);
        addPicture(set, 1, black, 4);
        addPicture(set, 2, spectrum, 4);
        // A ring with a dark rim, readable on any colour, centred 15 units from the
        // top-left corner of its 30-unit square (the picker places it so).
        addPicture(set, 3, shape(int(30 * U), int(30 * U), [](Canvas& c) {
                       cairo_arc(c.cr(), 15 * U, 15 * U, 5.5 * U, 0, 2 * M_PI);
                       cairo_set_source_rgba(c.cr(), 0, 0, 0, 0.6);
                       cairo_set_line_width(c.cr(), 2.5 * U);
                       cairo_stroke_preserve(c.cr());
                       cairo_set_source_rgb(c.cr(), 1, 1, 1);
                       cairo_set_line_width(c.cr(), 1.2 * U);
                       cairo_stroke(c.cr());
                   }),
                   4);
        // 32 x 512 units, the mark at its vertical middle.
        addPicture(set, 4, shape(strip, int(512 * U), [&](Canvas& c) {
                       const double mid = 256 * U;
                       cairo_rectangle(c.cr(), 0.5, mid - 1.5 * U, strip - 1, 3 * U);
                       cairo_set_source_rgba(c.cr(), 0, 0, 0, 0.6);
                       cairo_set_line_width(c.cr(), U);
                       cairo_stroke_preserve(c.cr());
                       cairo_set_source_rgb(c.cr(), 1, 1, 1);
                       cairo_set_line_width(c.cr(), 0.6 * U);
                       cairo_stroke(c.cr());
                   }),
                   4);
        char const* names[] = {"GradWhite", "GradBlack", "Spectrum", "GradSelector", "SpectrumSelector"};
        for (int i = 0; i < 5; ++i)
            set.setRange(CString(names[i]), i, i);
        store(set, "colorpicker");
    }

    void csurface() const {
        CImageSet set;
        auto disc = [](double units, int body, double ring, int ringGrey) {
            const int size = int(std::ceil(units * U)) + 2;
            return shape(size, size, [=](Canvas& c) {
                cairo_arc(c.cr(), size / 2.0, size / 2.0, units * U / 2 - ring / 2, 0, 2 * M_PI);
                c.paintPath(body, 1.0, ringGrey, ring);
            });
        };
        auto diamond = [](double units, int body, double ring) {
            const int size = int(std::ceil(units * U)) + 2;
            return shape(size, size, [=](Canvas& c) {
                const double m = size / 2.0, r = units * U / 2 - ring;
                cairo_move_to(c.cr(), m, m - r);
                cairo_line_to(c.cr(), m + r, m);
                cairo_line_to(c.cr(), m, m + r);
                cairo_line_to(c.cr(), m - r, m);
                cairo_close_path(c.cr());
                c.paintPath(body, 1.0, EdgeGrey, std::max(ring, U));
            });
        };
        addPicture(set, 0, disc(12, BodyGrey, U, EdgeGrey), 2);  // point
        addPicture(set, 10, disc(16, -1, U, EdgeGrey), 2);       // selected
        addPicture(set, 20, disc(18, -1, 2 * U, EdgeGrey), 2);   // active
        addPicture(set, 30, diamond(14, BodyGrey, U), 2);        // anchor
        addPicture(set, 40, diamond(18, -1, U), 2);              // anchor selected
        addPicture(set, 300, disc(12, 128, U, 160), 2);          // points of hidden bands
        addPicture(set, 310, disc(16, -1, U, 160), 2);
        addPicture(set, 320, disc(18, -1, 2 * U, 160), 2);
        // Area selection: dashes tiled across and down.
        addPicture(set, 50, shape(int(8 * U), 2, [](Canvas& c) {
                       c.grey(EdgeGrey);
                       cairo_rectangle(c.cr(), 0, 0, 4 * U, 2);
                       cairo_fill(c.cr());
                   }),
                   2);
        addPicture(set, 60, shape(2, int(8 * U), [](Canvas& c) {
                       c.grey(EdgeGrey);
                       cairo_rectangle(c.cr(), 0, 0, 2, 4 * U);
                       cairo_fill(c.cr());
                   }),
                   2);
        sliders(set, 100, true);
        sliders(set, 200, false);
        set.setRange(CString("VSlider"), 100, 105);
        set.setRange(CString("HSlider"), 200, 205);
        store(set, "csurface");
    }

    // Knob, knob while selected or dragged, bar start, body and end, knob shadow.
    // The surface draws a knob and its shadow at the slider's value and the bar
    // parts at the bar's two ends, so every part carries the offset that puts it
    // in place: knobs and shadows centred, the start cap below the bar's start,
    // the end cap above its end, the body down (or along) from the start, cut to
    // length by the surface's clip region.
    static void sliders(CImageSet& set, int base, bool vertical) {
        // Vertical band bars: a flat knob across a narrow bar, narrow enough for
        // 64 bands side by side. Horizontal sliders: a round thumb on a thin track.
        const double across = 4 * U, length = 320 * U;
        const int knobW = int(14 * U), knobH = int((vertical ? 6 : 14) * U);
        auto centred = [&](int index, Picture const& p) {
            addPicture(set, index, p, 2, -p.width / 2, -p.height / 2);
        };
        auto oriented = [&](int along, int thick, std::function<void(Canvas&, double, double)> const& draw) {
            const int w = vertical ? thick : along, h = vertical ? along : thick;
            return shape(w, h, [&](Canvas& c) { draw(c, w, h); });
        };
        auto knob = [&](int body, bool ring) {
            return shape(knobW + 2, knobH + 2, [&](Canvas& c) {
                c.roundedRect(1 + U / 2, 1 + U / 2, knobW - U, knobH - U, vertical ? 2 * U : knobH);
                c.paintPath(body, 1.0, EdgeGrey, ring ? 2 * U : U);
            });
        };
        centred(base, knob(BodyGrey, false));
        centred(base + 1, knob(255, true));
        const int thick = int(std::lround(across)), cap = int(std::lround(across / 2));
        // Start and end caps: the halves of a rounded end.
        for (int end = 0; end < 2; ++end) {
            Picture p = oriented(cap, thick, [&](Canvas& c, double w, double h) {
                const double r = across / 2;
                const double cx = vertical ? w / 2 : (end ? 0 : w), cy = vertical ? (end ? 0 : h) : h / 2;
                cairo_arc(c.cr(), cx, cy, r, 0, 2 * M_PI);
                c.grey(255);
                cairo_fill(c.cr());
            });
            // A vertical bar starts at its top; a horizontal one at its left.
            const int ox = vertical ? -p.width / 2 : (end ? -p.width : 0);
            const int oy = vertical ? (end ? -p.height : 0) : -p.height / 2;
            addPicture(set, base + 2 + 2 * end, p, 2, ox, oy);
        }
        Picture body = oriented(int(length), thick, [](Canvas& c, double w, double h) {
            c.grey(255);
            cairo_rectangle(c.cr(), 0, 0, w, h);
            cairo_fill(c.cr());
        });
        addPicture(set, base + 3, body, 2, vertical ? -body.width / 2 : 0, vertical ? 0 : -body.height / 2);
        // Soft shadow under the knob, a little below it.
        const int pad = int(3 * U);
        Picture shadow(knobW + 2 * pad, knobH + 2 * pad);
        for (int y = 0; y < shadow.height; ++y)
            for (int x = 0; x < shadow.width; ++x) {
                const double dx = std::max(0.0, std::fabs(x + 0.5 - shadow.width / 2.0) - (knobW / 2.0 - knobH / 2.0));
                const double dy = std::fabs(y + 0.5 - shadow.height / 2.0 - U);
                const double d = std::hypot(dx, dy) - knobH / 2.0;
                const double t = std::clamp(1.0 - d / pad, 0.0, 1.0);
                shadow.at(x, y)[3] = (unsigned char)std::lround(110 * t * t);
            }
        centred(base + 5, shadow);
    }

    void scroller() const {
        CImageSet set;
        const int thick = int(8 * U), step = int(4 * U);
        for (int vertical = 1; vertical >= 0; --vertical) {
            const int base = vertical ? 1 : 11;
            auto piece = [&](int along, std::function<void(Canvas&, double, double)> const& draw) {
                const int w = vertical ? thick : along, h = vertical ? along : thick;
                return shape(w, h, [&](Canvas& c) { draw(c, w, h); });
            };
            const double inset = 1.5 * U, r = thick / 2.0 - inset;
            // 0 body (tiled), 1 end cap, 2 start cap, 3 end handle, 4 start handle.
            addPicture(set, base, piece(step, [&](Canvas& c, double w, double h) {
                           c.grey(BodyGrey);
                           if (vertical) cairo_rectangle(c.cr(), inset, 0, w - 2 * inset, h);
                           else cairo_rectangle(c.cr(), 0, inset, w, h - 2 * inset);
                           cairo_fill(c.cr());
                       }),
                       2);
            for (int end = 0; end < 2; ++end) {
                auto capAt = [&](Canvas& c, double w, double h) {
                    const double cx = vertical ? w / 2 : (end ? 0 : w), cy = vertical ? (end ? 0 : h) : h / 2;
                    cairo_arc(c.cr(), cx, cy, r, 0, 2 * M_PI);
                };
                addPicture(set, base + 1 + (1 - end), piece(int(std::ceil(r)), [&](Canvas& c, double w, double h) {
                               capAt(c, w, h);
                               c.grey(BodyGrey);
                               cairo_fill(c.cr());
                           }),
                           2);
                addPicture(set, base + 3 + (1 - end), piece(int(6 * U), [&](Canvas& c, double w, double h) {
                               c.grey(EdgeGrey);
                               cairo_set_line_width(c.cr(), U);
                               const double mid = (vertical ? h : w) / 2;
                               for (int k = -1; k <= 1; k += 2) {
                                   const double at = mid + k * U;
                                   if (vertical) {
                                       cairo_move_to(c.cr(), inset + U, at);
                                       cairo_line_to(c.cr(), w - inset - U, at);
                                   } else {
                                       cairo_move_to(c.cr(), at, inset + U);
                                       cairo_line_to(c.cr(), at, h - inset - U);
                                   }
                               }
                               cairo_stroke(c.cr());
                           }),
                           2);
            }
            set.setRange(CString(vertical ? "VBar" : "HBar"), base, base + 4);
        }
        // Tracks, buttons and the pan handle, each a one-image range.
        auto track = [&](bool vertical) {
            const int w = vertical ? thick : step, h = vertical ? step : thick;
            return shape(w, h, [&](Canvas& c) {
                c.grey(255, 0.12);
                cairo_paint(c.cr());
            });
        };
        addPicture(set, 20, track(true), 2);
        set.setRange(CString("VBase"), 20, 20);
        addPicture(set, 21, track(false), 2);
        set.setRange(CString("HBase"), 21, 21);
        struct Button {
            char const* range;
            char const* icon;
            int turns;
        };
        const Button buttons[] = {{"VButtonNext", "chevron-right", 1}, {"VButtonPrev", "chevron-right", 3},
                                  {"HButtonNext", "chevron-right", 0}, {"HButtonPrev", "chevron-right", 2},
                                  {"Pan", "pan", 0}};
        for (int i = 0; i < 5; ++i) {
            addIcon(set, 22 + i, buttons[i].range, buttons[i].icon, 8, buttons[i].turns);
            addIcon(set, 32 + i, (std::string(buttons[i].range) + "Pushed").c_str(), buttons[i].icon, 8,
                    buttons[i].turns, 128);
        }
        store(set, "scroller");
    }

    void texture() const {
        // Subtle noise, no pattern: widely spread grey levels below the middle at very low
        // coverage, so that panels take a grain of about two levels while keeping their tone.
        CImageSet set;
        Picture noise(96, 96);
        std::mt19937 random(20240611);
        std::normal_distribution<double> spread(0.0, 48.0);
        for (int y = 0; y < noise.height; ++y)
            for (int x = 0; x < noise.width; ++x) {
                unsigned char* p = noise.at(x, y);
                p[0] = p[1] = p[2] = (unsigned char)std::clamp(96.0 + spread(random), 0.0, 255.0);
                p[3] = 13;
            }
        addPicture(set, 0, noise, 2);
        // A plain tile for veils over whole windows (a window blocked by a modal one): the
        // full colour everywhere, tinted and made translucent by the view's colour.
        addPicture(set, 1, shape(int(16 * U), int(16 * U), [](Canvas& c) {
                       c.grey(255);
                       cairo_paint(c.cr());
                   }),
                   2);
        set.setRange(CString("Fill"), 1, 1);
        store(set, "texture");
    }

    void wordmark() const {
        // The maker's name (slot 0, the view's colour) after a tile (slot 1, the accent
        // the view names): both full-colour coverage, so every scheme tints them. It fills a
        // 13-unit row of the top bar, over the instance's name.
        CImageSet set;
        TextFace face(textFont_, 11 * U);
        const std::string name = "zekoran";
        const int h = int(13 * U), tile = int(8 * U), gap = int(3 * U);
        const int width = tile + gap + face.measure(name) + 2;
        Picture text(width, h);
        face.draw(text, tile + gap, int(h * 0.76), name, 255, 255, 255);
        Picture mark = shape(width, h, [&](Canvas& c) {
            c.roundedRect(1, (h - tile) / 2.0, tile, tile, 2 * U);
            c.grey(EdgeGrey);
            cairo_fill(c.cr());
        });
        addPicture(set, 0, text, 2);
        addLayer(*set.getImage(0), mark, 2, 1);
        set.setRange(CString(""), 0, 0);
        store(set, "zekoran");
    }

    void screenshots() const {
        // Placeholders for the product that draws the real screenshots (zekscreenshots): a
        // window outline in the editor's colours with its name.
        CImageSet set;
        TextFace face(textFont_, 9 * U);
        char const* windows[] = {"Main", "Settings", "Routing", "Presets", "Colors"};
        const int w = int(160 * U), h = int(100 * U);
        int index = 0;
        for (char const* window : windows)
            for (int percent : {100, 150}) {
                Canvas canvas(w, h);
                cairo_t* cr = canvas.cr();
                cairo_set_source_rgb(cr, 0x1B / 255.0, 0x1E / 255.0, 0x23 / 255.0);
                cairo_paint(cr);
                cairo_set_source_rgb(cr, 0x23 / 255.0, 0x27 / 255.0, 0x2E / 255.0);
                cairo_rectangle(cr, 0, 0, w, 12 * U);
                cairo_fill(cr);
                cairo_set_source_rgb(cr, 0x4F / 255.0, 0xB3 / 255.0, 1.0);
                for (int bar = 0; bar < 16; ++bar) {
                    const double level = 0.5 + 0.35 * std::sin(bar * 0.7 + index);
                    const double x = 14 * U + bar * 8.5 * U, top = 20 * U + (1 - level) * 60 * U;
                    cairo_rectangle(cr, x, top, 4 * U, 84 * U - top);
                }
                cairo_fill(cr);
                cairo_set_source_rgb(cr, 0x2E / 255.0, 0x33 / 255.0, 0x3B / 255.0);
                cairo_set_line_width(cr, U);
                cairo_rectangle(cr, U / 2, U / 2, w - U, h - U);
                cairo_stroke(cr);
                Picture picture = canvas.picture();
                const std::string title = std::string(window) + " " + std::to_string(percent) + "%";
                face.draw(picture, int(4 * U), int(9 * U), title, 0xE6, 0xE8, 0xEB);
                addPicture(set, index, picture, 4);
                set.setRange(CString((std::string(window) + "-" + std::to_string(percent)).c_str()), index, index);
                ++index;
            }
        store(set, "screenshots");
    }

private:
    std::string icons_;
    std::string textFont_;
    std::string out_;
};

} // namespace

void buildImageSets(std::string const& gfxFolder, std::string const& textFont, std::string const& outFolder) {
    Builder builder(gfxFolder, textFont, outFolder);
    builder.frames();
    builder.buttons();
    builder.buttonAB();
    builder.checkbox();
    builder.autoscroll();
    builder.colorpicker();
    builder.csurface();
    builder.scroller();
    builder.texture();
    builder.wordmark();
    builder.screenshots();
}

} // namespace zek::gfx
