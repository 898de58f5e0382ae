#include "CAudioEnv.h"

#include <sys/time.h>

namespace zek {

namespace {

// Differs between loads and between modules loaded at once (the stack address).
std::uint32_t clockSeed() {
    timeval now{};
    gettimeofday(&now, nullptr);
    int local = 0;
    const auto mixed = std::uint64_t(now.tv_sec % 1000) * 1000000u + std::uint64_t(now.tv_usec);
    return std::uint32_t(mixed) ^ std::uint32_t(reinterpret_cast<std::uintptr_t>(&local));
}

} // namespace

std::atomic<std::uint32_t> CAudioEnv::rndinit{clockSeed()};

CObject* CAudioEnv::create() {
    return new CAudioEnv;
}

} // namespace zek
