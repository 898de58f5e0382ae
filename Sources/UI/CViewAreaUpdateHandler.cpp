/*
 * Default reactions to layout reports: with isDebug set, both rectangles go to the log, and a
 * compact size request succeeds without changing anything.
 */
#include "CViewAreaUpdateHandler.h"

#include "CConsole.h"

namespace zek {

CViewAreaUpdateHandler::~CViewAreaUpdateHandler() = default;

long CViewAreaUpdateHandler::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) {
    if (!isDebug) return 0;
    // The %s in the format below takes narrow characters, so a wide name is converted first.
    const CString name = debugName.isWide() ? debugName.convertToASCII() : debugName;
    const CString totalText(total);
    const CString clipText = clip == total ? CString("no") : CString(clip);
    CConsole::writeToLogFormat("handleViewAreaUpdate \"%s\" Total=%s Clip=%s", name.getCStr(), totalText.getCStr(),
                               clipText.getCStr());
    return 0;
}

long CViewAreaUpdateHandler::updateCompactSize() {
    return 0;
}

} // namespace zek
