/*
 * Tests the preset registry of an audio plugin from outside: programs, state chunks, banks,
 * default presets, undo steps, name limits and the refusal of bad data. A test builds one or more
 * instances under the fixture's object tree, changes parameters through the collector, runs a
 * registry call and compares the parameter storage, program names and undo history with fixed
 * expectations. Foreign or damaged input is made by writing records by hand and wrapping them in
 * the same compressed blocks the registry reads. Factory files and stored default presets must be
 * in place before an instance is made, because the registry reads them during creation.
 */
#include "CAudioParamRegistry.h"
#include "ZekTestEnv.h"
#include "ZekTestResources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "AudioParamObjTestSupport.h"
#include "CAppData.h"
#include "CAudioEvent.h"
#include "CAudioParamUndo.h"
#include "CConsole.h"
#include "CErrorCode.h"
#include "ZekTestThreads.h"

namespace zek::test::audio_param_registry_test {
namespace {

// Creator tag under which SetUp registers the undo class and makeInstance then builds it. The two
// uses must stay the same text.
constexpr char TagUndo[] = "test:registry-undo";

// Keeps the log lines written while it is installed.
struct LogCapture : CConsole {
    // The initialiser list reads Console before the body replaces it, so the old console is kept.
    // Captures restore in reverse order of construction, which scoped locals guarantee.
    LogCapture() : previous(Console) { Console = this; }
    ~LogCapture() override { Console = previous; }
    void echo(char const* text) override { lines.emplace_back(text); }
    CConsole* previous;
    std::vector<std::string> lines;
};

// The wrapper's side of routing: counts the calls.
struct RoutingDouble : CAudioRoutingInfoProvider {
    // A refused preset must leave this count at zero, so the arguments are not needed.
    void acquireRoutingInfo(CAudioParamUndoData*, CAudioEventList*) override { ++calls; }
    int calls = 0;
};

// Takes the content out of the writer, so a writer is used for one result here. The buffer's
// capacity serves as the byte count.
std::vector<unsigned char> bytesOf(CWriteSeqBuffer& out) {
    CWriteSeqBuffer::ByteBuffer b;
    out.moveToBuffer(b);
    return std::vector<unsigned char>(b.data, b.data + b.capacity);
}

// Gives the bare record without any compressed block around it. setDefaultPreset and the local
// store take this form, while a state chunk needs blockOf on top.
std::vector<unsigned char> presetRecord(CAudioPreset const& p) {
    CWriteSeqBuffer out(256);
    EXPECT_EQ(p.exportData(out), 0);
    return bytesOf(out);
}

// Turns decibels into linear gain with 10^(dB/20): 0 gives 1.0, 20 gives 10.0 and -6 about 0.501.
// Inputs and expected values both come from this function, so many tests can compare doubles
// exactly instead of within a tolerance.
std::vector<double> dbList(std::vector<double> const& db) {
    std::vector<double> out;
    for (double v : db)
        out.push_back(std::pow(10.0, v / 20.0));
    return out;
}

// Fixture that owns the scoped preferences and the local store, and builds complete plugin
// instances in the inherited object tree. The Instance it hands out holds plain pointers to
// objects of that tree and frees nothing. Several instances can exist in one test, which is how a
// state is carried from one to another.
class RegistryTest : public ParamObjTest {
protected:
    struct Instance {
        CAudioParamCollector* collector = nullptr;
        CAudioParamUndo* undo = nullptr;
        CAudioParamRegistry* master = nullptr;

        // Keys are given without the common prefix: "modOutGain.gain" looks up
        // "plugin.modMain.modOutGain.gain". The first lookup of a key creates the parameter, so
        // tests that count parameters look up only keys makeInstance has already touched.
        CAudioParam& param(char const* key) const {
            return collector->getParam(CString("plugin.modMain.") + CString(key));
        }
    };

    // Resources and the base fixture come first, then the classes, then the store, and last the
    // parameter declarations. LocalStore must point at this test's store before an instance is
    // made, since a registry looks there for a stored default preset.
    void SetUp() override {
        enterProductResources();
        ParamObjTest::SetUp();
        ASSERT_EQ(registerAudioParamRegistryClasses(), 0);
        // The creator table outlasts a single test, so the undo class is registered by the first
        // test in the process and found by the later ones.
        if (!CObject::Creators.findNode(CString(TagUndo))) {
            // Static because registerCreator is given its address, which must stay valid after
            // SetUp returns.
            static CObjectHandlers handlers;
            CObject::registerHandlers(handlers);
            ASSERT_EQ(CObject::registerCreator(TagUndo, &CAudioParamUndo::create, &handlers), 0);
        }
        prefs.emplace();
        base = prefs->folder().path();
        store = std::make_unique<CAppDataLocal>("ZekTest", "Registry", "Presets");
        CAudioParamRegistry::LocalStore = store.get();

        ASSERT_EQ(loadEqualiserParams(audio), 0);
    }

    // Undoes SetUp from the outside in: the global pointer is cleared first, then the base fixture
    // is taken down while the store still exists, then the store goes, and the preferences it was
    // made under go last.
    void TearDown() override {
        CAudioParamRegistry::LocalStore = nullptr;
        ParamObjTest::TearDown();
        store.reset();
        prefs.reset();
    }

    // Adds a parameter declaration below parent. The default "element-size" is put in first and
    // the caller's attributes after it, so a caller's own "element-size" replaces the 1. ASSERT_EQ
    // leaves only this helper on failure, and the calling test goes on.
    void declare(CObject* parent, char const* name, Attrs attrs) {
        std::vector<std::pair<char const*, char const*>> all = {{"element-size", "1"}};
        for (auto const& a : attrs)
            all.push_back(a);
        CAttributeMap map;
        for (auto const& [k, v] : all)
            map[CString(k)].assignOptimal(CString(v));
        CAudioParamDef* def = nullptr;
        ASSERT_EQ(parent->createChild(def, names::TagAudioParam, name, false, &map, nullptr), 0) << name;
    }

    // One instance: environment, collector, undo history and master registry, with
    // every declared parameter created and the registries enabled.
    Instance makeInstance(char const* file = "FactoryROM.cbf") {
        Instance inst;
        // The running number gives every instance its own node, so the fixed child names below do
        // not clash. The "^name" attributes refer to siblings under this node, which is why
        // environment, collector and undo history are created before the registry that names them.
        CObject* node = make(root, ("instance" + std::to_string(instanceCount++)).c_str());
        CAudioEnv* instEnv = nullptr;
        EXPECT_EQ(tryMake(node, "audio:audio-env", "audio-env", {}, instEnv), 0);
        EXPECT_EQ(tryMake(node, "audio:param-collector", "param-collector", {{"env", "^audio-env"}},
                          inst.collector),
                  0);
        EXPECT_EQ(tryMake(node, TagUndo, "interface-base", {{"undo-count-max", "32"}}, inst.undo), 0);
        inst.undo->setCollector(inst.collector);
        EXPECT_EQ(tryMake(node, "audio:param-registry", "param-registry",
                          {{"id", "168a"},
                           {"hierarchy", "plugin.modMain"},
                           {"is-master", "true"},
                           {"file", file},
                           {"preset-name-param", "plugin.modMain.preset-name"},
                           {"preset-naming", "Master preset"},
                           {"group-names-param", "plugin.modMain.io-params.group-names"},
                           {"def-name-remap", "plugin=audio"},
                           {"param-undo", "^interface-base"},
                           {"param-collector", "^param-collector"}},
                          inst.master),
                  0);
        // The parameters have to exist before the registries are enabled. Draining afterwards
        // clears the events of this set-up, so a test starts with nothing pending.
        for (char const* key : ParamKeys)
            inst.param(key);
        inst.collector->enableRegistries();
        drainOf(inst);
        return inst;
    }

    // Takes the pending events out of the collector and distributes them, which is the part a
    // running audio side would play. The threaded test calls it from a thread of its own.
    static void drainOf(Instance const& inst) {
        CAudioParamCollector::EventHolder taken;
        inst.collector->takeEvents(taken);
        CAudioParamCollector::distributeEvents(taken);
    }

    // A fresh history already has the entry "Undo history start", so a size of 1 means no steps.
    // The position counts from that entry: after one step it is 1.
    static std::vector<std::string> undoNames(Instance const& inst, int* position = nullptr) {
        CStructArray<CString, 32> names;
        int pos = 0;
        inst.undo->getUndoHistory(names, pos);
        if (position) *position = pos;
        std::vector<std::string> out;
        for (CString const& n : names)
            out.emplace_back(n.getCStr());
        return out;
    }

    static std::string text(CString const& s) { return s.getCStr(); }

    // Group 0 of a string parameter holds exactly these texts afterwards.
    static void storeNames(CAudioParam& p, std::vector<char const*> const& texts) {
        CAudioParamData data;
        // String parameters store numbers too: each element is the id addString returned for its
        // text, and c.data resolves the ids. Both ids and data are locals that c only points to,
        // so setElements has to run before this function ends.
        std::vector<double> ids;
        for (char const* t : texts)
            ids.push_back(data.addString(CString(t)));
        CAudioParamChangeData c;
        c.count = int(ids.size());
        // Cuts off elements beyond the new count: storing "Mid" and "Side" over eight names leaves
        // two elements, not two new names followed by six old ones.
        c.truncate = true;
        c.layout = p.getStorage().getInfo();
        c.values = ids.data();
        c.data = &data;
        p.setElements(c, nullptr, CAudioParamDist{});
    }

    // Replaces the whole content of a group: after sixteen values, setting one leaves one. Without
    // undo data the change leaves no step in the history; with it, the caller still has to pass
    // the filled step to addUndoData.
    static void set(CAudioParam& p, int group, std::vector<double> const& v,
                    CAudioParamUndoData* undo = nullptr) {
        write(p, group, 0, v, true, CAudioParamDist{undo, nullptr, false});
    }

    static std::vector<unsigned char> chunkOf(Instance const& inst) {
        CWriteSeqBuffer out(256);
        EXPECT_EQ(inst.master->saveStateChunk(out), 0);
        return bytesOf(out);
    }

    // One compressed block of the given tag around a record.
    static std::vector<unsigned char> blockOf(std::vector<unsigned char> const& record, int tag) {
        // writeCompressedData takes its own buffer type, so the record is copied into one first.
        // The tag tells the reader what the block holds, a preset or a bank.
        CWriteSeqBuffer::ByteBuffer payload;
        payload.allocinit((int)record.size());
        std::memcpy(payload.data, record.data(), record.size());
        CWriteSeqBuffer out(256);
        EXPECT_EQ(out.writeCompressedData(payload, tag), 0);
        return bytesOf(out);
    }

    // Builds a state chunk from a preset of the test's own making, without an instance that saved
    // it. This is the way foreign, damaged and unknown content gets into loadStateChunk.
    static std::vector<unsigned char> chunkOf(CAudioPreset const& preset) {
        return blockOf(presetRecord(preset), PresetBlockTag);
    }

    // Writes a bank in the form of a factory file, for instances made with that path. It returns
    // void because ASSERT_NE needs that.
    static void writeBankFile(std::filesystem::path const& path, std::vector<unsigned char> const& record) {
        const auto bytes = blockOf(record, BankBlockTag);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // Returns the registry's error code, where 0 is success. Tests pass it through message() when
    // the text matters, so that an unexpected failure prints its reason.
    static long loadChunk(Instance const& inst, std::vector<unsigned char> const& bytes) {
        CMemoryReader r(bytes.data(), (int)bytes.size());
        return inst.master->loadStateChunk(r);
    }

    // Keys of the parameters makeInstance creates. The preset-name and group-name parameters named
    // in the registry's attributes must be among them, and a preset item outside this list must
    // not add a parameter.
    static constexpr char const* ParamKeys[] = {
        "io-params.group-names",  "io-params.grouping", "io-params.ms-pairs", "modTamselZIZ.gains",
        "modTamselZIZ.groupsel2", "modOutGain.gain",    "modOutGain.mute",    "preset-name"};

    // Folder of the scoped preferences, where tests also put the bank files they write.
    std::filesystem::path base;
    std::optional<ScopedPreferences> prefs;
    std::unique_ptr<CAppDataLocal> store;
    // Makes node names unique within one test, for the failing registries of the remap test as
    // well as for whole instances.
    int instanceCount = 0;
};

// Programs 0 to 6 as the factory file names them, each with the registry id before the colon.
// Index 7, the count, is therefore the first invalid one.
const std::vector<std::string> FactoryNames = {
    "168a:Default", "168a:Brighter and Bassy", "168a:Presence", "168a:Side Bass Removal", "168a:Mids Boost",
    "168a:Lo-Fi",   "168a:Ultra Bass Boost"};

std::vector<std::string> programNames(CAudioParamRegistry& reg) {
    std::vector<std::string> out;
    for (int i = 0; i < reg.getProgramCount(); ++i)
        out.emplace_back(reg.getProgramName(i).getCStr());
    return out;
}

// Program 0 is in the parameters as soon as an instance exists, without an activation. Activating
// a factory preset then overwrites the live values, names the current program after the preset and
// leaves one undo step.
TEST_F(RegistryTest, FactoryProgramsAndProgramZeroLive) {
    Instance inst = makeInstance();
    EXPECT_EQ(programNames(*inst.master), FactoryNames);
    EXPECT_EQ(inst.master->getCurrentProgram(), 0);
    EXPECT_EQ(values(inst.param("modTamselZIZ.gains").getStorage(), 0), std::vector<double>{1.0});
    EXPECT_EQ(values(inst.param("io-params.grouping").getStorage(), 0),
              (std::vector<double>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(values(inst.param("modTamselZIZ.groupsel2").getStorage(), 0), std::vector<double>{1});

    // The item "modOutGain.phaseinvert" names no declared parameter: skipped, nothing created.
    const int params = inst.collector->getParamCount();
    // Preset 3 is the one with mid-side pairs, so its 1, 1 at the start of ms-pairs shows that the
    // known items were applied although another item was skipped.
    inst.master->activateFactoryPreset(3);
    EXPECT_EQ(inst.collector->getParamCount(), params);
    EXPECT_EQ(values(inst.param("io-params.ms-pairs").getStorage(), 0),
              (std::vector<double>{1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(text(inst.master->getCurrentProgramName()), "168a:Side Bass Removal");
    EXPECT_EQ(undoNames(inst), (std::vector<std::string>{"Undo history start", "ROM preset activate"}));
}

// Round trip between two instances. Values are put into groups 0 and 2, so the comparison also
// covers a group other than the first and the group count itself.
TEST_F(RegistryTest, StateChunkRestoresIntoAFreshInstance) {
    Instance a = makeInstance();
    const std::vector<double> gains = dbList({1.5, -2.0, 3.25});
    set(a.param("modTamselZIZ.gains"), 0, gains);
    set(a.param("modTamselZIZ.gains"), 2, dbList({-6.0}));
    set(a.param("modTamselZIZ.groupsel2"), 0, {4});
    set(a.param("modOutGain.gain"), 0, dbList({2.0}));
    // The text is given without an id. The program name becomes "168a:Mine", while the preset-name
    // parameter holds plain "Mine"; both forms are checked after loading.
    a.master->setPresetName(0, CString("Mine"), nullptr);
    const auto chunk = chunkOf(a);

    // The second instance starts with the same grouping as the first, so it is set to sevens
    // below. Otherwise the comparison would hold even if loading wrote nothing there.
    Instance b = makeInstance();
    set(b.param("io-params.grouping"), 0, {7, 7, 7, 7, 7, 7, 7, 7});
    ASSERT_EQ(loadChunk(b, chunk), 0);
    for (char const* key : {"modTamselZIZ.gains", "modTamselZIZ.groupsel2", "modOutGain.gain",
                            "io-params.grouping", "io-params.group-names", "preset-name"}) {
        CAudioParamStorage const& x = a.param(key).getStorage();
        CAudioParamStorage const& y = b.param(key).getStorage();
        ASSERT_EQ(x.getGroupCount(), y.getGroupCount()) << key;
        for (int g = 0; g < x.getGroupCount(); ++g) {
            // Data type 0 holds plain numbers, which can be compared directly. For strings the
            // stored values are ids local to each storage, and equal texts may have different ids,
            // so the texts are looked up and compared instead.
            if (x.getInfo().dataType == 0) {
                EXPECT_EQ(values(x, g), values(y, g)) << key << " group " << g;
                continue;
            }
            ASSERT_EQ(x.getElementCount(g), y.getElementCount(g)) << key;
            for (int e = 0; e < x.getElementCount(g); ++e)
                EXPECT_EQ(text(x.getData().getString((int)x.getGroupValues(g)[e])),
                          text(y.getData().getString((int)y.getGroupValues(g)[e])))
                    << key << " group " << g;
        }
    }
    // A value the chunk does not carry differently went back to the chunk's.
    EXPECT_EQ(values(b.param("io-params.grouping").getStorage(), 0),
              (std::vector<double>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(text(b.master->getCurrentProgramName()), "168a:Mine");
    {
        CAudioParamSync sync(&b.param("preset-name"), nullptr);
        EXPECT_EQ(text(b.param("preset-name").getStringElement(0, 0, sync)), "Mine");
    }
    // Loading a state is one undo step, named from the "preset-naming" attribute plus "activate".
    // The direct edits above passed no undo data and so do not appear.
    EXPECT_EQ(undoNames(b), (std::vector<std::string>{"Undo history start", "Master preset activate"}));
    EXPECT_EQ(b.master->getCurrentProgram(), 0);
}

// Names given to the product (a program's, the preset-name text, the groups') are kept whole up to
// what the state's reader takes: a program's whole name one string field (61,440 bytes; 15,358
// characters of four bytes after "168a:"), the preset-name text as much, and the eight group names
// together as much, each written taking what room the others leave (the defaults "2" to "8" take 7
// bytes while the first is renamed, and a default emptied gives its byte back: a fourth character
// fits where three were freed). The state holding them loads back. A
// name longer than a reader takes, in a state from elsewhere, is refused as ever.
TEST_F(RegistryTest, NamesGivenToTheProductLoadBackThroughTheState) {
    // Each character is one wchar_t where that type has 32 bits, and takes four bytes in UTF-8.
    // Lengths in characters therefore convert to bytes by a factor of four.
    auto typed = [](int length) { return CString(std::wstring(std::size_t(length), L'\U0001F600').c_str()); };
    auto textOf = [](CAudioParam& p, int group, int element) {
        CAudioParamSync sync(&p, nullptr);
        return CString(p.getStringElement(group, element, sync));
    };
    // Limits for 61,440 bytes. Eight names of 1920 characters take 7680 bytes each and fill it
    // exactly. With 5000, three names take 60,000 and the defaults "5" to "8" another 4, so the
    // fourth gets 1436 bytes, or 359 characters. Names five to seven then find 1, 2 and 3 bytes
    // free and become empty, and the eighth finds 4, enough for one character.
    struct Case {
        int length;
        int program; // characters kept in the program's name
        std::vector<int> groups; // characters kept in group names 1 to 8
    } const cases[] = {
        {256, 256, std::vector<int>(8, 256)},
        {1920, 1920, std::vector<int>(8, 1920)},
        {5000, 5000, {5000, 5000, 5000, 359, 0, 0, 0, 1}},
        {15360, 15358, {15358, 0, 0, 1, 0, 0, 0, 1}},
        {100000, 15358, {15358, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.length);
        // The program's limit includes the prefix: 61,440 minus the 5 bytes of "168a:" leaves
        // 61,435, and a quarter of that, rounded down, is 15,358 characters.
        const CString program = CString("168a:") + typed(c.program);
        Instance a = makeInstance();
        {
            // Writing preset-name also renames the current program, so the registry mutex is taken
            // before the parameter is touched. The block releases it before setPresetName is
            // called.
            CSyncKeeper registry(a.master->getRegistryLock());
            a.param("preset-name").setStringElement(0, 0, typed(c.length), nullptr, nullptr, CAudioParamDist{});
        }
        EXPECT_EQ(a.master->getCurrentProgramName(), program);
        a.master->setPresetName(0, typed(c.length), nullptr);
        a.master->setPresetName(2, typed(c.length), nullptr);
        // The order of the writes decides the result. With 15,360 characters the first name gets
        // 61,433 bytes of room and keeps 15,358 characters, 61,432 bytes. The next two find 2 and
        // 3 bytes and become empty; the fourth finds 4 and keeps one character. Five to seven find
        // 1, 2 and 3, and the eighth again 4.
        for (int element = 0; element < 8; ++element)
            a.param("io-params.group-names")
                .setStringElement(0, element, typed(c.length), nullptr, nullptr, CAudioParamDist{});
        EXPECT_EQ(a.master->getProgramName(2), program);

        Instance b = makeInstance();
        ASSERT_EQ(message(loadChunk(b, chunkOf(a))), "");
        EXPECT_EQ(b.master->getCurrentProgramName(), program);
        // The parameter's text is cut where the program name is, at c.program characters, so the
        // two still agree after loading.
        EXPECT_EQ(textOf(b.param("preset-name"), 0, 0), typed(c.program));
        for (int element = 0; element < 8; ++element)
            EXPECT_EQ(textOf(b.param("io-params.group-names"), 0, element).getLength(),
                      c.groups[std::size_t(element)])
                << element;
    }
    Instance c = makeInstance();
    CAudioPreset foreign;
    // The prefix adds 5 bytes to the 61,441, which gives the 61,446 in the expected message.
    // One-byte characters keep bytes and characters equal here.
    foreign.name = CString("168a:") + CString(std::string(61441, 'x').c_str());
    EXPECT_EQ(message(loadChunk(c, chunkOf(foreign))), "String length 61446 too long in readString().");
}

// A state from elsewhere whose program and groups are named with 20,481 bytes that are no UTF-8
// (each reads as U+FFFD, three bytes when written) loads with what of them fits when written: the
// program's text 20,478 characters after "168a:", the first group name 20,480 and the others
// nothing, the room of the group names being spent. The state the instance gives next loads into
// a fresh instance with the same names.
TEST_F(RegistryTest, LongNamesReadFromAStateLoadBackThroughTheNextState) {
    // The byte 0xFF occurs in no valid UTF-8 text. The record holds 20,481 of them, well below the
    // reader's limit, but written as U+FFFD they take 61,443 bytes, just above it. The excess
    // therefore appears only when the text is written again.
    const std::string invalid(20481, '\xFF');
    auto fffd = [](int n) { return CString(std::wstring(std::size_t(n), L'\uFFFD').c_str()); };
    auto textOf = [](CAudioParam& p, int element) {
        CAudioParamSync sync(&p, nullptr);
        return CString(p.getStringElement(0, element, sync));
    };
    // The factory's first program under that name, its eight group names all that text.
    CAudioPresetBank factory;
    ASSERT_EQ(factory.load(CString("FactoryROM.cbf")), 0);
    // The long text is in the record once, and the eight elements that follow all refer to it by
    // the id 1. Reading thus gives eight long names from one short record.
    Record names = Record().str("audio.modMain.io-params.group-names").u32(1).u32(1).u32(1).u32(1);
    names.u32(1).u32(1).u32(1).str(invalid.c_str()).u32(8);
    for (int e = 0; e < 8; ++e)
        names.u32(1);
    // A preset record is its name, the item count, and for each item the key, the byte length and
    // the bytes. The count is the factory preset's, because the loop replaces an item and adds
    // none.
    Record record = Record().str(("168a:" + invalid).c_str()).u32(factory[0].items.getCount());
    for (auto const& node : factory[0].items) {
        CAudioPresetItem const& item = node.value;
        std::vector<unsigned char> bytes(item.data.data, item.data.data + item.getLength());
        // Only this item's bytes are exchanged. The length written below comes from the new
        // vector, so it matches the replaced content.
        if (node.key == "io-params.group-names") bytes = names.data;
        record.str(node.key.getCStr()).u32((long long)bytes.size()).raw(bytes);
    }

    Instance a = makeInstance();
    ASSERT_EQ(message(loadChunk(a, blockOf(record.data, PresetBlockTag))), "");
    Instance b = makeInstance();
    ASSERT_EQ(message(loadChunk(b, chunkOf(a))), "");
    // The first instance shows what loading the foreign state cuts, the second that saving and
    // loading once more cuts nothing further. For the group names, 61,440 / 3 gives exactly 20,480
    // characters, so nothing is left for the others.
    for (Instance const* inst : {&a, &b}) {
        EXPECT_EQ(inst->master->getCurrentProgramName(), CString("168a:") + fffd(20478));
        EXPECT_EQ(textOf(inst->param("preset-name"), 0), fffd(20478));
        EXPECT_EQ(textOf(inst->param("io-params.group-names"), 0), fffd(20480));
        EXPECT_EQ(textOf(inst->param("io-params.group-names"), 7), CString());
    }
}

TEST_F(RegistryTest, ForeignChunkIsRefused) {
    Instance inst = makeInstance();
    CAudioPreset foreign;
    foreign.name = "ZKIO:Routing";
    CAudioPresetBank factory;
    ASSERT_EQ(factory.load(CString("FactoryROM.cbf")), 0);
    // The items are real ones from the factory bank, so only the id in the name can be the reason
    // for the refusal.
    foreign.items = factory[1].items;
    const auto before = values(inst.param("modTamselZIZ.gains").getStorage(), 0);
    EXPECT_EQ(message(loadChunk(inst, chunkOf(foreign))), "Incompatible preset.");
    EXPECT_EQ(values(inst.param("modTamselZIZ.gains").getStorage(), 0), before);
    EXPECT_EQ(text(inst.master->getCurrentProgramName()), "168a:Default");
    EXPECT_EQ(undoNames(inst).size(), 1u);
    // A preset named without an id belongs to no registry either.
    foreign.name = "Routing";
    EXPECT_EQ(message(loadChunk(inst, chunkOf(foreign))), "Incompatible preset.");
}

// Leaving a program keeps its edited values and its undo history, and coming back restores both.
// The groupsel2 parameter is not part of that: it stays at 5 through both switches.
TEST_F(RegistryTest, ProgramSwitchRestoresValuesAndUndoKeepsPersistent) {
    Instance inst = makeInstance();
    CAudioParam& gains = inst.param("modTamselZIZ.gains");
    // The step first collects the change inside set() and is then handed to the undo history. The
    // test does not delete it.
    auto* edit = new CAudioParamUndoData(CString("edit"));
    set(gains, 0, dbList({5.0, 4.0}), edit);
    inst.undo->addUndoData(edit);
    set(inst.param("modTamselZIZ.groupsel2"), 0, {5});
    const auto edited = values(gains.getStorage(), 0);

    int updates = 0;
    struct Counter : CUpdateListener {
        int* n;
        void onUpdate(CUpdateData const*) override { ++*n; }
    } counter;
    // The target of the count must be set before the listener is attached, since a notification
    // writes through this pointer.
    counter.n = &updates;
    counter.setUpdateNotifier(inst.master, nullptr);
    // No change for the current index, -1 or the count.
    for (int index : {0, -1, 7})
        inst.master->setCurrentProgram(index, nullptr);
    EXPECT_EQ(updates, 0);

    inst.master->setCurrentProgram(2, nullptr);
    EXPECT_EQ(inst.master->getCurrentProgram(), 2);
    // Sixteen values instead of the two edited ones show that program 2 replaced the whole group.
    EXPECT_EQ(values(gains.getStorage(), 0).size(), 16u);
    EXPECT_EQ(values(inst.param("modTamselZIZ.groupsel2").getStorage(), 0), std::vector<double>{5});
    EXPECT_EQ(undoNames(inst).size(), 1u);
    EXPECT_GE(updates, 1);

    inst.master->setCurrentProgram(0, nullptr);
    EXPECT_EQ(values(gains.getStorage(), 0), edited);
    int position = 0;
    EXPECT_EQ(undoNames(inst, &position), (std::vector<std::string>{"Undo history start", "edit"}));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(values(inst.param("modTamselZIZ.groupsel2").getStorage(), 0), std::vector<double>{5});
    // The listener is a local object while the registry lives until TearDown, so it is detached
    // before it goes out of scope.
    counter.setUpdateNotifier(nullptr, nullptr);
}

// The default preset is taken from live values of +3 dB, then everything is changed so that the
// reset has something to restore. Setting the default and applying it are separate: only the
// second call writes to the parameters.
TEST_F(RegistryTest, MasterResetAppliesTheDefaultPreset) {
    Instance inst = makeInstance();
    CAudioParam& gains = inst.param("modTamselZIZ.gains");
    const std::vector<double> plus3 = dbList(std::vector<double>(16, 3.0));
    set(gains, 0, plus3);
    CAudioPreset defaults;
    inst.master->acquirePreset(defaults, -1);
    // Without this item the preset carries no preset-name text, so the "168a:Default" expected
    // after the reset cannot come from it.
    defaults.items.erase(CString("preset-name"));
    set(gains, 0, dbList({-1.0}));
    set(inst.param("modTamselZIZ.groupsel2"), 0, {6});
    inst.master->setPresetName(0, CString("Edited"), nullptr);

    const auto record = presetRecord(defaults);
    // setDefaultPreset reads the bare record, not a compressed block.
    CMemoryReader r(record.data(), (int)record.size());
    inst.master->setDefaultPreset(r);
    EXPECT_EQ(values(gains.getStorage(), 0), dbList({-1.0})); // live values untouched

    inst.master->activateDefaultPreset();
    EXPECT_EQ(values(gains.getStorage(), 0), plus3);
    EXPECT_EQ(values(inst.param("modTamselZIZ.groupsel2").getStorage(), 0), std::vector<double>{6});
    EXPECT_EQ(text(inst.master->getCurrentProgramName()), "168a:Default");
    EXPECT_EQ(undoNames(inst).back(), "Master reset");
}

TEST_F(RegistryTest, ShadowExchangeTwiceReturnsToTheStart) {
    Instance inst = makeInstance();
    CAudioParam& gains = inst.param("modTamselZIZ.gains");
    // Without a shadow yet the first exchange keeps the live state.
    inst.master->exchangeShadowPreset();
    EXPECT_EQ(values(gains.getStorage(), 0), std::vector<double>{1.0});

    set(gains, 0, dbList({2.0}));
    // From here the shadow holds the +2 dB state and a history without steps. The live side then
    // moves on to -4 dB with the step "to B".
    inst.master->updateShadowPreset();
    auto* step = new CAudioParamUndoData(CString("to B"));
    set(gains, 0, dbList({-4.0}), step);
    inst.undo->addUndoData(step);

    // The exchange swaps values and undo history together: first +2 dB with no step becomes live,
    // then -4 dB with "to B" comes back. Each exchange must also store the state it replaces, or
    // the second one could not return to it.
    inst.master->exchangeShadowPreset();
    EXPECT_EQ(values(gains.getStorage(), 0), dbList({2.0}));
    EXPECT_EQ(undoNames(inst).size(), 1u);
    inst.master->exchangeShadowPreset();
    EXPECT_EQ(values(gains.getStorage(), 0), dbList({-4.0}));
    EXPECT_EQ(undoNames(inst), (std::vector<std::string>{"Undo history start", "to B"}));
}

TEST_F(RegistryTest, BankOfThreeIntoASessionOfSeven) {
    Instance inst = makeInstance();
    CAudioPresetBank bank;
    ASSERT_EQ(bank.load(CString("FactoryROM.cbf")), 0);
    CAudioPresetBank three;
    three.presets.setItemCount(3);
    for (int i = 0; i < 3; ++i) {
        // Taking the presets from the end of the bank makes them differ from the programs they
        // replace: X0 is factory preset 6, X1 is 5 and X2 is 4.
        three[i] = bank[6 - i];
        three[i].name = CString("168a:X") + CString::itos(i);
    }
    CWriteSeqBuffer out(256);
    ASSERT_EQ(three.exportData(out), 0);
    const auto bytes = bytesOf(out);
    CMemoryReader r(bytes.data(), (int)bytes.size());
    // The bank replaces programs 0 to 2 and leaves 3 to 6 as they were. Program 0 is current, so
    // its new values, those of factory preset 6, must reach the live parameters at once.
    ASSERT_EQ(inst.master->activateBank(r, false), 0);
    std::vector<std::string> expected = FactoryNames;
    expected[0] = "168a:X0";
    expected[1] = "168a:X1";
    expected[2] = "168a:X2";
    EXPECT_EQ(programNames(*inst.master), expected);
    EXPECT_EQ(values(inst.param("modTamselZIZ.gains").getStorage(), 0), dbList({10.72, 9.23, 3.83, 0.85}));

    // One foreign preset among them: nothing changes.
    three[1].name = "ZKUS:Colour";
    // The bank is written again because the first export holds the old name. The presets beside
    // the foreign one still have the right id, which shows that the bank is accepted or refused as
    // a whole.
    CWriteSeqBuffer out2(256);
    ASSERT_EQ(three.exportData(out2), 0);
    const auto bytes2 = bytesOf(out2);
    CMemoryReader r2(bytes2.data(), (int)bytes2.size());
    EXPECT_EQ(message(inst.master->activateBank(r2, false)), "Incompatible bank.");
    EXPECT_EQ(programNames(*inst.master), expected);
}

// A preset with one damaged item is refused whole: nothing it carries is written,
// nothing reaches the audio thread, the undo history and the program name stay.
TEST_F(RegistryTest, DamagedItemRefusesTheWholePreset) {
    Instance inst = makeInstance();
    RoutingDouble routing;
    inst.master->setRoutingInfoProvider(&routing);
    CAudioPresetBank bank;
    ASSERT_EQ(bank.load(CString("FactoryROM.cbf")), 0);
    CAudioPreset broken;
    broken.name = "168a:Broken";
    // An intact item beside the damaged one, to show whether anything is written before the damage
    // is found.
    broken.items[CString("io-params.grouping")] = bank[3].items[CString("io-params.grouping")];
    CAudioPresetItem& gains = broken.items[CString("modTamselZIZ.gains")];
    gains = bank[1].items[CString("modTamselZIZ.gains")];
    // Only the recorded length shrinks; the memory stays as it is. A stored double takes 8 bytes,
    // so the last value loses half of its own.
    gains.data.capacity -= 4; // the last value is cut short
    const auto chunk = chunkOf(broken);
    // Clears older events, so that anything pending after the load could come only from the
    // refused preset. The saved chunk then serves as a byte-for-byte picture of the state.
    drainOf(inst);
    const auto before = chunkOf(inst);

    EXPECT_TRUE(isError(loadChunk(inst, chunk)));
    CAudioParam& grouping = inst.param("io-params.grouping");
    EXPECT_EQ(values(grouping.getStorage(), 0), (std::vector<double>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(values(inst.param("modTamselZIZ.gains").getStorage(), 0), std::vector<double>{1.0});
    CAudioEventList const* pending = inst.collector->getPendingEvents();
    // A missing list and a list without a first event both mean that nothing waits for the audio
    // thread.
    EXPECT_TRUE(!pending || !pending->head);
    EXPECT_EQ(text(inst.master->getCurrentProgramName()), "168a:Default");
    EXPECT_EQ(undoNames(inst).size(), 1u);
    EXPECT_EQ(routing.calls, 0);
    EXPECT_EQ(chunkOf(inst), before);

    // The same through the preset form: the program keeps its values and name.
    inst.master->activatePreset(broken, nullptr, false, -1);
    EXPECT_EQ(values(grouping.getStorage(), 0), (std::vector<double>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(text(inst.master->getCurrentProgramName()), "168a:Default");

    // And in a bank: no program is replaced.
    CAudioPresetBank withBroken;
    withBroken.presets.setItemCount(2);
    // The sound preset stands first, so a bank applied preset by preset would already have
    // replaced program 0 when the broken one is reached.
    withBroken[0] = bank[1];
    withBroken[1] = broken;
    CWriteSeqBuffer out(256);
    ASSERT_EQ(withBroken.exportData(out), 0);
    const auto bytes = bytesOf(out);
    CMemoryReader r(bytes.data(), (int)bytes.size());
    EXPECT_TRUE(isError(inst.master->activateBank(r, false)));
    EXPECT_EQ(programNames(*inst.master), FactoryNames);
    EXPECT_EQ(chunkOf(inst), before);
    // The provider is a local object and the registry outlives it, so the pointer is taken back
    // before the test returns.
    inst.master->setRoutingInfoProvider(nullptr);
}

// A stored number that is NaN passes every range check; wherever presets come in,
// it must become the parameter's default instead of reaching the audio.
TEST_F(RegistryTest, NaNValuesBecomeDefaultsOnEveryEntryPath) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Writes an item by hand: the declared name, four numbers of layout, the count and then the
    // values as doubles. For one value the count is 1 and a single double follows. This puts NaN
    // into an item without going through a parameter first.
    auto numbers = [](char const* name, std::vector<double> const& v) {
        Record b;
        b.str(name).u32(1).u32(1).u32(0).u32(1).u32((long long)v.size());
        for (double x : v)
            b.dbl(x);
        CAudioPresetItem item;
        item.data.allocinit((int)b.data.size());
        std::memcpy(item.data.data, b.data.data(), b.data.size());
        return item;
    };
    CAudioPreset poisoned;
    poisoned.name = "168a:Poisoned";
    // Positions one, three and four are NaN and must become the default gain 1.0, while the 2.0
    // between them must stay. The result is 1, 2, 1, 1, so replacing the whole list by defaults
    // would fail too.
    poisoned.items[CString("modTamselZIZ.gains")] =
        numbers("audio.modMain.modTamselZIZ.gains", {nan, 2.0, nan, -nan});
    poisoned.items[CString("modOutGain.gain")] = numbers("audio.modMain.modOutGain.gain", {nan});
    auto expectClean = [](Instance const& inst, char const* path) {
        EXPECT_EQ(values(inst.param("modTamselZIZ.gains").getStorage(), 0),
                  (std::vector<double>{1.0, 2.0, 1.0, 1.0}))
            << path;
        EXPECT_EQ(values(inst.param("modOutGain.gain").getStorage(), 0), std::vector<double>{1.0}) << path;
    };
    // Returns the bare bank record. activateBank reads it as it is, and writeBankFile adds the
    // compressed block a factory file has.
    auto bankBytes = [&] {
        CAudioPresetBank bank;
        bank.presets.setItemCount(1);
        bank[0] = poisoned;
        CWriteSeqBuffer out(256);
        EXPECT_EQ(bank.exportData(out), 0);
        return bytesOf(out);
    };

    Instance chunk = makeInstance();
    ASSERT_EQ(loadChunk(chunk, chunkOf(poisoned)), 0);
    expectClean(chunk, "state chunk");

    const auto bank = bankBytes();
    CMemoryReader r(bank.data(), (int)bank.size());
    ASSERT_EQ(chunk.master->activateBank(r, false), 0);
    expectClean(chunk, "bank");

    // The file has to be written before the instance is made, because its path is an attribute the
    // registry reads during creation. The first check then covers the values live from the start,
    // the second an explicit activation.
    const std::filesystem::path factoryFile = base / "poisoned.cbf";
    writeBankFile(factoryFile, bank);
    Instance factory = makeInstance(factoryFile.c_str());
    expectClean(factory, "factory data");
    factory.master->activateFactoryPreset(0);
    expectClean(factory, "factory preset");

    const auto record = presetRecord(poisoned);
    CAppData::ByteBuffer b;
    b.allocinit((int)record.size());
    std::memcpy(b.data, record.data(), record.size());
    // Stored under the key and tag with which the next registry finds its default preset at
    // creation. The instances above were made before this and are not affected.
    store->setData(CString("default-preset"), b, nullptr, PresetBlockTag);
    Instance fresh = makeInstance();
    // Makes sure the stored preset was really taken; otherwise the following checks would look at
    // factory values.
    ASSERT_TRUE(fresh.master->isDefaultLoaded());
    expectClean(fresh, "default preset");
    set(fresh.param("modTamselZIZ.gains"), 0, dbList({-3.0}));
    fresh.master->activateDefaultPreset();
    expectClean(fresh, "reset to the default preset");
}

TEST_F(RegistryTest, UnknownItemsCreateNoParameters) {
    Instance inst = makeInstance();
    CAudioPresetBank bank;
    ASSERT_EQ(bank.load(CString("FactoryROM.cbf")), 0);
    CAudioPreset extra = bank[2];
    extra.name = "168a:Extra";
    // Valid data under unknown keys, one below a module that exists and one below a module that
    // does not. The load must still succeed and apply the known items, such as the sixteen gains.
    extra.items[CString("modOutGain.bogus")] = bank[2].items[CString("modOutGain.gain")];
    extra.items[CString("nowhere.param")] = bank[2].items[CString("modOutGain.gain")];
    const int params = inst.collector->getParamCount();
    ASSERT_EQ(loadChunk(inst, chunkOf(extra)), 0);
    EXPECT_EQ(inst.collector->getParamCount(), params);
    EXPECT_EQ(values(inst.param("modTamselZIZ.gains").getStorage(), 0).size(), 16u);
}

TEST_F(RegistryTest, StoredDefaultPresetMustBelongToTheRegistry) {
    CAudioPresetBank bank;
    ASSERT_EQ(bank.load(CString("FactoryROM.cbf")), 0);
    // What the editor stores: the live state of an instance, preset name included.
    CAudioPreset stored;
    {
        Instance source = makeInstance();
        source.master->activateFactoryPreset(6);
        source.master->setPresetName(0, CString("Stored"), nullptr);
        source.master->acquirePreset(stored, -1);
    }
    // Stores the same items under a name of the caller's choice, so the two cases below differ
    // only in the id before the colon. It affects instances made afterwards.
    auto storeDefault = [&](char const* name) {
        CAudioPreset p = stored;
        p.name = name;
        const auto record = presetRecord(p);
        CAppData::ByteBuffer b;
        b.allocinit((int)record.size());
        std::memcpy(b.data, record.data(), record.size());
        store->setData(CString("default-preset"), b, nullptr, PresetBlockTag);
    };
    storeDefault("ZKIO:Stored");
    Instance foreign = makeInstance();
    EXPECT_FALSE(foreign.master->isDefaultLoaded());
    EXPECT_EQ(programNames(*foreign.master), FactoryNames);
    EXPECT_EQ(values(foreign.param("modTamselZIZ.gains").getStorage(), 0), std::vector<double>{1.0});

    storeDefault("168a:Stored");
    Instance own = makeInstance();
    EXPECT_TRUE(own.master->isDefaultLoaded());
    EXPECT_EQ(text(own.master->getProgramName(0)), "168a:Stored");
    // The stored default replaces program 0 alone; the programs after it keep their factory names.
    EXPECT_EQ(text(own.master->getProgramName(1)), FactoryNames[1]);
    EXPECT_EQ(values(own.param("modTamselZIZ.gains").getStorage(), 0), dbList({10.72, 9.23, 3.83, 0.85}));

    // setDefaultPreset ignores a foreign preset: a reset still gives the old defaults.
    CAudioPreset p = bank[1];
    p.name = "ZKUS:Colours";
    const auto record = presetRecord(p);
    CMemoryReader r(record.data(), (int)record.size());
    // The parameter is moved to -3 dB before the reset, so the expected 1.0 shows that the reset
    // wrote the old default and not the values of the foreign preset.
    foreign.master->setDefaultPreset(r);
    set(foreign.param("modTamselZIZ.gains"), 0, dbList({-3.0}));
    foreign.master->activateDefaultPreset();
    EXPECT_EQ(values(foreign.param("modTamselZIZ.gains").getStorage(), 0), std::vector<double>{1.0});
}

TEST_F(RegistryTest, MissingOrCorruptFactoryBankFallsBackToOneProgram) {
    // A bank block whose preset count the payload cannot hold.
    const std::filesystem::path corrupt = base / "corrupt.cbf";
    {
        Record record;
        // The count claims 0x7FFFFFFF presets, but the payload ends after a single one without
        // items.
        record.str("Bank").u32(0x7FFFFFFF).str("168a:A").u32(0);
        writeBankFile(corrupt, record.data);
    }
    for (std::string file : {std::string("/nonexistent/FactoryROM.cbf"), corrupt.string()}) {
        // Installed before the instance, since the factory file is read while it is created. Each
        // pass has its own capture, and the old console returns at the end of the pass.
        LogCapture log;
        Instance inst = makeInstance(file.c_str());
        EXPECT_EQ(programNames(*inst.master), std::vector<std::string>{"168a:Default"}) << file;
        // The factory bank object exists even when nothing could be loaded; it is just empty. The
        // single program and the parameter values come from the defaults instead.
        EXPECT_EQ(inst.master->getFactoryBank()->getItemCount(), 0) << file;
        // Silently: the instance starts with its one program.
        EXPECT_EQ(log.lines, std::vector<std::string>{}) << file;
        EXPECT_EQ(values(inst.param("modTamselZIZ.gains").getStorage(), 0), std::vector<double>{1.0});
        EXPECT_EQ(values(inst.param("modTamselZIZ.groupsel2").getStorage(), 0), std::vector<double>{1});
    }
}

TEST_F(RegistryTest, AcquireChecksIndicesAndRoutingCompatibility) {
    Instance inst = makeInstance();
    CWriteSeqBuffer out(256);
    // The valid indices are 0 to 6, so 7 tests the first one past the end and 6 the last one
    // inside.
    EXPECT_EQ(message(inst.master->acquirePreset(true, 7, -1, out)), "Invalid preset index 7 specified.");
    EXPECT_EQ(inst.master->acquirePreset(true, 6, -1, out), 0);
    CAudioPresetBank bank;
    ASSERT_EQ(bank.load(CString("FactoryROM.cbf")), 0);
    // Routing presets hold the io parameters under their own names.
    CAudioPreset::ItemMap plain, midSide;
    plain[CString("ms-pairs")] = bank[0].items[CString("io-params.ms-pairs")];
    midSide[CString("ms-pairs")] = bank[3].items[CString("io-params.ms-pairs")];
    EXPECT_TRUE(CAudioParamRegistry::isRoutingPresetCompatible(plain, false, false));
    // Preset 3 sets the first mid-side pair, so it needs the first flag, and the second flag does
    // not make up for it. The plain preset passes with both flags off.
    EXPECT_FALSE(CAudioParamRegistry::isRoutingPresetCompatible(midSide, false, true));
    EXPECT_TRUE(CAudioParamRegistry::isRoutingPresetCompatible(midSide, true, false));
    // Identity routing is no sidechain use; anything else is.
    CAudioPreset::ItemMap side;
    // Grouping data stands in as a sidechain routing. Its values 0, 0, 1, 1 and so on differ from
    // the identity 0, 1, 2, 3, so it counts as sidechain use and needs the second flag.
    side[CString("sidechain")] = bank[0].items[CString("io-params.grouping")];
    EXPECT_FALSE(CAudioParamRegistry::isRoutingPresetCompatible(side, true, false));
    EXPECT_TRUE(CAudioParamRegistry::isRoutingPresetCompatible(side, true, true));

    CString id, rest;
    // The split is at the first colon, so later ones stay in the name. Without a colon the id is
    // empty and the whole text is the name.
    CAudioParamRegistry::separateIdAndName(CString("168a:A:B"), id, rest);
    EXPECT_EQ(text(id), "168a");
    EXPECT_EQ(text(rest), "A:B");
    CAudioParamRegistry::separateIdAndName(CString("NoId"), id, rest);
    EXPECT_EQ(text(id), "");
    EXPECT_EQ(text(rest), "NoId");
}

TEST_F(RegistryTest, NamesFollowThePresetNameParameterAndGroupActivations) {
    Instance inst = makeInstance();
    // An edit of the preset-name text from elsewhere renames the current program; the
    // writer takes the registry mutex first, as the editors' channel does.
    {
        CSyncKeeper registry(inst.master->getRegistryLock());
        inst.param("preset-name")
            .setStringElement(0, 0, CString("Typed"), nullptr, nullptr, CAudioParamDist{});
    }
    EXPECT_EQ(text(inst.master->getCurrentProgramName()), "168a:Typed");

    inst.master->setPresetName(0, CString("Renamed"), nullptr);
    inst.master->setPresetName(4, CString("Other"), nullptr);
    EXPECT_EQ(text(inst.master->getProgramName(4)), "168a:Other");
    // The typed text passed no undo data and leaves no step. The two setPresetName calls together
    // leave a single one.
    EXPECT_EQ(undoNames(inst), (std::vector<std::string>{"Undo history start", "Program name change"}));

    // A one-group activation is named after the group: its stored name, or, past the names
    // stored, its default one. (The preset stores all eight default names again.)
    CAudioPresetBank bank;
    ASSERT_EQ(bank.load(CString("FactoryROM.cbf")), 0);
    const auto record = presetRecord(bank[1]);
    CAudioParam& groupNames = inst.param("io-params.group-names");
    // Groups count from 0 and default names from 1, so group 4 without a stored name appears as
    // "5". The step name is the "preset-naming" text, "activate" and the group's name in brackets.
    struct Case {
        std::vector<char const*> stored; // empty: as they are, the eight defaults
        int group;
        char const* step;
    };
    for (Case const& c : {Case{{}, 3, "Master preset activate (4)"},
                          Case{{"Mid", "Side"}, 1, "Master preset activate (Side)"},
                          Case{{"Mid", "Side"}, 4, "Master preset activate (5)"},
                          Case{{"Mid", "Side"}, 7, "Master preset activate (8)"}}) {
        SCOPED_TRACE(c.step);
        if (!c.stored.empty()) {
            // Stored anew in each case, because the activation puts the eight default names back.
            // The expected "(Side)" therefore also shows that the step takes its name from before
            // the preset is applied.
            storeNames(groupNames, c.stored);
            ASSERT_EQ(groupNames.getStorage().getElementCount(0), int(c.stored.size()));
        }
        CMemoryReader r(record.data(), (int)record.size());
        ASSERT_EQ(inst.master->activatePreset(r, false, c.group), 0);
        EXPECT_EQ(undoNames(inst).back(), c.step);
        EXPECT_EQ(values(inst.param("modTamselZIZ.gains").getStorage(), c.group).size(), 16u);
    }
}

TEST_F(RegistryTest, InvalidRemapFailsInit) {
    // The first text has two equals signs and the second none; both must give the message that
    // quotes the text. The third has one sign but a space in the target and fails differently, so
    // only some error is required.
    for (char const* remap : {"plugin=audio=x", "plugin", "a=b c"}) {
        CObject* node = make(root, (std::string("bad") + std::to_string(instanceCount++)).c_str());
        CAudioEnv* env = nullptr;
        ASSERT_EQ(tryMake(node, "audio:audio-env", "audio-env", {}, env), 0);
        CAudioParamCollector* coll = nullptr;
        ASSERT_EQ(tryMake(node, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}, coll), 0);
        CAudioParamRegistry* reg = nullptr;
        // The bad text must make creation itself fail, so the error code comes from tryMake and no
        // later call on the registry is needed.
        const long err = tryMake(node, "audio:param-registry", "param-registry",
                                 {{"id", "ZKIO"},
                                  {"hierarchy", "plugin.modMain.io-params"},
                                  {"def-name-remap", remap},
                                  {"param-collector", "^param-collector"}},
                                 reg);
        if (std::string(remap) == "a=b c")
            EXPECT_NE(message(err), "") << remap;
        else
            EXPECT_EQ(message(err), std::string("Invalid remapping string '") + remap + "' defined.")
                << remap;
    }
}

TEST_F(RegistryTest, EnumeratingParameterSelectsPresets) {
    CObject* modMain = shared()->findObjectInternal(CString("audio.modMain"));
    ASSERT_NE(modMain, nullptr);
    declare(modMain, "selector",
            {{"converter", "shared::audio.paramcvt.enum"},
             {"min-values", "0"},
             {"max-values", "9"},
             {"def-values", "0"},
             {"param-registry", "^enum-reg"}});
    // One bank of two presets of the output gain, as the preset manager stores it.
    Record list;
    // The list starts with a bank count of 1, the bank's name and the preset count 2. Each preset
    // follows with its name, one item, the key "gain", which is relative to the registry's
    // hierarchy, and the length and bytes of the item.
    list.u32(1).str("Enum").u32(2);
    for (double db : {6.0, -6.0}) {
        list.str(db > 0 ? "ENUM:Up" : "ENUM:Down").u32(1).str("gain");
        Record item;
        item.str("audio.modMain.modOutGain.gain")
            .u32(1)
            .u32(1)
            .u32(0)
            .u32(1)
            .u32(1)
            .dbl(std::pow(10.0, db / 20.0));
        list.u32((long long)item.data.size()).raw(item.data);
    }
    CAppData::ByteBuffer b;
    b.allocinit((int)list.data.size());
    std::memcpy(b.data, list.data.data(), list.data.size());
    // Stored before the registry is created, under the name its "store-name" attribute gives.
    store->setData(CString("enum-list"), b, nullptr, 0x74736C61);

    CObject* node = make(root, "enum-instance");
    CAudioEnv* env = nullptr;
    ASSERT_EQ(tryMake(node, "audio:audio-env", "audio-env", {}, env), 0);
    CAudioParamCollector* coll = nullptr;
    ASSERT_EQ(tryMake(node, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}, coll), 0);
    CAudioParamRegistry* reg = nullptr;
    ASSERT_EQ(tryMake(node, "audio:param-registry", "enum-reg",
                      {{"id", "ENUM"},
                       {"hierarchy", "plugin.modMain.modOutGain"},
                       {"is-enumerated", "true"},
                       {"store-name", "enum-list"},
                       {"def-name-remap", "plugin=audio"},
                       {"param-collector", "^param-collector"}},
                      reg),
              0);
    // Created before the registries are enabled, as in makeInstance, so that the presets have a
    // parameter to act on.
    CAudioParam& gain = coll->getParam(CString("plugin.modMain.modOutGain.gain"));
    coll->enableRegistries();
    CAudioParam& selector = coll->getParam(CString("plugin.modMain.selector"));
    auto* def =
        dynamic_cast<CAudioParamDef*>(shared()->findObjectInternal(CString("audio.modMain.selector")));
    ASSERT_NE(def, nullptr);
    // Assigning the declaration is what connects the selector to the registry, through the
    // "param-registry" attribute given above. The next check makes sure of it before any value is
    // set.
    selector.assignParamInfo(def->getInfo(), nullptr, CAudioParamDist{});
    ASSERT_EQ(selector.getEnumRegistry(), reg);

    // Index 1 is the second preset, -6 dB or about 0.501. Index 0 is +6 dB, about 1.995, so the
    // two are easy to tell apart.
    selector.setSingleElement(1, nullptr, nullptr);
    EXPECT_NEAR(values(gain.getStorage(), 0).at(0), std::pow(10.0, -6.0 / 20.0), 1e-12);
    // An index beyond the bank resets the registry's parameters to their defaults,
    // which the selector's defining change (index 0) took from the first preset.
    selector.setSingleElement(5, nullptr, nullptr);
    EXPECT_NEAR(values(gain.getStorage(), 0).at(0), std::pow(10.0, 6.0 / 20.0), 1e-12);
    // Goes to preset 1 first, because the gain already has the value of preset 0 and selecting
    // that directly would prove nothing.
    selector.setSingleElement(1, nullptr, nullptr);
    selector.setSingleElement(0, nullptr, nullptr);
    EXPECT_NEAR(values(gain.getStorage(), 0).at(0), std::pow(10.0, 6.0 / 20.0), 1e-12);
}

// "Master reset" from one editor thread, program switches and state restores from
// another: all of them take the registry mutex before the parameter map (the reset
// renames the program through the name listener), so none waits for another forever.
TEST_F(RegistryTest, MasterResetBesideProgramSwitchesAndRestores) {
    Instance inst = makeInstance();
    // Saved before the threads start, so that restoring uses one fixed state and no thread has to
    // save while others write.
    const std::vector<unsigned char> chunk = chunkOf(inst);
    runSideBySide(std::chrono::milliseconds(1500), {
                                                       [&](int) { inst.master->activateDefaultPreset(); },
                                                       [&](int i) {
                                                           // Odd rounds restore the state and even ones switch
                                                           // the program, with i % 6 giving 0, 2 and 4. Both
                                                           // therefore run on one thread against the reset,
                                                           // while the third thread keeps emptying the event
                                                           // queue. Threads waiting for each other would show
                                                           // as a test that does not end.
                                                           if (i % 2)
                                                               EXPECT_EQ(loadChunk(inst, chunk), 0);
                                                           else
                                                               inst.master->setCurrentProgram(i % 6, nullptr);
                                                       },
                                                       [&](int) { drainOf(inst); },
                                                   });
    // Still usable: a last reset names the current program after the default text.
    inst.master->activateDefaultPreset();
    EXPECT_EQ(text(inst.master->getCurrentProgramName()), "168a:Default");
}

} // namespace
} // namespace zek::test::audio_param_registry_test
