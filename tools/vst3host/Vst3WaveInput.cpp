#include "Vst3WaveInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>

#include "CErrorCode.h"
#include "CFileReader.h"
#include "Vst3FileErrors.h"

namespace zek::vst3host {

namespace {

constexpr unsigned long long Max32 = 0xFFFFFFFF;
// A RIFF data length that a writer puts in the header when it cannot go back to fill in the real
// one, as when it writes to a pipe: the largest value it dares, at 2 GiB or just below.
constexpr long long PlaceholderDataSize = 0x7FFF0000;
// The same in Wave64, whose writers dare more.
constexpr unsigned long long PlaceholderDataSize64 = 1ull << 62;

std::string id(const unsigned char* b) {
    return std::string(reinterpret_cast<const char*>(b), 4);
}

unsigned long long le(const unsigned char* b, int n) {
    unsigned long long value = 0;
    for (int i = n - 1; i >= 0; --i)
        value = value << 8 | b[i];
    return value;
}

// Chunk names are four printable characters. Checked at once, without a branch a byte's value
// could foresee (sample bytes are looked at this way): a byte below 0x20, or above 0x7E, sets its
// top bit.
bool isName(const unsigned char* b) {
    const auto name = static_cast<std::uint32_t>(le(b, 4));
    return ((((name - 0x20202020u) & ~name) | ((name + 0x01010101u) | name)) & 0x80808080u) == 0;
}

CWaveFile::CGUID guidOf(const unsigned char* b) {
    CWaveFile::CGUID guid{};
    guid.Data1 = static_cast<std::uint32_t>(le(b, 4));
    guid.Data2 = static_cast<std::uint16_t>(le(b + 4, 2));
    guid.Data3 = static_cast<std::uint16_t>(le(b + 6, 2));
    std::memcpy(guid.Data4, b + 8, 8);
    return guid;
}

// A Wave64 chunk's name: the four characters of a chunk that RIFF also has, named by them in its
// GUID; "marker" and "summarylist" for the chunks of those GUIDs; empty for others.
std::string wave64Name(const unsigned char* b) {
    const CWaveFile::CGUID guid = guidOf(b);
    const CWaveFile::CGUID& named = CWaveFile::W64CHUNKID_FMT;
    if (guid.Data2 == named.Data2 && guid.Data3 == named.Data3 && std::memcmp(guid.Data4, named.Data4, 8) == 0)
        return id(b);
    if (guid == CWaveFile::W64CHUNKID_MARKER) return "marker";
    if (guid == CWaveFile::W64CHUNKID_LIST2) return "summarylist";
    return {};
}

// Whether the wave reader reads the chunk's contents, as metadata, in a file of that form.
bool holdsMetadata(RiffHeaders::Form form, const std::string& id) {
    static const char* const riff[] = {"cue ", "LIST", "smpl", "bext"};
    static const char* const wave64[] = {"bext", "marker", "summarylist"};
    if (form == RiffHeaders::Form::Wave64) return std::find(std::begin(wave64), std::end(wave64), id) != std::end(wave64);
    return std::find(std::begin(riff), std::end(riff), id) != std::end(riff);
}

// The most bytes a chunk of another name may hold that stands alone behind samples whose length
// its header does not give.
constexpr long long LoneChunk = 1 << 16;

// Whether a chunk that alone ends the file behind samples whose length its header does not give
// is one: sample bytes read as a chunk that ends the file about once in 2^31 places, and a few GiB
// of samples have that many. It is taken for one by a name that writers put there (Wave64's marker
// and summary list among them), as a whole file appended, or where it holds at most LoneChunk
// bytes, so that only the last few places of the samples could.
bool countsAlone(const std::string& name, long long content, bool wholeFile) {
    static const char* const names[] = {"LIST", "bext", "cue ", "smpl", "iXML", "axml", "_PMX", "id3 ", "ID3 ",
                                        "JUNK", "junk", "PAD ", "FLLR", "fact", "inst", "acid", "marker",
                                        "summarylist"};
    return wholeFile || content <= LoneChunk || std::find(std::begin(names), std::end(names), name) != std::end(names);
}

std::string counted(long long n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string cutShort(const std::string& path, long long headerFrames, long long present) {
    return "cannot read " + path + ": the file is cut short: its header gives " + std::to_string(headerFrames) +
           " frames, the file holds " + std::to_string(present);
}

// The frames of the data chunk that a file of that size holds.
long long framesPresent(const CWaveFile& reader, long long size) {
    return std::max(0ll, size - reader.dataOffset) / reader.blockAlign;
}

// Why a file that did not load, with that message, is no wave file the host can read, in words.
// `readSize`: the size of what the reader read, in its offsets (a mended file's head may differ
// in size from the file's); `failedAt`: the file offset where its walk failed; `layout`: the
// file's chunks, where it has them.
std::string loadFailure(const CWaveFile& reader, const std::string& path, const std::string& message,
                        long long readSize, long long failedAt, const RiffHeaders::Layout* layout) {
    if (message.find("(error ") == std::string::npos)
        if (const std::string reason = notWaveReason(path); !reason.empty()) return "cannot read " + path + ": " + reason;
    if (const std::string format = formatFailureInWords(message, reader.blockAlign, reader.channelCount);
        !format.empty())
        return "cannot read " + path + ": " + format;
    // Past the chunks the file holds whole: at a chunk it holds in part, or after bytes that read
    // as no chunk.
    const bool past = layout && layout->stoppedAt >= 0 && failedAt >= layout->stoppedAt;
    // The walk met the end of a file that its header says is longer, or read a chunk that it ends.
    const long long size = regularFileSize(path);
    if ((message.rfind("Unable to read from file '", 0) == 0 || (past && layout->cut)) && size >= 0) {
        if (reader.hasFormat && reader.hasData && reader.blockAlign > 0 &&
            reader.dataOffset + reader.dataSize > readSize)
            return cutShort(path, reader.dataSize / reader.blockAlign, framesPresent(reader, readSize));
        return "cannot read " + path + ": the file is cut short: it ends at byte " + std::to_string(size) +
               ", inside the chunks its header declares";
    }
    // A chunk of metadata that cannot be left out: the host finds no chunks there.
    if (const std::string limit = metadataLimitInWords(message); !limit.empty())
        return "cannot read " + path + ": a chunk of metadata" +
               (past ? " past byte " + std::to_string(layout->stoppedAt) + ", where the bytes read as no chunk," : "") +
               " is damaged: " + limit;
    return "cannot read " + path + ": " + readFailureInWords(message);
}

// The size of the whole as a message names it.
std::string sizeOfTheWhole(const RiffHeaders& headers) {
    return headers.form() == RiffHeaders::Form::Wave64 ? "its Wave64 size"
           : headers.layout().declaredInDs64           ? "its ds64 chunk's RIFF size"
                                                       : "its RIFF size";
}

// Why a file whose data chunk lies in a chunk whose size is damaged is refused, in words.
std::string swallowedInWords(const RiffHeaders& headers) {
    const RiffHeaders::Layout& l = headers.layout();
    const RiffHeaders::Chunk& c = l.chunks[static_cast<size_t>(l.swallowing)];
    const long long end = headers.declaredEnd();
    const std::string chunk =
        c.id.empty() ? "its chunk at byte " + std::to_string(c.header) : "its " + headers.named(c);
    const std::string given =
        "the end " + sizeOfTheWhole(headers) + " gives (byte " + std::to_string(end) + ")";
    const std::string where =
        l.swallowEnd < end
            ? " ends at byte " + std::to_string(l.swallowEnd) + ", before " + given + ", and holds"
            : std::string(" runs ") + (c.payload + c.size > end ? "past " : "to ") + given + " and so holds";
    const bool emptyBefore = l.givesNoBytes() && l.chunks[static_cast<size_t>(l.data)].header < end;
    return chunk + where + " the file's data chunk (at byte " + std::to_string(l.swallowed) +
           "): the chunk's size is damaged" +
           (emptyBefore ? "; the empty data chunk at byte " +
                              std::to_string(l.chunks[static_cast<size_t>(l.data)].header) +
                              " holds none of its frames"
            : l.data >= 0 ? "; the data chunk past that end is not the file's"
                          : "");
}

} // namespace

std::string messageOf(long code) {
    ::zek::CString text;
    if (!isError(code, text, false)) return {};
    const ::zek::CString::ByteBuffer utf8 = text.convertToUTF8();
    std::string s(reinterpret_cast<const char*>(utf8.data));
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

::zek::CString pathString(const std::string& path) {
    ::zek::CString s;
    s.assignUTF8(reinterpret_cast<const unsigned char*>(path.c_str()));
    return s;
}

long long regularFileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : -1;
}

std::string leBytes(unsigned long long value, int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

std::string ds64Chunk(unsigned long long riffSize, unsigned long long dataSize, unsigned long long frames) {
    return "ds64" + leBytes(28, 4) + leBytes(riffSize, 8) + leBytes(dataSize, 8) + leBytes(frames, 8) + leBytes(0, 4);
}

RiffHeaders::RiffHeaders(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    if (fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = info.st_size;
    unsigned char head[40];
    if (bytes(0, head, 12) && (id(head) == "RIFF" || id(head) == "RF64") && id(head + 8) == "WAVE") {
        form_ = id(head) == "RF64" ? Form::RF64 : Form::Riff;
        layout_.declared = le(head + 4, 4);
        walkRiff();
    } else if (bytes(0, head, 40) && guidOf(head) == CWaveFile::W64CHUNKID_RIFF &&
               guidOf(head + 24) == CWaveFile::W64CHUNKID_WAVE) {
        form_ = Form::Wave64;
        layout_.declared = le(head + 16, 8);
        walkWave64();
    }
}

RiffHeaders::~RiffHeaders() {
    if (fd_ >= 0) close(fd_);
}

bool RiffHeaders::bytes(long long at, unsigned char* out, size_t n) const {
    constexpr size_t Window = 1 << 16;
    const auto end = at + static_cast<long long>(n);
    if (fd_ < 0 || at < 0 || end > size_) return false;
    if (n > Window / 2) return pread(fd_, out, n, at) == static_cast<ssize_t>(n);
    if (at < windowAt_ || end > windowAt_ + static_cast<long long>(window_.size())) {
        window_.resize(static_cast<size_t>(std::min<long long>(Window, size_ - at)));
        const ssize_t got = pread(fd_, window_.data(), window_.size(), at);
        window_.resize(got > 0 ? static_cast<size_t>(got) : 0);
        windowAt_ = at;
        if (end > windowAt_ + static_cast<long long>(window_.size())) return false;
    }
    std::memcpy(out, window_.data() + (at - windowAt_), n);
    return true;
}

void RiffHeaders::walkRiff() {
    Layout& l = layout_;
    unsigned char head[8], sizes[16];
    bool ds64Read = false;
    unsigned long long ds64Data = 0;
    long long at = 12;
    while (bytes(at, head, 8) && isName(head)) {
        Chunk c{id(head), at, at + 8, static_cast<long long>(le(head + 4, 4))};
        if (form_ == Form::RF64 && c.id == "ds64" && !ds64Read && c.size >= 16 && bytes(c.payload, sizes, 16)) {
            ds64Read = true;
            ds64Data = le(sizes + 8, 8);
            l.declaredInDs64 = l.declared == Max32;
            if (l.declaredInDs64) l.declared = le(sizes, 8);
        }
        if (c.id == "data" && l.data < 0) {
            l.data = static_cast<int>(l.chunks.size());
            // An RF64 data chunk of size 0xFFFFFFFF has the size its ds64 chunk gives.
            const bool sizeInDs64 = form_ == Form::RF64 && static_cast<unsigned long long>(c.size) == Max32;
            const long long given =
                sizeInDs64 ? static_cast<long long>(std::min<unsigned long long>(ds64Data, size_)) : c.size;
            const bool placeholder =
                (form_ == Form::Riff && (static_cast<unsigned long long>(c.size) == Max32 ||
                                         (c.size >= PlaceholderDataSize && c.payload + c.size > size_))) ||
                (given == 0 && !wholeAfter(c.payload) && (sizeInDs64 || samplesFollow(c.payload)));
            if (placeholder) {
                l.placeholder = given;
                bool otherFile = false;
                c.size = samplesEnd(c.payload, formatBlockAlign(), at, otherFile) - c.payload;
                l.chunks.push_back(c);
                if (otherFile || at == size_) break;
                continue;
            }
            c.size = given;
        }
        const long long end = c.payload + c.size;
        if (end > size_) {
            l.cut = true;
            break;
        }
        l.chunks.push_back(c);
        at = end;
        // A data chunk that ends the file needs no pad byte: nothing follows it to be out of place.
        l.lastPadMissing = c.size % 2 != 0 && end == size_;
        if (c.size % 2 != 0 && !(c.id == "data" && end == size_)) {
            if (padFollows(end, size_))
                at = end + 1;
            else if (l.missingPad < 0)
                l.missingPad = static_cast<int>(l.chunks.size()) - 1;
        }
        noteDeclaredEnd(end, at,
                        8 + static_cast<long long>(std::min<unsigned long long>(l.declared, LLONG_MAX - 8)));
    }
    l.complete = at + 8 > size_;
    if (!l.complete) l.stoppedAt = at;
    const long long last = l.chunks.empty() ? 12 : std::min(at, size_);
    l.taken = last - 8;
    noteOtherFilePast(declaredEnd());
    noteSwallowedData(declaredEnd(), ds64Read ? &ds64Data : nullptr);
}

long long RiffHeaders::declaredEnd() const {
    return form_ == Form::Wave64
               ? static_cast<long long>(std::min<unsigned long long>(layout_.declared, LLONG_MAX))
               : 8 + static_cast<long long>(std::min<unsigned long long>(layout_.declared, LLONG_MAX - 8));
}

void RiffHeaders::noteDeclaredEnd(long long end, long long next, long long declaredEnd) {
    Layout& l = layout_;
    if (l.endsEarly || l.placeholder >= 0 || l.data < 0 || declaredEnd >= size_ ||
        (end != declaredEnd && next != declaredEnd))
        return;
    l.endsEarly =
        std::any_of(l.chunks.begin(), l.chunks.end(), [](const Chunk& c) { return c.id == "fmt "; });
}

void RiffHeaders::noteOtherFilePast(long long declaredEnd) {
    Layout& l = layout_;
    if (l.endsEarly || l.placeholder >= 0 || l.data < 0 || declaredEnd >= size_) return;
    const auto second = [&](const char* id) {
        bool before = false;
        for (const Chunk& c : l.chunks) {
            if (c.id != id) continue;
            if (c.header >= declaredEnd) return before;
            before = true;
        }
        return false;
    };
    l.endsEarly = second("fmt ") || second("data");
}

void RiffHeaders::walkWave64() {
    Layout& l = layout_;
    unsigned char head[24];
    long long at = 40;
    while (bytes(at, head, 24)) {
        const unsigned long long field = le(head + 16, 8);
        Chunk c{wave64Name(head), at, at + 24, 0};
        if (c.id == "data" && l.data < 0) {
            l.data = static_cast<int>(l.chunks.size());
            if (field >= PlaceholderDataSize64 || (field <= 24 && !wholeAfter(c.payload) && samplesFollow(c.payload))) {
                l.placeholder = field <= 24 ? 0 : static_cast<long long>(std::min<unsigned long long>(field - 24, LLONG_MAX));
                bool otherFile = false;
                c.size = samplesEnd(c.payload, formatBlockAlign(), at, otherFile) - c.payload;
                l.chunks.push_back(c);
                if (otherFile || at == size_) break;
                continue;
            }
        }
        if (field < 24) break;
        c.size = static_cast<long long>(std::min<unsigned long long>(field - 24, size_));
        const long long end = c.payload + c.size;
        if (end > size_) {
            l.cut = true;
            break;
        }
        l.chunks.push_back(c);
        // Chunks stand at multiples of 8; the last may end the file without its alignment bytes.
        at = end + (8 - c.size % 8) % 8;
        noteDeclaredEnd(end, at, static_cast<long long>(std::min<unsigned long long>(l.declared, LLONG_MAX)));
    }
    l.complete = at + 24 > size_;
    if (!l.complete) l.stoppedAt = at;
    l.taken = l.chunks.empty() ? 40 : std::min(at, size_);
    noteOtherFilePast(declaredEnd());
    noteSwallowedData(declaredEnd(), nullptr);
}

void RiffHeaders::noteSwallowedData(long long declaredEnd, const unsigned long long* ds64Data) {
    Layout& l = layout_;
    const bool wave64 = form_ == Form::Wave64;
    // A data chunk at the top before that end is the file's own (one cut short by the file's end
    // stands where the chunks stop), unless its header gives no bytes: a chunk's damaged size may
    // end where an empty one stands, over the file's own, and bytes behind it are no samples then.
    if (l.data >= 0 && !l.givesNoBytes()) {
        const auto data = static_cast<size_t>(l.data);
        if ((data < l.chunks.size() ? l.chunks[data].header : l.stoppedAt) < declaredEnd) return;
    }
    const long long headSize = wave64 ? 24 : 8;
    for (size_t i = 0; i < l.chunks.size(); ++i) {
        const Chunk& c = l.chunks[i];
        if (c.header >= declaredEnd) return;
        // A placeholder's samples hold no chunk.
        if (static_cast<int>(i) == l.data && l.placeholder >= 0) continue;
        // Where the chunk ends, by its size: where the walk goes on, or that end.
        const long long end = i + 1 < l.chunks.size()
                                  ? l.chunks[i + 1].header
                                  : c.payload + c.size + (wave64 ? (8 - c.size % 8) % 8 : c.size % 2);
        const long long limit = std::min(end, declaredEnd);
        // The chunk holds the file's data chunk where a data chunk's header stands in it whose
        // chunk, with whole chunks behind it, ends where the chunk does: looked for in one pass
        // over its bytes. The chunks before that end are each looked through once.
        const long long last = std::min(limit, size_) - headSize; // where the last header fits
        unsigned char block[1 << 16];
        for (long long from = c.payload; from <= last;) {
            const auto n = static_cast<size_t>(std::min<long long>(sizeof block, last + 4 - from));
            if (!bytes(from, block, n)) break;
            const std::string_view seen(reinterpret_cast<const char*>(block), n);
            for (size_t hit = seen.find("data"); hit != std::string_view::npos; hit = seen.find("data", hit + 1))
                if (const long long at = from + static_cast<long long>(hit);
                    dataChunkTo(at, limit, ds64Data)) {
                    l.swallowing = static_cast<int>(i);
                    l.swallowed = at;
                    l.swallowEnd = end;
                    return;
                }
            from += static_cast<long long>(n) - 3;
        }
    }
}

bool RiffHeaders::dataChunkTo(long long at, long long declaredEnd, const unsigned long long* ds64Data) const {
    unsigned char head[24];
    if (form_ == Form::Wave64) {
        if (!bytes(at, head, 24) || !(guidOf(head) == CWaveFile::W64CHUNKID_DATA)) return false;
        const unsigned long long field = le(head + 16, 8);
        if (field < 24 || field > static_cast<unsigned long long>(declaredEnd - at)) return false;
        const long long end = at + static_cast<long long>(field);
        return chainsTo(end + (8 - (end - at - 24) % 8) % 8, declaredEnd);
    }
    if (!bytes(at, head, 8)) return false;
    unsigned long long size = le(head + 4, 4);
    // An RF64 data chunk of size 0xFFFFFFFF has the size its ds64 chunk gives.
    if (form_ == Form::RF64 && size == Max32 && ds64Data) size = *ds64Data;
    if (size > static_cast<unsigned long long>(declaredEnd - at - 8)) return false;
    const long long end = at + 8 + static_cast<long long>(size);
    return chainsTo(end, declaredEnd) || (size % 2 != 0 && chainsTo(end + 1, declaredEnd));
}

bool RiffHeaders::chainsTo(long long at, long long end, long long* stop, int most) const {
    const bool wave64 = form_ == Form::Wave64;
    const long long headSize = wave64 ? 24 : 8;
    unsigned char head[24];
    const auto stopped = [&](bool chained) {
        if (stop) *stop = at;
        return chained;
    };
    for (int followed = 0; followed < most && at + headSize <= end; ++followed) {
        if (!bytes(at, head, static_cast<size_t>(headSize))) return stopped(false);
        const std::string name = wave64 ? wave64Name(head) : id(head);
        if (!wave64 && !isName(head)) return stopped(false);
        const unsigned long long field = wave64 ? le(head + 16, 8) : le(head + 4, 4) + 8;
        // A data chunk past the end is a placeholder or cut short, which the caller finds itself.
        if (name == "data" && field > static_cast<unsigned long long>(end - at)) return stopped(true);
        if (field < static_cast<unsigned long long>(headSize) || field > static_cast<unsigned long long>(end - at))
            return stopped(false);
        const long long payload = static_cast<long long>(field) - headSize;
        at += static_cast<long long>(field);
        if (wave64)
            at += (8 - payload % 8) % 8;
        // The pad byte, unless only the chunk after stands where it would be.
        else if (payload % 2 != 0 && !(headerAt(at, end) && !headerAt(at + 1, end)))
            ++at;
    }
    return stopped(true);
}

bool RiffHeaders::wholeAfter(long long at) const {
    const unsigned long long end = layout_.declared + (form_ == Form::Wave64 ? 0 : 8);
    if (layout_.declared > static_cast<unsigned long long>(size_) || end <= static_cast<unsigned long long>(at))
        return false;
    // Followed to that end, once a file.
    long long stop = at;
    chainsTo(at, static_cast<long long>(end), &stop, INT_MAX);
    // Past the end only by the last chunk's pad or alignment bytes, which a size may leave out.
    return stop >= static_cast<long long>(end);
}

int RiffHeaders::formatBlockAlign() const {
    unsigned char align[2];
    for (const Chunk& c : layout_.chunks)
        if (c.id == "fmt " && c.size >= 14 && bytes(c.payload + 12, align, 2))
            return static_cast<int>(le(align, 2));
    return 0;
}

long long RiffHeaders::samplesEnd(long long from, int blockAlign, long long& next, bool& otherFile) const {
    next = size_;
    otherFile = false;
    const bool wave64 = form_ == Form::Wave64;
    const long long headSize = wave64 ? 24 : 8;
    // A chunk stands an even number of bytes behind the samples' start in RIFF, a multiple of 8 in
    // Wave64.
    const long long step = wave64 ? 8 : 2;
    // A whole RIFF or Wave64 file appended reads as one chunk.
    const auto wholeFile = [&](const unsigned char* h) {
        return wave64 ? guidOf(h) == CWaveFile::W64CHUNKID_RIFF : id(h) == "RIFF";
    };
    // The chunk at `p`: where it ends by its size and where the next one stands; false where the
    // bytes read as no chunk that ends by the file's end, or have no name: four printable
    // characters in RIFF, a GUID that names a chunk in Wave64 (its size is looked at first, as the
    // cheaper).
    const auto chunkAt = [&](const unsigned char* h, long long p, long long& end, long long& after) {
        if (wave64) {
            const unsigned long long field = le(h + 16, 8);
            if (field < 24 || field > static_cast<unsigned long long>(size_ - p)) return false;
            if (wave64Name(h).empty() && !wholeFile(h)) return false;
            end = p + static_cast<long long>(field);
            after = end + (8 - static_cast<long long>(field % 8)) % 8;
            return true;
        }
        if (!isName(h)) return false;
        const unsigned long long size = le(h + 4, 4);
        if (size > static_cast<unsigned long long>(size_ - p - 8)) return false;
        end = p + 8 + static_cast<long long>(size);
        after = end + static_cast<long long>(size % 2);
        return true;
    };
    // The places from which whole chunks run to the file's end, found from the end back: the
    // chunk there ends the file (the last may lack its pad or alignment bytes), or the next
    // stands at such a place. Descending. More than a million are no chunks a writer put behind
    // samples: the samples then run to the file's end.
    constexpr size_t MostChunks = 1 << 20;
    std::vector<long long> chained;
    const auto isChained = [&](long long p) {
        return std::binary_search(chained.begin(), chained.end(), p, std::greater<long long>());
    };
    constexpr long long Block = 1 << 16;
    std::vector<unsigned char> block(static_cast<size_t>(Block));
    long long blockAt = size_;
    const long long top = size_ - headSize;
    for (long long p = top < from ? from - step : top - (top - from) % step; p >= from; p -= step) {
        if (p < blockAt) {
            blockAt = std::max(from, p + headSize - Block);
            if (!bytes(blockAt, block.data(), static_cast<size_t>(p + headSize - blockAt))) return size_;
        }
        const unsigned char* h = block.data() + (p - blockAt);
        // Sample bytes rarely read as a header: the cheapest part of one is looked at first.
        if (wave64 ? h[23] != 0 : !isName(h)) continue;
        long long end = 0, after = 0;
        if (chunkAt(h, p, end, after) && (end == size_ || after == size_ || isChained(after))) {
            if (chained.size() == MostChunks) return size_;
            chained.push_back(p);
        }
    }
    const bool formatBefore = std::any_of(layout_.chunks.begin(), layout_.chunks.end(),
                                          [](const Chunk& c) { return c.id == "fmt "; });
    // The bytes of samples among the `room` bytes from `from`: whole frames, followed by zero pad
    // (RIFF, after an odd count) or alignment bytes (Wave64, to a multiple of 8), the most that
    // leave whole frames; -1 where none do.
    const auto samplesIn = [&](long long room) {
        for (long long pad = std::min(room, wave64 ? 7ll : 1ll); pad >= 0; --pad) {
            const long long n = room - pad;
            if ((blockAlign > 0 && n % blockAlign != 0) || (pad > 0 && (wave64 ? room % 8 != 0 : n % 2 == 0)))
                continue;
            unsigned char zeros[8] = {};
            unsigned char padBytes[8];
            if (pad == 0 || (bytes(from + n, padBytes, static_cast<size_t>(pad)) &&
                             std::memcmp(padBytes, zeros, static_cast<size_t>(pad)) == 0))
                return n;
        }
        return -1ll;
    };
    unsigned char head[24];
    for (auto it = chained.rbegin(); it != chained.rend(); ++it) {
        const long long at = *it;
        long long end = 0, after = 0;
        if (!bytes(at, head, static_cast<size_t>(headSize)) || !chunkAt(head, at, end, after)) continue;
        if ((end == size_ || after == size_) &&
            !countsAlone(wave64 ? wave64Name(head) : id(head), end - at - headSize, wholeFile(head)))
            continue;
        const long long samples = samplesIn(at - from);
        if (samples < 0) continue;
        // Chunks of another file: a data chunk, a format chunk where one stood before the samples,
        // a whole file.
        for (long long p = at;
             p < size_ && bytes(p, head, static_cast<size_t>(headSize)) && chunkAt(head, p, end, after);
             p = after) {
            const std::string name = wave64 ? wave64Name(head) : id(head);
            otherFile = otherFile || name == "data" || (name == "fmt " && formatBefore) || wholeFile(head);
        }
        next = at;
        return from + samples;
    }
    // Zeros that end the file as the samples' pad or alignment bytes are none of them.
    const long long samples = samplesIn(size_ - from);
    return samples < 0 ? size_ : from + samples;
}

bool RiffHeaders::samplesFollow(long long at) const {
    long long stop = at;
    if (chainsTo(at, size_, &stop)) return false;
    // Bytes right behind the data chunk that are no chunk are samples, silent ones too; zero bytes
    // after whole chunks pad the file.
    if (stop == at) return true;
    unsigned char block[1 << 16];
    for (; stop < size_; stop += static_cast<long long>(sizeof block)) {
        const auto n = static_cast<size_t>(std::min<long long>(size_ - stop, sizeof block));
        if (!bytes(stop, block, n)) return true;
        if (std::any_of(block, block + n, [](unsigned char b) { return b != 0; })) return true;
    }
    return false;
}

bool RiffHeaders::headerAt(long long at, long long end) const {
    unsigned char head[8];
    if (at + 8 > end || !bytes(at, head, 8) || !isName(head)) return false;
    return id(head) == "data" || static_cast<unsigned long long>(end - at - 8) >= le(head + 4, 4);
}

bool RiffHeaders::padFollows(long long end, long long limit) const {
    if (end >= limit) return false;
    const bool padded = headerAt(end + 1, limit), unpadded = headerAt(end, limit);
    if (padded != unpadded) return padded;
    // Both read as a header, or neither: the chunks after them tell.
    return chainsTo(end + 1, limit) || !chainsTo(end, limit);
}

std::string RiffHeaders::listType(const Chunk& chunk) const {
    unsigned char type[4];
    if (form_ == Form::Wave64 || chunk.id != "LIST" || chunk.size < 4 || !bytes(chunk.payload, type, 4)) return {};
    return id(type);
}

std::string RiffHeaders::named(const Chunk& chunk, bool plural) const {
    const std::string s = plural ? "s" : "";
    if (chunk.id == "marker") return "marker chunk" + s;
    if (chunk.id == "summarylist") return "summary list" + s;
    const std::string type = listType(chunk);
    return "chunk" + s + " \"" + chunk.id + "\"" + (type.empty() ? "" : " of type \"" + type + "\"");
}

std::string RiffHeaders::missingInnerPad(const Chunk& chunk) const {
    if (listType(chunk).empty()) return {};
    const long long end = chunk.payload + chunk.size;
    unsigned char head[8];
    for (long long at = chunk.payload + 4; at + 8 <= end && bytes(at, head, 8) && isName(head);) {
        const auto size = static_cast<long long>(le(head + 4, 4));
        const long long next = at + 8 + size;
        if (next > end) break;
        if (size % 2 != 0 && !padFollows(next, end))
            return "its part \"" + id(head) + "\" has an odd size (" + std::to_string(size) +
                   " bytes) and lacks the pad byte that must follow it";
        at = next + size % 2;
    }
    return {};
}

RiffHeaders::Mend RiffHeaders::mend(bool sizes, const std::vector<int>& hidden) const {
    Mend m;
    const Layout& l = layout_;
    if (sizes && l.data >= 0) {
        const Chunk& data = l.chunks[static_cast<size_t>(l.data)];
        if (form_ == Form::Wave64) {
            m.patches.push_back({16, leBytes(static_cast<unsigned long long>(l.taken), 8)});
            m.patches.push_back({data.header + 16, leBytes(static_cast<unsigned long long>(data.size) + 24, 8)});
        } else {
            // Shown as RF64, whose sizes take any length: a ds64 chunk after the form type gives
            // them, and the file's own ds64 chunks are skipped.
            m.head = "RF64" + leBytes(Max32, 4) + "WAVE" +
                     ds64Chunk(static_cast<unsigned long long>(l.taken) + 36, static_cast<unsigned long long>(data.size), 0);
            m.replaced = 12;
            m.patches.push_back({data.header + 4, leBytes(Max32, 4)});
            for (const Chunk& c : l.chunks)
                if (c.id == "ds64") m.patches.push_back({c.header, "JUNK"});
        }
    }
    for (int i : hidden)
        m.patches.push_back({l.chunks[static_cast<size_t>(i)].header, "JUNK"});
    return m;
}

std::vector<RiffHeaders::Chunk> RiffHeaders::otherChunks(bool cues, bool sizesMended,
                                                         const std::vector<int>& hidden) const {
    static const char* const read[] = {"fmt ", "data", "ds64", "fact", "smpl",
                                       "bext", "JUNK", "junk", "PAD ", "FLLR"};
    std::vector<Chunk> other;
    if (form_ != Form::Riff && form_ != Form::RF64) return other;
    const long long end =
        sizesMended
            ? size_
            : 8 + static_cast<long long>(std::min<unsigned long long>(layout_.declared, LLONG_MAX - 8));
    for (size_t i = 0; i < layout_.chunks.size(); ++i) {
        const Chunk& c = layout_.chunks[i];
        const std::string type = listType(c);
        const bool known = std::find(std::begin(read), std::end(read), c.id) != std::end(read) || type == "INFO" ||
                           (!cues && (c.id == "cue " || type == "adtl")) ||
                           std::binary_search(hidden.begin(), hidden.end(), static_cast<int>(i));
        if (!known && c.payload + c.size <= std::min(end, size_)) other.push_back(c);
    }
    return other;
}

// The file with its beginning replaced and bytes patched (RiffHeaders::Mend): the bytes of the
// head, then the file's from `replaced` on. The wave reader reads a chunk header 4 bytes at a
// time: small reads come from a window of the file read ahead, patched once.
class WaveInput::MendedStream : public CPosInputStream {
public:
    MendedStream(RiffHeaders::Mend mend, long long fileSize)
        : mend_(std::move(mend)), shift_(mend_.replaced - static_cast<long long>(mend_.head.size())),
          fileSize_(fileSize) {
        std::sort(mend_.patches.begin(), mend_.patches.end());
        for (const auto& patch : mend_.patches)
            longestPatch_ = std::max(longestPatch_, static_cast<long long>(patch.second.size()));
    }
    long open(const ::zek::CString& path) { return file_.open(path, false); }
    // The file offset of a stream offset past the head; -1 within it.
    long long toFile(long long pos) const {
        return pos < static_cast<long long>(mend_.head.size()) ? -1 : pos + shift_;
    }

    long read(void* dst, int count) override {
        auto* out = static_cast<unsigned char*>(dst);
        const auto headBytes = static_cast<long long>(mend_.head.size());
        const int fromHead = static_cast<int>(std::clamp<long long>(headBytes - pos_, 0, count));
        if (fromHead > 0) std::memcpy(out, mend_.head.data() + pos_, static_cast<size_t>(fromHead));
        if (fromHead < count)
            if (long err = readFile(out + fromHead, pos_ + fromHead + shift_, count - fromHead)) return err;
        pos_ += count;
        return 0;
    }
    long getPosition(long long& pos) override {
        pos = pos_;
        return 0;
    }
    long setPosition(long long pos) override {
        pos_ = pos;
        return 0;
    }
    long getSize(long long& size) override {
        size = fileSize_ - shift_;
        return 0;
    }

private:
    static constexpr int Window = 1 << 16;

    // The file's `count` bytes from `from`, patched.
    long readFile(unsigned char* out, long long from, int count) {
        if (count <= Window / 2) {
            if (from < windowAt_ || from + count > windowAt_ + static_cast<long long>(window_.size())) fill(from);
            if (from >= windowAt_ && from + count <= windowAt_ + static_cast<long long>(window_.size())) {
                std::memcpy(out, window_.data() + (from - windowAt_), static_cast<size_t>(count));
                return 0;
            }
        }
        // Large reads, and reads past the end, whose error the file gives.
        if (long err = file_.setPosition(from)) return err;
        if (long err = file_.read(out, count)) return err;
        patch(out, from, count);
        return 0;
    }
    // The window from `from`: as much of the file as it holds, up to its end.
    void fill(long long from) {
        window_.resize(Window);
        int got = 0;
        long err = file_.setPosition(from);
        while (!err && got < Window) {
            int n = Window - got;
            err = file_.readStreamed(window_.data() + got, n);
            if (n == 0) break;
            got += n;
        }
        freeErrorCode(err);
        window_.resize(static_cast<size_t>(got));
        windowAt_ = from;
        patch(window_.data(), from, got);
    }
    // Puts the patches' bytes over the file's `count` bytes from `from`, held at `out`.
    void patch(unsigned char* out, long long from, int count) const {
        const long long to = from + count;
        auto it = std::lower_bound(mend_.patches.begin(), mend_.patches.end(), from - longestPatch_,
                                   [](const auto& patch, long long at) { return patch.first < at; });
        for (; it != mend_.patches.end() && it->first < to; ++it) {
            const auto& [at, bytes] = *it;
            const long long first = std::max(at, from), last = std::min(at + static_cast<long long>(bytes.size()), to);
            if (first < last)
                std::memcpy(out + (first - from), bytes.data() + (first - at), static_cast<size_t>(last - first));
        }
    }

    RiffHeaders::Mend mend_;
    long long shift_; // file offset less stream offset, past the head
    long long fileSize_;
    long long longestPatch_ = 0;
    long long pos_ = 0;
    CFileReader file_;
    std::vector<unsigned char> window_;
    long long windowAt_ = 0;
};

WaveInput::WaveInput() = default;
WaveInput::~WaveInput() = default;

bool WaveInput::open(const std::string& path, std::string& error) {
    const long long size = regularFileSize(path);
    if (size >= 0) headers_ = std::make_unique<RiffHeaders>(path);
    const RiffHeaders::Layout* layout = headers_ ? &headers_->layout() : nullptr;
    if (layout && layout->missingPad >= 0) {
        const RiffHeaders::Chunk& c = layout->chunks[static_cast<size_t>(layout->missingPad)];
        error = "cannot read " + path + ": its chunk \"" + c.id + "\" has an odd size (" + std::to_string(c.size) +
                " bytes) and lacks the pad byte that must follow it" +
                (c.payload + c.size < size ? ", so the chunks after it are out of place" : "");
        return false;
    }
    if (layout && layout->swallowing >= 0) {
        error = "cannot read " + path + ": " + swallowedInWords(*headers_);
        return false;
    }
    reader_ = std::make_unique<CWaveFile>();
    long code = 0;
    if (size >= 0) {
        // A regular file is read through the read-ahead window: the walk reads a chunk header 4
        // bytes at a time.
        stream_ = std::make_unique<MendedStream>(RiffHeaders::Mend{}, size);
        code = stream_->open(pathString(path));
        if (!code) code = reader_->loadFile(stream_.get());
    } else {
        code = reader_->loadFile(pathString(path));
    }
    const bool loaded = code == 0;
    std::string message = messageOf(code);
    long long readSize = size, failedAt = loaded ? -1 : reader_->readPos;
    // Where the reader refused the file, so that a size its walk gets by with is left alone; and
    // never where the size ends the file early: a damaged chunk before that end moves it not.
    const bool sizes =
        layout && layout->data >= 0 &&
        (layout->placeholder >= 0 || (!loaded && layout->complete && !layout->fits() && !layout->endsEarly));
    if (layout) sizesMended_ = loadMended(path, size, sizes, failedAt, message, readSize) && sizes;
    if (!loaded && !mended_) {
        error = loadFailure(*reader_, path, message, readSize, failedAt, layout);
        return false;
    }

    CWaveFile& r = *reader_;
    if (mended_ && sizes && layout->placeholder >= 0) {
        placeholderFrames_ = layout->placeholder / r.blockAlign;
    } else if (mended_ && sizes) {
        notices_.insert(notices_.begin(), sizeOfTheWhole(*headers_) + " (" + std::to_string(layout->declared) +
                                              " bytes) is wrong: its chunks take " + std::to_string(layout->taken) +
                                              " bytes; the chunks there were read");
    } else if (size >= 0) {
        // Checked before anything is processed: the frames the header gives against those the
        // file holds (a file shown with chunks left out has them where the file has).
        const long long present = framesPresent(r, size);
        if (present < r.sampleCount) {
            error = cutShort(path, r.sampleCount, present);
            return false;
        }
    }
    if (const long long partial = r.dataSize - r.sampleCount * r.blockAlign; partial > 0)
        notices_.push_back("its data chunk ends in " + counted(partial, "byte") + " of an incomplete frame (a frame takes " +
                           std::to_string(r.blockAlign) + " bytes); " + (partial == 1 ? "it was" : "they were") +
                           " left out");
    return true;
}

bool WaveInput::loadMended(const std::string& path, long long size, bool sizes, long long& failedAt,
                           std::string& message, long long& readSize) {
    if (!sizes && (failedAt < 0 || metadataChunkAt(failedAt) < 0)) return false;
    // Mended in one load: its sizes, and every chunk of metadata whose contents the reader refuses
    // left out; the walk reads the chunks up to the size of the whole.
    const RiffHeaders::Layout& layout = headers_->layout();
    const bool wave64 = headers_->form() == RiffHeaders::Form::Wave64;
    const long long declaredEnd =
        static_cast<long long>(std::min<unsigned long long>(layout.declared + (wave64 ? 0 : 8), LLONG_MAX));
    std::vector<Damage> damaged = findDamage(path, size, sizes ? size : std::min(declaredEnd, size));
    // A chunk whose reading fails only in the walk is left out too, and the file loaded again.
    for (;;) {
        std::vector<int> hidden;
        for (const Damage& d : damaged)
            hidden.push_back(d.chunk);
        std::sort(hidden.begin(), hidden.end());
        auto stream = std::make_unique<MendedStream>(headers_->mend(sizes, hidden), size);
        auto reader = std::make_unique<CWaveFile>();
        long code = stream->open(pathString(path));
        if (!code) code = reader->loadFile(stream.get());
        if (!code) {
            stream_ = std::move(stream);
            reader_ = std::move(reader);
            mended_ = true;
            hidden_ = std::move(hidden);
            notices_ = damageNotices(damaged);
            return true;
        }
        std::string failure = messageOf(code);
        const long long at = stream->toFile(reader->readPos);
        const int blamed = metadataChunkAt(at);
        if (blamed < 0 || std::binary_search(hidden.begin(), hidden.end(), blamed)) {
            // What refuses the file is another fault, met with the damaged chunks left out.
            if (failedAt >= 0) {
                failedAt = at;
                stream->getSize(readSize);
                reader_ = std::move(reader);
                message = std::move(failure);
            }
            return false;
        }
        damaged.push_back({blamed, damageReason(blamed, failure)});
    }
}

int WaveInput::metadataChunkAt(long long at) const {
    const auto& chunks = headers_->layout().chunks;
    const auto found = std::find_if(chunks.begin(), chunks.end(), [&](const RiffHeaders::Chunk& c) {
        return c.payload <= at && at <= c.payload + c.size && holdsMetadata(headers_->form(), c.id);
    });
    return found == chunks.end() ? -1 : static_cast<int>(found - chunks.begin());
}

std::string WaveInput::damageReason(int chunk, const std::string& message) const {
    const std::string inner = headers_->missingInnerPad(headers_->layout().chunks[static_cast<size_t>(chunk)]);
    return inner.empty() ? metadataFailureInWords(message) : inner;
}

std::vector<WaveInput::Damage> WaveInput::findDamage(const std::string& path, long long size, long long reach) const {
    std::vector<Damage> damaged;
    MendedStream file({}, size);
    if (long err = file.open(pathString(path))) {
        freeErrorCode(err);
        return damaged;
    }
    const RiffHeaders::Form form = headers_->form();
    // The reader's state that a later chunk's reading depends on (the labels of its cue points)
    // builds up as in the walk.
    CWaveFile probe;
    probe.inStream = &file;
    probe.isWave64 = form == RiffHeaders::Form::Wave64;
    const auto& chunks = headers_->layout().chunks;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const RiffHeaders::Chunk& c = chunks[i];
        // The walk reads a chunk whose header starts more than 8 bytes before its end.
        if (!holdsMetadata(form, c.id) || reach - c.header <= 8 || c.payload + c.size > reach) continue;
        const int cuePoints = probe.cuePoints.getCount();
        file.setPosition(c.payload);
        probe.readPos = c.payload;
        const long code = c.id == "cue "    ? probe.readWAVECuePoints(c.size)
                          : c.id == "LIST"  ? probe.readWAVELIST(c.size)
                          : c.id == "smpl"  ? probe.readWAVEsmpl(c.size)
                          : c.id == "bext"  ? probe.readWAVEBWF(c.size)
                          : c.id == "marker" ? probe.readWAVEMARKER64(c.size)
                                             : probe.readWAVELIST64(c.size);
        if (!code) continue;
        // As in a walk that never read the chunk.
        probe.cuePoints.setItemCount(cuePoints);
        damaged.push_back({static_cast<int>(i), damageReason(static_cast<int>(i), messageOf(code))});
    }
    probe.inStream = nullptr;
    return damaged;
}

std::vector<std::string> WaveInput::damageNotices(const std::vector<Damage>& damaged) const {
    std::vector<Damage> inOrder = damaged;
    std::stable_sort(inOrder.begin(), inOrder.end(), [](const Damage& a, const Damage& b) { return a.chunk < b.chunk; });
    // Per name, in the order of the first chunk of each: the first chunk and how many.
    std::vector<std::pair<const Damage*, long long>> kinds;
    std::map<std::string, size_t> kindOf;
    const auto& chunks = headers_->layout().chunks;
    for (const Damage& d : inOrder) {
        const auto [it, added] = kindOf.emplace(headers_->named(chunks[static_cast<size_t>(d.chunk)]), kinds.size());
        if (added)
            kinds.push_back({&d, 1});
        else
            ++kinds[it->second].second;
    }
    std::vector<std::string> notices;
    for (const auto& [first, count] : kinds) {
        const RiffHeaders::Chunk& c = chunks[static_cast<size_t>(first->chunk)];
        notices.push_back(count == 1 ? "its " + headers_->named(c) + " is damaged: " + first->reason +
                                           "; the chunk was left out, and the rest read"
                                     : "its " + std::to_string(count) + " " + headers_->named(c, true) +
                                           " are damaged, the first: " + first->reason +
                                           "; they were left out, and the rest read");
    }
    return notices;
}

std::vector<RiffHeaders::Chunk> WaveInput::otherChunks(bool cues) const {
    return headers_ ? headers_->otherChunks(cues, sizesMended_, hidden_) : std::vector<RiffHeaders::Chunk>{};
}

} // namespace zek::vst3host
