#include "CParamBridge.h"

#include "CAudioParamDef.h"
#include "CUIParamGroupUndo.h"
#include "UIParamTestSupport.h"

namespace zek::test::param_bridge_test {
namespace {

class ParamBridgeTest : public UIParamTest {};

// The gains description as the instance sends it, but with an empty default list
// (as a peer may send it), given to a bridge on no instance parameter.
TEST_F(ParamBridgeTest, DefaultsWithoutADefaultListAreTheMinimum) {
    tick();
    ASSERT_TRUE(bridge->hasParamInfo());
    std::vector<unsigned char> gainsInfo =
        written([&](CWriteSeqBuffer& out) { return bridge->getParamInfo()->store(out); });
    CMemoryReader in(gainsInfo.data(), (int)gainsInfo.size());
    CPtrKeeper<CAudioParamInfo*> info;
    ASSERT_EQ(CAudioParamInfo::createAndLoad(info, in), 0);
    info->defaultValues.clear();
    std::vector<unsigned char> message = written([&](CWriteSeqBuffer& out) {
        const int present = 1;
        if (long err = out.write(&present, 4)) return err;
        return info->store(out);
    });
    auto* bare = makeWith<CParamBridge>(node, "bare", names::TagParamBridge, {{"interface-client", "^interface-client"}});
    CMemoryReader r(message.data(), (int)message.size());
    ASSERT_EQ(bare->onParamInfoChange(r), 0);
    const double minimum = info->minValues[0];
    EXPECT_EQ(bare->getDefRealValue(0, 0), minimum);
    EXPECT_EQ(bare->getDefRealValue(7, 0), minimum) << "any element";
    // With a default list: the listed default, also beyond the list's elements.
    EXPECT_EQ(bridge->getDefRealValue(0, 0), 1.0) << "0 dB";
    EXPECT_EQ(bridge->getDefRealValue(5, 0), 1.0);
}

TEST_F(ParamBridgeTest, StartCombiningLeavesOnlyTheCombinableEntryOpen) {
    CUIParamGroupUndo undo;
    undo.setInterfaceClient(editor.client);
    EXPECT_EQ(base->getOpenUndoCount(), 1);
    const int first = undo.getUndoId();
    undo.startCombining();
    EXPECT_EQ(base->getOpenUndoCount(), 1) << "the plain entry opened by the submit is gone";
    EXPECT_NE(undo.getUndoId(), first);
    undo.startCombining();
    EXPECT_EQ(base->getOpenUndoCount(), 1);
}

} // namespace
} // namespace zek::test::param_bridge_test
