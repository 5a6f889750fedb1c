#include "ui/iris/summarization_view_model.h"

#include "foundation/app_notifications.h"
#include "foundation/log.h"
#include "mediator/iris_manager.h"
#include "mediator/iris_view_state.h"
#include "storage/database.h"
#include "summarization/summary_engine.h"
#include "ui/design/async_button.h"
#include "ui/iris/iris_texts.h"
#include "ui/shell/analytics_events.h"
#include "ui/shell/shell_texts.h"

#include <QCoreApplication>

#include <algorithm>

namespace kavro {

namespace {

// Whether the panel still shows the finished summary `id`.
bool panelShows(const IrisManager& iris, const QString& id) {
    const IrisViewState& state = iris.irisViewState();
    return state.kind() == IrisViewState::Case::finishedSummary && state.summary() &&
           state.summary()->id() == id;
}

} // namespace

SummarizationViewModel::SummarizationViewModel(IrisEnvironment environment, Summary packet, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_packet(std::move(packet)) {
    load();
}

SummarizationViewModel::~SummarizationViewModel() = default;

void SummarizationViewModel::setPacket(Summary packet) {
    const bool reset = packet.id() != m_packet.id();
    m_packet = std::move(packet);
    if (reset) {
        m_contentHeight.reset();
        m_relevantSummary.reset();
        if (m_chatVisible) {
            m_chatVisible = false;
            emit chatVisibleChanged(false);
        }
        emit relevantSummaryChanged();
        load();
    }
    emit packetChanged(reset);
}

QString SummarizationViewModel::minutesSavedText() const {
    return QCoreApplication::translate("IrisPanel", IrisTexts::minutesSaved).arg(m_packet.readingTime());
}

bool SummarizationViewModel::transcriptAvailable() const {
    return m_packet.summaryType() == SummaryType::meeting;
}

void SummarizationViewModel::measureContent(qreal height) {
    const qreal limit = m_environment.constants.panelContentMaxHeight;
    const bool first = !m_contentHeight.has_value();
    if (!first && height <= *m_contentHeight + kMinimumExpansionDistance && height <= limit)
        return;
    if (!first && height == *m_contentHeight)
        return;
    m_contentHeight = height;
    emit contentHeightChanged(!first);
}

qreal SummarizationViewModel::cardHeight(qreal chrome) const {
    if (!m_contentHeight)
        return 0.0;
    return std::min(m_environment.constants.panelContentMaxHeight, *m_contentHeight + chrome);
}

void SummarizationViewModel::openChat() {
    if (!m_chatVisible) {
        m_chatVisible = true;
        emit chatVisibleChanged(true);
    }
    m_environment.notifications.post(QString::fromLatin1(AppNotificationName::privateTutorInit));
}

void SummarizationViewModel::closeChat() {
    if (!m_chatVisible)
        return;
    m_chatVisible = false;
    emit chatVisibleChanged(false);
}

void SummarizationViewModel::updateRelevantSummary(const Summary& summary) {
    if (summary.id() != m_packet.id())
        return;
    m_relevantSummary = summary;
}

std::unique_ptr<SummaryChatViewModel> SummarizationViewModel::makeChatModel() {
    if (!m_relevantSummary || m_environment.database == nullptr || !m_environment.chat.isComplete())
        return nullptr;
    SummaryChatViewModel::Environment chat{
        *m_environment.database,
        *m_environment.chat.vectorDB,
        *m_environment.chat.embeddingEngine,
        m_environment.chat.languageModelFactory,
        &m_environment.notifications,
        [model = QPointer(this)](ChatLocation location, const QList<Chat>& chats, const Summary&) {
            if (model)
                model->reportChatInteraction(analyticsValue(location), chats.size());
        },
    };
    if (m_environment.chat.checkInterval.count() > 0)
        chat.checkInterval = m_environment.chat.checkInterval;
    auto model =
        std::make_unique<SummaryChatViewModel>(std::move(chat), *m_relevantSummary, ChatLocation::iris);
    connect(model.get(), &SummaryChatViewModel::summaryChanged, this,
            &SummarizationViewModel::updateRelevantSummary);
    return model;
}

void SummarizationViewModel::reportChatInteraction(const QString& location, qsizetype chatCount) const {
    m_environment.capture(
        QString::fromLatin1(ShellTexts::interactedWithChatEvent),
        {{QString::fromLatin1(ShellTexts::locationProperty), location},
         {QString::fromLatin1(ShellTexts::summaryTypeProperty), analyticsValue(m_packet.summaryType())},
         {QString::fromLatin1(ShellTexts::chatCountProperty), static_cast<qint64>(chatCount)}});
}

void SummarizationViewModel::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

void SummarizationViewModel::close() {
    if (m_busy)
        return;
    setBusy(true);
    startDetached(runClose(QPointer(this), m_environment, m_packet));
}

void SummarizationViewModel::deleteSummary() {
    if (m_busy)
        return;
    setBusy(true);
    startDetached(runDelete(QPointer(this), m_environment, m_packet));
}

void SummarizationViewModel::restart() {
    startDetached(runRestart(m_environment));
}

void SummarizationViewModel::load() {
    if (m_environment.database == nullptr)
        return;
    startDetached(runLoad(QPointer(this), m_environment.database, m_packet.id()));
}

QCoro::Task<void> SummarizationViewModel::runClose(QPointer<SummarizationViewModel> self,
                                                   IrisEnvironment environment, Summary packet) {
    bool released = true;
    try {
        co_await environment.summaryEngine.releaseTaskLock();
    } catch (...) {
        released = false;
    }
    if (!released) {
        KLOG(LogLevel::kFailure, IrisTexts::failedToSaveSummary);
    } else if (panelShows(environment.irisManager, packet.id())) {
        environment.capture(
            QString::fromLatin1(ShellTexts::savedDocumentEvent),
            {{QString::fromLatin1(ShellTexts::minutesSavedProperty), packet.readingTime()},
             {QString::fromLatin1(ShellTexts::summaryTypeProperty), analyticsValue(packet.summaryType())}});
        co_await environment.summaryEngine.dismissFinishedSummaryView(packet);
    }
    if (self)
        self->setBusy(false);
}

QCoro::Task<void> SummarizationViewModel::runDelete(QPointer<SummarizationViewModel> self,
                                                    IrisEnvironment environment, Summary packet) {
    try {
        co_await environment.summaryEngine.userDeleteSummary(packet);
    } catch (...) {
        // The engine reports its own failures in the panel; anything else is only logged.
        KLOG(LogLevel::kFailure, IrisTexts::failedToDeleteSummary, std::current_exception());
    }
    if (self)
        self->setBusy(false);
}

QCoro::Task<void> SummarizationViewModel::runRestart(IrisEnvironment environment) {
    try {
        co_await environment.summaryEngine.restartSummary();
    } catch (...) {
        KLOG(LogLevel::kFailure, IrisTexts::failedToRestartSummary, std::current_exception());
    }
}

QCoro::Task<void> SummarizationViewModel::runLoad(QPointer<SummarizationViewModel> self, Database* database,
                                                  QString id) {
    std::optional<Summary> found;
    try {
        // Whole: the card shows and chats about its sections.
        found = co_await database->loadSummary(id);
    } catch (...) {
        KLOG(LogLevel::kFailure, IrisTexts::failedToLoadSummary, std::current_exception());
    }
    // A card that moved on to another summary meanwhile keeps its own.
    if (!self || !found || self->m_packet.id() != id)
        co_return;
    self->m_relevantSummary = std::move(found);
    emit self->relevantSummaryChanged();
}

} // namespace kavro
