/*
 * Checks a list object that offers presets from bank records in application data and loads the
 * chosen one into a running instance. The fixture opens an editor on the loopback instance, stores
 * records with writeItem, builds the list over them with makeList, reads its rows with items and
 * picks one with choose. The banks hold copies of factory presets, so expected names and gains can
 * be taken from the factory bank. Records are written before the list is created, which reads them
 * at its start; a later write needs a tick before the list shows it.
 */
#include "CDynListPresets.h"

#include "CSharedBanks.h"
#include "CTextWrapper.h"
#include "ListNames.h"
#include "UIParamNames.h"
#include "Other/ParamInterfaceTestSupport.h"

namespace zek::test::dyn_list_presets_test {
namespace {

// Set by the first SetUp, so later tests in the process do not register the tag a second time.
inline RegistryMark PresetListRegistered;

// The loopback instance, one editor, and preset lists over application data.
class DynListPresetsTest : public ParamInterfaceTest {
protected:
    // The base class goes first, since it provides the master instance that the editor and the
    // factory bank are taken from. bankOf and nameOf dereference factory, hence the check for null
    // at the end.
    void SetUp() override {
        ParamInterfaceTest::SetUp();
        if (!PresetListRegistered) {
            PresetListRegistered = true;
            static const CreatorRow rows[] = {
                {names::TagDynListPresets, &CDynListPresets::create, &CDynListPresets::registerHandlers},
            };
            // Static because the registered creators go on using these tables after this fixture
            // is gone.
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        editor = openEditor();
        factory = master->getFactoryBank();
        ASSERT_NE(factory, nullptr);
    }

    // One bank holding copies of those factory presets.
    CAudioPresetBank bankOf(char const* name, std::vector<int> const& presets) {
        // The numbers are positions in the factory bank. An empty vector gives a bank that has a
        // name but no presets.
        CAudioPresetBank b;
        b.setName(name);
        for (int i : presets)
            b.presets.add((*factory)[i]);
        return b;
    }
    // Serialises the banks into one record and replaces the whole item with it. If writing the
    // record fails, the assertion leaves just this helper: nothing is stored, and the calling test
    // goes on with its failure noted.
    static void writeItem(CAppData& store, char const* item, std::vector<CAudioPresetBank> const& banks) {
        CSharedBanks::BankList list;
        for (auto const& b : banks)
            list.add(b);
        CAppData::ByteBuffer bytes;
        ASSERT_EQ(errorLines(CSharedBanks::writeRecord(list, bytes)), "");
        store.setData(item, bytes, nullptr, CSharedBanks::ItemTag);
    }
    // The attributes are taken by value, so the two links to client and registry are added to a
    // copy. The tick lets the new list finish its pending updates before its rows are read.
    CDynListPresets* makeList(AttrList attrs) {
        attrs.push_back({"interface-client", editor.client->getFullName().getCStr()});
        attrs.push_back({"param-registry", master->getFullName().getCStr()});
        auto* list = makeWith<CDynListPresets>(editor.client->getParent(), "presets", names::TagDynListPresets, attrs);
        tick();
        return list;
    }
    // Turns a list into comparable texts: "---" stands for the separator row and "(off)" marks a
    // disabled one. getListItems has to run first, because it also fills the records looked up
    // below.
    static std::vector<std::string> items(CDynListPresets* list, int id) {
        CStringList texts;
        list->getListItems(id, texts, false);
        std::vector<std::string> out;
        for (int i = 0; i < texts.getCount(); ++i) {
            // A row may have no record, in which case it counts as enabled.
            auto* record = list->listItems[id].findNode(i);
            out.push_back((record && record->value.isDisabled ? "(off)" : "") +
                          std::string(texts[i] == CTextWrapper::SeparatorLine ? "---" : texts[i].getCStr()));
        }
        return out;
    }
    // Sends the event of a popup choice, then ticks and drains so that the program change has
    // arrived when the caller reads it. The event has to succeed even for rows that activate
    // nothing.
    void choose(CDynListPresets* list, int listId, int index) {
        CAttributeMap args;
        args[CString(names::ArgListId)] = listId;
        args[CString(names::ArgIndex)] = index;
        ASSERT_EQ(errorLines(list->runEvent(CString(names::EventActivatePreset), args)), "");
        tick();
        drain();
    }
    // The displayed name of factory preset i.
    std::string nameOf(int i) { return extractPresetName((*factory)[i].name).getCStr(); }
    // This is the stored name, so tests compare it with the name in the factory bank and not with
    // nameOf, which extracts the part for display.
    std::string program() { return master->getCurrentProgramName().getCStr(); }
    // Gains show that the values of a preset were loaded and not merely its name.
    std::vector<double> gainValues() { return values(gains().getStorage(), 0); }

    Editor editor;
    CAudioPresetBank const* factory = nullptr;
};

// In the flat form the system presets come first, then a separator, then those of the user item.
// Only the first bank of the user item is listed: preset 4 of "Other" does not appear.
TEST_F(DynListPresetsTest, FlatListOfOneAndTwoPresetsWithASeparator) {
    writeItem(AppDataGlobal, "routing-presets-sys", {bankOf("Sys", {1})});
    writeItem(AppDataGlobal, "routing-presets", {bankOf("User", {2, 3}), bankOf("Other", {4})});
    CDynListPresets* list = makeList({{"store-name", "routing-presets-sys"},
                                      {"store-name-user", "routing-presets"},
                                      {"is-global-data", "true"}});
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->getRegistryListenId(), -1);
    EXPECT_EQ(items(list, 0), (std::vector<std::string>{nameOf(1), "---", nameOf(2), nameOf(3)}));
    EXPECT_TRUE(items(list, 1).empty());

    // What the instance holds after its own factory preset 2, for comparison.
    master->activateFactoryPreset(2);
    drain();
    const std::vector<double> expected = gainValues();
    master->activateFactoryPreset(0);
    drain();
    // Guards the comparison further down: if presets 0 and 2 had equal gains, finding the expected
    // ones later would prove nothing.
    ASSERT_NE(gainValues(), expected);

    const std::string before = program();
    // Row 1 is the separator, 9 lies past the four rows and -1 stands for no row. Each is accepted
    // without an error and leaves the program alone.
    for (int separator : {1, 9, -1}) {
        choose(list, 0, separator);
        EXPECT_EQ(program(), before) << separator;
    }
    // Row 2 lies behind one system preset and the separator, so it is entry 2 - 1 - 1 = 0 of the
    // user bank, a copy of factory preset 2. Forgetting the separator would load factory preset 3.
    choose(list, 0, 2);
    EXPECT_EQ(program(), std::string((*factory)[2].name.getCStr()));
    EXPECT_EQ(gainValues(), expected);
    choose(list, 0, 0);
    EXPECT_EQ(program(), std::string((*factory)[1].name.getCStr()));
}

// No separator under a user bank without presets.
TEST_F(DynListPresetsTest, AnEmptyUserBankAddsNoSeparator) {
    writeItem(AppDataGlobal, "routing-presets-sys", {bankOf("Sys", {1})});
    // The item exists and holds a bank, so the missing separator is due to the bank having no
    // presets and not to a missing item.
    writeItem(AppDataGlobal, "routing-presets", {bankOf("User", {})});
    CDynListPresets* list = makeList({{"store-name", "routing-presets-sys"},
                                      {"store-name-user", "routing-presets"},
                                      {"is-global-data", "true"}});
    EXPECT_EQ(items(list, 0), (std::vector<std::string>{nameOf(1)}));
}

// With banks shown, list 0 holds one row per bank, and row i opens list i + 1. The session and
// factory banks take rows 0 and 1, so "Mine" in row 2 opens list 3.
TEST_F(DynListPresetsTest, BanksOpenSubListsOfTheirPresets) {
    writeItem(AppDataLocal, "shared-banks", {bankOf("Mine", {2}), bankOf("168a:Odd name", {})});
    CDynListPresets* list = makeList({{"store-name", "shared-banks"}, {"is-show-banks", "true"}});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(items(list, 0), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine", "168a:Odd name"}));
    EXPECT_EQ(items(list, 2).size(), 7u);
    EXPECT_EQ(items(list, 2)[1], nameOf(1));
    EXPECT_EQ(items(list, 3), (std::vector<std::string>{nameOf(2)}));
    EXPECT_TRUE(items(list, 4).empty());
    // Four banks give lists 1 to 4. Any other id, such as 7 here, yields one disabled row with a
    // message, so a popup has something to show.
    EXPECT_EQ(items(list, 7), (std::vector<std::string>{"(off)Invalid list identifier 7"}));
    EXPECT_EQ(list->getSubListId(-1, 0), 0);
    EXPECT_EQ(list->getSubListId(0, 2), 3);
    // Rows of a bank's list are presets, and they open no further list.
    EXPECT_EQ(list->getSubListId(3, 0), -1);

    choose(list, 1, 3); // the session's program 3
    EXPECT_EQ(master->getCurrentProgram(), 3);
    // The list names no current program: the top bar shows the preset-name parameter.
    EXPECT_EQ(std::string(list->getStringAttribute(CString("current-preset-name")).getCStr()), "");
    EXPECT_EQ(list->getActiveItem(1), 3);
    choose(list, 2, 1); // factory preset 1 into the current program
    EXPECT_EQ(program(), std::string((*factory)[1].name.getCStr()));
    choose(list, 3, 0); // the shared bank's preset
    EXPECT_EQ(program(), std::string((*factory)[2].name.getCStr()));
    // Row 2 of list 0 is "Mine". Choosing it succeeds, yet the program stays the one loaded just
    // before.
    choose(list, 0, 2); // a bank of the root list activates nothing
    EXPECT_EQ(program(), std::string((*factory)[2].name.getCStr()));
}

// A write of the item reaches the list through its event bridge; a damaged
// write keeps the banks the list offers.
TEST_F(DynListPresetsTest, FollowsItsItemAndKeepsItsBanksOnADamagedWrite) {
    writeItem(AppDataLocal, "shared-banks", {bankOf("Mine", {2})});
    CDynListPresets* list = makeList({{"store-name", "shared-banks"}, {"is-show-banks", "true"}});
    // A write replaces the item as a whole, so "Mine" has to be part of it again to stay in the
    // list.
    writeItem(AppDataLocal, "shared-banks", {bankOf("Mine", {2}), bankOf("More", {1})});
    tick();
    EXPECT_EQ(items(list, 0), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine", "More"}));

    // Opened before the damaged write so that it catches what the list logs while handling it.
    ScopedCaptureConsole capture;
    CAppData::ByteBuffer cut;
    cut.allocinit(6);
    // The first byte announces two banks, as in the test below, but the record ends before even
    // one is complete.
    for (int i = 0; i < 6; ++i)
        cut.data[i] = i == 0 ? 2 : 0;
    AppDataLocal.setData("shared-banks", cut, nullptr, CSharedBanks::ItemTag);
    tick();
    EXPECT_EQ(items(list, 0), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine", "More"}));
    EXPECT_FALSE(capture.console.texts().empty());
}

// A damaged item at start is logged; the list starts with the banks read whole, so the
// editor (preset popup) and the routing window (routing popup) still open.
TEST_F(DynListPresetsTest, ADamagedItemAtStartIsLoggedAndTheListStarts) {
    struct Case {
        char const* label;
        AttrList attrs;
        bool isGlobal;
        char const* item;
        std::vector<std::string> expected;
    };
    // The two cases cover both forms of the list, the one with banks and the flat one. In the flat
    // one, the bank read whole supplies the preset behind the separator.
    const std::vector<Case> cases = {
        {"preset popup", {{"store-name", "shared-banks"}, {"is-show-banks", "true"}}, false, "shared-banks",
         {"Session Bank", "Factory ROM", "Mine"}},
        {"routing popup",
         {{"store-name", "routing-presets-sys"}, {"store-name-user", "routing-presets"}, {"is-global-data", "true"}},
         true,
         "routing-presets",
         {nameOf(1), "---", nameOf(2)}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        writeItem(AppDataGlobal, "routing-presets-sys", {bankOf("Sys", {1})});
        // A record that says 2 banks and ends after the first.
        CSharedBanks::BankList one;
        // Builds a valid record of one bank and then raises its count to 2. The reader gets "Mine"
        // complete and meets the end where the second bank should begin.
        one.add(bankOf("Mine", {2}));
        CAppData::ByteBuffer bytes;
        ASSERT_EQ(errorLines(CSharedBanks::writeRecord(one, bytes)), "");
        bytes.data[0] = 2;
        // The flag selects the store the list will read, matching "is-global-data" in the
        // attributes of the case.
        CSharedBanks::getStore(c.isGlobal).setData(c.item, bytes, nullptr, CSharedBanks::ItemTag);

        ScopedCaptureConsole capture;
        long err = 0;
        AttrList attrs = c.attrs;
        attrs.push_back({"interface-client", editor.client->getFullName().getCStr()});
        attrs.push_back({"param-registry", master->getFullName().getCStr()});
        // Created directly and not through makeList, since the test needs the error code. The
        // label serves as the object name, which keeps the lists of the two rounds apart.
        auto* list = makeWith<CDynListPresets>(editor.client->getParent(), c.label, names::TagDynListPresets,
                                               attrs, &err);
        // The damage must not count as an error of the creation; it shows in the captured console
        // alone.
        EXPECT_EQ(errorLines(err), "");
        ASSERT_NE(list, nullptr);
        tick();
        EXPECT_EQ(items(list, 0), c.expected);
        EXPECT_FALSE(capture.console.texts().empty());
    }
}

} // namespace
} // namespace zek::test::dyn_list_presets_test
