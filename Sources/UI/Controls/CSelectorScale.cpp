/*
 * Shows a scale as a percentage on a drop-down button and stores the scale picked from the
 * button's list. handleScale writes the title, once at the end of initChilds and again whenever
 * "scale" changes. onSelectScale only parses the entry and writes the shared attribute; the title
 * follows when that change comes back through "scale".
 */
#include "CSelectorScale.h"

#include <algorithm>
#include <cmath>

#include "AudioNames.h"  // "scale"
#include "CHandlerForward.h"
#include "ControlNames.h"
#include "ListNames.h"  // "text"

#define SourcePath "UI/Controls/CSelectorScale"

namespace zek {

CObject* CSelectorScale::create() {
    return new CSelectorScale;
}

long CSelectorScale::_attrScale(CObject* object, CAttribute& value) {
    return ZEK_FORWARD(static_cast<CSelectorScale*>(object)->attrScale(value), SourcePath);
}
long CSelectorScale::_onSelectScale(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CSelectorScale*>(object)->onSelectScale(args), SourcePath);
}

void CSelectorScale::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr(names::AttrScale, &_attrScale);
    handlers.regEvent(names::EventSelectScale, &_onSelectScale);
}

long CSelectorScale::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const CString none;
    dropdownButton_.bindByAttr(this, CString(names::AttrDropdownButtonPath), none, nullptr);
    sharedAttribute_.bindByAttr(this, CString(names::AttrSharedAttribute), none, nullptr);
    // The button is bound only just above, so the current scale has to be applied here once.
    if (long err = handleScale(getDoubleAttribute(names::AttrScale)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelectorScale::attrScale(CAttribute& value) {
    if (long err = handleScale(value.getDouble(0.0))) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelectorScale::handleScale(double scale) {
    CButton* button = dropdownButton_.get();
    if (!button) return 0;
    // Halves away from zero; a scale no title can show reads as 0 %.
    const double percent = std::isfinite(scale) ? std::clamp(scale * 100.0, -1e9, 1e9) : 0.0;
    // 1.25 becomes 125.0 and "125%"; 0.333 becomes 33.3 and "33%". The clamp above keeps the
    // rounded number within the range of a 32-bit int, which the cast needs.
    CString title = CString::itos(int(std::lround(percent)));
    title += "%";
    if (long err = button->setAttribute(CString(names::AttrTitle), title, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelectorScale::onSelectScale(CAttributeMap& args) {
    auto* arg = args.findNode(CString(names::ArgText));
    const CString text = arg ? arg->value.getString() : CString();
    // An entry is "shown text;scale": exactly one separator.
    const int cut = text.findChar(';');
    // "125%;1.25" is cut at 4, which leaves "1.25" as the scale. Text with no separator, or with a
    // second one, is ignored.
    if (cut < 0 || text.findChar(';', cut + 1) >= 0) return 0;
    // The range test that follows is written as a negated "less than" so that NaN, for which every
    // such comparison is false, is dropped too.
    const double scale = text.substr(cut + 1).getDouble(0.0);
    // The four-decimal text is written from a 64-bit integer: a scale past it is not stored.
    if (!(std::fabs(scale * 10000.0) < 0x1p63)) return 0;
    CSharedAttribute* shared = sharedAttribute_.get();
    if (!shared) return 0;
    // Rounded to four decimals by way of an integer: 1.25 is passed as 12500, and 1.33333 as
    // 13333, which stands for 1.3333.
    if (long err = shared->setValue(CString::convertIntToStringDec(std::llround(scale * 10000.0), 4)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek
