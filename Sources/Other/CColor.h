#pragma once
#include "CInputStream.h"
#include "COutputStream.h"
#include "CString.h"

namespace zek {

// A colour as drawing code sees it: a 256-step colour table (red[256], green[256],
// blue[256]; position 255 is the full colour, lower positions darker shades of
// it) and an opacity. The table is either borrowed (bytes of an embedded resource,
// read in place and never freed here) or owned (a 768-byte pool block, made by the
// first build and freed by the destructor); the active table is the own one when
// it exists, else the borrowed one. A colour without either reads as white and
// is written with an all-zero table.
//
// The change counter grows by 1 with every build, so holders of values derived
// from a colour notice a rebuild by comparing address and counter.
//
// Thread: built and read on the editor's main thread; render threads read the
// table while the main thread waits for the frame.
class CColor {
public:
    // Hue, saturation and value, 0 to 1; hue 0 is red, 1/3 green, 2/3 blue.
    struct CColorHSV {
        double hue = 0.0, saturation = 0.0, value = 0.0;
    };
    struct CColorRGB {
        double red = 0.0, green = 0.0, blue = 0.0; // 0 to 1
        // A grey has hue and saturation 0.
        void convertToHSV(CColorHSV& out) const;
    };
    struct CColorRGBInt {
        unsigned char red = 0, green = 0, blue = 0;
    };

    static constexpr int Positions = 256;
    static constexpr int TableBytes = 3 * Positions;
    // The stream record: opacity (IEEE double), then the table.
    static constexpr int RecordBytes = 8 + TableBytes;

    CColor() = default;
    CColor(CColor const&) = delete;
    CColor& operator=(CColor const&) = delete;
    ~CColor();

    // Lightness ramp in CIE L*a*b* keeping the colour's hue and chroma: near black
    // at position 0 (positions 0 to 8 equal) to the colour, lightened by brightness
    // (L* units), at 255; contrast 0.5 ramps the lightness linearly, 1 makes every
    // position the full colour, 0 gives a steep ramp. Sets the opacity.
    void assign(int red, int green, int blue, double contrast, double opacity, double brightness);
    // Linear ramp from black at 0 to the colour at 255; the opacity stays.
    // Channels outside 0 to 255 are clamped.
    void assignLinear(int red, int green, int blue);
    // Every entry of every channel set to level (a flat grey); the opacity stays.
    void assignUniform(unsigned char level);
    // assignLinear of 0xAARRGGBB; the alpha byte is ignored.
    void assignARGBIntLinear(int argb);

    // Theme tones as text: six hexadecimal digits (red, green, blue) to a 24-bit
    // colour integer, -1 when the text spells no number (empty included); -1 back
    // to the empty text, anything else to six lower-case digits.
    static int convertHexToColor(CString const& text);
    static CString convertColorToHex(int color);

    // The entry at a position of the active table; a position outside 0 to 255,
    // or a colour without a table, gives white.
    void getRGB(int& red, int& green, int& blue, int position) const;
    void getRGB(unsigned char& red, unsigned char& green, unsigned char& blue, int position) const;
    void getRGB(CColorRGB& rgb, int position) const;
    void getRGB(CColorRGBInt& rgb, int position) const;

    // Fully saturated hue at a position 0 to 1 (red, yellow, green, cyan, blue,
    // magenta, red); a position that falls in a negative segment leaves rgb alone.
    static void getSpectrumColor(double position, CColorRGB& rgb);

    // The 776-byte record. A stream that offers its bytes in place (an embedded
    // resource) lends the table; any other stream's table is copied into the own
    // one. A failed read may leave the opacity changed; the table is then as it was.
    long readFromStream(CInputStream& stream);
    long writeToStream(COutputStream& stream) const;

    // Takes over other's opacity and table state without a build: a borrowed table
    // is shared, an own one copied, none leaves this colour without a table.
    // Adds 1 to the counter.
    void assignFrom(CColor const& other);

    double getOpacity() const { return opacity_; }
    void setOpacity(double opacity) { opacity_ = opacity; }
    // The active table, or null.
    unsigned char const* getTable() const { return ownTable_ ? ownTable_ : borrowedTable_; }
    unsigned char const* getBorrowedTable() const { return borrowedTable_; }
    unsigned char const* getOwnTable() const { return ownTable_; }
    int getChangeCounter() const { return changeCounter_; }

private:
    // Counts a build and gives the colour an own table to write.
    unsigned char* beginBuild();
    void freeOwnTable();

    double opacity_ = 1.0;
    unsigned char const* borrowedTable_ = nullptr;
    unsigned char* ownTable_ = nullptr;
    int changeCounter_ = 0;
};

} // namespace zek
