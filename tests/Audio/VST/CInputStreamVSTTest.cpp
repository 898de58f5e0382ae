/*
 * Checks the input and output stream wrappers against an in-memory host stream whose transfer size
 * and result code each test sets. Bytes written through one wrapper land in the fake's vector and
 * are read back through the other. The tests cover transfers the host splits into pieces, hosts
 * that fail or make no progress, and the difference between an exact read and a streamed one at
 * the end of the data.
 */
#include "CInputStreamVST.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "CErrorCode.h"

namespace input_stream_vst_test {

using namespace zek;
using namespace zek::vst3;

namespace {

// A host stream over a byte vector that can be told to fail or to move fewer bytes than asked.
class FakeHostStream : public IBStream {
public:
    std::vector<char> bytes;
    // Read position only: writes append to the vector and leave it alone, so a test can write and
    // then read from the start without seeking.
    long pos = 0;
    int limit = -1; // most bytes moved per call; -1 = no limit
    tresult answer = kResultOk;

    tresult queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is constant because the tests keep the host on the stack; a release must not
    // delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // Bytes move and the position advances even when the answer is a failure. At the end of the
    // data it reports 0 bytes with the set answer.
    tresult read(void* buffer, int32 n, int32* done) override {
        int32 k = std::min<int32>(n, int32(bytes.size() - pos));
        if (limit >= 0) k = std::min(k, limit);
        std::memcpy(buffer, bytes.data() + pos, size_t(k));
        pos += k;
        if (done) *done = k;
        return answer;
    }
    tresult write(const void* buffer, int32 n, int32* done) override {
        int32 k = limit >= 0 ? std::min(n, limit) : n;
        bytes.insert(bytes.end(), static_cast<const char*>(buffer), static_cast<const char*>(buffer) + k);
        if (done) *done = k;
        return answer;
    }
    tresult seek(int64, int32, int64*) override { return kNotImplemented; }
    tresult tell(int64* p) override {
        *p = pos;
        return kResultOk;
    }
};

} // namespace

TEST(CInputStreamVSTTest, RoundTripsThroughHostStream) {
    FakeHostStream host;
    COutputStreamVST out(&host);
    ASSERT_EQ(out.writeDWord32LE(0x01020304), 0);
    ASSERT_EQ(out.getWrittenCount(), 4);
    CInputStreamVST in(&host);
    long long v = 0;
    ASSERT_EQ(in.readDWord32LE(v), 0);
    EXPECT_EQ(v, 0x01020304);
}

TEST(CInputStreamVSTTest, PartialHostTransfersAreCompleted) {
    // The host moves at most 5 bytes per call; every transfer still moves all of its bytes.
    FakeHostStream host;
    host.limit = 5;
    std::vector<char> data(23);
    // Values run 1, 8, 15 up to 155, all different, so a lost, repeated or misplaced piece shows
    // up in the comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + 1);
    COutputStreamVST out(&host);
    ASSERT_EQ(out.write(data.data(), int(data.size())), 0);
    EXPECT_EQ(out.getWrittenCount(), 23);
    EXPECT_EQ(host.bytes, data);

    CInputStreamVST in(&host);
    std::vector<char> back(12);
    ASSERT_EQ(in.read(back.data(), 12), 0);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
    int count = 20;
    std::vector<char> rest(20);
    ASSERT_EQ(in.readStreamed(rest.data(), count), 0);
    // After 12 of the 23 bytes are read, 11 remain, so the request for 20 succeeds with a
    // shortened count.
    EXPECT_EQ(count, 11);
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 11, data.begin() + 12));
}

TEST(CInputStreamVSTTest, FailedOrStalledHostTransfersAreErrors) {
    struct Case {
        int limit;
        tresult answer;
    };
    // In turn: all bytes moved but failure answered, part moved with failure, and success answered
    // with nothing moved, which must end in an error rather than endless retries.
    for (Case c : {Case{-1, kResultFalse}, Case{2, kResultFalse}, Case{0, kResultOk}}) {
        FakeHostStream host;
        host.bytes = {1, 2, 3, 4};
        host.limit = c.limit;
        host.answer = c.answer;
        CInputStreamVST in(&host);
        char buf[4] = {};
        EXPECT_TRUE(isError(in.read(buf, 4))) << c.limit;
        COutputStreamVST out(&host);
        EXPECT_TRUE(isError(out.write(buf, 4))) << c.limit;
    }
    // Reading past the end of the host's bytes.
    FakeHostStream host;
    host.bytes = {1, 2};
    CInputStreamVST in(&host);
    char buf[4] = {};
    EXPECT_TRUE(isError(in.read(buf, 4)));
    CInputStreamVST none(nullptr);
    EXPECT_TRUE(isError(none.read(buf, 1)));
}

TEST(CInputStreamVSTTest, StreamedReadReportsPartialCount) {
    FakeHostStream host;
    host.bytes = {1, 2, 3};
    CInputStreamVST in(&host);
    char buf[8] = {};
    int count = 8;
    ASSERT_EQ(in.readStreamed(buf, count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(buf[2], 3);
    // At the end of the data a streamed read succeeds with count 0; below, only the host's answer
    // changes, and that makes it an error.
    count = 8;
    ASSERT_EQ(in.readStreamed(buf, count), 0);
    EXPECT_EQ(count, 0);
    host.answer = kResultFalse;
    count = 8;
    EXPECT_TRUE(isError(in.readStreamed(buf, count)));
    EXPECT_EQ(count, 0);
}

} // namespace input_stream_vst_test
