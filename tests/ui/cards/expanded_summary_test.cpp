// The expanded summary's state and actions against the real stores: the
// summary database on a temporary file, the vector store over the loopback
// model server, the summary engine's map of summarised pages and the chat
// history in the chats folder. Failures are injected into the database file
// itself (a trigger that refuses the write).

#include "support/window_waits.h"
#include "ui/cards/expanded_summary.h"
#include "ui/cards/expanded_summary_model.h"
#include "ui/cards/expanded_summary_overlays.h"
#include "ui/cards/summary_chat_view.h"
#include "ui/cards/summary_content_view.h"
#include "ui/cards/summary_deletion_undo.h"
#include "ui/cards/summary_metadata_bar.h"
#include "ui/cards/theme_icon.h"
#include "ui/design/cross_fade.h"
#include "ui/design/standby.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"
#include "ui/shell/custom_dismiss.h"

#include "cards_test_support.h"
#include "chat/chat_history_file.h"
#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "mediator/iris_manager.h"
#include "platform/desktop_picture.h"
#include "storage/sql_database.h"
#include "storage/storage_test_support.h"
#include "storage/vector_db.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/embedding_engine.h"
#include "summarization/model_peer.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_pipeline.h"
#include "summarization/summary_temp_url_processor.h"
#include "summarization/theme_id_provider.h"
#include "support/loopback_only_network.h"
#include "support/test_support.h"
#include "ui/cards/cards_texts.h"
#include "ui/shell/appearance_manager.h"
#include "ui_test_support.h"

#include <QAbstractScrollArea>
#include <QBackingStore>
#include <QClipboard>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::test;
using namespace std::chrono_literals;

namespace {

class ExpandedSummaryTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        folder = std::make_unique<QTemporaryDir>();
        model = std::make_unique<LocalModelPeer>(folder->path());
        database = std::make_unique<SQLDatabase>(
            SQLDatabaseOptions{false, folder->filePath(QStringLiteral("db")), {}});
        vectors = std::make_unique<VectorDB>(model->factory,
                                             VectorDBOptions{folder->filePath(QStringLiteral("vectors"))});
        auto source =
            std::make_shared<DownloaderContentSource>(ContentDownloader({.network = test::offlineNetwork()}));
        embedding = std::make_unique<EmbeddingEngine>(
            EmbeddingEngine::Environment{model->factory, source, *vectors, *database, model->defaults});
        engine = std::make_unique<SummaryEngine>(SummaryEngine::Environment{
            iris,
            [] { return currentURL(); },
            std::make_shared<const SummaryPipeline>(
                SummaryPipeline::Environment{source, model->factory, *database, themes, clock}),
            *database,
            *vectors,
            model->defaults,
            clock,
            [] { return std::unique_ptr<IntervalTimer>(std::make_unique<ManualIntervalTimer>()); },
        });
        engine->startReadingSummarizedURLs();
        appearance = std::make_unique<AppearanceManager>(model->defaults,
                                                         std::make_shared<FixedDesktopPicture>(std::nullopt),
                                                         [] { return std::nullopt; });
        notifications.observe(
            QString::fromLatin1(AppNotificationName::dispatchPillView), &notifications,
            [this](const QVariant& object) { pills.append(object.value<NotificationConfig>()); });

        summary =
            cardSummary(SummaryType::article,
                        {{QStringLiteral("The lighthouse"), QStringLiteral("Painted crimson and white.")}},
                        QStringLiteral("Skerry Point"));
        summary.setUrl(QUrl(QStringLiteral("https://example.com/skerry/") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces)));
        summary.setThemeColor(1);
        summary.setSource({{0, QStringLiteral("Source"), QStringLiteral("The whole page.")}});
        await(database->saveSummaries({summary}));
        await(engine->refreshSummarizedURLMap());
    }

    void TearDown() override {
        viewModel.reset();
        engine.reset();
        embedding.reset();
        vectors.reset();
        database.reset();
        model.reset();
        TempHomeTest::TearDown();
    }

    static QCoro::Task<QUrl> currentURL() { co_return QUrl(QStringLiteral("https://example.com/elsewhere")); }

    ExpandedSummaryModel& open(const Summary& shown, bool expanded = false) {
        ExpandedSummaryEnvironment environment{
            *database, *engine, *vectors, *appearance, notifications, *embedding, model->factory, {}, {}};
        environment.capture = [this](const QString& event) { captures.append(event); };
        viewModel = std::make_unique<ExpandedSummaryModel>(environment, ThemeFactory::defaultTheme(), shown,
                                                           expanded);
        return *viewModel;
    }

    // The stored summary, whole.
    [[nodiscard]] std::optional<Summary> stored(const QString& id) {
        return await(database->loadSummary(id));
    }
    [[nodiscard]] bool hasVectors(const Summary& which) {
        return failureOf(vectors->collectionID(which)) == nullptr;
    }
    [[nodiscard]] bool hasChatHistory(const Summary& which) {
        return QFile::exists(ChatHistoryFile::path(which.id()));
    }
    [[nodiscard]] bool mapped(const Summary& which) const {
        return engine->summarizedURLMap().contains(which.url());
    }
    // The summary's chat and vectors, as a chatted-about summary has them.
    void giveChatAndVectors() {
        await(vectors->addSummary(summary, harbourDocument()), 30s);
        ChatHistoryFile::write(summary.id(), {Chat::question(QStringLiteral("Who retired?"))});
        ASSERT_TRUE(hasVectors(summary));
        ASSERT_TRUE(hasChatHistory(summary));
    }
    void refuse(const char* statement) {
        RawDatabase raw(folder->filePath(QStringLiteral("db/") + QLatin1String(SQLDatabase::kFileName)));
        raw.exec(QString::fromLatin1(statement));
    }
    // Deletes through the view-model and returns the undo pill.
    NotificationConfig deleteShown(ExpandedSummaryModel& shown) {
        shown.toggleDeleteConfirmation();
        await(shown.deleteSummary());
        EXPECT_EQ(pills.size(), 1);
        return pills.isEmpty() ? NotificationConfig{} : pills.back();
    }
    // The undo object behind a pill, reached through its effects: waits until
    // `done` holds after running `step`.
    void expectRecolourReverted(bool deletedMeanwhile);
    static void runAndWait(const std::function<void()>& step, const std::function<bool()>& done) {
        step();
        waitUntil(done, 30s);
    }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<LocalModelPeer> model;
    std::unique_ptr<SQLDatabase> database;
    std::unique_ptr<VectorDB> vectors;
    std::unique_ptr<EmbeddingEngine> embedding;
    IrisManager iris;
    ManualClock clock;
    NextThemeIDProvider themes;
    std::unique_ptr<SummaryEngine> engine;
    std::unique_ptr<AppearanceManager> appearance;
    AppNotifications notifications;
    QList<NotificationConfig> pills;
    QStringList captures;
    Summary summary;
    std::unique_ptr<ExpandedSummaryModel> viewModel;
};

TEST_F(ExpandedSummaryTest, TheCardsFlagsFollowTheirButtons) {
    struct Row {
        const char* name;
        bool startExpanded;
        std::vector<void (ExpandedSummaryModel::*)()> presses;
        bool expanded;
        bool chat;
    };
    using M = ExpandedSummaryModel;
    const std::vector<Row> rows = {
        {"chatOnACollapsedCardExpandsIt", false, {&M::toggleChat}, true, true},
        {"collapsingClosesTheChat", false, {&M::toggleChat, &M::toggleExpanded}, false, false},
        {"expandingDoesNotOpenTheChat", false, {&M::toggleExpanded}, true, false},
        {"theChatsBackButtonKeepsTheCardExpanded", false, {&M::toggleChat, &M::closeChat}, true, false},
        {"theChatButtonClosesTheChatAndKeepsTheCardExpanded",
         true,
         {&M::toggleChat, &M::toggleChat},
         true,
         false},
    };
    for (const Row& row : rows) {
        ExpandedSummaryModel& shown = open(summary, row.startExpanded);
        for (auto press : row.presses)
            (shown.*press)();
        EXPECT_EQ(shown.isExpanded(), row.expanded) << row.name;
        EXPECT_EQ(shown.chatExpanded(), row.chat) << row.name;
    }

    ExpandedSummaryModel& shown = open(summary);
    shown.toggleDeleteConfirmation();
    EXPECT_TRUE(shown.presentingDeleteConfirmation());
    shown.toggleDeleteConfirmation();
    EXPECT_FALSE(shown.presentingDeleteConfirmation()) << "a second Ctrl+D closes it";
    shown.toggleDeleteConfirmation();
    shown.cancelDeleteConfirmation();
    EXPECT_FALSE(shown.presentingDeleteConfirmation());
    EXPECT_TRUE(stored(summary.id()).has_value()) << "Cancel deletes nothing";
}

TEST_F(ExpandedSummaryTest, TinyModeWaitsForTheFirstChangeOfWidth) {
    ExpandedSummaryModel& shown = open(summary);
    shown.setAvailableWidth(600);
    EXPECT_FALSE(shown.tinyMode()) << "a window already narrow when shown keeps the usual card";
    shown.setAvailableWidth(700);
    EXPECT_TRUE(shown.tinyMode());
    shown.setAvailableWidth(800);
    EXPECT_FALSE(shown.tinyMode());
}

TEST_F(ExpandedSummaryTest, TheThemeIsTheStoredColourModuloTheThemes) {
    const auto& themes = appearance->themes();
    for (const auto& [color, index] :
         std::vector<std::pair<qint64, std::size_t>>{{0, 0}, {2, 2}, {7, 2}, {-1, 4}}) {
        Summary shown = summary;
        shown.setThemeColor(color);
        EXPECT_EQ(open(shown).themeFile().id(), themes[index].id()) << color;
    }
}

TEST_F(ExpandedSummaryTest, ARecolourStoresOnlyTheColourOnTheRowAsStoredNow) {
    ExpandedSummaryModel& shown = open(summary);
    // Written behind the view's back after it took its copy, as the chat does.
    Summary newer = *stored(summary.id());
    newer.setHasSavedEmbeddings(true);
    newer.setTitle(QStringLiteral("Skerry Point, revised"));
    await(database->updateSummaries({newer}));

    shown.toggleColorOptions();
    const ThemeFile green = appearance->themes()[3];
    QStringList shownWhileSaving;
    QObject::connect(&shown, &ExpandedSummaryModel::stateChanged, [&] {
        if (shown.isRecoloring())
            shownWhileSaving.append(shown.themeFile().id());
    });
    await(shown.changeTheme(green.id()));
    EXPECT_EQ(shownWhileSaving, QStringList{green.id()})
        << "the card takes the colour at once, and the swatches are disabled while it is saved";

    const Summary row = *stored(summary.id());
    EXPECT_EQ(row.themeColor(), 3);
    EXPECT_TRUE(row.hasSavedEmbeddings()) << "the chat's readiness survives the recolour";
    EXPECT_EQ(row.title(), newer.title());
    EXPECT_EQ(shown.selectedSummary().themeColor(), 3);
    EXPECT_FALSE(shown.colorOptionsExpanded());
    EXPECT_FALSE(shown.isRecoloring());
    EXPECT_EQ(captures, QStringList{QStringLiteral("changedSummaryColor")});
    EXPECT_TRUE(pills.isEmpty());

    await(shown.changeTheme(green.id()));
    EXPECT_EQ(captures.size(), 2) << "the colour already shown is stored and reported again";
}

// A recolour that cannot be stored leaves the card as stored.
void ExpandedSummaryTest::expectRecolourReverted(bool deletedMeanwhile) {
    ExpandedSummaryModel& shown = open(summary);
    const ThemeFile before = shown.themeFile();
    shown.toggleColorOptions();
    // A second swatch pressed while the first colour is being saved does nothing.
    bool pressedAgain = false;
    QObject::connect(&shown, &ExpandedSummaryModel::stateChanged, [&] {
        if (shown.isRecoloring() && !pressedAgain) {
            pressedAgain = true;
            (void)shown.changeTheme(appearance->themes()[0].id());
        }
    });
    await(shown.changeTheme(appearance->themes()[4].id()));
    ASSERT_TRUE(pressedAgain);

    EXPECT_EQ(shown.themeFile().id(), before.id());
    EXPECT_EQ(shown.selectedSummary().themeColor(), 1);
    EXPECT_TRUE(shown.colorOptionsExpanded()) << "the picker stays open";
    EXPECT_FALSE(shown.isRecoloring());
    const std::optional<Summary> row = stored(summary.id());
    EXPECT_EQ(row.has_value(), !deletedMeanwhile) << "a deleted summary is not brought back";
    if (row) {
        EXPECT_EQ(row->themeColor(), 1);
    }
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills.front().state, NotificationState::error);
    EXPECT_EQ(pills.front().lifetime, 5.0);
    EXPECT_TRUE(pills.front().message.startsWith(QStringLiteral("An error occurred while saving your data")))
        << pills.front().message.toStdString();
    EXPECT_TRUE(captures.isEmpty());
}

TEST_F(ExpandedSummaryTest, ARefusedRecolourPutsTheStoredColourBack) {
    refuse(R"(CREATE TRIGGER "refuse" BEFORE INSERT ON "summaries" )"
           R"(BEGIN SELECT RAISE(ABORT, 'refused by the test'); END)");
    expectRecolourReverted(false);
}

TEST_F(ExpandedSummaryTest, ARecolourOfASummaryDeletedMeanwhileRestoresNothing) {
    await(database->deleteSummaries({summary.id()}));
    expectRecolourReverted(true);
}

TEST_F(ExpandedSummaryTest, CopyPutsTheContentOnTheClipboardAsMarkdown) {
    struct Row {
        const char* name;
        QList<SummaryContentPiece> content;
        QString markdown;
    };
    const std::vector<Row> rows = {
        // An entry kept without a summary has nothing to copy: the clipboard keeps what it held.
        {"noPieces", {}, QStringLiteral("before")},
        {"twoPieces",
         {{QStringLiteral("A"), QStringLiteral("x")}, {QStringLiteral("B"), QStringLiteral("y")}},
         QStringLiteral("# A\n\nx\n\n# B\n\ny\n\n")},
    };
    for (const Row& row : rows) {
        Summary shown = summary;
        shown.setContent(row.content);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        pills.clear();
        open(shown).copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), row.markdown) << row.name;
        if (row.content.isEmpty()) {
            EXPECT_TRUE(pills.empty()) << row.name;
            continue;
        }
        ASSERT_EQ(pills.size(), 1) << row.name;
        EXPECT_EQ(pills.front().message, QStringLiteral("Summary Content Copied"));
        EXPECT_EQ(pills.front().state, NotificationState::normal);
        EXPECT_EQ(pills.front().lifetime, 2.0);
    }
}

TEST_F(ExpandedSummaryTest, OpenedFromTheGridTheBodyIsReadOnceAndAnEditKeepsIt) {
    const Summary listed = database->viewModel().summaries.value(summary.id());
    ASSERT_FALSE(listed.hasBody());
    const qint64 loadedBefore = await(database->bodiesLoaded());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // The body is read in the background; Copy, asked at once, copies it once it is in, never the preview.
    ExpandedSummaryModel& shown = open(listed);
    shown.copy();
    // A new colour, stored from the listed copy the database holds.
    auto recolour = shown.changeTheme(shown.themes().at(3).id());
    waitUntil([&] { return shown.isBodyLoaded(); }, 30s);
    await(std::move(recolour));

    EXPECT_TRUE(shown.isBodyLoaded());
    EXPECT_EQ(shown.selectedSummary().content(), summary.content());
    EXPECT_EQ(shown.selectedSummary().source(), summary.source());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), summary.markdownText());
    EXPECT_EQ(await(database->bodiesLoaded()), loadedBefore + 1) << "read once";
    EXPECT_EQ(shown.selectedSummary().themeColor(), 3) << "the colour chosen meanwhile stays";
    Summary expected = summary;
    expected.setThemeColor(3);
    expectSameFields(*stored(summary.id()), expected);
}

TEST_F(ExpandedSummaryTest, UndoBringsBackExactlyTheDeletedSummaryWithItsChat) {
    giveChatAndVectors();
    Summary ready = *stored(summary.id());
    ready.setHasSavedEmbeddings(true);
    await(database->updateSummaries({ready}));

    ExpandedSummaryModel& shown = open(summary); // an older copy than the stored row
    QSignalSpy dismissed(&shown, &ExpandedSummaryModel::dismissRequested);
    shown.toggleDeleteConfirmation();
    auto task = shown.deleteSummary();
    EXPECT_TRUE(shown.isDeleting()) << "Delete is disabled while it runs";
    (void)shown.deleteSummary(); // a second press does nothing
    await(std::move(task));

    ASSERT_EQ(pills.size(), 1) << "one deletion, one pill";
    const NotificationConfig pill = pills.front();
    EXPECT_EQ(pill.message, QStringLiteral("Summary Deleted"));
    EXPECT_EQ(pill.state, NotificationState::undo);
    EXPECT_EQ(pill.lifetime, 5.0);
    ASSERT_TRUE(pill.action && pill.dismissed);
    EXPECT_FALSE(stored(summary.id()).has_value());
    EXPECT_FALSE(mapped(summary)) << "the engine offers the page again";
    EXPECT_TRUE(hasChatHistory(summary)) << "kept while the undo pill shows";
    EXPECT_TRUE(hasVectors(summary));
    EXPECT_FALSE(shown.presentingDeleteConfirmation());
    ASSERT_EQ(dismissed.count(), 1);
    EXPECT_EQ(dismissed.front().front().toBool(), false) << "closed at once";

    // Something else is stored meanwhile: the newest undo step is not the deletion.
    const Summary other = cardSummary(SummaryType::pdf, {}, QStringLiteral("Other"));
    await(database->saveSummaries({other}));

    runAndWait(pill.action, [&] { return stored(summary.id()).has_value() && mapped(summary); });
    pill.dismissed(); // the pill leaves after its Undo
    processEventsFor(50ms);

    expectSameFields(*stored(summary.id()), ready);
    EXPECT_TRUE(stored(other.id()).has_value()) << "the other summary stays";
    EXPECT_TRUE(hasChatHistory(summary));
    EXPECT_TRUE(hasVectors(summary)) << "the restored summary can still be chatted about";
}

TEST_F(ExpandedSummaryTest, TheChatAndVectorsGoOnlyWhenTheUndoPillHasGone) {
    giveChatAndVectors();
    const NotificationConfig pill = deleteShown(open(summary));
    ASSERT_TRUE(pill.dismissed);

    runAndWait(pill.dismissed, [&] { return !hasChatHistory(summary) && !hasVectors(summary); });
    pill.action(); // too late: the pill had gone
    processEventsFor(100ms);
    EXPECT_FALSE(stored(summary.id()).has_value());
    EXPECT_FALSE(hasVectors(summary));
}

TEST_F(ExpandedSummaryTest, AnUndoThatCannotBeSavedReportsItAndClearsTheLeftovers) {
    giveChatAndVectors();
    const NotificationConfig pill = deleteShown(open(summary));
    refuse(R"(CREATE TRIGGER "refuse" BEFORE INSERT ON "summaries" )"
           R"(BEGIN SELECT RAISE(ABORT, 'refused by the test'); END)");

    runAndWait(pill.action, [&] { return !hasChatHistory(summary) && !hasVectors(summary); });
    ASSERT_EQ(pills.size(), 2);
    EXPECT_EQ(pills.back().state, NotificationState::error);
    EXPECT_FALSE(stored(summary.id()).has_value());
}

TEST_F(ExpandedSummaryTest, AFailedDeletionLeavesTheConfirmationOpenAndPostsNothing) {
    giveChatAndVectors();
    refuse(R"(CREATE TRIGGER "refuse" BEFORE DELETE ON "summaries" )"
           R"(BEGIN SELECT RAISE(ABORT, 'refused by the test'); END)");
    ExpandedSummaryModel& shown = open(summary);
    QSignalSpy dismissed(&shown, &ExpandedSummaryModel::dismissRequested);
    shown.toggleDeleteConfirmation();
    await(shown.deleteSummary());

    EXPECT_TRUE(shown.presentingDeleteConfirmation());
    EXPECT_FALSE(shown.isDeleting()) << "Delete can be pressed again";
    EXPECT_TRUE(pills.isEmpty());
    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_TRUE(stored(summary.id()).has_value());
    EXPECT_TRUE(mapped(summary));
    EXPECT_TRUE(hasChatHistory(summary));
    EXPECT_TRUE(hasVectors(summary));
}

} // namespace

namespace {

TEST(ExpandedSummaryCard, TheCardsFrameFollowsTheWindow) {
    struct Row {
        const char* name;
        QSize window;
        bool expanded;
        bool tiny;
        QRect card;
    };
    const std::vector<Row> rows = {
        // 1100 × 760: at most 962.5 × 684, so 684 high and 684 × 775 / 758 = 699.3 wide
        // (from 200.3 to 899.7, edges rounded to whole points).
        {"collapsed", {1100, 760}, false, false, QRect(200, 38, 700, 684)},
        // At most 1080 × 740 at the window's 1100 : 760.
        {"expanded", {1100, 760}, true, false, QRect(14, 10, 1071, 740)},
        // At most 612.5 × 540 at 700 : 600: the width is the limit.
        {"tinyTakesTheWindowsProportions", {700, 600}, false, true, QRect(44, 38, 612, 525)},
        // At most 1750 × 360: the height is the limit, the card keeps 775 : 758.
        {"wideWindowsKeepTheCardsProportions", {2000, 400}, false, false, QRect(816, 20, 368, 360)},
        // A narrow window: 7/8 of its width is the limit.
        {"narrowWindowsAreHeldToSevenEighths", {400, 800}, false, false, QRect(25, 229, 350, 342)},
        {"noRoom", {0, 0}, false, false, QRect()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ExpandedSummary::cardGeometry(row.window, row.expanded, row.tiny), row.card) << row.name;
}

TEST_F(ExpandedSummaryTest, TheViewsButtonsAndShortcutsDriveTheCard) {
    // The chat embeds the summary's saved text when it opens (no download).
    SummaryTempURLProcessor::saveTmpSummaryContent(harbourDocument(), summary.url());
    QWidget window;
    window.resize(1100, 760);
    ExpandedSummaryEnvironment environment{*database,  *engine,        *vectors, *appearance, notifications,
                                           *embedding, model->factory, {},       {}};
    auto* expanded = new ExpandedSummary(environment, ThemeFactory::defaultTheme(), summary, false, &window);
    int dismissals = 0;
    setCustomDismiss(*expanded, [&dismissals] { ++dismissals; });
    window.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&window));
    EXPECT_EQ(expanded->geometry(), window.rect()) << "it covers the dashboard";
    EXPECT_EQ(themeFile(*expanded).id(), appearance->themes()[1].id()) << "drawn in the summary's theme";

    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        // As the key press would: the shortcut of that sequence fires.
        int fired = 0;
        for (QShortcut* shortcut : expanded->findChildren<QShortcut*>()) {
            if (shortcut->key() == QKeySequence(modifiers | Qt::Key(key))) {
                emit shortcut->activated();
                ++fired;
            }
        }
        EXPECT_EQ(fired, 1) << QKeySequence(modifiers | Qt::Key(key)).toString().toStdString();
    };
    ExpandedSummaryModel& state = expanded->model();
    press(Qt::Key_G);
    EXPECT_TRUE(state.chatExpanded());
    EXPECT_TRUE(state.isExpanded());
    ASSERT_NE(expanded->chatView(), nullptr);
    EXPECT_EQ(expanded->cardRect(), QRect(14, 10, 1071, 740));
    press(Qt::Key_E);
    EXPECT_FALSE(state.isExpanded());
    EXPECT_FALSE(state.chatExpanded());
    processEventsFor(20ms);
    EXPECT_EQ(expanded->chatView(), nullptr);

    press(Qt::Key_T);
    EXPECT_TRUE(expanded->themePicker().swatches().front()->isEnabled());
    // The column clips what its swatches draw: their shadows need room to fade out inside it.
    const int reach = ThemeIcon::shadowReach();
    EXPECT_GT(reach, 0);
    const QRect room = expanded->themePicker().rect().marginsRemoved(QMargins(reach, reach, reach, reach));
    for (ThemeIcon* swatch : expanded->themePicker().swatches())
        EXPECT_TRUE(room.contains(swatch->geometry())) << "a swatch's shadow is cut at the column's edge";
    press(Qt::Key_T);
    for (ThemeIcon* swatch : expanded->themePicker().swatches())
        EXPECT_FALSE(swatch->isEnabled()) << "a closed picker's swatches cannot be clicked";

    press(Qt::Key_D);
    EXPECT_TRUE(expanded->deleteConfirmation().isVisibleTo(expanded));
    // Undo brings the summary back whole while its pill shows: the question must not say otherwise.
    EXPECT_EQ(
        expanded->deleteConfirmation().question().text(),
        QStringLiteral("Are you sure you want to delete this summary? You can undo this for a few seconds."));
    expanded->deleteConfirmation().cancelButton().click();
    EXPECT_FALSE(expanded->deleteConfirmation().isVisibleTo(expanded));

    // The scrim closes at once; Escape through the close button.
    QTest::mouseClick(expanded, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dismissals, 1);
    QTest::mouseClick(expanded, Qt::LeftButton, {}, expanded->cardRect().center());
    EXPECT_EQ(dismissals, 1) << "a click on the card is no click on the scrim";
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(dismissals, 2);

    // Delete: the button and the shortcut are off while it runs, and a finished deletion closes the view.
    press(Qt::Key_D);
    expanded->deleteConfirmation().deleteButton().click();
    EXPECT_FALSE(expanded->deleteConfirmation().deleteButton().isEnabled());
    EXPECT_FALSE(expanded->deleteButton().isEnabled());
    waitUntil([&] { return dismissals == 3; });
    EXPECT_FALSE(stored(summary.id()).has_value());
}

// Where the card and what it holds stand: the card as drawn, the buttons,
// the title and the chat panel, in the view's coordinates.
struct CardLayout {
    QRect card;
    QRect title;
    QRect close;
    QRect expand;
    int chatWidth = 0;
    bool chatShown = false;
    bool operator==(const CardLayout&) const = default;
};

void PrintTo(const CardLayout& layout, std::ostream* os) {
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toStdString();
    };
    *os << "card " << text(layout.card) << " title " << text(layout.title) << " close " << text(layout.close)
        << " expand " << text(layout.expand) << " chat " << layout.chatWidth
        << (layout.chatShown ? " shown" : "");
}

CardLayout layoutOf(ExpandedSummary& view) {
    const auto in = [&view](QWidget& widget) {
        return QRect(widget.mapTo(&view, QPoint(0, 0)), widget.size());
    };
    return {view.shownCardRect(),    in(view.titleLabel()), in(view.closeButton()),
            in(view.expandButton()), view.shownChatWidth(), view.chatView() != nullptr};
}

class ExpandedSummaryMotionTest : public ExpandedSummaryTest {
protected:
    // A window with the view in it; shown unless asked not to (then changes are instant).
    ExpandedSummary& place(QWidget& window, bool shown = true) {
        window.resize(1100, 760);
        ExpandedSummaryEnvironment environment{
            *database, *engine, *vectors, *appearance, notifications, *embedding, model->factory, {}, {}};
        auto* view = new ExpandedSummary(environment, ThemeFactory::defaultTheme(), summary, false, &window);
        setCustomDismiss(*view, [this] { ++dismissals; });
        if (shown) {
            window.show();
            EXPECT_TRUE(kavro::test::waitForExposed(&window));
        }
        return *view;
    }

    // The view brought on screen after `change` was made off screen: the instant switch.
    CardLayout instantly(const std::function<void(ExpandedSummary&)>& change) {
        QWidget window;
        ExpandedSummary& view = place(window, false);
        change(view);
        window.show();
        EXPECT_TRUE(kavro::test::waitForExposed(&window));
        return layoutOf(view);
    }

    ManualAnimationDriver driver;
    int dismissals = 0;
};

// A meeting under the title a recording gets by default, its transcript's
// file its source, opened in the windows the dashboard may have (below its
// 51-point toolbar) at every text size: each text of the card lies inside
// the column the card shows, wrapped to it, none past its side, where the
// column does not scroll.
TEST_F(ExpandedSummaryMotionTest, EveryTextWrapsInsideTheCardsColumnInEveryWindowAndTextSize) {
    const QString title = QStringLiteral("Meeting Thursday, 17 December 2026 15:24:41");
    Summary meeting =
        cardSummary(SummaryType::meeting,
                    {{QStringLiteral("New quay opens in spring"),
                      QStringLiteral("The harbour authority says the new quay will take ferries and cruise "
                                     "ships from next spring.")}},
                    title);
    meeting.setUrl(QUrl::fromLocalFile(folder->filePath(title + QStringLiteral(".txt"))));
    await(database->saveSummaries({meeting}));
    struct Row {
        const char* name;
        QSize window;
    };
    const Row rows[] = {
        {"the first window on a 1366 x 768 screen", {1093, 583}},
        {"short and wide", {1366, 549}},
        {"the smallest", {370, 549}},
    };
    for (const Row& row : rows) {
        for (const TextSize size : {TextSize::small, TextSize::medium, TextSize::large}) {
            SCOPED_TRACE(std::string(row.name) + ", text size " + std::to_string(static_cast<int>(size)));
            QWidget window;
            window.resize(row.window);
            setTextSize(window, size);
            ExpandedSummaryEnvironment environment{
                *database, *engine, *vectors, *appearance, notifications, *embedding, model->factory, {}, {}};
            auto* view =
                new ExpandedSummary(environment, ThemeFactory::defaultTheme(), meeting, false, &window);
            window.show();
            ASSERT_TRUE(kavro::test::waitForExposed(&window));
            QCoreApplication::sendPostedEvents();
            const QWidget* viewport = view->contentView().parentWidget()->parentWidget();
            ASSERT_NE(qobject_cast<QAbstractScrollArea*>(viewport->parentWidget()), nullptr);
            const QRect column(viewport->mapTo(view, QPoint(0, 0)), viewport->size());
            ASSERT_TRUE(view->shownCardRect().contains(column)) << "the column lies in the card";
            auto* bar = view->findChild<SummaryMetaDataBar*>();
            ASSERT_NE(bar, nullptr);
            QLabel& heading = view->titleLabel();
            auto* date = bar->findChild<QLabel*>();
            ASSERT_NE(date, nullptr);
            QWidget* const texts[] = {&heading, date, &bar->sourceButton(), &view->contentView()};
            for (QWidget* text : texts) {
                const QRect drawn(text->mapTo(view, QPoint(0, 0)), text->size());
                EXPECT_GE(drawn.left(), column.left()) << text->metaObject()->className();
                EXPECT_LE(drawn.right(), column.right()) << text->metaObject()->className();
                // Wrapped to its width: as tall as its lines at that width.
                EXPECT_GE(text->height(), text->heightForWidth(text->width()))
                    << text->metaObject()->className();
            }
            // No word of the title is wider than the label.
            const QFontMetricsF metrics(heading.font());
            for (const QString& word : title.split(QLatin1Char(' ')))
                EXPECT_LE(metrics.horizontalAdvance(word), heading.contentsRect().width())
                    << word.toStdString();
            EXPECT_EQ(view->contentView().contentLayout().width(), view->contentView().width());
        }
    }
}

TEST_F(ExpandedSummaryMotionTest, ExpandingSpringsTheCardToWhereTheInstantSwitchPutsIt) {
    SummaryTempURLProcessor::saveTmpSummaryContent(harbourDocument(), summary.url());
    QWidget window;
    ExpandedSummary& view = place(window);
    const CardLayout collapsed = layoutOf(view);

    view.expandButton().click();
    EXPECT_TRUE(view.model().isExpanded()) << "the state is the destination at once";
    EXPECT_EQ(view.cardRect(), ExpandedSummary::cardGeometry(view.size(), true, false));
    EXPECT_EQ(view.shownCardRect(), collapsed.card) << "no jump on the first frame";
    driver.play(120);
    const QRect between = view.shownCardRect();
    EXPECT_GT(between.width(), collapsed.card.width());
    EXPECT_LT(between.width(), view.cardRect().width());
    // A click on the card while it grows does what it says.
    view.closeButton().click();
    EXPECT_EQ(dismissals, 1);
    driver.play(1500);
    EXPECT_FALSE(view.isMoving());
    EXPECT_EQ(test::runningAnimations(view), 0);
    const CardLayout expanded = layoutOf(view);
    EXPECT_EQ(expanded, instantly([](ExpandedSummary& v) { v.expandButton().click(); }));

    // Turned back half way, it ends where it started, from where it was.
    view.expandButton().click();
    driver.play(100);
    const QRect turning = view.shownCardRect();
    view.expandButton().click();
    EXPECT_EQ(view.shownCardRect(), turning);
    driver.play(1500);
    EXPECT_EQ(layoutOf(view), expanded);
}

TEST_F(ExpandedSummaryMotionTest, TheChatPanelOpensAndClosesAroundAChatThatIsThereOrGoneAtOnce) {
    SummaryTempURLProcessor::saveTmpSummaryContent(harbourDocument(), summary.url());
    QWidget window;
    ExpandedSummary& view = place(window);
    const CardLayout start = layoutOf(view);

    view.chatButton().click();
    ASSERT_NE(view.chatView(), nullptr) << "the chat is there, taking keys, from the first frame";
    EXPECT_EQ(view.shownChatWidth(), 0);
    driver.play(150);
    EXPECT_GT(view.shownChatWidth(), 0);
    EXPECT_LT(view.shownChatWidth(), ExpandedSummary::kChatWidth + 1);
    EXPECT_EQ(view.chatView()->width(), ExpandedSummary::kChatWidth)
        << "the chat keeps its width as it opens";
    driver.play(1500);
    EXPECT_EQ(view.shownChatWidth(), ExpandedSummary::kChatWidth + 1);
    EXPECT_EQ(layoutOf(view), instantly([](ExpandedSummary& v) { v.chatButton().click(); }));

    // Closed, the chat goes at once; a picture of it narrows away.
    view.chatButton().click();
    EXPECT_EQ(view.chatView(), nullptr);
    EXPECT_EQ(view.findChildren<StillPicture*>().size(), 1);
    driver.play(150);
    EXPECT_GT(view.shownChatWidth(), 0);
    // Turned back: a new chat opens from where the panel is.
    const int turning = view.shownChatWidth();
    view.chatButton().click();
    EXPECT_NE(view.chatView(), nullptr);
    EXPECT_TRUE(view.findChildren<StillPicture*>().isEmpty());
    EXPECT_EQ(view.shownChatWidth(), turning);
    // Closed from inside the chat (its back button's signal): it leaves at
    // once, and ends, with its model, only once that signal has returned.
    const QPointer<SummaryChatView> closing(view.chatView());
    emit closing->dismissRequested();
    EXPECT_EQ(view.chatView(), nullptr);
    ASSERT_TRUE(closing);
    EXPECT_FALSE(closing->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closing);
    view.chatButton().click();
    ASSERT_NE(view.chatView(), nullptr);
    view.expandButton().click(); // collapsing closes the chat too
    driver.play(1500);
    EXPECT_TRUE(view.findChildren<StillPicture*>().isEmpty());
    EXPECT_EQ(layoutOf(view), start);
    EXPECT_EQ(test::runningAnimations(view), 0);
}

TEST_F(ExpandedSummaryMotionTest, TheChatIsBuiltAheadWhileNothingMovesSoOpeningItOnlyShowsIt) {
    SummaryTempURLProcessor::saveTmpSummaryContent(harbourDocument(), summary.url());
    QWidget window;
    ExpandedSummary& view = place(window);
    const auto built = [&view] { return view.findChildren<SummaryChatView*>().size(); };
    EXPECT_EQ(built(), 0) << "nothing more is built while the view opens";
    // One that must be built ahead is waited for; one that must not be is
    // neither built nor due, whatever the time it would take.
    const auto noneAhead = [&view] {
        QCoreApplication::sendPostedEvents();
        return view.chatReady() == nullptr && !view.chatReadyDue();
    };
    const auto builtAhead = [&view] { waitUntil([&] { return view.chatReady() != nullptr; }); };

    builtAhead();
    const QPointer<SummaryChatView> ready(view.chatReady());
    ASSERT_TRUE(ready);
    EXPECT_FALSE(ready->isVisible());
    const QSize readySize = ready->size();
    view.chatButton().click();
    EXPECT_EQ(view.chatView(), ready.data()) << "the opening shows the chat built ahead";
    EXPECT_EQ(built(), 1);
    EXPECT_EQ(view.chatReady(), nullptr);
    driver.play(1500);
    EXPECT_EQ(view.chatView()->size(), readySize) << "built at the size it opens to: no layout anew";

    // Open, nothing more is built; closed, the next one is, once the view is still.
    EXPECT_TRUE(noneAhead());
    view.chatButton().click();
    driver.play(1500);
    builtAhead();
    const QPointer<SummaryChatView> next(view.chatReady());
    ASSERT_TRUE(next);
    EXPECT_NE(next.data(), ready.data());

    // One built before the summary changed is not the one that opens.
    auto recolour = view.model().changeTheme(view.model().themes().at(3).id());
    view.chatButton().click();
    ASSERT_NE(view.chatView(), nullptr);
    EXPECT_FALSE(next) << "the chat made for the summary as it was is gone";
    EXPECT_EQ(built(), 1);
    await(std::move(recolour));
}

// Each pass over the pages' text shapes all of it, and the column passes
// through several widths (its preferred one, those of a card not yet placed)
// before it shows: opening lays the text out once, at the width it shows.
TEST_F(ExpandedSummaryMotionTest, OpeningLaysTheTextOutOnceAtTheWidthItShows) {
    QWidget window;
    ExpandedSummary& view = place(window);
    const SummaryContentView& content = view.contentView();
    // Once the view has been still for a while its chat is built ahead, which
    // measures the text once more, at the width the open chat leaves it; a
    // slow machine gets there while the window is still being shown. That
    // pass is no part of the opening.
    const auto openingPasses = [&] { return content.layoutPasses() - (view.chatReady() != nullptr ? 1 : 0); };
    ASSERT_GT(content.width(), 0);
    EXPECT_EQ(openingPasses(), 1);
    EXPECT_EQ(content.contentLayout().width(), content.width());
    EXPECT_EQ(content.contentLayout().line(1).text, summary.content().first().content);
    (void)view.grab();
    // What painting and placing posted (layout requests) is delivered, and no
    // timer runs.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(openingPasses(), 1) << "painted and settled as laid out";

    // A summary opened from a list: its body, read while the view waited
    // hidden or after it showed, is what the pages hold, not the preview.
    QList<SummaryContentPiece> pieces;
    for (int i = 0; i < 5; ++i)
        pieces.append({QStringLiteral("Section %1").arg(i),
                       QStringLiteral("The ferry leaves twice daily in summer. ").repeated(8)});
    const Summary whole = cardSummary(SummaryType::article, pieces, QStringLiteral("Timetable"));
    await(database->saveSummaries({whole}));
    const Summary listed = database->viewModel().summaries.value(whole.id());
    ASSERT_FALSE(listed.hasBody());
    ASSERT_LT(listed.preview().size(), pieces.size()) << "the preview leaves the last sections out";
    for (const bool bodyFirst : {true, false}) {
        SCOPED_TRACE(bodyFirst ? "body read before showing" : "body read after showing");
        QWidget other;
        other.resize(window.size());
        ExpandedSummaryEnvironment environment{
            *database, *engine, *vectors, *appearance, notifications, *embedding, model->factory, {}, {}};
        auto* opened = new ExpandedSummary(environment, ThemeFactory::defaultTheme(), listed, false, &other);
        if (bodyFirst)
            waitUntil([&] { return opened->model().isBodyLoaded(); }, 30s);
        other.show();
        waitUntil([&] { return opened->model().isBodyLoaded(); }, 30s);
        const SummaryContentLayout& shown = opened->contentView().contentLayout();
        ASSERT_GT(shown.lineCount(), 0);
        EXPECT_EQ(shown.line(shown.lineCount() - 1).text, pieces.last().content);
        if (bodyFirst) {
            EXPECT_EQ(opened->contentView().layoutPasses() - (opened->chatReady() != nullptr ? 1 : 0), 1);
        }
    }
}

// Opening over a still window, the view is given a picture of what lies
// under it (the fade pictured it already): its first paint draws that under
// the scrim, exactly as painting it anew would look, and paints nothing
// under it; then what lies under paints itself again.
TEST_F(ExpandedSummaryMotionTest, GivenAPictureOfWhatLiesUnderItItsFirstPaintPaintsNothingUnder) {
    // Something under the view that shows whether it was drawn, and counts its paints.
    class Under final : public QWidget {
    public:
        using QWidget::QWidget;
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent*) override {
            ++paints;
            QPainter painter(this);
            painter.fillRect(rect(), Qt::darkCyan);
            painter.fillRect(QRect(0, 0, width() / 3, height()), Qt::yellow);
        }
    };
    QWidget window;
    window.resize(1100, 760);
    auto* under = new Under(&window);
    under->setGeometry(0, 0, 1100, 760);
    ExpandedSummary& view = place(window);
    // The whole window painted again, the view as when it has just shown.
    const auto shown = [&window, &view] {
        window.update();
        view.update();
        QCoreApplication::sendPostedEvents();
        const auto* image = static_cast<const QImage*>(window.backingStore()->paintDevice());
        return image->copy();
    };
    const QImage live = shown();

    view.paintOverOnce(QImage(QSize(10, 10), QImage::Format_ARGB32_Premultiplied));
    EXPECT_FALSE(view.paintsOverPicture()) << "a picture of another size is no picture of what lies under";
    view.paintOverOnce(pictureBehind(view));
    ASSERT_TRUE(view.paintsOverPicture());
    const int paints = under->paints;
    EXPECT_EQ(shown(), live);
    EXPECT_EQ(under->paints, paints) << "nothing under the view was painted";
    EXPECT_FALSE(view.paintsOverPicture());

    QCoreApplication::processEvents();
    under->update();
    EXPECT_EQ(shown(), live);
    EXPECT_GT(under->paints, paints) << "what lies under paints itself again";

    // Hidden before it paints, it lets the picture go: what lies under may change meanwhile.
    view.paintOverOnce(pictureBehind(view));
    ASSERT_TRUE(view.paintsOverPicture());
    view.hide();
    EXPECT_FALSE(view.paintsOverPicture());
    view.show();
    const int shownAgain = under->paints;
    EXPECT_EQ(shown(), live);
    EXPECT_GT(under->paints, shownAgain);
}

TEST_F(ExpandedSummaryMotionTest, HiddenOrDeletedMidwayTheCardIsNeverLeftHalfWay) {
    QWidget window;
    ExpandedSummary& view = place(window);
    view.expandButton().click();
    driver.play(100);
    window.hide();
    EXPECT_FALSE(view.isMoving());
    EXPECT_EQ(view.shownCardRect(), view.cardRect());
    window.show();
    EXPECT_EQ(layoutOf(view), instantly([](ExpandedSummary& v) { v.expandButton().click(); }));

    view.expandButton().click();
    driver.play(100);
    delete &view;
    driver.play(1000); // the clock ticks on without it
    EXPECT_EQ(test::runningAnimations(window), 0);
}

} // namespace
