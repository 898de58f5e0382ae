#include "CAudioWrapperVST3HostCalls.h"

#include <algorithm>
#include <utility>

#include "CAudioWrapperVST3RunLoop.h"
#include "ZekRunLoop.h"

namespace zek {

using namespace vst3;

namespace {

// Calls of the host into the plug-in in progress on this thread (into any instance).
thread_local int HostCallDepth = 0;
// Turns of the host's run loop in progress on this thread.
thread_local int TurnDepth = 0;

// The live queues, which a delivery posted to the run loop may still reach; held while one
// delivers, so that no queue goes in the middle. Nothing here has a destructor: a host may still
// call in while the C run-time tears the module's statics down.
std::recursive_mutex LiveSync;
std::vector<CAudioWrapperVST3HostCalls*>* Live = nullptr;

} // namespace

CAudioWrapperVST3HostCalls::CInHostCall::CInHostCall(CAudioWrapperVST3HostCalls& calls, Kind kind) {
    if (kind == Reads && HostCallDepth == 0 && !CAudioWrapperVST3RunLoop::isDriven()) calls.deliver();
    ++HostCallDepth;
}

CAudioWrapperVST3HostCalls::CInHostCall::~CInHostCall() {
    --HostCallDepth;
}

CAudioWrapperVST3HostCalls::CRunLoopTurn::CRunLoopTurn() {
    ++TurnDepth;
}

CAudioWrapperVST3HostCalls::CRunLoopTurn::~CRunLoopTurn() {
    if (--TurnDepth > 0) return;
    std::lock_guard<std::recursive_mutex> lock(LiveSync);
    // A queue may go while another delivers (a host that releases an instance from a callback):
    // each is looked up again.
    for (std::size_t i = 0; Live && i < Live->size(); ++i)
        (*Live)[i]->deliver();
}

bool CAudioWrapperVST3HostCalls::isInHostCall() {
    return HostCallDepth > 0;
}

CAudioWrapperVST3HostCalls::CAudioWrapperVST3HostCalls() {
    waiting_.reserve(16);
    std::lock_guard<std::recursive_mutex> lock(LiveSync);
    if (!Live) Live = new std::vector<CAudioWrapperVST3HostCalls*>;
    Live->push_back(this);
}

CAudioWrapperVST3HostCalls::~CAudioWrapperVST3HostCalls() {
    std::lock_guard<std::recursive_mutex> lock(LiveSync);
    std::erase(*Live, this);
    if (Live->empty()) delete std::exchange(Live, nullptr);
}

void CAudioWrapperVST3HostCalls::setHandler(IComponentHandler* handler) {
    std::lock_guard<std::mutex> lock(sync_);
    handler_ = VstPtr<IComponentHandler>(handler);
    if (!handler) {
        waiting_.clear();
        return;
    }
    uiThread_ = std::this_thread::get_id();
    uiLoop_ = platform::RunLoop::main();
}

bool CAudioWrapperVST3HostCalls::hasHandler() const {
    std::lock_guard<std::mutex> lock(sync_);
    return bool(handler_);
}

void CAudioWrapperVST3HostCalls::restartComponent(int32 flags) {
    call({CCall::Restart, 0, 0.0, flags});
}

void CAudioWrapperVST3HostCalls::beginEdit(ParamID id) {
    call({CCall::Begin, id, 0.0, 0});
}

void CAudioWrapperVST3HostCalls::performEdit(ParamID id, ParamValue value) {
    call({CCall::Perform, id, value, 0});
}

void CAudioWrapperVST3HostCalls::endEdit(ParamID id) {
    call({CCall::End, id, 0.0, 0});
}

void CAudioWrapperVST3HostCalls::edit(ParamID id, ParamValue value) {
    call({CCall::Edit, id, value, 0});
}

void CAudioWrapperVST3HostCalls::notifyProgramListChange(ProgramListID list, int32 program) {
    call({CCall::ProgramList, ParamID(list), 0.0, program});
}

bool CAudioWrapperVST3HostCalls::mayCall() const {
    return std::this_thread::get_id() == uiThread_.load() && HostCallDepth == 0 && !delivering_;
}

void CAudioWrapperVST3HostCalls::call(CCall const& c) {
    {
        std::lock_guard<std::mutex> lock(sync_);
        if (!handler_) return;
    }
    // In a turn of the run loop, the end of the turn makes it; what waits goes first: the host
    // hears of everything in the order it was asked for.
    if (TurnDepth > 0 && mayCall()) {
        std::lock_guard<std::mutex> lock(sync_);
        if (!mergeWaiting(c)) waiting_.push_back(c);
    } else if (deliver()) {
        make(c);
    } else {
        wait(c);
    }
}

void CAudioWrapperVST3HostCalls::wait(CCall const& c) {
    {
        std::lock_guard<std::mutex> lock(sync_);
        if (!handler_) return;
        if (!mergeWaiting(c)) waiting_.push_back(c);
    }
    postDelivery();
}

bool CAudioWrapperVST3HostCalls::mergeWaiting(CCall const& c) {
    // A notice of a kind that waits already replaces it, at the end: the host hears of it once,
    // after everything asked for before it. Gesture brackets never merge, and a bare edit merges
    // only with the last call of its parameter.
    if (c.kind == CCall::Begin || c.kind == CCall::End) return false;
    for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it) {
        if (it->kind == c.kind && (c.kind == CCall::Restart || it->id == c.id)) {
            CCall merged = c;
            if (c.kind == CCall::Restart) merged.flags |= it->flags;
            waiting_.erase(std::next(it).base());
            waiting_.push_back(merged);
            return true;
        }
        if (c.kind == CCall::Perform && it->id == c.id) return false;
    }
    return false;
}

void CAudioWrapperVST3HostCalls::postDelivery() {
    std::lock_guard<std::mutex> lock(sync_);
    if (posted_ || !uiLoop_) return;
    posted_ = true;
    uiLoop_->post(&CAudioWrapperVST3HostCalls::deliverPosted, this);
}

void CAudioWrapperVST3HostCalls::deliverPosted(void* data) {
    std::lock_guard<std::recursive_mutex> lock(LiveSync);
    auto* owner = static_cast<CAudioWrapperVST3HostCalls*>(data);
    // Gone meanwhile (a new queue in its place delivers what it holds, which does no harm).
    if (!Live || std::find(Live->begin(), Live->end(), owner) == Live->end()) return;
    {
        std::lock_guard<std::mutex> keep(owner->sync_);
        owner->posted_ = false;
    }
    // A turn inside a host call (a host without a run loop pumps from its calls) cannot make
    // them: the next turn will.
    if (!owner->deliver()) owner->postDelivery();
}

bool CAudioWrapperVST3HostCalls::deliver() {
    if (!mayCall()) return false;
    delivering_ = true;
    for (;;) {
        std::vector<CCall> batch;
        {
            std::lock_guard<std::mutex> lock(sync_);
            if (waiting_.empty()) break;
            batch.swap(waiting_);
        }
        for (CCall const& c : batch)
            make(c);
    }
    delivering_ = false;
    return true;
}

int CAudioWrapperVST3HostCalls::waitingCount() const {
    std::lock_guard<std::mutex> lock(sync_);
    return int(waiting_.size());
}

void CAudioWrapperVST3HostCalls::make(CCall const& c) {
    VstPtr<IComponentHandler> handler;
    {
        std::lock_guard<std::mutex> lock(sync_);
        handler = handler_;
    }
    if (!handler) return;
    switch (c.kind) {
    case CCall::Restart: handler->restartComponent(c.flags); break;
    case CCall::Begin: handler->beginEdit(c.id); break;
    case CCall::Perform: handler->performEdit(c.id, c.value); break;
    case CCall::End: handler->endEdit(c.id); break;
    case CCall::Edit:
        handler->beginEdit(c.id);
        handler->performEdit(c.id, c.value);
        handler->endEdit(c.id);
        break;
    case CCall::ProgramList:
        if (VstPtr<IUnitHandler> units = queryInterfaceAs<IUnitHandler>(handler.get()))
            units->notifyProgramListChange(ProgramListID(c.id), c.flags);
        break;
    }
}

} // namespace zek
