/*
 * Builds, names, initialises and takes down the nodes of an object tree. A new child gets its
 * class from the registry or from a template, is linked to its parent, root and notify server, and
 * is named and attached before its stages run in the order init, initAttrs, initChilds. Naming or
 * unlinking a child gives the root a new generation number, which tells holders of resolved paths
 * to look again. Release runs the other way: outside links first, then the children, then the
 * parent's tables, and last the object itself.
 */
#include "CObject.h"

#include <cstdio>

#include "CConsole.h"
#include "CNotifyServer.h"

namespace zek {

// The registry and the default tables come before the shared root, so the shared
// tree is released before they are destroyed.
CMap<CString, CObject::CObjectCreator> CObject::Creators;
CObjectHandlers CObject::DefHandlers;
CObjectKeeper<CObject*> CObject::SharedObject;

namespace {

// Longest log line in bytes.
constexpr int MaxLogLine = 1023;

// The result points into text or into holder, so both must outlive its use; logCreation needs one
// holder for each argument.
char const* narrow(CString const& text, CString& holder) {
    if (!text.isWide()) return text.getCStr();
    holder = text.convertToASCII();
    return holder.getCStr();
}

} // namespace

std::atomic<unsigned long long> CObject::Generations{0};

// A fresh object is its own root, so root_ is never null and the tree generation can be read
// before the object is attached.
CObject::CObject() : root_(this) {}

CObject::~CObject() {
    // Children share the server's pointer, and parent_ stays set through their release, so only an
    // object without a parent deletes the server.
    if (!parent_ && notifyServer_) delete notifyServer_;
}

// --- Class registry ---

CObject* CObject::create() {
    return new CObject;
}

void CObject::registerHandlers(CObjectHandlers& handlers) {
    handlers.regEvent(names::EventReleaseChildBridged, &CObject::_onReleaseChildBridged);
}

long CObject::registerCreator(CString const& tag, CObject* (*create)(), CObjectHandlers* handlers) {
    // A fixed location line, as start-up's own lines are.
    if (Creators.findNode(tag))
        return createErrorCode(0, ZEK_SOURCE_PATH("Core/CObject"), 1596, CString::EmptyString,
                               CString("@zekstr_CObject_registerCreator Creator for '%1' has already been registered."),
                               tag);
    CObjectCreator& entry = Creators[tag];
    entry.create = create;
    entry.handlers = handlers;
    return 0;
}

long CObject::_onReleaseChildBridged(CObject* object, CAttributeMap& args) {
    // The location line names the header as the audio processes include it.
    if (long err = object->onReleaseChildBridged(args))
        return ZEK_PASS_ERROR(err, "Audio/Processes/../../Core/CObject");
    return 0;
}

long CObject::onReleaseChildBridged(CAttributeMap& args) {
    auto* sender = args.findNode(names::ArgSender);
    if (!sender) return 0;
    const CString name(sender->value.getString());
    // An object that has gone by the time the request arrives is simply not found, and the call
    // still returns 0.
    if (CObject* object = findObjectInternal(name)) object->release();
    return 0;
}

// --- Creation ---

void CObject::logCreation(CString const& name, CString const& classTag) const {
    CString n1, n2;
    char line[MaxLogLine + 1];
    std::snprintf(line, sizeof line, "Creating CObject '%s' (tag '%s')", narrow(name, n1),
                  narrow(classTag, n2));
    writeToLogNamed(CString(line));
}

void CObject::writeToLogNamed(CString const& text) const {
    CString line(text);
    CString const& context = getFullName();
    if (!context.isEmpty()) {
        line += " // ";
        line += context;
    }
    // Narrowing comes before the cut so that the limit counts bytes of the line as it is written.
    if (line.isWide()) line = line.convertToASCII();
    if (line.getLength() > MaxLogLine) line.setLength(MaxLogLine, true);
    CConsole::writeToLog(line.getCStr());
}

long CObject::addChild(CObject*& child, CString const& tag, CString const& name, bool useTemplates) {
    if (readOnly_)
        return ZEK_ERROR(0, "Core/CObject", getFullName(),
                         "@zekstr_CObject_addChild_ReadOnly Error adding child to read-only object.");

    CObject* madeFrom = useTemplates ? findTemplate(tag) : nullptr;
    // A tag may name a template instead of a class; the factory is then looked up by the
    // template's base tag.
    CString const& classTag = madeFrom && madeFrom->templateData_ ? madeFrom->templateData_->baseTag : tag;

    CObjectKeeper<CObject*> holder;
    bool registered = false;
    if (auto* creator = Creators.findNode(classTag)) {
        holder = creator->value.create ? creator->value.create() : nullptr;
        // A factory without a block makes nothing; the child is not created.
        if (!holder.get())
            return ZEK_ERROR(0, "Core/CObject", getFullName(),
                             "@zekstr_CObject_addChild_CreateFailed Unable to create object '%1' of class '%2'.",
                             name, classTag);
        holder->setHandlers(creator->value.handlers);
        registered = true;
    } else {
        // A tag without a creator is no error: it gives a plain object with the default tables,
        // and a log line unless it is a template or content node.
        holder = new CObject;
        holder->setHandlers(&DefHandlers);
        if (classTag != names::TagTemplate && classTag != names::TagContent) logCreation(name, classTag);
    }

    CObject* obj = holder.get();
    obj->parent_ = this;
    obj->setNotifyServer(notifyServer_);
    obj->root_ = root_;
    // Say template "big" has base tag "button". With "button" registered the object is tagged
    // "button"; without a creator for it the object keeps the requested tag "big".
    obj->tag_ = registered && madeFrom ? classTag : tag;
    // This tests the parent's tag, not the child's: the children of a shortcut object are the ones
    // marked.
    obj->shortcut_ = tag_ == names::TagShortcut;
    obj->madeFrom_ = madeFrom;
    obj->creationAttrs_ = nullptr;
    child = holder.take();

    const CString finalName = nameChild(obj, name);
    CString fullName;
    // An unnamed parent adds no prefix: under an unnamed root, "a" has the full name "a" and its
    // child "b" has "a.b".
    if (getFullName().isEmpty()) {
        fullName = finalName;
    } else {
        fullName = getFullName();
        fullName += ".";
        fullName += finalName;
    }
    obj->fullNameAttr_ = &obj->attributes_[names::AttrFullName];
    obj->fullNameAttr_->assignOptimal(fullName);
    childs_.add(cptr<CObject*>(obj));

    if (long err = performAddChild(obj)) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    return 0;
}

void CObject::splitIndexedName(CString const& name, CString& base, int& index) {
    const int hash = name.findChar('#');
    // No '#' means index 0, so "x" and "x#0" ask for the same place.
    if (hash < 0) {
        base = name;
        index = 0;
        return;
    }
    base = name.substr(0, hash);
    index = name.substr(hash + 1).getInt(0);
}

CString CObject::nameChild(CObject* child, CString const& name) {
    CString base;
    int index = 0;
    splitIndexedName(name, base, index);
    CMap<int, cptr<CObject*>>& same = namedChilds_[base];
    // A free index is kept as asked; a taken one moves to one past the highest in use. With x, x#1
    // and x#5 present, another x becomes x#6 and the gap is not filled.
    if (same.findNode(index)) index = same.back()->key + 1;
    same[index] = child;
    touchTree();
    child->baseName_ = base;
    child->nameIndex_ = index;
    if (index == 0) return base;
    CString finalName(base);
    finalName += "#";
    finalName += CString::itos(index);
    return finalName;
}

long CObject::initCreatedChild(CObject* child, CAttributeMap const* attributes,
                               CAttributeMap const* preAttributes) {
    // init reads the creation attributes through this pointer, so it must be set first.
    // Pre-attributes are applied before init, so in the base init a template or creation value of
    // the same name replaces them.
    child->creationAttrs_ = attributes;
    if (preAttributes)
        if (long err = child->setAttributes(*preAttributes, false)) {
            child->creationAttrs_ = nullptr;
            return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        }
    const long initErr = child->init();
    // The map belongs to the caller and may go when this returns.
    child->creationAttrs_ = nullptr;
    if (initErr) return ZEK_PASS_ERROR(initErr, "Core/CObject", getFullName());
    if (long err = child->initAttrs()) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    if (long err = child->initChilds()) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    return 0;
}

long CObject::performAddChild(CObject*) {
    return 0;
}

// --- Stages ---

long CObject::init() {
    // Template attributes go in before the creation attributes, so the caller's value wins where
    // both name the same one.
    if (madeFrom_)
        if (long err = applyTemplateAttrs()) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    if (creationAttrs_)
        if (long err = setAttributes(*creationAttrs_, false))
            return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    state_ = StateInitDone;
    return 0;
}

long CObject::initAttrs() {
    // The handlers queued while attributes were being set run here, before the template's children
    // are created, so those children find a parent whose attributes have taken effect.
    if (long err = updateState()) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    state_ = StateAttrsDone;
    if (madeFrom_)
        if (long err = createTemplateChilds()) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    return 0;
}

long CObject::initChilds() {
    state_ = StateChildsDone;
    // An object that finishes this stage before SharedObject is set becomes read-only at once;
    // later ones stay open until markReadOnly is called.
    readOnly_ = SharedObject.get() == nullptr;
    return 0;
}

void CObject::markReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    for (int i = 0; i < childs_.count; ++i)
        childs_[i]->markReadOnly(readOnly);
}

// --- Roots, servers, tables ---

void CObject::initRoot(CNotifyServer* server) {
    // When the object leaves another tree, the old root must get a new generation while root_
    // still points to it; the second touch below then marks this object's own tree.
    if (root_ != this) touchTree();
    parent_ = nullptr;
    root_ = this;
    touchTree();
    madeFrom_ = nullptr;
    creationAttrs_ = nullptr;
    setHandlers(&DefHandlers);
    setNotifyServer(server);
}

void CObject::setNotifyServer(CNotifyServer* server) {
    notifyServer_ = server;
    // Each call with a server draws a fresh notify id, so setting the same server again changes
    // the id; without a server the id is -1.
    notifyId_ = server ? server->drawNotifyId() : -1;
}

void CObject::setHandlers(CObjectHandlers const* handlers) {
    // The queue was built for the tables being replaced, so it is dropped before the new ones are
    // attached.
    clearPending();
    auto const* attrTable = handlers ? &handlers->attrHandlers : nullptr;
    if (attrTable != attrHandlers_) {
        // Handlers remembered from other tables no longer apply.
        for (auto& entry : attributes_)
            entry.value.setHandlerKnown(false);
    }
    attrHandlers_ = attrTable;
    eventHandlers_ = handlers ? &handlers->eventHandlers : nullptr;
}

void CObject::clearPending() {
    // The queue is threaded through the attributes themselves: nothing is freed, but the next link
    // has to be read before it is cleared.
    for (CAttribute* a = pendingHead_; a;) {
        CAttribute* next = a->getNextPending();
        a->setNextPending(nullptr);
        a->setHandlerPending(false);
        a = next;
    }
    pendingHead_ = nullptr;
}

// --- Names ---

CString const& CObject::getFullName() const {
    // Read on every event an object sends or receives.
    static const CString FullName(names::AttrFullName);
    // A child has its entry remembered by addChild; a root is looked up by name and gives the
    // empty string when it has none.
    CAttribute* attr = fullNameAttr_ ? fullNameAttr_ : findAttr(FullName);
    if (!attr) return CString::EmptyString;
    if (CString const* text = attr->getCachedString()) return *text;
    return attr->getString();
}

CString CObject::getName() const {
    CString const& full = getFullName();
    // The index suffix belongs to the name: "a.b#2" gives "b#2", and a name without a dot is
    // returned whole.
    const int dot = full.rfindChar('.');
    return dot < 0 ? full : full.substr(dot + 1);
}

// --- Templates ---

CObject* CObject::findTemplate(CString const& name) const {
    // The nearest definition wins, so a template of this object or an ancestor hides one of the
    // same name further up or in the shared tree.
    for (CObject const* o = this; o; o = o->parent_)
        if (auto* node = o->templates_.findNode(name)) return node->value;
    if (CObject* shared = SharedObject.get())
        if (auto* node = shared->templates_.findNode(name)) return node->value;
    return nullptr;
}

void CObject::enterTemplate(CObject* child) {
    templates_[child->getName()] = child;
}

bool CObject::descendsFrom(CString const& name) const {
    if (name.isEmpty()) return true;
    CString const& full = getFullName();
    const int n = name.getLength();
    // The dot test keeps whole names apart: "a.b.c" descends from "a.b", while "a.bc" does not,
    // although it starts with the same text.
    return full.getLength() > n && full[n] == '.' && full.substr(0, n) == name;
}

bool CObject::descendsFromOrEqual(CString const& name) const {
    return name.isEmpty() || name == getFullName() || descendsFrom(name);
}

bool CObject::descendsFrom(CObject* other) const {
    return descendsFrom(other->getFullName());
}

bool CObject::descendsFromOrEqual(CObject* other) const {
    return other == this || descendsFromOrEqual(other->getFullName());
}

// --- Removal and release ---

void CObject::release() {
    // Listening and scheme links go first, so that releasing the children cannot call back into an
    // object that is partly taken down.
    releaseListeners();
    // Each child's release removes it from childs_, so walk a copy.
    const ChildList copy(childs_);
    for (int i = copy.count - 1; i >= 0; --i)
        copy[i]->release();
    performRelease();
    // The object is gone after this line, so neither a caller nor an override may touch it once
    // release returns.
    delete this;
}

void CObject::performRelease() {
    if (parent_) parent_->removeChild(this);
}

void CObject::removeChild(CObject* child) {
    childs_.remove(child);
    removeNamedChild(child);
    // The template map is keyed by the child's name, which is read from its attributes, so this
    // has to happen while the child still exists.
    if (child->templateData_) templates_.erase(child->getName());
}

void CObject::removeNamedChild(CObject* child) {
    auto* entry = namedChilds_.findNode(child->baseName_);
    if (!entry) return;
    auto* slot = entry->value.findNode(child->nameIndex_);
    // Only the child's own slot: a stranger of the same name must not unlink a sibling.
    if (!slot || slot->value.get() != child) return;
    // The freed index can be taken again: with x and x#1 present, removing x lets the next x have
    // index 0.
    entry->value.erase(child->nameIndex_);
    if (entry->value.isEmpty()) namedChilds_.erase(child->baseName_);
    touchTree();
}

void CObject::releaseListeners() {
    for (auto& sender : listenRecords_) {
        if (notifyServer_)
            for (auto& event : sender.value)
                notifyServer_->unregisterListener(this, sender.key, event.key);
        // With the records emptied, a second call finds nothing left to unlisten.
        sender.value.clear();
    }
    // A binding is recorded on both sides: the scheme lists this object in schemedObjects_, and
    // this object lists the scheme in schemes_. The two loops remove the far side for either role
    // this object may have.
    for (auto& scheme : schemes_)
        scheme.key->schemedObjects_.erase(cptr<CObject*>(this));
    for (auto& bound : schemedObjects_)
        bound.key->schemes_.erase(cptr<CObject*>(this));
    // Links kept on one side only would outlive the other object; a change set
    // after this point must reach nobody.
    schemes_.clear();
    schemedObjects_.clear();
}

} // namespace zek
