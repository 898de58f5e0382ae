#pragma once
// The stack process: runs copies of a stacked definition's process, one chain of
// levels per channel group present at its input.
#include "CArray.h"
#include "CAudioProcessBase.h"
#include "CPtr.h"

namespace zek {

// Stands in the graph for a definition with "is-stacked". Owns its group stacks and,
// through them, every sub-process (each sub-process owns its input ports and the feeds
// in them). Configured and run on the thread that drives the graph (the audio thread),
// inside the graph's processing; never locks. Sample buffers pass to the sub-processes
// by reference, never copied.
class CAudioProcessStack : public CAudioProcessBase {
public:
    static constexpr int MaxChannels = 16;
    static constexpr int MaxColumns = 16;

    // One input port of the stack as seen by one group stack.
    struct CGroupStackInput {
        unsigned portId = 0;
        CInputPort* port = nullptr;
        bool seen = false;
        unsigned channels[MaxChannels] = {};
        int channelCount = 0;
    };

    struct CSubProcess : public CCheckedObject {
        CArray<CAudioProcessPortData*> feeds; // level 0: one per group-stack input, or null
        CPtrKeeper<CAudioProcessBase*> process;
    };
    using CLevel = CStructArray<CSubProcess, 32>;

    struct CGroupStack : public CCheckedObject {
        unsigned group = 0;
        CArray<CGroupStackInput, 32> inputs;
        int columnOfChannel[MaxChannels] = {};
        int channelCount = 0;
        int channelUsers[MaxChannels] = {};
        int channelOfColumn[MaxColumns] = {};
        int columnCount = 0;
        CStructArray<CLevel, 32> levels;
    };

    // One channel handed on: the feed of a level-0 sub-process and the stack's block slot.
    struct CPortSeqEntry {
        CAudioProcessPortData* feed = nullptr;
        CAudioBlock** source = nullptr;
        int channel = 0;
    };

    CAudioProcessStack();
    ~CAudioProcessStack() override;

    long init() override;
    void clear() override;
    void update() override;
    void process() override;
    void disconnect() override;

    void updateGroupStacks();
    void removeGroupStackConnections(CGroupStack& stack);
    void updateStackInputs(CGroupStack& stack);
    void updateGroupStackInput(CGroupStack& stack, CInputPort& port);
    void attachGroupStackChannel(CGroupStack& stack, int channel);
    void detachGroupStackChannel(CGroupStack& stack, int channel);
    void updateStackSize(CGroupStack& stack);
    void updateProcessSeq();
    void updatePortSeq();
    void createProcess(CPtrKeeper<CAudioProcessBase*>& holder, int group, int level);

    CAudioParamStorage const* stackStorage = nullptr;
    int stackChangeMask = 0;
    CStructArray<CGroupStack, 32> groupStacks;
    CArray<CAudioProcessBase*> processSeq; // ends with a null entry
    CArray<CPortSeqEntry> portSeq;         // ends with a null feed

private:
    bool isChannelStack() const;
    CAudioProcessPortData* addFeed(CAudioProcessBase* sub, int portId);
    void removeFeed(CAudioProcessBase* sub, int portId, CAudioProcessPortData* feed);
};

} // namespace zek
