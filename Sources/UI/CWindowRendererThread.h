#pragma once
#include "CWorkerThreadPool.h"

namespace zek {

class CWindowRenderer;

// The job of one render worker: draws pending sectors of its window until none is
// left. Made per render pass and owned by the persistent thread that runs it; the
// window is not owned and outlives the job (the pass waits for every worker).
class CWindowRendererThread : public CWorkerThread {
public:
    static constexpr char const* SourcePath = "/derize/Sources/UI/CWindowRendererThread";

    explicit CWindowRendererThread(CWindowRenderer* renderer) : renderer_(renderer) {}

    long performWork() override;

private:
    CWindowRenderer* renderer_;
};

} // namespace zek
