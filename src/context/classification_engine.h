#pragma once

// Turns the text of each screen scan into one classification state for the
// mediator.
//
// Per scan: the classifier labels the text (on the scan's thread; a failure
// is logged and the scan ends), then, on the engine's thread:
//   1. while any engine holds the task lock, nothing is submitted; once it
//      is released, the screen is read and given again: the client gives a
//      page only once, and the page the user still reads (its offer taken
//      off the panel by a meeting or a summary) is offered again;
//   2. a frontmost application that is no usable page source gives "none"
//      (a failed test too);
//   3. a page address that cannot be read gives "none";
//   4. a page put to sleep gives "none";
//   5. the website rules keep, replace or reject the class (rejected: "none");
// and the result is submitted. Where the source test answers no or the page
// sleeps, the engine first releases the task lock, should it hold it.
//
// The engine handles `sleep` states only: it puts their page (or class) to
// sleep in its sleep monitor.
//
// Threads: create the engine on the main thread, with the workspace monitor
// (whose operations it awaits there). processScreenContent() may be called
// from any thread.

#include "context/accessibility_receiver.h"
#include "context/c1_core.h"
#include "context/classification_verifier.h"
#include "context/sleep_monitor.h"
#include "mediator/managed_object.h"

#include <QCoro/QCoroTask>
#include <QLatin1String>
#include <QObject>
#include <QPointer>

#include <memory>

namespace kavro {

class AccessibilityClient;
class Clock;
class DomainExtractor;
class WorkspaceMonitor;

class ClassificationEngine final : public QObject, public ManagedObject, public AccessibilityReceiver {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassificationEngine)

public:
    static constexpr QLatin1String kManagedID{"ClassificationEngine"};

    struct Environment {
        WorkspaceMonitor& workspaceMonitor;
        DomainExtractor& domainExtractor;
        const Clock& clock;
        // None: a classifier with the shipped model.
        std::unique_ptr<C1Core> c1Core;
        // The engine receives this client's scans while it lives; none: the
        // caller delivers scans itself.
        AccessibilityClient* accessibilityClient = nullptr;
    };

    explicit ClassificationEngine(Environment environment, QObject* parent = nullptr);
    // Stops receiving scans (waiting for one being delivered).
    ~ClassificationEngine() override;

    // "ClassificationEngine".
    [[nodiscard]] QString managedID() const override;
    // Also follows the mediator's task lock (step 1 above).
    void setMediator(Mediator* mediator) override;
    // True for `sleep` states, which go to the sleep monitor; false for the rest.
    [[nodiscard]] QCoro::Task<bool> respondToStateChange(MediatorStateChange state) override;

    // Classifies `text` and starts the scan's action on the engine's thread.
    void processScreenContent(QString text) override;
    // Decides and submits the state for one scan's class (steps 1-5 above).
    [[nodiscard]] QCoro::Task<void> updateContextAction(Classification classification);

    [[nodiscard]] const C1Core& c1Core() const { return *m_c1Core; }
    [[nodiscard]] SleepMonitor& sleepMonitor() { return m_sleepMonitor; }

signals:
    // A scan's action has ended, whatever it submitted.
    void contextActionFinished();

private:
    static QCoro::Task<void> runContextAction(QPointer<ClassificationEngine> self,
                                              Classification classification);
    void submit(Classification classification);
    void release();
    void taskLockReleased();

    std::unique_ptr<C1Core> m_c1Core;
    WorkspaceMonitor& m_workspaceMonitor;
    SleepMonitor m_sleepMonitor;
    ClassificationVerifier m_verifier;
    QPointer<AccessibilityClient> m_accessibilityClient;
};

} // namespace kavro
