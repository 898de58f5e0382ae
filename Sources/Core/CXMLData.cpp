/*
 * Decodes the string pool of a binary XML document and walks its node records, reporting them to a
 * visitor. CXMLStringMap must be filled first, from memory or from a stream, because node records
 * name their strings by index into it. CXMLCursor checks the bytes left before it reads and moves,
 * and walkNode passes one cursor down through the recursion, so each record starts where the
 * previous one ended. The first error, from the data or from the visitor, ends the walk.
 */
#include "CXMLData.h"

#include <cstring>

namespace zek {

namespace {

int getLE32(unsigned char const* p) {
    // Built byte by byte, so the value depends neither on the alignment of p nor on the byte order
    // of the machine; the unsigned casts keep the top byte from being shifted into a sign bit.
    return (int)((unsigned)p[0] | (unsigned)p[1] << 8 | (unsigned)p[2] << 16 | (unsigned)p[3] << 24);
}

long damaged(char const* what, long long offset) {
    return ZEK_ERROR(0, "Core/CXMLData", getFullName(),
                     "@zekstr_CXMLData_Damaged Damaged binary XML document: %1 (byte %2).", CString(what),
                     CString::itos(offset));
}

} // namespace

// --- CXMLCursor ---

long CXMLCursor::corrupt(char const* what) const {
    return damaged(what, pos - begin);
}

long CXMLCursor::readByte(int& value) {
    if (end - pos < 1) return corrupt("unexpected end");
    value = *pos++;
    return 0;
}

long CXMLCursor::readWord16(int& value) {
    if (end - pos < 2) return corrupt("unexpected end");
    value = pos[0] | pos[1] << 8;
    pos += 2;
    return 0;
}

long CXMLCursor::readInt32(int& value) {
    if (end - pos < 4) return corrupt("unexpected end");
    value = getLE32(pos);
    pos += 4;
    return 0;
}

long CXMLCursor::skip(long long count) {
    // Compared as a count before pos moves, so no pointer beyond end is ever formed.
    if (count < 0 || count > end - pos) return corrupt("unexpected end");
    pos += count;
    return 0;
}

// --- CXMLStringMap ---

CXMLStringMap::~CXMLStringMap() {
    freeData();
}

void CXMLStringMap::freeData() {
    if (data && !externalData) freemem(const_cast<unsigned char*>(data));
    data = nullptr;
    dataSize = 0;
}

long CXMLStringMap::initInPlace(unsigned char const* doc, int size, CXMLCursor& body) {
    if (!doc || size < 8) return damaged("shorter than its header", 0);
    const int n = getLE32(doc);
    const int s = getLE32(doc + 4);
    if (n < 0 || n > MaxStrings) return damaged("string count out of range", 0);
    if (s < 0 || s > size - 8) return damaged("string block runs past the end", 4);
    // The old block is released only after the header checks, so a bad header leaves the map as it
    // was.
    freeData();
    count = n;
    data = doc + 8;
    dataSize = s;
    externalData = true;
    if (long err = decodeStrings()) return err;
    // The cursor keeps doc as its begin, so error offsets count from the document start. With s =
    // 60 the body starts at byte 68.
    body = CXMLCursor(doc, doc + 8 + s, doc + size);
    return 0;
}

long CXMLStringMap::readData(CInputStream& in) {
    int n = 0, s = 0;
    if (long err = in.readInt32(n)) return ZEK_PASS_ERROR(err, "Core/CXMLData");
    if (long err = in.readInt32(s)) return ZEK_PASS_ERROR(err, "Core/CXMLData");
    if (n < 0 || n > MaxStrings) return damaged("string count out of range", 0);
    // Refuses sizes beyond the stream's remaining bytes before allocating.
    if (long err = in.checkReadSize(s, CInputStream::MaxBlockSize))
        return ZEK_PASS_ERROR(err, "Core/CXMLData");
    freeData();
    auto* block =
        static_cast<unsigned char*>(CMemoryBlockPoolAllocator::allocmem((unsigned long)(s > 0 ? s : 1)));
    data = block;
    dataSize = s;
    externalData = false;
    count = n;
    if (long err = in.read(block, s)) {
        freeData();
        count = 0;
        return ZEK_PASS_ERROR(err, "Core/CXMLData");
    }
    if (long err = decodeStrings()) return ZEK_PASS_ERROR(err, "Core/CXMLData");
    return 0;
}

long CXMLStringMap::decodeStrings() {
    // Checked first because the loop below reads four bytes per string from the table without
    // further tests.
    if ((long long)count * 4 > dataSize) {
        strings.clear();
        return damaged("offset table runs past the string block", 8);
    }
    strings.setItemCount(count);
    for (int i = 0; i < count; ++i) {
        // Offsets count from the start of the block, table included: with 3 strings the smallest
        // valid one is 12. The memchr test guarantees that decoding meets a terminator before the
        // block ends.
        const int off = getLE32(data + 4 * i);
        // A string lies after the offset table and ends with a zero inside the block.
        if (off < 4 * count || off >= dataSize ||
            !std::memchr(data + off, 0, (std::size_t)(dataSize - off))) {
            strings.clear();
            count = 0;
            return damaged("string offset out of range", 8 + 4LL * i);
        }
        strings[i].assignUTF8(data + off);
    }
    return 0;
}

long CXMLStringMap::assignString(CString& out, CXMLCursor& cursor) const {
    int index = 0;
    if (long err = cursor.readWord16(index)) return err;
    if (index >= strings.getCount()) {
        // Steps back over the index so that the reported offset is that of the bad value, not of
        // the byte after it.
        cursor.pos -= 2;
        return cursor.corrupt("string index out of range");
    }
    out = strings[index];
    return 0;
}

// --- CXMLData ---

long CXMLData::readTemplateHead(CXMLCursor& cursor, CXMLStringMap const& map, CString& baseTag,
                                CXMLCursor& body) {
    if (long err = map.assignString(baseTag, cursor)) return err;
    int size = 0;
    if (long err = cursor.readInt32(size)) return err;
    if (size < 0 || size > cursor.getLeft()) {
        cursor.pos -= 4;
        return cursor.corrupt("template body runs past the end");
    }
    // The body shares begin with the outer cursor, so errors found in it later still give offsets
    // in the same range; its end stops reads at the last body byte.
    body = CXMLCursor(cursor.begin, cursor.pos, cursor.pos + size);
    cursor.pos += size;
    return 0;
}

long CXMLData::walkNode(CXMLCursor& cursor, CXMLStringMap const& map, CXMLNodeVisitor& visitor, int depth) {
    // The outermost node has depth 0 by default, so depth 256 is still accepted and 257 is
    // refused.
    if (depth > MaxDepth) return cursor.corrupt("nodes nested too deeply");
    int kind = 0;
    if (long err = cursor.readByte(kind)) return err;
    if (kind != 0) {
        CString baseTag;
        CXMLCursor body;
        if (long err = readTemplateHead(cursor, map, baseTag, body)) return err;
        // A template record has no attributes or children of its own here, and the cursor already
        // stands after its body, so the caller can go on with the next sibling.
        return visitor.onTemplate(baseTag, body);
    }
    int attrCount = 0;
    if (long err = cursor.readWord16(attrCount)) return err;
    CString name, value;
    for (int i = 0; i < attrCount; ++i) {
        if (long err = map.assignString(name, cursor)) return err;
        if (long err = map.assignString(value, cursor)) return err;
        if (long err = visitor.onAttribute(name, value)) return err;
    }
    int childCount = 0;
    if (long err = cursor.readWord16(childCount)) return err;
    for (int i = 0; i < childCount; ++i) {
        if (long err = map.assignString(name, cursor)) return err;
        if (long err = map.assignString(value, cursor)) return err;
        if (long err = visitor.onChildBegin(name, value)) return err;
        if (long err = walkNode(cursor, map, visitor, depth + 1)) return err;
        // Reached only when the child was walked without error; after a failure the visitor gets
        // no onChildEnd for the children still open.
        if (long err = visitor.onChildEnd()) return err;
    }
    return 0;
}

} // namespace zek
