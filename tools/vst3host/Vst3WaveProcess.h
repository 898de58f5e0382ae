#pragma once
// Processes an audio file through a hosted plug-in, as an offline render does: the file is read and
// written with the framework's wave file, the output keeps the input's format (PCM output is
// dithered by the writer), metadata and length, and the plug-in's latency is compensated so that
// output frame n lines up with input frame n. Runs on the calling thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Vst3Host.h"

namespace zek::vst3host {

struct WaveProcessOptions {
    int32 blockSize = 512;
    int32 sampleSize = kSample32;
    // Silence played first, so that parameter changes arrive and their crossfades end before the
    // file starts.
    double warmUpSeconds = 0.2;
};

struct WaveProcessResult {
    int channels = 0;
    double sampleRate = 0;
    long long frames = 0;
    std::string format;    // e.g. "24-bit PCM", "32-bit float"
    uint32 latency = 0;    // compensated, in effect at sampleRate
    long long clipped = 0; // PCM samples clamped by the writer
    double clipPeak = 0;   // largest clamped magnitude, 1.0 = full scale
    // The input holds more resolution than 32-bit float processing keeps (64-bit float, or PCM of
    // more than 24 bits), and it was processed so.
    bool precisionLost = false;
    // Not negative: the frames the header gave, a writer's placeholder for a length it could not
    // fill in (as when it wrote to a pipe, or stopped before it finished the file); `frames` are
    // those the file holds.
    long long placeholderFrames = -1;
    // What was mended or left out to read the input or to write it, in words: a size in the
    // header that does not fit the chunks the file holds, which were read as they stand; a chunk
    // of metadata damaged; bytes of an incomplete frame; texts that the output cannot hold.
    std::vector<std::string> notices;
    // Samples of a float input that are NaN or infinite; they were processed as they are.
    long long nonFinite = 0;
};

// The speaker mask of a written file without one: none for integer PCM of one or two channels (the
// plain format), else the usual layout of that many channels, so that the file carries the
// extensible format that readers expect of float samples and of more channels.
long long waveChannelMask(bool isFloat, int channels);

// done and total count frames.
using WaveProgress = std::function<void(long long done, long long total)>;

// Reads `inPath` (a file whose sizes a writer left as placeholders, or got wrong, as the chunks it
// holds give it; without a chunk of metadata whose contents are damaged), sets the plug-in's main buses to the file's channel count and processing to its
// sample rate (stopping the plug-in first), processes and writes `outPath`. Leaves the plug-in
// running. Float output, and output of more than two channels, carries a speaker mask
// (waveChannelMask); the chunks of the input that the wave file does not read, and its cue
// chunks with their labels and regions, follow the metadata as they are. The output is written
// beside `outPath` and replaces it only once complete, with the owner, group and permissions of
// the file it replaces where the process may set them; in a folder that takes no new file it is
// copied into a file there that may be written, and so it is into another user's file in a folder
// with the sticky bit: its space reserved first, ending signals held off until the copy is whole.
// A device at `outPath` gets the samples only. False with `error` set in words when a file
// cannot be read or written (a file cut short, a write-protected output: both found before
// processing) or the plug-in refuses the format; a file already at `outPath` is then left as it
// was, and so it is when a signal ends the run.
bool processWaveFile(Vst3Plugin& plugin, const std::string& inPath, const std::string& outPath,
                     const WaveProcessOptions& options, WaveProcessResult& result, std::string& error,
                     const WaveProgress& progress = {});

} // namespace zek::vst3host
