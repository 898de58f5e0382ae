// The product's editor declarations: the parameter bridges of UserInterface.xml
// against an instance made from the product's "plugin" template, and the version
// history of SharedData.xml.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CAppData.h"
#include "CApplication.h"
#include "CAudioInterfaceClient.h"
#include "CColorFill.h"
#include "Resources/CColorSwatch.h"
#include "CControlSurface.h"
#include "CColorPicker.h"
#include "CDynamicColor.h"
#include "CPresetManager.h"
#include "CReadOut.h"
#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CAudioParamRegistry.h"
#include "CDynListPresets.h"
#include "CDynList.h"
#include "CDynListWhatsNew.h"
#include "CDynamicPalette.h"
#include "CParamBridge.h"
#include "CParamGroupSelector.h"
#include "CSharedAttribute.h"
#include "CSimpleSlider.h"
#include "CView.h"
#include "CViewState.h"
#include "CWindowSharedData.h"
#include "CViewArea.h"
#include "CViewColors.h"
#include "CParamInterfaceConnector.h"
#include "CResourceReader.h"
#include "CTextView.h"
#include "CUIParam.h"
#include "CValueList.h"
#include "CVizExchange.h"
#include "CXMLData.h"
#include "Core/LogCapture.h"
#include "ZekHeadlessWindows.h"
#include "ZekTestEnv.h"
#include "ZekTestStores.h"
#include "ZekTestErrors.h"
#include "ProductDeclarationsFixture.h"
#include "ProductLayouts.h"

namespace zek::test::product_declarations_test {
namespace {

TEST_F(ProductDeclarationsTest, EveryBridgeResolvesItsParameter) {
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));

    // The product declares no sidechain: those two bridges stay without a parameter.
    const std::set<std::string> absent = {"ui.sidechain-bridge", "ui.sidechain-mute-bridge"};
    int bridges = 0;
    for (auto const& child : root->findObject(CString("ui"))->getChilds()) {
        auto* bridge = dynamic_cast<CParamBridge*>(child.get());
        if (!bridge) continue;
        ++bridges;
        const std::string name = bridge->getFullName().getCStr();
        SCOPED_TRACE(name + " -> " + bridge->getStringAttribute(CString("param")).getCStr());
        EXPECT_EQ(name.size() > 7 && name.compare(name.size() - 7, 7, "-bridge") == 0, true);
        EXPECT_NE(bridge->getListenId(), -1);
        EXPECT_EQ(bridge->hasParamInfo(), absent.count(name) == 0);
    }
    EXPECT_EQ(bridges, 26);

    // The theme's scheme parameter and the colour editor's list.
    cptr<CUIParam*> scheme;
    ASSERT_EQ(errorMessage(root->findObjectChecked(scheme, CString("ui.palette.ui-param-palette"))), "");
    ASSERT_NE(scheme->getBridge(), nullptr);
    EXPECT_EQ(std::string(scheme->getBridge()->getFullName().getCStr()), "ui.uicolor-palette-bridge");
    EXPECT_TRUE(scheme->checkActiveState());
    cptr<CDynamicPalette*> palette;
    ASSERT_EQ(errorMessage(root->findObjectChecked(palette, CString("ui.palette"))), "");
    cptr<CValueList*> colours;
    ASSERT_EQ(errorMessage(root->findObjectChecked(colours, CString("ui.palette.color-list"))), "");
    CStringList lines;
    palette->buildColorList(lines);
    EXPECT_GT(lines.getCount(), 10);
    EXPECT_EQ(colours->getValues(true).getCount(), lines.getCount());
}

// An attribute as text; a declared "false" reads as an empty text (a false bool).
static std::string text(CObject* o, char const* name) {
    const std::string t = o->getStringAttribute(CString(name)).getCStr();
    return t.empty() ? "false" : t;
}

// The shared settings, with the defaults every instance starts from: "global-data" for the
// maker's products, "group-data" for the maker's plug-ins, "local-data" for this product.
TEST_F(ProductDeclarationsTest, SharedSettingsHaveTheirDefaults) {
    ScopedStores stores;
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    struct Case {
        char const* object;
        char const* storage;
        char const* attribute;
        char const* value;
    } const cases[] = {
        {"global-data.mouse-wheel-precision", "global", "mouse-wheel-precision", "0.5"},
        {"global-data.shift-key-precision", "global", "shift-key-precision", "0.5"},
        {"global-data.drag-precision", "global", "drag-precision", "0.8"},
        {"global-data.ui-flat-panels", "global", "ui-flat-panels", "true"},
        {"global-data.ui-textures", "global", "ui-textures", "true"},
        {"global-data.ui-spotlight", "global", "ui-spotlight", "true"},
        {"global-data.ui-shadows", "global", "ui-shadows", "true"},
        {"global-data.ui-flat-meters", "global", "ui-flat-meters", "false"},
        {"global-data.frames-per-second", "global", "frames-per-second", "40"},
        {"global-data.show-knob-labels", "global", "show-knob-labels", "true"},
        {"global-data.tablet-mode", "global", "tablet-mode", "false"},
        {"global-data.winpos-store", "global", "winpos-store", "true"},
        {"global-data.is-mouse-wheel-on-lists", "global", "is-mouse-wheel-on-lists", "false"},
        {"global-data.show-virtual-keyboard", "global", "show-virtual-keyboard", "true"},
        {"global-data.radial-knob-mode", "global", "radial-knob-mode", "false"},
        {"global-data.cs-crosshair", "global", "cs-crosshair", "true"},
        {"global-data.show-all-filter-shapes", "global", "show-all-filter-shapes", "false"},
        {"global-data.colorized-bands-enable", "global", "colorized-bands-enable", "true"},
        {"group-data.oversampling-level", "group", "oversampling-level", "1"},
        {"group-data.dont-show-latency-changes", "group", "dont-show-latency-changes", "true"},
        {"group-data.force-2ch", "group", "force-2ch", "false"},
        {"group-data.vst-func-sync", "group", "vst-func-sync", "false"},
        {"local-data.ui-color-scheme", "local", "palette-name", "Military"},
        {"local-data.ui-min-infrastructure", "local", "min-infrastructure", "false"},
        {"local-data.ui-scale", "local", "scale", "1.0"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.object);
        cptr<CSharedAttribute*> shared;
        ASSERT_EQ(errorMessage(root->findObjectChecked(shared, CString((std::string("ui.") + c.object).c_str()))), "");
        EXPECT_EQ(std::string(shared->getStringAttribute(CString("storage-type")).getCStr()), c.storage);
        EXPECT_EQ(text(shared.get(), "def-value"), c.value);
        EXPECT_EQ(text(shared.get(), c.attribute), c.value);
    }
    // The plug-in reads its offline oversampling level from the group setting's item.
    cptr<CSharedAttribute*> level;
    ASSERT_EQ(errorMessage(root->findObjectChecked(level, CString("ui.group-data.oversampling-level"))), "");
    ASSERT_EQ(errorLines(level->setValue(CString("2"))), "");
    EXPECT_EQ(std::string(AppDataGroup.getString(CString("oversampling-level"), CString("1")).getCStr()), "2");
    // The style and the curve editor's surfaces follow their settings.
    EXPECT_EQ(text(root->findObject(CString("ui.style")), "ui-flat-meters"), "false");
    for (char const* surface : {"ui.main-window.curve-editor.curve-surface.band-surface",
                                "ui.main-window.output-gain.output-surface"})
        EXPECT_TRUE(root->findObject(CString(surface))->getBoolAttribute(CString("is-crosshair-shown"))) << surface;
}

// The colour swatches: the eight group colours, sixteen along the spectrum, and the curve
// editor's sliders and underlays, which its surfaces draw in.
TEST_F(ProductDeclarationsTest, ColourSwatchesNameTheThemesColours) {
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
    ASSERT_NE(palette, nullptr);
    auto swatch = [&](char const* path) { return dynamic_cast<CColorSwatch*>(root->findObject(CString(path))); };
    auto expectSwatch = [&](char const* path, char const* prefix, int count) {
        CColorSwatch* s = swatch(path);
        ASSERT_NE(s, nullptr) << path;
        for (int i = 0; i < count; ++i) {
            const std::string name = prefix + std::to_string(i + 1);
            EXPECT_EQ(std::string(s->getColor(i).getCStr()), name) << path;
            EXPECT_NE(root->findObject(CString(("ui.palette." + name).c_str())), nullptr) << name;
        }
        EXPECT_EQ(std::string(s->getColor(count).getCStr()), "") << path;
        EXPECT_EQ(std::string(s->getColor(-1).getCStr()), "") << path;
    };
    expectSwatch("ui.color-swatch", "Custom", 8);
    expectSwatch("ui.color-swatch-spectrum", "CustomSpec", 16);

    auto* main = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(errorLines(main->getViewArea()->updateDelayedOperations()), "");
    for (char const* path : {"ui.main-window.curve-editor.curve-surface.band-surface",
                             "ui.main-window.output-gain.output-surface"}) {
        SCOPED_TRACE(path);
        auto* surface = dynamic_cast<CControlSurface*>(root->findObject(CString(path)));
        ASSERT_NE(surface, nullptr);
        CColorSwatch* s = swatch((std::string(path) + ".color-swatch").c_str());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::string(s->getColor(0).getCStr()), "CSSliderBar");
        EXPECT_EQ(std::string(s->getColor(1).getCStr()), "CSSliderBarUnderlay");
        surface->prepareDraw();
        // The points the surface queued for this frame, with the colour each is drawn in.
        struct Peek : CControlSurface {
            using CControlSurface::drawPoints;
        };
        std::set<std::string> drawn;
        for (auto const& point : surface->*(&Peek::drawPoints))
            drawn.insert(point.colorName.getCStr());
        EXPECT_EQ(drawn, (std::set<std::string>{"CSSliderBar", "CSSliderBarUnderlay"}));
    }
}

// The editor's visualisation exchange polls its instance; displays are cleared, not frozen,
// when the instance stops processing.
TEST_F(ProductDeclarationsTest, TheVisualisationExchangeServesTheEditor) {
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    cptr<CVizExchange*> exchange;
    ASSERT_EQ(errorMessage(root->findObjectChecked(exchange, CString("ui.viz-exchange"))), "");
    cptr<CAudioInterfaceClient*> client;
    ASSERT_EQ(errorMessage(root->findObjectChecked(client, CString("ui.interface-client"))), "");
    EXPECT_EQ(client->getVizProcessor(), static_cast<CAudioInterfaceVizProcessor*>(exchange.get()));
    EXPECT_NE(exchange->findObject(CString(".timer")), nullptr);
    EXPECT_TRUE(CObject::SharedObject->findObject(CString("shared::project"))->getBoolAttribute(CString("is-viz-always-active")));
}

// An embedded compiled document, its cursor on the top node.
struct EmbeddedDocument {
    void open(char const* name) {
        ASSERT_EQ(errorMessage(reader.open(CString(name))), "");
        long long size = 0;
        ASSERT_EQ(errorMessage(reader.getSize(size)), "");
        ASSERT_EQ(errorMessage(map.initInPlace(reader.getDataPtr(), int(size), cursor)), "");
        ASSERT_EQ(errorMessage(cursor.skip(4)), "");
    }
    CResourceReader reader;
    CXMLStringMap map;
    CXMLCursor cursor;
};

// Templates of one name under one parent: the loader keeps the later in silence, so the
// earlier one's settings would be declared for nothing. Both documents, the bodies of
// templates included, declare each name once per parent.
class TemplateNames : public CXMLNodeVisitor {
public:
    explicit TemplateNames(CXMLStringMap const& map) : map_(map) { parents_.push_back({"(document)", {}}); }
    long onAttribute(CString const&, CString const&) override { return 0; }
    long onChildBegin(CString const&, CString const& name) override {
        parents_.push_back({name.getCStr(), {}});
        return 0;
    }
    long onChildEnd() override {
        const std::string name = parents_.back().name;
        parents_.pop_back();
        if (isTemplate_) {
            isTemplate_ = false;
            if (!parents_.back().templates.insert(name).second) repeated.push_back(path() + " " + name);
        }
        return 0;
    }
    long onTemplate(CString const&, CXMLCursor const& body) override {
        // The body: its name index, then the node record of what the template makes.
        CXMLCursor inner = body;
        if (long err = inner.skip(4)) return err;
        if (long err = CXMLData::walkNode(inner, map_, *this, int(parents_.size()))) return err;
        isTemplate_ = true;
        return 0;
    }
    std::vector<std::string> repeated;

private:
    struct Parent {
        std::string name;
        std::set<std::string> templates;
    };
    std::string path() const {
        std::string out;
        for (Parent const& p : parents_)
            out += (out.empty() ? "" : "/") + p.name;
        return out;
    }
    CXMLStringMap const& map_;
    std::vector<Parent> parents_;
    bool isTemplate_ = false;
};

TEST_F(ProductDeclarationsTest, EachTemplateNameIsDeclaredOncePerParent) {
    for (char const* document : {"UserInterface.xml", "SharedData.xml"}) {
        SCOPED_TRACE(document);
        EmbeddedDocument doc;
        ASSERT_NO_FATAL_FAILURE(doc.open(document));
        TemplateNames names(doc.map);
        ASSERT_EQ(errorMessage(CXMLData::walkNode(doc.cursor, doc.map, names)), "");
        EXPECT_EQ(names.repeated, std::vector<std::string>());
    }
}

// The editor's templates named after their own base tag, and the nodes they make: what every
// run-time request for that class tag gets.
class ClassTemplates : public CXMLNodeVisitor {
public:
    explicit ClassTemplates(CXMLStringMap const& map) : map_(map) {}
    long onAttribute(CString const& name, CString const& value) override {
        if (body_) *body_ += std::string(" ") + name.getCStr() + "=\"" + value.getCStr() + "\"";
        return 0;
    }
    long onChildBegin(CString const& tag, CString const& name) override {
        if (body_) *body_ += std::string(" <") + tag.getCStr() + ">";
        else if (++depth_ == 1) name_ = name.getCStr();
        return 0;
    }
    long onChildEnd() override {
        if (!body_) --depth_;
        return 0;
    }
    long onTemplate(CString const& baseTag, CXMLCursor const& body) override {
        if (body_ || depth_ != 1 || name_ != baseTag.getCStr()) return 0;
        std::string& made = bodies[name_];
        made = std::to_string(body.getLeft()) + " bytes:";
        CXMLCursor inner = body;
        if (long err = inner.skip(4)) return err;
        body_ = &made;
        const long err = CXMLData::walkNode(inner, map_, *this, 1);
        body_ = nullptr;
        return err;
    }
    std::map<std::string, std::string> bodies;

private:
    CXMLStringMap const& map_;
    int depth_ = 0;
    std::string name_;
    std::string* body_ = nullptr;
};

// Ten class templates, among them the main-loop timer's with its period left open; the
// editor's timers of that class are made from it.
TEST_F(ProductDeclarationsTest, TenClassTemplatesAndTheTimerMadeFromItsTemplate) {
    EmbeddedDocument doc;
    ASSERT_NO_FATAL_FAILURE(doc.open("UserInterface.xml"));
    ClassTemplates templates(doc.map);
    ASSERT_EQ(errorMessage(CXMLData::walkNode(doc.cursor, doc.map, templates)), "");
    std::set<std::string> names;
    for (auto const& [name, body] : templates.bodies)
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"core:timer", "ui:dynlist-value-list", "ui:interval-timer",
                                            "ui:simple-slider", "ui:ui-param", "ui:ui-param-controller",
                                            "ui:update-timer", "ui:update-timer-group", "ui:view-command",
                                            "ui:win-error-message"}));
    EXPECT_EQ(templates.bodies["core:timer"], "17 bytes: fps=\"\" interval=\"\"");

    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    CObject* timerTemplate = root->findTemplate(CString("core:timer"));
    ASSERT_NE(timerTemplate, nullptr);
    int made = 0;
    std::function<void(CObject*)> visit = [&](CObject* o) {
        if (o->getTag() == CString("core:timer")) {
            EXPECT_EQ(o->getMadeFrom(), timerTemplate) << o->getFullName().getCStr();
            ++made;
        }
        for (auto const& child : o->getChilds())
            visit(child.get());
    };
    visit(root->findObject(CString("ui")));
    EXPECT_GT(made, 0);
}

// The scroll bars, template bodies included: for each, the window template it lies in, the text
// view it scrolls and its axis.
class ScrollBars : public CXMLNodeVisitor {
public:
    explicit ScrollBars(CXMLStringMap const& map) : map_(map) {}
    long onAttribute(CString const& name, CString const& value) override {
        if (!nodes_.empty() && nodes_.back().tag == "ui:scroller-bar" && name == CString("is-vertical"))
            nodes_.back().vertical = value == CString("true");
        if (!nodes_.empty() && name == CString("is-root-view") && value == CString("true")) nodes_.back().isWindow = true;
        return 0;
    }
    long onChildBegin(CString const& tag, CString const& name) override {
        nodes_.push_back({tag.getCStr(), name.getCStr()});
        return 0;
    }
    long onChildEnd() override {
        Node const node = nodes_.back();
        nodes_.pop_back();
        if (node.tag == "ui:scroller-bar" && nodes_.size() >= 2) {
            std::string window = "?";
            for (Node const& n : nodes_)
                if (n.isWindow) window = n.name;
            bars.insert(window + " " + nodes_[nodes_.size() - 2].name + (node.vertical ? " v" : " h"));
        }
        return 0;
    }
    long onTemplate(CString const&, CXMLCursor const& body) override {
        CXMLCursor inner = body;
        if (long err = inner.skip(4)) return err;
        return CXMLData::walkNode(inner, map_, *this, int(nodes_.size()));
    }
    std::multiset<std::string> bars;

private:
    struct Node {
        std::string tag, name;
        bool vertical = false;
        bool isWindow = false;
    };
    CXMLStringMap const& map_;
    std::vector<Node> nodes_;
};

// Nine scroll bars, one horizontal and eight vertical, all on text views: the error message
// (both axes), the popup list, the bank and preset lists of the preset managers, the colour
// editor's colour list and its presets' list, and the version history.
TEST_F(ProductDeclarationsTest, NineScrollBarsServeTheScrollableLists) {
    EmbeddedDocument doc;
    ASSERT_NO_FATAL_FAILURE(doc.open("UserInterface.xml"));
    ScrollBars found(doc.map);
    ASSERT_EQ(errorMessage(CXMLData::walkNode(doc.cursor, doc.map, found)), "");
    EXPECT_EQ(found.bars, (std::multiset<std::string>{
                              "ui:win-error-message message v", "ui:win-error-message message h",
                              "ui:window-app-popup-list list v", "ui:win-preset-manager list v",
                              "ui:win-preset-manager list v", "ui:win-preset-manager-routing list v",
                              "ui:uicolor-editor list v", "ui:presets list v", "ui:win-whatsnew history v"}));
}

// The nodes of one tag, template bodies included: each as the names of the nodes above it and its
// own, joined by ".", under its template's name.
class NodesOfTag : public CXMLNodeVisitor {
public:
    NodesOfTag(CXMLStringMap const& map, char const* tag) : map_(map), tag_(tag) {}
    long onAttribute(CString const&, CString const&) override { return 0; }
    long onChildBegin(CString const& tag, CString const& name) override {
        path_.push_back(name.getCStr());
        if (tag == CString(tag_)) {
            std::string joined;
            for (std::string const& part : path_)
                joined += (joined.empty() ? "" : ".") + part;
            found.push_back(joined);
        }
        return 0;
    }
    long onChildEnd() override {
        path_.pop_back();
        return 0;
    }
    long onTemplate(CString const& name, CXMLCursor const& body) override {
        CXMLCursor inner = body;
        if (long err = inner.skip(4)) return err;
        path_.push_back(name.getCStr());
        const long err = CXMLData::walkNode(inner, map_, *this, int(path_.size()));
        path_.pop_back();
        return err;
    }
    std::vector<std::string> found;

private:
    CXMLStringMap const& map_;
    char const* tag_;
    std::vector<std::string> path_;
};

// The product has one group label: the top bar's list of the inputs routed to the edited group,
// with its hint, one line, left-aligned and 100% wide. The preset's name is its button's caption,
// the instance's name its read-out's own text and the routing window's row titles captions.
TEST_F(ProductDeclarationsTest, TheProductHasOneGroupLabel) {
    EmbeddedDocument doc;
    ASSERT_NO_FATAL_FAILURE(doc.open("UserInterface.xml"));
    NodesOfTag labels(doc.map, "ui:group-label");
    ASSERT_EQ(errorMessage(CXMLData::walkNode(doc.cursor, doc.map, labels)), "");
    EXPECT_EQ(labels.found, (std::vector<std::string>{"ui.main-window.top-bar.group-label"}));

    CObject* plugin = nullptr;
    ASSERT_EQ(errorLines(root->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr, nullptr)),
              "");
    {
        ScopedCaptureConsole capture;
        ASSERT_EQ(errorLines(root->loadXMLData(CString("UserInterface.xml"), false)), "");
    }
    CObject* label = root->findObject(CString("ui.main-window.top-bar.group-label"));
    ASSERT_NE(label, nullptr);
    auto attr = [&](CObject* o, char const* name) { return std::string(o->getStringAttribute(CString(name)).getCStr()); };
    EXPECT_EQ(attr(label, "hint"), "List of input channels routed to the selected channel group.");
    EXPECT_FALSE(label->getBoolAttribute(CString("is-text-wrapped")));
    EXPECT_EQ(attr(label, "text-alignment"), "left");
    EXPECT_EQ(attr(label, "width"), "100%");
    EXPECT_TRUE(label->getBoolAttribute(CString("is-read-only")));
    EXPECT_EQ(attr(label->findObject(CString(".audio-routing-labels")), "mode"), "audio-routing-labels");

    CObject* mainWindow = root->findObject(CString("ui.main-window"));
    CObject* preset = mainWindow->findObject(CString(".top-bar.presets-button"));
    ASSERT_NE(preset, nullptr);
    // The preset button's label reads the instance's preset name, read only.
    CObject* presetName = preset->findObject(CString(".label"));
    ASSERT_NE(presetName, nullptr);
    EXPECT_EQ(std::string(presetName->getTag().getCStr()), "ui:readout");
    EXPECT_EQ(attr(presetName, "bridge"), "ui.preset-name-bridge");
    EXPECT_TRUE(presetName->getBoolAttribute(CString("is-read-only")));
    auto* name = dynamic_cast<CReadOut*>(mainWindow->findObject(CString(".top-bar.title.name-row.instance-name")));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getChilds().getCount(), 1) << "the instance's name has more than its parameter";
    CObject* row = nullptr;
    ASSERT_EQ(errorLines(mainWindow->createChild(row, CString("ui:routing-title"), CString("row"), true, nullptr, nullptr)),
              "");
    CObject* title = row->findObject(CString(".label"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(title->getTag().getCStr()), "ui:caption");
    row->release();
}

// The text fields and their windows come from their templates whole: the group label
// of the main window on its routing labels, the naming windows' read-outs on their
// parameters, the version history, the edit box and the virtual keyboards.
TEST_F(ProductDeclarationsTest, TextFieldsAndTheirWindowsAreMadeFromTheirTemplates) {
    CObject* plugin = nullptr;
    ASSERT_EQ(errorLines(root->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr, nullptr)),
              "");
    {
        ScopedCaptureConsole capture;
        ASSERT_EQ(errorLines(root->loadXMLData(CString("UserInterface.xml"), false)), "");
    }
    auto* label = dynamic_cast<CTextView*>(root->findObject(CString("ui.main-window.top-bar.group-label")));
    ASSERT_NE(label, nullptr);
    EXPECT_NE(root->findObject(CString("ui.main-window.top-bar.group-label.audio-routing-labels")), nullptr);

    CObject* mainWindow = root->findObject(CString("ui.main-window"));
    struct Case {
        char const* tag;
        char const* part;     // a part every made object has
        int readOuts;         // read-outs bound to a parameter
        int keys;             // virtual keyboard keys
        bool isEditBox;       // placed over a view, as a text view opens it
    } const cases[] = {
        // A row per input and per group once the instance's parameters are there; none here.
        {"ui:win-chanlabels", ".list", 0, 0, false},
        {"ui:win-groupnames", ".list", 0, 0, false},
        {"ui:win-whatsnew", ".history", 0, 0, false},
        {"ui:editbox-popup", ".readout", 0, 0, true},
        {"ui:virtual-keyboard", ".main.alpha.caps", 0, 44, false},
        {"ui:virtual-keyboard-digital", ".main.digits.key-minus", 0, 16, false},
        {"ui:virtual-keyboard-freq", ".main.digits.key-K", 0, 16, false},
    };
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.tag);
        CAttributeMap over;
        for (char const* attr : {"placement-match", "readout-placement-match"})
            over[CString(attr)].assignOptimal(CString("ui.main-window.top-bar.group-label"));
        CObject* made = nullptr;
        ASSERT_EQ(errorLines(mainWindow->createChild(made, CString(c.tag), CString(("made-" + std::to_string(n++)).c_str()),
                                                     true, c.isEditBox ? &over : nullptr, nullptr)),
                  "");
        EXPECT_NE(made->findObject(CString(c.part)), nullptr);
        int readOuts = 0, keys = 0;
        std::function<void(CObject*)> walk = [&](CObject* o) {
            if (o->getTag() == CString("ui:readout") && o->findObject(CString(".ui-param"))) ++readOuts;
            if (o->getStringAttribute(CString("run-event")) == CString("virtual-keyboard-press")) {
                ++keys;
                // A key reaches the view that opened its keyboard and names the CAPS button.
                CObject* key = o->getParent();
                EXPECT_EQ(key->findObject(o->getStringAttribute(CString("run-event-target"))), mainWindow);
                CObject* caps = o->findObject(CString(".params.caps-button"));
                ASSERT_NE(caps, nullptr);
                EXPECT_EQ(std::string(caps->getStringAttribute(CString("value")).getCStr()),
                          std::string(made->getFullName().getCStr()) + ".main.alpha.caps");
            }
            for (auto const& child : o->getChilds())
                walk(child.get());
        };
        walk(made);
        EXPECT_EQ(readOuts, c.readOuts);
        EXPECT_EQ(keys, c.keys);
    }
}

// The two group selectors, of the edited group and of the underlay's, are declared with the
// groups 0 and 1, which they take only until their parameters are bound: the groups a user chose
// stay chosen, in this editor and in the next one opened over the instance.
TEST_F(ProductDeclarationsTest, GroupSelectorsDeclareTheirGroupsAndKeepTheUsersChoice) {
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    auto selector = [&](char const* name) {
        auto* found = dynamic_cast<CParamGroupSelector*>(root->findObject(CString(name)));
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    auto groups = [&] {
        return std::make_pair(selector("ui.group-selector")->getGroupIndex(),
                              selector("ui.group-selector2")->getGroupIndex());
    };
    EXPECT_EQ(text(selector("ui.group-selector"), "group-index"), "0");
    EXPECT_EQ(text(selector("ui.group-selector2"), "group-index"), "1");
    EXPECT_EQ(groups(), std::make_pair(0, 1)) << "the parameters' defaults";
    // The user swaps them, as the group rows' buttons do; then the editor opens anew.
    ASSERT_EQ(errorLines(selector("ui.group-selector")->setGroupIndex(1)), "");
    ASSERT_EQ(errorLines(selector("ui.group-selector2")->setGroupIndex(0)), "");
    settleAnswers(connector);
    EXPECT_EQ(groups(), std::make_pair(1, 0));
    root->findObject(CString("ui"))->release();
    platform::RunLoop::current()->pump();
    {
        ScopedCaptureConsole capture;
        ASSERT_EQ(errorLines(root->loadXMLData(CString("UserInterface.xml"), false)), "");
    }
    ASSERT_EQ(errorMessage(root->findObjectChecked(connector, CString("ui.interface-client-connector"))), "");
    settleAnswers(connector);
    EXPECT_EQ(groups(), std::make_pair(1, 0)) << "the reopened editor";
}

// The fields a user types into in the naming windows and the colour editor's six-digit colour
// code form each window's tab group "readouts": Tab goes from each to the next, the last back to
// the first, Shift+Tab the other way; the colour code, alone in its window, keeps the keys.
TEST_F(ProductDeclarationsTest, TypedFieldsTabThroughTheirWindowsReadouts) {
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    LayoutInstance instance(root, EightLayout);
    ASSERT_TRUE(instance.isReady());
    settleAnswers(connector);
    cptr<CWindowSharedData*> shared;
    ASSERT_EQ(errorMessage(root->findObjectChecked(shared, CString("ui.window-shared-data"))), "");
    for (auto [tag, count] : {std::pair{"ui:win-chanlabels", 8}, std::pair{"ui:win-groupnames", 8},
                              std::pair{"ui:uicolor-editor", 1}}) {
        SCOPED_TRACE(tag);
        CObject* window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWindow(tag, window));
        std::vector<CReadOut*> fields = descendants<CReadOut>(window);
        std::erase_if(fields, [](CReadOut* field) { return field->getBoolAttribute(CString("is-read-only")); });
        ASSERT_EQ(int(fields.size()), count);
        auto* group = dynamic_cast<CValueList*>(window->findObject(CString(".tab-group-value-list-readouts")));
        ASSERT_NE(group, nullptr) << "no tab group \"readouts\"";
        CStringList const& members = group->getValues(false);
        ASSERT_EQ(members.getCount(), count);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(text(fields[size_t(i)], "name"));
            EXPECT_EQ(std::string(fields[size_t(i)]->getTabGroup().getCStr()), ".tab-group-value-list-readouts");
            EXPECT_EQ(std::string(members[i].getCStr()), std::string(fields[size_t(i)]->getFullName().getCStr()));
            for (bool backwards : {false, true}) {
                ASSERT_EQ(errorLines(fields[size_t(i)]->changeFocus(fields[size_t(i)]->getFullName(), false)), "");
                ASSERT_EQ(shared->getFocusedView(), fields[size_t(i)]);
                CAttributeMap tab;
                tab[CString("keycode")] = int(platform::KeyTab);
                tab[CString("is-shift")].assignBool(backwards);
                ASSERT_EQ(errorLines(fields[size_t(i)]->onKeyPress(tab)), "");
                const int next = (i + (backwards ? count - 1 : 1)) % count;
                EXPECT_EQ(shared->getFocusedView(), fields[size_t(next)]) << (backwards ? "Shift+Tab" : "Tab");
            }
        }
        window->release();
        platform::RunLoop::current()->pump();
    }
}

// "whatsnew" is the shared root's first child: no separator before the heading.
TEST_F(ProductDeclarationsTest, VersionHistoryOfTheFirstRelease) {
    CDynListWhatsNew* history = nullptr;
    ASSERT_EQ(errorLines(root->createChild(history, CString("ui:dynlist-whats-new"), CString("history"), false,
                                           nullptr, nullptr)),
              "");
    CStringList items;
    history->getListItems(0, items, false);
    ASSERT_EQ(items.getCount(), 4);
    EXPECT_EQ(std::string(items[0].getCStr()), "[B]Version 1.0.0, 2026-12-14[/B]");
    for (int i = 1; i < items.getCount(); ++i)
        EXPECT_TRUE(items[i].isBeginningEqual("[IMG=is.button#DynListCircle:ListItemMarker] ")) << items[i].getCStr();
    // The first note gives the equaliser's band count as the instance declares it, and no other.
    CObject* bands = CObject::SharedObject->findObject(CString("shared::audio.modMain.modTamselZIZ.band-count"));
    ASSERT_NE(bands, nullptr);
    const std::string count = bands->getStringAttribute(CString("def-values")).getCStr();
    EXPECT_EQ(count, "16");
    const std::string note = items[1].getCStr();
    EXPECT_NE(note.find("equaliser of " + count + " bands,"), std::string::npos) << note;
    // The heading names the version the plug-in reports.
    EXPECT_EQ(std::string(CObject::SharedObject->findObject(CString("shared::project"))
                              ->getStringAttribute(CString("app-version"))
                              .getCStr()),
              "1.0.0");
}

// Resolves the colours a view names in its base state and in every state it declares, as
// drawing does once the view enters them; then its children's.
static void resolveColours(CObject* o) {
    if (auto* view = dynamic_cast<CView*>(o); view && view->getViewColors()) {
        for (auto const& child : o->getChilds())
            if (auto* state = dynamic_cast<CViewState*>(child.get())) {
                const CString colorState = state->getStringAttribute(CString("color-state"));
                if (!colorState.isEmpty()) view->getViewColors()->addColorState(colorState);
            }
        view->prepareDrawColors();
    }
    for (auto const& child : o->getChilds())
        resolveColours(child.get());
}

// Every colour the windows' views name, in each of their states, is one the theme declares
// (the shipped schemes only retone them): a missing one is logged and drawn in a stand-in grey.
TEST_F(ProductDeclarationsTest, EveryColourTheViewsNameIsDeclared) {
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    auto* main = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
    ASSERT_NE(main, nullptr);
    ScopedCaptureConsole capture;
    resolveColours(main);
    for (char const* tag : {"ui:editbox-popup", "ui:win-error-message", "ui:win-chanlabels", "ui:win-groupnames",
                            "ui:win-whatsnew", "ui:win-settings", "ui:win-global-settings", "ui:uicolor-editor",
                            "ui:win-preset-manager", "ui:win-preset-manager-routing", "ui:win-routing"}) {
        SCOPED_TRACE(tag);
        // The edit box is placed over nothing in particular rather than over a paragraph.
        CAttributeMap placed;
        placed[CString("placement")] = "overlay";
        placed[CString("readout-placement")] = "full";
        const bool isEditBox = std::string(tag) == "ui:editbox-popup";
        CObject* window = nullptr;
        ASSERT_EQ(errorLines(main->createChild(window, CString(tag), CString("w"), true, isEditBox ? &placed : nullptr,
                                               nullptr)),
                  "");
        resolveColours(window);
        window->release();
    }
    std::set<std::string> missing;
    for (std::string const& line : capture.console.texts())
        if (line.find("Color not found") != std::string::npos) missing.insert(line);
    EXPECT_EQ(missing, std::set<std::string>{});
}

// Every window closes by the same button in its title bar: the close glyph, one size.
TEST_F(ProductDeclarationsTest, EveryTitleBarClosesByTheCloseGlyph) {
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    auto* main = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
    ASSERT_NE(main, nullptr);
    for (char const* tag : {"ui:win-error-message", "ui:win-chanlabels", "ui:win-groupnames", "ui:win-whatsnew",
                            "ui:win-settings", "ui:win-global-settings", "ui:win-preset-manager",
                            "ui:win-preset-manager-routing", "ui:win-routing"}) {
        SCOPED_TRACE(tag);
        CObject* window = nullptr;
        ASSERT_EQ(errorLines(main->createChild(window, CString(tag), CString("w"), true, nullptr, nullptr)), "");
        CObject* close = window->findObject(CString(".title-bar.close-button"));
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(text(close, "title"), "[IMG=is.button#GlyphClose]");
        EXPECT_EQ(text(close, "width"), "24");
        EXPECT_EQ(text(close, "height"), "24");
        window->release();
    }
}

// The top bar's preset popup lists the instance's banks, and a choice loads the
// preset into the current program.
TEST_F(ProductDeclarationsTest, PresetPopupLoadsAFactoryPreset) {
    ScopedPreferences prefs; // no shared banks of the machine's user
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    cptr<CDynListPresets*> list;
    ASSERT_EQ(errorMessage(root->findObjectChecked(list, CString("ui.preset-list"))), "");
    cptr<CAudioParamRegistry*> registry;
    ASSERT_EQ(errorMessage(root->findObjectChecked(registry, CString("plugin.param-registry"))), "");

    CStringList items;
    list->getListItems(0, items, false);
    ASSERT_EQ(items.getCount(), 2);
    EXPECT_EQ(std::string(items[1].getCStr()), "Factory ROM");
    list->getListItems(list->getSubListId(0, 1), items, false);
    ASSERT_EQ(items.getCount(), registry->getFactoryBank()->getItemCount());

    // What the popup's "popup-result" forwards to the list.
    cptr<CObject*> button;
    ASSERT_EQ(errorMessage(root->findObjectChecked(button, CString("ui.main-window.top-bar.presets-button"))), "");
    auto* view = dynamic_cast<CView*>(button.get());
    ASSERT_NE(view, nullptr);
    CAttributeMap result;
    result[CString("list-id")] = 2;
    result[CString("index")] = 3;
    ASSERT_EQ(errorLines(view->runCommand(CString("popup-result"), &result)), "");
    ASSERT_EQ(errorLines(connector->retrieveAndProcessBaseData()), "");
    EXPECT_EQ(std::string(registry->getCurrentProgramName().getCStr()),
              std::string((*registry->getFactoryBank())[3].name.getCStr()));
}

// The main window opens on the instance's state: the answers that waited while the
// editor's objects were made are taken in as the window is made, before any timer.
TEST_F(ProductDeclarationsTest, TheMainWindowOpensOnTheInstancesAnswers) {
    ScopedPreferences prefs;
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector, false));
    cptr<CAudioParamRegistry*> registry;
    ASSERT_EQ(errorMessage(root->findObjectChecked(registry, CString("plugin.param-registry"))), "");
    CObject* label = root->findObject(CString("ui.main-window.top-bar.presets-button.label"));
    ASSERT_NE(label, nullptr);
    const std::string title = label->getStringAttribute(CString("title")).getCStr();
    EXPECT_FALSE(title.empty());
    EXPECT_NE(std::string(registry->getCurrentProgramName().getCStr()).find(title), std::string::npos) << title;
}

// Every popup list of the editor opens as wide as its content: the window's width
// is taken from what the opening button passes ("compact" unless it asks for its
// own width), not from whatever its ancestors happen to hold.
TEST_F(ProductDeclarationsTest, PopupListsOpenAsWideAsTheirContent) {
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    CObject* mainWindow = root->findObject(CString("ui.main-window"));
    ASSERT_NE(mainWindow, nullptr);
    std::function<CView*(CObject*, char const*)> find = [&](CObject* o, char const* name) -> CView* {
        if (o->getName() == CString(name)) return dynamic_cast<CView*>(o);
        for (auto const& child : o->getChilds())
            if (CView* v = find(child.get(), name)) return v;
        return nullptr;
    };
    // The Copy button's group list, the change log and the preset list.
    for (char const* name : {"param-copy-button", "button-select", "presets-button"}) {
        SCOPED_TRACE(name);
        CView* button = find(mainWindow, name);
        ASSERT_NE(button, nullptr);
        const int before = button->getChilds().getCount();
        ASSERT_EQ(errorLines(button->runCommand(CString("mouse-press"), nullptr)), "");
        ASSERT_EQ(button->getChilds().getCount(), before + 1);
        auto* popup = dynamic_cast<CView*>(button->getChilds()[before].get());
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(std::string(popup->getStringAttribute(CString("width")).getCStr()), "compact");
        ASSERT_EQ(errorLines(popup->getViewArea()->updateDelayedOperations()), "");
        EXPECT_GT(popup->getViewArea()->getTotalArea().width, 20);
    }
}

// The global settings window's three precision sliders edit their shared settings
// both ways.
TEST_F(ProductDeclarationsTest, GlobalSettingsSlidersEditTheSharedPrecisions) {
    ScopedPreferences prefs;
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    CObject* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWindow("ui:win-global-settings", window));
    for (char const* name : {"drag-precision", "shift-key-precision", "mouse-wheel-precision"}) {
        SCOPED_TRACE(name);
        const std::string row = std::string(".").append(name).append("-row.slider-box.slider");
        auto* slider = dynamic_cast<CSimpleSlider*>(window->findObject(CString(row.c_str())));
        ASSERT_NE(slider, nullptr);
        auto* param = dynamic_cast<CUIParam*>(slider->findObject(CString(".ui-param")));
        ASSERT_NE(param, nullptr);
        EXPECT_NE(slider->findObject(CString(".ui-param-controller")), nullptr);
        cptr<CSharedAttribute*> shared;
        ASSERT_EQ(errorMessage(root->findObjectChecked(shared, CString(("ui.global-data." + std::string(name)).c_str()))),
                  "");
        // The store's update reaches the tree as a posted event: it is run here by hand.
        ASSERT_EQ(errorLines(shared->setValue(CString("0.3"))), "");
        ASSERT_EQ(errorLines(shared->onUpdate()), "");
        EXPECT_DOUBLE_EQ(param->getAutomationValue(0, -1)[0], 0.3);
        param->reset(0, false, false, -1, -1);
        ASSERT_EQ(errorLines(shared->onUpdate()), "");
        EXPECT_DOUBLE_EQ(param->getAutomationValue(0, -1)[0], shared->getDefaultValue().getDouble(-1));
    }
}

// A caption's text colour is a palette name with or without its "/": the colour editor's "#"
// writes "/SecondaryText" and draws in it (doubling the "/" once named no colour, and such captions
// drew in the palette's default grey); the channel labels' row titles and the edit fields beside
// them draw in "Text".
TEST_F(ProductDeclarationsTest, NamingWindowsDrawTheirTextInThemeColours) {
    ScopedPreferences prefs;
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    const int textSlot = 3; // a text view's slots: hover, selection, selected text, then text
    struct Case {
        char const* tag;
        char const* path;
        int slot;
        char const* colour;
    } const cases[] = {
        {"ui:uicolor-editor", ".color-picker.color-frame.hash", 0, "SecondaryText"},
        {"ui:win-chanlabels", ".list.object0.label", 0, "Text"},
        {"ui:win-chanlabels", ".list.object0.editbox.readout", textSlot, "Text"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        CObject* window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWindow(c.tag, window));
        auto* view = dynamic_cast<CView*>(window->findObject(CString(c.path)));
        ASSERT_NE(view, nullptr);
        CViewColors* colors = view->getViewColors();
        ASSERT_NE(colors, nullptr);
        EXPECT_EQ(colors->getSlotColor(c.slot), colors->findColor(CString(c.colour)));
        EXPECT_NE(colors->findColor(CString(c.colour)), colors->getDefaultColor());
        window->release();
    }
}

// A name box's edge is in the border colour, and in its focus state while its field has the
// keys, as the colour editor's hex field's is.
TEST_F(ProductDeclarationsTest, NameBoxesShowTheFocusOnTheirEdge) {
    ScopedPreferences prefs;
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    for (auto [tag, path] : {std::pair{"ui:win-groupnames", ".list.object0.editbox"},
                             std::pair{"ui:uicolor-editor", ".color-picker.color-frame.editbox"}}) {
        SCOPED_TRACE(tag);
        CObject* window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWindow(tag, window));
        auto* box = dynamic_cast<CView*>(window->findObject(CString(path)));
        ASSERT_NE(box, nullptr);
        auto* field = dynamic_cast<CTextView*>(box->findObject(CString(".readout")));
        ASSERT_NE(field, nullptr);
        CViewColors* colors = box->getViewColors();
        ASSERT_NE(colors, nullptr);
        EXPECT_EQ(colors->getSlotColor(0), colors->findColor(CString("Border")));
        CAttributeMap focus;
        ASSERT_EQ(errorLines(field->onFocus(focus)), "");
        EXPECT_TRUE(box->isStateActive(CString("focus")));
        // The focus state's colour, the border's in the state "Focus".
        EXPECT_NE(colors->findColor(CString("Border_Focus")), colors->getDefaultColor());
        ASSERT_EQ(errorLines(field->onBlur()), "");
        EXPECT_FALSE(box->isStateActive(CString("focus")));
        window->release();
    }
}

// The global settings window's "What's new" button opens the version history.
TEST_F(ProductDeclarationsTest, GlobalSettingsOpenTheVersionHistory) {
    ScopedPreferences prefs;
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    CObject* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWindow("ui:win-global-settings", window));
    CView* history = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        openFrom(dynamic_cast<CView*>(window->findObject(CString(".input-row.whatsnew-button"))), history));
    EXPECT_EQ(std::string(history->getStringAttribute(CString("window-position-id")).getCStr()), "whatsnew");
}

// The settings window's two selectors look like menus: an arrow beside the title, which
// stays the value alone ("100%", the scheme's name). The scheme selector names the scheme in
// use, one its list offers, also before the user has chosen one; the window speaks of
// "UI colors" as its colour editor and the editor's presets do.
TEST_F(ProductDeclarationsTest, SettingsSelectorsLookLikeMenusAndNameWhatTheyShow) {
    ScopedPreferences prefs;
    cptr<CParamInterfaceClientConnectorUni*> connector;
    ASSERT_NO_FATAL_FAILURE(openEditor(connector));
    CObject* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWindow("ui:win-settings", window));
    auto title = [](CObject* o) { return std::string(o->getStringAttribute(CString("title")).getCStr()); };
    for (char const* button : {".scale-row.scale-selector.button", ".colors-row.uicolor-selector"}) {
        SCOPED_TRACE(button);
        auto* b = dynamic_cast<CView*>(window->findObject(CString(button)));
        ASSERT_NE(b, nullptr);
        auto* arrow = dynamic_cast<CView*>(b->findObject(CString(".arrow")));
        ASSERT_NE(arrow, nullptr);
        EXPECT_EQ(std::string(arrow->getStringAttribute(CString("image-set-range")).getCStr()), "Arrow");
        ASSERT_EQ(errorLines(b->getViewArea()->updateDelayedOperations()), "");
        CRectangle const& label = dynamic_cast<CView*>(b->findObject(CString(".label")))->getViewArea()->getTotalArea();
        CRectangle const& mark = arrow->getViewArea()->getTotalArea();
        EXPECT_LE(label.x + label.width, mark.x) << "the arrow lies beside the title, not over it";
    }
    EXPECT_EQ(title(window->findObject(CString(".scale-row.scale-selector.button"))), "100%");
    // A pick reaches the scale selector with the list's index and text, the button as its
    // source and no button index.
    {
        CObject* button = window->findObject(CString(".scale-row.scale-selector.button"));
        CObject* select = button->findObject(CString(".select"));
        ASSERT_NE(select, nullptr);
        EXPECT_EQ(std::string(select->getStringAttribute(CString("run-event-forward-params")).getCStr()), "index text");
        CObject* params = select->findObject(select->getStringAttribute(CString("run-event-params")));
        ASSERT_NE(params, nullptr);
        std::map<std::string, std::string> added;
        for (int i = 0; i < params->getChilds().getCount(); ++i) {
            CObject* data = params->getChilds()[i];
            added[data->getStringAttribute(CString("attr")).getCStr()] = data->getStringAttribute(CString("value")).getCStr();
        }
        EXPECT_EQ(added, (std::map<std::string, std::string>{
                             {"button-index", ""}, {"source", button->getStringAttribute(CString("full-name")).getCStr()}}));
    }
    CObject* schemes = window->findObject(CString(".colors-row.uicolor-selector"));
    EXPECT_EQ(title(schemes), "Dark");
    CStringList items;
    auto* list = dynamic_cast<CDynList*>(schemes);
    ASSERT_NE(list, nullptr);
    list->getListItems(0, items, false);
    std::vector<std::string> names;
    for (int i = 0; i < items.getCount(); ++i)
        names.push_back(items[i].getCStr());
    EXPECT_EQ(names, (std::vector<std::string>{"Dark", "Light", "High contrast"}));
    // No forced title stands in for the scheme's name; the list opens in the small face.
    EXPECT_EQ(std::string(schemes->getStringAttribute(CString("forced-title")).getCStr()), "");
    auto* selector = dynamic_cast<CView*>(schemes);
    const int before = selector->getChilds().getCount();
    ASSERT_EQ(errorLines(selector->runCommand(CString("mouse-press"), nullptr)), "");
    ASSERT_EQ(selector->getChilds().getCount(), before + 1);
    CObject* popupList = selector->getChilds()[before]->findObject(CString(".panel.list"));
    ASSERT_NE(popupList, nullptr);
    EXPECT_EQ(std::string(popupList->getStringAttribute(CString("font-name")).getCStr()), "shared::font.micro");
    EXPECT_EQ(dynamic_cast<CTextView*>(popupList)->getEditor()->getParagraphCount(), 3);

    EXPECT_EQ(title(window->findObject(CString(".colors-row.caption"))), "UI colors:");
    CView* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        openFrom(dynamic_cast<CView*>(window->findObject(CString(".global-row.colours-button"))), editor));
    EXPECT_EQ(title(window->findObject(CString(".global-row.colours-button"))), "Edit UI colors");
    EXPECT_EQ(title(editor), "UI colors");
    CView* presets = nullptr;
    ASSERT_NO_FATAL_FAILURE(openFrom(dynamic_cast<CView*>(editor->findObject(CString(".title-bar.presets-button"))), presets));
    EXPECT_EQ(title(presets), "UI Color Presets");
}

// The colour editor, made as the settings window's "Edit UI colors" button makes it, and its
// picker over the product's palette.
class ColourEditorTest : public ProductDeclarationsTest {
protected:
    void SetUp() override {
        ProductDeclarationsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openEditor(connector));
        CObject* settings = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWindow("ui:win-settings", settings));
        ASSERT_NO_FATAL_FAILURE(
            openFrom(dynamic_cast<CView*>(settings->findObject(CString(".global-row.colours-button"))), editor));
        EXPECT_EQ(std::string(editor->getStringAttribute(CString("window-position-id")).getCStr()), "uicolor-editor");
        picker = dynamic_cast<CColorPicker*>(editor->findObject(CString(".color-picker")));
        ASSERT_NE(picker, nullptr);
        readOut = dynamic_cast<CReadOut*>(picker->findObject(CString(".color-frame.editbox.readout")));
        ASSERT_NE(readOut, nullptr);
        list = dynamic_cast<CTextView*>(picker->findObject(CString(".color-selector.list")));
        ASSERT_NE(list, nullptr);
    }
    std::string hex() const { return readOut->getStringAttribute(CString("title")).getCStr(); }
    double side() const { return 256.0 * picker->getViewArea()->getVisualScale(); }
    // Selects the list item of the palette colour of that name; its index.
    int select(char const* name) {
        cptr<CValueList*> colors;
        EXPECT_EQ(errorMessage(root->findObjectChecked(colors, CString("ui.palette.color-list"))), "");
        CStringList const& items = colors->getValues(true);
        const std::string suffix = std::string(";") + name;
        for (int i = 0; i < items.getCount(); ++i)
            if (std::string(items[i].getCStr()).ends_with(suffix)) {
                EXPECT_EQ(errorLines(list->setAttribute(CString("selected-paragraph"), i, true)), "");
                EXPECT_EQ(list->getSelectedParagraph(), i);
                EXPECT_EQ(errorLines(picker->onColorIndexUpdate()), "");
                return i;
            }
        ADD_FAILURE() << "no colour " << name;
        return -1;
    }
    CDynamicColor* color(char const* name) {
        return dynamic_cast<CDynamicColor*>(root->findObject(CString((std::string("ui.palette.") + name).c_str())));
    }
    ScopedPreferences prefs; // neither the user's scheme nor their style switches
    cptr<CParamInterfaceClientConnectorUni*> connector;
    CView* editor = nullptr;
    CColorPicker* picker = nullptr;
    CReadOut* readOut = nullptr;
    CTextView* list = nullptr;
};

// The square's corners and the strip's hues as the read-out spells them; points
// beyond the square hold at its edges.
TEST_F(ColourEditorTest, SquareAndStripGiveTheirCornerColours) {
    struct Case {
        double strip, x, y;  // in units of the side
        char const* hex;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0, "ffffff"},       // saturation 0, value 1: white whatever the hue
        {0.5, 0.0, 0.0, "ffffff"},
        {0.3, 0.7, 1.0, "000000"},       // the bottom edge: value 0
        {0.0, 1.0, 0.0, "ff0000"},       // hue 1 at the top of the strip
        {1.0 / 6, 1.0, 0.0, "ff00ff"},   // hue 5/6: magenta
        {0.5, 1.0, 0.0, "00ffff"},       // hue 1/2
        {1.0, 1.0, 0.0, "ff0000"},       // hue 0 at the bottom
        {0.5, 3.0, -2.0, "00ffff"},      // dragged far outside: the top-right corner
        {0.5, -1.0, 9.0, "000000"},      // the bottom-left corner
        {0.5, 1.0, 0.5, "008080"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.hex);
        picker->setSpectrumPos(CPoint(0.0, c.strip * side()));
        picker->setGradientPos(CPoint(c.x * side(), c.y * side()));
        ASSERT_EQ(errorLines(picker->updateReadoutFromGradSpec()), "");
        EXPECT_EQ(hex(), c.hex);
    }
    // The hue layer under the square shows the strip's full colour.
    auto* fill = dynamic_cast<CColorFill*>(picker->findObject(CString(".grad-frame.grad.color-fill")));
    ASSERT_NE(fill, nullptr);
    int red = 0, green = 0, blue = 0;
    fill->getColor().getRGB(red, green, blue, 255);
    EXPECT_EQ((std::vector<int>{red, green, blue}), (std::vector<int>{0, 255, 255}));
}

// Selecting a colour reads its tone, contrast and opacity; the contrast slider shows
// one minus the colour's contrast both ways, and edits reach the colour at the tick.
// The hex field types in place; like every text box of the product that is no edit box's, it
// opens no on-screen keyboard.
TEST_F(ColourEditorTest, TheHexFieldOpensNoKeyboard) {
    EXPECT_TRUE(readOut->getIsTextEditable());
    EXPECT_FALSE(readOut->getBoolAttribute(CString("is-virtual-keyboard-allowed")));
}

// Return ends the typing in the one-line hex field: the digits stay one line and, as the
// field lets go of the keys, reach the colour.
TEST_F(ColourEditorTest, ReturnEndsTheHexFieldsTyping) {
    ASSERT_GE(select("Panel"), 0);
    CDynamicColor* panel = color("Panel");
    ASSERT_NE(panel, nullptr);
    CAttributeMap focus;
    ASSERT_EQ(errorLines(readOut->onFocus(focus)), "");
    for (int code : {int('1'), int('0'), int('2'), int('0'), int('3'), int('0'), int(platform::KeyReturn)}) {
        CAttributeMap key;
        key[CString("keycode")] = code;
        ASSERT_EQ(errorLines(readOut->onKeyPress(key)), "");
    }
    EXPECT_EQ(readOut->getEditor()->getParagraphCount(), 1);
    ASSERT_EQ(errorLines(readOut->onBlur()), "");
    EXPECT_EQ(hex(), "102030");
    EXPECT_EQ(std::string(panel->getStringAttribute(CString("tone")).getCStr()), "102030");
}

TEST_F(ColourEditorTest, TheSelectedColourIsReadAndWrittenWithTheContrastInverted) {
    CDynamicColor* panel = color("Panel");
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(errorLines(panel->setAttribute(CString("contrast"), 0.8, true)), "");
    ASSERT_GE(select("Panel"), 0);
    auto* contrast = dynamic_cast<CUIParam*>(picker->findObject(CString(".color-frame.contrast-slider.ui-param")));
    auto* opacity = dynamic_cast<CUIParam*>(picker->findObject(CString(".color-frame.opacity-slider.ui-param")));
    ASSERT_NE(contrast, nullptr);
    ASSERT_NE(opacity, nullptr);
    for (char const* path : {".color-frame", ".color-frame.editbox.readout", ".color-frame.contrast-slider",
                             ".color-frame.opacity-slider", ".color-frame.hash"}) {
        auto* v = dynamic_cast<CView*>(picker->findObject(CString(path)));
        ASSERT_NE(v, nullptr) << path;
        EXPECT_FALSE(v->getIsDisabled()) << path;
    }
    EXPECT_EQ(hex(), std::string(panel->getStringAttribute(CString("tone")).getCStr()));
    EXPECT_NEAR(contrast->getDoubleAttribute(CString("shared-attribute-value")), 0.2, 1e-9);
    EXPECT_NEAR(opacity->getDoubleAttribute(CString("shared-attribute-value")), 1.0, 1e-9);
    // Nothing was edited: a tick writes nothing back.
    ASSERT_EQ(errorLines(picker->onUpdateTimer()), "");
    EXPECT_NEAR(panel->getDoubleAttribute(CString("contrast")), 0.8, 1e-9);

    // The user moves both sliders within one frame: the colour follows at the tick.
    contrast->setAutomationValue(0, CSubDouble(0.3), -1);
    opacity->setAutomationValue(0, CSubDouble(0.6), -1);
    EXPECT_NEAR(panel->getDoubleAttribute(CString("contrast")), 0.8, 1e-9);
    ASSERT_EQ(errorLines(picker->onUpdateTimer()), "");
    EXPECT_NEAR(panel->getDoubleAttribute(CString("contrast")), 0.7, 1e-9);
    EXPECT_NEAR(panel->getDoubleAttribute(CString("opacity")), 0.6, 1e-9);
}

// A typed tone goes to the colour at once; the palette's reload moves the square and
// the strip to it. Text that is no colour leaves them; a group heading selects nothing.
TEST_F(ColourEditorTest, ATypedToneReachesTheColourAndMovesTheSquare) {
    ASSERT_GE(select("Panel"), 0);
    CDynamicColor* panel = color("Panel");
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(errorLines(readOut->setAttribute(CString("title"), CString("3f3e2b"), true)), "");
    ASSERT_EQ(errorLines(picker->onColorReadOutChanged()), "");
    EXPECT_EQ(std::string(panel->getStringAttribute(CString("tone")).getCStr()), "3f3e2b");
    ASSERT_EQ(errorLines(picker->onPaletteUpdatedFromParam()), "");
    EXPECT_NEAR(picker->getValue(), 63.0 / 255, 1e-9);
    EXPECT_NEAR(picker->getSaturation(), 20.0 / 63, 1e-9);

    ASSERT_EQ(errorLines(readOut->setAttribute(CString("title"), CString("zz"), true)), "");
    ASSERT_EQ(errorLines(picker->updateGradSpecFromReadout()), "");
    EXPECT_NEAR(picker->getValue(), 63.0 / 255, 1e-9);

    // Item 0 is the first group heading: the selected colour stays the panel's.
    ASSERT_EQ(errorLines(list->setAttribute(CString("selected-paragraph"), 0, true)), "");
    ASSERT_EQ(errorLines(picker->onColorIndexUpdate()), "");
    ASSERT_EQ(errorLines(readOut->setAttribute(CString("title"), CString("102030"), true)), "");
    ASSERT_EQ(errorLines(picker->onColorReadOutChanged()), "");
    EXPECT_EQ(std::string(panel->getStringAttribute(CString("tone")).getCStr()), "102030");
}

// The presets button opens the colour presets, a template of the editor's own.
TEST_F(ColourEditorTest, ThePresetsButtonOpensTheColourPresets) {
    auto* button = dynamic_cast<CView*>(editor->findObject(CString(".title-bar.presets-button")));
    ASSERT_NE(button, nullptr);
    const int before = button->getChilds().getCount();
    ASSERT_EQ(errorLines(button->runCommand(CString("mouse-release"), nullptr)), "");
    ASSERT_EQ(button->getChilds().getCount(), before + 1);
    auto* presets = dynamic_cast<CPresetManager*>(button->getChilds()[before].get());
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(std::string(presets->getStringAttribute(CString("param-registry")).getCStr()),
              "plugin.param-registry-uicolor");
    EXPECT_EQ(std::string(presets->getStringAttribute(CString("store-name")).getCStr()), "uicolor-presets-user");
    EXPECT_EQ(std::string(presets->getStringAttribute(CString("title")).getCStr()), "UI Color Presets");
    EXPECT_NE(presets->findObject(CString(".c.presets.frame.list")), nullptr);
}

// "Add" stores the colours in use as a new preset, named as the scheme in use (on a fresh
// profile "Dark"), selects it and opens its name editor; "Load" waits for a selection.
TEST_F(ColourEditorTest, AddStoresTheColoursAsANewPresetAndOpensItsName) {
    auto* button = dynamic_cast<CView*>(editor->findObject(CString(".title-bar.presets-button")));
    ASSERT_NE(button, nullptr);
    CView* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openFrom(button, window));
    auto* presets = dynamic_cast<CPresetManager*>(window);
    ASSERT_NE(presets, nullptr);
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(errorLines(connector->retrieveAndProcessBaseData()), "");
            platform::RunLoop::current()->pump();
        }
    };
    settle();
    CTextView* list = presets->getPresetList();
    ASSERT_NE(list, nullptr);
    auto* load = dynamic_cast<CView*>(presets->findObject(CString(".c.presets.buttons.activate")));
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(list->getIsNoItems());
    EXPECT_TRUE(load->getIsDisabled());

    auto* add = dynamic_cast<CView*>(presets->findObject(CString(".c.presets.buttons.add")));
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(errorLines(add->runCommand(CString("mouse-release"), nullptr)), "");
    settle();
    ASSERT_FALSE(list->getIsNoItems()) << "no preset added";
    ASSERT_EQ(list->getEditor()->getParagraphCount(), 1);
    EXPECT_EQ(std::string(list->getEditor()->getParagraph(0)->text.getCStr()), "Dark");
    EXPECT_EQ(list->getSelectedParagraph(), 0);
    EXPECT_FALSE(load->getIsDisabled());
    ASSERT_EQ(errorLines(list->updateDelayedOperations()), "");
    EXPECT_NE(list->findObject(CString(".temp-editbox")), nullptr) << "no name editor";
}

// The two lists that a long content overflows and that lacked a bar: the colour presets, once
// they are more than their list shows, and the version history, in a window made short. Each
// shows its bar, whose wheel moves the text.
TEST_F(ColourEditorTest, ThePresetsAndTheVersionHistoryScrollWithTheirBars) {
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(errorLines(connector->retrieveAndProcessBaseData()), "");
            platform::RunLoop::current()->pump();
        }
    };
    CView* presets = nullptr;
    ASSERT_NO_FATAL_FAILURE(openFrom(dynamic_cast<CView*>(editor->findObject(CString(".title-bar.presets-button"))), presets));
    settle();
    auto* add = dynamic_cast<CView*>(presets->findObject(CString(".c.presets.buttons.add")));
    auto* list = dynamic_cast<CTextView*>(presets->findObject(CString(".c.presets.frame.list")));
    ASSERT_TRUE(add && list);
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(errorLines(add->runCommand(CString("mouse-release"), nullptr)), "");
        settle();
        ASSERT_EQ(errorLines(list->updateDelayedOperations()), "");
        list->hideEditBox();
    }
    ASSERT_EQ(list->getEditor()->getParagraphCount(), 16);
    CObject* history = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWindow("ui:win-whatsnew", history));
    settle();
    ASSERT_EQ(errorLines(history->setAttribute(CString("height"), 220, true)), "");
    for (CView* text : {static_cast<CView*>(list), dynamic_cast<CView*>(history->findObject(CString(".history")))}) {
        ASSERT_NE(text, nullptr);
        SCOPED_TRACE(text->getFullName().getCStr());
        ASSERT_EQ(errorLines(text->getRootCView()->getViewArea()->updateDelayedOperations()), "");
        EXPECT_LT(text->getDoubleAttribute(CString("ratio-y")), 1.0);
        auto* holder = dynamic_cast<CView*>(text->findObject(CString(".scroller-v")));
        auto* bar = dynamic_cast<CView*>(text->findObject(CString(".scroller-v.bar")));
        ASSERT_TRUE(holder && bar);
        EXPECT_TRUE(holder->isStateActive(CString("shown")));
        const double before = text->getDoubleAttribute(CString("offset-y"));
        CAttributeMap wheel;
        wheel[CString("delta")] = -1;
        ASSERT_EQ(errorLines(bar->runEvent(CString("mouse-wheel"), wheel)), "");
        EXPECT_GT(text->getDoubleAttribute(CString("offset-y")), before);
    }
}

// The settings window's style switches: without shadows the sliders drop their thumb
// shadows, with flat panels the title bars lose their gradient; both follow at once.
TEST_F(ColourEditorTest, ShadowAndFlatPanelSwitchesChangeWhatIsDrawn) {
    auto* slider = dynamic_cast<CSimpleSlider*>(picker->findObject(CString(".color-frame.opacity-slider")));
    auto* gradient = dynamic_cast<CView*>(editor->findObject(CString(".title-bar.title-gradient")));
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(gradient, nullptr);
    setGlobal("ui-shadows", "true");
    setGlobal("ui-flat-panels", "false");
    EXPECT_FALSE(slider->getIsShadowHidden());
    EXPECT_GT(gradient->getDrawOpacity(), 0.5);
    setGlobal("ui-shadows", "false");
    EXPECT_TRUE(slider->getIsShadowHidden());
    setGlobal("ui-flat-panels", "true");
    EXPECT_EQ(gradient->getDrawOpacity(), 0.0);
    setGlobal("ui-shadows", "true");
    setGlobal("ui-flat-panels", "false");
    EXPECT_FALSE(slider->getIsShadowHidden());
    EXPECT_GT(gradient->getDrawOpacity(), 0.5);

    // A window opened while shadows are off starts without them.
    setGlobal("ui-shadows", "false");
    CObject* again = nullptr;
    ASSERT_EQ(errorLines(root->findObject(CString("ui.main-window"))
                             ->createChild(again, CString("ui:uicolor-editor"), CString("again"), true, nullptr, nullptr)),
              "");
    auto* fresh = dynamic_cast<CSimpleSlider*>(again->findObject(CString(".color-picker.color-frame.contrast-slider")));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->getIsShadowHidden());
}

} // namespace
} // namespace zek::test::product_declarations_test
