// The Today panel's cards: a kept meeting's Retry that fails says why on its
// card in words the user can act on.

#include "today_panel_fixture.h"

#include "ui/cards/summary_card.h"
#include "ui/shell/shell_texts.h"

#include <QFile>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {

// A meeting of `words` spoken words kept without a summary, its transcript
// written to `path`.
Summary keptMeeting(const QDateTime& date, const QString& path, int words = 400) {
    QFile transcript(path);
    EXPECT_TRUE(transcript.open(QIODevice::WriteOnly));
    QStringList spoken;
    for (int i = 0; i < words; ++i)
        spoken.append(QStringLiteral("budget"));
    transcript.write(spoken.join(u' ').toUtf8());
    Summary meeting;
    meeting.setTitle(QStringLiteral("Budget Review"));
    meeting.setSummaryType(SummaryType::meeting);
    meeting.setOriginalWordLength(words);
    meeting.setDate(date);
    meeting.setUserModificationDate(date);
    meeting.setContent({});
    meeting.setUrl(QUrl::fromLocalFile(path));
    return meeting;
}

// A kept meeting's Retry that fails says why on its card, also after the
// application started again, in the words of the card's other causes.
struct RetryFailure {
    const char* name;
    // Makes the Retry fail, given the model and the transcript's path.
    std::function<void(LocalModelPeer&, const QString&)> spoil;
    const char* cause;
};

class TodayRetryFailureTest : public TodayPanelTest, public ::testing::WithParamInterface<RetryFailure> {};

TEST_P(TodayRetryFailureTest, TheCardSaysWhyTheRetryFailed) {
    clock.advance(std::chrono::milliseconds(clock.now().msecsTo(kNow)));
    const QString transcript = folder->filePath(QStringLiteral("Budget Review.txt"));
    const Summary meeting = keptMeeting(QDateTime(kNow.date(), QTime(9, 0)), transcript);
    save({meeting});
    const QString cause = QString::fromLatin1(GetParam().cause);
    const auto cardIn = [&meeting](DashboardTodayView& panel) -> SummaryCard* {
        for (SummaryCard* shown : panel.cards())
            if (shown->summary().id() == meeting.id())
                return shown;
        return nullptr;
    };
    {
        DashboardTodayView& panel = open(1000, 800, QStringLiteral("Ada"), summaryEngine.get());
        SummaryCard* card = cardIn(panel);
        ASSERT_NE(card, nullptr);
        GetParam().spoil(*peer, transcript);
        const std::optional<QRectF> pill = card->retryRect();
        ASSERT_TRUE(pill);
        QTest::mouseClick(card, Qt::LeftButton, {}, pill->center().toPoint());
        waitUntil([&] { return !card->notice().busy; });
        EXPECT_EQ(card->notice().detail, cause);
        EXPECT_TRUE(card->notice().offersRetry);
    }
    // Started again: the cause was kept.
    view.reset();
    summaryEngine.reset();
    startEngines([]() -> QCoro::Task<QUrl> { co_return QUrl(); });
    DashboardTodayView& panel = open(1000, 800, QStringLiteral("Ada"), summaryEngine.get());
    waitUntil([&] { return cardIn(panel) != nullptr && cardIn(panel)->notice().detail == cause; });
    EXPECT_EQ(cardIn(panel)->notice().detail, cause);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, TodayRetryFailureTest,
    ::testing::Values(RetryFailure{"ModelAnswersNothingUsable",
                                   [](LocalModelPeer& model, const QString&) {
                                       model.answer = [](const QString&) {
                                           return QStringList{QStringLiteral("I cannot help with that.")};
                                       };
                                   },
                                   ShellTexts::causeEmptyAnswer},
                      RetryFailure{"TranscriptGone",
                                   [](LocalModelPeer&, const QString& path) { QFile::remove(path); },
                                   ShellTexts::causeTranscriptMissing}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
