#pragma once
// The input file of a processing run as the host reads it: the framework's wave reader, shown the
// file with the sizes mended where a writer left placeholders in them or got them wrong, and
// without the metadata chunks whose contents are damaged; and the file's own chunk headers, for
// the chunks that the reader does not keep.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CString.h"
#include "CWaveFile.h"

namespace zek::vst3host {

// Line 0 of an error record, without its final blanks; frees the record.
std::string messageOf(long code);

::zek::CString pathString(const std::string& path);

// The bytes of a regular file; -1 for anything else.
long long regularFileSize(const std::string& path);

// The n lowest bytes of value, little-endian, as a RIFF header holds its numbers.
std::string leBytes(unsigned long long value, int n);
// An RF64 file's ds64 chunk, header included, with no table: what gives its sizes in place of the
// 32-bit fields, which then hold 0xFFFFFFFF.
std::string ds64Chunk(unsigned long long riffSize, unsigned long long dataSize, unsigned long long frames);

// The top-level chunks of a RIFF, RF64 or Wave64 file as they stand in it, read with plain reads:
// what the wave reader's walk keeps to itself.
class RiffHeaders {
public:
    enum class Form { Other, Riff, RF64, Wave64 };
    // A chunk: its name (a Wave64 chunk not named by four characters gets a name in words), where
    // its header and its payload start, and the payload's size in effect.
    struct Chunk {
        std::string id;
        long long header = 0, payload = 0, size = 0;
    };
    // The file's chunks that it holds whole, up to the first that is cut or has no name. A data chunk whose
    // size a writer left as a placeholder (0xFFFFFFFF or from 2 GiB up past the file's end in RIFF, a Wave64
    // size of 2^62 or more; or 0, unless whole chunks behind it end the file, in the ds64 chunk, or where the
    // bytes behind it are samples: see wholeAfter and samplesFollow) runs to where whole chunks begin that
    // run to the file's end (see samplesEnd), or to the file's end. Those chunks follow it in the list,
    // unless they hold a data chunk, a second format chunk or a whole file: then they are another file's,
    // and the list ends with the data chunk.
    struct Layout {
        std::vector<Chunk> chunks;
        bool complete = false;         // the chunks run to the file's end (up to 8 bytes over)
        int data = -1;                 // the data chunk's index
        long long placeholder = -1;    // not negative: the data size the placeholder gave
        int missingPad = -1;           // an odd-sized chunk that lacks the pad byte after it
        unsigned long long declared = 0; // the container's size as its header gives it
        bool declaredInDs64 = false;     // an RF64 file's, in its ds64 chunk
        long long taken = 0;           // as the chunks there give it
        bool lastPadMissing = false;   // the last chunk ends the file without its pad byte
        // Not negative, where the chunks stop short of the file's end: at a chunk that the file
        // holds only in part (`cut`), or at bytes that read as no chunk.
        long long stoppedAt = -1;
        bool cut = false;
        // The size of the whole ends the file before the file's end: where one of its chunks
        // ends (its pad or alignment bytes in or out), after its format and data chunks; or
        // before a second format or data chunk, another file's. What lies past it is not the
        // file's, whatever the chunks before it hold, damaged ones included.
        bool endsEarly = false;
        // Not negative where no data chunk stands among the chunks before that end, or an empty
        // one, and a chunk there holds, whole, the file's own data chunk with the chunks behind it up to where that
        // chunk ends (or up to that end, where it runs past it): that chunk's size is damaged (an
        // index into the chunks), `swallowed` is where the data chunk's header stands, and
        // `swallowEnd` where the chunk ends, its pad or alignment bytes in. A data chunk past that
        // end is not the file's.
        int swallowing = -1;
        long long swallowed = -1, swallowEnd = -1;
        // Whether the data chunk is whole and holds no bytes, a writer's placeholder none.
        bool emptyData() const {
            return data >= 0 && static_cast<size_t>(data) < chunks.size() &&
                   chunks[static_cast<size_t>(data)].size == 0 && placeholder < 0;
        }
        // Whether the data chunk's header gives no bytes: empty, or a placeholder of 0 whose
        // samples are the bytes behind it.
        bool givesNoBytes() const { return emptyData() || (data >= 0 && placeholder == 0); }
        // Whether the declared size is the one the chunks take, with or without that pad byte.
        bool fits() const {
            return declared == static_cast<unsigned long long>(taken + (lastPadMissing ? 1 : 0)) ||
                   declared == static_cast<unsigned long long>(taken);
        }
    };
    // The file as the wave reader is to see it: `head` stands for its first `replaced` bytes, and
    // each patch's bytes for those at its offset of the file.
    struct Mend {
        std::string head;
        long long replaced = 0;
        std::vector<std::pair<long long, std::string>> patches;
    };

    explicit RiffHeaders(const std::string& path);
    ~RiffHeaders();
    RiffHeaders(const RiffHeaders&) = delete;
    RiffHeaders& operator=(const RiffHeaders&) = delete;

    Form form() const { return form_; }
    // Where the size of the whole ends the file, as its header (or ds64 chunk) gives it.
    long long declaredEnd() const;
    const Layout& layout() const { return layout_; }
    // With `sizes`, the container's and the data chunk's sizes those the chunks there give; the
    // chunks of `hidden` (indices into the layout) shown as fillers the walk skips.
    Mend mend(bool sizes, const std::vector<int>& hidden) const;
    // The chunk's name as a message shows it: "LIST" with its type ("LIST" "INFO"); `plural` for
    // chunks of that name.
    std::string named(const Chunk& chunk, bool plural = false) const;
    // Why the chunk's sub-chunks are out of place when one with an odd size lacks its pad byte;
    // empty otherwise, and for chunks that hold none.
    std::string missingInnerPad(const Chunk& chunk) const;
    // The chunks that the wave file does not read or write, complete, in file order: those it
    // would lose; with `cues`, also the cue chunks ("cue " and the "adtl" lists of their labels and
    // regions), which then go over as they stand. None of a Wave64 file. Left out: `hidden`
    // (ascending), and chunks past the size of the whole unless `sizesMended` (by the chunks there).
    std::vector<Chunk> otherChunks(bool cues, bool sizesMended, const std::vector<int>& hidden) const;

    bool bytes(long long at, unsigned char* out, size_t n) const;

private:
    void walkRiff();
    void walkWave64();
    // Sets the layout's endsEarly where the size of the whole, ending the file at `declaredEnd`,
    // ends it at the chunk the walk just took, which ends at `end` and is followed at `next`.
    void noteDeclaredEnd(long long end, long long next, long long declaredEnd);
    // Sets it where a second format or data chunk stands past `declaredEnd`, the first before it;
    // after the walk.
    void noteOtherFilePast(long long declaredEnd);
    // Sets the layout's swallowing, swallowed and swallowEnd; after the walk. `ds64Data`: the data
    // size of an RF64 file's ds64 chunk, where one was read, for a data chunk of size 0xFFFFFFFF.
    void noteSwallowedData(long long declaredEnd, const unsigned long long* ds64Data);
    // Whether the bytes at `at` are the header of a data chunk that ends by `declaredEnd`, followed
    // by whole chunks up to that end.
    bool dataChunkTo(long long at, long long declaredEnd, const unsigned long long* ds64Data) const;
    // Whether the chunks from `at` run to `end` (the last may lack its pad byte), or at least for
    // `most` chunks: a few in a row do not come about by chance, and following them all from each
    // odd-sized chunk of a file would take a time that grows with their square. `stop` (if given)
    // gets where they stop.
    bool chainsTo(long long at, long long end, long long* stop = nullptr, int most = 8) const;
    // Whether whole chunks, one at least, run from `at` (behind an empty data chunk) to the end
    // that the size of the whole declares, within the file: then the file is whole and holds no
    // frames, and what lies past that end is not the file's. A writer that stopped early puts
    // nothing between its empty data chunk and its samples.
    bool wholeAfter(long long at) const;
    // Whether the bytes behind an empty data chunk, from `at` to the file's end, are samples: none
    // are when they are fewer than a chunk header, or whole chunks that run to the end, or whole
    // chunks followed by zero bytes only, which pad the file.
    bool samplesFollow(long long at) const;
    // Where the samples behind a placeholder data size that start at `from` end: the first place
    // from which whole chunks run to the file's end, the samples before it whole frames of
    // `blockAlign` bytes, less the pad or alignment bytes before it; the file's end where there is
    // none, less the zero pad or alignment bytes that end it. `next` gets where those chunks begin,
    // and `otherFile` whether they are another file's (a data chunk, a second format chunk, a whole
    // file). Found in one pass over the bytes, from the file's end back.
    long long samplesEnd(long long from, int blockAlign, long long& next, bool& otherFile) const;
    // The block align of the first format chunk among the chunks found; 0 where there is none.
    int formatBlockAlign() const;
    // Whether the bytes at `at` read as a RIFF chunk's header whose chunk ends by `end` (a data
    // chunk may run past it: a placeholder, or a file cut short).
    bool headerAt(long long at, long long end) const;
    // Whether the pad byte follows an odd-sized RIFF chunk that ends at `end`, among chunks that
    // run to `limit`: where the next chunk's header stands.
    bool padFollows(long long end, long long limit) const;
    // The list type of a LIST chunk; empty for other chunks.
    std::string listType(const Chunk& chunk) const;

    int fd_;
    long long size_ = -1;
    Form form_ = Form::Other;
    Layout layout_;
    // The file's bytes from windowAt_, read ahead for the walks' many small reads.
    mutable std::vector<unsigned char> window_;
    mutable long long windowAt_ = 0;
};

// The input file read, with the notices its reading gives.
class WaveInput {
public:
    WaveInput();
    ~WaveInput();
    // Loads the file: false with `error` set in words when it cannot be read (or is cut short).
    bool open(const std::string& path, std::string& error);

    CWaveFile& reader() { return *reader_; }
    // Not negative: the frames the header gave, a writer's placeholder for a length it could not
    // fill in (as when it wrote to a pipe, or stopped before it finished the file).
    long long placeholderFrames() const { return placeholderFrames_; }
    // What was mended or left out to read the file, in words.
    const std::vector<std::string>& notices() const { return notices_; }
    // The file's own chunks; null for an input that is no regular file.
    const RiffHeaders* headers() const { return headers_.get(); }
    // RiffHeaders::otherChunks of the file as it was read.
    std::vector<RiffHeaders::Chunk> otherChunks(bool cues) const;

private:
    class MendedStream;
    // A chunk of metadata whose contents the wave reader refuses (an index into the layout), and
    // why, in words.
    struct Damage {
        int chunk;
        std::string reason;
    };
    // Loads the file mended: with `sizes`, its sizes those the chunks there give; the chunks of
    // metadata whose contents the reader refuses left out. Whether a load so succeeded. A load that
    // failed first (at file offset `failedAt`, not negative) is mended only when it failed in a
    // chunk of metadata, or with `sizes`; when the mended load fails too, the reader is the one
    // that failed, with `message` its message, `failedAt` where and `readSize` the size of what
    // it read.
    bool loadMended(const std::string& path, long long size, bool sizes, long long& failedAt, std::string& message,
                    long long& readSize);
    // The chunk of metadata in which a walk that failed at file offset `at` was reading; -1 when
    // it failed elsewhere.
    int metadataChunkAt(long long at) const;
    // Why the reader refused the chunk, with that message, in words.
    std::string damageReason(int chunk, const std::string& message) const;
    // The chunks of metadata that the wave reader's walk reads whose contents it refuses, found in
    // one walk: each chunk read by the reader's own reader of it, in file order, as the walk reads
    // them. Those up to `reach` only (file offsets), where the walk ends.
    std::vector<Damage> findDamage(const std::string& path, long long size, long long reach) const;
    // The notices of the chunks left out: a line for the chunks of each name, which counts them.
    std::vector<std::string> damageNotices(const std::vector<Damage>& damaged) const;

    std::unique_ptr<RiffHeaders> headers_;
    std::unique_ptr<MendedStream> stream_; // read by the reader, so made first
    std::unique_ptr<CWaveFile> reader_;
    bool mended_ = false;
    bool sizesMended_ = false; // to those the chunks give
    std::vector<int> hidden_; // ascending
    long long placeholderFrames_ = -1;
    std::vector<std::string> notices_;
};

} // namespace zek::vst3host
