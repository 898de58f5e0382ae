#pragma once
// Speaker bits and the standard speaker arrangements. An arrangement is a bit set; its channel count
// is the number of set bits and buffer channels follow ascending bit order. Hosts do not always use
// these exact values for a channel count (some build mono as the single bit 0), so compare
// arrangements by channel count where that is what matters.
#include <bit>

#include "VstInterfaces.h"

namespace zek::vst3::speaker {

inline constexpr Speaker kSpeakerL = 1ull << 0;
inline constexpr Speaker kSpeakerR = 1ull << 1;
inline constexpr Speaker kSpeakerC = 1ull << 2;
inline constexpr Speaker kSpeakerLfe = 1ull << 3;
inline constexpr Speaker kSpeakerLs = 1ull << 4;
inline constexpr Speaker kSpeakerRs = 1ull << 5;
inline constexpr Speaker kSpeakerLc = 1ull << 6;
inline constexpr Speaker kSpeakerRc = 1ull << 7;
inline constexpr Speaker kSpeakerCs = 1ull << 8;
inline constexpr Speaker kSpeakerS = kSpeakerCs;
inline constexpr Speaker kSpeakerSl = 1ull << 9;
inline constexpr Speaker kSpeakerSr = 1ull << 10;
inline constexpr Speaker kSpeakerTc = 1ull << 11;
inline constexpr Speaker kSpeakerM = 1ull << 19;

} // namespace zek::vst3::speaker

namespace zek::vst3::arrangement {

using namespace speaker;

inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = kSpeakerM;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
inline constexpr SpeakerArrangement k30Cine = kSpeakerL | kSpeakerR | kSpeakerC;
inline constexpr SpeakerArrangement k30Music = kSpeakerL | kSpeakerR | kSpeakerCs;
inline constexpr SpeakerArrangement k40Music = kSpeakerL | kSpeakerR | kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement k40Cine = kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerCs;
inline constexpr SpeakerArrangement k31Cine = kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLfe;
inline constexpr SpeakerArrangement k50 = kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement k41Music = kSpeakerL | kSpeakerR | kSpeakerLfe | kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement k51 = k50 | kSpeakerLfe;
inline constexpr SpeakerArrangement k60Cine = k50 | kSpeakerCs;
inline constexpr SpeakerArrangement k60Music = k40Music | kSpeakerSl | kSpeakerSr;
inline constexpr SpeakerArrangement k61Cine = k51 | kSpeakerCs;
inline constexpr SpeakerArrangement k61Music = k41Music | kSpeakerSl | kSpeakerSr;
inline constexpr SpeakerArrangement k70Cine = k50 | kSpeakerLc | kSpeakerRc;
inline constexpr SpeakerArrangement k70Music = k50 | kSpeakerSl | kSpeakerSr;
inline constexpr SpeakerArrangement k71Cine = k51 | kSpeakerLc | kSpeakerRc;
inline constexpr SpeakerArrangement k71Music = k51 | kSpeakerSl | kSpeakerSr;
inline constexpr SpeakerArrangement k80Cine = k70Cine | kSpeakerCs;
inline constexpr SpeakerArrangement k80Music = k70Music | kSpeakerCs;

// Values as hosts store them; a changed constant would break saved layouts.
static_assert(kMono == 0x80000 && kStereo == 0x3 && k30Cine == 0x7 && k30Music == 0x103);
static_assert(k40Music == 0x33 && k40Cine == 0x107 && k31Cine == 0xF && k50 == 0x37 && k41Music == 0x3B);
static_assert(k51 == 0x3F && k60Cine == 0x137 && k60Music == 0x633);
static_assert(k61Cine == 0x13F && k61Music == 0x63B && k70Cine == 0xF7 && k70Music == 0x637);
static_assert(k71Cine == 0xFF && k71Music == 0x63F && k80Cine == 0x1F7 && k80Music == 0x737);

constexpr int32 channelCount(SpeakerArrangement arr) {
    return std::popcount(arr);
}

} // namespace zek::vst3::arrangement
