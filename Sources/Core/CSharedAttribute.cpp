/*
 * Keeps an attribute of a tree object in step with one string item of an application-data store.
 * init picks the store and item, attaches the listener and does the first load. A later write of
 * the item reaches the listener, which posts an event; its handler then reads the item afresh and
 * sets the attribute. setValue writes to the store alone, so a value set here comes back by that
 * same route.
 */
#include "CSharedAttribute.h"

#include "CMemoryReader.h"
#include "CWriteSeqBuffer.h"

namespace zek {

void CSharedAttributeListener::onUpdate(CUpdateData const*) {
    if (owner) owner->postUpdate();
}

CObject* CSharedAttribute::create() {
    return new CSharedAttribute;
}

void CSharedAttribute::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent(names::EventUpdate, &CSharedAttribute::_onUpdate);
}

CSharedAttribute::CSharedAttribute() : listener_(this) {}

CSharedAttribute::~CSharedAttribute() {
    // Covers an object destroyed without releaseListeners, so the store keeps no listener whose
    // owner is gone.
    listener_.setUpdateNotifier(nullptr, nullptr);
}

// Handlers are registered as static functions, so this one forwards to the virtual onUpdate, which
// a derived class can override.
long CSharedAttribute::_onUpdate(CObject* object) {
    if (long err = static_cast<CSharedAttribute*>(object)->onUpdate())
        return ZEK_PASS_ERROR(err, "Core/CSharedAttribute");
    return 0;
}

long CSharedAttribute::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "Core/CSharedAttribute", getFullName());

    const CString storage(getStringAttribute(names::AttrStorageType));
    if (storage == "local")
        store_ = &AppDataLocal;
    else if (storage == "group")
        store_ = &AppDataGroup;
    else if (storage == "global")
        store_ = &AppDataGlobal;
    else
        return ZEK_ERROR(0, "Core/CSharedAttribute", getFullName(),
                         "@zekstr_CSharedAttribute_init_InvalidStorageType Invalid storage type \"%1\" "
                         "specified.",
                         storage);

    attributeName_ = getStringAttribute(names::AttrAttribute);
    if (attributeName_.isEmpty())
        return ZEK_ERROR(0, "Core/CSharedAttribute", getFullName(),
                         "@zekstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.");

    dataName_ = getStringAttribute(names::AttrDataName);
    if (dataName_.isEmpty()) {
        CString const& fullName = getFullName();
        // With no dot rfindChar gives -1, so the substring starts at 0 and takes the whole name;
        // "a.b.c" gives "c".
        dataName_ = fullName.substr(fullName.rfindChar('.') + 1);
    }
    defaultValue_ = getStringAttribute(names::AttrDefValue);

    // Attached before the first load, so a write that falls between the two still posts an update.
    listener_.setUpdateNotifier(store_, &dataName_);
    if (long err = onUpdate()) return ZEK_PASS_ERROR(err, "Core/CSharedAttribute", getFullName());
    return 0;
}

void CSharedAttribute::releaseListeners() {
    listener_.setUpdateNotifier(nullptr, nullptr);
    CObject::releaseListeners();
}

long CSharedAttribute::onUpdate() {
    if (!store_) return 0;
    CAppData::ByteBuffer bytes;
    store_->getData(dataName_, bytes, CAppData::IdString, false);
    CString value;
    // A missing item takes the default, but bytes that do not read as a string give an empty
    // value.
    if (bytes.capacity <= 0) {
        value = defaultValue_;
    } else {
        CMemoryReader reader(bytes);
        if (long err = reader.readString(value)) {
            freeErrorCode(err);
            value.clear();
        }
    }
    // Stored data is user text: braces in it are not references.
    if (long err = setAttributeLiteral(attributeName_, value, true))
        return ZEK_PASS_ERROR(err, "Core/CSharedAttribute", getFullName());
    return 0;
}

void CSharedAttribute::postUpdate() {
    CAttributeMap args;
    runEventBridged(getFullName(), names::EventUpdate, args);
}

long CSharedAttribute::setValue(CString const& value) {
    if (!store_) return 0;
    CWriteSeqBuffer buffer(256);
    if (long err = buffer.writeString(value)) {
        freeErrorCode(err);
        return 0;
    }
    CAppData::ByteBuffer bytes;
    buffer.moveToBuffer(bytes);
    store_->setData(dataName_, bytes, this, CAppData::IdString);
    return 0;
}

} // namespace zek
