#pragma once
// The fixture of the controls built on text views: TextControlsTest.xml with a
// group label on a manual list, one whose list is missing, and a last-check date
// whose clock and URL opener the tests control.
#include <ctime>
#include <string>
#include <vector>

#include "CGroupLabel.h"
#include "CLastCheckDate.h"
#include "CURLOpener.h"
#include "CValueList.h"
#include "UI/ViewTestSupport.h"

namespace zek::test {

void enterTextViewFonts();

// The addresses the test opener was asked to open, by the opener's full name.
inline std::vector<std::string> OpenedURLs;

class CTestURLOpener : public CURLOpener {
public:
    static CObject* create() { return new CTestURLOpener; }
    long onOpenURL() override {
        OpenedURLs.push_back(str(getFullName()) + " " + str(getStringAttribute(CString(names::AttrURL))));
        return 0;
    }
};

// A last-check date whose clock stands at FixedTime.
class CFixedClockCheckDate : public CLastCheckDate {
public:
    static inline std::time_t FixedTime = 0;
    static CObject* create() { return new CFixedClockCheckDate; }

protected:
    std::time_t getCurrentTime() const override { return FixedTime; }
};

// Noon of the local day.
inline std::time_t localNoon(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

class TextControlsTest : public ViewTreeTest {
protected:
    char const* fixture() const override { return "TextControlsTest.xml"; }
    void SetUp() override {
        enterTextViewFonts();
        ensureViewRegistry();
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            static CObjectHandlers groupLabel, checkDate, opener, list;
            CGroupLabel::registerHandlers(groupLabel);
            CLastCheckDate::registerHandlers(checkDate);
            CURLOpener::registerHandlers(opener);
            CValueList::registerHandlers(list);
            ASSERT_EQ(0, CObject::registerCreator("test:group-label", &CGroupLabel::create, &groupLabel));
            ASSERT_EQ(0, CObject::registerCreator("test:last-check-date", &CFixedClockCheckDate::create, &checkDate));
            ASSERT_EQ(0, CObject::registerCreator("test:url-opener", &CTestURLOpener::create, &opener));
            ASSERT_EQ(0, CObject::registerCreator("test:value-list", &CValueList::create, &list));
        }
        OpenedURLs.clear();
        ViewTreeTest::SetUp();
        ASSERT_EQ("", errorLines(view("")->updateDelayedOperations()));
    }
};

} // namespace zek::test
