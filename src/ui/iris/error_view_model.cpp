#include "ui/iris/error_view_model.h"

#include "foundation/log.h"
#include "llm/llm_errors.h"
#include "llm/model_readiness.h"
#include "mediator/iris_manager.h"
#include "summarization/summary_engine.h"
#include "ui/design/async_button.h"
#include "ui/iris/iris_texts.h"
#include "ui/iris/summary_start_memory.h"
#include "ui/shell/failure_cause.h"

#include <QCoreApplication>

namespace kavro {

ErrorViewModel::ErrorViewModel(IrisEnvironment environment, ViewAppropriateError error, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_error(std::move(error)) {
    if (!m_environment.startMemory)
        m_environment.startMemory = std::make_shared<SummaryStartMemory>();
    const auto [prefix, code] = m_error.generateInternalErrorCode();
    m_codeText = QString::number(prefix) + u'-' + QString::number(code);
    m_message = m_error.errorDescription();
    if (m_error.kind() == ViewAppropriateError::Kind::summaryGenerationFailed)
        m_cause = modelFailureCause(m_error.error());
    // No model could write it: what is missing and where to set it, in place of the general sentence.
    if (const std::optional<QString> missing = missingModel(m_error.error())) {
        m_message = *missing;
        m_cause.clear();
        m_retryNeedsModel = true;
    }
    m_offersSettings = m_environment.openModelSettings && modelSettingsCanMend(m_error.error());
    connect(&m_environment.summaryEngine, &SummaryEngine::currentHandlerChanged, this,
            &ErrorViewModel::updateOffersRetry);
    if (m_retryNeedsModel && m_environment.modelReadiness != nullptr) {
        connect(m_environment.modelReadiness, &ModelReadiness::changed, this,
                &ErrorViewModel::updateOffersRetry);
        // What the readiness knew may be older than this failure.
        m_environment.modelReadiness->refresh();
    }
    updateOffersRetry();
}

ErrorViewModel::~ErrorViewModel() = default;

QString ErrorViewModel::kindLabel() const {
    switch (m_error.kind()) {
    case ViewAppropriateError::Kind::twoFactorAuthFailed:
        return QCoreApplication::translate("ErrorView", IrisTexts::twoFactorKind).toUpper();
    case ViewAppropriateError::Kind::summaryGenerationFailed:
        return QCoreApplication::translate("ErrorView", IrisTexts::summaryKind).toUpper();
    default:
        return {};
    }
}

QString ErrorViewModel::title() {
    return QCoreApplication::translate("ErrorView", IrisTexts::oops);
}

std::optional<QString> ErrorViewModel::missingModel(const std::exception_ptr& error) {
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const ModelUnavailableError& unavailable) {
        return QString::fromUtf8(unavailable.what());
    } catch (...) {
    }
    return std::nullopt;
}

bool ErrorViewModel::engineHoldsFailedOffer() const {
    return m_error.kind() == ViewAppropriateError::Kind::summaryGenerationFailed &&
           m_environment.startMemory->isHeldBy(m_environment.summaryEngine);
}

bool ErrorViewModel::engineHoldsFailedSummary() const {
    return m_error.kind() == ViewAppropriateError::Kind::summaryGenerationFailed &&
           m_environment.summaryEngine.failedSummary() != nullptr;
}

bool ErrorViewModel::modelCanAnswer() const {
    const ModelReadiness* readiness = m_environment.modelReadiness;
    return readiness != nullptr && readiness->isKnown() && !readiness->missing();
}

void ErrorViewModel::updateOffersRetry() {
    const bool offers =
        (engineHoldsFailedOffer() || engineHoldsFailedSummary()) && (!m_retryNeedsModel || modelCanAnswer());
    if (offers == m_offersRetry)
        return;
    m_offersRetry = offers;
    emit offersRetryChanged(offers);
}

void ErrorViewModel::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

void ErrorViewModel::retry() {
    if (m_busy || !m_offersRetry)
        return;
    setBusy(true);
    startDetached(runRetry(QPointer(this), m_environment));
}

void ErrorViewModel::cancel() {
    if (m_busy)
        return;
    setBusy(true);
    startDetached(runCancel(QPointer(this), m_environment, engineHoldsFailedOffer()));
}

void ErrorViewModel::openSettings() {
    if (m_offersSettings)
        m_environment.openModelSettings();
}

QCoro::Task<void> ErrorViewModel::runRetry(QPointer<ErrorViewModel> self, IrisEnvironment environment) {
    std::exception_ptr failure;
    try {
        co_await environment.summaryEngine.restartSummary();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        KLOG(LogLevel::kFailure, IrisTexts::failedToRestartSummary, failure);
    } else {
        environment.startMemory->forget();
    }
    if (self)
        self->setBusy(false);
}

QCoro::Task<void> ErrorViewModel::runCancel(QPointer<ErrorViewModel> self, IrisEnvironment environment,
                                            bool endHeldOffer) {
    if (self && self->m_error.kind() == ViewAppropriateError::Kind::summaryGenerationFailed)
        environment.summaryEngine.forgetFailedSummary();
    if (endHeldOffer) {
        environment.startMemory->forget();
        try {
            co_await environment.summaryEngine.cancelSummary();
        } catch (...) {
            KLOG(LogLevel::kFailure, IrisTexts::failedToCancelSummary, std::current_exception());
        }
    }
    // The message closes whatever the engine did; a state the engine set meanwhile stays.
    if (environment.irisManager.irisViewState().kind() == IrisViewState::Case::error)
        co_await environment.irisManager.resetState();
    if (self)
        self->setBusy(false);
}

} // namespace kavro
