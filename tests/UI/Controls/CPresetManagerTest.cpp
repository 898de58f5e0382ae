// Preset manager windows (PresetManagerTest.xml) over the loopback instance: lists,
// bank and preset commands, files through the scripted file dialog, and the
// shared-banks item they share.
#include "CPresetManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "CDynListPresets.h"
#include "CTextWrapper.h"
#include "CValueList.h"
#include "CWriteSeqBuffer.h"
#include "Other/ParamInterfaceTestSupport.h"
#include "ListNames.h"
#include "PresetNames.h"
#include "TextNames.h"
#include "UI/FileDialogTestHook.h"
#include "UI/ViewTestSupport.h"
#include "ZekTestEnv.h"
#include "ZekTestStores.h"

namespace zek::test {
void enterTextViewFonts();
} // namespace zek::test

namespace zek::test::preset_manager_test {

namespace {

namespace fs = std::filesystem;
using Raw = std::vector<unsigned char>;

Raw readFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return Raw(std::istreambuf_iterator<char>(in), {});
}

void writeFile(std::string const& path, Raw const& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()), (long)bytes.size());
}

// One compressed block of the stream form of source.
template <class T> Raw fileOf(T const& source, int tag) {
    CWriteSeqBuffer payload(256), file(256);
    EXPECT_EQ(source.exportData(payload), 0);
    CAppData::ByteBuffer bytes, out;
    payload.moveToBuffer(bytes);
    EXPECT_EQ(file.writeCompressedData(bytes, tag), 0);
    file.moveToBuffer(out);
    return Raw(out.data, out.data + out.capacity);
}

class PresetManagerTest : public ParamInterfaceTest {
protected:
    void SetUp() override {
        enterTextViewFonts();
        ensureViewRegistry();
        ParamInterfaceTest::SetUp();
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            static const CreatorRow rows[] = {
                {"test:preset-manager", &CPresetManager::create, &CPresetManager::registerHandlers},
                {"test:textview", &CTextView::create, &CTextView::registerHandlers},
                {"test:value-list", &CValueList::create, &CValueList::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        editor = openEditor();
        ASSERT_EQ(errorLines(ui->loadXMLData(CString("PresetManagerTest.xml"), false)), "");
        factory = master->getFactoryBank();
        pm = open("w1");
        ASSERT_NE(pm, nullptr);
    }
    void TearDown() override {
        setTestDialogProgram(CString());
        ParamInterfaceTest::TearDown();
    }

    // Opens a window of the manager; the registry's first report has arrived.
    CPresetManager* open(char const* name) {
        CObject* window = nullptr;
        EXPECT_EQ(errorLines(ui->createChild(window, CString("test:pm-window"), CString(name), true, nullptr, nullptr)),
                  "");
        tick();
        return window ? dynamic_cast<CPresetManager*>(window->findObject(CString(".pm"))) : nullptr;
    }
    void close(char const* name) {
        ui->findObject(CString(".") + name)->release();
        loop->pump();
    }

    static std::vector<std::string> paragraphs(CTextView* list) {
        std::vector<std::string> out;
        if (list->getIsNoItems()) return out;
        CTextEditor* e = list->getEditor();
        for (int i = 0; i < e->getParagraphCount(); ++i)
            out.push_back((e->getParagraph(i)->isDisabled ? "(off)" : "") +
                          std::string(e->getParagraph(i)->text.getCStr()));
        return out;
    }
    std::vector<std::string> banks(CPresetManager* m = nullptr) { return paragraphs((m ? m : pm)->getBankList()); }
    std::vector<std::string> presets(CPresetManager* m = nullptr) {
        return paragraphs((m ? m : pm)->getPresetList());
    }
    // What a click on a paragraph does: selects it and announces it.
    void select(CTextView* list, int paragraph) {
        list->getEditor()->selectParagraph(paragraph);
        ASSERT_EQ(errorLines(list->sendEvent(CString(names::EventSelectedParagraphChanged), false)), "");
    }
    void selectBank(int p) { select(pm->getBankList(), p); }
    void selectPreset(int p) { select(pm->getPresetList(), p); }
    void run(char const* event, AttrList const& attrs = {}, CPresetManager* m = nullptr) {
        CAttributeMap args;
        for (auto const& [key, value] : attrs)
            args[CString(key)].assignOptimal(CString(value));
        ASSERT_EQ(errorLines((m ? m : pm)->runEvent(CString(event), args)), "") << event;
        tick();
    }
    // The name editor's answer for paragraph of list.
    void rename(CTextView* list, int paragraph, char const* text) { rename(list, paragraph, CString(text)); }
    void rename(CTextView* list, int paragraph, CString const& text) {
        CAttributeMap args;
        args[CString(names::ArgText)].assignOptimal(text);
        args[CString(names::AttrParagraphIndex)] = paragraph;
        ASSERT_EQ(errorLines(list->onEditBoxTextChanged(args)), "");
        tick();
    }
    int errors(char const* command) {
        return (int)ui->findObject(CString(".") + command)->getIntAttribute("count");
    }
    // The displayed name of factory preset i.
    std::string nameOf(int i) { return extractPresetName((*factory)[i].name).getCStr(); }

    // The dialog program answers with path (cancel when empty); pumps until the
    // request is answered.
    void dialog(char const* event, std::string const& path) {
        const std::string script = dir / "dialog.sh";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir / "args.txt") << "'\nprintf '%s' '"
                              << path << "'\nexit " << (path.empty() ? 1 : 0) << "\n";
        chmod(script.c_str(), 0755);
        setTestDialogProgram(script.c_str());
        run(event);
        for (int i = 0; i < 2000 && FileDialog.dialogs.getCount() > 0; ++i) {
            loop->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        tick();
        tick();
    }
    std::string dialogArgs() {
        std::ifstream in(dir / "args.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A shared bank "A" with copies of factory presets 1 and 2, selected.
    void bankWithTwoPresets() {
        run(names::EventBankAdd);
        rename(pm->getBankList(), 2, "A");
        for (int preset : {1, 2}) {
            master->activateFactoryPreset(preset);
            run(names::EventPresetAdd);
            tick();
        }
        ASSERT_EQ(presets(), (std::vector<std::string>{nameOf(1), nameOf(2)}));
    }

    ScopedStores stores; // each case starts without stored banks
    Editor editor;
    CPresetManager* pm = nullptr;
    CAudioPresetBank const* factory = nullptr;
    TempFolder dir;
};

TEST_F(PresetManagerTest, ListsShowTheSessionAndFactoryBanks) {
    EXPECT_EQ(banks(), (std::vector<std::string>{"Session Bank", "Factory ROM"}));
    EXPECT_EQ(pm->getBankList()->getSelectedParagraph(), 0);
    ASSERT_EQ(presets().size(), 7u);
    EXPECT_EQ(presets()[0], "Default");
    EXPECT_EQ(pm->getPresetList()->getEditor()->activeParagraph, 0);

    selectBank(1);
    ASSERT_EQ(presets().size(), 7u);
    EXPECT_EQ(presets()[1], nameOf(1));
    EXPECT_EQ(pm->getPresetList()->getEditor()->activeParagraph, -1);
    auto disabled = [&](char const* path) {
        return dynamic_cast<CView*>(pm->findObject(CString(path)))->getIsOwnDisabled();
    };
    EXPECT_TRUE(disabled(".preset-buttons.load"));
    EXPECT_TRUE(disabled(".preset-buttons.add"));
    EXPECT_TRUE(disabled(".bank-buttons.delete"));
    EXPECT_FALSE(disabled(".preset-buttons.save"));

    // Activating a factory preset loads it into the current program.
    selectPreset(2);
    run(names::EventPresetActivate);
    EXPECT_EQ(master->getCurrentProgramName(), (*factory)[2].name);
}

TEST_F(PresetManagerTest, AddsABankAndAPresetAndRenamesThem) {
    run(names::EventBankAdd);
    EXPECT_EQ(banks(), (std::vector<std::string>{"Session Bank", "Factory ROM", "Bank"}));
    EXPECT_EQ(pm->getBankList()->getSelectedParagraph(), 2);
    rename(pm->getBankList(), 2, "Mine");
    EXPECT_EQ(banks(), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine"}));
    ASSERT_EQ(pm->getSharedBanks().getCount(), 1);
    EXPECT_EQ(pm->getSharedBanks()[0].getName(), CString("Mine"));

    master->activateFactoryPreset(1);
    run(names::EventPresetAdd);
    tick();
    EXPECT_EQ(presets(), (std::vector<std::string>{nameOf(1)}));
    EXPECT_EQ(pm->getPresetList()->getSelectedParagraph(), 0);
    rename(pm->getPresetList(), 0, "Warm");
    EXPECT_EQ(presets(), (std::vector<std::string>{"Warm"}));
    EXPECT_EQ(pm->getSharedBanks()[0][0].name, CString("168a:Warm"));
    EXPECT_TRUE(pm->getActions().isEmpty());
}

TEST_F(PresetManagerTest, SaveDialogPostsTheFileAndCancelSendsNothing) {
    bankWithTwoPresets();
    selectPreset(1);
    dialog(names::EventPresetSave, "");
    // No folder used yet: the dialog opens at home, proposing the prefix and the preset's name.
    EXPECT_EQ(dialogArgs(), "--file-selection\n--save\n--confirm-overwrite\n--filename=" +
                                std::string(std::getenv("HOME")) + "/ZIZ_" + nameOf(2) +
                                "\n"
                                "--file-filter=Compressed preset files | *.cpf\n");
    EXPECT_FALSE(fs::exists(dir / "x.cpf"));

    CObject* watcher = make(ui, "watcher", TagTestEventCounter);
    watcher->listenObject(pm->getFullName(), CString(names::EventOnPresetSave), CString("count"));
    dialog(names::EventPresetSave, dir / "x");
    EXPECT_EQ(watcher->getIntAttribute("count"), 1);
    EXPECT_EQ(readFile(dir / "x.cpf"), fileOf(pm->getSharedBanks()[0][1], PresetBlockTag));
}

// A preset saved from one bank and loaded into another reads back the same bytes;
// the Session Bank's program is saved through the instance.
TEST_F(PresetManagerTest, SavedPresetLoadsIntoAnotherBankByteForByte) {
    bankWithTwoPresets();
    selectPreset(0);
    dialog(names::EventPresetSave, dir / "x");
    run(names::EventBankAdd);
    ASSERT_EQ(pm->getBankList()->getSelectedParagraph(), 3);
    dialog(names::EventPresetLoad, dir / "x.cpf");
    ASSERT_EQ(presets(), (std::vector<std::string>{nameOf(1)}));
    dialog(names::EventPresetSave, dir / "y");
    EXPECT_EQ(readFile(dir / "y.cpf"), readFile(dir / "x.cpf"));

    selectBank(0);
    selectPreset(master->getCurrentProgram());
    dialog(names::EventPresetSave, dir / "session");
    CAudioPreset saved;
    ASSERT_EQ(errorLines(saved.load(CString((dir / "session.cpf").c_str()))), "");
    EXPECT_EQ(saved.name, master->getCurrentProgramName());
    EXPECT_EQ(errors(names::CommandErrorPresetSave), 0);
}

TEST_F(PresetManagerTest, RejectsAForeignOrDamagedBankFileOnceAndAddsNothing) {
    CAudioPresetBank file;
    file.setName("Imported");
    file.presets.add((*factory)[1]);
    file.presets.add((*factory)[2]);
    file.presets[1].name = "99ff:Foreign";
    writeFile(dir / "foreign.cbf", fileOf(file, BankBlockTag));
    Raw whole = fileOf(file, BankBlockTag);
    writeFile(dir / "cut.cbf", Raw(whole.begin(), whole.end() - 9));
    file.presets[1].name = "0000:Older";
    writeFile(dir / "compat.cbf", fileOf(file, BankBlockTag));

    int expected = 0;
    for (char const* name : {"foreign.cbf", "cut.cbf"}) {
        dialog(names::EventBankLoad, dir / name);
        EXPECT_EQ(errors(names::CommandErrorBankLoad), ++expected) << name;
        EXPECT_EQ(banks(), (std::vector<std::string>{"Session Bank", "Factory ROM"})) << name;
    }
    // The id the files may carry instead of the registry's own is adopted.
    selectBank(1);
    dialog(names::EventBankLoad, dir / "compat.cbf");
    EXPECT_EQ(errors(names::CommandErrorBankLoad), expected);
    EXPECT_EQ(banks(), (std::vector<std::string>{"Session Bank", "Factory ROM", "Imported"}));
    EXPECT_EQ(pm->getBankList()->getSelectedParagraph(), 2);
    EXPECT_EQ(pm->getSharedBanks()[0][1].name, CString("168a:Older"));
}

// Names typed into the manager are kept whole up to what every reader of its files takes: a string
// field of 61,440 bytes, a preset's "168a:" included. Named with 300 characters of four UTF-8 bytes
// each, a bank and a preset keep them all; with 100,000, the bank keeps 15,360 and the preset 15,358;
// their files load back.
TEST_F(PresetManagerTest, TypedNamesAreKeptToWhatTheirFilesReadBack) {
    bankWithTwoPresets();
    auto typed = [](int length) { return CString(std::wstring(std::size_t(length), L'\U0001F600').c_str()); };
    struct Case {
        int length, bank, preset;
    } const cases[] = {{300, 300, 300}, {100000, 15360, 15358}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.length);
        const CString bank = typed(c.bank), preset = CString("168a:") + typed(c.preset);
        selectBank(2);
        rename(pm->getBankList(), 2, typed(c.length));
        EXPECT_EQ(pm->getSharedBanks()[0].getName(), bank);
        selectPreset(0);
        rename(pm->getPresetList(), 0, typed(c.length));
        EXPECT_EQ(pm->getSharedBanks()[0][0].name, preset);
        dialog(names::EventPresetSave, dir / "long");
        dialog(names::EventBankSave, dir / "long");
        CAudioPreset saved;
        ASSERT_EQ(errorLines(saved.load(CString((dir / "long.cpf").c_str()))), "");
        EXPECT_EQ(saved.name, preset);
        dialog(names::EventBankLoad, dir / "long.cbf");
        ASSERT_EQ(pm->getSharedBanks().getCount(), 2);
        EXPECT_EQ(pm->getSharedBanks()[1].getName(), bank);
        EXPECT_EQ(pm->getSharedBanks()[1][0].name, preset);
        run(names::EventBankDelete);
    }
    EXPECT_EQ(errors(names::CommandErrorBankLoad), 0);
    EXPECT_EQ(errors(names::CommandErrorBankSave), 0);
    EXPECT_EQ(errors(names::CommandErrorPresetSave), 0);
}

TEST_F(PresetManagerTest, KeepsTheSelectionAcrossCloseAndReopen) {
    bankWithTwoPresets();
    selectPreset(1);
    close("w1");
    pm = open("w2");
    EXPECT_EQ(pm->getBankList()->getSelectedParagraph(), 2);
    EXPECT_EQ(pm->getPresetList()->getSelectedParagraph(), 1);
}

TEST_F(PresetManagerTest, TwoManagersOnOneStoreSeeEachOthersEdits) {
    CPresetManager* other = open("w2");
    run(names::EventBankAdd);
    EXPECT_EQ(banks(other), (std::vector<std::string>{"Session Bank", "Factory ROM", "Bank"}));
    run(names::EventBankDelete);
    EXPECT_EQ(banks(other), (std::vector<std::string>{"Session Bank", "Factory ROM"}));
}

// A preset that the instance reports without a name is added under the manager's default name.
TEST_F(PresetManagerTest, APresetReportedWithoutANameTakesTheDefaultName) {
    run(names::EventBankAdd);
    CAttributeMap none;
    ASSERT_EQ(errorLines(pm->runEvent(CString(names::EventPresetAdd), none)), "");
    int action = -1;
    for (auto const& pending : pm->getActions()) action = pending.key;
    ASSERT_GE(action, 0);
    CAudioPreset unnamed = (*factory)[1];
    unnamed.name = CString("168a:");
    ASSERT_EQ(errorLines(pm->onRegistryPresetData(action, unnamed)), "");
    tick();
    EXPECT_EQ(presets(), (std::vector<std::string>{"Preset"}));
    EXPECT_EQ(pm->getSharedBanks()[0][0].name, CString("168a:Preset"));
}

// A reply acts on the preset chosen when the request was made: Update replaces it under its
// own name, an insert goes above it, Add appends. A target preset that has gone before the reply
// leaves the reported preset appended under its own name; a bank that is no longer the one
// chosen takes nothing. Bank "A" holds factory presets 1 and 2; the instance reports preset 3.
TEST_F(PresetManagerTest, RepliesActOnTheirTargetAndAppendWhenItHasGone) {
    CAttributeMap none;
    auto deletePreset = [&](int p) {
        selectPreset(p);
        ASSERT_EQ(errorLines(pm->runEvent(CString(names::EventPresetDelete), none)), "");
    };
    struct Case {
        char const* what;
        char const* event;
        bool isInsert;
        int selected;
        std::function<void()> meanwhile; // between the request and its reply
        std::vector<int> names;          // factory presets named in bank 0 after the reply
        int replaced;                    // the preset that now holds the reported state; -1 none
    } const cases[] = {
        {"update", names::EventPresetReplace, false, 0, [] {}, {1, 2}, 0},
        {"update of a preset deleted meanwhile", names::EventPresetReplace, false, 1, [&] { deletePreset(1); },
         {1, 3}, 1},
        {"update of a preset whose place another took", names::EventPresetReplace, false, 0,
         [&] { deletePreset(0); }, {2, 3}, 1},
        {"insert", names::EventPresetAdd, true, 1, [] {}, {1, 3, 2}, 1},
        {"insert at a place gone meanwhile", names::EventPresetAdd, true, 1, [&] { deletePreset(1); }, {1, 3}, 1},
        {"add with a preset selected", names::EventPresetAdd, false, 0, [] {}, {1, 2, 3}, 2},
        {"update in a bank deleted and made anew meanwhile", names::EventPresetReplace, false, 0,
         [&] {
             ASSERT_EQ(errorLines(pm->runEvent(CString(names::EventBankDelete), none)), "");
             ASSERT_EQ(errorLines(pm->runEvent(CString(names::EventBankAdd), none)), "");
         },
         {}, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        while (!pm->getSharedBanks().isEmpty()) {
            selectBank(2);
            run(names::EventBankDelete);
        }
        ASSERT_NO_FATAL_FAILURE(bankWithTwoPresets());
        selectPreset(c.selected);
        master->activateFactoryPreset(3);
        tick();
        CAudioPreset state;
        master->acquirePreset(state, -1);
        CAttributeMap args;
        args[CString(names::ArgIsInsert)].assignBool(c.isInsert);
        ASSERT_EQ(errorLines(pm->runEvent(CString(c.event), args)), "");
        ASSERT_NO_FATAL_FAILURE(c.meanwhile());
        tick();
        tick();
        EXPECT_TRUE(pm->getActions().isEmpty());
        ASSERT_EQ(pm->getSharedBanks().getCount(), 1);
        CAudioPresetBank const& bank = pm->getSharedBanks()[0];
        std::vector<std::string> expected;
        for (int i : c.names)
            expected.push_back(nameOf(i));
        EXPECT_EQ(presets(), expected);
        for (int i = 0; i < bank.getItemCount(); ++i) {
            EXPECT_EQ(bank[i].name, CString("168a:") + extractPresetName(bank[i].name)) << i;
        }
        if (c.replaced < 0) continue;
        if (c.replaced >= bank.getItemCount()) {
            ADD_FAILURE() << "the reported preset is missing";
            continue;
        }
        EXPECT_EQ(pm->getPresetList()->getSelectedParagraph(), c.replaced);
        // The reported state, under the name it was given.
        CAudioPreset reported = bank[c.replaced];
        reported.name = state.name;
        EXPECT_EQ(fileOf(reported, PresetBlockTag), fileOf(state, PresetBlockTag));
    }
}

// A file that cannot be written, or only fails when it closes, runs the error
// command once and the command itself succeeds. The device that is always full
// is written only where it is the system's.
TEST_F(PresetManagerTest, UnwritableFilesRunTheSaveErrorCommand) {
    bankWithTwoPresets();
    CAppData::ByteBuffer payload;
    payload.allocinit(4);
    EXPECT_EQ(errorLines(pm->savePreset(CString((dir / "missing/x.cpf").c_str()), payload)), "");
    EXPECT_EQ(errors(names::CommandErrorPresetSave), 1);
    if (const std::string why = whyNoDevice("/dev/full"); !why.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(errorLines(pm->saveBank(CString("/dev/full"), payload)), "");
    EXPECT_EQ(errors(names::CommandErrorBankSave), 1);
}

// A damaged item shows the banks read whole, and the first store keeps it.
TEST_F(PresetManagerTest, ADamagedItemIsKeptBeforeTheFirstStore) {
    bankWithTwoPresets();
    close("w1");
    CAppData::ByteBuffer bytes;
    AppDataLocal.getData(CString("shared-banks"), bytes, CSharedBanks::ItemTag, true);
    ASSERT_GT(bytes.capacity, 8);
    CAppData::ByteBuffer cut;
    cut.allocinit(bytes.capacity - 3);
    std::copy(bytes.data, bytes.data + cut.capacity, cut.data);
    AppDataLocal.setData(CString("shared-banks"), cut, nullptr, CSharedBanks::ItemTag);
    const std::string folder = AppDataLocal.getUserFolder().getCStr();

    ScopedCaptureConsole capture;
    pm = open("w2");
    EXPECT_EQ(banks(), (std::vector<std::string>{"Session Bank", "Factory ROM"}));
    run(names::EventBankAdd);
    EXPECT_EQ(banks(), (std::vector<std::string>{"Session Bank", "Factory ROM", "Bank"}));
    CAppData::ByteBuffer kept;
    Raw file = readFile(folder + "shared-banks.damaged");
    CMemoryReader in(file.data(), (int)file.size());
    ASSERT_EQ(errorLines(in.readCompressedData(kept, CSharedBanks::ItemTag)), "");
    EXPECT_EQ(Raw(kept.data, kept.data + kept.capacity), Raw(cut.data, cut.data + cut.capacity));
}

// Two processes share the user's folder (two hosts, or a host that runs each plug-in in a
// process of its own). In a, a bank with presets 1 and 2; b starts, lists them, deletes preset 1
// and adds "From B"; a, still showing preset 1, updates it and adds "From A". Each change is made
// on the item as it stands: nothing b added or deleted comes back or goes, and a's update of the
// preset b deleted keeps a's state as a new preset under the program's name.
TEST_F(PresetManagerTest, TwoProcessesSharingTheFolderLoseNoPreset) {
    ASSERT_NO_FATAL_FAILURE(bankWithTwoPresets());
    selectPreset(0);
    const pid_t b = fork();
    if (b == 0) {
        // Process b: a fresh start on the same folder.
        AppDataLocal.forgetFoldersAndCache();
        CSharedBanks item;
        const CString name("shared-banks");
        if (item.load(AppDataLocal, name, true) != 0 || item.banks.getCount() != 1 || item.banks[0].getItemCount() != 2)
            _exit(2);
        const CString deleted = item.banks[0][0].name;
        CAudioPreset fromB = (*factory)[3];
        fromB.name = CString("168a:From B");
        const long err = item.update(AppDataLocal, name, nullptr, [&](CSharedBanks::BankList& banks) {
            banks[0].presets.erase(CSharedBanks::findPreset(banks[0], 0, deleted));
            banks[0].presets.add(fromB);
            return true;
        });
        _exit(err == 0 ? 0 : 3);
    }
    ASSERT_GT(b, 0);
    int status = 0;
    ASSERT_EQ(waitpid(b, &status, 0), b);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Process a has heard nothing of it.
    ASSERT_EQ(presets(), (std::vector<std::string>{nameOf(1), nameOf(2)}));
    master->activateFactoryPreset(4);
    tick();
    run(names::EventPresetReplace);
    tick();
    run(names::EventPresetAdd);
    tick();
    ASSERT_EQ(presets().size(), 4u);
    rename(pm->getPresetList(), 3, "From A");
    close("w1");

    // The next start.
    AppDataLocal.forgetFoldersAndCache();
    pm = open("w2");
    selectBank(2);
    EXPECT_EQ(presets(), (std::vector<std::string>{nameOf(2), "From B", nameOf(4), "From A"}));
}

// Banks, presets and the default kept where the preferences folder cannot be made (the user's
// configuration folder a regular file) last only as long as the process: each such change says
// so through the window's save error, and still works for the session.
TEST_F(PresetManagerTest, ChangesThatReachNoFileRunTheSaveError) {
    ASSERT_NO_FATAL_FAILURE(bankWithTwoPresets());
    const std::string notAFolder = dir / "config-file";
    writeFile(notAFolder, Raw{1});
    ScopedEnv config("XDG_CONFIG_HOME", notAFolder);
    AppDataLocal.forgetFoldersAndCache();
    struct Case {
        char const* event;
        char const* errorCommand;
        std::vector<std::string> banks;
    } const cases[] = {
        {names::EventBankAdd, names::CommandErrorBankSave, {"Session Bank", "Factory ROM", "A", "Bank"}},
        {names::EventPresetAdd, names::CommandErrorPresetSave, {"Session Bank", "Factory ROM", "A", "Bank"}},
        {names::EventPresetSetDefault, names::CommandErrorPresetSave, {"Session Bank", "Factory ROM", "A", "Bank"}},
        {names::EventBankDelete, names::CommandErrorBankSave, {"Session Bank", "Factory ROM", "A"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.event);
        selectPreset(0);
        const int before = errors(c.errorCommand);
        run(c.event);
        tick();
        EXPECT_EQ(errors(c.errorCommand), before + 1);
        EXPECT_EQ(banks(), c.banks);
    }
}

} // namespace
} // namespace zek::test::preset_manager_test
