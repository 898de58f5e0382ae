// The preset manager windows, the routing window and the shipped routing presets,
// made from the product's declarations over an in-process instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <vector>

#include "CAppData.h"
#include "CAudioInterfaceDataProvider.h"
#include "CAudioParamRegistry.h"
#include "CAudioParamUndo.h"
#include "CAudioPreset.h"
#include "CDynamicPalette.h"
#include "CFileWriter.h"
#include "CMemoryReader.h"
#include "CButton.h"
#include "CCaption.h"
#include "CControlArray.h"
#include "CDynListPresets.h"
#include "CFileDialog.h"
#include "CHIDInfo.h"
#include "CParamInterfaceClient.h"
#include "CSharedAttribute.h"
#include "CSharedBanks.h"
#include "CTextEditor.h"
#include "CTextView.h"
#include "CUIParam.h"
#include "CValueList.h"
#include "CView.h"
#include "CViewArea.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "CWriteSeqBuffer.h"
#include "Controls/CPresetManager.h"
#include "Core/LogCapture.h"
#include "ProductDeclarationsFixture.h"
#include "ProductLayouts.h"
#include "ProductLists.h"
#include "Resources/CFontObject.h"
#include "UI/ColorSchemeTestSupport.h"
#include "UI/FileDialogTestHook.h"
#include "UI/ScriptedDialog.h"
#include "ZekRunLoop.h"
#include "ZekTestEnv.h"
#include "ZekTestStores.h"

namespace zek::test::product_windows_test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

std::string utf8(CString const& text) {
    const CString::ByteBuffer bytes = text.convertToUTF8();
    char const* text8 = reinterpret_cast<char const*>(bytes.data);
    return text8 ? std::string(text8, strnlen(text8, (size_t)bytes.capacity)) : std::string();
}

std::vector<unsigned char> readFile(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ProductWindowsTest : public ProductDeclarationsTest {
protected:
    void SetUp() override {
        ProductDeclarationsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openEditor(connector));
        mainWindow = root->findObject(CString("ui.main-window"));
        ASSERT_NE(mainWindow, nullptr);
        ASSERT_EQ(errorMessage(root->findObjectChecked(registry, CString("plugin.param-registry"))), "");
        ASSERT_EQ(errorMessage(root->findObjectChecked(collector, CString("plugin.param-collector"))), "");
        // What the plug-in wrapper does once the instance is built: the registries
        // take their parameters.
        collector->enableRegistries();
        settle();
    }
    void TearDown() override {
        setTestDialogProgram(CString());
        layout.reset(); // before the instance it serves
        ProductDeclarationsTest::TearDown();
    }

    CView* open(char const* tag, char const* name) {
        CObject* made = nullptr;
        EXPECT_EQ(errorLines(mainWindow->createChild(made, CString(tag), CString(name), true, nullptr, nullptr)), "");
        settle();
        return dynamic_cast<CView*>(made);
    }
    // The instance's answers and whatever was posted meanwhile.
    void settle() { settleAnswers(connector); }
    // The instance as a host of the layout sets it up, until the test ends.
    void useLayout(ChannelLayout const& channels) {
        layout.emplace(root, channels);
        ASSERT_TRUE(layout->isReady());
        settle();
    }
    CView* view(CObject* from, char const* path) {
        auto* v = dynamic_cast<CView*>(from->findObject(CString(path)));
        EXPECT_NE(v, nullptr) << path;
        return v;
    }
    void click(CObject* from, char const* path) {
        CView* button = view(from, path);
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(errorLines(button->runCommand(CString("mouse-release"), nullptr)), "") << path;
        settle();
    }
    // Clicks the view at path with a stand-in "xdg-open" first on PATH, which writes its
    // arguments: gives their count and the first, "count|first", once it has run.
    std::string addressOpenedBy(CObject* from, char const* path) {
        const std::string out = dir / "arguments";
        std::filesystem::remove(out);
        {
            std::ofstream script(dir / "xdg-open");
            script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << out << ".tmp\"\nmv \"" << out
                   << ".tmp\" \"" << out << "\"\n";
        }
        chmod((dir / "xdg-open").c_str(), 0755);
        ScopedEnv pathVariable("PATH", dir.path() + ":/usr/bin:/bin");
        click(from, path);
        std::string seen;
        for (int i = 0; i < 1000 && seen.empty(); ++i) {
            platform::RunLoop::current()->pump();
            std::ifstream in(out);
            std::getline(in, seen);
            if (seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return seen;
    }
    // The popup window the view opened last, or null.
    static CView* openedWindow(CView* owner) {
        CView* found = nullptr;
        for (auto const& child : owner->getChilds())
            if (child->getName().isBeginningEqual("popup-")) found = dynamic_cast<CView*>(child.get());
        return found;
    }
    // Presses the button: the popup window it opened, or null.
    CView* popupOf(CView* button) {
        EXPECT_EQ(errorLines(button->runCommand(CString("mouse-press"), nullptr)), "");
        settle();
        return openedWindow(button);
    }
    static Names paragraphs(CTextView* list) {
        Names out;
        if (list->getIsNoItems()) return out;
        CTextEditor* e = list->getEditor();
        for (int i = 0; i < e->getParagraphCount(); ++i) out.push_back(e->getParagraph(i)->text.getCStr());
        return out;
    }
    void select(CTextView* list, int paragraph) {
        list->getEditor()->selectParagraph(paragraph);
        ASSERT_EQ(errorLines(list->sendEvent(CString("selected-paragraph-changed"), false)), "");
        settle();
    }
    // Clicks the paragraph as the user does (hover, press, release), twice: a click on the
    // selected paragraph arms the list's click-to-edit timer, whose tick is run at once.
    // Whether a name editor opened; it stays open.
    bool secondClick(CTextView* list, int paragraph) {
        list->hideEditBox();
        settle();
        CAttributeMap at;
        at[CString("x")] = 10.0;
        at[CString("y")] = list->getEditor()->getParagraph(paragraph)->y + 4.0;
        for (int click = 0; click < 2; ++click) {
            EXPECT_EQ(errorLines(list->onMouseMove(at)), "");
            EXPECT_EQ(errorLines(list->onMousePress(at)), "");
            EXPECT_EQ(errorLines(list->onMouseRelease(at)), "");
            settle();
        }
        if (list->findObject(CString(".editbox-timer"))) {
            EXPECT_EQ(errorLines(list->runEvent(CString("editbox-timer"))), "");
        }
        EXPECT_EQ(errorLines(list->updateDelayedOperations()), "");
        return list->findObject(CString(".temp-editbox")) != nullptr;
    }
    // A second click on the selected paragraph opens its name editor; typing text and
    // leaving the box reports it to the list.
    void renameWithEditBox(CTextView* list, char const* text) {
        ASSERT_TRUE(secondClick(list, list->getSelectedParagraph())) << "no edit box";
        CObject* box = list->findObject(CString(".temp-editbox"));
        ASSERT_NE(box, nullptr) << "no edit box";
        CObject* readout = box->findObject(CString(".readout"));
        ASSERT_NE(readout, nullptr);
        CAttributeMap result;
        result[CString("text")].assignOptimal(CString(text));
        result[CString("paragraph-index")] = list->getSelectedParagraph();
        result[CString("is-cancelled")].assignBool(false);
        ASSERT_EQ(errorLines(readout->sendEvent(CString("editbox-text-changed"), result, false)), "");
        settle();
    }
    // The scripted file dialog answers with path (cancel when empty).
    void dialog(CObject* from, char const* button, fs::path const& path) {
        const fs::path script = fs::path(dir.path()) / "dialog.sh";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' '" << path.string() << "'\nexit "
                              << (path.empty() ? 1 : 0) << "\n";
        chmod(script.c_str(), 0755);
        setTestDialogProgram(CString(script.c_str()));
        click(from, button);
        for (int i = 0; i < 2000 && FileDialog.dialogs.getCount() > 0; ++i) {
            platform::RunLoop::current()->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        settle();
    }
    // Element i of a routing parameter as the editor sees it, through the handle of a
    // control array of the routing window.
    double element(CObject* window, char const* array, int i) {
        auto* param = dynamic_cast<CUIParam*>(window->findObject(CString(array) + ".ui-param-values"));
        EXPECT_NE(param, nullptr) << array;
        return param ? double(param->getRealValue(i, -1)) : -1.0;
    }

    ScopedStores prefs; // no banks, presets or settings of the machine's user or of other cases
    TempFolder dir;
    cptr<CParamInterfaceClientConnectorUni*> connector;
    cptr<CAudioParamRegistry*> registry;
    cptr<CAudioParamCollector*> collector;
    CObject* mainWindow = nullptr;
    std::optional<LayoutInstance> layout;
};

TEST_F(ProductWindowsTest, PresetManagerAddsRenamesSavesAndLoadsThroughItsButtons) {
    auto* pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager", "pm"));
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(std::string(pm->getStringAttribute(CString("title")).getCStr()), "Preset Manager");
    CTextView* banks = pm->getBankList();
    CTextView* presets = pm->getPresetList();
    ASSERT_NE(banks, nullptr);
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(paragraphs(banks), (Names{"Session Bank", "Factory ROM"}));

    click(pm, ".c.banks.buttons.add");
    ASSERT_EQ(paragraphs(banks), (Names{"Session Bank", "Factory ROM", "Bank"}));
    renameWithEditBox(banks, "Mine");
    EXPECT_EQ(paragraphs(banks), (Names{"Session Bank", "Factory ROM", "Mine"}));

    // The current program joins the bank under its own name; the edit box renames it.
    const std::string program = extractPresetName(registry->getCurrentProgramName()).getCStr();
    click(pm, ".c.presets.buttons.add");
    ASSERT_EQ(paragraphs(presets), (Names{program}));
    renameWithEditBox(presets, "Warm");
    ASSERT_EQ(paragraphs(presets), (Names{"Warm"}));

    // Saved through the scripted dialog, loaded into a second bank: the same bytes.
    dialog(pm, ".c.presets.buttons.save", fs::path(dir.path()) / "x");
    ASSERT_TRUE(fs::exists(fs::path(dir.path()) / "x.cpf"));
    click(pm, ".c.banks.buttons.add");
    ASSERT_EQ(banks->getSelectedParagraph(), 3);
    EXPECT_EQ(paragraphs(presets), Names{});
    dialog(pm, ".c.presets.buttons.load", fs::path(dir.path()) / "x.cpf");
    ASSERT_EQ(paragraphs(presets), (Names{"Warm"}));
    select(presets, 0);
    dialog(pm, ".c.presets.buttons.save", fs::path(dir.path()) / "y");
    EXPECT_EQ(readFile(fs::path(dir.path()) / "y.cpf"), readFile(fs::path(dir.path()) / "x.cpf"));
    ASSERT_EQ(pm->getSharedBanks().getCount(), 2);

    // Closing and reopening keeps the selection.
    select(banks, 2);
    pm->release();
    settle();
    pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager", "pm2"));
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->getBankList()->getSelectedParagraph(), 2);
    EXPECT_EQ(paragraphs(pm->getPresetList()), (Names{"Warm"}));
}

// Every save of the editor asks before it replaces a file: the preset, bank and colour-scheme
// saves tell zenity to ask for the file it returns, and a name typed without the
// extension, which the file then gains, is asked for again. "Cancel" keeps the file and opens
// the dialog anew; "Replace" writes it.
TEST_F(ProductWindowsTest, EverySaveAsksBeforeReplacingAFile) {
    writeStandInZenity(dir, dir / "zenity");
    setTestDialogProgram(CString((dir / "zenity").c_str()));
    auto* pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager", "pm"));
    CView* settings = open("ui:win-settings", "settings");
    ASSERT_TRUE(pm && settings);
    click(pm, ".c.banks.buttons.add");
    click(pm, ".c.presets.buttons.add");
    struct Case {
        char const* extension;
        std::function<long()> save;
    } const cases[] = {
        {"cpf",
         [&] { return view(pm, ".c.presets.buttons.save")->runCommand(CString("mouse-release"), nullptr); }},
        {"cbf",
         [&] { return view(pm, ".c.banks.buttons.save")->runCommand(CString("mouse-release"), nullptr); }},
        {"ccf",
         [&] { return view(settings, ".colors-row.save")->runCommand(CString("mouse-release"), nullptr); }},
    };
    auto save = [&](Case const& c, std::vector<std::string> const& names, int question) {
        answerDialogs(dir, names, question);
        ASSERT_EQ(errorLines(c.save()), "");
        awaitDialogs(*platform::RunLoop::current());
        settle();
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.extension);
        const fs::path mine = fs::path(dir.path()) / (std::string("mine.") + c.extension);
        std::ofstream(mine) << "mine";
        save(c, {"mine"}, 1);
        const std::vector<std::string> calls = dialogCalls(dir);
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].rfind("--file-selection|--save|--confirm-overwrite|", 0), 0u) << calls[0];
        EXPECT_EQ(calls[1].rfind("--question|", 0), 0u) << calls[1];
        EXPECT_NE(calls[1].find(std::string("\"mine.") + c.extension + "\" already exists"),
                  std::string::npos);
        EXPECT_NE(calls[2].find("|--filename=" + dir.path() + "/mine|"), std::string::npos) << calls[2];
        EXPECT_EQ(readFile(mine), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));

        save(c, {"mine"}, 0);
        EXPECT_EQ(dialogCalls(dir).size(), 2u);
        EXPECT_GT(readFile(mine).size(), 4u) << "the file was not replaced";
    }
}

// A second click on the selected item of a list opens its name editor where renaming is allowed
// (a shared bank, a preset outside the Factory ROM): the lists are the way to rename, and no
// preset manager window has a Rename button.
TEST_F(ProductWindowsTest, ASecondClickRenamesWhereRenamingIsAllowed) {
    auto* pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager", "pm"));
    ASSERT_NE(pm, nullptr);
    CTextView* banks = pm->getBankList();
    CTextView* presets = pm->getPresetList();
    ASSERT_TRUE(banks && presets);
    struct Case {
        char const* what;
        int bank, preset;
        bool isBankRenamed, isPresetRenamed;
    } const cases[] = {
        {"a program of the session", 0, 0, false, true},
        {"a factory preset", 1, 0, false, false},
        {"an empty shared bank", 2, -1, true, false},
        {"a preset of a shared bank", 3, 0, true, true},
    };
    click(pm, ".c.banks.buttons.add");
    click(pm, ".c.banks.buttons.add");
    click(pm, ".c.presets.buttons.add");
    // The name editors the new items opened.
    for (CTextView* list : {banks, presets}) {
        ASSERT_EQ(errorLines(list->updateDelayedOperations()), "");
        list->hideEditBox();
    }
    settle();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        select(banks, c.bank);
        if (c.preset >= 0) select(presets, c.preset);
        ASSERT_EQ(banks->getSelectedParagraph(), c.bank);
        EXPECT_EQ(secondClick(banks, c.bank), c.isBankRenamed);
        banks->hideEditBox();
        settle();
        if (c.preset >= 0) {
            EXPECT_EQ(secondClick(presets, c.preset), c.isPresetRenamed);
            presets->hideEditBox();
            settle();
        }
    }
    // The routing presets have a preset list only; a second click renames there too.
    auto* routing = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager-routing", "routing"));
    ASSERT_NE(routing, nullptr);
    click(routing, ".c.presets.buttons.add");
    renameWithEditBox(routing->getPresetList(), "Wide");
    EXPECT_EQ(paragraphs(routing->getPresetList()), (Names{"Wide"}));

    CView* colours = nullptr;
    {
        CObject* editor = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWindow("ui:uicolor-editor", editor));
        ASSERT_NO_FATAL_FAILURE(openFrom(view(editor, ".title-bar.presets-button"), colours));
        settle();
    }
    for (CView* window : {static_cast<CView*>(pm), static_cast<CView*>(routing), colours}) {
        ASSERT_NE(window, nullptr);
        for (CButton* button : descendants<CButton>(window)) {
            EXPECT_NE(utf8(button->getStringAttribute(CString("title"))), "Rename")
                << button->getFullName().getCStr();
        }
        for (char const* attr : {"bank-rename-button-path", "preset-rename-button-path"}) {
            EXPECT_FALSE(window->hasAttribute(CString(attr))) << attr;
        }
    }
}

// Add puts the instance's settings at the end of the selected bank, whichever preset is selected.
// An Update (its confirmation's OK runs "preset-replace") whose preset is deleted before the
// instance answers adds them at the end too, under their own name, and selects them.
TEST_F(ProductWindowsTest, AddAndAnUpdateWhosePresetIsGoneAppend) {
    auto* pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager", "pm"));
    ASSERT_NE(pm, nullptr);
    CTextView* presets = pm->getPresetList();
    click(pm, ".c.banks.buttons.add");
    Names names;
    auto current = [&](int factoryPreset) {
        registry->activateFactoryPreset(factoryPreset);
        settle();
        return std::string(extractPresetName(registry->getCurrentProgramName()).getCStr());
    };
    for (int factoryPreset : {1, 2}) {
        names.push_back(current(factoryPreset));
        if (!paragraphs(presets).empty()) select(presets, 0);
        click(pm, ".c.presets.buttons.add");
        ASSERT_EQ(paragraphs(presets), names);
        EXPECT_EQ(presets->getSelectedParagraph(), int(names.size()) - 1);
    }
    const std::string third = current(3);
    select(presets, 0);
    CAttributeMap none;
    ASSERT_EQ(errorLines(pm->runEvent(CString("preset-replace"), none)), "");
    ASSERT_EQ(errorLines(pm->runEvent(CString("preset-delete"), none)), "");
    settle();
    EXPECT_EQ(paragraphs(presets), (Names{names[1], third}));
    EXPECT_EQ(presets->getSelectedParagraph(), 1);
}

// A right click chooses a row only in the popup lists. In the preset managers' lists it leaves
// the selection as it was and, on the selected row, opens no name editor as a second left click
// there does.
TEST_F(ProductWindowsTest, OnlyThePopupListsSelectOnARightClick) {
    auto* pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager", "pm"));
    auto* routing = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager-routing", "routing"));
    ASSERT_TRUE(pm && routing);
    for (int i = 0; i < 2; ++i)
        click(routing, ".c.presets.buttons.add");
    CView* popup = popupOf(view(mainWindow, ".top-bar.presets-button"));
    ASSERT_NE(popup, nullptr);
    auto* popupList = dynamic_cast<CTextView*>(popup->findObject(CString(".panel.list")));
    ASSERT_NE(popupList, nullptr);
    // Right release over the paragraph, the pointer come to it first.
    auto rightClick = [&](CTextView* list, int paragraph) {
        CAttributeMap at;
        at[CString("x")] = 10.0;
        at[CString("y")] = list->getEditor()->getParagraph(paragraph)->y + 4.0;
        EXPECT_EQ(errorLines(list->onMouseMove(at)), "");
        EXPECT_EQ(errorLines(list->onMouseReleaseR(at)), "");
        settle();
    };
    struct Case {
        char const* what;
        CTextView* list;
        bool selects;
    } const cases[] = {
        {"the preset manager's banks", pm->getBankList(), false},
        {"the preset manager's presets", pm->getPresetList(), false},
        {"the routing presets", routing->getPresetList(), false},
        {"the preset popup", popupList, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.list, nullptr);
        ASSERT_EQ(errorLines(c.list->updateDelayedOperations()), "");
        c.list->hideEditBox();
        settle();
        ASSERT_GE(c.list->getEditor()->getParagraphCount(), 2);
        if (!c.selects) select(c.list, 0);
        const int before = c.list->getSelectedParagraph();
        const int other = before == 1 ? 0 : 1;
        rightClick(c.list, other);
        EXPECT_EQ(c.list->getSelectedParagraph(), c.selects ? other : before);
        if (c.selects) continue;
        for (int i = 0; i < 2; ++i)
            rightClick(c.list, before);
        EXPECT_EQ(c.list->findObject(CString(".editbox-timer")), nullptr) << "a right click renames";
        EXPECT_EQ(c.list->findObject(CString(".temp-editbox")), nullptr) << "a right click renames";
    }
}

// What a preset manager cannot take back asks first: its button opens the confirmation, which
// blocks the manager while it is open. Cancel and the close glyph leave everything as it was; OK
// carries the action out, and no key does: Return and Escape leave the question open. So one
// click on a bank's Delete no longer drops the bank with all its presets.
TEST_F(ProductWindowsTest, DeleteUpdateAndDefaultAskFirstAndOnlyOKActs) {
    auto* pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager", "pm"));
    ASSERT_NE(pm, nullptr);
    click(pm, ".c.banks.buttons.add");
    click(pm, ".c.presets.buttons.add");
    for (CTextView* list : {pm->getBankList(), pm->getPresetList()}) {
        ASSERT_EQ(errorLines(list->updateDelayedOperations()), "");
        list->hideEditBox();
    }
    settle();
    select(pm->getPresetList(), 0);
    ASSERT_EQ(pm->getSharedBanks().getCount(), 1);
    ASSERT_EQ(pm->getSharedBanks()[0].getItemCount(), 1);
    auto stored = [&] {
        CWriteSeqBuffer buffer(4096);
        EXPECT_EQ(errorLines(pm->getSharedBanks()[0][0].exportData(buffer)), "");
        CAppData::ByteBuffer bytes;
        buffer.moveToBuffer(bytes);
        return std::vector<unsigned char>(bytes.data, bytes.data + bytes.capacity);
    };
    const std::vector<unsigned char> added = stored();
    // The instance's settings change: the preset no longer holds them.
    registry->activateFactoryPreset(1);
    settle();
    auto hasDefault = [] {
        CAppData::ByteBuffer bytes;
        AppDataLocal.getData(CString(CAudioParamRegistry::DefPresetItemName), bytes, PresetBlockTag, true);
        return bytes.capacity > 0;
    };
    ASSERT_FALSE(hasDefault());

    // Opens the confirmation from the button: the window, or null.
    auto ask = [&](char const* button) -> CView* {
        CView* b = view(pm, button);
        if (!b) return nullptr;
        EXPECT_EQ(errorLines(b->runCommand(CString("mouse-release"), nullptr)), "") << button;
        settle();
        CView* window = openedWindow(b);
        EXPECT_NE(window, nullptr) << button << " asked nothing";
        if (window) {
            EXPECT_EQ(std::string(window->getMadeFrom()->getName().getCStr()), "ui:win-confirmation");
        }
        return window;
    };
    // A key as the desktop gives it to the confirmation's own window.
    auto key = [&](CView* window, int code) {
        auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
        ASSERT_NE(renderer, nullptr);
        auto* native = static_cast<platform::HeadlessWindow*>(renderer->getNativeWindow());
        ASSERT_NE(native, nullptr);
        native->key(code);
        settle();
    };
    struct Case {
        char const* button;
        char const* title;
        std::function<bool()> isDone;
    } const cases[] = {
        {".c.presets.buttons.replace", "Update preset", [&] { return stored() != added; }},
        {".c.presets.buttons.set-default", "Default preset", hasDefault},
        {".c.banks.buttons.delete", "Delete bank", [&] { return pm->getSharedBanks().getCount() == 0; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.button);
        for (char const* no : {".button-row.cancel-button", ".title-bar.close-button"}) {
            SCOPED_TRACE(no);
            CView* window = ask(c.button);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(std::string(window->getStringAttribute(CString("title")).getCStr()), c.title);
            EXPECT_TRUE(pm->getBoolAttribute(CString("is-blocked"))) << "the manager takes clicks meanwhile";
            click(window, no);
            EXPECT_EQ(openedWindow(view(pm, c.button)), nullptr) << "the confirmation stayed open";
            EXPECT_FALSE(pm->getBoolAttribute(CString("is-blocked")));
            EXPECT_FALSE(c.isDone());
        }
        CView* window = ask(c.button);
        ASSERT_NE(window, nullptr);
        for (int code : {platform::KeyEscape, platform::KeyReturn}) {
            ASSERT_NO_FATAL_FAILURE(key(window, code));
            EXPECT_EQ(openedWindow(view(pm, c.button)), window) << "a key answered the confirmation";
            EXPECT_FALSE(c.isDone()) << "a key acted";
        }
        click(window, ".button-row.ok-button");
        EXPECT_EQ(openedWindow(view(pm, c.button)), nullptr);
        EXPECT_TRUE(c.isDone());
    }
    // The routing and colour presets' Update asks too.
    auto* routing = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager-routing", "routing"));
    CView* colours = nullptr;
    {
        CObject* editor = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWindow("ui:uicolor-editor", editor));
        ASSERT_NO_FATAL_FAILURE(openFrom(view(editor, ".title-bar.presets-button"), colours));
        settle();
    }
    for (CView* manager : {static_cast<CView*>(routing), colours}) {
        ASSERT_NE(manager, nullptr);
        SCOPED_TRACE(manager->getFullName().getCStr());
        click(manager, ".c.presets.buttons.add");
        CView* update = view(manager, ".c.presets.buttons.replace");
        ASSERT_NE(update, nullptr);
        EXPECT_EQ(std::string(update->getStringAttribute(CString("title")).getCStr()), "Update");
        ASSERT_EQ(errorLines(update->runCommand(CString("mouse-release"), nullptr)), "");
        settle();
        CView* window = openedWindow(update);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(std::string(window->getStringAttribute(CString("confirm-event")).getCStr()), "preset-replace");
        EXPECT_EQ(window->getStringAttribute(CString("owner-window")), manager->getFullName());
        click(window, ".button-row.cancel-button");
    }
}

// Each failure the manager reports opens a message window with its own text.
TEST_F(ProductWindowsTest, PresetManagerFailuresOpenTheirMessageWindows) {
    CView* pm = open("ui:win-preset-manager", "pm");
    ASSERT_NE(pm, nullptr);
    struct Case {
        char const* command;
        char const* title;
        char const* message;
    } const cases[] = {
        {"error-bank-load", "Bank file load", "Unsupported file or file read error."},
        {"error-bank-save", "Bank file save", "File write error."},
        {"error-preset-load", "Preset file load", "Unsupported file or file read error."},
        {"error-preset-save", "Preset file save", "File write error."},
        {"error-preset-type", "Preset file load", "Unsupported preset type."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.command);
        CObject* params = pm->findObject(CString(".") + c.command + ".params");
        ASSERT_NE(params, nullptr);
        EXPECT_EQ(std::string(params->getStringAttribute(CString("popup-tag")).getCStr()), "ui:win-error-message");
        auto param = [&](char const* name) {
            return std::string(params->findObject(CString(".") + name)->getStringAttribute(CString("value")).getCStr());
        };
        EXPECT_EQ(param("title"), c.title);
        EXPECT_EQ(param("title-message"), c.message);
        EXPECT_EQ(param("owner-window"), std::string(pm->getFullName().getCStr()));
        ASSERT_EQ(errorLines(pm->runCommand(CString(c.command), nullptr)), "");
    }
    // An unwritable place: the save command's window, and the manager carries on.
    ASSERT_EQ(errorLines(static_cast<CPresetManager*>(pm)->savePreset(CString("/nonexistent/dir/x.cpf"), {})), "");
}

// A damaged shared-banks item hides the user's banks: opening the preset manager says so in
// its bank-load window, on the run loop's turn after the window is made, once for each damaged
// file, which is kept aside beside the item.
TEST_F(ProductWindowsTest, ADamagedBanksItemIsSaidOnceWhenThePresetManagerOpens) {
    const fs::path folder(utf8(AppDataLocal.getUserFolder()));
    for (int file = 0; file < 2; ++file) {
        SCOPED_TRACE(file);
        CAppData::ByteBuffer twoBanksThatEnd;
        twoBanksThatEnd.allocinit(4);
        std::fill(twoBanksThatEnd.data, twoBanksThatEnd.data + 4, 0);
        twoBanksThatEnd.data[0] = 2;
        AppDataLocal.setData(CString("shared-banks"), twoBanksThatEnd, nullptr, CSharedBanks::ItemTag);
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening);
            CObject* made = nullptr;
            ASSERT_EQ(errorLines(mainWindow->createChild(made, CString("ui:win-preset-manager"), CString("pm"), true,
                                                         nullptr, nullptr)),
                      "");
            auto* pm = dynamic_cast<CView*>(made);
            ASSERT_NE(pm, nullptr);
            EXPECT_EQ(openedWindow(pm), nullptr) << "a window opened inside the making";
            settle();
            CView* window = openedWindow(pm);
            if (opening == 0) {
                ASSERT_NE(window, nullptr) << "nothing said";
                EXPECT_EQ(utf8(window->getStringAttribute(CString("title"))), "Bank file load");
                EXPECT_EQ(utf8(window->getStringAttribute(CString("title-message"))),
                          "Unsupported file or file read error.");
            } else {
                EXPECT_EQ(window, nullptr) << "said twice";
            }
            pm->release();
            settle();
        }
        EXPECT_EQ(readFile(folder / (file == 0 ? "shared-banks.damaged" : "shared-banks.damaged-2")),
                  readFile(folder / "shared-banks"));
    }
}

TEST_F(ProductWindowsTest, ShippedRoutingPresetsAreListedAndActivate) {
    CSharedBanks shipped;
    ASSERT_EQ(errorLines(shipped.load(CSharedBanks::getStore(true), CString("routing-presets-sys"), true)), "");
    ASSERT_EQ(shipped.banks.getCount(), 1);
    Names names;
    for (int i = 0; i < shipped.banks[0].getItemCount(); ++i) {
        EXPECT_TRUE(shipped.banks[0][i].name.isBeginningEqual("ZKIO:"));
        names.push_back(extractPresetName(shipped.banks[0][i].name).getCStr());
    }
    EXPECT_EQ(names, (Names{"Stereo", "Mid/Side", "Left only", "Right only", "5.1 (L R C LFE Ls Rs)"}));

    CView* window = open("ui:win-routing", "routing");
    ASSERT_NE(window, nullptr);
    cptr<CDynListPresets*> list;
    ASSERT_EQ(errorMessage(window->findObjectChecked(list, CString(".preset-list"))), "");
    CStringList items;
    list->getListItems(0, items, false);
    ASSERT_GE(items.getCount(), 5);
    EXPECT_EQ(std::string(items[1].getCStr()), "Mid/Side");

    // The Presets button's choice activates the preset on the instance.
    CAttributeMap result;
    result[CString("list-id")] = 0;
    result[CString("index")] = 1;
    ASSERT_EQ(errorLines(view(window, ".c.preset-row.presets-button")->runCommand(CString("popup-result"), &result)), "");
    settle();
    // Channels C and D, a mid/side pair, in groups 1 and 2.
    for (int channel : {0, 1}) {
        EXPECT_EQ(element(window, ".c.channels.pairs", channel), 1.0);
        EXPECT_EQ(element(window, ".c.channels.grouping", channel), double(channel));
    }
}

// The routing window by processing channel, as a user reroutes a stereo instance: the left input
// routed from C to E moves to E's title, and the top bar's inputs of the edited group lose it; E's
// group and pair buttons show and write E's group and pair, and the top bar follows; the outputs
// keep the channels the user chose, until the user chooses E for the first. Each choice is one
// undo step, and undo takes the window and the top bar back with it.
TEST_F(ProductWindowsTest, TheRoutingWindowSetsEachChannelsGroupAndPair) {
    ASSERT_NO_FATAL_FAILURE(useLayout(StereoLayout));
    CView* window = open("ui:win-routing", "routing");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(std::string(window->getStringAttribute(CString("window-position-id")).getCStr()), "routing");
    // What a column shows, row by row: its titles, or its buttons' titles.
    auto column = [&](char const* path) {
        auto* array = dynamic_cast<CControlArray*>(window->findObject(CString(".c.") + path));
        if (!array) return std::string("(no ") + path + ")";
        std::string text;
        for (int i = 0; i < array->getObjectCount(); ++i) {
            CObject* shown = array->getObject(i)->findObject(CString(".button"));
            if (!shown) shown = array->getObject(i)->findObject(CString(".label"));
            text += (i ? ", " : "") + (shown ? utf8(shown->getStringAttribute(CString("title"))) : "?");
        }
        return text;
    };
    auto* topBar = dynamic_cast<CValueList*>(
        mainWindow->findObject(CString(".top-bar.group-label.audio-routing-labels")));
    ASSERT_NE(topBar, nullptr);
    auto edited = [&] {
        std::string text;
        CStringList const& items = topBar->getValues(false);
        for (int i = 0; i < items.getCount(); ++i) {
            if (i) text += ", ";
            text += utf8(items[i]);
        }
        return text;
    };
    auto routed = [&](char const* param) {
        CAudioParam& p = collector->getParam(CString("plugin.modMain.io-params.") + param);
        CSyncKeeper keep(p.getLock());
        std::string text;
        for (int e = 0; e < 8; ++e) {
            if (e) text += ' ';
            text += std::to_string(std::lround(p.getStorage().getElementValue(0, e, -1.0)));
        }
        return text;
    };
    auto choose = [&](char const* array, int row, int item) {
        CAttributeMap result;
        result[CString("index")] = item;
        CView* button = view(window, (std::string(".c.") + array + ".object" + std::to_string(row) + ".button").c_str());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(errorLines(button->runEvent(CString("popup-result"), result)), "");
    };
    auto* client = dynamic_cast<CParamInterfaceClient*>(root->findObject(CString("ui.interface-client")));
    ASSERT_NE(client, nullptr);
    CView* history = view(mainWindow, ".top-bar.history");
    ASSERT_NE(history, nullptr);
    auto undo = [&] { EXPECT_EQ(errorLines(history->runEvent(CString("undo-clicked"))), ""); };

    struct State {
        char const* titles;   // the channels' titles
        char const* groups;   // their group buttons
        char const* pairs;    // their pair buttons
        char const* inputs;   // the inputs' buttons
        char const* outputs;  // the outputs' buttons
        char const* topBar;   // the edited group's inputs
        char const* routing;  // in-routing; grouping; ms-pairs; out-routing
    };
    struct Step {
        char const* what;
        std::function<void()> act;
        char const* undoStep; // the undo step it adds; null: none
        State state;
    };
    const State start{"C, D, E, F, G, H, I, J",
                      "STEREO, STEREO, G-2, G-2, G-3, G-3, G-4, G-4",
                      "off, off, off, off, off, off, off, off",
                      "C, D",
                      "C, D",
                      "L[SUP]C[/SUP], R[SUP]D[/SUP]",
                      "1 2 0 0 0 0 0 0; 0 0 1 1 2 2 3 3; 0 0 0 0 0 0 0 0; 1 2 0 0 0 0 0 0"};
    const State toE{start.titles,
                    start.groups,
                    start.pairs,
                    "E, D",
                    "C, D",
                    "R[SUP]D[/SUP]",
                    "3 2 0 0 0 0 0 0; 0 0 1 1 2 2 3 3; 0 0 0 0 0 0 0 0; 1 2 0 0 0 0 0 0"};
    const State eInStereo{toE.titles,
                          "STEREO, STEREO, STEREO, G-2, G-3, G-3, G-4, G-4",
                          start.pairs,
                          toE.inputs,
                          toE.outputs,
                          "R[SUP]D[/SUP], L[SUP]E[/SUP]",
                          "3 2 0 0 0 0 0 0; 0 0 0 1 2 2 3 3; 0 0 0 0 0 0 0 0; 1 2 0 0 0 0 0 0"};
    const State ePaired{toE.titles,
                        eInStereo.groups,
                        "off, off, M/S 1, off, off, off, off, off",
                        toE.inputs,
                        toE.outputs,
                        eInStereo.topBar,
                        "3 2 0 0 0 0 0 0; 0 0 0 1 2 2 3 3; 0 0 1 0 0 0 0 0; 1 2 0 0 0 0 0 0"};
    const State pair{toE.titles,
                     eInStereo.groups,
                     "off, M/S 1, M/S 1, off, off, off, off, off",
                     toE.inputs,
                     toE.outputs,
                     "m(R & L)[SUP]D[/SUP], s(R & L)[SUP]E[/SUP]",
                     "3 2 0 0 0 0 0 0; 0 0 0 1 2 2 3 3; 0 1 1 0 0 0 0 0; 1 2 0 0 0 0 0 0"};
    const State outE{toE.titles, eInStereo.groups, pair.pairs, toE.inputs, "E, D", pair.topBar,
                     "3 2 0 0 0 0 0 0; 0 0 0 1 2 2 3 3; 0 1 1 0 0 0 0 0; 3 2 0 0 0 0 0 0"};
    Step const steps[] = {
        {"the start", [] {}, nullptr, start},
        {"L to E", [&] { choose("inputs.routing", 0, 3); }, "In routing change", toE},
        {"E's group to STEREO", [&] { choose("channels.grouping", 2, 0); }, "Group assign change", eInStereo},
        {"E's pair to M/S 1", [&] { choose("channels.pairs", 2, 1); }, "M/S pairs change", ePaired},
        {"D's pair to M/S 1", [&] { choose("channels.pairs", 1, 1); }, "M/S pairs change", pair},
        {"OUT1 to E", [&] { choose("outputs.routing", 0, 3); }, "Out routing change", outE},
        {"undo", undo, nullptr, pair},
        {"undo again", undo, nullptr, ePaired},
        {"undo once more", undo, nullptr, eInStereo},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = client->getUndoHistoryPos();
        step.act();
        settle();
        State const& s = step.state;
        EXPECT_EQ(column("channels.titles"), s.titles);
        EXPECT_EQ(column("channels.grouping"), s.groups);
        EXPECT_EQ(column("channels.pairs"), s.pairs);
        EXPECT_EQ(column("inputs.routing"), s.inputs);
        EXPECT_EQ(column("outputs.routing"), s.outputs);
        EXPECT_EQ(edited(), s.topBar);
        EXPECT_EQ(routed("in-routing") + "; " + routed("grouping") + "; " + routed("ms-pairs") + "; " +
                      routed("out-routing"),
                  s.routing);
        if (!step.undoStep) continue;
        const int at = client->getUndoHistoryPos();
        ASSERT_EQ(at, before + 1);
        EXPECT_EQ(utf8(client->getUndoHistoryNames()[at]), step.undoStep);
    }
    // The rows' names beside the buttons.
    EXPECT_EQ(column("inputs.names"), "L, R");
    EXPECT_EQ(column("outputs.names"), "OUT1, OUT2");

    // The bottom row's buttons open the routing presets, the channel labels and the group names.
    for (auto [button, tag] : {std::pair{"manage-button", "ui:win-preset-manager-routing"},
                               std::pair{"channel-labels-button", "ui:win-chanlabels"},
                               std::pair{"group-names-button", "ui:win-groupnames"}}) {
        CObject* params = window->findObject(CString(".c.preset-row.") + button + ".open.params");
        ASSERT_NE(params, nullptr) << button;
        EXPECT_EQ(std::string(params->getStringAttribute(CString("popup-tag")).getCStr()), tag);
    }
    click(window, ".c.preset-row.channel-labels-button");
    settle();
    bool isOpen = false;
    for (auto const& child : window->findObject(CString(".c.preset-row.channel-labels-button"))->getChilds())
        isOpen |= child->getStringAttribute(CString("window-position-id")) == CString("chanlabels");
    EXPECT_TRUE(isOpen) << "the channel labels window did not open";
}

// The lists the routing window's buttons open: the channels, from the instance's count, after
// "off" for the inputs and outputs; the groups by name; the mid/side pairs.
TEST_F(ProductWindowsTest, TheRoutingButtonsListTheInstancesChannelsAndGroups) {
    ASSERT_NO_FATAL_FAILURE(useLayout(SurroundLayout));
    CView* window = open("ui:win-routing", "routing");
    ASSERT_NE(window, nullptr);
    struct Case {
        char const* button;
        Names items;
    } const cases[] = {
        {".c.inputs.routing.object5.button", {"off", "C", "D", "E", "F", "G", "H", "I", "J"}},
        {".c.outputs.routing.object0.button", {"off", "C", "D", "E", "F", "G", "H", "I", "J"}},
        {".c.channels.grouping.object7.button", {"MULTI", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"}},
        {".c.channels.pairs.object0.button", {"off", "M/S 1", "M/S 2", "M/S 3", "M/S 4"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.button);
        CView* button = view(window, c.button);
        ASSERT_NE(button, nullptr);
        CView* popup = popupOf(button);
        ASSERT_NE(popup, nullptr);
        auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".panel.list")));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(paragraphs(list), c.items);
        popup->release();
        settle();
    }
}

// The Outputs column: a button per host output, beside the output's name, titled with the
// processing channel that output plays; its popup offers "off" and the channels. Each choice is
// one undo step, and the buttons follow the routing through undo and redo, a routing preset and
// a program.
TEST_F(ProductWindowsTest, OutputButtonsChooseTheChannelEachOutputPlays) {
    ASSERT_NO_FATAL_FAILURE(useLayout(StereoLayout));
    CView* window = open("ui:win-routing", "routing");
    ASSERT_NE(window, nullptr);
    auto* outputs = dynamic_cast<CControlArray*>(window->findObject(CString(".c.outputs.routing")));
    auto* names = dynamic_cast<CControlArray*>(window->findObject(CString(".c.outputs.names")));
    ASSERT_TRUE(outputs && names);
    ASSERT_EQ(outputs->getObjectCount(), 2);
    ASSERT_EQ(names->getObjectCount(), 2);
    // Each output's name and its button's title: "OUT1 C, OUT2 D".
    auto shown = [&] {
        std::string text;
        for (int i = 0; i < outputs->getObjectCount(); ++i) {
            CObject* name = names->getObject(i)->findObject(CString(".label"));
            CObject* button = outputs->getObject(i)->findObject(CString(".button"));
            if (!name || !button) return std::string("(no row ") + std::to_string(i) + ")";
            text += (i ? ", " : "") + utf8(name->getStringAttribute(CString("title"))) + " " +
                    utf8(button->getStringAttribute(CString("title")));
        }
        return text;
    };
    EXPECT_EQ(shown(), "OUT1 C, OUT2 D");

    CView* first = view(outputs, ".object0.button");
    ASSERT_NE(first, nullptr);
    CView* popup = popupOf(first);
    ASSERT_NE(popup, nullptr);
    auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".panel.list")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(paragraphs(list), (Names{"off", "C", "D", "E", "F", "G", "H", "I", "J"}));
    popup->release();
    settle();

    auto* client = dynamic_cast<CParamInterfaceClient*>(root->findObject(CString("ui.interface-client")));
    ASSERT_NE(client, nullptr);
    CView* history = view(mainWindow, ".top-bar.history");
    ASSERT_NE(history, nullptr);
    auto choose = [&](int output, int item) {
        CAttributeMap result;
        result[CString("index")] = item;
        CView* button = view(outputs, (".object" + std::to_string(output) + ".button").c_str());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(errorLines(button->runEvent(CString("popup-result"), result)), "");
    };
    auto runOn = [&](CView* target, char const* event, CAttributeMap* args = nullptr) {
        EXPECT_EQ(errorLines(args ? target->runCommand(CString(event), args) : target->runEvent(CString(event))), "");
    };
    CAttributeMap stereo, program;
    stereo[CString("list-id")] = 0;
    stereo[CString("index")] = 0;
    program[CString("list-id")] = 2;
    program[CString("index")] = 3;
    // The instance's output routing.
    auto routed = [&] {
        CAudioParam& param = collector->getParam(CString("plugin.modMain.io-params.out-routing"));
        CSyncKeeper keep(param.getLock());
        return std::to_string(std::lround(param.getStorage().getElementValue(0, 0, -1.0))) + " " +
               std::to_string(std::lround(param.getStorage().getElementValue(0, 1, -1.0)));
    };
    struct Step {
        char const* what;
        std::function<void()> act;
        char const* shown;
        char const* routed;
        char const* step; // the undo step the action adds; null: it adds none
    } const steps[] = {
        {"D for OUT1", [&] { choose(0, 2); }, "OUT1 D, OUT2 D", "2 2", "Out routing change"},
        {"off for OUT1", [&] { choose(0, 0); }, "OUT1 off, OUT2 D", "0 2", "Out routing change"},
        {"J for OUT2", [&] { choose(1, 8); }, "OUT1 off, OUT2 J", "0 8", "Out routing change"},
        {"undo", [&] { runOn(history, "undo-clicked"); }, "OUT1 off, OUT2 D", "0 2", nullptr},
        {"undo again", [&] { runOn(history, "undo-clicked"); }, "OUT1 D, OUT2 D", "2 2", nullptr},
        {"redo", [&] { runOn(history, "redo-clicked"); }, "OUT1 off, OUT2 D", "0 2", nullptr},
        {"the shipped routing preset \"Stereo\"",
         [&] { runOn(view(window, ".c.preset-row.presets-button"), "popup-result", &stereo); }, "OUT1 C, OUT2 D",
         "1 2", "Routing preset activate"},
        {"undo of the preset", [&] { runOn(history, "undo-clicked"); }, "OUT1 off, OUT2 D", "0 2", nullptr},
        {"a factory program", [&] { runOn(view(mainWindow, ".top-bar.presets-button"), "popup-result", &program); },
         "OUT1 C, OUT2 D", "1 2", "ROM preset activate"},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = client->getUndoHistoryPos();
        step.act();
        settle();
        EXPECT_EQ(shown(), step.shown);
        EXPECT_EQ(routed(), step.routed);
        if (!step.step) continue;
        const int at = client->getUndoHistoryPos();
        ASSERT_EQ(at, before + 1);
        EXPECT_EQ(utf8(client->getUndoHistoryNames()[at]), step.step);
    }
}

// The naming windows list the instance's own: Channel labels a row per input of the track
// (mono, stereo, 5.1, and 7.1 as the host names its eight channels), Group names a row per
// group, each titled by its number beside the name it edits. A name typed into one row is
// written to that row's element alone, cut to 7 characters; an emptied channel name becomes "IN".
TEST_F(ProductWindowsTest, TheNamingWindowsListTheInstancesInputsAndGroups) {
    auto names = [&](char const* param) {
        CAudioParam& p = collector->getParam(CString("plugin.modMain.io-params.") + param);
        CAudioParamSync sync(&p, nullptr);
        Names out;
        for (int i = 0; i < LayoutInstance::Channels; ++i) out.push_back(utf8(p.getStringElement(0, i, sync)));
        return out;
    };
    // Each row's title and its field's text.
    auto rows = [&](CView* window) {
        std::vector<std::pair<std::string, std::string>> out;
        auto* list = dynamic_cast<CControlArray*>(window->findObject(CString(".list")));
        EXPECT_NE(list, nullptr);
        for (int i = 0; list && i < list->getObjectCount(); ++i) {
            CObject* label = list->getObject(i)->findObject(CString(".label"));
            CObject* field = list->getObject(i)->findObject(CString(".editbox.readout"));
            EXPECT_TRUE(label && field) << i;
            if (label && field)
                out.emplace_back(utf8(label->getStringAttribute(CString("title"))),
                                 utf8(field->getStringAttribute(CString("title"))));
        }
        return out;
    };
    // Types into the field at path as a user does: it takes the keys, every key replaces the
    // selection, and leaving it writes the name.
    auto type = [&](CView* window, std::string const& path, std::string const& keys) {
        auto* field = dynamic_cast<CTextView*>(view(window, path.c_str()));
        ASSERT_NE(field, nullptr);
        CAttributeMap focus;
        ASSERT_EQ(errorLines(field->onFocus(focus)), "");
        for (int code : keys.empty() ? std::vector<int>{int(platform::KeyBackspace)}
                                     : std::vector<int>(keys.begin(), keys.end())) {
            CAttributeMap key;
            key[CString("keycode")] = code;
            ASSERT_EQ(errorLines(field->onKeyPress(key)), "");
        }
        ASSERT_EQ(errorLines(field->onBlur()), "");
        settle();
    };
    for (ChannelLayout const* channels : {&MonoLayout, &StereoLayout, &SurroundLayout, &EightLayout}) {
        SCOPED_TRACE(channels->name);
        ASSERT_NO_FATAL_FAILURE(useLayout(*channels));
        const int inputs = int(channels->inputs.size());
        const Names groupsBefore = names("group-names");

        CView* labels = open("ui:win-chanlabels", "labels");
        ASSERT_NE(labels, nullptr);
        std::vector<std::pair<std::string, std::string>> expected;
        for (int i = 0; i < inputs; ++i)
            expected.emplace_back("Input " + std::to_string(i + 1), channels->inputs[size_t(i)]);
        EXPECT_EQ(rows(labels), expected);
        const std::string last = ".list.object" + std::to_string(inputs - 1) + ".editbox.readout";
        Names written = names("in-channel-names");
        ASSERT_NO_FATAL_FAILURE(type(labels, last, "Drums Left"));
        written[size_t(inputs - 1)] = "Drums L";
        EXPECT_EQ(names("in-channel-names"), written);
        EXPECT_EQ(rows(labels).back().second, "Drums L");
        ASSERT_NO_FATAL_FAILURE(type(labels, last, ""));
        written[size_t(inputs - 1)] = "IN";
        EXPECT_EQ(names("in-channel-names"), written);
        labels->release();

        CView* groups = open("ui:win-groupnames", "groups");
        ASSERT_NE(groups, nullptr);
        expected.clear();
        for (int g = 0; g < LayoutInstance::Channels; ++g)
            expected.emplace_back("Group " + std::to_string(g + 1), groupsBefore[size_t(g)]);
        EXPECT_EQ(rows(groups), expected);
        ASSERT_NO_FATAL_FAILURE(type(groups, ".list.object6.editbox.readout", "Backing"));
        Names renamed = groupsBefore;
        renamed[6] = "Backing";
        EXPECT_EQ(names("group-names"), renamed);
        groups->release();
        settle();
    }
}

// The Channel labels window follows the track while it is open: when the host gives the instance
// other channels, it has a row per input of the new layout, and Tab goes round those rows' fields.
TEST_F(ProductWindowsTest, TheChannelLabelsFollowTheTracksChannelsWhileOpen) {
    ASSERT_NO_FATAL_FAILURE(useLayout(StereoLayout));
    CView* labels = open("ui:win-chanlabels", "labels");
    ASSERT_NE(labels, nullptr);
    auto* list = dynamic_cast<CControlArray*>(view(labels, ".list"));
    ASSERT_NE(list, nullptr);
    cptr<CWindowSharedData*> shared;
    ASSERT_EQ(errorMessage(root->findObjectChecked(shared, CString("ui.window-shared-data"))), "");
    for (ChannelLayout const* channels : {&SurroundLayout, &MonoLayout, &EightLayout}) {
        SCOPED_TRACE(channels->name);
        ASSERT_NO_FATAL_FAILURE(useLayout(*channels));
        platform::RunLoop::current()->pump(); // rows removed leave through the bridge
        const int inputs = int(channels->inputs.size());
        ASSERT_EQ(list->getObjectCount(), inputs);
        auto* group = dynamic_cast<CValueList*>(labels->findObject(CString(".tab-group-value-list-readouts")));
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->getValues(false).getCount(), inputs);
        for (int i = 0; i < inputs; ++i) {
            auto* field = dynamic_cast<CTextView*>(list->getObject(i)->findObject(CString(".editbox.readout")));
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(utf8(field->getStringAttribute(CString("title"))), channels->inputs[size_t(i)]);
            ASSERT_EQ(errorLines(field->changeFocus(field->getFullName(), false)), "");
            CAttributeMap tab;
            tab[CString("keycode")] = int(platform::KeyTab);
            ASSERT_EQ(errorLines(field->onKeyPress(tab)), "");
            EXPECT_EQ(shared->getFocusedView(),
                      list->getObject((i + 1) % inputs)->findObject(CString(".editbox.readout")));
        }
    }
    labels->release();
}

// A window declared to open under its button does so: the channel labels and the group names,
// whose buttons stand side by side in the routing window, open each under its own button rather
// than at one place, the second over the first; and the colour editor under the settings' "Edit
// UI colors".
TEST_F(ProductWindowsTest, WindowsOpenUnderTheButtonsThatOpenThem) {
    CView* routing = nullptr;
    CView* settings = nullptr;
    ASSERT_NO_FATAL_FAILURE(openFrom(view(mainWindow, ".top-bar.routing-button"), routing));
    ASSERT_NO_FATAL_FAILURE(openFrom(view(mainWindow, ".top-bar.settings-button"), settings));
    settle();
    struct Case {
        CView* from;
        char const* button;
        char const* title;
    } const cases[] = {
        {routing, ".c.preset-row.channel-labels-button", "Channel labels"},
        {routing, ".c.preset-row.group-names-button", "Group names"},
        {settings, ".global-row.colours-button", "UI colors"},
    };
    std::vector<platform::Rect> frames;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        // The pointer on its way to the button has the window publish where it stands.
        CObject* renderer = c.from->findObject(CString(".window-renderer"));
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(errorLines(renderer->runEvent(CString("update-window-origin"))), "");
        CView* button = view(c.from, c.button);
        CView* window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openFrom(button, window));
        settle();
        EXPECT_EQ(utf8(window->getStringAttribute(CString("title"))), c.title);
        platform::HeadlessWindow* shown = drawn(window);
        platform::HeadlessWindow* opener = drawn(c.from);
        ASSERT_TRUE(shown && opener);
        CRectangle const& at = button->getViewArea()->getTotalArea();
        EXPECT_EQ(shown->getFrame().x, opener->getFrame().x + at.x);
        EXPECT_EQ(shown->getFrame().y, opener->getFrame().y + at.y + at.height);
        frames.push_back(shown->getFrame());
    }
    EXPECT_LT(frames[0].x, frames[1].x) << "the group names open right of the channel labels";
}

TEST_F(ProductWindowsTest, RoutingPresetManagerKeepsPresetsInTheGlobalStore) {
    auto* pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager-routing", "routing-pm"));
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->getBankList(), nullptr);
    EXPECT_EQ(paragraphs(pm->getPresetList()), Names{});
    click(pm, ".c.presets.buttons.add");
    ASSERT_EQ(paragraphs(pm->getPresetList()).size(), 1u);
    CSharedBanks stored;
    ASSERT_EQ(errorLines(stored.load(CSharedBanks::getStore(true), CString("routing-presets"), true)), "");
    ASSERT_EQ(stored.banks.getCount(), 1);
    ASSERT_EQ(stored.banks[0].getItemCount(), 1);
    EXPECT_TRUE(stored.banks[0][0].name.isBeginningEqual("ZKIO:"));
    // It holds the routing and nothing else of the instance.
    EXPECT_NE(stored.banks[0][0].items.findNode(CString("grouping")), nullptr);
    EXPECT_NE(stored.banks[0][0].items.findNode(CString("in-routing")), nullptr);
    EXPECT_EQ(stored.banks[0][0].items.findNode(CString("modTamselZIZ.gains")), nullptr);
}

// Names from files and users reach popups as written: their braces are no references.
TEST_F(ProductWindowsTest, PopupTextsFromFilesAndUsersAreShownAsWritten) {
    auto* pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager", "pm"));
    ASSERT_NE(pm, nullptr);
    ASSERT_EQ(errorLines(pm->setAttribute(CString("secret"), CString("LEAK"), true)), "");
    auto shownMessage = [&](CView* window) {
        EXPECT_NE(window, nullptr);
        if (!window) return std::string("(no window)");
        CObject* text = window->findObject(CString(".message"));
        EXPECT_EQ(utf8(window->getStringAttribute(CString("title-message"))),
                  text ? utf8(text->getStringAttribute(CString("title"))) : "(no text)");
        return utf8(window->getStringAttribute(CString("title-message")));
    };
    for (char const* message : {"a{secret}.cpf", "x{nothing}y", "{*/ui.preset-list store-name}"}) {
        SCOPED_TRACE(message);
        pm->showError(CString(message), CString("Preset {secret}"), false);
        settle();
        CView* window = openedWindow(pm);
        EXPECT_EQ(shownMessage(window), message);
        if (!window) continue;
        EXPECT_EQ(utf8(window->getStringAttribute(CString("title"))), "Preset {secret}");
        window->release();
        settle();
    }

    // A preset named with braces, saved and loaded through files named with braces:
    // its name editor shows the name, and a broken file's load error the declared text.
    click(pm, ".c.banks.buttons.add");
    click(pm, ".c.presets.buttons.add");
    CTextView* presets = pm->getPresetList();
    renameWithEditBox(presets, "x{nothing}y");
    ASSERT_EQ(paragraphs(presets), (Names{"x{nothing}y"}));
    dialog(pm, ".c.presets.buttons.save", fs::path(dir.path()) / "a{secret}");
    ASSERT_TRUE(fs::exists(fs::path(dir.path()) / "a{secret}.cpf"));
    click(pm, ".c.banks.buttons.add");
    dialog(pm, ".c.presets.buttons.load", fs::path(dir.path()) / "a{secret}.cpf");
    ASSERT_EQ(paragraphs(presets), (Names{"x{nothing}y"}));
    select(presets, 0);
    ASSERT_TRUE(secondClick(presets, 0));
    CObject* box = presets->findObject(CString(".temp-editbox"));
    ASSERT_NE(box, nullptr) << "no edit box";
    EXPECT_EQ(utf8(box->getStringAttribute(CString("title"))), "x{nothing}y");

    std::ofstream(fs::path(dir.path()) / "b{secret}.cpf") << "not a preset";
    dialog(pm, ".c.presets.buttons.load", fs::path(dir.path()) / "b{secret}.cpf");
    EXPECT_EQ(shownMessage(openedWindow(pm)), "Unsupported file or file read error.");
}

// The change log names every kind of change the editor makes as the step it was, and its popup
// lists every step, with none selected: the history keeps the position in its button's
// "selected-item", which the popup is not given.
TEST_F(ProductWindowsTest, TheChangeLogNamesEachKindOfChangeAndShowsWhereItStands) {
    CView* history = view(mainWindow, ".top-bar.history");
    ASSERT_NE(history, nullptr);
    auto* client = dynamic_cast<CParamInterfaceClient*>(root->findObject(CString("ui.interface-client")));
    ASSERT_NE(client, nullptr);
    CObject* groups = root->findObject(CString("ui.group-ctl-a"));
    ASSERT_NE(groups, nullptr);
    using Args = std::vector<std::pair<char const*, char const*>>;
    auto run = [](CObject* target, char const* event, Args const& attrs = {}) {
        CAttributeMap args;
        for (auto const& [key, value] : attrs) args[CString(key)].assignOptimal(CString(value));
        EXPECT_EQ(errorLines(target->runEvent(CString(event), args)), "") << event;
    };
    // A user's bank with one preset, to activate from the preset manager.
    auto* pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager", "pm"));
    ASSERT_NE(pm, nullptr);
    click(pm, ".c.banks.buttons.add");
    click(pm, ".c.presets.buttons.add");
    struct Case {
        char const* what;
        std::function<void()> change;
        char const* name;
    } const cases[] = {
        {"a group reset", [&] { run(groups, "reset-group"); }, "Group 1 reset"},
        {"a group copied", [&] { run(groups, "copy-group", {{"text", "2"}}); }, "Group 1 to 2 copy"},
        {"a factory preset chosen",
         [&] {
             CAttributeMap result;
             result[CString("list-id")] = 2;
             result[CString("index")] = 3;
             EXPECT_EQ(errorLines(view(mainWindow, ".top-bar.presets-button")->runCommand(CString("popup-result"),
                                                                                           &result)),
                       "");
         },
         "ROM preset activate"},
        {"a user's preset activated", [&] { run(pm, "preset-activate"); }, "Master preset activate"},
        {"the plug-in bypassed", [&] { click(mainWindow, ".top-bar.bypass-button"); }, "Bypass change"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        settle();
        CStructArray<CString, 32> const& names = client->getUndoHistoryNames();
        ASSERT_GT(names.getCount(), 0);
        EXPECT_EQ(utf8(names[names.getCount() - 1]), c.name);
    }

    // The popup of the log: every step, none selected, after an undo too.
    CView* select = view(history, ".button-select");
    ASSERT_NE(select, nullptr);
    for (int undo = 0; undo < 2; ++undo) {
        if (undo) {
            run(history, "undo-clicked");
            settle();
        }
        ASSERT_EQ(errorLines(select->runCommand(CString("mouse-press"), nullptr)), "");
        settle();
        CView* popup = openedWindow(select);
        ASSERT_NE(popup, nullptr);
        auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".panel.list")));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(paragraphs(list).size(), std::size_t(client->getUndoHistoryNames().getCount()));
        EXPECT_EQ(list->getSelectedParagraph(), -1);
        EXPECT_EQ(select->getIntAttribute(CString("selected-item")), client->getUndoHistoryPos());
        EXPECT_EQ(client->getUndoHistoryPos(), client->getUndoHistoryNames().getCount() - 1 - undo);
        popup->release();
        settle();
    }
}

// Undo and Redo bring a colour scheme back with its own name, a user's scheme too, as picking
// its step in the change log does: the selector names the colours it shows at every step.
TEST_F(ProductWindowsTest, UndoAndRedoNameTheColourSchemeTheyBringBack) {
    // A user's scheme named with braces: the shipped "High contrast" kept as "Scheme {3}".
    CSharedBanks shipped, user;
    ASSERT_EQ(errorLines(shipped.load(AppDataGlobal, CString("uicolor-presets"), true)), "");
    ASSERT_FALSE(shipped.banks.isEmpty());
    ASSERT_EQ(shipped.banks[0].getItemCount(), 3);
    CAudioPresetBank& mine = user.banks.add();
    mine.setName("User");
    CAudioPreset& scheme = mine.presets.add();
    scheme = shipped.banks[0][2];
    CString id, name;
    CAudioParamRegistry::separateIdAndName(scheme.name, id, name);
    ASSERT_EQ(utf8(name), "High contrast");
    scheme.name = id + CString(":Scheme {3}");
    ASSERT_EQ(errorLines(user.store(AppDataGlobal, CString("uicolor-presets-user"), nullptr)), "");
    settle();

    CView* settings = open("ui:win-settings", "settings");
    ASSERT_NE(settings, nullptr);
    auto* selector = dynamic_cast<CDynList*>(view(settings, ".colors-row.uicolor-selector"));
    ASSERT_NE(selector, nullptr);
    auto shown = [&] { return utf8(settings->findObject(CString(".colors-row.uicolor-selector"))->getStringAttribute(CString("title"))); };
    // Chooses the scheme of that name from the selector's list, as a click on it does.
    auto choose = [&](char const* wanted) {
        CStringList items;
        selector->getListItems(0, items, false);
        for (int i = 0; i < items.getCount(); ++i)
            if (utf8(items[i]) == wanted) {
                CMap<CString, CString> attrs;
                ASSERT_EQ(errorLines(selector->getListItemAttrs(0, i, attrs)), "");
                CAttributeMap result;
                for (auto const& node : attrs) result[node.key].assignOptimal(node.value);
                ASSERT_EQ(errorLines(view(settings, ".colors-row.uicolor-selector")->runEvent(CString("popup-result"), result)), "");
                settle();
                return;
            }
        FAIL() << "no scheme " << wanted;
    };
    CView* history = view(mainWindow, ".top-bar.history");
    ASSERT_NE(history, nullptr);
    struct Step {
        char const* what;
        std::function<void()> act;
        char const* name;
    } const steps[] = {
        {"High contrast chosen", [&] { choose("High contrast"); }, "High contrast"},
        {"the user's scheme chosen", [&] { choose("Scheme {3}"); }, "Scheme {3}"},
        {"Light chosen", [&] { choose("Light"); }, "Light"},
        {"undo", [&] { EXPECT_EQ(errorLines(history->runEvent(CString("undo-clicked"))), ""); }, "Scheme {3}"},
        {"redo", [&] { EXPECT_EQ(errorLines(history->runEvent(CString("redo-clicked"))), ""); }, "Light"},
        {"undo again", [&] { EXPECT_EQ(errorLines(history->runEvent(CString("undo-clicked"))), ""); }, "Scheme {3}"},
        {"undo to the first", [&] { EXPECT_EQ(errorLines(history->runEvent(CString("undo-clicked"))), ""); }, "High contrast"},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        settle();
        EXPECT_EQ(shown(), step.name);
    }
}

// The editor offers no curve file: both surfaces declare "csv-table-format" 0, no declared
// command sends a surface a CSV event, and a file dialog's answer reaching a surface all the
// same reads and writes nothing, and opens no window. Each surface declares the windows of a
// failed load and save.
TEST_F(ProductWindowsTest, TheCurveEditorReadsAndWritesNoCSVFile) {
    std::vector<std::string> csvCommands;
    std::function<void(CObject*)> walk = [&](CObject* o) {
        const std::string event = utf8(o->getStringAttribute(CString("run-event")));
        if (event.find("csv") != std::string::npos)
            csvCommands.push_back(utf8(o->getFullName()) + " " + event);
        for (auto const& child : o->getChilds())
            walk(child.get());
    };
    walk(root->findObject(CString("ui")));
    EXPECT_EQ(csvCommands, std::vector<std::string>{});

    CAudioParam& gains = collector->getParam(CString("plugin.modMain.modTamselZIZ.gains"));
    auto stored = [&] {
        CSyncKeeper keep(gains.getLock());
        std::vector<double> out;
        for (int band = 0; band < 16; ++band)
            out.push_back(gains.getStorage().getElementValue(0, band, -1.0));
        return out;
    };
    const std::vector<double> before = stored();
    std::string curve;
    for (int band = 0; band < 16; ++band)
        curve += std::to_string(20.0 * std::pow(1000.0, band / 15.0)) + ",6,1\r\n";
    std::ofstream(fs::path(dir.path()) / "curve.csv", std::ios::binary) << curve;
    for (char const* path : {".curve-editor.curve-surface.band-surface", ".output-gain.output-surface"}) {
        SCOPED_TRACE(path);
        CView* surface = view(mainWindow, path);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(utf8(surface->getStringAttribute(CString("csv-table-format"))), "0");
        for (auto const& [event, file] :
             {std::pair{"perform-csv-load", "curve.csv"}, std::pair{"perform-csv-save", "written.csv"},
              std::pair{"perform-csv-load", "missing.csv"}}) {
            CAttributeMap args;
            args[CString("path")].assignOptimal(CString((dir.path() + "/").c_str()));
            args[CString("filename")].assignOptimal(CString(file));
            ASSERT_EQ(errorLines(surface->runEvent(CString(event), args)), "") << event;
            settle();
            EXPECT_EQ(openedWindow(surface), nullptr) << event << " " << file;
        }
        EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "written.csv"));

        for (auto const& [event, title, message] :
             {std::tuple{"error-csv-load", "Loading CSV file", "File open error."},
              std::tuple{"error-csv-save", "Saving CSV file", "File write error."}}) {
            ASSERT_EQ(errorLines(surface->runCommand(CString(event), nullptr)), "") << event;
            settle();
            CView* window = openedWindow(surface);
            ASSERT_NE(window, nullptr) << event;
            EXPECT_EQ(utf8(window->getStringAttribute(CString("title"))), title);
            EXPECT_EQ(utf8(window->getStringAttribute(CString("title-message"))), message);
            window->release();
            settle();
        }
    }
    EXPECT_EQ(stored(), before);
}

// A colour scheme file that cannot be read, one that holds no scheme, or a preset of the
// equaliser loaded as a colour scheme is written to the log and opens no window: the scheme in
// use stays.
TEST_F(ProductWindowsTest, AFileTheColourSchemesRefuseIsLoggedNotShown) {
    CView* settings = open("ui:win-settings", "settings");
    ASSERT_NE(settings, nullptr);
    CView* selector = view(settings, ".colors-row.uicolor-selector");
    ASSERT_NE(selector, nullptr);
    // A preset of the equaliser, saved through the preset manager.
    auto* pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager", "pm"));
    ASSERT_NE(pm, nullptr);
    select(pm->getBankList(), 0);
    select(pm->getPresetList(), 0);
    dialog(pm, ".c.presets.buttons.save", fs::path(dir.path()) / "eq");
    ASSERT_TRUE(fs::exists(fs::path(dir.path()) / "eq.cpf"));
    std::ofstream(fs::path(dir.path()) / "broken.ccf") << "no scheme";
    const std::string scheme = utf8(selector->getStringAttribute(CString("title")));
    struct Case {
        char const* file;
        bool isRefused; // read, and refused by the instance
    } const cases[] = {
        {"missing.ccf", false},
        {"broken.ccf", false},
        {"eq.cpf", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        ScopedCaptureConsole capture;
        dialog(settings, ".colors-row.load", fs::path(dir.path()) / c.file);
        EXPECT_EQ(openedWindow(selector), nullptr) << "a message window opened";
        EXPECT_EQ(openedWindow(settings), nullptr) << "a message window opened";
        EXPECT_EQ(utf8(selector->getStringAttribute(CString("title"))), scheme);
        const std::vector<std::string> lines = capture.console.texts();
        EXPECT_FALSE(lines.empty()) << "nothing was logged";
        const bool isRefusalLogged = std::any_of(lines.begin(), lines.end(), [&](std::string const& line) {
            return line.find("Error loading preset // " + std::string(selector->getFullName().getCStr())) !=
                   std::string::npos;
        });
        EXPECT_EQ(isRefusalLogged, c.isRefused);
    }
}

// A scheme file whose colours are damaged, the rest of it whole, is refused by the palette: the
// colours drawn stay, and Settings goes on naming them, not the file's scheme.
TEST_F(ProductWindowsTest, ASchemeFileWithDamagedColoursLeavesTheSchemeDrawnAndItsName) {
    CView* settings = open("ui:win-settings", "settings");
    ASSERT_NE(settings, nullptr);
    CView* selector = view(settings, ".colors-row.uicolor-selector");
    ASSERT_NE(selector, nullptr);
    auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
    ASSERT_NE(palette, nullptr);
    auto title = [&] { return utf8(selector->getStringAttribute(CString("title"))); };
    // What is drawn: the table of every colour.
    auto drawn = [&] {
        std::vector<unsigned char> tables;
        for (auto const& entry : palette->getDynamicColors()) {
            CColor const* colour = palette->findColor(entry.key, 1.0);
            tables.insert(tables.end(), colour->getTable(), colour->getTable() + CColor::TableBytes);
        }
        return tables;
    };
    CSharedBanks shipped;
    ASSERT_EQ(errorLines(shipped.load(AppDataGlobal, CString("uicolor-presets"), true)), "");
    ASSERT_FALSE(shipped.banks.isEmpty());
    ASSERT_EQ(shipped.banks[0].getItemCount(), 3);
    CAudioPreset const& highContrast = shipped.banks[0][2];
    const CAppData::ByteBuffer record = schemeRecord(highContrast);
    ASSERT_GT(record.capacity, 60);
    // The preset with its palette item's scheme record replaced, written as a scheme file.
    auto writeFile = [&](char const* file, std::vector<unsigned char> const& scheme) {
        CAudioPreset preset = highContrast;
        auto* item = preset.items.findNode(CString("palette"));
        ASSERT_NE(item, nullptr);
        CMemoryReader in(item->value.data);
        CString definition;
        long long header[7] = {}, length = 0;
        ASSERT_EQ(in.readString(definition), 0);
        for (long long& v : header) {
            ASSERT_EQ(in.readDWord32LE(v), 0);
        }
        ASSERT_EQ(in.readDWord32LE(length), 0);
        CWriteSeqBuffer blob(1024);
        ASSERT_EQ(blob.writeString(definition), 0);
        for (long long v : header) {
            ASSERT_EQ(blob.writeDWord32LE(v), 0);
        }
        ASSERT_EQ(blob.writeDWord32LE((long long)scheme.size()), 0);
        if (!scheme.empty()) {
            ASSERT_EQ(blob.write(scheme.data(), (int)scheme.size()), 0);
        }
        // The groups after the record, as they were.
        long long at = 0;
        ASSERT_EQ(in.getPosition(at), 0);
        const int rest = item->value.data.capacity - (int)(at + length);
        ASSERT_GE(rest, 0);
        if (rest > 0) {
            ASSERT_EQ(blob.write(item->value.data.data + item->value.data.capacity - rest, rest), 0);
        }
        blob.moveToBuffer(item->value.data);
        CWriteSeqBuffer out(32768);
        ASSERT_EQ(preset.exportData(out), 0);
        CAppData::ByteBuffer payload;
        out.moveToBuffer(payload);
        ASSERT_EQ(errorLines(CFileWriter::writeCompressedFile(
                      CString((fs::path(dir.path()) / file).c_str()), payload, PresetBlockTag)),
                  "");
    };
    const std::vector<unsigned char> whole(record.data, record.data + record.capacity);
    std::vector<unsigned char> otherVersion = whole;
    otherVersion[0] = 2;
    struct Case {
        char const* file;
        std::vector<unsigned char> scheme;
    } const cases[] = {
        {"version.ccf", otherVersion},
        {"cut-in-a-record.ccf", std::vector<unsigned char>(whole.begin(), whole.begin() + 40)},
        {"cut-before-the-end.ccf", std::vector<unsigned char>(whole.begin(), whole.end() - 4)},
        {"three-bytes.ccf", std::vector<unsigned char>(whole.begin(), whole.begin() + 3)},
    };
    const std::string name = title();
    const std::vector<unsigned char> before = drawn();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_NO_FATAL_FAILURE(writeFile(c.file, c.scheme));
        ScopedCaptureConsole capture;
        dialog(settings, ".colors-row.load", fs::path(dir.path()) / c.file);
        EXPECT_EQ(title(), name);
        EXPECT_TRUE(drawn() == before) << "the colours drawn changed";
    }
    // The whole file is taken, with its name.
    ASSERT_NO_FATAL_FAILURE(writeFile("whole.ccf", whole));
    dialog(settings, ".colors-row.load", fs::path(dir.path()) / "whole.ccf");
    EXPECT_EQ(title(), "High contrast");
    EXPECT_FALSE(drawn() == before);
}

// Each window of its own carries its title as the native window's name, so that a window manager
// lists it by that name; popups have none.
TEST_F(ProductWindowsTest, WindowsAreNamedByTheirTitles) {
    auto nativeOf = [](CView* window) -> platform::HeadlessWindow* {
        auto* renderer = window ? dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer"))) : nullptr;
        return renderer ? static_cast<platform::HeadlessWindow*>(renderer->getNativeWindow()) : nullptr;
    };
    struct Case {
        char const* tag;
        char const* name;
    } const cases[] = {
        {"ui:win-settings", "Settings"},       {"ui:win-global-settings", "Global Settings"},
        {"ui:win-routing", "Routing"},         {"ui:win-preset-manager", "Preset Manager"},
        {"ui:win-whatsnew", "What's new"},     {"ui:win-groupnames", "Group names"},
        {"ui:win-chanlabels", "Channel labels"},
    };
    CPresetManager* pm = nullptr;
    for (Case const& c : cases) {
        CView* window = open(c.tag, c.tag + 3);
        if (auto* manager = dynamic_cast<CPresetManager*>(window)) pm = manager;
        platform::HeadlessWindow* native = nativeOf(window);
        ASSERT_NE(native, nullptr) << c.tag;
        EXPECT_EQ(native->getTitle(), c.name) << c.tag;
    }
    // An error window is named by its title, as written.
    ASSERT_NE(pm, nullptr);
    pm->showError(CString("a message"), CString("Preset {secret}"), true);
    settle();
    platform::HeadlessWindow* error = nativeOf(openedWindow(pm));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->getTitle(), "Preset {secret}");
    // A popup list has no name.
    CView* button = view(mainWindow, ".top-bar.presets-button");
    ASSERT_EQ(errorLines(button->runCommand(CString("mouse-press"), nullptr)), "");
    settle();
    platform::HeadlessWindow* list = nativeOf(openedWindow(button));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getTitle(), "");
}

// The global settings' "Remember window places" switches the reading of stored places: on, the
// preset manager opens where the user left it; off, at its usual place, while closing it still
// stores where it was.
TEST_F(ProductWindowsTest, RememberWindowPlacesSwitchesTheReadingOfStoredPlaces) {
    CView* global = open("ui:win-global-settings", "global");
    ASSERT_NE(global, nullptr);
    CView* toggle = view(global, ".windows-row.winpos-store");
    ASSERT_NE(toggle, nullptr);
    auto* main = dynamic_cast<CWindowRenderer*>(mainWindow->findObject(CString(".window-renderer")));
    ASSERT_NE(main, nullptr);
    const CString item("winpos-plugin-preset-manager");
    // Where the manager opens, relative to the main window.
    auto openManager = [&](CWindowRenderer*& renderer) {
        CView* pm = open("ui:win-preset-manager", "pm");
        renderer = pm ? dynamic_cast<CWindowRenderer*>(pm->findObject(CString(".window-renderer"))) : nullptr;
        EXPECT_NE(renderer, nullptr);
        if (!renderer) return CPoint();
        const CPoint at = renderer->getWindowActualOrigin(), origin = main->getWindowActualOrigin();
        return CPoint(at.x - origin.x, at.y - origin.y);
    };
    auto closeManager = [&](CWindowRenderer* renderer) {
        CAttributeMap none;
        ASSERT_EQ(errorLines(renderer->runEvent(CString("mouse-move"), none)), ""); // the user's pointer passed
        ASSERT_EQ(errorLines(renderer->getRootView()->runEvent(CString("close-window"))), "");
        settle();
    };

    EXPECT_TRUE(toggle->getBoolAttribute(CString("is-active")));
    AppDataLocal.setString(item, CString("30 20"), nullptr);
    CWindowRenderer* renderer = nullptr;
    const CPoint remembered = openManager(renderer);
    EXPECT_EQ(remembered.x, 30.0);
    EXPECT_EQ(remembered.y, 20.0);
    ASSERT_NO_FATAL_FAILURE(closeManager(renderer));

    click(global, ".windows-row.winpos-store");
    EXPECT_FALSE(toggle->getBoolAttribute(CString("is-active")));
    const CPoint usual = openManager(renderer);
    EXPECT_FALSE(usual.x == 30.0 && usual.y == 20.0) << "the stored place was read";
    ASSERT_NO_FATAL_FAILURE(closeManager(renderer));
    EXPECT_EQ(utf8(AppDataLocal.getString(item, CString())),
              std::to_string(int(usual.x)) + " " + std::to_string(int(usual.y)));
}

// Names users give are shown as written wherever the editor shows them: the braces of a group, a
// channel, a colour scheme or a program name are no references, and an edit left with Esc
// restores such a name as it was.
TEST_F(ProductWindowsTest, UserNamesAreShownAsWritten) {
    auto set = [&](char const* param, int element, char const* text) {
        collector->getParam(CString(param)).setStringElement(0, element, CString(text), nullptr, nullptr, {});
    };
    set("plugin.modMain.io-params.group-names", 0, "{hint}");
    set("plugin.modMain.io-params.in-channel-names", 0, "L{x}R");
    set("plugin.modMain.uicolor-params.mode-name", 0, "My {full-name}");
    registry->setPresetName(registry->getCurrentProgram(), CString("{title}"), nullptr);
    settle();
    CView* routing = open("ui:win-routing", "routing");
    CView* settings = open("ui:win-settings", "settings");
    ASSERT_TRUE(routing && settings);
    auto shown = [&](CObject* window, char const* path) {
        CObject* caption = window->findObject(CString(path));
        EXPECT_NE(caption, nullptr) << path;
        return caption ? utf8(caption->getStringAttribute(CString("title"))) : std::string();
    };
    struct Case {
        CObject* window;
        char const* caption;
        char const* text;
    } const cases[] = {
        {mainWindow, ".top-bar.groups.edit-group.button0.label", "{hint}"},
        {mainWindow, ".top-bar.presets-button.label", "{title}"},
        {routing, ".c.channels.grouping.object0.button", "{hint}"},
        {routing, ".c.inputs.names.object0.label", "L{x}R"},
        {settings, ".colors-row.uicolor-selector", "My {full-name}"},
    };
    for (Case const& c : cases) EXPECT_EQ(shown(c.window, c.caption), c.text) << c.caption;
    // A name changed while the windows are open.
    set("plugin.modMain.io-params.group-names", 0, "{title}");
    settle();
    EXPECT_EQ(shown(routing, ".c.channels.grouping.object0.button"), "{title}");
    EXPECT_EQ(shown(mainWindow, ".top-bar.groups.edit-group.button0.label"), "{title}");

    // An edit of the group's name left with Esc: the field shows the name as it was.
    set("plugin.modMain.io-params.group-names", 0, "{hint}");
    settle();
    CView* names = open("ui:win-groupnames", "names");
    ASSERT_NE(names, nullptr);
    std::vector<CTextView*> fields;
    for (CTextView* text : descendants<CTextView>(names))
        if (!text->getEditor()->isReadOnly) fields.push_back(text);
    ASSERT_FALSE(fields.empty()) << "no name field";
    CTextView* field = fields[0];
    ASSERT_EQ(utf8(field->getStringAttribute(CString("title"))), "{hint}");
    CAttributeMap focus, escape;
    ASSERT_EQ(errorLines(field->onFocus(focus)), "");
    escape[CString("keycode")] = int(platform::KeyEscape);
    ASSERT_EQ(errorLines(field->onKeyPress(escape)), "");
    ASSERT_EQ(errorLines(field->onBlur()), "");
    EXPECT_EQ(utf8(field->getStringAttribute(CString("title"))), "{hint}");
    EXPECT_EQ(utf8(field->getEditor()->getParagraph(0)->text), "{hint}");
}

// Names with square brackets are drawn whole on the buttons and rows that show them: the groups'
// buttons in the top bar and in the routing window, the preset's button, the routing window's row
// titles, and the colour scheme's selector. Each label is as
// wide as all its characters and its ink spans them (a "[" there once began a mark-up tag, and the
// name lost everything up to the next "]"). A declared title keeps its mark-up: the close glyph.
TEST_F(ProductWindowsTest, NamesWithBracketsAreDrawnWhole) {
    ASSERT_NO_FATAL_FAILURE(useLayout(StereoLayout));
    writeElements(layout->param("grouping"), {1, 2}); // groups 2 and 3
    auto set = [&](char const* param, int element, char const* text) {
        collector->getParam(CString(param)).setStringElement(0, element, CString(text), nullptr, nullptr, {});
    };
    set("plugin.modMain.io-params.group-names", 1, "{G}[b]");
    set("plugin.modMain.io-params.group-names", 2, "x[b]yz");
    set("plugin.modMain.uicolor-params.mode-name", 0, "My [dark]");
    set("plugin.modMain.io-params.in-channel-names", 0, "L[b]");
    registry->setPresetName(registry->getCurrentProgram(), CString("P[b]"), nullptr);
    settle();
    auto* main = dynamic_cast<CView*>(mainWindow);
    CView* routing = open("ui:win-routing", "routing");
    CView* settings = open("ui:win-settings", "settings");
    ASSERT_TRUE(main && routing && settings);
    // The width of the text's characters in the caption's font, as plain text at scale 1.
    auto plainWidth = [](CView* caption, std::string const& text) {
        cptr<CFontObject*> font;
        EXPECT_EQ(errorMessage(CObject::SharedObject->findObjectChecked(
                      font, caption->getStringAttribute(CString("font-name")))),
                  "");
        int width = 0;
        for (char c : text)
            width += font ? font->getFont(CFontObject::Regular)->getAdvance(c, 1.0) : 0;
        return width;
    };
    // From the first to the last column of the caption's cell that shows ink.
    auto inkSpan = [](platform::HeadlessWindow const* shown, CView* caption) {
        CRectangle const& r = caption->getClipArea();
        const int x0 = int(std::ceil(r.x)), y0 = int(std::ceil(r.y));
        const int x1 = int(std::floor(r.x + r.width)), y1 = int(std::floor(r.y + r.height));
        auto lightness = [&](int x, int y) {
            const std::uint32_t p = shown->getPixel(x, y);
            return int(p >> 16 & 255) + int(p >> 8 & 255) + int(p & 255);
        };
        const int ground = lightness(x0, y0);
        int farthest = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                farthest = std::max(farthest, std::abs(lightness(x, y) - ground));
        int first = -1, last = -1;
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y)
                if (std::abs(lightness(x, y) - ground) * 2 > farthest) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    };
    struct Case {
        CView* window;
        char const* path;
        char const* title;
        bool isPlain;
    } const cases[] = {
        {main, ".top-bar.groups.edit-group.button0.label", "{G}[b]", true},
        {main, ".top-bar.groups.edit-group.button1.label", "x[b]yz", true},
        {main, ".top-bar.groups.underlay-group.button1.label", "x[b]yz", true},
        {routing, ".c.channels.grouping.object0.button.label", "{G}[b]", true},
        {routing, ".c.channels.grouping.object1.button.label", "x[b]yz", true},
        {settings, ".colors-row.uicolor-selector.label", "My [dark]", true},
        {main, ".top-bar.presets-button.label", "P[b]", true},
        {routing, ".c.inputs.names.object0.label", "L[b]", true},
        {routing, ".title-bar.close-button.label", "[IMG=is.button#GlyphClose]", false},
    };
    for (CView* window : {main, routing, settings})
        ASSERT_EQ(errorLines(window->getViewArea()->updateDelayedOperations()), "");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        CView* caption = view(c.window, c.path);
        ASSERT_NE(caption, nullptr);
        ASSERT_EQ(utf8(caption->getStringAttribute(CString("title"))), c.title);
        const int width = plainWidth(caption, c.title);
        const int compact = int(std::lround(caption->getDoubleAttribute(CString("compact-width"))));
        platform::HeadlessWindow const* shown = drawn(c.window);
        ASSERT_NE(shown, nullptr);
        const int span = inkSpan(shown, caption);
        if (c.isPlain) {
            EXPECT_EQ(compact, width);
            // All but the last glyph's advance at least: without the brackets it is half of it.
            EXPECT_GE(span, width - plainWidth(caption, std::string(1, c.title[std::strlen(c.title) - 1])));
            EXPECT_LE(span, width);
        } else {
            EXPECT_LT(compact, width / 2) << "the tag is drawn as text";
            EXPECT_GT(span, 0) << "no glyph drawn";
        }
    }
}

// A name that holds every tag of the mark-up shows as written wherever it shows: each place's
// text is laid out as the name's own characters, all regular glyphs, no picture, no line break,
// no colour and not dimmed, in lists and titles that read mark-up and in the boxes that edit
// the name. Declared mark-up around it still works (the superscript channel letter after an
// input's label, A/B's bold letter), and the names stored and those the host reads are the
// names as written.
TEST_F(ProductWindowsTest, AUserNameIsShownAsWrittenEverywhere) {
    const std::string tags = "[B][I][C1][C2][SUP][BR][IMG=is.button#HR:Action][/B][/I][/C1][/C2][/SUP]";
    const std::string name = "{G}" + tags + "x"; // a channel's and a group's
    const std::string preset = "[N/A]" + tags;   // the preset's, whose lead dims a list's item
    auto set = [&](char const* param, int element, std::string const& text) {
        collector->getParam(CString(param))
            .setStringElement(0, element, CString(text.c_str()), nullptr, nullptr, {});
    };
    auto stored = [&](char const* param, int element) {
        CAudioParam& p = collector->getParam(CString(param));
        CAudioParamSync sync(&p, nullptr);
        return utf8(p.getStringElement(0, element, sync));
    };
    set("plugin.modMain.io-params.in-channel-names", 0, name);
    set("plugin.modMain.io-params.group-names", 0, name);
    set("plugin.modMain.instance-name", 0, name);
    const int program = registry->getCurrentProgram();
    registry->setPresetName(program, CString(preset.c_str()), nullptr);
    settle();

    // The laid-out characters of a paragraph: "<r>" before regular glyphs, "<b>", "<i>", "<bi>"
    // before the other faces, "<s>" before raised (superscript) ones, "<c1>"/"<c2>" for a colour,
    // "{img}" for a picture (the list's arrow at the current item), "|" between lines; "(dimmed)"
    // after an item that cannot be chosen. The active paragraph shows its prefix.
    auto laidOut = [](CTextView* view, int paragraph) {
        CTextEditor* e = view->getEditor();
        CTextWrapper::CParagraph* p = e->getParagraph(paragraph);
        const CString text = paragraph == e->activeParagraph ? e->activeParagraphPrefix + p->text : p->text;
        static char const* const faces[] = {"<b>", "<bi>", "<i>", "<r>", "<s>"};
        std::string out, face;
        bool first = true;
        for (CTextWrapper::CLine const& line : p->lines) {
            if (!first) out += "|";
            first = false;
            for (auto const& ch : line.characters) {
                if (!ch.isGlyph) {
                    out += "{img}";
                    continue;
                }
                const int code = text[ch.textIndex];
                std::string now = "<?>";
                for (int style : {3, 0, 2, 1})
                    if (e->fonts[style] && e->fonts[style]->getImage(code) == ch.image) {
                        now = faces[style];
                        break;
                    }
                if (ch.yOffset < e->ascent) now = faces[4];
                if (ch.colorIndex) now += "<c" + std::to_string(ch.colorIndex) + ">";
                if (now != face) out += now;
                face = now;
                CString one;
                one += code;
                out += utf8(one);
            }
        }
        return out + (p->isDisabled ? "(dimmed)" : "");
    };
    auto named = [&](CObject* from, char const* viewName) -> CView* {
        for (CView* v : descendants<CView>(from))
            if (v->getName() == viewName) return v;
        ADD_FAILURE() << "no view " << viewName;
        return nullptr;
    };
    auto listOf = [&](CView* popup) {
        return popup ? dynamic_cast<CTextView*>(popup->findObject(CString(".panel.list"))) : nullptr;
    };

    CView* routing = open("ui:win-routing", "routing");
    CView* labels = open("ui:win-chanlabels", "labels");
    CView* groups = open("ui:win-groupnames", "groups");
    auto* pm = dynamic_cast<CPresetManager*>(open("ui:win-preset-manager", "pm"));
    ASSERT_TRUE(routing && labels && groups && pm);
    auto field = [&](CView* window) {
        for (CTextView* text : descendants<CTextView>(window))
            if (!text->getEditor()->isReadOnly) return text;
        return static_cast<CTextView*>(nullptr);
    };
    select(pm->getBankList(), 0); // the session's programs
    CView* groupPopup = popupOf(view(routing, ".c.channels.grouping.object0.button"));
    CView* copyPopup = popupOf(named(mainWindow, "param-copy-button"));
    CView* presetPopup = popupOf(view(mainWindow, ".top-bar.presets-button"));
    CTextView* bankList = listOf(presetPopup);
    ASSERT_NE(bankList, nullptr);
    bool opened = false;
    ASSERT_EQ(errorLines(bankList->openDynamicSubList(0, opened)), "");
    settle();
    ASSERT_TRUE(opened);

    struct Place {
        char const* place;
        CTextView* view;
        int paragraph;
        std::string shown;
    } const places[] = {
        {"top bar, inputs of the edited group", dynamic_cast<CTextView*>(named(mainWindow, "group-label")), 0,
         "<r>" + name + "<s>C"},
        {"Channel labels box", field(labels), 0, "<r>" + name.substr(0, 7)},
        {"Group names box", field(groups), 0, "<r>" + name.substr(0, 7)},
        {"routing window, group pop-up list", listOf(groupPopup), 0, "<r>" + name},
        {"top bar, copy-to-group pop-up list", listOf(copyPopup), 0, "<r>" + name},
        {"top bar, instance name, its read-out's 18 characters",
         dynamic_cast<CTextView*>(view(mainWindow, ".top-bar.title.name-row.instance-name")), 0,
         "<r>" + name.substr(0, 18)},
        {"top bar, preset button", dynamic_cast<CTextView*>(view(mainWindow, ".top-bar.presets-button.label")), 0,
         "<r>" + preset},
        {"preset pop-up list, session bank", listOf(openedWindow(bankList)), program, "{img}<r> " + preset},
        {"preset manager, preset list", pm->getPresetList(), program, "{img}<r> " + preset.substr(0, 28)},
    };
    for (Place const& p : places) {
        SCOPED_TRACE(p.place);
        ASSERT_NE(p.view, nullptr);
        EXPECT_EQ(laidOut(p.view, p.paragraph), p.shown);
    }
    // The captions that show the names draw them as written.
    struct Caption {
        char const* place;
        CView* view;
        std::string shown;
    } const captions[] = {
        {"routing window, inputs column", view(routing, ".c.inputs.names.object0.label"), name},
    };
    for (Caption const& c : captions) {
        SCOPED_TRACE(c.place);
        auto* caption = dynamic_cast<CCaption*>(c.view);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(utf8(caption->getTitle()), c.shown);
        EXPECT_TRUE(caption->getBoolAttribute(CString("is-plain-text")));
    }

    // While a box edits the name, and in the box that renames a preset, the name is the same.
    for (CView* window : {labels, groups}) {
        CTextView* box = field(window);
        CAttributeMap focus;
        ASSERT_EQ(errorLines(box->onFocus(focus)), "");
        EXPECT_EQ(laidOut(box, 0), "<r>" + name.substr(0, 7)) << "while edited";
        ASSERT_EQ(errorLines(box->onBlur()), "");
    }
    select(pm->getPresetList(), program);
    ASSERT_TRUE(secondClick(pm->getPresetList(), program));
    auto* box = dynamic_cast<CTextView*>(pm->getPresetList()->findObject(CString(".temp-editbox.readout")));
    ASSERT_NE(box, nullptr) << "no edit box";
    EXPECT_EQ(laidOut(box, 0), "<r>" + preset.substr(0, 28));
    // A name typed there is kept and shown as typed.
    const std::string typed = "[N/A]x[B]";
    CAttributeMap result;
    result[CString("text")].assignOptimal(CString(typed.c_str()));
    result[CString("paragraph-index")] = program;
    result[CString("is-cancelled")].assignBool(false);
    ASSERT_EQ(errorLines(box->sendEvent(CString("editbox-text-changed"), result, false)), "");
    settle();
    EXPECT_EQ(laidOut(pm->getPresetList(), program), "{img}<r> " + typed);
    auto* presetName = dynamic_cast<CTextView*>(view(mainWindow, ".top-bar.presets-button.label"));
    ASSERT_NE(presetName, nullptr);
    EXPECT_EQ(laidOut(presetName, 0), "<r>" + typed);

    // The names as stored, and as the host reads the program's.
    EXPECT_EQ(stored("plugin.modMain.io-params.in-channel-names", 0), name);
    EXPECT_EQ(stored("plugin.modMain.io-params.group-names", 0), name);
    EXPECT_EQ(stored("plugin.modMain.instance-name", 0), name);
    EXPECT_EQ(utf8(extractPresetName(registry->getProgramName(program))), typed);

    // The change log names a step by the group it copied: the step shows the name as written.
    CObject* groupControl = root->findObject(CString("ui.group-ctl-a"));
    ASSERT_NE(groupControl, nullptr);
    CAttributeMap copy;
    copy[CString("text")].assignOptimal(CString("x;2"));
    ASSERT_EQ(errorLines(groupControl->runEvent(CString("copy-group"), copy)), "");
    settle();
    CTextView* steps = listOf(popupOf(view(mainWindow, ".top-bar.history.button-select")));
    ASSERT_NE(steps, nullptr);
    std::string step = laidOut(steps, steps->getEditor()->getParagraphCount() - 1);
    if (step.rfind("{img}<r> ", 0) == 0) step = "<r>" + step.substr(9); // the current step's arrow
    EXPECT_EQ(step.rfind("<r>Group " + name + " to ", 0), 0u) << step;
    EXPECT_EQ(step.find_first_of("<|", 1), std::string::npos) << step;
    EXPECT_EQ(step.find("{img}"), std::string::npos) << step;

    // Declared mark-up keeps its faces: A/B's bold letter of the slot in use.
    CView* ab = view(mainWindow, ".top-bar.ab");
    ASSERT_NE(ab, nullptr);
    auto* a = dynamic_cast<CTextView*>(named(ab, "a"));
    auto* b = dynamic_cast<CTextView*>(named(ab, "b"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(laidOut(a, 0) + laidOut(b, 0), "<b>A<r>B");
}

// On a fresh profile the scheme selector names the shipped scheme the theme is, "Dark", read from
// the scheme's stored name, though the scheme-name parameter declares "Default". A Master reset
// leaves the scheme alone (it is no part of a program); the colour controller's group reset, which
// no view sends, returns the name to the declared default, a name the list does not offer.
TEST_F(ProductWindowsTest, TheSchemeNameStartsAsDarkThoughItsDeclaredDefaultIsDefault) {
    CView* settings = open("ui:win-settings", "settings");
    ASSERT_NE(settings, nullptr);
    CView* selector = view(settings, ".colors-row.uicolor-selector");
    auto* list = dynamic_cast<CDynList*>(selector);
    ASSERT_NE(list, nullptr);
    auto offered = [&] {
        CStringList items;
        list->getListItems(0, items, false);
        Names names;
        for (int i = 0; i < items.getCount(); ++i)
            names.push_back(utf8(items[i]));
        return names;
    };
    ASSERT_EQ(offered(), (Names{"Dark", "Light", "High contrast"}));
    auto shown = [&] { return utf8(selector->getStringAttribute(CString("title"))); };
    struct Case {
        char const* what;
        char const* target; // the object that gets the event; none for the fresh profile
        char const* event;
        char const* name;
    } const cases[] = {
        {"a fresh profile", nullptr, nullptr, "Dark"},
        {"a Master reset", "ui.plugin-control", "on-reset", "Dark"},
        {"the colour controller's reset", "ui.uicolor-controller", "reset-group", "Default"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.target) {
            CObject* target = root->findObject(CString(c.target));
            ASSERT_NE(target, nullptr);
            ASSERT_EQ(errorLines(target->runEvent(CString(c.event))), "");
            settle();
        }
        EXPECT_EQ(shown(), c.name);
        EXPECT_EQ(utf8(AppDataLocal.getString(CString("uicolor-name"), CString())), c.name);
    }
    Names const names = offered();
    EXPECT_EQ(std::find(names.begin(), names.end(), shown()), names.end());
}

// The version history's links open their pages through the desktop's opener, each given as
// one argument: the maker's web page under the credits, and the project's version-check page
// from the check button, which alone records and shows the day of the check.
TEST_F(ProductWindowsTest, TheVersionHistorysLinksOpenTheirPages) {
    CView* window = open("ui:win-whatsnew", "whatsnew");
    ASSERT_NE(window, nullptr);
    CObject* date = window->findObject(CString(".check-row.last-check-date"));
    ASSERT_NE(date, nullptr);
    const std::string check = "https://www.zekoran.com/version-check?product=TamselZIZ&version=1.0.0";
    EXPECT_EQ(utf8(date->findObject(CString(".url-opener"))->getStringAttribute(CString("url"))), check);
    struct Link {
        char const* path;
        char const* title;
        std::string url;
        bool isCheck;
    } const links[] = {
        {".web-row.web-page", "https://www.zekoran.com", "https://www.zekoran.com", false},
        {".check-row.check-button", "Check for Tamsel ZIZ update", check, true},
    };
    for (Link const& link : links) {
        SCOPED_TRACE(link.path);
        CView* shown = view(window, link.path);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(utf8(shown->getStringAttribute(CString("title"))), link.title);
        EXPECT_NE(utf8(shown->getStringAttribute(CString("hint"))), "");
        EXPECT_EQ(addressOpenedBy(window, link.path), "1|" + link.url);
        const std::string day = utf8(date->getStringAttribute(CString("title")));
        if (!link.isCheck) {
            EXPECT_EQ(day, "") << "a page that is no version check recorded a check";
            continue;
        }
        EXPECT_EQ(day.rfind("(last checked on ", 0), 0u) << day;
        EXPECT_EQ(day.back(), ')') << day;
    }
}

// Where no browser can be opened (no xdg-open on the PATH), the check says so in an error
// window naming what to install, and still records the day of the check.
TEST_F(ProductWindowsTest, TheVersionCheckWithoutABrowserOpenerSaysWhatToInstall) {
    CView* window = open("ui:win-whatsnew", "whatsnew");
    ASSERT_NE(window, nullptr);
    CView* date = view(window, ".check-row.last-check-date");
    ASSERT_NE(date, nullptr);
    ScopedEnv path("PATH", dir.path());
    click(window, ".check-row.check-button");
    std::function<CView*(CObject*)> errorWindow = [&](CObject* o) -> CView* {
        auto* v = dynamic_cast<CView*>(o);
        if (v && v->getMadeFrom() && utf8(v->getMadeFrom()->getName()) == "ui:win-error-message") return v;
        for (auto const& child : o->getChilds())
            if (CView* found = errorWindow(child.get())) return found;
        return nullptr;
    };
    CView* shown = errorWindow(window);
    ASSERT_NE(shown, nullptr) << "nothing tells that the page did not open";
    EXPECT_EQ(utf8(shown->getStringAttribute(CString("title"))), "Web browser");
    const std::string message = utf8(shown->getStringAttribute(CString("title-message")));
    EXPECT_NE(message.find("xdg-open is not installed"), std::string::npos) << message;
    EXPECT_NE(message.find("xdg-utils"), std::string::npos) << message;
    const std::string recorded = utf8(date->getStringAttribute(CString("title")));
    EXPECT_EQ(recorded.rfind("(last checked on ", 0), 0u) << recorded;
}

// The status line tells of offline rendering while the host renders offline.
TEST_F(ProductWindowsTest, TheOfflineNoticeShowsWhileTheHostRendersOffline) {
    CView* notice = view(mainWindow, ".window-status.status-line.offline-notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->getBoolAttribute(CString("is-hidden")));
    // Its label reads its mark-up: the words are drawn, not the tags.
    auto* label =
        dynamic_cast<CTextView*>(view(mainWindow, ".window-status.status-line.offline-notice.label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(utf8(label->getStringAttribute(CString("title"))), "[B]Off-Line Render[/B]");
    CTextEditor* editor = label->getEditor();
    ASSERT_NE(editor, nullptr);
    editor->update();
    ASSERT_EQ(editor->lineMap.getCount(), 1);
    EXPECT_EQ(editor->lineMap.begin()->value->characters.getCount(), int(std::strlen("Off-Line Render")));
    CAudioParam& offline = collector->getParam(CString("plugin.modMain.host-offline"));
    for (double value : {1.0, 0.0, 1.0}) {
        offline.setSingleElement(value, nullptr, nullptr);
        settle();
        EXPECT_EQ(notice->getBoolAttribute(CString("is-hidden")), value == 0.0) << value;
    }
}

// The status line tells of a new latency until the host has taken it, once the user lets it:
// as the plug-in ships, the shared setting "dont-show-latency-changes" keeps it away.
TEST_F(ProductWindowsTest, TheLatencyNoticeShowsUntilTheHostTakesTheNewLatency) {
    CView* notice = view(mainWindow, ".window-status.status-line.latency-notice");
    CView* label = view(mainWindow, ".window-status.status-line.latency-notice.label");
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(utf8(label->getStringAttribute(CString("title"))), "[B]Latency Changed[/B]");
    CAudioParam& changed = collector->getParam(CString("plugin.modMain.host-latency-change"));
    cptr<CSharedAttribute*> dontShow;
    ASSERT_EQ(errorMessage(root->findObjectChecked(dontShow, CString("ui.group-data.dont-show-latency-changes"))), "");
    for (char const* setting : {"true", "false"}) {
        ASSERT_EQ(errorLines(dontShow->setValue(CString(setting))), "");
        for (double value : {1.0, 0.0, 1.0}) {
            changed.setSingleElement(value, nullptr, nullptr);
            settle();
            const bool shown = notice->getViewArea()->getIsCumulativeVisible() && !label->getBoolAttribute(CString("is-hidden"));
            EXPECT_EQ(shown, value == 1.0 && std::string(setting) == "false") << setting << " " << value;
        }
    }
}

// The version history's window opens with the credits: the product under its maker's name
// with its version, and the plug-in technology the host binding names (the maker's site
// follows as a link).
TEST_F(ProductWindowsTest, TheCreditsNameTheProductItsMakerAndTheTechnology) {
    ASSERT_EQ(errorLines(root->setAttribute(CString("plugin-tech"), CString("Test technology"), true)), "");
    CView* window = open("ui:win-whatsnew", "whatsnew");
    ASSERT_NE(window, nullptr);
    auto* credits = dynamic_cast<CTextView*>(window->findObject(CString(".credits")));
    ASSERT_NE(credits, nullptr);
    credits->getEditor()->update();
    EXPECT_EQ(paragraphs(credits), (Names{"[B]Zekoran Tamsel ZIZ 1.0.0[/B]", "[C2]Test technology[/C2]"}));
}

// The invert button of the curve's scale controller mirrors the edited group's bands about the
// middle of their range as one undo step; the other group keeps its curve.
TEST_F(ProductWindowsTest, InvertMirrorsTheEditedGroupsBandsAsOneUndoStep) {
    auto* gains = dynamic_cast<CUIParam*>(
        mainWindow->findObject(CString(".curve-editor.curve-surface.band-surface.sliders.ui-param-y")));
    ASSERT_NE(gains, nullptr);
    // Positions on the gain scale (0 is -12 dB, 1 is +12 dB): 0.25 to 0.875 across the bands.
    auto const position = [](int band) { return 0.25 + band / 24.0; };
    constexpr int Bands = 16;
    for (int band = 0; band < Bands; ++band)
        gains->setAutomationValue(band, CSubDouble(position(band)), 0);
    settle();
    cptr<CAudioParamUndo*> undo;
    ASSERT_EQ(errorMessage(root->findObjectChecked(undo, CString("plugin.interface-base"))), "");
    CStructArray<CString, 32> names;
    int before = 0;
    undo->getUndoHistory(names, before);

    click(mainWindow, ".gain-ruler.scale-controller.invert");
    int after = 0;
    undo->getUndoHistory(names, after);
    EXPECT_EQ(after, before + 1);
    const double middle = (position(0) + position(Bands - 1)) / 2;
    for (int band = 0; band < Bands; ++band) {
        EXPECT_NEAR(double(gains->getAutomationValue(band, 0)), 2 * middle - position(band), 1e-9) << band;
        EXPECT_NEAR(double(gains->getAutomationValue(band, 1)), 0.5, 1e-9) << band;
    }
}

// The instance name in the main window's top bar: a click opens its edit box, and what is typed
// there becomes the instance's name, which the field then shows.
TEST_F(ProductWindowsTest, TheTopBarsInstanceNameNamesTheInstance) {
    auto* field = dynamic_cast<CTextView*>(view(mainWindow, ".top-bar.title.name-row.instance-name"));
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(errorLines(field->setAttribute(CString("title"), CString("  Bass bus "), true)), "");
    ASSERT_EQ(errorLines(field->handleTextChange()), "");
    settle();
    CAudioParam& name = collector->getParam(CString("plugin.modMain.instance-name"));
    CAudioParamSync sync(&name, nullptr);
    EXPECT_EQ(utf8(name.getStringElement(0, 0, sync)), "Bass bus");
    EXPECT_EQ(utf8(field->getStringAttribute(CString("title"))), "Bass bus");
}

// The preset button shows the instance's preset-name parameter as written: after a factory
// preset is chosen from its list, and after the name changes elsewhere (the change log, a host).
TEST_F(ProductWindowsTest, ThePresetButtonShowsTheInstancesPresetName) {
    auto* label = dynamic_cast<CTextView*>(view(mainWindow, ".top-bar.presets-button.label"));
    ASSERT_NE(label, nullptr);
    CAudioParam& name = collector->getParam(CString("plugin.modMain.preset-name"));
    auto parameter = [&] {
        CAudioParamSync sync(&name, nullptr);
        return utf8(name.getStringElement(0, 0, sync));
    };
    CObject* presets = root->findObject(CString("ui.preset-list"));
    ASSERT_NE(presets, nullptr);
    CAttributeMap choice;
    choice[CString("list-id")] = 2; // the factory bank
    choice[CString("index")] = 1;
    ASSERT_EQ(errorLines(presets->runEvent(CString("activate-preset"), choice)), "");
    settle();
    ASSERT_NE(parameter(), "Default");
    EXPECT_EQ(utf8(label->getStringAttribute(CString("title"))), parameter());
    for (char const* text : {"Mix [2]: {bus}", "Default"}) {
        name.setStringElement(0, 0, CString(text), nullptr, nullptr, {});
        settle();
        EXPECT_EQ(utf8(label->getStringAttribute(CString("title"))), text);
    }
}

// With "wheel on lists" set in the global settings, one wheel step over a list button chooses
// the next item of its list, as one extra-button click does; without it the wheel changes
// nothing. The bypass switch toggles as its extra-button command says. The interface scale and
// the routing presets change from their popup lists only: the wheel over their buttons changes
// nothing either way.
TEST_F(ProductWindowsTest, TheWheelStepsListButtonsWhenTheSettingAllows) {
    ASSERT_NO_FATAL_FAILURE(useLayout(StereoLayout)); // the groups' list holds the instance's groups
    auto sharedValue = [&](char const* path, char const* attr) {
        CObject* shared = root->findObject(CString(path));
        return shared ? utf8(shared->getStringAttribute(CString(attr))) : std::string("missing");
    };
    auto paramText = [&](char const* param) {
        CAudioParam& p = collector->getParam(CString(param));
        CSyncKeeper keep(p.getLock());
        std::string text;
        for (int e = 0; e < 8; ++e) text += std::to_string(p.getStorage().getElementValue(0, e, -1.0)) + " ";
        return text;
    };
    CView* window = nullptr; // the window of the case, opened alone (windows open over each other)
    struct Case {
        char const* window; // a window's template; null: the main window
        char const* button;
        std::function<std::string()> state;
        bool isStepped = true;
    } const cases[] = {
        {"ui:win-settings", ".scale-row.scale-selector.button",
         [&] { return sharedValue("ui.local-data.ui-scale", "scale"); }, false},
        {"ui:win-settings", ".colors-row.uicolor-selector",
         [&] { return utf8(window->findObject(CString(".colors-row.uicolor-selector"))->getStringAttribute(CString("title"))); }},
        {"ui:win-routing", ".c.inputs.routing.object0.button", [&] { return paramText("plugin.modMain.io-params.in-routing"); }},
        {"ui:win-routing", ".c.channels.grouping.object0.button",
         [&] { return paramText("plugin.modMain.io-params.grouping"); }},
        {"ui:win-routing", ".c.channels.pairs.object0.button", [&] { return paramText("plugin.modMain.io-params.ms-pairs"); }},
        {"ui:win-routing", ".c.outputs.routing.object0.button",
         [&] { return paramText("plugin.modMain.io-params.out-routing"); }},
        {"ui:win-routing", ".c.preset-row.presets-button",
         [&] { return paramText("plugin.modMain.io-params.in-routing") + paramText("plugin.modMain.io-params.ms-pairs") +
                      paramText("plugin.modMain.io-params.grouping"); },
         false},
        {nullptr, ".top-bar.bypass-button", [&] { return paramText("plugin.modMain.bypass-enable"); }},
    };
    auto openFor = [&](Case const& c) {
        if (window && window != mainWindow) {
            window->release();
            settle();
        }
        window = c.window ? open(c.window, "w") : static_cast<CView*>(mainWindow);
    };
    // A wheel step of the pointer resting on the middle of the button, as its window hears it.
    auto wheel = [&](Case const& c) {
        CView* button = view(window, c.button);
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(errorLines(window->getViewArea()->updateDelayedOperations()), "");
        auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
        ASSERT_NE(renderer, nullptr);
        const CPoint origin = renderer->getWindowActualOrigin();
        CRectangle const& area = button->getViewArea()->getTotalArea();
        CAttributeMap args;
        args[CString("x")] = origin.x + area.x + area.width / 2;
        args[CString("y")] = origin.y + area.y + area.height / 2;
        args[CString("delta")] = 1;
        ASSERT_EQ(errorLines(renderer->runEvent(CString("mouse-wheel"), args)), "") << c.button;
        settle();
    };
    cptr<CSharedAttribute*> onLists;
    ASSERT_EQ(errorMessage(root->findObjectChecked(onLists, CString("ui.global-data.is-mouse-wheel-on-lists"))), "");
    for (bool const isOn : {false, true}) {
        ASSERT_EQ(errorLines(onLists->setValue(CString(isOn ? "true" : "false"))), "");
        settle();
        for (Case const& c : cases) {
            openFor(c);
            const std::string before = c.state();
            wheel(c);
            EXPECT_EQ(c.state() != before, isOn && c.isStepped)
                << c.button << " with the setting " << (isOn ? "on" : "off");
            if (!isOn || !c.window || !c.isStepped) continue;
            // A second step goes on from the new item.
            const std::string once = c.state();
            wheel(c);
            EXPECT_NE(c.state(), once) << c.button << " did not step on";
        }
    }
}

// Resting on a bank in the quick preset list opens that bank's presets beside it.
TEST_F(ProductWindowsTest, RestingOnABankInThePresetPopupOpensItsPresets) {
    CView* button = view(mainWindow, ".top-bar.presets-button");
    ASSERT_NE(button, nullptr);
    CView* popup = popupOf(button);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getDoubleAttribute(CString("auto-click-timeout")), 0.1);
    auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".panel.list")));
    ASSERT_NE(list, nullptr);
    const Names banks = paragraphs(list);
    ASSERT_GE(banks.size(), 2u);
    ASSERT_EQ(banks[1], "Factory ROM");

    // The pointer comes to rest on "Factory ROM"; a timeout later the list clicks it.
    auto* renderer = dynamic_cast<CWindowRenderer*>(popup->findObject(CString(".window-renderer")));
    ASSERT_NE(renderer, nullptr);
    cptr<CWindowSharedData*> shared;
    ASSERT_EQ(errorMessage(root->findObjectChecked(shared, CString("ui.window-shared-data"))), "");
    const CPoint origin = renderer->getWindowActualOrigin();
    CRectangle const& area = list->getViewArea()->getTotalArea();
    CAttributeMap move;
    move[CString("x")] = origin.x + area.x + 20;
    move[CString("y")] = origin.y + area.y + list->getEditor()->getParagraph(1)->y + 4;
    shared->setTime(5.0);
    ASSERT_EQ(errorLines(renderer->runEvent(CString("mouse-move"), move)), "");
    for (double now : {5.0, 5.05}) {
        shared->setTime(now);
        ASSERT_EQ(errorLines(renderer->runEvent(CString("auto-click-timer"))), "");
        settle();
        EXPECT_EQ(openedWindow(list), nullptr) << now;
    }
    shared->setTime(5.1);
    ASSERT_EQ(errorLines(renderer->runEvent(CString("auto-click-timer"))), "");
    settle();
    CView* subList = openedWindow(list);
    ASSERT_NE(subList, nullptr) << "no sub-list opened";
    auto* presets = dynamic_cast<CTextView*>(subList->findObject(CString(".panel.list")));
    ASSERT_NE(presets, nullptr);
    ASSERT_GE(paragraphs(presets).size(), 2u);

    // Resting on a preset selects nothing: the user's click chooses it.
    auto* subRenderer = dynamic_cast<CWindowRenderer*>(subList->findObject(CString(".window-renderer")));
    ASSERT_NE(subRenderer, nullptr);
    const CPoint subOrigin = subRenderer->getWindowActualOrigin();
    CRectangle const& subArea = presets->getViewArea()->getTotalArea();
    move[CString("x")] = subOrigin.x + subArea.x + 20;
    move[CString("y")] = subOrigin.y + subArea.y + presets->getEditor()->getParagraph(1)->y + 4;
    const int selected = presets->getSelectedParagraph();
    ASSERT_EQ(errorLines(subRenderer->runEvent(CString("mouse-move"), move)), "");
    for (double now : {5.2, 5.3}) {
        shared->setTime(now);
        ASSERT_EQ(errorLines(subRenderer->runEvent(CString("auto-click-timer"))), "");
    }
    settle();
    EXPECT_EQ(presets->getSelectedParagraph(), selected);
    EXPECT_EQ(openedWindow(list), subList);

    // The sub-list's window lists nothing of its own (its template's source is empty): its list
    // takes the source the list that opened it passes.
    EXPECT_EQ(utf8(subList->getStringAttribute(CString("popup-text-source"))), "ui.preset-list");
}

// A double click on a band's read-out at `now` opens its edit box; `readout` is the box's.
::testing::AssertionResult openEditBoxByDoubleClick(CTextView* label, CWindowSharedData& shared, double now,
                                                    CView*& readout) {
    shared.setTime(now);
    CAttributeMap press;
    press[CString("x")] = 4.0;
    press[CString("y")] = 4.0;
    press[CString("is-double-click")].assignBool(true);
    if (std::string e = errorLines(label->onMousePress(press)); !e.empty()) return ::testing::AssertionFailure() << e;
    if (std::string e = errorLines(label->updateDelayedOperations()); !e.empty())
        return ::testing::AssertionFailure() << e;
    readout = dynamic_cast<CView*>(label->findObject(CString(".temp-editbox.readout")));
    if (!readout) return ::testing::AssertionFailure() << "no edit box";
    return ::testing::AssertionSuccess();
}

// A band's edit box opens its on-screen keypad and keeps the keys while the keypad's window
// comes: a loss of the system's focus within 0.2 s leaves the box open, a later one ends the
// edit as a click elsewhere does.
TEST_F(ProductWindowsTest, ABandsEditBoxKeepsTheKeysWhileItsKeypadOpens) {
    auto* label = dynamic_cast<CTextView*>(view(mainWindow, ".curve-editor.curve-surface.ruler-values.label#7"));
    ASSERT_NE(label, nullptr);
    auto* renderer = dynamic_cast<CWindowRenderer*>(mainWindow->findObject(CString(".window-renderer")));
    ASSERT_NE(renderer, nullptr);
    cptr<CWindowSharedData*> shared;
    ASSERT_EQ(errorMessage(root->findObjectChecked(shared, CString("ui.window-shared-data"))), "");
    CView* readout = nullptr;
    ASSERT_TRUE(openEditBoxByDoubleClick(label, *shared, 3.0, readout));
    ASSERT_EQ(shared->getFocusedView(), readout);
    // The keypad: a helper window, named as the one keyboard of the main window.
    auto* keypad = dynamic_cast<CWindowRenderer*>(
        root->findObject(renderer->getStringAttribute(CString("last-virtual-keyboard"))));
    ASSERT_NE(keypad, nullptr) << "no keypad";
    EXPECT_TRUE(keypad->getRootView()->getBoolAttribute(CString("is-helper-window")));
    const CString keypadName = keypad->getFullName();

    for (double now : {3.0, 3.19}) {
        shared->setTime(now);
        ASSERT_EQ(errorLines(renderer->runEvent(CString("deactivate-window"))), "");
        EXPECT_EQ(shared->getFocusedView(), readout) << now;
    }
    shared->setTime(3.2);
    ASSERT_EQ(errorLines(renderer->runEvent(CString("deactivate-window"))), "");
    EXPECT_EQ(shared->getFocusedView(), nullptr);
    settle();
    EXPECT_EQ(label->findObject(CString(".temp-editbox")), nullptr);
    EXPECT_EQ(root->findObject(keypadName), nullptr);
}

// The scale and colour-scheme lists open with no entry selected, whichever is current: a shipped
// scheme, a user's scheme after the separator line, or any scale.
TEST_F(ProductWindowsTest, TheScaleAndSchemeListsOpenWithNoEntrySelected) {
    CView* settings = open("ui:win-settings", "settings");
    ASSERT_NE(settings, nullptr);
    auto selected = [&](char const* path) {
        CView* button = view(settings, path);
        if (!button) return -2;
        EXPECT_EQ(errorLines(button->runCommand(CString("mouse-press"), nullptr)), "") << path;
        settle();
        CView* popup = openedWindow(button);
        EXPECT_NE(popup, nullptr) << path;
        if (!popup) return -2;
        auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".panel.list")));
        EXPECT_NE(list, nullptr) << path;
        // Entries to choose from, none of them selected.
        EXPECT_GE(list && list->getEditor() ? list->getEditor()->getParagraphCount() : 0, 3) << path;
        const int paragraph = list ? list->getSelectedParagraph() : -2;
        popup->release();
        settle();
        return paragraph;
    };
    auto setScheme = [&](char const* name) {
        collector->getParam(CString("plugin.modMain.uicolor-params.mode-name"))
            .setStringElement(0, 0, CString(name), nullptr, nullptr, {});
        settle();
    };
    auto* scale = dynamic_cast<CSharedAttribute*>(root->findObject(CString("ui.local-data.ui-scale")));
    ASSERT_NE(scale, nullptr);
    // A user's scheme: the user's list follows the shipped one after a separator line.
    CSharedBanks shipped, user;
    ASSERT_EQ(errorLines(shipped.load(AppDataGlobal, CString("uicolor-presets"), true)), "");
    ASSERT_FALSE(shipped.banks.isEmpty());
    CAudioPresetBank& mine = user.banks.add();
    mine.setName("User");
    mine.presets.add() = shipped.banks[0][1];
    CString id, name;
    CAudioParamRegistry::separateIdAndName(mine[0].name, id, name);
    mine[0].name = id + CString(":Mine");
    ASSERT_EQ(errorLines(user.store(AppDataGlobal, CString("uicolor-presets-user"), nullptr)), "");
    settle();
    struct Case {
        char const* what;
        std::function<void()> set;
        char const* path;
    } const cases[] = {
        {"Dark", [&] { setScheme("Dark"); }, ".colors-row.uicolor-selector"},
        {"High contrast", [&] { setScheme("High contrast"); }, ".colors-row.uicolor-selector"},
        {"the user's", [&] { setScheme("Mine"); }, ".colors-row.uicolor-selector"},
        {"100 %", [&] { ASSERT_EQ(errorLines(scale->setValue(CString("1.0000"))), ""); settle(); },
         ".scale-row.scale-selector.button"},
        {"80 %", [&] { ASSERT_EQ(errorLines(scale->setValue(CString("0.8000"))), ""); settle(); },
         ".scale-row.scale-selector.button"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        EXPECT_EQ(selected(c.path), -1);
    }
}

// A band's keypad opens below the read-out it types into, the read-outs lying in the main
// window's lower half notwithstanding. Only where the screen's bottom edge would push it up over
// the read-out (the main window low on the screen) does it open above it. It stays on the screen.
TEST_F(ProductWindowsTest, ABandsKeypadOpensBelowItsReadOutUnlessTheScreensEdgeWouldPushItOver) {
    auto* renderer = dynamic_cast<CWindowRenderer*>(mainWindow->findObject(CString(".window-renderer")));
    ASSERT_NE(renderer, nullptr);
    cptr<CWindowSharedData*> shared;
    ASSERT_EQ(errorMessage(root->findObjectChecked(shared, CString("ui.window-shared-data"))), "");
    const platform::Rect screen = windows.getScreen(0).bounds;
    ASSERT_EQ(screen.height, 1080);
    struct Case {
        double x, y;
        bool isAbove;
    } const cases[] = {{200, 100, false}, {1271, 660, true}};
    double now = 3.0;
    for (Case const& c : cases) {
        SCOPED_TRACE("the main window at " + std::to_string(int(c.x)) + "," + std::to_string(int(c.y)));
        ASSERT_EQ(errorLines(renderer->setAttribute(CString("x"), c.x, false)), "");
        ASSERT_EQ(errorLines(renderer->setAttribute(CString("y"), c.y, true)), "");
        ASSERT_EQ(errorLines(renderer->runEvent(CString("update-window-origin"))), "");
        const CPoint origin = renderer->getWindowActualOrigin();
        ASSERT_EQ(origin.y, c.y);
        auto* label = dynamic_cast<CTextView*>(view(mainWindow, ".curve-editor.curve-surface.ruler-values.label#15"));
        ASSERT_NE(label, nullptr);
        CView* readout = nullptr;
        ASSERT_TRUE(openEditBoxByDoubleClick(label, *shared, now, readout));
        auto* keypad = dynamic_cast<CWindowRenderer*>(
            root->findObject(renderer->getStringAttribute(CString("last-virtual-keyboard"))));
        ASSERT_NE(keypad, nullptr) << "no keypad";
        ASSERT_NE(keypad->getNativeWindow(), nullptr);
        const platform::Rect pad = keypad->getNativeWindow()->getFrame();
        CRectangle const& area = readout->getViewArea()->getTotalArea();
        const double top = origin.y + area.y, bottom = top + area.height;
        const std::string where = "the keypad from " + std::to_string(pad.y) + " to " +
                                  std::to_string(pad.y + pad.height) + ", the read-out from " + std::to_string(top) +
                                  " to " + std::to_string(bottom);
        if (c.isAbove) {
            // Below the read-out it would pass the screen's bottom, and the edge would push it up
            // over the read-out.
            EXPECT_GT(bottom + pad.height, screen.y + screen.height) << where;
            EXPECT_LT(screen.y + screen.height - pad.height, bottom) << where;
            EXPECT_LE(pad.y + pad.height, top + 0.5) << where;
        } else {
            EXPECT_NEAR(pad.y, bottom, 1.0) << where;
        }
        EXPECT_GE(pad.y, screen.y);
        EXPECT_LE(pad.y + pad.height, screen.y + screen.height);
        // The edit ends as a click elsewhere ends it; the keypad goes with it.
        now += 1.0;
        shared->setTime(now);
        ASSERT_EQ(errorLines(renderer->runEvent(CString("deactivate-window"))), "");
        settle();
        EXPECT_EQ(label->findObject(CString(".temp-editbox")), nullptr);
        now += 1.0;
    }
}

// Every text box of the product that opens an on-screen keyboard opens it centred under the box,
// low as the box may lie in its window, and on the screen: by the screen's edges it moves in only
// as far as it must. Every such box of every window that holds them (ProductLists.h), its window
// at the screen's left and at its right edge.
TEST_F(ProductWindowsTest, EveryKeyboardOpensUnderItsBox) {
    const platform::Rect screen = windows.getScreen(0).bounds;
    int checked = 0;
    for (auto const& [tag, count] : WindowsWithKeyboardFields)
        for (bool atRight : {false, true}) {
            SCOPED_TRACE(tag + (atRight ? ", at the screen's right edge" : ", at the screen's left"));
            const bool isMain = tag == "the main window";
            // The colour schemes' window is the colour editor's own.
            CView* holder = tag == "ui:presets" ? open("ui:uicolor-editor", "typing") : nullptr;
            CView* window = nullptr;
            if (holder) {
                ASSERT_NO_FATAL_FAILURE(openFrom(view(holder, ".title-bar.presets-button"), window));
                settle();
            } else {
                window = isMain ? dynamic_cast<CView*>(mainWindow) : open(tag.c_str(), "typing");
            }
            ASSERT_NE(window, nullptr);
            auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
            ASSERT_NE(renderer, nullptr);
            ASSERT_NE(renderer->getNativeWindow(), nullptr);
            const double width = renderer->getNativeWindow()->getFrame().width;
            ASSERT_EQ(errorLines(renderer->setAttribute(
                          CString("x"), atRight ? screen.x + screen.width - width : screen.x + 8.0, false)),
                      "");
            ASSERT_EQ(errorLines(renderer->setAttribute(CString("y"), screen.y + 60.0, true)), "");
            ASSERT_EQ(errorLines(renderer->runEvent(CString("update-window-origin"))), "");
            // The window's own boxes, not those of windows opened in it.
            std::vector<CTextView*> fields;
            std::function<void(CObject*)> walk = [&](CObject* o) {
                if (o != window && o->getBoolAttribute(CString("is-root-view"))) return;
                if (isKeyboardField(o)) fields.push_back(dynamic_cast<CTextView*>(o));
                for (auto const& child : o->getChilds())
                    walk(child.get());
            };
            walk(window);
            EXPECT_EQ(int(fields.size()), count);
            // No box of the product opens the frequencies' keyboard: a band's box shows it too.
            std::vector<std::pair<CTextView*, CString>> opened;
            for (CTextView* field : fields)
                opened.emplace_back(field, field->getStringAttribute(CString("virtual-keyboard-tag")));
            if (isMain) opened.emplace_back(fields.back(), CString("ui:virtual-keyboard-freq"));
            for (auto const& [field, keyboard] : opened) {
                SCOPED_TRACE(field->getFullName().getCStr() + std::string(", ") + keyboard.getCStr());
                ASSERT_EQ(errorLines(field->setAttribute(CString("virtual-keyboard-tag"), keyboard, true)), "");
                // As a user opens it: a click in a box that types, else the box's edit box, on a
                // new row in an empty list (the colour schemes' Add names its row so).
                CView* box = field;
                if (field->getIsTextEditable()) {
                    CAttributeMap focus;
                    ASSERT_EQ(errorLines(field->onFocus(focus)), "");
                } else {
                    CTextEditor* rows = field->getEditor();
                    if (!rows || rows->getParagraphCount() == 0 ||
                        CString(rows->getParagraph(0)->text) ==
                            field->getStringAttribute(CString("no-items-title"))) {
                        ASSERT_EQ(errorLines(window->runEvent(CString("preset-add"))), "");
                    }
                    settle();
                    if (!field->findObject(CString(".temp-editbox.readout"))) {
                        ASSERT_EQ(errorLines(field->showEditBox(0, false)), "");
                    }
                    drawn(window);
                    box = dynamic_cast<CView*>(field->findObject(CString(".temp-editbox.readout")));
                    ASSERT_NE(box, nullptr) << "no edit box";
                }
                drawn(window);
                auto* keypad = dynamic_cast<CWindowRenderer*>(
                    root->findObject(renderer->getStringAttribute(CString("last-virtual-keyboard"))));
                ASSERT_NE(keypad, nullptr) << "no keyboard";
                ASSERT_NE(keypad->getNativeWindow(), nullptr);
                const platform::Rect pad = keypad->getNativeWindow()->getFrame();
                const CPoint origin = renderer->getWindowActualOrigin();
                CRectangle const& area = box->getViewArea()->getTotalArea();
                const double left = origin.x + area.x, top = origin.y + area.y, bottom = top + area.height;
                // The keyboard's middle under the box's: from the box's corner, half the width that
                // shows of it (where its holder's edge hides a little of each side, as the instance
                // name's read-out does of its edit box, that little to the left).
                const double middle = left + box->getViewArea()->getClipArea().width / 2;
                const double x = std::max(screen.x, std::min(middle - pad.width / 2, screen.x + screen.width - pad.width));
                EXPECT_EQ(std::string(keypad->getRootView()->getStringAttribute(CString("popup-tag")).getCStr()),
                          keyboard.isEmpty() ? "ui:virtual-keyboard" : keyboard.getCStr());
                EXPECT_NEAR(pad.x, x, 1.0) << "the keyboard from " << pad.x << " to " << pad.x + pad.width
                                           << ", the box from " << left << " to " << left + area.width;
                EXPECT_NEAR(pad.y, bottom, 1.0) << "the keyboard from " << pad.y << " to " << pad.y + pad.height
                                                << ", the box from " << top << " to " << bottom;
                EXPECT_GE(pad.y, screen.y);
                EXPECT_LE(pad.y + pad.height, screen.y + screen.height);
                EXPECT_GE(pad.x, screen.x);
                EXPECT_LE(pad.x + pad.width, screen.x + screen.width);
                ++checked;
                // The keyboard's Cancel ends the edit, and the keyboard goes.
                const CString keypadName = keypad->getFullName();
                CAttributeMap cancel;
                cancel[CString("key")].assignOptimal(CString("Cancel"));
                ASSERT_EQ(errorLines(box->runEvent(CString("virtual-keyboard-press"), cancel)), "");
                if (field->getIsTextEditable()) {
                    ASSERT_EQ(errorLines(field->onBlur()), "");
                }
                settle();
                if (CObject* stays = root->findObject(keypadName)) {
                    ASSERT_EQ(errorLines(dynamic_cast<CWindowRenderer*>(stays)->getRootView()->runEvent(
                                  CString("close-window"))),
                              "");
                    settle();
                }
                EXPECT_EQ(field->findObject(CString(".temp-editbox")), nullptr);
            }
            if (!isMain) {
                (holder ? holder : window)->release();
                settle();
            }
        }
    EXPECT_GT(checked, 0);
}

// No window is larger than the main window (sizes are layout units, so this holds at every
// interface scale).
TEST_F(ProductWindowsTest, NoWindowIsLargerThanTheMainWindow) {
    auto size = [&](CView* v) {
        EXPECT_EQ(errorLines(v->getViewArea()->updateDelayedOperations()), "");
        return v->getViewArea()->getTotalArea();
    };
    const CRectangle main = size(dynamic_cast<CView*>(mainWindow));
    ASSERT_EQ(main.width, 640);
    ASSERT_EQ(main.height, 400);
    for (char const* tag : {"ui:win-settings", "ui:win-global-settings", "ui:uicolor-editor", "ui:win-preset-manager",
                            "ui:win-preset-manager-routing", "ui:win-routing", "ui:win-chanlabels", "ui:win-groupnames",
                            "ui:win-whatsnew", "ui:win-error-message"}) {
        SCOPED_TRACE(tag);
        CView* window = open(tag, (std::string("w-") + (tag + 3)).c_str());
        ASSERT_NE(window, nullptr);
        const CRectangle r = size(window);
        EXPECT_LE(r.width, main.width);
        EXPECT_LE(r.height, main.height);
    }
}

} // namespace
} // namespace zek::test::product_windows_test
