/*
 * Implements what file readers and writers share on one POSIX descriptor: position, size, locking,
 * truncation, hand-over and close. A derived open calls close, then prepareOpen, then stores the
 * new descriptor; -1 means that no file is open. Size queries and locking move the descriptor's
 * offset and then put it back, so nothing else may use the descriptor meanwhile. Failures are
 * returned as error records carrying the errno number, except in the destructor, which logs them.
 */
#include "CFileBase.h"

#include <cerrno>
#include <ctime>
#include <sched.h>
#include <unistd.h>

#include "CErrorCode.h"
#include "ZekClock.h"

namespace zek {

namespace {

CString errnoText(int e) {
    return CString::itos(e);
}

void pauseBetweenTries(int sleepMs) {
    if (sleepMs > 0) {
        // 1500 ms becomes 1 s plus 500000000 ns; nanosleep refuses a nanosecond part of a full
        // second or more.
        timespec ts{sleepMs / 1000, (long)(sleepMs % 1000) * 1000000L};
        nanosleep(&ts, nullptr);
    } else {
        sched_yield();
    }
}

} // namespace

CFileBase::~CFileBase() {
    // A destructor cannot return the code, so the lines go to the log and the record is freed
    // here.
    if (long err = close()) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
}

// Leaves descriptor_ alone, so it belongs after close and before the new descriptor is stored.
// Callers compare and open the name in the normalised form kept here.
void CFileBase::prepareOpen(CString const& name, bool writable) {
    fileName_ = name;
    fileName_.replace("\\", "/");
    writable_ = writable;
    locked_ = false;
    standard_ = false;
}

long CFileBase::getPosition(long long& pos) {
    const off_t r = lseek(descriptor_, 0, SEEK_CUR);
    // Saved at once, since building the message may change errno.
    const int e = errno;
    if (r < 0)
        return ZEK_ERROR(
            0, "Core/CFileBase", getFullName(),
            "@zekstr_CFileBase_getPosition_PosError Unable to get file's '%1' position (error %2).",
            fileName_, errnoText(e));
    pos = r;
    return 0;
}

long CFileBase::setPosition(long long pos) {
    if (lseek(descriptor_, (off_t)pos, SEEK_SET) < 0) {
        const int e = errno;
        return ZEK_ERROR(
            0, "Core/CFileBase", getFullName(),
            "@zekstr_CFileBase_setPosition_PosError Unable to set file's '%1' position to %2 (error "
            "%3).",
            fileName_, CString::itos(pos), errnoText(e));
    }
    return 0;
}

// Seeks to the end and back: at offset 100 of a 5000-byte file, current is 100, end is 5000 and
// the offset returns to 100. The chain stops at the first failing call, so errno belongs to that
// call. A pipe fails at the first seek.
long CFileBase::getSize(long long& size) {
    const off_t current = lseek(descriptor_, 0, SEEK_CUR);
    off_t end = -1;
    if (current >= 0) end = lseek(descriptor_, 0, SEEK_END);
    if (current < 0 || end < 0 || lseek(descriptor_, current, SEEK_SET) < 0) {
        const int e = errno;
        return ZEK_ERROR(0, "Core/CFileBase", getFullName(),
                         "@zekstr_CFileBase_getSize_FileSizeError Unable to get file's '%1' size (error %2).",
                         fileName_, errnoText(e));
    }
    size = end;
    return 0;
}

// Makes one attempt and puts the offset back: from offset 300 it seeks to 0, locks, and seeks to
// 300 again. A lock held by another process is no error; the result is 0 with locked false.
long CFileBase::lockInner(bool& locked) {
    locked = false;
    long long pos = 0;
    if (long err = getPosition(pos)) return ZEK_PASS_ERROR(err, "Core/CFileBase");
    // The lock runs from the offset to the end and any later growth: take it at 0.
    if (pos > 0) {
        if (long err = setPosition(0)) return ZEK_PASS_ERROR(err, "Core/CFileBase");
    }
    // F_TLOCK returns at once when the lock is taken, which leaves the waiting to lock().
    if (lockf(descriptor_, F_TLOCK, 0) == 0) {
        locked_ = true;
        locked = true;
    } else {
        const int e = errno;
        // Held by another process: some systems say EACCES instead of EAGAIN.
        if (e != EAGAIN && e != EACCES) {
            // The lock failure is the one to report, so an error from this seek is dropped and its
            // record freed.
            if (pos > 0) freeErrorCode(setPosition(pos));
            return ZEK_ERROR(0, "Core/CFileBase", getFullName(),
                             "@zekstr_CFileBase_lock_LockError Unable to lock file '%1' (error %2).",
                             fileName_, errnoText(e));
        }
    }
    if (pos > 0) {
        if (long err = setPosition(pos)) return ZEK_PASS_ERROR(err, "Core/CFileBase");
    }
    return 0;
}

// Repeats lockInner and looks at the clock after a failed try, so at least one try is made. With
// waitMs 1000 and sleepMs 300 the tries fall near 0, 300, 600, 900 and 1200 ms, and the last one
// ends in the time-out.
long CFileBase::lock(bool& locked, int waitMs, int sleepMs) {
    // A single try that finds the file locked still returns 0, so the caller has to check locked.
    if (waitMs == 0) {
        if (long err = lockInner(locked)) return ZEK_PASS_ERROR(err, "Core/CFileBase");
        return 0;
    }
    const std::uint64_t start = platform::clockTicks();
    for (;;) {
        if (long err = lockInner(locked)) return ZEK_PASS_ERROR(err, "Core/CFileBase");
        if (locked) return 0;
        if (waitMs > 0) {
            // Turns nanosecond ticks into whole milliseconds.
            const std::uint64_t elapsedMs = (platform::clockTicks() - start) / 1000000u;
            if (elapsedMs >= (std::uint64_t)waitMs)
                return ZEK_ERROR(0, "Core/CFileBase", getFullName(),
                                 "@zekstr_CFileBase_lock Lock wait timeout after %1 seconds.",
                                 CString::convertIntToStringDec(waitMs, 3));
        }
        pauseBetweenTries(sleepMs);
    }
}

// The current position becomes the file's length: at offset 40 of a 100-byte file, bytes 40 to 99
// are cut off.
long CFileBase::truncate() {
    if (!writable_)
        return ZEK_ERROR(
            0, "Core/CFileBase", getFullName(),
            "@zekstr_CFileBase_truncate_NotWritableError Unable to truncate file '%1' - file is not "
            "writable.",
            fileName_);
    long long pos = 0;
    if (long err = getPosition(pos)) return ZEK_PASS_ERROR(err, "Core/CFileBase");
    if (ftruncate(descriptor_, (off_t)pos) != 0) {
        const int e = errno;
        return ZEK_ERROR(0, "Core/CFileBase", getFullName(),
                         "@zekstr_CFileBase_truncate_TruncateError Unable to truncate file '%1' (error %2).",
                         fileName_, errnoText(e));
    }
    return 0;
}

long CFileBase::inherit(CFileBase& other) {
    if (other.descriptor_ == -1)
        return ZEK_ERROR(
            0, "Core/CFileBase", getFullName(),
            "@zekstr_CFileBase_inherit_InheritNotOpenError Unable to inherit file - file not open.");
    if (!other.writable_)
        return ZEK_ERROR(
            0, "Core/CFileBase", getFullName(),
            "@zekstr_CFileBase_inherit_InheritNotWritableError Unable to inherit file '%1' - file is "
            "not writable.",
            other.fileName_);
    descriptor_ = other.descriptor_;
    // From here one object owns the descriptor; if other kept it, both would close it.
    other.descriptor_ = -1;
    writable_ = true;
    locked_ = other.locked_;
    other.locked_ = false;
    standard_ = other.standard_;
    other.standard_ = false;
    fileName_ = other.fileName_;
    other.fileName_.assign("", 0);
    // The offset travels with the descriptor and stands where other left it, so it is set back to
    // the start. If this fails, the descriptor already belongs to this object.
    if (long err = setPosition(0)) return ZEK_PASS_ERROR(err, "Core/CFileBase");
    return 0;
}

// With no descriptor open this just empties the name and returns 0, so an open can call it
// unconditionally.
long CFileBase::close() {
    if (descriptor_ != -1) {
        if (locked_) {
            locked_ = false;
            // F_ULOCK counts from the current offset, so it must start at 0, where the lock was
            // taken.
            if (long err = setPosition(0)) return ZEK_PASS_ERROR(err, "Core/CFileBase");
            if (lockf(descriptor_, F_ULOCK, 0) != 0) {
                const int e = errno;
                return ZEK_ERROR(0, "Core/CFileBase", getFullName(),
                                 "@zekstr_CFileBase_close_UnlockError Unable to unlock file '%1' (error %2).",
                                 fileName_, errnoText(e));
            }
        }
        const int fd = descriptor_;
        // Cleared before the system call, so a failed close is not repeated on a number the system
        // may have given out again.
        descriptor_ = -1;
        // The host's standard streams stay open.
        const bool keep = standard_;
        standard_ = false;
        if (!keep && ::close(fd) != 0) {
            const int e = errno;
            return ZEK_ERROR(0, "Core/CFileBase", getFullName(),
                             "@zekstr_CFileBase_open_CloseError Unable to close file '%1' (error %2).",
                             fileName_, errnoText(e));
        }
    }
    // Emptied last, because the messages above quote the name.
    fileName_.assign("", 0);
    return 0;
}

} // namespace zek
