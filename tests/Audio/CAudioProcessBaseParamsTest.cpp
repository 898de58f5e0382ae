// The parameter side of processes: definitions' parameters, remaps and filters, and
// the nodes' bindings with their change signals.
#include <gtest/gtest.h>

#include "AudioParamObjTestSupport.h"
#include "AudioProcessNames.h"
#include "CAudioProcessBase.h"
#include "CAudioProcessDef.h"

namespace zek::test::audio_process_base_params_test {
namespace {

// Binds allocation slots 1 and 2 when registered; records what its updates saw.
class ParamLeaf : public CAudioProcessBase {
public:
    // The node gets the addresses of a storage pointer and a mask for each slot. It fills in the
    // pointer when the slot has an allocation and later writes change signals straight into the
    // mask, so these fields must live as long as the node.
    void regParam0() override {
        allocateParam(1, first, &firstMask);
        allocateParam(2, second, &secondMask);
        allocateParam(7, unused, &unusedMask); // no such slot
    }
    // The masks are zero again once the update step returns, so their values are copied here for
    // the tests to read afterwards.
    void update() override {
        ++updates;
        seenFirstMask = firstMask;
        seenSecondMask = secondMask;
    }
    CAudioParamStorage const* first = nullptr;
    CAudioParamStorage const* second = nullptr;
    CAudioParamStorage const* unused = nullptr;
    // unusedMask starts at 42, a value no change signal in these tests produces, so a write
    // through the unmatched slot 7 would show.
    int firstMask = 0, secondMask = 0, unusedMask = 42;
    int seenFirstMask = 0, seenSecondMask = 0, updates = 0;
};

class LeafDef : public CAudioProcessDefBase {
public:
    static CObject* create() { return new LeafDef; }
    CAudioProcessBase* createProcessObject() const override { return new ParamLeaf; }
};
constexpr char TagLeafDef[] = "test:param-leaf-def";

class ProcessParamsTest : public ParamObjTest {
protected:
    void SetUp() override {
        ParamObjTest::SetUp();
        ASSERT_EQ(registerAudioProcessClasses(), 0);
        // The creator registry is static and outlives a single test, so the tag is registered by
        // the first test that runs and found by later ones in the same program.
        if (!CObject::Creators.findNode(CString(TagLeafDef))) {
            ASSERT_EQ(CObject::registerCreator(TagLeafDef, &LeafDef::create, &CObject::DefHandlers), 0);
        }
        penv.collector = collector;
    }
    void TearDown() override {
        // Destroying the process withdraws its remaps from the collector, so it goes before the
        // base fixture takes down what it set up. Members are destroyed in reverse order, manager
        // before keeper, so without this reset the process would outlive its block manager.
        keeper.reset();
        ParamObjTest::TearDown();
    }

    // A definition "audio.modLeaf" with a local "gain", a global "level", and slots
    // 1 (gain) and 2 (level); extra children come from build.
    template <class F> LeafDef* makeLeafDef(F&& build) {
        LeafDef* def = nullptr;
        EXPECT_EQ(tryMake(audio, TagLeafDef, "modLeaf", {}, def), 0);
        CAudioParamDef* p = nullptr;
        EXPECT_EQ(tryMake(def, names::TagAudioParam, "gain",
                          {{"element-size", "1"},
                           {"converter", "shared::audio.paramcvt.real"},
                           {"min-values", "0"},
                           {"max-values", "10"},
                           {"def-values", "4"}},
                          p),
                  0);
        EXPECT_EQ(tryMake(def, names::TagAudioParam, "level",
                          {{"element-size", "1"},
                           {"is-global", "true"},
                           {"converter", "shared::audio.paramcvt.real"},
                           {"min-values", "0"},
                           {"max-values", "10"},
                           {"def-values", "2"}},
                          p),
                  0);
        // Each allocation ties a slot index to a parameter name. With these two, allocateParam(1,
        // ...) in the leaf leads to "gain" and allocateParam(2, ...) to "level".
        CAudioParamAllocDef* alloc = nullptr;
        EXPECT_EQ(tryMake(def, "audio:param-alloc", "a1", {{"index", "1"}, {"param-name", "gain"}}, alloc),
                  0);
        EXPECT_EQ(tryMake(def, "audio:param-alloc", "a2", {{"index", "2"}, {"param-name", "level"}}, alloc),
                  0);
        // The extra children are added before initChilds, so remaps, filters and further
        // allocations are initialised together with the standard ones.
        build(def);
        EXPECT_EQ(def->initChilds(), 0);
        return def;
    }
    ParamLeaf* leaf() const { return static_cast<ParamLeaf*>(keeper.get()); }
    // Runs the leaf's update step as input acquisition would.
    void step(bool configuration) {
        // fullUpdate selects a configuration update, in which the masks read as all changed. With
        // false, update sees just the changes signalled since the last step.
        leaf()->fullUpdate = configuration;
        leaf()->processEvents();
    }

    CAudioProcessEnv penv;
    CPtrKeeper<CAudioProcessBase*> keeper;
    CDSPBlockManager manager;
    // createProcess takes the name by address. As a member it outlives the process, which TearDown
    // destroys.
    const CString name{"plugin.modLeaf"};
};

TEST_F(ProcessParamsTest, LocalParameterReadsDefaultsAndGlobalOneSubscribes) {
    LeafDef* def = makeLeafDef([](LeafDef*) {});
    ASSERT_EQ(def->createProcess(keeper, &name, &penv, 0, 0, &manager, false, false), 0);
    EXPECT_FALSE(collector->isParamRemapped(CString("plugin.modLeaf.gain")));
    ASSERT_NE(leaf()->first, nullptr);
    EXPECT_EQ(leaf()->first->getDefValues()[0], 4.0); // the declaration's defaults
    // No allocation has index 7, so both the pointer and the mask keep their initial values.
    EXPECT_EQ(leaf()->unused, nullptr);
    EXPECT_EQ(leaf()->unusedMask, 42);
    CAudioParam& level = collector->getParam(CString("plugin.modLeaf.level"));
    EXPECT_EQ(leaf()->second, &level.getAudioStorage());
    auto const* levelDef = dynamic_cast<CAudioParamDef const*>(def->getNamedChild(CString("level")));
    ASSERT_NE(levelDef, nullptr);
    EXPECT_EQ(level.getInfo(), &levelDef->getInfo()); // created with its declaration's info

    step(true);
    // A configuration update reports -1, all bits set, even for the local "gain", so a node can
    // compute everything from scratch. Both masks are back to 0 afterwards.
    EXPECT_EQ(leaf()->seenFirstMask, -1);
    EXPECT_EQ(leaf()->seenSecondMask, -1);
    EXPECT_EQ(leaf()->firstMask, 0);
    EXPECT_EQ(leaf()->secondMask, 0);

    // Changes still queued from creation are delivered first and the flag is cleared, so that only
    // the write below can set it again.
    drain();
    leaf()->updatePending = false;
    write(level, 0, 0, {7.0}, false, CAudioParamDist{nullptr, nullptr, true});
    drain();
    // Delivery only marks the node: the mask and updatePending are set, while update itself waits
    // for the next step, which then clears both.
    EXPECT_TRUE(leaf()->updatePending);
    EXPECT_NE(leaf()->secondMask, 0);
    step(false);
    EXPECT_EQ(leaf()->seenFirstMask, 0); // a local binding never reports a change
    EXPECT_NE(leaf()->seenSecondMask, 0);
    EXPECT_EQ(leaf()->secondMask, 0);
    EXPECT_FALSE(leaf()->updatePending);
}

TEST_F(ProcessParamsTest, RemapsRedirectAndLiveAsLongAsTheProcess) {
    // The "^" climbs one level from the process name, so "^master" seen from "plugin.modLeaf"
    // becomes "plugin.master".
    LeafDef* def = makeLeafDef([this](LeafDef* d) {
        CObject* remap = nullptr;
        EXPECT_EQ(tryMake(d, "audio:param-remap", "r", {{"orig", "gain"}, {"new", "^master"}}, remap), 0);
    });
    ASSERT_EQ(def->createProcess(keeper, &name, &penv, 0, 0, &manager, false, false), 0);
    EXPECT_TRUE(collector->isParamRemapped(CString("plugin.modLeaf.gain")));
    CAudioParam& master = collector->getParam(CString("plugin.master"));
    EXPECT_EQ(leaf()->first, &master.getAudioStorage()); // subscribed to the remapped parameter
    // The remap belongs to the process, not to the definition: def still exists here, yet the name
    // is no longer remapped.
    keeper.reset();
    EXPECT_FALSE(collector->isParamRemapped(CString("plugin.modLeaf.gain")));
}

TEST_F(ProcessParamsTest, FiltersResolveAgainstTheProcessAndFailuresLeaveNothing) {
    LeafDef* def = makeLeafDef([this](LeafDef* d) {
        CObject* group = nullptr;
        EXPECT_EQ(tryMake(d, names::TagCoreObject, "io", {}, group), 0);
        CObject* filter = nullptr;
        EXPECT_EQ(tryMake(group, "audio:param-filter-bypass-ms", "f", {{"src", "pairs"}, {"dst", "^bypass"}},
                          filter),
                  0);
    });
    // The filter sits in the nested "io" group, and the definition still collects it, together
    // with the path of that group relative to itself. The node later puts this path after its own
    // name to resolve "pairs".
    ASSERT_EQ(def->paramFilters.count, 1);
    EXPECT_EQ(str(def->paramFilters[0].second), ".io");
    ASSERT_EQ(def->createProcess(keeper, &name, &penv, 0, 0, &manager, false, false), 0);
    EXPECT_EQ(leaf()->paramFilters.count, 1);
    // "pairs" against "plugin.modLeaf.io"; "^bypass" climbs to "plugin.modLeaf": both exist now.
    const int count = collector->getParamCount();
    // A lookup of an unknown name would add a parameter, so the unchanged count shows that
    // creating the filter had already made both.
    collector->getParam(CString("plugin.modLeaf.io.pairs"));
    collector->getParam(CString("plugin.modLeaf.bypass"));
    EXPECT_EQ(collector->getParamCount(), count);

    CObject* bad = nullptr;
    ASSERT_EQ(tryMake(audio, "audio:param-filter-bypass-ms", "tooMany",
                      {{"src", "a,b,c,d,e,f,g,h,i,j"}, {"dst", "x"}}, bad),
              0);
    CAudioProcessBase* node = keeper.get();
    // The definition with ten sources is made without error; the limit is checked when a node
    // creates the filter from it.
    const long err = node->createParamFilter(dynamic_cast<CAudioParamFilterDef*>(bad), CString());
    ASSERT_NE(err, 0);
    const std::string text = str(CErrorCodeInfo::fromCode(err)->getLines());
    // The caller owns the error code, so the text is copied out before the code is freed.
    freeErrorCode(err);
    EXPECT_NE(text.find("Too many source parameters 10"), std::string::npos) << text;
    EXPECT_NE(text.find("plugin.modLeaf"), std::string::npos) << text;
    // The refused filter was not added; the one from the definition is still the only one.
    EXPECT_EQ(node->paramFilters.count, 1);
}

TEST_F(ProcessParamsTest, GlobalParametersGetTheirInfoUnlessRemapped) {
    LeafDef* def = makeLeafDef([this](LeafDef* d) {
        CObject* remap = nullptr;
        // A leading "/" makes the target absolute: the parameter is "plugin.shared-level", with
        // nothing of the process name in front.
        EXPECT_EQ(
            tryMake(d, "audio:param-remap", "r", {{"orig", "level"}, {"new", "/plugin.shared-level"}}, remap),
            0);
    });
    ASSERT_EQ(def->createProcess(keeper, &name, &penv, 0, 0, &manager, false, false), 0);
    EXPECT_TRUE(collector->isParamRemapped(CString("plugin.modLeaf.level")));
    // The remapped global is not created under its own name.
    const int count = collector->getParamCount();
    CString sharedName("plugin.shared-level");
    // The leaf's second binding already subscribed to the shared parameter, so this lookup finds
    // it and the count stays the same.
    EXPECT_EQ(leaf()->second, &collector->getParam(sharedName).getAudioStorage());
    EXPECT_EQ(collector->getParamCount(), count);
}

TEST_F(ProcessParamsTest, LaterAllocationWithTheSameIndexReplacesTheEarlier) {
    LeafDef* def = makeLeafDef([this](LeafDef* d) {
        CAudioParamAllocDef* alloc = nullptr;
        EXPECT_EQ(tryMake(d, "audio:param-alloc", "a3", {{"index", "1"}, {"param-name", "level"}}, alloc), 0);
    });
    // Three allocations leave two slots: "a3" takes index 1 over from "a1". Slot 1 then leads to
    // "level" instead of "gain", so both bindings of the leaf end at the same parameter.
    EXPECT_EQ(def->allocSlots.getCount(), 2);
    ASSERT_EQ(def->createProcess(keeper, &name, &penv, 0, 0, &manager, false, false), 0);
    EXPECT_EQ(leaf()->first, &collector->getParam(CString("plugin.modLeaf.level")).getAudioStorage());
}

TEST_F(ProcessParamsTest, SlotProcessesShareTheCreatorsParameters) {
    LeafDef* def = makeLeafDef([this](LeafDef* d) {
        CObject* remap = nullptr;
        EXPECT_EQ(tryMake(d, "audio:param-remap", "r", {{"orig", "gain"}, {"new", "^master"}}, remap), 0);
    });
    // The seventh argument is true only here. A process created this way does not register the
    // definition's remap, although the definition has one; the numbers 1 and 2 become its group
    // and element index.
    ASSERT_EQ(def->createProcess(keeper, &name, &penv, 1, 2, &manager, true, false), 0);
    EXPECT_FALSE(collector->isParamRemapped(CString("plugin.modLeaf.gain")));
    EXPECT_EQ(leaf()->groupIndex, 1);
    EXPECT_EQ(leaf()->elementIndex, 2);
}

} // namespace
} // namespace zek::test::audio_process_base_params_test
