// Loading object trees from binary XML resources (CObject::loadXMLData and
// CObject::loadXMLDataInner). Runs on the thread that owns the tree; no locks.
#include <cstdio>
#include <cstring>

#include "CObject.h"
#include "CResourceReader.h"
#include "CSystem.h"

namespace zek {

namespace {

// Used for the log line only; holder keeps the converted text alive while snprintf reads it.
char const* narrow(CString const& text, CString& holder) {
    if (!text.isWide()) return text.getCStr();
    holder = text.convertToASCII();
    return holder.getCStr();
}

} // namespace

// Fills this object from a resource: the string pool first, then the node tree, whose strings are
// looked up in that pool. After an error, whatever was set or added before it remains.
long CObject::loadXMLData(CString const& name, bool runInit) {
    const TClock start = getCurrentClock();
    CResourceReader reader;
    if (long err = reader.open(name)) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());

    // Template definitions met during loading keep the map as well, since they decode their bodies
    // later.
    CPtrKeeperRef<CStringMap*> map(new CStringMap);
    CString::ByteBuffer rest;
    CXMLCursor cursor;
    bool inPlace = false;
    if (unsigned char const* doc = reader.getDataPtr()) {
        // Embedded: read where it lies; only the pool is decoded.
        long long size = 0;
        if (long err = reader.getSize(size)) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        if (long err = map->initInPlace(doc, (int)size, cursor))
            return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        inPlace = true;
    } else {
        if (long err = map->readData(reader)) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        int pos = 0, size = 0;
        if (long err = reader.getPositionInt32(pos))
            return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        if (long err = reader.getSizeInt32(size)) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        // Whatever follows the string pool is the node tree: with size 1000 and position 300, 700
        // bytes are left. A position past the size gives 0 rather than a negative length.
        const int left = size > pos ? size - pos : 0;
        rest.allocinit(left);
        if (long err = reader.read(rest.data, left))
            return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        cursor = CXMLCursor(rest.data, rest.data, rest.data + left);
    }

    if (long err = loadXMLDataInner(cursor, map.get(), inPlace, runInit, true, false, false))
        return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());

    char line[1024];
    CString holder;
    std::snprintf(line, sizeof line, "loadXMLData \"%s\" init time: %.4f s @ %.4f s", narrow(name, holder),
                  CSystem::getClockDiffSec(start), CSystem::getClockDiffSec(CSystem::AppInitClock));
    writeToLogNamed(CString(line));
    return 0;
}

// Reads one node in stored order: kind, attributes, then children. On success with children read,
// pos stands just behind the node, which the parent's loop relies on to find the next sibling.
// With skipChilds it stops before the child count.
long CObject::loadXMLDataInner(CXMLCursor& pos, CStringMap* map, bool inPlace, bool runInit,
                               bool skipNameIndex, bool skipAttrs, bool skipChilds, int depth) {
    // Recursion follows the nesting in the data, so the limit keeps a damaged resource from using
    // up the stack.
    if (depth > CXMLData::MaxDepth)
        return ZEK_PASS_ERROR(pos.corrupt("nodes nested too deeply"), "Core/CObject", getFullName());
    // For a child the parent's loop has already read tag and name, so only a document's top node
    // and a template body still have these four bytes ahead.
    if (skipNameIndex)
        if (long err = pos.skip(4)) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    int kind = 0;
    if (long err = pos.readByte(kind)) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());

    if (kind != 0) {
        // A template definition: kept undecoded until an object is made from it.
        CString baseTag;
        CXMLCursor body;
        if (long err = CXMLData::readTemplateHead(pos, *map, baseTag, body))
            return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        auto* data = new CTemplateData;
        // Stored before the remaining steps, so that an error return below leaves the data with
        // the object.
        templateData_ = data;
        data->stringMap = map;
        data->baseTag = baseTag;
        data->bodySize = body.getLeft();
        data->inPlace = inPlace;
        // An embedded body stays where it lies. Otherwise the bytes are in loadXMLData's local
        // buffer, which is gone when that call returns, so the template needs its own copy.
        if (inPlace) {
            data->body = body.pos;
        } else {
            data->bodyCopy.allocinit(data->bodySize);
            if (data->bodySize > 0) std::memcpy(data->bodyCopy.data, body.pos, (size_t)data->bodySize);
            data->body = data->bodyCopy.data;
        }
        // A definition runs these two steps whatever runInit says, and init() is not called for it
        // here.
        if (long err = initAttrs()) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        if (long err = initChilds()) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        state_ = StateLoaded;
        return 0;
    }

    int attrCount = 0;
    if (long err = pos.readWord16(attrCount)) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    if (skipAttrs) {
        // Name and value take four bytes together, so three attributes are passed over with 12
        // bytes and no string is decoded.
        if (long err = pos.skip(4LL * attrCount)) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    } else {
        CString name, value;
        for (int i = 0; i < attrCount; ++i) {
            if (long err = map->assignString(name, pos))
                return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
            if (long err = map->assignString(value, pos))
                return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
            // Empty and "false" values only change an attribute that already exists.
            if ((value.isEmpty() || value == "false") && !hasAttribute(name)) continue;
            if (long err = setAttribute(name, value, false))
                return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        }
    }

    if (runInit) {
        // Runs after the attributes so that init() can see them, and before any child of this node
        // is read.
        if (long err = init()) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        if (long err = initAttrs()) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    }

    if (!skipChilds) {
        int childCount = 0;
        if (long err = pos.readWord16(childCount)) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        CString tag, name;
        for (int i = 0; i < childCount; ++i) {
            if (long err = map->assignString(tag, pos))
                return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
            if (long err = map->assignString(name, pos))
                return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
            CObject* child = nullptr;
            if (long err = addChild(child, tag, name, false))
                return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
            // runInit is true for a child even if this node got false: the caller then completes
            // only this node itself, while each child below is initialized as it is read.
            if (long err = child->loadXMLDataInner(pos, map, inPlace, true, false, false, false, depth + 1)) {
                // Only the child that failed is released; siblings loaded before it stay.
                child->release();
                return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
            }
            // Can be asked only now, because the child's kind byte decides whether it becomes a
            // template.
            if (child->templateData_) enterTemplate(child);
        }
    }

    if (runInit) {
        // The children have finished their own initChilds by now, so initialization completes from
        // the leaves upwards. With runInit false, this step and the loaded state are left to the
        // caller.
        if (long err = initChilds()) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        state_ = StateLoaded;
    }
    return 0;
}

} // namespace zek
