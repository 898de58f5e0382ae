/*
 * Checks CFileReader and CFileWriter against real files: opening, reading, positions, truncation,
 * locking, handing an open file from reader to writer, and the standard streams. The fixture gives
 * each test its own temporary folder and reads results back through plain C++ streams, apart from
 * the classes under test. File locks belong to a process, so the lock tests fork: LockHolder keeps
 * a lock in a child until released, and lockedForOthers lets a child try to take one.
 */
#include "CErrorCode.h"
#include "ZekTestErrors.h"
#include "CFileReader.h"
#include "CFileWriter.h"

#include <gtest/gtest.h>

#include "ZekTestEnv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zek::file_test {
namespace {

using test::errorMessage;

std::string str(CString const& s) {
    return s.convertToASCII().getCStr();
}

class CFileTest : public ::testing::Test {
protected:
    std::string path(char const* name) const { return dir_ + "/" + name; }
    void makeFile(char const* name, std::string const& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string contentOf(char const* name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TempFolder temp_;
    // Needs temp_ to be constructed first, so the order of these two members matters.
    const std::string dir_ = temp_.path();
};

// Another process that holds the lock on a file until told to let go.
class LockHolder {
public:
    // Uses two pipes: the child reports through ready whether it got the lock, then waits on go
    // until told to quit. If a pipe cannot be made, pid_ stays -1, holding() is false and
    // release() does nothing.
    explicit LockHolder(std::string const& path) {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            const int fd = ::open(path.c_str(), O_RDWR);
            // F_LOCK waits until the lock is granted. Length 0 runs from the current position,
            // here the start, to the end of the file and beyond.
            char c = fd >= 0 && lockf(fd, F_LOCK, 0) == 0 ? 'L' : 'E';
            if (::write(ready[1], &c, 1) != 1) _exit(2);
            // Blocks while the lock is held. The lock is never given up explicitly; it goes when
            // the process exits.
            if (::read(go[0], &c, 1) < 0) _exit(3);
            // _exit skips the exit handlers and stream buffers copied from the parent, which would
            // otherwise run or be flushed twice.
            _exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        char c = 0;
        // Waits for the child's verdict, so the lock is already in place when the constructor
        // returns.
        holding_ = ::read(ready[0], &c, 1) == 1 && c == 'L';
        ::close(ready[0]);
        go_ = go[1];
    }
    ~LockHolder() { release(); }
    bool holding() const { return holding_; }
    void release() {
        // Covers both a failed start and a second call: an explicit release sets pid_ to -1, and
        // the destructor then has nothing left to do.
        if (pid_ <= 0) return;
        char c = 'x';
        if (::write(go_, &c, 1) != 1) ADD_FAILURE() << "cannot signal the lock holder";
        ::close(go_);
        int status = 0;
        // Waiting for the exit makes sure the lock is gone before release() returns, and it also
        // reaps the child.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool holding_ = false;
};

// Whether another process finds the file locked.
bool lockedForOthers(std::string const& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0) _exit(2);
        // F_TLOCK does not wait. The child exits with 1 when refused, 0 when it got the lock and 2
        // when the file cannot be opened, so a missing file does not count as locked. A forked
        // child does not inherit the parent's lock, which is why it can be refused here.
        _exit(lockf(fd, F_TLOCK, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST_F(CFileTest, BackslashesBecomeSlashes) {
    std::filesystem::create_directory(path("a"));
    CFileWriter writer;
    const std::string name = dir_ + "\\a\\b.txt";
    ASSERT_EQ(0, writer.open(CString(name.c_str()), false));
    EXPECT_EQ(path("a/b.txt"), str(writer.getFileName()));
    EXPECT_EQ(0, writer.write("x", 1));
    EXPECT_EQ(0, writer.close());
    EXPECT_EQ("x", contentOf("a/b.txt"));
    // Closing also empties the file name.
    EXPECT_EQ("", str(writer.getFileName()));
}

TEST_F(CFileTest, ReadingPastTheEnd) {
    makeFile("ten", "0123456789");
    CFileReader reader;
    ASSERT_EQ(0, reader.open(CString(path("ten").c_str()), false));
    char buf[100];
    EXPECT_EQ(0, reader.read(buf, 4));
    // 4 of the 10 bytes are consumed, so 6 are left. The short read is an error, but those 6 bytes
    // still arrive in the buffer, as '4' at its start shows.
    EXPECT_EQ("Unable to read from file '" + path("ten") + "' (required 10 bytes, read 6 bytes).",
              errorMessage(reader.read(buf, 10)));
    EXPECT_EQ('4', buf[0]);
    int count = 100;
    // The streamed form treats the end of the file as a normal result: no error, and count drops
    // from 100 to 0.
    EXPECT_EQ(0, reader.readStreamed(buf, count));
    EXPECT_EQ(0, count);

    EXPECT_EQ(0, reader.setPosition(2));
    // Moves to 2 + 20 = 22, past the 10 bytes, without an error; the end is noticed by the next
    // read.
    EXPECT_EQ(0, reader.skip(20));
    EXPECT_EQ("Unable to read from file '" + path("ten") + "' (required 1 bytes, read 0 bytes).",
              errorMessage(reader.read(buf, 1)));
}

TEST_F(CFileTest, SizeAndPosition) {
    makeFile("ten", "0123456789");
    CFileReader reader;
    ASSERT_EQ(0, reader.open(CString(path("ten").c_str()), false));
    ASSERT_EQ(0, reader.setPosition(3));
    long long size = 0, pos = 0;
    EXPECT_EQ(0, reader.getSize(size));
    EXPECT_EQ(0, reader.getPosition(pos));
    EXPECT_EQ(10, size);
    EXPECT_EQ(3, pos);
}

TEST_F(CFileTest, AppendingAndRewriting) {
    makeFile("f", "old");
    CFileWriter writer;
    // The second argument of the writer's open picks appending (true) or rewriting from empty
    // (false).
    ASSERT_EQ(0, writer.open(CString(path("f").c_str()), true));
    EXPECT_EQ(0, writer.write("+new", 4));
    EXPECT_EQ(0, writer.close());
    EXPECT_EQ("old+new", contentOf("f"));
    ASSERT_EQ(0, writer.open(CString(path("f").c_str()), false));
    EXPECT_EQ(0, writer.write("x", 1));
    EXPECT_EQ(0, writer.close());
    EXPECT_EQ("x", contentOf("f"));

    // The mask can be read only by setting it, so it is set to 0 and put straight back.
    const mode_t mask = umask(0);
    umask(mask);
    for (bool appending : {false, true}) {
        char const* name = appending ? "created-a" : "created-r";
        ASSERT_EQ(0, writer.open(CString(path(name).c_str()), appending));
        EXPECT_EQ(0, writer.close());
        struct stat st {};
        ASSERT_EQ(0, stat(path(name).c_str(), &st));
        // New files get 0644 less the bits of the mask: 022 leaves 0644, 077 leaves 0600.
        EXPECT_EQ(0644u & ~mask, st.st_mode & 0777u);
    }
}

TEST_F(CFileTest, OpenFailures) {
    CFileReader reader;
    const std::string missing = path("missing");
    EXPECT_EQ("Unable to open file '" + missing + "' for reading (error 2).",
              errorMessage(reader.open(CString(missing.c_str()), false)));
    // A failed open keeps the name but leaves no descriptor.
    EXPECT_EQ(missing, str(reader.getFileName()));
    EXPECT_EQ(-1, reader.getDescriptor());
    // With true the reader opens for writing as well and creates a missing file, so the failing
    // read-only case has to come first.
    EXPECT_EQ(0, reader.open(CString(missing.c_str()), true));
    EXPECT_TRUE(std::filesystem::exists(missing));
    EXPECT_EQ(0u, std::filesystem::file_size(missing));

    CFileWriter writer;
    const std::string noDir = path("no/such");
    EXPECT_EQ("Unable to open file '" + noDir + "' for appending (error 2).",
              errorMessage(writer.open(CString(noDir.c_str()), true)));
    EXPECT_EQ("Unable to open file '" + noDir + "' for rewriting (error 2).",
              errorMessage(writer.open(CString(noDir.c_str()), false)));

    CFileReader never;
    EXPECT_EQ(0, never.close());
}

TEST_F(CFileTest, LockWaitsAndTimesOut) {
    makeFile("locked", "data");
    LockHolder holder(path("locked"));
    ASSERT_TRUE(holder.holding());

    CFileReader reader;
    ASSERT_EQ(0, reader.open(CString(path("locked").c_str()), true));
    // Starts as true to show that lock() overwrites it with false.
    bool locked = true;
    // A wait of 0 tries without waiting, and a refusal is reported through the flag alone, not as
    // an error.
    EXPECT_EQ(0, reader.lock(locked, 0, 0));
    EXPECT_FALSE(locked);
    // Once a wait was asked for, running out of time is an error; the 2500 milliseconds appear as
    // 2.500 seconds.
    EXPECT_EQ("Lock wait timeout after 2.500 seconds.", errorMessage(reader.lock(locked, 2500, 10)));
    EXPECT_FALSE(reader.isLocked());

    holder.release();
    EXPECT_EQ(0, reader.lock(locked, -1, 10));
    EXPECT_TRUE(locked);
    EXPECT_TRUE(lockedForOthers(path("locked")));
    EXPECT_EQ(0, reader.close());
    EXPECT_FALSE(lockedForOthers(path("locked")));
}

TEST_F(CFileTest, LockKeepsPositionAndNeedsWriteAccess) {
    makeFile("f", "0123456789");
    CFileReader reader;
    ASSERT_EQ(0, reader.open(CString(path("f").c_str()), true));
    ASSERT_EQ(0, reader.setPosition(7));
    bool locked = false;
    // lockf measures its range from the current position; position 7 afterwards shows that the
    // caller's place in the file is kept.
    EXPECT_EQ(0, reader.lock(locked, 1000, 0));
    EXPECT_TRUE(locked);
    long long pos = 0;
    reader.getPosition(pos);
    EXPECT_EQ(7, pos);

    CFileReader readOnly;
    ASSERT_EQ(0, readOnly.open(CString(path("f").c_str()), false));
    // lockf needs a descriptor open for writing, so a read-only one gives error 9 (bad
    // descriptor), and the flag left true by the first lock is reset.
    EXPECT_EQ("Unable to lock file '" + path("f") + "' (error 9).", errorMessage(readOnly.lock(locked, 0, 0)));
    EXPECT_FALSE(locked);
}

TEST_F(CFileTest, TruncateNeedsWritableFile) {
    makeFile("f", "0123456789");
    CFileReader readOnly;
    ASSERT_EQ(0, readOnly.open(CString(path("f").c_str()), false));
    readOnly.setPosition(4);
    EXPECT_EQ("Unable to truncate file '" + path("f") + "' - file is not writable.",
              errorMessage(readOnly.truncate()));
    EXPECT_EQ("0123456789", contentOf("f"));

    CFileReader writable;
    ASSERT_EQ(0, writable.open(CString(path("f").c_str()), true));
    // The file is cut at the current position, so 4 keeps "0123".
    writable.setPosition(4);
    EXPECT_EQ(0, writable.truncate());
    EXPECT_EQ("0123", contentOf("f"));
}

TEST_F(CFileTest, InheritKeepsTheLock) {
    makeFile("list", "old content");
    CFileWriter writer;
    CFileReader closed;
    EXPECT_EQ("Unable to inherit file - file not open.", errorMessage(writer.inherit(closed)));

    CFileReader readOnly;
    ASSERT_EQ(0, readOnly.open(CString(path("list").c_str()), false));
    EXPECT_EQ("Unable to inherit file '" + path("list") + "' - file is not writable.",
              errorMessage(writer.inherit(readOnly)));

    CFileReader reader;
    ASSERT_EQ(0, reader.open(CString(path("list").c_str()), true));
    bool locked = false;
    ASSERT_EQ(0, reader.lock(locked, 0, 0));
    ASSERT_TRUE(locked);
    char buf[3];
    // Moves the reader to 3 on purpose. The writer must still start at 0: "new" replaces "old" and
    // truncate then cuts at 3. A position carried over would give "oldnew".
    ASSERT_EQ(0, reader.read(buf, 3));

    const int fd = reader.getDescriptor();
    // The descriptor itself changes hands, because closing and reopening the file would drop the
    // lock. The reader ends up closed and nameless.
    ASSERT_EQ(0, writer.inherit(reader));
    EXPECT_EQ(fd, writer.getDescriptor());
    EXPECT_EQ(path("list"), str(writer.getFileName()));
    EXPECT_TRUE(writer.isLocked());
    EXPECT_EQ(-1, reader.getDescriptor());
    EXPECT_EQ("", str(reader.getFileName()));
    // Must do nothing: if it closed the handed-over descriptor, the writer would lose both its
    // file and the lock.
    EXPECT_EQ(0, reader.close());

    EXPECT_EQ(0, writer.write("new", 3));
    EXPECT_EQ(0, writer.truncate());
    EXPECT_TRUE(lockedForOthers(path("list")));
    EXPECT_EQ(0, writer.close());
    // Read after the lock check and the close, since on Linux closing any descriptor of a file
    // ends the process's record locks on it.
    EXPECT_EQ("new", contentOf("list"));
    EXPECT_FALSE(lockedForOthers(path("list")));
}

// The standard streams belong to the host: closing them would take its output.
TEST_F(CFileTest, StandardStreamsStayOpen) {
    CFileReader in;
    ASSERT_EQ(0, in.open("-", false));
    EXPECT_EQ(0, in.getDescriptor());
    EXPECT_EQ("stdin", str(in.getFileName()));
    // A writer takes "-" for standard output and "-e" for standard error, while a reader takes "-"
    // for standard input.
    CFileWriter out, err;
    ASSERT_EQ(0, out.open("-", false));
    ASSERT_EQ(0, err.open("-e", true));
    EXPECT_EQ(1, out.getDescriptor());
    EXPECT_EQ("stdout", str(out.getFileName()));
    EXPECT_EQ(2, err.getDescriptor());
    EXPECT_EQ("stderr", str(err.getFileName()));
    EXPECT_EQ(0, in.close());
    EXPECT_EQ(0, out.close());
    EXPECT_EQ(0, err.close());
    // F_GETFD fails with -1 on a closed descriptor, so anything else means the stream survived the
    // close.
    for (int fd : {0, 1, 2})
        EXPECT_NE(-1, fcntl(fd, F_GETFD)) << fd;
}

} // namespace
} // namespace zek::file_test
