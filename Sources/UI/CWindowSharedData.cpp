#include "CWindowSharedData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "CLocalSettings.h"
#include "CUpdateTimer.h"
#include "CUpdateTimerGroup.h"
#include "CView.h"
#include "CWindowCloser.h"
#include "CWindowOpener.h"
#include "CWindowRenderer.h"
#include "WindowNames.h"
#include "ZekWindows.h"

namespace zek {

CObject* CWindowSharedData::create() {
    return new CWindowSharedData;
}

long CWindowSharedData::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    const double scale = getRoot()->getDoubleAttribute(names::AttrVisualScale);
    // A host that gives no usable scale leaves the choice to the user's setting.
    visualScale_ = std::isfinite(scale) && scale > 0.0 ? scale : LocalSettings.getScale();
    connectSystemClipboard();
    return 0;
}

long CWindowSharedData::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    windowCloser_.bindRequired(this, names::PathWindowCloser, CString::EmptyString, nullptr, CString::EmptyString);
    windowOpener_.bindRequired(this, names::PathWindowOpener, CString::EmptyString, nullptr, CString::EmptyString);
    return 0;
}

// --- Registry ---

CWindowRenderer* CWindowSharedData::resolveWindow(CString const& name) const {
    if (name.isEmpty()) return nullptr;
    return dynamic_cast<CWindowRenderer*>(findObjectInternal(name));
}

long CWindowSharedData::registerWindow(CWindowRenderer* window) {
    windows_.add(window->getFullName());
    if (long err = updateModalWindowBlocking()) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    return 0;
}

long CWindowSharedData::unregisterWindow(CWindowRenderer* window) {
    windows_.remove(window->getFullName());
    if (long err = updateModalWindowBlocking()) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    // A stand-alone application would end with its main window; a plug-in's main
    // window lives in the host's, and nothing here runs an application loop.
    if (resolveWindow(mainAppWindow_) == window) mainAppWindow_ = CString::EmptyString;
    return 0;
}

CWindowRenderer* CWindowSharedData::findWindow(CString const& uniqueName) {
    // Every registered name resolves while windows keep the registry; one that
    // does not is skipped.
    for (CString const& name : windows_)
        if (CWindowRenderer* window = resolveWindow(name))
            if (window->getUniqueName() == uniqueName) return window;
    return nullptr;
}

void CWindowSharedData::setIsHostWindowHidden(bool isHidden) {
    if (isHidden == isHostWindowHidden_) return;
    isHostWindowHidden_ = isHidden;
    std::vector<CWindowRenderer*> own;
    for (CString const& name : windows_)
        if (CWindowRenderer* window = resolveWindow(name))
            if (window->getNativeWindow() && !window->getIsPlacedInHostView()) own.push_back(window);
    if (isHidden) {
        for (CWindowRenderer* window : own)
            window->getNativeWindow()->orderOut();
        return;
    }
    // Each shows above those shown before it: the lowest first keeps their order.
    std::stable_sort(own.begin(), own.end(),
                     [](CWindowRenderer* a, CWindowRenderer* b) { return a->isBelowWindow(*b); });
    // The one that had the system's keyboard as it hid takes it back (the native window's part).
    for (CWindowRenderer* window : own)
        window->getNativeWindow()->orderFront(false);
}

long CWindowSharedData::updateModalWindowBlocking() {
    CStructArray<cptr<CWindowRenderer*>> windows;
    for (CString const& name : windows_) {
        cptr<CWindowRenderer*> window;
        if (long err = findObjectChecked(window, name))
            return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
        windows.add(window);
    }
    CObject* modal = nullptr;
    for (auto const& window : windows)
        if (window->getRootView()->getBoolAttribute(names::AttrIsModalWindow)) modal = window->getRootView();
    for (auto const& window : windows) {
        CObject* root = window->getRootView();
        const bool isBlocked = modal && root != modal && !root->descendsFrom(modal);
        if (long err = root->setAttribute(names::AttrIsBlocked, isBlocked ? 1 : 0, true))
            return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    }
    if (!modal) return 0;
    // A covered view would keep its hover look and its hint under the modal window.
    if (long err = setHintView(nullptr, nullptr)) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    if (long err = setHoverView(nullptr)) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    return 0;
}

void CWindowSharedData::setMainAppWindow(CWindowRenderer* window) {
    mainAppWindow_ = window ? window->getFullName() : CString::EmptyString;
}

CWindowRenderer* CWindowSharedData::getMainAppWindow() {
    return resolveWindow(mainAppWindow_);
}

void CWindowSharedData::setPopupWindow(CObject* owner, CWindowRenderer* window) {
    popupOwner_ = owner ? owner->getFullName() : CString::EmptyString;
    popupWindow_ = window ? window->getFullName() : CString::EmptyString;
}

CWindowRenderer* CWindowSharedData::getPopupWindow() {
    return resolveWindow(popupWindow_);
}

CView* CWindowSharedData::getPopupView() {
    CWindowRenderer* window = getPopupWindow();
    return window ? dynamic_cast<CView*>(window->getRootView()) : nullptr;
}

void CWindowSharedData::setRealFocusedWindow(CWindowRenderer* window) {
    realFocusedWindow_ = window ? window->getFullName() : CString::EmptyString;
}

CWindowRenderer* CWindowSharedData::getRealFocusedWindow() {
    return resolveWindow(realFocusedWindow_);
}

// --- Closing and opening ---

long CWindowSharedData::prepareCloseWindow(CWindowRenderer* window) {
    CWindowCloser* closer = nullptr;
    if (long err = windowCloser_.getChecked(closer)) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    CObject* closing = window->getRootView();
    CStructArray<CString> modal, modeless;
    for (int i = windows_.getCount() - 1; i >= 0; --i) {
        cptr<CWindowRenderer*> registered;
        if (long err = findObjectChecked(registered, windows_[i]))
            return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
        CObject* root = registered->getRootView();
        if (!root->descendsFromOrEqual(closing)) continue;
        (root->getBoolAttribute(names::AttrIsModalWindow) ? modal : modeless).add(root->getFullName());
    }
    const int queueId = closer->startNewQueue(window->getFullName());
    for (CString const& name : modal)
        closer->addWindow(queueId, name);
    for (CString const& name : modeless)
        closer->addWindow(queueId, name);
    if (long err = closer->runQueue(queueId)) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    return 0;
}

long CWindowSharedData::openWindowDelayed(CString const& parentName, CString const& tag, CString const& name,
                                          CAttributeMap const& attributes, CString const& waitForName,
                                          bool isShowError) {
    CWindowOpener* opener = nullptr;
    if (long err = windowOpener_.getChecked(opener)) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    if (long err = opener->openWindowDelayed(parentName, tag, name, attributes, waitForName, isShowError))
        return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    return 0;
}

int CWindowSharedData::nextPopupNumber() {
    // One counter for every editor of the process, as popup names are shared.
    static std::atomic<int> counter{0};
    return ++counter;
}

bool CWindowSharedData::processApplicationEvents(bool isWaitFirst, int maxEvents) {
    if (isEventPumpBusy_) return true;
    if (platform::WindowSystem* system = platform::WindowSystem::current()) {
        isEventPumpBusy_ = true;
        const int count = maxEvents > 0 ? system->dispatchEvents(maxEvents, isWaitFirst) : 0;
        isEventPumpBusy_ = false;
        if (isWaitFirst && count == 0) return false;
    }
    for (CString const& name : windows_)
        if (CWindowRenderer* window = resolveWindow(name))
            if (!window->getIsClosePending()) return true;
    return false;
}

// --- Clock ---

void CWindowSharedData::updateTime() {
    const double now = CUpdateTimer::getClockSeconds();
    if (!isClockStarted_) {
        startTime_ = now;
        isClockStarted_ = true;
    }
    time_ = now - startTime_;
}

// --- Update-timer groups ---

CUpdateTimerGroup* CWindowSharedData::findUpdateTimerGroup(int interval) const {
    auto* node = updateTimerGroups_.findNode(interval);
    return node ? node->value.get() : nullptr;
}

long CWindowSharedData::addUpdateTimer(CUpdateTimer* timer) {
    const int interval = timer->getInterval();
    CUpdateTimerGroup* group = findUpdateTimerGroup(interval);
    if (!group) {
        CAttributeMap attrs;
        attrs[names::AttrInterval] = interval;
        if (long err = createChild(group, names::TagUpdateTimerGroup, names::NameGroupTimer, false, &attrs, nullptr))
            return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
        updateTimerGroups_[interval] = group;
    }
    if (long err = group->addUpdateTimer(timer)) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    return 0;
}

void CWindowSharedData::removeUpdateTimer(CUpdateTimer* timer) {
    CUpdateTimerGroup* group = findUpdateTimerGroup(timer->getInterval());
    if (!group) return;
    group->removeUpdateTimer(timer);
    // While this object is released, the tree releases its groups in turn.
    if (!group->getTimers().isEmpty() || isReleasing_) return;
    updateTimerGroups_.erase(timer->getInterval());
    group->release();
}

void CWindowSharedData::removeChild(CObject* child) {
    for (auto const& entry : updateTimerGroups_)
        if (entry.value.get() == child) {
            const int interval = entry.key;
            updateTimerGroups_.erase(interval);
            break;
        }
    CObject::removeChild(child);
}

void CWindowSharedData::releaseListeners() {
    isReleasing_ = true;
    disconnectSystemClipboard();
    CObject::releaseListeners();
}

} // namespace zek
