#include "CWindowRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CConsole.h"
#include "CErrorCode.h"
#include "CIntervalTimer.h"
#include "CParamInterfaceClient.h"
#include "CParamInterfaceConnector.h"
#include "CSector.h"
#include "CSectorMap.h"
#include "CSystem.h"
#include "CUpdateTimer.h"
#include "CView.h"
#include "CWindowContent.h"
#include "CWindowRendererThread.h"
#include "CWindowSharedData.h"
#include "CWorkerThreadPool.h"
#include "ListNames.h"
#include "PixelMath.h"
#include "ViewNames.h"
#include "WindowNames.h"

namespace zek {

namespace {

// Lines of the forwarders' error locations, one per handler.
enum ForwarderLine : int {
    LineContentReady = 618,
    LineDeactivateTimer = 626,
    LineDeactivateWindow = 634,
    LineFocusLost = 642,
    LineKeyPress = 654,
    LineKeyRelease = 666,
    LineMouseButton = 687,
    LineMouseExit = 695,
    LineMouseMove = 710,
    LineMouseWheel = 720,
    LineMouseXButton = 734,
    LineMoveMouseCursor = 746,
    LinePaint = 758,
    LinePerformCloseWindow = 768,
    LinePopupChanged = 778,
    LinePopupClose = 786,
    LinePopupPositionTimer = 796,
    LineRenderTimer = 804,
    LineResetAutoClick = 812,
    LineUpdateActualPosTimer = 823,
    LineUpdateWindowBounds = 832,
    LineUpdateWindowOrigin = 841,
    LineWrapAroundMouseCursor = 852,
    // Handlers registered beside the table above.
    LineOrigin = 600,
    LineActivateWindow = 603,
    LineAutoClickTimer = 606,
    LineChangeKeyFocus = 609,
    LineCloseApp = 612,
    LineCloseWindow = 615,
    LineConstrainWindow = 616,
};

inline long forward(long err, int line) {
    return err ? createErrorCode(err, CWindowRenderer::SourcePath, line) : 0;
}

inline CWindowRenderer* self(CObject* object) {
    return static_cast<CWindowRenderer*>(object);
}

// Views in a sector map are always CView objects: only CView and its subclasses
// are made.
inline CView* asView(CViewBasePlacement* view) {
    return static_cast<CView*>(view);
}

// Calls visit(view) for the sector's views by ascending z-index, each group in
// insertion order.
template <class F> void forEachViewUpwards(CSector& sector, F&& visit) {
    using Node = decltype(sector.viewsByZIndex)::CNode;
    for (auto* node = static_cast<Node*>(CMapFuncClass::leftmost(sector.viewsByZIndex.getRoot())); node;
         node = static_cast<Node*>(CMapFuncClass::next(node)))
        for (CViewBasePlacement* view : node->value)
            visit(view);
}

} // namespace

CObject* CWindowRenderer::create() {
    return new CWindowRenderer;
}

// clang-format off
void CWindowRenderer::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrX, &_attrOrigin);
    handlers.regAttr(names::AttrY, &_attrOrigin);
    handlers.regEvent(names::EventActivateWindow, &_onActivateWindow);
    handlers.regEvent(names::EventAutoClickTimer, &_onAutoClickTimer);
    handlers.regEvent(names::EventChangeKeyFocus, &_onChangeKeyFocus);
    handlers.regEvent(names::EventCloseApp, &_onCloseApp);
    handlers.regEvent(names::EventCloseWindow, &_onCloseWindow);
    handlers.regEvent(names::EventConstrainWindow, &_onConstrainWindow);
    handlers.regEvent(names::EventContentReady, &_onContentReady);
    handlers.regEvent(names::EventDeactivateTimer, &_onDeactivateTimer);
    handlers.regEvent(names::EventDeactivateWindow, &_onDeactivateWindow);
    handlers.regEvent(names::EventFocusLost, &_onFocusLost);
    handlers.regEvent(names::EventKeyPress, &_onKeyPress);
    handlers.regEvent(names::EventKeyRelease, &_onKeyRelease);
    handlers.regEvent(names::EventMouseButton, &_onMouseButton);
    handlers.regEvent(names::EventMouseExit, &_onMouseExit);
    handlers.regEvent(names::EventMouseMove, &_onMouseMove);
    handlers.regEvent(names::EventMouseWheel, &_onMouseWheel);
    handlers.regEvent(names::EventMouseXButton, &_onMouseXButton);
    handlers.regEvent(names::EventMoveMouseCursor, &_onMoveMouseCursor);
    handlers.regEvent(names::EventPaint, &_onPaint);
    handlers.regEvent(names::EventPerformCloseWindow, &_onPerformCloseWindow);
    handlers.regEvent(names::EventPopupChanged, &_onPopupChanged);
    handlers.regEvent(names::EventPopupClose, &_onPopupClose);
    handlers.regEvent(names::EventPopupPositionTimer, &_onPopupPositionTimer);
    handlers.regEvent(names::EventRenderTimer, &_onRenderTimer);
    handlers.regEvent(names::EventResetAutoClick, &_onResetAutoClick);
    handlers.regEvent(names::EventUpdateActualPosTimer, &_onUpdateActualPosTimer);
    handlers.regEvent(names::EventUpdateWindowBounds, &_onUpdateWindowBounds);
    handlers.regEvent(names::EventUpdateWindowOrigin, &_onUpdateWindowOrigin);
    handlers.regEvent(names::EventWrapAroundMouseCursor, &_onWrapAroundMouseCursor);
}

long CWindowRenderer::_attrOrigin(CObject* o, CAttribute& v) { return forward(self(o)->attrOrigin(v), LineOrigin); }
long CWindowRenderer::_onActivateWindow(CObject* o) { return forward(self(o)->onActivateWindow(), LineActivateWindow); }
long CWindowRenderer::_onAutoClickTimer(CObject* o) { return forward(self(o)->onAutoClickTimer(), LineAutoClickTimer); }
long CWindowRenderer::_onChangeKeyFocus(CObject* o, CAttributeMap& a) { return forward(self(o)->onChangeKeyFocus(a), LineChangeKeyFocus); }
long CWindowRenderer::_onCloseApp(CObject* o) { return forward(self(o)->onCloseApp(), LineCloseApp); }
long CWindowRenderer::_onCloseWindow(CObject* o) { return forward(self(o)->onCloseWindow(), LineCloseWindow); }
long CWindowRenderer::_onConstrainWindow(CObject* o) { return forward(self(o)->onConstrainWindow(), LineConstrainWindow); }
long CWindowRenderer::_onContentReady(CObject* o) { return forward(self(o)->onContentReady(), LineContentReady); }
long CWindowRenderer::_onDeactivateTimer(CObject* o) { return forward(self(o)->onDeactivateTimer(), LineDeactivateTimer); }
long CWindowRenderer::_onDeactivateWindow(CObject* o) { return forward(self(o)->onDeactivateWindow(), LineDeactivateWindow); }
long CWindowRenderer::_onFocusLost(CObject* o) { return forward(self(o)->onFocusLost(), LineFocusLost); }
long CWindowRenderer::_onKeyPress(CObject* o, CAttributeMap& a) { return forward(self(o)->onKeyPress(a), LineKeyPress); }
long CWindowRenderer::_onKeyRelease(CObject* o, CAttributeMap& a) { return forward(self(o)->onKeyRelease(a), LineKeyRelease); }
long CWindowRenderer::_onMouseButton(CObject* o, CAttributeMap& a) { return forward(self(o)->onMouseButton(a), LineMouseButton); }
long CWindowRenderer::_onMouseExit(CObject* o) { return forward(self(o)->onMouseExit(), LineMouseExit); }
long CWindowRenderer::_onMouseMove(CObject* o, CAttributeMap& a) { return forward(self(o)->onMouseMove(a), LineMouseMove); }
long CWindowRenderer::_onMouseWheel(CObject* o, CAttributeMap& a) { return forward(self(o)->onMouseWheel(a), LineMouseWheel); }
long CWindowRenderer::_onMouseXButton(CObject* o, CAttributeMap& a) { return forward(self(o)->onMouseXButton(a), LineMouseXButton); }
long CWindowRenderer::_onMoveMouseCursor(CObject* o, CAttributeMap& a) { return forward(self(o)->onMoveMouseCursor(a), LineMoveMouseCursor); }
long CWindowRenderer::_onPaint(CObject* o, CAttributeMap& a) { return forward(self(o)->onPaint(a), LinePaint); }
long CWindowRenderer::_onPerformCloseWindow(CObject* o) { return forward(self(o)->onPerformCloseWindow(), LinePerformCloseWindow); }
long CWindowRenderer::_onPopupChanged(CObject* o, CAttributeMap& a) { return forward(self(o)->onPopupChanged(a), LinePopupChanged); }
long CWindowRenderer::_onPopupClose(CObject* o) { return forward(self(o)->onPopupClose(), LinePopupClose); }
long CWindowRenderer::_onPopupPositionTimer(CObject* o) { return forward(self(o)->onPopupPositionTimer(), LinePopupPositionTimer); }
long CWindowRenderer::_onRenderTimer(CObject* o) { return forward(self(o)->onRenderTimer(), LineRenderTimer); }
long CWindowRenderer::_onResetAutoClick(CObject* o) { return forward(self(o)->onResetAutoClick(), LineResetAutoClick); }
long CWindowRenderer::_onUpdateActualPosTimer(CObject* o) { return forward(self(o)->onUpdateActualPosTimer(), LineUpdateActualPosTimer); }
long CWindowRenderer::_onUpdateWindowBounds(CObject* o, CAttributeMap& a) { return forward(self(o)->onUpdateWindowBounds(a), LineUpdateWindowBounds); }
long CWindowRenderer::_onUpdateWindowOrigin(CObject* o) { return forward(self(o)->onUpdateWindowOrigin(), LineUpdateWindowOrigin); }
long CWindowRenderer::_onWrapAroundMouseCursor(CObject* o) { return forward(self(o)->onWrapAroundMouseCursor(), LineWrapAroundMouseCursor); }
// clang-format on

long CWindowRenderer::passError(long err) const {
    return err ? ZEK_PASS_ERROR(err, "UI/CWindowRenderer", getFullName()) : 0;
}

CWindowRenderer::~CWindowRenderer() {
    CWorkerThreadPool::finishPersistentThreads();
    nativeWindow_.reset();
    content_.reset();
}

// --- Initialisation and release ---

long CWindowRenderer::init() {
    if (long err = CObject::init()) return passError(err);
    {
        char line[1024];
        std::snprintf(line, sizeof line, "Open window on: %.4f s",
                      CSystem::getClockDiffSec(CSystem::AppInitClock));
        writeToLogNamed(CString(line));
    }
    globalSettings_.bindRequired(this, names::PathGlobalSettings, CString::EmptyString, nullptr,
                                 CString::EmptyString);
    sharedData_.bindRequired(this, names::PathWindowSharedData, CString::EmptyString, nullptr, CString::EmptyString);
    isMainWindow_ = getBoolAttribute(names::AttrIsMainWindow);
    rootView_ = dynamic_cast<CView*>(getParent());
    if (!rootView_)
        return ZEK_ERROR(0, "UI/CWindowRenderer", getFullName(), "@zekstr_CWindow_init_NoRootView Unable to find root view.");
    if (long err = rootView_->setAttribute(names::AttrWindow, getFullName(), true)) return passError(err);
    sectorMap_ = rootView_->getSectorMap();
    if (!sectorMap_)
        return ZEK_ERROR(0, "UI/CWindowRenderer", getFullName(), "@zekstr_CWindow_init_NoSectorMap Unable to find sector map.");
    uniqueName_ = rootView_->getStringAttribute(names::AttrUniqueName);
    CWindowSharedData* shared = nullptr;
    if (long err = sharedData_.getChecked(shared)) return passError(err);
    if (long err = shared->registerWindow(this)) return passError(err);

    pthread_t thread{};
    CObjectEventBridge* bridge = nullptr;
    if (!locateEventBridge(thread, bridge) || !pthread_equal(thread, pthread_self()))
        return ZEK_ERROR(0, "UI/CWindowRenderer", getFullName(),
                         "@zekstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");

    anchorX_ = roundToInt(rootView_->getDoubleAttribute(names::AttrWindowX));
    anchorY_ = roundToInt(rootView_->getDoubleAttribute(names::AttrWindowY));
    if (long err = setAttribute(names::AttrX, anchorX_, false)) return passError(err);
    if (long err = setAttribute(names::AttrY, anchorY_, false)) return passError(err);

    isHelperWindow_ = rootView_->getBoolAttribute(names::AttrIsHelperWindow);
    isPopupWindow_ = rootView_->getBoolAttribute(names::AttrIsPopupWindow);
    isLocalPopup_ = rootView_->getBoolAttribute(names::AttrIsLocalPopup);
    if (isPopupWindow_)
        shared->setPopupWindow(findObjectInternal(rootView_->getStringAttribute(names::AttrOpener)), this);
    isPositionStored_ = rootView_->getBoolAttribute(names::AttrIsWindowPositionStored);
    isPositionStoredGlobally_ = rootView_->getBoolAttribute(names::AttrIsWindowPositionStoredGlobally);
    renderPass_ = 0;
    return 0;
}

long CWindowRenderer::initAttrs() {
    if (long err = CObject::initAttrs()) return passError(err);
    // The timers every window has alike are declared once, in the named template.
    CString const& timers = getStringAttribute(names::AttrTimersTemplate);
    if (!timers.isEmpty())
        if (long err = createChildsFromTemplate(timers)) return passError(err);
    if (isMainWindow_)
        if (CWindowSharedData* shared = sharedData_.get()) shared->setMainAppWindow(this);
    return 0;
}

long CWindowRenderer::initChilds() {
    if (long err = CObject::initChilds()) return passError(err);
    if (rootView_->getDoubleAttribute(names::AttrAutoClickTimeout) > 0.0)
        if (long err = findObjectChecked(autoClickTimer_, names::PathAutoClickTimer)) return passError(err);
    if (isPopupWindow_)
        if (long err = findObjectChecked(deactivateTimer_, names::PathDeactivateTimer)) return passError(err);
    if (long err = findObjectChecked(renderTimer_, names::PathRenderTimer)) return passError(err);
    if (long err = findObjectChecked(actualPosTimer_, names::PathUpdateActualPosTimer)) return passError(err);
    return 0;
}

void CWindowRenderer::performRelease() {
    auto logAndDrop = [](long err) {
        if (!err) return;
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    };
    storeWindowPosition();
    // The main window's register of open windows must not name a window that is gone.
    if (rootView_) {
        const CString tag = rootView_->getStringAttribute(names::ArgWindowTag);
        if (!tag.isEmpty())
            if (CView* mainRoot = rootView_->getMainWindowRootView()) mainRoot->forgetPopupWindow(tag);
    }
    if (CWindowSharedData* shared = sharedData_.get()) logAndDrop(shared->unregisterWindow(this));
    logAndDrop(destroyWindow(false));
    CObject::performRelease();
}

// --- Native window ---

void CWindowRenderer::getWindowSize(double& width, double& height) const {
    width = rootView_ ? rootView_->getDrawSizeX() : 0.0;
    height = rootView_ ? rootView_->getDrawSizeY() : 0.0;
}

CWindowRenderer* CWindowRenderer::getParentWindow() const {
    CObject* root = getRootView();
    auto* opener = root ? dynamic_cast<CViewBasePlacement*>(root->getParent()) : nullptr;
    CViewBasePlacement* openerRoot = opener ? opener->getRootView() : nullptr;
    if (!openerRoot) return nullptr;
    return dynamic_cast<CWindowRenderer*>(findObjectInternal(openerRoot->getStringAttribute(names::AttrWindow)));
}

CWindowRenderer* CWindowRenderer::getMainWindow() {
    CWindowRenderer* window = this;
    while (CWindowRenderer* parent = window->getParentWindow())
        window = parent;
    return window;
}

long CWindowRenderer::createWindow() {
    double width = 0.0, height = 0.0;
    getWindowSize(width, height);
    if (getState() < StateChildsDone || width < 1.0 || height < 1.0) return 0;
    if (isWindowCreated_) return updateWindowBounds(false);

    // A popup ends the key focus, so keys no longer reach a view behind it. The on-screen
    // keyboards are helper windows, which leave the focus where the typing goes.
    if (isPopupWindow_)
        if (CWindowSharedData* shared = sharedData_.get())
            if (long err = shared->setFocusedView(nullptr, nullptr, false)) return passError(err);
    if (long err = updateWindowAlignment()) return passError(err);
    if (long err = restoreWindowPosition()) return passError(err);
    if (long err = sectorMap_->resize(rootView_, width, height)) return passError(err);
    if (long err = createNativeWindow(width, height)) return passError(err);
    if (rootView_->getBoolAttribute(names::AttrIsModalWindow) && !isPlacedInHostView_)
        nativeWindow_->setLevel(platform::WindowLevel::PopupMenu);

    auto subscribe = [this](CObject* timer, char const* handler) {
        if (timer) listenObject(timer->getFullName(), names::EventTick, handler);
    };
    subscribe(autoClickTimer_.get(), names::EventAutoClickTimer);
    subscribe(deactivateTimer_.get(), names::EventDeactivateTimer);
    subscribe(renderTimer_.get(), names::EventRenderTimer);
    subscribe(actualPosTimer_.get(), names::EventUpdateActualPosTimer);
    isWindowCreated_ = true;
    if (long err = startPopupPositionTimer()) return passError(err);
    return passError(updateWindowOrigin(true));
}

long CWindowRenderer::createNativeWindow(double width, double height) {
    platform::WindowSystem* system = platform::WindowSystem::current();
    if (!system)
        return ZEK_ERROR(0, "UI/CWindowRenderer", getFullName(),
                         "@zekstr_CWindow_createWindow_NoWindowSystem No window system.");
    void* hostWindow = nullptr;
    if (isMainWindow_)
        if (CObject* treeRoot = getRoot())
            if (auto* node = treeRoot->getAttributes().findNode(CString(names::AttrParentWindow)))
                hostWindow = node->value.getPointer();

    auto content = std::make_unique<CWindowContent>(this, *system);
    std::unique_ptr<platform::NativeWindow> window;
    const int w = roundToInt(width), h = roundToInt(height);
    if (hostWindow) {
        window = system->createEmbeddedWindow(reinterpret_cast<std::uintptr_t>(hostWindow), w, h, *content);
    } else {
        platform::OwnWindowSpec spec;
        spec.frame = {originX_, originY_, double(w), double(h)};
        spec.level = isMainWindow_ ? platform::WindowLevel::Normal : platform::WindowLevel::ModalPanel;
        spec.isPopup = isPopupWindow_ || isLocalPopup_;
        CWindowRenderer* parent = getParentWindow();
        spec.owner = parent ? parent->getNativeWindow() : nullptr;
        window = system->createOwnWindow(spec, *content);
    }
    // A window the system could not make is a failed creation, never a window
    // used half made.
    if (!window)
        return ZEK_ERROR(0, "UI/CWindowRenderer", getFullName(),
                         "@zekstr_CWindow_createWindow_Failed Unable to create the window.");
    isPlacedInHostView_ = hostWindow != nullptr;
    // A window manager lists the window by its title.
    if (!isPlacedInHostView_) {
        const CString::ByteBuffer title = rootView_->getStringAttribute(names::AttrTitle).convertToUTF8();
        char const* text = reinterpret_cast<char const*>(title.data);
        window->setTitle(text ? std::string(text, strnlen(text, std::size_t(title.capacity))) : std::string());
    }
    content_ = std::move(content);
    nativeWindow_ = std::move(window);
    return 0;
}

std::unique_ptr<platform::NativeWindow> CWindowRenderer::takeNativeWindow() {
    if (nativeWindow_) nativeWindow_->orphan();
    return std::move(nativeWindow_);
}

long CWindowRenderer::destroyWindow(bool unsubscribeTimers) {
    if (!isWindowCreated_) return 0;
    if (content_) content_->setDontNeedDestroyWindow();
    // Only the hook of this window: other editors of the process keep theirs.
    if (!isHelperWindow_) KeyboardHook.resetHookFor(this);
    if (CWindowSharedData* shared = sharedData_.get()) {
        CHIDInfo& hid = shared->getHIDInfo();
        if (hid.isCursorHidden) {
            writeToLogNamed(CString("Cursor is hidden at destroyWindow()"));
            if (platform::WindowSystem* system = platform::WindowSystem::current()) system->setCursorHidden(false);
            hid.isCursorHidden = false;
            hid.cursorHideCount = 0;
        }
    }
    if (unsubscribeTimers) {
        auto unsubscribe = [this](auto& timer) {
            if (!timer) return;
            unlistenObject(timer->getFullName(), names::EventTick);
            timer = nullptr;
        };
        unsubscribe(autoClickTimer_);
        unsubscribe(deactivateTimer_);
        unsubscribe(renderTimer_);
        unsubscribe(popupPositionTimer_);
    }
    // The last position, for the stored position written at the release.
    if (long err = updateWindowOrigin(true)) freeErrorCode(err);
    nativeWindow_.reset();
    content_.reset();
    isWindowCreated_ = false;
    return 0;
}

// --- Events ---

long CWindowRenderer::onContentReady() {
    // The main window opens on the instance's current state, not on the declared defaults:
    // the answers waiting for its views are taken once they all exist.
    if (isMainWindow_ && !isWindowCreated_)
        if (auto* client = dynamic_cast<CParamInterfaceClient*>(findObjectInternal(names::ObjInterfaceClient)))
            if (CParamInterfaceClientConnector* connector = client->getConnector())
                if (long err = connector->retrieveAndProcessBaseData()) return passError(err);
    if (long err = createWindow()) return passError(err);
    if (long err = render()) return passError(err);
    if (nativeWindow_ && !isPlacedInHostView_ && !getIsHiddenWithHost()) nativeWindow_->orderFront(isPopupWindow_);
    if (long err = constrainWindowToScreen()) return passError(err);
    return passError(moveToPointer());
}

long CWindowRenderer::moveToPointer() {
    CWindowSharedData* shared = sharedData_.get();
    if (!shared) return 0;
    // Hover and cursor are right at once, before the pointer moves. A move carries the
    // buttons: without them a button still held (the press that opened the window)
    // would read as released. Only a pointer over this window concerns it: a move sent
    // to a window that opens away from the pointer left its frame's next drag dead.
    CHIDInfo const& hid = shared->getHIDInfo();
    CView* under = shared->getViewAt(hid.x, hid.y, false);
    if (!under || findViewWindow(under) != this) return 0;
    CAttributeMap args;
    args[names::ArgX] = hid.x;
    args[names::ArgY] = hid.y;
    args[names::ArgIsButtonL].assignBool(hid.isButtonL);
    args[names::ArgIsButtonR].assignBool(hid.isButtonR);
    return passError(onMouseMove(args));
}

long CWindowRenderer::onRenderTimer() {
    return passError(render());
}


// --- Render cycle ---

long CWindowRenderer::render() {
    ++renderPass_;
    static const CString Render(names::EventRender);
    if (long err = sendEvent(Render, false)) return passError(err);
    if (CWindowSharedData* shared = sharedData_.get()) {
        shared->updateTime();
        CHIDInfo& hid = shared->getHIDInfo();
        hid.prevX = hid.x;
        hid.prevY = hid.y;
    }
    if (sectorMap_->getIsResizing()) return 0;
    if (long err = renderCalcUpdates()) return passError(err);
    CSectorMap::SectorList& pending = sectorMap_->getPendingSectors();
    for (CPointInt const& coords : pending)
        prepareSector(coords);
    if (!isPlacedInHostView_)
        if (long err = updateWindowBoundsReal()) return passError(err);
    if (pending.isEmpty()) return 0;
    sectorMap_->getRenderedSectors().clear();

    const int threads = getIntAttribute(names::AttrNumThreads);
    if (long err = renderSectors(pending.getCount() > 2 && threads > 0 ? threads : 0)) return passError(err);
    for (CPointInt const& coords : sectorMap_->getRenderedSectors())
        invalidateSector(coords);
    return 0;
}

long CWindowRenderer::renderSectors(int threadCount) {
    auto drawOnThisThread = [this]() -> long {
        for (bool hasMore = true; hasMore;)
            if (long err = renderNextSector(hasMore)) return err;
        return 0;
    };
    if (threadCount < 1) return drawOnThisThread();

    // The pool hands its threads back only once every one of them is idle again:
    // the workers draw into sectors that outlive the pass only as long as the
    // window does.
    CWorkerThreadPool pool;
    for (int i = 0; i < threadCount; ++i) {
        auto* job = new CWindowRendererThread(this);
        if (long err = pool.add(job)) {
            delete job;
            return err;
        }
    }
    pool.start();
    const long err = drawOnThisThread();
    // Always wait for every started worker, then report the first error.
    const long workerErr = pool.wait();
    if (err) {
        freeErrorCode(workerErr);
        return err;
    }
    return workerErr;
}

long CWindowRenderer::renderCalcUpdates() {
    if (long err = rootView_->updateDelayedOperations()) return passError(err);
    CExpressionSystem* expressions = rootView_->getViewArea()->getExpressionSystem();
    CExpressionSystem::CObjectList const* listed = expressions ? expressions->getRedrawList() : nullptr;
    if (!listed || listed->isEmpty()) return 0;
    CPtrKeeper<CExpressionSystem::CObjectList*> list(expressions->takeRedrawList());
    for (void* entry : *list.get()) {
        auto* view = dynamic_cast<CViewBasePlacement*>(static_cast<CViewArea*>(entry)->getHandler());
        if (!view) continue;
        auto const& rects = view->getRedrawRects();
        if (!view->getIsRedrawAllPending() && !rects.isEmpty()) {
            for (CRectangle const& rect : rects)
                sectorMap_->updateSectors(rect, view);
        } else {
            sectorMap_->updateSectors(view->getViewArea()->getTotalArea(), view);
        }
        view->clearRedrawRequests();
    }
    return 0;
}

void CWindowRenderer::prepareSector(CPointInt const& coords) {
    CSector* sector = sectorMap_->getSector(coords);
    if (!sector) return;
    // Every view prepares before any is judged: preparing may change what another
    // view shows.
    forEachViewUpwards(*sector, [this](CViewBasePlacement* view) { asView(view)->getIsPrepareDraw(renderPass_); });
    sector->drawList.clear();
    forEachViewUpwards(*sector, [this, sector](CViewBasePlacement* view) {
        if (view->getViewArea()->getIsCumulativeVisible() && asView(view)->getIsPrepareDraw(renderPass_))
            sector->drawList.add(view);
    });
}

long CWindowRenderer::renderNextSector(bool& hasMore) {
    CSectorMap::SectorList& pending = sectorMap_->getPendingSectors();
    for (;;) {
        hasMore = true;
        CSyncKeeper keeper(sectorMap_->getSync());
        if (pending.isEmpty()) {
            hasMore = false;
            return 0;
        }
        const CPointInt coords = pending[pending.getCount() - 1];
        pending.erase(pending.getCount() - 1);
        CSector* sector = sectorMap_->getSector(coords);
        if (!sector || sector->drawList.isEmpty()) continue;
        sectorMap_->getRenderedSectors().add(coords);
        if (pending.isEmpty()) hasMore = false;
        keeper.unlock();
        return passError(renderSector(coords, sector));
    }
}

long CWindowRenderer::renderSector(CPointInt const& coords, CSector* sector) {
    constexpr int S = CSector::Size;
    sector->targetBitmap = &sector->bitmap;
    sector->position = coords;
    sector->pixelRect = CRectangleInt(coords.x * S, coords.y * S, S, S);

    const bool isSnapshotValid = !sector->staticViews.isEmpty();
    if (isSnapshotValid) {
        CRectangle const& area = sector->updateArea;
        int left = int(std::floor(area.x)) - coords.x * S;
        int top = int(std::floor(area.y)) - coords.y * S;
        int width = int(std::floor(area.width)) + 1;
        int height = int(std::floor(area.height)) + 1;
        if (width != 0 && height != 0) {
            const int right = std::clamp(left + width, 0, S);
            const int bottom = std::clamp(top + height, 0, S);
            left = std::clamp(left, 0, S);
            top = std::clamp(top, 0, S);
            width = right - left;
            height = bottom - top;
        }
        sector->clipRect = CRectangleInt(left, top, width, height);
        sector->bitmap.copyFromArea(sector->snapshot, sector->clipRect);
    } else {
        sector->clipRect = CRectangleInt(0, 0, S, S);
    }

    bool isSnapshotTaken = isSnapshotValid;
    bool isStaticPrefix = isSnapshotValid;
    for (CViewBasePlacement* view : sector->drawList) {
        if (view->getIsDynamic()) {
            isStaticPrefix = false;
            if (!isSnapshotTaken) {
                sector->snapshot.copyFrom(sector->bitmap);
                isSnapshotTaken = true;
            }
        } else {
            if (isStaticPrefix && sector->staticViews.find(view) >= 0) continue;
            if (!isSnapshotTaken) sector->staticViews.add(view);
        }
        asView(view)->drawAll(*sector);
    }
    if (!isSnapshotTaken) sector->snapshot.copyFrom(sector->bitmap);
    sector->updateArea = CRectangle();
    return 0;
}

void CWindowRenderer::invalidateSector(CPointInt const& coords) {
    if (nativeWindow_) nativeWindow_->invalidateSquare(coords.x, coords.y);
}

long CWindowRenderer::onPaint(CAttributeMap& args) {
    if (renderPass_ == 1) {
        char line[1024];
        std::snprintf(line, sizeof line, "First paint on: %.4f s", CSystem::getClockDiffSec(CSystem::AppInitClock));
        writeToLogNamed(CString(line));
    }
    if (sectorMap_->getIsResizing() || !nativeWindow_) return 0;
    auto number = [&args](char const* name) {
        auto* node = args.findNode(CString(name));
        return node ? node->value.getDouble() : 0.0;
    };
    const CRectangle area(number(names::ArgX), number(names::ArgY), number(names::ArgWidth), number(names::ArgHeight));
    int x0, x1, y0, y1;
    sectorMap_->convertAreaToSectorRange(area, x0, x1, y0, y1);
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (CSector* sector = sectorMap_->getSector(CPointInt(x, y)))
                nativeWindow_->blitSquare(x, y, sector->bitmap.getPixels(),
                                          sector->bitmap.getWidth() * CLinearBitmap::BytesPerPixel);
    return 0;
}

} // namespace zek
