#pragma once
#include "CObject.h"
#include "CPtr.h"

namespace zek {

// Base of the tree objects that bring a resource file into the object tree (brush
// sets, palettes, image sets, fonts): the object names its file in "file" and owns
// the data set T loaded from it; other objects find the object by path and read
// its resource. A successful load replaces the resource, invalidating whatever was
// handed out from the old one; the resource dies with the object. Tree thread.
template <class T> class CResourceObject : public CObject {
public:
    // Handler of "file": loads the named resource (embedded, else a file) and
    // replaces the owned one. A read-only object (the shared tree once built) or an
    // empty name changes nothing; a failed load keeps the old resource.
    virtual long attrFile(CAttribute& value) = 0;

    // The owned resource, null until a file is loaded; the object keeps it.
    T* getResource() const { return resource_.get(); }

protected:
    // The work of attrFile; the caller adds its location to an error.
    long loadFile(CAttribute& value) {
        if (isReadOnly()) return 0;
        const CString name(value.getString());
        if (name.isEmpty()) return 0;
        CPtrKeeper<T*> loaded(new T);
        if (long err = loaded->loadSet(name)) return err;
        resource_ = loaded.take();
        return 0;
    }

private:
    CPtrKeeper<T*> resource_;
};

} // namespace zek
