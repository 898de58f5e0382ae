#pragma once
#include "CFileBase.h"

namespace zek {

// Positioned output stream over a file; "-" writes standard output and "-e"
// standard error. See CFileBase for ownership and threads.
class CFileWriter : public CPosOutputStream, public CFileBase {
public:
    CFileWriter() = default;

    // Created when missing (mode 0644); appended to when appending, else
    // truncated first.
    long open(CString const& name, bool appending);

    long write(void const* src, int count) override;
    // Commits the file's data to the storage device.
    long flush();

    // Creates or replaces the file at path with one compressed block of payload
    // tagged tag. A failure to open, write or close it is returned (data the system
    // could not write may only surface at the close).
    static long writeCompressedFile(CString const& path, ByteBuffer const& payload, int tag);
};

} // namespace zek
