/*
 * Builds the objects a live parameter needs and gives tests short ways to declare, define, write
 * and read one. A parameter is first declared under audio with declareNumber or declareString,
 * then live binds that declaration to the collector's parameter of the same name. Changes travel
 * as events, which drain takes from the collector and distributes on the calling thread, so a test
 * decides when they arrive.
 */
#pragma once
// Fixture of the live-parameter tests: an instance tree with an audio environment
// and a parameter collector, and declarations in the shared tree.
#include <gtest/gtest.h>

#include <vector>

#include "AudioParamTestSupport.h"
#include "CAudioEnv.h"
#include "CAudioParam.h"
#include "CAudioParamAllocDef.h"
#include "CAudioParamCollector.h"
#include "Filters/CAudioParamFilter.h"

namespace zek::test {

class ParamObjTest : public AudioParamTest {
protected:
    void SetUp() override {
        AudioParamTest::SetUp();
        ASSERT_EQ(registerAudioParamCollectorClasses(), 0);
        ASSERT_EQ(registerAudioParamFilterClasses(), 0);
        // The environment comes before the collector, whose env attribute refers to it by path;
        // the last check confirms that the path led to this object.
        ASSERT_EQ(tryMake(root, "audio:audio-env", "audio-env", {}, env), 0);
        ASSERT_EQ(
            tryMake(root, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}, collector), 0);
        ASSERT_EQ(collector->getAudioEnv(), env);
    }

    // A number parameter "audio.<name>" of one component, range 0..1000.
    CAudioParamDef* declareNumber(char const* name, char const* defValues, Attrs extra = {}) {
        std::vector<std::pair<char const*, char const*>> attrs = {
            {"element-size", "1"}, {"is-storable", "true"}, {"converter", "shared::audio.paramcvt.real"},
            {"min-values", "0"},   {"max-values", "1000"},  {"def-values", defValues}};
        // Extras come after the defaults and replace equal keys: passing max-values 10 narrows the
        // range to 0..10.
        for (auto const& a : extra)
            attrs.push_back(a);
        CAttributeMap map;
        for (auto const& [k, v] : attrs)
            map[CString(k)].assignOptimal(CString(v));
        CAudioParamDef* def = nullptr;
        EXPECT_EQ(audio->createChild(def, names::TagAudioParam, name, false, &map, nullptr), 0) << name;
        return def;
    }
    CAudioParamDef* declareString(char const* name, char const* defValues) {
        CAudioParamDef* def = nullptr;
        EXPECT_EQ(tryMake(audio, names::TagAudioParam, name,
                          {{"element-size", "1"},
                           {"data-type", "string"},
                           {"is-storable", "true"},
                           {"converter", "shared::audio.paramcvt.text"},
                           {"def-values", defValues}},
                          def),
                  0);
        return def;
    }
    // The live parameter of that name, defined by def (its defining events drained).
    CAudioParam& live(char const* name, CAudioParamDef* def) {
        CAudioParam& p = collector->getParam(CString(name));
        p.assignParamInfo(def->getInfo(), nullptr, CAudioParamDist{});
        // Leaves the queue without the defining events, so a later drain delivers only what the
        // test itself caused.
        drain();
        return p;
    }
    // Runs the audio thread's side of the hand-off.
    void drain() {
        CAudioParamCollector::EventHolder taken;
        collector->takeEvents(taken);
        CAudioParamCollector::distributeEvents(taken);
    }
    static std::vector<double> values(CAudioParamStorage const& s, int group) {
        std::vector<double> out;
        for (int e = 0; e < s.getElementCount(group); ++e)
            out.push_back(s.getGroupValues(group)[e]);
        return out;
    }
    // Writes values to group at first through setElements.
    static void write(CAudioParam& p, int group, int first, std::vector<double> const& v,
                      bool truncate = false, CAudioParamDist const& dist = {}) {
        // Fills a change record that borrows the caller's vector and the parameter's own storage,
        // without copying either. With first 2 and values {5, 6}, count is 2 and the change
        // addresses elements 2 and 3. An empty vector gives count 0 and a null values pointer.
        // Events are not drained here; call drain to distribute them.
        CAudioParamChangeData c;
        c.group = group;
        c.first = first;
        c.count = (int)v.size();
        c.truncate = truncate;
        c.layout = p.getStorage().getInfo();
        c.values = v.empty() ? nullptr : v.data();
        c.data = &p.getStorage().getData();
        p.setElements(c, nullptr, dist);
    }

    // Both are null until SetUp creates them under root, and the fixture itself does not delete
    // them.
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
};

} // namespace zek::test
