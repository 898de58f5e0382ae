/*
 * Builds the plugin side of a parameter link for each test and opens editors on it on request, so
 * a test can follow a change from one end to the other. SetUp registers the classes, takes over
 * the main loop and its clock, then makes the objects in the order in which they refer to each
 * other. Listeners and the data provider write what reaches them as text lines to one shared Log,
 * which tests compare whole or pick from by prefix. Messages can also go to the base connector as
 * raw bytes, without an editor.
 */
#pragma once
// An instance with its parameter collector, interface base and in-process base
// connector, and editors that attach to it through the in-process client connector;
// the clock is set by hand, so one tick() drains every editor once.
#include "CParamInterfaceBase.h"
#include "ZekTestEnv.h"
#include "ZekTestResources.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>
#include "Audio/AudioParamObjTestSupport.h"
#include "CAppData.h"
#include "CAudioInterfaceBase.h"
#include "CAudioInterfaceClient.h"
#include "CAudioParamRegistry.h"
#include "CAudioVizCollector.h"
#include "CParamInterfaceClient.h"
#include "CParamInterfaceConnector.h"
#include "Converters/CAudioParamConverterUnits.h"
#include "Core/CObjectEventTestSupport.h"
#include "Core/LogCapture.h"
#include "ZekTestErrors.h"

namespace zek::test {
namespace {

constexpr std::uint64_t FakeMs = 1000000;
// In an unnamed namespace of a header, this clock and the Log below exist once per source file
// that includes them.
std::uint64_t FakeNow = 0;
std::uint64_t fakeClock() {
    return FakeNow;
}

constexpr char Gains[] = "plugin.modMain.modTamselZIZ.gains";

// Every listener call of a test, in order.
std::vector<std::string> Log;

// %g keeps six significant digits and drops trailing zeros: 1.0 becomes "1", 0.25 stays "0.25".
// Expected log lines must use this form.
std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// Reads what a listener's onParamInfoChange must: the has-info flag and the info it announces.
long readParamInfo(CInputStream& s, int& has) {
    has = 0;
    // A non-zero return is an error and ends the reading; a flag of 0 is a valid message with no
    // info after it.
    if (long err = s.readInt32(has)) return err;
    if (!has) return 0;
    CPtrKeeper<CAudioParamInfo*> info;
    return CAudioParamInfo::createAndLoad(info, s);
}

// A control on one parameter: records what reaches it.
struct ParamRecorder : CParamInterfaceParamListener {
    explicit ParamRecorder(std::string t) : tag(std::move(t)) {}
    long onParamInfoChange(CInputStream& s) override {
        int has = 0;
        if (long err = readParamInfo(s, has)) return err;
        Log.push_back(tag + ":info:" + std::to_string(has));
        return 0;
    }
    long onParamChange(CAudioParamChangeData const& c) override {
        // Tag "a", group 1, first 2 and count 3 begin the line with "a:change:g1:2+3".
        std::string line = tag + ":change:g" + std::to_string(c.group) + ":" + std::to_string(c.first) + "+" +
                           std::to_string(c.count);
        // Values are added for dataType 0 alone, count * elementSize of them; with null values the
        // loop makes no pass and the line ends after its range.
        if (c.layout.dataType == 0)
            for (int i = 0; i < c.count * c.layout.elementSize && c.values; ++i)
                line.append(" ").append(num(c.values[i]));
        Log.push_back(line);
        return 0;
    }
    std::string tag;
};

// A preset list: records the lists and data that reach it.
struct RegistryRecorder : CParamInterfaceRegistryListener {
    explicit RegistryRecorder(std::string t) : tag(std::move(t)) {}
    void onRegistryAttach() override {}
    long onRegistryChange(bool factory, CString const& id, CStructArray<CString, 32> const& names,
                          int current) override {
        std::string line = tag + ":" + (factory ? "factory" : "session") + ":" + id.getCStr() + ":" +
                           std::to_string(current) + ":" + std::to_string(names.getCount());
        // Only the first name is logged: three names starting with "x" end the line in ":3:x", an
        // empty list ends it in ":0".
        if (names.getCount() > 0) line.append(":").append(names[0].getCStr());
        Log.push_back(line);
        return 0;
    }
    long onRegistryPresetData(int requestId, CAudioPreset const& preset) override {
        Log.push_back(tag + ":preset:" + std::to_string(requestId) + ":" + preset.name.getCStr());
        return 0;
    }
    long onRegistryBankData(int requestId, CAudioPresetBank const& bank) override {
        Log.push_back(tag + ":bank:" + std::to_string(requestId) + ":" + std::to_string(bank.getItemCount()));
        return 0;
    }
    std::string tag;
};

// The wrapper's side: records the host gestures and reports fixed counts.
struct Provider : CAudioInterfaceDataProvider {
    int getInternalChannelCount() const override { return 6; }
    int getGroupCount() const override { return 3; }
    int getInputChannelCount() const override { return 4; }
    int getOutputChannelCount() const override { return 5; }
    int getSidechainChannelCount() const override { return 2; }
    double getSampleRate() const override { return rate; }
    void beginParamEdit(CAudioParam*, int g, int e) override {
        // Packs element and group into one number: e 2 and g 1 give 2 * 256 + 1 = 513. Pairs stay
        // distinct while g is 0 to 255.
        Log.push_back("begin:" + std::to_string((e << 8) | g));
    }
    void endParamEdit(CAudioParam*, int g, int e) override {
        Log.push_back("end:" + std::to_string((e << 8) | g));
    }
    void importChannelLabels() override { ++imports; }
    double rate = 48000.0;
    int imports = 0;
};

class ParamInterfaceTest : public ParamObjTest {
protected:
    // Plain pointers to the objects made in openEditor; an Editor frees nothing.
    struct Editor {
        CParamInterfaceClientConnectorUni* connector = nullptr;
        CAudioInterfaceClient* client = nullptr;
    };

    void SetUp() override {
        enterProductResources();
        ensureEventRegistry();
        ParamObjTest::SetUp();
        Log.clear();
        ASSERT_EQ(registerAudioParamRegistryClasses(), 0);
        ASSERT_EQ(registerAudioVizCollectorClass(), 0);
        ASSERT_EQ(registerAudioInterfaceClasses(), 0);
        loop = platform::RunLoop::current();
        loop->pump();
        platform::RunLoop::setMain(loop);
        // FakeNow is set before the clock is installed, so the loop does not first read the time
        // an earlier test ended at.
        FakeNow = 1000 * FakeMs;
        loop->setClock(&fakeClock);

        prefs.emplace();
        store = std::make_unique<CAppDataLocal>("ZekTest", "ParamInterface", "Presets");
        // A bare pointer to a store the fixture owns, so TearDown must clear it before the store
        // goes.
        CAudioParamRegistry::LocalStore = store.get();

        ASSERT_EQ(loadEqualiserParams(audio), 0);

        plugin = make(root, "plugin");
        // The base connector and the viz collector come before interface-base, which names both;
        // param-registry comes last because its param-undo names interface-base.
        ASSERT_EQ(tryMake(plugin, "other:param-interface-base-connector-uni", "interface-base-connector", {},
                          baseConnector),
                  0);
        ASSERT_EQ(tryMake(plugin, "audio:viz-collector", "viz-collector",
                          {{"env", "audio-env"}, {"param-collector", "param-collector"}}, viz),
                  0);
        ASSERT_EQ(tryMake(plugin, "audio:interface-base", "interface-base",
                          {{"base-connector", "^interface-base-connector"},
                           {"undo-count-max", "32"},
                           {"param-collector", "param-collector"},
                           {"viz-collector", "^viz-collector"}},
                          base),
                  0);
        // The provider is passed by address; as a fixture member it is still alive when TearDown
        // resets the root.
        base->setDataProvider(&provider);
        ASSERT_EQ(tryMake(plugin, "audio:param-registry", "param-registry",
                          {{"id", "168a"},
                           {"hierarchy", "plugin.modMain"},
                           {"is-master", "true"},
                           {"file", "FactoryROM.cbf"},
                           {"preset-name-param", "plugin.modMain.preset-name"},
                           {"preset-naming", "Master preset"},
                           {"group-names-param", "plugin.modMain.io-params.group-names"},
                           {"def-name-remap", "plugin=audio"},
                           {"param-undo", "^interface-base"},
                           {"param-collector", "param-collector"}},
                          master),
                  0);
        for (char const* name : {Gains, "plugin.modMain.io-params.group-names", "plugin.modMain.preset-name"})
            collector->getParam(CString(name));
        collector->enableRegistries();
        drain();
        ui = make(root, "ui", TagBridgeOwner);
    }

    void TearDown() override {
        // The root goes first, while the store and the hand-set clock are still in place; the pump
        // then handles what that leaves in the loop.
        rootKeeper.reset();
        loop->pump();
        loop->setClock(nullptr);
        platform::RunLoop::setMain(nullptr);
        CAudioParamRegistry::LocalStore = nullptr;
        ParamObjTest::TearDown();
        store.reset();
        prefs.reset();
    }

    Editor openEditor() {
        Editor e;
        CObject* node = make(ui, ("editor" + std::to_string(editors++)).c_str());
        // The connector is made first because the client refers to it. EXPECT is used since
        // gtest's ASSERT macros return no value and cannot stand in a function that returns one;
        // after a failure the pointers may still be null.
        EXPECT_EQ(tryMake(node, "other:param-interface-client-connector-uni", "interface-client-connector",
                          {{"timer-tag", "core:timer"},
                           {"base-connector", "plugin.interface-base-connector"},
                           {"fps", "40"}},
                          e.connector),
                  0);
        EXPECT_EQ(tryMake(node, "audio:interface-client", "interface-client",
                          {{"client-connector", "^interface-client-connector"},
                           {"group-names-param", "plugin.modMain.io-params.group-names"}},
                          e.client),
                  0);
        return e;
    }

    // One timer period passes: every editor drains its queue.
    void tick() {
        // 25 ms is one period at the editors' 40 fps (1000 / 40). The clock stands still between
        // the two pumps, so the second leaves room for follow-up work without adding a period.
        FakeNow += 25 * FakeMs;
        loop->pump();
        loop->pump();
    }

    // The log lines that begin with prefix.
    static std::vector<std::string> logOf(std::string const& prefix) {
        // rfind from position 0 tests just the start of a line. The prefix "a" also matches lines
        // tagged "ab"; "a:" does not.
        std::vector<std::string> out;
        for (auto const& l : Log)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    CAudioParam& gains() { return collector->getParam(CString(Gains)); }

    // The result points into v and into p's storage, so both must live until it has been used.
    // count is the number of values, which fits a layout with an elementSize of 1.
    static CAudioParamChangeData change(CAudioParam& p, int group, int first, std::vector<double> const& v) {
        CAudioParamChangeData c;
        c.group = group;
        c.first = first;
        c.count = (int)v.size();
        c.layout = p.getStorage().getInfo();
        c.values = v.data();
        c.data = &p.getStorage().getData();
        return c;
    }

    // Runs raw bytes as a message of client clientId; the handler's error line or "".
    std::string runRaw(Record const& b, int clientId) {
        CMemoryReader r = b.reader();
        return message(baseConnector->processClientDataFrom(r, clientId));
    }

    // Writes the message name, ten 32-bit words and then value count times, so the count word and
    // the data agree: count 2 is followed by two doubles, count 0 by none.
    static Record changeMessage(int listener, int undo, int group, int first, int count, double value) {
        Record b;
        b.str("change-param").u32(listener).u32(undo);
        b.u32(group).u32(first).u32(count).u32(0).u32(1).u32(0).u32(0).u32(0);
        for (int i = 0; i < count; ++i)
            b.dbl(value);
        return b;
    }

    std::shared_ptr<platform::RunLoop> loop;
    std::optional<ScopedPreferences> prefs;
    std::unique_ptr<CAppDataLocal> store;
    // These are bare pointers filled in by SetUp; the fixture does not delete them itself, and
    // they must not be used once the root is reset.
    CObject* plugin = nullptr;
    CObject* ui = nullptr;
    CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
    CAudioVizCollector* viz = nullptr;
    CAudioInterfaceBase* base = nullptr;
    CAudioParamRegistry* master = nullptr;
    Provider provider;
    int editors = 0;
};

} // namespace
} // namespace zek::test
