// The contact sheet: every image of every set and font drawn from its texture page
// as the framework reads it, labelled with the product's own font.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "CErrorCode.h"
#include "CFont.h"
#include "GfxAssets.h"

namespace zek::gfx {
namespace {

constexpr int Background[3] = {0x1B, 0x1E, 0x23};
constexpr int Panel[3] = {0x23, 0x27, 0x2E};
constexpr int Text[3] = {0xE6, 0xE8, 0xEB};
constexpr int Secondary[3] = {0x9A, 0xA3, 0xAE};
constexpr int SheetWidth = 1800;
constexpr int Gap = 12;

// Draws one layer with its top-left frame corner at x, y: grey levels tinted with
// the primary text colour, colour pixels as they are (layers keep them blue first).
void drawLayer(Picture& sheet, CImageLayerData const& layer, CImageTexture const* page, int x, int y,
               int const* tint = Text) {
    // A layer without a texture page draws nothing.
    if (!page) return;
    const int channels = page->channels;
    for (int row = 0; row < layer.height; ++row)
        for (int col = 0; col < layer.width; ++col) {
            // The layer's rectangle starts at textureX, textureY of a page whose rows are
            // page->width pixels long. On a page 256 wide with 2 channels, a layer at 10, 3 starts
            // at byte (3 * 256 + 10) * 2 = 1556.
            unsigned char const* p =
                page->getPixels().data + ((size_t)(layer.textureY + row) * page->width + layer.textureX + col) * channels;
            // Coverage is the last byte of a pixel whatever the channel count; on a one-channel
            // page it is the only byte.
            const int coverage = p[channels - 1];
            const int px = x + layer.offsetX + col, py = y + layer.offsetY + row;
            if (channels == 4) sheet.blend(px, py, p[2], p[1], p[0], coverage);
            else {
                // Two-channel pages store a grey level before the coverage; a one-channel page
                // counts as full white, so it takes the tint unchanged. Grey 128 under a tint of
                // 230 gives 230 * 128 / 255 = 115.
                const int grey = channels == 2 ? p[0] : 255;
                sheet.blend(px, py, tint[0] * grey / 255, tint[1] * grey / 255, tint[2] * grey / 255, coverage);
            }
        }
}

// Overwrites pixels with an opaque colour instead of blending, so it has to run before anything is
// drawn in that area. The rectangle is clipped to the sheet.
void fillRect(Picture& sheet, int x, int y, int w, int h, int const* rgb) {
    for (int row = std::max(0, y); row < std::min(sheet.height, y + h); ++row)
        for (int col = std::max(0, x); col < std::min(sheet.width, x + w); ++col) {
            unsigned char* p = sheet.at(col, row);
            p[0] = (unsigned char)rgb[0];
            p[1] = (unsigned char)rgb[1];
            p[2] = (unsigned char)rgb[2];
            p[3] = 255;
        }
}

// Lays out text and sets with the same code for measuring and drawing: a null picture only moves
// the positions on. It keeps a reference to the label font, which must outlive it.
class Sheet {
public:
    explicit Sheet(CFont const& labels) : labels_(labels) {}

    // Text with its top at y; returns the width.
    int text(Picture* sheet, int x, int y, std::string const& s, int const* rgb = Secondary) const {
        int pen = 0;
        for (unsigned char c : s) {
            CImageLayerData const* glyph = labels_.getGlyph(c);
            // A character the font lacks is skipped and takes no width.
            if (!glyph) continue;
            // The baseline lies the ascent below the top, at SourceScale in integers: an ascent of
            // 11 gives 11 * 3 / 2 = 16.
            if (sheet) drawLayer(*sheet, *glyph, labels_.getTexture(glyph->textureIndex), x + pen,
                                 y + labels_.ascent * 3 / 2, rgb);
            // Rounding each advance keeps the pen on whole pixels, in measuring and drawing alike.
            pen += (int)std::lround(glyph->advance);
        }
        return pen;
    }
    int lineHeight() const { return (labels_.ascent + labels_.descent) * 3 / 2; }

    // Lays out (and, with a sheet, draws) one set from y; returns the next y.
    int set(Picture* sheet, int y, std::string const& title, CImageSet const& set, CFont const* font) const {
        // Nothing below lets the position depend on whether there is a sheet; the caller relies on
        // both passes returning the same y.
        y += Gap;
        std::string heading = title;
        if (auto* pages = set.getTextureArray())
            for (int i = 0; i < pages->getTextureCount(); ++i) {
                CImageTexture const* page = pages->getTexture(i);
                heading += "   page " + std::to_string(page->width) + " x " + std::to_string(page->height) +
                           ", " + std::to_string(page->channels) + " ch";
            }
        if (font)
            heading += "   ascent " + std::to_string(font->ascent) + ", descent " + std::to_string(font->descent) +
                       ", cap inset " + std::to_string(font->capInset);
        const int headingY = y;
        y += lineHeight() + Gap / 2;
        int x = Gap, rowHeight = 0;
        for (int index = 0; index < set.getImageSlotCount(); ++index) {
            CImage const* image = set.getImage(index);
            // Empty slots take no cell, but the index still counts them, so labels show the real
            // slot numbers.
            if (!image || image->getLayerCount() == 0) continue;
            CImageLayerData const& first = image->getLayer(0)->data;
            std::string label = std::to_string(index);
            if (font) {
                // Printable codes above the space show their character first: slot 65 is labelled
                // "A 65".
                if (index > 32 && index < 127) label.insert(0, {char(index), ' '});
            } else {
                label.append(" ").append(rangeOf(set, index));
            }
            // A glyph's width includes its shift to the right, but a negative offset does not
            // narrow it, and a blank glyph still counts as 1 pixel. The first layer alone sizes
            // the cell.
            const int frameW = font ? std::max(first.width + std::max(first.offsetX, 0), 1)
                                    : first.width + first.extraWidth;
            // All glyphs get the full line height, which keeps the baselines of a row level.
            const int frameH = font ? (font->ascent + font->descent) * 3 / 2 : first.height + first.extraHeight;
            const int cellW = std::max(frameW, text(nullptr, 0, 0, label)) + Gap;
            const int cellH = frameH + lineHeight() + Gap / 2;
            // Wraps before placing the cell: at x = 1700 a cell of 88 still ends at the limit of
            // 1788, and one of 89 starts a new row.
            if (x + cellW > SheetWidth - Gap) {
                x = Gap;
                y += rowHeight + Gap / 2;
                rowHeight = 0;
            }
            if (sheet) {
                // Glyph offsets count from the baseline, image offsets from the top of the frame.
                const int originY = font ? y + font->ascent * 3 / 2 : y;
                // Layers are blended in index order, so later ones cover earlier ones.
                for (int l = 0; l < image->getLayerCount(); ++l) {
                    CImageLayer const* layer = image->getLayer(l);
                    drawLayer(*sheet, layer->data, layer->getTexture(), x, originY);
                }
                text(sheet, x, y + frameH + 2, label);
            }
            x += cellW;
            rowHeight = std::max(rowHeight, cellH);
        }
        // The last row has not been added yet, as y moves on only at a wrap.
        y += rowHeight + Gap;
        if (sheet) {
            // The panel goes under what was drawn: draw it first on a second pass.
            text(sheet, Gap, headingY, heading, Text);
        }
        return y;
    }

private:
    // "Name" for the first image of a range, "Name+k" inside one, "" outside all.
    static std::string rangeOf(CImageSet const& set, int index) {
        std::string best;
        int bestFirst = -1;
        for (auto const& node : set.getRanges()) {
            CRange const& r = node.value;
            // Among ranges holding the index, the one that starts last wins; on equal starts, the
            // one met later. With ranges 0 to 9 and 4 to 6, index 5 is named after the second,
            // with "+1".
            if (index < r.first || index > r.last || r.first < bestFirst) continue;
            bestFirst = r.first;
            best = node.key.isEmpty() ? std::string("\"\"") : std::string(node.key.convertToASCII().getCStr());
            if (index > r.first) best.append("+").append(std::to_string(index - r.first));
        }
        return best;
    }

    CFont const& labels_;
};

// Only absolute paths reach the file system through the resource reader.
CString absolute(std::string const& path) {
    return CString(std::filesystem::absolute(path).string().c_str());
}

} // namespace

// Loads everything, measures all sets to find the sheet's height, then paints background, panels
// and images in that order.
void writeContactSheet(std::string const& pngPath, std::string const& labelFont,
                       std::vector<std::string> const& files) {
    CFont labels;
    CString error;
    if (isError(labels.loadSet(absolute(labelFont)), error, true))
        fail("cannot read " + labelFont + ": " + error.convertToASCII().getCStr());
    struct Entry {
        std::string title;
        std::unique_ptr<CImageSet> set;
        CFont const* font;
    };
    std::vector<Entry> entries;
    for (std::string const& file : files) {
        // The ending alone decides, in lower case; other files are read as plain image sets.
        const bool isFont = file.size() > 4 && file.compare(file.size() - 4, 4, ".fnt") == 0;
        // The raw pointer gives access to the font metrics of the object that the unique_ptr owns,
        // and stays valid when the entry is moved.
        CFont* font = isFont ? new CFont : nullptr;
        std::unique_ptr<CImageSet> set(isFont ? font : new CImageSet);
        if (isError(set->loadSet(absolute(file)), error, true))
            fail("cannot read " + file + ": " + error.convertToASCII().getCStr());
        // Without a slash, npos + 1 wraps to 0 and the title is the whole name.
        entries.push_back({file.substr(file.find_last_of('/') + 1), std::move(set), font});
    }
    Sheet sheet(labels);
    std::vector<int> tops;
    int y = Gap;
    for (Entry const& e : entries) {
        tops.push_back(y);
        y = sheet.set(nullptr, y, e.title, *e.set, e.font) + Gap;
    }
    Picture picture(SheetWidth, y);
    fillRect(picture, 0, 0, SheetWidth, y, Background);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Takes off the Gap added after each set: if the next top is 212, this panel ends at 200.
        const int end = i + 1 < tops.size() ? tops[i + 1] - Gap : y - Gap;
        fillRect(picture, Gap / 2, tops[i], SheetWidth - Gap, end - tops[i], Panel);
        // Must get the same top and entry as in the measuring pass, or the images would leave
        // their panel.
        sheet.set(&picture, tops[i], entries[i].title, *entries[i].set, entries[i].font);
    }
    picture.writePng(pngPath);
}

} // namespace zek::gfx
