/*
 * Supplies module identity, path and file work, folder listings, UUID text and message boxes on
 * top of the platform layer. Paths go out as UTF-8 with forward slashes, and what comes back is
 * turned into CString; collectFiles reports failure as an error code, the others through their
 * return value. Message boxes collect arguments in a CDialogCommand, start zenity or kdialog, and
 * write to the log when no dialog can be shown. Confirmations wait for their answer and so are
 * refused on the UI thread, which must have registered itself through setUIThread first.
 */
#include <atomic>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "CArray.h"
#include "CConsole.h"
#include "CErrorCode.h"
#include "CSystem.h"
#include "ZekSystem.h"

namespace zek {

// Identity strings are set with the static mutexes, after the pools and before
// any store or tree that reads them.
__attribute__((init_priority(102))) CString CSystem::AppModuleName;
__attribute__((init_priority(102))) CString CSystem::AppModulePath;
__attribute__((init_priority(102))) CString CSystem::AppVendor("Zekoran");
__attribute__((init_priority(102))) CString CSystem::AppGroup("Audio Plug-Ins");
__attribute__((init_priority(102))) CString CSystem::AppFormat("VST3");
__attribute__((init_priority(102))) CString CSystem::AppName("Tamsel ZIZ");
__attribute__((init_priority(102))) CString CSystem::AppAuthor;

namespace {

// The path as the C library takes it: UTF-8 with every backslash as '/'.
CString::ByteBuffer toSystemPath(CString const& path) {
    return path.convertToUTF8Path();
}

// The pointer leads into buffer and lasts no longer than it. A temporary, as in
// bytes(toSystemPath(name)), lives until the whole expression ends, so the pointer must not be
// stored for later use.
char const* bytes(CString::ByteBuffer const& buffer) {
    return reinterpret_cast<char const*>(buffer.data);
}

CString fromUTF8(char const* text) {
    CString result;
    result.assignUTF8(reinterpret_cast<unsigned char const*>(text));
    return result;
}

bool isSeparator(int c) {
    return c == '/' || c == '\\';
}

int hexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

// --- Module and processors ---

void CSystem::initModuleName() {
    if (!AppModulePath.isEmpty()) return;
    const int slash = AppModuleName.rfindChar('/');
    // The slash is kept: "/a/b.so" has its last one at 2, so substr(0, 3) gives "/a/". A name
    // without '/' leaves the path empty.
    if (slash >= 0) AppModulePath = AppModuleName.substr(0, slash + 1);
}

int CSystem::getProcessorCount() {
    return platform::processorCount();
}

CString CSystem::getModuleFileName(void const* address) {
    char path[PATH_MAX];
    // Without an address the function's own address is used, which names the module holding this
    // code.
    if (!platform::modulePath(address ? address : reinterpret_cast<void const*>(&CSystem::getModuleFileName),
                              path, sizeof(path)))
        return CString();
    return fromUTF8(path);
}

// Steps back over three slashes and checks that the part between the first two of them is
// "/Contents": "/x/T.vst3/Contents/arch/T.so" gives "/x/T.vst3". A path of another shape comes
// back unchanged.
CString CSystem::getBundlePath(CString const& moduleFile) {
    // <bundle>/Contents/<arch>/<file>
    const int file = moduleFile.rfindChar('/');
    if (file <= 0) return moduleFile;
    const int arch = moduleFile.rfindChar('/', file - 1);
    if (arch <= 0) return moduleFile;
    const int contents = moduleFile.rfindChar('/', arch - 1);
    if (contents <= 0 || moduleFile.substr(contents, arch - contents) != "/Contents") return moduleFile;
    return moduleFile.substr(0, contents);
}

// --- Paths, folders and files ---

CString CSystem::getCurrentFolder() {
    char path[1024];
    if (!platform::currentFolder(path, sizeof(path))) return CString();
    CString folder = fromUTF8(path);
    // The empty test comes first because the index would be -1. The closing '/' lets
    // getFullFileName append a name directly.
    if (folder.isEmpty() || folder[folder.getLength() - 1] != '/') folder += '/';
    return folder;
}

// Works on the text alone once the current folder is added, so links are not followed and the
// result need not exist.
CString CSystem::getFullFileName(CString const& name) {
    if (name.isEmpty()) return CString();
    CString path = isSeparator(name[0]) ? name : getCurrentFolder() + name;
    path.replace("\\", "/");
    // Single dots go first, so that the segment before "/../" is a real name: "/a/./../b" becomes
    // "/a/../b" and then "/b".
    for (int i; (i = path.find("/./")) >= 0;)
        path.replace(i, 3, "/");
    // Cuts the segment before the dots: in "/a/b/../c" i is 4 and the slash before it is at 2, so
    // "/a/" and "c" are joined. With no earlier slash j is i itself, so "/../c" becomes "/c" and
    // does not climb above the root.
    for (int i; (i = path.find("/../")) >= 0;) {
        const int before = i > 0 ? path.rfindChar('/', i - 1) : -1;
        const int j = before >= 0 ? before : i;
        path = path.substr(0, j + 1) + path.substr(i + 4);
    }
    return path;
}

// An empty name counts as existing and is not passed to the platform layer.
bool CSystem::isFileNameExists(CString const& name) {
    return name.isEmpty() || platform::pathExists(bytes(toSystemPath(name)));
}

bool CSystem::isFolderExists(CString const& name) {
    return name.isEmpty() || platform::isFolder(bytes(toSystemPath(name)));
}

// True also when either time cannot be read, so a missing file counts as out of date. Equal times
// give false.
bool CSystem::isFile1OlderThanFile2(CString const& a, CString const& b) {
    long long timeA = 0, timeB = 0;
    if (!platform::modificationTime(bytes(toSystemPath(a)), timeA) ||
        !platform::modificationTime(bytes(toSystemPath(b)), timeB))
        return true;
    return timeA < timeB;
}

// Creates the missing levels from left to right: "/a/b" makes "/a" and then "/a/b". When a level
// fails, those made before it stay.
bool CSystem::createFolder(CString const& path) {
    if (path.isEmpty()) return false;
    CString prefix;
    CString segment;
    // Of a run of separators with nothing before it, only the first is kept:
    // a leading one stays absolute, a doubled one inside keeps one extra '/'.
    bool runKept = false;
    const int length = path.getLength();
    // One step past the last character closes the final segment as a separator would; end is
    // tested before path[i] is read.
    for (int i = 0; i <= length; ++i) {
        const bool end = i == length;
        if (!end && !isSeparator(path[i])) {
            segment += path[i];
            continue;
        }
        if (segment.isEmpty()) {
            if (!end && !runKept) prefix += '/';
            runKept = true;
            continue;
        }
        prefix += segment;
        segment.clear();
        // A level that exists is passed over, so a call for an existing folder succeeds.
        if (!isFolderExists(prefix) && !platform::makeFolder(bytes(toSystemPath(prefix)))) return false;
        prefix += '/';
        runKept = false;
    }
    return true;
}

bool CSystem::deleteFolder(CString const& path) {
    return platform::removePath(bytes(toSystemPath(path)));
}

bool CSystem::deleteFile(CString const& path) {
    return platform::removePath(bytes(toSystemPath(path)));
}

bool CSystem::renameFile(CString const& from, CString const& to) {
    return platform::renamePath(bytes(toSystemPath(from)), bytes(toSystemPath(to)));
}

bool CSystem::isFileNameMatching(CString const& name, CStructArray<CString, 32> const& includeMasks,
                                 CStructArray<CString, 32> const& excludeMasks) {
    // The name is lower-cased, but the masks are used as given. Exclusion is tested first, so a
    // name hit by both lists is refused; an empty include list accepts whatever is not excluded.
    const CString lower = name.tolower();
    for (CString const& mask : excludeMasks)
        if (lower.doPatternMatch(mask)) return false;
    if (includeMasks.isEmpty()) return true;
    for (CString const& mask : includeMasks)
        if (lower.doPatternMatch(mask)) return true;
    return false;
}

long CSystem::collectFiles(CString const& folder, bool recurse, bool includeFolders,
                           CStructArray<CFolderElement, 32>& out,
                           CStructArray<CString, 32> const& includeMasks,
                           CStructArray<CString, 32> const& excludeMasks) {
    CString base = folder.isEmpty() ? CString("./") : folder;
    if (!isSeparator(base[base.getLength() - 1])) base += '/';
    platform::FolderListing listing;
    if (!listing.open(bytes(toSystemPath(base))))
        return ZEK_ERROR(0, "Core/CSystem", CString::EmptyString,
                         "@zekstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened", folder);
    char const* rawName = nullptr;
    int type = 0;
    while (listing.next(rawName, type)) {
        const CString name = fromUTF8(rawName);
        // Leaves out "." and "..", which would make the recursion endless, and with them the other
        // names that begin with a dot.
        if (name.isEmpty() || name[0] == '.') continue;
        if (type & platform::FolderListing::FileBit) {
            if (isFileNameMatching(name, includeMasks, excludeMasks)) {
                // Elements are added to what out already holds, and those found before an error
                // stay there.
                CFolderElement& element = out.add();
                element.fullPath = base + name;
                element.name = name;
                element.isFolder = false;
            }
        } else if ((type & platform::FolderListing::FolderBit) && recurse) {
            // The folder goes into out before its contents. Masks are not applied to folder names,
            // so they do not keep a folder from being searched.
            if (includeFolders) {
                CFolderElement& element = out.add();
                element.fullPath = base + name;
                element.name = name;
                element.isFolder = true;
            }
            // An error in a subfolder ends the whole walk, with each level passing the code up.
            if (long error =
                    collectFiles(base + name + "/", true, includeFolders, out, includeMasks, excludeMasks))
                return ZEK_PASS_ERROR(error, "Core/CSystem");
        }
    }
    return 0;
}

// --- Preferences folders ---

namespace {

// A folder the platform layer writes into a buffer; false (and an empty path) when
// it has none.
bool platformFolder(int (*get)(char*, int) noexcept, CString& path) {
    char folder[PATH_MAX];
    if (!get(folder, sizeof(folder))) {
        path.clear();
        return false;
    }
    path = fromUTF8(folder);
    return true;
}

} // namespace

bool CSystem::getUserPreferencesFolder(CString& path) {
    return platformFolder(platform::userPreferencesFolder, path);
}

bool CSystem::getUserCacheFolder(CString& path) {
    return platformFolder(platform::userCacheFolder, path);
}

bool CSystem::getMachinePreferencesFolder(CString& path) {
    path = platform::MachinePreferencesFolder;
    return true;
}

// --- UUID text ---

bool CSystem::convertStringToUUID(CString const& text, void* out) {
    auto* uuid = static_cast<unsigned char*>(out);
    // Clears the output before the length test, so a text that is too short leaves 16 zero bytes.
    // A bad digit further on leaves the bytes decoded before it.
    for (int k = 0; k < 16; ++k)
        uuid[k] = 0;
    if (text.getLength() < 36) return false;
    // Indexes of the 32 digits in the 8-4-4-4-12 form. Places 8, 13, 18 and 23 belong to the
    // dashes and are not looked at, nor is text after index 35.
    static constexpr int Positions[32] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                                          19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
    for (int k = 0; k < 16; ++k) {
        const int high = hexDigit(text[Positions[2 * k]]);
        const int low = hexDigit(text[Positions[2 * k + 1]]);
        if (high < 0 || low < 0) return false;
        uuid[k] = (unsigned char)(high * 16 + low);
    }
    return true;
}

// Writes 36 upper-case characters in the order of the bytes in memory, which is the order
// convertStringToUUID reads, so the value survives a round trip. uuid must point to 16 bytes.
CString CSystem::convertUUIDToString(void const* uuid) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    auto const* in = static_cast<unsigned char const*>(uuid);
    CString text;
    for (int k = 0; k < 16; ++k) {
        if (k == 4 || k == 6 || k == 8 || k == 10) text += '-';
        text += Digits[in[k] >> 4];
        text += Digits[in[k] & 15];
    }
    return text;
}

// --- Web addresses ---

bool CSystem::openWebAddress(CString const& address) {
    // Uses plain convertToUTF8 and not the path form, so a backslash in the address is not turned
    // into '/'.
    return platform::openWebAddress(bytes(address.convertToUTF8()));
}

// --- Message boxes ---

namespace {

// Starts as the id that belongs to no running thread, so isUIThread is false everywhere until
// setUIThread has run.
std::atomic<std::thread::id> UIThread{};

// One dialog program's arguments, kept as UTF-8 until the call.
struct CDialogCommand {
    char path[PATH_MAX] = {};
    CStructArray<CString::ByteBuffer, 128> args;

    void add(CString const& text) { args.add(text.convertToUTF8()); }
    void add(char const* text) { add(CString(text)); }
    // "--name=value", so a value beginning with '-' stays a value.
    void addOption(char const* name, CString const& value) {
        CString option(name);
        option += "=";
        option += value;
        add(option);
    }
    bool run(bool wait, int* exitCode, platform::ProgramWatch* watch = nullptr) const {
        // The pointers are gathered only now, when args no longer grows, because growth could move
        // the buffers they lead to.
        CArray<char const*, 128> argv;
        for (auto const& a : args)
            argv.add(bytes(a));
        argv.add(static_cast<char const*>(nullptr));
        return platform::runProgram(path, &argv[0], wait, exitCode, watch);
    }
};

// The first dialog program there is: true with its name in args[0]. Nothing is
// found without a display to show it on.
bool findDialogProgram(CDialogCommand& command, bool& isZenity) {
    if (!platform::hasDisplay()) return false;
    for (char const* name : {"zenity", "kdialog"}) {
        if (platform::findProgram(name, command.path, sizeof(command.path))) {
            isZenity = name[0] == 'z';
            command.add(name);
            return true;
        }
    }
    return false;
}

void logDialogText(CString const& title, CString const& text) {
    CString line(title);
    line += ": ";
    line += text;
    CConsole::writeToLog(bytes(line.convertToUTF8()));
}

// Asks the question through the program of command (its name already in args[0]) and
// waits for the answer: true for the default button.
bool askConfirmation(CDialogCommand& command, bool isZenity, CString const& title, CString const& text,
                     CString const& defaultButton, CString const& alternateButton,
                     platform::ProgramWatch* watch = nullptr) {
    if (isZenity) {
        command.add("--question");
        // Without this zenity reads the text as markup, and a '<' or '&' in it would be misread.
        command.add("--no-markup");
        command.addOption("--title", title);
        command.addOption("--text", text);
        if (!defaultButton.isEmpty()) command.addOption("--ok-label", defaultButton);
        if (!alternateButton.isEmpty()) command.addOption("--cancel-label", alternateButton);
    } else {
        // kdialog takes an option and its value as separate arguments, and the question itself
        // follows --yesno.
        command.add("--title");
        command.add(title);
        if (!defaultButton.isEmpty()) {
            command.add("--yes-label");
            command.add(defaultButton);
        }
        if (!alternateButton.isEmpty()) {
            command.add("--no-label");
            command.add(alternateButton);
        }
        command.add("--yesno");
        command.add(text);
    }
    // Starts as non-zero so that a code that was not filled in does not read as consent.
    int exitCode = -1;
    if (!command.run(true, &exitCode, watch)) {
        logDialogText(title, text);
        return false;
    }
    // Both programs exit with 0 for the default button only.
    return exitCode == 0;
}

} // namespace

// Starts the box and returns without waiting for it to close, so it has no need of the UI thread
// test. The log is used when there is no program or it does not start.
void CSystem::showMessage(CString const& title, CString const& text, bool caution) {
    CDialogCommand command;
    bool isZenity = false;
    if (findDialogProgram(command, isZenity)) {
        if (isZenity) {
            command.add(caution ? "--warning" : "--info");
            command.add("--no-markup");
            command.addOption("--title", title);
            command.addOption("--text", text);
        } else {
            command.add("--title");
            command.add(title);
            command.add(caution ? "--sorry" : "--msgbox");
            command.add(text);
        }
        if (command.run(false, nullptr)) return;
    }
    logDialogText(title, text);
}

// Waits for the user, which would freeze the interface on the UI thread; there the text goes to
// the log and the answer is false, the same as for the alternate button. The thread test comes
// first, so no program is searched for in vain.
bool CSystem::showConfirmation(CString const& title, CString const& text, CString const& defaultButton,
                               CString const& alternateButton) {
    CDialogCommand command;
    bool isZenity = false;
    if (isUIThread() || !findDialogProgram(command, isZenity)) {
        logDialogText(title, text);
        return false;
    }
    return askConfirmation(command, isZenity, title, text, defaultButton, alternateButton);
}

// For a caller that already knows the program: no search and no display test take place here.
// isZenity must fit the program, as it picks the argument syntax.
bool CSystem::showConfirmation(CString const& program, bool isZenity, CString const& title,
                               CString const& text, CString const& defaultButton,
                               CString const& alternateButton, platform::ProgramWatch* watch) {
    CDialogCommand command;
    const CString::ByteBuffer path = program.convertToUTF8();
    // The length must stay below sizeof(command.path) to leave room for the closing zero that
    // strcpy writes.
    if (isUIThread() || program.isEmpty() || std::strlen(bytes(path)) >= sizeof(command.path)) {
        logDialogText(title, text);
        return false;
    }
    std::strcpy(command.path, bytes(path));
    command.add(isZenity ? "zenity" : "kdialog");
    return askConfirmation(command, isZenity, title, text, defaultButton, alternateButton, watch);
}

// Must be called on the UI thread itself, since it stores the id of the calling thread. A later
// call replaces the earlier id.
void CSystem::setUIThread() {
    UIThread.store(std::this_thread::get_id());
}

bool CSystem::isUIThread() {
    return UIThread.load() == std::this_thread::get_id();
}

} // namespace zek
