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

    long skip(int count) override;
    long read(void* dst, int count) override;
    long readStreamed(void* dst, int& count) override;
};

} // namespace zek
