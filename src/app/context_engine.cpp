#include "app/context_engine.h"

#include "mediator/managed_object.h"

namespace kavro {

ContextEngine::ContextEngine(IrisManager& irisManager, Engines engines, QObject* parent)
    : Mediator(irisManager, parent) {
    for (auto& engine : {engines.summary, engines.classification, engines.meetings, engines.embedding}) {
        if (engine)
            registerObject(engine);
    }
}

ContextEngine::~ContextEngine() = default;

} // namespace kavro
