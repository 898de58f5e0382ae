/*
 * Tests popup lists that produce their texts on demand and keep a record per row with its value
 * and disabled flag. Reading a list through getListItems runs generateList, which returns the
 * texts and leaves the records in listItems, so the tests generate first and look at records
 * afterwards. The base class is tested with a small list of its own, the derived lists inside the
 * UI tree of the ListTest fixture. There a watcher writes to Log when a list announces a change,
 * so the length of Log tells how many announcements were made. The export slot lists get their
 * names through an exchange object, in the last test from two audio instances.
 */
#include "CDynList.h"

#include "CDynListAudio.h"

#include "Audio/VizBlockTestSupport.h"
#include "CTextViewListSeam.h"
#include "CWriteSeqBuffer.h"
#include "ListTestSupport.h"

namespace zek::test::dyn_list_test {
namespace {

using Items = std::vector<std::string>;

// Three items; the middle one disabled when asked to.
struct ThreeItems : CDynList {
    // Creates a record for the middle row when it is to be disabled, and otherwise none. It does
    // not reset an earlier flag either, which lets the tests tell kept records from fresh ones.
    void generateList(int listId, CStringList& items) override {
        ++generations;
        for (char const* t : {"a", "b", "c"})
            items.add(CString(t));
        if (disableMiddle) listItems[listId][1].isDisabled = true;
    }
    bool disableMiddle = false;
    // Counts the runs of generateList, to show when a call made do with existing records.
    int generations = 0;
};

Items texts(CStringList const& list) {
    Items out;
    for (int i = 0; i < list.getCount(); ++i)
        out.push_back(list[i].getCStr());
    return out;
}

// Covers the answers a list gets without overriding anything, then the difference between the
// calls that keep records and the one that clears them.
TEST(DynListTest, BaseAnswersAndItemRecords) {
    ThreeItems l;
    // Parent id -1 asks for the top list, which is 0 whatever the row; rows of list 0 open
    // nothing.
    EXPECT_EQ(l.getSubListId(-1, 7), 0);
    EXPECT_EQ(l.getSubListId(0, 3), -1);
    EXPECT_EQ(l.getActiveItem(0), -1);
    EXPECT_EQ(std::string(l.getListItem(0, 1, true).getCStr()), "b");
    // getListItem passes its last argument on through this member, where generateList can read it.
    EXPECT_TRUE(l.isShortForm);
    // Rows before the first and past the last give an empty text and no failure.
    EXPECT_EQ(std::string(l.getListItem(0, -1, false).getCStr()), "");
    EXPECT_EQ(std::string(l.getListItem(0, 3, false).getCStr()), "");
    EXPECT_EQ(l.getListItemCount(0), 3);

    CMap<CString, CString> attrs;
    attrs[CString("stale")] = CString("1");
    EXPECT_EQ(l.getListItemAttrs(0, 0, attrs), 0);
    // The call empties the map even though it has nothing to put in, so attributes of an earlier
    // row cannot leak into the next one.
    EXPECT_EQ(attrs.getCount(), 0);

    // getListItems starts from fresh records; getListItem keeps the earlier ones.
    l.disableMiddle = true;
    l.updateListValues(0);
    EXPECT_TRUE(l.listItems[0][1].isDisabled);
    l.disableMiddle = false;
    l.getListItem(0, 0, false);
    // The list no longer asks for a disabled row, so the flag can only stem from the record kept
    // since updateListValues.
    EXPECT_TRUE(l.listItems[0][1].isDisabled);
    CStringList items;
    // An entry already in the list handed over must be gone afterwards: the texts are replaced,
    // not appended.
    items.add(CString("left over"));
    l.getListItems(0, items, false);
    EXPECT_EQ(texts(items), (Items{"a", "b", "c"}));
    EXPECT_FALSE(l.listItems[0][1].isDisabled);
}

// Buttons, control arrays and list views read the records through one call: it
// generates them only when missing, so a reader never wipes records a consumer's
// earlier generation left, and a list that keeps none answers null.
TEST(DynListTest, ItemRecordsAreGeneratedOnlyWhenMissing) {
    ThreeItems l;
    // The generation runs, as the count shows, but creates no record, so the answer is null.
    EXPECT_EQ(l.getItemRecords(0), nullptr);
    EXPECT_EQ(l.generations, 1);

    l.disableMiddle = true;
    CDynList::ItemMap* records = l.getItemRecords(0);
    ASSERT_NE(records, nullptr);
    EXPECT_TRUE((*records)[1].isDisabled);
    // The first call left no records behind, so this one had to generate again.
    EXPECT_EQ(l.generations, 2);

    l.disableMiddle = false;
    // A value set by hand, which generateList would not reproduce. It survives the next call only
    // if the records are left as they are.
    l.listItems[0][2].value = 7;
    EXPECT_EQ(l.getItemRecords(0), records);
    EXPECT_TRUE((*records)[1].isDisabled);
    EXPECT_EQ((*records)[2].value, 7);
    EXPECT_EQ(l.generations, 2);
}

// A popup result carries list id, row and text, plus whatever getListItemAttrs adds for the row:
// here 2 * 10 = 20 under "preset".
TEST(DynListTest, PopupResultCarriesListIndexTextAndExtras) {
    struct WithExtras : ThreeItems {
        long getListItemAttrs(int, int index, CMap<CString, CString>& attrs) override {
            attrs.clear();
            attrs[CString("preset")] = CString::itos(index * 10);
            return 0;
        }
    } l;
    CAttributeMap args;
    ASSERT_EQ(CTextViewListSeam::makePopupResult(l, 0, 2, CString("c"), args), 0);
    EXPECT_EQ(args[CString("list-id")].getInt(-1), 0);
    EXPECT_EQ(args[CString("index")].getInt(-1), 2);
    EXPECT_EQ(std::string(args[CString("text")].getString().getCStr()), "c");
    EXPECT_EQ(args[CString("preset")].getInt(-1), 20);
}

// Base of the tests that need lists inside the UI tree. generate and records belong together: the
// first fills the records that the second prints.
class DynListObjectTest : public ListTest {
protected:
    // The records of list listId as "value" or "value!" (disabled).
    static std::string records(CDynList& l, int listId) {
        // Prints what is stored and generates nothing, so the order of calls is up to the test.
        std::string out;
        for (auto const& node : l.listItems[listId])
            out += (out.empty() ? "" : " ") + std::to_string(node.value.value) + (node.value.isDisabled ? "!" : "");
        return out;
    }
    static Items generate(CDynList& l, int listId, bool shortForm = false) {
        CStringList items;
        l.getListItems(listId, items, shortForm);
        return texts(items);
    }
};

// An entry without a separator takes its position as its value: the plain list gets 0, 1, 2, and
// "plain" in the second list, at position 3, gets 3. Values need not be unique, as "Side" carries
// 3 as well.
TEST_F(DynListObjectTest, ValueListEntriesSplitAtTheSeparator) {
    auto* plain = makeWith<CDynListValueList>(ui, "plain-dyn", "ui:dynlist-value-list", {{"value-list", "ui.manual.plain"}});
    EXPECT_EQ(generate(*plain, 0), (Items{"20", "30", "40"}));
    EXPECT_EQ(records(*plain, 0), "0 1 2");

    auto* groups = makeWith<CDynListValueList>(ui, "groups-dyn", "ui:dynlist-value-list", {{"value-list", "ui.manual.groups"}});
    EXPECT_EQ(generate(*groups, 0), (Items{"Main", "Side", "Odd", "plain"}));
    EXPECT_EQ(records(*groups, 0), "1 3 2 3");
    EXPECT_EQ(generate(*groups, 1), (Items{"Main", "Side", "Odd", "plain"}));
    // The same rows come back under list id 1, but each id keeps records of its own.
    EXPECT_EQ(groups->listItems.getCount(), 2);
}

// A change of the value list has to empty the records, since getItemRecords generates only when
// there are none and would otherwise go on answering with the old rows.
TEST_F(DynListObjectTest, ValueListChangeDropsRecordsBeforeAnnouncing) {
    auto* dyn = makeWith<CDynListValueList>(ui, "dyn", "ui:dynlist-value-list", {{"value-list", "ui.manual.plain"}});
    // Fills the records first; without this the count of 0 below would hold from the start.
    generate(*dyn, 0);
    watcher->watch(dyn, "dynamic-list-updated", "on-dyn");
    cptr<CValueList*> list;
    ASSERT_EQ(ui->findObjectChecked(list, CString("ui.manual.plain")), 0);
    CStringList one;
    one.add(CString("only"));
    ASSERT_EQ(list->setValues(one), 0);
    EXPECT_EQ(dyn->listItems.getCount(), 0);
    EXPECT_EQ(Log, (Items{"watcher:dyn"}));
    EXPECT_EQ(generate(*dyn, 0), (Items{"only"}));
}

// The watcher refuses the announcement. Its error has to come back through notifyDynListChange
// together with the source and full name of the list, so that the failing list can be found.
TEST_F(DynListObjectTest, AFailedAnnouncementNamesTheListObject) {
    auto* dyn = makeWith<CDynListValueList>(ui, "dyn", "ui:dynlist-value-list", {{"value-list", "ui.manual.plain"}});
    watcher->watch(dyn, "dynamic-list-updated", "on-dyn-fail");
    const std::string lines = errorLines(dyn->notifyDynListChange());
    EXPECT_NE(lines.find("Refused."), std::string::npos) << lines;
    EXPECT_NE(lines.find("/derize/Sources/UI/CDynListObject"), std::string::npos) << lines;
    EXPECT_NE(lines.find("ui.dyn"), std::string::npos) << lines;
}

// A control may name either kind of list. A value list is wrapped in a new list object below the
// control, a dynamic list is used as it is, and a name that leads nowhere is an error that tells
// both attribute and path.
TEST_F(DynListObjectTest, AssignValueListWrapsOnlyValueLists) {
    CObject* control = makeWith<CObject>(ui, "control", "core:object",
                                         {{"object-value-list", "ui.manual.plain"},
                                          {"other-list", "ui.whats-new"},
                                          {"missing-list", "ui.nothing"},
                                          {"dynlist-value-list-tag", "ui:dynlist-value-list"}});
    makeWith<CDynListWhatsNew>(ui, "whats-new", "ui:dynlist-whats-new", {});
    CTarget<CDynListObject*> a, b, c;
    ASSERT_EQ(errorLines(CDynListValueList::assignValueList(control, a, CString("object-value-list"),
                                                            CString("list-updated"), false)),
              "");
    ASSERT_NE(a.get(), nullptr);
    EXPECT_EQ(std::string(a.get()->getFullName().getCStr()), "ui.control.dynlist-value-list");
    ASSERT_EQ(CDynListValueList::assignValueList(control, b, CString("other-list"), CString(), false), 0);
    EXPECT_EQ(b.get(), ui->findObject(CString("ui.whats-new")));
    // The one child is the wrapper made for a; the assignment to b added none.
    EXPECT_EQ(control->getChilds().getCount(), 1);
    EXPECT_EQ(errorMessage(CDynListValueList::assignValueList(control, c, CString("missing-list"), CString(), true)),
              "Name attribute 'missing-list' refers to invalid dynamic/value list 'ui.nothing' (in 'ui.control').");
}

TEST_F(DynListObjectTest, VersionHistoryHeadsEachEntryAndSeparatesAllButTheFirstChild) {
    CObject* v2 = makeWith<CObject>(shared(), "whatsnew", "core:object", {{"version", "2.0"}, {"date", "2027-01-02"}});
    CObject* note = make(v2, "p");
    makeWith<CObject>(note, "content", "content", {{"value", "Faster."}});
    makeWith<CObject>(note, "content", "content", {{"value", "Smaller."}});
    // Empty attributes still give a heading, with nothing between the fixed words: "Version , ".
    makeWith<CObject>(shared(), "whatsnew", "core:object", {{"version", ""}, {"date", ""}});
    // A child of another name adds no line to the history.
    make(shared(), "notes");
    auto* history = makeWith<CDynListWhatsNew>(ui, "history", "ui:dynlist-whats-new", {});
    const Items expected = {"[IMG=is.button#HR:Action]",
                            "[B]Version 2.0, 2027-01-02[/B]",
                            "[IMG=is.button#DynListCircle:ListItemMarker] Faster.",
                            "[IMG=is.button#DynListCircle:ListItemMarker] Smaller.",
                            "[IMG=is.button#HR:Action]",
                            "[B]Version , [/B]"};
    CStringList items;
    history->generateList(0, items);
    EXPECT_EQ(texts(items), expected);
    // The list still holds the first result, so equal texts show that generateList empties it
    // before adding.
    history->generateList(0, items);
    EXPECT_EQ(texts(items), expected);
}

// Two slots that take part in the overall activity, and one that does not.
struct TwoSlotList : CDynListAudio {
    // The slots are optional, so the list can be created without attached parameters. Slot 2 is
    // left out of the overall activity, which the test uses to check that it is ignored.
    TwoSlotList() {
        for (int k : {0, 1, 2}) {
            paramItems[k].name = CString("ui-param-") + CString::itos(k);
            paramItems[k].isRequired = false;
        }
        paramItems[2].isActivityRequired = false;
    }
    void generateList(int, CStringList&) override {}
};

// isAllActive is true while slots 0 and 1 are both active. Announcements follow changes of that
// result and not each single call.
TEST_F(DynListObjectTest, ActivityIsAnnouncedOnlyWhenTheWholeFlips) {
    static RegistryMark registered;
    if (!registered) {
        registered = true;
        static const CreatorRow rows[] = {{"test:two-slot-list", +[]() -> CObject* { return new TwoSlotList; },
                                           &CObject::registerHandlers}};
        static CObjectHandlers tables[1];
        registerCreators(rows, tables);
    }
    auto* l = makeWith<TwoSlotList>(ui, "two", "test:two-slot-list", {});
    ASSERT_NE(l, nullptr);
    watcher->watch(l, "dynamic-list-updated", "on-dyn");
    // Stand-ins for the handles: the list only compares them.
    char handles[3];
    CUIParam* p[3];
    for (int k = 0; k < 3; ++k) {
        p[k] = reinterpret_cast<CUIParam*>(&handles[k]);
        l->paramItems[k].param = p[k];
    }
    // Slot 0 alone does not make the whole active, and slot 2 going on and off does not count, so
    // Log is still empty after these three calls.
    ASSERT_EQ(l->assignParamActivity(p[0], true), 0);
    ASSERT_EQ(l->assignParamActivity(p[2], true), 0);
    ASSERT_EQ(l->assignParamActivity(p[2], false), 0);
    EXPECT_FALSE(l->isAllActive);
    EXPECT_TRUE(Log.empty());
    // Slot 1 completes the pair and causes the first announcement; switching slot 0 off below
    // causes the second.
    ASSERT_EQ(l->assignParamActivity(p[1], true), 0);
    EXPECT_TRUE(l->isAllActive);
    ASSERT_EQ(l->assignParamActivity(p[0], false), 0);
    EXPECT_EQ(Log, (Items{"watcher:dyn", "watcher:dyn"}));
    // Every value change is announced.
    ASSERT_EQ(l->updateParamState(p[0], 0, 1), 0);
    // The activity did not change this time, so the third entry comes from the value change
    // itself.
    EXPECT_EQ(Log.size(), 3u);
}

// Loads an exporting and an importing list that work on the same slot parameter and the same
// published names.
class ExportSlotsTest : public DynListObjectTest {
protected:
    // The bridged parameter and the exchange are set up before the XML is loaded, so they exist
    // when its two lists are created.
    void SetUp() override {
        DynListObjectTest::SetUp();
        bridge("export-slot", "io-params.export-slot");
        exchange = makeWith<CVizExchange>(ui, "viz-exchange", "ui:viz-exchange",
                                          {{"interface-client", "ui.interface-client"}, {"timer-tag", "core:timer"}});
        tick();
        ASSERT_EQ(errorLines(ui->loadXMLData(CString("ExportSlotsTest.xml"), false)), "");
        ASSERT_EQ(ui->findObjectChecked(exporting, CString("ui.export-slots")), 0);
        ASSERT_EQ(ui->findObjectChecked(importing, CString("ui.import-slots")), 0);
    }
    // Takes pairs of a zero-based slot and its raw text, which may end in a "|color=" tail.
    void publish(std::vector<std::pair<int, char const*>> const& names) { publishSlotNames(exchange, names); }
    CVizExchange* exchange = nullptr;
    cptr<CDynListAudioExportSlots*> exporting, importing;
};

// Row 0 is "---" and slot s is row s + 1, so slots 1 and 3 are values 2 and 4. The exporting list
// shows taken slots by name and disables them, while free ones appear as numbers. The importing
// list offers just the taken ones, enabled and with unchanged values.
TEST_F(ExportSlotsTest, PublishedSlotsAreNamedDisabledOrOffered) {
    watcher->watch(exporting.get(), "dynamic-list-updated", "on-dyn");
    publish({{1, "A|color=3"}, {3, "B"}});
    // Two names arrive in one publication and lead to one announcement.
    EXPECT_EQ(Log, (Items{"watcher:dyn"}));
    EXPECT_EQ(generate(*exporting, 0), (Items{"---", "1", "A [IMG=is.button#Color:Accent]", "3", "B"}));
    EXPECT_EQ(records(*exporting, 0), "0 1 2! 3 4!");
    // The short form keeps to the numbers, even for slots that have a name.
    EXPECT_EQ(generate(*exporting, 0, true), (Items{"---", "1", "2", "3", "4"}));
    EXPECT_EQ(generate(*importing, 0), (Items{"---", "A [IMG=is.button#Color:Accent]", "B"}));
    EXPECT_EQ(records(*importing, 0), "0 2 4");
}

// A slot published with a colour alone is taken: its name is empty only once the tail is cut.
TEST_F(ExportSlotsTest, ColourOnlySlotIsListed) {
    // Slot 0 has an empty name once the tail is cut, but it must still count as taken: value 1 is
    // disabled for export and offered for import.
    publish({{0, "|color=3"}, {2, "C"}});
    EXPECT_EQ(generate(*exporting, 0), (Items{"---", " [IMG=is.button#Color:Accent]", "2", "C", "4"}));
    EXPECT_EQ(records(*exporting, 0), "0 1! 2 3! 4");
    EXPECT_EQ(generate(*importing, 0), (Items{"---", " [IMG=is.button#Color:Accent]", "C"}));
    EXPECT_EQ(records(*importing, 0), "0 1 3");
}

// The tail is cut only if it is the last part, is named color and holds a number that is not
// negative. In "p|q|color=3" the earlier bar therefore stays in the name. With -2 the text stays
// whole although the number is handed out.
TEST_F(ExportSlotsTest, ColourSuffixIsCutOnlyWhenItIsOne) {
    publish({{0, "x|color=zz"}, {1, "y|size=3"}, {2, "p|q|color=3"}, {3, "n|color=-2"}});
    struct Case {
        int slot;
        // Slot 4 was not published and gives an empty name with colour -1.
        char const* name;
        int color;
    } const cases[] = {{0, "x|color=zz", -1}, {1, "y|size=3", -1}, {2, "p|q", 3}, {3, "n|color=-2", -2}, {4, "", -1}};
    for (auto const& c : cases) {
        CString name;
        // Starts at 7, which no case expects, so a call that leaves the colour unset is noticed.
        int color = 7;
        CDynListAudioExportSlots::getColorNameFromSlot(exchange, c.slot, name, color);
        EXPECT_EQ(std::string(name.getCStr()), c.name);
        EXPECT_EQ(color, c.color);
    }
}

// Unlike the optional slots of TwoSlotList, this list cannot work without its slot parameter, so
// its creation reports the missing one by name.
TEST_F(ExportSlotsTest, MissingSlotHandleStopsLoading) {
    long err = 0;
    makeWith<CDynListAudioExportSlots>(ui, "lonely", "ui:dynlist-export-slots", {{"color-swatch", "ui.swatch"}}, &err);
    EXPECT_EQ(errorMessage(err), "Required UI parameter 'ui-param-export-slot' is not attached.");
}

// A new value of the parameter is announced even though no names were published. The importing
// list then consists of "---" alone.
TEST_F(ExportSlotsTest, ListFollowsTheSlotParameter) {
    watcher->watch(exporting.get(), "dynamic-list-updated", "on-dyn");
    set("export-slot", 0, {2});
    EXPECT_EQ(Log, (Items{"watcher:dyn"}));
    EXPECT_EQ(generate(*importing, 0), (Items{"---"}));
}

// Two instances of the process publish their export slots; the editor of the first
// receives the process-wide names as its client would and shows them.
TEST_F(ExportSlotsTest, FollowsTheSlotNamesOfTwoInstances) {
    CAudioParamDef* slotDef = declareNumber("export-slot", "0");
    CAudioParamDef* colorDef = declareNumber("export-color", "0");
    // Serves both instance-name and group-names below. The first is overwritten for each instance,
    // so the "(x)" in the expected rows is the default of the second.
    CAudioParamDef* nameDef = declareString("instance-name", "x");
    struct Instance {
        CAudioEnv* env = nullptr;
        CAudioParamCollector* params = nullptr;
        CAudioVizCollector* viz = nullptr;
    } inst[2];
    char const* names[2] = {"Alpha", "Beta"};
    // Each instance gets its environment, then the parameter collector, then the viz collector.
    // The order matters, as each refers to the ones before it by path.
    for (int k = 0; k < 2; ++k) {
        Instance& i = inst[k];
        CObject* node = make(root, names[k]);
        ASSERT_EQ(tryMake(node, "audio:audio-env", "audio-env", {}, i.env), 0);
        ASSERT_EQ(tryMake(node, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}, i.params), 0);
        i.params->getParam(CString("audio.export-slot")).assignParamInfo(slotDef->getInfo(), nullptr, {});
        i.params->getParam(CString("audio.export-color")).assignParamInfo(colorDef->getInfo(), nullptr, {});
        i.params->getParam(CString("plugin.modMain.instance-name")).assignParamInfo(nameDef->getInfo(), nullptr, {});
        i.params->getParam(CString("plugin.modMain.io-params.group-names"))
            .assignParamInfo(nameDef->getInfo(), nullptr, {});
        ASSERT_EQ(tryMake(node, "audio:viz-collector", "viz-collector",
                          {{"env", "^audio-env"},
                           {"param-collector", "^param-collector"},
                           {"export-slot-param", "audio.export-slot"},
                           {"export-color-param", "audio.export-color"}},
                          i.viz),
                  0);
        i.params->getParam(CString("plugin.modMain.instance-name"))
            .setStringElement(0, 0, CString(names[k]), nullptr, nullptr, {});
    }
    // Both instances run a block before the names are requested, so a change in either one is
    // included. The request goes to the first instance alone and still returns Beta's slot, since
    // the names are shared across the process. The bytes are then read back into the exchange as a
    // client would do it.
    auto deliver = [&] {
        for (Instance& i : inst)
            runVizBlock(*i.env, *i.viz);
        std::vector<unsigned char> bytes =
            written([&](CWriteSeqBuffer& out) { return inst[0].viz->requestExportSlotNames(out); });
        CMemoryReader r(bytes.data(), (int)bytes.size());
        ASSERT_EQ(exchange->onExportSlotNames(r), 0);
    };
    // Alpha publishes to slot value 2, Beta to 4 with swatch colour 3.
    write(inst[0].params->getParam(CString("audio.export-slot")), 0, 0, {2}, true);
    write(inst[1].params->getParam(CString("audio.export-color")), 0, 0, {3}, true);
    write(inst[1].params->getParam(CString("audio.export-slot")), 0, 0, {4}, true);
    deliver();
    EXPECT_EQ(generate(*importing, 0),
              (Items{"---", "2: Alpha (x) [IMG=is.button#Color:]", "4: Beta (x) [IMG=is.button#Color:Accent]"}));
    // The parameter values 2 and 4 come back as the row values, so choosing a row leads to the
    // slot its publisher wrote.
    EXPECT_EQ(records(*importing, 0), "0 2 4");
    // The comma operator runs generate first and then passes 0 as the list id, so the records
    // printed are those of the latest delivery.
    EXPECT_EQ(records(*exporting, (generate(*exporting, 0), 0)), "0 1 2! 3 4!");

    // Beta moves to slot value 3; then it leaves the process.
    write(inst[1].params->getParam(CString("audio.export-slot")), 0, 0, {3}, true);
    deliver();
    // The row with value 4 is gone: moving to another slot frees the old one.
    EXPECT_EQ(records(*importing, (generate(*importing, 0), 0)), "0 2 3");
    // Beta gives up its part in the shared names. deliver still runs a block for it, and it must
    // not show up again.
    inst[1].viz->releaseListeners();
    deliver();
    EXPECT_EQ(generate(*importing, 0), (Items{"---", "2: Alpha (x) [IMG=is.button#Color:]"}));
}

} // namespace
} // namespace zek::test::dyn_list_test
