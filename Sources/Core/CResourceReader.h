#pragma once
#include "CMap.h"
#include "CPosStream.h"
#include "CPtr.h"
#include "CString.h"

namespace zek {

// Opens a resource by name: an embedded resource of the program image, read in
// place, or else the file of that name (a relative name resolves against the
// working directory); the embedded list always comes first. Owns its inner reader. One thread at a time; the resource list is filled once
// at start-up and read without locks afterwards.
class CResourceReader : public CPosInputStream {
public:
    struct CResourceInfo {
        unsigned char const* data = nullptr; // program image; lives for the whole process
        int size = 0;
    };
    // A row of the program's resource table: the blob is a u32 little-endian byte
    // count followed by the bytes; the table ends with a null blob.
    struct CResourceRow {
        unsigned char const* blob;
        char const* name;
    };

    // Embedded resources by exact name (ordinal, case-sensitive).
    static CMap<CString, CResourceInfo> MemoryResList;
    // Enters every row of a resource table; a repeated name keeps the later row.
    static void enterResources(CResourceRow const* rows);

    CResourceReader() = default;
    CResourceReader(CResourceReader const&) = delete;
    CResourceReader& operator=(CResourceReader const&) = delete;

    // The embedded resource of that name, else the file of that name.
    long open(CString const& name);
    // The embedded resource of that name only; false, with no reader, when there is none.
    bool openEmbedded(CString const& name);

    // Pointer to the unread bytes of an embedded resource; null for a file.
    unsigned char const* getDataPtr() const override;
    long skip(int count) override;
    long read(void* dst, int count) override;
    long readStreamed(void* dst, int& count) override;
    long getPosition(long long& pos) override;
    long setPosition(long long pos) override;
    long getSize(long long& size) override;

private:
    long notOpened() const;

    CPtrKeeper<CPosInputStream*> inner_;
};

} // namespace zek
