#pragma once
#include <list>
#include <memory>
#include <mutex>

#include "CMap.h"
#include "CObjectHandlers.h"
#include "CString.h"
#include "CSyncObject.h"

namespace zek::platform {
class RunLoop;
}

namespace zek {

class CObject;

// The open and save dialogs for views. A view hands over a request; the service
// registers it under an id, and at the next turn of the requesting thread's run
// loop starts the desktop's file dialog program ("zenity", else "kdialog") by
// argument list, never through a shell, on a worker thread, so the host's UI
// thread never waits for the user. The chosen path comes back, posted to that
// run loop, as the request's result event on the requester's notify server
// ("filename", "extension", "path"); a cancelled dialog sends nothing. A save
// asks before it replaces a file. The last
// folder per kind of request is remembered in application data. One global
// instance (FileDialog); requests are made and answered on the editor's thread.
class CFileDialog : public CCheckedObject {
public:
    struct CCreateDialogParams {
        int mode = -1; // 0 open, 1 save, 2 choose (not implemented)
        CString initialFolder = ".";
        CString defaultName;
        CString defaultExtension;
        CMap<CString, CString> fileTypes; // extension without the dot -> description
        bool isMultiSelect = false;
        CString resultEvent;
        CAttributeMap eventParams;
        CString defaultPathKey; // leading '/': the global store
    };
    struct CFileDialogParams {
        std::shared_ptr<platform::RunLoop> window; // the loop that carries the request; null: none
        CCreateDialogParams params;
        CString requesterName;
        int notifyServerId = 0;
    };

    static constexpr int AppDataId = 'a' | ('d' << 8) | ('a' << 16) | ('t' << 24);
    // Bytes of a dialog program's output kept: a path and its line feed.
    static constexpr int MaxOutput = 16384;

    CFileDialogParams fallbackEntry;
    CMap<int, CFileDialogParams> dialogs;
    int nextId = 1;
    CSyncObject dialogsSync;

    CFileDialog() = default;
    // As finish(): a thread still running would otherwise end the process.
    ~CFileDialog();

    long init(CString const& title);
    // Module exit: ends the dialog programs still running, waits for their threads and
    // drops the requests, so that nothing of the module runs once it is unloaded.
    // Dialogs start again after the next init.
    void finish();
    // Dialog programs whose thread has not ended yet.
    int getRunningCount();
    // The requester (a view) receives the result event; its name and notify server
    // are taken now.
    long createDialog(CObject* requester, CCreateDialogParams params);
    CFileDialogParams getParams(int id);
    long handleEvent(int id);
    void handleResult(int id, CStringList const& paths);
    void handleClose(int id);

private:
    struct CDialogRun;
    struct CRunning;
    // Joins the threads whose program has answered.
    void joinFinished();
    static void postedOpen(void* data);
    static void postedResult(void* data);
    // The program and its arguments for a request; false when there is none.
    bool buildCommand(CFileDialogParams const& entry, CDialogRun& run);

    std::mutex runningSync_;
    std::list<std::unique_ptr<CRunning>> running_;
    bool isEnding_ = false;
};

extern CFileDialog FileDialog;

} // namespace zek
