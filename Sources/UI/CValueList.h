#pragma once
#include "CObject.h"
#include "CString.h"

namespace zek {

// An ordered list of strings for lists, menus and selector titles
// ("ui:value-list-manual"). The plain class takes its items from paragraph mark-up
// children; subclasses compute them in updateValues. Each item has a full text
// and a display text: with a "separator-char", the display text ends before the
// separator's last occurrence ("110%;1.1" shows "110%"). Sends "values-changed"
// when a rebuild changed the strings and "value-list-ready" once after the first
// rebuild. Owns its strings. UI thread only.
class CValueList : public CObject {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    virtual long attrMaxCapacity(CAttribute& value);
    virtual long onUpdateValues();
    // Appends this list's computed items.
    virtual long updateValues(CStringList& list);

    CStringList const& getValues(bool full) const { return full ? fullValues_ : values_; }
    // Whether the items are plain text, names shown as written; else mark-up, with
    // any name in it escaped (CTextWrapper::escapeMarkup).
    virtual bool getIsPlainText() const { return false; }
    // Replaces both forms by list (no splitting) and always announces it.
    long setValues(CStringList const& list);
    // Appends the items of object's paragraph mark-up children.
    static void convertObjectToStrings(CObject* object, CStringList& list);
    long doUpdateValues();

    CString const& getSeparator() const { return separator_; }
    bool isAddEmptyValue() const { return addEmptyValue_; }
    bool isAddManualItems() const { return addManualItems_; }
    int getLeadCount() const { return leadCount_; }

protected:
    static long _attrMaxCapacity(CObject* object, CAttribute& value);
    static long _onUpdateValues(CObject* object);

private:
    int leadCount_ = 0;
    bool addEmptyValue_ = false;
    bool addManualItems_ = false;
    int maxCapacity_ = 0;
    CString separator_;
    CStringList values_;
    CStringList fullValues_;
};

} // namespace zek
