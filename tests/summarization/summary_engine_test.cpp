#include "summarization/summary_engine.h"

#include "foundation/clock.h"
#include "foundation/failure_cases.h"
#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "mediator/iris_manager.h"
#include "mediator/mediator.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/background_summary_handler.h"
#include "summarization/foreground_summary_handler.h"
#include "summarization/summarization_errors.h"
#include "summarization/summarization_texts.h"
#include "summarization/summary_failure_causes.h"
#include "summarization/summary_pipeline.h"
#include "summarization/theme_id_provider.h"
#include "summarization_test_support.h"
#include "summary_engine_fixture.h"
#include "support/test_support.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace kavro;
using namespace kavro::test;
using namespace std::chrono_literals;
using Case = IrisViewState::Case;

namespace {

// A Qt-free timer the test fires by hand; it outlives the handler that made it.
class ForwardingTimer final : public IntervalTimer {
public:
    explicit ForwardingTimer(std::shared_ptr<ManualIntervalTimer> timer)
        : m_timer(std::move(timer)) {}
    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override {
        m_timer->start(interval, std::move(onTick));
    }
    void stop() override { m_timer->stop(); }
    [[nodiscard]] bool isActive() const override { return m_timer->isActive(); }
    [[nodiscard]] std::chrono::milliseconds interval() const override { return m_timer->interval(); }

private:
    std::shared_ptr<ManualIntervalTimer> m_timer;
};

QString proseOfWords(int words) {
    QStringList list;
    for (int i = 0; i < words; ++i)
        list.append(QStringLiteral("word%1").arg(i));
    return list.join(u' ');
}

ClassificationChange classified(Classification classification) {
    return ClassificationChange{classification};
}

class SummaryEngineTest : public SummaryEngineFixture {
protected:
    void SetUp() override {
        defaults.registerAppDefaults();
        source->pages.insert(
            page, DownloadedContent{QStringLiteral("Solar"), proseOfWords(300), SummaryType::article});
        source->pages.insert(
            otherPage, DownloadedContent{QStringLiteral("Wind"), proseOfWords(120), SummaryType::article});
        source->pages.insert(transcript, DownloadedContent{QStringLiteral("Weekly Sync"), proseOfWords(200),
                                                           SummaryType::meeting});
        startEngine([this] { return lookUp(this); },
                    [this]() -> std::unique_ptr<IntervalTimer> {
                        if (useQtTimers)
                            return std::make_unique<QtIntervalTimer>();
                        timers.push_back(std::make_shared<ManualIntervalTimer>());
                        return std::make_unique<ForwardingTimer>(timers.back());
                    },
                    {recorder});
    }

    static QCoro::Task<QUrl> lookUp(SummaryEngineTest* test) {
        ++test->lookups;
        while (test->lookupHeld)
            co_await QCoro::sleepFor(2ms);
        if (test->lookupFails)
            throw std::runtime_error("no browser in front");
        co_return test->currentURL;
    }

    bool respond(MediatorStateChange state) { return await(engine->respondToStateChange(std::move(state))); }
    bool read(QUrl url) {
        currentURL = std::move(url);
        return respond(classified(Classification::reading));
    }
    void accept(QUrl url) {
        currentURL = std::move(url);
        await(engine->createSummary());
    }
    [[nodiscard]] Case irisCase() const { return iris.irisViewState().kind(); }
    void waitForIris(Case expected) {
        waitUntil([&] { return irisCase() == expected; });
    }
    [[nodiscard]] std::shared_ptr<ForegroundSummaryHandler> foreground() const {
        return std::dynamic_pointer_cast<ForegroundSummaryHandler>(engine->currentHandler());
    }
    // Every stored summary, whole.
    [[nodiscard]] QList<Summary> stored() {
        const LocalAppData data = await(database.appData());
        QList<Summary> whole;
        for (const QString& id : data.summaries.keys())
            whole.append(*await(database.loadSummary(id)));
        return whole;
    }
    [[nodiscard]] std::optional<QString> lockHolder() const { return mediator.taskLockHolder(); }
    // The sleep states submitted so far, as their URLs (an empty URL for none).
    [[nodiscard]] QList<QUrl> sleeps() const {
        QList<QUrl> urls;
        for (const auto& state : recorder->states)
            if (const auto* sleep = std::get_if<SleepChange>(&state)) {
                EXPECT_EQ(sleep->classification, Classification::reading);
                urls.append(sleep->url.value_or(QUrl()));
            }
        return urls;
    }
    // The URLs of the summaries reported failed so far.
    [[nodiscard]] QList<QUrl> failedSummaries() const {
        QList<QUrl> urls;
        for (const auto& state : recorder->states)
            if (const auto* failed = std::get_if<SummaryFailedChange>(&state))
                urls.append(failed->url);
        return urls;
    }
    // Runs the offer through to the finished view.
    Summary summarizeToTheEnd(const QUrl& url) {
        EXPECT_TRUE(read(url));
        accept(url);
        waitForIris(Case::finishedSummary);
        return std::dynamic_pointer_cast<const ViewableStoredSummary>(iris.irisViewState().summary())
            ->summary();
    }

    const QUrl page{QStringLiteral("https://example.com/solar")};
    const QUrl otherPage{QStringLiteral("https://example.com/wind")};
    const QUrl transcript{QStringLiteral("file:///home/user/transcripts/Weekly%20Sync.txt")};

    QUrl currentURL;
    bool lookupFails = false;
    // While set, address lookups wait until it is cleared.
    bool lookupHeld = false;
    int lookups = 0;
    bool useQtTimers = false;
    std::vector<std::shared_ptr<ManualIntervalTimer>> timers;
    std::shared_ptr<RecordingEngine> recorder = std::make_shared<RecordingEngine>();
    LockHolder meetings;
};

// Page text carries line breaks between its blocks: a page read in the
// browser counts as many words as the same text imported.
TEST(SummaryPipelineWords, AnyWhiteSpaceSeparatesWords) {
    const std::pair<const char16_t*, qint64> cases[] = {
        {u"", 0},
        {u"   ", 0},
        {u"ferry", 1},
        {u"two  words", 2},
        {u"two\nwords", 2},
        {u" lead and trail ", 3},
        {u"tab\tseparated words", 3},
        {u"the\tferry\r\nleaves", 3},
        {u"the\u00a0ferry\u2003leaves\u2029at dawn", 5},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(SummaryPipeline::countWords(QString::fromUtf16(text)), words)
            << QString::fromUtf16(text).toStdString();
}

TEST(NextThemeIDProvider, TakesTheThemeAfterTheNewestSummary) {
    QTemporaryDir folder;
    SQLDatabase database(SQLDatabaseOptions{false, folder.path(), {}});
    NextThemeIDProvider themes;
    EXPECT_EQ(await(themes.getThemeID(database)), 0) << "Pink when nothing is stored";

    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const auto summary = [&](qint64 theme, int minutes) {
        Summary s;
        s.setThemeColor(theme);
        s.setDate(start.addSecs(minutes * 60));
        s.setUserModificationDate(s.date());
        return s;
    };
    await(database.saveSummaries({summary(2, 0), summary(4, 10), summary(0, 5)}));
    EXPECT_EQ(await(themes.getThemeID(database)), 0) << "after Orange comes Pink";
    await(database.saveSummaries({summary(1, 20)}));
    EXPECT_EQ(await(themes.getThemeID(database)), 2);
    await(database.saveSummaries({summary(-3, 30)}));
    EXPECT_EQ(await(themes.getThemeID(database)), 3) << "a stored colour out of range still gives a theme";
}

// A state offered while nothing has started: what the engine answers and what it leaves behind.
TEST_F(SummaryEngineTest, IntakeWithoutASummaryInProgress) {
    enum class Before { idle, offer };
    enum class Handler { none, sameOffer, newOffer };
    struct Row {
        const char* name;
        Before before;
        MediatorStateChange state;
        bool handled;
        Handler handler;
        Case iris;
    };
    const Row rows[] = {
        {"readingMakesAnOffer", Before::idle, classified(Classification::reading), true, Handler::newOffer,
         Case::summaryAvailable},
        {"readingReplacesAnOffer", Before::offer, classified(Classification::reading), true,
         Handler::newOffer, Case::summaryAvailable},
        {"otherWithdrawsAnOffer", Before::offer, classified(Classification::other), false, Handler::none,
         Case::summaryAvailable},
        {"noneWithdrawsAnOffer", Before::offer, classified(Classification::none), false, Handler::none,
         Case::summaryAvailable},
        {"anotherClassKeepsTheOffer", Before::offer, classified(Classification::programming), false,
         Handler::sameOffer, Case::summaryAvailable},
        {"sleepIsNotHandled", Before::offer, SleepChange{page, Classification::reading}, false,
         Handler::sameOffer, Case::summaryAvailable},
        {"finishedIsNotHandled", Before::offer, SummaryFinishedChange{Summary()}, false, Handler::sameOffer,
         Case::summaryAvailable},
        {"otherWhileIdle", Before::idle, classified(Classification::other), false, Handler::none, Case::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        await(engine->dismissAvailableSummaryView());
        recorder->states.clear();
        std::shared_ptr<SummaryHandler> before;
        if (row.before == Before::offer) {
            ASSERT_TRUE(read(page));
            before = engine->currentHandler();
        }
        const size_t timersBefore = timers.size();
        currentURL = page;

        EXPECT_EQ(respond(row.state), row.handled);
        EXPECT_EQ(irisCase(), row.iris);
        const auto after = engine->currentHandler();
        switch (row.handler) {
        case Handler::none:
            EXPECT_FALSE(after);
            break;
        case Handler::sameOffer:
            EXPECT_EQ(after, before);
            EXPECT_TRUE(timers.back()->isActive());
            break;
        case Handler::newOffer:
            ASSERT_TRUE(foreground());
            EXPECT_NE(after, before);
            EXPECT_FALSE(after->isStarted());
            EXPECT_EQ(after->url(), page);
            ASSERT_EQ(timers.size(), timersBefore + 1);
            EXPECT_TRUE(timers.back()->isActive());
            EXPECT_EQ(timers.back()->interval(), 30s);
            // Only the newest offer counts down.
            for (size_t i = 0; i + 1 < timers.size(); ++i)
                EXPECT_FALSE(timers[i]->isActive());
            break;
        }
        EXPECT_TRUE(sleeps().isEmpty()) << "only an expired or closed offer puts the page to sleep";
        EXPECT_FALSE(lockHolder());
    }
}

TEST_F(SummaryEngineTest, ReadingIsNotOfferedForASummarizedPageOrWithoutAnAddress) {
    const LogCapture log;
    const Summary done = summarizeToTheEnd(page);
    await(engine->dismissFinishedSummaryView(done));
    EXPECT_TRUE(engine->summarizedURLMap().contains(page));

    EXPECT_FALSE(read(page));
    EXPECT_FALSE(engine->currentHandler());
    EXPECT_TRUE(log.contains(QStringLiteral("Not summarizing https://example.com/solar because it has been "
                                            "summarized in the past")));

    lookupFails = true;
    EXPECT_THROW(respond(classified(Classification::reading)), std::runtime_error);
    EXPECT_FALSE(engine->currentHandler());
}

// How a pending offer ends.
TEST_F(SummaryEngineTest, OfferEndings) {
    {
        SCOPED_TRACE("the timer withdraws the offer once and puts the page to sleep");
        defaults.setCreateSummaryTimeout(12.5);
        ASSERT_TRUE(read(page));
        EXPECT_EQ(timers.back()->interval(), 12500ms);
        timers.back()->fire();
        waitUntil([&] { return !engine->currentHandler(); });
        waitForIris(Case::none);
        EXPECT_FALSE(timers.back()->isActive());
        waitUntil([&] { return sleeps() == QList<QUrl>{page}; });
        timers.back()->fire();
        processEventsFor(20ms);
        EXPECT_EQ(sleeps().size(), 1);
    }
    recorder->states.clear();
    {
        SCOPED_TRACE("closing the offer puts its page to sleep and gives the page back");
        ASSERT_TRUE(read(otherPage));
        EXPECT_EQ(await(engine->dismissAvailableSummaryView()), std::optional<QUrl>(otherPage));
        EXPECT_FALSE(engine->currentHandler());
        EXPECT_EQ(irisCase(), Case::none);
        waitUntil([&] { return sleeps() == QList<QUrl>{otherPage}; });
    }
    recorder->states.clear();
    {
        SCOPED_TRACE("closing without an offer still sends the sleep, without a page");
        EXPECT_EQ(await(engine->dismissAvailableSummaryView()), std::nullopt);
        waitUntil([&] { return sleeps() == QList<QUrl>{QUrl()}; });
        await(engine->restartSummary());
        EXPECT_FALSE(engine->currentHandler());
        EXPECT_TRUE(source->downloads.isEmpty());
    }
    {
        SCOPED_TRACE("accepting while the meetings engine holds the lock leaves the offer counting down");
        const LogCapture log;
        ASSERT_TRUE(mediator.gainTaskLock(meetings));
        ASSERT_TRUE(read(page));
        accept(page);
        ASSERT_TRUE(foreground());
        EXPECT_FALSE(foreground()->isStarted());
        EXPECT_TRUE(timers.back()->isActive());
        EXPECT_EQ(irisCase(), Case::summaryAvailable);
        EXPECT_EQ(lockHolder(), QStringLiteral("MeetingsEngine"));
        EXPECT_TRUE(log.contains(QStringLiteral("Unable to gain task lock"), LogLevel::kRecoverable));
        mediator.releaseTaskLock(meetings);
    }
    {
        SCOPED_TRACE("a timer that fires after acceptance changes nothing");
        script->hold = true;
        accept(page);
        ASSERT_TRUE(foreground());
        EXPECT_TRUE(foreground()->isStarted());
        EXPECT_FALSE(timers.back()->isActive());
        timers.back()->fire();
        processEventsFor(20ms);
        EXPECT_TRUE(engine->currentHandler());
        EXPECT_EQ(lockHolder(), QStringLiteral("SummaryEngine"));
        script->hold = false;
        waitForIris(Case::finishedSummary);
    }
}

// "Create Summary" pressed as its offer went, the panel still showing it: a
// "none" a moment after the offer (the page read as something else for a
// moment, on a busy machine), its time up, the offer closed, or a "none" that
// came while the press read the address. The user asked for the page in view
// all the same: its summary starts. A meeting holding the panel, a private
// window in front or a summary already under way start none.
TEST_F(SummaryEngineTest, APressAsItsOfferIsWithdrawnStartsTheSummary) {
    enum class Withdrawal {
        none,
        timeUp,
        closed,
        noneWhileTheAddressIsRead,
        meetingHoldsThePanel,
        privateWindow
    };
    struct Row {
        const char* name;
        Withdrawal withdrawal;
        bool starts;
    };
    const Row rows[] = {
        {"a none a moment after the offer", Withdrawal::none, true},
        {"the offer's time up", Withdrawal::timeUp, true},
        {"the offer closed", Withdrawal::closed, true},
        {"a none while the press reads the address", Withdrawal::noneWhileTheAddressIsRead, true},
        {"a meeting holds the panel", Withdrawal::meetingHoldsThePanel, false},
        {"a private window in front", Withdrawal::privateWindow, false},
    };
    script->hold = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        source->downloads.clear();
        ASSERT_TRUE(read(page));
        ASSERT_EQ(irisCase(), Case::summaryAvailable);
        switch (row.withdrawal) {
        case Withdrawal::none:
        case Withdrawal::meetingHoldsThePanel:
        case Withdrawal::privateWindow:
            EXPECT_FALSE(respond(classified(Classification::none)));
            break;
        case Withdrawal::timeUp:
            timers.back()->fire();
            waitUntil([&] { return !engine->currentHandler(); });
            break;
        case Withdrawal::closed:
            (void)await(engine->dismissAvailableSummaryView());
            break;
        case Withdrawal::noneWhileTheAddressIsRead:
            break;
        }
        if (row.withdrawal == Withdrawal::meetingHoldsThePanel) {
            ASSERT_TRUE(mediator.gainTaskLock(meetings));
        }
        currentURL = row.withdrawal == Withdrawal::privateWindow ? QUrl() : page;

        if (row.withdrawal == Withdrawal::noneWhileTheAddressIsRead) {
            lookupHeld = true;
            const int before = lookups;
            auto press = engine->createSummary();
            waitUntil([&] { return lookups > before; });
            EXPECT_FALSE(respond(classified(Classification::none)));
            ASSERT_FALSE(engine->currentHandler());
            lookupHeld = false;
            await(std::move(press));
        } else {
            ASSERT_FALSE(engine->currentHandler());
            await(engine->createSummary());
        }

        if (row.starts) {
            ASSERT_TRUE(foreground());
            EXPECT_TRUE(foreground()->isStarted());
            EXPECT_EQ(foreground()->url(), page);
            EXPECT_EQ(irisCase(), Case::generatingSummary);
            EXPECT_EQ(lockHolder(), QStringLiteral("SummaryEngine"));
            EXPECT_EQ(source->downloads, QList<QUrl>{page});
            // A second press on the pill as it fades starts nothing more.
            const auto started = engine->currentHandler();
            await(engine->createSummary());
            EXPECT_EQ(engine->currentHandler(), started);
            EXPECT_EQ(source->downloads, QList<QUrl>{page});
            await(engine->cancelSummary());
        } else {
            EXPECT_FALSE(engine->currentHandler());
            EXPECT_NE(irisCase(), Case::generatingSummary);
            EXPECT_TRUE(source->downloads.isEmpty());
        }
        mediator.releaseTaskLock(meetings);
        EXPECT_FALSE(lockHolder());
    }
}

// A private window came to the front after the offer was made (the address
// lookup then gives no page): "Create Summary" fetches nothing and the offer
// goes; a "reading" classification offers nothing either.
TEST_F(SummaryEngineTest, NothingOfAPrivateWindowIsOfferedOrFetched) {
    ASSERT_TRUE(read(page));
    ASSERT_EQ(irisCase(), Case::summaryAvailable);
    accept(QUrl());
    EXPECT_FALSE(engine->currentHandler());
    EXPECT_EQ(irisCase(), Case::none);
    EXPECT_TRUE(source->downloads.isEmpty());
    EXPECT_FALSE(lockHolder().has_value());

    ASSERT_TRUE(read(page));
    EXPECT_FALSE(read(QUrl()));
    EXPECT_FALSE(engine->currentHandler());
    EXPECT_EQ(irisCase(), Case::none);
    EXPECT_TRUE(source->downloads.isEmpty());
}

// The application's timer withdraws the offer from inside its own tick.
TEST_F(SummaryEngineTest, ARealTimerWithdrawsTheOffer) {
    useQtTimers = true;
    defaults.setCreateSummaryTimeout(0.02);
    ASSERT_TRUE(read(page));
    waitUntil([&] { return sleeps() == QList<QUrl>{page}; });
    EXPECT_FALSE(engine->currentHandler());
    EXPECT_EQ(irisCase(), Case::none);
    processEventsFor(60ms);
    EXPECT_EQ(sleeps().size(), 1) << "the offer is withdrawn once";
}

// Accepting an offer: the page in view now is summarised, shown while it is
// written, stored, announced once stored, and shown until closed.
TEST_F(SummaryEngineTest, ForegroundSummaryFromOfferToDismissal) {
    std::optional<bool> rowExistedWhenAnnounced;
    recorder->onState = [&](const MediatorStateChange& state) -> QCoro::Task<void> {
        if (const auto* finished = std::get_if<SummaryFinishedChange>(&state)) {
            const LocalAppData data = co_await database.appData();
            rowExistedWhenAnnounced = data.summaries.contains(finished->summary.id());
        }
    };
    clock.advance(1h);
    ASSERT_TRUE(read(otherPage));
    // The first piece completes the header; the rest waits.
    script->pieces = {QStringLiteral("Header: Solar power\nSummary:\n"), QStringLiteral("- Cheap\n"),
                      QStringLiteral("- Clean")};
    script->hold = true;
    accept(page); // the user switched tabs before pressing the button

    EXPECT_EQ(source->downloads, QList<QUrl>{page});
    EXPECT_EQ(source->savedTexts.value(page), source->pages.value(page).content);
    EXPECT_EQ(lockHolder(), QStringLiteral("SummaryEngine"));
    // The header is complete once "Summary:" arrives: from then on partial summaries show.
    waitUntil([&] {
        const auto& shown = iris.irisViewState().summary();
        return irisCase() == Case::generatingSummary && shown && !shown->content().isEmpty();
    });
    const auto partial = iris.irisViewState().summary();
    EXPECT_EQ(partial->content().constFirst().header, QStringLiteral("Solar power"));
    EXPECT_EQ(partial->title(), QStringLiteral("Solar"));
    EXPECT_EQ(partial->originalWordLength(), 300);
    EXPECT_EQ(partial->url(), page);

    script->hold = false;
    waitForIris(Case::finishedSummary);
    const auto shown = std::dynamic_pointer_cast<const ViewableStoredSummary>(iris.irisViewState().summary());
    ASSERT_TRUE(shown);
    const Summary summary = shown->summary();
    EXPECT_EQ(summary.title(), QStringLiteral("Solar"));
    EXPECT_EQ(summary.url(), page);
    // One piece per chunk the page was cut into.
    ASSERT_FALSE(summary.content().isEmpty());
    for (const SummaryContentPiece& piece : summary.content())
        EXPECT_EQ(piece,
                  (SummaryContentPiece{QStringLiteral("Solar power"), QStringLiteral("- Cheap\n- Clean")}));
    EXPECT_EQ(summary.originalWordLength(), 300);
    EXPECT_EQ(summary.themeColor(), 0);
    EXPECT_EQ(summary.date(), clock.now());
    EXPECT_FALSE(summary.hasSavedEmbeddings());
    EXPECT_EQ(stored(), QList<Summary>{summary});
    waitUntil([&] { return rowExistedWhenAnnounced.has_value(); });
    EXPECT_TRUE(*rowExistedWhenAnnounced) << "summaryFinished went out before the summary was stored";
    EXPECT_EQ(lockHolder(), QStringLiteral("SummaryEngine"));
    EXPECT_TRUE(engine->currentHandler()->isStarted());
    EXPECT_TRUE(engine->summarizedURLMap().contains(page));

    await(engine->dismissFinishedSummaryView(summary));
    EXPECT_FALSE(engine->currentHandler());
    EXPECT_EQ(irisCase(), Case::none);
    EXPECT_FALSE(lockHolder());
    waitUntil([&] { return sleeps() == QList<QUrl>{page}; });
    EXPECT_EQ(stored().size(), 1);

    // The next summary takes the next theme; restarting a finished one stores a second.
    const Summary second = summarizeToTheEnd(otherPage);
    EXPECT_EQ(second.themeColor(), 1);
    await(engine->restartSummary());
    waitUntil([&] { return stored().size() == 3; });
    waitForIris(Case::finishedSummary);
}

TEST_F(SummaryEngineTest, StatesWaitWhileASummaryIsInProgress) {
    const LogCapture log;
    script->hold = true;
    ASSERT_TRUE(read(page));
    accept(page);
    ASSERT_TRUE(engine->currentHandler()->isStarted());

    // Consecutive classifications keep only the newest; sleep and finished states are not kept.
    EXPECT_FALSE(respond(classified(Classification::other)));
    EXPECT_FALSE(respond(classified(Classification::reading)));
    EXPECT_FALSE(respond(SleepChange{page, Classification::reading}));
    EXPECT_FALSE(respond(SummaryAvailableChange{transcript, {}}));
    EXPECT_FALSE(respond(SummaryFinishedChange{Summary()}));
    EXPECT_FALSE(respond(classified(Classification::other)));
    EXPECT_EQ(engine->queue(), (QList<MediatorStateChange>{classified(Classification::reading),
                                                           SummaryAvailableChange{transcript, {}},
                                                           classified(Classification::other)}));
    EXPECT_EQ(irisCase(), Case::generatingSummary);

    // Bounded: classifications give way before content to summarise.
    for (int i = 0; i < 40; ++i) {
        const QUrl url(QStringLiteral("file:///t/%1.txt").arg(i));
        EXPECT_FALSE(respond(SummaryAvailableChange{url, {}}));
        EXPECT_FALSE(respond(classified(Classification::reading)));
    }
    EXPECT_EQ(engine->queue().size(), SummaryEngine::kMaxQueuedStates);
    EXPECT_EQ(engine->queue().constLast(), MediatorStateChange(classified(Classification::reading)));
    int available = 0;
    for (const auto& state : engine->queue())
        available += std::holds_alternative<SummaryAvailableChange>(state) ? 1 : 0;
    EXPECT_EQ(available, SummaryEngine::kMaxQueuedStates - 1);
    script->hold = false;
}

// A finished summary on screen holds back offers until it is closed, but not
// content handed over: that is summarised behind the card, which stays until
// the new summary replaces it.
TEST_F(SummaryEngineTest, AFinishedSummaryOnScreenHoldsBackOffersOnly) {
    script->hold = true;
    ASSERT_TRUE(read(page));
    accept(page);
    const auto first = engine->currentHandler();
    EXPECT_FALSE(respond(classified(Classification::other)));
    EXPECT_FALSE(respond(SummaryAvailableChange{transcript, {}}));
    source->hold = true;
    script->hold = false;
    waitForIris(Case::finishedSummary);
    const Summary shown =
        std::dynamic_pointer_cast<const ViewableStoredSummary>(iris.irisViewState().summary())->summary();

    // The transcript is taken up at once; the "other" state waits.
    waitUntil([&] { return engine->queue().size() == 1 && source->running == 1; });
    EXPECT_EQ(engine->queue().constFirst(), MediatorStateChange(classified(Classification::other)));
    EXPECT_TRUE(std::dynamic_pointer_cast<BackgroundSummaryHandler>(engine->currentHandler()));
    EXPECT_EQ(engine->shownHandler(), first) << "set aside, still on screen";
    EXPECT_EQ(irisCase(), Case::finishedSummary);
    EXPECT_FALSE(respond(classified(Classification::reading))) << "offers still wait for the card";

    source->hold = false;
    waitUntil([&] {
        const auto now =
            std::dynamic_pointer_cast<const ViewableStoredSummary>(iris.irisViewState().summary());
        return irisCase() == Case::finishedSummary && now && now->summary().id() != shown.id();
    });
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(engine->shownHandler(), engine->currentHandler());
    EXPECT_EQ(engine->queue().size(), 1);

    // Closing it takes up what waited.
    const Summary second =
        std::dynamic_pointer_cast<const ViewableStoredSummary>(iris.irisViewState().summary())->summary();
    await(engine->dismissFinishedSummaryView(second));
    waitUntil([&] { return engine->queue().isEmpty() && engine->isIdle(); });
    EXPECT_FALSE(engine->shownHandler());
}

// What the card set aside still does while the next summary is written
// behind it: its Close and Delete leave that summary be (shown once
// finished, the panel being free); its Restart waits for it, and that summary
// is then stored without taking the place of the card being rewritten.
TEST_F(SummaryEngineTest, TheCardSetAsideWhileAnotherSummaryIsWritten) {
    struct Row {
        const char* name;
        std::function<void(const Summary& card)> act;
        int storedAtTheEnd;
        QUrl shownAtTheEnd;
    };
    const Row rows[] = {
        {"Close", [this](const Summary& card) { await(engine->dismissFinishedSummaryView(card)); }, 2,
         transcript},
        {"Delete", [this](const Summary& card) { await(engine->userDeleteSummary(card)); }, 1, transcript},
        {"Restart", [this](const Summary&) { await(engine->restartSummary()); }, 3, page},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        await(database.deleteSummaries(await(database.appData()).summaries.keys()));
        await(engine->refreshSummarizedURLMap());
        const Summary card = summarizeToTheEnd(page);
        script->hold = true;
        EXPECT_TRUE(respond(SummaryAvailableChange{transcript, {}}));
        const auto written = engine->currentHandler();
        ASSERT_TRUE(std::dynamic_pointer_cast<BackgroundSummaryHandler>(written));

        row.act(card);
        EXPECT_EQ(engine->currentHandler(), written) << "the summary behind the card goes on";
        script->hold = false;
        waitUntil(
            [&] { return stored().size() == row.storedAtTheEnd && irisCase() == Case::finishedSummary; });
        const Summary shown =
            std::dynamic_pointer_cast<const ViewableStoredSummary>(iris.irisViewState().summary())->summary();
        EXPECT_EQ(shown.url(), row.shownAtTheEnd);
        EXPECT_EQ(lockHolder(), QStringLiteral("SummaryEngine"));
        await(engine->dismissFinishedSummaryView(shown));
        waitUntil([&] { return engine->isIdle() && !engine->currentHandler(); });
    }
}

// A meeting that starts takes the panel from the card: the card goes as if
// closed, but the panel is the meeting's; what waited behind the card goes on.
TEST_F(SummaryEngineTest, AMeetingTakesThePanelFromAFinishedSummary) {
    const Summary card = summarizeToTheEnd(page);
    EXPECT_TRUE(mediator.isTaskLockYielded());
    EXPECT_TRUE(mediator.isTaskLocked()) << "nothing is offered while the card shows";
    ASSERT_TRUE(mediator.gainTaskLock(meetings));
    await(iris.updateState(IrisViewState::meetingStarted()));
    EXPECT_FALSE(engine->currentHandler());
    EXPECT_FALSE(engine->shownHandler());
    EXPECT_EQ(lockHolder(), QStringLiteral("MeetingsEngine"));
    // A late Close of the card changes nothing of the meeting's.
    await(engine->releaseTaskLock());
    EXPECT_EQ(lockHolder(), QStringLiteral("MeetingsEngine"));
    // Content handed over is summarised meanwhile.
    EXPECT_TRUE(respond(SummaryAvailableChange{transcript, {}}));
    waitUntil([&] { return stored().size() == 2 && engine->isIdle(); });
    EXPECT_EQ(irisCase(), Case::meetingStarted) << "stored, not shown over the meeting";
    EXPECT_TRUE(await(database.loadSummary(card.id())).has_value()) << "the card's summary stays stored";
}

// Every failure ends the summary and frees the lock, and the engine takes up what waited.
TEST_F(SummaryEngineTest, FailuresEndTheSummaryAndFreeTheLock) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        bool createFails;
        Case iris;
        std::optional<ViewAppropriateError::Kind> shownError;
    };
    const Row rows[] = {
        {"downloadFails", [this] { source->pages.remove(page); }, true, Case::error,
         ViewAppropriateError::Kind::summaryGenerationFailed},
        {"modelFails", [this] { script->fail = true; }, false, Case::error,
         ViewAppropriateError::Kind::summaryGenerationFailed},
        {"noAnswerHoldsASummary",
         [this] {
             script->pieces = {QStringLiteral("I cannot"), QStringLiteral(" do that.")};
         },
         false, Case::error, ViewAppropriateError::Kind::summaryGenerationFailed},
        {"emptyPageEndsQuietly", [this] { source->pages[page].content.clear(); }, false, Case::none,
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        *script = ModelScript{};
        source->pages.insert(
            page, DownloadedContent{QStringLiteral("Solar"), proseOfWords(300), SummaryType::article});
        row.arrange();
        source->deletedTexts.clear();
        const LogCapture log;
        QList<IrisViewState> shown;
        const auto connection = QObject::connect(&iris, &IrisManager::irisViewStateChanged,
                                                 [&](const IrisViewState& state) { shown.append(state); });

        ASSERT_TRUE(read(page));
        script->hold = true;
        source->hold = true;
        currentURL = page;
        auto creation = engine->createSummary();
        // Waiting meanwhile: a page to offer once this summary has ended.
        waitUntil([&] { return engine->currentHandler() && engine->currentHandler()->isStarted(); });
        EXPECT_FALSE(read(otherPage));
        currentURL = page;
        source->hold = false;
        script->hold = false;
        std::exception_ptr creationError;
        try {
            await(std::move(creation));
        } catch (...) {
            creationError = std::current_exception();
        }
        EXPECT_EQ(static_cast<bool>(creationError), row.createFails);

        if (row.shownError) {
            // The error stays up: the waiting reading state of the same page is
            // not offered while the page sleeps, and the failed summary is kept for Retry.
            waitUntil([&] {
                return log.contains(QString::fromUtf8(SummarizationTexts::kNotSummarizing) + page.toString() +
                                    QString::fromUtf8(SummarizationTexts::kFailedMomentsAgo));
            });
            EXPECT_EQ(irisCase(), Case::error);
            EXPECT_FALSE(engine->currentHandler());
            ASSERT_TRUE(engine->failedSummary());
            EXPECT_EQ(engine->failedSummary()->url(), page);
            EXPECT_FALSE(read(page)) << "asleep";
            clock.advance(
                std::chrono::duration_cast<std::chrono::milliseconds>(SummaryEngine::kFailedPageSleep));
            EXPECT_TRUE(read(page)) << "awake again";
            EXPECT_FALSE(engine->failedSummary()) << "a new offer takes the panel";
        }
        waitUntil([&] { return foreground() && !foreground()->isStarted(); });
        EXPECT_EQ(foreground()->url(), page) << "the page is offered again";
        EXPECT_FALSE(lockHolder());
        EXPECT_TRUE(stored().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("Summary Failed")));
        EXPECT_TRUE(source->deletedTexts.contains(page)) << "the failed run's text is gone";
        if (!row.shownError) {
            EXPECT_TRUE(
                log.contains(QStringLiteral("Failing because summary was empty"), LogLevel::kFailure));
        }
        // The panel went from the progress view to the failure, then to the new offer.
        QObject::disconnect(connection);
        QList<Case> cases;
        for (const auto& state : shown)
            if (cases.isEmpty() || cases.constLast() != state.kind())
                cases.append(state.kind());
        const QList<Case> expected{Case::generatingSummary, row.iris, Case::summaryAvailable};
        EXPECT_TRUE(std::search(cases.begin(), cases.end(), expected.begin(), expected.end()) != cases.end())
            << "panel states: " << cases.size();
        if (row.shownError) {
            const auto failure = std::find_if(shown.begin(), shown.end(),
                                              [](const IrisViewState& s) { return s.kind() == Case::error; });
            ASSERT_NE(failure, shown.end());
            EXPECT_EQ(failure->viewAppropriateError()->kind(), *row.shownError);
        }
        await(engine->dismissAvailableSummaryView());
        EXPECT_TRUE(engine->queue().isEmpty());
    }
}

// Retry after a summary failed while it was written: the failed summary runs
// again from the download on, holding the lock and the panel, and is stored;
// Cancel instead lets it go.
TEST_F(SummaryEngineTest, RetryRunsAFailedSummaryAgainAndCancelLetsItGo) {
    script->fail = true;
    ASSERT_TRUE(read(page));
    accept(page);
    waitForIris(Case::error);
    const std::shared_ptr<SummaryHandler> failed = engine->failedSummary();
    ASSERT_TRUE(failed);
    EXPECT_FALSE(lockHolder());
    EXPECT_TRUE(source->deletedTexts.contains(page));

    script->fail = false;
    await(engine->restartSummary());
    EXPECT_EQ(engine->currentHandler(), failed);
    EXPECT_FALSE(engine->failedSummary());
    waitForIris(Case::finishedSummary);
    EXPECT_EQ(source->downloads, (QList<QUrl>{page, page}));
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().front().url(), page);
    EXPECT_EQ(lockHolder(), QStringLiteral("SummaryEngine"));
    await(engine->dismissFinishedSummaryView(stored().front()));

    // Failed again, then closed: nothing is left to retry.
    script->fail = true;
    ASSERT_TRUE(read(otherPage));
    accept(otherPage);
    waitForIris(Case::error);
    ASSERT_TRUE(engine->failedSummary());
    engine->forgetFailedSummary();
    await(engine->restartSummary());
    EXPECT_FALSE(engine->currentHandler());
    EXPECT_EQ(source->downloads.count(otherPage), 1);
}

// Closing the progress view: the panel empties at once, the lock is free, the
// page sleeps (not offered again while it stays in front), and the stopped
// run's late report changes nothing, not even an offer made since.
TEST_F(SummaryEngineTest, CancellingDuringGeneration) {
    const LogCapture log;
    script->hold = true;
    ASSERT_TRUE(read(page));
    accept(page);
    waitUntil([&] { return script->piecesSent >= 1; });

    await(engine->cancelSummary());
    EXPECT_EQ(irisCase(), Case::none);
    EXPECT_FALSE(lockHolder());
    EXPECT_FALSE(engine->currentHandler());
    // Closed by the user: the page is not offered again while it stays in front.
    waitUntil([&] { return !sleeps().isEmpty(); });
    EXPECT_EQ(sleeps(), QList<QUrl>{page});

    ASSERT_TRUE(read(otherPage));
    const auto offer = engine->currentHandler();
    script->hold = false;
    waitUntil([&] { return log.contains(QString::fromUtf8(SummarizationTexts::kIgnoringReplacedHandler)); });
    processEventsFor(20ms);
    EXPECT_EQ(engine->currentHandler(), offer);
    EXPECT_EQ(irisCase(), Case::summaryAvailable);
    EXPECT_LT(script->piecesSent, script->pieces.size()) << "the stopped stream went on";
    EXPECT_TRUE(stored().isEmpty());
}

// The panel's cancel and retry: a cancel never leaves the loading indicator up,
// and a retry after a failed start starts the offer again.
TEST_F(SummaryEngineTest, CancelAndRetryFromThePanel) {
    {
        SCOPED_TRACE("a cancel without a handler still empties a panel that shows a summary being prepared");
        await(iris.updateState(IrisViewState::generatingSummary()));
        ASSERT_FALSE(engine->currentHandler());
        await(engine->cancelSummary());
        EXPECT_EQ(irisCase(), Case::none);
    }
    {
        SCOPED_TRACE("a cancel without a handler leaves any other state alone");
        await(iris.updateState(IrisViewState::recordingMeeting()));
        await(engine->cancelSummary());
        EXPECT_EQ(irisCase(), Case::recordingMeeting);
        await(iris.resetState());
    }
    {
        SCOPED_TRACE("a failed start keeps the offer, and a restart starts it again");
        ASSERT_TRUE(read(page));
        const auto offer = engine->currentHandler();
        lookupFails = true;
        EXPECT_THROW(await(engine->createSummary()), std::runtime_error);
        EXPECT_EQ(engine->currentHandler(), offer);
        EXPECT_FALSE(offer->isStarted());
        lookupFails = false;
        script->hold = true;
        currentURL = page;
        await(engine->restartSummary());
        EXPECT_TRUE(offer->isStarted());
        EXPECT_EQ(lockHolder(), QStringLiteral("SummaryEngine"));
        EXPECT_EQ(source->downloads, QList<QUrl>{page});
        waitUntil([&] { return script->piecesSent >= 1; });
        await(engine->cancelSummary());
        EXPECT_EQ(irisCase(), Case::none);
        EXPECT_FALSE(lockHolder());
    }
}

TEST_F(SummaryEngineTest, BackgroundSummaryIsShownOnceStored) {
    const QList<SummarySourcePiece> sourcePieces{
        {0, QStringLiteral("Speaker 1"), QStringLiteral("Hello all")},
        {4200, QStringLiteral("Speaker 2"), QStringLiteral("Hi")}};
    // A stale offer gives way to the background summary.
    ASSERT_TRUE(read(page));
    script->hold = true;
    const QString id = newSummaryIdentifier();
    EXPECT_TRUE(respond(SummaryAvailableChange{transcript, sourcePieces, id}));
    const auto handler = std::dynamic_pointer_cast<BackgroundSummaryHandler>(engine->currentHandler());
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler->isStarted());
    EXPECT_FALSE(handler->isHoldingForUI());
    EXPECT_EQ(irisCase(), Case::none);
    EXPECT_FALSE(lockHolder()) << "a background summary takes the lock only when it is finished";
    await(handler->dispatchSummarization()); // a second start is ignored
    EXPECT_EQ(source->downloads, QList<QUrl>{transcript});

    script->hold = false;
    waitForIris(Case::finishedSummary);
    const QList<Summary> rows = stored();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].source(), sourcePieces);
    EXPECT_EQ(rows[0].summaryType(), SummaryType::meeting);
    EXPECT_EQ(rows[0].title(), QStringLiteral("Weekly Sync"));
    EXPECT_EQ(rows[0].url(), transcript);
    EXPECT_EQ(rows[0].id(), id) << "stored under the identifier it came with";
    EXPECT_EQ(lockHolder(), QStringLiteral("SummaryEngine"));

    // Written again (Restart), it replaces that summary: still one.
    clock.advance(std::chrono::minutes(1));
    await(engine->restartSummary());
    waitUntil([&] {
        const QList<Summary> again = stored();
        return !again.isEmpty() && again[0].date() != rows[0].date();
    });
    EXPECT_EQ(stored().size(), 1);
}

// A meeting finishing while another engine holds the panel is stored all the
// same; an offer that waited meanwhile is not laid over that engine's panel.
TEST_F(SummaryEngineTest, BackgroundSummaryIsStoredWhenThePanelIsTaken) {
    const LogCapture log;
    script->hold = true;
    EXPECT_TRUE(respond(SummaryAvailableChange{transcript, {}}));
    EXPECT_FALSE(respond(classified(Classification::reading)));
    ASSERT_TRUE(mediator.gainTaskLock(meetings));
    await(iris.updateState(IrisViewState::meetingStarted()));
    currentURL = page;
    script->hold = false;

    waitUntil([&] { return stored().size() == 1 && !engine->currentHandler() && engine->isIdle(); });
    EXPECT_EQ(lockHolder(), QStringLiteral("MeetingsEngine"));
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to gain task lock"), LogLevel::kRecoverable));
    EXPECT_TRUE(engine->summarizedURLMap().contains(transcript));
    EXPECT_EQ(irisCase(), Case::meetingStarted) << "nothing laid over the meeting's prompt";
    EXPECT_EQ(engine->queue().size(), 1) << "the reading state waits";
    waitUntil([&] {
        return std::any_of(
            recorder->states.begin(), recorder->states.end(),
            [](const MediatorStateChange& s) { return std::holds_alternative<SummaryFinishedChange>(s); });
    });

    // The meeting lets the panel go: the page in view is offered.
    ASSERT_TRUE(mediator.releaseTaskLock(meetings));
    await(iris.resetState());
    EXPECT_TRUE(read(page));
    EXPECT_EQ(irisCase(), Case::summaryAvailable);
}

TEST_F(SummaryEngineTest, BackgroundFailuresEndTheHandler) {
    {
        SCOPED_TRACE("the transcript cannot be read");
        EXPECT_THROW(respond(SummaryAvailableChange{QUrl(QStringLiteral("file:///gone.txt")), {}}),
                     std::runtime_error);
        EXPECT_FALSE(engine->currentHandler());
        EXPECT_EQ(irisCase(), Case::none);
    }
    {
        SCOPED_TRACE("an empty transcript ends quietly");
        source->pages[transcript].content.clear();
        EXPECT_TRUE(respond(SummaryAvailableChange{transcript, {}}));
        waitUntil([&] { return !engine->currentHandler(); });
        processEventsFor(20ms);
        EXPECT_EQ(irisCase(), Case::none);
        EXPECT_FALSE(lockHolder());
    }
    {
        SCOPED_TRACE("a failing model is shown as an error");
        source->pages[transcript].content = proseOfWords(50);
        script->fail = true;
        EXPECT_TRUE(respond(SummaryAvailableChange{transcript, {}}));
        waitForIris(Case::error);
        EXPECT_FALSE(engine->currentHandler());
        EXPECT_FALSE(lockHolder());
    }
    EXPECT_TRUE(stored().isEmpty());
    // Each time, whoever offered the transcript learns that no summary comes.
    waitUntil([&] { return failedSummaries().size() == 3; });
    EXPECT_EQ(failedSummaries(),
              (QList<QUrl>{QUrl(QStringLiteral("file:///gone.txt")), transcript, transcript}));
}

// A meeting whose summary could not be made is kept without one; the Retry
// where it is listed summarises it into that same entry, showing nothing in
// the panel and keeping the lock free; the engine tells the views how it goes.
TEST_F(SummaryEngineTest, AnEntryKeptWithoutASummaryIsSummarisedAgainIntoItself) {
    const QList<SummarySourcePiece> sourcePieces{
        {0, QStringLiteral("Speaker 1"), QStringLiteral("Hello all")}};
    const QString id = newSummaryIdentifier();
    const Summary kept = await(pipeline->storeWithoutSummary(
        SummaryPipeline::Finished{transcript,
                                  source->pages[transcript],
                                  {{QStringLiteral("ignored"), QStringLiteral("x")}},
                                  sourcePieces,
                                  id}));
    ASSERT_TRUE(kept.isWithoutSummary());
    EXPECT_EQ(kept.readingTime(), 0) << "it saved no reading yet";
    QStringList told;
    QObject::connect(engine.get(), &SummaryEngine::summaryProgressChanged,
                     [&told](const QString& summaryID) { told.append(summaryID); });

    {
        SCOPED_TRACE("the model fails: the entry stays, the failure is told, nothing is shown");
        script->fail = true;
        engine->summarizeAgain(id);
        EXPECT_TRUE(engine->isSummarizing(id)) << "busy from the press on";
        waitUntil([&] { return !engine->isSummarizing(id); });
        EXPECT_TRUE(engine->lastFailure(id));
        EXPECT_EQ(irisCase(), Case::none);
        EXPECT_FALSE(lockHolder());
        const QList<Summary> rows = stored();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_TRUE(rows[0].isWithoutSummary());
        EXPECT_TRUE(told.contains(id));
    }
    {
        SCOPED_TRACE("the Retry works: the same entry gets the summary");
        script->fail = false;
        script->hold = true;
        engine->summarizeAgain(id);
        EXPECT_TRUE(engine->isSummarizing(id));
        EXPECT_FALSE(engine->lastFailure(id)) << "a new try forgets the last failure";
        engine->summarizeAgain(id); // a second press while it is written does nothing
        script->hold = false;
        waitUntil([&] { return !engine->isSummarizing(id); });
        EXPECT_FALSE(engine->lastFailure(id));
        const QList<Summary> rows = stored();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].id(), id);
        EXPECT_FALSE(rows[0].isWithoutSummary());
        EXPECT_GE(rows[0].readingTime(), 1);
        EXPECT_EQ(rows[0].source(), sourcePieces);
        EXPECT_EQ(script->calls, 2) << "summarised once per Retry";
        EXPECT_EQ(irisCase(), Case::none) << "shown where it is listed, not in the panel";
        EXPECT_FALSE(lockHolder());
        EXPECT_FALSE(engine->currentHandler());
    }
    {
        SCOPED_TRACE("an entry that has its summary is not summarised again");
        engine->summarizeAgain(id);
        waitUntil([&] { return !engine->isSummarizing(id); });
        EXPECT_EQ(script->calls, 2);
    }
}

// A Retry asked while another summary is written waits its turn (behind the
// card of the one written before it, not for its Close); an entry deleted
// meanwhile is not brought back.
TEST_F(SummaryEngineTest, ARetryWaitsItsTurnAndNeverBringsBackADeletedEntry) {
    const QString id = newSummaryIdentifier();
    (void)await(pipeline->storeWithoutSummary(
        SummaryPipeline::Finished{transcript, source->pages[transcript], {}, {}, id}));
    script->hold = true;
    EXPECT_TRUE(respond(SummaryAvailableChange{otherPage, {}}));
    engine->summarizeAgain(id);
    EXPECT_TRUE(engine->isSummarizing(id)) << "waiting its turn counts as busy";
    await(database.deleteSummaries({id}));
    script->hold = false;
    waitForIris(Case::finishedSummary);
    waitUntil([&] { return !engine->isSummarizing(id); });
    const QList<Summary> rows = stored();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].url(), otherPage);
    EXPECT_FALSE(engine->lastFailure(id));
    EXPECT_EQ(irisCase(), Case::finishedSummary) << "the card stays";
}

// The page in view and an imported file take one road to the store: the
// same text counts the same words, both are dated by the injected clock and
// take the next theme. Only how a stored summary reaches the embedding
// engine differs: the mediator's summaryFinished for the page, the caller's
// announcement (a direct call) for an import.
TEST_F(SummaryEngineTest, ThePageInViewAndAnImportAreStoredByOneRoad) {
    QString lines; // 300 words, ten to a line
    for (int i = 0; i < 30; ++i)
        lines += proseOfWords(10) + u'\n';
    source->pages[page].content = lines;
    clock.advance(1h);
    const Summary viewed = summarizeToTheEnd(page);
    EXPECT_EQ(viewed.originalWordLength(), 300);
    EXPECT_EQ(viewed.date(), clock.now());

    const QUrl file(QStringLiteral("file:///home/user/notes.txt"));
    source->pages.insert(file, DownloadedContent{QStringLiteral("Notes"), lines, SummaryType::txt});
    const DownloadedContent downloaded = await(pipeline->download(file));
    EXPECT_EQ(source->savedTexts.value(file), lines) << "kept for the embedding";
    clock.advance(1min);
    QList<Summary> announced;
    SummaryPipeline::Finished finished{file, downloaded, viewed.content(), {}};
    const std::optional<Summary> imported =
        await(pipeline->store(QPointer<const QObject>(engine.get()), std::move(finished),
                              [&](const Summary& summary) { announced.append(summary); }));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->originalWordLength(), 300);
    EXPECT_EQ(imported->date(), clock.now());
    EXPECT_EQ(imported->userModificationDate(), clock.now());
    EXPECT_EQ(imported->themeColor(), (viewed.themeColor() + 1) % NextThemeIDProvider::kThemeCount);
    EXPECT_EQ(imported->summaryType(), SummaryType::txt);
    EXPECT_EQ(imported->title(), QStringLiteral("Notes"));
    EXPECT_TRUE(imported->source().isEmpty());
    EXPECT_EQ(announced, QList<Summary>{*imported});
    EXPECT_EQ(stored().size(), 2);

    const auto finishedStates = [&](const QString& id) {
        return std::count_if(recorder->states.begin(), recorder->states.end(),
                             [&](const MediatorStateChange& s) {
                                 const auto* finished = std::get_if<SummaryFinishedChange>(&s);
                                 return finished != nullptr && finished->summary.id() == id;
                             });
    };
    waitUntil([&] { return finishedStates(viewed.id()) == 1; });
    EXPECT_EQ(finishedStates(imported->id()), 0) << "the mediator takes no part in an import";
}

// Nothing written is a failed summary, whichever road: nothing is stored or
// announced, and the text kept for the embedding goes. So does the text of a
// summary nobody is left to take.
TEST_F(SummaryEngineTest, ASummaryNotStoredLeavesNoTextBehind) {
    const QUrl file(QStringLiteral("file:///home/user/empty.txt"));
    const LogCapture log;
    bool announced = false;
    SummaryPipeline::Finished nothing{
        file, DownloadedContent{QStringLiteral("Empty"), QString(), SummaryType::txt}, {}, {}};
    const std::exception_ptr empty =
        failureOf(pipeline->store(QPointer<const QObject>(engine.get()), std::move(nothing),
                                  [&](const Summary&) { announced = true; }));
    EXPECT_TRUE(failureHasCase<SummaryError>(empty, SummaryErrorCase::summaryEmpty));
    EXPECT_TRUE(log.contains(QStringLiteral("Failing because summary was empty"), LogLevel::kFailure));
    EXPECT_EQ(source->deletedTexts, QList<QUrl>{file});

    auto requester = std::make_unique<QObject>();
    struct GoingThemes final : ThemeIDProvider {
        std::function<void()> onAsk;
        QCoro::Task<qint64> getThemeID(Database& /*database*/) override {
            onAsk();
            co_return 0;
        }
    } going;
    going.onAsk = [&] { requester.reset(); };
    const SummaryPipeline leaving(
        {source, std::make_shared<ScriptedModelFactory>(script), database, going, clock});
    SummaryPipeline::Finished unwanted{
        page, source->pages.value(page), {{QStringLiteral("Solar"), QStringLiteral("- Cheap")}}, {}};
    const std::optional<Summary> none =
        await(leaving.store(QPointer<const QObject>(requester.get()), std::move(unwanted),
                            [&](const Summary&) { announced = true; }));
    EXPECT_FALSE(none);
    EXPECT_EQ(source->deletedTexts, (QList<QUrl>{file, page}));
    EXPECT_FALSE(announced);
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(SummaryEngineTest, DeletingTheShownSummary) {
    const Summary summary = summarizeToTheEnd(page);
    // The embedding engine has not run: there are no embeddings to delete.
    await(engine->userDeleteSummary(summary));

    EXPECT_EQ(irisCase(), Case::none);
    EXPECT_FALSE(lockHolder());
    EXPECT_FALSE(engine->currentHandler());
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(source->deletedTexts, QList<QUrl>{page});
    EXPECT_FALSE(engine->summarizedURLMap().contains(page));
    EXPECT_TRUE(read(page)) << "a deleted summary's page may be offered again";
}

} // namespace

// Why a summary failed is kept across runs: what is recorded before the file
// is read wins over it, what was recorded is there at the next start until
// it is forgotten, and a file that does not read counts as empty.
TEST(SummaryFailureCauses, KeptAcrossRunsUntilForgotten) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("summary-failures.json"));
    const QString failed = QStringLiteral("The model server failed (HTTP 500).");
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(R"({"A":"older","Z":"kept"})");
    }
    {
        SummaryFailureCauses causes(path);
        causes.record(QStringLiteral("A"), QStringLiteral("newer"));
        await(causes.load());
        causes.record(QStringLiteral("B"), failed);
        causes.record(QStringLiteral("C"), QString());
    }
    {
        SummaryFailureCauses causes(path);
        await(causes.load());
        EXPECT_EQ(causes.cause(QStringLiteral("A")), QStringLiteral("newer"));
        EXPECT_EQ(causes.cause(QStringLiteral("Z")), QStringLiteral("kept"));
        EXPECT_EQ(causes.cause(QStringLiteral("B")), failed);
        EXPECT_EQ(causes.cause(QStringLiteral("C")), QString()) << "failed, the cause not known";
        EXPECT_FALSE(causes.cause(QStringLiteral("D")));
        causes.forget(QStringLiteral("B"));
    }
    {
        SummaryFailureCauses causes(path);
        await(causes.load());
        EXPECT_FALSE(causes.cause(QStringLiteral("B")));
        EXPECT_EQ(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions())
            << "readable by the user alone";
    }
    {
        QFile broken(path);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("{not json");
    }
    const LogCapture log;
    SummaryFailureCauses causes(path);
    await(causes.load());
    EXPECT_TRUE(causes.summaryIDs().isEmpty());
    EXPECT_EQ(log.countStartingWith(QStringLiteral("The causes of failed summaries do not read:")), 1);
}
