#pragma once
// The embedded-data block of a preset bank, as the build-time generators write it.
#include <cstdio>
#include <fstream>
#include <string>

#include "CAudioPreset.h"
#include "CWriteSeqBuffer.h"

namespace zek::tools {

// Writes the bank compressed under its block tag: a single bank ('abnk'), or a shared-banks
// list of it ('alst', its record led by version 1). The block goes to a temporary file
// renamed into place, so a failed build leaves no partial block behind. Failures are
// reported on stderr under the tool's name.
inline bool writeBankBlock(CAudioPresetBank& bank, bool sharedBanks, char const* path, char const* tool) {
    CWriteSeqBuffer record(4096), file(4096);
    COutputStream::ByteBuffer payload, out;
    if ((sharedBanks && record.writeDWord32LE(1) != 0) || bank.exportData(record) != 0) {
        std::fprintf(stderr, "%s: cannot encode the bank\n", tool);
        return false;
    }
    record.moveToBuffer(payload);
    if (file.writeCompressedData(payload, sharedBanks ? SharedBanksBlockTag : BankBlockTag) != 0) {
        std::fprintf(stderr, "%s: cannot compress the bank\n", tool);
        return false;
    }
    file.moveToBuffer(out);

    const std::string tmp = std::string(path) + ".tmp";
    {
        std::ofstream of(tmp, std::ios::binary);
        of.write(reinterpret_cast<char const*>(out.data), out.capacity);
        if (!of) {
            std::fprintf(stderr, "%s: cannot write %s\n", tool, tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path) != 0) {
        std::fprintf(stderr, "%s: cannot rename %s\n", tool, tmp.c_str());
        return false;
    }
    return true;
}

} // namespace zek::tools
