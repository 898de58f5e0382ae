#pragma once
// The desktop's file dialog program replaced by a script, for tests that choose
// files through the file dialog service.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CFileDialog.h"
#include "ZekRunLoop.h"
#include "UI/FileDialogTestHook.h"
#include "ZekTestEnv.h"

namespace zek::test {

// The next dialogs answer path (an empty path cancels) and write their arguments,
// one a line, to folder/args.txt.
inline void scriptDialog(TempFolder const& folder, std::string const& path) {
    const std::string script = folder / "dialog.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (folder / "args.txt") << "'\nprintf '%s' '"
                          << path << "'\nexit " << (path.empty() ? 1 : 0) << "\n";
    chmod(script.c_str(), 0755);
    setTestDialogProgram(CString(script.c_str()));
}

// A stand-in for zenity written to program: each call writes its arguments, each followed by
// '|', as a line of folder/calls; a question exits with the code in folder/question, a file
// dialog answers the next line of folder/answers as a name in folder, or cancels when none is
// left (see answerDialogs).
inline void writeStandInZenity(TempFolder const& folder, std::string const& program) {
    std::ofstream(program)
        << "#!/bin/sh\nPATH=/usr/bin:/bin\nd='" << folder.path()
        << "'\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >> \"$d/calls\"\necho >> \"$d/calls\"\n"
           "case \"$1\" in --question) exit $(cat \"$d/question\");; esac\n"
           "a=$(sed -n \"$(grep -c -- --file-selection \"$d/calls\")p\" \"$d/answers\")\n"
           "[ -n \"$a\" ] || exit 1\nprintf '%s\\n' \"$d/$a\"\n";
    chmod(program.c_str(), 0755);
}

// The stand-in's next dialogs answer these names in turn, and its questions exit with
// question (0 for the default button); the calls so far are forgotten.
inline void answerDialogs(TempFolder const& folder, std::vector<std::string> const& names, int question) {
    std::ofstream answers(folder / "answers");
    for (auto const& name : names)
        answers << name << "\n";
    std::ofstream(folder / "question") << question << "\n";
    std::filesystem::remove(folder / "calls");
}

// The stand-in's calls since answerDialogs, a line each.
inline std::vector<std::string> dialogCalls(TempFolder const& folder) {
    std::ifstream in(folder / "calls");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Pumps the loop until every dialog request has been answered.
inline void awaitDialogs(platform::RunLoop& loop) {
    for (int i = 0; i < 2000 && FileDialog.dialogs.getCount() > 0; ++i) {
        loop.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    loop.pump();
}

} // namespace zek::test
