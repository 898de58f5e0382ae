#pragma once
#include "CPtr.h"
#include "CRefCountVariable.h"
#include "CWinDrag.h"

namespace zek {

// The progress window of a long operation that runs on the UI thread: a
// window-drag frame made by createProgressBar from the run-time template
// "ui:progress-bar", with a caption ("current-caption"), a bar for the current
// step and one for the overall progress (the views named by
// "path-current-bar-fill" and "path-overall-bar-fill", whose "width" it writes as
// a percentage), and buttons that run "progress-cancel" and "progress-pause".
//
// The operation calls it between its steps. setCurrentProgress also lets the
// window system deliver pending input, so the windows stay alive, and blocks
// while the user has paused; the operation reads getIsCancelled (and, when it
// attached one, the shared cancel flag, which the window sets when it goes away).
//
// Ownership: a child of its owner view; the shared cancel flag is shared with
// the operation. Thread: UI thread only; the shared flag is read and written
// under its own mutex.
class CProgressBar : public CWinDrag {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Opens the window under owner, at the position of owner's window. result is
    // set to null once the template is found and to the window once it proved to
    // be one; it is left as passed on the earlier failures.
    static long createProgressBar(CView* owner, CProgressBar*& result, CString const& title,
                                  bool showPauseButton, bool showOverallProgress);

    long initChilds() override;
    void releaseListeners() override;

    long setCaption(CString const& text);
    // Writes the bar and delivers up to 10 pending input events; while paused,
    // waits for input until the pause ends or no window is left (which cancels).
    // Inside the delivery of input (a nested call) it never waits.
    long setCurrentProgress(double fraction);
    long setOverallProgress(double fraction);
    long close();

    virtual long onCancel();
    virtual long onPause();

    // The window sets this copy of the operation's flag when it is released.
    void attachCancelFlag(CRefCountVariable<bool> const& flag);
    bool getIsCancelled() const { return isCancelled_; }
    bool getIsPaused() const { return isPaused_; }

    // The bar's "width" for a fraction: percent with four decimals, "12.3456%".
    static CString formatPercent(double fraction);

private:
    static long _onCancel(CObject* object);
    static long _onPause(CObject* object);
    long setBarWidth(CTarget<CView*>& bar, double fraction);

    CPtrKeeper<CRefCountVariable<bool>*> cancelFlag_;
    CTarget<CView*> currentBar_;
    bool isCancelled_ = false;
    bool isPaused_ = false;
    CTarget<CView*> overallBar_;
};

} // namespace zek
