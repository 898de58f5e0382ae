// The class table and every handler table checked against the class registry's
// rows and handler tables in ClassTables.inc: each row creates its class, each table
// holds exactly the names of its registrar chain in their forms, each forwarder
// is one function wherever it stands, and each forwarder adds the location line
// of its declaring class's header to a failing handler's error.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "CApplication.h"
#include "CAttrDoubler.h"
#include "CAudioEnv.h"
#include "CAudioInterfaceBase.h"
#include "CAudioInterfaceClient.h"
#include "CAudioParamAllocDef.h"
#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CAudioParamRegistry.h"
#include "CAudioProcessDef.h"
#include "CAudioProcessLinkDef.h"
#include "CAudioVizCollector.h"
#include "CColorPicker.h"
#include "CControlArray.h"
#include "CControlSurface.h"
#include "CControlSurfaceLayer.h"
#include "CDynListPresets.h"
#include "CDynListValueList.h"
#include "CDynListWhatsNew.h"
#include "CDynamicColor.h"
#include "CDynamicPalette.h"
#include "CGlobalSettings.h"
#include "CIntervalTimer.h"
#include "CMinMax.h"
#include "CObject.h"
#include "CParamBridge.h"
#include "CParamGroupSelector.h"
#include "CParamInterfaceConnector.h"
#include "CPluginControl.h"
#include "CQuickPresetSelector.h"
#include "CScrollerBar.h"
#include "CSharedAttribute.h"
#include "CSimpleSlider.h"
#include "CStateSwitch.h"
#include "CStyle.h"
#include "CTextView.h"
#include "CTimer.h"
#include "CUIEventBridge.h"
#include "CUIParam.h"
#include "CUIParamController.h"
#include "CUIParamConverter.h"
#include "CURLOpener.h"
#include "CUpdateTimer.h"
#include "CUpdateTimerGroup.h"
#include "CValueListAudio.h"
#include "CView.h"
#include "CViewCommand.h"
#include "CViewState.h"
#include "CVizExchange.h"
#include "CWindowCloser.h"
#include "CWindowContent.h"
#include "CWindowOpener.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "Controls/CButtonAB.h"
#include "Controls/CButtonOK.h"
#include "Controls/CCaption.h"
#include "Controls/CColorFill.h"
#include "Controls/CFrame.h"
#include "Controls/CGradientBase.h"
#include "Controls/CGroupLabel.h"
#include "Controls/CHistory.h"
#include "Controls/CLastCheckDate.h"
#include "Controls/CParamGroupController.h"
#include "Controls/CPicture.h"
#include "Controls/CPluginInfoList.h"
#include "Controls/CPresetManager.h"
#include "Controls/CReadOut.h"
#include "Controls/CRuler.h"
#include "Controls/CSelectorFPS.h"
#include "Controls/CSelectorGroup.h"
#include "Controls/CSelectorScale.h"
#include "Controls/CWinDrag.h"
#include "Converters/CAudioParamConverterUnits.h"
#include "Filters/CAudioFilterFIRSplineGen.h"
#include "Filters/CAudioFilterGenArray.h"
#include "Filters/CAudioParamFilterBypass.h"
#include "Filters/CAudioParamFilterMB.h"
#include "Processes/CModBypass.h"
#include "Processes/CModFilterFIR.h"
#include "Processes/CModGain.h"
#include "Processes/CModMSCoder.h"
#include "Processes/CModNode.h"
#include "Processes/CModOutput.h"
#include "Processes/CModRouter.h"
#include "Resources/CBrushSetObject.h"
#include "Resources/CColorSwatch.h"
#include "Resources/CFontObject.h"
#include "Resources/CImageSetObject.h"
#include "VST/CAudioCCTable.h"
#include "VST/CAudioExtParam.h"
#include "ZekTestErrors.h"

namespace zek::class_table_conformance_test {
namespace {

using test::errorLines;

// The error every handler of a probe returns: a record of two lines.
long injectedFailure() {
    // The message reads back from errorLines as "Injected." alone, without the word before it.
    // EveryForwarderAddsTheLocationLineOfItsHeader relies on that text as the first of the
    // record's two lines.
    return ZEK_ERROR(0, "Test/ClassTableConformance", CString::EmptyString, "@zekstr_Test Injected.");
}

// One probe class per declaring class: a class that derives from it and whose
// handlers of that class all fail.
#define ZEK_BLOCK(D, tag, Probe, path) template <class T> struct Fail##D : T {
// The forwarder gets its object as a CObject pointer, so it arrives here only if h overrides a
// virtual function of T. With a different parameter list, h would merely hide that function and
// the injected error would not come back.
#define ZEK_ATTR(D, name, h)                                                                                 \
    long h(CAttribute&) {                                                                                    \
        return injectedFailure();                                                                            \
    }
#define ZEK_EVENT(D, name, h)                                                                                \
    long h() {                                                                                               \
        return injectedFailure();                                                                            \
    }
// Same name scheme as the plain events, but the handler takes the argument map; the signature has
// to follow the kind under which the class table lists the handler.
#define ZEK_EVENT_ARGS(D, name, h)                                                                           \
    long h(CAttributeMap&) {                                                                                 \
        return injectedFailure();                                                                            \
    }
#define ZEK_BLOCK_END(D)                                                                                     \
    }                                                                                                        \
    ;
#include "ClassTables.inc"

// Attr entries belong to a table's attribute handlers. Event and EventArgs share the event
// handlers and differ in which function pointer of the node is set, as its takesArgs tells.
enum class Kind { Attr, Event, EventArgs };

// One registered name and the handler it leads to. Several entries may carry the same handler
// under different names, so counts of entries and counts of forwarders differ.
struct Entry {
    Kind kind;
    std::string name;
    std::string handler;
};

// The handlers one class declares. cls is the declaring class, probeTag the tag under which a
// table holding these handlers is looked up, and path the header text with which a forwarder's
// error line has to begin.
struct Block {
    std::string cls;
    std::string probeTag;
    std::string path;
    // Hides the differing Fail types behind one signature. Each call makes a new object, and the
    // caller has to release it.
    std::function<CObject*()> makeProbe;
    std::vector<Entry> entries;
};

// One creatable class: its tag, the class name without the zek namespace, and the registrar whose
// chain fills its handler table.
struct Row {
    std::string tag;
    std::string created;
    std::string registrar;
};

// One link of a registrar chain. base names the registrar that runs before this one and is empty
// at the root; blocks lists the classes whose handlers are added after it, in that order.
struct Registrar {
    std::string base;
    std::vector<std::string> blocks;
};

#define ZEK_ROW(tag, created, registrar) {tag, #created, #registrar},
const std::vector<Row> Rows = {
#include "ClassTables.inc"
};

// Cuts a stringized macro argument list into names. The comma appended to the input flushes the
// last word, so "A, B" is read as "A, B," and gives A and B. Spaces are dropped and empty words
// skipped, so an empty list gives no names.
std::vector<std::string> splitNames(std::string const& list) {
    std::vector<std::string> out;
    std::string word;
    for (char c : list + ",") {
        if (c == ',') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else if (c != ' ') {
            word += c;
        }
    }
    return out;
}

std::map<std::string, Registrar> makeRegistrars() {
    std::map<std::string, Registrar> out;
    // The root is entered by hand with an empty base, which is what ends the recursion in
    // expectedTable.
    out["CObject"] = {"", {"CObject"}};
// The variable arguments become one string, commas included, because the preprocessor cannot
// stringize them one by one; splitNames takes them apart again.
#define ZEK_REGISTRAR(name, base, ...) out[#name] = {#base, splitNames(#__VA_ARGS__)};
#include "ClassTables.inc"
    return out;
}
const std::map<std::string, Registrar> Registrars = makeRegistrars();

// Reads the class table a second time, now as data. Entries are appended to the block opened last,
// so a ZEK_BLOCK has to precede its handlers in ClassTables.inc.
std::vector<Block> makeBlocks() {
    std::vector<Block> out;
#define ZEK_BLOCK(D, tag, Probe, path)                                                                       \
    out.push_back({#D, tag, path, [] { return static_cast<CObject*>(new Fail##D<Probe>); }, {}});
#define ZEK_ATTR(D, name, h) out.back().entries.push_back({Kind::Attr, name, #h});
// An alias is a further name for a handler. Here it counts as a full entry, so tables are expected
// to hold it, while the probe templates above define nothing for it: a second member with the same
// signature would not compile.
#define ZEK_ATTR_ALIAS(D, name, h) out.back().entries.push_back({Kind::Attr, name, #h});
#define ZEK_EVENT(D, name, h) out.back().entries.push_back({Kind::Event, name, #h});
#define ZEK_EVENT_ARGS(D, name, h) out.back().entries.push_back({Kind::EventArgs, name, #h});
#include "ClassTables.inc"
    return out;
}
const std::vector<Block> Blocks = makeBlocks();

// The pointer leads into the constant Blocks vector and so stays valid for the whole run. Null
// means that the class has no block of handlers.
Block const* findBlock(std::string const& cls) {
    for (auto const& b : Blocks)
        if (b.cls == cls) return &b;
    return nullptr;
}

// What a registrar's table holds: name -> (declaring class, entry); a later
// registration of a name replaces the earlier one.
struct Expected {
    std::map<std::string, std::pair<std::string, Entry>> attrs, events;
};

// Builds the table as registration would: first the whole base chain, then this registrar's own
// classes. If a base and a later class both register the same name, the later assignment replaces
// the pair, so both the declaring class and the handler are those of the later one. A registrar
// name unknown to Registrars makes at() throw.
Expected expectedTable(std::string const& registrar) {
    Expected out;
    auto const& r = Registrars.at(registrar);
    if (!r.base.empty()) out = expectedTable(r.base);
    for (auto const& cls : r.blocks) {
        Block const* block = findBlock(cls);
        // A class may stand in a chain without declaring handlers; it then adds nothing.
        if (!block) continue;
        for (auto const& e : block->entries)
            (e.kind == Kind::Attr ? out.attrs : out.events)[e.name] = {cls, e};
    }
    return out;
}

// Gives the readable form of a type name, or the raw one if demangling fails. The buffer comes
// from malloc, so it is copied into the string before free; on failure the pointer is null, which
// free accepts.
std::string demangled(std::type_info const& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 ? name : type.name();
    std::free(name);
    return out;
}

// The creator registry and the shared object are static and outlive a single test, so they are
// cleared on both sides of each one. SetUp then registers the product's class table anew, and the
// tests read the handler tables from that registry.
class ClassTableConformanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        ASSERT_EQ(errorLines(app.initWith(CApplication::Creators, nullptr, CString())), "");
    }
    void TearDown() override { reset(); }
    static void reset() {
        AppDeinit();
        CObject::SharedObject.reset();
        CObject::Creators.clear();
    }
    // Null when the tag is not registered. The table belongs to the registry, so the pointer is
    // for use within the test, before reset() clears the creators.
    static CObjectHandlers const* tableOf(std::string const& tag) {
        auto const* node = CObject::Creators.findNode(CString(tag.c_str()));
        return node ? node->value.handlers : nullptr;
    }
    CApplication app;
};

TEST(ClassTableDataTest, TheTablesHoldEveryRowAndForwarder) {
    ASSERT_EQ(Rows.size(), 111u);
    // The strict comparison of neighbours rules out duplicate tags as well as a wrong order.
    for (std::size_t i = 1; i < Rows.size(); ++i)
        EXPECT_LT(Rows[i - 1].tag, Rows[i].tag) << "byte order at " << Rows[i].tag;
    std::set<std::string> forwarders;
    int attrs = 0, events = 0, eventsWithArgs = 0;
    // A forwarder is identified by class and handler name. insert reports true the first time
    // only, so an alias does not raise a count again. The three kinds add up to the whole: 144 +
    // 163 + 75 = 382.
    for (auto const& b : Blocks)
        for (auto const& e : b.entries)
            if (forwarders.insert(b.cls + "::" + e.handler).second)
                (e.kind == Kind::Attr ? attrs : e.kind == Kind::Event ? events : eventsWithArgs)++;
    EXPECT_EQ(Blocks.size(), 64u);
    // 381, and one more for the captions that draw names as written.
    EXPECT_EQ(forwarders.size(), 382u);
    EXPECT_EQ(attrs, 144);
    EXPECT_EQ(events, 163);
    EXPECT_EQ(eventsWithArgs, 75);
    for (auto const& row : Rows)
        EXPECT_TRUE(Registrars.count(row.registrar)) << row.tag;
}

TEST_F(ClassTableConformanceTest, TheClassTableHoldsEveryTagInByteOrder) {
    std::vector<std::string> actual, expected;
    // The table has no stored length; a row without a create function ends it.
    for (auto const* row = CApplication::Creators; row->create; ++row)
        actual.push_back(row->tag);
    for (auto const& row : Rows)
        expected.push_back(row.tag);
    EXPECT_EQ(actual, expected);
}

TEST_F(ClassTableConformanceTest, EveryRowCreatesItsClassWithTheTableOfItsRegistrar) {
    CObject* root = nullptr;
    ASSERT_EQ(errorLines(CApplication::initRootObject(root, CString())), "");
    CObjectKeeper<CObject*> keep(root);
    for (auto const& row : Rows) {
        CObjectHandlers const* table = tableOf(row.tag);
        SCOPED_TRACE(row.tag);
        ASSERT_NE(table, nullptr);
        CObject* child = nullptr;
        ASSERT_EQ(errorLines(root->addChild(child, CString(row.tag.c_str()), CString("x"), false)), "");
        // typeid on the dereferenced pointer gives the class of the object actually created, not
        // CObject, which is the pointer's static type.
        EXPECT_EQ(demangled(typeid(*child)), "zek::" + row.created);
        child->release();

        const Expected expected = expectedTable(row.registrar);
        std::set<std::string> attrs, events;
        // The comparison runs both ways. These two loops catch names the table holds but the chain
        // does not register, and collect what they saw; the two loops at the end catch names the
        // chain registers but the table lacks.
        for (auto const& a : table->attrHandlers) {
            attrs.insert(a.key.getCStr());
            EXPECT_NE(a.value, nullptr) << a.key.getCStr();
            EXPECT_TRUE(expected.attrs.count(a.key.getCStr())) << "attribute " << a.key.getCStr();
        }
        for (auto const& e : table->eventHandlers) {
            const std::string name = e.key.getCStr();
            events.insert(name);
            auto const found = expected.events.find(name);
            if (found == expected.events.end()) {
                ADD_FAILURE() << "event " << name;
                continue;
            }
            // The expected kind decides which of the two pointers must be set; the other one is
            // not looked at.
            const bool args = found->second.second.kind == Kind::EventArgs;
            EXPECT_EQ(e.value.takesArgs, args) << name;
            EXPECT_NE(args ? reinterpret_cast<void*>(e.value.argHandler)
                           : reinterpret_cast<void*>(e.value.handler),
                      nullptr)
                << name;
        }
        for (auto const& a : expected.attrs)
            EXPECT_TRUE(attrs.count(a.first)) << "missing attribute " << a.first;
        for (auto const& e : expected.events)
            EXPECT_TRUE(events.count(e.first)) << "missing event " << e.first;
    }
}

// A forwarder is one function wherever its names stand, and two handlers never
// share one.
TEST_F(ClassTableConformanceTest, EachForwarderIsOneFunction) {
    // From "class::handler" to the addresses found under its names in the tables of all rows. One
    // address per key means that aliases and inheriting classes share the same function.
    std::map<std::string, std::set<void*>> byHandler;
    for (auto const& row : Rows) {
        CObjectHandlers const* table = tableOf(row.tag);
        // A tag or name not found is passed over here, as the test of the rows already fails for
        // it.
        if (!table) continue;
        const Expected expected = expectedTable(row.registrar);
        for (auto const& [name, where] : expected.attrs)
            if (auto const* node = table->attrHandlers.findNode(CString(name.c_str())))
                byHandler[where.first + "::" + where.second.handler].insert(
                    reinterpret_cast<void*>(node->value));
        for (auto const& [name, where] : expected.events)
            if (auto const* node = table->eventHandlers.findNode(CString(name.c_str())))
                byHandler[where.first + "::" + where.second.handler].insert(
                    node->value.takesArgs ? reinterpret_cast<void*>(node->value.argHandler)
                                          : reinterpret_cast<void*>(node->value.handler));
    }
    // The reverse map, from address to handler. emplace leaves an existing entry alone, so on a
    // clash at->second still names the handler that had the address first.
    std::map<void*, std::string> owner;
    for (auto const& [handler, functions] : byHandler) {
        EXPECT_EQ(functions.size(), 1u) << handler;
        for (void* f : functions) {
            auto const [at, isNew] = owner.emplace(f, handler);
            EXPECT_TRUE(isNew) << handler << " shares its forwarder with " << at->second;
        }
    }
    // All stand in some table.
    for (auto const& b : Blocks)
        for (auto const& e : b.entries)
            EXPECT_TRUE(byHandler.count(b.cls + "::" + e.handler)) << b.cls << "::" << e.handler << " is in no table";
    // Equal to the number of distinct forwarders counted from the data. A forwarder whose names
    // were all replaced by later registrations in every chain would not be among them.
    EXPECT_EQ(byHandler.size(), 382u);
}

// Every forwarder, reached through its table with an object whose handler
// fails, passes the error on with exactly one more line: its header and line,
// without context.
TEST_F(ClassTableConformanceTest, EveryForwarderAddsTheLocationLineOfItsHeader) {
    // entries counts names, aliases included, and checked those whose error passed the line count,
    // so their equality at the end shows that no name was skipped.
    std::size_t checked = 0, entries = 0;
    for (auto const& block : Blocks) {
        entries += block.entries.size();
        SCOPED_TRACE(block.cls);
        CObjectHandlers const* table = tableOf(block.probeTag);
        ASSERT_NE(table, nullptr) << block.probeTag;
        // Releases the probe at the end of the block's turn, also when an ASSERT leaves the test
        // early.
        CObjectKeeper<CObject*> keeper(block.makeProbe());
        CObject* probe = keeper.get();
        for (auto const& e : block.entries) {
            SCOPED_TRACE(e.name);
            long err = 0;
            if (e.kind == Kind::Attr) {
                auto const* node = table->attrHandlers.findNode(CString(e.name.c_str()));
                ASSERT_NE(node, nullptr);
                CAttribute value;
                // The function is called straight from the table instead of through the object's
                // own dispatch, so a line added to the error comes from the forwarder itself.
                err = node->value(probe, value);
            } else {
                auto const* node = table->eventHandlers.findNode(CString(e.name.c_str()));
                ASSERT_NE(node, nullptr);
                CAttributeMap args;
                err =
                    node->value.takesArgs ? node->value.argHandler(probe, args) : node->value.handler(probe);
            }
            const std::string lines = errorLines(err);
            std::vector<std::string> split;
            for (std::size_t at = 0; at < lines.size();) {
                const std::size_t end = lines.find('\n', at);
                split.push_back(lines.substr(at, end - at));
                at = end + 1;
            }
            // Two lines come from the injected record and one from the forwarder. Any other count
            // is reported and the entry left, since the checks below read split[2].
            if (split.size() != 3u) {
                ADD_FAILURE() << "not one line more: " << lines;
                continue;
            }
            EXPECT_EQ(split[0], "Injected.");
            const std::string& last = split[2];
            // rfind with position 0 matches only at the start. For a header path P the line has
            // the form "P( 40 )": the path, the bracketed line number and nothing after it. A " //
            // " would mean that the forwarder had added context.
            EXPECT_EQ(last.rfind(block.path + "( ", 0), 0u) << last;
            EXPECT_EQ(last.find(" // "), std::string::npos) << last;
            EXPECT_EQ(last.substr(last.size() - 2), " )") << last;
            ++checked;
        }
    }
    EXPECT_EQ(checked, entries);
}

} // namespace
} // namespace zek::class_table_conformance_test
