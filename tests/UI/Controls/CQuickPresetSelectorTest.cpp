// The quick preset selector (QuickPresetSelectorTest.xml) over the loopback
// instance: its popup items, choosing, stepping with wrap-around, preset files
// through the scripted file dialog, and the shipped colour schemes.
#include "CQuickPresetSelector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "CDynListPresets.h"
#include "CMemoryReader.h"
#include "CTextWrapper.h"
#include "Core/LogCapture.h"
#include "PresetNames.h"
#include "UI/ColorSchemeTestSupport.h"
#include "UI/ScriptedDialog.h"
#include "UI/UIParamTestSupport.h"
#include "UI/ViewTestSupport.h"
#include "ViewNames.h"

namespace zek::test::quick_preset_selector_test {
namespace {

std::string readText(std::string const& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class QuickPresetSelectorTest : public UIParamTest {
protected:
    void SetUp() override {
        ensureViewRegistry();
        UIParamTest::SetUp();
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            static const CreatorRow rows[] = {
                {names::TagQuickPresetSelector, &CQuickPresetSelector::create, &CQuickPresetSelector::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        factory = master->getFactoryBank();
        ASSERT_NE(factory, nullptr);
        writeItem("qps-main", {bankOf({1, 2, 3})});
        writeItem("qps-user", {bankOf({4, 5}), bankOf({6})});
        ASSERT_EQ(errorLines(ui->loadXMLData(CString("QuickPresetSelectorTest.xml"), false)), "");
        tick();
        qps = dynamic_cast<CQuickPresetSelector*>(ui->findObject(CString("ui.root.qps")));
        ASSERT_NE(qps, nullptr);
        ASSERT_NE(qps->getRegistryListenId(), -1);
    }
    void TearDown() override {
        setTestDialogProgram(CString());
        UIParamTest::TearDown();
    }

    CAudioPresetBank bankOf(std::vector<int> const& presets) {
        CAudioPresetBank b;
        b.setName("Bank");
        for (int i : presets)
            b.presets.add((*factory)[i]);
        return b;
    }
    static void writeItem(char const* item, std::vector<CAudioPresetBank> const& banks) {
        CSharedBanks::BankList list;
        for (auto const& b : banks)
            list.add(b);
        CAppData::ByteBuffer bytes;
        ASSERT_EQ(errorLines(CSharedBanks::writeRecord(list, bytes)), "");
        AppDataGlobal.setData(item, bytes, nullptr, CSharedBanks::ItemTag);
    }
    std::vector<std::string> items(CQuickPresetSelector* s = nullptr) {
        CStringList texts;
        (s ? s : qps)->getListItems(0, texts, false);
        std::vector<std::string> out;
        for (CString const& t : texts)
            out.push_back(t == CTextWrapper::SeparatorLine ? "---" : str(t));
        return out;
    }
    std::string nameOf(int i) { return str(extractPresetName((*factory)[i].name)); }
    std::string program() { return str(extractPresetName(master->getCurrentProgramName())); }
    std::string title() { return str(qps->getStringAttribute(names::AttrTitle)); }
    void settle() {
        drain();
        tick();
        drain();
        tick();
    }
    void choose(char const* list, char const* index) {
        CAttributeMap args;
        args[CString(names::ArgSelectedList)].assignOptimal(CString(list));
        args[CString(names::ArgSelectedIndex)].assignOptimal(CString(index));
        ASSERT_EQ(errorLines(qps->runEvent(CString(names::EventPopupResult), args)), "");
        settle();
    }
    void step(int delta) {
        ASSERT_EQ(errorLines(qps->selectNextItem(delta, true)), "");
        settle();
    }
    void run(CQuickPresetSelector* s, char const* event, AttrList const& attrs = {}) {
        CAttributeMap args;
        for (auto const& [key, value] : attrs)
            args[CString(key)].assignOptimal(CString(value));
        ASSERT_EQ(errorLines(s->runEvent(CString(event), args)), "") << event;
        settle();
    }

    CAudioPresetBank const* factory = nullptr;
    CQuickPresetSelector* qps = nullptr;
    TempFolder dir;
};

TEST_F(QuickPresetSelectorTest, ListsTheMainNamesASeparatorAndTheUserNames) {
    const std::vector<std::string> expected{nameOf(1), nameOf(2), nameOf(3), "---", nameOf(4), nameOf(5)};
    EXPECT_EQ(items(), expected);
    struct Case {
        int index;
        char const* list;
        char const* at;
    } cases[] = {{0, "preset-list", "0"}, {2, "preset-list", "2"}, {4, "preset-list-user", "0"},
                 {5, "preset-list-user", "1"}};
    for (Case const& c : cases) {
        CMap<CString, CString> attrs;
        ASSERT_EQ(qps->getListItemAttrs(0, c.index, attrs), 0);
        EXPECT_EQ(str(attrs[CString(names::ArgSelectedList)]), c.list) << c.index;
        EXPECT_EQ(str(attrs[CString(names::ArgSelectedIndex)]), c.at) << c.index;
    }
    CMap<CString, CString> none;
    ASSERT_EQ(qps->getListItemAttrs(0, -1, none), 0);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(qps->getListItemCount(1) == 0);
}

TEST_F(QuickPresetSelectorTest, AChoiceActivatesThePresetAndTheTitleFollows) {
    const std::string before = program();
    for (char const* bad : {"-1", "2", "x"}) {
        choose("preset-list-user", bad);
        EXPECT_EQ(program(), before) << bad;
    }
    choose("preset-list-user", "1");
    EXPECT_EQ(program(), nameOf(5));
    EXPECT_EQ(title(), nameOf(5));
    choose("preset-list", "2");
    EXPECT_EQ(program(), nameOf(3));
    EXPECT_EQ(title(), nameOf(3));
}

// One index over both lists: a title found in neither steps to the second entry
// forwards and to the last backwards; both ends wrap.
TEST_F(QuickPresetSelectorTest, StepsThroughBothListsAndWraps) {
    ASSERT_EQ(title(), program());
    const std::vector<std::string> all{nameOf(1), nameOf(2), nameOf(3), nameOf(4), nameOf(5)};
    ASSERT_EQ(std::count(all.begin(), all.end(), title()), 0);
    step(+1);
    EXPECT_EQ(title(), all[1]);
    step(-1);
    EXPECT_EQ(title(), all[0]);
    step(-1);
    EXPECT_EQ(title(), all[4]);
    step(+1);
    EXPECT_EQ(title(), all[0]);
    for (int i = 1; i < 5; ++i)
        step(+1);
    EXPECT_EQ(title(), all[4]);
    EXPECT_EQ(program(), all[4]);
}

TEST_F(QuickPresetSelectorTest, ATitleInNeitherListStepsBackToTheLastEntry) {
    step(-1);
    EXPECT_EQ(title(), nameOf(5));
}

// A user item that loses all its banks leaves the user names shown so far in place, and choosing
// one of them does nothing.
TEST_F(QuickPresetSelectorTest, AnItemWithoutBanksKeepsItsNames) {
    const std::vector<std::string> shown{nameOf(1), nameOf(2), nameOf(3), "---", nameOf(4), nameOf(5)};
    ASSERT_EQ(items(), shown);
    writeItem("qps-user", {});
    settle();
    EXPECT_EQ(items(), shown);
    choose("preset-list", "0");
    ASSERT_EQ(program(), nameOf(1));
    choose("preset-list-user", "0");
    EXPECT_EQ(program(), nameOf(1));
    // A damaged write keeps the names of the banks read before.
    CAppData::ByteBuffer cut;
    cut.allocinit(6);
    for (int i = 0; i < 6; ++i)
        cut.data[i] = i == 0 ? 2 : 0;
    ScopedCaptureConsole capture;
    AppDataGlobal.setData("qps-main", cut, nullptr, CSharedBanks::ItemTag);
    settle();
    EXPECT_EQ(items(), shown);
    EXPECT_FALSE(capture.console.texts().empty());
}

// A scheme the user named with the mark-up's tags is listed under its name as written: the list
// reads mark-up, so the name comes escaped and lays out as written, not dimmed; the title, which
// a plain caption draws, is the name itself.
TEST_F(QuickPresetSelectorTest, AUsersNameIsListedAsWritten) {
    const std::string name = "[N/A]My [B]x[BR]";
    CAudioPresetBank bank = bankOf({4});
    CString id, old;
    CAudioParamRegistry::separateIdAndName(bank.presets[0].name, id, old);
    bank.presets[0].setIdAndName(id, CString(name.c_str()));
    writeItem("qps-user", {bank});
    settle();
    const std::vector<std::string> listed = items();
    ASSERT_EQ(listed.size(), 5u);
    const CString item(listed[4].c_str());
    EXPECT_EQ(str(CTextWrapper::unescapeMarkup(item)), name);
    EXPECT_EQ(item, CTextWrapper::escapeMarkup(CString(name.c_str())));
    EXPECT_TRUE(CTextWrapper::getItemEnabled(item));
    choose("preset-list-user", "0");
    EXPECT_EQ(title(), name);
}

// Saves the instance's state to a ".ccf" file and loads it back; a cancelled
// dialog does nothing.
TEST_F(QuickPresetSelectorTest, SavesAndLoadsAPresetFileThroughTheDialog) {
    choose("preset-list", "1");
    const std::string saved = program();
    const std::vector<double> savedGains = values(gains().getStorage(), 0);
    const std::string path = dir / "scheme.ccf";
    scriptDialog(dir, path);
    run(qps, names::EventSavePreset);
    awaitDialogs(*loop);
    settle();
    EXPECT_NE(readText(dir / "args.txt").find("*.ccf"), std::string::npos);
    EXPECT_NE(readText(dir / "args.txt").find("--save"), std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(qps->getActions().isEmpty());
    CAudioPreset file;
    ASSERT_EQ(errorLines(file.load(CString(path.c_str()))), "");
    EXPECT_EQ(str(extractPresetName(file.name)), saved);

    choose("preset-list-user", "0");
    ASSERT_NE(program(), saved);
    scriptDialog(dir, "");
    run(qps, names::EventLoadPreset);
    awaitDialogs(*loop);
    settle();
    EXPECT_EQ(program(), nameOf(4));
    scriptDialog(dir, path);
    run(qps, names::EventLoadPreset);
    awaitDialogs(*loop);
    settle();
    EXPECT_EQ(program(), saved);
    EXPECT_EQ(values(gains().getStorage(), 0), savedGains);
}

// File loads and saves go to the instance with the stored registry id whatever it is: a selector
// that listens to no registry sends them with its -1, which the instance refuses. The refused load
// is written to the log under the selector's name, and the save waits for a reply.
TEST_F(QuickPresetSelectorTest, FileRequestsGoWithTheStoredRegistryId) {
    auto* deaf = dynamic_cast<CQuickPresetSelector*>(ui->findObject(CString("ui.root.deaf")));
    ASSERT_NE(deaf, nullptr);
    ASSERT_EQ(deaf->getRegistryListenId(), -1);
    EXPECT_EQ(str(deaf->getStringAttribute(names::AttrTitle)), "Nothing");

    // A preset file to load: the instance's state, saved by the listening selector.
    const std::string path = dir / "p.ccf";
    run(qps, names::EventPerformSavePreset, {{"filename", "p.ccf"}, {"path", (dir.path() + "/").c_str()}});
    ASSERT_TRUE(std::filesystem::exists(path));
    choose("preset-list", "0");
    const std::string before = program();

    ScopedCaptureConsole capture;
    run(deaf, names::EventPerformLoadPreset, {{"filename", "p.ccf"}, {"path", (dir.path() + "/").c_str()}});
    run(deaf, names::EventPerformSavePreset, {{"filename", "q.ccf"}, {"path", (dir.path() + "/").c_str()}});
    EXPECT_EQ(program(), before);
    ASSERT_EQ(deaf->getActions().getCount(), 1);
    for (auto const& pending : deaf->getActions()) {
        EXPECT_EQ(str(pending.value.filePath), dir / "q.ccf");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "q.ccf"));
    std::vector<std::string> const lines = capture.console.texts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error loading preset // " + str(deaf->getFullName())), 1);
    // Choosing from its popup does nothing either.
    CAttributeMap args;
    args[CString(names::ArgSelectedList)].assignOptimal(CString("preset-list"));
    args[CString(names::ArgSelectedIndex)].assignOptimal(CString("1"));
    ASSERT_EQ(errorLines(deaf->runEvent(CString(names::EventPopupResult), args)), "");
    settle();
    EXPECT_EQ(program(), before);
}

// --- The shipped colour schemes ---

double contrast(int a, int b) {
    const int ca[3] = {a >> 16 & 255, a >> 8 & 255, a & 255}, cb[3] = {b >> 16 & 255, b >> 8 & 255, b & 255};
    return contrastRatio(ca, cb);
}

// The tones of a scheme preset's palette record, by colour name.
std::map<std::string, int> schemeTones(CAudioPreset const& preset) {
    std::map<std::string, int> tones;
    const CAppData::ByteBuffer record = schemeRecord(preset);
    CMemoryReader reader(record);
    int version = 0;
    EXPECT_EQ(reader.readInt32(version), 0);
    EXPECT_EQ(version, 1);
    for (;;) {
        CString name;
        if (reader.readString(name) || name.isEmpty()) break;
        double d[3];
        int t[3];
        for (double& v : d)
            EXPECT_EQ(reader.readDouble(v), 0);
        for (int& v : t)
            EXPECT_EQ(reader.readInt32(v), 0);
        tones[str(name)] = t[0];
    }
    return tones;
}

TEST_F(QuickPresetSelectorTest, TheShippedSchemesAreDarkLightAndHighContrastAndLegible) {
    const CSharedBanks::BankList banks = shippedSchemes();
    ASSERT_EQ(banks.getCount(), 1);
    ASSERT_EQ(banks[0].getItemCount(), 3);
    EXPECT_EQ(str(banks[0][0].name), "ZKUS:Dark");
    EXPECT_EQ(str(banks[0][1].name), "ZKUS:Light");
    EXPECT_EQ(str(banks[0][2].name), "ZKUS:High contrast");
    // The dark scheme is the theme as declared: it sets no colour.
    EXPECT_TRUE(schemeTones(banks[0][0]).empty());

    // Text on every background it is drawn on.
    const std::pair<char const*, char const*> pairs[] = {
        {"Text", "Panel"},         {"Text", "Surface"},        {"Text", "Sunken"},
        {"Text", "HintPanel"},     {"Text", "Button"},         {"SecondaryText", "Panel"},
        {"SecondaryText", "Surface"}, {"DisabledText", "Panel"}, {"RulerLabel", "Sunken"},
        {"RulerLabel", "Panel"},   {"RulerLabel", "RealisticPanel"}, {"RulerLabel", "RulerPlate"},
        {"ButtonText", "Button"},   {"Text", "Button_Active"},
        {"ButtonText_Active", "Selection"}, {"Error", "Panel"}, {"Warning", "Panel"}};
    for (int s : {1, 2}) {
        const std::map<std::string, int> tones = schemeTones(banks[0][s]);
        for (auto const& [text, background] : pairs) {
            ASSERT_TRUE(tones.count(text) && tones.count(background)) << s << " " << text << " " << background;
            EXPECT_GE(contrast(tones.at(text), tones.at(background)), 4.5)
                << str(banks[0][s].name) << ": " << text << " on " << background;
        }
    }
}

} // namespace
} // namespace zek::test::quick_preset_selector_test
