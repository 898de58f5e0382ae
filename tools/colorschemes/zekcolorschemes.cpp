// Builds the shipped colour schemes from their readable description:
//   zekcolorschemes <description.txt> <out block>
// Writes the application-data block of a shared-banks item (tag 'alst'): one bank
// whose presets each hold the palette's scheme as the raw data of its parameter.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CAudioPreset.h"
#include "CWriteSeqBuffer.h"
#include "ZekBankBlock.h"

namespace {

// One editable colour's parameters, as the palette's scheme record holds them.
struct Colour {
    std::string name;
    double brightness = 0.0, contrast = 0.5, opacity = 1.0;
    // -1 means no colour. parseColour insists on the first tone, so only tone2 and tone3 can still
    // be -1 when the record is written.
    long tone = -1, tone2 = -1, tone3 = -1;
};

struct Scheme {
    std::string name;
    std::vector<Colour> colours;
};

// The registry is put before each scheme's name to form the preset's name; itemKey is the key of
// the preset's one item, and definition is the string written ahead of that item's storage record.
struct Description {
    std::string registry, itemKey, definition, bank;
    std::vector<Scheme> schemes;
};

// Strips carriage returns too, so descriptions with CRLF line ends parse alike. A blank line comes
// back empty.
std::string trim(std::string const& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

bool fail(int line, char const* what) {
    std::fprintf(stderr, "zekcolorschemes: line %d: %s\n", line, what);
    return false;
}

// A colour as six hexadecimal digits; empty is "none" (-1).
bool parseTone(std::string const& text, long& out) {
    if (text.empty()) {
        out = -1;
        return true;
    }
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 16);
    // Six characters, all consumed as hexadecimal: "4FB3FF" gives 5223423, while "FFF" fails. out
    // is overwritten even on failure, so callers must heed the result.
    return text.size() == 6 && *end == 0;
}

bool parseNumber(std::string const& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // An empty text leaves end at its start, where *end is already 0; the first test is what
    // rejects it.
    return end != text.c_str() && *end == 0;
}

// Expects words to stand just after the colour's name, which parse has already read. A key given
// twice keeps its last value.
bool parseColour(int line, std::istringstream& words, Colour& colour) {
    std::string word;
    words >> word;
    // A line without a tone leaves word empty, which parseTone accepts as "none"; the test for a
    // negative tone turns that into an error.
    if (!parseTone(word, colour.tone) || colour.tone < 0) return fail(line, "expected: <colour> <tone> [k=v ...]");
    while (words >> word) {
        const size_t eq = word.find('=');
        // Without '=' the key is the whole word, and ok starts false so that even a bare "tone2"
        // is refused. "tone2=" is valid and means none.
        const std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
        bool ok = eq != std::string::npos;
        if (key == "tone2")
            ok = ok && parseTone(value, colour.tone2);
        else if (key == "tone3")
            ok = ok && parseTone(value, colour.tone3);
        else if (key == "brightness")
            ok = ok && parseNumber(value, colour.brightness);
        else if (key == "contrast")
            ok = ok && parseNumber(value, colour.contrast);
        else if (key == "opacity")
            ok = ok && parseNumber(value, colour.opacity);
        else
            ok = false;
        if (!ok) return fail(line, "unknown or malformed colour parameter");
    }
    return true;
}

bool parse(char const* path, Description& out) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "zekcolorschemes: cannot read %s\n", path);
        return false;
    }
    std::string raw;
    for (int line = 1; std::getline(in, raw); ++line) {
        const std::string text = trim(raw);
        if (text.empty() || text[0] == '#') continue;
        std::istringstream words(text);
        std::string word;
        words >> word;
        // Taken from the trimmed line rather than the word stream, so names may contain spaces.
        const std::string rest = trim(text.substr(word.size()));
        if (word == "registry") {
            out.registry = rest;
        } else if (word == "item") {
            words >> out.itemKey >> out.definition;
            // The definition is read after the key, so an empty one shows that either is missing.
            if (out.definition.empty()) return fail(line, "expected: item <key> <definition>");
        } else if (word == "bank") {
            out.bank = rest;
        } else if (word == "scheme") {
            if (rest.empty()) return fail(line, "a scheme needs a name");
            out.schemes.push_back({rest, {}});
        } else {
            // Any word that is not one of the four directives is taken as a colour's name,
            // belonging to the latest scheme.
            if (out.schemes.empty()) return fail(line, "a colour before the first scheme");
            Colour colour;
            colour.name = word;
            if (!parseColour(line, words, colour)) return false;
            out.schemes.back().colours.push_back(colour);
        }
    }
    if (out.registry.empty() || out.itemKey.empty() || out.bank.empty()) {
        std::fprintf(stderr, "zekcolorschemes: registry, item and bank are required\n");
        return false;
    }
    return true;
}

// The stream's writers return 0 on success; as a bool, calls can be chained with &&, and the first
// failure skips the writes after it.
bool writeU32(zek::COutputStream& os, long long v) {
    return os.writeDWord32LE(v) == 0;
}

// The palette's scheme record: version 1, each colour's name, brightness, contrast,
// opacity and three tones, then an empty name.
bool writeScheme(zek::COutputStream& os, Scheme const& scheme) {
    bool ok = writeU32(os, 1);
    for (Colour const& c : scheme.colours) {
        ok = ok && os.writeString(zek::CString(c.name.c_str())) == 0;
        // Eight raw bytes in the host's byte order, unlike the integers, which are written
        // little-endian explicitly.
        for (double v : {c.brightness, c.contrast, c.opacity})
            ok = ok && os.write(&v, 8) == 0;
        // The mask turns -1 into 0xFFFFFFFF, so "none" is passed as an unsigned 32-bit value and
        // not as a negative long long.
        for (long t : {c.tone, c.tone2, c.tone3})
            ok = ok && writeU32(os, t & 0xFFFFFFFFL);
    }
    // The record holds no colour count, so the empty name marks its end. parse cannot produce a
    // colour with an empty name, which would end the record early.
    return ok && os.writeString(zek::CString()) == 0;
}

// The parameter's storage record of one raw item in one group.
bool writeRawStorage(zek::COutputStream& os, zek::COutputStream::ByteBuffer const& bytes) {
    // Version 1, element size 1, data type 2 and one group, the same header order as writeStorage
    // in the factory bank tool.
    bool ok = writeU32(os, 1) && writeU32(os, 1) && writeU32(os, 2) && writeU32(os, 1);
    // One item with id 1, then its byte length ahead of the bytes.
    ok = ok && writeU32(os, 1) && writeU32(os, 1) && writeU32(os, 2) && writeU32(os, bytes.capacity);
    ok = ok && (bytes.capacity == 0 || os.write(bytes.data, bytes.capacity) == 0);
    // The group's list: one entry, which refers to the item by its id 1.
    return ok && writeU32(os, 1) && writeU32(os, 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zekcolorschemes <description.txt> <out block>\n");
        return 2;
    }
    Description description;
    if (!parse(argv[1], description)) return 1;

    zek::CAudioPresetBank bank;
    bank.setName(description.bank.c_str());
    // The presets must exist before the loop, which fills them in place through bank[i].
    bank.presets.setItemCount((int)description.schemes.size());
    for (size_t i = 0; i < description.schemes.size(); ++i) {
        zek::CAudioPreset& preset = bank[(int)i];
        preset.name = (description.registry + ":" + description.schemes[i].name).c_str();
        // The scheme needs its own buffer because its length goes into the item before its bytes
        // do.
        zek::CWriteSeqBuffer scheme(1024), item(1024);
        zek::COutputStream::ByteBuffer schemeBytes;
        if (!writeScheme(scheme, description.schemes[i])) return 1;
        scheme.moveToBuffer(schemeBytes);
        if (item.writeString(zek::CString(description.definition.c_str())) != 0 ||
            !writeRawStorage(item, schemeBytes))
            return 1;
        item.moveToBuffer(preset.items[zek::CString(description.itemKey.c_str())].data);
    }

    return zek::tools::writeBankBlock(bank, true, argv[2], "zekcolorschemes") ? 0 : 1;
}
