#include "ui/iris/summary_start_memory.h"

#include "summarization/summary_engine.h"

namespace kavro {

bool SummaryStartMemory::isHeldBy(const SummaryEngine& engine) const {
    const std::shared_ptr<SummaryHandler> handler = m_handler.lock();
    return handler != nullptr && handler == engine.currentHandler();
}

} // namespace kavro
