/*
 * Checks the audio value list mode by mode, along with its number formatting, its init errors and
 * its reaction to later changes. Tests create lists from attributes on top of bridges that the
 * fixture has set up, then compare the items. For live changes they also read the log, which gains
 * an entry when a watched list announces new values.
 */
#include "CValueListAudio.h"

#include "ListTestSupport.h"

namespace zek::test::value_list_audio_test {
namespace {

using Items = std::vector<std::string>;

class ValueListAudioTest : public ListTest {
protected:
    // The two extra bridges serve the enum cases; the tick comes after all bridges exist and
    // before a list is made.
    void SetUp() override {
        ListTest::SetUp();
        routingBridges();
        bridge("group-sel", "io-params.group-sel");
        bridge("two-names", "io-params.two-names");
        tick();
    }
    // Pass err when init is expected to fail; it receives the error that errorMessage turns into
    // text.
    CValueListAudio* list(char const* name, AttrList attrs, long* err = nullptr) {
        return makeWith<CValueListAudio>(ui, name, "ui:value-list", attrs, err);
    }
    // The cast is unchecked, so the name must be that of a bridge.
    CParamBridge* bridgeNamed(char const* name) {
        return static_cast<CParamBridge*>(ui->findObject(CString(name)));
    }
};

// For audio-min-max the values are spread evenly with both ends included: three values from -12 to
// 12 lie (12 + 12) / 2 = 12 apart. A single value falls on 0, the middle of that range. The enum
// index limits are inclusive too: 1 to 3 skips L at index 0 and gives R, SC1 and SC2.
TEST_F(ValueListAudioTest, ModesListTheirItems) {
    struct Case {
        // The mode must stay the first attribute, since the loop uses it to label failures.
        AttrList attrs;
        Items expected;
    } const cases[] = {
        // Provider: 6 internal channels, 3 groups, 4 inputs (2 of them sidechain), 5 outputs.
        {{{"mode", "audio-outs"}}, {"OUT1", "OUT2", "OUT3", "OUT4", "OUT5"}},
        {{{"mode", "audio-channels"}}, {"C", "D", "E", "F", "G", "H"}},
        {{{"mode", "audio-groups"}}, {"1", "2", "3"}},
        {{{"mode", "audio-ins"}}, {"L", "R", "(SC1)", "(SC2)"}},
        {{{"mode", "audio-min-max"}, {"value-count", "3"}, {"min-value", "-12"}, {"max-value", "12"}, {"format", "%.1f"}},
         {"-12.0", "0.0", "12.0"}},
        {{{"mode", "audio-min-max"}, {"value-count", "1"}, {"min-value", "-12"}, {"max-value", "12"}, {"format", "%.1f"}},
         {"0.0"}},
        {{{"mode", "audio-enum-value"}, {"bridge", "ui.ms-pairs-bridge"}}, {"---", "MS1", "MS2", "MS3", "MS4"}},
        {{{"mode", "audio-enum-value"}, {"bridge", "ui.group-sel-bridge"}}, {"0", "1", "2", "3", "4", "5", "6", "7"}},
        // Values beyond the names read "Reserve": the list ends there unless asked not to.
        {{{"mode", "audio-enum-value"}, {"bridge", "ui.two-names-bridge"}}, {"A", "B"}},
        {{{"mode", "audio-enum-value"}, {"bridge", "ui.two-names-bridge"}, {"is-hide-reserve", "false"}},
         {"A", "B", "Reserve", "Reserve", "Reserve"}},
        {{{"mode", "audio-enum-value"},
          {"bridge", "ui.in-channel-names-bridge"},
          {"is-enum-index-mode", "true"},
          {"enum-min-index", "1"},
          {"enum-max-index", "3"}},
         {"R", "SC1", "SC2"}},
        {{{"mode", "audio-param-values"}, {"bridge", "ui.in-channel-names-bridge"}}, {"L", "R", "SC1", "SC2"}},
        {{{"mode", "manual"}}, {}},
        {{{"mode", "audio-curgroup"}}, {"?"}},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.attrs[0].second);
        CValueListAudio* l = list(("list" + std::to_string(n++)).c_str(), c.attrs);
        // Stops before items() would be handed a null list.
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(items(l), c.expected);
    }
}

// The value is passed as one double, so a format is used only if it has exactly one conversion
// that takes a double. %s, %d and %n expect other types, %Lf a long double, and %*f an extra width
// argument; all of these give the %g text, -1.5. A doubled percent sign is plain text and does not
// count as a conversion.
TEST_F(ValueListAudioTest, FormatWithAnythingButOneFloatingConversionFallsBackToG) {
    struct Case {
        char const* format;
        char const* expected;
    } const cases[] = {
        {"%.2f dB", "-1.50 dB"}, {"%+08.3e", "-1.500e+00"}, {"%g%%", "-1.5%"}, {"%s", "-1.5"},
        {"%d", "-1.5"},          {"%.1f %.1f", "-1.5"},    {"%*f", "-1.5"},   {"%n", "-1.5"},
        {"no conversion", "-1.5"}, {"%", "-1.5"},          {"%Lf", "-1.5"},
    };
    // formatValue is static, so no list is needed.
    for (auto const& c : cases) {
        EXPECT_EQ(std::string(CValueListAudio::formatValue(CString(c.format), -1.5).getCStr()), c.expected)
            << c.format;
    }
}

TEST_F(ValueListAudioTest, MisspeltModeFailsInit) {
    // One variable serves all three lists; each failed init replaces the error of the one before.
    long err = 0;
    list("bad", {{"mode", "audio-group"}}, &err);
    EXPECT_EQ(errorMessage(err), "Invalid value list mode specified: audio-group");
    list("bad2", {{"mode", "audio-routing-labels"}}, &err);
    EXPECT_EQ(errorMessage(err), "Invalid routing label mode specified: ");
    // Six modes, and no other.
    list("bad3", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "channel-inputs"}}, &err);
    EXPECT_EQ(errorMessage(err), "Invalid routing label mode specified: channel-inputs");
}

TEST_F(ValueListAudioTest, SidechainInputWithoutNameShowsAQuestionMark) {
    // Index 3 is the second sidechain input, otherwise shown as (SC2). The parentheses stay around
    // the question mark.
    bridgeNamed("ui.in-channel-names-bridge")->setStringValue(0, 3, 0, CString(""));
    tick();
    EXPECT_EQ(items(list("ins", {{"mode", "audio-ins"}})), (Items{"L", "R", "(SC1)", "(?)"}));
}

TEST_F(ValueListAudioTest, LiveAttributesRebuildOnlyOnChange) {
    CValueListAudio* l =
        list("scale", {{"mode", "audio-min-max"}, {"value-count", "2"}, {"min-value", "0"}, {"max-value", "1"}});
    watcher->watch(l, "values-changed", "on-values");
    // Setting the value it already has leaves the log empty.
    ASSERT_EQ(l->setAttribute(CString("value-count"), 2, true), 0);
    EXPECT_TRUE(Log.empty());
    ASSERT_EQ(l->setAttribute(CString("value-count"), 3, true), 0);
    // Three values from 0 to 1 lie 0.5 apart; with no format given they are printed in their short
    // form.
    EXPECT_EQ(items(l), (Items{"0", "0.5", "1"}));
    CAttributeMap args;
    args[CString("index")] = 4;
    ASSERT_EQ(l->runEvent(CString("group-change"), args), 0);
    ASSERT_EQ(l->runEvent(CString("group-change"), args), 0);
    EXPECT_EQ(l->getCurrentGroup(), 4);
    // The single entry comes from the change to three values. The group events store index 4 but
    // leave the items of this list as they are.
    EXPECT_EQ(Log, (Items{"watcher:values"}));
}

TEST_F(ValueListAudioTest, CountsFromTheClientRebuildTheList) {
    CValueListAudio* l = list("outs", {{"mode", "audio-outs"}});
    // Fewer outputs reported: the list follows on the client's event.
    struct Few : Provider {
        int getOutputChannelCount() const override { return 2; }
    } few;
    // The provider is held by pointer and few is local to this test, so the fixture's own provider
    // is put back at the end.
    base->setDataProvider(&few);
    // The client's counts are refreshed from the new provider, and the list is read after the tick
    // that follows.
    base->updateIOChannelCounts(client->getClientId());
    tick();
    EXPECT_EQ(items(l), (Items{"OUT1", "OUT2"}));
    base->setDataProvider(&provider);
}

} // namespace
} // namespace zek::test::value_list_audio_test
