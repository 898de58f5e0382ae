#include "CPluginControl.h"

#include "CWriteSeqBuffer.h"
#include "ListNames.h"
#include "Other/ParamInterfaceTestSupport.h"
#include "ZekTestStores.h"

namespace zek::test::plugin_control_test {
namespace {

inline RegistryMark PluginControlRegistered;

// The loopback instance, one editor and its plug-in control over the default-preset item.
class PluginControlTest : public ParamInterfaceTest {
protected:
    void SetUp() override {
        ParamInterfaceTest::SetUp();
        if (!PluginControlRegistered) {
            PluginControlRegistered = true;
            static const CreatorRow rows[] = {
                {names::TagPluginControl, &CPluginControl::create, &CPluginControl::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        editor = openEditor();
        factory = master->getFactoryBank();
        ASSERT_NE(factory, nullptr);
    }

    CPluginControl* makeControl(bool withRegistry = true) {
        AttrList attrs = {{"interface-client", editor.client->getFullName().getCStr()}};
        if (withRegistry) attrs.push_back({"param-registry", master->getFullName().getCStr()});
        auto* control = makeWith<CPluginControl>(editor.client->getParent(), "plugin-control",
                                                 names::TagPluginControl, attrs);
        settle();
        return control;
    }
    // The posted events run and the instance's answers reach the editor.
    void settle() {
        tick();
        drain();
    }
    void run(CPluginControl* control, char const* event) {
        ASSERT_EQ(errorLines(control->runEvent(CString(event))), "");
        settle();
    }
    static void storeDefault(CAudioPreset const& preset) {
        CWriteSeqBuffer buffer(4096);
        ASSERT_EQ(errorLines(preset.exportData(buffer)), "");
        CAppData::ByteBuffer bytes;
        buffer.moveToBuffer(bytes);
        AppDataLocal.setData(CString(CAudioParamRegistry::DefPresetItemName), bytes, nullptr, PresetBlockTag);
    }
    static void storeDamagedDefault() {
        CAppData::ByteBuffer bytes;
        bytes.replaceStorage(3);
        bytes[0] = bytes[1] = bytes[2] = 0xff;
        AppDataLocal.setData(CString(CAudioParamRegistry::DefPresetItemName), bytes, nullptr, PresetBlockTag);
    }
    void activate(int factoryIndex) {
        master->activateFactoryPreset(factoryIndex);
        drain();
    }
    // The gains factory preset i holds, read back from the instance.
    std::vector<double> gainsOf(int factoryIndex) {
        activate(factoryIndex);
        return gainValues();
    }
    std::vector<double> gainValues() { return values(gains().getStorage(), 0); }

    ScopedStores stores; // each case starts without a stored default
    Editor editor;
    CAudioPresetBank const* factory = nullptr;
};

TEST_F(PluginControlTest, WithoutAStoredDefaultResetStillReachesTheInstance) {
    const std::vector<double> flat = gainsOf(0);
    const std::vector<double> shaped = gainsOf(2);
    ASSERT_NE(flat, shaped);
    CPluginControl* control = makeControl();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->getRegistryListenId(), -1);
    EXPECT_FALSE(control->hasDefaultPreset());
    EXPECT_EQ(gainValues(), shaped); // nothing handed over

    run(control, names::EventOnReset);
    EXPECT_EQ(gainValues(), flat);
    EXPECT_EQ(std::string(master->getCurrentProgramName().getCStr()), "168a:Default");
}

// The stored default becomes the instance's reset target at once, and again after
// every change of the item while the editor is open; a damaged item keeps the last.
TEST_F(PluginControlTest, TheStoredDefaultFollowsTheItem) {
    const std::vector<double> first = gainsOf(2);
    const std::vector<double> second = gainsOf(3);
    ASSERT_NE(first, second);
    storeDefault((*factory)[2]);
    CPluginControl* control = makeControl();
    ASSERT_TRUE(control->hasDefaultPreset());
    activate(1);
    run(control, names::EventOnReset);
    EXPECT_EQ(gainValues(), first);

    storeDefault((*factory)[3]);
    settle(); // the item's listener posts; the handler reads and hands over
    EXPECT_EQ(control->getDefaultPreset().name, (*factory)[3].name);
    activate(1);
    run(control, names::EventOnReset);
    EXPECT_EQ(gainValues(), second);

    storeDamagedDefault();
    settle();
    EXPECT_EQ(control->getDefaultPreset().name, (*factory)[3].name);
    activate(1);
    run(control, names::EventOnReset);
    EXPECT_EQ(gainValues(), second);
}

TEST_F(PluginControlTest, CopyAndExchangeSwapTheTwoSettings) {
    const std::vector<double> a = gainsOf(1);
    const std::vector<double> b = gainsOf(2);
    CPluginControl* control = makeControl();
    // No shadow yet: the first exchange keeps the live state.
    run(control, names::EventOnAB);
    EXPECT_EQ(gainValues(), b);

    activate(1);
    run(control, names::EventOnCopy);
    activate(2);
    run(control, names::EventOnAB);
    EXPECT_EQ(gainValues(), a);
    run(control, names::EventOnAB);
    EXPECT_EQ(gainValues(), b);
}

TEST_F(PluginControlTest, WithoutARegistryNoCommandIsSent) {
    storeDefault((*factory)[2]);
    const std::vector<double> flat = gainsOf(0);
    CPluginControl* control = makeControl(false);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->getRegistryListenId(), -1);
    EXPECT_TRUE(control->hasDefaultPreset());
    const std::vector<double> shaped = gainsOf(3);
    for (char const* event : {names::EventOnCopy, names::EventOnAB, names::EventOnReset}) {
        run(control, event);
        EXPECT_EQ(gainValues(), shaped) << event;
    }
    // Nor was the default handed over: the instance's reset gives its own.
    master->activateDefaultPreset();
    drain();
    EXPECT_EQ(gainValues(), flat);
}

TEST_F(PluginControlTest, ReleaseStopsListeningToTheItemAndTheRegistry) {
    CPluginControl* control = makeControl();
    control->releaseListeners();
    EXPECT_EQ(control->getRegistryListenId(), -1);
    storeDefault((*factory)[2]);
    settle();
    EXPECT_FALSE(control->hasDefaultPreset());
}

} // namespace
} // namespace zek::test::plugin_control_test
