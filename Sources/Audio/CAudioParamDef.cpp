/*
 * Builds the description of an audio parameter: its layout, converters, value ranges, state names
 * and default values. It comes either from the attributes of a definition object, in
 * CAudioParamDef::init, or from a binary record, in CAudioParamInfo::load, whose counterpart is
 * store. Both paths settle the layout first, because the number of converters and ranges follows
 * from the element size, and take the default values last. Converters are kept by name in records
 * and looked up in the shared object tree, so they must exist there before a parameter is read.
 * registerAudioParamClasses makes the definition and converter classes known to the object system
 * by tag.
 */
#include "CAudioParamDef.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "AudioNames.h"
#include "CAppData.h"
#include "CAudioParamRegistry.h"
#include "CAudioPreset.h"
#include "CErrorCode.h"
#include "CMemoryReader.h"
#include "Converters/CAudioParamConverter.h"
#include "Converters/CAudioParamConverterUnits.h"

namespace zek {

namespace {

// Applied when names are parsed from text or a preset bank; short names read from an info record
// are taken as they are.
constexpr int ShortNameLength = 7;
// Least bytes of one component in an info record: empty name, min and max.
constexpr int MinComponentBytes = 20;
// Least bytes of one state in an info record: two empty strings.
constexpr int MinStateBytes = 8;
// Limits the number of states that load accepts from an info record.
constexpr int MaxStateCount = 65536;

long writeU32(COutputStream& os, long long value) {
    if (long err = os.writeDWord32LE(value)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef");
    return 0;
}

long readU32(CInputStream& is, long long& value) {
    if (long err = is.readDWord32LE(value)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef");
    return 0;
}

long readBool(CInputStream& is, bool& value) {
    long long v = 0;
    if (long err = readU32(is, v)) return err;
    // Any nonzero word counts as true, and a failed read leaves the caller's value untouched.
    value = v != 0;
    return 0;
}

// Used for both text and records, so either way a component whose minimum equals its maximum is
// refused. Only the difference counts: a reversed range such as 10 to -10 passes. The component
// number in the message starts at 0.
long zeroRangeError(CString const& context, int component) {
    return ZEK_ERROR(0, "Audio/CAudioParamDef", context,
                     "@zekstr_CAudioParamInfo_parseMinMaxValues_Zero Zero default min-max values difference "
                     "detected in element %1.",
                     CString::itos(component));
}

} // namespace

CAudioParamStorage CAudioParamInfo::DefEmptyStorage;
// While these are null, parseStateNamesData uses AppDataGlobal and AppDataLocal instead.
CAppData* CAudioParamInfo::GlobalStore = nullptr;
CAppData* CAudioParamInfo::LocalStore = nullptr;

// --- Info ---

long CAudioParamInfo::parseConverterNames() {
    // No shared root, an empty name, an unknown name and an object that is not a converter all end
    // in a null converter and so in the same error. Results are appended to converters, so the
    // list has to be empty on entry.
    CObject* root = CObject::SharedObject.get();
    for (CString const& converterName : converterNames) {
        CObject* found = root && !converterName.isEmpty() ? root->findObjectInternal(converterName) : nullptr;
        auto* converter = dynamic_cast<CAudioParamConverter const*>(found);
        if (!converter)
            return ZEK_ERROR(0, "Audio/CAudioParamDef", name,
                             "@zekstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter "
                             "converter '%1' not found.",
                             converterName);
        converters.add(cptr<CAudioParamConverter const*>(converter));
    }
    // Surplus names are accepted, but a shorter list is refused, because other code indexes
    // converters for each component below elementSize.
    if (converters.count < layout.elementSize)
        return ZEK_ERROR(
            0, "Audio/CAudioParamDef", name,
            "@zekstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters "
            "defined %1 (should be %2).",
            CString::itos(converters.count), CString::itos(layout.elementSize));
    return 0;
}

long CAudioParamInfo::parseMinMaxValues(CString const& minText, CString const& maxText) {
    const int es = layout.elementSize;
    minValues.clear();
    maxValues.clear();
    // Elements of string and raw parameters hold item ids, not numbers, so they get the fixed
    // range 0 to ItemIdRange. Both texts are ignored and no converter is needed for this.
    if (layout.dataType == 1 || layout.dataType == 2) {
        for (int k = 0; k < es; ++k) {
            minValues.add(0.0);
            maxValues.add(ItemIdRange);
        }
        return 0;
    }
    if (converters.count < es)
        return ZEK_ERROR(
            0, "Audio/CAudioParamDef", name,
            "@zekstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters "
            "defined %1 (should be %2).",
            CString::itos(converters.count), CString::itos(es));
    CStringList tokens;
    minText.split(tokens, ' ', true, true);
    if (tokens.count < es)
        return ZEK_ERROR(0, "Audio/CAudioParamDef", name,
                         "@zekstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMin Not enough minimum values "
                         "defined %1 (should be %2).",
                         CString::itos(tokens.count), CString::itos(es));
    // Each token is read by the converter of its own component, so the limits are stored as the
    // converter's real values. With two components and converters that read plain numbers, minimum
    // "0 -10" and maximum "1 10" give the ranges 0 to 1 and -10 to 10. Tokens beyond elementSize
    // are ignored.
    for (int k = 0; k < es; ++k)
        minValues.add(converters[k]->convertStringToRealInit(*this, k, tokens[k], nullptr));
    maxText.split(tokens, ' ', true, true);
    if (tokens.count < es)
        return ZEK_ERROR(0, "Audio/CAudioParamDef", name,
                         "@zekstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMax Not enough maximum values "
                         "defined %1 (should be %2).",
                         CString::itos(tokens.count), CString::itos(es));
    for (int k = 0; k < es; ++k) {
        maxValues.add(converters[k]->convertStringToRealInit(*this, k, tokens[k], nullptr));
        // Tested per component as soon as both of its limits are known. On this error the lists
        // stay partly filled, so the info must not be used.
        if (maxValues[k] - minValues[k] == 0.0) return zeroRangeError(name, k);
    }
    return 0;
}

void CAudioParamInfo::addStateName(CStringList const& parts) {
    // The caller guarantees at least one part. Both lists grow by one entry, which keeps a state's
    // long and short name at the same index.
    const CString longName = parts[0].trim();
    stateNames.add(longName);
    // Without a second part the long name is shortened: "Low pass|LP" gives "LP", while "Highpass"
    // alone gives "Highpas".
    shortStateNames.add((parts.count >= 2 ? parts[1].trim() : longName).substr(0, ShortNameLength));
}

long CAudioParamInfo::parseStateNames(CString const& text) {
    stateNames.clear();
    shortStateNames.clear();
    // Must come before the look at text[0]. An empty text is valid and means that the parameter
    // has no named states.
    if (text.isEmpty()) return 0;
    // A leading '@' refers to stored data; otherwise the text itself lists the states, separated
    // by ';', with '|' between long and short name.
    if (text[0] == '@') return parseStateNamesData(text);
    CStringList items, parts;
    text.split(items, ';', true, true);
    for (CString const& item : items) {
        item.split(parts, '|', true, true);
        // Even an item without parts adds an entry to both lists, so the states after it keep
        // their numbers.
        if (parts.count == 0) {
            stateNames.add(item);
            shortStateNames.add(CString::EmptyString);
        } else {
            addStateName(parts);
        }
    }
    return 0;
}

long CAudioParamInfo::parseStateNamesData(CString const& text) {
    // "@/item" names an item of the global store, "@item" one of the local store.
    const bool global = text.getLength() > 1 && text[1] == '/';
    CAppData* store = global ? (GlobalStore ? GlobalStore : &AppDataGlobal)
                             : (LocalStore ? LocalStore : static_cast<CAppData*>(&AppDataLocal));
    CAppData::ByteBuffer bytes;
    // The prefix is cut off to get the item's name: "@/modes" reads "modes" from the global store,
    // "@modes" reads "modes" from the local one.
    store->getData(text.substr(global ? 2 : 1), bytes, StateNamesItemId, false);
    // An absent item and an empty one are both errors; a list that is meant to be empty is stored
    // as a zero word, accepted below.
    if (!bytes.data || bytes.capacity <= 0)
        return ZEK_ERROR(0, "Audio/CAudioParamDef", name,
                         "@zekstr_CAudioParamInfo_parseStateNames_NoData No state names data available in "
                         "'%1'.",
                         text);
    CMemoryReader reader(bytes);
    long long present = 0;
    if (long err = readU32(reader, present)) return err;
    // The first word tells whether a preset bank follows. Zero ends the parse successfully with no
    // state names.
    if (present == 0) return 0;
    CAudioPresetBank bank;
    if (long err = bank.importData(reader)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", name);
    CString id, stateName;
    CStringList parts;
    for (CAudioPreset const& preset : bank.presets) {
        // The bank serves as a plain list here: only the names of its presets are used, without
        // their ids, and a preset's position becomes the state number. Long and short name are
        // separated by ';', not by '|' as in the inline form.
        CAudioParamRegistry::separateIdAndName(preset.name, id, stateName);
        stateName.split(parts, ';', true, true);
        if (parts.count == 0) {
            stateNames.add(CString::EmptyString);
            shortStateNames.add(CString::EmptyString);
        } else {
            addStateName(parts);
        }
    }
    return 0;
}

long CAudioParamInfo::store(COutputStream& os) const {
    // The leading 1 is the record version that load insists on. The order and width of the fields
    // must match load exactly, as the record carries no field tags.
    for (long long v : {1LL, (long long)isGlobal, (long long)isStorable, (long long)isPersistent})
        if (long err = writeU32(os, v)) return err;
    for (CString const* s : {&visualName, &name, &registryName})
        if (long err = os.writeString(*s)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", name);
    for (long long v : {(long long)layout.elementSize, (long long)layout.dataType,
                        (long long)layout.isSingleGroup, (long long)layout.isSingleElement})
        if (long err = writeU32(os, v)) return err;
    for (int k = 0; k < layout.elementSize; ++k) {
        // Lists shorter than elementSize are padded with an empty name and zeros, since load reads
        // exactly elementSize entries without a count of their own.
        CString const& cvt = k < converterNames.count ? converterNames[k] : CString::EmptyString;
        const double lo = k < minValues.count ? minValues[k] : 0.0;
        const double hi = k < maxValues.count ? maxValues[k] : 0.0;
        if (long err = os.writeString(cvt)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", name);
        if (long err = os.write(&lo, 8)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", name);
        if (long err = os.write(&hi, 8)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", name);
    }
    if (long err = writeU32(os, stateNames.count)) return err;
    for (int i = 0; i < stateNames.count; ++i) {
        if (long err = os.writeString(stateNames[i]))
            return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", name);
        // The short name is written for each state, empty if there is none, because load reads the
        // names in pairs.
        CString const& shortName = i < shortStateNames.count ? shortStateNames[i] : CString::EmptyString;
        if (long err = os.writeString(shortName)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", name);
    }
    if (long err = defaultValues.store(os, -1)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", name);
    return 0;
}

long CAudioParamInfo::load(CInputStream& is) {
    // Read into a fresh info so that a failure leaves this one as it was.
    CAudioParamInfo read;
    long long version = 0;
    if (long err = readU32(is, version)) return err;
    // Checked before anything else is read, since the meaning of the following fields depends on
    // it.
    if (version != 1)
        return ZEK_ERROR(0, "Audio/CAudioParamDef", name,
                         "@zekstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.",
                         CString::itos(version));
    for (bool* b : {&read.isGlobal, &read.isStorable, &read.isPersistent})
        if (long err = readBool(is, *b)) return err;
    for (CString* s : {&read.visualName, &read.name, &read.registryName})
        if (long err = is.readString(*s)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", name);
    long long esize = 0, dtype = 0;
    if (long err = readU32(is, esize)) return err;
    if (long err = readU32(is, dtype)) return err;
    if (long err = readBool(is, read.layout.isSingleGroup)) return err;
    if (long err = readBool(is, read.layout.isSingleElement)) return err;
    // Clamped rather than just cast: 4294967295 would become -1 as an int, whereas INT_MAX still
    // reaches checkLayout as a value far too large.
    read.layout.elementSize = (int)std::min<long long>(esize, INT_MAX);
    read.layout.dataType = (int)std::min<long long>(dtype, INT_MAX);
    if (long err = CAudioParamStorage::checkLayout(read.layout))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", read.name);
    if (long err = is.checkReadSize(esize, CAudioParamStorage::MaxElementSize, MinComponentBytes))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", read.name);
    for (int k = 0; k < read.layout.elementSize; ++k) {
        double lo = 0.0, hi = 0.0;
        if (long err = is.readString(read.converterNames.add()))
            return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", read.name);
        if (long err = is.readDouble(lo)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", read.name);
        if (long err = is.readDouble(hi)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", read.name);
        // Records do not pass through parseMinMaxValues, so its range check is repeated here. It
        // is limited to numeric data, type 0, as in that method.
        if (read.layout.dataType == 0 && hi - lo == 0.0) return zeroRangeError(read.name, k);
        read.minValues.add(lo);
        read.maxValues.add(hi);
    }
    // The record holds only converter names; the pointers are found afresh in the current object
    // tree. A record naming a converter that is absent there fails to load.
    if (long err = read.parseConverterNames()) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", read.name);
    long long states = 0;
    if (long err = readU32(is, states)) return err;
    // The count is checked before the loop, which adds two strings per state.
    if (long err = is.checkReadSize(states, MaxStateCount, MinStateBytes))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", read.name);
    for (long long i = 0; i < states; ++i) {
        if (long err = is.readString(read.stateNames.add()))
            return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", read.name);
        if (long err = is.readString(read.shortStateNames.add()))
            return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", read.name);
    }
    CAudioParamStorage& defaults = read.defaultValues;
    // The storage gets its layout before its values are read.
    defaults.setInfo(read.layout);
    if (long err = defaults.load(is)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", read.name);
    // The first group of the loaded values also becomes the storage's default elements. The count
    // passed is in single values, so 3 elements of size 2 give 6. The storage's own data goes
    // along because item ids in string and raw elements mean something only together with it.
    defaults.setDefElements(defaults.getGroupValues(0), defaults.getElementCount(0) * read.layout.elementSize,
                            &defaults.getData());
    adopt(read);
    return 0;
}

// Copies the fields but swaps the default values, so other ends up with this object's former
// defaults and should be discarded, as load does with its local info. A field newly read by load
// must be added here too, or its value is lost.
void CAudioParamInfo::adopt(CAudioParamInfo& other) {
    layout = other.layout;
    isGlobal = other.isGlobal;
    isStorable = other.isStorable;
    isPersistent = other.isPersistent;
    visualName = other.visualName;
    name = other.name;
    registryName = other.registryName;
    converterNames = other.converterNames;
    converters = other.converters;
    maxValues = other.maxValues;
    minValues = other.minValues;
    stateNames = other.stateNames;
    shortStateNames = other.shortStateNames;
    defaultValues.swap(other.defaultValues);
}

long CAudioParamInfo::createAndLoad(CPtrKeeper<CAudioParamInfo*>& keeper, CInputStream& is) {
    // An info already in the keeper is reused and reloaded in place.
    if (!keeper) keeper = new CAudioParamInfo;
    if (long err = keeper->load(is)) {
        // The keeper is empty after a failure, even if it held a usable info before the call, so
        // callers must test the result before using it.
        keeper.reset();
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef");
    }
    return 0;
}

// --- Definition ---

CObject* CAudioParamDef::create() {
    return new CAudioParamDef;
}

long CAudioParamDef::parseStateNames(CString const& text) {
    if (long err = info_.parseStateNames(text))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", getFullName());
    return 0;
}

long CAudioParamDef::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", getFullName());
    CAudioParamInfo& info = info_;

    const int esize = getIntAttribute(names::AttrElementSize);
    if (esize < 1 || esize > CAudioParamStorage::MaxElementSize)
        return ZEK_ERROR(0, "Audio/CAudioParamDef", getFullName(),
                         "@zekstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                         getStringAttribute(names::AttrElementSize));
    CString const& type = getStringAttribute(names::AttrDataType);
    // Numeric data, type 0, is the default: any text other than the string and raw names below
    // leaves it in place.
    int dtype = 0;
    if (type == names::DataTypeString || type == names::DataTypeStr || type == names::DataTypeOne)
        dtype = 1;
    else if (type == names::DataTypeRaw)
        dtype = 2;
    // A string or raw element is a single item id, so element size 1 is the only one that fits.
    if (dtype != 0 && esize >= 2)
        return ZEK_ERROR(
            0, "Audio/CAudioParamDef", getFullName(),
            "@zekstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data "
            "specified.",
            CString::itos(esize));
    info.layout.elementSize = esize;
    info.layout.dataType = dtype;
    info.layout.isSingleGroup = getBoolAttribute(names::AttrIsSingleGroup);
    info.layout.isSingleElement = getBoolAttribute(names::AttrIsSingleElement);
    info.isPersistent = getBoolAttribute(names::AttrIsPersistent);
    // The three flags depend on each other, so their order matters. Persistent switches storable
    // off, and either of them forces global: with persistent and storable both set, the result is
    // persistent and global but not storable, whatever the global attribute says.
    info.isStorable = info.isPersistent ? false : getBoolAttribute(names::AttrIsStorable);
    info.isGlobal = info.isPersistent || info.isStorable ? true : getBoolAttribute(names::AttrIsGlobal);

    info.visualName = getStringAttribute(names::AttrVisualName);
    info.name = getFullName();
    info.registryName = getStringAttribute(names::AttrParamRegistry);

    for (int k = 0; k < esize; ++k) {
        CString attr(names::AttrConverter);
        // The first converter attribute has no number and the rest count from 2, so element size 3
        // reads the plain name, then the name with 2 and with 3 appended.
        if (k > 0) attr += CString::itos(k + 1);
        info.converterNames.add(getStringAttribute(attr));
    }
    // The order of these steps is fixed: the ranges are parsed by the converters found here, and
    // the default values are parsed against the info with all of that in place.
    if (long err = info.parseConverterNames())
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", getFullName());
    if (long err = info.parseMinMaxValues(getStringAttribute(names::AttrMinValues),
                                          getStringAttribute(names::AttrMaxValues)))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", getFullName());
    if (long err = parseStateNames(getStringAttribute(names::AttrStateNames))) return err;
    if (long err = info.defaultValues.parseValues(getStringAttribute(names::AttrDefValues), info))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef", getFullName());
    // Default values that parse without error may still hold no group, which is refused so that a
    // finished definition has at least one.
    if (info.defaultValues.getGroupCount() == 0)
        return ZEK_ERROR(0, "Audio/CAudioParamDef", getFullName(),
                         "@zekstr_CAudioParamDef_init_NoDefValues No default values specified.");
    return 0;
}

// --- Registration ---

long registerAudioParamClasses() {
    // One row per class that can be created by tag; a further converter class needs its own row.
    // Only the enum converter brings its own handler registration, the others use that of CObject.
    struct Row {
        char const* tag;
        CObject* (*create)();
        void (*registrar)(CObjectHandlers&);
    };
    static const Row rows[] = {
        {names::TagAudioParam, &CAudioParamDef::create, &CObject::registerHandlers},
        {names::TagCvtEnum, &CAudioParamConverterEnum::create, &CAudioParamConverterEnum::registerHandlers},
        {names::TagCvtFreq, &CAudioParamConverterFreq::create, &CObject::registerHandlers},
        {names::TagCvtGain, &CAudioParamConverterGain::create, &CObject::registerHandlers},
        {names::TagCvtReal, &CAudioParamConverterReal::create, &CObject::registerHandlers},
        {names::TagCvtText, &CAudioParamConverterText::create, &CObject::registerHandlers},
        {names::TagCvtTime, &CAudioParamConverterTime::create, &CObject::registerHandlers},
    };
    // Tables live as long as the class registry.
    static CObjectHandlers tables[std::size(rows)];
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // Tags already known are skipped, so a repeated call neither fills a handler table twice
        // nor registers a creator again. After a failure, another call carries on with the tags
        // still absent.
        if (CObject::Creators.findNode(CString(rows[i].tag))) continue;
        // The table is filled before its address is handed to registerCreator.
        rows[i].registrar(tables[i]);
        if (long err = CObject::registerCreator(rows[i].tag, rows[i].create, &tables[i]))
            return ZEK_PASS_ERROR(err, "Audio/CAudioParamDef");
    }
    return 0;
}

} // namespace zek
