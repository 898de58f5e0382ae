#pragma once
// The channel router ("audio:modRouter"): maps the channels it receives onto other
// channel numbers, gives each produced channel a group and averages channels that land
// on the same number.
#include "CAudioProcessBase.h"
#include "CAudioProcessDef.h"

namespace zek {

class CAudioParamStorage;

// A plain graph process at both ends of the chain. One source per channel passes the
// very block on (reference counts only); several sources are averaged into a fresh
// block. All tables live inside the object. update() and process() run on the audio
// thread inside the graph, without locks; sample blocks come from the block manager.
class CModRouter : public CAudioProcessBase {
public:
    static constexpr int MaxChannels = 16; // produced channels and sources per channel
    static constexpr int MaxRoute = 16;    // routing values: 0 none, r for channel r - 1
    static constexpr int MaxGroup = 7;

    // One produced channel.
    struct COutChannel {
        int channel = 0;
        int group = 0;
        int sourceCount = 0;
        double scale = 1.0;
        CAudioBlock** sources[MaxChannels] = {}; // block slots of the input port
        COutChannel* next = nullptr;
    };

    long init() override;
    // Rebuilds the channel table and the output configuration.
    void update() override;
    void process() override;
    // Index 0 "routing", index 1 "grouping".
    void regParam0() override;

    CAudioParamStorage const* routing = nullptr;
    int routingChanged = 0;
    CAudioParamStorage const* grouping = nullptr;
    int groupingChanged = 0;
    bool isOutput = false;
    COutChannel channels[MaxChannels];
    int channelCount = 0;
    CDSPBlockManager* routerBlockManager = nullptr;
    int mixLength = 0;
    dspblk pending[3] = {};
    int pendingCount = 0;
    bool ownsTemporary = false;
    COutChannel* singleList = nullptr;
    COutChannel* mixList = nullptr;

private:
    // The record of channel t, taken new when there is none and room is left.
    COutChannel* recordFor(int t);
    void mixInto(COutChannel& record, int n);
};

// The definition of "audio:modRouter" (attribute "is-output"); shared tree.
class CModRouterDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcessObject() const override;
};

CObject* CModRouter_create();
void CModRouter_registerHandlers(CObjectHandlers& handlers);

} // namespace zek
