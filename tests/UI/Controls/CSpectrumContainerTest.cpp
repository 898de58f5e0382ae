#include "CSpectrumContainer.h"

#include <cmath>
#include <functional>

#include "Audio/AudioParamTestSupport.h"
#include "CMemoryReader.h"
#include "CSpectrumData.h"
#include "UI/ListTestSupport.h"
#include "UI/ViewTestSupport.h"

namespace zek::test {
namespace {

// Run by the container on itself before its own initChilds: its UI parameters.
std::function<void(CObject*)> BuildParams;

struct TestContainer : CSpectrumContainer {
    static CObject* create() { return new TestContainer; }
    long initChilds() override {
        if (BuildParams) BuildParams(this);
        return CSpectrumContainer::initChilds();
    }
};

// The container's parameters: handle name, instance parameter, data type, range, defaults
// and further declaration attributes.
struct ParamDecl {
    char const *handle, *param, *type, *converter, *min, *max, *defaults;
    AttrList extra;
};
const ParamDecl Params[] = {
    {"ui-param-import-color", "sc-import-color", "", "shared::audio.paramcvt.enum", "0", "16", "1,2,3,4",
     {{"is-single-group", "false"}}},
    {"ui-param-import-slots", "sc-import-slots", "", "shared::audio.paramcvt.enum", "0", "8", "0,0", {}},
    {"ui-param-show-import-spectrums", "sc-show-imports", "", "shared::audio.paramcvt.enum-enable", "0", "1", "0", {}},
    {"ui-param-spec-underlay-group", "sc-underlay-group", "", "shared::audio.paramcvt.enum", "0", "3", "0", {}},
    {"ui-param-static-color", "sc-static-color", "", "shared::audio.paramcvt.real", "-8", "8", "2,2", {}},
    {"ui-param-static-data", "sc-static-data", "raw", "shared::audio.paramcvt.text", "", "", "-,-", {}},
    {"ui-param-static-enable", "sc-static-enable", "", "shared::audio.paramcvt.real", "0", "1", "1,1", {}},
    {"ui-param-static-name", "sc-static-name", "string", "shared::audio.paramcvt.text", "", "", "A,B", {}},
    {"ui-param-static-shift", "sc-static-shift", "string", "shared::audio.paramcvt.text", "", "", "0,0", {}},
};

inline bool ContainerClassesRegistered = false;

class SpectrumContainerTest : public ListTest {
protected:
    void SetUp() override {
        ensureViewRegistry();
        ListTest::SetUp();
        if (!ContainerClassesRegistered) {
            ContainerClassesRegistered = true;
            static const CreatorRow rows[] = {
                {"test:sc-spectrum", &CSpectrum::create, &CSpectrum::registerHandlers},
                {"test:sc-container", &TestContainer::create, &CSpectrumContainer::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        BuildParams = nullptr;
        CObject* io = audio->findObject(CString(".modMain.io-params"));
        ASSERT_NE(io, nullptr);
        const std::size_t first = defs.size();
        for (ParamDecl const& p : Params)
            declare(io, p.param, p.type, p.converter, p.min, p.max, p.defaults, p.extra);
        for (std::size_t i = first; i < defs.size(); ++i)
            live((std::string("plugin.modMain.io-params.") + defs[i].first).c_str(), defs[i].second);
        for (ParamDecl const& p : Params)
            bridge(p.param, std::string("io-params.") + p.param);
        exchange = makeWith<CVizExchange>(ui, "viz-exchange", "ui:viz-exchange",
                                          {{"interface-client", "ui.interface-client"}, {"timer-tag", "core:timer"}});
        tick();
        ASSERT_EQ(errorLines(ui->loadXMLData(CString("SpectrumContainerTest.xml"), false)), "");
        makeWith(ui, "window-shared-data", names::TagWindowSharedData, {});
        makeWith(ui, "window", TagTestWindow, {});
        makeWith(ui, "palette", names::TagDynamicPalette, {{"colors", "Panel"}});
        rootView = makeWith<CView>(ui, "root", names::TagView,
                                   {{"is-root-view", "true"}, {"window", "ui.window"}, {"width", "200"},
                                    {"height", "100"}});
        staticList = ui->findObject(CString(".static-list"));
        importList = ui->findObject(CString(".import-list"));
    }
    void TearDown() override {
        BuildParams = nullptr;
        ListTest::TearDown();
    }

    // A container with the attributes given (after a plot tag and the two lists) and
    // the handles of the parameters named; err receives the result, else it must succeed.
    TestContainer* container(AttrList extra, std::vector<std::string> const& handles = {}, long* err = nullptr) {
        AttrList attrs = {{"spectrum-tag", "test:sc-plot"},
                          {"color-swatch", "ui.swatch"},
                          {"export-label-tag", "test:sc-label"},
                          {"export-specstatic-list", "ui.static-list"},
                          {"export-specimport-list", "ui.import-list"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        BuildParams = [this, handles](CObject* o) {
            for (ParamDecl const& p : Params)
                if (std::find(handles.begin(), handles.end(), p.handle) != handles.end())
                    makeWith<CUIParam>(o, p.handle, "ui:ui-param",
                                       {{"bridge", ("ui." + std::string(p.param) + "-bridge").c_str()}});
        };
        auto* made = makeWith<TestContainer>(rootView, "spectra", "test:sc-container", attrs, err);
        BuildParams = nullptr;
        return made;
    }
    static std::vector<std::string> allHandles() {
        std::vector<std::string> out;
        for (ParamDecl const& p : Params)
            out.push_back(p.handle);
        return out;
    }
    // Writes values to group of a parameter from the instance's side; the editor hears of it.
    void setParam(char const* param, std::vector<double> const& v, int group = 0) {
        write(collector->getParam(CString("plugin.modMain.io-params.") + param), group, 0, v);
        tick();
    }
    void setTexts(char const* param, char const* texts) {
        CUIParam* handle = findHandle(param);
        ASSERT_NE(handle, nullptr);
        std::string all(texts);
        int element = 0;
        for (std::size_t at = 0;; ++element) {
            const std::size_t comma = all.find(',', at);
            handle->setStringValue(element, CString(all.substr(at, comma - at).c_str()), 0);
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        tick();
    }
    CUIParam* findHandle(char const* param) {
        for (ParamDecl const& p : Params)
            if (std::string(p.param) == param)
                return dynamic_cast<CUIParam*>(last->findObject(CString(".") + p.handle));
        return nullptr;
    }
    void publish(std::vector<std::pair<int, char const*>> const& names) {
        Bytes b;
        b.u32((long long)names.size());
        for (auto const& [slot, name] : names)
            b.u32(slot).str(name);
        CMemoryReader r = b.reader();
        ASSERT_EQ(errorLines(exchange->onExportSlotNames(r)), "");
    }
    // The container's plots, in child order.
    static std::vector<CSpectrum*> plots(CObject* c) {
        std::vector<CSpectrum*> out;
        for (cptr<CObject*> const& child : c->getChilds())
            if (auto* p = dynamic_cast<CSpectrum*>(child.get())) out.push_back(p);
        return out;
    }
    // "title/color" of each child of a list.
    static std::vector<std::string> labels(CObject* list) {
        std::vector<std::string> out;
        for (cptr<CObject*> const& child : list->getChilds())
            out.push_back(std::string(child->getStringAttribute(CString("title")).getCStr()) + "/" +
                          child->getStringAttribute(CString("color")).getCStr());
        return out;
    }
    // Runs the bridged releases.
    void settle() {
        loop->pump();
        loop->pump();
    }
    static std::string attr(CObject* o, char const* name) { return o->getStringAttribute(CString(name)).getCStr(); }

    CVizExchange* exchange = nullptr;
    CView* rootView = nullptr;
    CObject* staticList = nullptr;
    CObject* importList = nullptr;
    TestContainer* last = nullptr;
};

TEST_F(SpectrumContainerTest, Smoke) {
    last = container({{"viz-name-extra", "extra"}, {"static-spectrum-count-max", "2"}, {"import-slot-count", "2"}},
                     allHandles());
    ASSERT_NE(last, nullptr);
    for (CSpectrum* p : plots(last))
        std::printf("%s hidden=%s color=%s slot=%s z=%s viz=%s static=%s\n", p->getFullName().getCStr(),
                    attr(p, "is-hidden").c_str(), attr(p, "color-index").c_str(), attr(p, "export-slot").c_str(),
                    attr(p, "z-index").c_str(), attr(p, "viz-name").c_str(), attr(p, "is-static").c_str());
    for (auto const& l : labels(staticList))
        std::printf("label %s\n", l.c_str());
}

} // namespace
} // namespace zek::test
