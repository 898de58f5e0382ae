#pragma once
// Test helpers of the graphic data: byte images, files and damaged copies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CDataSet.h"
#include "CMemoryReader.h"
#include "ZekTestEnv.h"

namespace zek::test {

using Bytes = std::vector<unsigned char>;

// Resized, then copied into: GCC 12 at -O3 warns falsely about vector::insert here.
template <class T> void put(Bytes& b, T v) {
    const std::size_t at = b.size();
    b.resize(at + sizeof(T));
    std::memcpy(b.data() + at, &v, sizeof(T));
}

inline void putU32(Bytes& b, unsigned v) {
    put(b, v);
}

// String field: u32 length, then the bytes.
inline void putString(Bytes& b, std::string const& s) {
    putU32(b, (unsigned)s.size());
    b.insert(b.end(), s.begin(), s.end());
}

// What a data set stores.
inline Bytes storedBytes(CDataSet& set) {
    CDataSet::ByteBuffer buffer;
    EXPECT_EQ(0, set.storeSet(buffer));
    return Bytes(buffer.data, buffer.data + buffer.capacity);
}

// Loads from bytes that a stream lends in place (as an embedded resource does) or
// copies (as a file's are). Lent bytes must outlive what was loaded from them.
inline long loadFrom(CDataSet& set, Bytes const& bytes, bool lent) {
    if (lent) {
        CMemoryReaderStatic reader(bytes.data(), (int)bytes.size());
        return set.loadSetFromStream(&reader);
    }
    CMemoryReader reader(bytes.data(), (int)bytes.size());
    return set.loadSetFromStream(&reader);
}

// Writes the bytes to a file of the folder and returns its path.
inline CString writeFile(TempFolder const& folder, char const* name, Bytes const& bytes) {
    const std::string path = folder / name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        EXPECT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    return CString(path.c_str());
}

// Byte ranges [first, last) of an image.
using ByteRanges = std::vector<std::pair<size_t, size_t>>;

// Calls use with every damaged copy of an image: each truncation, each single-bit
// flip outside the ranges of plain data (where every value is valid), and each of
// the u32 fields at countOffsets set to huge values.
inline void forEachDamagedCopy(Bytes const& image, std::vector<size_t> const& countOffsets,
                               ByteRanges const& plainData, std::function<void(Bytes const&)> const& use) {
    auto isPlain = [&](size_t i) {
        for (auto const& [first, last] : plainData)
            if (i >= first && i < last) return true;
        return false;
    };
    for (size_t n = 0; n < image.size(); ++n)
        use(Bytes(image.begin(), image.begin() + (long)n));
    for (size_t i = 0; i < image.size(); ++i)
        for (int bit = 0; bit < 8 && !isPlain(i); ++bit) {
            Bytes damaged(image);
            damaged[i] ^= (unsigned char)(1 << bit);
            use(damaged);
        }
    for (size_t offset : countOffsets)
        for (unsigned huge : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x00100000u}) {
            Bytes damaged(image);
            std::memcpy(&damaged[offset], &huge, 4);
            use(damaged);
        }
}

} // namespace zek::test
