#pragma once
#include "CAppData.h"
#include "CObject.h"

namespace zek {

namespace names {
inline constexpr char TagSharedAttribute[] = "core:shared-attribute";
inline constexpr char AttrStorageType[] = "storage-type";
inline constexpr char AttrAttribute[] = "attribute";
inline constexpr char AttrDataName[] = "data-name";
inline constexpr char AttrDefValue[] = "def-value";
inline constexpr char EventUpdate[] = "update";
} // namespace names

class CSharedAttribute;

// Hears writes of the shared attribute's item and asks its owner to reload.
// Runs on the writing thread; it only posts, never touches the tree.
class CSharedAttributeListener : public CAppDataListener<CSharedAttribute> {
public:
    using CAppDataListener::CAppDataListener;
    void onUpdate(CUpdateData const* data) override;
};

// A tree object ("core:shared-attribute") whose attribute named by "attribute"
// mirrors a string item of an application-data store ("storage-type": "local",
// "group" or "global"; item "data-name" or the object's own name; "def-value"
// when the item has no data). A write of the item anywhere in the process makes
// it reload through its event "update", posted to the bridge owner of its tree,
// so the attribute is only ever set on the tree's thread. Owned by its parent;
// listens from the end of init until releaseListeners.
class CSharedAttribute : public CObject {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    CSharedAttribute();
    ~CSharedAttribute() override;

    long init() override;
    // Detaches from the store first; a delivery in progress is waited for.
    void releaseListeners() override;
    // Reloads the item into the attribute; the handler of "update".
    virtual long onUpdate();

    // Any thread: posts "update" to the bridge of this object's tree; nothing
    // happens without a bridge owner above it.
    void postUpdate();
    // Stores the value in the item; the attribute follows when "update" runs.
    // Always 0: a value that cannot be stored is logged by the store.
    long setValue(CString const& value);

    CAppData* getStore() const { return store_; }
    CString const& getAttributeName() const { return attributeName_; }
    CString const& getDataName() const { return dataName_; }
    CString const& getDefaultValue() const { return defaultValue_; }

private:
    static long _onUpdate(CObject* object);

    CSharedAttributeListener listener_;
    CAppData* store_ = nullptr;
    CString attributeName_;
    CString dataName_;
    CString defaultValue_;
};

} // namespace zek
