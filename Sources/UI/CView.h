#pragma once
#include "CViewBase.h"

namespace zek {

class CWindowSharedData;

// The concrete base of every visible element ("ui:view"). This form completes
// the layers below with the window shared data (the UI clock and the visual
// scale), the links to the root and parent views as CView, and the reaction to a
// visibility change. Colours, clip regions, image and brush attributes, drawing,
// popups, window closing and the area reports join it in later layers of this
// class; its registrar then adds their names after those of CViewBaseCtlEvents.
//
// Owned by its parent in the tree; UI thread only.
class CView : public CViewBase {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    CView() = default;

    long init() override;
    // The UI clock: seconds since the window shared data's clock started.
    double getTime() override;
    // Applies the layout's queued operations, so the areas show the change.
    long handleVisibilityUpdate() override;

    CWindowSharedData* getWindowSharedData() const { return windowSharedData; }
    CView* getRootCView() const { return rootCView; }
    // Null for a root view.
    CView* getParentCView() const { return parentCView; }

protected:
    CWindowSharedData* windowSharedData = nullptr;
    CView* parentCView = nullptr;
    CView* rootCView = nullptr;
};

} // namespace zek
