#pragma once
// The desktop's file dialog program replaced by a script, for tests that choose
// files through the file dialog service.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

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

// Pumps the loop until every dialog request has been answered.
inline void awaitDialogs(platform::RunLoop& loop) {
    for (int i = 0; i < 2000 && FileDialog.dialogs.getCount() > 0; ++i) {
        loop.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    loop.pump();
}

} // namespace zek::test
