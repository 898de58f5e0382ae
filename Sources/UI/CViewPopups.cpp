// The view's side of popups ("popup-toggle", "popup-created", "popup-result",
// "popup-closed") and of closing its window ("close-window", "pre-close-window").
#include <cstdio>

#include "CErrorCode.h"
#include "CView.h"
#include "CViewArea.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "ViewNames.h"
#include "WindowNames.h"

#define SourcePath "UI/CView"

namespace zek {

namespace {

// Tags whose popups belong to the main window rather than to the opening view.
constexpr char TagSpectrumEditor[] = "ui:spectrum-editor";

// The keys of "popup-toggle" that steer the toggle and do not reach the popup.
constexpr char const* ToggleOnlyKeys[] = {names::ArgDoShowError, names::AttrIsManualCoords, names::ArgIsSameWidth,
                                          names::ArgShiftX,      names::ArgShiftY,           names::ArgTag,
                                          names::ArgWidthModif};

// The views a "popup-result" is being forwarded through, innermost last: a chain
// that comes back to one of them would forward forever.
CStructArray<CString>& popupResultChain() {
    // One chain per thread is enough because results are forwarded by nested calls: each view adds
    // its name before calling its target and removes it afterwards.
    static thread_local CStructArray<CString> chain;
    return chain;
}

} // namespace

// Null when there is no shared data, no main window, or a root that is not a CView. Callers take
// null as "no shared popups" and carry on.
CView* CView::getMainWindowRootView() const {
    CWindowRenderer* main = windowSharedData ? windowSharedData->getMainAppWindow() : nullptr;
    return main ? dynamic_cast<CView*>(main->getRootView()) : nullptr;
}

// Closes the popup this view has open, then the one the main window records under the tag. Closing
// either ends the toggle unless a new popup is always wanted; otherwise the request is turned into
// window attributes and opened later. The records it reads are written by onPopupCreated.
long CView::onPopupToggle(CAttributeMap& params) {
    const CString tag = params[names::AttrPopupTag].getString();
    const bool alwaysCreate = params[names::ArgIsPopupToggleAlwaysCreate].getBool();
    CString wait;

    // The view's own popup is closed whatever tag it was opened with, so a toggle for a second tag
    // first closes the first popup and, without alwaysCreate, stops there.
    if (localPopupName) {
        if (CObject* popup = findObjectInternal(*localPopupName)) {
            // The name is taken before the close event, since the popup need not outlast it.
            // openWindowDelayed receives this name as the window being closed.
            wait = popup->getFullName();
            if (long err = popup->runEvent(names::EventCloseWindow))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            // Replaced by its successor's creation, the closing popup stays recorded.
            if (!alwaysCreate) {
                localPopupName.reset();
                isLocalPopupOpen = false;
                return 0;
            }
        } else {
            // The recorded popup no longer exists, so the record is dropped and the toggle goes on
            // to open a new one.
            localPopupName.reset();
            isLocalPopupOpen = false;
        }
    }

    // An entry may outlive its window. The lookup and the cast decide whether a popup is really
    // there; a stale entry falls through to opening.
    if (CView* mainRoot = getMainWindowRootView())
        if (auto* entry = mainRoot->popupWindows.findNode(tag))
            if (auto* popup = dynamic_cast<CWindowRenderer*>(findObjectInternal(entry->value))) {
                wait = popup->getFullName();
                if (long err = popup->runEvent(names::EventCloseWindow))
                    return ZEK_PASS_ERROR(err, SourcePath, getFullName());
                if (!alwaysCreate) return 0;
            }

    // An empty tag can close an open popup but names nothing to open.
    if (tag.isEmpty()) return 0;
    CObject* window = findWindow();
    if (!window || !windowSharedData) return 0;
    const double ax = window->getDoubleAttribute(names::AttrActualX);
    const double ay = window->getDoubleAttribute(names::AttrActualY);

    const bool showErrors = params[names::ArgDoShowError].getBool();
    const bool manual = params[names::AttrIsManualCoords].getBool();
    const bool sameWidth = params[names::ArgIsSameWidth].getBool();
    const double shiftX = params[names::ArgShiftX].getDouble();
    const double shiftY = params[names::ArgShiftY].getDouble();
    const double widthModif = params[names::ArgWidthModif].getDouble();
    // Works on a copy, so the steering keys are removed and the window attributes added without
    // altering the caller's parameters.
    CAttributeMap popup = params;
    for (char const* key : ToggleOnlyKeys)
        popup.erase(CString(key));
    popup[names::AttrOpener].assignOptimal(getFullName());

    const double s = getViewArea()->getVisualScale();
    CRectangle const& area = getViewArea()->getTotalArea();
    // Shifts are unscaled and multiplied by s, while window and area positions are used as they
    // are. Manual placement starts from the window's corner, the other from the view's lower left
    // corner: window y 50, area y 30, height 24, shift 2 at scale 1.5 give 107.
    if (manual) {
        popup[names::AttrWindowX] = ax + shiftX * s;
        popup[names::AttrWindowY] = ay + shiftY * s;
        // The key was erased with the steering keys above, so the popup receives it only when its
        // placement is manual.
        popup[names::AttrIsManualCoords] = 1;
    } else {
        popup[names::AttrWindowX] = ax + area.x + shiftX * s;
        popup[names::AttrWindowY] = ay + area.y + area.height + shiftY * s;
    }
    // The width is handed over unscaled: an area of 300 with widthModif 10 at scale 1.5 gives (300
    // + 15) / 1.5 = 210.
    if (sameWidth)
        popup[names::ArgPopupWidth] = (area.width + widthModif * s) / s;
    else
        popup[names::ArgPopupWidth].assignOptimal(CString(names::SizeCompact));
    popup[names::ArgWindowTag].assignOptimal(tag);

    CString name(names::NamePopupPrefix);
    name += CString::itos(CWindowSharedData::nextPopupNumber());
    // Only the owner changes for this tag; the opener attribute set above still names this view.
    CView* owner = this;
    if (tag == TagSpectrumEditor)
        if (CView* mainRoot = getMainWindowRootView()) owner = mainRoot;
    if (long err = windowSharedData->openWindowDelayed(owner->getFullName(), tag, name, popup, wait, showErrors))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Records the new window where onPopupToggle will look for it: a local popup in this view, any
// other in the main root view under its tag, replacing an earlier entry for that tag.
long CView::onPopupCreated(CAttributeMap& params) {
    const CString tag = params[names::ArgWindowTag].getString();
    const CString window = params[names::ArgWindow].getString();
    if (!params[names::ArgIsLocalPopup].getBool()) {
        if (CView* mainRoot = getMainWindowRootView()) mainRoot->popupWindows[tag] = window;
        return 0;
    }
    if (window.isEmpty())
        localPopupName.reset();
    else
        localPopupName = new CString(window);
    isLocalPopupOpen = true;
    return 0;
}

// Runs this view's own command, passes the result to the target view if there is one, and last
// tells the window to close its popup. An error in one step keeps the later ones from running.
long CView::onPopupResult(CAttributeMap& params) {
    CStructArray<CString>& chain = popupResultChain();
    auto* source = params.findNode(CString(names::ArgSource));
    // The source names just the last forwarder, so it catches a view that targets itself. A longer
    // loop such as A to B to C and back to A is caught by the chain.
    if ((source && source->value.getString() == getFullName()) || chain.find(getFullName()) >= 0) {
        writeToLogNamed(CString("Infinite loop caused by popup-result-target"));
        return 0;
    }
    if (long err = runCommand(CString(names::EventPopupResult), &params))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());

    if (CObject* target = findObjectInternal(getStringAttribute(names::AttrPopupResultTarget))) {
        // Copied after the command has run, so changes the command makes to the parameters are
        // forwarded too.
        CAttributeMap forwarded = params;
        forwarded[names::ArgSource].assignOptimal(getFullName());
        chain.add(getFullName());
        const long err = target->runEvent(names::EventPopupResult, forwarded);
        // Removed before the error is tested. A name left behind after a failure would make later
        // results for this view on this thread look like a loop.
        chain.erase(chain.getCount() - 1);
        if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (CObject* window = findWindow())
        if (long err = window->runEvent(names::EventPopupClose)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CView::onPopupClosed() {
    return 0;
}

long CView::onCloseWindow() {
    CObject* window = findWindow();
    if (!window) return 0;
    if (long err = window->runEvent(names::EventCloseWindow)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// The default answer is yes, sent at once by a direct call.
long CView::onPreCloseWindow(CAttributeMap& params) {
    if (long err = confirmCloseWindow(params, true, false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Sends the closer a confirm or deny event carrying the queue id it asked with, so the answer can
// be matched to its request. A closer that cannot be found is an error and nothing is sent.
long CView::confirmCloseWindow(CAttributeMap& params, bool isConfirmed, bool isBridged) {
    const int id = params[names::ArgQueueId].getInt(0);
    cptr<CObject*> closer;
    if (long err = findObjectChecked(closer, params[names::ArgWindowCloser].getString()))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    CAttributeMap answer;
    answer[names::ArgQueueId] = id;
    answer[names::ArgWindow].assignOptimal(getFullName());
    const CString event(isConfirmed ? names::EventConfirmCloseWindow : names::EventDenyCloseWindow);
    // On the bridged path the event's outcome is not reported back, so 0 means only that the
    // answer was handed over.
    if (isBridged) {
        closer->runEventBridged(getFullName(), event, answer);
        return 0;
    }
    if (long err = closer->runEvent(event, answer)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek
