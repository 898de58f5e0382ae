#pragma once
// Byte-level damage for the fuzz tests of readers: mutants of a well-formed record.
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace zek::test {

// Byte-level damage of the kinds loaders meet: flipped bits, counts and lengths
// at their extremes, numbers that are not numbers, cut, doubled and lost bytes.
inline std::vector<std::uint8_t> mutate(std::vector<std::uint8_t> b, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    if (b.empty()) b.push_back(0);
    const int kinds = 1 + int(rng() % 3);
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
            const std::vector<std::uint8_t> copy(b.begin() + long(at), b.begin() + long(at + n));
            b.insert(b.begin() + long(pick(b.size())), copy.begin(), copy.end());
            break;
        }
        }
        if (b.empty()) b.push_back(0);
    }
    return b;
}

} // namespace zek::test
