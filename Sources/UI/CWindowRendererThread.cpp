#include "CWindowRendererThread.h"

#include "CErrorCode.h"
#include "CWindowRenderer.h"

namespace zek {

long CWindowRendererThread::performWork() {
    for (bool hasMore = true; hasMore;)
        if (long err = renderer_->renderNextSector(hasMore)) return createErrorCode(err, SourcePath, 31);
    return 0;
}

} // namespace zek
