/*
 * Checks that an output module writes its input latency to the audio environment when a changed
 * configuration arrives, and leaves the value alone otherwise. A ModSource feeds the module, whose
 * input is opened and closed by hand in place of a process() call.
 */
#include "Processes/CModOutput.h"

#include <gtest/gtest.h>

#include "Audio/Processes/ModTestSupport.h"
#include "AudioModuleNames.h"
#include "CAudioEnv.h"

namespace zek::test::mod_output_test {
namespace {

class ModOutputTest : public ModTest {};

TEST_F(ModOutputTest, PublishesTheInputLatencyWhenTheConfigurationArrives) {
    auto* def = declare<CModOutputDef>(audio, names::TagModOutput, "modOutput", {});
    ASSERT_NE(def, nullptr);
    auto* output = dynamic_cast<CModOutput*>(create(def, "plugin.modOutput"));
    ASSERT_NE(output, nullptr);
    auto* source = leaf<ModSource>();
    source->attachDownlink(output, 0, 0);
    env->latency = -1;

    struct Step {
        int latency;
        int channels;
    } steps[] = {{392, 2}, {392, 2}, {17, 1}};
    for (Step const& s : steps) {
        source->setOutput(44100.0, s.channels, s.latency);
        // No step uses latency -1, so finding it afterwards proves that this step wrote nothing.
        env->latency = -1;
        source->produce(8);
        output->acquireInputData();
        output->closeInputData();
        // An unchanged configuration leaves the published value alone.
        const bool expectPublish = &s != &steps[1];
        EXPECT_EQ(env->latency, expectPublish ? s.latency : -1) << s.latency;
    }
}

} // namespace
} // namespace zek::test::mod_output_test
