/*
 * Checks the rate a monitor reports and when it tells its listeners of a change. A helper builds
 * the monitor in the node tree, with or without the two quality parameters, and attaches a
 * listener whose recorded calls the tests count.
 */
#include "CSampleRateMonitor.h"

#include "UIParamTestSupport.h"

namespace zek::test::sample_rate_monitor_test {
namespace {

class SampleRateMonitorTest : public UIParamTest {
protected:
    CSampleRateMonitor* monitor(bool withQuality) {
        auto* m = makeWith<CSampleRateMonitor>(node, "monitor", "test:sample-rate-monitor",
                                               {{"interface-client", "^interface-client"}});
        if (withQuality) {
            // Two elements of one parameter stand in for the two quality parameters.
            quality = makeWith<CUIParam>(m, names::NameQualityParam, names::TagUIParam,
                                         {{"bridge", "^^gains-bridge"}});
            hostQuality = makeWith<CUIParam>(m, names::NameHostQualityParam, names::TagUIParam,
                                             {{"bridge", "^^gains-bridge"}, {"element", "1"}});
        }
        // The listener is attached and the tick run before the calls are cleared, so that notices
        // from building the tree are not counted by the test.
        CListener* l = make<CListener>(node, "watcher", TagListener);
        l->listenObject(m->getFullName(), CString("update"), CString("on-plain"));
        tick();
        clearCalls();
        return m;
    }
    // Both stay null after monitor(false).
    CUIParam* quality = nullptr;
    CUIParam* hostQuality = nullptr;
};

TEST_F(SampleRateMonitorTest, QualityMultipliesTheHostRate) {
    CSampleRateMonitor* m = monitor(true);
    const double host = editor.client->getSampleRate();
    struct Case {
        double quality, hostQuality, factor;
    };
    // A quality of 0 leaves the choice to hostQuality, whose 0, 1 and 2 give the factors 1, 2 and
    // 4. Any other quality here wins over it: {1, 3} gives 1 and {3, 0} gives 4.
    const Case cases[] = {{0, 1, 2}, {0, 0, 1}, {3, 0, 4}, {3, 2, 4}, {1, 3, 1}, {0, 2, 4}};
    for (Case const& c : cases) {
        quality->setRealValue(0, CSubDouble(c.quality), -1);
        hostQuality->setRealValue(0, CSubDouble(c.hostQuality), -1);
        EXPECT_EQ(m->getSampleRate(), host * c.factor) << c.quality << " " << c.hostQuality;
        EXPECT_EQ(m->getHostSampleRate(), host);
    }
}

TEST_F(SampleRateMonitorTest, WithoutQualityHandlesTheRateIsTheHostsAndOnlyChangesAreAnnounced) {
    CSampleRateMonitor* m = monitor(false);
    EXPECT_EQ(m->getSampleRate(), editor.client->getSampleRate());
    // The rate has not moved, so the call returns 0 and records no notice.
    ASSERT_EQ(m->onSampleRateChange(), 0);
    EXPECT_TRUE(callNames().empty());
    // The instance reports its rate: one notice.
    provider.rate = 96000.0;
    editor.client->requestSampleRate();
    tick();
    tick();
    EXPECT_EQ(m->getSampleRate(), 96000.0);
    EXPECT_EQ(callNames().size(), 1u);
}

} // namespace
} // namespace zek::test::sample_rate_monitor_test
