#pragma once

// An engine registered with the mediator. Engines never call each other: they
// submit state changes to the mediator, which offers each one to the engines in
// registration order until one handles it.
//
// Engines are held by std::shared_ptr; the mediator they were registered with is
// kept as a weak back reference.

#include "mediator/mediator.h"
#include "mediator/mediator_state_change.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

namespace kavro {

class ManagedObject {
public:
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    // The engine's fixed name. The task lock knows its holder by it: two objects
    // with the same name are the same holder.
    [[nodiscard]] virtual QString managedID() const = 0;

    // The mediator this engine was registered with; null before registration.
    [[nodiscard]] Mediator* mediator() const { return m_mediator.data(); }
    // Stores the back reference and logs "Set mediator <managedID> <mediator type>".
    virtual void setMediator(Mediator* mediator);

    // Offered one state; true when this engine has handled it, so no later engine
    // is asked. May throw: the mediator logs the failure and asks the next engine.
    [[nodiscard]] virtual QCoro::Task<bool> respondToStateChange(MediatorStateChange state) = 0;

protected:
    ManagedObject() = default;

private:
    QPointer<Mediator> m_mediator;
};

} // namespace kavro
