#pragma once
#include "CParamGroupSelector.h"
#include "CSelector.h"
#include "CTextView.h"

namespace zek {

// The channel-group row ("ui:selector-group"): one button per entry "label;number" of
// its title list, the number being the group index + 1. The button of the group that
// the group selector ("group-selector") holds is active; a left click makes its group
// current there. While the right button is held on a button, the button at the same
// index of the opposite row ("group-selector-opposite", a path relative to this row)
// shows "temp-pushed", and a right release on it chooses that group in the opposite
// row. An optional text view ("group-label") reads "Group", or "No groups" when no
// button is active. A rebuilt row follows the group selector, never its first button.
//
// Ownership: owned by its parent; the group selector, label and opposite row are
// found by path at each use, so either row may go first. UI thread only.
class CSelectorGroup : public CSelector {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;
    long refreshActiveButton() override;
    long setActiveButton(int index, bool notify) override;
    long onButtonEnter(CAttributeMap& args) override;
    long onButtonExit(CAttributeMap& args) override;
    long onButtonCancelledR(CAttributeMap& args) override;
    long onButtonPressedR(CAttributeMap& args) override;
    long onButtonReleasedR(CAttributeMap& args) override;
    long rebuildButtonsFinal(CString const& previousRealTitle) override;
    virtual long onGroupChange(CAttributeMap& args);

    // Activates the button whose number is group + 1; an empty row activates none,
    // a group no button carries changes nothing.
    long setActiveButtonByGroup(int group, bool notify);
    // Shows or clears "temp-pushed" on the opposite row's button index.
    long affectOpposite(int index, bool pushed);

    // The group index a button stands for: its number after the last ';' minus 1
    // (-1 when the number is missing or not one).
    int getButtonGroup(int index) const;
    int getRightPressedIndex() const { return rightPressedIndex_; }

protected:
    static long _onGroupChange(CObject* object, CAttributeMap& args);

private:
    // The opposite row, looked up (and its absence logged) at each call.
    CSelectorGroup* findOpposite();

    int rightPressedIndex_ = 0;
    CTarget<CTextView*> groupLabel_;
    // Typed by the base: the class is incomplete here; the lookup narrows it.
    CTarget<CSelector*> opposite_;
    CTarget<CParamGroupSelector*> groupSelector_;
};

} // namespace zek
