/*
 * Checks how one element of a multi-element parameter is exposed to a host as a single automation
 * value between 0 and 1. The fixture builds a six-element "gains" parameter, a list of exposed
 * parameters and a host that records what it is told. Each test then drives one direction: host
 * values written into the storage, or edits of the storage reported to the host. In these tests a
 * stored gain is the automation value times 1000, so 200 reads as 0.2 and 0.75 writes 750.
 */
#include "CAudioExtParam.h"

#include <gtest/gtest.h>

#include <vector>

#include "AudioParamObjTestSupport.h"

namespace zek::test::audio_ext_param_test {
namespace {

struct Report {
    // The index given by setHostIndex, not the element index: an exposed element 4 can report as
    // id 2.
    int id;
    double value;
};

class RecordingHost : public CAudioAutomationHost {
public:
    void setAutomationValue(int id, double value) override { reports.push_back({id, value}); }
    std::vector<Report> reports;
};

class AudioExtParamTest : public ParamObjTest {
protected:
    void SetUp() override {
        ParamObjTest::SetUp();
        ASSERT_EQ(registerAudioExtParamClasses(), 0);
        gains = &live("plugin.gains", declareNumber("gains", "100,200,300,400,500,600"));
        // Group 0 holds three of the six declared elements, so elements 3 to 5 have only their
        // defaults (400, 500, 600) until something writes them.
        write(*gains, 0, 0, {100, 200, 300}, true);
        ASSERT_EQ(tryMake(root, "audio:ext-param-list", "ext-param-list", {}, list), 0);
    }

    // Makes an exposed parameter for one element of "plugin.gains" and connects it to the
    // recording host. A failed creation is recorded as a test failure and returns null.
    CAudioExtParam* add(char const* name, int element, int group = 0) {
        CAudioExtParam* p = nullptr;
        const std::string e = std::to_string(element), g = std::to_string(group);
        EXPECT_EQ(tryMake(list, "audio:ext-param", name,
                          {{"param-collector", "^^param-collector"},
                           {"param-name", "plugin.gains"},
                           {"ext-name", name},
                           {"element-index", e.c_str()},
                           {"group", g.c_str()}},
                          p),
                  0);
        if (p) {
            // The new object is already counted in the list, so ids follow the order of the add
            // calls, starting at 0.
            p->setHostIndex(list->getCount() - 1);
            p->setHostBridge(&host);
        }
        return p;
    }

    CAudioParam* gains = nullptr;
    CAudioExtParamList* list = nullptr;
    RecordingHost host;
};

TEST_F(AudioExtParamTest, InitReadsElementAndChecksName) {
    CAudioExtParam* p = add("EQ1", 1);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->getAutomationValue(), 0.2);
    EXPECT_EQ(list->getCount(), 1);
    EXPECT_EQ((*list)[0], p);
    // Seven characters is the longest name accepted here; the eight of "TooLong8" are refused
    // below, and an empty name gets the same message.
    EXPECT_NE(add("Gain7ch", 0), nullptr);

    struct Case {
        char const* extName;
        char const* collector;
        char const* message;
    };
    for (Case c :
         {Case{"TooLong8", "^^param-collector", "Externalized parameter name 'TooLong8' is too long"},
          Case{"", "^^param-collector", "Externalized parameter name '' is too long"},
          Case{"X", "", "Object name attribute 'param-collector' cannot be empty."}}) {
        CAudioExtParam* bad = nullptr;
        const long err = tryMake(
            list, "audio:ext-param", "bad",
            {{"param-collector", c.collector}, {"param-name", "plugin.gains"}, {"ext-name", c.extName}}, bad);
        EXPECT_EQ(message(err), c.message);
    }
}

TEST_F(AudioExtParamTest, HostAutomationWritesElementWithoutEcho) {
    CAudioExtParam* p = add("EQ1", 1);
    p->setAutomationValueFromHost(0.75);
    EXPECT_EQ(values(gains->getStorage(), 0), (std::vector<double>{100, 750, 300}));
    EXPECT_TRUE(host.reports.empty());
    // An editor change is reported; the host sending that value back changes nothing.
    write(*gains, 0, 1, {250});
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_DOUBLE_EQ(host.reports[0].value, 0.25);
    p->setAutomationValueFromHost(0.25);
    EXPECT_EQ(values(gains->getStorage(), 0), (std::vector<double>{100, 250, 300}));
    EXPECT_EQ(host.reports.size(), 1u);
}

TEST_F(AudioExtParamTest, AutomationBeyondGroupEndFillsDefaults) {
    CAudioExtParam* p = add("EQ5", 5);
    // Element 5 lies past the three held, so elements 3 and 4 are filled with their defaults 400
    // and 500 before 0.05 lands as 50.
    p->setAutomationValueFromHost(0.05);
    EXPECT_EQ(values(gains->getStorage(), 0), (std::vector<double>{100, 200, 300, 400, 500, 50}));
}

// Each change is one report, in the order made, also a later change of the same element: the
// host hears every value the element took.
TEST_F(AudioExtParamTest, EditsReportOncePerChangeInOrderAfterUnlock) {
    add("EQ0", 0);
    add("EQ2", 2);
    add("G1EQ0", 0, 1);
    {
        // While this outer sync lives, the changes made under it are held back from the host; the
        // reports come when the block ends.
        CAudioParamSync outer(gains, nullptr);
        CAudioParamChangeData c;
        c.layout = gains->getStorage().getInfo();
        c.data = &gains->getStorage().getData();
        c.count = 1;
        for (auto [element, value] : {std::pair{2, 900.0}, {0, 10.0}, {2, 800.0}}) {
            c.first = element;
            // Points at the loop's own copy, so it is valid only for this pass and must be set
            // again for each edit.
            c.values = &value;
            gains->setElements(c, &outer, CAudioParamDist{});
        }
        EXPECT_TRUE(host.reports.empty());
    }
    struct Want {
        int id;
        double value;
    };
    // EQ0, EQ2 and G1EQ0 have ids 0, 1 and 2. Element 2 set to 900 gives {1, 0.9}, element 0 set
    // to 10 gives {0, 0.01}, and 800 gives {1, 0.8}. No report carries id 2, the parameter of
    // group 1.
    const std::vector<Want> want{{1, 0.9}, {0, 0.01}, {1, 0.8}};
    ASSERT_EQ(host.reports.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(host.reports[i].id, want[i].id) << i;
        EXPECT_DOUBLE_EQ(host.reports[i].value, want[i].value) << i;
    }
}

// An undo that restores a group shorter than it became cuts the elements after its end back
// to their defaults: the host hears of those that changed, and of none before the change.
TEST_F(AudioExtParamTest, TruncatingChangeReportsTheElementsItCut) {
    add("EQ0", 0);
    add("EQ2", 2);
    add("EQ4", 4);
    // Extends the group to five elements, 100, 200, 300, 400, 800; the report of this write is
    // cleared so that only the cut is counted.
    write(*gains, 0, 4, {800});
    host.reports.clear();
    CAudioParamChangeData c;
    c.layout = gains->getStorage().getInfo();
    c.data = &gains->getStorage().getData();
    c.first = 1;
    c.count = 1;
    // The group ends after the last element written: first 1 and count 1 leave two elements, 100
    // and 250.
    c.truncate = true;
    const double value = 250;
    c.values = &value;
    gains->setElements(c, nullptr, CAudioParamDist{});
    EXPECT_EQ(values(gains->getStorage(), 0), (std::vector<double>{100, 250}));
    // EQ4 fell from 800 to its default; EQ2's default is the 300 it had, EQ0 lies before.
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].id, 2);
    EXPECT_DOUBLE_EQ(host.reports[0].value, 0.5);
}

TEST_F(AudioExtParamTest, TextAndDefaults) {
    CAudioExtParam* p = add("EQ4", 4);
    // Element 4 is not held by the group, and its declared default 500 gives 0.5.
    EXPECT_DOUBLE_EQ(p->getDefAutomationValue(), 0.5);
    double v = 0.125;
    EXPECT_TRUE(p->parseAutomationValue(CString("250"), v));
    EXPECT_DOUBLE_EQ(v, 0.25);
    // A value that is neither the default nor a parse result, so the check below shows that a
    // failed parse leaves the output as it was.
    v = 0.125;
    EXPECT_FALSE(p->parseAutomationValue(CString("loud"), v));
    EXPECT_DOUBLE_EQ(v, 0.125);
    // Without a success flag to return, unreadable text yields the default automation value
    // instead.
    EXPECT_DOUBLE_EQ(p->getAutomationValueFromString(CString("loud")), 0.5);
    EXPECT_EQ(str(p->getParameterReadoutVal(0.25)), "250.00");
    EXPECT_EQ(str(p->getLabel()), "");
}

} // namespace
} // namespace zek::test::audio_ext_param_test
