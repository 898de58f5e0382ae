#include "CAudioWrapperVST3HostCalls.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <utility>

#include "CAudioWrapperVST3RunLoop.h"

namespace zek {

using namespace vst3;

namespace {

// Calls of the host into the plug-in in progress on this thread (into any instance).
thread_local int HostCallDepth = 0;
// Turns of the host's run loop in progress on this thread.
thread_local int TurnDepth = 0;

// Threads inside a call of the host into the plug-in.
std::atomic<int> OpenHostCalls{0};
// Some queue holds calls that wait for the message thread or a turn.
std::atomic<bool> AnythingWaits{false};
// Calls of the host into the plug-in ended so far (outermost ones, on any thread).
std::atomic<std::uint64_t> HostCallEnds{0};
// Editor views of the module attached to a host window.
std::atomic<int> OpenEditors{0};
// The message thread's looks at what waits, while no call of the host was in progress.
std::atomic<std::uint64_t> Looks{0};
// While calls wait for a run loop, the message thread looks again this often: the loop may fall
// silent.
constexpr auto LookAgain = std::chrono::milliseconds(CAudioWrapperVST3RunLoop::SilentMs / 2);

// The live queues. Held only to look a queue up and claim it, never while the host is called.
// Nothing here has a destructor: a host may still call in while the C run-time tears the
// module's statics down.
std::mutex LiveSync;
std::vector<CAudioWrapperVST3HostCalls*>* Live = nullptr;

// The plug-in's own message thread: made by the first call that has to wait, ended as the module
// stops (or is unloaded).
struct CMessageThread {
    std::mutex sync;
    std::condition_variable wake;
    std::thread thread;
    std::atomic<std::thread::id> id{};
    bool poked = false;
    bool stopping = false;
};
std::atomic<CMessageThread*> Messages{nullptr}; // made once, never freed (see Live)
std::mutex MessagesStart;

CMessageThread& messages() {
    std::lock_guard<std::mutex> lock(MessagesStart);
    if (!Messages.load()) Messages = new CMessageThread;
    return *Messages.load();
}

bool onMessageThread() {
    CMessageThread* m = Messages.load(std::memory_order_acquire);
    return m && m->id.load() == std::this_thread::get_id();
}

// Wakes the message thread, if there is one, to look at what waits.
void pokeMessageThread() {
    if (CMessageThread* m = Messages.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(m->sync);
        m->poked = true;
        m->wake.notify_one();
    }
}

// The message thread is ended at the latest when the module's statics go.
struct CMessageThreadEnd {
    ~CMessageThreadEnd() { CAudioWrapperVST3HostCalls::stopMessageThread(); }
} MessageThreadEnd;

} // namespace

// --- Marks ---

CAudioWrapperVST3HostCalls::CInHostCall::CInHostCall() {
    if (HostCallDepth++ == 0) OpenHostCalls.fetch_add(1, std::memory_order_relaxed);
}

CAudioWrapperVST3HostCalls::CInHostCall::~CInHostCall() {
    if (--HostCallDepth > 0) return;
    HostCallEnds.fetch_add(1, std::memory_order_acq_rel);
    // The last call to end lets the message thread make what waits.
    if (OpenHostCalls.fetch_sub(1, std::memory_order_acq_rel) != 1 || !AnythingWaits.load(std::memory_order_acquire))
        return;
    pokeMessageThread();
}

CAudioWrapperVST3HostCalls::CRunLoopTurn::CRunLoopTurn() {
    ++TurnDepth;
}

CAudioWrapperVST3HostCalls::CRunLoopTurn::~CRunLoopTurn() {
    if (--TurnDepth > 0 || HostCallDepth > 0) return;
    makeEverywhere(Scope::Everything);
}

bool CAudioWrapperVST3HostCalls::isInHostCall() {
    return HostCallDepth > 0;
}

// --- The message thread ---

void CAudioWrapperVST3HostCalls::runMessageThread() {
    pthread_setname_np(pthread_self(), "zek-host-calls");
    CMessageThread& m = *Messages.load();
    std::unique_lock<std::mutex> lock(m.sync);
    for (;;) {
        if (!m.poked && !m.stopping) {
            if (AnythingWaits.load())
                m.wake.wait_for(lock, LookAgain);
            else
                m.wake.wait(lock);
        }
        if (m.stopping) return;
        m.poked = false;
        lock.unlock();
        if (OpenHostCalls.load(std::memory_order_acquire) == 0) {
            const Scope scope = messageScope();
            if (scope != Scope::Nothing) makeEverywhere(scope);
            Looks.fetch_add(1, std::memory_order_acq_rel);
        }
        lock.lock();
    }
}

void CAudioWrapperVST3HostCalls::stopMessageThread() {
    CMessageThread* messageThread = Messages.load();
    if (!messageThread) return;
    CMessageThread& m = *messageThread;
    std::thread ending;
    {
        std::lock_guard<std::mutex> start(MessagesStart);
        std::lock_guard<std::mutex> lock(m.sync);
        if (!m.thread.joinable()) return;
        m.stopping = true;
        m.wake.notify_one();
        ending = std::move(m.thread);
    }
    // Never from the thread itself: a host cannot end the module from inside a call back.
    if (ending.get_id() == std::this_thread::get_id())
        ending.detach();
    else
        ending.join();
    std::lock_guard<std::mutex> lock(m.sync);
    m.stopping = false;
    m.poked = false;
    m.id = std::thread::id();
}

void CAudioWrapperVST3HostCalls::scheduleWaiting() {
    AnythingWaits.store(true, std::memory_order_release);
    CMessageThread& m = messages();
    std::lock_guard<std::mutex> start(MessagesStart);
    std::lock_guard<std::mutex> lock(m.sync);
    if (!m.thread.joinable()) {
        m.thread = std::thread(&CAudioWrapperVST3HostCalls::runMessageThread);
        m.id = m.thread.get_id();
    }
    m.poked = true;
    m.wake.notify_one();
}

CAudioWrapperVST3HostCalls::Scope CAudioWrapperVST3HostCalls::messageScope() {
    using Drive = CAudioWrapperVST3RunLoop::Drive;
    // An open editor's host turns its run loop however late: what waits is made there. A host
    // that shows an editor without any run loop gives the plug-in no turn to wait for.
    if (OpenEditors.load(std::memory_order_acquire) > 0)
        return CAudioWrapperVST3RunLoop::getDriver() ? Scope::Nothing : Scope::Everything;
    switch (CAudioWrapperVST3RunLoop::drive()) {
    case Drive::Driven: return Scope::Nothing;
    case Drive::Silent: return Scope::Notices;
    case Drive::None: return Scope::Everything;
    }
    return Scope::Nothing;
}

void CAudioWrapperVST3HostCalls::editorAttached() {
    OpenEditors.fetch_add(1, std::memory_order_acq_rel);
}

void CAudioWrapperVST3HostCalls::editorRemoved() {
    // The last one gone, the message thread may make what waits.
    if (OpenEditors.fetch_sub(1, std::memory_order_acq_rel) == 1 && AnythingWaits.load(std::memory_order_acquire))
        pokeMessageThread();
}

std::uint64_t CAudioWrapperVST3HostCalls::messageThreadLooks() {
    return Looks.load(std::memory_order_acquire);
}

void CAudioWrapperVST3HostCalls::makeEverywhere(Scope scope) {
    AnythingWaits.store(false, std::memory_order_release);
    bool left = false;
    // A queue may go while another is made (a host that releases an instance from a call back):
    // each is looked up again, and claimed with its life taken while it is looked up, so that its
    // making finds it gone rather than freed.
    for (std::size_t i = 0;; ++i) {
        CAudioWrapperVST3HostCalls* queue = nullptr;
        std::shared_ptr<CLife> life;
        Claim claim = Claim::Nothing;
        {
            std::lock_guard<std::mutex> lock(LiveSync);
            if (!Live || i >= Live->size()) break;
            queue = (*Live)[i];
            queue->adoptAudioRestart();
            // A held end is looked at again until it is made.
            if (queue->hasHeld()) left = true;
            claim = queue->claim(scope);
            if (claim == Claim::Taken) life = queue->life_;
        }
        if (claim == Claim::Taken)
            left = makeClaimed(queue, scope, std::move(life)) || left;
        else if (claim != Claim::Nothing)
            left = true;
    }
    if (left) AnythingWaits.store(true, std::memory_order_release);
}

// --- One queue ---

CAudioWrapperVST3HostCalls::CAudioWrapperVST3HostCalls(ValueSource values, ValueSource current,
                                                       BlockSource blocks, Restore restore)
    : values_(std::move(values)), current_(current ? std::move(current) : values_),
      blocks_(std::move(blocks)), restore_(std::move(restore)) {
    waiting_.reserve(16);
    std::lock_guard<std::mutex> lock(LiveSync);
    if (!Live) Live = new std::vector<CAudioWrapperVST3HostCalls*>;
    Live->push_back(this);
}

CAudioWrapperVST3HostCalls::~CAudioWrapperVST3HostCalls() {
    {
        std::lock_guard<std::mutex> lock(LiveSync);
        std::erase(*Live, this);
        if (Live->empty()) delete std::exchange(Live, nullptr);
    }
    // A thread making this queue's calls is waited for only while it runs our own code: inside a
    // call into the host, it finds the queue gone as that call returns.
    HandlerRef handler;
    {
        std::lock_guard<std::mutex> use(life_->use);
        life_->gone = true;
        std::lock_guard<std::mutex> lock(sync_);
        handler = std::move(handler_);
    }
}

void CAudioWrapperVST3HostCalls::setHandler(IComponentHandler* handler) {
    // References are taken and let go with no lock of ours held: they are calls into the host.
    HandlerRef fresh = handler ? std::make_shared<VstPtr<IComponentHandler> const>(handler) : nullptr;
    HandlerRef previous;
    // As for the queue's end: a thread making calls is waited for only while it runs our own code,
    // and starts none on the handler replaced.
    std::lock_guard<std::mutex> use(life_->use);
    std::lock_guard<std::mutex> lock(sync_);
    // A new handler has heard of no gesture: ends of those open now are not made.
    open_.clear();
    held_.clear();
    if (!handler) waiting_.clear(), own_.clear();
    else uiThread_ = std::this_thread::get_id();
    previous = std::exchange(handler_, std::move(fresh));
}

bool CAudioWrapperVST3HostCalls::hasHandler() const {
    std::lock_guard<std::mutex> lock(sync_);
    return bool(handler_);
}

VstPtr<IComponentHandler> CAudioWrapperVST3HostCalls::getHandler() const {
    HandlerRef handler;
    {
        std::lock_guard<std::mutex> lock(sync_);
        handler = handler_;
    }
    return handler ? *handler : VstPtr<IComponentHandler>();
}

void CAudioWrapperVST3HostCalls::restartComponent(int32 flags) {
    call({CCall::Restart, 0, flags});
}

void CAudioWrapperVST3HostCalls::restartFromAudio(int32 flags) {
    audioRestart_.fetch_or(flags, std::memory_order_relaxed);
    AnythingWaits.store(true, std::memory_order_release);
}

void CAudioWrapperVST3HostCalls::adoptAudioRestart() {
    const int32 flags = audioRestart_.exchange(0, std::memory_order_relaxed);
    if (flags == 0) return;
    std::lock_guard<std::mutex> lock(sync_);
    const CCall c{CCall::Restart, 0, flags};
    if (handler_ && !mergeWaiting(c)) waiting_.push_back(c);
}

void CAudioWrapperVST3HostCalls::restartComponentHeld(int32 flags) {
    {
        std::lock_guard<std::mutex> lock(sync_);
        // The end of the call in progress, if any, then that of the next.
        heldUntilEnd_ = HostCallEnds.load(std::memory_order_acquire) + (HostCallDepth > 0 ? 2 : 1);
        heldUntil_ = std::chrono::steady_clock::now() + LookAgain;
    }
    restartComponent(flags);
}

void CAudioWrapperVST3HostCalls::withdrawRestart(int32 flags) {
    std::lock_guard<std::mutex> lock(sync_);
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if (it->kind == CCall::Restart) {
            it->flags &= ~flags;
            if (it->flags == 0) waiting_.erase(it);
            return;
        }
}

void CAudioWrapperVST3HostCalls::beginEdit(ParamID id) {
    call({CCall::Begin, id, 0});
}

void CAudioWrapperVST3HostCalls::performEdit(ParamID id, ParamValue before) {
    {
        const COwnValue own{id, current_(id), blocks_ ? blocks_() : 0};
        std::lock_guard<std::mutex> lock(sync_);
        auto it = std::find_if(own_.begin(), own_.end(), [&](COwnValue const& o) { return o.id == id; });
        if (it == own_.end())
            own_.push_back(own);
        else
            *it = own;
    }
    call({CCall::Perform, id, 0, before});
}

void CAudioWrapperVST3HostCalls::performEditEvenIfKept(ParamID id) {
    call({CCall::Perform, id, 0, 0.0, true});
}

void CAudioWrapperVST3HostCalls::hostSet(ParamID id, ParamValue value) {
    std::lock_guard<std::mutex> lock(sync_);
    for (CCall& c : waiting_)
        if (c.id == id && (c.kind == CCall::Perform || c.kind == CCall::Edit)) c.before = value;
}

bool CAudioWrapperVST3HostCalls::isSameValue(ParamValue a, ParamValue b) {
    // Half a step of single precision at full scale.
    constexpr ParamValue Apart = 0.5 * ParamValue(std::numeric_limits<float>::epsilon());
    return std::fabs(a - b) <= Apart;
}

void CAudioWrapperVST3HostCalls::endEdit(ParamID id) {
    call({CCall::End, id, 0});
}

void CAudioWrapperVST3HostCalls::notifyProgramListChange(ProgramListID list, int32 program) {
    call({CCall::ProgramList, ParamID(list), program});
}

void CAudioWrapperVST3HostCalls::setDirty() {
    call({CCall::Dirty, 0, 0});
}

void CAudioWrapperVST3HostCalls::call(CCall c) {
    {
        std::lock_guard<std::mutex> lock(sync_);
        if (c.kind == CCall::Begin || c.kind == CCall::End) {
            if (!countGesture(c)) return;
        } else if (c.kind == CCall::Perform && !isGestureOpen(c.id)) {
            c.kind = CCall::Edit;
        }
        if (!handler_) return;
        if (!mergeWaiting(c)) waiting_.push_back(c);
    }
    if (HostCallDepth == 0) {
        const bool uiThread = std::this_thread::get_id() == uiThread_.load();
        // In a turn of the run loop, the end of the turn makes it.
        if (uiThread && TurnDepth > 0) return;
        // What waits goes first: the host hears of everything in the order it was asked for.
        if (uiThread && makeWaiting(Scope::Everything)) return;
        if (!uiThread && onMessageThread() && makeWaiting(messageScope())) return;
    }
    scheduleWaiting();
}

bool CAudioWrapperVST3HostCalls::isOfGesture(CCall::Kind kind) {
    return kind == CCall::Begin || kind == CCall::Perform || kind == CCall::End || kind == CCall::Edit;
}

bool CAudioWrapperVST3HostCalls::countGesture(CCall const& c) {
    auto it = std::find_if(open_.begin(), open_.end(), [&](COpenGesture const& g) { return g.id == c.id; });
    if (c.kind == CCall::Begin) {
        if (it != open_.end()) return ++it->depth, false;
        open_.push_back({c.id, 1});
        return true;
    }
    if (it == open_.end()) return false;
    if (--it->depth > 0) return false;
    open_.erase(it);
    return true;
}

bool CAudioWrapperVST3HostCalls::isGestureOpen(ParamID id) const {
    return std::any_of(open_.begin(), open_.end(), [&](COpenGesture const& g) { return g.id == id; });
}

bool CAudioWrapperVST3HostCalls::mergeWaiting(CCall const& c) {
    // A notice of a kind that waits already replaces it, at the end: the host hears of it once,
    // after everything asked for before it. Gesture brackets never merge. An edit merges only with
    // the last call of its parameter, and only one of its own kind: a gesture's edit with the
    // gesture's edit before it, a one-off with the one-off before it. Either keeps the value from
    // before the first.
    if (c.kind == CCall::Begin || c.kind == CCall::End) return false;
    auto ofEdits = [](CCall::Kind k) {
        return k == CCall::Begin || k == CCall::Perform || k == CCall::End || k == CCall::Edit;
    };
    const bool edit = ofEdits(c.kind);
    for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it) {
        if (edit) {
            if (it->id != c.id || !ofEdits(it->kind)) continue;
            if (it->kind != c.kind) return false;
        } else if (it->kind != c.kind || (c.kind != CCall::Restart && it->id != c.id)) {
            continue;
        }
        CCall merged = c;
        if (c.kind == CCall::Restart) merged.flags |= it->flags;
        if (edit) {
            merged.before = it->before;
            merged.evenIfKept = c.evenIfKept || it->evenIfKept;
        }
        waiting_.erase(std::next(it).base());
        waiting_.push_back(merged);
        return true;
    }
    return false;
}

CAudioWrapperVST3HostCalls::Claim CAudioWrapperVST3HostCalls::claim(Scope scope) {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(sync_);
    // This thread makes them already, further up its stack: they are made there.
    if (maker_ == self) return Claim::Nothing;
    if (maker_ != std::thread::id()) return Claim::Busy;
    if (waiting_.empty() &&
        std::none_of(held_.begin(), held_.end(), [&](CHeldEnd const& h) { return isEndDue(h); }))
        return Claim::Nothing;
    // Of a scope without gestures, only restarts and notices before the first call of one.
    if (scope == Scope::Nothing ||
        (scope == Scope::Notices && (waiting_.empty() || isOfGesture(waiting_.front().kind))))
        return Claim::Left;
    // A run loop's turn comes after the host's operation: the hold is the message thread's.
    if (onMessageThread() && HostCallEnds.load(std::memory_order_acquire) < heldUntilEnd_ &&
        std::chrono::steady_clock::now() < heldUntil_)
        return Claim::Held;
    maker_ = self;
    return Claim::Taken;
}

bool CAudioWrapperVST3HostCalls::makeWaiting(Scope scope) {
    const Claim c = claim(scope);
    if (c == Claim::Taken) return !makeClaimed(this, scope, life_);
    return c == Claim::Nothing;
}

bool CAudioWrapperVST3HostCalls::makeClaimed(CAudioWrapperVST3HostCalls* queue, Scope scope,
                                             std::shared_ptr<CLife> life) {
    CMaking m{std::move(life), nullptr, {}};
    m.use = std::unique_lock<std::mutex>(m.life->use);
    // Gone since it was claimed.
    if (m.life->gone) return false;
    return queue->makeBatches(scope, m);
}

template <class F> bool CAudioWrapperVST3HostCalls::callHost(CMaking& m, F const& f) {
    m.use.unlock();
    f(m.handler->get());
    m.use.lock();
    // The queue went with its instance while the host was called: this is not touched any more.
    if (m.life->gone) return false;
    std::lock_guard<std::mutex> lock(sync_);
    return handler_ && handler_->get() == m.handler->get();
}

bool CAudioWrapperVST3HostCalls::makeBatches(Scope scope, CMaking& m) {
    Told told;
    bool left = false;
    for (;;) {
        std::vector<CCall> batch;
        {
            std::lock_guard<std::mutex> lock(sync_);
            if (!handler_) waiting_.clear();
            // The ends held come first: they were asked for before.
            if (handler_ && scope == Scope::Everything) takeDueEnds(batch);
            // In the order asked for: a notice asked for after a gesture's call waits with it.
            auto end = waiting_.begin();
            while (end != waiting_.end() && (scope == Scope::Everything || !isOfGesture(end->kind)))
                ++end;
            batch.insert(batch.end(), waiting_.begin(), end);
            waiting_.erase(waiting_.begin(), end);
            if (batch.empty()) {
                left = !waiting_.empty();
                maker_ = std::thread::id();
                break;
            }
            m.handler = handler_;
        }
        // What is left of a batch whose handler the host took away, or replaced, is not made.
        for (CCall const& c : batch)
            if (!make(c, m, told)) break;
        // The reference is let go with no lock held: it may be the last.
        m.use.unlock();
        m.handler.reset();
        m.use.lock();
        if (m.life->gone) return false;
    }
    return left;
}

bool CAudioWrapperVST3HostCalls::changes(CCall const& c, Told& told) {
    // What the host holds: the value an edit before it in this making left there, made or not,
    // else the one the controller held before the change. An edit not made leaves the host's value
    // as it was, which is now's: a later gesture's edit that brings the value back to it (a jump
    // in the change log over a step and its reverse) changes nothing either.
    auto it = std::find_if(told.begin(), told.end(), [&](auto const& t) { return t.first == c.id; });
    const ParamValue held = it == told.end() ? c.before : it->second;
    // A change that leaves the host's value as it was tells it nothing, whatever the host played
    // meanwhile: the host's value stays.
    const bool kept = !c.evenIfKept && !reclaim(c.id, held);
    const ParamValue now = current_(c.id);
    if (it == told.end())
        told.emplace_back(c.id, now);
    else
        it->second = now;
    return c.evenIfKept || (!kept && !isSameValue(held, now));
}

bool CAudioWrapperVST3HostCalls::reclaim(ParamID id, ParamValue held) {
    COwnValue own{};
    {
        std::lock_guard<std::mutex> lock(sync_);
        auto it = std::find_if(own_.begin(), own_.end(), [&](COwnValue const& o) { return o.id == id; });
        if (it == own_.end()) return true;
        own = *it;
    }
    if (isSameValue(own.value, held)) return false;
    if (restore_ && current_(id) != own.value) restore_(id, own.value, own.since);
    return true;
}

bool CAudioWrapperVST3HostCalls::isEndDue(CHeldEnd const& h) const {
    const std::uint64_t now = CAudioWrapperVST3RunLoop::now();
    return blocks_() >= h.blocks + HeldEndBlocks ||
           (now >= h.at && now - h.at >= std::uint64_t(std::chrono::nanoseconds(HeldEndLongest).count()));
}

void CAudioWrapperVST3HostCalls::takeDueEnds(std::vector<CCall>& calls) {
    std::erase_if(held_, [&](CHeldEnd const& h) {
        if (!isEndDue(h)) return false;
        calls.push_back({CCall::End, h.id, 0});
        return true;
    });
}

bool CAudioWrapperVST3HostCalls::takeHeld(ParamID id) {
    std::lock_guard<std::mutex> lock(sync_);
    return std::erase_if(held_, [&](CHeldEnd const& h) { return h.id == id; }) > 0;
}

void CAudioWrapperVST3HostCalls::hold(ParamID id) {
    {
        std::lock_guard<std::mutex> lock(sync_);
        held_.push_back({id, blocks_(), CAudioWrapperVST3RunLoop::now()});
    }
    // Made at a later turn of the host's run loop, or by the message thread where none turns.
    scheduleWaiting();
}

bool CAudioWrapperVST3HostCalls::hasHeld() const {
    std::lock_guard<std::mutex> lock(sync_);
    return !held_.empty();
}

int CAudioWrapperVST3HostCalls::waitingCount() const {
    std::lock_guard<std::mutex> lock(sync_);
    return int(waiting_.size());
}

bool CAudioWrapperVST3HostCalls::begin(CMaking& m, ParamID id) {
    const ParamValue value = current_(id);
    const std::uint64_t since = blocks_ ? blocks_() : 0;
    if (!callHost(m, [&](IComponentHandler* h) { h->beginEdit(id); })) return false;
    // Ardour's Touch sets its lane's value as the gesture begins: the edit that follows would
    // carry that value, and the change made in the plug-in would be lost.
    if (restore_ && current_(id) != value) restore_(id, value, since);
    return true;
}

bool CAudioWrapperVST3HostCalls::perform(CMaking& m, ParamID id) {
    const ParamValue value = values_(id);
    return callHost(m, [&](IComponentHandler* h) { h->performEdit(id, value); });
}

bool CAudioWrapperVST3HostCalls::make(CCall const& c, CMaking& m, Told& told) {
    switch (c.kind) {
    case CCall::Restart: return callHost(m, [&](IComponentHandler* h) { h->restartComponent(c.flags); });
    case CCall::Begin:
        // The host's gesture of a one-off goes on as the editor's.
        return takeHeld(c.id) || begin(m, c.id);
    case CCall::Perform: return !changes(c, told) || perform(m, c.id);
    case CCall::End: return callHost(m, [&](IComponentHandler* h) { h->endEdit(c.id); });
    case CCall::Edit: {
        if (!changes(c, told)) return true;
        if (!blocks_)
            return begin(m, c.id) && perform(m, c.id) &&
                   callHost(m, [&](IComponentHandler* h) { h->endEdit(c.id); });
        // Inside the gesture of a one-off still held, which then waits again.
        if (!takeHeld(c.id) && !begin(m, c.id)) return false;
        if (!perform(m, c.id)) return false;
        hold(c.id);
        return true;
    }
    // The interface asked for is a call into the host too, and so is its release.
    case CCall::ProgramList:
        return callHost(m, [&](IComponentHandler* h) {
            if (VstPtr<IUnitHandler> units = queryInterfaceAs<IUnitHandler>(h))
                units->notifyProgramListChange(ProgramListID(c.id), c.flags);
        });
    case CCall::Dirty:
        return callHost(m, [&](IComponentHandler* h) {
            if (VstPtr<IComponentHandler2> handler2 = queryInterfaceAs<IComponentHandler2>(h))
                handler2->setDirty(true);
        });
    }
    return true;
}

} // namespace zek
