/*
 * Checks a carousel that publishes the title, text and link of its current entry as attributes and
 * moves through its entries on events. All steps run on one carousel, so each result depends on
 * where the step before it ended. A carousel that lacks its entry list has to report an error when
 * it is created.
 */
#include "CPluginInfoList.h"

#include <gtest/gtest.h>

#include "ControlNames.h"
#include "ControlSurfaceNames.h"
#include "UI/Controls/ControlsTestSupport.h"

namespace zek::test::plugin_info_list_test {
namespace {

using PluginInfoListTest = ControlsTest;

// Joins the three attributes with bars, so a missing link still leaves its place visible, as in
// "Gamma|Third|".
std::string published(CObject* carousel) {
    auto text = [&](char const* name) {
        return std::string(carousel->getStringAttribute(name).convertToASCII().getCStr());
    };
    return text(names::AttrCurrentTitle) + "|" + text(names::AttrCurrentText) + "|" + text(names::AttrCurrentUrl);
}

TEST_F(PluginInfoListTest, StepsThroughTheEntriesAndWrapsAtBothEnds) {
    CObject* carousel = view<CPluginInfoList>("carousel");
    ASSERT_NE(carousel, nullptr);
    EXPECT_EQ("Alpha|First|https://example.com/a", published(carousel));
    // The rows form a chain that starts at Alpha: one step back to Gamma, then four forward
    // through Alpha and Beta to Gamma and Alpha again. The forward wrap is thus passed twice.
    struct Step {
        char const* event;
        char const* expected;
    } const steps[] = {
        {names::EventSelPrev, "Gamma|Third|"}, // wraps back to the last; no "url" publishes empty
        {names::EventSelNext, "Alpha|First|https://example.com/a"}, // and forward to the first
        {names::EventSelNext, "Beta|Second|https://example.com/b"},
        {names::EventSelNext, "Gamma|Third|"},
        {names::EventSelNext, "Alpha|First|https://example.com/a"},
    };
    for (Step const& s : steps) {
        EXPECT_EQ("", errorLines(carousel->runEvent(CString(s.event))));
        EXPECT_EQ(s.expected, published(carousel)) << s.event;
    }
}

TEST_F(PluginInfoListTest, ACarouselWithoutEntriesFailsItsInitialisation) {
    CObject* parent = view("");
    CPluginInfoList* bare = nullptr;
    // The child is created without any content of its own, so its ".plugins" list is not there.
    // Only a part of the message is searched for, as the error may carry more text around it.
    const std::string error =
        errorLines(parent->createChild(bare, CString("test:infolist"), CString("bare"), false, nullptr, nullptr));
    EXPECT_NE(std::string::npos, error.find("Unable to find object '.plugins'")) << error;
}

} // namespace
} // namespace zek::test::plugin_info_list_test
