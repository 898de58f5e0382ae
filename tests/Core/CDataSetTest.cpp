/*
 * Checks that a data set loads and stores the same content through an embedded resource, a memory
 * buffer and a file. CTestSet supplies the two stream hooks, and the loadSet and storeSet
 * overloads of CDataSet open the matching stream and call them. The hooks also record the number
 * of loads and the start position, and can be told to fail, which lets the tests see how the base
 * class drives them.
 */
#include "CDataSet.h"
#include "ZekTestErrors.h"
#include "CErrorCode.h"
#include "CPosStream.h"
#include "CResourceReader.h"

#include <gtest/gtest.h>

#include "ZekTestEnv.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace zek::data_set_test {
namespace {

using test::errorMessage;

// A tiny data set: a name and a number, written as a string field and an int32.
class CTestSet : public CDataSet {
public:
    int getDataSetId() override { return 0x74736574; }
    long loadSetFromStream(CInputStream* stream) override {
        ++loads;
        // Not every input stream has a position; for one that has none, startPos keeps its -1.
        if (auto* positioned = dynamic_cast<CPosStream*>(stream)) positioned->getPosition(startPos);
        // Cleared before reading, so a load that fails halfway leaves no value from an earlier
        // one.
        name.clear();
        number = 0;
        if (long err = stream->readString(name)) return ZEK_PASS_ERROR(err, "Tests/CTestSet");
        if (long err = stream->readInt32(number)) return ZEK_PASS_ERROR(err, "Tests/CTestSet");
        return 0;
    }
    long storeSetToStream(COutputStream* stream) override {
        // Refuses before the first write, so a failed store has put nothing into the stream.
        if (failStore)
            return ZEK_ERROR(0, "Tests/CTestSet", getFullName(), "@zekstr_Test_store_Fail Refused.");
        if (long err = stream->writeString(name)) return ZEK_PASS_ERROR(err, "Tests/CTestSet");
        if (long err = stream->write(&number, 4)) return ZEK_PASS_ERROR(err, "Tests/CTestSet");
        return 0;
    }

    CString name;
    int number = 0;
    int loads = 0;
    long long startPos = -1;
    bool failStore = false;
};

// The set takes 4 + 3 + 4 = 11 bytes: name length, "red" and the number. That size stands in
// front, and the load sees position 0 just behind it.
const unsigned char SetBlob[] = {11, 0, 0, 0, 3, 0, 0, 0, 'r', 'e', 'd', 7, 0, 0, 0};
const CResourceReader::CResourceRow SetTable[] = {{SetBlob, "../../../Gfx/Test/red.set"}, {nullptr, nullptr}};

TEST(CDataSetTest, LoadFromEmbeddedName) {
    CResourceReader::enterResources(SetTable);
    CTestSet set;
    EXPECT_EQ(0, set.loadSet("../../../Gfx/Test/red.set"));
    EXPECT_EQ(1, set.loads);
    EXPECT_EQ(0, set.startPos);
    EXPECT_EQ(0, set.name.compare("red"));
    EXPECT_EQ(7, set.number);
    // A name missing from the resource table is tried as a file, hence the system's error 2 (no
    // such file).
    EXPECT_EQ("Unable to open file '../../../Gfx/Test/none.set' for reading (error 2).",
              errorMessage(set.loadSet("../../../Gfx/Test/none.set")));
    // The resource list is static and outlives this test, so the entry is taken out again.
    CResourceReader::MemoryResList.erase(CString("../../../Gfx/Test/red.set"));
}

TEST(CDataSetTest, BufferRoundTrip) {
    CTestSet set;
    set.name = "palette";
    set.number = -5;
    CDataSet::ByteBuffer buffer;
    ASSERT_EQ(0, set.storeSet(buffer));
    EXPECT_EQ(4 + 7 + 4, buffer.capacity);

    CTestSet back;
    EXPECT_EQ(0, back.loadSet(buffer));
    EXPECT_EQ(0, back.name.compare("palette"));
    EXPECT_EQ(-5, back.number);

    set.failStore = true;
    // The buffer still holds the earlier good store: 15 bytes, with the name at offset 4 behind
    // its length.
    EXPECT_EQ("Refused.", errorMessage(set.storeSet(buffer)));
    EXPECT_EQ(15, buffer.capacity);
    EXPECT_EQ(0, std::memcmp(buffer.data + 4, "palette", 7));
}

TEST(CDataSetTest, FileRoundTrip) {
    test::TempFolder dir;
    const std::string file = dir / "set.bin";
    CTestSet set;
    set.name = "font";
    set.number = 12;
    ASSERT_EQ(0, set.storeSet(CString(file.c_str())));
    // 4 bytes of length, 4 of "font" and 4 of number; the file carries no header.
    EXPECT_EQ(12u, std::filesystem::file_size(file));
    CTestSet back;
    EXPECT_EQ(0, back.loadSet(CString(file.c_str())));
    EXPECT_EQ(0, back.name.compare("font"));
    EXPECT_EQ(12, back.number);
}

} // namespace
} // namespace zek::data_set_test
