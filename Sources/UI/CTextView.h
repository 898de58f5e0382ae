#pragma once
#include "CDynList.h"
#include "CGlobalSettings.h"
#include "CPtr.h"
#include "CTarget.h"
#include "CTextEditor.h"
#include "CTextViewListSeam.h"
#include "CTextViewSeam.h"
#include "CValueList.h"
#include "CView.h"

namespace zek {

// The view that shows text ("ui:textview"): paragraphs laid out by its editor
// (which is also its wrapper), from "title", from a value list or dynamic list
// named by "text-source", or from "ui:textview-p" children. As a list it hovers
// and selects paragraphs, reports a click to "result-target" (an index attribute,
// or "popup-result" on the redirect receiver) and opens a popup list window for an
// item with a sub-list. Sizes itself through "compact-width"/"compact-height",
// "max-text-height" and the scroll ratios.
//
// Ownership: owns its editor; the text sources and the window are borrowed and
// resolved by path at each use. Thread: the UI thread; draw reads only.
//
// Keys and focus (CTextViewFocus.cpp): a focused view passes keys to its editor,
// Tab moves through its tab group, and a read-only view may open an in-place edit
// box, a child tree from "editbox-popup-tag" whose ".readout" reports its text
// with "editbox-text-changed" when it loses the focus. Editable views may open a
// virtual keyboard popup whose keys arrive as "virtual-keyboard-press".
class CTextView : public CView,
                  public CTextViewSeam,
                  public CTextViewListSeam,
                  public CTextOwner {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    CTextView() = default;
    ~CTextView() override;

    long init() override;
    long initChilds() override;

    // --- Attribute handlers ---
    virtual long attrFontName(CAttribute& value);
    virtual long attrIsParagraphHoverable(CAttribute& value);
    virtual long attrIsParagraphSelectable(CAttribute& value);
    virtual long attrIsTextWrapped(CAttribute& value);
    virtual long attrLineHeightModifier(CAttribute& value);
    virtual long attrMaxTextHeight(CAttribute& value);
    virtual long attrParagraphHoverColor(CAttribute& value);
    virtual long attrParagraphSelectColor(CAttribute& value);
    virtual long attrParagraphSelectTextColor(CAttribute& value);
    virtual long attrParagraphSpacing(CAttribute& value);
    virtual long attrTextAlignment(CAttribute& value);
    virtual long attrTextAlignmentV(CAttribute& value);
    virtual long attrTextColor(CAttribute& value);
    virtual long attrTextColor1(CAttribute& value);
    virtual long attrTextColor2(CAttribute& value);
    virtual long attrTitle(CAttribute& value);

    // --- Events ---
    virtual long onAutoClick(CAttributeMap& args);
    virtual long onCopy();
    virtual long onCursorTimer();
    virtual long onEditBoxTextChanged(CAttributeMap& args);
    virtual long onEditBoxTimer();
    virtual long onPaste();
    virtual long onTextSourceUpdate();
    virtual long onVirtualKeyboardPress(CAttributeMap& args);
    // Sends "text-changed".
    virtual long handleTextChange();

    // --- Keys, focus and the edit box (CTextViewFocus.cpp) ---
    long onFocus(CAttributeMap& args) override;
    long onBlur() override;
    long onKeyPress(CAttributeMap& args) override;
    // Asks the view's window to move the key focus (an empty name clears it).
    long changeFocus(CString const& viewName, bool isTab);
    // Requests an edit box on a paragraph (-1: the selected one); it opens in the
    // next area update. With checkRename and a rename event, asks the rename
    // target instead, which calls showEditBox(-1, false) to grant it.
    virtual long showEditBox(int paragraph, bool checkRename);
    long doShowEditBox();
    // Releases the open edit box (deferred: it may run inside its own blur).
    void hideEditBox();
    long processTabKey(bool backwards);
    CString const& getEditBoxName() const { return editBoxName; }
    int getEditedParagraph() const { return editedParagraph; }

    // --- Pointer ---
    long onMouseEnter() override;
    long onMouseExit() override;
    long onMouseTopExit() override;
    long onMouseMove(CAttributeMap& args) override;
    long onMousePress(CAttributeMap& args) override;
    long onMouseRelease(CAttributeMap& args) override;
    long onMouseReleaseR(CAttributeMap& args) override;
    long onMouseWheel(CAttributeMap& args) override;

    // --- Life, layout and drawing ---
    void performRelease() override;
    // The tree releases children before their parent: a click-to-edit timer that goes is
    // forgotten.
    void removeChild(CObject* child) override;
    long handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) override;
    // Resolves the frame's colours into drawData; main thread.
    bool prepareDraw() override;
    // Fills, text lines, sub-list arrows and inverted regions of one sector; reads
    // only what prepareDraw and the handlers left.
    void draw(CSector const& sector) const override;

    // --- Seams ---
    bool getIsTextEditable() const override;
    long onDynListUpdated() override { return updateFromTextSource(); }

    // --- Text ---
    int addParagraph(CString const& text, bool update);
    long updateFromTextSource();
    virtual long updateCompactSize();
    // The scroll ratios of a scrollable view; answers the error of the attribute
    // writes.
    long updateRatio();
    // visible / total, limited to 0..1, 1 for a total of 1 or less; a ratio just
    // short of 1 counts as 1 so that a rounding pixel shows no scroll bar.
    static double scrollRatio(double visible, double total);
    // The "max-text-height" that shows count items: room for count + 1 bare lines and the
    // spacing between the items, cut down to the whole rows (lines with their height
    // modifier, in pixels) that fit in it, so a scrolling list never shows part of a row.
    // In layout units.
    static double maxTextHeightFor(int count, double ascent, double descent, double spacing, double modifier,
                                   double scale);
    // Keeps the selected paragraph in view for the next second of layout passes.
    long scrollToSelectedParagraph();
    // Centres scrollToParagraph in the visible height (flag 0: also the first one).
    long doScrollToParagraph(double flag);
    // "height" from the text height in a view bounded by "max-text-height": the text
    // height while it is less than 8 units taller, else the bound.
    long updateHeightFromText();
    void updateClipRegions();
    // An editable one-line text longer than the part of the view in sight moves sideways
    // (textOffsetX) so that the caret and the text beside it stay in sight; what fits shows from
    // its start. Redraws the view when the text moved.
    void keepCursorInView();
    double getTextOffsetX() const { return textOffsetX; }
    // Cuts an item text before the last occurrence of separator, when it has one.
    static CString cutAtSeparator(CString const& text, CString const& separator);
    long updateSelectedParagraph(bool send);
    // Opens the popup list of the item's sub-list; opened says whether one opened.
    long openDynamicSubList(int index, bool& opened);
    int getSelectedParagraph() const { return editor ? editor->selectedParagraph : -1; }
    // A paragraph's text as written: in a view that reads mark-up, an escaped name
    // (CTextWrapper::escapeMarkup) back as its user wrote it.
    CString getParagraphPlainText(int index);

    CTextEditor* getEditor() const { return editor.get(); }
    // The value list named by "text-source", or null.
    CValueList* getValueList() { return valueListTarget.get(); }
    CStringList const& getValues() const { return values; }
    bool getIsNoItems() const { return noItems; }
    int getSubListId() const { return subListId; }
    CString const& getTabGroup() const { return tabGroup; }

    // --- Text owner ---
    void requestTextRelayout() override;
    void requestTextRedraw(CRectangle const& area) override;
    void requestFullTextRedraw() override;

protected:
    // A pointer x in the view as the editor reads it: where the drawn text lies, shifted or not.
    double textX(double x) const;

    static long _attrFontName(CObject* object, CAttribute& value);
    static long _attrIsParagraphHoverable(CObject* object, CAttribute& value);
    static long _attrIsParagraphSelectable(CObject* object, CAttribute& value);
    static long _attrIsTextWrapped(CObject* object, CAttribute& value);
    static long _attrLineHeightModifier(CObject* object, CAttribute& value);
    static long _attrMaxTextHeight(CObject* object, CAttribute& value);
    static long _attrParagraphHoverColor(CObject* object, CAttribute& value);
    static long _attrParagraphSelectColor(CObject* object, CAttribute& value);
    static long _attrParagraphSelectTextColor(CObject* object, CAttribute& value);
    static long _attrTextColor(CObject* object, CAttribute& value);
    static long _attrTextColor1(CObject* object, CAttribute& value);
    static long _attrTextColor2(CObject* object, CAttribute& value);
    static long _attrParagraphSpacing(CObject* object, CAttribute& value);
    static long _attrTextAlignment(CObject* object, CAttribute& value);
    static long _attrTextAlignmentV(CObject* object, CAttribute& value);
    static long _attrTitle(CObject* object, CAttribute& value);
    static long _onAutoClick(CObject* object, CAttributeMap& args);
    static long _onCopy(CObject* object);
    static long _onCursorTimer(CObject* object);
    static long _onEditBoxTextChanged(CObject* object, CAttributeMap& args);
    static long _onEditBoxTimer(CObject* object);
    static long _onPaste(CObject* object);
    static long _onTextSourceUpdate(CObject* object);
    static long _onVirtualKeyboardPress(CObject* object, CAttributeMap& args);

    // Colour slots of the view's table: hover, selection, selected text, then the
    // text colours (a character's colour index + TextColorSlot).
    enum ColorSlot : int { HoverSlot = 0, SelectSlot = 1, SelectTextSlot = 2, TextColorSlot = 3, SlotCount = 6 };
    long setColorSlot(int slot, CString const& name);
    // Joins the tab group named by "tab-group", creating its list when missing.
    long joinTabGroup();
    // Stops and forgets the click-to-edit timer.
    void dropEditBoxTimer();
    // Arms the click-to-edit timer after a click on the selected paragraph.
    long armEditBoxTimer();
    // The area update's keyboard step: one virtual keyboard per window.
    long openVirtualKeyboard();
    bool getIsVirtualKeyboardShown();
    // Sets the focus-keeping deadline of the view's window, when it has one.
    void setWindowFocusKeepingDeadline(double time);

    // Colours resolved by prepareDraw for the sectors of one frame.
    struct CDrawData {
        CColor const* hoverColor = nullptr;
        CColor const* selectColor = nullptr;
        CColor const* selectTextColor = nullptr;
        CMap<int, bool> subListArrows;
        CMap<int, CColor const*> slotColors;
        CMap<CString, CColor const*> stateColors;
    };

    // The editor, created on first need so that attribute handlers that run
    // before init find one.
    CTextEditor& ensureEditor();
    // Builds and runs "popup-result" on the receiver.
    long sendPopupResult(CObject* receiver, int index);

    CPtrKeeper<CTextEditor*> editor;
    double textOffsetX = 0.0;
    int cursorRegion = -1;
    double disabledParagraphOpacity = 0.33;
    bool doSendSameResult = false;
    bool doUpdateWhenFocused = false;
    CDrawData drawData;
    bool isSlotNamed[SlotCount] = {};
    // The text source when it is a dynamic list (a list object or a view that
    // offers one); read through dynList().
    CTarget<CObject*> dynListTarget;
    CDynList* dynList() { return dynamic_cast<CDynList*>(dynListTarget.get()); }
    CImageLayer* dynListArrowLayer = nullptr;
    int subListId = -1;
    int dynListParentId = -1;
    int dynListParentItem = 0;
    CObject* editBoxTimer = nullptr; // owned child
    int editedParagraph = -1;
    int editBoxRequest = -1;
    bool isEditBoxPending = false;
    bool isVirtualKeyboardPending = false;
    CString editBoxName;
    CString focusText;
    CString fontName;
    // The editor's global settings ("ui.global-settings"): whether focus opens a virtual keyboard.
    CTarget<CGlobalSettings*> globalSettingsTarget;
    bool invertRegionsShown = false;
    int hoverRegion = -1;
    bool isAcceptEnter = false;
    bool isEditBoxOnClick = false;
    bool skipNextClickEdit = false;
    bool isEditBoxOnDblClick = false;
    bool isEditBoxOnSingleClick = false;
    bool isFocused = false;
    bool noItems = false;
    bool isMousePressed = false;
    bool isSelectAllOnFocus = false;
    bool isTextWrapped = false;
    bool isVirtualKeyboardAllowed = false;
    double lastTextHeight = 0.0;
    int maxParagraphLength = 0;
    double maxTextHeight = 0.0;
    int scrollToParagraph = -1;
    double scrollDeadline = 0.0;
    int selectedRegion = -1;
    int selectionRegions[3] = {-1, -1, -1};
    CString separatorChar;
    CString tabGroup;
    CTarget<CValueList*> valueListTarget;
    CStringList values;
    CString title;
};

} // namespace zek
