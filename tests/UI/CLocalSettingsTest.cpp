/*
 * Checks how the interface scale is read from the local store: text that starts as a positive
 * number gives the scale, with a comma accepted as the decimal point, and anything else falls back
 * to 1.0.
 */
#include "CLocalSettings.h"

#include <gtest/gtest.h>

#include "CAppData.h"
#include "WindowNames.h"
#include "WindowTestSupport.h"
#include "ZekTestStores.h"

namespace zek::test::local_settings_test {
namespace {

TEST(CLocalSettingsTest, ScaleFromTheLocalStore) {
    // Has to stand before the first read, which expects a store without a scale.
    ScopedStores stores;
    // Nothing stored yet.
    EXPECT_EQ(LocalSettings.getScale(), 1.0);
    struct Case {
        char const* stored;
        double scale;
    };
    const Case cases[] = {
        {"1.25", 1.25}, {"1,5", 1.5}, {"2e-1", 0.2}, {"1.", 1.0}, {"big", 1.0}, {"", 1.0},
        // Zero or below would draw nothing, or mirrored: 1.0 instead.
        {"0", 1.0},     {"-1", 1.0},  {"-0.5", 1.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.stored);
        AppDataLocal.setString(names::ItemUIScale, c.stored, nullptr);
        EXPECT_DOUBLE_EQ(LocalSettings.getScale(), c.scale);
    }
    // Bytes that are no string field.
    CAppData::ByteBuffer junk;
    junk.allocinit(2);
    junk.data[0] = 0xFF;
    junk.data[1] = 0xFF;
    // Stored under the string type, so the type alone does not give it away: the content itself
    // must fail to read.
    AppDataLocal.setData(names::ItemUIScale, junk, nullptr, CAppData::IdString);
    EXPECT_EQ(LocalSettings.getScale(), 1.0);
}

} // namespace
} // namespace zek::test::local_settings_test
