/*
 * Fills a text editor object with paragraphs from a title, a dynamic list, a value list or the
 * view's own texts, and turns attribute changes into calls on that editor. Registered handlers
 * receive a plain object pointer, cast it to the view and run the matching method. After a text
 * change the size is measured again and written to the compact size attributes, which updates
 * scroll ratios, height and caret in turn. init must run before initChilds, because it creates the
 * editor that initChilds fills. Editor lengths are in scaled units, while the size attributes are
 * written unscaled. Methods return 0 on success, or an error code that the caller passes on.
 */
#include "CTextView.h"

#include <algorithm>
#include <cmath>

#include "CErrorCode.h"
#include "CWindowSharedData.h"
#include "ListNames.h"
#include "Resources/CFontObject.h"
#include "Resources/CImageSetObject.h"
#include "CViewColors.h"
#include "TextNames.h"
#include "ViewNames.h"
#include "WindowNames.h"

#define SourcePath "UI/CTextView"

namespace zek {

namespace {

// The attributes of the colour slots, by slot.
constexpr char const* ColorSlotAttrs[] = {names::AttrParagraphHoverColor, names::AttrParagraphSelectColor,
                                          names::AttrParagraphSelectTextColor, names::AttrTextColor,
                                          names::AttrTextColor1, names::AttrTextColor2};

CString name(char const* text) {
    return CString(text);
}
} // namespace

// Defines the registered entry point for an attribute method: attrTitle gets _attrTitle, which
// calls it. The cast to CTextView is unchecked, so these functions may only be registered for
// objects of this class or derived from it.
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
ZEK_TEXTVIEW_ATTR(attrParagraphHoverColor)
ZEK_TEXTVIEW_ATTR(attrParagraphSelectColor)
ZEK_TEXTVIEW_ATTR(attrParagraphSelectTextColor)
ZEK_TEXTVIEW_ATTR(attrParagraphSpacing)
ZEK_TEXTVIEW_ATTR(attrTextAlignment)
ZEK_TEXTVIEW_ATTR(attrTextAlignmentV)
ZEK_TEXTVIEW_ATTR(attrTextColor)
ZEK_TEXTVIEW_ATTR(attrTextColor1)
ZEK_TEXTVIEW_ATTR(attrTextColor2)
ZEK_TEXTVIEW_ATTR(attrTitle)
#undef ZEK_TEXTVIEW_ATTR

// The event forwarders: one location line each, of the header, at a fixed line
// per event, so that an error names the event that failed.
namespace {

enum ForwarderLine : int {
    LineAutoClick = 619,
    LineCopy = 628,
    LineCursorTimer = 637,
    LineEditBoxTextChanged = 649,
    LineEditBoxTimer = 658,
    LinePaste = 667,
    LineTextSourceUpdate = 675,
    LineVirtualKeyboardPress = 683,
};

constexpr char HeaderPath[] = "/derize/Sources/UI/CTextView";

// Zero stays zero. A nonzero code is handed to createErrorCode with the event's fixed line, and
// the code that comes back is returned in its place.
inline long forward(long err, int line) {
    return err ? createErrorCode(err, HeaderPath, line) : 0;
}

// The cast is not checked at run time, so the object must really be a CTextView.
inline CTextView* self(CObject* object) {
    return static_cast<CTextView*>(object);
}

} // namespace

long CTextView::_onAutoClick(CObject* o, CAttributeMap& a) { return forward(self(o)->onAutoClick(a), LineAutoClick); }
long CTextView::_onCopy(CObject* o) { return forward(self(o)->onCopy(), LineCopy); }
long CTextView::_onCursorTimer(CObject* o) { return forward(self(o)->onCursorTimer(), LineCursorTimer); }
long CTextView::_onEditBoxTextChanged(CObject* o, CAttributeMap& a) {
    return forward(self(o)->onEditBoxTextChanged(a), LineEditBoxTextChanged);
}
long CTextView::_onEditBoxTimer(CObject* o) { return forward(self(o)->onEditBoxTimer(), LineEditBoxTimer); }
long CTextView::_onPaste(CObject* o) { return forward(self(o)->onPaste(), LinePaste); }
long CTextView::_onTextSourceUpdate(CObject* o) { return forward(self(o)->onTextSourceUpdate(), LineTextSourceUpdate); }
long CTextView::_onVirtualKeyboardPress(CObject* o, CAttributeMap& a) {
    return forward(self(o)->onVirtualKeyboardPress(a), LineVirtualKeyboardPress);
}

CObject* CTextView::create() {
    return new CTextView;
}

// Connects attribute and event names to the forwarders above, after the base class has registered
// its own. Options that init reads directly, such as the password or read-only flag, get no
// handler here; one that has to react to later changes needs an entry in this list.
void CTextView::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr(name(names::AttrFontName), &_attrFontName);
    handlers.regAttr(name(names::AttrIsParagraphHoverable), &_attrIsParagraphHoverable);
    handlers.regAttr(name(names::AttrIsParagraphSelectable), &_attrIsParagraphSelectable);
    handlers.regAttr(name(names::AttrIsTextWrapped), &_attrIsTextWrapped);
    handlers.regAttr(name(names::AttrLineHeightModifier), &_attrLineHeightModifier);
    handlers.regAttr(name(names::AttrMaxTextHeight), &_attrMaxTextHeight);
    handlers.regAttr(name(names::AttrParagraphHoverColor), &_attrParagraphHoverColor);
    handlers.regAttr(name(names::AttrParagraphSelectColor), &_attrParagraphSelectColor);
    handlers.regAttr(name(names::AttrParagraphSelectTextColor), &_attrParagraphSelectTextColor);
    handlers.regAttr(name(names::AttrParagraphSpacing), &_attrParagraphSpacing);
    handlers.regAttr(name(names::AttrTextAlignment), &_attrTextAlignment);
    handlers.regAttr(name(names::AttrTextAlignmentV), &_attrTextAlignmentV);
    handlers.regAttr(name(names::AttrTextColor), &_attrTextColor);
    handlers.regAttr(name(names::AttrTextColor1), &_attrTextColor1);
    handlers.regAttr(name(names::AttrTextColor2), &_attrTextColor2);
    handlers.regAttr(name(names::AttrTitle), &_attrTitle);
    handlers.regEvent(name(names::EventAutoClick), &_onAutoClick);
    handlers.regEvent(name(names::EventCopy), &_onCopy);
    handlers.regEvent(name(names::EventCursorTimer), &_onCursorTimer);
    handlers.regEvent(name(names::EventEditBoxTextChanged), &_onEditBoxTextChanged);
    handlers.regEvent(name(names::EventEditBoxTimer), &_onEditBoxTimer);
    handlers.regEvent(name(names::EventPaste), &_onPaste);
    handlers.regEvent(name(names::EventTextSourceUpdate), &_onTextSourceUpdate);
    handlers.regEvent(name(names::EventVirtualKeyboardPress), &_onVirtualKeyboardPress);
}

CTextView::~CTextView() = default;

// Creates the editor on first use, so an attribute handler can run before init. Without shared
// window data the scale is 1.0. Since init discards that early editor, a setting made on it before
// init does not carry over to the new one.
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
    // The raw text is tested first to tell a missing attribute from a given 0: when it is empty,
    // disabledParagraphOpacity keeps the value it already has.
    const CString& opacity = getStringAttribute(name(names::AttrDisabledParagraphOpacity));
    if (!opacity.isEmpty()) disabledParagraphOpacity = getDoubleAttribute(name(names::AttrDisabledParagraphOpacity));
    separatorChar = getStringAttribute(name(names::AttrSeparatorChar));
    isEditBoxOnDblClick = getBoolAttribute(name(names::AttrIsEditBoxOnDblClick));
    // Opening the edit box on a double click rules out both other ways: with the double-click and
    // the click attribute both true, isEditBoxOnClick ends up false.
    isEditBoxOnSingleClick = !isEditBoxOnDblClick && getBoolAttribute(name(names::AttrIsEditBoxOnSingleClick));
    isEditBoxOnClick = !isEditBoxOnDblClick && getBoolAttribute(name(names::AttrIsEditBoxOnClick));
    doSendSameResult = getBoolAttribute(name(names::AttrDoSendSameResult));
    isAcceptEnter = getBoolAttribute(name(names::AttrIsAcceptEnter));
    isSelectAllOnFocus = getBoolAttribute(name(names::AttrIsSelectAllOnFocus));
    isVirtualKeyboardAllowed = getBoolAttribute(name(names::AttrIsVirtualKeyboardAllowed));
    doUpdateWhenFocused = getBoolAttribute(name(names::AttrDoUpdateWhenFocused));
    maxParagraphLength = getIntAttribute(name(names::AttrMaxParagraphLength));
    if (long err = joinTabGroup()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    cursorRegion = addClipRegion();
    hoverRegion = addClipRegion();
    selectedRegion = addClipRegion();
    for (int& region : selectionRegions) region = addClipRegion();

    // A fresh editor, at the window's scale now that the shared data is bound.
    editor.reset();
    CTextEditor& e = ensureEditor();
    e.isPassword = getBoolAttribute(name(names::AttrIsPassword));
    e.isPlainText = getBoolAttribute(name(names::AttrIsPlainText)) ? 1 : 0;
    const CString& readOnly = getStringAttribute(name(names::AttrIsReadOnly));
    // A missing attribute means read-only. The view becomes editable only when the attribute is
    // present and reads as false.
    e.isReadOnly = readOnly.isEmpty() || getBoolAttribute(name(names::AttrIsReadOnly));
    e.setAcceptChars(getStringAttribute(name(names::AttrAcceptChars)));
    e.activeParagraphPrefix = getStringAttribute(name(names::AttrActiveParagraphPrefix));
    e.allowNoParagraphs = getBoolAttribute(name(names::AttrAllowNoParagraphs));
    isTextWrapped = getBoolAttribute(name(names::AttrIsTextWrapped));
    // Set directly rather than through attrIsTextWrapped, which passes on only changes:
    // isTextWrapped may already hold this value while the new editor has not been told.
    e.setIsWrapped(isTextWrapped);
    e.maxParagraphLength = maxParagraphLength;
    globalSettingsTarget.bindRequired(this, name(names::PathGlobalSettings), CString(), nullptr, CString());
    return 0;
}

// Adds the view's full name to a value list under the root view that the members of a tab group
// share. The first view to join creates the list; later ones find it by name. An empty group name
// means the view belongs to none.
long CTextView::joinTabGroup() {
    CString group(getStringAttribute(name(names::AttrTabGroup)));
    if (group.isEmpty()) return 0;
    // A group "a.b#1" becomes "a--b--1", so neither character from the group name reaches the
    // object name used for finding and creating the list.
    group.replace(".", "--");
    group.replace("#", "--");
    tabGroup = CString(names::PrefixTabGroupValueList) + group;
    // A view without a root uses itself. performRelease picks the root by the same rule, and the
    // two must agree or the name would not be taken out of the list it was added to.
    CView* root = getRootCView() ? getRootCView() : this;
    auto* list = dynamic_cast<CValueList*>(root->findObject(tabGroup));
    if (!list) {
        CString tag(getStringAttribute(name(names::AttrValueListManualTag)));
        if (tag.isEmpty()) tag = names::TagValueListManual;
        CObject* created = nullptr;
        // The lookup uses the whole tabGroup, but the child is created under the name without its
        // first character. The prefix constant must therefore begin with exactly one character
        // that is not part of the name.
        if (long err = root->createChild(created, tag, tabGroup.substr(1), false, nullptr, nullptr))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        list = dynamic_cast<CValueList*>(created);
        if (!list)
            return ZEK_ERROR(0, SourcePath, getFullName(),
                             "@zekstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list");
    }
    // Works on a copy and writes it back as a whole. New names go to the end, so the list keeps
    // the order in which views joined.
    CStringList members(list->getValues(false));
    members.add(getFullName());
    if (long err = list->setValues(members)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

void CTextView::removeChild(CObject* child) {
    // The timer is a child of this view, so it can be removed from outside. Clearing the pointer
    // first keeps later code from using a removed object.
    if (child == editBoxTimer) editBoxTimer = nullptr;
    CView::removeChild(child);
}

// Drops the timer and leaves the tab group before the base class releases the view, because both
// the full name and the root are still needed to find the entry.
void CTextView::performRelease() {
    dropEditBoxTimer();
    CView* root = getRootCView() ? getRootCView() : this;
    if (auto* list = tabGroup.isEmpty() ? nullptr : dynamic_cast<CValueList*>(root->findObject(tabGroup))) {
        CStringList members(list->getValues(false));
        const int at = members.find(getFullName());
        if (at >= 0) {
            members.erase(at);
            // This method cannot return an error, so it ends here: it is turned into text, logged,
            // and its code freed. The release goes on regardless.
            if (long err = list->setValues(members)) {
                CString text;
                isError(err, text, true);
                writeToLogNamed(text);
                freeErrorCode(err);
            }
        }
    }
    CView::performRelease();
}

// Chooses where the text comes from, in this order: a title that is not empty, then a dynamic
// list, then a value list, then the texts of the view itself. With a title the sources are not
// bound at all. Item limit and selected paragraph come last, as they depend on the loaded text and
// font.
long CTextView::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    CTextEditor& e = ensureEditor();
    // Starts at the first text colour, leaving the hover and selection slots to their attribute
    // handlers. ColorSlotAttrs is indexed by slot, so its order must match the slot numbers.
    for (int slot = TextColorSlot; slot < SlotCount; ++slot)
        setColorSlot(slot, getStringAttribute(name(ColorSlotAttrs[slot])));
    if (getStringAttribute(name(names::AttrTitle)).isEmpty()) {
        e.clearParagraphs();
        const CString source(names::AttrTextSource);
        dynListTarget.bindByAttr(this, source, CString::EmptyString, nullptr);
        if (dynList()) {
            dynListParentId = getStringAttribute(name(names::AttrDynamicListParentId)).isEmpty()
                                  ? -1
                                  : getIntAttribute(name(names::AttrDynamicListParentId));
            dynListParentItem = getIntAttribute(name(names::AttrDynamicListParentItem));
            // The list's own change event is received here as a text source update, whose handler
            // rebuilds the paragraphs. The value list below is connected to the same handler.
            dynListTarget.listen(name(names::EventDynamicListUpdated), name(names::EventTextSourceUpdate));
            CImage* arrow = CImageSetObject::findImage(name(names::RuleImageSet), name(names::ImageDynListArrow), false);
            dynListArrowLayer = arrow && arrow->getLayerCount() > 0 ? arrow->getLayer(0) : nullptr;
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
                // With no source bound, the view's own texts are added as they stand, with no
                // separator cut and no escaping. This path also leaves the disabled attribute and
                // noItems alone, unlike updateFromTextSource.
                CStringList texts;
                CValueList::convertObjectToStrings(this, texts);
                for (int i = 0; i < texts.getCount(); ++i) e.addParagraph(texts[i]);
                if (long err = updateCompactSize()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            }
        }
    }
    const int maxItems = getIntAttribute(name(names::AttrMaxItemCount));
    if (maxItems > 0) {
        // The font measures are read straight from the editor's fields, which does not trigger an
        // update, so it has to be run by hand first.
        e.update();
        const double height = maxTextHeightFor(maxItems, e.ascent, e.descent, e.paragraphSpacing, e.lineHeightModifier,
                                               getVisualScale());
        if (long err = setAttribute(name(names::AttrMaxTextHeight), height, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    const CString& selected = getStringAttribute(name(names::AttrSelectedParagraph));
    // An empty attribute passes -1, the index for no paragraph. The paragraphs must already be
    // loaded, because the index refers to them.
    e.selectParagraph(selected.isEmpty() ? -1 : getIntAttribute(name(names::AttrSelectedParagraph)));
    if (long err = scrollToSelectedParagraph()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Gives the largest height that shows only whole rows within the room for count items, divided by
// scale. With count 5, ascent 12, descent 4, spacing 2, modifier 4 and scale 1, the room is 6 * 16
// + 5 * 2 = 106 and a row is 20. That fits floor(108 / 22) = 4 rows, so the result is 4 * 20 + 3 *
// 2 = 86.
double CTextView::maxTextHeightFor(int count, double ascent, double descent, double spacing, double modifier,
                                   double scale) {
    const double room = (count + 1) * (ascent + descent) + count * spacing;
    const double row = ascent + descent + modifier;
    // A strongly negative modifier can leave a row without height. No whole number of rows can be
    // worked out then, so the room is returned unrounded.
    if (row <= 0.0) return room / scale;
    // There is one spacing fewer than rows, so adding one to the room makes the division exact.
    // The 1e-9 keeps a quotient that should be 6 but comes out a hair lower from dropping to 5. At
    // least one row remains.
    const double rows = std::max(1.0, std::floor((room + spacing) / (row + spacing) + 1e-9));
    return (rows * row + (rows - 1.0) * spacing) / scale;
}

// --- Attributes ---

long CTextView::attrFontName(CAttribute& value) {
    const CString text(value.getString());
    if (text.isEmpty())
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    if (text == fontName) return 0;
    fontName = text;
    // An object of that name that is not a font gives a null pointer too, so it is reported in the
    // same way as a name that is not found.
    auto* font = dynamic_cast<CFontObject*>(findObject(text));
    if (!font)
        return ZEK_ERROR(0, SourcePath, getFullName(), "@zekstr_CTextView_attrFontName_NoFont Font '%1' not found.",
                         text);
    if (long err = ensureEditor().setFontObject(font)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Another font changes the measures of the text, so the compact size must be written again.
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
    // The attribute is unscaled and the editor works in scaled units: 4 at a visual scale of 1.5
    // is set as 6. Paragraph spacing is treated the same way.
    ensureEditor().setLineHeightModifier(value.getDouble(0.0) * getVisualScale());
    return 0;
}

long CTextView::attrMaxTextHeight(CAttribute& value) {
    // Kept unscaled, which fits maxTextHeightFor dividing its result by the scale.
    maxTextHeight = value.getDouble(0.0);
    requestTextRelayout();
    return 0;
}

// Shared by the colour attributes. An empty name marks the slot as not named, and the flag is set
// even when there is no colour object to pass the name to. The slot is used as an index without a
// check, so it must lie below SlotCount.
long CTextView::setColorSlot(int slot, CString const& colorName) {
    isSlotNamed[slot] = !colorName.isEmpty();
    if (CViewColors* colors = getViewColors()) colors->setSlotColor(slot, colorName);
    redrawAll();
    return 0;
}

long CTextView::attrParagraphHoverColor(CAttribute& value) {
    return setColorSlot(HoverSlot, value.getString());
}

long CTextView::attrParagraphSelectColor(CAttribute& value) {
    return setColorSlot(SelectSlot, value.getString());
}

long CTextView::attrParagraphSelectTextColor(CAttribute& value) {
    return setColorSlot(SelectTextSlot, value.getString());
}

long CTextView::attrTextColor(CAttribute& value) {
    return setColorSlot(TextColorSlot, value.getString());
}

long CTextView::attrTextColor1(CAttribute& value) {
    // The numbered text colours must directly follow TextColorSlot, since they are reached by
    // adding 1 and 2.
    return setColorSlot(TextColorSlot + 1, value.getString());
}

long CTextView::attrTextColor2(CAttribute& value) {
    return setColorSlot(TextColorSlot + 2, value.getString());
}

long CTextView::attrParagraphSpacing(CAttribute& value) {
    ensureEditor().setParagraphSpacing(value.getDouble(0.0) * getVisualScale());
    return 0;
}

long CTextView::attrTextAlignment(CAttribute& value) {
    const CString& text = value.getString();
    // Centre is the fallback: an empty or unknown value ends up here without an error.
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
    // Only the value for top is recognised; anything else centres the text vertically.
    const auto align = value.getString() == names::TextAlignTop ? CTextWrapper::AlignVTop : CTextWrapper::AlignVCenter;
    CTextEditor& e = ensureEditor();
    if (align != e.textAlignmentV) {
        e.setTextAlignmentV(align);
        requestFullTextRedraw();
    }
    return 0;
}

// Replaces the whole text with a single paragraph, whatever source it came from before.
long CTextView::attrTitle(CAttribute& value) {
    // While the view has the focus, a new title is dropped so that it does not overwrite what the
    // user is typing, unless doUpdateWhenFocused is set. The dropped value is not kept for later.
    if (isFocused && !doUpdateWhenFocused) return 0;
    const CString text(value.getString());
    CTextEditor& e = ensureEditor();
    // Setting the text that is already shown changes nothing, so caret, selection and scroll
    // position survive. With two or more paragraphs the text is always replaced.
    if (e.getParagraphCount() < 2 && text == e.getParagraph(0)->text) return 0;
    title = text;
    e.clearParagraphs();
    e.addParagraph(text);
    if (long err = updateCompactSize()) return err;
    requestFullTextRedraw();
    // The old caret and selection referred to the replaced text, so everything is selected anew
    // and the caret moved along.
    if (isFocused) e.selectAll(true);
    return 0;
}

// --- Text ---

int CTextView::addParagraph(CString const& text, bool update) {
    const int index = ensureEditor().addParagraph(text);
    if (update)
        if (long err = updateCompactSize()) {
            // The paragraph is already in the editor at this point, so a failure of the size
            // update is only logged and its code freed, and the index is still returned.
            CString text;
            isError(err, text, true);
            writeToLogNamed(text);
            freeErrorCode(err);
        }
    return index;
}

CString CTextView::getParagraphPlainText(int index) {
    CTextEditor& e = ensureEditor();
    CString const& text = e.getParagraph(index)->text;
    // A plain-text editor holds no mark-up, so its text is returned as it is; unescaping it could
    // change characters the user typed.
    return e.isPlainText ? text : CTextWrapper::unescapeMarkup(text);
}

// Cuts at the last separator, not the first: "a|b|c" with "|" gives "a|b". Text without the
// separator comes back whole, and text that has it only at the start comes back empty.
CString CTextView::cutAtSeparator(CString const& text, CString const& separator) {
    if (separator.isEmpty()) return text;
    const int at = text.rfind(separator);
    return at < 0 ? text : text.substr(0, at);
}

// Rebuilds the paragraphs from the bound list, both at the start and whenever the source reports a
// change. The member values keeps the full entries, while the paragraphs get the part before the
// separator, so the two match by index unless a single value is shown.
long CTextView::updateFromTextSource() {
    CTextEditor& e = ensureEditor();
    noItems = false;
    e.clearParagraphs();
    if (CDynList* list = dynList()) {
        subListId = list->getSubListId(dynListParentId, dynListParentItem);
        values.clear();
        // The stored records of this sub-list are dropped before it is generated, so the disabled
        // flags read below do not come from the previous run.
        list->listItems.erase(subListId);
        list->generateList(subListId, values);
        const bool isPlain = list->getIsPlainText(subListId);
        for (int i = 0; i < values.getCount(); ++i) {
            CString text = cutAtSeparator(values[i], separatorChar);
            // Escaping follows the cut, because the separator has to be compared with the text as
            // the list wrote it.
            if (isPlain) text = CTextWrapper::escapeMarkup(text);
            bool disabled = false;
            // An item without a record, or a sub-list without records, counts as enabled.
            if (auto* items = list->getItemRecords(subListId))
                if (auto* item = items->findNode(i)) disabled = item->value.isDisabled;
            // The prefix is mark-up and must be added after escaping, or it would be shown as
            // text. The test avoids a second prefix on text that already marks itself as disabled.
            if (disabled && CTextWrapper::getItemEnabled(text))
                text = CString(names::MarkupDisabledPrefix) + text;
            e.addParagraph(text);
        }
        // Set after the loop, since the index refers to paragraphs that must exist by then.
        e.setActiveParagraph(list->getActiveItem(subListId));
    } else if (CValueList* list = valueListTarget.get()) {
        values = list->getValues(true); // a result carries the whole entry
        const CString& single = getStringAttribute(name(names::AttrTextSourceSingleValue));
        const int only = single.isEmpty() ? -1 : getIntAttribute(name(names::AttrTextSourceSingleValue));
        // A list of names gives plain text: shown as written.
        const bool isPlain = list->getIsPlainText();
        auto shown = [&](CString const& value) {
            const CString text = cutAtSeparator(value, separatorChar);
            return isPlain ? CTextWrapper::escapeMarkup(text) : text;
        };
        // A negative index shows the whole list. An index past the end still adds one empty
        // paragraph, so the view counts as having an item and is not disabled below.
        if (only < 0)
            for (int i = 0; i < values.getCount(); ++i)
                e.addParagraph(shown(values[i]));
        else
            e.addParagraph(only < values.getCount() ? shown(values[only]) : CString());
    }
    e.update();
    // Counted before the placeholder is added, so a view showing only the "no items" title is
    // disabled. The next update that brings items enables it again.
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

// Measures the text and writes its unscaled size, then brings everything that depends on it up to
// date. Call it after any change of paragraphs or font.
long CTextView::updateCompactSize() {
    CTextEditor& e = ensureEditor();
    double w = 0.0, h = 0.0;
    e.getTextSize(w, h);
    const double scale = getVisualScale();
    // Wrapped text takes its width from the view, so only unwrapped text reports a compact width.
    if (!isTextWrapped) {
        // Editable text gets two scaled units more, added before the division: a width of 100 at
        // scale 2 is written as 51.
        if (!e.isReadOnly) w += 2.0;
        if (long err = setAttribute(name(names::AttrCompactWidth), w / scale, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (long err = setAttribute(name(names::AttrCompactHeight), h / scale, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = updateRatio()) return err;
    // Items that come after the layout pass resize a list bounded by "max-text-height"
    // at once, not only at the next change of its area.
    if (long err = updateHeightFromText()) return err;
    e.updateCursor();
    // Until the deadline passes, each new size runs the scroll again, because the layout it was
    // aimed at has just changed.
    if (getTime() < scrollDeadline)
        if (long err = doScrollToParagraph(1.0)) return err;
    return 0;
}

// The visible share of the text, from 0 to 1: 300 of 400 gives 0.75. Text no larger than 1 counts
// as fully visible. Anything above 0.99 becomes 1, as with 399 of 400, so a rounding remainder
// leaves nothing to scroll.
double CTextView::scrollRatio(double visible, double total) {
    double r = total <= 1.0 ? 1.0 : visible / total;
    r = r < 0.0 ? 0.0 : (r > 1.0 ? 1.0 : r);
    return r > 0.99 ? 1.0 : r;
}

long CTextView::updateRatio() {
    // Without a clip area of some height there is nothing to compare the text with, so the ratios
    // keep their values.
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
        // The offset may be at most the hidden share: with a ratio of 0.75, an offset of 0.5 is
        // lowered to 0.25. This happens before the ratio is written, so the new ratio does not
        // meet an offset beyond the end of the text.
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
    // Asks for the editor without creating one; before it exists the view counts as not editable.
    return editor.get() && !editor.get()->isReadOnly;
}

// --- Text owner ---

// The compact size written after each text change carries the relayout.
void CTextView::requestTextRelayout() {}

// Hover, selection and caret changes reach the view here: their regions follow.
void CTextView::requestTextRedraw(CRectangle const& area) {
    // The regions must follow the editor's new state before the redraw is asked for, or the caret
    // and highlights would be drawn at their old places.
    updateClipRegions();
    redrawArea(area);
}

void CTextView::requestFullTextRedraw() {
    updateClipRegions();
    redrawAll();
}

} // namespace zek
