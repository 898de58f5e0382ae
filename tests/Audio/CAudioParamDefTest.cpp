/*
 * Checks audio parameter declarations from attribute text to a filled info and on to its stored
 * bytes. Each declaration is made under the audio object, and its info then holds the flags,
 * layout, converters, ranges, state names and defaults that the tests read. Infos are also stored
 * and loaded against hand-built records, so modeRecord and declareMode must change together. State
 * names can come from two application data stores, reached through static pointers that a test
 * sets and clears.
 */
#include "CAudioParamDef.h"

#include <gtest/gtest.h>

#include <cstring>

#include "AudioParamTestSupport.h"
#include "CAppData.h"
#include "ZekTestEnv.h"
#include "ZekTestResources.h"

namespace zek::test::audio_param_def_test {
namespace {

// These paths serve in declarations and inside stored records alike, since an info record names
// its converter by path and the load looks it up again.
constexpr char EnumCvt[] = "shared::audio.paramcvt.enum";
constexpr char RealCvt[] = "shared::audio.paramcvt.real";
constexpr char TextCvt[] = "shared::audio.paramcvt.text";

class ParamDefTest : public AudioParamTest {
protected:
    // Creates an "audio:param" under "audio"; returns line 0 of its error ("" for none).
    std::string declare(char const* name, Attrs attrs, CAudioParamDef** out = nullptr) {
        CAudioParamDef* def = nullptr;
        const std::string text = message(tryMake(audio, names::TagAudioParam, name, attrs, def));
        if (out) *out = def;
        return text;
    }
    std::vector<std::string> list(CStructArray<CString> const& a) {
        std::vector<std::string> out;
        for (CString const& s : a)
            out.push_back(str(s));
        return out;
    }
    // The info record of the "mode" declaration below.
    Record modeRecord(char const* converter = EnumCvt) {
        // The format version leads, followed by three flags and three texts, the visual name
        // before the full one. Next come element size, data type, two layout flags, the converter
        // path and the range as two doubles. The state count precedes pairs of long and short
        // names, and the defaults close the record with the value 1 as a double.
        Record b;
        b.u32(1).u32(1).u32(1).u32(0).str("Mode").str("audio.mode").str("");
        b.u32(1).u32(0).u32(1).u32(0).str(converter).dbl(0).dbl(1);
        b.u32(2).str("Encoder").str("Encoder").str("Decoder").str("Decoder");
        b.u32(1).u32(1).u32(0).u32(1).u32(1).dbl(1);
        return b;
    }
    // These attributes must yield exactly the bytes of modeRecord. The check is an EXPECT because
    // a fatal ASSERT returns without a value and so needs a void function; callers therefore test
    // the pointer for null themselves.
    CAudioParamDef* declareMode() {
        CAudioParamDef* def = nullptr;
        EXPECT_EQ(declare("mode",
                          {{"element-size", "1"},
                           {"is-storable", "true"},
                           {"is-single-group", "true"},
                           {"visual-name", "Mode"},
                           {"converter", EnumCvt},
                           {"min-values", "0"},
                           {"max-values", "1"},
                           {"state-names", "Encoder;Decoder"},
                           {"def-values", "1"}},
                          &def),
                  "");
        return def;
    }
};

TEST_F(ParamDefTest, ProductDeclarationsInitialise) {
    ASSERT_EQ(message(loadEqualiserParams(audio)), "");
    auto* pairs =
        dynamic_cast<CAudioParamDef*>(audio->findObject(CString("shared::audio.modMain.io-params.ms-pairs")));
    ASSERT_NE(pairs, nullptr);
    CAudioParamInfo const& info = pairs->getInfo();
    EXPECT_EQ(str(info.name), "audio.modMain.io-params.ms-pairs");
    EXPECT_EQ(str(info.visualName), "M/S pairs");
    EXPECT_TRUE(info.isStorable);
    EXPECT_TRUE(info.isGlobal);
    EXPECT_FALSE(info.isPersistent);
    EXPECT_TRUE(info.layout.isSingleGroup);
    EXPECT_FALSE(info.layout.isSingleElement);
    ASSERT_EQ(info.converters.count, 1);
    EXPECT_EQ(info.converters[0].get(), enumCvt);
    EXPECT_EQ(info.maxValues[0], 4.0);
    EXPECT_EQ(list(info.stateNames), (std::vector<std::string>{"---", "MS1", "MS2", "MS3", "MS4"}));
    EXPECT_EQ(info.defaultValues.getElementCount(0), 8);

    auto* gains =
        dynamic_cast<CAudioParamDef*>(audio->findObject(CString("shared::audio.modMain.modTamselZIZ.gains")));
    ASSERT_NE(gains, nullptr);
    EXPECT_NEAR(gains->getInfo().minValues[0], 0.251188643150958, 1e-15);
    EXPECT_EQ(gains->getInfo().defaultValues.getElementValue(0, 0, -1), 1.0);

    CAudioParamDef* length = nullptr;
    ASSERT_EQ(declare("length",
                      {{"element-size", "1"},
                       {"converter", "shared::audio.paramcvt.time"},
                       {"min-values", "0.1"},
                       {"max-values", "500.0"},
                       {"def-values", "12"}},
                      &length),
              "");
    // The time converter scales the text by a thousandth, as from milliseconds to seconds: 12
    // becomes 0.012.
    EXPECT_DOUBLE_EQ(length->getInfo().defaultValues.getElementValue(0, 0, -1), 0.012);
    EXPECT_FALSE(length->getInfo().isGlobal);

    CAudioParamDef* preset = nullptr;
    ASSERT_EQ(declare("preset-name",
                      {{"element-size", "1"},
                       {"data-type", "string"},
                       {"converter", TextCvt},
                       {"min-values", "0"},
                       {"max-values", "1"},
                       {"def-values", "Default"}},
                      &preset),
              "");
    EXPECT_EQ(preset->getInfo().layout.dataType, 1);
    EXPECT_EQ(preset->getInfo().minValues[0], 0.0);
    // The declared maximum of 1 is not kept. A string parameter's value is the id of an item in a
    // data store, so the range has to admit ids and runs from 0 to 8388608, which is 2 to the
    // power 23.
    EXPECT_EQ(preset->getInfo().maxValues[0], 8388608.0);

    CAudioParamDef* groupsel = nullptr;
    ASSERT_EQ(declare("groupsel",
                      {{"element-size", "1"},
                       {"is-storable", "true"},
                       {"is-persistent", "true"},
                       {"converter", EnumCvt},
                       {"min-values", "0"},
                       {"max-values", "7"},
                       {"def-values", "0"}},
                      &groupsel),
              "");
    // Asking for both flags leaves only persistent set: storable ends up off, while isGlobal is
    // still true.
    EXPECT_TRUE(groupsel->getInfo().isPersistent);
    EXPECT_FALSE(groupsel->getInfo().isStorable);
    EXPECT_TRUE(groupsel->getInfo().isGlobal);
}

// Matching is exact and case-sensitive: "String" is not "string" and falls back to type 0 without
// an error, as the empty text does.
TEST_F(ParamDefTest, DataTypeTexts) {
    struct Case {
        char const* text;
        int type;
    } cases[] = {{"string", 1}, {"str", 1}, {"1", 1}, {"raw", 2}, {"String", 0}, {"0", 0}, {"", 0}};
    int i = 0;
    for (auto const& c : cases) {
        CAudioParamDef* def = nullptr;
        const std::string name = std::string("p").append(std::to_string(i++));
        ASSERT_EQ(declare(name.c_str(),
                          {{"element-size", "1"},
                           {"data-type", c.text},
                           {"converter", RealCvt},
                           {"min-values", "0"},
                           {"max-values", "1"},
                           {"def-values", "0"}},
                          &def),
                  "")
            << c.text;
        EXPECT_EQ(def->getInfo().layout.dataType, c.type) << c.text;
    }
}

// Each case has just enough attributes to pass the checks before the one it aims at, so the table
// also fixes their order: element size and its fit with the data type, converter, number of
// limits, their difference, defaults. For example, size 2 with raw data reports the size although
// the converter is missing too. Moving a check changes which message these cases get.
TEST_F(ParamDefTest, InitErrorMessages) {
    struct Case {
        char const* what;
        Attrs attrs;
        char const* expected;
    } cases[] = {
        {"size 0", {{"element-size", "0"}}, "Invalid element size 0 specified."},
        {"size -1", {{"element-size", "-1"}}, "Invalid element size -1 specified."},
        {"size text", {{"element-size", "two"}}, "Invalid element size two specified."},
        {"raw of two",
         {{"element-size", "2"}, {"data-type", "raw"}},
         "Invalid element size 2 for non-float data specified."},
        {"no converter", {{"element-size", "1"}}, "Audio parameter converter '' not found."},
        {"unknown converter",
         {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.nope"}},
         "Audio parameter converter 'shared::audio.paramcvt.nope' not found."},
        {"not a converter",
         {{"element-size", "1"}, {"converter", "shared::audio.paramcvt"}},
         "Audio parameter converter 'shared::audio.paramcvt' not found."},
        {"empty min",
         {{"element-size", "1"}, {"converter", RealCvt}, {"max-values", "1"}},
         "Not enough minimum values defined 0 (should be 1)."},
        {"short max",
         {{"element-size", "2"},
          {"converter", RealCvt},
          {"converter2", RealCvt},
          {"min-values", "0 0"},
          {"max-values", "1"}},
         "Not enough maximum values defined 1 (should be 2)."},
        {"equal range",
         {{"element-size", "1"}, {"converter", RealCvt}, {"min-values", "5"}, {"max-values", "5"}},
         "Zero default min-max values difference detected in element 0."},
        {"empty defaults",
         {{"element-size", "1"}, {"converter", RealCvt}, {"min-values", "0"}, {"max-values", "1"}},
         "Default values parsing error."},
        {"app-data names",
         {{"element-size", "1"},
          {"converter", EnumCvt},
          {"min-values", "0"},
          {"max-values", "1"},
          {"state-names", "@"},
          {"def-values", "0"}},
         "No state names data available in '@'."},
    };
    int i = 0;
    for (auto const& c : cases) {
        const std::string name = "bad" + std::to_string(i++);
        EXPECT_EQ(declare(name.c_str(), c.attrs), c.expected) << c.what;
    }
}

TEST_F(ParamDefTest, ErrorsNameTheDeclaration) {
    CAudioParamDef* def = nullptr;
    const long err = tryMake(audio, names::TagAudioParam, "broken", {{"element-size", "1"}}, def);
    const std::string lines = errorLines(err);
    EXPECT_NE(lines.find("/derize/Sources/Audio/CAudioParamDef"), std::string::npos) << lines;
    EXPECT_NE(lines.find("// audio.broken"), std::string::npos) << lines;
}

TEST_F(ParamDefTest, RangesAndComponents) {
    CAudioParamDef* reversed = nullptr;
    // A minimum above the maximum is allowed and kept as declared, and trailing blanks do no harm.
    // The default 20 lies outside 12 to -12 and is pulled to the nearer end, 12.
    ASSERT_EQ(declare("reversed",
                      {{"element-size", "1"},
                       {"converter", RealCvt},
                       {"min-values", "12   "},
                       {"max-values", "-12"},
                       {"def-values", "20"}},
                      &reversed),
              "");
    EXPECT_EQ(reversed->getInfo().minValues[0], 12.0);
    EXPECT_EQ(reversed->getInfo().defaultValues.getElementValue(0, 0, 0), 12.0);

    // Element size 3 reads three converter attributes and never a fourth.
    CAudioParamDef* triple = nullptr;
    ASSERT_EQ(declare("triple",
                      {{"element-size", "3"},
                       {"converter", RealCvt},
                       {"converter2", "shared::audio.paramcvt.freq"},
                       {"converter3", RealCvt},
                       {"converter4", "shared::audio.paramcvt.nope"},
                       {"min-values", "0 20 0"},
                       {"max-values", "1 20k 9"},
                       {"def-values", "0.5 1k 3,1 2k 4"}},
                      &triple),
              "");
    CAudioParamInfo const& info = triple->getInfo();
    EXPECT_EQ(info.converters.count, 3);
    EXPECT_EQ(info.converters[1].get(), freq);
    EXPECT_EQ(info.maxValues[1], 20000.0);
    EXPECT_EQ(info.defaultValues.getElementCount(0), 2);
    // Blanks separate components and commas separate elements, and a group is one flat row:
    // component 1 of element 1 sits at 1 * 3 + 1 = 4 and holds 2k, read as 2000.
    EXPECT_EQ(info.defaultValues.getGroupValues(0)[4], 2000.0);
    EXPECT_EQ(info.defaultValues.getDefElement(1)[2], 4.0);
}

// Semicolons separate states and a bar splits the long name from the short one. A short name is
// cut to seven characters, whether given ("Something9" becomes "Somethi") or taken from the long
// name ("Automatic" becomes "Automat"). Outer blanks are trimmed, empty entries are skipped and a
// third part is dropped. An entry of bars alone keeps them as its long name and gets an empty
// short one.
TEST_F(ParamDefTest, StateNameGrammar) {
    struct Case {
        char const* text;
        std::vector<std::string> names;
        std::vector<std::string> shorts;
    } cases[] = {
        {"Off|Something9;On", {"Off", "On"}, {"Somethi", "On"}},
        {"Encoder;Decoder", {"Encoder", "Decoder"}, {"Encoder", "Decoder"}},
        {"Automatic;;Manual", {"Automatic", "Manual"}, {"Automat", "Manual"}},
        {" Wide | W ; Narrow ", {"Wide", "Narrow"}, {"W", "Narrow"}},
        {"A|x|y;||", {"A", "||"}, {"x", ""}},
        {"", {}, {}},
    };
    for (auto const& c : cases) {
        CAudioParamInfo info;
        ASSERT_EQ(info.parseStateNames(CString(c.text)), 0) << c.text;
        EXPECT_EQ(list(info.stateNames), c.names) << c.text;
        EXPECT_EQ(list(info.shortStateNames), c.shorts) << c.text;
    }
    // A leading @ makes the rest the name of stored data, so finding none is an error and not a
    // state called "@/lists".
    CAudioParamInfo info;
    EXPECT_EQ(message(info.parseStateNames(CString("@/lists"))),
              "No state names data available in '@/lists'.");
}

TEST_F(ParamDefTest, StateNamesFromApplicationData) {
    ScopedPreferences prefs;
    CAppDataGlobal global("ZekTest", "StateNames");
    CAppDataLocal local("ZekTest", "StateNames", "Lists");
    // The static pointers refer to objects on this test's stack, so they must be cleared before it
    // ends or they would dangle. Only EXPECT macros stand in between; these carry on after a
    // failure and so reach the clearing.
    CAudioParamInfo::GlobalStore = &global;
    CAudioParamInfo::LocalStore = &local;
    auto put = [](CAppData& store, char const* item, Record const& b) {
        CAppData::ByteBuffer bytes;
        bytes.increaseCapacity((int)b.data.size());
        std::memcpy(bytes.data, b.data.data(), b.data.size());
        store.setData(CString(item), bytes, nullptr, CAudioParamInfo::StateNamesItemId);
    };
    // A bank of presets without items, named "id:long;short".
    auto bank = [](std::vector<char const*> const& names) {
        Record b;
        // The number before the bank's name counts banks: the "none" item below holds just a 0 and
        // gives an empty list without an error.
        b.u32(1).str("Lists").u32((long long)names.size());
        for (char const* n : names)
            b.str(n).u32(0);
        return b;
    };
    // Text up to the colon is dropped and the rest split at semicolons, of which two parts count:
    // "Plain;P;extra" gives Plain and P. Unlike in a typed list, a nameless entry stays, so "3:"
    // keeps the third place and later states keep their index. An empty long name is filled from
    // the short one: "5:;x" gives x for both.
    put(local, "modes", bank({"1:Stereo;St", "2: Mid Side ", "3:", "Plain;P;extra", "5:;x"}));
    put(global, "modes", bank({"1:Global"}));
    // Stored locally only: "@none" reads the local store and succeeds, while "@/none" reads the
    // global one and must fail without falling back.
    put(local, "none", Record().u32(0));
    put(local, "damaged", bank({"1:A"}).cut(12));

    struct Case {
        char const* text;
        std::vector<std::string> names;
        std::vector<std::string> shorts;
        char const* error;
    } cases[] = {
        {"@modes", {"Stereo", "Mid Side", "", "Plain", "x"}, {"St", "Mid Sid", "", "P", "x"}, ""},
        {"@/modes", {"Global"}, {"Global"}, ""},
        {"@none", {}, {}, ""},
        {"@/none", {}, {}, "No state names data available in '@/none'."},
        {"@missing", {}, {}, "No state names data available in '@missing'."},
    };
    for (auto const& c : cases) {
        CAudioParamInfo info;
        EXPECT_EQ(message(info.parseStateNames(CString(c.text))), c.error) << c.text;
        EXPECT_EQ(list(info.stateNames), c.names) << c.text;
        EXPECT_EQ(list(info.shortStateNames), c.shorts) << c.text;
    }
    // A damaged list is an error with a location line, not a crash.
    CAudioParamInfo info;
    const std::string lines = errorLines(info.parseStateNames(CString("@damaged")));
    EXPECT_NE(lines.find("/derize/Sources/Audio/CAudioParamDef( "), std::string::npos) << lines;

    CAudioParamInfo::GlobalStore = nullptr;
    CAudioParamInfo::LocalStore = nullptr;
}

TEST_F(ParamDefTest, InfoRecordGoldenBytesAndRoundTrip) {
    CAudioParamDef* mode = declareMode();
    ASSERT_NE(mode, nullptr);
    const Record golden = modeRecord();
    EXPECT_EQ(written([&](COutputStream& os) { return mode->getInfo().store(os); }), golden.data);

    CPtrKeeper<CAudioParamInfo*> keeper;
    CMemoryReader in = golden.reader();
    ASSERT_EQ(CAudioParamInfo::createAndLoad(keeper, in), 0);
    CAudioParamInfo const& info = *keeper;
    EXPECT_EQ(str(info.name), "audio.mode");
    EXPECT_TRUE(info.isStorable);
    EXPECT_EQ(info.converters[0].get(), enumCvt);
    EXPECT_EQ(list(info.shortStateNames), (std::vector<std::string>{"Encoder", "Decoder"}));
    EXPECT_EQ(info.defaultValues.getElementValue(0, 0, -1), 1.0);
    EXPECT_EQ(info.defaultValues.getDefCount(), 1);
    EXPECT_EQ(written([&](COutputStream& os) { return info.store(os); }), golden.data);

    CAudioParamDef* names = nullptr;
    // No range is given, which a float parameter would be refused for; a string one gets its range
    // by itself.
    ASSERT_EQ(
        declare(
            "names",
            {{"element-size", "1"}, {"data-type", "string"}, {"converter", TextCvt}, {"def-values", "L,R"}},
            &names),
        "");
    const std::vector<unsigned char> stored =
        written([&](COutputStream& os) { return names->getInfo().store(os); });
    Record record;
    record.raw(stored);
    CAudioParamInfo copy;
    CMemoryReader in2 = record.reader();
    ASSERT_EQ(copy.load(in2), 0);
    CAudioParamStorage const& defs = copy.defaultValues;
    // String defaults are held as numbers that are item ids, hence the cast to int. Both routes to
    // the second default, the group row and the element list, must lead to "R" in the copy's own
    // data, so loading has to keep ids and strings in step.
    EXPECT_EQ(str(defs.getData().getString((int)defs.getGroupValues(0)[1])), "R");
    EXPECT_EQ(str(defs.getData().getString((int)defs.getDefElement(1)[0])), "R");
}

TEST_F(ParamDefTest, InfoRecordVersionAndMissingConverter) {
    Record v2 = modeRecord();
    // Numbers are stored low byte first, so changing byte 0 turns the leading version from 1 into
    // 2.
    v2.data[0] = 2;
    CAudioParamInfo info;
    CMemoryReader in = v2.reader();
    EXPECT_EQ(message(info.load(in)), "Unsupported data set version 2.");

    CPtrKeeper<CAudioParamInfo*> keeper;
    const Record other = modeRecord("shared::audio.paramcvt.gone");
    CMemoryReader in2 = other.reader();
    EXPECT_EQ(message(CAudioParamInfo::createAndLoad(keeper, in2)),
              "Audio parameter converter 'shared::audio.paramcvt.gone' not found.");
    // The keeper must stay empty after a failed load, so that no half-filled info reaches the
    // caller.
    EXPECT_FALSE(keeper);
}

// An info record that fails leaves the target info exactly as it was; layouts that
// init refuses are refused from streams too.
TEST_F(ParamDefTest, ForgedOrTruncatedInfoRecordsLeaveTheInfoUntouched) {
    // Builds a record up to the state count, with one converter and a single minimum of 1 whatever
    // esize claims. Layout cases pass 2.0 as the maximum so that the zero-difference error cannot
    // be what stops them; a maximum of 1.0 triggers exactly that error.
    auto record = [](long long esize, long long dtype, long long states, double hi = 1.0) {
        Record b;
        b.u32(1).u32(0).u32(0).u32(0).str("").str("x").str("");
        b.u32(esize).u32(dtype).u32(0).u32(0);
        b.str(EnumCvt).dbl(1).dbl(hi);
        b.u32(states);
        return b;
    };
    const Record good = modeRecord();
    struct Case {
        char const* what;
        Record bytes;
        char const* expected;
    } cases[] = {
        {"element size 0", record(0, 0, 0, 2.0), "Invalid parameter layout (esize=0, dtype=0)."},
        {"data type 3", record(1, 3, 0, 2.0), "Invalid parameter layout (esize=1, dtype=3)."},
        {"string of two", record(2, 1, 0, 2.0), "Invalid parameter layout (esize=2, dtype=1)."},
        {"element size beyond the bytes", record(4000, 0, 0, 2.0), ""},
        {"state count beyond the bytes", record(1, 0, 0xFFFFFF, 2.0), ""},
        {"equal range", record(1, 0, 0, 1.0),
         "Zero default min-max values difference detected in element 0."},
        {"truncated in the defaults", good.cut(good.data.size() - 4), ""},
        {"truncated in the state names", good.cut(good.data.size() - 40), ""},
    };
    // Element size 4000 calls for as many converters where the record carries one, and 0xFFFFFF
    // states are announced with none behind them. In the good record the defaults take five
    // numbers and a double, 28 bytes, so losing 4 splits the last value and losing 40 reaches back
    // into the state names.
    for (auto const& c : cases) {
        // Each pass needs a fresh valid info to prove untouched. The declaration has a fixed name,
        // so it is released at the end of the pass, before the next one is made.
        CAudioParamDef* mode = declareMode();
        ASSERT_NE(mode, nullptr);
        CAudioParamInfo& info = mode->getInfo();
        CMemoryReader in = c.bytes.reader();
        const std::string text = message(info.load(in));
        EXPECT_FALSE(text.empty()) << c.what;
        if (*c.expected) {
            EXPECT_EQ(text, c.expected) << c.what;
        }
        // Comparing through store makes a change in any stored field show, not just in a few
        // chosen ones.
        EXPECT_EQ(written([&](COutputStream& os) { return info.store(os); }), good.data) << c.what;
        mode->release();
    }
}

} // namespace
} // namespace zek::test::audio_param_def_test
