// The graphic-asset compiler:
//   zekgfx fonts <fonts.txt> <TrueType folder> <out folder>
//   zekgfx imagesets <Gfx folder> <TrueType file> <out folder>
//   zekgfx sheet <out.png> <label font.fnt> <file.is|file.fnt>...
//   zekgfx screenshots <out.is> <range>=<picture.png>...
#include <cstdio>
#include <cstring>

#include "GfxAssets.h"

// Picks a mode by its name together with the argument count, so a known mode with a wrong count
// also ends at the usage text and status 2. Failures reported through fail() end with status 1.
int main(int argc, char** argv) {
    using namespace zek::gfx;
    if (argc == 5 && std::strcmp(argv[1], "fonts") == 0) {
        buildFonts(argv[2], argv[3], argv[4]);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "imagesets") == 0) {
        buildImageSets(argv[2], argv[3], argv[4]);
        return 0;
    }
    if (argc >= 5 && std::strcmp(argv[1], "sheet") == 0) {
        writeContactSheet(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "screenshots") == 0) {
        std::vector<std::pair<std::string, std::string>> shots;
        for (int i = 3; i < argc; ++i) {
            // Cuts at the first '=', so the path may hold more of them: "a=b=c.png" gives range
            // "a" and picture "b=c.png". An empty range name is refused.
            char const* cut = std::strchr(argv[i], '=');
            if (!cut || cut == argv[i]) fail(std::string("not <range>=<picture.png>: ") + argv[i]);
            shots.emplace_back(std::string(argv[i], std::size_t(cut - argv[i])), cut + 1);
        }
        // The order of the arguments becomes the order of the image indices in the set.
        buildScreenshots(argv[2], shots);
        return 0;
    }
    std::fprintf(stderr, "usage: zekgfx fonts <fonts.txt> <TrueType folder> <out folder>\n"
                         "       zekgfx imagesets <Gfx folder> <TrueType file> <out folder>\n"
                         "       zekgfx sheet <out.png> <label font.fnt> <file.is|file.fnt>...\n"
                         "       zekgfx screenshots <out.is> <range>=<picture.png>...\n");
    return 2;
}
