/*
 * Exercises the collector that hands out parameters by name: its remapping of names, the order in
 * which registries are offered parameters, and the link between a parameter and an application
 * data item. CTestRegistry objects write to one common log, which makes the order across several
 * registries visible. The last test covers the declaration objects for remaps, allocations and
 * shared storage, mostly through the error text they give when created or initialised.
 */
#include "CAudioParamCollector.h"
#include "ZekTestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "AudioParamObjTestSupport.h"
#include "CAudioParamRegistry.h"

namespace zek::test::audio_param_collector_test {
namespace {

// A registry stand-in: records what it is offered.
class CTestRegistry : public CAudioParamRegistry {
public:
    CString const& getHierarchyPrefix() const override { return prefix; }
    bool isEnumerated() const override { return enumerated; }
    // The return value decides whether others are asked: true means this registry keeps the
    // parameter and the offering stops.
    bool addParam(CString const& name, CAudioParam&) override {
        log->push_back(tag + ":" + str(name));
        return keeps;
    }
    void enable() override { log->push_back(tag + ":enable"); }
    void updateEnumPresets(CAudioParamChangeData const&, CAudioParamDist const&) override {}
    bool isParamStorable(CAudioParamSync&, bool) override { return true; }
    CAudioParam* getPresetNameParam() const override { return nameParam; }

    CString prefix;
    bool enumerated = false;
    bool keeps = false;
    std::string tag;
    // Must be set before addParam or enable is called, as both write through it without a null
    // check.
    std::vector<std::string>* log = nullptr;
    CAudioParam* nameParam = nullptr;
};

class CollectorTest : public ParamObjTest {};

// The audio environment is required: a collector without one would hand no event to the audio thread.
TEST_F(CollectorTest, AudioEnvironmentIsRequired) {
    struct Case {
        char const* env;
        char const* error;
    } const cases[] = {
        {"", "Object name attribute 'env' cannot be empty."},
        {"^nowhere", "Name attribute 'env' refers to a non-existent object '^nowhere' ('node1.nowhere')"},
        {"^audio-env", ""},
    };
    int n = 0;
    // The number becomes part of the expected text: the second row runs in "node1", so its message
    // names 'node1.nowhere'. Moving the rows changes that message.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.env);
        CObject* node = make(root, ("node" + std::to_string(n++)).c_str());
        CAudioEnv* env = nullptr;
        // Made before the collector, whose "^audio-env" looks for it beside itself.
        ASSERT_EQ(tryMake(node, "audio:audio-env", "audio-env", {}, env), 0);
        CAudioParamCollector* made = nullptr;
        EXPECT_EQ(message(tryMake(node, "audio:param-collector", "param-collector", {{"env", c.env}}, made)),
                  c.error);
    }
}

TEST_F(CollectorTest, RemapChainsAndReferenceCounts) {
    ASSERT_EQ(collector->addParamNameRemap(CString("a"), CString("b")), 0);
    ASSERT_EQ(collector->addParamNameRemap(CString("b"), CString("c")), 0);
    // The walk follows the chain to its end, from a over b to c. Only names with an entry of their
    // own count as remapped, so c does not.
    EXPECT_EQ(&collector->getParamRemapped(CString("a")), &collector->getParam(CString("c")));
    EXPECT_TRUE(collector->isParamRemapped(CString("a")));
    EXPECT_TRUE(collector->isParamRemapped(CString("b")));
    EXPECT_FALSE(collector->isParamRemapped(CString("c")));

    // Adding the same pair again raises a count, so it takes two removals until the name is free.
    ASSERT_EQ(collector->addParamNameRemap(CString("a"), CString("b")), 0);
    collector->removeParamNameRemap(CString("a"));
    EXPECT_TRUE(collector->isParamRemapped(CString("a")));
    collector->removeParamNameRemap(CString("a"));
    EXPECT_FALSE(collector->isParamRemapped(CString("a")));
    collector->removeParamNameRemap(CString("a")); // no entry: nothing
    // Asking twice for an unknown name gives the same parameter, so the first call creates it.
    EXPECT_EQ(&collector->getParam(CString("x")), &collector->getParam(CString("x")));
}

// A remap that would close a cycle is refused; the walk never hangs.
TEST_F(CollectorTest, RemapCycleIsRefused) {
    ASSERT_EQ(collector->addParamNameRemap(CString("a"), CString("b")), 0);
    ASSERT_EQ(collector->addParamNameRemap(CString("b"), CString("c")), 0);
    EXPECT_NE(message(collector->addParamNameRemap(CString("c"), CString("a"))).find("cycle"),
              std::string::npos);
    // A name mapped to itself is the shortest cycle.
    EXPECT_NE(message(collector->addParamNameRemap(CString("d"), CString("d"))), "");
    // A refused remap leaves no entry behind, and the existing chain still leads to c.
    EXPECT_FALSE(collector->isParamRemapped(CString("c")));
    EXPECT_EQ(&collector->getParamRemapped(CString("a")), &collector->getParam(CString("c")));
}

TEST_F(CollectorTest, RegistriesAreOfferedLongestHierarchyFirst) {
    std::vector<std::string> log;
    // The prefixes have 15, 25, 2 and 15 characters, in the order of declaration. Those of equal
    // length keep the order in which they were registered, so shortReg stays ahead of sameLen.
    CTestRegistry shortReg, longReg, enumReg, sameLen;
    shortReg.prefix = CString("plugin.modMain.");
    shortReg.tag = "short";
    sameLen.prefix = CString("plugin.modMaim.");
    sameLen.tag = "same";
    longReg.prefix = CString("plugin.modMain.io-params.");
    longReg.tag = "long";
    enumReg.prefix = CString("x.");
    enumReg.tag = "enum";
    enumReg.enumerated = true;
    for (CTestRegistry* r : {&shortReg, &longReg, &enumReg, &sameLen}) {
        r->log = &log;
        collector->registerRegistry(r);
    }
    auto const& list = collector->getRegistryList();
    ASSERT_EQ(list.getCount(), 4);
    EXPECT_EQ(list[0].get(), &longReg);
    EXPECT_EQ(list[1].get(), &shortReg);
    EXPECT_EQ(list[2].get(), &sameLen);
    EXPECT_EQ(list[3].get(), &enumReg);

    // Created in reverse order to show that the later offering goes by name and not by creation.
    collector->getParam(CString("p2"));
    collector->getParam(CString("p1"));
    EXPECT_TRUE(log.empty());
    collector->enableRegistries();
    // Nothing is offered before enableRegistries. Then the enumerated registry is asked first
    // although it stands last in the list, and the others follow in list order. The enable calls
    // come only after the last parameter has been offered.
    EXPECT_EQ(log, (std::vector<std::string>{"enum:p1", "long:p1", "short:p1", "same:p1", "enum:p2",
                                             "long:p2", "short:p2", "same:p2", "long:enable", "short:enable",
                                             "same:enable", "enum:enable"}));
    log.clear();
    enumReg.keeps = true;
    // Once the registries are enabled, a new parameter is offered as soon as it is created. The
    // enumerated registry keeps it, so the log has one entry.
    collector->getParam(CString("p3"));
    EXPECT_EQ(log, (std::vector<std::string>{"enum:p3"}));
    // The registries are locals, while the collector belongs to the fixture and outlives them, so
    // it must not hold their pointers any longer.
    for (CTestRegistry* r : {&shortReg, &longReg, &enumReg, &sameLen})
        collector->unregisterRegistry(r);
    EXPECT_EQ(collector->getRegistryList().getCount(), 0);
}

TEST_F(CollectorTest, TouchPresetNameMarksUser) {
    CAudioParam& name = live("plugin.name", declareString("name", "Default"));
    CAudioParam& p = live("plugin.p", declareNumber("p", "1"));
    CTestRegistry reg;
    // Names the parameter that holds the preset name; touching p reaches it through the registry
    // and changes "Default" to "User".
    reg.nameParam = &name;
    p.addRegistry(&reg);
    {
        // The block ends this sync before another is opened on the name parameter.
        CAudioParamSync sync(&p, nullptr);
        p.touchPresetName(sync, 0, nullptr);
    }
    CAudioParamSync ns(&name, nullptr);
    EXPECT_EQ(name.getStringElement(0, 0, ns), "User");
}

TEST_F(CollectorTest, SharedParameterFollowsItsApplicationDataItem) {
    ScopedPreferences prefs;
    {
        CAppDataLocal store("ZekTest", "ParamObj", "Shared");
        // This converter has two decimals, so the start value 300.123 becomes 300.12 when it
        // passes through its text, and 250 is stored as "250.00".
        CAudioParam& p =
            live("plugin.meter-rmstime",
                 declareNumber("rmstime", "300.123", {{"converter", "shared::audio.paramcvt.real"}}));
        const CString item("integration-time");
        collector->attachSharedParam(CString("plugin.meter-rmstime"), &store, item);
        // No item yet: the parameter takes the value of its own text and nothing is stored.
        EXPECT_DOUBLE_EQ(p.getStorage().getGroupValues(0)[0], 300.12);
        CAppData::ByteBuffer none;
        store.getData(item, none, CAppData::IdString, false);
        // An empty buffer shows that attaching did not write the item.
        EXPECT_EQ(none.capacity, 0);

        p.setSingleElement(250, nullptr, nullptr);
        EXPECT_EQ(store.getString(item, CString("?")), "250.00");

        // The other direction: a changed item sets the parameter, while text that cannot be parsed
        // leaves the last value, 125.5, in place.
        store.setString(item, CString("125.5"), nullptr);
        EXPECT_DOUBLE_EQ(p.getStorage().getGroupValues(0)[0], 125.5);
        store.setString(item, CString("nonsense"), nullptr);
        EXPECT_DOUBLE_EQ(p.getStorage().getGroupValues(0)[0], 125.5);

        // A parameter without a declaration keeps its mirror idle.
        collector->attachSharedParam(CString("plugin.denorm-enable"), &store, CString("denorm-enable"));
        EXPECT_FALSE(collector->getParam(CString("plugin.denorm-enable")).getStorage().isDefined());
        rootKeeper.reset(); // the collector detaches before the store goes
    }
}

TEST_F(CollectorTest, Declarations) {
    struct Row {
        char const* value;
        std::vector<std::string> pairs; // empty: fails with InvalidRemap
    } rows[] = {
        {"group-solo = ^io-params.channel-group-solo;", {"group-solo", "^io-params.channel-group-solo"}},
        {"group-solo = ^io-params.channel-group-solo", {}},
        {"a=b c=d", {"a", "b", "c", "d"}},
        {"a=b=c;", {}},
        {"a = b; ", {}},
        {"modFilterFIRSpline.points = gains; modFilterFIRSpline.point-count = band-count;",
         {"modFilterFIRSpline.points", "gains", "modFilterFIRSpline.point-count", "band-count"}},
    };
    // Mark-up children of the tag "content", as the loader makes them.
    static CObjectHandlers contentHandlers;
    // The creators are global, so the tag is registered only if it is not there yet. The handlers
    // are static because the registration outlives this test.
    if (!CObject::Creators.findNode(CString(names::TagContent))) {
        CObject::registerHandlers(contentHandlers);
        ASSERT_EQ(CObject::registerCreator(names::TagContent, &CObject::create, &contentHandlers), 0);
    }
    int n = 0;
    for (Row const& r : rows) {
        CAudioParamRemapDef* def = nullptr;
        const std::string name = "remap" + std::to_string(n++);
        // The pair x and y is needed because a remap without "orig" and "new" already fails when
        // it is created. It takes entry 0 of the list.
        ASSERT_EQ(tryMake(audio, "audio:param-remap", name.c_str(), {{"orig", "x"}, {"new", "y"}}, def), 0);
        CObject* content = nullptr;
        ASSERT_EQ(tryMake(def, names::TagContent, "c", {{"value", r.value}}, content), 0);
        CObject* empty = nullptr;
        // Empty content must neither add a pair nor cause an error.
        ASSERT_EQ(tryMake(def, names::TagContent, "e", {{"value", ""}}, empty), 0);
        // Called by hand, since the content children were added after the object itself had been
        // created.
        const std::string error = message(def->initChilds());
        if (r.pairs.empty()) {
            EXPECT_EQ(error, std::string("Invalid remapping string '") + r.value + "' defined.") << r.value;
            continue;
        }
        ASSERT_EQ(error, "") << r.value;
        std::vector<std::string> got;
        // Starts at 1 to skip the pair from the attributes.
        for (int i = 1; i < def->remaps.getCount(); ++i) {
            got.push_back(str(def->remaps[i].first));
            got.push_back(str(def->remaps[i].second));
        }
        EXPECT_EQ(got, r.pairs) << r.value;
    }
    CAudioParamAllocDef* alloc = nullptr;
    EXPECT_NE(message(tryMake(audio, "audio:param-alloc", "alloc", {{"param-name", "gains"}, {"index", "-1"}},
                              alloc))
                  .find("Invalid parameter's 'gains' index '-1' specified."),
              std::string::npos);
    // Indexes size the modules' flag tables.
    int made = 0;
    // 1023 is the largest index accepted and 1024 the first one refused; the huge values must be
    // refused in the same way.
    for (char const* index : {"2147483647", "200000000", "1024", "1023"}) {
        const std::string text =
            message(tryMake(audio, "audio:param-alloc", ("big" + std::to_string(++made)).c_str(),
                            {{"param-name", "gains"}, {"index", index}}, alloc));
        if (std::string(index) == "1023")
            EXPECT_EQ(text, "");
        else
            EXPECT_NE(text.find(std::string("Invalid parameter's 'gains' index '") + index + "' specified."),
                      std::string::npos)
                << index;
    }
    CAudioParamSharedStorage* shared = nullptr;
    EXPECT_EQ(message(tryMake(audio, "audio:param-shared-storage", "s1",
                              {{"param", "p"}, {"data-name", "d"}, {"storage-type", "Local"}}, shared)),
              "Invalid storage type \"Local\" specified.");
    ASSERT_EQ(tryMake(audio, "audio:param-shared-storage", "s2",
                      {{"param", "p"}, {"data-name", "d"}, {"storage-type", "group"}}, shared),
              0);
    // Compared by address: the object refers to the global store and does not make its own.
    EXPECT_EQ(shared->store, &AppDataGroup);
    CAudioParamRemapDef* none = nullptr;
    EXPECT_EQ(message(tryMake(audio, "audio:param-remap", "r0", {}, none)), "No remappings defined.");
    CAudioParamRemapDef* plain = nullptr;
    ASSERT_EQ(
        tryMake(audio, "audio:param-remap", "r1", {{"orig", "enable"}, {"new", "^bypass-enable"}}, plain), 0);
    ASSERT_EQ(plain->remaps.getCount(), 1);
    // The caret is kept as written; the name is not resolved when the remap is read.
    EXPECT_EQ(plain->remaps[0].second, "^bypass-enable");
}

} // namespace
} // namespace zek::test::audio_param_collector_test
