/*
 * Loads a brush set into its tree object when "file" is set: the registered static handler
 * forwards to attrFile, which leaves the work to loadFile.
 */
#include "CBrushSetObject.h"

#include "ResourceNames.h"

namespace zek {

CObject* CBrushSetObject::create() {
    return new CBrushSetObject;
}

void CBrushSetObject::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrFile, &CBrushSetObject::_attrFile);
}

// The cast is unchecked, so this handler may only be registered for this class.
long CBrushSetObject::_attrFile(CObject* object, CAttribute& value) {
    if (long err = static_cast<CBrushSetObject*>(object)->attrFile(value))
        return ZEK_PASS_ERROR(err, "UI/Resources/CBrushSetObject");
    return 0;
}

long CBrushSetObject::attrFile(CAttribute& value) {
    if (long err = loadFile(value)) return ZEK_PASS_ERROR(err, "UI/Resources/CBrushSetObject", getFullName());
    return 0;
}

} // namespace zek
