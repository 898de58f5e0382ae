/*
 * Sets up a running parameter interface with an editor on top, so that value lists can be tested
 * against an instance's parameters. SetUp registers the classes, loads ListsTest.xml into ui,
 * declares the parameters, makes them live and then creates the connector, the client and the
 * watcher, in that order. A test then makes the bridges its lists need, changes values with set,
 * and checks the result through items or through the lines the watcher puts in the shared Log.
 */
#pragma once
// The loopback instance of ParamInterfaceTest with the routing parameters, and an
// editor laid out as the product's: "ui.interface-client" and "ui.<name>-bridge"
// bridges, so that lists find them by their fixed names. A watcher records the
// list events it is subscribed to.
#include "CDynList.h"
#include "CDynListAudioExportSlots.h"
#include "CDynListValueList.h"
#include "CDynListWhatsNew.h"
#include "CParamBridge.h"
#include "CParamGroupSelector.h"
#include "CUIParam.h"
#include "CValueListAudio.h"
#include "CVizExchange.h"
#include "Audio/AudioParamTestSupport.h"
#include "CMemoryReader.h"
#include "ListNames.h"
#include "Other/ParamInterfaceTestSupport.h"
#include "Resources/CColorSwatch.h"

namespace zek::test {
namespace {

// Records "values-changed", "group-change" (with its index) and
// "dynamic-list-updated" of the objects it listens to.
struct ListWatcher : CObject {
    static CObject* create() { return new ListWatcher; }
    // The base handlers go in first and the events are added to the same table. Every handler but
    // "on-dyn-fail" returns 0, which reports success to the sender.
    static void registerHandlers(CObjectHandlers& h) {
        CObject::registerHandlers(h);
        // The entry starts with the name of the object the handler runs on, so one named "watcher"
        // logs "watcher:values".
        h.regEvent("on-values", +[](CObject* o) {
            Log.push_back(o->getName().getCStr() + std::string(":values"));
            return 0L;
        });
        // This handler takes the event's arguments, as the index is logged as text: index 3 gives
        // "watcher:group:3".
        h.regEvent("on-group", +[](CObject* o, CAttributeMap& args) {
            Log.push_back(o->getName().getCStr() + std::string(":group:") +
                          args[CString("index")].getString().getCStr());
            return 0L;
        });
        h.regEvent("on-dyn", +[](CObject* o) {
            Log.push_back(o->getName().getCStr() + std::string(":dyn"));
            return 0L;
        });
        // Accepted without a Log entry, so receiving it does not disturb a test that compares the
        // whole Log.
        h.regEvent("list-updated", +[](CObject*) { return 0L; });
        // Returns an error in place of 0 and logs nothing. Subscribe it where a test needs a
        // listener that fails.
        h.regEvent("on-dyn-fail", +[](CObject* o) {
            return ZEK_ERROR(0, "Test/ListWatcher", o->getFullName(), "@zekstr_Test_ListWatcher Refused.");
        });
    }
    // Subscribes by the sender's full name, so the sender must already have its place in the tree.
    // The handler must be one of the names entered in registerHandlers, such as "on-values".
    void watch(CObject* sender, char const* event, char const* handler) {
        listenObject(sender->getFullName(), CString(event), CString(handler));
    }
};

// Hands the exchange export-slot names (slot, name) as an instance announces them.
inline void publishSlotNames(CVizExchange* exchange, std::vector<std::pair<int, char const*>> const& names) {
    // The record is the number of pairs followed by slot and name for each: {{2, "Kick"}} becomes
    // 1, 2, "Kick", and an empty vector becomes a lone 0.
    Record b;
    b.u32((long long)names.size());
    for (auto const& [slot, name] : names)
        b.u32(slot).str(name);
    CMemoryReader r = b.reader();
    // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    ASSERT_EQ(errorLines(exchange->onExportSlotNames(r)), "");
}

// Read and set by SetUp: the test that finds it unset registers the class rows, and later ones
// skip that step.
inline RegistryMark ListClassesRegistered;

class ListTest : public ParamInterfaceTest {
protected:
    void SetUp() override {
        // Runs first because the steps below use inherited members such as ui and audio.
        ParamInterfaceTest::SetUp();
        if (!ListClassesRegistered) {
            ListClassesRegistered = true;
            // Rows with CObject::create make plain objects, enough for markup that only needs the
            // tag to exist. A tag used in ListsTest.xml has to be registered before the load
            // below.
            static const CreatorRow rows[] = {
                {"ui:param-bridge", &CParamBridge::create, &CParamBridge::registerHandlers},
                {"ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers},
                {"ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers},
                {"ui:value-list", &CValueListAudio::create, &CValueListAudio::registerHandlers},
                {"ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers},
                {"ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::registerHandlers},
                {"ui:dynlist-whats-new", &CDynListWhatsNew::create, &CObject::registerHandlers},
                {"ui:dynlist-export-slots", &CDynListAudioExportSlots::create,
                 &CDynListAudioExportSlots::registerHandlers},
                {"ui:viz-exchange", &CVizExchange::create, &CVizExchange::registerHandlers},
                {"ui:color-swatch", &CColorSwatch::create, &CObject::registerHandlers},
                {"ui:textview-p", &CObject::create, &CObject::registerHandlers},
                {"ui:textview-br", &CObject::create, &CObject::registerHandlers},
                {"content", &CObject::create, &CObject::registerHandlers},
                {"test:list-watcher", &ListWatcher::create, &ListWatcher::registerHandlers},
            };
            // Static, so the handler tables outlive this call. Their number follows from rows, so
            // a new row needs no second change.
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        // Comes before the load, which asks for ListsTest.xml by its bare name.
        enterTestResources();
        ASSERT_EQ(errorLines(ui->loadXMLData(CString("ListsTest.xml"), false)), "");

        CObject* io = audio->findObject(CString(".modMain.io-params"));
        // Stops here on a missing parent, since declare calls createChild through the pointer.
        ASSERT_NE(io, nullptr);
        // The empty minimum and maximum make declare leave both attributes out; the text parameter
        // has no range.
        declare(io, "in-channel-names", "string", "shared::audio.paramcvt.text", "", "", "L,R,SC1,SC2");
        declare(io, "in-routing", "", "shared::audio.paramcvt.enum", "0", "16", "1,2,0,0");
        declare(io, "sidechain", "", "shared::audio.paramcvt.enum", "0", "7", "0,1,2,3,4,5");
        declare(io, "sidechain-mute", "", "shared::audio.paramcvt.enum-enable", "0", "1", "0,0,0,0,0,0");
        declare(io, "group-sel", "", "shared::audio.paramcvt.enum", "0", "7", "0");
        declare(io, "export-slot", "", "shared::audio.paramcvt.enum", "0", "4", "0");
        // Two state names for a range of 0 to 4, so there are fewer names than values.
        declare(io, "two-names", "", "shared::audio.paramcvt.enum", "0", "4", "0", {{"state-names", "A;B"}});
        // Defined in the instance as its process set-up does.
        for (auto const& [name, def] : defs)
            live((std::string("plugin.modMain.io-params.") + name).c_str(), def);

        // The connector is made before the client, whose "client-connector" attribute refers to it
        // by name.
        ASSERT_EQ(tryMake(ui, "other:param-interface-client-connector-uni", "interface-client-connector",
                          {{"timer-tag", "core:timer"},
                           {"base-connector", "plugin.interface-base-connector"},
                           {"fps", "40"}},
                          connector),
                  0);
        ASSERT_EQ(tryMake(ui, "audio:interface-client", "interface-client",
                          {{"client-connector", "^interface-client-connector"},
                           {"group-names-param", "plugin.modMain.io-params.group-names"}},
                          client),
                  0);
        // Hears nothing until a test calls watch on it.
        watcher = make<ListWatcher>(ui, "watcher", "test:list-watcher");
    }

    // Creates one parameter definition under parent and notes it in defs for the loop in SetUp.
    // The name is kept there as a bare pointer, so pass a string literal or other text that
    // outlives the fixture.
    void declare(CObject* parent, char const* name, char const* type, char const* converter, char const* min,
                 char const* max, char const* defaults, AttrList extra = {}) {
        // Held in creationMaps and not on the stack, so the map passed by address to createChild
        // is not destroyed when this function returns.
        CAttributeMap& map = creationMaps.emplace_back();
        AttrList attrs = {{"element-size", "1"}, {"is-single-group", "true"}, {"is-storable", "true"},
                          {"converter", converter}, {"def-values", defaults}};
        // An empty string means that the attribute is absent, not that it is set to nothing:
        // "in-routing" gets no "data-type" at all.
        if (*type) attrs.push_back({"data-type", type});
        if (*min) attrs.push_back({"min-values", min});
        if (*max) attrs.push_back({"max-values", max});
        // The extras are appended last and so assigned last: a key repeated there replaces the
        // value given above, for example another "element-size".
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        for (auto const& [key, value] : attrs)
            map[CString(key)].assignOptimal(CString(value));
        CAudioParamDef* def = nullptr;
        ASSERT_EQ(errorLines(parent->createChild(def, CString("audio:param"), CString(name), false, &map, nullptr)),
                  "")
            << name;
        // Reached only after the child was created, so defs holds no entry for a failed
        // declaration.
        defs.push_back({name, def});
    }
    std::vector<std::pair<char const*, CAudioParamDef*>> defs;

    // A bridge "ui.<name>-bridge" on plugin.modMain.<param>.
    CParamBridge* bridge(char const* name, std::string const& param) {
        // For example, bridge("grouping", "io-params.grouping") makes "ui.grouping-bridge" on
        // "plugin.modMain.io-params.grouping".
        std::string full = "plugin.modMain." + param;
        return makeWith<CParamBridge>(ui, (std::string(name) + "-bridge").c_str(), "ui:param-bridge",
                                      {{"interface-client", "ui.interface-client"}, {"param", full.c_str()}});
    }
    // Each bridge is named after its parameter. "group-sel", "export-slot" and "two-names" are not
    // among them; a test that needs those calls bridge itself.
    void routingBridges() {
        for (char const* p : {"grouping", "group-names", "in-channel-names", "in-routing", "ms-pairs", "sidechain",
                              "sidechain-mute"})
            bridge(p, std::string("io-params.") + p);
    }
    // Writes values to an instance parameter from the instance's side and lets the
    // editor hear of it.
    void set(char const* param, int first, std::vector<double> const& v) {
        // The parameter is named without its path, as in set("in-routing", ...). The tick after
        // the write belongs to the change: a check made before it could still see the old values
        // in the editor.
        CAudioParam& p = collector->getParam(CString("plugin.modMain.io-params.") + param);
        write(p, 0, first, v);
        tick();
    }
    // Copies the strings out, so that a result taken before a change can be compared with one
    // taken after it. The full flag goes to getValues as it is.
    std::vector<std::string> items(CValueList* list, bool full = false) {
        std::vector<std::string> out;
        CStringList const& v = list->getValues(full);
        for (int i = 0; i < v.getCount(); ++i)
            out.push_back(v[i].getCStr());
        return out;
    }

    // Null until SetUp has run. These objects are made as children of ui.
    CParamInterfaceClientConnectorUni* connector = nullptr;
    CAudioInterfaceClient* client = nullptr;
    ListWatcher* watcher = nullptr;
};

} // namespace
} // namespace zek::test
