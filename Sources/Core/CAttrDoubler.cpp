/*
 * Forwards the text set on one object to a named attribute of other objects found by path. init
 * has to succeed first: it splits the path list, checks that each path resolves, binds a reference
 * for it and reads the attribute name last. After that, the handler registered in registerHandlers
 * leads to attrValue, which walks the references in list order. hasAttrName_ links the two: until
 * init completes, attrValue forwards nothing.
 */
#include "CAttrDoubler.h"

namespace zek {

CObject* CAttrDoubler::create() {
    return new CAttrDoubler;
}

void CAttrDoubler::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrValue, &CAttrDoubler::_attrValue);
}

CAttrDoubler::~CAttrDoubler() {
    clearTargets();
}

// The array holds plain pointers, so clear() only forgets them; the references must be deleted
// first.
void CAttrDoubler::clearTargets() {
    for (int i = 0; i < targets_.count; ++i)
        delete targets_[i];
    targets_.clear();
}

long CAttrDoubler::_attrValue(CObject* object, CAttribute& attr) {
    if (long err = static_cast<CAttrDoubler*>(object)->attrValue(attr))
        return ZEK_PASS_ERROR(err, "Core/CAttrDoubler");
    return 0;
}

long CAttrDoubler::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "Core/CAttrDoubler", getFullName());
    // A repeated init starts from an empty list. If the second of two paths is missing, the first
    // is already bound when the error returns, but hasAttrName_ is still false.
    clearTargets();
    hasAttrName_ = false;
    CStringList pieces;
    getStringAttribute(names::AttrTarget).split(pieces, ' ', true, true);
    if (pieces.count == 0)
        return ZEK_ERROR(0, "Core/CAttrDoubler", getFullName(),
                         "@zekstr_CAttrDoubler_init_NoTargets No target objects specified.");
    for (int i = 0; i < pieces.count; ++i) {
        CString const& path = pieces[i];
        if (!findObjectInternal(path))
            return ZEK_ERROR(0, "Core/CAttrDoubler", getFullName(),
                             "@zekstr_CAttrDoubler_init_TargetNotFound Target object '%1' not found.", path);
        // Held by path, not by pointer: each use finds the target anew, so a
        // released target is skipped instead of written through a stale pointer.
        auto* target = new CTarget<CObject*>;
        target->bind(this, path, CString::EmptyString, nullptr, CString::EmptyString);
        targets_.add(target);
    }
    attrName_ = getStringAttribute(names::AttrAttr);
    hasAttrName_ = true;
    return 0;
}

long CAttrDoubler::attrValue(CAttribute& attr) {
    if (!hasAttrName_ || targets_.count == 0) return 0;
    // The handler of a target may set this attribute again; keep the text.
    const CString value(attr.getString());
    const CString name(attrName_);
    for (int i = 0; i < targets_.count; ++i) {
        CObject* target = targets_[i]->get();
        if (!target) continue;
        // The first failure ends the loop: targets before it keep the new value, later ones are
        // not written.
        if (long err = target->setAttribute(name, value, true))
            return ZEK_PASS_ERROR(err, "Core/CAttrDoubler", getFullName());
    }
    return 0;
}

} // namespace zek
