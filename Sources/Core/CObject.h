#pragma once
#include <pthread.h>

#include <atomic>
#include <type_traits>

#include "CArray.h"
#include "CAttribute.h"
#include "CErrorCode.h"
#include "CMap.h"
#include "CObjectHandlers.h"
#include "CPtr.h"
#include "CString.h"
#include "CXMLData.h"
#include "CoreNames.h"

namespace zek {

class CNotifyServer;
class CObjectEventBridge;

// A node of an object tree: a class tag, a name unique among its siblings, a full
// name ("full-name", the names from the root joined by '.'), typed attributes with
// class handlers, and an ordered list of children.
//
// Ownership: a parent owns its children; an object ends only through release(),
// which takes its subtree with it. Roots are owned by their makers (the shared root
// by SharedObject); an instance or editor root owns its notify server. Parent, root,
// made-from, template and scheme links do not own.
//
// Thread: a tree belongs to the thread that runs it; creation, stages, lookup,
// attributes and release run there without locks. The class registry (Creators,
// DefHandlers) is written at start-up only and read without locks afterwards.
class CObject : public CCheckedObject {
public:
    // A stored template definition, owned by its template object.
    class CTemplateData;
    // The string pool of a binary XML document (CXMLData.h).
    using CStringMap = CXMLStringMap;

    // One entry of the class registry.
    struct CObjectCreator {
        CObject* (*create)() = nullptr;
        CObjectHandlers* handlers = nullptr; // not owned
    };

    enum State {
        StateConstructed = 0,
        StateInitDone = 1,
        StateAttrsDone = 2,
        StateChildsDone = 3,
        StateLoaded = 4,
    };

    using ChildList = CInitArray<cptr<CObject*>, 32>;
    // Base name -> index -> child.
    using NamedChildIndex = CMap<CString, CMap<int, cptr<CObject*>>>;
    // Sender full name -> event name -> handler.
    using ListenRecords = CMap<CString, CMap<CString, CEventHandler>>;
    // Bound object -> scheme attribute name -> bound attribute name.
    using SchemedObjectMap = CMap<cptr<CObject*>, CMap<CString, CString>>;
    using SchemeSet = CMap<cptr<CObject*>, int>;

    // Root of the shared tree; released with the library's static objects.
    static CObjectKeeper<CObject*> SharedObject;
    // Class tag -> factory and handler tables.
    static CMap<CString, CObjectCreator> Creators;
    // Tables of plain objects and roots.
    static CObjectHandlers DefHandlers;

    CObject();
    CObject(CObject const&) = delete;
    CObject& operator=(CObject const&) = delete;

    // Destroys the server of a root; releases nothing (release() does).
    virtual ~CObject();
    virtual long init();
    virtual long initAttrs();
    virtual long initChilds();
    // Called on the parent after a child has been attached.
    virtual long performAddChild(CObject* child);
    virtual void removeChild(CObject* child);
    virtual void releaseListeners();
    virtual void performRelease();
    // A scheme attribute changed: the bound attribute takes the value as it is.
    virtual long onSchemeAttributeChange(CObject* scheme, CString const& name, CAttribute const& value);
    // Releases the child named by "sender"; the receiving end of a bridged release.
    virtual long onReleaseChildBridged(CAttributeMap& args);

    // --- Class registry ---
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);
    static long registerCreator(CString const& tag, CObject* (*create)(), CObjectHandlers* handlers);

    // --- Creation and initialisation ---
    // Creates an object for the tag (or the template of that name), attaches and
    // names it; the caller runs its stages.
    long addChild(CObject*& child, CString const& tag, CString const& name, bool useTemplates);
    // Creates, attaches and fully initialises a child of class T.
    template <class T>
    long createChild(T*& out, CString const& tag, CString const& name, bool isTemplate,
                     CAttributeMap const* attributes, CAttributeMap const* preAttributes);
    template <class T>
    long createChild(cptr<T*>& out, CString const& tag, CString const& name, bool isTemplate,
                     CAttributeMap const* attributes, CAttributeMap const* preAttributes) {
        T* p = out.get();
        const long err = createChild(p, tag, name, isTemplate, attributes, preAttributes);
        out = p;
        return err;
    }
    // Runs the queued attribute handlers.
    long updateState();
    // Freezes this object and its subtree: no attribute set or new child takes
    // effect afterwards. Start-up freezes the shared tree once it is built, since
    // every instance reads its definitions and resources without locks. Only a
    // test may lift it, on a tree no instance reads yet.
    void markReadOnly(bool readOnly = true);
    void initRoot(CNotifyServer* server);
    void setNotifyServer(CNotifyServer* server);
    // Attaches a class's tables; the queued handlers are dropped.
    void setHandlers(CObjectHandlers const* handlers);

    // --- Names and access ---
    CString getName() const;
    CString const& getFullName() const;
    CString const& getTag() const { return tag_; }
    ChildList const& getChilds() const { return childs_; }
    CObject* getParent() const { return parent_; }
    CObject* getRoot() const { return root_; }
    // Changes whenever a child is added to or removed from any object of this tree, so
    // a path resolved from here leads where it led while the value stays. No two trees
    // ever share a value.
    unsigned long long getTreeGeneration() const { return root_->treeGeneration_.load(std::memory_order_acquire); }
    int getState() const { return state_; }
    void setState(int state) { state_ = state; }
    bool isReadOnly() const { return readOnly_; }
    bool isShortcut() const { return shortcut_; }
    int getNotifyId() const { return notifyId_; }
    CNotifyServer* getNotifyServer() const { return notifyServer_; }
    CObject* getMadeFrom() const { return madeFrom_; }
    CAttributeMap const& getAttributes() const { return attributes_; }
    bool hasAttribute(CString const& name) const { return attributes_.findNode(name) != nullptr; }
    NamedChildIndex const& getNamedChildIndex() const { return namedChilds_; }
    // Writes text to the log, followed by " // " and the full name when the object
    // has one; wide text is written as 8-bit text and the line cut at 1023 bytes.
    void writeToLogNamed(CString const& text) const;

    // --- Templates ---
    bool isTemplateAvailable(CString const& name) const { return findTemplate(name) != nullptr; }
    // This object's and its ancestors' template maps, then the shared root's.
    CObject* findTemplate(CString const& name) const;
    // Makes a template object among the children findable under its name.
    void enterTemplate(CObject* child);
    // Creates the children of the named template's body under this object, each
    // completely, as an object made from the template gets them; the template's own
    // attributes are not applied. Fails when no template of that name is reachable.
    long createChildsFromTemplate(CString const& name);
    CPtrKeeper<CTemplateData*>& getTemplateData() { return templateData_; }

    // --- Binary XML resources (CObjectXML.cpp) ---
    // Builds this object's attributes and children from the named resource; runInit
    // says whether this object's own init stages run (its descendants' always do).
    long loadXMLData(CString const& name, bool runInit);
    // Decodes the node record at pos into this object and leaves pos after it; pos
    // carries the end of its range, so damage is an error, not a stray read.
    long loadXMLDataInner(CXMLCursor& pos, CStringMap* map, bool inPlace, bool runInit, bool skipNameIndex,
                          bool skipAttrs, bool skipChilds, int depth = 0);
    bool descendsFrom(CString const& name) const;
    bool descendsFromOrEqual(CString const& name) const;
    bool descendsFrom(CObject* other) const;
    bool descendsFromOrEqual(CObject* other) const;

    // --- Events (CObjectEvents.cpp) ---
    // Runs this object's handler handlerName when the object of that full name
    // sends the event; the first registration of a (sender, event) pair stays.
    void listenObject(CString const& senderName, CString const& eventName, CString const& handlerName);
    void unlistenObject(CString const& senderName, CString const& eventName);
    void unlistenAll();
    // Sends under this object's full name; 0 without a notify server.
    long sendEvent(CString const& eventName, CAttributeMap& args, bool force);
    long sendEvent(CString const& eventName, bool force);
    // Whether a listener of this object's event is registered now.
    bool isListened(CString const& eventName) const;
    // Runs this object's own handler of that name.
    long runEvent(CString const& eventName, CAttributeMap& args);
    long runEvent(CString const& eventName);
    // Only for objects of a tree with a notify server.
    int getNotifyServerId() const;
    ListenRecords const& getListenRecords() const { return listenRecords_; }
    // This object or its nearest ancestor that owns a bridge, with its thread and
    // bridge; null (out-parameters untouched) when there is none.
    CObject* locateEventBridge(pthread_t& thread, CObjectEventBridge*& bridge) const;
    // Posts a run of this object's handler eventName to its bridge owner's thread.
    void runEventBridged(CString const& senderName, CString const& eventName, CAttributeMap& args);

    // --- Removal and release ---
    // Asks the parent to release this object later, on its tree's thread.
    void releaseBridged();
    // Releases the subtree (children last to first) and deletes this object.
    void release();
    void removeNamedChild(CObject* child);

    // --- Paths ---
    // Null when the path is empty or leads nowhere. `lasting` (when given) is cleared
    // when the answer may change without the tree changing: the path went through a
    // shortcut or into the shared tree.
    CObject* findObjectInternal(CString const& path, bool* lasting = nullptr) const;
    CObject* findObject(CString const& path) const { return findObjectInternal(path); }
    // One path element (base, base#, base#N, base#+N, base#-N) among the children.
    CObject* getNamedChild(CString const& element) const;
    // The full name the path designates, whether or not the object exists.
    CString buildObjectName(CString const& path) const;
    void expandObjectName(CString const& path, CString& name) const;
    // Resolves the path and tests the class; errors name the path and its built name.
    template <class T> long findObjectChecked(cptr<T*>& out, CString const& path) const;
    // The same for the path held in one of this object's attributes.
    template <class T> long findObjectByAttr(cptr<T*>& out, CString const& attrName, bool required) const;

    // --- Attributes ---
    // Setters return 0 and change nothing on a read-only object or for an empty
    // name. The handler runs now (immediate) or at the next state update; then the
    // objects bound by schemes receive the value.
    // Declared text: brace references are substituted once, now.
    long setAttribute(CString const& name, CString const& text, bool immediate);
    // A string value is substituted like text; other kinds are copied.
    long setAttribute(CString const& name, CAttribute const& value, bool immediate);
    long setAttribute(CString const& name, int value, bool immediate);
    long setAttribute(CString const& name, double value, bool immediate);
    long setAttribute(CString const& name, void* value, bool immediate);
    // T is int or double; no substitution.
    template <class T> long setAttributePlain(CString const& name, T value, bool immediate);
    // Text from users, files or stored data: stored as written, braces included.
    long setAttributeLiteral(CString const& name, CString const& text, bool immediate);
    long setAttributeLiteral(CString const& name, CAttribute const& value, bool immediate);
    // Every entry in name order, each handler queued; updateNow runs the queue.
    long setAttributes(CAttributeMap const& values, bool updateNow);

    // This object's own attribute only; missing gives "", 0, 0.0 or false.
    CString const& getStringAttribute(CString const& name) const;
    int getIntAttribute(CString const& name) const;
    double getDoubleAttribute(CString const& name) const;
    bool getBoolAttribute(CString const& name) const;

    // Runs or queues the class's handler of attr, the entry of name in the map.
    long callAttributeHandler(CString const& name, CAttribute& attr, bool immediate);
    // Resolves one brace reference (see setAttribute); ownOnly is the '@' form.
    CString const& getSubstAttr(CString const& ref, CString const& attrName, CString const& defaultText,
                                bool ownOnly);

    // --- Schemes ---
    // Binds attrName to the scheme attribute that reference ("<object> <attribute>")
    // designates; returns the scheme attribute's current text.
    CString const& attachScheme(CString const& attrName, CString const& reference);
    // Passes a changed attribute to the bound objects.
    long updateSchemedObjects(CString const& name, CAttribute const& value);
    // Binds all, or the listed, attributes of a scheme object to this one.
    long processSchemeAttribute(CString const& value, bool immediate);
    // Whether a change of the named attribute is being passed on right now.
    bool isSchemeUpdating(CString const& name) const { return schemeGuard_.findNode(name) != nullptr; }
    SchemedObjectMap const& getSchemedObjects() const { return schemedObjects_; }
    SchemeSet const& getSchemes() const { return schemes_; }

protected:
    static long _onReleaseChildBridged(CObject* object, CAttributeMap& args);
    // Makes this object a bridge owner served by thread; the bridge stays the caller's.
    void setEventBridge(CObjectEventBridge* bridge, pthread_t thread);

    // Base name and index of a requested name ("x#3": x and 3; no '#': index 0).
    static void splitIndexedName(CString const& name, CString& base, int& index);

private:
    long initCreatedChild(CObject* child, CAttributeMap const* attributes,
                          CAttributeMap const* preAttributes);
    // Enters the child in the named-child index; returns its final name.
    CString nameChild(CObject* child, CString const& name);
    void logCreation(CString const& name, CString const& classTag) const;
    // Template bodies are decoded by the resource loader.
    long applyTemplateAttrs();
    long createTemplateChilds();
    long createTemplateChilds(CObject const* from);

    long setText(CString const& name, CString const& text, bool immediate, bool substitute);
    long setValue(CString const& name, CAttribute const& value, bool immediate, bool substitute);
    // Resolves the references of text in place; false when none was replaced.
    bool substitute(CString const& name, CString& text);
    // Handler, then scheme bindings, for an entry that has its new value.
    long finishSet(CString const& name, CAttribute& entry, bool immediate);
    CAttribute* findAttr(CString const& name) const;
    CObject* findSchemeObject(CString const& ref) const;
    void clearPending();
    void logSchemeCycle(CString const& name) const;

    // Field order as the object record: handlers, attributes, pending list, children.
    CMap<CString, CAttributeHandler> const* attrHandlers_ = nullptr;
    CAttributeMap attributes_;
    CAttribute* pendingHead_ = nullptr;
    ChildList childs_;
    CObjectEventBridge* eventBridge_ = nullptr;
    CMap<CString, CEventHandler> const* eventHandlers_ = nullptr;
    int state_ = StateConstructed;
    bool readOnly_ = false;
    bool shortcut_ = false;
    CPtrKeeper<CTemplateData*> templateData_;
    // The caller's creation attributes, set only while createChild runs init.
    CAttributeMap const* creationAttrs_ = nullptr;
    CObject* madeFrom_ = nullptr;
    NamedChildIndex namedChilds_;
    ListenRecords listenRecords_;
    CNotifyServer* notifyServer_ = nullptr;
    CObject* parent_ = nullptr;
    CObject* root_;
    int notifyId_ = -1;
    CString tag_;
    CMap<CString, cptr<CObject*>> templates_;
    pthread_t ownerThread_{};
    bool servedFromAbove_ = true;
    SchemedObjectMap schemedObjects_;
    SchemeSet schemes_;
    // Where this object sits in its parent's named-child index, kept so removal
    // never depends on reading the full name back.
    CString baseName_;
    int nameIndex_ = 0;
    // The "full-name" entry, set when the object is attached (attributes are never
    // erased, so it stays valid); a root looks its name up.
    CAttribute* fullNameAttr_ = nullptr;
    // Read on the root only (getTreeGeneration).
    std::atomic<unsigned long long> treeGeneration_{++Generations};
    static std::atomic<unsigned long long> Generations;
    void touchTree() { root_->treeGeneration_.store(++Generations, std::memory_order_release); }
    // Attribute names whose change is being passed to bound objects.
    CMap<CString, int> schemeGuard_;
};

class CObject::CTemplateData : public CCheckedObject {
public:
    // The body when it was read through a stream.
    CString::ByteBuffer bodyCopy;
    // Set when body points into the document's memory.
    bool inPlace = false;
    // The body: a u32 index, then a node record; bodySize bytes.
    unsigned char const* body = nullptr;
    int bodySize = 0;
    // Class tag of the objects made from the template.
    CString baseTag;
    // The pool of the document the body came from.
    CPtrKeeperRef<CObject::CStringMap*> stringMap;

    // The value the body's top node gives the attribute, read without making an object;
    // false when the node does not name it or the body is no object node.
    bool getTopAttribute(CString const& name, CString& value) const;
};

template <class T>
long CObject::createChild(T*& out, CString const& tag, CString const& name, bool isTemplate,
                          CAttributeMap const* attributes, CAttributeMap const* preAttributes) {
    static_assert(std::is_base_of_v<CObject, T>, "children are tree objects");
    if (isTemplate && !isTemplateAvailable(tag))
        return ZEK_ERROR(0, "Core/CObject", getFullName(),
                         "@zekstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.",
                         tag);
    out = nullptr;
    CObject* child = nullptr;
    if (long err = addChild(child, tag, name, true))
        return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    T* typed;
    if constexpr (std::is_same_v<T, CObject>)
        typed = child;
    else
        typed = dynamic_cast<T*>(child);
    if (!typed) {
        if (child) child->release();
        return ZEK_ERROR(
            0, "Core/CObject", getFullName(),
            "@zekstr_CObject_createChild_InvalidObjectClass Object of invalid class created (child "
            "tag '%1', child name '%2').",
            tag, name);
    }
    out = typed;
    return initCreatedChild(child, attributes, preAttributes);
}

template <class T> long CObject::findObjectChecked(cptr<T*>& out, CString const& path) const {
    CObject* found = findObjectInternal(path);
    // A fixed location line: start-up reports it when the shared tree lacks "project".
    if (!found)
        return createErrorCode(0, ZEK_SOURCE_PATH("Core/CObject"), 655, getFullName(),
                               CString("@zekstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2')"),
                               path, buildObjectName(path));
    if constexpr (std::is_same_v<T, CObject>)
        out = found;
    else
        out = dynamic_cast<T*>(found);
    if (!out.get())
        return ZEK_ERROR(
            0, "Core/CObject", getFullName(),
            "@zekstr_CObject_findObjectChecked_CastError Incompatible type of object '%1' ('%2')", path,
            buildObjectName(path));
    return 0;
}

template <class T>
long CObject::findObjectByAttr(cptr<T*>& out, CString const& attrName, bool required) const {
    CString const& value = getStringAttribute(attrName);
    if (value.isEmpty()) {
        out = nullptr;
        if (!required) return 0;
        return ZEK_ERROR(
            0, "Core/CObject", getFullName(),
            "@zekstr_CObject_findObjectByAttr_AttrEmpty Object name attribute '%1' cannot be empty.",
            attrName);
    }
    // The text may change under lookups of other attributes; keep a copy.
    const CString path(value);
    CObject* found = findObjectInternal(path);
    if (!found)
        return ZEK_ERROR(
            0, "Core/CObject", getFullName(),
            "@zekstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a non-existent "
            "object '%2' ('%3')",
            attrName, path, buildObjectName(path));
    if constexpr (std::is_same_v<T, CObject>)
        out = found;
    else
        out = dynamic_cast<T*>(found);
    if (!out.get())
        return ZEK_ERROR(
            0, "Core/CObject", getFullName(),
            "@zekstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' "
            "('%3') of incompatible type.",
            attrName, path, buildObjectName(path));
    return 0;
}

} // namespace zek
