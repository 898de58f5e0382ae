#pragma once
#include "CArray.h"
#include "CObject.h"
#include "CPtr.h"
#include "CTarget.h"
#include "CoreNames.h" // "value"

namespace zek {

namespace names {
inline constexpr char TagAttrDoubler[] = "core:attr-doubler";
inline constexpr char AttrAttr[] = "attr";
} // namespace names

// A tree object ("core:attr-doubler") that copies its attribute "value" onto the
// attribute "attr" of the objects whose paths "target" lists (blank-separated),
// each time the value is set. The targets are checked once at init and held as
// late-bound references, so a target released before the doubler is never
// written to. Owned by its parent; runs on its tree's thread.
class CAttrDoubler : public CObject {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    CAttrDoubler() = default;
    ~CAttrDoubler() override;

    // Resolves the targets and reads the attribute name.
    long init() override;
    // Copies "value" to the targets that still exist, in order.
    virtual long attrValue(CAttribute& attr);

    int getTargetCount() const { return targets_.count; }
    CString const& getAttrName() const { return attrName_; }

private:
    static long _attrValue(CObject* object, CAttribute& attr);
    void clearTargets();

    // Owned references, in the order of "target".
    CArray<CTarget<CObject*>*, 32> targets_;
    CString attrName_;
    // Set once "attr" has been read: an init that stopped early leaves it clear.
    bool hasAttrName_ = false;
};

} // namespace zek
