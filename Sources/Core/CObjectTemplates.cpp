// Making objects from stored templates: the body's attributes in init, its
// children in initAttrs. The template object is only read.
#include "CObject.h"

namespace zek {

namespace {

CXMLCursor bodyCursor(CObject::CTemplateData const& data) {
    return CXMLCursor(data.body, data.body, data.body + data.bodySize);
}

} // namespace

long CObject::applyTemplateAttrs() {
    CTemplateData* data = madeFrom_->templateData_.get();
    if (!data || !data->body) return 0;
    CXMLCursor pos = bodyCursor(*data);
    if (long err = loadXMLDataInner(pos, data->stringMap.get(), data->inPlace, false, true, false, true))
        return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    return 0;
}

long CObject::createTemplateChilds() {
    CTemplateData* data = madeFrom_->templateData_.get();
    if (!data || !data->body) return 0;
    CXMLCursor pos = bodyCursor(*data);
    if (long err = loadXMLDataInner(pos, data->stringMap.get(), data->inPlace, false, true, true, false))
        return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    return 0;
}

} // namespace zek
