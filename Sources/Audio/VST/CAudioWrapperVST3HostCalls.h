#pragma once
// The instance's calls back into the host: restarts, edits and their gestures, program-list
// notices. Hosts hold locks of their own while they call into the controller or the component
// (one host holds a non-recursive lock around its program change and takes it again in
// restartComponent), so a call back made from inside one of their calls could wait for ever.
// Such calls wait here and are made on the UI thread at the next turn of the plug-in's run loop,
// in the order they were asked for; notices of the same kind merge, so that little waits. Calls
// asked for in a turn of the host's run loop (the editor's edits arrive so) are made at the end of
// that turn, merged the same way, so that one action of the user reaches the host as one notice of
// each kind; calls asked for elsewhere outside the host's calls, on its UI thread, are made at once,
// after whatever still waits.
//
// Where no host run loop turns (none offered, or one that never runs), waiting calls are made at
// the start of the host's next call on its UI thread that only reads from the controller (a
// value, its text or conversion, a parameter's or program's description), made outside any
// other of its calls: hosts read so to show values, not while they hold their own locks.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "vst3/VstInterfaces.h"
#include "vst3/VstObject.h"

namespace zek {

namespace platform {
class RunLoop;
}

class CAudioWrapperVST3HostCalls {
public:
    // Marks a call of the host into the plug-in on this thread for its life. A call that only
    // reads first makes the calls that wait, where no run loop turns (see above).
    class CInHostCall {
    public:
        enum Kind { Changes, Reads };
        CInHostCall(CAudioWrapperVST3HostCalls& calls, Kind kind);
        ~CInHostCall();
        CInHostCall(CInHostCall const&) = delete;
        CInHostCall& operator=(CInHostCall const&) = delete;
    };

    // Marks a turn of the host's run loop on this thread (a timer or descriptor call) for its
    // life; at the end of the outermost one, every instance makes the calls asked for in it.
    class CRunLoopTurn {
    public:
        CRunLoopTurn();
        ~CRunLoopTurn();
        CRunLoopTurn(CRunLoopTurn const&) = delete;
        CRunLoopTurn& operator=(CRunLoopTurn const&) = delete;
    };

    CAudioWrapperVST3HostCalls();
    ~CAudioWrapperVST3HostCalls();
    CAudioWrapperVST3HostCalls(CAudioWrapperVST3HostCalls const&) = delete;
    CAudioWrapperVST3HostCalls& operator=(CAudioWrapperVST3HostCalls const&) = delete;

    // The host's handler (null: none; what waits is dropped). Called on the host's UI thread,
    // whose run loop turns the waiting calls out from then on.
    void setHandler(vst3::IComponentHandler* handler);
    bool hasHandler() const;

    void restartComponent(vst3::int32 flags);
    void beginEdit(vst3::ParamID id);
    void performEdit(vst3::ParamID id, vst3::ParamValue value);
    void endEdit(vst3::ParamID id);
    // One gesture: begin, perform and end, made together.
    void edit(vst3::ParamID id, vst3::ParamValue value);
    void notifyProgramListChange(vst3::ProgramListID list, vst3::int32 program);

    // Makes the calls that wait, when this thread may call the host now; whether it may.
    bool deliver();
    int waitingCount() const;
    // Whether this thread is inside a call of the host into the plug-in.
    static bool isInHostCall();

private:
    struct CCall {
        enum Kind { Restart, Begin, Perform, End, Edit, ProgramList };
        Kind kind;
        vst3::ParamID id;
        vst3::ParamValue value;
        vst3::int32 flags;
    };

    // Whether this thread may call the host now: the UI thread, outside the host's calls and
    // outside a delivery.
    bool mayCall() const;
    void call(CCall const& c);
    void make(CCall const& c);
    void wait(CCall const& c);
    // Merges c into a call of its kind that waits; the caller holds sync_.
    bool mergeWaiting(CCall const& c);
    void postDelivery();
    static void deliverPosted(void* data);

    mutable std::mutex sync_;
    std::vector<CCall> waiting_;
    bool posted_ = false;
    bool delivering_ = false; // UI thread only
    vst3::VstPtr<vst3::IComponentHandler> handler_;
    std::atomic<std::thread::id> uiThread_{};
    std::shared_ptr<platform::RunLoop> uiLoop_;
};

} // namespace zek
