#pragma once
// The controller table ("audio:cctable"): MIDI controller numbers 0..127 mapped onto the
// instance's parameters, read from the local application-data item "ccmap". Owned by the
// instance tree; the table lock guards the entries. Loaded on the thread that builds the tree.
#include "CAppData.h"
#include "CObject.h"
#include "CSyncObject.h"

namespace zek {

class CAudioParam;

class CAudioCCTable : public CObject {
public:
    static constexpr int ControllerCount = 128;
    static char const* const CCItemName; // "ccmap"
    static constexpr int ItemTypeId = 'a' | ('d' << 8) | ('a' << 16) | ('t' << 24);

    // The store the table reads; the local store unless set before the tree is built (tests).
    static CAppData* Store;

    static CObject* create();

    long initChilds() override;
    // Reads "ccmap"; entries read before an error stay. Controllers outside 0..127 are skipped.
    long loadTable();
    // Saving the mapping is not offered by this product.
    void storeTable() {}
    CAudioParam* getParam(int controller);

private:
    CSyncObject tableLock_;
    CAudioParam* table_[ControllerCount] = {};
};

long registerAudioCCTableClass();

} // namespace zek
