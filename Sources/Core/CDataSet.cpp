/*
 * Loads and stores data sets by wrapping a name or a byte buffer in a stream and handing that to
 * the derived set's loadSetFromStream or storeSetToStream. A failure gains a location line here
 * and goes back to the caller. The version helpers serve derived handlers whose data begins with a
 * version number.
 */
#include "CDataSet.h"

#include "CErrorCode.h"
#include "CFileWriter.h"
#include "CMemoryReader.h"
#include "COutputBufStream.h"
#include "CResourceReader.h"
#include "CWriteSeqBuffer.h"

namespace zek {

long CDataSet::loadSet(CString const& name) {
    CResourceReader reader;
    if (long err = reader.open(name)) return ZEK_PASS_ERROR(err, "Core/CDataSet");
    if (long err = loadSetFromStream(&reader)) return ZEK_PASS_ERROR(err, "Core/CDataSet");
    return 0;
}

long CDataSet::loadSet(ByteBuffer const& buffer) {
    CMemoryReader reader(buffer);
    if (long err = loadSetFromStream(&reader)) return ZEK_PASS_ERROR(err, "Core/CDataSet");
    return 0;
}

long CDataSet::storeSet(CString const& name) {
    CFileWriter writer;
    if (long err = writer.open(name, false)) return ZEK_PASS_ERROR(err, "Core/CDataSet");
    // Declared after writer, so it is destroyed first, while the stream it was opened on still
    // exists.
    COutputBufStream buffered;
    if (long err = buffered.open(writer, 32768)) return ZEK_PASS_ERROR(err, "Core/CDataSet");
    if (long err = storeSetToStream(&buffered)) return ZEK_PASS_ERROR(err, "Core/CDataSet");
    if (long err = buffered.flush()) return ZEK_PASS_ERROR(err, "Core/CDataSet");
    return 0;
}

long CDataSet::storeSet(ByteBuffer& buffer) {
    CWriteSeqBuffer collected(32768);
    if (long err = storeSetToStream(&collected)) return ZEK_PASS_ERROR(err, "Core/CDataSet");
    // Reached only when storing succeeded; until then the output is collected apart from the
    // caller's buffer.
    collected.moveToBuffer(buffer);
    return 0;
}

long CDataSet::readVersion(CInputStream* stream, bool& known) {
    known = false;
    long long version = 0;
    if (long err = stream->readDWord32LE(version)) return ZEK_PASS_ERROR(err, "Core/CDataSet");
    // A stored 2 gives known false with return value 0, so the caller has to test both.
    known = version == FormatVersion;
    return 0;
}

long CDataSet::writeVersion(COutputStream* stream) {
    if (long err = stream->writeDWord32LE(FormatVersion)) return ZEK_PASS_ERROR(err, "Core/CDataSet");
    return 0;
}

} // namespace zek
