#include "CFileDialog.h"

#include <atomic>
#include <climits>
#include <thread>

#include "CAppData.h"
#include "CConsole.h"
#include "CErrorCode.h"
#include "CMemoryReader.h"
#include "CNotifyServer.h"
#include "CSystem.h"
#include "CView.h"
#include "CWriteSeqBuffer.h"
#include "ZekRunLoop.h"
#include "ZekSystem.h"

namespace zek {

CFileDialog FileDialog;

namespace {

#ifdef ZEK_TEST_HOOKS
// Test builds only (see tests/UI/FileDialogTestHook.h): a program that stands
// in for the dialog program and gets zenity's arguments.
CString TestDialogProgram;
#endif

struct CPostedId {
    int id;
};

// What a finished dialog program gave: the chosen path, empty when cancelled.
struct CPostedResult {
    int id;
    CString path;
};

// Frees a posted request whose loop ended before running it (an editor closed meanwhile).
template <class T>
void discardPosted(void* data) {
    delete static_cast<T*>(data);
}

char const* bytesOf(CString::ByteBuffer const& b) {
    return reinterpret_cast<char const*>(b.data);
}

CAppData& storeFor(CString const& key, CString& name) {
    const bool global = key.getLength() > 0 && key[0] == '/';
    name = global ? key.substr(1) : key;
    return global ? static_cast<CAppData&>(AppDataGlobal) : static_cast<CAppData&>(AppDataLocal);
}

// The desktop's dialog program: zenity, else kdialog; none without a display.
bool findDialogProgram(CString& path, bool& zenity) {
    char found[PATH_MAX] = {};
    if (!platform::hasDisplay()) return false;
    for (char const* name : {"zenity", "kdialog"})
        if (platform::findProgram(name, found, sizeof(found))) {
            path = found;
            zenity = name[0] == 'z';
            return true;
        }
    return false;
}

bool canShowDialogs() {
#ifdef ZEK_TEST_HOOKS
    if (!TestDialogProgram.isEmpty()) return true;
#endif
    CString path;
    bool zenity;
    return findDialogProgram(path, zenity);
}

// Where a dialog opens: the remembered folder while it exists, else the user's
// home. The host's working folder means nothing to the user, and zenity shows
// its recent files for a relative one.
CString startFolder(CString const& remembered) {
    if (remembered.getLength() > 0 && remembered[0] == '/' &&
        platform::isFolder(bytesOf(remembered.convertToUTF8())))
        return remembered;
    char home[PATH_MAX] = {};
    CString folder;
    if (platform::userHomeFolder(home, sizeof(home)) > 0) folder.assignUTF8(reinterpret_cast<unsigned char const*>(home));
    return folder;
}

constexpr char NoDialogProgram[] = "No file dialog can be shown: neither zenity nor kdialog is installed.";
constexpr char ReplaceTitle[] = "Replace file";

// A chosen name's extension: the text after its last '.'. A name without one gains the
// default extension; true when it did.
bool addDefaultExtension(CString& name, CString const& defaultExtension, CString& extension) {
    const int dot = name.rfindChar('.');
    extension = dot < 0 ? CString() : name.substr(dot + 1);
    if (name.isEmpty() || !extension.isEmpty() || defaultExtension.isEmpty()) return false;
    extension = defaultExtension;
    name += ".";
    name += extension;
    return true;
}

// The dialog program's answer: the chosen path, empty when cancelled or ended.
CString runDialogProgram(CStringList const& command, platform::ProgramWatch& watch) {
    CStructArray<CString::ByteBuffer, 16> args;
    for (CString const& arg : command)
        args.add(arg.convertToUTF8());
    CArray<char const*, 16> argv;
    for (int i = 1; i < args.getCount(); ++i)
        argv.add(bytesOf(args[i]));
    argv.add(static_cast<char const*>(nullptr));
    CString::ByteBuffer out;
    out.replaceStorage(CFileDialog::MaxOutput);
    int exitCode = -1;
    const int n = platform::runProgramForOutput(bytesOf(args[0]), &argv[0], reinterpret_cast<char*>(out.data),
                                                CFileDialog::MaxOutput, &exitCode, &watch);
    CString path;
    if (n > 0 && exitCode == 0) {
        // The path is the first line, UTF-8.
        for (int i = 0; i < n; ++i)
            if (out.data[i] == '\n' || out.data[i] == '\r') out.data[i] = 0;
        path.assignUTF8(out.data);
    }
    return path;
}

void logError(long err) {
    if (!err) return;
    CErrorCodeInfo::fromCode(err)->echoLines();
    freeErrorCode(err);
}

} // namespace

// One request's dialog program, run on a worker thread.
struct CFileDialog::CDialogRun {
    CStringList command;   // the program's path, then its argv[0] and arguments
    int startArgument = 0; // the argument that names the proposed file
    bool isZenity = true;
    bool isSave = false;
    CString defaultExtension;

    // The chosen path, empty when cancelled. The program asks before replacing the file
    // it returns, but a typed name that gains its extension here names another file:
    // that one is asked for again through the same program, and "no" opens the dialog
    // anew at the typed name, as declining its own question does.
    CString choose(platform::ProgramWatch& watch) {
        for (;;) {
            if (watch.isEnded()) return CString();
            const CString path = runDialogProgram(command, watch);
            if (!isSave || path.isEmpty()) return path;
            const int slash = path.rfindChar('/');
            CString name = path.substr(slash + 1), extension;
            if (!addDefaultExtension(name, defaultExtension, extension)) return path;
            if (!CSystem::isFileNameExists(path.substr(0, slash + 1) + name)) return path;
            if (CSystem::showConfirmation(command[0], isZenity, ReplaceTitle,
                                          CString("A file named \"") + name +
                                              "\" already exists. Do you want to replace it?",
                                          "Replace", "Cancel", &watch))
                return path;
            if (watch.isEnded()) return CString();
            command[startArgument] = isZenity ? CString("--filename=") + path : path;
        }
    }
};

#ifdef ZEK_TEST_HOOKS
void setTestDialogProgram(CString const& path) {
    TestDialogProgram = path;
}
#endif

// One dialog program's thread, kept until it has been joined.
struct CFileDialog::CRunning {
    std::thread thread;
    platform::ProgramWatch watch;
    std::atomic<bool> isDone{false};
};

CFileDialog::~CFileDialog() {
    finish();
}

long CFileDialog::init(CString const&) {
    fallbackEntry.window.reset();
    std::lock_guard<std::mutex> lock(runningSync_);
    isEnding_ = false;
    return 0;
}

void CFileDialog::finish() {
    std::list<std::unique_ptr<CRunning>> ending;
    {
        // No program starts from now on, and each running one is ended.
        std::lock_guard<std::mutex> lock(runningSync_);
        isEnding_ = true;
        for (auto& running : running_)
            running->watch.end();
        ending.swap(running_);
    }
    for (auto& running : ending)
        if (running->thread.joinable()) running->thread.join();
    ending.clear();
    {
        CSyncKeeper keep(dialogsSync);
        dialogs.clear();
    }
    fallbackEntry.window.reset();
}

int CFileDialog::getRunningCount() {
    std::lock_guard<std::mutex> lock(runningSync_);
    int count = 0;
    for (auto const& running : running_)
        count += running->isDone ? 0 : 1;
    return count;
}

void CFileDialog::joinFinished() {
    std::list<std::unique_ptr<CRunning>> done;
    {
        std::lock_guard<std::mutex> lock(runningSync_);
        for (auto it = running_.begin(); it != running_.end();)
            if ((*it)->isDone) {
                done.push_back(std::move(*it));
                it = running_.erase(it);
            } else {
                ++it;
            }
    }
    for (auto& running : done)
        running->thread.join();
}

long CFileDialog::createDialog(CObject* requester, CCreateDialogParams params) {
    if (!canShowDialogs()) {
        // Said in the requester's error window while it is at hand.
        if (CView* view = dynamic_cast<CView*>(requester))
            view->showError(NoDialogProgram, "File dialog", true);
        else
            CSystem::showMessage("File dialog", NoDialogProgram, true);
        return 0;
    }
    CFileDialogParams entry;
    entry.window = platform::RunLoop::current();
    if (params.mode == 1)
        for (char const* bad : {"|", "\\", "/", "*", ">", "<", "?", "\""})
            params.defaultName.replace(bad, " ");
    if (params.defaultExtension.isEmpty() && !params.fileTypes.isEmpty())
        params.defaultExtension = params.fileTypes.begin()->key;
    if (!params.defaultPathKey.isEmpty()) {
        CString name;
        CAppData::ByteBuffer bytes;
        storeFor(params.defaultPathKey, name).getData(name, bytes, AppDataId, true);
        if (bytes.data && bytes.capacity > 0) {
            CMemoryReader reader(bytes);
            CString folder;
            if (long err = reader.readString(folder)) return ZEK_PASS_ERROR(err, "UI/CFileDialog");
            params.initialFolder = folder;
        }
    }
    entry.params = params;
    if (requester) {
        entry.requesterName = requester->getFullName();
        entry.notifyServerId = requester->getNotifyServerId();
    }
    int id;
    {
        CSyncKeeper keep(dialogsSync);
        id = nextId++;
        dialogs[id] = entry;
    }
    entry.window->post(&postedOpen, new CPostedId{id}, &discardPosted<CPostedId>);
    return 0;
}

CFileDialog::CFileDialogParams CFileDialog::getParams(int id) {
    CSyncKeeper keep(dialogsSync);
    auto it = dialogs.find(id);
    return it != dialogs.end() ? it->value : fallbackEntry;
}

void CFileDialog::postedOpen(void* data) {
    const int id = static_cast<CPostedId*>(data)->id;
    delete static_cast<CPostedId*>(data);
    logError(FileDialog.handleEvent(id));
}

void CFileDialog::postedResult(void* data) {
    CPostedResult* result = static_cast<CPostedResult*>(data);
    CStringList paths;
    if (!result->path.isEmpty()) paths.add(result->path);
    const int id = result->id;
    delete result;
    FileDialog.handleResult(id, paths);
}

bool CFileDialog::buildCommand(CFileDialogParams const& entry, CDialogRun& run) {
    CCreateDialogParams const& p = entry.params;
    CStringList& command = run.command;
#ifdef ZEK_TEST_HOOKS
    if (!TestDialogProgram.isEmpty()) {
        command.add(TestDialogProgram);
        command.add("zenity");
    }
#endif
    if (command.isEmpty()) {
        CString path;
        if (!findDialogProgram(path, run.isZenity)) return false;
        command.add(path);
        command.add(run.isZenity ? "zenity" : "kdialog");
    }
    run.isSave = p.mode == 1;
    run.defaultExtension = p.defaultExtension;
    CString start = startFolder(p.initialFolder);
    if (!start.isEmpty() && start[start.getLength() - 1] != '/') start += "/";
    start += p.defaultName;
    if (run.isZenity) {
        command.add("--file-selection");
        // kdialog asks before replacing a file by itself; zenity only when told to.
        if (run.isSave) {
            command.add("--save");
            command.add("--confirm-overwrite");
        }
        // "--name=value", so a value that begins with '-' stays a value.
        run.startArgument = command.getCount();
        command.add(CString("--filename=") + start);
        for (auto it = p.fileTypes.begin(); it != p.fileTypes.end(); ++it)
            command.add(CString("--file-filter=") + it->value + " | *." + it->key);
    } else {
        command.add(run.isSave ? "--getsavefilename" : "--getopenfilename");
        run.startArgument = command.getCount();
        command.add(start);
        CString filter;
        for (auto it = p.fileTypes.begin(); it != p.fileTypes.end(); ++it) {
            if (!filter.isEmpty()) filter += "\n";
            filter += CString("*.") + it->key + "|" + it->value;
        }
        command.add(filter);
    }
    return true;
}

long CFileDialog::handleEvent(int id) {
    const CFileDialogParams entry = getParams(id);
    if (!entry.window) return 0;
    const int mode = entry.params.mode;
    if (mode != 0 && mode != 1) {
        // A request that cannot run is closed too, so it never lingers.
        handleClose(id);
        if (mode == 2)
            return ZEK_ERROR(0, "UI/CFileDialog", CString::EmptyString,
                             "@zekstr_CFileDialog_handleEvent_NotImplemented Choose file dialog not implemented.");
        return ZEK_ERROR(0, "UI/CFileDialog", CString::EmptyString,
                         "@zekstr_CFileDialog_handleEvent_InvalidMode Invalid file dialog mode.");
    }
    CDialogRun run;
    if (!buildCommand(entry, run)) {
        CSystem::showMessage("File dialog", NoDialogProgram, true);
        handleClose(id);
        return 0;
    }
    joinFinished();
    // The program runs on a thread of its own; its answer is posted back to the
    // request's loop, which the worker keeps alive. The thread is joined, never
    // left behind: module exit ends the program and waits for the thread, so no
    // code of the module runs after it is unloaded.
    std::lock_guard<std::mutex> lock(runningSync_);
    if (isEnding_) {
        handleClose(id);
        return 0;
    }
    auto running = std::make_unique<CRunning>();
    CRunning* self = running.get();
    std::shared_ptr<platform::RunLoop> loop = entry.window;
    self->thread = std::thread([this, self, id, run = std::move(run), loop]() mutable {
        const CString path = run.choose(self->watch);
        std::lock_guard<std::mutex> done(runningSync_);
        if (!isEnding_) loop->post(&postedResult, new CPostedResult{id, path}, &discardPosted<CPostedResult>);
        self->isDone = true;
    });
    running_.push_back(std::move(running));
    return 0;
}

void CFileDialog::handleResult(int id, CStringList const& paths) {
    const CFileDialogParams entry = getParams(id);
    if (!entry.window) return;
    CCreateDialogParams const& p = entry.params;
    if (!paths.isEmpty() && !paths[0].isEmpty()) {
        CAttributeMap args = p.eventParams;
        CString folder = paths[0];
        auto nameAndExtension = [&](CString name, CString& extension) {
            addDefaultExtension(name, p.defaultExtension, extension);
            return name;
        };
        auto setText = [&](CString const& key, CString const& text) { args[key].assignOptimal(text); };
        if (paths.getCount() == 1) {
            const int slash = folder.rfindChar('/');
            const CString name = slash < 0 ? folder : folder.substr(slash + 1);
            folder = slash < 0 ? CString() : folder.substr(0, slash + 1);
            CString extension;
            const CString full = nameAndExtension(name, extension);
            if (p.isMultiSelect) {
                args["filecount"] = 1;
                setText("filename1", full);
                setText("extension1", extension);
            } else {
                setText("filename", full);
                setText("extension", extension);
            }
        } else {
            folder += "/";
            int counter = 0;
            for (int i = 1; i < paths.getCount(); ++i) {
                if (paths[i].isEmpty()) continue;
                CString extension;
                const CString full = nameAndExtension(paths[i], extension);
                ++counter;
                setText(CString("filename") + CString::itos(counter), full);
                setText(CString("extension") + CString::itos(counter), extension);
            }
            args["filecount"] = counter;
        }
        setText("path", folder);
        if (!p.defaultPathKey.isEmpty()) {
            CWriteSeqBuffer buffer(256);
            if (long err = buffer.writeString(folder)) logError(err);
            CAppData::ByteBuffer bytes;
            buffer.moveToBuffer(bytes);
            CString name;
            storeFor(p.defaultPathKey, name).setData(name, bytes, this, AppDataId);
        }
        logError(CNotifyServer::sendEventById(entry.notifyServerId, entry.requesterName, p.resultEvent, args));
    }
    entry.window->post(
        [](void* data) {
            const int closing = static_cast<CPostedId*>(data)->id;
            delete static_cast<CPostedId*>(data);
            FileDialog.handleClose(closing);
        },
        new CPostedId{id}, &discardPosted<CPostedId>);
}

void CFileDialog::handleClose(int id) {
    CSyncKeeper keep(dialogsSync);
    dialogs.erase(id);
}

} // namespace zek
