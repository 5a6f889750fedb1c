// The finished summary against the real summary engine and a SQLite store:
// Close, Delete and Restart and what each leaves in the engine, the Iris
// state, the task lock and the store; presses while an action runs; the
// card's height rule; the card's state keyed on the summary's id; and the
// view in the panel with its chat.

#include "foundation/log.h"
#include "iris_test_fixture.h"
#include "storage/database.h"
#include "storage/storage_texts.h"
#include "storage/vector_db.h"
#include "summarization/embedding_engine.h"
#include "summarization/summarization_texts.h"
#include "ui/cards/summary_chat_view_model.h"
#include "ui/design/styled_button.h"
#include "ui/iris/available_summary_view_model.h"
#include "ui/iris/iris_root_view.h"
#include "ui/iris/summarization_view.h"
#include "ui/iris/summarization_view_model.h"
#include "ui/shell/shell_texts.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>

using namespace kavro;
using namespace kavro::test;
using Case = IrisViewState::Case;

namespace {

Summary storedSummary(const QString& title, SummaryType type = SummaryType::article, qint64 words = 1000) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return Summary(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), title,
                   {{QStringLiteral("Why"), QStringLiteral("- Cheap\n- Clean")}}, {},
                   QUrl(QStringLiteral("https://example.com/") + title), type, now, 0, words, now, false);
}

// The test's SQLite store behind a gate: while `hold` is set, reads and
// deletions wait, so an action of the card is still running when the test
// presses again.
class GatedDatabase final : public Database {
public:
    explicit GatedDatabase(Database& store)
        : m_store(store) {}
    bool hold = false;

    QCoro::Task<LocalAppData> appData() override {
        co_await gate();
        co_return co_await m_store.appData();
    }
    QCoro::Task<std::optional<Summary>> loadSummary(QString id) override {
        co_await gate();
        co_return co_await m_store.loadSummary(std::move(id));
    }
    QCoro::Task<void> saveSummaries(QList<Summary> summaries) override {
        co_await m_store.saveSummaries(std::move(summaries));
    }
    QCoro::Task<void> updateSummaries(QList<Summary> summaries) override {
        co_await m_store.updateSummaries(std::move(summaries));
    }
    QCoro::Task<void> deleteSummaries(QStringList ids) override {
        co_await gate();
        co_await m_store.deleteSummaries(std::move(ids));
    }

private:
    QCoro::Task<void> gate() {
        while (hold)
            co_await QCoro::sleepFor(2ms);
    }
    Database& m_store;
};

class IrisFinishedSummaryTest : public IrisFixture {
protected:
    void SetUp() override {
        engineStore = &gated;
        IrisFixture::SetUp();
        notifications.observe(QString::fromLatin1(AppNotificationName::privateTutorInit), &notifications,
                              [this](const QVariant&) { ++tutorPosts; });
    }

    [[nodiscard]] IrisEnvironment finishedEnvironment() {
        IrisEnvironment result = environment();
        result.database = &database;
        return result;
    }

    // The user accepts the offer and the engine finishes the summary.
    Summary finish() {
        offer();
        AvailableSummaryViewModel starter(environment());
        starter.create();
        waitUntil([&] { return irisCase() == Case::finishedSummary; });
        const auto* shown = dynamic_cast<const ViewableStoredSummary*>(iris.irisViewState().summary().get());
        if (shown == nullptr)
            throw std::runtime_error("the finished state carries no stored summary");
        return shown->summary();
    }

    void store(const QList<Summary>& summaries) { await(database.saveSummaries(summaries)); }
    [[nodiscard]] bool isStored(const QString& id) {
        return await(database.appData()).summaries.contains(id);
    }
    [[nodiscard]] int savedDocumentEvents() const {
        return static_cast<int>(std::count_if(captures.begin(), captures.end(), [](const Capture& capture) {
            return capture.event == QLatin1String(ShellTexts::savedDocumentEvent);
        }));
    }

    GatedDatabase gated{database};
    int tutorPosts = 0;
    LogCapture log;
};

} // namespace

TEST_F(IrisFinishedSummaryTest, CloseKeepsTheSummaryOnceAndEmptiesThePanel) {
    const Summary summary = finish();
    ASSERT_EQ(mediator.taskLockHolder(), QStringLiteral("SummaryEngine"));
    SummarizationViewModel model(finishedEnvironment(), summary);
    gated.hold = true;
    model.close();
    EXPECT_TRUE(model.isBusy());
    model.close();
    model.deleteSummary();
    gated.hold = false;
    waitUntil([&] { return !model.isBusy(); });

    EXPECT_EQ(irisCase(), Case::none);
    EXPECT_FALSE(mediator.isTaskLocked());
    EXPECT_TRUE(isStored(summary.id())) << "Close keeps the summary";
    EXPECT_EQ(log.count(QString::fromLatin1(SummarizationTexts::kDismissFinished)), 1);
    ASSERT_EQ(savedDocumentEvents(), 1) << "a second press while closing sent the event again";
    const Capture& saved = captures.back();
    EXPECT_EQ(saved.properties.value(QString::fromLatin1(ShellTexts::minutesSavedProperty)).toLongLong(),
              summary.readingTime());
    EXPECT_EQ(saved.properties.value(QString::fromLatin1(ShellTexts::summaryTypeProperty)).toString(),
              QStringLiteral("Article"));
}

// A meeting prompt that took the panel between the card's last drawing and
// Close stays: Close frees the summary engine's lock and nothing else.
TEST_F(IrisFinishedSummaryTest, CloseLeavesAStateThatTookThePanel) {
    const Summary summary = finish();
    SummarizationViewModel model(finishedEnvironment(), summary);
    await(iris.updateState(IrisViewState::meetingStarted()));
    model.close();
    waitUntil([&] { return !model.isBusy(); });
    EXPECT_EQ(irisCase(), Case::meetingStarted);
    EXPECT_EQ(savedDocumentEvents(), 0);
    EXPECT_FALSE(log.contains(QString::fromLatin1(SummarizationTexts::kDismissFinished)));
}

TEST_F(IrisFinishedSummaryTest, DeleteRemovesTheSummaryOnce) {
    const Summary summary = finish();
    SummarizationViewModel model(finishedEnvironment(), summary);
    gated.hold = true;
    model.deleteSummary();
    EXPECT_TRUE(model.isBusy());
    model.deleteSummary();
    model.close();
    gated.hold = false;
    waitUntil([&] { return !model.isBusy(); });

    EXPECT_EQ(irisCase(), Case::none) << "a second deletion must not turn into a deletion failure";
    EXPECT_FALSE(mediator.isTaskLocked());
    EXPECT_FALSE(isStored(summary.id()));
    EXPECT_EQ(log.countStartingWith(QString::fromLatin1(StorageTexts::kDeletingSummaries)), 1);
    EXPECT_EQ(savedDocumentEvents(), 0);
}

TEST_F(IrisFinishedSummaryTest, RestartWritesThePageAgain) {
    const Summary summary = finish();
    SummarizationViewModel model(finishedEnvironment(), summary);
    model.restart();
    waitUntil([&] { return log.contains(QString::fromLatin1(SummarizationTexts::kRestartingSummary)); });
    waitUntil([&] { return irisCase() == Case::finishedSummary && script->calls == 2; });
    EXPECT_EQ(mediator.taskLockHolder(), QStringLiteral("SummaryEngine"))
        << "the card does not free the lock";
}

// The card's height: the first measurement always, then steps of more than
// 250 points, and anything above the panel's limit; never smaller.
TEST_F(IrisFinishedSummaryTest, ContentHeightGrowsInSteps) {
    constants = LayoutConstants::forScreenFrame(QSizeF(1440, 1500));
    const qreal limit = constants.panelContentMaxHeight;
    ASSERT_GT(limit, 700);
    struct Step {
        qreal measured;
        qreal stored;
    };
    const std::vector<std::vector<Step>> runs{
        {{400, 400}, {600, 400}, {700, 700}, {300, 700}},
        {{120, 120}, {360, 120}, {371, 371}},
        {{limit + 100, limit + 100}, {limit + 20, limit + 20}, {500, limit + 20}},
    };
    for (const auto& run : runs) {
        SummarizationViewModel model(environment(), storedSummary(QStringLiteral("Solar")));
        EXPECT_FALSE(model.contentHeight()) << "nothing is stored before a measurement";
        EXPECT_EQ(model.cardHeight(100), 0);
        for (const Step& step : run) {
            model.measureContent(step.measured);
            ASSERT_TRUE(model.contentHeight());
            EXPECT_EQ(*model.contentHeight(), step.stored) << "after measuring " << step.measured;
        }
    }
    SummarizationViewModel model(environment(), storedSummary(QStringLiteral("Solar")));
    model.measureContent(120);
    EXPECT_EQ(model.cardHeight(90), 210) << "the header and buttons come on top of the content";
    model.measureContent(limit + 1);
    EXPECT_EQ(model.cardHeight(90), limit);
}

TEST_F(IrisFinishedSummaryTest, MinutesSavedByKindAndLength) {
    struct Row {
        SummaryType type;
        qint64 words;
        const char* shown;
    };
    const Row rows[] = {
        {SummaryType::article, 1000, "4 Min Saved"}, {SummaryType::video, 1000, "6 Min Saved"},
        {SummaryType::meeting, 1000, "8 Min Saved"}, {SummaryType::article, 100, "1 Min Saved"},
        {SummaryType::article, 0, "1 Min Saved"},
    };
    for (const Row& row : rows) {
        SummarizationViewModel model(environment(),
                                     storedSummary(QStringLiteral("Solar"), row.type, row.words));
        EXPECT_EQ(model.minutesSavedText(), QLatin1String(row.shown)) << row.words;
        EXPECT_EQ(model.transcriptAvailable(), row.type == SummaryType::meeting);
    }
}

// The card's state belongs to one summary: a later version of it keeps the
// chat open; another summary starts afresh and never gets the first one's copy.
TEST_F(IrisFinishedSummaryTest, CardStateIsKeyedOnTheSummary) {
    Summary first = storedSummary(QStringLiteral("Solar"));
    const Summary second = storedSummary(QStringLiteral("Wind"));
    store({first, second});

    SummarizationViewModel model(finishedEnvironment(), first);
    waitUntil([&] { return model.relevantSummary().has_value(); });
    EXPECT_EQ(model.relevantSummary()->id(), first.id());
    model.openChat();
    model.openChat();
    EXPECT_TRUE(model.isChatVisible());
    EXPECT_EQ(tutorPosts, 2) << "each press of the chat button announces the chat";
    model.measureContent(400);

    first.setTitle(QStringLiteral("Solar, revised"));
    model.setPacket(first);
    EXPECT_TRUE(model.isChatVisible());
    EXPECT_EQ(model.relevantSummary()->id(), first.id());
    EXPECT_EQ(model.contentHeight(), 400);

    model.setPacket(second);
    EXPECT_FALSE(model.isChatVisible());
    EXPECT_FALSE(model.contentHeight());
    EXPECT_TRUE(!model.relevantSummary() || model.relevantSummary()->id() == second.id())
        << "the first summary's copy went with it";
    waitUntil([&] { return model.relevantSummary().has_value(); });
    EXPECT_EQ(model.relevantSummary()->id(), second.id());

    // A lookup still running when the summary changes does not land on the new card.
    SummarizationViewModel racing(finishedEnvironment(), first);
    racing.setPacket(second);
    waitUntil([&] { return racing.relevantSummary().has_value(); });
    processEventsFor(50ms);
    EXPECT_EQ(racing.relevantSummary()->id(), second.id());
}

// The panel is dark material in either desktop palette: its restart, chat
// and delete symbols keep the 3:1 a symbol needs on their tiles in both.
// Only the inside of each tile is measured, where the symbol lies on the
// tile's own fill (its rounded corners show the card around it).
TEST_F(IrisFinishedSummaryTest, TheCardsSymbolsReadOnTheirTilesInLightAndDarkDesktops) {
    IrisRootView root(finishedEnvironment());
    root.show();
    finish();
    auto* view = qobject_cast<SummarizationView*>(root.pageView());
    ASSERT_TRUE(view);
    waitUntil(
        [&] { return qobject_cast<QGraphicsOpacityEffect*>(root.pageView()->graphicsEffect()) == nullptr; });
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark desktop" : "light desktop");
        const ScopedAppPalette desktop(dark ? darkThemePalette() : lightThemePalette());
        QApplication::processEvents();
        const QImage shown = root.grab().toImage();
        for (StyledButton* button : {view->restartButton(), view->chatButton(), view->deleteButton()}) {
            const QRect tile(button->mapTo(&root, QPoint()), button->size());
            // The thin strokes of a 20-point symbol are mostly edge pixels at
            // this scale: the symbol's colour is in its strongest few.
            EXPECT_GE(inkContrast(shown.copy(tile.adjusted(7, 7, -7, -7)), 0.97), 3.0)
                << button->accessibleName().toStdString();
        }
    }
}

TEST_F(IrisFinishedSummaryTest, PanelShowsTheCardAndItsChatFollowsTheSummary) {
    QTemporaryDir vectors;
    VectorDB vectorDB(std::make_shared<ScriptedModelFactory>(script), VectorDBOptions{vectors.path()});
    EmbeddingEngine embeddings(EmbeddingEngine::Environment{std::make_shared<ScriptedModelFactory>(script),
                                                            source, vectorDB, database, defaults});
    IrisEnvironment panel = finishedEnvironment();
    panel.chat = IrisChatServices{&vectorDB, &embeddings, std::make_shared<ScriptedModelFactory>(script), {}};
    const Summary other = storedSummary(QStringLiteral("Wind"));
    store({other});

    IrisRootView root(panel);
    root.show();
    const Summary summary = finish();
    QApplication::processEvents();
    auto* view = qobject_cast<SummarizationView*>(root.pageView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->headerLabel()->text(), QStringLiteral("SUMMARY"));
    EXPECT_EQ(view->minutesLabel()->text(), QStringLiteral("1 MIN SAVED"));
    EXPECT_EQ(view->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->width(), 300);
    // A short summary still gets a card with all its buttons inside.
    EXPECT_GE(view->height(), view->chrome());
    EXPECT_LE(view->deleteButton()->mapTo(view, QPoint(0, view->deleteButton()->height())).y(),
              view->height());

    waitUntil([&] { return view->chatModel() != nullptr; });
    EXPECT_EQ(view->chatModel()->summary().id(), summary.id());
    QTest::mouseClick(view->chatButton(), Qt::LeftButton);
    waitUntil([&] { return view->chatProgress() == 1.0; });
    EXPECT_FALSE(view->summaryPane()->isVisible());

    await(iris.updateState(IrisViewState::finishedSummary(makeViewableSummary(other))));
    QApplication::processEvents();
    ASSERT_EQ(root.pageView(), view) << "a later finished state is taken in place";
    EXPECT_EQ(view->chatProgress(), 0.0) << "the new summary shows first";
    waitUntil([&] { return view->chatModel() != nullptr; });
    EXPECT_EQ(view->chatModel()->summary().id(), other.id());
}
