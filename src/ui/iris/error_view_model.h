#pragma once

// ErrorViewModel: what the error view shows for a failure, and its two
// actions. Every failure shows a header row (a kind label, "2FA" or "SUMMARY",
// for the two kinds that have one, and the code "prefix-code"), "Oops..." and
// the failure's sentence, and where the cause is known one more line that
// says which and what to do (the service refused the key, the model server
// cannot be reached, it failed with a 5xx status (named), the answer was cut
// off after the server had begun it, the model answered nothing). "Retry" is offered only for
// a failed summary while the summary engine still holds it: the offer that
// failed to start, or the summary that failed while it was written; it
// restarts it. "Cancel" closes every failure: for a failed summary whose offer
// the engine still holds it ends that offer in the engine (which empties the
// panel); otherwise it lets the engine's failed summary go and empties the
// panel. While an action runs both buttons are disabled. A summary that could
// not start because no language model can write it shows, in place of the
// failure's sentence, what is missing and where to set it; its "Retry" waits
// until a model can answer (ModelReadiness), since it could only fail the
// same way before. Where the Language Model settings can mend the failure
// (a key or a model missing, the key refused, the server out of reach:
// modelSettingsCanMend()), it offers the way there; the message stays, for
// a "Retry" once the settings are mended.
//
//   ErrorViewModel model(environment, *state.viewAppropriateError());
//   model.retry();
//   if (model.offersSettings()) model.openSettings();
//
// Main thread only.

#include "foundation/view_appropriate_error.h"
#include "ui/iris/iris_environment.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <optional>

namespace kavro {

class ErrorViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ErrorViewModel)

public:
    ErrorViewModel(IrisEnvironment environment, ViewAppropriateError error, QObject* parent = nullptr);
    ~ErrorViewModel() override;

    [[nodiscard]] const ViewAppropriateError& error() const { return m_error; }
    // The kind label as shown (upper case); empty for kinds without one.
    [[nodiscard]] QString kindLabel() const;
    // The two codes joined by a hyphen, e.g. "150-2", "600--1009".
    [[nodiscard]] QString codeText() const { return m_codeText; }
    [[nodiscard]] static QString title();
    // The failure's sentence, shown as it is.
    [[nodiscard]] QString message() const { return m_message; }
    // What went wrong and what to do, where the cause is known (modelFailureCause()); empty otherwise.
    [[nodiscard]] QString cause() const { return m_cause; }
    // What is missing when no language model could take the task; none for any other failure.
    [[nodiscard]] static std::optional<QString> missingModel(const std::exception_ptr& error);

    [[nodiscard]] bool offersRetry() const { return m_offersRetry; }
    // Whether the way to the Language Model settings is offered.
    [[nodiscard]] bool offersSettings() const { return m_offersSettings; }
    [[nodiscard]] bool isBusy() const { return m_busy; }

    // Nothing while busy; retry() also nothing while not offered.
    void retry();
    void cancel();
    // Opens the settings at "Language Model"; nothing while not offered.
    void openSettings();

signals:
    void offersRetryChanged(bool offers);
    void busyChanged(bool busy);

private:
    static QCoro::Task<void> runRetry(QPointer<ErrorViewModel> self, IrisEnvironment environment);
    static QCoro::Task<void> runCancel(QPointer<ErrorViewModel> self, IrisEnvironment environment,
                                       bool endHeldOffer);
    void updateOffersRetry();
    [[nodiscard]] bool engineHoldsFailedOffer() const;
    [[nodiscard]] bool engineHoldsFailedSummary() const;
    [[nodiscard]] bool modelCanAnswer() const;
    void setBusy(bool busy);

    IrisEnvironment m_environment;
    ViewAppropriateError m_error;
    QString m_codeText;
    QString m_message;
    QString m_cause;
    // No model could take the summary: Retry waits until one can.
    bool m_retryNeedsModel = false;
    bool m_offersRetry = false;
    bool m_offersSettings = false;
    bool m_busy = false;
};

} // namespace kavro
