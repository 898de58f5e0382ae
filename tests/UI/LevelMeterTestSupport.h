#pragma once
// Level meters for tests: an editor (UIParamTest) whose bridge owner "ui" also holds
// the visualisation exchange at "ui.viz-exchange", a group selector that keeps its
// group itself at "ui.group-selector", the window objects the views need, a root
// view and the template "test:meter-timer" of the listeners' update timers (a plain
// object: tests send its "tick"). Two owners: a recording one and the level meter view; both take their
// listener and handle children from BuildChildren before their own initChilds.
#include <functional>

#include "Audio/VizBlockTestSupport.h"
#include "CLevelMeterBase.h"
#include "CLevelMeterListener.h"
#include "CLevelMeterListenerOwner.h"
#include "CValueList.h"
#include "CVizExchange.h"
#include "UIParamTestSupport.h"
#include "ViewTestSupport.h"
#include "VizNames.h"

namespace zek::test {

inline constexpr char TagMeterListener[] = "test:level-meter-listener";
inline constexpr char TagRecordingOwner[] = "test:recording-meter-owner";
inline constexpr char TagMeter[] = "test:level-meter";
inline constexpr char TagValueList[] = "test:value-list";
inline constexpr char TagMeterTimer[] = "test:meter-timer";

// The classes are registered once per class registry.
inline RegistryMark LevelMeterClassesRegistered;

// Run by the owners below on themselves before their initChilds.
inline std::function<void(CObject*)> BuildChildren;

inline std::string meterNum(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// Records in calls what its listeners report; its display settings are fields.
struct RecordingOwner : CObject, CLevelMeterListenerOwner {
    static CObject* create() { return new RecordingOwner; }
    long initChilds() override {
        if (BuildChildren) BuildChildren(this);
        if (long err = CObject::initChilds()) return err;
        return initListenerOwner(this);
    }
    long exportValues() override {
        calls.push_back("export");
        return 0;
    }
    void handleNewBandValue(int id, int band, double time) override {
        calls.push_back("band:" + std::to_string(id) + ":" + std::to_string(band) + "@" + meterNum(time));
    }
    void handleNewValue(int id, int channel, double time) override {
        calls.push_back("value:" + std::to_string(id) + ":" + std::to_string(channel) + "@" + meterNum(time));
    }
    void handleNewValueRaw(int id, int channel, double time, double value, double peak) override {
        calls.push_back("raw:" + std::to_string(id) + ":" + std::to_string(channel) + "@" + meterNum(time) + "=" +
                      meterNum(value) + "/" + meterNum(peak));
    }
    bool getIsMultibandDisplay() const override { return isMultiband; }
    bool getIsRawData() const override { return isRaw; }
    void handleChannelCount(int id) override { calls.push_back("channels:" + std::to_string(id)); }
    void handleGroupPerChannelUpdate() override { calls.push_back("groups"); }

    void setAcceptSingleBand(int band) { acceptSingleBand_ = band; }
    void setShowAllChannels(bool show) { isShowAllChannels_ = show; }

    bool isMultiband = false;
    bool isRaw = false;
    std::vector<std::string> calls;
};

// The level meter view with its children made by BuildChildren.
struct TestMeter : CLevelMeterBase {
    static CObject* create() { return new TestMeter; }
    long initChilds() override {
        if (BuildChildren) BuildChildren(this);
        return CLevelMeterBase::initChilds();
    }
};

namespace {

// A template object as the loader leaves it: made from the template's base tag.
inline void addTemplate(CObject* parent, char const* name, char const* baseTag) {
    CObject* t = nullptr;
    ASSERT_EQ(parent->addChild(t, names::TagTemplate, name, false), 0);
    auto* data = new CObject::CTemplateData;
    data->baseTag = baseTag;
    t->getTemplateData() = data;
    parent->enterTemplate(t);
}

inline CAudioVizDataMeter* meterRecord(int channel, int band, double value, double peak, double time = 0.0,
                                       int group = 0) {
    auto* r = new CAudioVizDataMeter;
    r->channel = channel;
    r->band = band;
    r->value = value;
    r->peak = peak;
    r->time = time;
    r->group = group;
    return r;
}

class LevelMeterTest : public UIParamTest {
protected:
    void SetUp() override {
        ensureViewRegistry();
        UIParamTest::SetUp();
        if (!LevelMeterClassesRegistered) {
            LevelMeterClassesRegistered = true;
            static const CreatorRow rows[] = {
                {TagMeterListener, &CLevelMeterListener::create, &CLevelMeterListener::registerHandlers},
                {TagRecordingOwner, &RecordingOwner::create, &CObject::registerHandlers},
                {TagMeter, &TestMeter::create, &CLevelMeterBase::registerHandlers},
                {TagValueList, &CValueList::create, &CValueList::registerHandlers},
                {"test:meter-viz-exchange", &CVizExchange::create, &CVizExchange::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        BuildChildren = nullptr;
        exchange = makeWith<CVizExchange>(ui, "viz-exchange", "test:meter-viz-exchange",
                                          {{"interface-client", "^editor0.interface-client"},
                                           {"timer-tag", "core:timer"},
                                           {"inactive-timeout", "0.6"},
                                           {"fps", "40"}});
        selector = groupSelector(ui, "group-selector", 0);
        addTemplate(ui, TagMeterTimer, names::TagObject);
    }
    void TearDown() override {
        BuildChildren = nullptr;
        UIParamTest::TearDown();
    }

    // The window objects and a root view for meter views.
    CView* rootView() {
        if (root_) return root_;
        makeWith(ui, "window-shared-data", names::TagWindowSharedData, {});
        makeWith(ui, "window", TagTestWindow, {});
        makeWith(ui, "palette", names::TagDynamicPalette, {{"colors", "Panel"}});
        root_ = makeWith<CView>(ui, "root", names::TagView,
                                {{"is-root-view", "true"}, {"window", "ui.window"}, {"width", "200"},
                                 {"height", "100"}});
        return root_;
    }

    static AttrList listenerAttrs(AttrList extra = {}) {
        AttrList attrs = {{"viz-name", "src"}, {"group-selector", "ui.group-selector"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return attrs;
    }

    // An owner of the tag with the given listeners (l0, l1 ...) and attributes.
    template <class T>
    T* owner(CObject* parent, char const* tag, AttrList attrs, std::vector<AttrList> listeners, long* err = nullptr,
             std::function<void(CObject*)> more = nullptr) {
        BuildChildren = [this, listeners, more](CObject* o) {
            for (std::size_t i = 0; i < listeners.size(); ++i)
                makeWith<CLevelMeterListener>(o, std::string("l").append(std::to_string(i)).c_str(),
                                              TagMeterListener, listeners[i]);
            if (more) more(o);
        };
        T* made = makeWith<T>(parent, "meter", tag, attrs, err);
        BuildChildren = nullptr;
        return made;
    }
    RecordingOwner* recorder(std::vector<AttrList> listeners = {listenerAttrs()},
                             AttrList attrs = {{"combo-mode", "max"}, {"combo-mode-peak", "max"}}) {
        rec = owner<RecordingOwner>(ui, TagRecordingOwner, attrs, listeners);
        return rec;
    }
    // What the last recorder was told, all or those beginning with prefix.
    std::vector<std::string>& calls() { return rec->calls; }
    std::vector<std::string> callsOf(std::string const& prefix) const {
        std::vector<std::string> out;
        for (auto const& c : rec->calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    static CLevelMeterListener* listenerOf(CObject* o, int i = 0) {
        return dynamic_cast<CLevelMeterListener*>(
            o->findObject(CString(std::string(".l").append(std::to_string(i)).c_str())));
    }
    CValueList* valueList(CObject* parent, char const* name, std::vector<char const*> const& values) {
        auto* list = makeWith<CValueList>(parent, name, TagValueList, {});
        setValues(list, values);
        return list;
    }
    static void setValues(CValueList* list, std::vector<char const*> const& values) {
        CStringList v;
        for (char const* s : values)
            v.add(CString(s));
        EXPECT_EQ(list->setValues(v), 0);
    }
    void selectGroup(int group) { ASSERT_EQ(errorLines(selector->setGroupIndex(group)), ""); }
    void block() { runVizBlock(*env, *viz); }

    CVizExchange* exchange = nullptr;
    CParamGroupSelector* selector = nullptr;
    CView* root_ = nullptr;
    RecordingOwner* rec = nullptr;
};

} // namespace
} // namespace zek::test
