#include "mediator/mediator.h"

#include "foundation/log.h"
#include "foundation/posted_call.h"
#include "mediator/iris_manager.h"
#include "mediator/managed_object.h"
#include "mediator/mediator_texts.h"

#include <QMetaObject>

#include <exception>

namespace kavro {

namespace {

// Classes after which, when no engine takes them up, the panel has nothing to offer.
bool resetsIrisWhenUnhandled(const MediatorStateChange& state) {
    const auto* change = std::get_if<ClassificationChange>(&state);
    return change != nullptr && (change->classification == Classification::none ||
                                 change->classification == Classification::other);
}

} // namespace

Mediator::Mediator(IrisManager& irisManager, QObject* parent)
    : QObject(parent)
    , m_irisManager(&irisManager) {}

Mediator::~Mediator() = default;

void Mediator::registerObject(std::shared_ptr<ManagedObject> object) {
    if (!object)
        return;
    object->setMediator(this);
    const std::lock_guard lock(m_mutex);
    m_managedObjects.append(std::move(object));
}

bool Mediator::isTaskLocked() const {
    const std::lock_guard lock(m_mutex);
    return m_taskLock.has_value();
}

bool Mediator::gainTaskLock(const ManagedObject& lockingObject) {
    QString id = lockingObject.managedID();
    std::optional<QString> takenFrom;
    {
        // The test and the take are one step, so two engines can never both gain it.
        const std::lock_guard lock(m_mutex);
        if (m_taskLock && *m_taskLock != id) {
            if (!m_taskLockYielded)
                return false;
            takenFrom = m_taskLock;
            KLOG(MediatorTexts::kDefaultLevel, MediatorTexts::taskLockTakenOver + *m_taskLock);
        }
        KLOG(MediatorTexts::kDefaultLevel, MediatorTexts::taskLockGained + id);
        m_taskLock = std::move(id);
        m_taskLockYielded = false;
    }
    // Outside the mutex: the former holder lets its result go at once, and may ask about the lock.
    if (takenFrom)
        emit taskLockTakenOver(*takenFrom);
    return true;
}

void Mediator::yieldTaskLock(const ManagedObject& holder) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_taskLock || *m_taskLock != holder.managedID() || m_taskLockYielded)
            return;
        m_taskLockYielded = true;
    }
    emit taskLockYielded();
}

bool Mediator::isTaskLockYielded() const {
    const std::lock_guard lock(m_mutex);
    return m_taskLockYielded;
}

bool Mediator::releaseTaskLock(const ManagedObject& lockingObject) {
    const QString id = lockingObject.managedID();
    {
        const std::lock_guard lock(m_mutex);
        if (!m_taskLock || *m_taskLock != id)
            return false;
        KLOG(MediatorTexts::kDefaultLevel, MediatorTexts::taskLockReleased + id);
        m_taskLock.reset();
        m_taskLockYielded = false;
    }
    // Outside the mutex: a receiver on this thread may take the lock at once.
    emit taskLockReleased();
    return true;
}

void Mediator::submitStateUpdate(MediatorStateChange state) {
    // Queued even on the main thread: the submitter (often an engine in the middle
    // of its own delivery) returns before any engine sees the state.
    postTo(this, [this, engines = managedObjects(), state = std::move(state)]() mutable {
        deliver(QPointer<Mediator>(this), std::move(engines), std::move(state));
    });
}

QList<std::shared_ptr<ManagedObject>> Mediator::managedObjects() const {
    const std::lock_guard lock(m_mutex);
    return m_managedObjects;
}

std::optional<QString> Mediator::taskLockHolder() const {
    const std::lock_guard lock(m_mutex);
    return m_taskLock;
}

QCoro::Task<void> Mediator::deliver(QPointer<Mediator> self, QList<std::shared_ptr<ManagedObject>> engines,
                                    MediatorStateChange state) {
    for (const std::shared_ptr<ManagedObject>& engine : engines) {
        bool handled = false;
        try {
            auto response = engine->respondToStateChange(state);
            handled = co_await std::move(response);
        } catch (...) {
            KLOG(MediatorTexts::kEngineFailureLevel, engine->managedID() + MediatorTexts::failedToRespond,
                 std::current_exception());
        }
        if (!self)
            co_return;
        if (handled)
            co_return;
    }

    if (!resetsIrisWhenUnhandled(state) || self->taskLockHolder().has_value())
        co_return;
    const QPointer<IrisManager> irisManager = self->m_irisManager;
    if (!irisManager)
        co_return;
    auto reset = irisManager->updateState(IrisViewState::none());
    co_await std::move(reset);
}

} // namespace kavro
