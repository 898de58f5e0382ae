#pragma once
// The shipped colour schemes as tests read them: the embedded bank of "uicolor-presets"
// and the palette record each scheme preset carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "CAppData.h"
#include "CDynamicColor.h"
#include "CDynamicPalette.h"
#include "CMemoryReader.h"
#include "CSharedBanks.h"
#include "CValueList.h"
#include "Core/CObjectTestSupport.h"
#include "ListNames.h"
#include "UIParamNames.h"
#include "ViewNames.h"
#include "ZekTestEnv.h"
#include "ZekTestErrors.h"
#include "ZekTestResources.h"

namespace zek::test {

// The contrast ratio of two colours given as 8-bit red, green and blue (1 to 21; text wants 4.5).
inline double contrastRatio(int const (&a)[3], int const (&b)[3]) {
    auto luminance = [](int const (&rgb)[3]) {
        const double weights[] = {0.2126, 0.7152, 0.0722};
        double sum = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double c = rgb[i] / 255.0;
            sum += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A tree that can load the palette fixture ("PaletteTest.xml", embedded by the program): the
// palette's classes registered, the preferences of a folder of its own.
class PaletteTreeTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            enterTestResources();
            static const CreatorRow rows[] = {
                {names::TagDynamicPalette, &CDynamicPalette::create, &CObject::registerHandlers},
                {names::TagDynamicColor, &CDynamicColor::create, &CDynamicColor::registerHandlers},
                {names::TagValueListManual, &CValueList::create, &CValueList::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        ObjectTreeTest::SetUp();
    }
};

// The embedded bank list of the shipped schemes (Dark, Light, High contrast).
inline CSharedBanks::BankList shippedSchemes() {
    enterProductResources();
    CAppData::ByteBuffer bytes;
    AppDataGlobal.getData("uicolor-presets", bytes, CSharedBanks::ItemTag, false);
    CSharedBanks::BankList banks;
    EXPECT_EQ(errorLines(CSharedBanks::readRecord(bytes, banks)), "");
    return banks;
}

// The palette's scheme record of a scheme preset (what CDynamicPalette::applyScheme takes),
// checked on the way: the preset item "palette" exported from the palette parameter as raw data.
inline CAppData::ByteBuffer schemeRecord(CAudioPreset const& preset) {
    CAppData::ByteBuffer record;
    auto* item = preset.items.findNode(CString("palette"));
    EXPECT_NE(item, nullptr);
    if (!item) return record;
    CMemoryReader blob(item->value.data);
    CString definition;
    long long header[7] = {}, length = 0; // storage: version, size, type, groups; items: count, id, type
    EXPECT_EQ(blob.readString(definition), 0);
    EXPECT_EQ(str(definition), "audio.modMain.uicolor-params.palette");
    for (long long& v : header)
        EXPECT_EQ(blob.readDWord32LE(v), 0);
    EXPECT_EQ(header[2], 2); // raw data
    EXPECT_EQ(blob.readDWord32LE(length), 0);
    record.allocinit((int)length);
    EXPECT_EQ(blob.read(record.data, (int)length), 0);
    return record;
}

} // namespace zek::test
