#pragma once

// The one engine mediator of the application. It registers the engines in the
// order every state is offered to them: summary, classification, meetings,
// embedding. Created once, by the composition root, after the engines; it
// lives as long as they do.
//
//   ContextEngine mediator(irisManager, {.summary = summaryEngine,
//                                        .classification = classificationEngine});
//
// An engine slot left empty is skipped (the order of the others is kept).
// Main thread, like every mediator.

#include "mediator/mediator.h"

#include <memory>

namespace kavro {

class ManagedObject;

class ContextEngine final : public Mediator {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContextEngine)

public:
    struct Engines {
        std::shared_ptr<ManagedObject> summary;
        std::shared_ptr<ManagedObject> classification;
        std::shared_ptr<ManagedObject> meetings;
        std::shared_ptr<ManagedObject> embedding;
    };

    // Registers the given engines in order; each logs its "Set mediator " line.
    ContextEngine(IrisManager& irisManager, Engines engines, QObject* parent = nullptr);
    ~ContextEngine() override;
};

} // namespace kavro
