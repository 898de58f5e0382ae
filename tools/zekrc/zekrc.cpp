// zekrc: compiles one declarative XML resource into its binary document.
//   zekrc <input.xml> <output>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ResourceCompiler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zekrc <input.xml> <output>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zekrc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!zekrc::compileResource(text.str(), bytes, error)) {
        std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        return 1;
    }
    // Write beside the target and rename, so a failed run leaves no half file.
    std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(bytes.data()), (std::streamsize)bytes.size());
        if (!out.flush()) {
            std::fprintf(stderr, "zekrc: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "zekrc: cannot rename %s\n", tmp.c_str());
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
