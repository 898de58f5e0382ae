/*
 * Checks how CResourceReader turns a name into a source: a name in the embedded resource list is
 * read straight from memory, and another name is opened as a file. The suite enters a small table
 * of test blobs once; the tests then open names from it or files made in a temporary folder. Calls
 * return 0 or an error that errorMessage turns into text, empty for success. The same reader can
 * be opened again, and later calls then go to the new source.
 */
#include "CResourceReader.h"
#include "ZekTestErrors.h"
#include "CErrorCode.h"

#include <gtest/gtest.h>

#include "ZekTestEnv.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zek::resource_reader_test {
namespace {

using test::errorMessage;

// Blobs as the program's resource table lays them out: a u32 count, then the bytes.
const unsigned char SharedBlob[] = {6, 0, 0, 0, 'S', 'H', 'A', 'R', 'E', 'D'};
const unsigned char FirstBlob[] = {1, 0, 0, 0, '1'};
const unsigned char SecondBlob[] = {2, 0, 0, 0, '2', '2'};
const unsigned char EmptyBlob[] = {0, 0, 0, 0};

// Two rows share the name test-res/twice so that a test can see which one wins. The last row has a
// null name, which the teardown loop has to skip.
const CResourceReader::CResourceRow Table[] = {
    {SharedBlob, "test-res/SharedData.xml"},
    {FirstBlob, "test-res/twice"},
    {SecondBlob, "test-res/twice"},
    {EmptyBlob, "test-res/empty"},
    {nullptr, nullptr},
};

class CResourceReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CResourceReader::enterResources(Table); }
    // MemoryResList is static and outlives the suite, so the test names are taken out again.
    static void TearDownTestSuite() {
        for (auto const& row : Table)
            if (row.name) CResourceReader::MemoryResList.erase(CString(row.name));
    }
    // Must stay declared before dir_, since members are initialised in declaration order and dir_
    // asks temp_ for its path.
    test::TempFolder temp_;
    const std::string dir_ = temp_.path();
};

TEST_F(CResourceReaderTest, EmbeddedResourceIsReadInPlace) {
    CResourceReader reader;
    ASSERT_EQ(0, reader.open("test-res/SharedData.xml"));
    long long size = 0, pos = -1;
    EXPECT_EQ(0, reader.getSize(size));
    EXPECT_EQ(0, reader.getPosition(pos));
    EXPECT_EQ(6, size);
    EXPECT_EQ(0, pos);
    // The four count bytes are not part of the data, so position 0 is SharedBlob + 4, and three
    // bytes later the pointer is SharedBlob + 7.
    EXPECT_EQ(SharedBlob + 4, reader.getDataPtr());
    char buf[8] = {};
    EXPECT_EQ(0, reader.read(buf, 3));
    EXPECT_EQ(std::string("SHA"), std::string(buf));
    EXPECT_EQ(SharedBlob + 7, reader.getDataPtr());
    EXPECT_EQ(0, reader.skip(3));
    // 3 bytes read and 3 skipped reach the size of 6. With no byte left to point to, the pointer
    // is null, though the reader is still open.
    EXPECT_EQ(nullptr, reader.getDataPtr());
    EXPECT_EQ("Premature end of memory resource while reading (pos 6, count 1, size 6).",
              errorMessage(reader.read(buf, 1)));
}

TEST_F(CResourceReaderTest, TableRowsEnterTheList) {
    CResourceReader reader;
    ASSERT_EQ(0, reader.open("test-res/twice"));
    char buf[2] = {};
    EXPECT_EQ(0, reader.read(buf, 2));
    // The later row replaced the earlier one: FirstBlob holds a single '1' and could not have
    // filled a read of two bytes.
    EXPECT_EQ('2', buf[0]);
    ASSERT_EQ(0, reader.open("test-res/empty"));
    long long size = -1;
    reader.getSize(size);
    EXPECT_EQ(0, size);
    EXPECT_EQ(nullptr, reader.getDataPtr());
}

// A name that differs from an embedded one, in case or separators, is a file name.
TEST_F(CResourceReaderTest, NamesMatchExactly) {
    CResourceReader reader;
    EXPECT_EQ("Unable to open file 'test-res/shareddata.xml' for reading (error 2).",
              errorMessage(reader.open("test-res/shareddata.xml")));
    // The file reader takes a backslash for a separator.
    EXPECT_EQ("Unable to open file 'test-res/SharedData.xml' for reading (error 2).",
              errorMessage(reader.open("test-res\\SharedData.xml")));
}

// A name that is not embedded opens the file of that name, a relative one in the
// working directory; a file never takes the place of an embedded resource.
TEST_F(CResourceReaderTest, RelativeNameOpensTheFileInTheWorkingDirectory) {
    // The working directory belongs to the whole process, so the old one is kept here and put back
    // after the loop.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::filesystem::create_directory("test-res");
    // Has the same name as an embedded resource but other content, so reading SHARED below proves
    // that the list is searched before the disk.
    std::ofstream("test-res/SharedData.xml") << "planted";
    std::ofstream("AppDataGlobal_planted") << "planted";
    struct Case {
        char const* name;
        std::string content;
        bool inPlace;
    } const cases[] = {
        {"AppDataGlobal_planted", "planted", false},
        {"test-res/SharedData.xml", "SHARED", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CResourceReader reader;
        ASSERT_EQ("", errorMessage(reader.open(c.name)));
        // A file gives no data pointer, so at position 0 of a resource with content the pointer
        // tells which source was chosen.
        EXPECT_EQ(c.inPlace, reader.getDataPtr() != nullptr);
        long long size = 0;
        ASSERT_EQ(0, reader.getSize(size));
        std::string got((size_t)size, '\0');
        ASSERT_EQ(0, reader.read(got.data(), (int)size));
        EXPECT_EQ(c.content, got);
    }
    std::filesystem::current_path(previous);
}

TEST_F(CResourceReaderTest, AbsolutePathReadsTheFile) {
    const std::string file = dir_ + "/bank.cbf";
    std::ofstream(file) << "bank";
    CResourceReader reader;
    ASSERT_EQ(0, reader.open(CString(file.c_str())));
    EXPECT_EQ(nullptr, reader.getDataPtr());
    char buf[4];
    EXPECT_EQ(0, reader.read(buf, 4));
    EXPECT_EQ(std::string("bank"), std::string(buf, 4));
}

TEST_F(CResourceReaderTest, MissingFileThenEmbeddedName) {
    const std::string missing = dir_ + "/missing.cbf";
    CResourceReader reader;
    EXPECT_EQ("Unable to open file '" + missing + "' for reading (error 2).",
              errorMessage(reader.open(CString(missing.c_str()))));
    char buf[1];
    // The failed open leaves nothing to read from, but the reader is not stuck: the next open
    // succeeds and reads from the first byte.
    EXPECT_NE("", errorMessage(reader.read(buf, 1)));
    EXPECT_EQ(0, reader.open("test-res/SharedData.xml"));
    EXPECT_EQ(0, reader.read(buf, 1));
    EXPECT_EQ('S', buf[0]);
}

TEST_F(CResourceReaderTest, UnopenedReaderFails) {
    CResourceReader reader;
    char buf[1];
    int count = 1;
    long long value = 0;
    EXPECT_EQ("No resource has been opened.", errorMessage(reader.read(buf, 1)));
    EXPECT_EQ("No resource has been opened.", errorMessage(reader.readStreamed(buf, count)));
    EXPECT_EQ("No resource has been opened.", errorMessage(reader.skip(1)));
    EXPECT_EQ("No resource has been opened.", errorMessage(reader.getPosition(value)));
    EXPECT_EQ("No resource has been opened.", errorMessage(reader.setPosition(0)));
    EXPECT_EQ("No resource has been opened.", errorMessage(reader.getSize(value)));
    // getDataPtr has no way to return an error, so null is its answer here as well as at the end
    // of the data and for files.
    EXPECT_EQ(nullptr, reader.getDataPtr());
}

} // namespace
} // namespace zek::resource_reader_test
