#include "ui/iris/available_summary_view_model.h"

#include "foundation/log.h"
#include "foundation/view_appropriate_error.h"
#include "mediator/iris_manager.h"
#include "summarization/summary_engine.h"
#include "ui/design/async_button.h"
#include "ui/iris/iris_texts.h"
#include "ui/iris/summary_start_memory.h"

namespace kavro {

AvailableSummaryViewModel::AvailableSummaryViewModel(IrisEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment)) {
    if (!m_environment.startMemory)
        m_environment.startMemory = std::make_shared<SummaryStartMemory>();
}

AvailableSummaryViewModel::~AvailableSummaryViewModel() = default;

void AvailableSummaryViewModel::setHovering(bool hovering) {
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    emit hoveringChanged(hovering);
}

QMarginsF AvailableSummaryViewModel::labelPadding() const {
    return m_hovering ? QMarginsF(16, 4, 0, 4) : QMarginsF(16, 8, 16, 8);
}

void AvailableSummaryViewModel::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

void AvailableSummaryViewModel::create() {
    if (m_busy)
        return;
    setBusy(true);
    startDetached(runCreate(QPointer(this), m_environment));
}

void AvailableSummaryViewModel::dismiss() {
    if (m_busy)
        return;
    setBusy(true);
    startDetached(runDismiss(QPointer(this), m_environment));
}

QCoro::Task<void> AvailableSummaryViewModel::runCreate(QPointer<AvailableSummaryViewModel> self,
                                                       IrisEnvironment environment) {
    // Kept so that the error view can tell whether the engine still holds this offer.
    const std::shared_ptr<SummaryStartMemory> memory = environment.startMemory;
    memory->remember(environment.summaryEngine.currentHandler());
    std::exception_ptr failure;
    try {
        co_await environment.summaryEngine.createSummary();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        KLOG(LogLevel::kFailure, IrisTexts::failedToStartSummarization, failure);
        co_await environment.irisManager.updateState(IrisViewState::error(
            ViewAppropriateError(ViewAppropriateError::Kind::summaryGenerationFailed, failure)));
    } else {
        memory->forget();
    }
    if (self)
        self->setBusy(false);
}

QCoro::Task<void> AvailableSummaryViewModel::runDismiss(QPointer<AvailableSummaryViewModel> self,
                                                        IrisEnvironment environment) {
    const std::optional<QUrl> url = co_await environment.summaryEngine.dismissAvailableSummaryView();
    QVariantMap properties;
    if (url)
        properties.insert(QString::fromLatin1(IrisTexts::dismissedSummarySiteKey), url->toString());
    environment.capture(QString::fromLatin1(IrisTexts::dismissedSummaryEvent), properties);
    if (self)
        self->setBusy(false);
}

} // namespace kavro
