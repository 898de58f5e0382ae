#pragma once
#include "CRectangle.h"
#include "CString.h"

namespace zek {

// The interface through which a layout area (CViewArea) reports to its view:
// the area's new rectangles, and the request for a compact size while the area
// is in the recompact batch. Views derive from it as their second base; the
// view layer fills isDebug and debugName. Called on the UI thread from
// CViewArea::updateDelayedOperations only.
class CViewAreaUpdateHandler : public CCheckedObject {
public:
    virtual ~CViewAreaUpdateHandler();

    // total is the unclipped rectangle (for a scrollable area the whole content
    // plane), clip the part that can be seen; a hidden area reports two zero
    // rectangles. The default writes the report to the log when isDebug is set:
    //   handleViewAreaUpdate "<debugName>" Total=<total> Clip=<clip, or no when equal>
    virtual long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip);
    // Lets a content view set its area's compact size (setCompactSizeX/Y).
    // The default does nothing.
    virtual long updateCompactSize();

    unsigned char isDebug = 0; // the view's "debug" attribute
    CString debugName;         // the view's full object name
};

} // namespace zek
