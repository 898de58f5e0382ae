#include "CAudioEnv.h"

namespace zek {

std::atomic<std::uint32_t> CAudioEnv::rndinit{0};

CObject* CAudioEnv::create() {
    return new CAudioEnv;
}

} // namespace zek
