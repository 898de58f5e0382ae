#pragma once
#include "CDynList.h"
#include "CPtr.h"
#include "CTarget.h"
#include "CTextEditor.h"
#include "CTextViewListSeam.h"
#include "CTextViewSeam.h"
#include "CValueList.h"
#include "CView.h"

namespace zek {

// What the text view asks of the in-place edit box. The edit box is not built yet:
// the default does nothing and succeeds, so views that ask for one keep working.
class CTextViewEditBoxSeam {
public:
    virtual ~CTextViewEditBoxSeam() = default;
    // Opens the edit box on the selected paragraph (request 0: from a click).
    virtual long showEditBox(int request, bool isFromMouse);
};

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
class CTextView : public CView,
                  public CTextViewSeam,
                  public CTextViewListSeam,
                  public CTextViewEditBoxSeam,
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
    virtual long attrParagraphSpacing(CAttribute& value);
    virtual long attrTextAlignment(CAttribute& value);
    virtual long attrTextAlignmentV(CAttribute& value);
    virtual long attrTitle(CAttribute& value);

    // --- Events ---
    virtual long onAutoClick(CAttributeMap& args);
    virtual long onCopy();
    virtual long onPaste();
    virtual long onTextSourceUpdate();
    // Sends "text-changed".
    virtual long handleTextChange();

    // --- Pointer ---
    long onMouseEnter() override;
    long onMouseExit() override;
    long onMouseTopExit() override;
    long onMouseMove(CAttributeMap& args) override;
    long onMousePress(CAttributeMap& args) override;
    long onMouseRelease(CAttributeMap& args) override;
    long onMouseReleaseR(CAttributeMap& args) override;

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
    // Cuts an item text before the last occurrence of separator, when it has one.
    static CString cutAtSeparator(CString const& text, CString const& separator);
    long updateSelectedParagraph(bool send);
    // Opens the popup list of the item's sub-list; opened says whether one opened.
    long openDynamicSubList(int index, bool& opened);
    int getSelectedParagraph() const { return editor ? editor->selectedParagraph : -1; }

    CTextEditor* getEditor() const { return editor.get(); }
    CStringList const& getValues() const { return values; }
    bool getIsNoItems() const { return noItems; }
    int getSubListId() const { return subListId; }

    // --- Text owner ---
    void requestTextRelayout() override;
    void requestTextRedraw(CRectangle const& area) override;
    void requestFullTextRedraw() override;

protected:
    static long _attrFontName(CObject* object, CAttribute& value);
    static long _attrIsParagraphHoverable(CObject* object, CAttribute& value);
    static long _attrIsParagraphSelectable(CObject* object, CAttribute& value);
    static long _attrIsTextWrapped(CObject* object, CAttribute& value);
    static long _attrLineHeightModifier(CObject* object, CAttribute& value);
    static long _attrMaxTextHeight(CObject* object, CAttribute& value);
    static long _attrParagraphSpacing(CObject* object, CAttribute& value);
    static long _attrTextAlignment(CObject* object, CAttribute& value);
    static long _attrTextAlignmentV(CObject* object, CAttribute& value);
    static long _attrTitle(CObject* object, CAttribute& value);
    static long _onAutoClick(CObject* object, CAttributeMap& args);
    static long _onCopy(CObject* object);
    static long _onPaste(CObject* object);
    static long _onTextSourceUpdate(CObject* object);

    // The editor, created on first need so that attribute handlers that run
    // before init find one.
    CTextEditor& ensureEditor();
    // Builds and runs "popup-result" on the receiver.
    long sendPopupResult(CObject* receiver, int index);

    CPtrKeeper<CTextEditor*> editor;
    double disabledParagraphOpacity = 0.33;
    bool doSendSameResult = false;
    CTarget<CDynListObject*> dynListTarget;
    int subListId = -1;
    int dynListParentId = -1;
    int dynListParentItem = 0;
    CString fontName;
    bool isEditBoxOnClick = false;
    bool skipNextClickEdit = false;
    bool isEditBoxOnDblClick = false;
    bool isEditBoxOnSingleClick = false;
    bool isFocused = false;
    bool noItems = false;
    bool isMousePressed = false;
    bool isTextWrapped = false;
    int maxParagraphLength = 0;
    double maxTextHeight = 0.0;
    CString separatorChar;
    CTarget<CValueList*> valueListTarget;
    CStringList values;
    CString title;
};

} // namespace zek
