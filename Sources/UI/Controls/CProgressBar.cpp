/*
 * Puts a progress window on screen and keeps it responding while the operation that opened it
 * holds the UI thread. createProgressBar builds the window, initChilds binds its two bars, and the
 * operation then calls setCurrentProgress between steps, which also pumps input. The button events
 * reach onCancel and onPause during that pump, and the flags they change decide whether it goes on
 * waiting. A cancel is not an error: setCurrentProgress still returns 0, so the operation has to
 * read getIsCancelled after it.
 */
#include "CProgressBar.h"

#include <cmath>
#include <cstdio>

#include "CHandlerForward.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "ControlNames.h"

#define SourcePath "UI/Controls/CProgressBar"

namespace zek {

namespace {
// Input events delivered by one progress update.
constexpr int EventsPerUpdate = 10;
} // namespace

CObject* CProgressBar::create() {
    return new CProgressBar;
}

void CProgressBar::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regEvent(names::EventProgressCancel, &_onCancel);
    handlers.regEvent(names::EventProgressPause, &_onPause);
}

// The call goes through the virtual onCancel, so a subclass's override is the one that runs.
long CProgressBar::_onCancel(CObject* object) {
    return ZEK_FORWARD(static_cast<CProgressBar*>(object)->onCancel(), SourcePath);
}

long CProgressBar::_onPause(CObject* object) {
    return ZEK_FORWARD(static_cast<CProgressBar*>(object)->onPause(), SourcePath);
}

long CProgressBar::createProgressBar(CView* owner, CProgressBar*& result, CString const& title,
                                     bool showPauseButton, bool showOverallProgress) {
    CAttributeMap args;
    args[names::AttrTitle].assignOptimal(title);
    args[names::AttrOpener].assignOptimal(owner->getFullName());
    // An owner without a root view serves as its own starting point for the window search.
    CView* rootView = owner->getRootCView() ? owner->getRootCView() : owner;
    cptr<CWindowRenderer*> window;
    if (long err = rootView->findObjectByAttr(window, CString(names::AttrWindow), true))
        return ZEK_PASS_ERROR(err, SourcePath, owner->getFullName());
    args[names::AttrWindowX] = window->getDoubleAttribute(names::AttrActualX);
    args[names::AttrWindowY] = window->getDoubleAttribute(names::AttrActualY);
    args[names::AttrDoShowOverallProgress].assignBool(showOverallProgress);
    args[names::AttrDoShowPauseButton].assignBool(showPauseButton);
    if (long err = owner->createChild(result, CString(names::TemplateProgressBar), CString(names::NameProgressBar),
                                      true, &args, nullptr))
        return ZEK_PASS_ERROR(err, SourcePath, owner->getFullName());
    return 0;
}

long CProgressBar::initChilds() {
    if (long err = CWinDrag::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isCancelled_ = false;
    isPaused_ = false;
    currentBar_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                             CString(names::AttrPathCurrentBarFill));
    overallBar_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                             CString(names::AttrPathOverallBarFill));
    return 0;
}

void CProgressBar::releaseListeners() {
    // Set on every release, not only after a cancel, and before the base class lets go, so an
    // operation that holds the flag learns that the window is gone.
    if (cancelFlag_.get()) cancelFlag_.get()->set(true);
    CWinDrag::releaseListeners();
}

void CProgressBar::attachCancelFlag(CRefCountVariable<bool> const& flag) {
    cancelFlag_ = new CRefCountVariable<bool>(flag);
}

long CProgressBar::setCaption(CString const& text) {
    if (long err = setAttribute(CString(names::AttrCurrentCaption), text, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

CString CProgressBar::formatPercent(double fraction) {
    // Rounding to whole ten-thousandths of a percent first leaves only integer arithmetic:
    // 0.123456 gives 123456, printed as 12 and 3456. The decimal point is therefore a '.' in any C
    // locale.
    const long long tenThousandths = std::llround(fraction * 100.0 * 10000.0);
    // The sign is printed separately because the whole part can be 0 and would lose it: -0.005
    // gives -5000, hence "-0.5000%". Negating as unsigned is defined even for the smallest long
    // long.
    const unsigned long long magnitude =
        tenThousandths < 0 ? 0ULL - (unsigned long long)tenThousandths : (unsigned long long)tenThousandths;
    char text[48];
    std::snprintf(text, sizeof text, "%s%llu.%04llu%%", tenThousandths < 0 ? "-" : "", magnitude / 10000,
                  magnitude % 10000);
    return CString(text);
}

long CProgressBar::setBarWidth(CTarget<CView*>& bar, double fraction) {
    CView* view = nullptr;
    if (long err = bar.getChecked(view)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = view->setAttribute(CString(names::AttrWidth), formatPercent(fraction), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CProgressBar::setCurrentProgress(double fraction) {
    if (long err = setBarWidth(currentBar_, fraction)) return err;
    CWindowSharedData* shared = getWindowSharedData();
    if (!shared) return 0;
    // Called while input is being delivered, the pump is not re-entered, so
    // waiting for the pause to end would never see the button that ends it.
    if (isPaused_ && !shared->getIsEventPumpBusy()) {
        bool isOpen = true;
        // onPause or onCancel, run from inside this call, clears isPaused_ and ends the loop; a
        // false result ends it too and counts as a cancel.
        while (isPaused_ && (isOpen = shared->processApplicationEvents(true, EventsPerUpdate))) {
        }
        if (!isOpen) {
            isCancelled_ = true;
            isPaused_ = false;
            return 0;
        }
    }
    if (!shared->processApplicationEvents(false, EventsPerUpdate)) {
        isCancelled_ = true;
        isPaused_ = false;
    }
    return 0;
}

long CProgressBar::setOverallProgress(double fraction) {
    return setBarWidth(overallBar_, fraction);
}

long CProgressBar::close() {
    if (long err = runEvent(CString(names::EventCloseWindow))) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CProgressBar::onCancel() {
    isCancelled_ = true;
    // Without this, a cancel pressed during a pause would leave setCurrentProgress waiting.
    isPaused_ = false;
    return 0;
}

long CProgressBar::onPause() {
    isPaused_ = !isPaused_;
    return 0;
}

} // namespace zek
