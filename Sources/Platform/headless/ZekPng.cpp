// PNG files of the headless windows' pixels, through libpng's simplified API.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "ZekHeadlessWindows.h"

namespace zek::platform {

bool encodePng(int width, int height, std::uint8_t const* pixels, int rowBytes, std::vector<std::uint8_t>& png) {
    if (width <= 0 || height <= 0 || !pixels) return false;
    // The fourth byte carries no colour: the file is plain RGB.
    std::vector<std::uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        std::uint8_t const* from = pixels + std::size_t(y) * std::size_t(rowBytes);
        std::uint8_t* to = &rgb[std::size_t(y) * std::size_t(width) * 3];
        for (int x = 0; x < width; ++x, from += BytesPerPixel, to += 3)
            std::memcpy(to, from, 3);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // Compressed once into room for the largest file these pixels can make, then cut to its size:
    // asking libpng for the size first would compress them twice.
    png.resize(PNG_IMAGE_PNG_SIZE_MAX(image));
    png_alloc_size_t size = png.size();
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), width * 3, nullptr)) {
        png.clear();
        return false;
    }
    png.resize(size);
    return true;
}

bool writePng(std::string const& path, int width, int height, std::uint8_t const* pixels, int rowBytes) {
    std::vector<std::uint8_t> png;
    if (!encodePng(width, height, pixels, rowBytes, png)) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool const written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

bool readPng(std::string const& path, int& width, int& height, std::vector<std::uint8_t>& pixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    // The alpha byte becomes the colourless fourth byte.
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 0;
    pixels.swap(rgba);
    return true;
}

} // namespace zek::platform
