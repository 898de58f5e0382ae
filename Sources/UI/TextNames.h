#pragma once

// The rich-text mark-up of text views: tags in square brackets inside paragraph
// texts, as list providers, resources and users write them.
namespace zek::names {

inline constexpr char MarkupBold[] = "B";
inline constexpr char MarkupBoldEnd[] = "/B";
inline constexpr char MarkupItalic[] = "I";
inline constexpr char MarkupItalicEnd[] = "/I";
inline constexpr char MarkupColor1[] = "C1";
inline constexpr char MarkupColor1End[] = "/C1";
inline constexpr char MarkupColor2[] = "C2";
inline constexpr char MarkupColor2End[] = "/C2";
inline constexpr char MarkupSuperscript[] = "SUP";
inline constexpr char MarkupSuperscriptEnd[] = "/SUP";
// A line break inside a paragraph; also how clipboard text carries one.
inline constexpr char MarkupLineBreak[] = "BR";
inline constexpr char MarkupLineBreakTag[] = "[BR]";
// A picture: "[IMG=" image set "#" image [":" state] "]".
inline constexpr char MarkupImage[] = "IMG=";
// The picture that draws a separator rule.
inline constexpr char RuleImageSet[] = "is.button";
inline constexpr char RuleImage[] = "HR";
// A list item drawn as a rule, and the prefix of an item that cannot be chosen.
inline constexpr char MarkupSeparatorLine[] = "[IMG=is.button#HR:Action]";
inline constexpr char MarkupDisabledPrefix[] = "[N/A]";

} // namespace zek::names

// The text view ("ui:textview") and its paragraph children.
namespace zek::names {

inline constexpr char TagTextView[] = "ui:textview";
inline constexpr char AttrFontName[] = "font-name";
inline constexpr char AttrIsParagraphHoverable[] = "is-paragraph-hoverable";
inline constexpr char AttrIsParagraphSelectable[] = "is-paragraph-selectable";
inline constexpr char AttrIsTextWrapped[] = "is-text-wrapped";
inline constexpr char AttrLineHeightModifier[] = "line-height-modifier";
inline constexpr char AttrMaxTextHeight[] = "max-text-height";
inline constexpr char AttrParagraphSpacing[] = "paragraph-spacing";
inline constexpr char AttrTextAlignment[] = "text-alignment";
inline constexpr char AttrTextAlignmentV[] = "text-alignment-v";
inline constexpr char AttrTextColor[] = "text-color";
inline constexpr char AttrTextColor1[] = "text-color1";
inline constexpr char AttrTextColor2[] = "text-color2";
inline constexpr char AttrParagraphHoverColor[] = "paragraph-hover-color";
inline constexpr char AttrParagraphSelectColor[] = "paragraph-select-color";
inline constexpr char AttrParagraphSelectTextColor[] = "paragraph-select-text-color";
inline constexpr char AttrIsAcceptEnter[] = "is-accept-enter";
inline constexpr char AttrIsSelectAllOnFocus[] = "is-select-all-on-focus";
inline constexpr char AttrIsVirtualKeyboardAllowed[] = "is-virtual-keyboard-allowed";
inline constexpr char AttrDoUpdateWhenFocused[] = "do-update-when-focused";
inline constexpr char AttrParagraphClickEditDelay[] = "paragraph-click-edit-delay";
// The tab group: its name, and the root view's value list of its members,
// ".tab-group-value-list-" + the name with "." and "#" as "--".
inline constexpr char AttrTabGroup[] = "tab-group";
inline constexpr char AttrValueListManualTag[] = "value-list-manual-tag";
inline constexpr char PrefixTabGroupValueList[] = ".tab-group-value-list-";
// The click-to-edit timer, a child of the view.
inline constexpr char NameEditBoxTimer[] = "editbox-timer";
inline constexpr char EventEditBoxTimer[] = "editbox-timer";
inline constexpr char EventCursorTimer[] = "cursor-timer";
inline constexpr char EventEditBoxTextChanged[] = "editbox-text-changed";
inline constexpr char EventVirtualKeyboardPress[] = "virtual-keyboard-press";
// The in-place edit box: its template, placement and result, and the owner's events.
inline constexpr char AttrEditBoxCanRenameEvent[] = "editbox-can-rename-event";
inline constexpr char AttrEditBoxCanRenameTarget[] = "editbox-can-rename-target";
inline constexpr char AttrEditBoxPopupTag[] = "editbox-popup-tag";
inline constexpr char AttrEditBoxPlacement[] = "editbox-placement";
inline constexpr char AttrEditBoxReadoutPlacement[] = "editbox-readout-placement";
inline constexpr char AttrEditBoxTextAlignment[] = "editbox-text-alignment";
inline constexpr char AttrEditBoxTextAlignmentV[] = "editbox-text-alignment-v";
inline constexpr char AttrIsEditBoxFull[] = "is-editbox-full";
inline constexpr char AttrEditBoxEmptyValue[] = "editbox-empty-value";
inline constexpr char AttrVirtualKeyboardTag[] = "virtual-keyboard-tag";
inline constexpr char AttrTempEditBoxOwner[] = "temp-editbox-owner";
inline constexpr char AttrParagraphIndex[] = "paragraph-index";
inline constexpr char AttrReadoutPlacement[] = "readout-placement";
inline constexpr char AttrReadoutPlacementMatch[] = "readout-placement-match";
inline constexpr char AttrLastVirtualKeyboard[] = "last-virtual-keyboard";
inline constexpr char TagEditBoxPopup[] = "ui:editbox-popup";
inline constexpr char TagVirtualKeyboard[] = "ui:virtual-keyboard";
inline constexpr char NameTempEditBox[] = "temp-editbox";
inline constexpr char PathEditBoxReadout[] = ".readout";
inline constexpr char PathCursorTimer[] = ".window-renderer.cursor-timer";
inline constexpr char ValueInherit[] = "inherit";
inline constexpr char ArgIsCancelled[] = "is-cancelled";
inline constexpr char ArgKey[] = "key";
inline constexpr char ArgCapsButton[] = "caps-button";
inline constexpr char EventEditBoxShown[] = "editbox-shown";
inline constexpr char EventEditBoxHidden[] = "editbox-hidden";
inline constexpr char EventParagraphTextChanged[] = "paragraph-text-changed";
// The named keys of the virtual keyboards.
inline constexpr char VirtualKeyOK[] = "OK";
inline constexpr char VirtualKeyCancel[] = "Cancel";
inline constexpr char VirtualKeyBackspace[] = "Bkspace";
inline constexpr char VirtualKeyTab[] = "Tab";
inline constexpr char VirtualKeyCaps[] = "CAPS";
// The arrow drawn at items that open a sub-list (an image of the rule's set).
inline constexpr char ImageDynListArrow[] = "DynListArrow";
inline constexpr char AttrDisabledParagraphOpacity[] = "disabled-paragraph-opacity";
inline constexpr char AttrDoSendSameResult[] = "do-send-same-result";
inline constexpr char AttrIsEditBoxOnDblClick[] = "is-editbox-on-dblclick";
inline constexpr char AttrIsEditBoxOnSingleClick[] = "is-editbox-on-singleclick";
inline constexpr char AttrIsEditBoxOnClick[] = "is-editbox-on-click";
inline constexpr char AttrMaxParagraphLength[] = "max-paragraph-length";
inline constexpr char AttrIsPassword[] = "is-password";
// A caption or text view that shows a name alone: its text is drawn as written, no
// mark-up read.
inline constexpr char AttrIsPlainText[] = "is-plain-text";
inline constexpr char AttrIsReadOnly[] = "is-read-only";
inline constexpr char AttrAcceptChars[] = "accept-chars";
inline constexpr char AttrActiveParagraphPrefix[] = "active-paragraph-prefix";
inline constexpr char AttrAllowNoParagraphs[] = "allow-no-paragraphs";
inline constexpr char AttrTextSource[] = "text-source";
inline constexpr char AttrIsTextSourceForced[] = "is-text-source-forced";
inline constexpr char AttrDynamicListParentId[] = "dynamic-list-parent-id";
inline constexpr char AttrDynamicListParentItem[] = "dynamic-list-parent-item";
inline constexpr char AttrTextSourceSingleValue[] = "text-source-single-value";
inline constexpr char AttrNoItemsTitle[] = "no-items-title";
inline constexpr char AttrMaxItemCount[] = "max-item-count";
inline constexpr char AttrSelectedParagraph[] = "selected-paragraph";
inline constexpr char AttrResultTarget[] = "result-target";
inline constexpr char AttrResultTargetIndexAttr[] = "result-target-index-attr";
inline constexpr char AttrResultTargetRedirectAttr[] = "result-target-redirect-attr";
inline constexpr char AttrIsSelectedParagraphClickCancels[] = "is-selected-paragraph-click-cancels";
inline constexpr char AttrIsRightClickSelects[] = "is-right-click-selects";
inline constexpr char EventTextSourceUpdate[] = "text-source-update";
inline constexpr char EventTextChanged[] = "text-changed";
inline constexpr char EventSelectedParagraphChanged[] = "selected-paragraph-changed";
inline constexpr char EventParagraphDblClicked[] = "paragraph-dbl-clicked";
inline constexpr char EventCopy[] = "copy";
inline constexpr char EventPaste[] = "paste";
inline constexpr char TextAlignLeft[] = "left";
inline constexpr char TextAlignRight[] = "right";
inline constexpr char TextAlignJustify[] = "justify";
inline constexpr char TextAlignTop[] = "top";
// The popup that shows a sub-list of a dynamic list, and its arguments (with the
// view names' "shift-x", "shift-y", "is-same-width" and the window names'
// "is-local-popup", "is-popup-window", "window-alignment").
inline constexpr char TagWindowAppPopupList[] = "ui:window-app-popup-list";
inline constexpr char ArgOriginalOpener[] = "original-opener";
inline constexpr char ArgPopupDynamicListParentId[] = "popup-dynamic-list-parent-id";
inline constexpr char ArgPopupDynamicListParentItem[] = "popup-dynamic-list-parent-item";
inline constexpr char ArgPopupInnerBorder[] = "popup-inner-border";
inline constexpr char ArgPopupResultTargetRedirectAttr[] = "popup-result-target-redirect-attr";
inline constexpr char ArgPopupTextAlignment[] = "popup-text-alignment";
inline constexpr char ArgPopupTextSource[] = "popup-text-source";

} // namespace zek::names

// The auto-scrolling text view: its arrow children, their state, and its timer
// (a child from "timer-tag" that ticks at the view's "update-fps"). The curve
// editor scrolls on such a timer too.
namespace zek::names {

inline constexpr char AttrUpdateFPS[] = "update-fps";
inline constexpr char EventAutoScrollTimer[] = "auto-scroll-timer";
inline constexpr char PathAutoScrollArrowLeft[] = ".auto-scroll-arrow-left";
inline constexpr char PathAutoScrollArrowRight[] = ".auto-scroll-arrow-right";
inline constexpr char StateShow[] = "show";
inline constexpr char NameAutoScrollTimer[] = "auto-scroll-timer";
inline constexpr char ValueOwnerUpdateFPS[] = "{*/^ update-fps}";

} // namespace zek::names
