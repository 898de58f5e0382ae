/*
 * Registers the audio module classes twice and checks that each listed tag then has a creator
 * entry whose handler table holds no attribute handlers and a single event handler.
 */
#include "Processes/AudioModules.h"

#include <gtest/gtest.h>

#include "AudioModuleNames.h"
#include "AudioProcessNames.h"
#include "CObject.h"
#include "Core/CObjectTestSupport.h"

namespace zek::test::audio_modules_test {
namespace {

TEST(AudioModules, EveryTagRegistersOnlyTheReleaseEvent) {
    ASSERT_EQ(registerAudioModuleClasses(), 0);
    ASSERT_EQ(registerAudioModuleClasses(), 0); // a second call changes nothing
    for (char const* tag : {names::TagModBypass, names::TagModFilterFIR, names::TagModGain,
                            names::TagModMSCoder, names::TagModNode, names::TagModOutput, names::TagModRouter,
                            names::TagFltGenFIRSpline, names::TagFltGenArray, names::TagFltGenArrayItem}) {
        // The entry and its handlers are asserted, as the checks after them go through these
        // pointers; the first tag without them ends the test.
        auto node = CObject::Creators.findNode(CString(tag));
        ASSERT_NE(node, nullptr) << tag;
        ASSERT_NE(node->value.handlers, nullptr) << tag;
        EXPECT_EQ(node->value.handlers->attrHandlers.getCount(), 0) << tag;
        // Together with the lookup by name below, the count of 1 proves that release-child-bridged
        // is the only event.
        EXPECT_EQ(node->value.handlers->eventHandlers.getCount(), 1) << tag;
        EXPECT_NE(node->value.handlers->eventHandlers.findNode(CString("release-child-bridged")), nullptr)
            << tag;
    }
}

} // namespace
} // namespace zek::test::audio_modules_test
