#pragma once
// Test and tool helper: a CLinearBitmap as a PNG file (libpng), for pictures of
// failing cases and golden pictures. Programs that include it link libpng through
// zek_use_test_png (tests/CMakeLists.txt), which also names the build folder that
// pictures of failing cases go to.
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CLinearBitmap.h"

namespace zek::test {

// Writes the colour bytes of the bitmap (byte 3 carries no colour) as an 8-bit RGB
// PNG file; false for an empty bitmap or a file that cannot be written.
inline bool writePng(CLinearBitmap const& bitmap, std::string const& path) {
    const int width = bitmap.getWidth(), height = bitmap.getHeight();
    if (width < 1 || height < 1) return false;
    std::vector<unsigned char> rgb((size_t)width * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char const* p = bitmap.getPixel(x, y);
            std::copy(p, p + 3, &rgb[((size_t)y * width + x) * 3]);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
}

#ifdef ZEK_TEST_PICTURES_DIR
// Leaves a picture of a failing case in the build folder (test-pictures/name.png)
// and returns its path, or an empty path when it could not be written.
inline std::string writeTestPicture(CLinearBitmap const& bitmap, std::string const& name) {
    const std::filesystem::path folder(ZEK_TEST_PICTURES_DIR);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string path = (folder / (name + ".png")).string();
    return writePng(bitmap, path) ? path : std::string();
}
#endif

} // namespace zek::test
