#pragma once

// Passes state changes between the engines and keeps the one task lock.
//
// Each submitted state gets its own delivery task on the main thread's event
// loop: the state is offered to the engines registered at submission, in
// registration order, until one handles it; an engine that throws is logged and
// skipped. A "none" or "other" classification that nobody handles empties the
// Iris panel, unless an engine holds the task lock. Deliveries of different
// states are not ordered against each other and may overlap.
//
// The task lock lets one engine at a time run a task the user sees in the Iris
// panel. It knows its holder by managed identifier: the same identifier may take
// it again, and only that identifier releases it.
//
// A holder whose task only shows a finished result (a summary already stored,
// on screen until the user closes it) lets the lock be taken
// (yieldTaskLock()): the lock stays held, so nothing is offered meanwhile,
// but an engine that needs the panel for a meeting gains it over the holder,
// which hears so (taskLockTakenOver()) and lets its result go. Gaining the lock
// again, or releasing it, ends the yield.
//
// Registration, the lock and submission may be used from any thread.

#include "mediator/mediator_state_change.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace kavro {

class IrisManager;
class ManagedObject;

class Mediator : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Mediator)

public:
    // Lives on the main thread, where states are delivered; `irisManager` must
    // outlive every delivery that may still reset it.
    explicit Mediator(IrisManager& irisManager, QObject* parent = nullptr);
    ~Mediator() override;

    // Sets the object's mediator to this one, then appends it to the engines.
    // Nothing guards against registering an object twice.
    virtual void registerObject(std::shared_ptr<ManagedObject> object);

    // True while any engine holds the task lock.
    [[nodiscard]] virtual bool isTaskLocked() const;
    // Takes the lock when it is free, already held under the same managed
    // identifier, or yielded by its holder (which is told); true when
    // `lockingObject` holds it afterwards. A refusal logs nothing.
    [[nodiscard]] virtual bool gainTaskLock(const ManagedObject& lockingObject);
    // Frees the lock when it is held under `lockingObject`'s identifier; true when freed.
    virtual bool releaseTaskLock(const ManagedObject& lockingObject);
    // The holder's task only shows a finished result from now on: another
    // engine's gainTaskLock() takes the lock over. Nothing unless `holder` holds it.
    virtual void yieldTaskLock(const ManagedObject& holder);
    // Whether the lock is held and yielded.
    [[nodiscard]] bool isTaskLockYielded() const;

    // Starts delivering `state` and returns at once; the submitter is not told who
    // handled it.
    virtual void submitStateUpdate(MediatorStateChange state);

    // The registered engines, in registration order.
    [[nodiscard]] QList<std::shared_ptr<ManagedObject>> managedObjects() const;
    // The managed identifier holding the task lock, if any.
    [[nodiscard]] std::optional<QString> taskLockHolder() const;

signals:
    // The task lock was freed; emitted on the releasing thread.
    void taskLockReleased();
    // The holder yielded the lock: another engine may gain it now.
    void taskLockYielded();
    // `previousHolder` yielded the lock and another engine gained it; emitted
    // on the gaining thread, before gainTaskLock() returns.
    void taskLockTakenOver(const QString& previousHolder);

private:
    static QCoro::Task<void> deliver(QPointer<Mediator> self, QList<std::shared_ptr<ManagedObject>> engines,
                                     MediatorStateChange state);

    // Guards the members below; held only for their reads and writes (and the
    // log line that goes with a lock change), never while calling an engine.
    mutable std::mutex m_mutex;
    std::optional<QString> m_taskLock;
    bool m_taskLockYielded = false;
    QList<std::shared_ptr<ManagedObject>> m_managedObjects;

    QPointer<IrisManager> m_irisManager;
};

} // namespace kavro
