#pragma once
// The windows that hold the product's lists (text views whose rows are hovered or selected),
// each with the number of lists it holds: the contrast test draws each of them, and the
// reachability test finds no list in any other window.
#include <map>
#include <string>

namespace zek::test {

inline const std::map<std::string, int> WindowsWithLists = {
    {"ui:win-preset-manager", 2},      // banks and presets
    {"ui:win-preset-manager-routing", 1},
    {"ui:uicolor-editor", 1},          // the theme's colours
    {"ui:presets", 1},                 // the colour schemes kept by the user
    {"ui:window-app-popup-list", 1},   // every popup list
};

} // namespace zek::test
