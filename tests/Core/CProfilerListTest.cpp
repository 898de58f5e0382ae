/*
 * Checks how CProfilerList finds, locks, reads, extends and writes back its list of numbered
 * names. Each test works in a temporary folder: putList writes a starting file, load reads it,
 * getId looks up a name or gives it the next id, and store writes the list, which contents then
 * reads back. The argument of load decides the locking: 0 tries once, a positive value waits that
 * many milliseconds, and -1 lets go of the file after reading. ListFileName is static, so the
 * fixture saves and restores it around each test.
 */
#include "CProfilerList.h"
#include "ZekTestErrors.h"

#include "CErrorCode.h"
#include "CFileReader.h"

#include <gtest/gtest.h>

#include "ZekTestEnv.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace zek::profiler_list_test {
namespace {

using test::errorLines;

// Points HOME and XDG_DATA_HOME at a temporary folder for the test's duration.
class CProfilerListTest : public ::testing::Test {
protected:
    // An empty ListFileName makes getListFileName work out the path from the environment, so a
    // setting left by other code cannot redirect a test.
    void SetUp() override {
        savedName_ = CProfilerList::ListFileName;
        CProfilerList::ListFileName = CString();
    }
    void TearDown() override { CProfilerList::ListFileName = savedName_; }

    std::string listPath() const { return dir_ + "/data/profiler.lst"; }
    static std::string contents(std::string const& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Replaces the whole file. The stream is a temporary that closes at the end of its statement,
    // so the text is on disk before a test calls load.
    void putList(std::string const& text) {
        std::filesystem::create_directories(dir_ + "/data");
        std::ofstream(listPath(), std::ios::binary) << text;
    }

    // Members are built in the order they are declared: the folder first, then its path, then the
    // two variables that use the path. Changing the order would read dir_ before it exists.
    test::TempFolder temp_;
    const std::string dir_ = temp_.path();
    test::ScopedEnv home_{"HOME", dir_ + "/home"};
    test::ScopedEnv data_{"XDG_DATA_HOME", dir_ + "/data"};

private:
    std::optional<std::string> savedHome_;
    std::optional<std::string> savedXdg_;
    CString savedName_;
};

TEST_F(CProfilerListTest, MissingListIsCreatedInTheDataFolder) {
    CProfilerList list;
    ASSERT_EQ("", errorLines(list.load(0)));
    EXPECT_TRUE(std::filesystem::exists(listPath()));
    // An empty list has -1 as its last id, so the first new name gets -1 + 1 = 0. Asking for
    // "first" again must return 0 and use up no id.
    EXPECT_EQ(-1, list.lastId);
    ASSERT_NE(nullptr, list.file);
    EXPECT_TRUE(list.file->isLocked());
    EXPECT_EQ(0, list.getId("first"));
    EXPECT_EQ(1, list.getId("second"));
    EXPECT_EQ(0, list.getId("first"));
    ASSERT_EQ("", errorLines(list.store()));
    // A successful store lets go of the held file, so the lock lasts from load to store.
    EXPECT_EQ(nullptr, list.file);
    EXPECT_EQ("0;first\n1;second\n", contents(listPath()));
}

TEST_F(CProfilerListTest, WithoutXdgDataHomeTheListLivesUnderHome) {
    // Without the variable the path falls back to .local/share below HOME. The test does not
    // create that folder itself, so the list has to.
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(CString((dir_ + "/home/.local/share/profiler.lst").c_str()), CProfilerList::getListFileName());
    // A relative XDG_DATA_HOME is ignored.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(CString((dir_ + "/home/.local/share/profiler.lst").c_str()), CProfilerList::getListFileName());

    CProfilerList list;
    ASSERT_EQ("", errorLines(list.load(-1)));
    list.getId("x");
    ASSERT_EQ("", errorLines(list.store()));
    EXPECT_EQ("0;x\n", contents(dir_ + "/home/.local/share/profiler.lst"));
}

TEST_F(CProfilerListTest, TheLocationIsASetting) {
    const std::string custom = dir_ + "/custom.lst";
    // An explicit name wins over both environment variables; the data folder must not even be
    // created.
    CProfilerList::ListFileName = custom.c_str();
    EXPECT_EQ(CString(custom.c_str()), CProfilerList::getListFileName());
    CProfilerList list;
    ASSERT_EQ("", errorLines(list.load(0)));
    list.getId("y");
    ASSERT_EQ("", errorLines(list.store()));
    EXPECT_EQ("0;y\n", contents(custom));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/data"));
}

TEST_F(CProfilerListTest, LoadExtendAndStore) {
    putList("7;alpha\n3;beta\n");
    CProfilerList list;
    ASSERT_EQ("", errorLines(list.load(0)));
    // The last id is the highest one read, not the one on the last line: 7 and then 3 gives 7, so
    // "gamma" becomes 8. The file is written back in order of id.
    EXPECT_EQ(7, list.lastId);
    EXPECT_EQ(3, list.getId("beta"));
    EXPECT_EQ(8, list.getId("gamma"));
    ASSERT_EQ("", errorLines(list.store()));
    EXPECT_EQ("3;beta\n7;alpha\n8;gamma\n", contents(listPath()));

    // The next program sees the same ids.
    CProfilerList again;
    ASSERT_EQ("", errorLines(again.load(0)));
    EXPECT_EQ(8, again.getId("gamma"));
    EXPECT_EQ(9, again.getId("delta"));
    ASSERT_EQ("", errorLines(again.store()));
}

TEST_F(CProfilerListTest, RecordForms) {
    // A text to read, the text expected after store, and the highest id expected after load.
    struct Case {
        char const* text;
        char const* stored; // the list as store writes it back
        int lastId;
    };
    // An id without a name keeps its semicolon, and blank lines vanish. An id that is not a
    // number, or is empty, counts as 0. Blanks before the id are skipped but the one after "with
    // space" is part of the name, and fields past the second semicolon are dropped. Of two records
    // with id 2 the later wins, and a last line without a line end is still read.
    const Case cases[] = {
        {"5\n", "5;\n", 5},          {"   \n\t\n", "", -1},
        {"x;gamma", "0;gamma\n", 0}, {"  12;with space ;dropped;fields\r\n", "12;with space \n", 12},
        {"2;a\n2;b\n", "2;b\n", 2},  {"4;\xE2\x82\xAC\n1;caf\xC3\xA9", "1;caf\xC3\xA9\n4;\xE2\x82\xAC\n", 4},
        {";\n", "0;\n", 0},
    };
    for (Case const& c : cases) {
        putList(c.text);
        CProfilerList list;
        ASSERT_EQ("", errorLines(list.load(0))) << c.text;
        EXPECT_EQ(c.lastId, list.lastId) << c.text;
        // Storing also lets go of the file, which the next round writes anew.
        ASSERT_EQ("", errorLines(list.store())) << c.text;
        EXPECT_EQ(c.stored, contents(listPath())) << c.text;
    }
}

TEST_F(CProfilerListTest, WideNamesAreFoundByTheirCodes) {
    putList("4;\xE2\x82\xAC\n");
    CProfilerList list;
    ASSERT_EQ("", errorLines(list.load(0)));
    // The file holds UTF-8 and the name is asked for as a wide string. If the two did not match,
    // the name would count as new and get 5.
    EXPECT_EQ(4, list.getId(L"\u20AC"));
    ASSERT_EQ("", errorLines(list.store()));
}

TEST_F(CProfilerListTest, StoringIntoTheHeldFileCutsLongerOldContent) {
    putList("1;a;a long field that store does not write back\n");
    CProfilerList list;
    ASSERT_EQ("", errorLines(list.load(100)));
    ASSERT_NE(nullptr, list.file);
    // The new text "1;a\n" is 4 bytes, shorter than the old content, so the file must be cut or
    // the old tail would remain after it.
    ASSERT_EQ("", errorLines(list.store()));
    EXPECT_EQ("1;a\n", contents(listPath()));
}

TEST_F(CProfilerListTest, NegativeWaitReleasesTheFileAfterReading) {
    putList("1;a\n");
    CProfilerList list;
    ASSERT_EQ("", errorLines(list.load(-1)));
    EXPECT_EQ(nullptr, list.file);
    // The list stays usable in memory after the file is let go, and store has to open the file
    // again by itself.
    list.getId("b");
    ASSERT_EQ("", errorLines(list.store()));
    EXPECT_EQ("1;a\n2;b\n", contents(listPath()));
}

TEST_F(CProfilerListTest, OpenFailureHoldsNothing) {
    // The parent folders do not exist, so opening fails; the error must name its place in the
    // source and leave no file held.
    CProfilerList::ListFileName = (dir_ + "/no/such/folder/list.lst").c_str();
    CProfilerList list;
    const std::string lines = errorLines(list.load(0));
    EXPECT_NE(std::string::npos, lines.find("/derize/Sources/Core/CProfilerList( 19 )\n")) << lines;
    EXPECT_EQ(nullptr, list.file);
}

// Another process holds the lock: a single try and a short wait both fail.
TEST_F(CProfilerListTest, LockHeldElsewhere) {
    putList("1;a\n");
    int toChild[2], toParent[2];
    ASSERT_EQ(0, pipe(toChild));
    ASSERT_EQ(0, pipe(toParent));
    // A lockf lock belongs to a process, and a process does not conflict with its own locks. A
    // second process is needed to make load fail.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports 'L' once it has the lock or 'E' if it failed, then blocks in read and so
    // keeps the lock. It leaves through _exit, so it runs neither the remaining tests nor the
    // parent's cleanup.
    if (child == 0) {
        const int fd = ::open(listPath().c_str(), O_RDWR);
        char byte = fd >= 0 && lockf(fd, F_LOCK, 0) == 0 ? 'L' : 'E';
        if (write(toParent[1], &byte, 1) != 1) _exit(1);
        if (read(toChild[0], &byte, 1) < 0) _exit(1);
        _exit(0);
    }
    char state = 0;
    // Waits for the child's report; without it load could run before the lock is taken.
    ASSERT_EQ(1, read(toParent[0], &state, 1));
    ASSERT_EQ('L', state);

    CProfilerList list;
    EXPECT_EQ("File was not locked.\n/derize/Sources/Core/CProfilerList( 29 )\n", errorLines(list.load(0)));
    EXPECT_EQ(nullptr, list.file);
    // The wait is given in milliseconds, so 50 appears as 0.050 seconds. The single try above
    // gives a different message because it does not wait.
    const std::string timedOut = errorLines(list.load(50));
    EXPECT_EQ(0u, timedOut.find("Lock wait timeout after 0.050 seconds.\n")) << timedOut;
    EXPECT_NE(std::string::npos, timedOut.find("/derize/Sources/Core/CProfilerList( 22 )\n")) << timedOut;
    EXPECT_EQ(nullptr, list.file);

    char go = 'g';
    // Wakes the child, whose exit drops the lock. waitpid must return before the final load, which
    // tries just once.
    ASSERT_EQ(1, write(toChild[1], &go, 1));
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        ::close(fd);

    // Free again: the list loads.
    ASSERT_EQ("", errorLines(list.load(0)));
    EXPECT_EQ(1, list.lastId);
}

} // namespace
} // namespace zek::profiler_list_test
