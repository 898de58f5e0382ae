/*
 * Checks how a level meter turns channel records into display text, sums and thresholds, and how
 * it reacts to handles, group changes and freezing. Most tests build a meter with one listener
 * through the fixture, hand records straight to that listener's onData, and read the result back
 * from attributes, value lists or getters. The last test instead sends a record through the
 * instance and its audio blocks, so there the order of ticks and blocks matters. Tests that change
 * a handle call tick() before they look at the meter.
 */
#include "CLevelMeterBase.h"

#include <cmath>

#include "LevelMeterTestSupport.h"

namespace zek::test::level_meter_base_test {
namespace {

// Expected decibel text for a linear level. The tiny offset keeps log10 away from zero: 0 gives
// -400 dB instead of minus infinity, while 0.5 with "%.3f" still gives -6.021.
std::string dBText(double x, char const* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, 20.0 * std::log10(std::fabs(x) + 1e-20));
    return text;
}

class LevelMeterBaseTest : public LevelMeterTest {
protected:
    void SetUp() override {
        LevelMeterTest::SetUp();
        rootView();
    }
    // Attributes in extra go after the defaults, and tests rely on the later entry winning when a
    // name occurs twice, as with combo-mode-peak. The more callback receives the object under
    // construction, so a test can add handles to it.
    TestMeter* meter(AttrList extra = {}, std::function<void(CObject*)> more = nullptr, long* err = nullptr) {
        AttrList attrs = {{"combo-mode", "max"}, {"combo-mode-peak", "min"}, {"group-selector", "ui.group-selector"},
                          {"out-format", "%.3f"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return owner<TestMeter>(root_, TagMeter, attrs, {listenerAttrs()}, err, more);
    }
    // Goes directly to the listener, so no tick or audio block is needed before the result can be
    // read. The keeper holds the record for the length of the call.
    static void feed(CObject* m, int channel, double value, double peak, int band = 0) {
        CPtrKeeper<CAudioVizData*> record(meterRecord(channel, band, value, peak));
        listenerOf(m)->onData(CString("src"), record.get());
    }
    static std::string attr(CObject* o, char const* name) { return o->getStringAttribute(CString(name)).getCStr(); }
    static std::vector<std::string> values(CValueList* list) {
        std::vector<std::string> out;
        for (CString const& s : list->getValues(false))
            out.push_back(s.getCStr());
        return out;
    }
    // Each handle made here sits on the same bridge, so the meter can tell their roles apart only
    // by name.
    CUIParam* handleOn(CObject* parent, char const* name) {
        return makeWith<CUIParam>(parent, name, names::TagUIParam, {{"bridge", "ui.editor0.gains-bridge"}});
    }
};

// Levels below -300 read "-inf", while -300 itself is still printed. A result that rounds to zero
// loses its minus sign: -0.04 gives "0.0", but -0.06 gives "-0.1". A format is used only with a
// single plain floating-point conversion, where flags, precision and "%%" are fine. An empty
// format, another type, a second conversion, a length modifier or a star falls back to one
// decimal.
TEST_F(LevelMeterBaseTest, FormatValueKeepsToOneDoubleConversion) {
    struct Case {
        char const* format;
        double level;
        char const* text;
    } const cases[] = {
        {"%.1f", -300.5, "-inf"},
        {"%.1f", -300.0, "-300.0"},
        {"%.1f", -0.04, "0.0"},
        {"%.1f", -0.06, "-0.1"},
        {"%.1f", 0.0, "0.0"},
        {"level %+.2f dB%%", -1.5, "level -1.50 dB%"},
        {"", -1.5, "-1.5"},
        {"%s", -1.5, "-1.5"},
        {"%d", -1.5, "-1.5"},
        {"%.1f %.1f", -1.5, "-1.5"},
        {"%Lf", -1.5, "-1.5"},
        {"%n", -1.5, "-1.5"},
        {"%*f", -1.5, "-1.5"},
        {"%", -1.5, "-1.5"},
    };
    for (Case const& c : cases) {
        TestMeter* m = meter({{"out-format", c.format}});
        EXPECT_EQ(std::string(m->formatValue(c.level).getCStr()), c.text) << c.format << " " << c.level;
        m->release();
    }
}

// The value sum is the mean, (0.5 + 0.25) / 2 = 0.375 or -8.519 dB, even though combo-mode is max.
// The peak sum does follow its mode: min picks 0.25, or -12.041 dB.
TEST_F(LevelMeterBaseTest, SumsCombineTheAvailableChannels) {
    TestMeter* m = meter();
    feed(m, 0, 0.5, 0.5);
    feed(m, 1, 0.25, 0.25);
    EXPECT_EQ(m->getActiveChannelCount(), 2);
    EXPECT_EQ(attr(m, "sum-value"), dBText(0.375, "%.3f")) << "the mean of the channel values";
    EXPECT_EQ(attr(m, "sum-peak"), dBText(0.25, "%.3f")) << "peak mode min";
}

TEST_F(LevelMeterBaseTest, RawDataSumsStayLinear) {
    TestMeter* m = meter({{"is-raw-data", "true"}, {"combo-mode-peak", "max"}});
    // Overrides the fixture's min, so the peak sum is now the larger 0.5.
    feed(m, 0, 0.5, 0.5);
    feed(m, 1, 0.25, 0.25);
    EXPECT_EQ(attr(m, "sum-value"), "0.375");
    EXPECT_EQ(attr(m, "sum-peak"), "0.500");
    EXPECT_DOUBLE_EQ(listenerOf(m)->getValueLevel(1).level, 0.25);
}

TEST_F(LevelMeterBaseTest, OutputListShowsTheFirstAvailableChannelForMissingOnes) {
    CValueList* out = valueList(ui, "out", {"kept"});
    TestMeter* m = meter({{"out-value-list", "ui.out"}});
    // Three channels exist but none has data yet, so the export must leave the old list content
    // alone.
    listenerOf(m)->setChannelCount(3);
    m->exportValues();
    EXPECT_EQ(values(out), (std::vector<std::string>{"kept"})) << "no channel available";
    // Only channel 1 gets data, and the list is refreshed without another exportValues call.
    // Channels 0 and 2 borrow its text.
    feed(m, 1, 0.5, 0.5);
    const std::string text = dBText(0.5, "%.3f");
    EXPECT_EQ(values(out), (std::vector<std::string>{text, text, text}));
}

TEST_F(LevelMeterBaseTest, SetUpNeedsAListenerAndKnownModes) {
    long err = 0;
    // Built without the fixture's helper, which would add a listener.
    makeWith(root_, "empty", TagMeter, {{"combo-mode", "max"}, {"combo-mode-peak", "max"}}, &err);
    EXPECT_EQ(message(err), "At least one listener object is required.");
    // Mode names are case-sensitive: "Max" is refused where "max" works.
    meter({{"combo-mode", "Max"}}, nullptr, &err);
    EXPECT_EQ(message(err), "Invalid combo mode.");
}

TEST_F(LevelMeterBaseTest, ThresholdsFollowTheGroupsOfTheListedChannels) {
    CUIParam* threshold = nullptr;
    TestMeter* m = meter({{"threshold-bridge", "gains"}, {"is-threshold-inverse", "true"}}, [&](CObject* o) {
        threshold = handleOn(o, "ui-param-threshold");
    });
    tick();
    std::vector<std::string> expected;
    for (int g = 0; g < 3; ++g) {
        // A different value per group, so a mix-up between groups would show.
        threshold->setRealValue(0, CSubDouble(1.5 + g), g);
        tick();
        CString text;
        threshold->getStringValue(0, text, -1, g, 0);
        // stod reads the leading number and ignores a unit behind it. The minus sign mirrors
        // is-threshold-inverse.
        expected.push_back(std::to_string(g) + "=" + num(-std::stod(text.getCStr())));
    }
    selectGroup(2);
    // The entry "x" is no group number and yields no threshold, so four entries give three
    // thresholds and group 2 sits at index 2.
    CValueList* groups = valueList(listenerOf(m), "group-per-channel-values", {"0", "1", "x", "2"});
    ASSERT_EQ(m->getThresholds().getCount(), 3);
    std::vector<std::string> texts;
    for (auto& t : m->getThresholds())
        texts.push_back(std::to_string(t.key) + "=" + num(t.value));
    EXPECT_EQ(texts, expected) << "the display text of each group's value, negated";
    // Guards the comparison above, which would also pass if the groups shared one value.
    EXPECT_NE(texts[0], texts[1]);
    EXPECT_EQ(m->getThresholdIndex(), 2);
    setValues(groups, {"x"});
    EXPECT_EQ(m->getThresholds().getCount(), 0);
}

TEST_F(LevelMeterBaseTest, ThresholdSwitchBelowOneHalfLeavesNoThresholds) {
    CUIParam* enabled = nullptr;
    TestMeter* m = meter({{"threshold-bridge", "gains"}}, [&](CObject* o) {
        handleOn(o, "ui-param-threshold");
        enabled = handleOn(o, "ui-param-threshold-enabled");
    });
    tick();
    valueList(listenerOf(m), "group-per-channel-values", {"0"});
    for (double v : {0.5, 0.49}) {
        enabled->setRealValue(0, CSubDouble(v), -1);
        tick();
        // The switch is read when the thresholds are rebuilt, so the test asks for that
        // explicitly. Exactly 0.5 still counts as on.
        m->handleGroupPerChannelUpdate();
        EXPECT_EQ(m->getThresholds().getCount(), v >= 0.5 ? 1 : 0) << v;
    }
}

TEST_F(LevelMeterBaseTest, ThresholdBridgeWithoutThresholdHandleIsSkipped) {
    TestMeter* m = meter({{"threshold-bridge", "gains"}});
    valueList(listenerOf(m), "group-per-channel-values", {"0", "1"});
    EXPECT_EQ(m->getThresholds().getCount(), 0);
}

// Here 0.5 itself counts as off, unlike the threshold switch, and the disabling attribute wins
// over the handle.
TEST_F(LevelMeterBaseTest, ShowAllChannelsAboveOneHalfUnlessDisabled) {
    struct Case {
        double value;
        bool disabled, shown;
    } const cases[] = {{0.5, false, false}, {0.51, false, true}, {0.51, true, false}};
    for (Case const& c : cases) {
        CUIParam* show = nullptr;
        TestMeter* m = meter({{"is-show-all-channels-disabled", c.disabled ? "true" : "false"}},
                             [&](CObject* o) { show = handleOn(o, "ui-param-show-all-channels"); });
        tick();
        show->setRealValue(0, CSubDouble(c.value), -1);
        tick();
        EXPECT_EQ(m->getIsShowAllChannels(), c.shown) << c.value << " " << c.disabled;
        m->release();
    }
}

TEST_F(LevelMeterBaseTest, CountHandleSetsChannelsOrFixedBands) {
    for (bool multiband : {false, true}) {
        TestMeter* m = meter({{"is-multiband-display", multiband ? "true" : "false"}},
                             [&](CObject* o) { handleOn(o, "ui-param-corr-freqs"); });
        tick();
        CLevelMeterListener* l = listenerOf(m);
        EXPECT_EQ(l->getChannelCount(), multiband ? 0 : 1);
        EXPECT_EQ(l->getBandCount(), multiband ? 1 : 0);
        if (multiband) {
            // Band index 1 would need a second band, yet the count set through the handle must not
            // grow with the data.
            feed(m, 0, 0.5, 0.5, 1);
            EXPECT_EQ(l->getBandCount(), 1) << "fixed";
        }
        m->release();
    }
}

TEST_F(LevelMeterBaseTest, FreezeHoldsTheListenersUntilTheGroupChanges) {
    CObject* button = makeWith(ui, "freeze-button", names::TagObject, {{"is-active", "1"}});
    TestMeter* m = meter();
    CAttributeMap args;
    args[CString("source")] = "ui.freeze-button";
    args[CString("state")].assignBool(false);
    ASSERT_EQ(m->runEvent(CString("freeze"), args), 0);
    EXPECT_TRUE(listenerOf(m)->getIsFrozen());
    feed(m, 0, 0.5, 0.5);
    // The record was dropped: data normally creates the channel, and the count is still 0.
    EXPECT_EQ(listenerOf(m)->getChannelCount(), 0);
    // The selector announces a new group: the meter lets go of the button.
    selectGroup(1);
    EXPECT_FALSE(listenerOf(m)->getIsFrozen());
    EXPECT_EQ(button->getIntAttribute("is-active"), 0);
}

// In process: the instance's collector submits a meter record; the exchange holds it
// until the audio side has reached its time, then the meter shows it; 25 ticks
// without records clear it.
TEST_F(LevelMeterBaseTest, SubmittedRecordReachesTheMeterWhenDueAndClearsAfterSilence) {
    TestMeter* m = meter();
    tick(); // the listen request reaches the instance
    block();
    // Slightly ahead of the current audio time, so the ticks that follow must not show the record
    // yet.
    const double due = env->timePosition + 0.02;
    viz->submitVizData(viz->getViz(CString("src")), meterRecord(0, 0, 0.5, 0.5, due));
    tick();
    tick();
    EXPECT_FALSE(listenerOf(m)->isChannelAvailable(0)) << "not yet due";
    while (env->subBlockEndTime < due)
        block();
    // A poll brings it; its reply's tick counts as the first without news.
    int ticks = 0;
    // The limit turns a record that never arrives into a failed assertion instead of an endless
    // loop.
    while (!listenerOf(m)->isChannelAvailable(0) && ticks < 4) {
        tick();
        ++ticks;
    }
    ASSERT_TRUE(listenerOf(m)->isChannelAvailable(0));
    EXPECT_EQ(attr(m, "sum-value"), dBText(0.5, "%.3f"));
    ticks = 1;
    while (listenerOf(m)->isChannelAvailable(0) && ticks < 100) {
        tick();
        ++ticks;
    }
    // The arrival tick plus 24 silent ones: 24 / 40 = 0.6 s.
    EXPECT_EQ(ticks, 25) << "0.6 s at 40 frames per second";
    EXPECT_FALSE(listenerOf(m)->isChannelAvailable(0));
    // Written out because dBText has no lower cut-off and would give "-400.000" for zero.
    EXPECT_EQ(attr(m, "sum-value"), "-inf");
}

} // namespace
} // namespace zek::test::level_meter_base_test
