/*
 * Builds a list of strings, keeps it in a full and a display form and announces it when it
 * changed. doUpdateValues is the centre: it adds the leading entries, lets updateValues append the
 * computed ones, cuts the result to the capacity and splits off the display texts. The first
 * rebuild runs in initChilds, and later ones follow the update event or a new capacity.
 */
#include "CValueList.h"

#include "CErrorCode.h"
#include "CHandlerForward.h"
#include "CoreNames.h"
#include "ListNames.h"
#include "TextNames.h"

#define SourcePath "UI/CValueList"

namespace zek {

CObject* CValueList::create() {
    return new CValueList;
}

void CValueList::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrMaxCapacity, &CValueList::_attrMaxCapacity);
    handlers.regEvent(names::EventUpdateValues, &CValueList::_onUpdateValues);
}

long CValueList::_attrMaxCapacity(CObject* object, CAttribute& value) {
    return ZEK_FORWARD(static_cast<CValueList*>(object)->attrMaxCapacity(value), SourcePath);
}

long CValueList::_onUpdateValues(CObject* object) {
    return ZEK_FORWARD(static_cast<CValueList*>(object)->onUpdateValues(), SourcePath);
}

long CValueList::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    addEmptyValue_ = getBoolAttribute(CString(names::AttrAddEmptyValue));
    addManualItems_ = getBoolAttribute(CString(names::AttrIsAddManualItems));
    separator_ = getStringAttribute(CString(names::AttrSeparatorChar));
    return 0;
}

long CValueList::initChilds() {
    // The base call goes first, because the rebuild reads the children.
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = doUpdateValues()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = sendEvent(CString(names::EventValueListReady), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CValueList::attrMaxCapacity(CAttribute& value) {
    const int n = value.getInt(0);
    if (n == maxCapacity_) return 0;
    maxCapacity_ = n;
    if (getState() < StateChildsDone) return 0; // the first rebuild comes with initChilds
    if (long err = doUpdateValues()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CValueList::onUpdateValues() {
    if (long err = doUpdateValues()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CValueList::updateValues(CStringList& list) {
    convertObjectToStrings(this, list);
    return 0;
}

void CValueList::convertObjectToStrings(CObject* object, CStringList& list) {
    const CString content(names::TagContent), br(names::TagTextViewBr), p(names::TagTextViewP);
    // Collects content and line breaks until a paragraph or the end of the children closes the
    // item.
    CString item;
    for (auto const& child : object->getChilds()) {
        CString const& tag = child->getTag();
        if (tag == content) {
            item += child->getStringAttribute(CString(names::AttrMarkupValue));
        } else if (tag == br) {
            item += names::MarkupLineBreakTag;
        } else if (tag == p) {
            // The paragraph's own text is joined to what was collected before it: content "A", a
            // break and a paragraph "B" make one item. Its nested children follow as items of
            // their own.
            CString const& text = child->getStringAttribute(CString(names::AttrMarkupContent));
            if (!text.isEmpty()) item += text;
            if (!item.isEmpty()) {
                list.add(item);
                item.clear();
            }
            convertObjectToStrings(child.get(), list);
        }
    }
    if (!item.isEmpty()) list.add(item);
}

// Unlike doUpdateValues, this applies neither the capacity nor the separator and does not compare
// with the old strings.
long CValueList::setValues(CStringList const& list) {
    values_ = list;
    fullValues_ = list;
    if (long err = sendEvent(CString(names::EventValuesChanged), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CValueList::doUpdateValues() {
    CStringList list;
    if (addEmptyValue_) list.add(CString(names::EmptyListValue));
    if (addManualItems_) convertObjectToStrings(this, list);
    // Remembers how many entries precede the computed ones, as these do not count towards the
    // capacity. With one leading entry, a capacity of 3 and six computed items, four entries
    // remain. A capacity below 1 means no limit.
    leadCount_ = list.getCount();
    if (long err = updateValues(list)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (maxCapacity_ >= 1 && list.getCount() > leadCount_ + maxCapacity_)
        list.setItemCount(leadCount_ + maxCapacity_);
    CStringList full = list;
    if (!separator_.isEmpty())
        for (int i = 0; i < list.getCount(); ++i) {
            // Only the last separator counts, so "a;b;c" is shown as "a;b", and a text without one
            // is shown whole. The full form was copied before this cut.
            const int at = list[i].rfind(separator_);
            if (at >= 0) list[i] = list[i].substr(0, at);
        }
    // The counts are compared first so that the loop indexes the old lists only when they are
    // equally long. The full texts are compared too, since a changed part behind the separator
    // does not show in the display text.
    bool changed = values_.getCount() != list.getCount();
    for (int i = 0; !changed && i < list.getCount(); ++i)
        changed = values_[i] != list[i] || fullValues_[i] != full[i];
    if (!changed) return 0;
    // Stored before the event goes out, so listeners already read the new strings.
    values_ = list;
    fullValues_ = full;
    if (long err = sendEvent(CString(names::EventValuesChanged), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek
