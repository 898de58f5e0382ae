#pragma once
// The two directions between a plug-in instance and its editors' parameter interface:
// what the interface asks of the instance, and what the instance announces to the
// editors through it.
#include "CMemoryBlockPoolAllocator.h"

namespace zek {

class CAudioParam;
class CAudioParamUndoData;
class CParamInterfaceBaseConnector;

// Implemented by the plug-in wrapper; the interface base holds it without owning it.
// The counts and the rate may be asked from any thread; the rest runs on the main thread.
class CAudioInterfaceDataProvider : public CCheckedObject {
public:
    virtual ~CAudioInterfaceDataProvider() = default;
    virtual int getInternalChannelCount() const = 0;
    virtual int getGroupCount() const = 0;
    virtual int getInputChannelCount() const = 0;
    virtual int getOutputChannelCount() const = 0;
    virtual int getSidechainChannelCount() const = 0;
    virtual double getSampleRate() const = 0;
    virtual void beginParamEdit(CAudioParam* param, int group, int element) = 0;
    virtual void endParamEdit(CAudioParam* param, int group, int element) = 0;
    virtual void importChannelLabels() = 0;
    // An undo step was added, undone or redone (under the history mutex): what it records changed.
    virtual void stepApplied(CAudioParamUndoData const&) {}
};

// Implemented by the instance's interface base ("plugin.interface-base"), through which
// the wrapper reaches the editors; a client id of -1 addresses all of them. The senders
// only queue messages, so they may run on any thread, the audio thread included.
class CAudioInterfaceNotifier {
public:
    virtual ~CAudioInterfaceNotifier() = default;
    // The instance that answers the editors' questions; null detaches it.
    virtual void setDataProvider(CAudioInterfaceDataProvider* provider) = 0;
    virtual void clearClient() = 0;
    virtual void startViz(int clientId) = 0;
    virtual void stopViz(int clientId) = 0;
    virtual void updateIOChannelCounts(int clientId) = 0;
    virtual void updateSampleRate(int clientId) = 0;
    // The connector through which the interface's messages reach the editors; null without one.
    virtual CParamInterfaceBaseConnector* getBaseConnector() const = 0;
};

} // namespace zek
