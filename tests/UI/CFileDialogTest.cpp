#include "CFileDialog.h"

#include "CAppData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <csignal>
#include <thread>

#include "Core/CObjectEventTestSupport.h"
#include "FileDialogTestHook.h"
#include "ScriptedDialog.h"
#include "ZekRunLoop.h"
#include "ZekTestEnv.h"
#include "ZekTestErrors.h"

namespace zek::test::file_dialog_test {
namespace {

std::string utf8(CString const& s) {
    const CString::ByteBuffer b = s.convertToUTF8();
    return reinterpret_cast<char const*>(b.data);
}

// A stand-in dialog program: records its arguments, prints a path and exits
// with the given code.
class FileDialogTest : public EventTreeTest {
protected:
    void SetUp() override {
        EventTreeTest::SetUp();
        requester = listener(ui, "curve");
        ASSERT_NE(requester, nullptr);
        requester->listenObject(requester->getFullName(), "ping", "on-ping");
    }
    void TearDown() override {
        setTestDialogProgram(CString());
        // A case that ended the dialogs leaves them able to start again.
        EXPECT_EQ(errorMessage(FileDialog.init(CString())), "");
        EventTreeTest::TearDown();
    }

    void script(std::string const& output, int exitCode) {
        const std::string path = dir / "dialog.sh";
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir / "args.txt") << "'\nprintf '%s' '"
                            << output << "'\nexit " << exitCode << "\n";
        chmod(path.c_str(), 0755);
        setTestDialogProgram(path.c_str());
    }
    std::string args() {
        std::stringstream s;
        s << std::ifstream(dir / "args.txt").rdbuf();
        return s.str();
    }
    // Pumps the loop until the request is gone (the program runs on a thread).
    void finish() {
        for (int i = 0; i < 2000 && FileDialog.dialogs.getCount() > 0; ++i) {
            loop->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        loop->pump();
        EXPECT_EQ(FileDialog.dialogs.getCount(), 0);
    }
    std::string arg(char const* name) {
        auto* node = requester->lastArgs.findNode(name);
        return node ? utf8(node->value.getString()) : "<none>";
    }

    TempFolder dir;
    CListener* requester = nullptr;
};

CFileDialog::CCreateDialogParams request(int mode) {
    CFileDialog::CCreateDialogParams p;
    p.mode = mode;
    p.fileTypes["csv"] = "Comma-separated values file";
    p.resultEvent = "ping";
    return p;
}

TEST_F(FileDialogTest, ChosenPathArrivesAsEvent) {
    const std::string note = "\xF0\x9F\x8E\xB5";
    struct Case {
        int mode;
        std::string output;
        std::string filename, extension, path;
    } cases[] = {
        {0, "/home/u/curves/eq.csv\n", "eq.csv", "csv", "/home/u/curves/"},
        {1, "/d/My Curve", "My Curve.csv", "csv", "/d/"},
        {1, "/d/a.b.", "a.b..csv", "csv", "/d/"},
        {0, "/d/" + note + "\xC3\xBC.csv\n", note + "\xC3\xBC.csv", "csv", "/d/"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.output);
        clearCalls();
        requester->lastArgs.clear();
        script(c.output, 0);
        ASSERT_EQ(errorMessage(FileDialog.createDialog(requester, request(c.mode))), "");
        finish();
        ASSERT_EQ(callNames(), (std::vector<std::string>{"ui.curve:on-ping"}));
        EXPECT_EQ(arg("filename"), c.filename);
        EXPECT_EQ(arg("extension"), c.extension);
        EXPECT_EQ(arg("path"), c.path);
    }
}

TEST_F(FileDialogTest, ArgumentsAndCancel) {
    script("", 1);
    auto p = request(1);
    p.defaultName = "a|b/c?d:e";
    p.initialFolder = dir.path().c_str();
    ASSERT_EQ(errorMessage(FileDialog.createDialog(requester, p)), "");
    finish();
    EXPECT_TRUE(callNames().empty());
    EXPECT_EQ(args(), "--file-selection\n--save\n--confirm-overwrite\n--filename=" + dir.path() +
                          "/a b c d:e\n"
                          "--file-filter=Comma-separated values file | *.csv\n");
}

// The desktop's dialog program found on the PATH, with a display to show it on: a stand-in
// zenity.
class StandInZenityTest : public FileDialogTest {
protected:
    void SetUp() override {
        FileDialogTest::SetUp();
        std::filesystem::create_directories(dir / "bin");
        writeStandInZenity(dir, dir / "bin/zenity");
    }
    ScopedEnv path{"PATH", (dir / "bin").c_str()};
    ScopedEnv display{"DISPLAY", ":97"};
};

// A save asks before it replaces a file. zenity asks for the file it returns; a name typed
// without the extension gains it here, and the file of that name is asked for through the
// same program. "Cancel" opens the dialog again at the typed name.
TEST_F(StandInZenityTest, ASaveAsksBeforeReplacingTheFileItsNameGainsItsExtensionFor) {
    std::ofstream(dir / "keep.csv") << "kept\n";
    const std::string folder = dir.path() + "/";
    const std::string filter = "|--file-filter=Comma-separated values file | *.csv|";
    // The save dialog at the start folder, and again at the typed name.
    const std::string save = "--file-selection|--save|--confirm-overwrite|--filename=" + folder + filter;
    const std::string again =
        "--file-selection|--save|--confirm-overwrite|--filename=" + folder + "keep" + filter;
    const std::string question =
        "--question|--no-markup|--title=Replace file|--text=A file named \"keep.csv\" "
        "already exists. Do you want to replace it?|--ok-label=Replace|--cancel-label=Cancel|";
    struct Case {
        int mode;
        std::vector<std::string> answers;
        int question;
        std::string filename; // "<none>": nothing chosen
        std::vector<std::string> calls;
    } const cases[] = {
        {1, {"keep"}, 0, "keep.csv", {save, question}},
        {1, {"keep"}, 1, "<none>", {save, question, again}},
        {1, {"keep", "other"}, 1, "other.csv", {save, question, again}},
        {1, {"keep.csv"}, 1, "keep.csv", {save}},
        {1, {"fresh"}, 1, "fresh.csv", {save}},
        {0, {"keep"}, 1, "keep.csv", {"--file-selection|--filename=" + folder + filter}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.answers.back() + " " + std::to_string(c.question));
        answerDialogs(dir, c.answers, c.question);
        requester->lastArgs.clear();
        auto p = request(c.mode);
        p.initialFolder = folder.c_str();
        ASSERT_EQ(errorMessage(FileDialog.createDialog(requester, p)), "");
        finish();
        EXPECT_EQ(arg("filename"), c.filename);
        EXPECT_EQ(dialogCalls(dir), c.calls);
    }
    std::ifstream kept(dir / "keep.csv");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept\n");
}

// A dialog opens in its folder while that exists, else in the user's home: never
// in the host's working folder.
TEST_F(FileDialogTest, StartsInAnExistingFolderElseAtHome) {
    const std::string home = dir / "home";
    std::filesystem::create_directories(home);
    ScopedEnv homeVariable("HOME", home);
    const std::pair<std::string, std::string> cases[] = {
        {".", home + "/"},
        {"", home + "/"},
        {"relative/", home + "/"},
        {dir / "gone/", home + "/"},
        {dir.path() + "/", dir.path() + "/"},
    };
    for (auto const& [folder, start] : cases) {
        SCOPED_TRACE(folder);
        script("", 1);
        auto p = request(0);
        p.initialFolder = folder.c_str();
        ASSERT_EQ(errorMessage(FileDialog.createDialog(requester, p)), "");
        finish();
        EXPECT_NE(args().find("--filename=" + start + "\n"), std::string::npos) << args();
    }
}

// Requests that cannot run are answered with an error and closed all the same.
TEST_F(FileDialogTest, FailedModesCloseTheRequest) {
    struct Case {
        int mode;
        char const* message;
    } cases[] = {
        {2, "Choose file dialog not implemented."},
        {7, "Invalid file dialog mode."},
    };
    script("/never", 0);
    for (auto const& c : cases) {
        ASSERT_EQ(errorMessage(FileDialog.createDialog(requester, request(c.mode))), "");
        ASSERT_EQ(FileDialog.dialogs.getCount(), 1);
        const int id = FileDialog.nextId - 1;
        EXPECT_EQ(errorMessage(FileDialog.handleEvent(id)), c.message);
        EXPECT_EQ(FileDialog.dialogs.getCount(), 0);
        loop->pump(); // the posted open finds nothing any more
    }
    EXPECT_TRUE(callNames().empty());
}

// The folder of a chosen file is remembered per key and starts the next dialog;
// a remembered item that does not read refuses the request.
TEST_F(FileDialogTest, RemembersTheFolder) {
    ScopedPreferences prefs;
    for (char const* key : {"/defpath-curves", "defpath-curves"}) {
        SCOPED_TRACE(key);
        auto p = request(0);
        p.defaultPathKey = key;
        std::filesystem::create_directories(dir / "sub");
        script(dir / "sub/x.csv", 0);
        ASSERT_EQ(errorMessage(FileDialog.createDialog(requester, p)), "");
        finish();
        script("", 1);
        ASSERT_EQ(errorMessage(FileDialog.createDialog(requester, p)), "");
        finish();
        EXPECT_NE(args().find("--filename=" + (dir / "sub/") + "\n"), std::string::npos) << args();
    }
    CAppData::ByteBuffer junk;
    junk.replaceStorage(3);
    std::memset(junk.data, 0xFF, 3);
    AppDataGlobal.setData("defpath-junk", junk, nullptr, CFileDialog::AppDataId);
    auto p = request(0);
    p.defaultPathKey = "/defpath-junk";
    EXPECT_NE(errorMessage(FileDialog.createDialog(requester, p)), "");
    EXPECT_EQ(FileDialog.dialogs.getCount(), 0);
}

// Without a dialog program nothing is registered and no program is looked for
// later; the requester learns it from the error message, not from an event.
TEST_F(FileDialogTest, NoDialogProgram) {
    ScopedEnv path("PATH", dir.path());
    ScopedEnv display("DISPLAY", "");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ASSERT_EQ(errorMessage(FileDialog.createDialog(requester, request(0))), "");
    EXPECT_EQ(FileDialog.dialogs.getCount(), 0);
    loop->pump();
    EXPECT_TRUE(callNames().empty());
}

// Module exit while a dialog is open: finish() ends the dialog program, and what it started,
// and waits for its thread, so that no code of the module runs after it. The request goes
// without an answer; dialogs start again after the next init, and none starts before it.
TEST_F(FileDialogTest, FinishEndsTheOpenDialogAndWaitsForItsThread) {
    // The program and a child of its own wait for a go that never comes.
    const std::string program = dir / "waiting.sh";
    std::ofstream(program) << "#!/bin/sh\nsleep 300 &\necho $! > '" << (dir / "child") << "'\necho $$ > '"
                           << (dir / "pid") << "'\nwhile [ ! -e '" << (dir / "go") << "' ]; do sleep 0.05; done\n"
                           << "printf '%s' /never/chosen.csv\n";
    chmod(program.c_str(), 0755);
    setTestDialogProgram(program.c_str());
    ASSERT_EQ(errorMessage(FileDialog.createDialog(requester, request(0))), "");
    auto readPid = [&](char const* name) {
        int pid = 0;
        std::ifstream(dir / name) >> pid;
        return pid;
    };
    for (int i = 0; i < 4000 && (readPid("pid") == 0 || readPid("child") == 0); ++i) {
        loop->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int pid = readPid("pid"), child = readPid("child");
    ASSERT_GT(pid, 0) << "the dialog program did not start";
    ASSERT_GT(child, 0);
    EXPECT_EQ(FileDialog.getRunningCount(), 1);

    FileDialog.finish();
    EXPECT_EQ(FileDialog.getRunningCount(), 0);
    EXPECT_EQ(FileDialog.dialogs.getCount(), 0);
    // Both are gone: the program was reaped by its thread; its child, orphaned, is the
    // system's to reap, so it may linger only as a zombie. A killed process dies when it is next
    // scheduled, so the child may still be on its way out.
    EXPECT_NE(kill(pid, 0), 0);
    auto childState = [&] {
        std::ifstream status("/proc/" + std::to_string(child) + "/stat");
        std::string state;
        if (!status || !(status >> state >> state >> state)) return std::string("gone");
        return state;
    };
    std::string state = childState();
    for (int i = 0; i < 4000 && state != "gone" && state != "Z"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state = childState();
    }
    EXPECT_TRUE(state == "gone" || state == "Z") << "its child still runs: " << state;
    std::ofstream(dir / "go") << "\n";
    loop->pump();
    EXPECT_TRUE(callNames().empty());

    // Until the next init nothing starts; after it, dialogs answer again.
    script("/d/after.csv", 0);
    ASSERT_EQ(errorMessage(FileDialog.createDialog(requester, request(0))), "");
    finish();
    EXPECT_TRUE(callNames().empty());
    ASSERT_EQ(errorMessage(FileDialog.init(CString())), "");
    ASSERT_EQ(errorMessage(FileDialog.createDialog(requester, request(0))), "");
    finish();
    EXPECT_EQ(callNames(), (std::vector<std::string>{"ui.curve:on-ping"}));
}

} // namespace
} // namespace zek::test::file_dialog_test
