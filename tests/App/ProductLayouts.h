#pragma once
// The instance as a host of a channel layout sets it up, for the declaration tests: the
// interface's channel counts (eight processing channels and groups), and the names and the
// routing the plug-in derives from the host's channels: each input into a channel of its own and
// each output from it, those channels in the first group, named after the layout, and the other
// channels two by two in the next groups.
#include <string>
#include <vector>

#include "CAudioInterfaceBase.h"
#include "CAudioInterfaceDataProvider.h"
#include "CAudioParamCollector.h"
#include "CObject.h"

namespace zek::test {

// Writes values into group 0 of p from its element 0 on, as the plug-in does.
inline void writeElements(CAudioParam& p, std::vector<double> const& values) {
    CAudioParamChangeData c;
    c.group = 0;
    c.first = 0;
    c.count = int(values.size());
    c.layout = p.getStorage().getInfo();
    c.values = values.data();
    c.data = &p.getStorage().getData();
    p.setElements(c, nullptr, {});
}

struct ChannelLayout {
    char const* name;
    std::vector<char const*> inputs; // the host's names of its channels
};

inline const ChannelLayout MonoLayout{"mono", {"M"}};
inline const ChannelLayout StereoLayout{"stereo", {"L", "R"}};
inline const ChannelLayout SurroundLayout{"5.1", {"L", "R", "C", "Lfe", "Ls", "Rs"}};
inline const ChannelLayout EightLayout{"8 channels", {"L", "R", "C", "Lfe", "Ls", "Rs", "Lc", "Rc"}};

class LayoutInstance : public CAudioInterfaceDataProvider {
public:
    static constexpr int Channels = 8; // processing channels, and groups

    // Sets up the instance under root; the editor hears of it once the instance's answers are taken.
    LayoutInstance(CObject* root, ChannelLayout const& layout) : count_(int(layout.inputs.size())) {
        base_ = dynamic_cast<CAudioInterfaceBase*>(root->findObject(CString("plugin.interface-base")));
        collector_ = dynamic_cast<CAudioParamCollector*>(root->findObject(CString("plugin.param-collector")));
        if (!base_ || !collector_) return;
        for (int i = 0; i < count_; ++i)
            param("in-channel-names").setStringElement(0, i, CString(layout.inputs[size_t(i)]), nullptr, nullptr, {});
        for (int g = 0; g < Channels; ++g) {
            const CString first(count_ == 1 ? "MONO" : count_ == 2 ? "STEREO" : "MULTI");
            param("group-names").setStringElement(0, g, g == 0 ? first : CString("G-") + CString::itos(g + 1), nullptr,
                                                  nullptr, {});
        }
        std::vector<double> routed, grouping;
        for (int i = 0; i < Channels; ++i) {
            routed.push_back(i < count_ ? i + 1 : 0);
            grouping.push_back(i < count_ ? 0 : i / 2);
        }
        writeElements(param("in-routing"), routed);
        writeElements(param("out-routing"), routed);
        writeElements(param("grouping"), grouping);
        base_->setDataProvider(this);
        base_->updateInternalChannelCount(-1);
        base_->updateGroupCount(-1);
        base_->updateIOChannelCounts(-1);
    }
    ~LayoutInstance() override {
        if (base_) base_->setDataProvider(nullptr);
    }
    LayoutInstance(LayoutInstance const&) = delete; // the instance holds this one
    LayoutInstance& operator=(LayoutInstance const&) = delete;
    bool isReady() const { return base_ != nullptr && collector_ != nullptr; }
    // The routing parameter of that name ("in-routing", "grouping" ...), for a routing by hand.
    CAudioParam& param(char const* name) {
        return collector_->getParam(CString("plugin.modMain.io-params.") + name);
    }

    int getInternalChannelCount() const override { return Channels; }
    int getGroupCount() const override { return Channels; }
    int getInputChannelCount() const override { return count_; }
    int getOutputChannelCount() const override { return count_; }
    int getSidechainChannelCount() const override { return 0; }
    double getSampleRate() const override { return 48000.0; }
    void beginParamEdit(CAudioParam*, int, int) override {}
    void endParamEdit(CAudioParam*, int, int) override {}
    void importChannelLabels() override {}

private:
    int count_;
    CAudioInterfaceBase* base_ = nullptr;
    CAudioParamCollector* collector_ = nullptr;
};

} // namespace zek::test
