// zek-vst3-host: loads a VST3 bundle, lists what it offers, processes audio files through it and
// measures its frequency response.
//   zek-vst3-host <bundle.vst3> [--list] [--class <index|CID>] [--program <n>] [--set <id>=<value>]...
//                 [--in <file.wav> --out <file.wav>] [--gain <f1,f2,...|third-octave>]
//                 [--signal sines|sweep] [--rate <Hz>] [--block <n>] [--precision 32|64]
//                 [--seconds <s>] [--level <dBFS>] [--bands <title prefix> [--plot <file.svg>]]
//                 [--editor [--screenshot <file.png> [--after <s>] [--window <template>]
//                           [--automate <id>=<value>]... [--next-screenshot <file.png>]]]
//                 [--list-views] [--commands] [--album <folder>] [--channels <layout>]
// Exit status: 0 done, 1 a failure while running, 2 a bad command line, 3 a check failed.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Vst3CommandLine.h"
#include "Vst3Editor.h"
#include "Vst3EndingSignals.h"
#include "Vst3Host.h"
#include "Vst3Measure.h"
#include "Vst3Response.h"
#include "Vst3TemporaryOutput.h"
#include "Vst3WaveProcess.h"

using namespace zek::vst3host;

namespace {

// Turns one command line into a fixed sequence of work on a hosted plug-in: options are parsed and
// checked against each other, the bundle is loaded and an instance made, program and parameter
// values are set, and then the listing, album, editor session, file, band check and gain table run
// in that order. Each stage finds the plug-in as the one before left it, so what the editor
// changes is heard in the file and seen in the measures. The output stream must be chosen before
// the first line is printed. Hard failures return at once; failures inside editor sessions are
// counted and become the exit status at the end.
constexpr int ExitError = 1;
// Given by endStatus only when nothing else went wrong: a run with a failed band check and an
// unsaved picture ends with ExitError.
constexpr int ExitCheckFailed = 3;

// Where every line of the run goes: standard error when the output file is standard output (as
// /dev/stdout is), so that no line lands in the samples or in the pipe refused as the output.
std::FILE* reports = stdout;

// The text is itself a printf format, so a percent sign meant for the reader has to be written
// twice, as in the album entry.
void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: zek-vst3-host <bundle.vst3> [options]\n"
                 "  --list                     factory, classes, buses, parameters and the latency at --rate\n"
                 "  --class <index|CID>        class to instantiate (default: first audio effect)\n"
                 "  --program <n>              select program n (0 = the first) before the --set values\n"
                 "  --set <id>=<value>         set parameter <id> to a normalised value (repeatable)\n"
                 "  --in <file.wav>            process this file (any rate, channel count and sample\n"
                 "  --out <file.wav>           format the plug-in takes) into this one, in the same\n"
                 "                             format, latency compensated; PCM output is dithered\n"
                 "                             from a seed the clock gives: on about half of the runs\n"
                 "                             the seed is negative, and every channel gets the same\n"
                 "                             dither, the same on each such run; float output is the\n"
                 "                             same bit for bit on every run; the output is RIFF/WAVE\n"
                 "                             (RF64 past 4 GiB), whatever the input's container\n"
                 "  --gain <f1,f2,...>         print the gain in dB at these frequencies\n"
                 "  --gain third-octave        ... at the 31 third-octave centres 20 Hz - 20 kHz\n"
                 "  --signal sines|sweep       one sine per frequency (default) or one sweep\n"
                 "  --rate <Hz>                sample rate of the measurements (48000)\n"
                 "  --block <n>                block size (512)\n"
                 "  --precision 32|64          sample size (32); 64 keeps all of 64-bit float and\n"
                 "                             32-bit PCM input\n"
                 "  --seconds <s>              length of each sine or of the sweep (0.5)\n"
                 "  --level <dBFS>             signal peak level (-12)\n"
                 "  --bands <title prefix>     target, designed and measured gain at the band centres of\n"
                 "                             the gain parameters titled <prefix>0, <prefix>1, ...;\n"
                 "                             fails (exit 3) unless measured is within 0.05 dB of designed\n"
                 "  --plot <file.svg>          with --bands: write the response as an SVG chart\n"
                 "  --editor                   show the plug-in's editor in a window until it is closed,\n"
                 "                             then print the parameters it changed; the other options\n"
                 "                             run with the state it left\n"
                 "  --screenshot <file.png>    with --editor: save the window's pixels and close it\n"
                 "  --after <s>                ... that many seconds after it has drawn (1)\n"
                 "  --automate <id>=<value>    after the screenshot, automate parameter <id> to a\n"
                 "                             normalised value, as a host does (repeatable)\n"
                 "  --next-screenshot <file>   then save the window's pixels again, --after seconds later\n"
                 "  --window <template>        with --screenshot: the picture is of the editor's window of\n"
                 "                             that template (such as ui:win-settings), opened --after seconds\n"
                 "                             after the editor has drawn, taken --after seconds after it\n"
                 "                             has drawn\n"
                 "  --album <folder>           write one picture of the main window and of each window\n"
                 "                             template's window, at interface scales 100 %% and 150 %%\n"
                 "                             (<name>-100.png, <name>-150.png), each --after seconds after\n"
                 "                             it has drawn (1.0); the stored scale is restored afterwards\n"
                 "  --commands                 with --editor: read commands from standard input, one a\n"
                 "                             line, while the editor is open: measure (print the --bands\n"
                 "                             response now), views (print the named views of the editor\n"
                 "                             and, each after a \"Window <template>\" line, those of its\n"
                 "                             other open windows, as --list-views does), picture <file>\n"
                 "                             (save the window's pixels as a PNG file), hide (withdraw\n"
                 "                             the editor's window, as a host hides a plug-in's window it\n"
                 "                             keeps), show (map it again), reopen (close the editor and\n"
                 "                             open a new one), new-instance (close it,\n"
                 "                             replace the instance by a new one of the class and open its\n"
                 "                             editor), host-calls (print the calls the plug-in made to\n"
                 "                             the host since the last host-calls, one \"Host call\" line\n"
                 "                             each), close; each answered by \"Command <name> done\"\n"
                 "                             (\"Command measure failed\" for a measure that fails,\n"
                 "                             \"Command picture <file> failed\" for a picture not\n"
                 "                             saved, \"Command <line> failed\" for a line that is no\n"
                 "                             command;\n"
                 "                             \"Command reopen failed\" or \"Command new-instance\n"
                 "                             failed\" where the new editor does not open, which ends\n"
                 "                             the session; the run goes on and ends with exit status 1)\n"
                 "  --channels <layout>        the main buses' layout for the editor session, --list and\n"
                 "                             the measures: mono, stereo (the plug-in's own), 5.1, 7.1\n"
                 "                             or a channel count; --in takes the file's channels\n"
                 "  --list-views               print the editor's named views with their rectangles in\n"
                 "                             window pixels (name x y width height); without --editor\n"
                 "                             the editor closes again at once\n"
                 "Exit status: 0 done; 1 a failure while running (a file that cannot be read or\n"
                 "written, a plug-in that fails, a command of --commands that failed); 2 a bad\n"
                 "command line (an unknown option, a bad or missing value, options that do not go\n"
                 "together); 3 a check failed (--bands).\n");
}

// Returns the exit status, so that main can write `return usageError(...)`. The inner call needs
// its qualification: an unqualified name would find this one-argument function first and hide the
// shared one.
int usageError(const std::string& message) {
    return zek::vst3host::usageError("zek-vst3-host", message);
}

// Once the work is done, a standard output or error closed early (`| head`, `| true`) no longer
// ends the run: what is left to print is lost, and the exit status says how the work went.
void workDone() {
    // With the signal ignored, a write to a closed pipe fails with an error instead of killing the
    // process. Calling this again is harmless: stages call it as they finish, and main registers
    // it with atexit, whose handlers run before the C library flushes its streams.
    std::signal(SIGPIPE, SIG_IGN);
}

// "1 channel", "2 channels".
std::string counted(long long n, const char* noun) {
    // The plural is a bare "s" on the end of the phrase, so the last word must be a regular noun.
    // Zero takes the plural: "0 channels".
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// A progress bar on standard error, when that is a terminal.
class ProgressBar {
public:
    // The terminal is tested once, here. With standard error redirected to a file or pipe,
    // update() returns at once and no carriage returns land in a log.
    explicit ProgressBar(const std::string& label) : label_(label), wanted_(isatty(STDERR_FILENO)) {}
    ~ProgressBar() {
        // A bar that was never drawn leaves no trace, so a short file adds no empty line before
        // the messages that follow.
        if (!shown_) return;
        std::fputc('\n', stderr);
        setLineOpenOnSignal(false);
    }
    // Draws the bar for `done` of `total` frames. For 441000 of 1764000 the percentage is 25, and
    // 25 * 40 / 100 gives 10 filled cells and 30 empty ones. An unknown or empty total is passed
    // over, which also keeps the division away from zero.
    void update(long long done, long long total) {
        if (!wanted_ || total <= 0) return;
        const int percent = static_cast<int>(done * 100 / total);
        // Progress may be reported for every block, but the line is written only when the whole
        // percentage moves. percent_ starts at -1 so that 0 % is drawn too.
        if (percent == percent_) return;
        percent_ = percent;
        constexpr int Width = 40;
        const int filled = percent * Width / 100;
        // A signal that ends the run ends the line first.
        setLineOpenOnSignal(true);
        // The carriage return puts the cursor back to the start, and the new text covers the old
        // because its width never changes. Both casts to size_t rely on `done` lying between 0 and
        // `total`; outside that range one of the two lengths would be negative.
        std::fprintf(stderr, "\r%s [%s%s] %3d%%", label_.c_str(), std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(Width - filled), '-').c_str(), percent);
        std::fflush(stderr);
        shown_ = true;
    }

private:
    // A copy, since the caller passes a temporary string that is gone once the constructor
    // returns.
    std::string label_;
    bool wanted_;
    bool shown_ = false;
    int percent_ = -1;
};

// Runs --in and --out through processWaveFile and puts its result into words. Warnings about
// clipping, lost precision or non-finite samples leave the status at 0; only a failed run gives
// ExitError.
int processFile(Vst3Plugin& plugin, const std::string& in, const std::string& out, const GainMeasureOptions& options) {
    // Only the block size and the sample size are taken over, as the file brings its own rate. The
    // silence played first keeps its default of 0.2 s, which is 9600 frames at 48 kHz.
    WaveProcessOptions fileOptions;
    fileOptions.blockSize = options.blockSize;
    fileOptions.sampleSize = options.sampleSize;
    WaveProcessResult result;
    std::string error;
    // Declared outside the block below so that the bar is destroyed, and its line ended, before
    // any message is printed. With the bar in the outer scope, the first message would be appended
    // to the bar's line.
    bool ok = false;
    {
        // Only files longer than a few seconds get a bar.
        ProgressBar bar("Processing " + in);
        // The lambda reads result.sampleRate while processWaveFile is still running, so the rate
        // has to be stored in `result` before the first progress call. At 44.1 kHz the threshold
        // is 220500 frames; with a rate still at 0 even the shortest file would get a bar.
        ok = processWaveFile(plugin, in, out, fileOptions, result, error, [&](long long done, long long total) {
            if (total > static_cast<long long>(5 * result.sampleRate)) bar.update(done, total);
        });
    }
    workDone();
    if (!ok) {
        std::fprintf(stderr, "zek-vst3-host: %s\n", error.c_str());
        return ExitError;
    }
    // Zero counts as a placeholder as well, since a header may claim no frames at all; only a
    // negative value means that the header's length was used.
    if (result.placeholderFrames >= 0)
        std::fprintf(stderr,
                     "zek-vst3-host: %s: its header gives a placeholder length (%lld frames), as a program writing "
                     "to a pipe, or one stopped before it finished the file, leaves it; the %lld frames it holds "
                     "were processed\n",
                     in.c_str(), result.placeholderFrames, result.frames);
    for (const std::string& notice : result.notices)
        std::fprintf(stderr, "zek-vst3-host: %s: %s\n", in.c_str(), notice.c_str());
    if (result.nonFinite > 0)
        std::fprintf(stderr,
                     "zek-vst3-host: warning: the input holds %s, which the equaliser spreads over its "
                     "kernel's length in the output\n",
                     counted(result.nonFinite, "NaN or infinite sample").c_str());
    if (result.precisionLost)
        std::fprintf(stderr,
                     "zek-vst3-host: warning: the input's %s samples hold more resolution than 32-bit processing "
                     "keeps; --precision 64 keeps it\n",
                     result.format.c_str());
    // The test also guards the logarithm, as clipPeak stays 0 when nothing was clamped. A peak of
    // 1.5 is printed as +3.52 dBFS.
    if (result.clipped > 0)
        std::fprintf(stderr, "zek-vst3-host: warning: %lld samples clipped in the output (peak %+.2f dBFS)\n",
                     result.clipped, 20.0 * std::log10(result.clipPeak));
    // The one line of a successful run that goes to `reports`; the notes and warnings above go to
    // standard error, so a script reading the reports gets just this summary. The duration comes
    // from the frames the file holds: 96000 frames at 48000 Hz are 2.00 s.
    std::fprintf(reports, "Processed %s -> %s: %s, %g Hz, %s, %s (%.2f s); latency %s compensated\n",
                 in.c_str(), out.c_str(), counted(result.channels, "channel").c_str(), result.sampleRate,
                 result.format.c_str(), counted(result.frames, "frame").c_str(),
                 static_cast<double>(result.frames) / result.sampleRate,
                 counted(result.latency, "sample").c_str());
    return 0;
}

std::string hexId(const zek::vst3::Fuid& id) {
    // Room for the 32 hexadecimal digits of a 16-byte class ID and the terminating NUL.
    char text[33];
    id.toString(text);
    return text;
}

void printFactory(const Vst3Module& module) {
    const FactoryInfo& f = module.factoryInfo();
    // A factory of level 1 is printed as plain "IPluginFactory", the interface's own name, and one
    // of level 2 as "IPluginFactory2".
    std::fprintf(reports, "Factory: vendor \"%s\", url \"%s\", email \"%s\", flags 0x%x, IPluginFactory%s\n",
                 f.vendor.c_str(), f.url.c_str(), f.email.c_str(), static_cast<unsigned>(f.flags),
                 f.factoryLevel == 1 ? "" : std::to_string(f.factoryLevel).c_str());
    // The printed number is the position in module.classes(), the same one that main uses for
    // --class <index>. Sorting or filtering the listing alone would make its numbers select other
    // classes.
    int index = 0;
    for (const ClassInfo& c : module.classes()) {
        std::fprintf(reports, "Class %d: %s \"%s\" category \"%s\"", index++, hexId(c.cid).c_str(),
                     c.name.c_str(), c.category.c_str());
        // The basic class record has only the ID, cardinality, category and name; the fields
        // printed here come with the extended records.
        if (c.infoLevel > 1)
            std::fprintf(reports, " sub \"%s\" vendor \"%s\" version \"%s\" sdk \"%s\" flags 0x%x",
                         c.subCategories.c_str(), c.vendor.c_str(), c.version.c_str(), c.sdkVersion.c_str(),
                         c.classFlags);
        std::fprintf(reports, " cardinality %d\n", c.cardinality);
    }
}

// The latency printed is the one in effect after setupProcessing at sampleRate.
void printPlugin(Vst3Plugin& plugin, double sampleRate) {
    // The missing controller is tested first, because the question of a separate class makes sense
    // only when there is a controller.
    std::fprintf(reports, "Controller: %s\n",
                 !plugin.controller()          ? "none"
                 : plugin.separateController() ? "separate class"
                                               : "same object");
    // Inputs first, then outputs, each numbered from 0, so "input 0" and "output 0" are different
    // buses.
    for (int dir = 0; dir < 2; ++dir) {
        const auto& buses = dir == 0 ? plugin.audioInputs() : plugin.audioOutputs();
        for (size_t i = 0; i < buses.size(); ++i) {
            const BusDesc& b = buses[i];
            std::fprintf(
                reports, "Audio %s %zu: \"%s\" %s, %s, arrangement 0x%llx%s\n", dir == 0 ? "input" : "output",
                i, b.name.c_str(), b.busType == zek::vst3::kMain ? "main" : "aux",
                counted(b.channelCount, "channel").c_str(), static_cast<unsigned long long>(b.arrangement),
                (b.flags & zek::vst3::BusInfo::kDefaultActive) ? ", default active" : "");
        }
    }
    std::fprintf(reports, "Event inputs: %d\n", plugin.eventInputCount());
    std::fprintf(reports, "Latency: %u samples, tail: %u samples at %g Hz\n", plugin.latencySamples(),
                 plugin.tailSamples(), sampleRate);
    std::fprintf(reports, "Parameters: %zu\n", plugin.parameters().size());
    for (const ParamDesc& p : plugin.parameters()) {
        // Read from the plug-in at this moment, so the listing shows the effect of --program and
        // --set beside each default. The same value is handed to parameterText, which keeps the
        // number and its text in step.
        const double value = plugin.parameter(p.id);
        std::fprintf(reports,
                     "  %u \"%s\" (\"%s\") units \"%s\" steps %d default %.6g value %.6g = \"%s\" unit %d "
                     "flags 0x%x\n",
                     p.id, p.title.c_str(), p.shortTitle.c_str(), p.units.c_str(), p.stepCount,
                     p.defaultValue, value, plugin.parameterText(p.id, value).c_str(), p.unitId,
                     static_cast<unsigned>(p.flags));
    }
}

// The pictures of the sessions (--screenshot, --next-screenshot, the album's) that could not be
// saved: each said at once, the run going on as after a failed `picture` command.
int failedSessionPictures = 0;

// The editor session of --editor; 0 when it ended well.
int showEditor(Vst3Plugin& plugin, const std::string& className, zek::vst3host::EditorOptions options) {
    // The view is made by the controller, so without one there is nobody to ask.
    if (!plugin.controller()) {
        std::fprintf(stderr, "zek-vst3-host: --editor: the plug-in has no controller, so no editor\n");
        return ExitError;
    }
    // Whether a plug-in made a view earlier in this run: one that makes none now failed to.
    static bool viewMade = false;
    // createView hands over a reference that already belongs to the caller. adopt() takes it
    // without adding another; counting it again would keep the view alive after the pointer lets
    // go. The view is released when this function returns, so every session gets a new one.
    auto view = zek::vst3::VstPtr<zek::vst3::IPlugView>::adopt(plugin.controller()->createView(zek::vst3::kEditorViewType));
    if (!view) {
        // The host cannot know why: the plug-in may say so itself, before this line.
        if (viewMade)
            std::fprintf(
                stderr,
                "zek-vst3-host: --editor: the plug-in could not make its editor view this time "
                "(createView(\"%s\") gave none, after it made one earlier in this run); its reason, if "
                "it gave one, is above\n",
                zek::vst3::kEditorViewType);
        else
            std::fprintf(
                stderr,
                "zek-vst3-host: --editor: the plug-in made no editor view (createView(\"%s\") gave none): "
                "it has none, or could not make one; its reason, if it gave one, is above\n",
                zek::vst3::kEditorViewType);
        // Where the host cannot reach the display either, it says why, in its own words.
        const char* display = std::getenv("DISPLAY");
        // An empty DISPLAY counts as unset. Only with a name to try is whyNoDisplay asked, and
        // when it has nothing to say no line is added.
        if (!display || !*display)
            std::fprintf(stderr, "zek-vst3-host: --editor: DISPLAY is not set; the editor needs an X display\n");
        else if (const std::string why = zek::vst3host::whyNoDisplay(); !why.empty())
            std::fprintf(stderr, "zek-vst3-host: --editor: %s\n", why.c_str());
        return ExitError;
    }
    // Static, so it outlasts the session and even a replaced instance. It changes only the wording
    // of a later failure.
    viewMade = true;
    // `options` is this session's own copy. The title and the callbacks set below do not reach the
    // caller, whose options serve unchanged for the next session.
    options.title = className + " - zek-vst3-host";
    // A snapshot in the order of the parameter list, compared by index after the session.
    std::vector<zek::vst3::ParamValue> before;
    for (const ParamDesc& p : plugin.parameters())
        before.push_back(plugin.parameter(p.id));
    std::string error, warning;
    std::set<std::string> saved;
    // A caller that brings its own handler, as the album does, keeps it, and `saved` then stays
    // empty. Otherwise the paths are collected here and reported after the session, when the
    // window is gone.
    if (!options.onPicture)
        options.onPicture = [&](const std::string& path, int, int) { saved.insert(path); };
    // A failed picture does not fail the session: it is reported, counted in the global counter,
    // and turned into exit status 1 by endStatus at the end of the run.
    options.onPictureFailed = [](const std::string& why) {
        std::fprintf(stderr, "zek-vst3-host: --editor: %s\n", why.c_str());
        std::fflush(stderr);
        ++failedSessionPictures;
    };
    // The result is kept rather than tested at once, so that parameter changes and the warning are
    // printed even for a session that ended badly.
    const bool ok = zek::vst3host::runEditor(view.get(), options, error, warning);
    // What the user changed in the editor, as the host sees it.
    for (size_t i = 0; i < before.size(); ++i) {
        // Matching by index requires that the list still has the length and order it had when
        // `before` was filled.
        const ParamDesc& p = plugin.parameters()[i];
        const zek::vst3::ParamValue after = plugin.parameter(p.id);
        // An exact comparison of the end values. A change too small for the six printed digits is
        // still reported, while a control that was moved and put back is not.
        if (after != before[i])
            std::fprintf(reports,
                         "The editor changed parameter %u \"%s\" from %.6g = \"%s\" to %.6g = \"%s\"\n", p.id,
                         p.title.c_str(), before[i], plugin.parameterText(p.id, before[i]).c_str(), after,
                         plugin.parameterText(p.id, after).c_str());
    }
    if (!warning.empty()) std::fprintf(stderr, "zek-vst3-host: --editor: warning: %s\n", warning.c_str());
    if (!ok) {
        std::fprintf(stderr, "zek-vst3-host: --editor: %s\n", error.c_str());
        return ExitError;
    }
    // Only paths that onPicture confirmed are announced. An option that was not given is an empty
    // string, which is never in the set.
    for (const std::string& path : {options.screenshotPath, options.nextScreenshotPath})
        if (saved.count(path)) std::fprintf(reports, "Screenshot written to %s\n", path.c_str());
    return 0;
}

// The editor's named views, one "View" line each, those of each window other than the main one
// after a "Window" line naming its template.
void printViews(const std::string& views) {
    // No return is needed here: the empty text gives the loop no lines, and the flush at the end
    // still runs.
    if (views.empty()) std::fprintf(reports, "The editor lists no views\n");
    std::istringstream lines(views);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 tests the start of the line only. The seven skipped characters are
        // "window " with its space, so "window ui:win-settings" is printed as "Window
        // ui:win-settings".
        if (line.rfind("window ", 0) == 0)
            std::fprintf(reports, "Window %s\n", line.c_str() + 7);
        else
            std::fprintf(reports, "View %s\n", line.c_str());
    }
    // Whoever aims input at the views reads them while the editor is open.
    std::fflush(reports);
}

// The commands of --commands, read from standard input between the editor's events. A command that
// ends the session (reopen, new-instance, close) is kept for the caller; the lines after it wait
// for the next session.
class CommandInput {
public:
    // unknown counts the lines that were no command, failedPictures the pictures not saved.
    CommandInput(int& unknown, int& failedPictures) : unknown_(unknown), failedPictures_(failedPictures) {}
    // Reads what the input holds, without waiting, and runs the complete lines read so far (and
    // the last line, once the input ended, with or without its line feed); true when one of them
    // ends the session. A measure that fails (false) is answered as failed.
    bool read(const std::function<bool()>& measure, const std::function<void()>& hostCalls,
              const SessionAccess& session) {
        // A timeout of 0 makes the poll return at once, so the editor's event loop is never held
        // up. The input is left alone while an ending waits to be taken, and after its end was
        // seen.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // A closed pipe also makes poll report the descriptor, and the read below then returns 0,
        // which is how the end is noticed.
        if (ending_.empty() && !isEnded_ && poll(&input, 1, 0) > 0) {
            char buffer[256];
            // Read from the descriptor and not through stdio, whose buffer could swallow lines
            // that poll then cannot see. One call takes at most 256 bytes; a longer line grows in
            // pending_ over several calls, and the unread rest keeps the descriptor ready.
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0) {
                pending_.append(buffer, static_cast<size_t>(n));
            } else {
                // Both an end of file and a failed read come here, and both end the input for
                // good. runPending looks only for complete lines, so a last line without its line
                // feed is given one.
                isEnded_ = true;
                if (!pending_.empty() && pending_.back() != '\n') pending_ += '\n';
            }
        }
        // The session calls again only after it has painted the window, so the waiting `show` is
        // answered now, before the lines behind it run.
        if (!showing_.empty()) done(std::exchange(showing_, std::string()));
        if (runPending(measure, hostCalls, session)) return true;
        // The input ended: so does the session, after the lines it held.
        if (isEnded_ && showing_.empty()) ending_ = "close";
        // With the input ended but a `show` still unanswered this is false: the session goes on
        // until the window is painted, and the next call sets the "close".
        return !ending_.empty();
    }
    // The command that ended the last session, taken; empty when none did. A `show` the session
    // ended before it was painted is answered first.
    std::string takeEnding() {
        if (!showing_.empty()) done(std::exchange(showing_, std::string()));
        // Leaves ending_ empty, which the next session depends on: with the old command still
        // there, read() would skip the input and end that session on its first call.
        return std::exchange(ending_, std::string());
    }
    // Static, because main answers too: whether a reopen or a new instance succeeded is known only
    // outside this object, once the next editor has opened or failed.
    static void done(const std::string& command, bool failed = false) {
        // The line whole, a NUL byte in it too, so that a script finds the answer to its line.
        std::fputs("Command ", reports);
        std::fwrite(command.data(), 1, command.size(), reports);
        std::fprintf(reports, " %s\n", failed ? "failed" : "done");
        // A pipe is buffered in blocks, so without the flush a script waiting for this answer
        // before it sends its next line would wait forever.
        std::fflush(reports);
    }

private:
    // Runs the complete lines in pending_ in order, and stops at one that ends the session or has
    // to wait for the window. From "views\nreopen\nmeasure\n" it answers `views`, stores `reopen`,
    // and leaves "measure\n" for the next session.
    bool runPending(const std::function<bool()>& measure, const std::function<void()>& hostCalls,
                    const SessionAccess& session) {
        for (size_t end; ending_.empty() && (end = pending_.find('\n')) != std::string::npos;) {
            std::string line = pending_.substr(0, end);
            // Taken out before the command runs, so the early return below cannot leave a line
            // behind to be run a second time.
            pending_.erase(0, end + 1);
            // Removes the carriage return of a Windows line ending along with trailing blanks;
            // leading blanks stay and make the line an unknown command. The cast is needed because
            // isspace is undefined for negative char values. A line left empty is passed over
            // without an answer or a count.
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
                line.pop_back();
            // No command holds a NUL byte, nor a file name: the line is none.
            if (line.find('\0') != std::string::npos) {
                // Each NUL becomes the two characters \0, since %s would end the message at the
                // first one.
                std::string shown;
                for (char c : line)
                    shown += c ? std::string(1, c) : "\\0";
                std::fprintf(stderr,
                             "zek-vst3-host: --commands: unknown command \"%s\": it holds a NUL byte (shown as "
                             "\\0); the commands are %s\n",
                             shown.c_str(), Commands);
                // Flushed before the answer goes out, so a script that has read "failed" finds the
                // reason already written.
                std::fflush(stderr);
                ++unknown_;
                done(line, true);
            } else if (line == "reopen" || line == "new-instance" || line == "close") {
                // Not answered here. `close` is answered when the session is over, the other two
                // when the outcome of their new editor is known.
                ending_ = line;
            } else if (line == "measure") {
                // The callback gives true for success and `done` wants to know about failure,
                // hence the negation. The callback counts its own failures.
                done(line, !measure());
            } else if (line == "views" || line == "host-calls") {
                // The answer follows the output, so a script can collect lines until it meets
                // "Command views done" or "Command host-calls done".
                if (line == "views")
                    printViews(session.views());
                else
                    hostCalls();
                done(line);
            } else if (line == "hide" || line == "show") {
                // A window mapped anew is answered once the editor has painted it: the lines
                // after it wait for the session to read on.
                if (session.showWindow(line == "show")) {
                    showing_ = line;
                    return false;
                }
                // Reached when the session has nothing to wait for.
                done(line);
            } else if (line.rfind("picture ", 0) == 0 && line.size() > 8) {
                // The name starts after the eight characters of "picture ", so "picture a.png"
                // saves a.png, and blanks inside the name are kept. A bare "picture " has lost its
                // blank to the trimming above and is answered as unknown.
                std::string why;
                const bool saved = session.savePicture(line.substr(8), why);
                if (!saved) {
                    std::fprintf(stderr, "zek-vst3-host: --commands: picture: %s\n", why.c_str());
                    std::fflush(stderr);
                    ++failedPictures_;
                }
                done(line, !saved);
            } else if (!line.empty()) {
                // Answered, so that a script waiting for the answer goes on.
                std::fprintf(stderr,
                             "zek-vst3-host: --commands: unknown command \"%s\"; the commands are %s\n",
                             line.c_str(), Commands);
                std::fflush(stderr);
                ++unknown_;
                done(line, true);
            }
        }
        return !ending_.empty();
    }

    // Printed to the user in both messages about unknown commands. The comparisons above do not
    // read it, so a new command has to be added in both places.
    static constexpr char Commands[] =
        "measure, views, picture FILE.png, hide, show, host-calls, reopen, new-instance, close";

    // Bytes read but not yet run: an unfinished line, or whole lines held back for the next
    // session.
    std::string pending_;
    // Set by the command that ends a session, and non-empty until takeEnding collects it.
    std::string ending_;
    // A `show` whose window the editor has yet to paint, unanswered.
    std::string showing_;
    // Never reset. A session reopened by the last line of the input therefore closes by itself on
    // its first reads.
    bool isEnded_ = false;
    // The counters belong to main, which reads them in endStatus, so they must outlive this
    // object.
    int& unknown_;
    int& failedPictures_;
};

// --album: three editor sessions, each opening a new editor as a user reopens it. The first
// only sets the stored scale to 100 %, the next two write the pictures at 100 % and 150 %; the
// last puts back the scale the user had.
int writeAlbum(Vst3Plugin& plugin, const std::string& className, zek::vst3host::EditorOptions options) {
    // Filled by the first session through the pointer below. A value still at 0 means that no
    // stored scale was found, and 1.0 is put back instead.
    double userScale = 0.0;
    zek::vst3host::EditorOptions setScale = options;
    // Without a folder the first session takes no pictures, and its list of views is thrown away.
    // It ends as soon as that list has been given.
    setScale.albumFolder.clear();
    setScale.onViews = [](const std::string&) {};
    setScale.endAfterViews = true;
    setScale.storeScale = 1.0;
    setScale.storedScale = &userScale;
    if (const int status = showEditor(plugin, className, setScale)) return status;
    // Set before the sessions so that showEditor keeps it: each picture is reported with its size
    // as it is saved, not as a screenshot at the end.
    options.onPicture = [](const std::string& path, int width, int height) {
        std::fprintf(reports, "Album picture %s %d x %d\n", path.c_str(), width, height);
    };
    options.albumSuffix = "-100";
    // A stored scale shows in the next editor, not in this one. The pictures named -100 are drawn
    // at the 1.0 stored by the first session, and this 1.5 is what the -150 session opens with.
    options.storeScale = 1.5;
    if (const int status = showEditor(plugin, className, options)) return status;
    options.albumSuffix = "-150";
    options.storeScale = userScale > 0.0 ? userScale : 1.0;
    return showEditor(plugin, className, options);
}

// The options that take a value, with the values each accepts.
struct ValueOption {
    // Compared with the whole argument, dashes included; there is no --name=value form.
    const char* name;
    // Fits into two messages, "needs a value (...)" and the one for a bad value, so it is worded
    // as a noun phrase.
    const char* accepted;
};
// An option is known only if it stands here, even when main has a branch for it. The limits in the
// texts are not enforced from this table: the checks in main hold the same numbers and have to
// change with them.
constexpr ValueOption ValueOptions[] = {
    {"--class", "a class index or class ID that --list shows"},
    {"--set", "<id>=<value>: a parameter id and a normalised value from 0 to 1, such as 3=0.5"},
    {"--automate", "<id>=<value>: a parameter id and a normalised value from 0 to 1, such as 3=0.5"},
    {"--gain", "frequencies in Hz above 0 and below half the --rate, separated by commas; or third-octave"},
    {"--bands", "a title prefix of gain parameters, such as 1EQ"},
    {"--plot", "an SVG file name"},
    {"--in", "a WAV file name"},
    {"--out", "a WAV file name"},
    {"--screenshot", "a PNG file name"},
    {"--next-screenshot", "a PNG file name"},
    {"--window", "a window template name, such as ui:win-settings"},
    {"--album", "a folder name"},
    {"--channels", "mono, stereo, 5.1, 7.1 or a channel count from 1 to 64"},
    {"--after", "seconds from 0 to 3600"},
    {"--program", "a program number from 0"},
    {"--signal", "sines or sweep"},
    {"--rate", "a sample rate in Hz from 1000 to 1536000"},
    {"--block", "a block size in samples from 1 to 65536"},
    {"--precision", "32 or 64"},
    {"--seconds", "seconds above 0, up to 600"},
    {"--level", "a peak level in dBFS from -120 to 0"},
};

// Null tells main that the option is unknown. A found entry points into the constant table and
// stays valid for the whole run.
const ValueOption* findValueOption(const std::string& name) {
    for (const ValueOption& o : ValueOptions)
        if (name == o.name) return &o;
    return nullptr;
}

// The channel count of a --channels layout: a name or a count; 0 when it is neither.
int layoutChannels(const char* text) {
    // Names are tried before numbers, since "5.1" is a layout and not a count: it gives 6, the
    // low-frequency channel included, just as "6" does.
    static const std::pair<const char*, int> Names[] = {{"mono", 1}, {"stereo", 2}, {"5.1", 6}, {"7.1", 8}};
    for (const auto& [name, count] : Names)
        if (std::strcmp(text, name) == 0) return count;
    long n = 0;
    // Text that is no number and a count outside 1 to 64 both end as 0, which the caller treats as
    // a bad value.
    return parseLong(text, n) && n >= 1 && n <= 64 ? static_cast<int>(n) : 0;
}

// Gives the main buses that many channels each, as a host sets up a track of that layout.
bool setLayout(Vst3Plugin& plugin, int channels, std::string& error) {
    // Stopped first, because a VST3 plug-in takes a new bus arrangement only while it is inactive.
    if (!plugin.stop() || !plugin.setMainChannels(channels, channels)) {
        error = plugin.error();
        return false;
    }
    // Success is judged by what the buses report afterwards, as a plug-in may accept the call and
    // settle on another layout. One asked for 6 channels that stays at stereo is refused with "the
    // plug-in took 2 in / 2 out".
    if (plugin.mainInputChannels() == channels && plugin.mainOutputChannels() == channels) return true;
    error = "the plug-in took " + std::to_string(plugin.mainInputChannels()) + " in / " +
            std::to_string(plugin.mainOutputChannels()) + " out";
    return false;
}

// The plug-in's program-change parameter; null when it has none.
const ParamDesc* programParameter(Vst3Plugin& plugin) {
    // The first flagged parameter wins. The pointer leads into the instance's own list and is good
    // only as long as that instance; main has finished with it before a session can replace the
    // plug-in.
    for (const ParamDesc& p : plugin.parameters())
        if (p.flags & zek::vst3::ParameterInfo::kIsProgramChange) return &p;
    return nullptr;
}

// Lets main refuse an unknown id as a bad command line before any value is applied or anything
// printed.
bool hasParameter(Vst3Plugin& plugin, long id) {
    const auto& params = plugin.parameters();
    return std::any_of(params.begin(), params.end(), [&](const ParamDesc& p) { return p.id == id; });
}

// Whole numbers are written whole (1000000, not 1e+06).
std::string formatNumber(double value) {
    // Ten significant digits with sign, point and exponent stay well below 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

} // namespace

// The checks run from cheap to costly: first what the command line alone decides, then what needs
// the bundle, then what needs the instance. Values refused along the way end with status 2 before
// any report line is printed; failures of the work itself give 1.
int main(int argc, char** argv) {
    // What is still buffered for standard output is written at the exit, after the work.
    std::atexit(workDone);
    // A file size limit (ulimit -f) fails the write that reaches it, said in words, rather than
    // ending the run: a picture of the session, or the output.
    std::signal(SIGXFSZ, SIG_IGN);
    // Looked for before any other check, so --help works without a bundle and beside options that
    // would be refused.
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        }
    if (argc < 2) return usageError("no bundle: zek-vst3-host <bundle.vst3> [options]");
    // Catches options given without a bundle. A bundle whose name really starts with a dash can be
    // written as ./-name.
    if (argv[1][0] == '-')
        return usageError(std::string("the bundle comes first: zek-vst3-host <bundle.vst3> [options], not ") + argv[1]);
    const std::string bundle = argv[1];
    bool list = false;
    std::string classArg;
    std::string bandsPrefix;
    std::string plotPath;
    std::string inPath, outPath;
    bool editor = false;
    bool listViews = false;
    bool commands = false;
    zek::vst3host::EditorOptions editorOptions;
    // Tells an --after that was typed from the default, so that the album can choose its own delay
    // and an --after without any picture can be refused.
    bool hasAfter = false;
    // -1 stands for "not given", as 0 is the first program.
    long program = -1;
    int channels = 0; // the plug-in's own layout
    std::string layoutText;
    // A list in the order of the command line, applied in that order, so the later of two values
    // for one parameter holds.
    std::vector<std::pair<long, double>> sets;
    std::vector<std::pair<long, double>> automations;
    std::vector<double> freqs;
    // The text as typed, for the message about the half-rate limit, which can be checked only once
    // all options are read.
    std::string freqText;
    GainMeasureOptions options;
    bool hasRate = false;
    // The options that name one thing; --set and --automate are lists.
    std::vector<std::string> given;

    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--list") {
            list = true;
            continue;
        }
        if (opt == "--editor") {
            editor = true;
            continue;
        }
        if (opt == "--list-views") {
            listViews = true;
            continue;
        }
        if (opt == "--commands") {
            commands = true;
            continue;
        }
        const ValueOption* option = findValueOption(opt);
        if (!option) return usageError("unknown option " + opt);
        if (i + 1 >= argc) return usageError(opt + " needs a value (" + option->accepted + ")");
        // Whatever follows is taken as the value, even when it starts with a dash; --level -12
        // depends on that.
        const char* value = argv[++i];
        auto bad = [&]() { return usageError(badValue(opt, value, option->accepted)); };
        if (opt != "--set" && opt != "--automate") {
            // Plain switches never get here, so repeating one of those is harmless.
            if (std::find(given.begin(), given.end(), opt) != given.end()) return usageError(givenTwice(opt));
            given.push_back(opt);
        }
        double d = 0;
        long n = 0;
        if (opt == "--class") {
            // Later checks take an empty string to mean that the option was not given. An empty
            // value is therefore refused here and for the other text options, as it would
            // otherwise be silently ignored.
            if (!*value) return bad();
            classArg = value;
        } else if (opt == "--set" || opt == "--automate") {
            // Split at the first equals sign: "3=0.5" gives the id 3 and the value 0.5. Anything
            // after a second sign stays in the value's text. The id may go up to 0xFFFFFFFF, the
            // largest 32-bit parameter id.
            const char* eq = std::strchr(value, '=');
            if (!eq) return bad();
            const std::string id(value, eq);
            if (!parseLong(id.c_str(), n) || n < 0 || n > 0xFFFFFFFFl || !parseDouble(eq + 1, d) || d < 0 || d > 1)
                return bad();
            (opt == "--set" ? sets : automations).emplace_back(n, d);
        } else if (opt == "--gain") {
            freqText = value;
            // The named set still meets the half-rate check after the loop: with --rate 32000 its
            // top centre of 20 kHz lies above 16000 Hz, and the line is refused.
            if (std::strcmp(value, "third-octave") == 0) {
                freqs = thirdOctaveFrequencies();
                continue;
            }
            std::string text = value;
            size_t start = 0;
            // For "100,200" the pieces start at 0 and 4, and the loop ends with start at 8, past
            // the length of 7. The <= makes the empty piece after a trailing comma go through the
            // number check as well, instead of being dropped unseen.
            while (start <= text.size()) {
                const size_t comma = std::min(text.find(',', start), text.size());
                if (!parseDouble(text.substr(start, comma - start).c_str(), d) || d <= 0) return bad();
                freqs.push_back(d);
                start = comma + 1;
            }
        } else if (opt == "--bands") {
            if (!*value) return bad();
            bandsPrefix = value;
        } else if (opt == "--plot") {
            if (!*value) return bad();
            plotPath = value;
        } else if (opt == "--in") {
            if (!*value) return bad();
            inPath = value;
        } else if (opt == "--out") {
            if (!*value) return bad();
            outPath = value;
        } else if (opt == "--screenshot") {
            if (!*value) return bad();
            editorOptions.screenshotPath = value;
        } else if (opt == "--window") {
            if (!*value) return bad();
            editorOptions.windowName = value;
        } else if (opt == "--album") {
            if (!*value) return bad();
            editorOptions.albumFolder = value;
        } else if (opt == "--next-screenshot") {
            if (!*value) return bad();
            editorOptions.nextScreenshotPath = value;
        } else if (opt == "--after") {
            if (!parseDouble(value, d) || d < 0 || d > 3600) return bad();
            editorOptions.afterSeconds = d;
            hasAfter = true;
        } else if (opt == "--program") {
            if (!parseLong(value, n) || n < 0) return bad();
            program = n;
        } else if (opt == "--channels") {
            // 0 means that the text was neither a name nor a valid count. As the initial value,
            // the same 0 leaves the plug-in's own layout alone.
            channels = layoutChannels(value);
            if (channels < 1) return bad();
            layoutText = value;
        } else if (opt == "--signal") {
            if (std::strcmp(value, "sines") == 0) {
                options.signal = GainMeasureOptions::Sines;
            } else if (std::strcmp(value, "sweep") == 0) {
                options.signal = GainMeasureOptions::Sweep;
            } else {
                return bad();
            }
        } else if (opt == "--rate") {
            if (!parseDouble(value, d) || d < 1000 || d > 1536000) return bad();
            options.sampleRate = d;
            hasRate = true;
        } else if (opt == "--block") {
            if (!parseLong(value, n) || n < 1 || n > 65536) return bad();
            options.blockSize = static_cast<zek::vst3::int32>(n);
        } else if (opt == "--precision") {
            if (!parseLong(value, n) || (n != 32 && n != 64)) return bad();
            options.sampleSize = n == 64 ? zek::vst3::kSample64 : zek::vst3::kSample32;
        } else if (opt == "--seconds") {
            if (!parseDouble(value, d) || d <= 0 || d > 600) return bad();
            options.seconds = d;
        } else if (opt == "--level") {
            if (!parseDouble(value, d) || d > 0 || d < -120) return bad();
            options.levelDb = d;
        }
    }
    // The measured frequencies lie below half of the rate given anywhere on the line.
    for (double f : freqs)
        if (f >= options.sampleRate / 2)
            return usageError(badValue("--gain", freqText,
                                       "frequencies in Hz above 0 and below " + formatNumber(options.sampleRate / 2) +
                                           ", half the --rate of " + formatNumber(options.sampleRate) + " Hz"));
    if (inPath.empty() != outPath.empty()) return usageError("--in and --out go together");
    // Asked before anything is printed or written: the output may replace the file.
    if (!outPath.empty() && isStandardOutput(outPath)) reports = stderr;
    if (hasRate && !inPath.empty() && !list && freqs.empty() && bandsPrefix.empty())
        return usageError("--rate does not go with --in and --out: a file is processed at its own sample rate "
                          "(--rate sets up --list, --gain and --bands)");
    if (listViews) {
        editorOptions.onViews = printViews;
        // Has to be worked out before the next line turns the editor on, since it asks whether the
        // user typed --editor. From here on --list-views counts as an editor run in all the checks
        // and stages.
        editorOptions.endAfterViews = !editor && editorOptions.screenshotPath.empty();
        editor = true;
    }
    if (!editorOptions.windowName.empty() && editorOptions.screenshotPath.empty())
        return usageError("--window needs --screenshot");
    if (!editorOptions.albumFolder.empty()) {
        if (editor || listViews || !editorOptions.screenshotPath.empty())
            return usageError("--album goes alone, without --editor, --list-views or --screenshot");
        // An explicit --after is kept, 0 included.
        if (!hasAfter) editorOptions.afterSeconds = 1.0;
    }
    // Comes after --list-views has set `editor`, so that `--list-views --screenshot view.png` is
    // accepted without --editor.
    if (!editor && editorOptions.albumFolder.empty() && (!editorOptions.screenshotPath.empty() || hasAfter))
        return usageError("--screenshot and --after need --editor");
    if ((!automations.empty() || !editorOptions.nextScreenshotPath.empty()) && editorOptions.screenshotPath.empty())
        return usageError("--automate and --next-screenshot need --screenshot");
    if (hasAfter && editorOptions.screenshotPath.empty() && editorOptions.albumFolder.empty())
        return usageError("--after needs --screenshot");
    if (commands && !editor) return usageError("--commands needs --editor");
    if (!plotPath.empty() && bandsPrefix.empty()) return usageError("--plot needs --bands");

    std::string error;
    auto module = Vst3Module::load(bundle, error);
    if (!module) {
        std::fprintf(stderr, "zek-vst3-host: %s\n", error.c_str());
        return ExitError;
    }

    const ClassInfo* cls = nullptr;
    // Signed, to be compared with the parsed index without a conversion.
    const long classCount = static_cast<long>(module->classes().size());
    if (classArg.empty()) {
        cls = module->firstAudioEffect();
        if (!cls) {
            std::fprintf(stderr, "zek-vst3-host: the bundle holds no audio effect class\n");
            return ExitError;
        }
    } else if (zek::vst3::Fuid cid; zek::vst3::Fuid::fromString(classArg.c_str(), cid)) {
        // The ID form is tried before the index. Text that parses as an ID is not tried as a
        // number afterwards, even when no class has that ID; cls then stays null and the message
        // below follows.
        cls = module->findClass(cid);
    } else if (long index = 0; parseLong(classArg.c_str(), index) && index >= 0 && index < classCount) {
        cls = &module->classes()[static_cast<size_t>(index)];
    }
    // The message gives the real range: with three classes it says 0 to 2, with a single one just
    // the index 0.
    if (!cls)
        return usageError(badValue("--class", classArg,
                                   (classCount == 1 ? std::string("the class index 0")
                                                    : "a class index from 0 to " + std::to_string(classCount - 1)) +
                                       " or a class ID that --list shows"));
    // --class can name anything the factory exports, a controller class for instance, but only an
    // audio effect can be run here. The default choice passes this test by its nature.
    if (cls->category != zek::vst3::kVstAudioEffectClass)
        return usageError(badValue("--class", classArg, "an audio effect class; \"" + cls->name + "\" is none"));
    // Must name every option that asks for work. One missing here would, when used alone, print
    // the factory and end the run with status 0.
    if (!list && !editor && editorOptions.albumFolder.empty() && program < 0 && sets.empty() && inPath.empty() && freqs.empty() && bandsPrefix.empty()) {
        // Nothing asked: what the bundle holds, and where to go from here.
        printFactory(*module);
        std::fprintf(
            reports,
            "The bundle loads. --list shows the plug-in's buses and parameters; --help lists the options.\n");
        return 0;
    }

    // As a host does, the run keeps its display, so that the server stays up between editor
    // sessions even when it resets once its last client leaves.
    std::optional<zek::vst3host::DisplayHold> display;
    // Made only for runs that open an editor, so processing and measuring need no display.
    if (editor || !editorOptions.albumFolder.empty()) display.emplace();
    auto plugin = Vst3Plugin::create(module, cls->cid, error);
    if (!plugin) {
        std::fprintf(stderr, "zek-vst3-host: %s\n", error.c_str());
        return ExitError;
    }
    // The values that only the plug-in can judge, before anything is printed.
    const ParamDesc* programParam = programParameter(*plugin);
    // The null test has to come first, as the next check reads stepCount. That is the highest
    // program number and not their count: 128 programs have a stepCount of 127.
    if (program >= 0 && !programParam) return usageError("--program: the plug-in has no program parameter");
    if (program >= 0 && program > programParam->stepCount)
        return usageError(badValue("--program", std::to_string(program),
                                   "a program number from 0 to " + std::to_string(programParam->stepCount)));
    // One loop serves both lists, and the address of the list tells which option to name in the
    // message.
    for (const auto* given : {&sets, &automations})
        for (const auto& [id, value] : *given)
            if (!hasParameter(*plugin, id))
                return usageError(badValue(given == &sets ? "--set" : "--automate",
                                           std::to_string(id) + "=" + formatNumber(value),
                                           "the id of a parameter that --list shows; the plug-in has no parameter " +
                                               std::to_string(id)));
    if (!bandsPrefix.empty()) {
        std::vector<std::string> titles;
        std::vector<double> gainsDb;
        // The titles and gains are thrown away: the call only finds out whether the prefix
        // matches, while a bad one can still be reported as a bad command line.
        if (!readBandGains(*plugin, bandsPrefix, titles, gainsDb, error))
            return usageError(badValue("--bands", bandsPrefix, "a title prefix of gain parameters that --list shows, "
                                                               "such as 1EQ; " + error));
    }
    // Before processing is set up, so that the rate is tried with the layout the measures will
    // use.
    if (channels > 0 && !setLayout(*plugin, channels, error))
        return usageError(badValue("--channels", layoutText, "a layout the plug-in takes; " + error));
    const bool measures = list || !freqs.empty() || !bandsPrefix.empty();
    // A trial at this point, so that a refused rate counts as a bad command line. The listing sets
    // processing up again later.
    if (measures && !plugin->setupProcessing(options.sampleRate, options.blockSize, options.sampleSize))
        return usageError(badValue("--rate", formatNumber(options.sampleRate),
                                   "a rate the plug-in takes: " +
                                       acceptedSampleRates(*plugin, options.blockSize, options.sampleSize)));

    // The first report of a normal run, held back until every check that can refuse the command
    // line has passed.
    if (list) printFactory(*module);
    if (program >= 0) {
        // Normalised by the step count: program 5 with 127 steps becomes 5 / 127, about 0.0394. A
        // parameter with no steps has one program, and 0.0 avoids the division by zero.
        const double value = programParam->stepCount > 0 ? static_cast<double>(program) / programParam->stepCount : 0.0;
        if (!plugin->setParameter(programParam->id, value)) {
            std::fprintf(stderr, "zek-vst3-host: --program %ld: %s\n", program, plugin->error().c_str());
            return ExitError;
        }
    }
    bool programSet = program >= 0;
    for (const auto& [id, value] : sets) {
        if (!plugin->setParameter(static_cast<zek::vst3::ParamID>(id), value)) {
            std::fprintf(stderr, "zek-vst3-host: --set %ld: %s\n", id, plugin->error().c_str());
            return ExitError;
        }
        // programParam may be null when only --set was given, and is tested before its id is read.
        programSet = programSet || (programParam && id == programParam->id);
    }
    // The program that plays, which a --set of the program parameter may have changed.
    if (programSet) {
        // programParam cannot be null here, since programSet becomes true only through it.
        // Rounding undoes the normalisation, so that a product such as 4.9999 is still program 5.
        const double value = plugin->parameter(programParam->id);
        std::fprintf(reports, "Program %ld: \"%s\"\n", std::lround(value * programParam->stepCount),
                     plugin->parameterText(programParam->id, value).c_str());
    }
    if (list) {
        // Set up once more, after the program and the --set values, so that the latency and tail
        // printed next are those in effect with them.
        if (!plugin->setupProcessing(options.sampleRate, options.blockSize, options.sampleSize)) {
            std::fprintf(stderr, "zek-vst3-host: %s\n", plugin->error().c_str());
            return ExitError;
        }
        printPlugin(*plugin, options.sampleRate);
    }
    // A server that refuses the host's own connection (at its client limit) refuses the editor's
    // too: said once, before the plug-in is asked for a view.
    if (display && !display->refusal().empty()) {
        std::fprintf(stderr, "zek-vst3-host: --editor: %s\n", display->refusal().c_str());
        return ExitError;
    }
    if (!editorOptions.albumFolder.empty()) {
        // The error_code form reports a failure instead of throwing. A folder that exists already
        // is no error.
        std::error_code made;
        std::filesystem::create_directories(editorOptions.albumFolder, made);
        if (made) {
            // No picture could be saved there: said once, with the reason, as a picture's failure.
            std::fprintf(stderr, "zek-vst3-host: --album: cannot make the folder %s: %s\n",
                         editorOptions.albumFolder.c_str(), made.message().c_str());
            // Counted as one lost picture and not returned at once: the stages after the album
            // still run, and the status becomes 1 at the end.
            ++failedSessionPictures;
        } else if (const int status = writeAlbum(*plugin, cls->name, editorOptions)) {
            return status;
        }
    }
    // Each failed measure of --commands was answered as failed, and so was a line that is no
    // command, and a reopen or new instance whose editor did not open; the run still ends as failed.
    int failedMeasures = 0, unknownCommands = 0, failedPictures = 0;
    // Keeps the name of the command whose editor did not open, for the closing message; empty when
    // there was none.
    std::string failedReopen;
    // Written through editorOptions while a session runs. The loop below uses it to tell a lost
    // display from other failures.
    bool serverLost = false;
    // Called at the two final returns only, so it sees the counters as they stand after all
    // stages. Any counted failure outranks the band check; without one, the check alone decides
    // between 0 and 3.
    auto endStatus = [&](bool checksPassed) {
        if (failedMeasures == 0 && unknownCommands == 0 && failedPictures == 0 && failedSessionPictures == 0 &&
            failedReopen.empty() && !serverLost)
            return checksPassed ? 0 : ExitCheckFailed;
        // Where both go to one place, the failures are named after the final output.
        std::fflush(reports);
        if (failedMeasures > 0)
            std::fprintf(stderr, "zek-vst3-host: --commands: %s of the session failed\n",
                         failedMeasures == 1 ? "a measure" : (std::to_string(failedMeasures) + " measures").c_str());
        if (unknownCommands > 0)
            std::fprintf(stderr, "zek-vst3-host: --commands: %s of the session %s no command\n",
                         unknownCommands == 1 ? "a line"
                                              : (std::to_string(unknownCommands) + " lines").c_str(),
                         unknownCommands == 1 ? "was" : "were");
        if (failedPictures > 0)
            std::fprintf(stderr, "zek-vst3-host: --commands: %s of the session failed\n",
                         failedPictures == 1 ? "a picture" : (std::to_string(failedPictures) + " pictures").c_str());
        if (failedSessionPictures > 0)
            std::fprintf(stderr, "zek-vst3-host: --editor: %s not saved\n",
                         failedSessionPictures == 1
                             ? "a picture was"
                             : (std::to_string(failedSessionPictures) + " pictures were").c_str());
        if (!failedReopen.empty())
            std::fprintf(stderr,
                         "zek-vst3-host: --commands: %s failed: its editor did not open, which ended the "
                         "session\n",
                         failedReopen.c_str());
        if (serverLost)
            std::fprintf(stderr, "zek-vst3-host: --editor: the X server went away, which ended the session\n");
        return ExitError;
    };
    if (editor) {
        // Cleared by the callback but tested only after the session, so a refused value does not
        // close the editor.
        bool automated = true;
        // Captures the plug-in pointer by reference, so after a new-instance the values go to the
        // instance in use. One refused value does not keep the rest from being set.
        editorOptions.afterScreenshot = [&] {
            for (const auto& [id, value] : automations)
                if (!plugin->setParameter(static_cast<zek::vst3::ParamID>(id), value)) {
                    std::fprintf(stderr, "zek-vst3-host: --automate %ld: %s\n", id, plugin->error().c_str());
                    automated = false;
                }
        };
        // Declared outside the session loop, so lines that arrived behind a `reopen` are still
        // there for the next editor.
        CommandInput input(unknownCommands, failedPictures);
        editorOptions.serverLost = &serverLost;
        // Measures the open plug-in with the parameters as they are at that moment. Bands outside
        // the tolerance do not make it fail: it is false only when there is no --bands prefix or
        // no response could be measured.
        auto measure = [&] {
            BandResponse response;
            if (bandsPrefix.empty()) {
                std::fprintf(stderr, "zek-vst3-host: --commands: measure needs --bands\n");
            } else if (!measureBandResponse(*plugin, bandsPrefix, options, response, error)) {
                std::fprintf(stderr, "zek-vst3-host: --commands: measure: --bands %s: %s\n", bandsPrefix.c_str(),
                             error.c_str());
            } else {
                printBandResponse(response, reports);
                return true;
            }
            std::fflush(stderr);
            ++failedMeasures;
            return false;
        };
        // A reopen or new instance is answered once its editor takes commands, or as failed when
        // its editor does not open.
        std::string unanswered;
        // Without --commands, standard input is never read.
        if (commands) {
            editorOptions.commandFd = STDIN_FILENO;
            editorOptions.onCommandInput = [&](const SessionAccess& session) {
                // The first call from a new session shows that its editor takes commands. The
                // `reopen` or `new-instance` that led to it is answered here, ahead of the lines
                // waiting behind it.
                if (!unanswered.empty()) CommandInput::done(std::exchange(unanswered, std::string()));
                return input.read(measure, [&] {
                    // The calls are taken out of the handler, so the next host-calls prints only
                    // what came after this one.
                    for (const std::string& call : plugin->handler().takeCalls())
                        std::fprintf(reports, "Host call %s\n", call.c_str());
                }, session);
            };
        }
        // One pass is one session. Only a `reopen` or `new-instance` leads to another; a closed
        // window, a `close` and a failure all leave the loop.
        for (;;) {
            if (const int status = showEditor(*plugin, cls->name, editorOptions)) {
                // An editor that fails outright ends the run here. One that failed after a
                // `reopen` or `new-instance`, or because the X server went away, does not: the
                // remaining stages run and endStatus still gives 1.
                if (unanswered.empty() && !serverLost) return status;
                // The instance is there still: what follows the session runs with it.
                if (!unanswered.empty()) {
                    failedReopen = std::exchange(unanswered, std::string());
                    CommandInput::done(failedReopen, true);
                }
                break;
            }
            // An editor that opened and was closed before it took a command opened all the same.
            if (!unanswered.empty()) CommandInput::done(std::exchange(unanswered, std::string()));
            // Empty when the session ended without a command, for example when the user closed the
            // window.
            const std::string ending = input.takeEnding();
            if (ending == "new-instance") {
                // Lets go of the old instance before the new one is made. Assigning directly would
                // build the second while the first still existed.
                plugin.reset();
                plugin = Vst3Plugin::create(module, cls->cid, error);
                // A new instance starts with its own layout, so that of --channels is set again.
                // The --program and --set values are not, so the new instance begins with its own
                // values.
                if (!plugin || (channels > 0 && !setLayout(*plugin, channels, error))) {
                    std::fprintf(stderr, "zek-vst3-host: new-instance: %s\n", error.c_str());
                    CommandInput::done(ending, true);
                    return ExitError;
                }
            }
            if (ending != "reopen" && ending != "new-instance") {
                // `close` is answered here, when the window is gone and the changed parameters
                // have been printed.
                if (!ending.empty()) CommandInput::done(ending);
                break;
            }
            unanswered = ending;
        }
        // Ends the run before the file and the measures, which would otherwise work with values
        // that were not all set.
        if (!automated) return ExitError;
    }
    if (!inPath.empty()) {
        // After the sessions and before the measures, so the file is processed with the parameters
        // the editor left. A failure here skips the measures.
        if (const int status = processFile(*plugin, inPath, outPath, options)) return status;
    }
    // Stays true without --bands, so endStatus then has no check to fail.
    bool checksPassed = true;
    if (!bandsPrefix.empty()) {
        BandResponse response;
        // The result is kept so that workDone comes between the measuring and every message about
        // it, whichever way it went.
        const bool measured = measureBandResponse(*plugin, bandsPrefix, options, response, error);
        workDone();
        if (!measured) {
            std::fprintf(stderr, "zek-vst3-host: --bands %s: %s\n", bandsPrefix.c_str(), error.c_str());
            return ExitError;
        }
        printBandResponse(response, reports);
        // A failed check stops nothing: the plot and the gain table are still produced, and the
        // run ends with 3 only if no other failure takes its place.
        checksPassed = response.passed();
        if (!plotPath.empty()) {
            if (!plotBandResponse(*plugin, response, options, cls->name, plotPath, error)) {
                std::fprintf(stderr, "zek-vst3-host: --plot %s: %s\n", plotPath.c_str(), error.c_str());
                return ExitError;
            }
            std::fprintf(reports, "Plot written to %s\n", plotPath.c_str());
        }
    }
    if (freqs.empty()) return endStatus(checksPassed);

    std::vector<GainPoint> points;
    const bool measured = measureGain(*plugin, freqs, options, points, error);
    workDone();
    if (!measured) {
        std::fprintf(stderr, "zek-vst3-host: %s\n", error.c_str());
        return ExitError;
    }
    if (options.signal == GainMeasureOptions::Sweep) {
        std::fprintf(reports, "Measured gain at %g Hz: one %g s sweep", options.sampleRate, options.seconds);
    } else {
        std::fprintf(reports, "Measured gain at %g Hz: one %g s sine per frequency", options.sampleRate,
                     options.seconds);
    }
    // Read after the measuring, when the plug-in is set up for the rate named in this line.
    std::fprintf(reports, " at %g dBFS peak; latency %u samples, tail %u samples at this rate\n",
                 options.levelDb, plugin->latencySamples(), plugin->tailSamples());
    // The headings share their widths with the rows: 12 characters for the frequency, then two
    // blanks and 11 per channel, which is the length of "gain_db_ch0".
    std::fprintf(reports, "%12s", "frequency_hz");
    for (int c = 0; c < plugin->mainOutputChannels(); ++c)
        std::fprintf(reports, "  gain_db_ch%d", c);
    std::fprintf(reports, "\n");
    for (const GainPoint& p : points) {
        std::fprintf(reports, "%12.3f", p.frequency);
        // 5e-5 is half of the last printed decimal, so -0.00003 would round to a zero that still
        // carried its minus sign; such values are replaced by a plain 0.
        for (double g : p.gainDb)
            std::fprintf(reports, "  %11.4f", std::fabs(g) < 5e-5 ? 0.0 : g); // no "-0.0000"
        std::fprintf(reports, "\n");
    }
    return endStatus(checksPassed);
}
