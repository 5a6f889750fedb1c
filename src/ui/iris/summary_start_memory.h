#pragma once

// SummaryStartMemory: remembers the offer whose start failed in the panel, so
// that the error view that follows can tell whether the summary engine still
// holds that offer — then "Retry" starts it again and "Cancel" ends it in the
// engine — or has moved on (the failed summary is gone, or another one took
// its place), when only closing the message is left.
//
//   memory.remember(engine.currentHandler());      // the offer, before starting it
//   ...start failed...
//   if (memory.isHeldBy(engine)) offerRetry();
//
// Main thread only.

#include <memory>

namespace kavro {

class SummaryEngine;
class SummaryHandler;

class SummaryStartMemory final {
public:
    void remember(const std::shared_ptr<SummaryHandler>& handler) { m_handler = handler; }
    void forget() { m_handler.reset(); }
    // Whether the remembered offer is still the engine's current handler.
    [[nodiscard]] bool isHeldBy(const SummaryEngine& engine) const;

private:
    std::weak_ptr<SummaryHandler> m_handler;
};

} // namespace kavro
