/*
 * Answers which parameter a MIDI controller number drives. initChilds subscribes to the store and
 * then calls loadTable, which turns each stored path into a parameter pointer by looking it up in
 * the object tree; getParam reads the result. Both take the table lock, so a lookup never meets a
 * half-filled table.
 */
#include "CAudioCCTable.h"

#include "CAudioParam.h"
#include "CErrorCode.h"
#include "CMemoryReader.h"
#include "CObjectHandlers.h"
#include "CSystem.h"

#define ZEK_CCTABLE_SOURCE "Audio/CAudioCCTable"

namespace zek {

char const* const CAudioCCTable::CCItemName = "ccmap";
CAppData* CAudioCCTable::Store = nullptr;

CObject* CAudioCCTable::create() {
    return new CAudioCCTable;
}

CAudioCCTable::CAudioCCTable() : CAppDataListener<CObject>(this) {}

CAudioCCTable::~CAudioCCTable() {
    setUpdateNotifier(nullptr, nullptr);
}

CAppData* CAudioCCTable::store() const {
    return Store ? Store : &AppDataLocal;
}

long CAudioCCTable::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, ZEK_CCTABLE_SOURCE, getFullName());
    const CString item(CCItemName);
    setUpdateNotifier(store(), &item);
    // A failed load is only echoed: the tree still builds, with whatever entries were read.
    if (long err = loadTable()) CSystem::echoErrorCodeInfo(err);
    return 0;
}

void CAudioCCTable::releaseListeners() {
    setUpdateNotifier(nullptr, nullptr);
    CObject::releaseListeners();
}

void CAudioCCTable::onUpdate(CUpdateData const*) {}

long CAudioCCTable::loadTable() {
    CSyncKeeper keep(tableLock_);
    // Cleared before the item is looked at, so an empty item leaves an empty table rather than the
    // entries of an earlier load.
    for (CAudioParam*& entry : table_)
        entry = nullptr;
    CAppData::ByteBuffer bytes;
    store()->getData(CString(CCItemName), bytes, ItemTypeId, false);
    if (bytes.capacity <= 0) return 0;
    CMemoryReader reader(bytes);
    // The count is unsigned and only an upper bound: reading stops where the item ends and
    // what was read stays. Nothing is sized by it, and each entry takes at least 8 bytes, so a
    // huge count costs no more than the item's length.
    long long count = 0;
    if (long err = reader.readDWord32LE(count)) return ZEK_PASS_ERROR(err, ZEK_CCTABLE_SOURCE, getFullName());
    for (long long i = 0; i < count; ++i) {
        int controller = 0;
        if (long err = reader.readInt32(controller))
            return ZEK_PASS_ERROR(err, ZEK_CCTABLE_SOURCE, getFullName());
        CString path;
        if (long err = reader.readString(path)) return ZEK_PASS_ERROR(err, ZEK_CCTABLE_SOURCE, getFullName());
        // Checked only after the path is read, so the reader already stands at the next entry:
        // controller 200 is dropped and the one after it still loads.
        if (controller < 0 || controller >= ControllerCount) continue;
        // An object of another type stores null, and a repeated controller keeps its last entry,
        // even a null one.
        table_[controller] = dynamic_cast<CAudioParam*>(findObjectInternal(path));
    }
    return 0;
}

CAudioParam* CAudioCCTable::getParam(int controller) {
    if (controller < 0 || controller >= ControllerCount) return nullptr;
    CSyncKeeper keep(tableLock_);
    return table_[controller];
}

long registerAudioCCTableClass() {
    static CObjectHandlers table;
    // A repeated call finds the tag and changes nothing.
    if (CObject::Creators.findNode(CString("audio:cctable"))) return 0;
    CObject::registerHandlers(table);
    if (long err = CObject::registerCreator("audio:cctable", &CAudioCCTable::create, &table))
        return ZEK_PASS_ERROR(err, ZEK_CCTABLE_SOURCE);
    return 0;
}

} // namespace zek
