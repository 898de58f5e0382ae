#pragma once
// The node of the audio process graph: input ports and what arrives at them, the
// downlinks to the nodes that consume its output, containers' pass-through routes,
// input acquisition with delay compensation and combination, and the node's
// parameter signals and timed internal events.
#include "CArray.h"
#include "CBuffer.h"
#include "CDSPBlockManager.h"
#include "CDSPModDelay.h"
#include "CPtr.h"
#include "CString.h"

namespace zek {

class CAudioParamFilter;
class CAudioParamFilterDef;
class CAudioParamStorage;
struct CAudioParamSubscriber;
class CAudioParamAllocDef;
class CAudioProcessDefBase;
class CDCDAWContext;
struct CAudioProcessEnv;

// The delay line behind a delay stage.
using CAudioProcessDelayLine = CDSPModDelay;

// Descriptor of one audio channel on a link (plain record).
struct CAudioBlock {
    int channel = 0;             // 0..15; in a node's output blocks the output identity port*16+channel
    int group = 0;               // channel group
    int latency = 0;             // samples of latency carried
    int port = 0;                // producer's output port; in combined blocks the number of sources
    CAudioBlock* next = nullptr; // combined blocks: next entry of the combine list
    dspblk data = nullptr;       // sample buffer of the current block
};

// One delay stage: delays the buffer of one descriptor of a port data object.
// Owned by that port data object; audio thread only.
class CAudioProcessPortDataDelayer : public CCheckedObject {
public:
    int channel = 0;
    int group = 0;
    CAudioBlock* block = nullptr;
    CAudioProcessDelayLine delay;
};

// What one link delivers into one input port. Owned by the consumer's port; the
// producer keeps a pointer and writes each block's buffer and the sample count.
class CAudioProcessPortData : public CCheckedObject {
public:
    static constexpr int MaxBlocks = 32; // output identities 0..31

    CAudioProcessPortData() = default;
    CAudioProcessPortData(CAudioProcessPortData const&) = delete;
    CAudioProcessPortData& operator=(CAudioProcessPortData const&) = delete;

    // Sets the link's configuration from a producer's descriptors; counts a change
    // in the consumer only when something differs. Descriptors beyond 32 and output
    // identities outside 0..31 are ignored.
    void initConfig(double rate, CAudioBlock const* descs, int count);

    int sourcePort = 0;
    int* changeCounter = nullptr;
    double sampleRate = 1.0;
    int blockCount = 0;
    CAudioBlock blocks[MaxBlocks];
    CAudioBlock* blockIndex[MaxBlocks] = {};
    int sampleCount = 0;
    CInitArray<CPtrKeeper<CAudioProcessPortDataDelayer*>> delayers;
};

// Base of every process of the graph. Owns its input ports (and through them the
// port data objects and delay stages), its filters and its event storage; keeps
// non-owning pointers to the nodes it feeds. Built and wired while the graph is
// (re)built; run on one thread at a time without locks (the audio thread, or the
// wrapper's single-sample runs). Nothing on the per-block path allocates from the
// system: buffers come from the block manager's free lists, lists grow only on
// configuration changes and then from the pool.
class CAudioProcessBase : public CCheckedObject {
public:
    static constexpr int MaxPositions = 16;    // input positions per port (channels 0..15)
    static constexpr int MaxDownlinks = 16;    // output port data entries of a leaf
    static constexpr int MaxOutputBlocks = 32; // output identities 0..31
    static constexpr int EventChunkSize = 32;
    static constexpr int MaxEventChunks = 32;

    struct CInputRoute {
        CAudioProcessBase* target = nullptr;
        int targetPort = 0;
        CAudioProcessPortData* portData = nullptr; // owned by the target's port
    };

    class CInputPort : public CCheckedObject {
    public:
        CInputPort();
        CInputPort(CInputPort const&) = delete;
        CInputPort& operator=(CInputPort const&) = delete;

        int id = 0;
        CStructArray<CAudioProcessPortData, 32> sources;
        CArray<CInputRoute, 32> routes;
        CAudioBlock* blockSlots[MaxPositions] = {};
        CAudioBlock combinedBlocks[MaxPositions];
        int blockCount = 0;
        int changes = 0;
    };

    struct COutProcess {
        CAudioProcessBase* process = nullptr;
        int port = 0;
        int sourcePort = 0;
        bool operator==(COutProcess const&) const = default;
    };

    struct CInputRouteDataObj {
        CAudioProcessPortData* portData = nullptr;
        CAudioBlock** slots = nullptr;
        int count = 0;
    };

    struct CInternalEvent {
        double seconds = 0.0;
        bool* flag = nullptr;
        CInternalEvent* next = nullptr;
    };

    // Pending internal events in scheduling order over chunks of 32 events; chunks
    // are freed only with the node.
    class CIntEventList {
    public:
        CIntEventList() = default;
        CIntEventList(CIntEventList const&) = delete;
        CIntEventList& operator=(CIntEventList const&) = delete;
        ~CIntEventList();

        // A new event appended to the pending list; null when all 32 chunks are in use.
        CInternalEvent* allocateItem();
        // Moves every pending event to the free list.
        void clear();

        int itemCapacity = 0;
        int chunkCount = 0;
        CInternalEvent* chunks[MaxEventChunks] = {};
        CInternalEvent* freeList = nullptr;
        CInternalEvent* first = nullptr;
        CInternalEvent* last = nullptr;
    };

    CAudioProcessBase();
    CAudioProcessBase(CAudioProcessBase const&) = delete;
    CAudioProcessBase& operator=(CAudioProcessBase const&) = delete;
    // Gives up subscriptions and remaps, then frees everything the node owns. Nodes
    // that feed this one must have been detached before.
    virtual ~CAudioProcessBase();

    virtual long init() { return 0; }
    virtual void clear();
    virtual void update() {}
    virtual void process() {}
    virtual void disconnect();
    virtual void regParam0() {}

    // Wiring. Null targets and nodes whose init failed are never wired.
    CInputPort* getInputPort(int id);
    void addInputRoute(int port, CAudioProcessBase* target, int targetPort);
    void removeInputRoute(int port, CAudioProcessBase* target, int targetPort);
    void attachDownlink(CAudioProcessBase* target, int targetPort, int sourcePort);
    void detachDownlink(CAudioProcessBase* target, int targetPort, int sourcePort);
    void attachChildOutput(CAudioProcessBase* child);
    void detachChildOutput(CAudioProcessBase* child);
    void updatePortDataObjsList();
    void updateInputRouteDataObjs();

    // Input acquisition (first and last step of every process()).
    void acquireInputData();
    bool updateInputConfig();
    void updateDelayers(bool rebuild);
    void processDelayer(CAudioProcessPortDataDelayer& stage);
    void findDataPtr(CAudioBlock const**& slot, int port, int channel, int group);
    void closeInputData();

    // Parameter side and internal events.
    void processEvents();
    void clearIntEvents();
    // Schedules flag to become true after `seconds` of processed audio; false when
    // the event table is full (nothing is scheduled then).
    bool scheduleIntEvent(double seconds, bool* flag);
    void addLocalChangeMask(int* mask) { localChangeMasks.add(mask); }

    // Parameter bindings (while the graph is built): storage receives the pointer the
    // node reads, mask the binding's change mask.
    void allocateParam(int index, CAudioParamStorage const*& storage, int* mask);
    void allocateParam(CAudioParamAllocDef const* alloc, CAudioParamStorage const*& storage, int* mask);
    CAudioParamSubscriber* attachParamByName(CString const& name, CAudioParamStorage const*& storage,
                                             int* mask, bool allGroups, bool allElements);
    // Creates, initialises and attaches one filter owned by this node.
    long createParamFilter(CAudioParamFilterDef const* def, CString const& prefix);
    // Remaps a parameter name for as long as this node lives.
    void addParamNameRemapping(CString const& remapped, CString const& target);

    // Set when the process's init failed: it must not be wired or run.
    bool isInitFailed() const { return initFailed; }
    void setInitFailed(bool failed) { initFailed = failed; }

    CString const& getProcessName() const;

    // Identity (set by the creator).
    bool leaf = true;
    CDCDAWContext* dspContext = nullptr;
    CDSPBlockManager* blockManager = nullptr;
    CString const* processName = nullptr;
    CAudioProcessDefBase const* processDef = nullptr;
    CAudioProcessEnv* env = nullptr;
    int groupIndex = 0;
    int elementIndex = 0;

    // Inputs.
    CStructArray<CInputPort, 32> inputPorts;
    CInputPort* mainPort = nullptr;
    double sampleRate = 1.0;
    int inputLatency = 0;
    bool configuring = false;
    int blockLength = 0;

    // Outputs.
    CArray<CAudioProcessBase*, 32> childOutputs;
    CAudioProcessPortData* outputPortData[MaxDownlinks] = {};
    CArray<COutProcess, 32> downlinks;
    int downlinkCount = 0;
    int lastDownlink = -1;
    double outputSampleRate = 44100.0;
    CAudioBlock outputBlocks[MaxOutputBlocks];
    int outputBlockCount = 0;

    int inputChanges = 1;
    CBuffer<CAudioProcessPortData*, 48, CZekMemAllocator> portDataList;
    CBuffer<CAudioBlock*, 48, CZekMemAllocator> combineInputs;
    int combineInputCount = 0;
    CAudioBlock* combineList = nullptr;
    CBuffer<CInputRouteDataObj, 48, CZekMemAllocator> routeDataList;
    CBuffer<CAudioProcessPortDataDelayer*, 48, CZekMemAllocator> delayers;

    // Parameter side.
    CArray<CAudioParamSubscriber*, 32> subscriptions; // oldest first
    CStructArray<CString, 32> remappedNames;
    CInitArray<CPtrKeeper<CAudioParamFilter*>, 32> paramFilters;
    bool fullUpdate = false;
    bool updatePending = false;
    CIntEventList intEvents;
    CArray<int*, 32> localChangeMasks;

protected:
    bool initFailed = false;

private:
    CAudioParamSubscriber* bindParam(CString const& name, CAudioParamStorage const*& storage, int* mask,
                                     int groups, int elements);
    CAudioProcessPortData* createPortData(CInputPort* port, int sourcePort);
    void removePortData(CInputPort* port, CAudioProcessPortData* data);
    static bool isWireable(CAudioProcessBase const* node) { return node && !node->initFailed; }
};

} // namespace zek
