#pragma once
#include "CFileBase.h"

namespace zek {

// Positioned input stream over a file; "-" reads standard input. See CFileBase
// for ownership and threads.
class CFileReader : public CPosInputStream, public CFileBase {
public:
    CFileReader() = default;

    // Read-only (the file must exist), or read-write when forLocking (created
    // when missing, not truncated) so the file can be locked and rewritten.
    long open(CString const& name, bool forLocking);
    // Read-only, and only a regular file (or a link to one): a pipe or a device is refused
    // without waiting for a writer. The name is taken as a path, "-" included.
    long openRegular(CString const& name);

    long skip(int count) override;
    long read(void* dst, int count) override;
    long readStreamed(void* dst, int& count) override;

private:
    // Opens fileName_ with flags; the error names the file.
    long openPath(int flags);
};

} // namespace zek
