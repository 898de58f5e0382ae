#pragma once
#include "CDynListAudio.h"
#include "CTarget.h"
#include "CVizExchange.h"
#include "Resources/CColorSwatch.h"

namespace zek {

// The popup list of export slots ("ui:dynlist-export-slots"), over the range of the
// child handle "ui-param-export-slot"; value 0 is "---". Export mode: slots other
// instances publish are shown by name and disabled; "is-import": only published
// slots are offered. Names may end "|color=<index>" of the "color-swatch". Follows
// "ui.viz-exchange". Owns its references. UI thread only.
class CDynListAudioExportSlots : public CDynListAudio {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    virtual long onUpdateSlotNames();
    void generateList(int listId, CStringList& items) override;

    // The published name of slot (0-based) and its colour index, -1 for none; a
    // valid "|color=" suffix is cut off the name.
    static void getColorNameFromSlot(CVizExchange* exchange, int slot, CString& name, int& colorIndex);

protected:
    static long _onUpdateSlotNames(CObject* object);

private:
    CTarget<CColorSwatch*> colorSwatch_;
    bool isImport_ = false;
    CTarget<CVizExchange*> vizExchange_;
};

} // namespace zek
