#pragma once
#include "CColor.h"
#include "CDynamicColor.h"
#include "CMap.h"
#include "CObject.h"
#include "CPtr.h"
#include "CUIParamUpdateHandler.h"

namespace zek {

class CWriteSeqBuffer;

// The theme ("ui:dynamic-palette", found by the views as "ui.palette"): the
// registry of the dynamic colours below it and owner of their computed colours,
// which are the editor's single colour lookup (findColor). Bound to the handle
// ".ui-param-palette", whose raw data holds the user's scheme (the editable
// colours' parameters): applies it, writes edits back as one undo step, fills the
// colour editor's list ("color-list") and keeps the computed colours in the local
// application-data cache "ui-palette-cache" so the next editor needs no
// recomputation. Sends "dynamic-palette-updated" when colours change and
// "palette-updated-from-param" when the scheme arrived from the parameter.
//
// Scheme record (little-endian): i32 version 1; per editable name a string field
// name, f64 brightness, contrast, opacity, i32 tone, tone2, tone3; an empty name.
// Cache record: i32 version 1, i32 count, per entry a string field name and the
// colour-data record (CDynamicColorData). Both come from outside: a damaged cache
// is dropped and recomputed; a scheme that does not read whole, or of another
// version, changes no colour and is put back, with its name, to what is drawn. Both
// are logged.
//
// Owns the colour data and the default colour; the colours are its descendants.
// Main thread; render threads read the returned colours between passes.
class CDynamicPalette : public CObject, public CUIParamUpdateHandler {
public:
    // The item type of the cache ('adat').
    static constexpr int CacheItemId = 'a' | ('d' << 8) | ('a' << 16) | ('t' << 24);
    static constexpr int Version = 1;

    static CObject* create();
    // The palette answers only what every object answers; its row keeps a
    // registrar of its own so that it can gain names without a table change.
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    void performRelease() override;
    long handleUIParam(CUIParamChangeData const& change) override;

    void registerColor(CDynamicColor* color, CString const& name, CString const& hoverName);
    // The colour data of the name, replaced by a fresh one unless it has that many
    // steps and a hover colour exactly when hoverable.
    CDynamicColorData* getColorData(CString const& name, int gradientSize, bool isHoverable);

    // The colour of a name or hover name at a gradient position from 0 to 1; an
    // unknown name gets the default colour and a log line. Never null.
    CColor const* findColor(CString const& name, double position) const;
    CColor const* getDefaultColor() const { return &defaultColor; }

    // A colour's computed colours changed.
    long updateColorData();
    long loadFromCache();
    // Writes the cache only when a colour changed; a failed write is logged and
    // leaves the stored cache as it was (and the change pending).
    long storeToCache();
    // The same, built in out (tests hand in one that fails).
    long storeToCache(CWriteSeqBuffer& out);
    // The cache payload: every computed entry.
    long writeCache(COutputStream& out) const;
    long loadFromUIParam();
    // Applies scheme bytes: the records to their colours, the declared values to the
    // editable colours left out, then every colour brought up to date. A scheme that
    // does not read whole is refused (logged). No bytes change no colour's values;
    // colours never computed are computed all the same.
    long applyScheme(unsigned char const* data, int size);
    long storeToUIParam();
    // The scheme bytes of the editable colours as they stand (the raw data that
    // storeToUIParam hands to the parameter).
    long writeScheme(COutputStream& out) const;
    long updateValueList();
    // The colour editor's list lines.
    void buildColorList(CStringList& out) const;

    CMap<CString, CPtrKeeper<CDynamicColorData*>> const& getColorDataMap() const { return colorDataMap; }
    CMap<CString, cptr<CDynamicColor*>> const& getDynamicColors() const { return dynamicColors; }
    CMap<CString, cptr<CDynamicColor*>> const& getHoverColors() const { return hoverColors; }
    bool isCacheChanged() const { return isChanged; }

private:
    // Reads the scheme to its end; applies its records only when isApplied. Another
    // version is an error.
    long readScheme(unsigned char const* data, int size, bool isApplied);
    // The bytes are the scheme of the colours as they stand.
    bool isDrawn(unsigned char const* data, int size) const;
    // The scheme name's parameter text; empty without one.
    CString nameText();
    // The name of the scheme drawn, put back into the name's parameter.
    long restoreName();
    // Declared values for the editable colours the scheme left out (when
    // isSchemeRead), then every colour brought up to date; ends the load.
    long finishLoad(bool isSchemeRead);
    void logLine(char const* format, double seconds) const;

    CMap<CString, CPtrKeeper<CDynamicColorData*>> colorDataMap;
    CMap<CString, cptr<CDynamicColor*>> dynamicColors;
    CMap<CString, cptr<CDynamicColor*>> hoverColors;
    CColor defaultColor;
    bool isChanged = false;
    int paramHandle = 0;
    bool isLoading = false;
    // The optional name of the scheme ("ui-param-name"): the name of what is drawn,
    // and whether a refused scheme's name is still to be put back.
    int nameHandle = 0;
    CString drawnName;
    bool isNameRefused = false;
};

} // namespace zek
