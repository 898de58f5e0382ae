/*
 * Lets a filter generator be picked by a small number and enters the generator classes in the
 * class registry. Each item resolves its generator and index in init; the array then sorts its
 * item children into slots in initChilds, and getFilterGenerator only reads those slots.
 */
#include "Filters/CAudioFilterGenArray.h"

#include <iterator>

#include "AudioModuleNames.h"
#include "CErrorCode.h"
#include "CObjectHandlers.h"
#include "Filters/CAudioFilterFIRSplineGen.h"
#include "Filters/CAudioFilterGen.h"

namespace zek {

CObject* CAudioFilterGenArrayItem::create() {
    return new CAudioFilterGenArrayItem;
}

long CAudioFilterGenArrayItem::init() {
    if (long err = CObject::init())
        return ZEK_PASS_ERROR(err, "Audio/Filters/CAudioFilterGenArray", getFullName());
    // Only a generator array reads the index, so an item under another parent would have no effect
    // and is refused.
    if (!dynamic_cast<CAudioFilterGenArray*>(getParent()))
        return ZEK_ERROR(
            0, "Audio/Filters/CAudioFilterGenArray", getFullName(),
            "@zekstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray class parent "
            "expected.");
    cptr<CAudioFilterGen const*> found;
    const long err = findObjectByAttr(found, names::AttrFltGen, true);
    generator = found.get();
    if (err) return ZEK_PASS_ERROR(err, "Audio/Filters/CAudioFilterGenArray", getFullName());
    index = getIntAttribute(names::AttrIndex);
    // Only the upper bound is checked here; an item with a negative index initialises but gets no
    // slot in initChilds.
    if (index > MaxIndex)
        return ZEK_ERROR(0, "Audio/Filters/CAudioFilterGenArray", getFullName(),
                         "@zekstr_CAudioFilterGenArrayItem_init_InvalidIndex Invalid generator index %1.",
                         CString::itos(index));
    return 0;
}

CObject* CAudioFilterGenArray::create() {
    return new CAudioFilterGenArray;
}

long CAudioFilterGenArray::initChilds() {
    if (long err = CObject::initChilds())
        return ZEK_PASS_ERROR(err, "Audio/Filters/CAudioFilterGenArray", getFullName());
    // Starts from empty so that a repeated run keeps no pointers from the one before.
    items.clear();
    for (CObject* child : getChilds()) {
        auto const* item = dynamic_cast<CAudioFilterGenArrayItem const*>(child);
        if (!item || item->index < 0) continue;
        // Slots up to the index are created, gaps included: indexes 0 and 5 give six slots, of
        // which four stay without an item.
        if (item->index >= items.getCount()) items.setItemCount(item->index + 1);
        items[item->index] = item;
    }
    return 0;
}

CAudioFilterGen const* CAudioFilterGenArray::getFilterGenerator(int index) const {
    if (index < 0 || index >= items.getCount()) return nullptr;
    CAudioFilterGenArrayItem const* item = items[index].get();
    return item ? item->generator : nullptr;
}

long registerAudioFilterGenClasses() {
    struct Row {
        char const* tag;
        CObject* (*create)();
    };
    // To add a generator class, add a row with its tag and create function; the size of the
    // handler tables follows.
    static const Row rows[] = {
        {names::TagFltGenFIRSpline, &CAudioFilterFIRSplineGen::create},
        {names::TagFltGenArray, &CAudioFilterGenArray::create},
        {names::TagFltGenArrayItem, &CAudioFilterGenArrayItem::create},
    };
    // Tables live as long as the class registry.
    static CObjectHandlers tables[std::size(rows)];
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // Tags already in the registry are skipped, so a second call doesn't register a class
        // twice.
        if (CObject::Creators.findNode(CString(rows[i].tag))) continue;
        CObject::registerHandlers(tables[i]);
        if (long err = CObject::registerCreator(rows[i].tag, rows[i].create, &tables[i]))
            return ZEK_PASS_ERROR(err, "Audio/Filters/CAudioFilterGenArray");
    }
    return 0;
}

} // namespace zek
