#pragma once
#include "CSelector.h"
#include "CSharedAttribute.h"

namespace zek {

// The frame-rate row ("ui:selector-fps"): buttons titled with rates; the button whose
// title equals "value" (a live reference to the shared frame rate) is active, and a
// click stores the clicked title in the shared attribute named by "shared-attribute",
// from where every editor window of every instance takes its rate. A selection made
// through "value" or "active-button" never writes.
//
// Ownership: owned by its parent; the shared attribute is found by path. UI thread only.
class CSelectorFPS : public CSelector {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;
    long setActiveButton(int index, bool notify) override;
    virtual long attrValue(CAttribute& value);

    // Activates the button whose title is "value"; none when no title matches.
    long setActiveButtonFromFPS();

protected:
    static long _attrValue(CObject* object, CAttribute& value);

private:
    CTarget<CSharedAttribute*> sharedAttribute_;
};

} // namespace zek
