/*
 * Feeds hand-made meter records to level meter listeners through onData and checks three things:
 * the combined readings, the channel and band slots, and the calls that a recording owner notes as
 * strings. A typical test builds an owner with its listeners, feeds records, and then reads the
 * listener's getters or the owner's call log. The log grows through the whole test, so a test that
 * cares only about later calls clears it first. Time is the shared FakeNow, moved by hand, so the
 * expiry test needs no waiting.
 */
#include "CLevelMeterListener.h"

#include <cmath>

#include "LevelMeterTestSupport.h"

namespace zek::test::level_meter_listener_test {
namespace {

// The tiny addend keeps the logarithm finite: a value of 0 gives 20 * log10(1e-20) = -400, the
// level that the tests expect from an empty reading. At ordinary values it is lost in rounding, so
// 0.5 gives about -6.02.
double dB(double x) {
    return 20.0 * std::log10(std::fabs(x) + 1e-20);
}

class LevelMeterListenerTest : public LevelMeterTest {
protected:
    // Hands one record of the source "src" to the listener, as the exchange does.
    static void feed(CLevelMeterListener* l, CAudioVizDataMeter* record, char const* name = "src") {
        // The keeper holds the record for the length of the call, so tests can pass a new record
        // inline and need not keep its pointer.
        CPtrKeeper<CAudioVizData*> keep(record);
        l->onData(CString(name), record);
    }
};

TEST_F(LevelMeterListenerTest, BandsOfAChannelCombineByTheOwnersModes) {
    // The inputs are 0.5 and 0.25 in two bands of channel 0. The average is 0.75 / 2 = 0.375 and
    // the rms is sqrt(0.3125 / 2), about 0.395, so no two modes share a result.
    struct Case {
        char const* mode;
        double value;
    } const cases[] = {
        {"sum", 0.75}, {"max", 0.5}, {"min", 0.25}, {"avg", 0.375}, {"rms", std::sqrt((0.25 + 0.0625) / 2)},
    };
    for (Case const& c : cases) {
        // The peak mode stays at max while the value mode changes. The peak must therefore read
        // 0.9 in every round, which shows that the two modes are applied separately.
        RecordingOwner* o = recorder({listenerAttrs()}, {{"combo-mode", c.mode}, {"combo-mode-peak", "max"}});
        CLevelMeterListener* l = listenerOf(o);
        feed(l, meterRecord(0, 0, 0.5, 0.9));
        feed(l, meterRecord(0, 1, 0.25, 0.1));
        EXPECT_NEAR(l->getValueLevel(0).level, dB(c.value), 1e-12) << c.mode;
        EXPECT_NEAR(l->getPeakLevel(0).level, dB(0.9), 1e-12) << c.mode;
        o->release();
    }
}

TEST_F(LevelMeterListenerTest, ChannelsAcrossBandCombineIntoBandValues) {
    RecordingOwner* o = recorder({listenerAttrs()}, {{"combo-mode", "avg"}, {"combo-mode-peak", "max"}});
    CLevelMeterListener* l = listenerOf(o);
    // Both records are for band 1 but come from different channels, so the band value is (0.5 +
    // 0.25) / 2 = 0.375 and the band peak is the larger 0.75. The band count is 2 because it is
    // the highest band index plus one.
    feed(l, meterRecord(0, 1, 0.5, 0.5, 2.0));
    feed(l, meterRecord(1, 1, 0.25, 0.75, 3.0));
    EXPECT_EQ(l->getBandCount(), 2);
    EXPECT_DOUBLE_EQ(l->getBandValue(1), 0.375);
    EXPECT_DOUBLE_EQ(l->getBandPeak(1), 0.75);
    EXPECT_EQ(calls().back(), "export");
    // A logged call holds the listener id, then an index, then the record's time after the @. The
    // index is the band in "band:" entries and the channel in "value:" entries, so the second
    // record logs band 1 but channel 1 as well, at time 3.
    EXPECT_EQ(callsOf("band:"), (std::vector<std::string>{"band:0:1@2", "band:0:1@3"}));
    EXPECT_EQ(callsOf("value:"), (std::vector<std::string>{"value:0:0@2", "value:0:1@3"}));
}

TEST_F(LevelMeterListenerTest, ChannelsGrowWithRecordsAndMissingOnesReadEmpty) {
    CLevelMeterListener* l = listenerOf(recorder());
    CLevelDB level;
    EXPECT_FALSE(l->getChannelValue(0, false, level)) << "no channels yet";
    // A failed read still writes the output: the level becomes -400 instead of keeping what the
    // caller had in it.
    EXPECT_EQ(level.level, -400.0);
    // Channel 3 is the first to arrive, so slots 0 to 3 are made at once and the first three stay
    // empty.
    feed(l, meterRecord(3, 0, 0.5, 0.5));
    EXPECT_EQ(l->getChannelCount(), 4);
    // Channel 3 has a reading, 1 is a gap inside the range, -1 and 4 lie just outside it, and 99
    // lies far outside. Gaps and bad indexes must look the same to the caller.
    struct Case {
        int channel;
        bool available;
        double level;
    } const cases[] = {{3, true, dB(0.5)}, {1, false, -400.0}, {-1, false, -400.0}, {4, false, -400.0},
                       {99, false, -400.0}};
    for (Case const& c : cases) {
        CLevelDB read;
        EXPECT_EQ(l->getChannelValue(c.channel, false, read), c.available) << c.channel;
        EXPECT_DOUBLE_EQ(read.level, c.level) << c.channel;
    }
    // The three empty slots do not count towards the average; otherwise it would fall below the
    // level of channel 3.
    EXPECT_DOUBLE_EQ(l->getAverageChannelValue(false, 1).level, dB(0.5));
    // A record for every channel has no slot.
    feed(l, meterRecord(-1, 0, 0.5, 0.5));
    EXPECT_EQ(l->getChannelCount(), 4);
}

TEST_F(LevelMeterListenerTest, ChannelListChoosesTheSlotsOfEveryListener) {
    CValueList* channels = valueList(ui, "channels", {"C", "D"});
    RecordingOwner* o = recorder({listenerAttrs(), listenerAttrs()}, {{"combo-mode", "max"},
                                                                     {"combo-mode-peak", "max"},
                                                                     {"use-channel-routing", "true"},
                                                                     {"audio-channels-list", "ui.channels"}});
    CLevelMeterListener* l = listenerOf(o);
    EXPECT_EQ(l->getChannelCount(), 2);
    EXPECT_EQ(listenerOf(o, 1)->getChannelCount(), 2);
    // The list of two names fixes the slots at 0 and 1. A record for channel 2 is outside them
    // and, unlike a record without a list, adds no slot.
    feed(l, meterRecord(2, 0, 0.5, 0.5));
    EXPECT_EQ(l->getChannelCount(), 2);
    EXPECT_FALSE(l->isChannelAvailable(0));
    EXPECT_FALSE(l->isChannelAvailable(1));
    feed(l, meterRecord(1, 0, 0.5, 0.5));
    EXPECT_TRUE(l->isChannelAvailable(1));
    // A new list clears.
    setValues(channels, {"D", "E", "F"});
    // D moves from slot 1 to slot 0 in the new list, so a reading kept in slot 1 would now stand
    // under E.
    EXPECT_EQ(l->getChannelCount(), 3);
    EXPECT_FALSE(l->isChannelAvailable(1));
}

TEST_F(LevelMeterListenerTest, RoutingOffDoesNotLookAtTheChannelList) {
    // No object called "nothing" is made here. Since use-channel-routing is left out, the list
    // path should not matter to the set-up.
    recorder({listenerAttrs()}, {{"combo-mode", "max"}, {"combo-mode-peak", "max"}, {"audio-channels-list", "nothing"}});
}

TEST_F(LevelMeterListenerTest, BandsGrowUnlessTheCountIsFixed) {
    CLevelMeterListener* l = listenerOf(recorder());
    feed(l, meterRecord(0, 5, 0.5, 0.5));
    EXPECT_EQ(l->getBandCount(), 6);
    l->setBandCount(4, true);
    // Clearing here leaves only the calls caused by the next record, so the empty log at the end
    // proves that the record was dropped without telling the owner.
    calls().clear();
    feed(l, meterRecord(0, 5, 0.25, 0.25));
    EXPECT_EQ(l->getBandCount(), 4);
    EXPECT_DOUBLE_EQ(l->getValueLevel(0).level, dB(0.5)) << "dropped";
    EXPECT_TRUE(calls().empty());
}

TEST_F(LevelMeterListenerTest, AcceptedSingleBandShowsAsBandZero) {
    RecordingOwner* o = recorder();
    // Only band 2 is let through. Band 1 leaves the count at 0, and band 2 is stored at index 0,
    // so the count becomes 1 and not 3.
    o->setAcceptSingleBand(2);
    CLevelMeterListener* l = listenerOf(o);
    feed(l, meterRecord(0, 1, 0.5, 0.5));
    EXPECT_EQ(l->getBandCount(), 0);
    feed(l, meterRecord(0, 2, 0.5, 0.5));
    EXPECT_EQ(l->getBandCount(), 1);
    EXPECT_DOUBLE_EQ(l->getBandValue(0), 0.5);
}

// A record of group index 1, with the selector at index 0 or 1.
TEST_F(LevelMeterListenerTest, RecordsOfOtherGroupsOnlyWhenTheOwnerShowsAll) {
    // With index 0 selected, the record's group 1 does not match and passes only if the owner
    // shows all channels. The listener's own ignore flag overrules that in the third case. With
    // index 1 selected, the group matches and neither flag is needed.
    struct Case {
        int selected;
        bool showAll, ignoreAll, accepted;
    } const cases[] = {{0, false, false, false}, {0, true, false, true}, {0, true, true, false}, {1, false, false, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.selected);
        selectGroup(c.selected);
        RecordingOwner* o = recorder({listenerAttrs({{"is-ignore-all-channel-meters", c.ignoreAll ? "true" : "false"}})});
        o->setShowAllChannels(c.showAll);
        CLevelMeterListener* l = listenerOf(o);
        feed(l, meterRecord(0, 0, 0.5, 0.5, 0.0, 1));
        EXPECT_EQ(l->isChannelAvailable(0), c.accepted) << c.showAll << c.ignoreAll;
        o->release();
    }
}

TEST_F(LevelMeterListenerTest, OtherSourcesKindsAndRecordsWithoutGroupSelectorAreSkipped) {
    CLevelMeterListener* l = listenerOf(recorder());
    feed(l, meterRecord(0, 0, 0.5, 0.5), "other");
    // A record of the base type has the right source name but no meter data, so the listener has
    // to check the type before it reads the record.
    CAudioVizData plain;
    l->onData(CString("src"), &plain);
    EXPECT_EQ(l->getChannelCount(), 0);
    selector->release();
    selector = nullptr;
    // The capture starts just before the feed that looks for the selector, so the first captured
    // text belongs to that lookup.
    ScopedCaptureConsole log;
    feed(l, meterRecord(0, 0, 0.5, 0.5));
    EXPECT_EQ(l->getChannelCount(), 0);
    ASSERT_FALSE(log.console.texts().empty());
    EXPECT_EQ(log.console.texts()[0].rfind("Target object not found", 0), 0u);
}

TEST_F(LevelMeterListenerTest, WithoutAnExchangeTheListenerWorksButHearsNothing) {
    // The exchange has to go before the owner is built, because the set-up of a listener without
    // one is part of the test. The reading below still arrives since feed calls onData directly.
    exchange->release();
    ScopedCaptureConsole log;
    RecordingOwner* o = recorder();
    CLevelMeterListener* l = listenerOf(o);
    ASSERT_NE(l, nullptr);
    feed(l, meterRecord(0, 0, 0.5, 0.5));
    EXPECT_TRUE(l->isChannelAvailable(0));
    o->release();
}

TEST_F(LevelMeterListenerTest, RawModePassesRecordsThrough) {
    CLevelMeterListener* l = listenerOf(recorder({listenerAttrs({{"is-raw-mode", "true"}})}));
    feed(l, meterRecord(1, 0, 0.5, 0.75, 2.0));
    // A raw entry holds listener id, channel, time, value and peak. The record goes straight to
    // the owner, so the channel stays unavailable in the listener, and a clear is passed on as
    // channel -1 with zeros.
    EXPECT_EQ(callsOf("raw:"), (std::vector<std::string>{"raw:0:1@2=0.5/0.75"}));
    EXPECT_FALSE(l->isChannelAvailable(1));
    l->onClear();
    EXPECT_EQ(calls().back(), "raw:0:-1@0=0/0");
}

TEST_F(LevelMeterListenerTest, FrozenListenerKeepsItsReadingsUntilUnfrozen) {
    CLevelMeterListener* l = listenerOf(recorder());
    feed(l, meterRecord(0, 0, 0.5, 0.5));
    l->setIsFrozen(true);
    // While frozen, the listener takes neither the new record nor the clear, so the old 0.5 must
    // survive both.
    feed(l, meterRecord(0, 0, 0.25, 0.25));
    l->onClear();
    EXPECT_DOUBLE_EQ(l->getValueLevel(0).level, dB(0.5));
    calls().clear();
    l->setIsFrozen(false);
    EXPECT_FALSE(l->isChannelAvailable(0));
    // Unfreezing empties the readings and tells the owner in this order: values, bands, export.
    // The index -1 stands where a single channel or band would be.
    EXPECT_EQ(calls(), (std::vector<std::string>{"value:0:-1@0", "band:0:-1@-1", "export"}));
}

TEST_F(LevelMeterListenerTest, SilentReadingsExpireAfterTheInactiveTimeout) {
    CLevelMeterListener* l = listenerOf(
        recorder({listenerAttrs({{"inactive-timeout", "0.5"}, {"interval-timer-tag", TagMeterTimer}})}));
    ASSERT_NE(l->getUpdateTimer(), nullptr);
    EXPECT_EQ(l->getUpdateTimer()->getDoubleAttribute("interval"), 0.5);
    exchange->startViz();
    feed(l, meterRecord(0, 0, 0.5, 0.5));
    // The first tick comes 400 ms after the record, inside the 500 ms timeout, and must change
    // nothing. The next step brings the age to 600 ms, so the second tick clears the reading.
    FakeNow += 400 * FakeMs;
    calls().clear();
    ASSERT_EQ(l->getUpdateTimer()->sendEvent(CString("tick"), false), 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(l->isChannelAvailable(0));
    FakeNow += 200 * FakeMs;
    ASSERT_EQ(l->getUpdateTimer()->sendEvent(CString("tick"), false), 0);
    EXPECT_FALSE(l->isChannelAvailable(0));
    EXPECT_EQ(calls(), (std::vector<std::string>{"band:0:-1@-1", "export", "value:0:-1@0", "band:0:-1@-1", "export"}));
}

// The timer tag is given just as in the expiry test, so the timeout of 0.01 alone is what keeps
// the timer from being made.
TEST_F(LevelMeterListenerTest, TimeoutOfOneHundredthOrLessMakesNoTimer) {
    CLevelMeterListener* l = listenerOf(
        recorder({listenerAttrs({{"inactive-timeout", "0.01"}, {"interval-timer-tag", TagMeterTimer}})}));
    EXPECT_EQ(l->getUpdateTimer(), nullptr);
    EXPECT_EQ(l->getChilds().getCount(), 0);
}

TEST_F(LevelMeterListenerTest, GroupListDropsChannelsOfOtherGroups) {
    CLevelMeterListener* l = listenerOf(recorder());
    CValueList* groups = valueList(l, "group-per-channel-values", {});
    feed(l, meterRecord(0, 0, 0.5, 0.5));
    feed(l, meterRecord(1, 0, 0.5, 0.5));
    calls().clear();
    // Entry n is the group of channel n. Channel 0 is in group 0 and stays, channel 1 is now in
    // group 1 and loses its reading, and the text "x" is not a number and becomes -1.
    setValues(groups, {"0", "1", "x"});
    EXPECT_EQ(l->getGroupPerChannel().getCount(), 3);
    EXPECT_EQ(l->getGroupPerChannel()[2], -1);
    EXPECT_TRUE(l->isChannelAvailable(0));
    EXPECT_FALSE(l->isChannelAvailable(1));
    EXPECT_EQ(calls(), (std::vector<std::string>{"groups", "band:0:-1@0"}));
}

TEST_F(LevelMeterListenerTest, OwnerSetUpChecksModesAndNumbersItsListeners) {
    // Mode names are case-sensitive and may not be empty, and "root" is not another name for rms.
    // The value and peak modes have separate error texts.
    struct Case {
        char const* mode;
        char const* peakMode;
        char const* error;
    } const cases[] = {
        {"Max", "max", "Invalid combo mode."},
        {"", "max", "Invalid combo mode."},
        {"max", "root", "Invalid peak combo mode."},
    };
    for (Case const& c : cases) {
        long err = 0;
        owner<RecordingOwner>(ui, TagRecordingOwner, {{"combo-mode", c.mode}, {"combo-mode-peak", c.peakMode}},
                              {listenerAttrs()}, &err);
        EXPECT_EQ(message(err), c.error) << c.mode << " " << c.peakMode;
    }
    RecordingOwner* o = owner<RecordingOwner>(ui, TagRecordingOwner, {{"combo-mode", "max"}, {"combo-mode-peak", "rms"}},
                                              {listenerAttrs()}, nullptr, [this](CObject* parent) {
                                                  // The text child stands between the two listeners.
                                                  // It must be left out of the listener list and must
                                                  // not use up an id, so "l1" gets id 1.
                                                  make(parent, "text");
                                                  makeWith(parent, "l1", TagMeterListener, listenerAttrs());
                                              });
    EXPECT_EQ(o->getValueMode(), CLevelMeterListenerOwner::ComboMax);
    EXPECT_EQ(o->getPeakMode(), CLevelMeterListenerOwner::ComboRms);
    ASSERT_EQ(o->getListeners().getCount(), 2);
    EXPECT_EQ(o->getListeners()[0]->getListenerId(), 0);
    EXPECT_EQ(o->getListeners()[1]->getListenerId(), 1);
    EXPECT_EQ(o->getListeners()[1]->getName(), "l1");
}

TEST_F(LevelMeterListenerTest, ListenerWithoutSourceNameOrOwnerFails) {
    long err = 0;
    // Here the owner is right but the attributes lack the source name. The second case has full
    // attributes, but its parent is not a listener owner.
    makeWith(recorder(), "nameless", TagMeterListener, {{"group-selector", "ui.group-selector"}}, &err);
    EXPECT_EQ(message(err), "Visual object name is not defined.");
    makeWith(ui, "orphan", TagMeterListener, listenerAttrs(), &err);
    EXPECT_EQ(message(err).rfind("Incompatible type of object '^'", 0), 0u) << message(err);
}

} // namespace
} // namespace zek::test::level_meter_listener_test
