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
    // The library's path; empty when neither gdb nor the address tells.
    std::string library;
    bool ours = false;
};

struct Thread {
    std::string number, name;
    // Innermost first, as gdb prints them.
    std::vector<Frame> frames;
};

std::string inWords(Thread const& t) {
    return "thread " + t.number + (t.name.empty() ? "" : " \"" + t.name + "\"");
}

std::string inWords(Frame const& f) {
    return "#" + std::to_string(f.index) + " " + (f.function.empty() ? "??" : f.function);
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
                stopped = m[1].matched ? m[1].str() : "1";
                signal = m[2];
            } else if (std::regex_match(line, m, library)) {
                libraries_.push_back({std::stoull(m[1], nullptr, 16), std::stoull(m[2], nullptr, 16), m[3]});
            } else if (std::regex_match(line, m, header)) {
                Thread t;
                t.number = m[1];
                const std::string inside = m[2];
                if (std::smatch q; std::regex_search(inside, q, quoted)) t.name = q[1];
                threads.push_back(t);
            } else if (!threads.empty() && std::regex_match(line, m, frame)) {
                Frame f;
                f.index = std::stoi(m[1]);
                const std::string rest = m[3];
                f.function = rest.substr(0, rest.find(" ("));
                f.library = libraryOf(rest, m[2].matched ? std::optional(std::stoull(m[2], nullptr, 16))
                                                         : std::nullopt);
                static const std::regex ourSource(R"re( at (?:(?:\.\.?/)*|/.*/)Sources/[^:]+:\d+$)re");
                f.ours = f.library.empty() ? std::regex_search(rest, ourSource)
                                           : f.library.ends_with("/" + module);
                threads.back().frames.push_back(f);
            }
        }
    }

    Thread const* thread(std::string const& number) const {
        const auto t =
            std::find_if(threads.begin(), threads.end(), [&](Thread const& t) { return t.number == number; });
        return t == threads.end() || t->frames.empty() ? nullptr : &*t;
    }

    std::vector<Thread> threads;
    // The thread that received the signal, and the signal; empty when the account names none.
    std::string stopped, signal;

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

} // namespace

StacksVerdict judgeStacks(std::string const& account, std::string const& module,
                          std::string const& ardourLibraries) {
    const Account a(account, module);
    if (a.signal.empty())
        return {false, "gdb's account names no signal that stopped Ardour, so nothing clears the plug-in"};
    if (a.signal != "SIGINT") {
        Thread const* crashed = a.thread(a.stopped);
        const std::string which = "the thread that received " + a.signal;
        if (!crashed) return {false, "gdb's account holds no stack of " + which};
        if (const auto ours = firstOurs(crashed->frames); ours != crashed->frames.end())
            return {false, which + ", " + inWords(*crashed) + ", is in the plug-in at " + inWords(*ours)};
        return {true, which + ", " + inWords(*crashed) + ", has no frame of the plug-in"};
    }
    if (!a.thread("1")) return {false, "gdb's account holds no stack of the script's thread"};
    for (Thread const& t : a.threads)
        if (std::string why = holdsWhy(t, ardourLibraries); !why.empty()) return {false, why};
    return {
        true,
        "the plug-in holds no thread: the script's thread is out of it, no thread of Ardour's waits in it, "
        "and none of its own is inside a call into Ardour"};
}

} // namespace zek::test
