#pragma once
// The selectors' fixture: SelectorsTest.xml over the loopback instance of the list
// tests, with the real button, selector, history and group-controller classes, a
// plain selector under "test:selector", and the gains bridge "ui.gains-bridge".
#include <string>
#include <vector>

#include "CButton.h"
#include "CHistory.h"
#include "CParamGroupController.h"
#include "CParamInterfaceConnector.h"
#include "CSelectorFPS.h"
#include "CSelectorGroup.h"
#include "CSelectorScale.h"
#include "CSharedAttribute.h"
#include "Core/LogCapture.h"
#include "UI/ListTestSupport.h"
#include "UI/ViewTestSupport.h"

namespace zek::test {
namespace {

// The base row alone, as no product tag makes it.
struct CPlainSelector : CSelector {
    static CObject* create() { return new CPlainSelector; }
};

class SelectorsTest : public ListTest {
protected:
    void SetUp() override {
        ensureViewRegistry();
        ListTest::SetUp();
        static const CreatorRow rows[] = {
            {"core:object", &CObject::create, &CObject::registerHandlers},
            {"ui:button-base", &CButton::create, &CButton::registerHandlers},
            {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::registerHandlers},
            {"test:selector", &CPlainSelector::create, &CSelector::registerHandlers},
            {"ui:selector-fps", &CSelectorFPS::create, &CSelectorFPS::registerHandlers},
            {"ui:selector-group", &CSelectorGroup::create, &CSelectorGroup::registerHandlers},
            {"ui:selector-scale", &CSelectorScale::create, &CSelectorScale::registerHandlers},
            {"ui:history", &CHistory::create, &CHistory::registerHandlers},
            {"ui:param-group-controller", &CParamGroupController::create, &CParamGroupController::registerHandlers},
        };
        static CObjectHandlers tables[std::size(rows)];
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            if (CObject::Creators.findNode(CString(rows[i].tag))) continue;
            rows[i].registrar(tables[i]);
            ASSERT_EQ(0, CObject::registerCreator(rows[i].tag, rows[i].create, &tables[i]));
        }
        routingBridges();
        bridge("gains", "modTamselZIZ.gains");
        tick();
        ASSERT_EQ(errorLines(ui->loadXMLData(CString("SelectorsTest.xml"), false)), "");
        tick();
    }

    template <class T = CView> T* find(char const* path) {
        auto* found = dynamic_cast<T*>(ui->findObject(CString(path)));
        EXPECT_NE(found, nullptr) << path;
        return found;
    }
    // The row's buttons as "title[*]" ("*": active), "^" marking a temp-pushed one.
    static std::vector<std::string> row(CSelector* s) {
        std::vector<std::string> out;
        for (int i = 0; i < s->getButtonCount(); ++i) {
            CObject* b = s->getButton(i);
            std::string item = str(b->getStringAttribute("title"));
            if (b->getIntAttribute("is-active")) item += "*";
            if (b->getIntAttribute("is-temp-pushed")) item += "^";
            out.push_back(item);
        }
        return out;
    }
    // What a button's command for the mouse event runs on its selector.
    static void mouse(CSelector* s, int index, char const* event) {
        auto* button = dynamic_cast<CView*>(s->getButton(index));
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(errorLines(button->runCommand(CString(event), nullptr)), "");
    }
    static std::string attr(CObject* o, char const* name) { return str(o->getStringAttribute(name)); }
    // How many log lines from the first one on hold the text.
    int logged(std::size_t first, std::string const& text) {
        const std::vector<std::string> lines = capture.console.texts();
        int n = 0;
        for (std::size_t i = first; i < lines.size(); ++i)
            n += lines[i].find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    void setTitles(char const* path, std::vector<char const*> const& titles) {
        CStringList list;
        for (char const* t : titles)
            list.add(CString(t));
        ASSERT_EQ(errorLines(find<CValueList>(path)->setValues(list)), "");
        loop->pump(); // the replaced buttons leave through the bridge
    }

    ScopedCaptureConsole capture;
};

} // namespace
} // namespace zek::test
