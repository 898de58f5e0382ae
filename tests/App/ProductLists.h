#pragma once
// The windows that hold the product's lists (text views whose rows are hovered or selected),
// each with the number of lists it holds: the contrast test draws each of them, and the
// reachability test finds no list in any other window.
#include <map>
#include <string>

#include "CTextView.h"

namespace zek::test {

inline const std::map<std::string, int> WindowsWithLists = {
    {"ui:win-preset-manager", 2},      // banks and presets
    {"ui:win-preset-manager-routing", 1},
    {"ui:uicolor-editor", 1},          // the theme's colours
    {"ui:presets", 1},                 // the colour schemes kept by the user
    {"ui:window-app-popup-list", 1},   // every popup list
};

// The windows that hold check boxes, each with their number: the contrast test draws every one
// of them unticked, and the reachability test finds none in any other window.
inline const std::map<std::string, int> WindowsWithCheckBoxes = {
    {"ui:win-settings", 7},        // the look, the knob labels, the keyboard and the hints
    {"ui:win-global-settings", 3}, // wheel on lists, tablet mode, window places
};

// A text box that opens an on-screen keyboard: one that types and allows it, or one whose edit
// box (a list's row, a read-out) types.
inline bool isKeyboardField(CObject* o) {
    auto* t = dynamic_cast<CTextView*>(o);
    if (!t) return false;
    if (!t->getStringAttribute(CString("editbox-popup-tag")).isEmpty()) return true;
    return t->getIsTextEditable() && t->getBoolAttribute(CString("is-virtual-keyboard-allowed"));
}

// The windows that hold such boxes, each with their number: the windows test opens the keyboard of
// every one of them, and the reachability test finds none in any other window.
inline const std::map<std::string, int> WindowsWithKeyboardFields = {
    {"the main window", 18},  // the 16 band read-outs, the output gain's and the instance's name
    {"ui:win-chanlabels", 1}, // a name box a row
    {"ui:win-groupnames", 1},
    {"ui:presets", 1},            // the colour schemes kept by the user
    {"ui:win-preset-manager", 2}, // banks and presets
    {"ui:win-preset-manager-routing", 1},
};

} // namespace zek::test
