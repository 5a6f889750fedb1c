#pragma once

// SummarizationViewModel: the rules of the finished summary in the Iris panel,
// without a window. The summary engine has stored the summary and holds the
// task lock while the card is shown.
//
// - Close keeps the summary: the engine frees the lock, "savedDocument" is
//   sent and the engine dismisses the card (the panel empties). The dismissal
//   happens only while the panel still shows this summary, so a state that
//   took the panel meanwhile (a meeting prompt) is never wiped. A failed lock
//   release logs "Failed to save summary" and leaves the card, so Close can be
//   pressed again.
// - Restart has the engine write the summary again; a failure is logged and
//   the card stays.
// - Delete has the engine delete the summary (it empties the panel or shows
//   the deletion failure).
// - Close and Delete are guarded: while either runs the card is busy and a
//   second press starts nothing.
// - The chat slides in over the summary (openChat: also posts
//   "private_tutor_init") and out again (closeChat). It talks about the
//   database's copy of the summary, looked up when the card is made.
// - Card state is keyed on the summary's id: a new summary with the same id
//   (a later modification) keeps the card as it is; another id starts the card
//   afresh (summary in view, its own copy looked up, height measured anew).
// - The card's height follows the measured content in steps: the first
//   measurement is always stored; later ones only when more than
//   kMinimumExpansionDistance taller than the stored one, or taller than the
//   panel's content limit. The card never shrinks while shown.
//
//   SummarizationViewModel model(environment, summary);
//   model.measureContent(412);          // the scrolled content's height
//   model.close();                      // returns at once; busy() until it ends
//
// Main thread only. Work started here outlives the model safely.

#include "storage/summary.h"
#include "ui/cards/summary_chat_view_model.h"
#include "ui/iris/iris_environment.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace kavro {

class SummarizationViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummarizationViewModel)

public:
    static constexpr qreal kMinimumExpansionDistance = 250.0;

    SummarizationViewModel(IrisEnvironment environment, Summary packet, QObject* parent = nullptr);
    ~SummarizationViewModel() override;

    [[nodiscard]] const IrisEnvironment& environment() const { return m_environment; }
    [[nodiscard]] const Summary& packet() const { return m_packet; }
    // The summary of a later finished state (see the keying above).
    void setPacket(Summary packet);

    // "4 Min Saved" for a summary that saved four minutes (shown upper-cased).
    [[nodiscard]] QString minutesSavedText() const;
    // The transcript page is offered for a meeting only.
    [[nodiscard]] bool transcriptAvailable() const;

    // The content-size rule, for each height the scrolled content reports.
    void measureContent(qreal height);
    // The stored content height; none until the first measurement.
    [[nodiscard]] std::optional<qreal> contentHeight() const { return m_contentHeight; }
    // The card's height: the stored content plus `chrome` (header, buttons,
    // padding), at most the panel's content limit; zero before any measurement.
    [[nodiscard]] qreal cardHeight(qreal chrome) const;

    [[nodiscard]] bool isChatVisible() const { return m_chatVisible; }
    void openChat();
    void closeChat();
    // The database's copy of the summary, which the chat talks about; none until found.
    [[nodiscard]] const std::optional<Summary>& relevantSummary() const { return m_relevantSummary; }
    // The chat changed its copy (its readiness mark); kept when it is still this card's summary.
    void updateRelevantSummary(const Summary& summary);
    // The chat about the relevant summary; none until it is found, or when the
    // environment has no database or chat services.
    [[nodiscard]] std::unique_ptr<SummaryChatViewModel> makeChatModel();

    // A question was asked in the chat: "interactedWithChat" with where (its
    // analytics name), the summary's kind and the messages before the question.
    void reportChatInteraction(const QString& location, qsizetype chatCount) const;

    [[nodiscard]] bool isBusy() const { return m_busy; }
    // Nothing while busy.
    void close();
    void deleteSummary();
    void restart();

signals:
    // Another summary: the card starts afresh (`reset`), or the same one changed.
    void packetChanged(bool reset);
    // `animated`: a later step (the first height is taken at once).
    void contentHeightChanged(bool animated);
    void chatVisibleChanged(bool visible);
    void relevantSummaryChanged();
    void busyChanged(bool busy);

private:
    static QCoro::Task<void> runClose(QPointer<SummarizationViewModel> self, IrisEnvironment environment,
                                      Summary packet);
    static QCoro::Task<void> runDelete(QPointer<SummarizationViewModel> self, IrisEnvironment environment,
                                       Summary packet);
    static QCoro::Task<void> runRestart(IrisEnvironment environment);
    static QCoro::Task<void> runLoad(QPointer<SummarizationViewModel> self, Database* database, QString id);
    void load();
    void setBusy(bool busy);

    IrisEnvironment m_environment;
    Summary m_packet;
    std::optional<qreal> m_contentHeight;
    bool m_chatVisible = false;
    std::optional<Summary> m_relevantSummary;
    bool m_busy = false;
};

} // namespace kavro
