/*
 * Derives damaged byte strings from well-formed ones and runs a caller's reader on each, counting
 * how many it accepts. The loop draws all damage from one generator, seeded once, and hands it by
 * reference to the mutator, so each mutant depends on the draws before it. Limits and seed come
 * from environment variables, with defaults in the code.
 */
#pragma once
// Byte-level damage for the fuzz tests of readers: mutants of a well-formed record.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace zek::test {

// Byte-level damage of the kinds loaders meet: flipped bits, counts and lengths
// at their extremes, numbers that are not numbers, cut, doubled and lost bytes.
inline std::vector<std::uint8_t> mutate(std::vector<std::uint8_t> b, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    // Keeps b[at] valid for the first round; the same refill at the end of each round covers the
    // next one.
    if (b.empty()) b.push_back(0);
    const int kinds = 1 + int(rng() % 3);
    // One to three rounds, each damaging what the round before left, so position and size are
    // drawn afresh.
    for (int k = 0; k < kinds; ++k) {
        const size_t at = pick(b.size());
        switch (rng() % 8) {
        case 0:
            b[at] ^= std::uint8_t(1u << (rng() % 8));
            break;
        case 1: {
            static const std::uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
            b[at] = values[rng() % 5];
            break;
        }
        case 2: {
            static const std::uint32_t values[] = {0,      1,       31,         32,         33,
                                                   0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
            // Within three bytes of the end the round changes nothing. Otherwise the value goes in
            // low byte first: 0x10000 becomes 00 00 01 00.
            if (at + 4 <= b.size()) {
                const std::uint32_t v = values[rng() % 10];
                for (int i = 0; i < 4; ++i)
                    b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
            }
            break;
        }
        case 3: {
            static const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                                            -std::numeric_limits<double>::quiet_NaN(),
                                            std::numeric_limits<double>::infinity(),
                                            -std::numeric_limits<double>::infinity(),
                                            1e300,
                                            -1e300,
                                            std::numeric_limits<double>::denorm_min(),
                                            0.0};
            if (at + 8 <= b.size()) std::memcpy(&b[at], &values[rng() % 8], 8);
            break;
        }
        case 4:
            b.resize(at);
            break;
        case 5: {
            const size_t n = 1 + pick(16);
            // Clipped at the end: with 10 bytes, at 8 and n 5, only bytes 8 and 9 go.
            b.erase(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + n)));
            break;
        }
        case 6: {
            const size_t n = 1 + pick(16);
            for (size_t i = 0; i < n; ++i)
                b.insert(b.begin() + long(at), std::uint8_t(rng()));
            break;
        }
        default: {
            const size_t n = std::min(b.size() - at, 1 + pick(64));
            // Copied out first, because inserting a vector's own range into itself is not allowed.
            const std::vector<std::uint8_t> copy(b.begin() + long(at), b.begin() + long(at + n));
            b.insert(b.begin() + long(pick(b.size())), copy.begin(), copy.end());
            break;
        }
        }
        if (b.empty()) b.push_back(0);
    }
    return b;
}

inline double envNumber(char const* name, double fallback) {
    char const* text = std::getenv(name);
    // Text that is no number gives 0, not the fallback.
    return text && *text ? std::atof(text) : fallback;
}

// Feeds mutants of the seeds to `use` until ZEK_FUZZ_MUTANTS mutants (default 3000) or
// ZEK_FUZZ_SECONDS seconds (default 4) have passed, whichever comes first; ZEK_FUZZ_SEED picks
// other mutants. Counts the ones `use` accepts.
struct FuzzCount {
    int mutants = 0;
    int loaded = 0;
};
inline FuzzCount fuzz(std::vector<std::vector<std::uint8_t>> const& seeds,
                      std::function<bool(std::vector<std::uint8_t> const&)> const& use) {
    const int most = int(envNumber("ZEK_FUZZ_MUTANTS", 3000));
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(long(1000 * envNumber("ZEK_FUZZ_SECONDS", 4)));
    // The same number and seeds replay the same sequence of mutants; the time limit only decides
    // how far it gets.
    std::mt19937 rng(unsigned(envNumber("ZEK_FUZZ_SEED", 72)));
    FuzzCount count;
    // Seeds are used in turn: with three of them, mutant 4 comes from seeds[1]. The clock is read
    // only between mutants, so a slow call of use runs past the end.
    for (; count.mutants < most && std::chrono::steady_clock::now() < end; ++count.mutants)
        count.loaded += use(mutate(seeds[std::size_t(count.mutants) % seeds.size()], rng)) ? 1 : 0;
    std::printf("%d mutants, %d loaded\n", count.mutants, count.loaded);
    return count;
}

} // namespace zek::test
