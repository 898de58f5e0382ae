#pragma once
// What the editors' parameter interface asks of a plug-in instance: channel counts,
// the sample rate, the host's edit gestures and the channel-label import.
#include "CMemoryBlockPoolAllocator.h"

namespace zek {

class CAudioParam;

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
};

} // namespace zek
