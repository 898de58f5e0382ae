#include "ArdourStacks.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

namespace zek::test {
namespace {

struct Frame {
    int index = 0;
    std::string function;
    // As gdb prints it; empty when it prints none.
    std::string address;
    // The library's path; empty when neither gdb nor the address tells.
    std::string library;
    bool ours = false;
};

struct Thread {
    std::string number, name;
    // Innermost first, as gdb prints them.
    std::vector<Frame> frames;
};

// The threads as gdb printed them at one stop of the program.
struct Sample {
    // The thread that received the signal, and the signal; empty when the account names none.
    std::string stopped, signal;
    std::vector<Thread> threads;

    Thread const* thread(std::string const& number) const {
        const auto t =
            std::find_if(threads.begin(), threads.end(), [&](Thread const& t) { return t.number == number; });
        return t == threads.end() || t->frames.empty() ? nullptr : &*t;
    }
};

std::string inWords(Thread const& t) {
    return "thread " + t.number + (t.name.empty() ? "" : " \"" + t.name + "\"");
}

std::string inWords(Frame const& f) {
    // Appended: a literal before a temporary string trips GCC 12's -Wrestrict at -O3.
    std::string words = "#";
    words += std::to_string(f.index);
    words += ' ';
    words += f.function.empty() ? std::string("??") : f.function;
    return words;
}

// The name of a function without its namespaces, its parameters and the C library's prefixes
// ("__GI___lll_lock_wait" is "lll_lock_wait").
std::string bareName(std::string const& function) {
    std::string name = function.substr(0, function.find('('));
    if (const auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    static const std::regex prefix(R"(^_*(?:GI_+)?)");
    return std::regex_replace(name, prefix, "", std::regex_constants::format_first_only);
}

// Whether a frame of the C library (or of the sanitizer's runtime) blocks its thread: a lock, a
// condition, a semaphore, a join, a sleep, a futex.
bool waits(Frame const& f) {
    static const std::regex blocking(
        R"(^(?:futex\w*|lll_lock_wait\w*|pthread_mutex_\w*lock\w*|pthread_cond_\w*wait\w*|pthread_rwlock_\w*lock)"
        R"(|pthread_\w*join\w*|(?:new_)?sem_\w*wait\w*|do_futex_wait\w*|\w*nanosleep\w*|g?usleep|sleep)"
        R"(|(?:internal_)?sched_yield|(?:internal_)?syscall\w*|LockSlow)$)");
    return std::regex_match(bareName(f.function), blocking);
}

bool startsAThread(Frame const& f) {
    static const std::regex start(R"(^(?:start_thread|clone3?)$)");
    return std::regex_match(bareName(f.function), start);
}

class Account {
public:
    Account(std::string const& text, std::string const& module) {
        static const std::regex signalled(R"re(^(?:Thread (\d+) .*|Program) received signal (SIG[A-Z]+))re");
        static const std::regex library(R"re(^(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+\S+(?: \(\*\))?\s+(/.+)$)re");
        static const std::regex header(R"re(^Thread (\d+) \((.*)\):$)re");
        static const std::regex quoted(R"re("(.*)"$)re");
        static const std::regex frame(R"re(^#(\d+)\s+(?:(0x[0-9a-f]+) in )?(.*)$)re");
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, signalled)) {
                samples.push_back({m[1].matched ? m[1].str() : "1", m[2], {}});
            } else if (std::regex_match(line, m, library)) {
                libraries_.push_back({std::stoull(m[1], nullptr, 16), std::stoull(m[2], nullptr, 16), m[3]});
            } else if (std::regex_match(line, m, header)) {
                Thread t;
                t.number = m[1];
                const std::string inside = m[2];
                if (std::smatch q; std::regex_search(inside, q, quoted)) t.name = q[1];
                if (samples.empty()) samples.emplace_back();
                samples.back().threads.push_back(t);
            } else if (!samples.empty() && !samples.back().threads.empty() && std::regex_match(line, m, frame)) {
                Frame f;
                f.index = std::stoi(m[1]);
                f.address = m[2];
                const std::string rest = m[3];
                f.function = rest.substr(0, rest.find(" ("));
                f.library = libraryOf(rest, m[2].matched ? std::optional(std::stoull(m[2], nullptr, 16))
                                                         : std::nullopt);
                static const std::regex ourSource(R"re( at (?:(?:\.\.?/)*|/.*/)Sources/[^:]+:\d+$)re");
                f.ours = f.library.empty() ? std::regex_search(rest, ourSource)
                                           : f.library.ends_with("/" + module);
                samples.back().threads.back().frames.push_back(f);
            }
        }
    }

    // One for each stop of the program, in order.
    std::vector<Sample> samples;

private:
    // The library of a frame, as gdb names it after "at" or "from", or by its address; empty when
    // neither tells.
    std::string libraryOf(std::string const& rest, std::optional<unsigned long long> pc) const {
        static const std::regex named(R"re( (?:at|from) (/[^:]+)$)re");
        if (std::smatch m; std::regex_search(rest, m, named)) return m[1];
        if (pc)
            for (Text const& t : libraries_)
                if (*pc >= t.low && *pc < t.high) return t.path;
        return "";
    }

    struct Text {
        unsigned long long low, high;
        std::string path;
    };
    std::vector<Text> libraries_;
};

std::vector<Frame>::const_iterator firstOurs(std::vector<Frame> const& frames) {
    return std::find_if(frames.begin(), frames.end(), [](Frame const& f) { return f.ours; });
}

// Why the plug-in holds the thread; empty when it does not.
std::string holdsWhy(Thread const& t, std::string const& ardourLibraries) {
    const auto ours = firstOurs(t.frames);
    if (ours == t.frames.end()) return "";
    if (t.number == "1") return "the script's thread is in the plug-in at " + inWords(*ours);
    const auto outermost = std::find_if_not(t.frames.rbegin(), t.frames.rend(), startsAThread);
    if (outermost->ours) {
        const auto intoArdour = std::find_if(t.frames.rbegin(), t.frames.rend(), [&](Frame const& f) {
            return f.library.starts_with(ardourLibraries);
        });
        if (intoArdour == t.frames.rend()) return "";
        return "the plug-in's " + inWords(t) + " is inside a call into Ardour at " + inWords(*intoArdour);
    }
    // Named by the outermost of the frames that wait: the call the plug-in made.
    const auto blocked = std::find_if(std::make_reverse_iterator(ours), t.frames.rend(), waits);
    if (blocked == t.frames.rend()) return "";
    return inWords(t) + " of Ardour's waits in the plug-in: " + inWords(*blocked) + " inside " +
           inWords(*ours);
}

// The thread's innermost frame of the plug-in's where it runs there, no frame inside it waiting;
// the frames' end where it is out of the plug-in or waits in it.
std::vector<Frame>::const_iterator runsAt(Thread const& t) {
    const auto ours = firstOurs(t.frames);
    return std::any_of(t.frames.begin(), ours, waits) ? t.frames.end() : ours;
}

// Frames named alike; without a name, at the same address.
bool sameFrame(Frame const& a, Frame const& b) {
    if (a.function.empty() || b.function.empty()) return !a.address.empty() && a.address == b.address;
    return a.function == b.function;
}

// Why the plug-in holds a thread that runs at the same innermost frame of its in both samples: it
// spins there; empty when it does not.
std::string spinsWhy(Thread const& first, Thread const* second) {
    if (!second) return "";
    const auto at = runsAt(first), then = runsAt(*second);
    if (at == first.frames.end() || then == second->frames.end() || !sameFrame(*at, *then)) return "";
    return inWords(first) + " spins in the plug-in: it runs at " + inWords(*at) + " in both samples, a second apart";
}

StacksVerdict crashVerdict(Sample const& s) {
    Thread const* crashed = s.thread(s.stopped);
    const std::string which = "the thread that received " + s.signal;
    if (!crashed) return {false, "gdb's account holds no stack of " + which};
    if (const auto ours = firstOurs(crashed->frames); ours != crashed->frames.end())
        return {false, which + ", " + inWords(*crashed) + ", is in the plug-in at " + inWords(*ours)};
    return {true, which + ", " + inWords(*crashed) + ", has no frame of the plug-in"};
}

} // namespace

StacksVerdict judgeStacks(std::string const& account, std::string const& module,
                          std::string const& ardourLibraries) {
    const Account a(account, module);
    if (a.samples.empty() || a.samples[0].signal.empty())
        return {false, "gdb's account names no signal that stopped Ardour, so nothing clears the plug-in"};
    Sample const& first = a.samples[0];
    if (first.signal != "SIGINT") return crashVerdict(first);
    if (!first.thread("1")) return {false, "gdb's account holds no stack of the script's thread"};
    if (a.samples.size() < 2)
        return {false, "gdb's account holds one sample of the hang, so a thread that spins in the plug-in cannot be "
                       "told"};
    Sample const& second = a.samples[1];
    // Ardour crashed between the samples.
    if (second.signal != "SIGINT") return crashVerdict(second);
    for (Sample const* sample : {&first, &second})
        for (Thread const& t : sample->threads)
            if (std::string why = holdsWhy(t, ardourLibraries); !why.empty()) return {false, why};
    for (Thread const& t : first.threads)
        if (std::string why = spinsWhy(t, second.thread(t.number)); !why.empty()) return {false, why};
    return {true, "the plug-in holds no thread: the script's thread is out of it, no thread of Ardour's waits in "
                  "it, none of its own is inside a call into Ardour, and none runs at the same frame of the "
                  "plug-in's in both samples"};
}

} // namespace zek::test
