/*
 * Opens a page on request, remembers the day on which that was done, and writes that day into the
 * control's own title. initChilds takes the title attribute as a template and reads the stored
 * date; onCheck replaces the date in memory and in the store. Both then end in updateTitle, which
 * builds the title anew from the saved template and the date, so initChilds has to run before a
 * check.
 */
#include "CLastCheckDate.h"

#include "CAppData.h"
#include "CErrorCode.h"
#include "ControlNames.h"

#define SourcePath "UI/Controls/CLastCheckDate"

namespace zek {

CObject* CLastCheckDate::create() {
    return new CLastCheckDate;
}

void CLastCheckDate::registerHandlers(CObjectHandlers& handlers) {
    CTextView::registerHandlers(handlers);
    handlers.regEvent(CString(names::EventCheck), &_onCheck);
}

long CLastCheckDate::_onCheck(CObject* object) {
    auto* self = static_cast<CLastCheckDate*>(object);
    if (long err = self->onCheck()) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

CLastCheckDate::~CLastCheckDate() = default;

long CLastCheckDate::initChilds() {
    if (long err = CTextView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    urlOpener.bindRequired(this, CString(names::PathURLOpener), CString::EmptyString, nullptr, CString::EmptyString);
    // Kept apart because updateTitle overwrites this same attribute: after the first write the
    // placeholder is gone from it.
    titleFormat = getStringAttribute(CString(names::AttrTitle));
    // An unreadable item reads as the empty date.
    lastCheckDate = AppDataLocal.getString(CString(names::ItemLastCheckDate), CString());
    if (long err = updateTitle()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CLastCheckDate::updateTitle() {
    CString text;
    if (!lastCheckDate.isEmpty()) {
        text = titleFormat;
        // The search goes on after each inserted date: a date is never replaced into.
        const CString field(names::LastCheckDateField);
        for (int at = text.find(field); at >= 0; at = text.find(field, at + lastCheckDate.getLength()))
            text.replace(at, field.getLength(), lastCheckDate);
    }
    if (long err = setAttributeLiteral(CString(names::AttrTitle), text, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

CString CLastCheckDate::formatDate(CString const& ctimeText) {
    CStringList pieces;
    // Example: "Thu Mar  5 12:00:00 2026" with its final newline gives Thu, Mar, 5, 12:00:00 and
    // 2026; pieces 1, 2 and 4 make "Mar 5, 2026", and trim takes the newline off the year.
    ctimeText.split(pieces, ' ', true, true);
    if (pieces.getCount() != 5) return CString();
    CString date(pieces[1]);
    date += " ";
    date += CString::itos(pieces[2].getInt(0));
    date += ", ";
    date += pieces[4].trim();
    return date;
}

std::time_t CLastCheckDate::getCurrentTime() const {
    return std::time(nullptr);
}

long CLastCheckDate::onCheck() {
    CURLOpener* opener = urlOpener.get();
    if (!opener) return 0;
    CAttributeMap none;
    opener->runEventBridged(getFullName(), CString(names::EventOpenURL), none);
    const std::time_t now = getCurrentTime();
    char text[64] = {};
    const CString date = ctime_r(&now, text) ? formatDate(CString(text)) : CString();
    // When the time can't be turned into a date, the earlier date stays in memory and in the
    // store, and the title is built from it.
    if (!date.isEmpty()) {
        lastCheckDate = date;
        AppDataLocal.setString(CString(names::ItemLastCheckDate), date, this);
    }
    if (long err = updateTitle()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek
