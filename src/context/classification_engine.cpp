#include "context/classification_engine.h"

#include "context/accessibility_client.h"
#include "context/context_texts.h"
#include "context/workspace_monitor.h"
#include "foundation/log.h"
#include "foundation/posted_call.h"
#include "mediator/mediator.h"

#include <optional>

namespace kavro {

namespace {

// What a workspace query answers, or nothing when it fails: the update then
// ends without a classification.
template <typename T>
QCoro::Task<std::optional<T>> unlessItFails(QCoro::Task<T> query) {
    try {
        co_return co_await std::move(query);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

ClassificationEngine::ClassificationEngine(Environment environment, QObject* parent)
    : QObject(parent)
    , m_c1Core(environment.c1Core ? std::move(environment.c1Core) : std::make_unique<C1Core>())
    , m_workspaceMonitor(environment.workspaceMonitor)
    , m_sleepMonitor(environment.clock,
                     [monitor = &environment.workspaceMonitor] { return monitor->currentAppBundle(); })
    , m_verifier(environment.domainExtractor)
    , m_accessibilityClient(environment.accessibilityClient) {
    if (m_accessibilityClient)
        m_accessibilityClient->setAccessibilityReceiver(this);
}

ClassificationEngine::~ClassificationEngine() {
    if (m_accessibilityClient && m_accessibilityClient->accessibilityReceiver() == this)
        m_accessibilityClient->setAccessibilityReceiver(nullptr);
}

QString ClassificationEngine::managedID() const {
    return QString(kManagedID);
}

void ClassificationEngine::setMediator(Mediator* mediator) {
    if (Mediator* previous = this->mediator())
        disconnect(previous, &Mediator::taskLockReleased, this, &ClassificationEngine::taskLockReleased);
    ManagedObject::setMediator(mediator);
    if (mediator != nullptr)
        connect(mediator, &Mediator::taskLockReleased, this, &ClassificationEngine::taskLockReleased);
}

QCoro::Task<bool> ClassificationEngine::respondToStateChange(MediatorStateChange state) {
    if (const auto* sleep = std::get_if<SleepChange>(&state)) {
        m_sleepMonitor.push(sleep->url, sleep->classification);
        co_return true;
    }
    co_return false;
}

void ClassificationEngine::processScreenContent(QString text) {
    // Classified here, on the scan's thread, so the engine's thread only
    // decides; the client waits for this call before the engine can go away.
    Classification classification = Classification::none;
    try {
        classification = m_c1Core->predictContext(text);
    } catch (...) {
        KLOG(ContextTexts::kClassificationFailedLevel, ContextTexts::classificationFailed,
             std::current_exception());
        return;
    }
    postTo(this, [this, classification] {
        runContextAction(QPointer<ClassificationEngine>(this), classification);
    });
}

QCoro::Task<void> ClassificationEngine::runContextAction(QPointer<ClassificationEngine> self,
                                                         Classification classification) {
    try {
        auto action = self->updateContextAction(classification);
        co_await std::move(action);
    } catch (...) {
        KLOG(ContextTexts::kClassificationFailedLevel, ContextTexts::classificationFailed,
             std::current_exception());
    }
    if (self)
        emit self->contextActionFinished();
}

QCoro::Task<void> ClassificationEngine::updateContextAction(Classification classification) {
    const QPointer<ClassificationEngine> self(this);
    const Mediator* mediator = this->mediator();
    if (mediator == nullptr || mediator->isTaskLocked())
        co_return;

    const std::optional<bool> isValidSource = co_await unlessItFails(m_workspaceMonitor.isValidSource());
    if (!self)
        co_return;
    if (!isValidSource) {
        submit(Classification::none);
        co_return;
    }
    if (!*isValidSource) {
        release();
        submit(Classification::none);
        co_return;
    }

    const std::optional<QUrl> lookedUp = co_await unlessItFails(m_workspaceMonitor.updateCurrentURLWrapper());
    if (!self)
        co_return;
    if (!lookedUp) {
        submit(Classification::none);
        co_return;
    }
    const QUrl currentURL = *lookedUp;
    const QString currentAppBundle = m_workspaceMonitor.currentAppBundle();

    if (m_sleepMonitor.isSleeping(currentURL, classification)) {
        release();
        submit(Classification::none);
        co_return;
    }

    const auto verdict = m_verifier.checkIsClassificationValid(classification, currentURL, currentAppBundle);
    Classification final = classification;
    if (!verdict.isValid && !verdict.replacement) {
        KLOG(ContextTexts::kDefaultLevel, ContextTexts::classificationPrefix +
                                              classificationCaseName(classification) +
                                              ContextTexts::wasNotValid);
        final = Classification::none;
    } else if (!verdict.isValid) {
        KLOG(ContextTexts::kDefaultLevel,
             ContextTexts::classificationPrefix + classificationCaseName(classification) +
                 ContextTexts::wasNotValidButReplaced + classificationCaseName(*verdict.replacement));
        final = *verdict.replacement;
    }
    KLOG(ContextTexts::kDefaultLevel, ContextTexts::endingWithClassification, classificationCaseName(final));
    submit(final);
}

void ClassificationEngine::taskLockReleased() {
    if (m_accessibilityClient)
        m_accessibilityClient->deliverAgain();
}

void ClassificationEngine::submit(Classification classification) {
    if (Mediator* mediator = this->mediator())
        mediator->submitStateUpdate(ClassificationChange{classification});
}

void ClassificationEngine::release() {
    if (Mediator* mediator = this->mediator())
        (void)mediator->releaseTaskLock(*this);
}

} // namespace kavro
