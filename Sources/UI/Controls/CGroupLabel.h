#pragma once
#include "CTarget.h"
#include "CTextViewAutoScroll.h"
#include "CValueList.h"

namespace zek {

// The label of the selected channel group ("ui:group-label"): the labels of the
// routing-label list named by "audio-routing-labels", joined by ", ", or "No
// active channels" when the list is empty; it follows the list's changes and
// scrolls while hovered when the labels are wider than the view.
//
// Ownership: the list is borrowed and resolved at each use. Thread: the UI thread.
class CGroupLabel : public CTextViewAutoScroll {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    ~CGroupLabel() override;

    long initChilds() override;
    // A missing list is logged by the reference and leaves the title as it is.
    virtual long onAudioRoutingChange();

private:
    static long _onAudioRoutingChange(CObject* object);

    CTarget<CValueList*> routingLabels;
};

} // namespace zek
