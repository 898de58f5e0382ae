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
};

} // namespace zek
