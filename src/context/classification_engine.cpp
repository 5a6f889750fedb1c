#include "context/classification_engine.h"

#include "context/accessibility_client.h"
#include "context/log_messages.h"
#include "context/workspace_monitor.h"
#include "foundation/log.h"
#include "mediator/mediator.h"

#include <QMetaObject>

namespace kavro {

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
        KLOG(EngineLog::kClassificationFailedLevel, EngineLog::classificationFailed,
             std::current_exception());
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, classification] { runContextAction(QPointer<ClassificationEngine>(this), classification); },
        Qt::QueuedConnection);
}

QCoro::Task<void> ClassificationEngine::runContextAction(QPointer<ClassificationEngine> self,
                                                         Classification classification) {
    try {
        auto action = self->updateContextAction(classification);
        co_await std::move(action);
    } catch (...) {
        KLOG(EngineLog::kClassificationFailedLevel, EngineLog::classificationFailed,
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

    bool isValidSource = false;
    try {
        auto test = m_workspaceMonitor.isValidSource();
        isValidSource = co_await std::move(test);
    } catch (...) {
        if (self)
            submit(Classification::none);
        co_return;
    }
    if (!self)
        co_return;
    if (!isValidSource) {
        release();
        submit(Classification::none);
        co_return;
    }

    QUrl currentURL;
    try {
        auto lookup = m_workspaceMonitor.updateCurrentURLWrapper();
        currentURL = co_await std::move(lookup);
    } catch (...) {
        if (self)
            submit(Classification::none);
        co_return;
    }
    if (!self)
        co_return;
    const QString currentAppBundle = m_workspaceMonitor.currentAppBundle();

    if (m_sleepMonitor.isSleeping(currentURL, classification)) {
        release();
        submit(Classification::none);
        co_return;
    }

    const auto verdict = m_verifier.checkIsClassificationValid(classification, currentURL, currentAppBundle);
    Classification final = classification;
    if (!verdict.isValid && !verdict.replacement) {
        KLOG(EngineLog::kDefaultLevel, EngineLog::classificationPrefix +
                                           classificationCaseName(classification) + EngineLog::wasNotValid);
        final = Classification::none;
    } else if (!verdict.isValid) {
        KLOG(EngineLog::kDefaultLevel,
             EngineLog::classificationPrefix + classificationCaseName(classification) +
                 EngineLog::wasNotValidButReplaced + classificationCaseName(*verdict.replacement));
        final = *verdict.replacement;
    }
    KLOG(EngineLog::kDefaultLevel, EngineLog::endingWithClassification, classificationCaseName(final));
    submit(final);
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
