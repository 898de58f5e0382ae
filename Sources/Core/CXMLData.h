#pragma once
// Reading side of the binary XML documents that declare the object trees:
//   i32 N, i32 S, string block (N i32 offsets, then zero-terminated UTF-8),
//   u32 root name index, root node record.
// Node record: u8 kind; kind 0 = u16 A, A x {u16 name, u16 value}, u16 C,
// C x {u16 tag, u16 name, child node record}; other kinds = u16 base tag,
// i32 body size B, B body bytes (u32 index, then a node record).
// Documents come from the program image or from files, so every offset, index,
// count and size is checked against the bytes that hold it; damage gives an
// error code, never a read outside the document.

#include "CArray.h"
#include "CErrorCode.h"
#include "CInputStream.h"
#include "CString.h"

namespace zek {

// A reading position within [begin, end) of a document or a template body.
// Refers to bytes it does not own. One thread at a time.
class CXMLCursor {
public:
    CXMLCursor() = default;
    CXMLCursor(unsigned char const* b, unsigned char const* p, unsigned char const* e)
        : begin(b), pos(p), end(e) {}

    unsigned char const* begin = nullptr; // start of the range, for offsets in messages
    unsigned char const* pos = nullptr;
    unsigned char const* end = nullptr;

    int getLeft() const { return int(end - pos); }
    int getOffset() const { return int(pos - begin); }

    long readByte(int& value);
    long readWord16(int& value);
    long readInt32(int& value);
    long skip(long long count);
    // An error naming the damage and the current offset.
    long corrupt(char const* what) const;
};

// Counted holder of a shared object with a plain integer `refCount` (P is a
// pointer type). Taking an object counts one reference; dropping the last one
// deletes it. Not atomic: holders of one object live on one thread.
template <class P> class CPtrKeeperRef : public CCheckedObject {
public:
    CPtrKeeperRef() = default;
    explicit CPtrKeeperRef(P p) { assign(p); }
    CPtrKeeperRef(CPtrKeeperRef const& other) { assign(other.ptr); }
    CPtrKeeperRef& operator=(CPtrKeeperRef const& other) {
        if (other.ptr != ptr) {
            P p = other.ptr;
            reset();
            assign(p);
        }
        return *this;
    }
    CPtrKeeperRef& operator=(P p) {
        if (p != ptr) {
            reset();
            assign(p);
        }
        return *this;
    }
    ~CPtrKeeperRef() { reset(); }

    void reset() {
        P old = ptr;
        ptr = nullptr;
        if (!old) return;
        if (old->refCount == 1)
            delete old;
        else
            --old->refCount;
    }

    P get() const { return ptr; }
    P operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }

    P ptr = nullptr;

private:
    void assign(P p) {
        ptr = p;
        if (p) ++p->refCount;
    }
};

// The string pool of one document, shared by the loader and by every template
// definition made from the document (through CPtrKeeperRef). The string block
// either lies in the document's own memory (external, never freed here) or is
// owned. Strings are decoded once, by index. Lives on the tree's thread.
class CXMLStringMap : public CCheckedObject {
public:
    // Indexes are 16-bit, so a pool never holds more strings than this.
    static constexpr int MaxStrings = 65536;

    CXMLStringMap() = default;
    CXMLStringMap(CXMLStringMap const&) = delete;
    CXMLStringMap& operator=(CXMLStringMap const&) = delete;
    ~CXMLStringMap();

    int refCount = 0;
    int count = 0;                       // N
    unsigned char const* data = nullptr; // the S-byte string block
    int dataSize = 0;                    // S
    bool externalData = false;           // block in the document's memory
    CStructArray<CString, 32> strings;   // decoded, by index

    // Pool of a document in memory (size bytes at doc, which must outlive the map);
    // body receives the range after the pool, starting at the root name index.
    long initInPlace(unsigned char const* doc, int size, CXMLCursor& body);
    // Reads N, S and the string block from the stream and decodes the strings.
    long readData(CInputStream& in);
    // Reads a u16 index at the cursor and assigns that string (keeping its width).
    long assignString(CString& out, CXMLCursor& cursor) const;

private:
    void freeData();
    // Checks the offset table and decodes every string.
    long decodeStrings();
};

// Receives the content of a node record walked by CXMLData::walkNode.
class CXMLNodeVisitor {
public:
    virtual ~CXMLNodeVisitor() = default;
    virtual long onAttribute(CString const& name, CString const& value) = 0;
    virtual long onChildBegin(CString const& tag, CString const& name) = 0;
    virtual long onChildEnd() = 0;
    // A template definition; body covers its B bytes, checked to lie in the range.
    virtual long onTemplate(CString const& baseTag, CXMLCursor const& body) = 0;
};

// Checked walking of node records.
class CXMLData {
public:
    // Nesting beyond this is refused as damage (the resources nest 14 deep), so a
    // crafted document cannot exhaust the stack.
    static constexpr int MaxDepth = 256;

    // Walks the node record at the cursor (depth-first, document order) and leaves
    // the cursor after it. A template body is handed over, not decoded.
    static long walkNode(CXMLCursor& cursor, CXMLStringMap const& map, CXMLNodeVisitor& visitor,
                         int depth = 0);
    // Reads the head of a template definition after its kind byte: base tag and
    // body range; the cursor ends after the body.
    static long readTemplateHead(CXMLCursor& cursor, CXMLStringMap const& map, CString& baseTag,
                                 CXMLCursor& body);
};

} // namespace zek
