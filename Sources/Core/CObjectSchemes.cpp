#include "CConsole.h"
#include "CObject.h"

namespace zek {

namespace {

constexpr int MaxLogLine = 1023;

} // namespace

CObject* CObject::findSchemeObject(CString const& ref) const {
    if (ref.isEmpty()) return nullptr;
    if (ref[0] == '/') return findObjectInternal(ref.substr(1));
    for (CObject const* o = this; o; o = o->parent_) {
        auto* entry = o->namedChilds_.findNode(ref);
        if (entry && !entry->value.isEmpty()) return entry->value.begin()->value;
    }
    return nullptr;
}

CString const& CObject::attachScheme(CString const& attrName, CString const& reference) {
    CStringList tokens;
    reference.split(tokens, ' ', true, true);
    if (tokens.count < 2) return CString::EmptyString;
    CObject* scheme = findSchemeObject(tokens[0]);
    if (!scheme || scheme == this || scheme->readOnly_) return CString::EmptyString;
    CString const& schemeAttr = tokens[1];
    scheme->schemedObjects_[cptr<CObject*>(this)][schemeAttr] = attrName;
    schemes_[cptr<CObject*>(scheme)] = 0;
    if (schemeAttr == names::AttrScheme) return CString::EmptyString;
    CAttribute* attr = scheme->findAttr(schemeAttr);
    return attr ? attr->getString() : CString::EmptyString;
}

void CObject::logSchemeCycle(CString const& name) const {
    CString text("Scheme binding cycle stopped at attribute '");
    text += name;
    text += "'";
    if (!getFullName().isEmpty()) {
        text += " // ";
        text += getFullName();
    }
    if (text.isWide()) text = text.convertToASCII();
    if (text.getLength() > MaxLogLine) text.setLength(MaxLogLine, true);
    CConsole::writeToLog(text.getCStr());
}

long CObject::updateSchemedObjects(CString const& name, CAttribute const& value) {
    if (schemedObjects_.isEmpty()) return 0;
    // A change that comes back to an attribute still passing it on is a cycle of
    // bindings: stop it here instead of going round for ever.
    if (isSchemeUpdating(name)) {
        logSchemeCycle(name);
        return 0;
    }
    // Handlers of bound objects may release objects and so edit the map: walk a
    // copy of its keys and look each one up again.
    CArray<CObject*, 64> bound;
    for (auto& entry : schemedObjects_)
        bound.add(entry.key.get());

    schemeGuard_[name] = 0;
    long result = 0;
    for (CObject* object : bound) {
        auto* entry = schemedObjects_.findNode(object);
        if (!entry) continue;
        CString target;
        if (entry->value.isEmpty()) {
            if (name == names::AttrFullName) continue;
            target = name;
        } else {
            auto* mapped = entry->value.findNode(name);
            if (!mapped) continue;
            target = mapped->value;
        }
        if (object->isSchemeUpdating(target)) {
            object->logSchemeCycle(target);
            continue;
        }
        if (long err = object->onSchemeAttributeChange(this, target, value)) {
            result = ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
            break;
        }
    }
    schemeGuard_.erase(name);
    return result;
}

long CObject::onSchemeAttributeChange(CObject*, CString const& name, CAttribute const& value) {
    // The scheme's value is final text: substituting it again here would read
    // user or stored text as references.
    if (long err = setAttributeLiteral(name, value, true))
        return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    return 0;
}

long CObject::processSchemeAttribute(CString const& value, bool immediate) {
    CStringList tokens;
    value.split(tokens, ' ', true, true);
    if (tokens.count == 0) return 0;
    CObject* scheme = findSchemeObject(tokens[0]);
    if (!scheme) return 0;
    if (scheme->readOnly_)
        return ZEK_ERROR(
            0, "Core/CObject", getFullName(),
            "@zekstr_CObject_processSchemeAttribute_ReadOnlyScheme Attaching to read-only scheme '%1' "
            "is an error.",
            tokens[0]);
    if (scheme == this)
        return ZEK_ERROR(
            0, "Core/CObject", getFullName(),
            "@zekstr_CObject_processSchemeAttribute_CircularSchemeRef Circular scheme '%1' reference.",
            tokens[0]);
    // Both sides of the link at once, so a failing set below leaves no link that
    // releasing this object would miss.
    CMap<CString, CString>& mapping = scheme->schemedObjects_[cptr<CObject*>(this)];
    schemes_[cptr<CObject*>(scheme)] = 0;
    if (tokens.count == 1) {
        for (auto& entry : scheme->attributes_) {
            // The full name says where an object sits; it never follows another's.
            if (entry.key == names::AttrFullName) continue;
            if (long err = setAttributeLiteral(entry.key, entry.value, immediate))
                return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        }
    } else {
        for (int i = 1; i < tokens.count; ++i) {
            CStringList pair;
            tokens[i].split(pair, '=', true, true);
            if (pair.count == 0) continue;
            CString const& from = pair[0];
            CString const& to = pair.count > 1 ? pair[1] : pair[0];
            mapping[from] = to;
            if (from == names::AttrScheme) continue;
            if (CAttribute* attr = scheme->findAttr(from))
                if (long err = setAttributeLiteral(to, *attr, immediate))
                    return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        }
    }
    return 0;
}

} // namespace zek
