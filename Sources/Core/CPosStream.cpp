/*
 * Narrows 64-bit stream positions and sizes to int, passing on errors of the virtual getters and
 * refusing values too large for the result.
 */
#include "CPosStream.h"

#include "CErrorCode.h"

namespace zek {

namespace {

constexpr long long Limit2GB = 0x80000000LL;

} // namespace

long CPosStream::getPositionInt32(int& pos) {
    // Fetched into a local first, so pos changes only on success. 2147483647 still passes;
    // 2147483648 is refused because the cast below could not keep it.
    long long value = 0;
    if (long err = getPosition(value)) return ZEK_PASS_ERROR(err, "Core/CPosStream");
    if (value >= Limit2GB)
        return ZEK_ERROR(
            0, "Core/CPosStream", getFullName(),
            "@zekstr_CPosStream_getPositionInt32_Greater2GB The size of the stream is above allowed "
            "2 GB.");
    pos = (int)value;
    return 0;
}

long CPosStream::getSizeInt32(int& size) {
    long long value = 0;
    if (long err = getSize(value)) return ZEK_PASS_ERROR(err, "Core/CPosStream");
    if (value >= Limit2GB)
        return ZEK_ERROR(
            0, "Core/CPosStream", getFullName(),
            "@zekstr_CPosStream_getSizeInt_Greater2GB The size of the stream is above allowed 2 GB.");
    size = (int)value;
    return 0;
}

} // namespace zek
