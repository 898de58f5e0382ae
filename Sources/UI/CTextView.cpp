#include "CTextView.h"

#include <cmath>

#include "CErrorCode.h"
#include "CWindowSharedData.h"
#include "ListNames.h"
#include "Resources/CFontObject.h"
#include "TextNames.h"
#include "ViewNames.h"
#include "WindowNames.h"

#define SourcePath "UI/CTextView"

namespace zek {

namespace {

constexpr double Epsilon = CTextWrapper::Epsilon;

CString name(char const* text) {
    return CString(text);
}
} // namespace

#define ZEK_TEXTVIEW_ATTR(fn)                                                                                \
    long CTextView::_##fn(CObject* object, CAttribute& value) {                                             \
        auto* self = static_cast<CTextView*>(object);                                                        \
        if (long err = self->fn(value)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());         \
        return 0;                                                                                            \
    }
#define ZEK_TEXTVIEW_EVENT(fn)                                                                               \
    long CTextView::_##fn(CObject* object) {                                                                 \
        auto* self = static_cast<CTextView*>(object);                                                        \
        if (long err = self->fn()) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());              \
        return 0;                                                                                            \
    }

ZEK_TEXTVIEW_ATTR(attrFontName)
ZEK_TEXTVIEW_ATTR(attrIsParagraphHoverable)
ZEK_TEXTVIEW_ATTR(attrIsParagraphSelectable)
ZEK_TEXTVIEW_ATTR(attrIsTextWrapped)
ZEK_TEXTVIEW_ATTR(attrLineHeightModifier)
ZEK_TEXTVIEW_ATTR(attrMaxTextHeight)
ZEK_TEXTVIEW_ATTR(attrParagraphSpacing)
ZEK_TEXTVIEW_ATTR(attrTextAlignment)
ZEK_TEXTVIEW_ATTR(attrTextAlignmentV)
ZEK_TEXTVIEW_ATTR(attrTitle)
ZEK_TEXTVIEW_EVENT(onCopy)
ZEK_TEXTVIEW_EVENT(onPaste)
ZEK_TEXTVIEW_EVENT(onTextSourceUpdate)

long CTextView::_onAutoClick(CObject* object, CAttributeMap& args) {
    auto* self = static_cast<CTextView*>(object);
    if (long err = self->onAutoClick(args)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CTextViewEditBoxSeam::showEditBox(int, bool) {
    return 0;
}

CObject* CTextView::create() {
    return new CTextView;
}

void CTextView::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr(name(names::AttrFontName), &_attrFontName);
    handlers.regAttr(name(names::AttrIsParagraphHoverable), &_attrIsParagraphHoverable);
    handlers.regAttr(name(names::AttrIsParagraphSelectable), &_attrIsParagraphSelectable);
    handlers.regAttr(name(names::AttrIsTextWrapped), &_attrIsTextWrapped);
    handlers.regAttr(name(names::AttrLineHeightModifier), &_attrLineHeightModifier);
    handlers.regAttr(name(names::AttrMaxTextHeight), &_attrMaxTextHeight);
    handlers.regAttr(name(names::AttrParagraphSpacing), &_attrParagraphSpacing);
    handlers.regAttr(name(names::AttrTextAlignment), &_attrTextAlignment);
    handlers.regAttr(name(names::AttrTextAlignmentV), &_attrTextAlignmentV);
    handlers.regAttr(name(names::AttrTitle), &_attrTitle);
    handlers.regEvent(name(names::EventAutoClick), &_onAutoClick);
    handlers.regEvent(name(names::EventCopy), &_onCopy);
    handlers.regEvent(name(names::EventPaste), &_onPaste);
    handlers.regEvent(name(names::EventTextSourceUpdate), &_onTextSourceUpdate);
}

CTextView::~CTextView() = default;

CTextEditor& CTextView::ensureEditor() {
    if (!editor.get()) {
        const double scale = windowSharedData ? windowSharedData->getVisualScale() : 1.0;
        editor = new CTextEditor(this, scale);
    }
    return *editor.get();
}

// --- Life ---

long CTextView::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isMousePressed = false;
    const CString& opacity = getStringAttribute(name(names::AttrDisabledParagraphOpacity));
    if (!opacity.isEmpty()) disabledParagraphOpacity = getDoubleAttribute(name(names::AttrDisabledParagraphOpacity));
    separatorChar = getStringAttribute(name(names::AttrSeparatorChar));
    isEditBoxOnDblClick = getBoolAttribute(name(names::AttrIsEditBoxOnDblClick));
    isEditBoxOnSingleClick = !isEditBoxOnDblClick && getBoolAttribute(name(names::AttrIsEditBoxOnSingleClick));
    isEditBoxOnClick = !isEditBoxOnDblClick && getBoolAttribute(name(names::AttrIsEditBoxOnClick));
    doSendSameResult = getBoolAttribute(name(names::AttrDoSendSameResult));
    maxParagraphLength = getIntAttribute(name(names::AttrMaxParagraphLength));

    // A fresh editor, at the window's scale now that the shared data is bound.
    editor.reset();
    CTextEditor& e = ensureEditor();
    e.isPassword = getBoolAttribute(name(names::AttrIsPassword));
    const CString& readOnly = getStringAttribute(name(names::AttrIsReadOnly));
    e.isReadOnly = readOnly.isEmpty() || getBoolAttribute(name(names::AttrIsReadOnly));
    e.setAcceptChars(getStringAttribute(name(names::AttrAcceptChars)));
    e.activeParagraphPrefix = getStringAttribute(name(names::AttrActiveParagraphPrefix));
    e.allowNoParagraphs = getBoolAttribute(name(names::AttrAllowNoParagraphs));
    isTextWrapped = getBoolAttribute(name(names::AttrIsTextWrapped));
    e.setIsWrapped(isTextWrapped);
    e.maxParagraphLength = maxParagraphLength;
    return 0;
}

long CTextView::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    CTextEditor& e = ensureEditor();
    if (getStringAttribute(name(names::AttrTitle)).isEmpty()) {
        e.clearParagraphs();
        const CString source(names::AttrTextSource);
        dynListTarget.bindByAttr(this, source, CString::EmptyString, nullptr);
        if (dynListTarget.get()) {
            dynListParentId = getStringAttribute(name(names::AttrDynamicListParentId)).isEmpty()
                                  ? -1
                                  : getIntAttribute(name(names::AttrDynamicListParentId));
            dynListParentItem = getIntAttribute(name(names::AttrDynamicListParentItem));
            dynListTarget.listen(name(names::EventDynamicListUpdated), name(names::EventTextSourceUpdate));
            if (long err = updateFromTextSource()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        } else {
            if (getBoolAttribute(name(names::AttrIsTextSourceForced)))
                valueListTarget.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, source);
            else
                valueListTarget.bindByAttr(this, source, CString::EmptyString, nullptr);
            valueListTarget.listen(name(names::EventValuesChanged), name(names::EventTextSourceUpdate));
            if (valueListTarget.get()) {
                if (long err = updateFromTextSource()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            } else {
                CStringList texts;
                CValueList::convertObjectToStrings(this, texts);
                for (int i = 0; i < texts.getCount(); ++i) e.addParagraph(texts[i]);
                if (long err = updateCompactSize()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            }
        }
    }
    const int maxItems = getIntAttribute(name(names::AttrMaxItemCount));
    if (maxItems > 0) {
        e.update();
        const double height =
            ((maxItems + 1) * (e.ascent + e.descent) + maxItems * e.paragraphSpacing) / getVisualScale();
        if (long err = setAttribute(name(names::AttrMaxTextHeight), height, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    const CString& selected = getStringAttribute(name(names::AttrSelectedParagraph));
    e.selectParagraph(selected.isEmpty() ? -1 : getIntAttribute(name(names::AttrSelectedParagraph)));
    return 0;
}

// --- Attributes ---

long CTextView::attrFontName(CAttribute& value) {
    const CString text(value.getString());
    if (text.isEmpty())
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    if (text == fontName) return 0;
    fontName = text;
    auto* font = dynamic_cast<CFontObject*>(findObject(text));
    if (!font)
        return ZEK_ERROR(0, SourcePath, getFullName(), "@zekstr_CTextView_attrFontName_NoFont Font '%1' not found.",
                         text);
    if (long err = ensureEditor().setFontObject(font)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return updateCompactSize();
}

long CTextView::attrIsParagraphHoverable(CAttribute& value) {
    ensureEditor().isParagraphHoverable = value.getBool(false);
    return 0;
}

long CTextView::attrIsParagraphSelectable(CAttribute& value) {
    ensureEditor().isParagraphSelectable = value.getBool(false);
    return 0;
}

long CTextView::attrIsTextWrapped(CAttribute& value) {
    const bool wrapped = value.getBool(false);
    if (wrapped != isTextWrapped) {
        isTextWrapped = wrapped;
        ensureEditor().setIsWrapped(wrapped);
    }
    return 0;
}

long CTextView::attrLineHeightModifier(CAttribute& value) {
    ensureEditor().setLineHeightModifier(value.getDouble(0.0) * getVisualScale());
    return 0;
}

long CTextView::attrMaxTextHeight(CAttribute& value) {
    maxTextHeight = value.getDouble(0.0);
    requestTextRelayout();
    return 0;
}

long CTextView::attrParagraphSpacing(CAttribute& value) {
    ensureEditor().setParagraphSpacing(value.getDouble(0.0) * getVisualScale());
    return 0;
}

long CTextView::attrTextAlignment(CAttribute& value) {
    const CString& text = value.getString();
    auto align = CTextWrapper::AlignCenter;
    if (text == names::TextAlignLeft)
        align = CTextWrapper::AlignLeft;
    else if (text == names::TextAlignRight)
        align = CTextWrapper::AlignRight;
    else if (text == names::TextAlignJustify)
        align = CTextWrapper::AlignJustify;
    CTextEditor& e = ensureEditor();
    if (align != e.textAlignment) {
        e.setTextAlignment(align);
        requestFullTextRedraw();
    }
    return 0;
}

long CTextView::attrTextAlignmentV(CAttribute& value) {
    const auto align = value.getString() == names::TextAlignTop ? CTextWrapper::AlignVTop : CTextWrapper::AlignVCenter;
    CTextEditor& e = ensureEditor();
    if (align != e.textAlignmentV) {
        e.setTextAlignmentV(align);
        requestFullTextRedraw();
    }
    return 0;
}

long CTextView::attrTitle(CAttribute& value) {
    if (isFocused) return 0;
    const CString text(value.getString());
    CTextEditor& e = ensureEditor();
    if (e.getParagraphCount() < 2 && text == e.getParagraph(0)->text) return 0;
    title = text;
    e.clearParagraphs();
    e.addParagraph(text);
    if (long err = updateCompactSize()) return err;
    requestFullTextRedraw();
    return 0;
}

// --- Text ---

int CTextView::addParagraph(CString const& text, bool update) {
    const int index = ensureEditor().addParagraph(text);
    if (update)
        if (long err = updateCompactSize()) {
            CString text;
            isError(err, text, true);
            writeToLogNamed(text);
            freeErrorCode(err);
        }
    return index;
}

CString CTextView::cutAtSeparator(CString const& text, CString const& separator) {
    if (separator.isEmpty()) return text;
    const int at = text.rfind(separator);
    return at < 0 ? text : text.substr(0, at);
}

long CTextView::updateFromTextSource() {
    CTextEditor& e = ensureEditor();
    noItems = false;
    e.clearParagraphs();
    if (CDynListObject* list = dynListTarget.get()) {
        subListId = list->getSubListId(dynListParentId, dynListParentItem);
        values.clear();
        list->listItems.erase(subListId);
        list->generateList(subListId, values);
        for (int i = 0; i < values.getCount(); ++i) {
            CString text = cutAtSeparator(values[i], separatorChar);
            if (list->listItems.find(subListId) == list->listItems.end()) list->updateListValues(subListId);
            auto items = list->listItems.find(subListId);
            bool disabled = false;
            if (items != list->listItems.end()) {
                auto item = items->value.find(i);
                disabled = item != items->value.end() && item->value.isDisabled;
            }
            if (disabled && CTextWrapper::getItemEnabled(text))
                text = CString(names::MarkupDisabledPrefix) + text;
            e.addParagraph(text);
        }
        e.setActiveParagraph(list->getActiveItem(subListId));
    } else if (CValueList* list = valueListTarget.get()) {
        values = list->getValues(true); // a result carries the whole entry
        const CString& single = getStringAttribute(name(names::AttrTextSourceSingleValue));
        const int only = single.isEmpty() ? -1 : getIntAttribute(name(names::AttrTextSourceSingleValue));
        if (only < 0)
            for (int i = 0; i < values.getCount(); ++i) e.addParagraph(cutAtSeparator(values[i], separatorChar));
        else
            e.addParagraph(only < values.getCount() ? cutAtSeparator(values[only], separatorChar) : CString());
    }
    e.update();
    const bool hasItems = e.getParagraphCount() > 0;
    if (long err = setAttribute(name(names::AttrIsDisabled), hasItems ? 0 : 1, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (!hasItems) {
        e.addParagraph(getStringAttribute(name(names::AttrNoItemsTitle)));
        noItems = true;
    }
    if (long err = updateCompactSize()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    requestFullTextRedraw();
    return 0;
}

long CTextView::onTextSourceUpdate() {
    return updateFromTextSource();
}

long CTextView::updateCompactSize() {
    CTextEditor& e = ensureEditor();
    double w = 0.0, h = 0.0;
    e.getTextSize(w, h);
    const double scale = getVisualScale();
    if (!isTextWrapped) {
        if (!e.isReadOnly) w += 2.0;
        if (long err = setAttribute(name(names::AttrCompactWidth), w / scale, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (long err = setAttribute(name(names::AttrCompactHeight), h / scale, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = updateRatio()) return err;
    e.updateCursor();
    return 0;
}

double CTextView::scrollRatio(double visible, double total) {
    double r = total <= 1.0 ? 1.0 : visible / total;
    r = r < 0.0 ? 0.0 : (r > 1.0 ? 1.0 : r);
    return r > 0.99 ? 1.0 : r;
}

long CTextView::updateRatio() {
    if (!getIsScrollable() || lastClipArea.height < 1.0) return 0;
    CTextEditor& e = ensureEditor();
    double w = 0.0, h = 0.0;
    e.getTextSize(w, h);
    auto const& b = e.innerBorders;
    const double rx = scrollRatio(lastClipArea.width, std::round(b.left + w + b.right));
    const double ry = scrollRatio(lastClipArea.height, std::round(b.top + h + b.bottom));
    struct {
        char const* offset;
        char const* ratio;
        double value;
    } const axes[] = {{names::AttrOffsetX, names::AttrRatioX, rx}, {names::AttrOffsetY, names::AttrRatioY, ry}};
    for (auto const& a : axes) {
        if (getDoubleAttribute(name(a.offset)) > 1.0 - a.value)
            if (long err = setAttribute(name(a.offset), 1.0 - a.value, true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (long err = setAttribute(name(a.ratio), a.value, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return redrawScrollers();
}

long CTextView::handleTextChange() {
    if (long err = sendEvent(name(names::EventTextChanged), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

bool CTextView::getIsTextEditable() const {
    return editor.get() && !editor.get()->isReadOnly;
}

// --- Text owner ---

// The compact size written after each text change carries the relayout.
void CTextView::requestTextRelayout() {}

void CTextView::requestTextRedraw(CRectangle const& area) {
    redrawArea(area);
}

void CTextView::requestFullTextRedraw() {
    redrawAll();
}

} // namespace zek
