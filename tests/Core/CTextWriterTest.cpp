/*
 * Checks a buffered writer that turns narrow and wide strings into UTF-8 lines on disk. It gets
 * its file either by opening a path or by taking over the descriptor of an open reader; either way
 * text collects in a buffer until it fills or the writer is closed or destroyed. The tests
 * therefore close the writer, or let it go out of scope, before they compare the file's bytes.
 */
#include "CTextWriter.h"
#include "ZekTestErrors.h"

#include "CErrorCode.h"
#include "CFileReader.h"

#include <gtest/gtest.h>

#include "ZekTestEnv.h"

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zek::text_writer_test {
namespace {

using test::errorLines;

// The size test comes first so that the subtraction cannot wrap below zero.
bool endsWith(std::string const& s, std::string const& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class CTextWriterTest : public ::testing::Test {
protected:
    std::string path(char const* name) const { return dir_ + "/" + name; }
    static std::string contents(std::string const& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void put(std::string const& file, std::string const& text) {
        std::ofstream(file, std::ios::binary) << text;
    }

    // Must stay declared before dir_, which is initialised from it, as members are built in
    // declaration order.
    test::TempFolder temp_;
    const std::string dir_ = temp_.path();
};

TEST_F(CTextWriterTest, WritesLinesAsUtf8WithTheLineEnd) {
    const std::string file = path("lines.txt");
    CTextWriter writer;
    ASSERT_EQ(0, writer.open(file.c_str()));
    CString latin;
    latin += 'x';
    // Adds a character by its code; 233 must come out as the two bytes C3 A9.
    latin += 233;
    ASSERT_EQ(0, writer.writeLine("plain"));
    ASSERT_EQ(0, writer.writeLine(latin));
    ASSERT_EQ(0, writer.writeLine(L"\u20AC\U0001F600"));
    // The line end may change between lines and affects those written afterwards.
    writer.lineEnd = "\r\n";
    ASSERT_EQ(0, writer.writeLine(""));
    ASSERT_EQ(0, writer.close());
    EXPECT_EQ("plain\nx\xC3\xA9\n\xE2\x82\xAC\xF0\x9F\x98\x80\n\r\n", contents(file));
}

TEST_F(CTextWriterTest, PassesLinesLongerThanTheBufferIntact) {
    const std::string file = path("long.txt");
    // Two full buffers and five characters more, so one line has to cross the buffer limit
    // repeatedly.
    const std::string line(CTextWriter::BufferSize * 2 + 5, 'q');
    CTextWriter writer;
    ASSERT_EQ(0, writer.open(file.c_str()));
    ASSERT_EQ(0, writer.writeLine(line.c_str()));
    ASSERT_EQ(0, writer.writeLine("end"));
    ASSERT_EQ(0, writer.close());
    EXPECT_EQ(line + "\nend\n", contents(file));
}

TEST_F(CTextWriterTest, InheritsALockedFileAndCutsTheOldRest) {
    const std::string file = path("held.txt");
    put(file, "an old and much longer content\nsecond line\n");
    CFileReader reader;
    ASSERT_EQ(0, reader.open(file.c_str(), true));
    bool locked = false;
    ASSERT_EQ(0, reader.lock(locked, 0, 10));
    ASSERT_TRUE(locked);
    char skipped[6];
    // Moves the file offset to 6, to prove that the writer starts again at the beginning and does
    // not continue from there.
    ASSERT_EQ(0, reader.read(skipped, 6));

    CTextWriter writer;
    ASSERT_EQ(0, writer.inherit(reader));
    // The descriptor has changed hands: the reader no longer holds it, and the lock went along
    // without being released.
    EXPECT_EQ(-1, reader.getDescriptor());
    EXPECT_TRUE(writer.file.isLocked());
    ASSERT_EQ(0, writer.writeLine("new"));
    ASSERT_EQ(0, writer.close());
    EXPECT_EQ("new\n", contents(file));
}

TEST_F(CTextWriterTest, InheritingClosesTheFileTheWriterHadOpen) {
    CTextWriter writer;
    ASSERT_EQ(0, writer.open(path("first.txt").c_str()));
    ASSERT_EQ(0, writer.writeLine("first"));
    const int oldDescriptor = writer.file.getDescriptor();
    CFileReader reader;
    ASSERT_EQ(0, reader.open(path("second.txt").c_str(), true));
    ASSERT_EQ(0, writer.inherit(reader));
    // fcntl fails on a closed descriptor. The number cannot have been reused by the second file,
    // which was opened while the first was still open.
    EXPECT_EQ(-1, fcntl(oldDescriptor, F_GETFD));
    ASSERT_EQ(0, writer.writeLine("second"));
    ASSERT_EQ(0, writer.close());
    EXPECT_EQ("first\n", contents(path("first.txt")));
    EXPECT_EQ("second\n", contents(path("second.txt")));
}

TEST_F(CTextWriterTest, DestructorFlushesWhatIsLeft) {
    const std::string file = path("flush.txt");
    {
        CTextWriter writer;
        ASSERT_EQ(0, writer.open(file.c_str()));
        ASSERT_EQ(0, writer.writeLine("kept"));
        // The line is shorter than the buffer, so nothing has reached the file before the scope
        // ends.
        EXPECT_EQ("", contents(file)); // still buffered
    }
    EXPECT_EQ("kept\n", contents(file));
}

// Only the end of the text is compared, as the lines before it come from the file layer.
TEST_F(CTextWriterTest, FailuresCarryTheWriterLocation) {
    CTextWriter writer;
    EXPECT_TRUE(endsWith(errorLines(writer.open((dir_ + "/missing/x.txt").c_str())),
                         "/derize/Sources/Core/CTextWriter( 50 )\n"));
    CFileReader closed;
    EXPECT_TRUE(endsWith(errorLines(writer.inherit(closed)), "/derize/Sources/Core/CTextWriter( 66 )\n"));
    CTextWriter never;
    EXPECT_TRUE(endsWith(errorLines(never.close()), "/derize/Sources/Core/CTextWriter( 88 )\n"));
}

} // namespace
} // namespace zek::text_writer_test
