#pragma once
// Filters made from their declarations, bound to live parameters of the collector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../AudioParamObjTestSupport.h"
#include "CConsole.h"
#include "Filters/CAudioParamFilter.h"

namespace zek::test {

// Keeps every log line while it is installed.
class CLogCapture : public CConsole {
public:
    CLogCapture() : previous_(CConsole::Console) { CConsole::Console = this; }
    ~CLogCapture() override { CConsole::Console = previous_; }
    void echo(char const* text) override { lines.emplace_back(text); }
    bool contains(char const* part) const {
        for (auto const& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    CConsole* previous_;
};

class FilterTest : public ParamObjTest {
protected:
    // A declaration of tag under "audio", a filter from it bound to the full names.
    CPtrKeeper<CAudioParamFilter*> makeFilter(char const* tag, char const* src, char const* dst,
                                              Attrs extra = {}) {
        std::vector<std::pair<char const*, char const*>> attrs = {{"src", src}, {"dst", dst}};
        for (auto const& a : extra)
            attrs.push_back(a);
        CAttributeMap map;
        for (auto const& [k, v] : attrs)
            map[CString(k)].assignOptimal(CString(v));
        CAudioParamFilterDef* def = nullptr;
        const std::string name = "filter" + std::to_string(defCount++);
        EXPECT_EQ(audio->createChild(def, tag, name.c_str(), false, &map, nullptr), 0);
        CPtrKeeper<CAudioParamFilter*> filter(def ? def->createParamFilter() : nullptr);
        if (!filter) return filter;
        EXPECT_EQ(message(filter->init(def, collector, def->srcNames, def->dstNames)), "");
        filter->attach();
        return filter;
    }
    int defCount = 0;
};

} // namespace zek::test
