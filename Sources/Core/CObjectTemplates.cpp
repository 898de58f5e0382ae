// Making objects from stored templates: the body's attributes in init, its
// children in initAttrs. The template object is only read.
#include "CObject.h"

namespace zek {

namespace {

// Each call gives a fresh cursor at the start of the body, so one reading never moves another's
// position.
CXMLCursor bodyCursor(CObject::CTemplateData const& data) {
    return CXMLCursor(data.body, data.body, data.body + data.bodySize);
}

} // namespace

// Reads only the body's top node and stops at the first match. A missing attribute and damaged
// data both give false, with value left unchanged.
bool CObject::CTemplateData::getTopAttribute(CString const& name, CString& value) const {
    if (!body || !stringMap) return false;
    CXMLCursor pos = bodyCursor(*this);
    int kind = 0, count = 0;
    if (pos.skip(4) || pos.readByte(kind) || kind != 0 || pos.readWord16(count)) return false;
    CString attr, text;
    for (int i = 0; i < count; ++i) {
        if (stringMap->assignString(attr, pos) || stringMap->assignString(text, pos)) return false;
        if (attr == name) {
            value = text;
            return true;
        }
    }
    return false;
}

// Needs madeFrom_ to be set. The last two flags make the loader read the attributes and stop
// before the children; a template without a body changes nothing.
long CObject::applyTemplateAttrs() {
    CTemplateData* data = madeFrom_->templateData_.get();
    if (!data || !data->body) return 0;
    CXMLCursor pos = bodyCursor(*data);
    if (long err = loadXMLDataInner(pos, data->stringMap.get(), data->inPlace, false, true, false, true))
        return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    return 0;
}

long CObject::createTemplateChilds() {
    return createTemplateChilds(madeFrom_);
}

// The object need not be made from this template: it gets the template's children, but not its
// attributes.
long CObject::createChildsFromTemplate(CString const& name) {
    CObject const* from = findTemplate(name);
    if (!from)
        return ZEK_ERROR(0, "Core/CObject", getFullName(),
                         "@zekstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.",
                         name);
    return createTemplateChilds(from);
}

// Reads the body again from its start, stepping over the attributes. After a failure, children
// already completed stay in place.
long CObject::createTemplateChilds(CObject const* from) {
    CTemplateData* data = from->templateData_.get();
    if (!data || !data->body) return 0;
    CXMLCursor pos = bodyCursor(*data);
    if (long err = loadXMLDataInner(pos, data->stringMap.get(), data->inPlace, false, true, true, false))
        return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    return 0;
}

} // namespace zek
