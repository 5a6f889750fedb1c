#include "ui/iris/iris_view_model.h"

#include "foundation/app_notifications.h"
#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "mediator/iris_manager.h"
#include "summarization/summary_engine.h"
#include "ui/iris/iris_texts.h"
#include "ui/iris/summary_start_memory.h"
#include "ui/shell/appearance_manager.h"

namespace kavro {

namespace {

bool carriesStoredSummary(const IrisViewState& state) {
    return dynamic_cast<const ViewableStoredSummary*>(state.summary().get()) != nullptr;
}

} // namespace

IrisViewModel::IrisViewModel(IrisEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_state(m_environment.irisManager.irisViewState())
    , m_textSize(m_environment.appearance.textSize()) {
    if (!m_environment.startMemory)
        m_environment.startMemory = std::make_shared<SummaryStartMemory>();
    connect(&m_environment.irisManager, &IrisManager::irisViewStateChanged, this, &IrisViewModel::onState);
    connect(&m_environment.appearance, &AppearanceManager::textSizeChanged, this, &IrisViewModel::onTextSize);
}

IrisViewModel::~IrisViewModel() = default;

IrisPage IrisViewModel::pageFor(const IrisViewState& state) {
    using Case = IrisViewState::Case;
    switch (state.kind()) {
    case Case::summaryAvailable:
        return IrisPage::offer;
    case Case::finishedSummary:
        return carriesStoredSummary(state) ? IrisPage::finishedSummary : IrisPage::nothing;
    case Case::generatingSummary:
        return carriesStoredSummary(state) ? IrisPage::partialSummary : IrisPage::loading;
    case Case::error:
        return IrisPage::error;
    case Case::meetingStarted:
        return IrisPage::meetingPrompt;
    case Case::recordingMeeting:
        return IrisPage::recordingNotice;
    case Case::none:
    case Case::meetingEnded:
        return IrisPage::nothing;
    }
    return IrisPage::nothing;
}

void IrisViewModel::onState(const IrisViewState& state) {
    using Case = IrisViewState::Case;
    if (state == m_state)
        return;
    const bool caseChanged = !state.isSameCase(m_state);
    m_state = state;
    AppNotifications& notifications = m_environment.notifications;
    if (caseChanged) {
        notifications.post(QString::fromLatin1(AppNotificationName::resetIrisPosition));
        IntervalTimer& shadow = idleShadowTimer();
        shadow.start(kShadowDelay, [&shadow, &notifications] {
            shadow.stop();
            notifications.post(QString::fromLatin1(AppNotificationName::invalidatePanelShadow));
        });
        if (state.kind() == Case::generatingSummary)
            notifications.post(QString::fromLatin1(AppNotificationName::summaryCreated));
    }
    switch (state.kind()) {
    case Case::generatingSummary:
    case Case::finishedSummary:
        notifications.post(QString::fromLatin1(AppNotificationName::setPanelMovable), true);
        break;
    case Case::recordingMeeting:
        break;
    default:
        notifications.post(QString::fromLatin1(AppNotificationName::setPanelMovable), false);
        break;
    }
    emit stateChanged(m_state, caseChanged);
}

IntervalTimer& IrisViewModel::idleShadowTimer() {
    for (const auto& timer : m_shadowTimers) {
        if (!timer->isActive())
            return *timer;
    }
    m_shadowTimers.push_back(m_environment.makeShadowTimer ? m_environment.makeShadowTimer()
                                                           : std::make_unique<QtIntervalTimer>());
    return *m_shadowTimers.back();
}

void IrisViewModel::onTextSize(TextSize size) {
    if (size == m_textSize)
        return;
    m_textSize = size;
    m_environment.notifications.post(QString::fromLatin1(AppNotificationName::invalidatePanelShadow));
    emit textSizeChanged(size);
}

QCoro::Task<void> IrisViewModel::cancelSummary() {
    m_environment.capture(QString::fromLatin1(IrisTexts::canceledLoadingEvent),
                          {{QString::fromLatin1(IrisTexts::canceledLoadingItemKey),
                            QString::fromLatin1(IrisTexts::canceledLoadingItemSummary)}});
    try {
        co_await m_environment.summaryEngine.cancelSummary();
    } catch (...) {
        KLOG(LogLevel::kFailure, IrisTexts::failedToCancelSummary, std::current_exception());
    }
}

} // namespace kavro
