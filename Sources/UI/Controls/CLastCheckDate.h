#pragma once
#include <ctime>

#include "CTarget.h"
#include "CTextView.h"
#include "CURLOpener.h"

namespace zek {

// The version-check link ("ui:last-check-date"): on "check" it has its URL-opener
// child ".url-opener" open the version-check page, stores today's local date as
// the item "last-check-date" of the local application data, and shows it through
// its "title" template, in which "%date%" stands for the date ("Mar 5, 2026").
// Every instance shares the item; one opened later shows the new date.
//
// Ownership: the opener is borrowed and resolved at each use. Thread: the UI thread.
class CLastCheckDate : public CTextView {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    ~CLastCheckDate() override;

    long initChilds() override;
    virtual long onCheck();
    // Sets "title" from the template, or to the empty text without a date.
    long updateTitle();

    // The date in the C library's text form of a time (weekday, month, day, time,
    // year): "Mar 5, 2026"; empty when the text is not made of those five pieces.
    static CString formatDate(CString const& ctimeText);

    CString const& getLastCheckDate() const { return lastCheckDate; }

protected:
    // The clock of the check; tests give a fixed time.
    virtual std::time_t getCurrentTime() const;

private:
    static long _onCheck(CObject* object);

    CString lastCheckDate;
    CString titleFormat;
    CTarget<CURLOpener*> urlOpener;
};

} // namespace zek
