/*
 * Tests the static services of CSystem and the clipboard classes against the real machine: files,
 * environment variables, started programs and the system clipboard. Many tests walk a table of
 * inputs with expected results, and those that need files build them in a temporary folder. Tests
 * that start programs put small shell scripts on PATH and read back what the scripts wrote, so the
 * exact arguments can be compared. The module name and path, the environment, the clipboard and
 * the UI thread mark belong to the whole process, so several tests set them for a scope or put
 * them back at the end.
 */
#include "CClipboard.h"
#include "CErrorCode.h"
#include "CSystem.h"
#include "ZekClipboard.h"

#include <gtest/gtest.h>

#include "Core/LogCapture.h"
#include "ZekTestEnv.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace zek::system_services_test {
namespace {

using test::ScopedEnv;
using test::TempFolder;

// Copies the converted bytes before the local that holds them goes out of scope. The copy stops at
// the first zero byte, so text behind an embedded zero would not take part in a comparison.
std::string str(CString const& s) {
    auto utf8 = s.convertToUTF8();
    return std::string(reinterpret_cast<char const*>(utf8.data));
}

// The stream is a temporary, closed at the end of the statement, so the text is on disk when the
// function returns. An existing file is replaced.
void writeFile(std::string const& path, std::string const& text = "x") {
    std::ofstream(path) << text;
}

// Asks stat directly, so that createFolder is checked without relying on CSystem's own queries. A
// link to a folder counts as a folder, because stat follows links.
bool isFolder(std::string const& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(CSystemServices, IdentityStrings) {
    EXPECT_EQ(str(CSystem::AppVendor), "Zekoran");
    EXPECT_EQ(str(CSystem::AppGroup), "Audio Plug-Ins");
    EXPECT_EQ(str(CSystem::AppFormat), "VST3");
    EXPECT_EQ(str(CSystem::AppName), "Tamsel ZIZ");
}

// The path is derived only while it is still empty. The two statics are saved first and put back
// last; the checks in between are EXPECTs, which let the test go on after a failure and reach the
// restore.
TEST(CSystemServices, InitModuleNameDerivesTheFolderOnce) {
    const CString savedName = CSystem::AppModuleName, savedPath = CSystem::AppModulePath;
    struct Case {
        char const* name;
        char const* pathBefore;
        char const* pathAfter;
    };
    // A name without a slash gives no folder. Otherwise the text up to and including the last
    // slash is taken, and a path that is already set, such as "/kept/", stays.
    const Case cases[] = {
        {"", "", ""},
        {"no-slash.vst3", "", ""},
        {"/usr/lib/vst3/Tamsel ZIZ.vst3", "", "/usr/lib/vst3/"},
        {"/usr/lib/vst3/Tamsel ZIZ.vst3", "/kept/", "/kept/"},
    };
    for (Case const& c : cases) {
        CSystem::AppModuleName = c.name;
        CSystem::AppModulePath = c.pathBefore;
        CSystem::initModuleName();
        EXPECT_EQ(str(CSystem::AppModulePath), c.pathAfter) << c.name;
    }
    CSystem::AppModuleName = savedName;
    CSystem::AppModulePath = savedPath;
}

TEST(CSystemServices, ModuleFileNameOfTheTestProgramAndOfALibrary) {
    char self[PATH_MAX];
    // readlink adds no terminating zero, so one byte of the buffer is held back for the zero
    // written below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // The framework is linked into this program.
    EXPECT_EQ(str(CSystem::getModuleFileName()), self);
    // The address of a function in a shared library has to lead to that library's file, not to the
    // program that calls it.
    const std::string zlib = str(CSystem::getModuleFileName(reinterpret_cast<void const*>(&zlibVersion)));
    EXPECT_EQ(zlib[0], '/');
    EXPECT_NE(zlib.find("libz"), std::string::npos) << zlib;
    // Address 16 lies in no loaded module; the expected answer is an empty name.
    EXPECT_TRUE(CSystem::getModuleFileName(reinterpret_cast<void const*>(std::uintptr_t(16))).isEmpty());
}

TEST(CSystemServices, BundlePathOfAModuleFile) {
    struct Case {
        char const* file;
        char const* bundle;
    };
    // The path is cut only when the folder two levels above the file is "Contents" and something
    // stands before it. In the first case the file, "x86_64-linux" and "Contents" are dropped.
    // "/a/Other/..." has the depth but not the name, and "/Contents/x/m.so" would leave nothing,
    // so both come back unchanged.
    const Case cases[] = {
        {"/usr/lib/vst3/Tamsel ZIZ.vst3/Contents/x86_64-linux/Tamsel ZIZ.so",
         "/usr/lib/vst3/Tamsel ZIZ.vst3"},
        {"/opt/bin/program", "/opt/bin/program"},
        {"/a/Other/x86_64-linux/m.so", "/a/Other/x86_64-linux/m.so"},
        {"/Contents/x/m.so", "/Contents/x/m.so"},
        {"m.so", "m.so"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(str(CSystem::getBundlePath(c.file)), c.bundle);
    // The count depends on the machine, so only the lower bound can be checked.
    EXPECT_GE(CSystem::getProcessorCount(), 1);
}

TEST(CSystemServices, FullFileName) {
    const CString cwd = CSystem::getCurrentFolder();
    ASSERT_FALSE(cwd.isEmpty());
    // The relative case below relies on this closing slash when it appends "a/c" directly to the
    // folder.
    EXPECT_EQ(cwd[cwd.getLength() - 1], '/');
    struct Case {
        char const* name;
        std::string full;
    };
    // An empty name stays empty and does not become the current folder. Backslashes turn into
    // slashes, "." disappears and ".." removes the part before it: "/p/q/../../t" loses q, then p,
    // and leaves "/t". At the root there is nothing to remove, so "/../x" gives "/x".
    const Case cases[] = {
        {"", ""},        {"a/./b/../c", str(cwd) + "a/c"}, {"\\x\\y\\z.txt", "/x/y/z.txt"},
        {"/../x", "/x"}, {"/p/q/./r/./../s", "/p/q/s"},    {"/p/q/../../t", "/t"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(str(CSystem::getFullFileName(c.name)), c.full) << c.name;
}

TEST(CSystemServices, CreateFolderMakesEveryMissingFolder) {
    TempFolder temp;
    // Mixes a backslash, a doubled slash and a closing slash; the result still has to be the plain
    // chain a/b/c.
    const std::string deep = temp / "a\\b//c/";
    EXPECT_TRUE(CSystem::createFolder(deep.c_str()));
    EXPECT_TRUE(isFolder(temp / "a/b/c"));
    EXPECT_TRUE(CSystem::createFolder(deep.c_str())); // all there: nothing to do
    EXPECT_FALSE(CSystem::createFolder(""));

    // A plain file in the middle of the path cannot be turned into a folder, so the creation has
    // to fail.
    writeFile(temp / "file");
    EXPECT_FALSE(CSystem::createFolder((temp / "file/sub").c_str()));
    EXPECT_TRUE(CSystem::isFolderExists((temp / "a/b").c_str()));
    EXPECT_FALSE(CSystem::isFolderExists((temp / "file").c_str()));
    EXPECT_TRUE(CSystem::isFileNameExists((temp / "file").c_str()));
    EXPECT_FALSE(CSystem::isFileNameExists((temp / "none").c_str()));
    // Both queries answer true for an empty name, although createFolder refuses one. Callers
    // cannot use them to detect a missing name.
    EXPECT_TRUE(CSystem::isFolderExists(""));
    EXPECT_TRUE(CSystem::isFileNameExists(""));
}

TEST(CSystemServices, FileChangesAndAges) {
    TempFolder temp;
    writeFile(temp / "old");
    writeFile(temp / "new");
    // utimes takes the access time first and the modification time second. Explicit times keep the
    // comparison independent of how quickly the two files were written.
    const timeval oldTimes[2] = {{1000, 0}, {1000, 0}};
    const timeval newTimes[2] = {{2000, 0}, {2000, 999999}};
    ASSERT_EQ(utimes((temp / "old").c_str(), oldTimes), 0);
    ASSERT_EQ(utimes((temp / "new").c_str(), newTimes), 0);
    EXPECT_TRUE(CSystem::isFile1OlderThanFile2((temp / "old").c_str(), (temp / "new").c_str()));
    EXPECT_FALSE(CSystem::isFile1OlderThanFile2((temp / "new").c_str(), (temp / "old").c_str()));
    // The comparison is strict: a file is not older than itself.
    EXPECT_FALSE(CSystem::isFile1OlderThanFile2((temp / "new").c_str(), (temp / "new").c_str()));
    // A missing second file makes the first one count as older.
    EXPECT_TRUE(CSystem::isFile1OlderThanFile2((temp / "new").c_str(), (temp / "none").c_str()));

    EXPECT_TRUE(CSystem::renameFile((temp / "old").c_str(), (temp / "moved").c_str()));
    EXPECT_FALSE(CSystem::isFileNameExists((temp / "old").c_str()));
    EXPECT_TRUE(CSystem::deleteFile((temp / "moved").c_str()));
    EXPECT_FALSE(CSystem::deleteFile((temp / "moved").c_str()));

    // One call creates both levels, but they have to be deleted from the inside out, since
    // deleteFolder takes only empty folders.
    ASSERT_TRUE(CSystem::createFolder((temp / "full/inner").c_str()));
    EXPECT_FALSE(CSystem::deleteFolder((temp / "full").c_str())); // not empty
    EXPECT_TRUE(CSystem::deleteFolder((temp / "full/inner").c_str()));
    EXPECT_TRUE(CSystem::deleteFolder((temp / "full").c_str()));
}

TEST(CSystemServices, FileNameMasks) {
    struct Case {
        char const* name;
        std::vector<char const*> include;
        std::vector<char const*> exclude;
        bool matches;
    };
    // Letter case is ignored in the name but not in the mask: "Preset.CPF" fits "*.cpf" and misses
    // "*.CPF", so masks have to be written in lower case. An empty include list admits every name,
    // one fitting include mask is enough, and an exclude mask overrides it. "?" stands for exactly
    // one character.
    const Case cases[] = {
        {"Anything.txt", {}, {}, true},
        {"Preset.CPF", {"*.cpf"}, {}, true},
        {"Preset.CPF", {"*.CPF"}, {}, false},
        {"Preset.cpf", {"*.cpf"}, {"pre*"}, false},
        {"notes.txt", {"*.cpf", "*.txt"}, {}, true},
        {"notes.txt", {}, {"*.cpf"}, true},
        {"a.cpf", {"?.cpf"}, {}, true},
        {"ab.cpf", {"?.cpf"}, {}, false},
    };
    for (Case const& c : cases) {
        CStringList include, exclude;
        for (char const* m : c.include)
            include.add(CString(m));
        for (char const* m : c.exclude)
            exclude.add(CString(m));
        EXPECT_EQ(CSystem::isFileNameMatching(c.name, include, exclude), c.matches) << c.name;
    }
}

TEST(CSystemServices, CollectFilesListsTheTree) {
    TempFolder temp;
    writeFile(temp / "one.cpf");
    writeFile(temp / "two.txt");
    // Fits the mask "*.cpf", so its absence from the results below shows that names with a leading
    // dot are skipped. The same goes for the file inside ".secret".
    writeFile(temp / ".hidden.cpf");
    ASSERT_TRUE(CSystem::createFolder((temp / "sub/deeper").c_str()));
    ASSERT_TRUE(CSystem::createFolder((temp / ".secret").c_str()));
    writeFile(temp / "sub/three.cpf");
    writeFile(temp / "sub/deeper/four.CPF");
    writeFile(temp / ".secret/five.cpf");
    // The link has a fitting name but points to a folder. If the recursive listing followed it,
    // the files of "sub" would turn up a second time.
    ASSERT_EQ(symlink((temp / "sub").c_str(), (temp / "link.cpf").c_str()), 0);

    CStringList include, none;
    include.add(CString("*.cpf"));

    CStructArray<CSystem::CFolderElement, 32> flat;
    ASSERT_EQ(CSystem::collectFiles(temp.path().c_str(), false, true, flat, include, none), 0);
    std::set<std::string> names;
    for (auto const& e : flat) {
        names.insert(str(e.name));
        EXPECT_EQ(str(e.fullPath), temp / str(e.name));
        EXPECT_FALSE(e.isFolder);
    }
    // A symbolic link counts as a file, whatever it points to.
    EXPECT_EQ(names, (std::set<std::string>{"one.cpf", "link.cpf"}));

    // Folders are listed here even though their names do not fit the mask, and their contents are
    // searched. The closing slash on the start folder must not appear doubled in the full paths.
    CStructArray<CSystem::CFolderElement, 32> deep;
    ASSERT_EQ(CSystem::collectFiles((temp.path() + "/").c_str(), true, true, deep, include, none), 0);
    std::vector<std::string> paths;
    for (auto const& e : deep)
        paths.push_back(str(e.fullPath) + (e.isFolder ? "/" : ""));
    // Gives the position in the list, or the list's size when the path is absent; "less than the
    // size" therefore means found.
    auto at = [&](std::string const& p) {
        return std::find(paths.begin(), paths.end(), temp / p) - paths.begin();
    };
    // Six entries in total, together with the six different paths found below, rule out both
    // extras and duplicates.
    EXPECT_EQ(paths.size(), 6u);
    for (char const* p :
         {"one.cpf", "link.cpf", "sub/", "sub/three.cpf", "sub/deeper/", "sub/deeper/four.CPF"})
        EXPECT_LT(at(p), (long)paths.size()) << p;
    // A folder comes before its contents. The order among neighbours is not checked.
    EXPECT_LT(at("sub/"), at("sub/three.cpf"));
    EXPECT_LT(at("sub/deeper/"), at("sub/deeper/four.CPF"));

    const std::string missing = temp / "missing";
    CStructArray<CSystem::CFolderElement, 32> nothing;
    // The result is zero on success and otherwise a code that getErrorCodeInfo turns into text,
    // with the folder's name and the source position in it.
    long error = CSystem::collectFiles(missing.c_str(), true, false, nothing, none, none);
    ASSERT_NE(error, 0);
    const std::string text = str(CSystem::getErrorCodeInfo(error));
    EXPECT_NE(text.find("Folder '" + missing + "' cannot be opened"), std::string::npos) << text;
    EXPECT_NE(text.find("/derize/Sources/Core/CSystem( "), std::string::npos) << text;
}

TEST(CSystemServices, PreferencesFolders) {
    TempFolder temp;
    CString path;
    {
        // An absolute setting is used as it stands, apart from its closing slash.
        ScopedEnv config("XDG_CONFIG_HOME", (temp.path() + "/config/").c_str());
        ASSERT_TRUE(CSystem::getUserPreferencesFolder(path));
        EXPECT_EQ(str(path), temp / "config");
    }
    // A relative, an empty and a null setting are all passed over in favour of ".config" under
    // HOME.
    for (char const* ignored : {"relative/config", "", static_cast<char const*>(nullptr)}) {
        ScopedEnv config("XDG_CONFIG_HOME", ignored);
        ScopedEnv home("HOME", temp.path().c_str());
        ASSERT_TRUE(CSystem::getUserPreferencesFolder(path));
        EXPECT_EQ(str(path), temp / ".config");
    }
    ASSERT_TRUE(CSystem::getMachinePreferencesFolder(path));
    EXPECT_EQ(str(path), "/etc/xdg");
}

TEST(CSystemServices, UUIDText) {
    const unsigned char expected[16] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                                        0x0f, 0xed, 0xcb, 0xa9, 0x87, 0x65, 0x43, 0x21};
    struct Case {
        char const* text;
        bool ok;
        int goodBytes; // bytes equal to expected from the start
    };
    // Decoding stops at the first bad pair of digits: "12345678-9abc-dXf0" yields 4 + 2 = 6 bytes
    // before "dX". A text that is too short is refused before any byte is stored.
    const Case cases[] = {
        {"12345678-9abc-def0-0fed-cba987654321", true, 16},
        {"12345678-9ABC-DEF0-0FED-CBA987654321", true, 16},
        {"12345678x9abc_def0 0fed.cba987654321 and more", true, 16}, // separators unchecked
        {"12345678-9abc-def0-0fed-cba98765432", false, 0},           // 35 characters
        {"12345678-9abc-dXf0-0fed-cba987654321", false, 6},
        {"g2345678-9abc-def0-0fed-cba987654321", false, 0},
    };
    for (Case const& c : cases) {
        unsigned char uuid[16];
        // The filler differs from zero, so the check below proves that the bytes which were not
        // decoded are cleared, not merely left alone.
        std::fill(uuid, uuid + 16, 0xAA);
        EXPECT_EQ(CSystem::convertStringToUUID(c.text, uuid), c.ok) << c.text;
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(uuid[k], k < c.goodBytes ? expected[k] : 0) << c.text << " byte " << k;
    }
    EXPECT_EQ(str(CSystem::convertUUIDToString(expected)), "12345678-9ABC-DEF0-0FED-CBA987654321");
}

TEST(CSystemServices, ClipboardRoundTrip) {
    struct Case {
        CString text;
        bool wide;
    };
    // 0xE9 fits in one byte and stays narrow; the euro sign, 0x20AC, does not, and makes the whole
    // string wide.
    const Case cases[] = {
        {CString("plain text\r\nsecond line"), false},
        {CString("caf\xe9"), false},             // Latin-1 stays 8-bit
        {CString(L"\u20ac 5 \U0001F600"), true}, // above 255: wide
        {CString(""), false},
    };
    for (Case const& c : cases) {
        CClipboard::setText(c.text);
        // Starts with other content, so that the empty case shows getText replacing the string and
        // not leaving it as it was.
        CString back("previous");
        CClipboard::getText(back);
        EXPECT_TRUE(back == c.text) << str(c.text);
        EXPECT_EQ(back.isWide(), c.wide) << str(c.text);
    }
    ASSERT_NE(CClipboard::theClipboard, nullptr);
}

TEST(CSystemServices, ClipboardReadsTheFirstTextFlavour) {
    platform::Clipboard* clipboard = platform::openClipboard();
    using platform::ClipboardFlavour;
    CString text;

    ASSERT_TRUE(clipboard->clear());
    CClipboard::getText(text);
    EXPECT_TRUE(text.isEmpty());

    // Other data first, then UTF-16 with a unit above 255, then UTF-8.
    const unsigned short utf16[] = {'A', 0x263A, 'B'};
    // The flavours are tried in the order they were put. The first is not text and is passed over,
    // the UTF-16 one is taken, and the UTF-8 one behind it is never reached.
    ASSERT_TRUE(clipboard->putFlavour(1, ClipboardFlavour::Other, "\x89PNG", 4));
    ASSERT_TRUE(clipboard->putFlavour(1, ClipboardFlavour::UTF16Text, utf16, sizeof(utf16)));
    ASSERT_TRUE(clipboard->putFlavour(1, ClipboardFlavour::UTF8Text, "utf8", 4));
    CClipboard::getText(text);
    EXPECT_TRUE(text == CString(L"A\u263AB"));

    // UTF-8 ends at a zero character; plain text is taken byte for byte.
    ASSERT_TRUE(clipboard->clear());
    ASSERT_TRUE(clipboard->putFlavour(1, ClipboardFlavour::UTF8Text, "ab\0cd", 5));
    CClipboard::getText(text);
    EXPECT_EQ(str(text), "ab");
    ASSERT_TRUE(clipboard->clear());
    // A lone 0xE9 at the end is not valid UTF-8, so the character survives only if the bytes are
    // not decoded.
    ASSERT_TRUE(clipboard->putFlavour(1, ClipboardFlavour::PlainText, "caf\xe9", 4));
    CClipboard::getText(text);
    EXPECT_TRUE(text == CString("caf\xe9"));
    EXPECT_FALSE(text.isWide());
    clipboard->clear();
}

TEST(CSystemServices, WebAddressesOutsideTheAllowedSchemesAreRefused) {
    // Covers other schemes, a scheme with nothing behind it, white space inside the address, and
    // characters ahead of the scheme. A leading dash matters because the opener could read the
    // address as an option.
    for (char const* address :
         {"", "file:///etc/passwd", "javascript:alert(1)", "http://", "https://a b", "http://a\tb",
          "-http://x", "ftp://host/", "mailto:", " http://x", "http://x\n--help"})
        EXPECT_FALSE(CSystem::openWebAddress(address)) << address;
}

TEST(CSystemServices, WebAddressReachesTheOpenerAsOneArgumentWithoutAShell) {
    TempFolder temp;
    const std::string out = temp / "argument";
    const std::string script = temp / "xdg-open";
    // Reports the argument count and the first argument. The text goes to a temporary name and is
    // then renamed, so the polling loop below cannot read a half-written report.
    writeFile(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$ZEK_TEST_OUT.tmp\"\n"
                      "mv \"$ZEK_TEST_OUT.tmp\" \"$ZEK_TEST_OUT\"\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    // The script's folder comes first, ahead of an installed xdg-open; the other folders are there
    // for mv.
    ScopedEnv path("PATH", (temp.path() + ":/usr/bin:/bin").c_str());
    ScopedEnv target("ZEK_TEST_OUT", out.c_str());

    // A shell would run the touch and create "pwned", and would split the address at ";" and "|".
    // ${IFS} takes the place of a space, which would get the address refused. The upper-case
    // scheme has to be accepted and passed on unchanged.
    const std::string address = "HTTPS://example.com/a?q=$(touch${IFS}" + temp.path() + "/pwned)&x=`id`;y|z";
    ASSERT_TRUE(CSystem::openWebAddress(address.c_str()));
    // The opener runs detached: wait for its report.
    std::string seen;
    // Waits at most 1000 times 10 ms, about ten seconds.
    for (int i = 0; i < 1000 && seen.empty(); ++i) {
        std::ifstream in(out);
        std::getline(in, seen);
        if (seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen, "1|" + address);
    EXPECT_FALSE(CSystem::isFileNameExists((temp / "pwned").c_str()));
}

TEST(CSystemServices, WebAddressFailsWithoutAnOpener) {
    TempFolder temp;
    // The only folder on PATH is empty. The failed start has to reach the caller even though the
    // opener runs detached.
    ScopedEnv path("PATH", temp.path().c_str());
    EXPECT_FALSE(CSystem::openWebAddress("https://example.com/"));
}

// Fake dialog programs in a folder of their own: each writes its arguments, one a
// line, to $ZEK_TEST_OUT and exits with $ZEK_TEST_EXIT; it starts only once
// $ZEK_TEST_GO exists.
class DialogTest : public ::testing::Test {
protected:
    void install(char const* name) {
        const std::string script = temp / name;
        // The script sets its own PATH because the fixture's holds nothing but the fakes, and
        // sleep and mv have to be found. The rename at the end makes the argument file appear
        // complete.
        writeFile(script, "#!/bin/sh\n"
                          "PATH=/usr/bin:/bin\n"
                          "while [ ! -e \"$ZEK_TEST_GO\" ]; do sleep 0.01; done\n"
                          "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ZEK_TEST_OUT.tmp\"\n"
                          "mv \"$ZEK_TEST_OUT.tmp\" \"$ZEK_TEST_OUT\"\n"
                          "exit ${ZEK_TEST_EXIT:-0}\n");
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    }
    // The file stays in place, so programs started later in the same test are not held either.
    void go() { writeFile(temp / "go"); }
    // The arguments the program was called with, once it has written them.
    std::string arguments() {
        // Gives up after about ten seconds and then returns an empty text. A file left by an
        // earlier program would be returned at once, so a test has to remove it before waiting for
        // the next one.
        for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // showConfirmation asked from a thread that is not the UI thread.
    bool confirmOffTheUIThread(CString const& title, CString const& text) {
        // Starts as true so that an expected "no" has to come from the call. The thread is joined
        // in the same statement, which keeps the captured references valid. Call go() first, since
        // an installed program is otherwise held at its start.
        bool answer = true;
        std::thread([&] { answer = CSystem::showConfirmation(title, text, "Replace", "Keep"); }).join();
        return answer;
    }

    // Has to be declared before the members below, whose initialisers use it. Destruction runs in
    // reverse, so the environment is restored before the folder goes.
    TempFolder temp;
    const std::string out = temp / "arguments";
    // Only the fakes: a dialog program installed on the machine stays out of reach.
    ScopedEnv path{"PATH", temp.path()};
    ScopedEnv target{"ZEK_TEST_OUT", out};
    ScopedEnv start{"ZEK_TEST_GO", temp / "go"};
    // The scripts open no window, so the display only has to be named. With the Wayland variable
    // null, DISPLAY alone decides whether there is a display.
    ScopedEnv display{"DISPLAY", ":97"};
    ScopedEnv wayland{"WAYLAND_DISPLAY", static_cast<char const*>(nullptr)};
};

TEST_F(DialogTest, MessageStartsZenityWithoutWaitingAndWithoutAShell) {
    install("zenity");
    // Installed as well, to show that zenity is preferred when both are present.
    install("kdialog");
    // Begins like an option and contains shell syntax; it has to arrive as one argument, attached
    // to "--text=".
    const std::string text = "-x $(touch " + temp.path() + "/pwned); `id`";
    CSystem::showMessage("Title", text.c_str(), true);
    // The program is still held at its start: showMessage did not wait for it.
    EXPECT_FALSE(std::filesystem::exists(out));
    go();
    EXPECT_EQ(arguments(), "--warning\n--no-markup\n--title=Title\n--text=" + text + "\n");
    EXPECT_FALSE(std::filesystem::exists(temp / "pwned"));
}

TEST_F(DialogTest, KDialogWhenThereIsNoZenity) {
    install("kdialog");
    // Released beforehand, because the confirmation below waits for its program to finish.
    go();
    CSystem::showMessage("Title", "Note", false);
    EXPECT_EQ(arguments(), "--title\nTitle\n--msgbox\nNote\n");
    // Without this, arguments() would return the message's arguments again and not those of the
    // confirmation.
    std::filesystem::remove(out);
    EXPECT_TRUE(confirmOffTheUIThread("Title", "Sure?"));
    EXPECT_EQ(arguments(), "--title\nTitle\n--yes-label\nReplace\n--no-label\nKeep\n--yesno\nSure?\n");
}

TEST_F(DialogTest, ConfirmationAnswersWithTheProgramsExitCode) {
    install("zenity");
    go();
    EXPECT_TRUE(confirmOffTheUIThread("Title", "Replace the preset?"));
    EXPECT_EQ(arguments(), "--question\n--no-markup\n--title=Title\n--text=Replace the preset?\n"
                           "--ok-label=Replace\n--cancel-label=Keep\n");
    // Exit code 0, the script's default, meant yes above; from here on the script exits with 1,
    // which means no.
    ScopedEnv refuse("ZEK_TEST_EXIT", "1");
    EXPECT_FALSE(confirmOffTheUIThread("Title", "Replace the preset?"));
}

TEST_F(DialogTest, WhereNothingCanAskTheTextIsLoggedAndTheAnswerIsNo) {
    // Installed and released, so a program started by mistake would leave its argument file and
    // fail the check near the end.
    install("zenity");
    go();
    test::ScopedCaptureConsole capture;
    // On the UI thread it never waits.
    CSystem::setUIThread();
    EXPECT_TRUE(CSystem::isUIThread());
    EXPECT_FALSE(CSystem::showConfirmation("Title", "On the UI thread", "Yes", "No"));
    {
        // The fixture already sets the Wayland variable to null, so this takes away the last sign
        // of a display.
        ScopedEnv noDisplay("DISPLAY", static_cast<char const*>(nullptr));
        EXPECT_FALSE(confirmOffTheUIThread("Title", "No display"));
        CSystem::showMessage("Title", "No display either", false);
    }
    {
        ScopedEnv noProgram("PATH", "/nonexistent");
        EXPECT_FALSE(confirmOffTheUIThread("Title", "No program"));
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    // The order is fixed: each confirmation thread is joined before the next call. Title and text
    // are joined by a colon and a space.
    EXPECT_EQ(capture.console.texts(),
              (std::vector<std::string>{"Title: On the UI thread", "Title: No display",
                                        "Title: No display either", "Title: No program"}));
}

} // namespace
} // namespace zek::system_services_test
