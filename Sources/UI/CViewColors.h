#pragma once
#include "CArray.h"
#include "CColor.h"
#include "CObject.h"
#include "CPtr.h"
#include "CString.h"

namespace zek {

class CDynamicPalette;
class CPalette;
class CView;

// A view's colour table: colour names resolved in its window's palette. A name
// is the base name (the view's "color") followed by an entry's suffix and, for a
// colour state other than the empty one, "_" and the state ("Button" + "Text" +
// "Active" gives "ButtonText_Active"); a suffix beginning with "/" replaces the
// base name. Colour entries are read by index (controls, an image's first layer);
// slot entries tint the layers of images by their colour slot. Every colour state
// the table has been set to is resolved at once, so switching between known
// states costs nothing.
//
// The palette is the root view's: its static palette when set, else the theme's
// dynamic palette. Each table copies both pointers from the root table when it
// resolves, so a palette change reaches every table of the window.
//
// Ownership: owned by its view (shared by the views whose "shared-color" names
// it); every pointer is borrowed. Resolved colours live in their palette.
// Thread: names, states and resolution change on the UI thread only, during
// initialisation, attribute handling and the preparation of a frame. Render
// threads only read: they find the state they paint with findColorState and read
// with getColorOfState and getSlotColorOfState, which never change the table.
class CViewColors {
public:
    CViewColors();

    // --- UI thread ---
    void setBaseColorName(CString const& name);
    // A negative index is refused with a log line. Growing fills with empty names.
    void setColor(int index, CString const& name);
    void setSlotColor(int index, CString const& name);
    // Adds the state when new (the table then resolves again); returns its index.
    int addColorState(CString const& name);
    // addColorState, then makes it the current state.
    void setColorState(CString const& name);
    // Resolves every name in every state when something changed.
    void update();
    // The colour entry of the current state after update; see getColorOfState.
    CColor const* getColor(int index);
    CColor const* getSlotColor(int index);
    // Whether the entry resolved to something other than the palette's default.
    bool isColorExists(int index);
    void markDirty() { isDirty = true; }
    void setGradientPosition(double position) { gradientPosition = position; }

    // --- Any thread (read only) ---
    // The index of a known colour state, -1 for an unknown one.
    int findColorState(CString const& name) const;
    // The resolved entry state x entries + index. Outside the resolved entries it
    // logs "WRONG COLOR INDEX %i" ("WRONG SLOT INDEX %i") and gives the palette's
    // default colour, null when the window has no palette.
    CColor const* getColorOfState(int index, int state) const;
    CColor const* getSlotColorOfState(int index, int state) const;
    // The static palette's default colour, else the dynamic palette's, else null.
    CColor const* getDefaultColor() const;
    // The name as it stands, at position 0, in the root table's palette; null
    // without a palette.
    CColor const* findColor(CString const& name) const;
    // The resolved full name of a colour entry in a state, as looked up.
    CString buildColorName(CString const& suffix, int state) const;

    CString const& getBaseColorName() const { return baseColorName; }
    int getColorCount() const { return colorNames.getCount(); }
    int getSlotCount() const { return slotColorNames.getCount(); }
    int getColorStateCount() const { return colorStates.getCount(); }
    int getColorStateIndex() const { return colorStateIndex; }
    bool getIsDirty() const { return isDirty; }
    double getGradientPosition() const { return gradientPosition; }
    CColor const* getDisabledColor() const { return disabledColor; }
    CColor const* getDisabledTextColor() const { return disabledTextColor; }
    CString const& getDisabledColorName() const { return disabledColorName; }
    // Both disabled names become the text ("disabled-color").
    void setDisabledColorNames(CString const& name);
    CPalette* getPalette() const { return palette; }
    void setPalette(CPalette* value);
    CDynamicPalette* getDynamicPalette() const { return dynamicPalette; }
    void setDynamicPalette(CDynamicPalette* value);
    CViewColors* getRootColors() const { return rootColors; }
    void setRootColors(CViewColors* value) { rootColors = value; }
    // The view that names log lines (the owner of the table); may stay null.
    void setLogOwner(CObject const* owner) { logOwner = owner; }

private:
    CColor const* lookUp(CString const& name, double position) const;
    void resolve(CArray<cptr<CColor const*>>& out, CStructArray<CString> const& suffixes);
    CColor const* entryOfState(CArray<cptr<CColor const*>> const& colorsOfStates, int entries, int index,
                               int state, char const* what) const;
    // One line, followed by the owner's full name when it has one.
    void log(char const* what, int index) const;
    void logLine(char const* line) const;
    static void setName(CStructArray<CString>& list, int index, CString const& name, bool& dirty);

    CString baseColorName;
    CArray<cptr<CColor const*>> colors;
    CStructArray<CString> colorNames;
    CStructArray<CString> slotColorNames;
    CStructArray<CString> colorStates;
    int colorStateIndex = 0;
    CColor const* disabledColor = nullptr;
    CString disabledColorName;
    CColor const* disabledTextColor = nullptr;
    CString disabledTextColorName;
    CDynamicPalette* dynamicPalette = nullptr;
    double gradientPosition = 0.0;
    bool isDirty = true;
    CPalette* palette = nullptr;
    CViewColors* rootColors = nullptr;
    CArray<cptr<CColor const*>> slotColors;
    CObject const* logOwner = nullptr;
};

// "ui:view-color-slot": sets one slot entry of its parent view's table from its
// "slot-index" (0 when absent) and "color". Registers no names of its own.
// Owned by its parent; UI thread.
class CViewColorSlot : public CObject {
public:
    static CObject* create();

    long init() override;

    CView* getView() const { return view; }

private:
    CView* view = nullptr;
};

} // namespace zek
