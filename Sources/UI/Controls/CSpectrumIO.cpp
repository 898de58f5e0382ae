// The spectrum plot's import and export: wave-file analysis, spectrum files and
// UI-parameter storage, all carrying the stream form of a spectrum data set.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "CDSPRealFFT.h"
#include "CErrorCode.h"
#include "CFileReader.h"
#include "CFileWriter.h"
#include "CSpectrum.h"
#include "CSpectrumData.h"
#include "CUIParam.h"
#include "CWaveFile.h"

#define SourcePath "UI/Controls/CSpectrum"

namespace zek {

namespace {

// Frames per channel in one read. The size is independent of the transform size, because the rings
// in analyseWaveFile carry samples across read boundaries.
constexpr int ReadBlockFrames = 8192;

// The data set's name and title for a file of channels channels.
void channelLayoutNames(int channels, CString& name, CString& title) {
    // One channel gives Mono with L, two give Stereo with L,R, and four give Multi with L,R,3,4:
    // channels from the third on are named by number.
    name = CString(channels == 1 ? "Mono" : channels == 2 ? "Stereo" : "Multi");
    title = CString(channels == 1 ? "L" : "L,R");
    for (int c = 3; c <= channels; ++c) {
        char number[16];
        std::snprintf(number, sizeof number, ",%d", c);
        title += CString(number);
    }
}

// n & (n - 1) clears the lowest set bit, so only a power of two leaves 0: 4096 & 4095 is 0, but 6
// & 5 is 4. The lower bound keeps out 1, 0 and negative values.
bool isPowerOfTwo(int n) {
    return n >= 2 && (n & (n - 1)) == 0;
}

} // namespace

// n is the number of bins, at least 2, not the transform size. The packed input holds the two
// purely real bins first, 0 Hz and half the sample rate, then pairs of real and imaginary parts.
// For 8 points n is 5, and bins 1 to 3 use elements 2 to 7.
void DSP_specadd(double const* perm, double* spec, int n) {
    spec[0] += std::fabs(perm[0]);
    spec[n - 1] += std::fabs(perm[1]);
    for (int k = 1; k <= n - 2; ++k)
        spec[k] += std::sqrt(perm[2 * k] * perm[2 * k] + perm[2 * k + 1] * perm[2 * k + 1]);
}

// Reads the same packed layout as DSP_specadd but keeps the larger magnitude per bin. Magnitudes
// are not negative, so a spectrum that starts at 0 takes the first block as it is.
void DSP_specmax(double const* perm, double* spec, int n) {
    auto fold = [&](int k, double m) {
        if (m > spec[k]) spec[k] = m;
    };
    fold(0, std::fabs(perm[0]));
    fold(n - 1, std::fabs(perm[1]));
    for (int k = 1; k <= n - 2; ++k)
        fold(k, std::sqrt(perm[2 * k] * perm[2 * k] + perm[2 * k + 1] * perm[2 * k + 1]));
}

// linear goes into the data set along with the levels and has to match them: true for magnitudes,
// false for decibels.
long CSpectrum::storeRecord(CAudioVizDataSpectrum const& record, bool linear, CDataSet::ByteBuffer& bytes) {
    CSpectrumData data;
    data.set(record, groupNameText_, channelNamesText_, linear);
    if (long err = data.storeSet(bytes)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSpectrum::readFromWaveFile(CWaveFile& file, CSpectrumProgress& progress, int mode, int n, double overlap,
                                 CUIParam* param, int element, CRefCountVariable<bool> const& cancel) {
    if (!param)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CSpectrum_readFromWaveFile_InvalidParams Invalid spectrum analysis parameters.");
    // The result is collected locally and moved into the parameter only after a complete run, so
    // an error or a cancel leaves the stored spectrum as it was.
    CDataSet::ByteBuffer bytes;
    bool isCancelled = false;
    if (long err = analyseWaveFile(file, progress, mode, n, overlap, cancel, bytes, isCancelled))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (!isCancelled) param->moveRawDataValue(element, 0, bytes);
    return 0;
}

long CSpectrum::analyseWaveFile(CWaveFile& file, CSpectrumProgress& progress, int mode, int n, double overlap,
                                CRefCountVariable<bool> const& cancel, CDataSet::ByteBuffer& bytes,
                                bool& isCancelled) {
    isCancelled = false;
    const int channels = file.channelCount;
    const long long total = file.sampleCount;
    // The hop is the number of new frames per block: n = 4096 with an overlap of 0.75 gives 1024.
    // The range checks below are negated comparisons, so an overlap or sample rate that is not a
    // number fails them too.
    const int hop = (int)std::lround((1.0 - overlap) * n);
    // A hop below one frame would never complete a block.
    if (!isPowerOfTwo(n) || !(overlap >= 0.0 && overlap < 1.0) || hop < 1 || !(file.sampleRate > 0.0) ||
        total <= 0 || channels < 1)
        return ZEK_ERROR(0, SourcePath, CString::EmptyString,
                         "@zekstr_CSpectrum_readFromWaveFile_InvalidParams Invalid spectrum analysis parameters.");
    // Modes 0 and 3 are folded into 2 and 1. From here on 1 keeps the maximum per bin and the
    // others average; the folded value is also what the record stores.
    if (mode == 0) mode = 2;
    if (mode == 3) mode = 1;
    const int bins = n / 2 + 1;

    int order = 0;
    while ((1 << order) < n)
        ++order;
    CDSPRealFFTKeeper fft;
    if (long err = fft.acquire(order)) return ZEK_PASS_ERROR(err, SourcePath);

    // A periodic Hann window scaled so that a sine centred on a bin reads its RMS value.
    std::vector<double> window(n);
    // The terms 1 - cos add up to n, so the whole window adds up to the square root of 2. A sine
    // of amplitude 1 puts half of that into its bin: 0.5 * 1.414 = 0.707.
    for (int k = 0; k < n; ++k)
        window[k] = std::numbers::sqrt2 / n * (1.0 - std::cos(2.0 * std::numbers::pi * k / n));
    std::vector<std::vector<double>> read(channels, std::vector<double>(ReadBlockFrames));
    // The rings start as silence, so the first block is already due after one hop. With n = 4096
    // and a hop of 1024 it holds 3072 zeros followed by the first 1024 frames.
    std::vector<std::vector<double>> rings(channels, std::vector<double>(n, 0.0));
    std::vector<double*> readPtrs(channels);
    for (int c = 0; c < channels; ++c)
        readPtrs[c] = read[c].data();
    std::vector<double> frame(n);
    CAudioVizDataSpectrum record;
    record.setLevelCount(bins);
    fillArray(record.levels.data, bins, 0.0, 1);

    // For fewer than 100 frames the step is 0, and progress is then reported after each read.
    const long long progressStep = total / 100;
    long long lastReported = 0, framesRead = 0;
    long long analysed = 0, added = 0;
    int writePos = 0, toHop = hop;
    bool isEnd = false;
    for (;;) {
        int got = 0;
        if (long err = file.readData(readPtrs.data(), ReadBlockFrames, got))
            return ZEK_PASS_ERROR(err, SourcePath);
        // A negative count marks the end of the file. Silence is fed in its place, so that frames
        // still waiting for a full hop can be analysed.
        if (got < 0) {
            isEnd = true;
            for (auto& r : read)
                fillArray(r.data(), ReadBlockFrames, 0.0, 1);
            got = ReadBlockFrames;
        }
        framesRead += got;
        bool isDone = false;
        for (int pos = 0; pos < got && !isDone;) {
            // Reads are cut at hop boundaries. With a hop of 3072 the first 8192 frames split into
            // 3072, 3072 and 2048, and 1024 frames stay due from the next read.
            const int piece = std::min(got - pos, toHop);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < piece; ++i)
                    rings[c][(writePos + i) % n] = read[c][pos + i];
            writePos = (writePos + piece) % n;
            pos += piece;
            toHop -= piece;
            if (toHop > 0) continue;
            for (int c = 0; c < channels; ++c) {
                // After a write, writePos points at the oldest sample, so reading from there puts
                // the ring back into time order before the window is applied.
                for (int k = 0; k < n; ++k)
                    frame[k] = rings[c][(writePos + k) % n] * window[k];
                fft->forwardPerm(frame.data());
                if (mode == 1) {
                    DSP_specmax(frame.data(), record.levels.data, bins);
                } else {
                    DSP_specadd(frame.data(), record.levels.data, bins);
                    // Counts one per channel and block, since all channels add into the same
                    // levels; ten stereo blocks are divided by 20 at the end.
                    ++added;
                }
            }
            ++analysed;
            toHop = hop;
            isDone = isEnd;
        }
        // The first block completed with silence is the last one. If the silence does not fill a
        // hop, the rest is dropped once something has been analysed; a file shorter than one hop
        // goes on until its single block is full.
        if (isDone || (isEnd && analysed > 0)) break;
        // Cancelling is checked only here, about once per percent and at most once per read. It
        // returns 0 with isCancelled set, since it is not an error, and bytes is left untouched.
        if (lastReported + progressStep <= framesRead) {
            if (cancel.get() || progress.getIsCancelPressed()) {
                isCancelled = true;
                return 0;
            }
            lastReported = framesRead;
            // framesRead also counts the silence added after the end, so the position is held at
            // 1.0.
            const double position = framesRead >= total ? 1.0 : double(framesRead) / double(total);
            if (long err = progress.setCurrentProgress(position))
                return ZEK_PASS_ERROR(err, SourcePath);
        }
    }
    if (mode != 1 && added > 0)
        for (int k = 0; k < bins; ++k)
            record.levels.data[k] /= double(added);
    record.sampleRate = file.sampleRate;
    record.fftSize = (unsigned)n;
    record.mode = (unsigned)mode;
    record.duration = double(total) / file.sampleRate;

    CString name, title;
    channelLayoutNames(channels, name, title);
    CSpectrumData data;
    data.set(record, name, title, true);
    if (long err = data.storeSet(bytes)) return ZEK_PASS_ERROR(err, SourcePath);
    return 0;
}

long CSpectrum::storeToFile(CString const& path) {
    if (builder_.spectra.isEmpty())
        return ZEK_ERROR(0, SourcePath, getFullName(), "@zekstr_CSpectrum_storeToFile_NoSpectrum No spectrum to store.");
    CDataSet::ByteBuffer bytes;
    // Stores the first channel's spectrum as linear data, whereas storeToUIParam stores the sum.
    if (long err = storeRecord(builder_.spectra[0], true, bytes)) return err;
    if (long err = writeSpectrumFile(path, bytes)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSpectrum::writeSpectrumFile(CString const& path, CDataSet::ByteBuffer const& bytes) {
    CFileWriter writer;
    if (long err = writer.open(path, false)) return ZEK_PASS_ERROR(err, SourcePath);
    // readSpectrumFile has to ask for the same data set id, so the two calls must change together.
    if (long err = writer.writeCompressedData(bytes, CSpectrumData::DataSetId)) return ZEK_PASS_ERROR(err, SourcePath);
    return 0;
}

long CSpectrum::readSpectrumFile(CString const& path, CDataSet::ByteBuffer& bytes) {
    CFileReader reader;
    if (long err = reader.open(path, false)) return ZEK_PASS_ERROR(err, SourcePath);
    if (long err = reader.readCompressedData(bytes, CSpectrumData::DataSetId)) return ZEK_PASS_ERROR(err, SourcePath);
    return 0;
}

long CSpectrum::readFromFile(CString const& path, CUIParam* param, int element) {
    CDataSet::ByteBuffer bytes;
    // The file is read completely before the parameter is touched, so an unreadable file leaves
    // the element unchanged.
    if (long err = readSpectrumFile(path, bytes)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    param->moveRawDataValue(element, 0, bytes);
    return 0;
}

long CSpectrum::storeToUIParam(CUIParam* param, int element) {
    // Without a summed spectrum the element keeps its old content, and 0 is returned.
    if (!builder_.sum || builder_.sum->fftSize == 0) return 0;
    CDataSet::ByteBuffer bytes;
    if (long err = storeRecord(*builder_.sum, builder_.smoothing > 0, bytes)) return err;
    param->moveRawDataValue(element, 0, bytes);
    return 0;
}

long CSpectrum::readFromUIParam(CUIParam* param, int element) {
    // The element may have no data; showSpectrum accepts a null pointer for that case.
    return showSpectrum(param->getRawDataValue(element, 0));
}

long CSpectrum::showSpectrum(CDataSet::ByteBuffer const* raw) {
    // A stored set is shown as a single channel, whatever the number of channels it was made from.
    setChannelCount(1);
    if (!raw || raw->capacity == 0) {
        // The disabled channel is what marks the plot as empty; updateStaticSpectrums reads this
        // flag to leave out the legend entry.
        builder_.channelEnabled[0] = false;
        markRebuild();
        return 0;
    }
    CSpectrumData data;
    if (long err = data.loadSet(*raw)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The stored group and channel names replace the plot's own, so storing this plot again
    // through storeRecord writes the same names.
    data.get(builder_.spectra[0], groupNameText_, channelNamesText_);
    builder_.channelEnabled[0] = true;
    channelTimes_[0] = getTime();
    markRebuild();
    return 0;
}

} // namespace zek
