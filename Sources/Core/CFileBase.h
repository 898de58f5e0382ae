#pragma once
#include "CPosStream.h"
#include "CString.h"

namespace zek {

// The part of a file reader or writer that both share: the POSIX descriptor and
// the file's name, positions and size, truncation, an exclusive whole-file lock
// (advisory, held by the process: it excludes other processes, not other threads)
// and the hand-over of an open descriptor. Owns its descriptor and closes it on
// destruction; the process's standard descriptors are never closed. Every
// operation is one or a few system calls without buffering. One thread at a time.
class CFileBase : public virtual CPosStream {
public:
    CFileBase() = default;
    CFileBase(CFileBase const&) = delete;
    CFileBase& operator=(CFileBase const&) = delete;
    ~CFileBase() override;

    long getPosition(long long& pos) override;
    long setPosition(long long pos) override;
    long getSize(long long& size) override;

    // Tries to take the lock on the whole file. waitMs 0: one try; negative: wait
    // without limit; positive: fail with a time-out once that time has passed.
    // Between tries sleeps sleepMs, or only yields when sleepMs is 0 or less.
    // Needs a file opened for writing; the lock holds until close.
    long lock(bool& locked, int waitMs, int sleepMs);
    // One try of the lock; locked false when another process holds it.
    long lockInner(bool& locked);
    // Cuts the file at the current position.
    long truncate();
    // Takes over other's open writable descriptor, name and lock; this file part
    // must be closed.
    long inherit(CFileBase& other);
    // Releases the lock, closes the descriptor and empties the name.
    long close();

    int getDescriptor() const { return descriptor_; }
    CString const& getFileName() const { return fileName_; }
    bool isWritable() const { return writable_; }
    bool isLocked() const { return locked_; }

protected:
    // Stores the name (backslashes as slashes) and the flags for an open.
    void prepareOpen(CString const& name, bool writable);

    int descriptor_ = -1;
    CString fileName_;
    bool writable_ = false;
    bool locked_ = false;
    bool standard_ = false; // a standard descriptor (0-2), left open by close
};

} // namespace zek
