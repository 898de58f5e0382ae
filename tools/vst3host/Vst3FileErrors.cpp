#include "Vst3FileErrors.h"

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "CWaveFile.h"

namespace zek::vst3host {

namespace {

// The number after `prefix` in the message; false when the message holds none.
bool numberAfter(const std::string& message, const char* prefix, unsigned long long& number) {
    const size_t at = message.find(prefix);
    if (at == std::string::npos) return false;
    const char* digits = message.c_str() + at + std::strlen(prefix);
    char* end = nullptr;
    errno = 0;
    number = std::strtoull(digits, &end, 10);
    return end != digits && errno == 0;
}

bool startsWith(const std::string& message, const char* text) {
    return message.rfind(text, 0) == 0;
}

// The process's file size limit in bytes; 0 when there is none.
unsigned long long fileSizeLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return limit.rlim_cur;
}

const char* const Wave64OfAnotherType = "not a WAV file: a Wave64 file of another type";

std::string withoutFinalStop(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

} // namespace

std::string systemErrorInWords(int number) {
    const std::string text = std::strerror(number);
    if (number == ENOSPC) return "the disk is full (" + text + ")";
    if (number == EPIPE) return "the pipe's reader went away (" + text + ")";
    if (number == EFBIG)
        if (const unsigned long long limit = fileSizeLimit())
            return text + ": the file size limit (ulimit -f) is " + std::to_string(limit) + " bytes";
    return text;
}

std::string fourCharacters(unsigned long long code) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const unsigned byte = static_cast<unsigned>(code >> (8 * i)) & 0xFF;
        if (byte >= 0x20 && byte < 0x7F) {
            text += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

std::string notWaveReason(const std::string& path) {
    struct Kind {
        const char* magic;
        size_t offset;
        const char* name;
    };
    static const Kind kinds[] = {{"OggS", 0, "an Ogg file"},   {"fLaC", 0, "a FLAC file"},
                                 {"ID3", 0, "an MP3 file"},    {"FORM", 0, "an AIFF file"},
                                 {"caff", 0, "a CAF file"},    {".snd", 0, "a Sun audio file"},
                                 {"ftyp", 4, "an MP4 file"},   {"wvpk", 0, "a WavPack file"}};
    unsigned char head[40] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    const std::string bytes(reinterpret_cast<const char*>(head), got);
    // Told by its form, whatever its sizes: placeholders fail the reader before it reads the form.
    const auto guidAt = [&](size_t at) {
        CWaveFile::CGUID g{};
        g.Data1 = head[at] | head[at + 1] << 8 | head[at + 2] << 16 | std::uint32_t{head[at + 3]} << 24;
        g.Data2 = static_cast<std::uint16_t>(head[at + 4] | head[at + 5] << 8);
        g.Data3 = static_cast<std::uint16_t>(head[at + 6] | head[at + 7] << 8);
        std::memcpy(g.Data4, head + at + 8, 8);
        return g;
    };
    if (got == sizeof head && guidAt(0) == CWaveFile::W64CHUNKID_RIFF && !(guidAt(24) == CWaveFile::W64CHUNKID_WAVE))
        return Wave64OfAnotherType;
    if (bytes.starts_with("RIFF") || bytes.starts_with("RF64") || bytes.starts_with("riff")) return {};
    if (got == 0) return "the file is empty";
    if (got < 4) return "not a WAV file: it holds only " + std::to_string(got) + (got == 1 ? " byte" : " bytes");
    const std::string begins =
        "not a WAV file: it begins with \"" + fourCharacters(head[0] | head[1] << 8 | head[2] << 16 | unsigned(head[3]) << 24) + "\"";
    for (const Kind& k : kinds)
        if (bytes.compare(k.offset, std::strlen(k.magic), k.magic) == 0) return begins + ", as " + k.name + " does";
    // MPEG audio frames start with 11 set bits.
    if (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0) return begins + ", as an MP3 file does";
    return begins;
}

std::string readFailureInWords(const std::string& message) {
    unsigned long long n = 0;
    if (numberAfter(message, "(error ", n)) return systemErrorInWords(static_cast<int>(n));
    if (numberAfter(message, "Unrecognized file type '", n))
        return "not a WAV file: it begins with \"" + fourCharacters(n) + "\"";
    if (numberAfter(message, "Invalid WAVE header ('", n))
        return "not a WAV file: a RIFF file of type \"" + fourCharacters(n) + "\"";
    if (startsWith(message, "Invalid WAVE64 header")) return Wave64OfAnotherType;
    if (numberAfter(message, "Unsupported format tag '", n)) {
        struct Coding {
            unsigned long long tag;
            const char* name;
        };
        static const Coding codings[] = {{2, "ADPCM"}, {6, "A-law"}, {7, "mu-law"}, {17, "IMA ADPCM"}, {85, "MP3"}};
        std::string name;
        for (const Coding& c : codings)
            if (c.tag == n) name = std::string(", ") + c.name;
        return "its samples are compressed (format tag " + std::to_string(n) + name +
               "); the host reads integer PCM and float samples";
    }
    if (startsWith(message, "Unsupported extensible WAVE format"))
        return "its format chunk describes samples other than integer PCM or float";
    unsigned long long left = 0, required = 0;
    if (numberAfter(message, "Data composition error (left ", left) && numberAfter(message, ", required ", required))
        return "its chunks do not fit the size its header declares (a chunk needs " + std::to_string(required) +
               " bytes where " + std::to_string(left) + " are left)";
    if (startsWith(message, "Unable to read from file '")) return "the file ends before its header says it does";
    if (startsWith(message, "File lacks recognized PCM sound data"))
        return "it holds no format chunk or no data chunk that the host reads";
    return withoutFinalStop(message);
}

std::string formatFailureInWords(const std::string& message, int blockAlign, int channels) {
    unsigned long long n = 0, bits = 0;
    const std::string frame = "a block align of " + std::to_string(blockAlign) + " bytes for " +
                              std::to_string(channels) + (channels == 1 ? " channel" : " channels");
    if (numberAfter(message, "Unsupported channel count '", n))
        return "its format chunk gives " + std::to_string(n) + " channels; the host reads 1 to 256";
    if (numberAfter(message, "Unsupported physical bit depth '", n))
        return "its format chunk gives " + frame + ", " + std::to_string(n) +
               " bits a sample; integer PCM samples take 8, 16, 24 or 32 bits";
    if (numberAfter(message, "Unsupported real bit depth '", n))
        return "its format chunk gives " + std::to_string(n) + " bits a sample; integer PCM samples have 1 to 32 bits";
    if (numberAfter(message, "Unsupported IEEE floating point bit depth '", n))
        return "its format chunk gives float samples of " + std::to_string(n) +
               " bits; the host reads float samples of 32 or 64 bits";
    if (numberAfter(message, "Real bit depth '", n) && numberAfter(message, "physical bit depth '", bits)) {
        if (message.find("cannot be higher") != std::string::npos)
            return "its format chunk gives " + std::to_string(n) + " bits a sample, more than " + frame + " holds (" +
                   std::to_string(bits) + " bits a sample)";
        return "its format chunk gives float samples of " + std::to_string(n) + " bits in " + frame + ", " +
               std::to_string(bits) + " bits a sample";
    }
    return {};
}

std::string metadataLimitInWords(const std::string& message) {
    unsigned long long n = 0;
    const auto moreThan = [](unsigned long long limit) {
        return ", more than the " + std::to_string(limit) + " the host reads";
    };
    if (numberAfter(message, "number of sample loops detected (c=", n))
        return "it gives " + std::to_string(n) + " sample loops" + moreThan(CWaveFile::MaxSampleLoops);
    if (numberAfter(message, "sampler data detected (l=", n))
        return "it gives " + std::to_string(n) + " bytes of sampler data" + moreThan(CWaveFile::MaxSamplerData);
    if (numberAfter(message, "textual string detected (l=", n))
        return "it holds a text of " + std::to_string(n) + " bytes" + moreThan(CWaveFile::MaxTextLength);
    return {};
}

std::string metadataFailureInWords(const std::string& message) {
    if (std::string limit = metadataLimitInWords(message); !limit.empty()) return limit;
    unsigned long long left = 0, required = 0;
    if (numberAfter(message, "Data composition error (left ", left) && numberAfter(message, ", required ", required))
        return "a part of it needs " + std::to_string(required) + " bytes where its size leaves " +
               std::to_string(left);
    return readFailureInWords(message);
}

std::string writeFailureInWords(const std::string& message, const std::string& writtenPath) {
    unsigned long long n = 0;
    if (numberAfter(message, "(error ", n)) return systemErrorInWords(static_cast<int>(n));
    unsigned long long required = 0, written = 0;
    if (numberAfter(message, "(required ", required) && numberAfter(message, " bytes, written ", written)) {
        // A write to a file comes short when the disk fills up or the file reaches the size limit.
        std::filesystem::path folder = std::filesystem::path(writtenPath).parent_path();
        if (folder.empty()) folder = ".";
        struct statvfs disk {};
        if (statvfs(folder.c_str(), &disk) == 0 && (disk.f_bavail == 0 || disk.f_bfree == 0))
            return systemErrorInWords(ENOSPC);
        if (fileSizeLimit() > 0) return systemErrorInWords(EFBIG);
        return "only " + std::to_string(written) + " of " + std::to_string(required) + " bytes could be written";
    }
    return withoutFinalStop(message);
}

} // namespace zek::vst3host
