/*
 * Stores attribute values on an object, resolves brace references in text before storing it, and
 * runs the handlers tied to attribute names. A set writes its entry in attributes_ and ends in
 * finishSet, which deals with the handler first and the schemed objects second. A deferred set
 * puts the entry on the list headed by pendingHead_, and updateState later runs what is listed.
 * That list links the map's own entries, so a listed entry must keep its address until it is taken
 * off.
 */
#include "CObject.h"

namespace zek {

namespace {

// The working text of a substitution. Every character carries a mark telling
// whether it came from a resolved reference: such text is data, so its braces
// and '?' never act as reference syntax, while it can still form part of an
// enclosing reference (an inner reference giving the path of an outer one).
class CSubstText {
public:
    explicit CSubstText(CString const& text) : text_(text) {
        marks_.setItemCount(text.getLength());
        for (int i = 0; i < text.getLength(); ++i)
            marks_[i] = 0;
    }

    CString const& text() const { return text_; }

    // Last syntax '{'; -1 when none.
    int lastOpen() const {
        // The last '{' opens an innermost reference, so the first '}' after it is its own. In
        // "{a{b}}" index 2 is found first; if b gives "x", the text becomes "{ax}" and ax is
        // looked up next.
        for (int i = text_.getLength() - 1; i >= 0; --i)
            if (isSyntax(i, '{')) return i;
        return -1;
    }
    // First syntax ch after from; -1 when none.
    int firstAfter(int from, int ch) const {
        for (int i = from + 1; i < text_.getLength(); ++i)
            if (isSyntax(i, ch)) return i;
        return -1;
    }
    // Replaces [from, to] by resolved text.
    void replace(int from, int to, CString const& resolved) {
        const int n = resolved.getLength();
        CArray<unsigned char, 64> marks;
        // Sizes and loops use the old text's length, so text_ must change last. For "{a}bc" with
        // from 0, to 2 and four resolved characters, the size is 5 - 3 + 4 = 6 and the mark of 'b'
        // moves from index 3 to 4.
        marks.setItemCount(text_.getLength() - (to - from + 1) + n);
        for (int i = 0; i < from; ++i)
            marks[i] = marks_[i];
        for (int i = 0; i < n; ++i)
            marks[from + i] = 1;
        for (int i = to + 1; i < text_.getLength(); ++i)
            marks[i - (to + 1) + from + n] = marks_[i];
        marks_ = marks;
        text_.replace(from, to - from + 1, resolved);
    }

private:
    bool isSyntax(int i, int ch) const { return text_[i] == ch && marks_[i] == 0; }

    CString text_;
    CArray<unsigned char, 64> marks_;
};

// Whether text holds a '{' with a '}' somewhere after the last one.
bool hasReference(CString const& text) {
    // Agrees with substitute, which stops at an unclosed last '{': "{a}{b" counts as having no
    // reference, and {a} stays as written.
    const int open = text.rfindChar('{');
    return open >= 0 && text.findChar('}', open + 1) >= 0;
}

} // namespace

CAttribute* CObject::findAttr(CString const& name) const {
    auto* node = attributes_.findNode(name);
    return node ? &node->value : nullptr;
}

// --- Getters ---

CString const& CObject::getStringAttribute(CString const& name) const {
    CAttribute* attr = findAttr(name);
    return attr ? attr->getString() : CString::EmptyString;
}

int CObject::getIntAttribute(CString const& name) const {
    CAttribute* attr = findAttr(name);
    return attr ? attr->getInt(0) : 0;
}

double CObject::getDoubleAttribute(CString const& name) const {
    CAttribute* attr = findAttr(name);
    return attr ? attr->getDouble(0.0) : 0.0;
}

bool CObject::getBoolAttribute(CString const& name) const {
    CAttribute* attr = findAttr(name);
    return attr ? attr->getBool(false) : false;
}

// --- Substitution ---

bool CObject::substitute(CString const& name, CString& text) {
    CSubstText work(text);
    bool replaced = false;
    // Each pass removes one syntax '{' and adds none, so the loop ends even when resolved text
    // contains braces.
    for (;;) {
        const int open = work.lastOpen();
        if (open < 0) break;
        const int close = work.firstAfter(open, '}');
        if (close < 0) break;
        const int question = work.firstAfter(open, '?');
        const bool hasDefault = question >= 0 && question < close;
        CString const& all = work.text();
        // In "{w?10}" the brace is at 0, '?' at 2 and '}' at 5, so ref is one character, "w", and
        // the default is two, "10". Only the first '?' splits: "{a?b?c}" has the default "b?c".
        const CString ref = all.substr(open + 1, (hasDefault ? question : close) - open - 1);
        const CString defaultText = hasDefault ? all.substr(question + 1, close - question - 1) : CString();

        CString resolved;
        // Empty braces read the attribute being set, '@' keeps the lookup to one object without
        // its parents, and '*' hands the rest to attachScheme, which gets no default text.
        if (ref.isEmpty())
            resolved = getSubstAttr(name, name, defaultText, false);
        else if (ref[0] == '@')
            resolved = getSubstAttr(ref.substr(1), name, defaultText, true);
        else if (ref[0] == '*')
            resolved = attachScheme(name, ref.substr(1));
        else
            resolved = getSubstAttr(ref, name, defaultText, false);
        work.replace(open, close, resolved);
        replaced = true;
    }
    if (replaced) text = work.text();
    return replaced;
}

// The result may refer to defaultText itself, so the caller must copy it while that argument is
// alive.
CString const& CObject::getSubstAttr(CString const& ref, CString const& attrName, CString const& defaultText,
                                     bool ownOnly) {
    CString const& key = ref.isEmpty() ? attrName : ref;
    CObject const* from = this;
    CString lookupName;
    if (key[0] == '/') {
        // "/obj width" has its blank at 4, giving the path "obj" and the name "width". Plain
        // "/obj" reads the attribute being set from that object.
        const int blank = key.findChar(' ');
        CString path;
        if (blank < 0) {
            path = key.substr(1);
            lookupName = attrName;
        } else {
            path = key.substr(1, blank - 1);
            lookupName = key.substr(blank + 1);
        }
        from = findObjectInternal(path);
        if (!from) return defaultText;
    } else {
        lookupName = key;
    }
    // The climb to parents also applies to an object reached by path. The first object that has
    // the attribute wins, even with an empty string; the default is used only when none has it.
    for (CObject const* o = from; o; o = ownOnly ? nullptr : o->parent_)
        if (CAttribute* attr = o->findAttr(lookupName)) return attr->getString();
    return defaultText;
}

// --- Setters ---

long CObject::setAttribute(CString const& name, CString const& text, bool immediate) {
    return setText(name, text, immediate, true);
}

long CObject::setAttributeLiteral(CString const& name, CString const& text, bool immediate) {
    return setText(name, text, immediate, false);
}

long CObject::setText(CString const& name, CString const& text, bool immediate, bool subst) {
    // A read-only object or an empty name makes the set do nothing and return 0, which a caller
    // cannot tell from success.
    if (readOnly_ || name.isEmpty()) return 0;
    if (!subst || !hasReference(text)) {
        CAttribute& entry = attributes_[name];
        entry.assignOptimal(text);
        return finishSet(name, entry, immediate);
    }
    CString work(text);
    // If the attribute is not set here yet, "{}" can reach a parent's value. Creating the entry
    // before this call would make the new entry win that lookup.
    substitute(name, work);
    // Found only now: a reference to the attribute itself reads its old value.
    CAttribute& entry = attributes_[name];
    entry.assignOptimal(work);
    return finishSet(name, entry, immediate);
}

long CObject::setAttribute(CString const& name, CAttribute const& value, bool immediate) {
    return setValue(name, value, immediate, true);
}

long CObject::setAttributeLiteral(CString const& name, CAttribute const& value, bool immediate) {
    return setValue(name, value, immediate, false);
}

long CObject::setValue(CString const& name, CAttribute const& value, bool immediate, bool subst) {
    if (readOnly_ || name.isEmpty()) return 0;
    // Only strings not marked literal are scanned; other values, and strings without a reference,
    // are taken over by assignValues.
    if (subst && value.isString() && !value.isLiteral()) {
        CString text;
        value.getStringConst(text, CString::EmptyString);
        if (hasReference(text) && substitute(name, text)) {
            CAttribute& entry = attributes_[name];
            entry.assignOptimal(text);
            return finishSet(name, entry, immediate);
        }
    }
    CAttribute& entry = attributes_[name];
    // The value may be this very entry (a scheme passing an attribute to itself).
    if (&entry != &value) entry.assignValues(value);
    return finishSet(name, entry, immediate);
}

template <class T> long CObject::setAttributePlain(CString const& name, T value, bool immediate) {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, double>, "int or double");
    if (readOnly_ || name.isEmpty()) return 0;
    CAttribute& entry = attributes_[name];
    entry = value;
    return finishSet(name, entry, immediate);
}

// The template body is in this source file, so other source files can link only to the types
// instantiated here.
template long CObject::setAttributePlain<int>(CString const&, int, bool);
template long CObject::setAttributePlain<double>(CString const&, double, bool);

long CObject::setAttribute(CString const& name, int value, bool immediate) {
    if (long err = setAttributePlain(name, value, immediate))
        return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    return 0;
}

long CObject::setAttribute(CString const& name, double value, bool immediate) {
    if (long err = setAttributePlain(name, value, immediate))
        return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    return 0;
}

long CObject::setAttribute(CString const& name, void* value, bool immediate) {
    if (readOnly_ || name.isEmpty()) return 0;
    CAttribute& entry = attributes_[name];
    entry.assignPointer(value);
    return finishSet(name, entry, immediate);
}

// The value is already stored at this point, so an error does not undo the set. If an immediate
// handler fails, the schemed objects are not updated.
long CObject::finishSet(CString const& name, CAttribute& entry, bool immediate) {
    if (long err = callAttributeHandler(name, entry, immediate))
        return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    if (long err = updateSchemedObjects(name, entry))
        return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    return 0;
}

long CObject::setAttributes(CAttributeMap const& values, bool updateNow) {
    if (readOnly_) return 0;
    // Deferring the handlers lets the values be stored before updateState calls them. An error
    // ends the loop: values set so far stay, and updateState is not called.
    for (auto& entry : values)
        if (long err = setAttribute(entry.key, entry.value, false))
            return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    if (updateNow)
        if (long err = updateState()) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    return 0;
}

// --- Handlers ---

long CObject::callAttributeHandler(CString const& name, CAttribute& attr, bool immediate) {
    CAttributeHandler handler = nullptr;
    if (attr.isHandlerKnown()) {
        handler = attr.getHandler();
    } else {
        auto* node = attrHandlers_ ? attrHandlers_->findNode(name) : nullptr;
        // A missing handler is not remembered, so one added to attrHandlers_ later is found by the
        // next set.
        if (!node) return 0;
        handler = node->value;
        attr.setHandler(handler);
    }
    if (!immediate) {
        // Linking a listed entry again would overwrite its next link and damage the list. Two
        // deferred sets therefore lead to one handler call, which sees the later value.
        if (attr.isHandlerPending()) return 0;
        // Entries go in front, so deferred sets of a, b and c are handled in the order c, b, a.
        attr.setNextPending(pendingHead_);
        pendingHead_ = &attr;
        attr.setHandlerPending(true);
        return 0;
    }
    // An immediate call does not take the entry off the list, so one already queued is handled
    // again by updateState.
    if (long err = handler(this, attr)) return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
    return 0;
}

long CObject::updateState() {
    if (readOnly_) return 0;
    // The list is detached first, so entries queued by the handlers form a new list that waits for
    // the next call.
    CAttribute* list = pendingHead_;
    pendingHead_ = nullptr;
    while (list) {
        CAttribute* attr = list;
        // The link is read and the mark cleared before the handler runs, so the handler may queue
        // this same entry again.
        list = attr->getNextPending();
        attr->setNextPending(nullptr);
        attr->setHandlerPending(false);
        if (!attr->isHandlerKnown()) continue;
        // A failing entry has already left the list, so it is not retried unless it is set again.
        if (long err = attr->getHandler()(this, *attr)) {
            // The rest stay queued, behind whatever the handlers queued meanwhile,
            // so the next update runs them and later deferred sets find them listed.
            if (!pendingHead_) {
                pendingHead_ = list;
            } else {
                CAttribute* tail = pendingHead_;
                while (tail->getNextPending())
                    tail = tail->getNextPending();
                tail->setNextPending(list);
            }
            return ZEK_PASS_ERROR(err, "Core/CObject", getFullName());
        }
    }
    return 0;
}

} // namespace zek
