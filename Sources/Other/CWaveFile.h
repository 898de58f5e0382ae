#pragma once
#include <cstdint>

#include "CArray.h"
#include "CBuffer.h"
#include "CFileReader.h"
#include "CFileWriter.h"
#include "CMap.h"
#include "CPosStream.h"
#include "CString.h"

namespace zek {

// Reader and writer of uncompressed audio files: RIFF/WAVE, RF64 and Wave64 are
// read, RIFF/WAVE (promoted in place to RF64 once it outgrows 32-bit sizes) is
// written. One object holds the format and metadata of one file and the state of
// one read (loadFile, readData/skipData/setSamplePos, closeInFile) or one write
// (saveFile, writeData, finalize), never both at once. Samples travel as
// per-channel arrays of doubles through a buffer of 8192 frames.
//
// Ownership: the object owns its cue points, sampler and broadcast records,
// dither generators and files; a caller's stream given to loadFile or saveFile is
// only borrowed and must outlive the read or write.
// Thread: one thread at a time; no locks. File I/O: never call from the audio thread.
class CWaveFile : public CCheckedObject {
public:
    // The 16-byte identifier of Wave64 chunks and extensible sub-formats, stored as
    // Data1..Data3 little-endian followed by the bytes of Data4.
    struct CGUID {
        std::uint32_t Data1;
        std::uint16_t Data2;
        std::uint16_t Data3;
        unsigned char Data4[8];
        bool operator==(CGUID const& other) const;
    };

    // One marker or region of the sample data. Positions and lengths are frames.
    struct CCuePoint {
        long long id = 0;
        long long position = 0;
        long long chunkId = 0; // four-character code, first character in the low byte
        long long regionLength = 0;
        CString label;
    };

    // One loop of the sampler chunk; each field holds an unsigned 32-bit value.
    struct CSampleLoop {
        long long cuePointId = 0;
        long long loopType = 0;
        long long start = 0;
        long long end = 0;
        long long fraction = 0;
        long long playCount = 0;
    };

    // The sampler chunk with its loops and the sampler's own bytes (their count is
    // the buffer's capacity).
    struct CSamplerInfo : public CCheckedObject {
        long long manufacturer = 0;
        long long product = 0;
        long long samplePeriod = 0;
        long long midiUnityNote = 0;
        long long midiPitchFraction = 0;
        long long smpteFormat = 0;
        long long smpteOffset = 0;
        CStructArray<CSampleLoop, 32> loops;
        CBuffer<unsigned char, 48, CZekMemAllocator> samplerData;
    };

    // The broadcast extension ("bext", version 1 layout); texts are 8-bit.
    struct CBWFExtension : public CCheckedObject {
        CString description;
        CString originator;
        CString originatorReference;
        CString originationDate;
        CString originationTime;
        long long timeReference = 0;
        int version = 0;
        unsigned char umid[64] = {};
        CString codingHistory;
    };

    // Format tags of the "fmt " chunk.
    static constexpr int WAVEFormatTagPCM = 1;
    static constexpr int WAVEFormatTagIEEE = 3;
    static constexpr int WAVEFormatTagEXTENSIBLE = 65534;

    // Frames held by the sample buffer.
    static constexpr int BufferFrameCount = 8192;
    // Longest text field of any metadata chunk, in bytes.
    static constexpr long long MaxTextLength = 131072;
    static constexpr long long MaxSampleLoops = 8192;
    static constexpr long long MaxSamplerData = 1048576;

    static CGUID const KSDATAFORMAT_SUBTYPE_PCM;
    static CGUID const KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    static CGUID const W64CHUNKID_RIFF;
    static CGUID const W64CHUNKID_LIST;
    static CGUID const W64CHUNKID_WAVE;
    static CGUID const W64CHUNKID_FMT;
    static CGUID const W64CHUNKID_DATA;
    static CGUID const W64CHUNKID_BEXT;
    static CGUID const W64CHUNKID_MARKER;
    static CGUID const W64CHUNKID_LIST2;

    // Seed source of the dither generators, shared by the process; set from the
    // clock at load time and advanced by one per channel of every PCM save.
    static int rndinit;

    // --- Format ---
    bool isFloat = false;
    double sampleRate = 44100.0;
    int blockAlign = 4;
    int channelCount = 2;
    int physicalBitDepth = 16;
    int realBitDepth = 16;
    long long channelMask = 0;
    long long sampleCount = 0;
    // Samples clamped by the PCM encoder since saveFile and the largest magnitude clamped.
    long long clipCount = 0;
    double clipPeak = 0.0;

    // --- Metadata ---
    CString infoName;
    CString infoCopyright;
    CString infoComment;
    CMap<CString, CString> infoItems;
    CStructArray<CCuePoint, 32> cuePoints;
    CSamplerInfo* samplerInfo = nullptr;   // owned; null without a sampler chunk
    CBWFExtension* bwfExtension = nullptr; // owned; null without a broadcast extension

    // --- Reading and writing state ---
    long long dataOffset = 0; // reader: first sample byte; writer: offset of the "data" id
    long long dataSize = 0;
    bool hasFormat = false;
    bool hasData = false;
    bool isRF64 = false;
    bool isWave64 = false;
    CFileReader inFile;
    CPosInputStream* inStream = nullptr; // inFile or a caller's stream (borrowed)
    long long readPos = 0;
    long long fileFramePos = 0;
    CBuffer<char, 48, CZekMemAllocator> frameBuffer;
    int bufferFrames = 0;
    int bufferPos = 0;
    CFileWriter outFile;
    CPosOutputStream* outStream = nullptr; // outFile or a caller's stream (borrowed)

    struct CDitherGenerator;
    CArray<CDitherGenerator*, 32> ditherGenerators; // one per channel, owned
    // 2^(realBitDepth - 1); a double so that 32-bit output (2^31) is representable.
    double ditherScale = 0.0;
    int ditherShift = 0;

    CWaveFile() = default;
    CWaveFile(CWaveFile const&) = delete;
    CWaveFile& operator=(CWaveFile const&) = delete;
    ~CWaveFile();

    // --- Reading ---
    long loadFile(CString const& fileName);
    // The stream stands at the start of the file and must outlive the reading.
    long loadFile(CPosInputStream* stream);
    long closeInFile();
    // channels: channelCount arrays of room for frames each; delivered gets the
    // frames delivered, or -1 when the data had already ended.
    long readData(double* const* channels, int frames, int& delivered);
    // Reads into the first channelCount buffers, as many frames as the smallest holds.
    long readData(CStructArray<CBuffer<double, 48, CZekMemAllocator>, 32>& channels, int& delivered);
    long skipData(int frames, int& skipped);
    // position: 0 to sampleCount.
    long setSamplePos(long long position);

    // --- Copying between objects ---
    void inheritFormat(CWaveFile const& other);
    // Cue points, sampler and broadcast records, positions converted to this
    // object's sampleRate (unscaled when the other rate is not above zero).
    void inheritCuePoints(CWaveFile const& other);
    void inheritInfo(CWaveFile const& other);

    // --- Writing ---
    long saveFile(CString const& fileName);
    // Writes to a caller's positioned stream, which must outlive the write.
    long saveFile(CPosOutputStream* stream);
    // channels: channelCount arrays of frames samples each.
    long writeData(double const* const* channels, int frames);
    long finalize();

    // --- Chunk walk and chunk readers (used while loading) ---
    long readWAVE(long long& left);
    long readDataHeader(long long& left, long long& kind, long long& size, long long& nextPos,
                        bool padCounted);
    long readWAVEDS64(long long size, long long& riffSize64, long long& dataSize64);
    long checkDataLeft(long long& left, long long required) const;
    long readGUID(CGUID& guid);
    long readWAVEFormat(long long size);
    long checkFormat();
    long readWAVECuePoints(long long size);
    long readWAVEListADTLlabl(long long size);
    long readWAVEListADTLltxt(long long size);
    long readWAVEMARKER64(long long size);
    long readUnicodeString(CString& text, int length, long long& left);
    long readWAVELIST(long long size);
    long readWAVELIST64(long long size);
    long readWAVEsmpl(long long size);
    long readWAVEBWF(long long size);
    long readBWFString(CString& text, int length, long long& left);

    // --- Chunk writers (used while saving) ---
    long writeWAVEFormat(bool extensible);
    static long writeWAVEINFOString(COutputStream& out, CString const& id, CString const& text);
    static long writeBWFExtension(COutputStream& out, CBWFExtension const& ext);
    static long writeBWFString(COutputStream& out, CString const& text, int width);
    static long writeZeros(COutputStream& out, int count);
    static long alignOutStream(COutputStream& out, long long size);

    // --- Sample encoding ---
    void initDither();
    void writeDataToBufInterleaved(int channel, double const* samples, unsigned char* frames, int count);

private:
    // Format checks shared by loading and saving; sets nothing.
    long validateFormat() const;
    // validateFormat plus the channel count and block align a written file needs.
    long checkWriteFormat() const;
    // The buffered frames of a write go to the file at the data position.
    long flushFrames(int frames);
    long refill();
    long readChunkHeader(long long& left, long long& kind, long long& size, long long& nextPos,
                         bool padCounted, bool topLevel);
    long readText(CString& text, int length);
    // index: the first cue point with the id, or -1. Looked up in the cue index, which is first
    // brought up to the cue points read since; an error only when it has no memory to grow.
    long findCuePoint(long long id, int& index);
    long indexCuePoints();
    // The index's slot of the id's first point, else the free slot where it would go.
    int& cueSlot(long long id);
    void resetCueIndex();
    long readInt64LE(long long& value);
    long positionAt(long long position);
    long requireReader() const;
    long requireWriter() const;
    long writeCueChunks();
    long writeInfoChunk();
    long writeSamplerChunk();
    void releaseDitherGenerators(int from);

    // A reader exists only after a successful load, a writer between saveFile and finalize.
    enum class Mode { None, Reading, Writing };
    Mode mode_ = Mode::None;
    // The walk's last "ds64" data size, standing in for an RF64 data chunk's 0xFFFFFFFF.
    bool ds64Read_ = false;
    long long ds64DataSize_ = 0;
    // Pad bytes of the walk's odd-sized top-level chunks taken from what is left; given back when
    // a later chunk shows that the writer left them out of the declared size.
    long long padsTaken_ = 0;
    // The stream position is unknown after a failed transfer; the next one seeks first.
    bool streamPosLost_ = false;
    // The cue index, for the labels and regions of many cue points: a table of open addressing
    // whose slots hold a point's index plus one (0: free), for the first point of each id among the
    // first cueIndexed_ points. It follows cuePoints as a load appends to it or drops its last
    // points; a load starts it anew. Hashed with a seed of its own, so that no file can choose
    // ids that collide.
    CBuffer<int, 16, CZekMemAllocator> cueIndex_;
    int cueIndexed_ = 0;
    std::uint64_t cueHashSeed_ = 0;
};

} // namespace zek
