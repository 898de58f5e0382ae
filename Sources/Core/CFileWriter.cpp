/*
 * Writes to a file or a standard stream with one system call per write and no buffer of its own.
 * open closes the previous file, then takes a standard descriptor or opens the path.
 * writeCompressedFile runs open, write and close in one go and reduces their error codes to one.
 */
#include "CFileWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "CErrorCode.h"

namespace zek {

long CFileWriter::open(CString const& name, bool appending) {
    if (long err = close()) return ZEK_PASS_ERROR(err, "Core/CFileWriter");
    prepareOpen(name, true);
    // These two names are taken before a path is formed; a file called "-" is reached as "./-".
    if (fileName_ == "-" || fileName_ == "-e") {
        const bool isError = fileName_ == "-e";
        descriptor_ = isError ? 2 : 1;
        fileName_ = isError ? "stderr" : "stdout";
        standard_ = true;
        return 0;
    }
    const CString::ByteBuffer path = fileName_.convertToUTF8();
    // O_TRUNC empties the file at the open, before the first write. With O_APPEND the system puts
    // written data at the current end, whatever position was set.
    const int flags = O_WRONLY | O_CREAT | (appending ? O_APPEND : O_TRUNC) | O_CLOEXEC;
    const int fd = ::open(reinterpret_cast<char const*>(path.data), flags, 0644);
    const int e = errno;
    if (fd < 0)
        return ZEK_ERROR(0, "Core/CFileWriter", getFullName(),
                         "@zekstr_CFileWriter_open_OpenError Unable to open file '%1' for %2 (error %3).",
                         fileName_, CString(appending ? "appending" : "rewriting"), CString::itos(e));
    descriptor_ = fd;
    return 0;
}

long CFileWriter::write(void const* src, int count) {
    if (count < 1) return 0;
    const ssize_t r = ::write(descriptor_, src, (size_t)count);
    const int e = errno;
    if (r < 0)
        return ZEK_ERROR(0, "Core/CFileWriter", getFullName(),
                         "@zekstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).",
                         fileName_, CString::itos(e));
    // A partial write counts as a failure: 4096 required and 1000 written reports both numbers,
    // and those 1000 bytes stay in the file.
    if (r < count)
        return ZEK_ERROR(
            0, "Core/CFileWriter", getFullName(),
            "@zekstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, "
            "written %3 bytes).",
            fileName_, CString::itos(count), CString::itos((long long)r));
    return 0;
}

long CFileWriter::flush() {
    // write keeps nothing back in this object; fsync waits for data the system still has cached.
    if (fsync(descriptor_) != 0) {
        const int e = errno;
        return ZEK_ERROR(0, "Core/CFileWriter", getFullName(),
                         "@zekstr_CFileWriter_flush_FlushError Unable to flush data to file '%1' (error %2).",
                         fileName_, CString::itos(e));
    }
    return 0;
}

long CFileWriter::writeCompressedFile(CString const& path, ByteBuffer const& payload, int tag) {
    CFileWriter file;
    long err = file.open(path, false);
    // Skipped after a failed open, when no descriptor is set, so err keeps the first failure.
    if (!err) err = file.writeCompressedData(payload, tag);
    // Closed explicitly because the destructor can log a failure but not return it. After a failed
    // open this returns 0.
    const long closeErr = file.close();
    if (!err) return closeErr ? ZEK_PASS_ERROR(closeErr, "Core/CFileWriter", path) : 0;
    // The earlier failure is the one returned, so the close error's record, if there is one, is
    // freed here.
    freeErrorCode(closeErr);
    return ZEK_PASS_ERROR(err, "Core/CFileWriter", path);
}

} // namespace zek
