#pragma once
// The graphic-asset compiler's jobs: the product's fonts and image sets, written
// through the framework's own writers, and the contact sheet that shows them.
#include <string>
#include <utility>
#include <vector>

#include "CImageSet.h"
#include "GfxPicture.h"

namespace zek::gfx {

// The code points every font holds.
std::vector<int> fontCodePoints();

// Compiles the picture as a new image of one layer at index, in the given channel
// count and at SourceScale, placed in the set's texture page when the set is stored.
// offsetX/Y place the pixels in the image's frame; advance is a glyph's.
void addPicture(CImageSet& set, int index, Picture const& picture, int channels, int offsetX = 0,
                int offsetY = 0, double advance = 0.0);
// Compiles the picture as one more layer of an image, tinted by the drawing view's
// colour slot `slot` (its "color-slots"), in the given channel count.
void addLayer(CImage& image, Picture const& picture, int channels, int slot);
// Stores a set (or font) to a file, or fails the tool.
void storeSet(CImageSet& set, std::string const& path);

// Builds every font of the description (one line a font: name, TrueType file in
// fontFolder, pixel size at SourceScale, ascent, descent, cap inset) as
// outFolder/<name>.fnt.
void buildFonts(std::string const& description, std::string const& fontFolder, std::string const& outFolder);
// Builds the 22 image sets as outFolder/<name>.is from the SVG sources in
// gfxFolder/Icons and the given TrueType file (the wordmark and screenshot titles).
void buildImageSets(std::string const& gfxFolder, std::string const& textFont, std::string const& outFolder);
// Builds the set of product screenshots as outPath from pictures of the editor's windows
// (range name, PNG file): one thumbnail a range, in the given order.
void buildScreenshots(std::string const& outPath, std::vector<std::pair<std::string, std::string>> const& shots);
// Writes a PNG of every image of every set and font file, each labelled with its
// index and range, the labels drawn with labelFont (a ".fnt").
void writeContactSheet(std::string const& pngPath, std::string const& labelFont,
                       std::vector<std::string> const& files);

} // namespace zek::gfx
