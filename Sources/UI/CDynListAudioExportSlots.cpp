/*
 * Builds popup rows from a parameter's integer range and the slot names published in the exchange.
 * init declares the single parameter slot and listens to the exchange, whose name changes arrive
 * as an event and lead to notifyDynListChange. generateList then reads the range and names afresh.
 * A row's number and its parameter value can differ, so the value is kept in the row's record.
 */
#include "CDynListAudioExportSlots.h"

#include <cmath>

#include "CErrorCode.h"
#include "CHandlerForward.h"
#include "CUIParam.h"
#include "CVizExchange.h"
#include "ListNames.h"
#include "Resources/CColorSwatch.h"
#include "VizNames.h"

#define SourcePath "UI/CDynListAudioExportSlots"

namespace zek {

CObject* CDynListAudioExportSlots::create() {
    return new CDynListAudioExportSlots;
}

void CDynListAudioExportSlots::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent(names::EventUpdateSlotNames, &CDynListAudioExportSlots::_onUpdateSlotNames);
}

long CDynListAudioExportSlots::_onUpdateSlotNames(CObject* object) {
    return ZEK_FORWARD(static_cast<CDynListAudioExportSlots*>(object)->onUpdateSlotNames(), SourcePath);
}

long CDynListAudioExportSlots::init() {
    if (long err = CDynListAudio::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    colorSwatch_.bindRequired(this, CString(), CString(), nullptr, CString(names::AttrColorSwatch));
    isImport_ = getBoolAttribute(CString(names::AttrIsImport));
    vizExchange_.bindRequired(this, CString(names::PathVizExchange), CString(), nullptr, CString());
    vizExchange_.listen(CString(names::EventExportSlotNamesChanged), CString(names::EventUpdateSlotNames));
    isAllActive = false;
    // Declared here because the handle attaches by name later and initChilds fails if this slot is
    // still empty.
    CParamListItem& slot = paramItems[0];
    slot.name = names::NameUIParamExportSlot;
    slot.isActivityRequired = true;
    slot.isRequired = true;
    return 0;
}

long CDynListAudioExportSlots::onUpdateSlotNames() {
    if (long err = notifyDynListChange()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// The exchange must not be null. "Bass|color=3" gives "Bass" and 3; "Bass|color=x" and "A|B" stay
// whole with -1. The last bar counts, so earlier bars remain part of the name.
void CDynListAudioExportSlots::getColorNameFromSlot(CVizExchange* exchange, int slot, CString& name,
                                                    int& colorIndex) {
    colorIndex = -1;
    name = exchange->getExportSlotName(slot);
    const int bar = name.rfindChar('|');
    if (bar < 0) return;
    const CString tail = name.substr(bar + 1);
    if (!tail.doPatternMatch(CString("color=*"))) return;
    bool ok = false;
    const int index = tail.substr(6).getInt(-1, &ok);
    colorIndex = ok ? index : -1;
    if (colorIndex >= 0) name = name.substr(0, bar);
}

void CDynListAudioExportSlots::generateList(int listId, CStringList& items) {
    auto* slot = paramItems.findNode(0);
    // The list stays empty until the parameter is attached and active, as its range is read below.
    if (!isAllActive || !slot || !slot->value.isActive || !slot->value.param) return;
    CUIParam* param = slot->value.param;
    CVizExchange* exchange = vizExchange_.get();
    const int lo = (int)std::lround(param->getMinValue(0));
    const int hi = (int)std::lround(param->getMaxValue(0));
    ItemMap& records = listItems[listId];
    // Rows are numbered from 0 whatever items holds, so the caller must pass an empty list.
    int index = -1;
    for (int v = lo; v <= hi; ++v) {
        if (v == 0) {
            records[++index].value = 0;
            items.add(CString(names::EmptyListValue));
            continue;
        }
        // The published name decides, before a colour tail is cut: a slot with a
        // colour alone is still published.
        const CString published = exchange ? exchange->getExportSlotName(v - 1) : CString();
        // Skipped before index advances, which keeps rows contiguous. On import with range 0 to 4
        // and values 2 and 4 published, rows 0, 1, 2 carry values 0, 2, 4.
        if (published.isEmpty() && isImport_) continue;
        CListItem& record = records[++index];
        record.value = v;
        // The short form on export shows the bare number and leaves the row enabled, even for a
        // published slot.
        if (published.isEmpty() || (isShortForm && !isImport_)) {
            items.add(CString::itos(v));
            continue;
        }
        if (!isImport_) record.isDisabled = true;
        CString name;
        int colorIndex = -1;
        // The exchange is not null here, since a published name was read from it. Parameter value
        // v stands for exchange slot v - 1, because value 0 is the empty choice.
        getColorNameFromSlot(exchange, v - 1, name, colorIndex);
        if (colorIndex >= 0) {
            CColorSwatch* swatch = colorSwatch_.get();
            name += CString(" [IMG=is.button#Color:") + (swatch ? swatch->getColor(colorIndex) : CString()) + "]";
        }
        items.add(name);
    }
}

} // namespace zek
