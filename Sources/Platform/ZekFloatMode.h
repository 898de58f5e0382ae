#pragma once
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace zek::platform {

// Flush-to-zero and denormals-are-zero for the length of a scope, the caller's mode
// restored at its end. For the audio thread's processing calls: denormal values,
// far below anything audible, would make every operation on them many times slower.
class DenormalsOff {
public:
#if defined(__x86_64__) || defined(__i386__)
    static constexpr unsigned FlushToZero = 0x8000;
    static constexpr unsigned DenormalsAreZero = 0x0040;

    DenormalsOff() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | FlushToZero | DenormalsAreZero); }
    ~DenormalsOff() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
#else
    DenormalsOff() noexcept {}
#endif

public:
    DenormalsOff(DenormalsOff const&) = delete;
    DenormalsOff& operator=(DenormalsOff const&) = delete;
};

} // namespace zek::platform
