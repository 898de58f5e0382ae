/*
 * Turns three kinds of declaration into checked fields and registers the creators that build them,
 * along with those of the collector and the audio environment. Each create function returns an
 * empty object, whose init or initChilds then runs the base step, reads the attributes and returns
 * 0 or an error. Names are kept as pointers to the attribute text, except the remaps, which are
 * stored as pairs. The fields mean something only after that step has returned 0.
 */
#include "CAudioParamAllocDef.h"

#include <iterator>

#include "CAudioEnv.h"
#include "CAudioParamCollector.h"
#include "CErrorCode.h"

namespace zek {

CObject* CAudioParamAllocDef::create() {
    return new CAudioParamAllocDef;
}

long CAudioParamAllocDef::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "Audio/CAudioParamAllocDef", getFullName());
    paramName = &getStringAttribute(CString("param-name"));
    if (paramName->isEmpty())
        return ZEK_ERROR(
            0, "Audio/CAudioParamAllocDef", getFullName(),
            "@zekstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
    index = getIntAttribute(CString("index"));
    // Both ends are accepted: 0 and 1023 pass, -1 and 1024 are refused.
    if (index < 0 || index > MaxIndex)
        return ZEK_ERROR(0, "Audio/CAudioParamAllocDef", getFullName(),
                         "@zekstr_CAudioParamAllocDef_init_InvalidIndex Invalid parameter's '%1' index '%2' "
                         "specified.",
                         *paramName, CString::itos(index, 0, 10));
    useAllGroups = getBoolAttribute(CString("use-all-groups"));
    useAllElements = getBoolAttribute(CString("use-all-elements"));
    isSmoothUpdate = getBoolAttribute(CString("is-smooth-update"));
    return 0;
}

CObject* CAudioParamRemapDef::create() {
    return new CAudioParamRemapDef;
}

long CAudioParamRemapDef::initChilds() {
    if (long err = CObject::initChilds())
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamAllocDef", getFullName());
    // Starting from an empty list keeps a repeated call from doubling the pairs.
    remaps.clear();
    CString const& orig = getStringAttribute(CString("orig"));
    CString const& newName = getStringAttribute(CString("new"));
    // The pair on the tag itself is optional. With only one of the two names set it is ignored,
    // and the content children must supply the remaps.
    if (!orig.isEmpty() && !newName.isEmpty()) remaps.add(CPair<CString, CString>(orig, newName));
    for (CObject* child : getChilds()) {
        if (!child || child->getTag() != "content") continue;
        CString const& value = child->getStringAttribute(CString("value"));
        if (value.isEmpty()) continue;
        CStringList pieces;
        // One separator serves the whole value: a semicolon anywhere makes it the separator,
        // otherwise spaces are. So "a=b c=d" gives two remaps, while "a = b" without a semicolon
        // is cut at its spaces and refused.
        value.split(pieces, value.find(";") >= 0 ? ';' : ' ', true, true);
        for (CString const& piece : pieces) {
            CStringList parts;
            piece.split(parts, '=', true, true);
            // A piece needs exactly one old and one new name; "a=b=c" yields three parts and fails
            // the whole declaration.
            if (parts.getCount() != 2)
                return ZEK_ERROR(
                    0, "Audio/CAudioParamAllocDef", getFullName(),
                    "@zekstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '%1' "
                    "defined.",
                    value);
            remaps.add(CPair<CString, CString>(parts[0].trim(), parts[1].trim()));
        }
    }
    // After success there is thus at least one remap.
    if (remaps.isEmpty())
        return ZEK_ERROR(0, "Audio/CAudioParamAllocDef", getFullName(),
                         "@zekstr_CAudioParamRemapDef_init_NoRemapsDefined No remappings defined.");
    return 0;
}

CObject* CAudioParamSharedStorage::create() {
    return new CAudioParamSharedStorage;
}

long CAudioParamSharedStorage::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "Audio/CAudioParamAllocDef", getFullName());
    paramName = &getStringAttribute(CString("param"));
    if (paramName->isEmpty())
        return ZEK_ERROR(0, "Audio/CAudioParamAllocDef", getFullName(),
                         "@zekstr_CAudioParamSharedStorage_init_InvalidParamName Invalid parameter name "
                         "specified.");
    dataName = &getStringAttribute(CString("data-name"));
    if (dataName->isEmpty())
        return ZEK_ERROR(0, "Audio/CAudioParamAllocDef", getFullName(),
                         "@zekstr_CAudioParamSharedStorage_init_InvalidDataName Invalid shared data name "
                         "specified.");
    CString const& type = getStringAttribute(CString("storage-type"));
    // The match is exact, and an empty or unknown type is an error, so store is set whenever init
    // succeeds. It points to an existing store that this object doesn't own.
    if (type == "local")
        store = &AppDataLocal;
    else if (type == "group")
        store = &AppDataGroup;
    else if (type == "global")
        store = &AppDataGlobal;
    else
        return ZEK_ERROR(
            0, "Audio/CAudioParamAllocDef", getFullName(),
            "@zekstr_CAudioParamSharedStorage_init_InvalidStorageType Invalid storage type \"%1\" "
            "specified.",
            type);
    return 0;
}

long registerAudioParamCollectorClasses() {
    struct Row {
        char const* tag;
        CObject* (*create)();
    };
    static const Row rows[] = {
        {"audio:param-collector", &CAudioParamCollector::create},
        {"audio:audio-env", &CAudioEnv::create},
        {"audio:param-alloc", &CAudioParamAllocDef::create},
        {"audio:param-remap", &CAudioParamRemapDef::create},
        {"audio:param-shared-storage", &CAudioParamSharedStorage::create},
    };
    // Static, because each table's address is handed to registerCreator and must stay valid after
    // this function returns. Entry i belongs to row i.
    static CObjectHandlers tables[std::size(rows)];
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // Tags that already have a creator are skipped, so a repeated call leaves their handlers
        // alone.
        if (CObject::Creators.findNode(CString(rows[i].tag))) continue;
        CObject::registerHandlers(tables[i]);
        if (long err = CObject::registerCreator(rows[i].tag, rows[i].create, &tables[i]))
            return ZEK_PASS_ERROR(err, "Audio/CAudioParamAllocDef");
    }
    return 0;
}

} // namespace zek
