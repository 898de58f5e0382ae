#pragma once
#include "CArray.h"
#include "CView.h"

namespace zek {

// The information carousel ("ui:plugin-infolist"): steps through the entries
// declared as children of its child object "plugins" (each with "title", "text"
// and "url", copied once by initChilds) and publishes the current one as its own
// "current-text", "current-title" and "current-url" for other views to
// substitute. "sel-next" and "sel-prev" step it, wrapping at both ends. It draws
// nothing itself.
//
// Ownership: owned by its parent; owns the copied entries. Thread: UI thread only.
class CPluginInfoList : public CView {
public:
    struct CPluginInfoStruct {
        CString text;
        CString title;
        CString url;
    };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;
    virtual long onSelNext();
    virtual long onSelPrev();

    // Moves by step (wrapping to the other end) and publishes the entry.
    long selectNextPlugin(int step);

    int getCurrentIndex() const { return currentIndex_; }

private:
    static long _onSelNext(CObject* object);
    static long _onSelPrev(CObject* object);

    int currentIndex_ = 0;
    CStructArray<CPluginInfoStruct, 4> entries_;
};

} // namespace zek
