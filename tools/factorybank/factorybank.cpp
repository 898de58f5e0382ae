// Builds a bank from its readable description:
//   zekfactorybank [--shared-banks] <description.txt> <out>
// Writes one compressed block tagged 'abnk' holding the bank record (a bank file), or
// with --shared-banks one tagged 'alst' holding a shared-banks record of that one bank
// (an application-data item). Every item is the declaration name followed by a
// storage record, as a parameter exports it.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CAudioPreset.h"
#include "CWriteSeqBuffer.h"
#include "ZekBankBlock.h"

namespace {

// Text values are split at commas, the numeric kinds at white space. Db values are written in
// decibels and stored as linear factors.
enum class Kind { Text, Value, Db };

struct Item {
    Kind kind = Kind::Value;
    // Groups may be sparse. The map's order puts the highest number last, which writeStorage
    // relies on.
    std::map<int, std::string> groups; // group -> values text
};

struct Preset {
    std::string name;
    // Keyed by the definitions prefix, a newline and the item's key. Lines read by getline hold no
    // newline, so main can split the two again without doubt.
    std::map<std::string, Item> items;
};

std::string trim(std::string const& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

bool fail(int line, char const* what) {
    std::fprintf(stderr, "zekfactorybank: line %d: %s\n", line, what);
    return false;
}

bool writeU32(zek::COutputStream& os, long long v) {
    return os.writeDWord32LE(v) == 0;
}

// The storage record of all groups: version 1, element size 1, data type, groups.
bool writeStorage(zek::COutputStream& os, Item const& item) {
    // Groups 0 and 3 alone give a count of 4; groups 1 and 2 are then written as empty.
    const int groups = item.groups.empty() ? 0 : item.groups.rbegin()->first + 1;
    const bool text = item.kind == Kind::Text;
    bool ok = writeU32(os, 1) && writeU32(os, 1) && writeU32(os, text ? 1 : 0) && writeU32(os, groups);
    std::vector<std::vector<std::string>> parts(groups);
    for (auto const& [g, values] : item.groups) {
        std::string piece;
        if (text) {
            std::istringstream in(values);
            // "A,,B" gives three strings, the middle one empty, and blanks around a comma stay in
            // the strings. An empty text gives none.
            while (std::getline(in, piece, ','))
                parts[g].push_back(piece);
        } else {
            std::istringstream in(values);
            while (in >> piece)
                parts[g].push_back(piece);
        }
    }
    // Numbers need no ids: each group is its count followed by its values as doubles.
    if (!text) {
        for (int g = 0; g < groups && ok; ++g) {
            ok = writeU32(os, (long long)parts[g].size());
            for (std::string const& p : parts[g]) {
                char* end = nullptr;
                double v = std::strtod(p.c_str(), &end);
                // The whole piece must be a number, so "3dB" is refused.
                if (end == p.c_str() || *end) {
                    std::fprintf(stderr, "zekfactorybank: '%s' is not a number\n", p.c_str());
                    return false;
                }
                // 0 dB becomes 1, 20 dB becomes 10 and -6 dB about 0.501.
                if (item.kind == Kind::Db) v = std::pow(10.0, v / 20.0);
                ok = ok && os.write(&v, 8) == 0;
            }
        }
        return ok;
    }
    // Items first, numbered from 1 in visiting order, then each group's ids.
    long long total = 0;
    for (auto const& p : parts)
        total += (long long)p.size();
    ok = ok && writeU32(os, total);
    long long id = 1;
    for (auto const& p : parts)
        for (std::string const& s : p)
            ok = ok && writeU32(os, id++) && writeU32(os, 1) && os.writeString(zek::CString(s.c_str())) == 0;
    // Both passes visit the parts in the same order, so restarting at 1 makes each id match its
    // item. Groups of two and one strings store items 1, 2, 3, then the lists "2: 1 2" and "1: 3".
    id = 1;
    for (auto const& p : parts) {
        ok = ok && writeU32(os, (long long)p.size());
        for (size_t i = 0; i < p.size(); ++i)
            ok = ok && writeU32(os, id++);
    }
    return ok;
}

bool parse(char const* path, std::string& bankName, std::vector<Preset>& presets) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "zekfactorybank: cannot read %s\n", path);
        return false;
    }
    // Applies to the lines after it, for declarations and values alike: a value line finds its
    // item only under the prefix it was declared with.
    std::string prefix;
    Preset defaults;
    // Until the first preset, value lines go to the defaults, which every preset starts from.
    Preset* current = &defaults;
    std::string raw;
    for (int line = 1; std::getline(in, raw); ++line) {
        const std::string text = trim(raw);
        if (text.empty() || text[0] == '#') continue;
        const size_t blank = text.find(' ');
        const std::string word = text.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : trim(text.substr(blank));
        if (word == "bank") {
            bankName = rest;
        } else if (word == "definitions") {
            prefix = rest;
        } else if (word == "item") {
            // Presets are copies of the defaults, so a later declaration would not reach those
            // already made.
            if (current != &defaults) return fail(line, "items are declared before the first preset");
            const size_t sep = rest.find(' ');
            if (sep == std::string::npos) return fail(line, "expected: item <key> <kind>");
            const std::string kind = trim(rest.substr(sep));
            Item& item = defaults.items[prefix + "\n" + rest.substr(0, sep)];
            if (kind == "text")
                item.kind = Kind::Text;
            else if (kind == "value")
                item.kind = Kind::Value;
            else if (kind == "db")
                item.kind = Kind::Db;
            else
                return fail(line, "unknown item kind");
        } else if (word == "preset") {
            presets.push_back(defaults);
            presets.back().name = rest;
            // Taken anew after each push_back, which may move the presets and leave an older
            // pointer dangling.
            current = &presets.back();
        } else {
            const size_t colon = rest.find(':');
            // find, not operator[], so that a misspelt key is an error instead of a new item.
            auto it = current->items.find(prefix + "\n" + word);
            if (it == current->items.end()) return fail(line, "values of an undeclared item");
            if (colon == std::string::npos || colon == 0)
                return fail(line, "expected: <key> <group>: <values>");
            const std::string groupText = trim(rest.substr(0, colon));
            char* end = nullptr;
            const long group = std::strtol(groupText.c_str(), &end, 10);
            if (end == groupText.c_str() || *end) return fail(line, "expected a group number");
            // Also bounds the record, since writeStorage writes every group up to the highest
            // number.
            if (group < 0 || group > 63) return fail(line, "group out of range");
            // Replaces the group as a whole and leaves the item's other groups at their defaults:
            // a default of "0: 1 2" overridden by "0: 3" holds just 3.
            it->second.groups[(int)group] = trim(rest.substr(colon + 1));
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool sharedBanks = argc == 4 && std::string(argv[1]) == "--shared-banks";
    if (argc != 3 && !sharedBanks) {
        std::fprintf(stderr, "usage: zekfactorybank [--shared-banks] <description.txt> <out>\n");
        return 2;
    }
    // Counted from the end, so the paths are found with or without the option.
    char const* inPath = argv[argc - 2];
    char const* outPath = argv[argc - 1];
    std::string bankName;
    std::vector<Preset> presets;
    if (!parse(inPath, bankName, presets)) return 1;

    zek::CAudioPresetBank bank;
    bank.setName(bankName.c_str());
    bank.presets.setItemCount((int)presets.size());
    for (size_t i = 0; i < presets.size(); ++i) {
        zek::CAudioPreset& preset = bank[(int)i];
        preset.name = presets[i].name.c_str();
        for (auto const& [fullKey, item] : presets[i].items) {
            const size_t nl = fullKey.find('\n');
            const std::string key = fullKey.substr(nl + 1);
            zek::CWriteSeqBuffer bytes(256);
            // The written declaration name is prefix and key joined without the newline, while the
            // preset files the item under the key alone.
            if (bytes.writeString(zek::CString((fullKey.substr(0, nl) + key).c_str())) != 0 ||
                !writeStorage(bytes, item)) {
                std::fprintf(stderr, "zekfactorybank: cannot encode %s\n", key.c_str());
                return 1;
            }
            bytes.moveToBuffer(preset.items[zek::CString(key.c_str())].data);
        }
    }

    return zek::tools::writeBankBlock(bank, sharedBanks, outPath, "zekfactorybank") ? 0 : 1;
}
