#pragma once
// The rule of a host's handler on the brackets of an edit: performEdit only between beginEdit and
// endEdit of its parameter, and no begin inside an open one. Each break is kept as text. Not
// locked: a handler called from several threads holds its own lock around it.
#include <set>
#include <string>
#include <vector>

#include "vst3/VstInterfaces.h"

namespace zek::test {

struct GestureRule {
    void begin(vst3::ParamID id) {
        if (!open.insert(id).second) faults.push_back("a second begin of " + std::to_string(id));
    }
    void perform(vst3::ParamID id) {
        if (!open.contains(id)) faults.push_back("an edit of " + std::to_string(id) + " outside its gesture");
    }
    void end(vst3::ParamID id) {
        if (open.erase(id) == 0) faults.push_back("an end of " + std::to_string(id) + " without its begin");
    }

    // The parameters whose gesture is open.
    std::set<vst3::ParamID> open;
    std::vector<std::string> faults;
};

} // namespace zek::test
