/*
 * Opens a file or standard input and reads it directly through system calls, without a buffer.
 * Both opens close the previous file and store the name first; openPath then turns the name into a
 * descriptor. readStreamed makes one system read and reports how much arrived, and read builds on
 * it, turning a short count into an error.
 */
#include "CFileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CErrorCode.h"

namespace zek {

long CFileReader::open(CString const& name, bool forLocking) {
    if (long err = close()) return ZEK_PASS_ERROR(err, "Core/CFileReader");
    prepareOpen(name, forLocking);
    // Descriptor 0 is already open, so openPath is passed over, and standard_ makes close leave it
    // open.
    if (fileName_ == "-") {
        descriptor_ = 0;
        fileName_ = "stdin";
        standard_ = true;
        return 0;
    }
    // O_RDWR because lockf needs a descriptor that is open for writing.
    return openPath((forLocking ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC);
}

long CFileReader::openRegular(CString const& name) {
    if (long err = close()) return ZEK_PASS_ERROR(err, "Core/CFileReader");
    prepareOpen(name, false);
    // Not blocking: opening a pipe for reading would wait for a writer.
    if (long err = openPath(O_RDONLY | O_NONBLOCK | O_CLOEXEC)) return err;
    struct stat info {};
    // Asks about the open descriptor rather than the name, so the file checked is the one that
    // will be read.
    if (fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor_);
        descriptor_ = -1;
        return ZEK_ERROR(0, "Core/CFileReader", getFullName(),
                         "@zekstr_CFileReader_openRegular_NotRegular '%1' is not a regular file.", fileName_);
    }
    return 0;
}

long CFileReader::openPath(int flags) {
    // Kept in a local because ::open reads the bytes through its data pointer.
    const CString::ByteBuffer path = fileName_.convertToUTF8();
    const int fd = ::open(reinterpret_cast<char const*>(path.data), flags, 0644);
    const int e = errno;
    if (fd < 0)
        return ZEK_ERROR(
            0, "Core/CFileReader", getFullName(),
            "@zekstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).", fileName_,
            CString::itos(e));
    descriptor_ = fd;
    return 0;
}

// got goes in as the count wanted and comes back as the count read. With 100 wanted and 60 left,
// the result is an error, yet dst holds 60 bytes and the offset has moved.
long CFileReader::read(void* dst, int count) {
    int got = count;
    if (long err = readStreamed(dst, got)) return err;
    if (count > 0 && got < count)
        return ZEK_ERROR(
            0, "Core/CFileReader", getFullName(),
            "@zekstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, "
            "read %3 bytes).",
            fileName_, CString::itos(count), CString::itos((long long)got));
    return 0;
}

long CFileReader::readStreamed(void* dst, int& count) {
    if (count < 1) return 0;
    const ssize_t r = ::read(descriptor_, dst, (size_t)count);
    const int e = errno;
    if (r < 0)
        return ZEK_ERROR(
            0, "Core/CFileReader", getFullName(),
            "@zekstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error "
            "%3).",
            fileName_, CString::itos(count), CString::itos(e));
    // At the end of the file this is 0 and the call still succeeds, so callers detect the end by
    // count.
    count = (int)r;
    return 0;
}

long CFileReader::skip(int count) {
    // Moves the offset without reading, so it needs a seekable file; lseek fails on a pipe.
    if (lseek(descriptor_, (off_t)count, SEEK_CUR) < 0) {
        const int e = errno;
        return ZEK_ERROR(
            0, "Core/CFileReader", getFullName(),
            "@zekstr_CFileReader_skip_PosError Unable to increment file's '%1' position by %2 (error "
            "%3).",
            fileName_, CString::itos(count), CString::itos(e));
    }
    return 0;
}

} // namespace zek
