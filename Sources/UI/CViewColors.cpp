// View colour tables and colour slots.
#include "CViewColors.h"

#include <cstdio>

#include "CConsole.h"
#include "CDynamicPalette.h"
#include "CPalette.h"
#include "CView.h"
#include "ViewNames.h"

#define SourcePath "UI/CViewColors"

namespace zek {

namespace {

constexpr char WrongColorIndex[] = "WRONG COLOR INDEX %i";
constexpr char WrongSlotIndex[] = "WRONG SLOT INDEX %i";

} // namespace

CViewColors::CViewColors()
    : disabledColorName(names::ColorDisabled), disabledTextColorName(names::ColorDisabledText) {
    // Entry 0, slot 0 and state 0 start as empty names: entry 0 then resolves to the base name
    // itself, and state 0 appends nothing and keeps the initial colorStateIndex in range.
    colorNames.add();
    slotColorNames.add();
    colorStates.add();
}

void CViewColors::log(char const* what, int index) const {
    char line[64];
    std::snprintf(line, sizeof line, what, index);
    logLine(line);
}

void CViewColors::logLine(char const* line) const {
    if (logOwner)
        logOwner->writeToLogNamed(CString(line));
    else
        CConsole::writeToLog(line);
}

void CViewColors::setName(CStructArray<CString>& list, int index, CString const& name, bool& dirty) {
    // Growing counts as a change even when the new name is empty: the number of names is the
    // stride of the resolved table, so its pointers must be laid out again.
    if (index >= list.getCount()) {
        list.setItemCount(index + 1);
        dirty = true;
    }
    if (list[index] != name) {
        list[index] = name;
        dirty = true;
    }
}

void CViewColors::setBaseColorName(CString const& name) {
    if (baseColorName == name) return;
    baseColorName = name;
    isDirty = true;
}

void CViewColors::setColor(int index, CString const& name) {
    if (index < 0) return log(WrongColorIndex, index);
    setName(colorNames, index, name, isDirty);
}

void CViewColors::setSlotColor(int index, CString const& name) {
    if (index < 0) return log(WrongSlotIndex, index);
    setName(slotColorNames, index, name, isDirty);
}

void CViewColors::setDisabledColorNames(CString const& name) {
    disabledColorName = name;
    disabledTextColorName = name;
    isDirty = true;
}

void CViewColors::setPalette(CPalette* value) {
    if (palette == value) return;
    // Lasts only on a root table, since update overwrites both palette pointers from rootColors.
    // Where a table is its own root, the pointer comparison in update cannot notice the change, so
    // the dirty flag has to carry it.
    palette = value;
    isDirty = true;
}

void CViewColors::setDynamicPalette(CDynamicPalette* value) {
    if (dynamicPalette == value) return;
    dynamicPalette = value;
    isDirty = true;
}

int CViewColors::findColorState(CString const& name) const {
    return colorStates.find(name);
}

int CViewColors::addColorState(CString const& name) {
    int index = colorStates.find(name);
    if (index < 0) {
        // States are only appended, so an index handed out earlier stays valid. Until the next
        // update the new state lies past the resolved entries, and reading it logs and gives the
        // default colour.
        index = colorStates.getCount();
        colorStates.add(name);
        isDirty = true;
    }
    return index;
}

void CViewColors::setColorState(CString const& name) {
    colorStateIndex = addColorState(name);
}

CString CViewColors::buildColorName(CString const& suffix, int state) const {
    CString name;
    // The slash is dropped and the base name ignored, but the state is still appended: "/Text" in
    // state "Active" gives "Text_Active".
    if (suffix.isBeginningEqual("/")) {
        name = suffix.substr(1);
    } else {
        name = baseColorName;
        name += suffix;
    }
    CString const& stateName = colorStates[state];
    if (!stateName.isEmpty()) {
        name += "_";
        name += stateName;
    }
    return name;
}

CColor const* CViewColors::lookUp(CString const& name, double position) const {
    if (palette) return palette->findColor(name, position);
    if (dynamicPalette) return dynamicPalette->findColor(name, position);
    return nullptr;
}

// Lays the pointers out state by state: with 3 entries, entry 2 of state 1 is at 1 * 3 + 2 = 5.
// entryOfState and isColorExists use the same formula.
void CViewColors::resolve(CArray<cptr<CColor const*>>& out, CStructArray<CString> const& suffixes) {
    const int entries = suffixes.getCount();
    out.setItemCount(colorStates.getCount() * entries);
    for (int s = 0; s < colorStates.getCount(); ++s)
        for (int i = 0; i < entries; ++i)
            out[s * entries + i] = lookUp(buildColorName(suffixes[i], s), gradientPosition);
}

void CViewColors::update() {
    if (!rootColors) {
        logLine("RootColors IS NULL");
        return;
    }
    // Comparing the pointers lets a palette change in the root table reach this one without
    // anybody marking it dirty.
    if (!isDirty && palette == rootColors->palette && dynamicPalette == rootColors->dynamicPalette) return;
    // Cleared before the palette test, so a window without a palette logs once and not at each
    // read. When a palette arrives, the comparison above or the flag set by setPalette starts the
    // resolution again.
    isDirty = false;
    // Both pointers are copied before resolving because lookUp reads this table's own copies.
    dynamicPalette = rootColors->dynamicPalette;
    palette = rootColors->palette;
    if (!palette && !dynamicPalette) {
        logLine("PALETTE IS NULL");
        return;
    }
    resolve(colors, colorNames);
    resolve(slotColors, slotColorNames);
    // The disabled names are looked up as they stand, without base name, state or gradient
    // position.
    disabledColor = lookUp(disabledColorName, 0.0);
    disabledTextColor = lookUp(disabledTextColorName, 0.0);
}

CColor const* CViewColors::getDefaultColor() const {
    if (palette) return palette->getDefaultColor();
    if (dynamicPalette) return dynamicPalette->getDefaultColor();
    return nullptr;
}

CColor const* CViewColors::entryOfState(CArray<cptr<CColor const*>> const& colorsOfStates, int entries,
                                        int index, int state, char const* what) const {
    // Only the combined index is bounded: an index past one state's entries reads
    // the neighbouring state's.
    const long long k = (long long)state * entries + index;
    // With 2 states of 3 entries, index 2 in state 1 gives 5 and is read; index 3 gives 6 and is
    // logged. A state of -1 from findColorState makes k negative for an index inside the entries
    // and so ends in the default colour.
    if (k >= 0 && k < colorsOfStates.getCount()) return colorsOfStates[(int)k];
    log(what, index);
    return getDefaultColor();
}

CColor const* CViewColors::getColorOfState(int index, int state) const {
    // The stride is the present number of names, while the pointers were laid out with the number
    // at the last update; after setColor has grown the list, update must run before this read.
    return entryOfState(colors, colorNames.getCount(), index, state, WrongColorIndex);
}

CColor const* CViewColors::getSlotColorOfState(int index, int state) const {
    return entryOfState(slotColors, slotColorNames.getCount(), index, state, WrongSlotIndex);
}

CColor const* CViewColors::getColor(int index) {
    update();
    return getColorOfState(index, colorStateIndex);
}

CColor const* CViewColors::getSlotColor(int index) {
    update();
    return getSlotColorOfState(index, colorStateIndex);
}

bool CViewColors::isColorExists(int index) {
    update();
    const long long k = (long long)colorStateIndex * colorNames.getCount() + index;
    // Unlike getColor, an index outside the table is an ordinary "no" here and is not logged.
    if (k < 0 || k >= colors.getCount()) return false;
    CColor const* fallback = getDefaultColor();
    // Compares addresses, not colour values; without a default colour to compare with, the answer
    // is false.
    return fallback && colors[(int)k].get() != fallback;
}

CColor const* CViewColors::findColor(CString const& name) const {
    // Asks the root directly, so a palette set there is used even before this table's next update.
    CViewColors const* root = rootColors ? rootColors : this;
    if (root->palette) return root->palette->findColor(name, 0.0);
    if (root->dynamicPalette) return root->dynamicPalette->findColor(name, 0.0);
    return nullptr;
}

// ---- ui:view-color-slot ----

CObject* CViewColorSlot::create() {
    return new CViewColorSlot;
}

long CViewColorSlot::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    view = dynamic_cast<CView*>(getParent());
    if (!view)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CViewColorSlot_init_InvalidParent Parent object is not a view.");
    // A view without a table is not an error. A negative "slot-index" is only logged by
    // setSlotColor, and init still succeeds.
    if (CViewColors* table = view->getViewColors())
        table->setSlotColor(getIntAttribute(names::AttrSlotIndex), getStringAttribute(names::AttrColor));
    return 0;
}

} // namespace zek
