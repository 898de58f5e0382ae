#pragma once
// The controller table ("audio:cctable"): MIDI controller numbers 0..127 mapped onto the
// instance's parameters, read from the local application-data item "ccmap". Owned by the
// instance tree; the table lock guards the entries. Loaded on the thread that builds the tree.
// It listens to the store for "ccmap" from initChilds until releaseListeners; a later write
// of the item is heard but not reloaded.
#include "CAppData.h"
#include "CObject.h"
#include "CSyncObject.h"

namespace zek {

class CAudioParam;

class CAudioCCTable : public CObject, public CAppDataListener<CObject> {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static constexpr int ControllerCount = 128;
    static char const* const CCItemName; // "ccmap"
    static constexpr int ItemTypeId = 'a' | ('d' << 8) | ('a' << 16) | ('t' << 24);

    // The store the table reads; the local store unless set before the tree is built (tests).
    static CAppData* Store;

    static CObject* create();

    CAudioCCTable();
    ~CAudioCCTable() override;

    long initChilds() override;
    void releaseListeners() override;
    // Runs on the thread that wrote the item; the table is kept as loaded.
    void onUpdate(CUpdateData const* data) override;
    // Reads "ccmap"; entries read before an error stay. Controllers outside 0..127 are skipped.
    long loadTable();
    // Saving the mapping is not offered by this product.
    void storeTable() {}
    CAudioParam* getParam(int controller);

private:
    CAppData* store() const;

    CSyncObject tableLock_;
    CAudioParam* table_[ControllerCount] = {};
};

long registerAudioCCTableClass();

} // namespace zek
