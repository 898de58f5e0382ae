#pragma once
// The instance's calls back into the host: restarts, edits and their gestures, program-list
// notices. Hosts hold locks of their own around whole operations made of several calls into the
// plug-in (one holds a non-recursive lock around a preset load, the reads of every value
// included, and takes it again in restartComponent), and the plug-in cannot tell a call made
// under such a lock from any other. So no call back is ever made from inside a call of the host
// into the plug-in, reads included. Calls asked for there wait here, in the order asked for, and
// notices of the same kind merge, so that little waits. What waits is made at the end of the next
// turn of the host's run loop, on its UI thread, however late: hosts take the handler's calls there
// only (Ardour's beginEdit reads what only its own threads may). Where turns fail
// (CAudioWrapperVST3RunLoop::drive), the plug-in's own message thread makes some, once no call of
// the host into the plug-in is in progress:
// - where the host offers no run loop, or one it never turns (headless sessions): all of them;
// - where its run loop falls silent with no editor of the module attached to a host window: the
//   restarts and notices asked for before the first call of a gesture; gestures wait for the turn;
// - while an editor is attached: none, unless the host offers no run loop at all.
// Calls asked for in a turn of the host's run loop (the editor's edits arrive so) are made at the
// end of that turn, merged the same way, so that one action of the user reaches the host as one
// notice of each kind. Calls asked for on the host's UI thread outside its calls and outside a
// turn are made at once, after whatever still waits.
//
// An edit is made with the value the plug-in's latest change of its parameter gave it, not the one
// it had when asked for: a host that hears of values late never hears of one that was overtaken.
// A value the host brought meanwhile (a lane's point in a block, or its copy to the controller) is
// set back to that one as the edit is made, unless the host chose a program or a state since: a
// host plays its lanes while the edit waits, and the user's change would be lost in part (Ardour's
// Latch records only the edits it hears). An edit whose value is by then the one the controller
// held before the change asked for (undone, or jumped over, while it waited), or the one the host
// set on the controller since, is not made, and the host's value stays: the host hears of no
// change that did not happen (Ardour's Latch mode writes the lane from any edit on
// until the transport stops). Values are one value where hosts keeping single precision (Ardour,
// JUCE) hold them as one: a step that writes a band's gain again leaves its normalised value a few
// steps of double precision off, through the conversions between the two. The program
// parameter's edit is made however its value stands.
//
// Hosts take performEdit only between beginEdit and endEdit of its parameter (Ardour records
// automation in Touch mode only so). An edit asked for outside a gesture of its parameter is made
// as one of its own: begin, perform and end together. Gestures of one parameter that overlap
// reach the host as one, the outermost, and an end without its begin is not made. Where the
// instance counts its blocks, a one-off's end waits until the host has begun two blocks with the
// gesture open, or HeldEndLongest where blocks do not come: a host records a gesture's values
// as its blocks run (Ardour's Touch mode keeps nothing of a gesture that began and ended between
// two blocks, and plays its lane again). An edit of the parameter meanwhile comes inside that
// gesture, and a gesture of the editor's goes on with it. A host that sets the parameter from
// inside beginEdit (Ardour's Touch sets its lane's value) has it set back to the value it had,
// so that the edit made next carries the value the plug-in's change gave it. Waiting calls
// merge only where the host's brackets stay whole: an edit inside a gesture with the gesture's
// edit before it, a one-off edit with the one-off edit before it, and neither past a call of its
// parameter of another kind.
//
// A restart that the host's next call may make needless (withdrawRestart) holds what waits on the
// message thread until that call has ended, or until the thread's next look where none comes.
//
// Taking the handler away and the queue's end wait for no call into the host in progress on
// another thread: a host whose handler hands a call made off its UI thread to that thread, and
// waits for it there, would wait for ever, its UI thread waiting in terminate. What waits for a
// handler taken away is dropped, but a call the thread checked the handler for may still reach it
// after the removal returned: no lock is held between the check and the call. The call in
// progress holds a reference of its own to the handler, and the thread that makes it, one to the
// queue's life, so that it touches neither the queue nor the instance once they went. No lock of
// ours is held across a call into the host, the handler's references included.
//
// The audio thread reaches this class only through restartFromAudio: process is not counted as a
// call of the host.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "vst3/VstInterfaces.h"
#include "vst3/VstObject.h"

namespace zek {

class CAudioWrapperVST3HostCalls {
public:
    // Marks a call of the host into the plug-in on this thread for its life (any call but
    // process).
    class CInHostCall {
    public:
        CInHostCall();
        ~CInHostCall();
        CInHostCall(CInHostCall const&) = delete;
        CInHostCall& operator=(CInHostCall const&) = delete;
    };

    // Marks a turn of the host's run loop on this thread (a timer or descriptor call) for its
    // life; at the end of the outermost one, every instance makes the calls that wait.
    class CRunLoopTurn {
    public:
        CRunLoopTurn();
        ~CRunLoopTurn();
        CRunLoopTurn(CRunLoopTurn const&) = delete;
        CRunLoopTurn& operator=(CRunLoopTurn const&) = delete;
    };

    // The current normalised value of a host parameter.
    using ValueSource = std::function<vst3::ParamValue(vst3::ParamID)>;

    // The count of blocks the instance has begun.
    using BlockSource = std::function<std::uint64_t()>;
    static constexpr int HeldEndBlocks = 2;
    static constexpr std::chrono::milliseconds HeldEndLongest{100};
    // Sets a parameter back to a value it had when the instance had begun `since` blocks; whether
    // it did (not over a program or a state the host chose since).
    using Restore = std::function<bool(vst3::ParamID, vst3::ParamValue, std::uint64_t since)>;

    // values is read as an edit is made, and only then; current, to tell whether an edit still
    // changes anything (none given: values); blocks, to hold a one-off's end (none given: it is
    // made with its begin); restore, to set back a value the host set inside beginEdit (none
    // given: the host's stays).
    explicit CAudioWrapperVST3HostCalls(ValueSource values, ValueSource current = {}, BlockSource blocks = {},
                                        Restore restore = {});
    // Waits for no call into the host in progress on another thread (see above).
    ~CAudioWrapperVST3HostCalls();
    CAudioWrapperVST3HostCalls(CAudioWrapperVST3HostCalls const&) = delete;
    CAudioWrapperVST3HostCalls& operator=(CAudioWrapperVST3HostCalls const&) = delete;

    // The host's handler (null: none; what waits is dropped). What waits is not made on the one
    // it replaces; a call in progress on another thread, which may have checked the handler just
    // before, is not waited for, and lets go of the handler as it ends. Called on the host's UI
    // thread.
    void setHandler(vst3::IComponentHandler* handler);
    bool hasHandler() const;
    vst3::VstPtr<vst3::IComponentHandler> getHandler() const;

    void restartComponent(vst3::int32 flags);
    // A restart asked for on the audio thread, without a lock: it waits for the end of the host's
    // next call or the next turn of its run loop, and is made as any other.
    void restartFromAudio(vst3::int32 flags);
    // A restart held, with whatever waits before it, until the host's next call (see above).
    void restartComponentHeld(vst3::int32 flags);
    // Takes the flags out of a restart that waits; one left without flags is not made.
    void withdrawRestart(vst3::int32 flags);
    void beginEdit(vst3::ParamID id);
    // The value is the parameter's own when the edit is made (see above); before is the one it
    // had before the change. Outside a gesture of the parameter it is a one-off edit.
    void performEdit(vst3::ParamID id, vst3::ParamValue before);
    // An edit made even where the value stays: the program parameter's, by which the host hears
    // of every program change the editor makes.
    void performEditEvenIfKept(vst3::ParamID id);
    // The host set the parameter on the controller: what the controller holds when an edit of it
    // that waits is made.
    void hostSet(vst3::ParamID id, vst3::ParamValue value);
    // Whether two values are one value to a host (see above).
    static bool isSameValue(vst3::ParamValue a, vst3::ParamValue b);
    void endEdit(vst3::ParamID id);
    void notifyProgramListChange(vst3::ProgramListID list, vst3::int32 program);
    // The state changed where no parameter did: setDirty(true), where the handler offers
    // IComponentHandler2. Merges as the other notices.
    void setDirty();

    int waitingCount() const;
    // Whether this thread is inside a call of the host into the plug-in.
    static bool isInHostCall();
    // Ends the message thread, if it runs, and waits for it; a later wait starts it again.
    // The module calls it as it stops.
    static void stopMessageThread();
    // An editor view of the module attached to a host window, and removed from it (see above).
    static void editorAttached();
    static void editorRemoved();
    // The message thread's looks at what waits so far, each taken with no call of the host in
    // progress, after it made what it may: a test waits for one to know what the thread left.
    static std::uint64_t messageThreadLooks();

private:
    struct CCall {
        enum Kind { Restart, Begin, Perform, End, Edit, ProgramList, Dirty };
        Kind kind;
        vst3::ParamID id;
        vst3::int32 flags;
        // Of Perform and Edit: the value the controller held before the change (or the host set
        // since), and whether the edit is made even where the value stays.
        vst3::ParamValue before = 0.0;
        bool evenIfKept = false;
    };
    // The value the plug-in's latest change gave a parameter, and the blocks begun then (under
    // sync_).
    struct COwnValue {
        vst3::ParamID id;
        vst3::ParamValue value;
        std::uint64_t since;
    };
    // The end of a one-off made to the host, held since that block count and time (under sync_).
    struct CHeldEnd {
        vst3::ParamID id;
        std::uint64_t blocks;
        std::uint64_t at; // CAudioWrapperVST3RunLoop::now()
    };
    // Gestures the editor holds open of one parameter (under sync_).
    struct COpenGesture {
        vst3::ParamID id;
        int depth;
    };
    // The handler, one reference of the host's shared by the queue and the threads calling it:
    // copied and dropped under our locks without calling the host; the last holder releases it.
    using HandlerRef = std::shared_ptr<vst3::VstPtr<vst3::IComponentHandler> const>;
    // What outlives the queue for a thread that makes its calls. use is held by that thread while
    // it touches the queue or the instance, and let go across every call into the host; gone is
    // set under it as the queue goes.
    struct CLife {
        std::mutex use;
        bool gone = false;
    };
    // One making of what waits, on one thread (members in this order: the lock goes first, then
    // the handler's reference, with no lock held).
    struct CMaking {
        std::shared_ptr<CLife> life;
        HandlerRef handler;
        std::unique_lock<std::mutex> use;
    };
    // What a thread may make of the calls that wait: all (the host's UI thread), the restarts and
    // notices asked for before the first call of a gesture, or none.
    enum class Scope { Nothing, Notices, Everything };
    // The message thread's scope now (see above).
    static Scope messageScope();
    // Every instance makes what waits within scope, on the UI thread at the end of a run-loop
    // turn or on the message thread.
    static void makeEverywhere(Scope scope);
    static void runMessageThread();
    // Something waits: the message thread (made now if needed) or the next turn makes it.
    static void scheduleWaiting();

    void call(CCall c);
    static bool isOfGesture(CCall::Kind kind);
    // Counts a begin or an end of a gesture: whether the host is to hear of it (the outermost
    // begin, its end). The caller holds sync_.
    bool countGesture(CCall const& c);
    bool isGestureOpen(vst3::ParamID id) const;
    // Merges c into a call of its kind that waits; the caller holds sync_.
    bool mergeWaiting(CCall const& c);
    enum class Claim { Nothing, Taken, Busy, Held, Left };
    // Makes this thread the one that makes the waiting calls: Taken; Busy while another thread
    // makes them; Held while they are held; Left when none of them is of scope; Nothing when
    // none wait or this thread makes them already.
    Claim claim(Scope scope);
    // Makes the calls that wait within scope and lets the claim go; whether calls are left. The
    // queue's life is taken where the queue is known to live (it may go before its lock is had).
    static bool makeClaimed(CAudioWrapperVST3HostCalls* queue, Scope scope, std::shared_ptr<CLife> life);
    bool makeBatches(Scope scope, CMaking& m);
    // Makes the calls that wait within scope, unless another thread is making them or they are
    // held; whether none is left for later.
    bool makeWaiting(Scope scope);
    // The value each parameter's last edit in this making gave the host.
    using Told = std::vector<std::pair<vst3::ParamID, vst3::ParamValue>>;
    // Each of these makes a call, or calls, on m's handler; whether the making goes on (false: the
    // queue went, or its handler was taken away, while the host was called; the queue is not
    // touched any more).
    bool make(CCall const& c, CMaking& m, Told& told);
    // beginEdit, with the parameter's value set back where the host changed it inside the call.
    bool begin(CMaking& m, vst3::ParamID id);
    // performEdit with the parameter's value now.
    bool perform(CMaking& m, vst3::ParamID id);
    // Calls the host (f, given the handler) with no lock of ours held.
    template <class F> bool callHost(CMaking& m, F const& f);
    // Whether the edit c still changes its parameter's value as the host holds it: the one an edit
    // before it in the same making left, else the one the controller held before the change. Where
    // it does, the plug-in's own value is set back first (reclaim). The value now is noted in told
    // either way.
    bool changes(CCall const& c, Told& told);
    // Whether the plug-in's latest change of the parameter differs from held, the host's value
    // (true where none is known); where it does, and the host moved the parameter since, it is
    // set back to that change's value.
    bool reclaim(vst3::ParamID id, vst3::ParamValue held);
    // A one-off's end held for id; the caller holds sync_ for the first two.
    bool isEndDue(CHeldEnd const& h) const;
    // Moves the held ends that are due into calls.
    void takeDueEnds(std::vector<CCall>& calls);
    // Whether an end was held for id, which is held no longer.
    bool takeHeld(vst3::ParamID id);
    void hold(vst3::ParamID id);
    bool hasHeld() const;
    // Queues the restart asked for on the audio thread, if any.
    void adoptAudioRestart();

    ValueSource values_;
    ValueSource current_;
    BlockSource blocks_;
    Restore restore_;
    mutable std::mutex sync_;
    std::vector<CCall> waiting_;
    std::vector<COpenGesture> open_;
    std::vector<CHeldEnd> held_;
    std::vector<COwnValue> own_;
    // What waits is held until the host's calls ended reach this count, or until this time.
    // Under sync_.
    std::uint64_t heldUntilEnd_ = 0;
    std::chrono::steady_clock::time_point heldUntil_{};
    HandlerRef handler_; // under sync_, changed under life_->use too
    std::atomic<std::thread::id> uiThread_{};
    // The thread that makes the waiting calls now; none when nobody does. Under sync_.
    std::thread::id maker_{};
    std::atomic<vst3::int32> audioRestart_{0};
    std::shared_ptr<CLife> const life_ = std::make_shared<CLife>();
};

} // namespace zek
