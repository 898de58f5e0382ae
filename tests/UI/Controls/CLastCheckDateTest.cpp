/*
 * Checks the control that shows the date of the last check: how the date is cut from the clock
 * text, how it enters the title template and when it is stored. A check writes the date to
 * AppDataLocal at once, but the page opens only when the loop is pumped. A control created later
 * takes its date from that store, so several tests store an item first and then make the control.
 * The clock is fixed through CFixedClockCheckDate::FixedTime, which has to be set before the check
 * event runs.
 */
#include "CLastCheckDate.h"

#include <gtest/gtest.h>

#include <string>

#include "CAppData.h"
#include "ControlNames.h"
#include "UI/Controls/TextControlsTestSupport.h"
#include "ZekTestStores.h"

namespace zek::test::last_check_date_test {
namespace {

class LastCheckDateTest : public TextControlsTest {
protected:
    static std::string title(CTextView* v) { return str(v->getEditor()->getParagraph(0)->text); }
    // The fallback "-" marks a missing item, so a test can tell that nothing was recorded.
    static std::string stored() { return str(AppDataLocal.getString(CString(names::ItemLastCheckDate), CString("-"))); }
    ScopedStores stores; // each case starts without a stored date
};

TEST(LastCheckDateFormat, TakesMonthDayWithoutPaddingAndYearFromTheClockText) {
    // The day is read as a number, which drops its padding: "05" and " 5" both give 5. A day that
    // is no number, "xx", becomes 0 while the month and year are kept.
    struct Case {
        char const* ctimeText;
        char const* date;
    } const cases[] = {
        {"Thu Mar  5 12:00:00 2026\n", "Mar 5, 2026"},
        {"Sat Dec 12 09:30:00 2026\n", "Dec 12, 2026"},
        {"Sun Mar 05 12:00:00 2026", "Mar 5, 2026"},
        {"Thu Mar xx 12:00:00 2026\n", "Mar 0, 2026"},
        {"Thu Mar 5 2026\n", ""},
        {"", ""},
    };
    for (Case const& c : cases) EXPECT_EQ(c.date, str(CLastCheckDate::formatDate(CString(c.ctimeText)))) << c.ctimeText;
}

TEST_F(LastCheckDateTest, ACheckOpensThePageStoresTheLocalDateAndASecondTreeShowsIt) {
    auto* v = view<CLastCheckDate>("last-check-date");
    EXPECT_EQ("", title(v));
    EXPECT_EQ("-", stored());

    // The clock is set to noon in local time, so the expected day does not depend on the time zone
    // of the machine.
    CFixedClockCheckDate::FixedTime = localNoon(2026, 3, 5);
    ASSERT_EQ("", errorLines(v->runEvent(CString(names::EventCheck))));
    EXPECT_EQ("(last checked on Mar 5, 2026)", title(v));
    EXPECT_EQ("Mar 5, 2026", stored());
    EXPECT_TRUE(OpenedURLs.empty()); // posted to the tree's thread
    loop->pump();
    EXPECT_EQ((std::vector<std::string>{"ui.root.last-check-date.url-opener https://example.com/version-check"}),
              OpenedURLs);

    // An editor opened later reads the date from the store.
    CObject* second = new CObject;
    // The tree goes into the keeper before the first ASSERT below, since a failed ASSERT returns
    // from the test at once.
    CObjectKeeper<CObject*> keeper;
    keeper = second;
    second->initRoot(new CNotifyServer);
    ASSERT_EQ(0, second->init());
    ASSERT_EQ(0, second->initAttrs());
    ASSERT_EQ(0, second->initChilds());
    ASSERT_EQ("", errorLines(second->loadXMLData(fixture(), false)));
    auto* other = dynamic_cast<CLastCheckDate*>(second->findObject("ui.root.last-check-date"));
    ASSERT_NE(nullptr, other);
    EXPECT_EQ("(last checked on Mar 5, 2026)", title(other));
}

TEST_F(LastCheckDateTest, TheTitleTemplateTakesTheStoredDateAtEveryMark) {
    // The order of the rows matters: the one without an item must come first, because the store
    // lasts for the whole test and each later row leaves its item there. Marks are replaced in a
    // single pass: the stored "x%date%" goes into both places of "%date% / %date%" and the marks
    // it brings along stay as text.
    struct Case {
        char const* stored; // null: no item
        char const* tmpl;
        char const* title;
    } const cases[] = {
        {nullptr, "(last checked on %date%)", ""},
        {"Dec 12, 2026", "(last checked on %date%)", "(last checked on Dec 12, 2026)"},
        {"Dec 12, 2026", "Checked", "Checked"},
        {"x%date%", "%date% / %date%", "x%date% / x%date%"},
        {"", "(last checked on %date%)", ""},
    };
    int n = 0;
    for (Case const& c : cases) {
        if (c.stored) AppDataLocal.setString(CString(names::ItemLastCheckDate), CString(c.stored), nullptr);
        // The title is formed from what the store holds when the control is made, so each row
        // creates a new control after storing its date. The counter gives them separate names,
        // check0, check1 and so on, under the same parent.
        auto* v = makeWith<CLastCheckDate>(view(""), ("check" + std::to_string(n++)).c_str(), "test:last-check-date",
                                           {{names::AttrFontName, "ui.font"}, {names::AttrTitle, c.tmpl}});
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(c.title, title(v)) << c.tmpl;
    }
}

TEST_F(LastCheckDateTest, AStoredItemThatIsNoStringShowsNoDate) {
    CAppData::ByteBuffer bytes;
    bytes.replaceStorage(2);
    bytes.data[0] = 0xFF;
    bytes.data[1] = 0xFF;
    // The item is stored under IdString, so it is the two bytes, not the id, that keep it from
    // being read as a string.
    AppDataLocal.setData(CString(names::ItemLastCheckDate), bytes, nullptr, CAppData::IdString);
    auto* v = makeWith<CLastCheckDate>(view(""), "damaged", "test:last-check-date",
                                       {{names::AttrFontName, "ui.font"}, {names::AttrTitle, "(last checked on %date%)"}});
    ASSERT_NE(nullptr, v);
    EXPECT_EQ("", title(v));
}

TEST_F(LastCheckDateTest, WithoutAnOpenerACheckNeitherOpensNorRecords) {
    // Made directly and not from the fixture, this control has no "url-opener" child, unlike the
    // one in the first test. The clock is still set and the loop still pumped, so that only the
    // missing opener can explain why nothing is opened or stored.
    auto* v = makeWith<CLastCheckDate>(view(""), "lonely", "test:last-check-date",
                                       {{names::AttrFontName, "ui.font"}, {names::AttrTitle, "(last checked on %date%)"}});
    ASSERT_NE(nullptr, v);
    CFixedClockCheckDate::FixedTime = localNoon(2026, 3, 5);
    ASSERT_EQ("", errorLines(v->runEvent(CString(names::EventCheck))));
    loop->pump();
    EXPECT_TRUE(OpenedURLs.empty());
    EXPECT_EQ("-", stored());
    EXPECT_EQ("", title(v));
    EXPECT_GE(logged("Target object not found: .url-opener"), 1);
}

} // namespace
} // namespace zek::test::last_check_date_test
