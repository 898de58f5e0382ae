/*
 * Checks the texts a value list shows in its audio-routing-labels mode. The fixture creates the
 * routing bridges and a group selector; a test then writes a routing into the bridges, picks a
 * current group and compares the list's items with the expected texts. labels() builds a fresh
 * list per call, so routing and group must be in place before it runs. The last test keeps one
 * list alive and changes routing and group beneath it.
 */
#include "CValueListAudio.h"

#include "ListTestSupport.h"

namespace zek::test::value_list_audio_routing_test {
namespace {

using Items = std::vector<std::string>;
using Values = std::vector<double>;

class RoutingLabelsTest : public ListTest {
protected:
    // The selector is made after the bridges have had a tick, under the name the lists refer to as
    // ui.sel. A failed assertion here keeps the test body from running.
    void SetUp() override {
        ListTest::SetUp();
        routingBridges();
        tick();
        selector = makeWith<CParamGroupSelector>(ui, "sel", "ui:param-group-selector",
                                                 {{"interface-client", "ui.interface-client"}});
        ASSERT_EQ(selector->setGroupIndex(0), 0);
    }
    // The routing of one case; unnamed parameters keep their defaults.
    struct Routing {
        // One entry per input: the channel it feeds, counted from 1, or 0 for none. {1, 2, 0, 0}
        // sends L to C and R to D; {1, 1, 0, 0} sends both to C.
        Values inRouting = {1, 2, 0, 0};
        // Zero-based group of each channel: C and D form group 0, which the lists show as 1.
        Values grouping = {0, 0, 1, 1, 2, 2, 3, 3};
        // Two channels with the same non-zero number form a mid/side pair.
        Values msPairs = {0, 0, 0, 0, 0, 0, 0, 0};
        // Zero-based index of the channel each channel listens to; its own index means no
        // sidechain.
        Values sidechain = {0, 1, 2, 3, 4, 5};
        Values mute = {0, 0, 0, 0, 0, 0};
    };
    // Writes all five value sets, so nothing of an earlier case stays behind.
    void apply(Routing const& r) {
        set("in-routing", 0, r.inRouting);
        set("grouping", 0, r.grouping);
        set("ms-pairs", 0, r.msPairs);
        set("sidechain", 0, r.sidechain);
        set("sidechain-mute", 0, r.mute);
    }
    // The serial number gives each list its own name. A null list yields a marker item, so the
    // comparison fails instead of dereferencing null.
    Items labels(char const* mode, AttrList extra = {}) {
        AttrList attrs = {{"mode", "audio-routing-labels"}, {"routing-label-mode", mode}, {"group-selector", "ui.sel"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        auto* l = makeWith<CValueListAudio>(ui, ("labels" + std::to_string(serial++)).c_str(), "ui:value-list", attrs);
        return l ? items(l) : Items{"<no list>"};
    }
    CParamGroupSelector* selector = nullptr;
    int serial = 0;
};

TEST_F(RoutingLabelsTest, LabelsOfEachMode) {
    Routing plain;
    Routing both = plain;
    both.inRouting = {1, 1, 0, 0};
    Routing pair = plain;
    pair.msPairs = {1, 1, 0, 0, 0, 0, 0, 0};
    Routing sidechain = plain;
    sidechain.inRouting = {1, 2, 3, 0};
    sidechain.sidechain = {2, 1, 2, 3, 4, 5};
    Routing deafSidechain = plain;
    deafSidechain.sidechain = {3, 1, 2, 3, 4, 5};
    Routing muted = plain;
    muted.mute = {0, 1, 0, 0, 0, 0};
    Routing groups02 = plain;
    groups02.grouping = {0, 0, 2, 2, 2, 2, 2, 2};

    struct Case {
        char const* name;
        Routing const& routing;
        char const* mode;
        AttrList extra;
        // With sidechain entry 2, C listens to E, which SC1 feeds, hence L:sc(SC1). The deaf case
        // points C at F, which no input feeds, so the sc part is left out. Muting D drops its
        // label and turns its per-channel entry from 0 to -1.
        Items expected;
    } const cases[] = {
        {"plain", plain, "full", {}, {"L[SUP]C[/SUP]", "R[SUP]D[/SUP]"}},
        {"two inputs", both, "full", {}, {"(L+R)[SUP]C[/SUP]"}},
        {"mid/side", pair, "full", {}, {"m(L & R)[SUP]C[/SUP]", "s(L & R)[SUP]D[/SUP]"}},
        {"sidechain", sidechain, "full", {}, {"L:sc(SC1)[SUP]C[/SUP]", "R[SUP]D[/SUP]"}},
        {"deaf sidechain", deafSidechain, "full", {}, {"L[SUP]C[/SUP]", "R[SUP]D[/SUP]"}},
        {"muted", muted, "full", {}, {"L[SUP]C[/SUP]"}},
        {"all groups", sidechain, "full", {{"routing-label-show-all-groups", "true"}},
         {"L:sc(SC1)[SUP]C[/SUP]", "R[SUP]D[/SUP]", "SC1[SUP]E[/SUP]"}},
        {"letters", plain, "active-channels", {}, {"C", "D"}},
        {"names", both, "active-channel-names", {}, {"L", "R"}},
        {"names without pairs", pair, "active-channel-names", {}, {}},
        {"groups", plain, "active-groups", {}, {"1;1", "2;2", "3;3", "4;4"}},
        {"groups with channels", plain, "active-groups-with-channels", {}, {"1;1"}},
        {"muted group", groups02, "active-groups", {}, {"1;1", "3;3"}},
        {"per channel", plain, "active-group-per-channel", {}, {"0", "0", "-1", "-1", "-1", "-1", "-1", "-1"}},
        {"per channel, muted", muted, "active-group-per-channel", {}, {"0", "-1", "-1", "-1", "-1", "-1", "-1", "-1"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        apply(c.routing);
        EXPECT_EQ(labels(c.mode, c.extra), c.expected);
    }
}

TEST_F(RoutingLabelsTest, CurrentGroupIsMarkedWhenAskedFor) {
    Routing r;
    r.grouping = {0, 0, 2, 2, 2, 2, 2, 2};
    apply(r);
    // Index 2 is the group shown as 3. Group 2 is missing from the list because no channel is in
    // it.
    ASSERT_EQ(selector->setGroupIndex(2), 0);
    EXPECT_EQ(labels("active-groups", {{"routing-label-disable-current", "true"}}), (Items{"1;1", "[N/A]3;3"}));
    // Without the attribute the list never links to its selector.
    EXPECT_EQ(labels("active-groups"), (Items{"1;1", "3;3"}));
}

TEST_F(RoutingLabelsTest, NoCurrentGroupShowsNoChannel) {
    // Index -1 means no current group, which leaves nothing to show unless the list is told to
    // show all groups.
    ASSERT_EQ(selector->setGroupIndex(-1), 0);
    EXPECT_EQ(labels("full"), Items{});
    EXPECT_EQ(labels("active-channels", {{"routing-label-show-all-groups", "true"}}), (Items{"C", "D"}));
}

// The product declares the bridges of the routing extras but no sidechain: their
// handles stay inactive, and the labels come all the same.
TEST_F(RoutingLabelsTest, InactiveRoutingExtrasDoNotHoldTheListBack) {
    apply(Routing{});
    for (char const* name : {"ms-pairs", "sidechain", "sidechain-mute"}) {
        // The old bridge is released first, which frees its name for the replacement.
        ui->findObject(CString("ui.") + name + "-bridge")->release();
        bridge(name, std::string("io-params.undeclared-") + name);
    }
    tick();
    EXPECT_EQ(labels("active-groups"), (Items{"1;1", "2;2", "3;3", "4;4"}));
    EXPECT_EQ(labels("full"), (Items{"L[SUP]C[/SUP]", "R[SUP]D[/SUP]"}));
}

TEST_F(RoutingLabelsTest, ListFollowsRoutingAndGroupChanges) {
    auto* l = makeWith<CValueListAudio>(
        ui, "live", "ui:value-list",
        {{"mode", "audio-routing-labels"}, {"routing-label-mode", "active-channels"}, {"group-selector", "ui.sel"}});
    // Watching starts after the list is built, so the first build is not in the log.
    watcher->watch(l, "values-changed", "on-values");
    set("in-routing", 0, {1, 2, 3, 4});
    EXPECT_EQ(items(l), (Items{"C", "D"}));
    ASSERT_EQ(selector->setGroupIndex(1), 0);
    EXPECT_EQ(items(l), (Items{"E", "F"}));
    // Two changes give one announcement: the routing write leaves group 0 at C and D, and only the
    // switch to group 1 alters the items.
    EXPECT_EQ(Log, (Items{"watcher:values"}));
}

} // namespace
} // namespace zek::test::value_list_audio_routing_test
