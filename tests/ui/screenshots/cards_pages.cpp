// The summary cards: content pages, cards in every theme and size, the theme
// swatches, the metadata bar, the chat in each of its states, in the
// panel's look and the dashboard's, and the expanded summary with its theme
// picker, delete confirmation and undo pill. The chat runs against the real chatter,
// store and embedding engine over the loopback model server of the tests, in
// a private data folder.

#include "screenshot_pages.h"

#include "chat/summary_chatter.h"
#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "mediator/iris_manager.h"
#include "platform/desktop_picture.h"
#include "storage/sql_database.h"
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
#include "support/test_summary.h"
#include "support/test_support.h"
#include "ui/cards/chat_message_model.h"
#include "ui/cards/expanded_summary.h"
#include "ui/cards/expanded_summary_overlays.h"
#include "ui/cards/summary_card.h"
#include "ui/cards/summary_chat_view.h"
#include "ui/cards/summary_chat_view_model.h"
#include "ui/cards/summary_content_view.h"
#include "ui/cards/summary_metadata_bar.h"
#include "ui/cards/theme_icon.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/design/async_button.h"
#include "ui/design/style_color.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"
#include "ui/shell/appearance_manager.h"
#include "ui/shell/custom_dismiss.h"
#include "ui/shell/effect_view.h"
#include "ui/shell/layout_constants.h"
#include "ui/shell/notification_responder.h"
#include "ui/shell/notification_responder_overlay.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <algorithm>

namespace kavro::screenshots {

namespace {

const QList<SummaryContentPiece> kShortContent{
    {QStringLiteral("Key points"),
     QStringLiteral("The lighthouse is painted crimson and white.\nFerries leave "
                    "twice daily in summer.")},
};

QList<SummaryContentPiece> longContent() {
    return {
        {QStringLiteral("The harbour"),
         QStringLiteral(
             "The harbour master retired after forty years of service.\nHis deputy takes the keys and "
             "the tide tables.\n\nThe lifeboat crew gathered on the slipway to thank him.")},
        {QStringLiteral("Getting there"),
         QStringLiteral("Ferries to the mainland leave twice daily during summer, from the eastern pier.\nIn "
                        "winter a single crossing runs only when the forecast allows.")},
        {QStringLiteral("Food"),
         QStringLiteral("Fishermen land mackerel and herring at the northern quay.\nThe "
                        "bakery sells saffron buns every Saturday morning.")},
        {QStringLiteral("Visitors"),
         QStringLiteral(
             "Visitors climbing the spiral stair of the lighthouse can see the whole coast from the "
             "lantern on a clear afternoon.")},
    };
}

const QList<SummarySourcePiece> kTranscript{
    {0, QStringLiteral("Speaker 1"), QStringLiteral("Let's start with the ferry timetable.")},
    {6550, QStringLiteral("Speaker 2"),
     QStringLiteral("Summer crossings stay at two a day.\nWinter depends on the forecast.")},
    {366100, QStringLiteral("Speaker 1"), QStringLiteral("Then the bakery's saffron buns, of course.")},
};

Summary cardSample(SummaryType type, QList<SummaryContentPiece> content, QString title, qint64 theme = 2) {
    return test::makeSummary(
        {.title = std::move(title),
         .content = std::move(content),
         .source = type == SummaryType::meeting ? kTranscript : QList<SummarySourcePiece>{},
         .url = type == SummaryType::pdf ? QUrl::fromLocalFile(QStringLiteral("/home/me/Harbour Report.pdf"))
                                         : QUrl(QStringLiteral("https://news.example.com/skerry-point")),
         .type = type,
         .date = QDateTime(QDate(2024, 1, 5), QTime(12, 0)),
         .theme = theme,
         .words = 2400});
}

void enter(QWidget& widget) {
    const QPointF at(4, 4);
    QEnterEvent event(at, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}

// A ground in the theme's palest colour, as the dashboard lays cards and the chat on.
class ThemedGround final : public QWidget {
public:
    explicit ThemedGround(QWidget* parent)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), themeFile(*this).milk().resolve(palette()));
    }
};

// Text on `ground` in its theme's darkest colour, as a card sets it on its
// pale ground in either palette: a dark palette's light text would vanish there.
void wearCardInk(QWidget& ground) {
    QPalette palette = ground.palette();
    const QColor dried = StyleColor::role(ThemeRole::dried).resolve(ground);
    palette.setColor(QPalette::WindowText, dried);
    palette.setColor(QPalette::Text, dried);
    ground.setPalette(palette);
}

std::unique_ptr<QWidget> contentPage(const QString& title, bool transcript, ContentPage page, bool long_) {
    auto result = makePage(title);
    auto* ground = new ThemedGround(result.get());
    setThemeFile(*ground, ThemeFactory::blue());
    wearCardInk(*ground);
    auto* layout = new QHBoxLayout(ground);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(24);
    for (TextSize size : kAllTextSizes) {
        auto* column = new QWidget(ground);
        setTextSize(*column, size);
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->addWidget(caption(displayName(size), column));
        auto* view = new SummaryContentView(column);
        view->setContent(long_ ? longContent() : kShortContent, kTranscript);
        view->setTranscriptAvailable(transcript);
        view->setSelectedPage(page);
        view->setSeparatorPadding(32);
        view->setFixedWidth(300);
        view->setFixedHeight(view->heightForWidth(300));
        columnLayout->addWidget(view);
        columnLayout->addStretch();
        layout->addWidget(column, 0, Qt::AlignTop);
    }
    pageLayout(*result)->addWidget(ground);
    return result;
}

// The expanded summary's content with a line selected and its menu open, as a right-click opens it.
std::unique_ptr<QWidget> contentMenuPage() {
    auto result = makePage(QStringLiteral("Summary content: a line selected, its menu open"));
    auto* ground = new ThemedGround(result.get());
    setThemeFile(*ground, ThemeFactory::blue());
    wearCardInk(*ground);
    auto* layout = new QVBoxLayout(ground);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* view = new SummaryContentView(ground);
    view->setContent(kShortContent, {});
    view->setTextSelectable(true);
    view->setSeparatorPadding(32);
    view->setFixedWidth(360);
    view->setFixedHeight(view->heightForWidth(360));
    layout->addWidget(view);
    pageLayout(*result)->addWidget(ground);
    run(*result, 30);
    // A double click selects the line under the pointer.
    const QPointF line(40, view->height() / 3.0);
    QMouseEvent twice(QEvent::MouseButtonDblClick, line, view->mapToGlobal(line), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &twice);
    (void)openContextMenu(*view, line.toPoint());
    return result;
}

std::unique_ptr<QWidget> cardsPage(bool condensed) {
    auto page =
        makePage(condensed ? QStringLiteral("Condensed cards in the five themes (Purple pointed at)")
                           : QStringLiteral("Full cards: article (pointed at: link preview), meeting, "
                                            "no content, long title"));
    auto* ground = new ThemedGround(page.get());
    setThemeFile(*ground, ThemeFactory::dashboard());
    auto* grid = new QGridLayout(ground);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(24);
    const QString titles[] = {QStringLiteral("Skerry Point"), QStringLiteral("The harbour master retires"),
                              QStringLiteral("Ferries"),
                              QStringLiteral("Fishermen land mackerel and herring"),
                              QStringLiteral("Saffron buns")};
    std::vector<SummaryCard*> cards;
    if (condensed) {
        for (int i = 0; i < 5; ++i) {
            auto* card =
                new SummaryCard(cardSample(SummaryType::article, longContent(), titles[i], i), true, ground);
            setThemeFile(*card, ThemeFactory::selectableThemes()[static_cast<std::size_t>(i)]);
            setTextSize(*card, kAllTextSizes[static_cast<std::size_t>(i % 3)]);
            card->setFixedSize(SummaryCardSize::size(true, {300, 0}).toSize());
            grid->addWidget(card, i / 3, i % 3);
            cards.push_back(card);
        }
    } else {
        const Summary summaries[] = {
            cardSample(SummaryType::article, longContent(), QStringLiteral("Skerry Point")),
            cardSample(SummaryType::meeting, kShortContent, QStringLiteral("Ferry committee")),
            cardSample(SummaryType::pdf, {}, QStringLiteral("Harbour report")),
            cardSample(
                SummaryType::video, longContent(),
                QStringLiteral("A very long title about the harbour master who retired after forty years "
                               "of careful watch over the moorings and the channel")),
        };
        for (int i = 0; i < 4; ++i) {
            auto* card = new SummaryCard(summaries[i], false, ground);
            setThemeFile(*card, ThemeFactory::selectableThemes()[static_cast<std::size_t>(i + 1)]);
            setTextSize(*card, currentLook().textSize);
            card->setFixedSize(SummaryCardSize::size(false, {380, 0}).toSize());
            grid->addWidget(card, 0, i);
            cards.push_back(card);
        }
    }
    pageLayout(*page)->addWidget(ground);
    run(*page, 30);
    enter(*cards[condensed ? 1 : 0]);
    run(*page, 400);
    return page;
}

std::unique_ptr<QWidget> swatchesAndBarPage() {
    auto page =
        makePage(QStringLiteral("Theme swatches (Blue selected) and metadata bars (the second pointed at)"));
    auto* ground = new ThemedGround(page.get());
    setThemeFile(*ground, ThemeFactory::blue());
    wearCardInk(*ground); // the metadata bar's, as the expanded card gives it
    ground->setMinimumSize(720, 320);
    auto* row = new QWidget(ground);
    row->move(24, 24);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setSpacing(8);
    const auto themes = ThemeFactory::selectableThemes();
    for (std::size_t i = 0; i < themes.size(); ++i) {
        auto* swatch = new ThemeIcon(i == 2, row);
        setThemeFile(*swatch, themes[i]);
        rowLayout->addWidget(swatch);
    }
    row->adjustSize();
    const QDateTime date(QDate(2024, 1, 5), QTime(9, 0));
    auto* pdfBar = new SummaryMetaDataBar(QUrl::fromLocalFile(QStringLiteral("/home/me/Harbour Report.pdf")),
                                          date, SummaryType::pdf, ground);
    pdfBar->move(24, 80);
    pdfBar->adjustSize();
    auto* webBar = new SummaryMetaDataBar(QUrl(QStringLiteral("https://news.example.com/skerry-point")), date,
                                          SummaryType::article, ground);
    webBar->move(24, 130);
    webBar->adjustSize();
    pageLayout(*page)->addWidget(ground);
    run(*page, 30);
    webBar->setShouldPresentURL(true, false);
    run(*page, 300);
    return page;
}

// The chat's collaborators, alive as long as the page.
class ChatStack final : public QObject {
public:
    // `onDisk`: the database in a file of the private folder, not in memory.
    explicit ChatStack(bool onDisk = false)
        : home(std::make_unique<QTemporaryDir>()) {
        qputenv("XDG_DATA_HOME", home->filePath(QStringLiteral("data")).toUtf8());
        model = std::make_unique<test::LocalModelPeer>(home->path());
        model->answer = [](const QString& prompt) {
            if (prompt.contains(QStringLiteral("suggested questions")))
                return QStringList{QStringLiteral("Question: What colour is the lighthouse painted?\n"),
                                   QStringLiteral("Question: When do the ferries leave?\n"),
                                   QStringLiteral("Question: What do the fishermen land?")};
            // Two lines, as answers often come: the bubble keeps the break.
            return QStringList{
                QStringLiteral("The lighthouse is painted crimson and white.\nIts lantern room "
                               "is of polished brass, above the gallery.")};
        };
        database = std::make_unique<SQLDatabase>(
            onDisk ? SQLDatabaseOptions{false, home->filePath(QStringLiteral("db")), {}}
                   : SQLDatabaseOptions{true, {}, {}});
        vectors =
            std::make_unique<VectorDB>(model->factory, VectorDBOptions{home->filePath(QStringLiteral("v"))});
        engine = std::make_unique<EmbeddingEngine>(EmbeddingEngine::Environment{
            model->factory,
            std::make_shared<DownloaderContentSource>(ContentDownloader({.network = test::offlineNetwork()})),
            *vectors, *database, model->defaults});
        summary = cardSample(SummaryType::article, longContent(), QStringLiteral("Skerry Point"));
        summary.setUrl(QUrl(QStringLiteral("https://example.com/") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces)));
    }
    ~ChatStack() override {
        viewModel.reset();
        engine.reset();
        vectors.reset();
        database.reset();
        model.reset();
    }
    Q_DISABLE_COPY_MOVE(ChatStack)

    // Stores and embeds the summary, as the pipeline does.
    bool embed(bool fail) {
        startDetached(database->saveSummaries({summary}));
        SummaryTempURLProcessor::saveTmpSummaryContent(test::harbourDocument(), summary.url());
        if (fail)
            model->failEmbeddings(1000, 500, R"({"error":"broken"})");
        waitFor([&] { return database->viewModel().summaries.contains(summary.id()); });
        engine->createChats(summary);
        return waitFor([&] { return !engine->isEmbedding(summary.id()); });
    }

    SummaryChatViewModel& makeViewModel(ChatLocation location) {
        viewModel = std::make_unique<SummaryChatViewModel>(
            SummaryChatViewModel::Environment{*database,
                                              *vectors,
                                              *engine,
                                              model->factory,
                                              &notifications,
                                              {},
                                              std::chrono::milliseconds(50)},
            summary, location);
        return *viewModel;
    }

    static bool waitFor(const std::function<bool()>& done) { return waitUntil(done); }

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<test::LocalModelPeer> model;
    std::unique_ptr<SQLDatabase> database;
    std::unique_ptr<VectorDB> vectors;
    std::unique_ptr<EmbeddingEngine> engine;
    AppNotifications notifications;
    Summary summary;
    std::unique_ptr<SummaryChatViewModel> viewModel;
};

enum class ChatShot {
    processing,
    unavailable,
    questions,
    thinking,
    reply,
    error,
    cutOff,
    copyMenu,
    scrolled
};

std::unique_ptr<QWidget> chatPage(ChatLook look, ChatShot shot, const QString& title) {
    auto page = makePage(title);
    auto stack = std::make_unique<ChatStack>();
    QWidget* ground = nullptr;
    if (look == ChatLook::hud) {
        ground = new EffectView(VisualEffectMaterial::hudWindow, page.get());
        setThemeFile(*ground, ThemeFactory::hud());
        // Light text, as the panel gives its dark material in either palette.
        QPalette light = ground->palette();
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            light.setColor(role, Qt::white);
        ground->setPalette(light);
    } else {
        ground = new ThemedGround(page.get());
        setThemeFile(*ground, ThemeFactory::green());
    }
    setTextSize(*ground, currentLook().textSize);
    ground->setFixedSize(420, 600);
    auto* groundLayout = new QVBoxLayout(ground);
    groundLayout->setContentsMargins(0, 12, 0, 0);
    pageLayout(*page)->addWidget(ground);

    if (shot != ChatShot::processing)
        stack->embed(shot == ChatShot::unavailable);
    SummaryChatViewModel& model =
        stack->makeViewModel(look == ChatLook::hud ? ChatLocation::iris : ChatLocation::dashboard);
    auto* view = new SummaryChatView(model, look, ground);
    groundLayout->addWidget(view);
    // The collaborators go after the view.
    stack->setParent(page.get());
    ChatStack& chat = *stack.release();
    run(*page, 30);
    if (shot == ChatShot::processing || shot == ChatShot::unavailable) {
        // Still processing: the first check has not run yet.
        if (shot == ChatShot::unavailable) {
            model.start();
            ChatStack::waitFor([&] { return model.displayState() == ChatDisplayState::unavailable; });
        }
        run(*page, 300);
        return page;
    }
    model.start();
    ChatStack::waitFor([&] { return model.displayState() == ChatDisplayState::chat; });
    if (shot == ChatShot::thinking) {
        chat.model->holdCompletions(true);
        model.setMessage(QStringLiteral("What colour is the lighthouse painted?"));
        startDetached(model.submitMessage());
        ChatStack::waitFor([&] { return model.isGeneratingResponse(); });
    } else if (shot == ChatShot::scrolled) {
        // A conversation longer than the list: it follows the newest answer,
        // and the heading above the first question scrolls away under the bar.
        for (const char* question : {"What colour is the lighthouse painted?", "And the lantern room?",
                                     "Who took over from the harbour master?"}) {
            const qsizetype before = model.chatter().chats().size();
            startDetached(model.ask(QString::fromLatin1(question)));
            ChatStack::waitFor([&] { return model.chatter().chats().size() == before + 2; });
        }
    } else if (shot == ChatShot::reply || shot == ChatShot::copyMenu) {
        startDetached(model.ask(QStringLiteral("What colour is the lighthouse painted?")));
        ChatStack::waitFor([&] { return model.chatter().chats().size() == 2; });
        model.setMessage(QStringLiteral("And the ferries?"));
        if (shot == ChatShot::copyMenu) {
            // The reply's menu, as a right-click on its bubble opens it.
            run(*page, 400);
            QListView& list = view->messageList();
            const auto* rows = qobject_cast<const ChatMessageModel*>(list.model());
            int reply = rows != nullptr ? rows->rowCount() - 1 : -1;
            while (reply >= 0 &&
                   !(rows->row(reply).kind == ChatMessageModel::RowKind::message && rows->row(reply).isAI))
                --reply;
            if (reply >= 0)
                (void)openContextMenu(*list.viewport(), list.visualRect(rows->index(reply, 0)).center());
            return page;
        }
    } else if (shot == ChatShot::error) {
        test::await(chat.vectors->deleteSummary(chat.summary.id()), screenshots::kWorkWait);
        model.setMessage(QStringLiteral("Who retired after forty years?"));
        startDetached(model.submitMessage());
        // The failed question comes back into the reply field.
        ChatStack::waitFor([&] { return !model.message().isEmpty() && !model.isGeneratingResponse(); });
    } else if (shot == ChatShot::cutOff) {
        // The server stops sending mid-answer: the words so far stay, and the chat says why below them.
        chat.model->rawAnswer = [](const QString&) {
            return std::vector<std::string>{
                test::LocalModelPeer::event(QStringLiteral("The harbour master retired after forty")),
                "error: {\"code\":500,\"message\":\"model crashed\"}\n\n"};
        };
        model.setMessage(QStringLiteral("Who retired?"));
        startDetached(model.submitMessage());
        ChatStack::waitFor([&] { return model.chatter().hasFailure() && !model.isGeneratingResponse(); });
    }
    run(*page, 400);
    return page;
}

} // namespace

// The expanded summary's collaborators on a database file, alive as long as the page.
class ExpandedStack final : public QObject {
public:
    // `meeting`: a meeting under the title a recording gets by default, its transcript's file its source.
    ExpandedStack(qint64 themeColor, bool meeting)
        : chat(true) {
        summaries = std::make_unique<SummaryEngine>(SummaryEngine::Environment{
            iris,
            [] { return currentURL(); },
            std::make_shared<const SummaryPipeline>(
                SummaryPipeline::Environment{std::make_shared<DownloaderContentSource>(
                                                 ContentDownloader({.network = test::offlineNetwork()})),
                                             chat.model->factory, *chat.database, themes, clock}),
            *chat.database,
            *chat.vectors,
            chat.model->defaults,
            clock,
            [] { return std::unique_ptr<IntervalTimer>(std::make_unique<ManualIntervalTimer>()); },
        });
        summaries->startReadingSummarizedURLs();
        appearance = std::make_unique<AppearanceManager>(chat.model->defaults,
                                                         std::make_shared<FixedDesktopPicture>(std::nullopt),
                                                         [] { return std::nullopt; });
        chat.summary.setThemeColor(themeColor);
        chat.summary.setTitle(QStringLiteral("Skerry Point: the harbour master retires after forty years"));
        if (meeting) {
            const QString title = QStringLiteral("Meeting Thursday, 17 December 2026 15:24:41");
            chat.summary.setSummaryType(SummaryType::meeting);
            chat.summary.setTitle(title);
            chat.summary.setUrl(QUrl::fromLocalFile(chat.home->filePath(title + QStringLiteral(".txt"))));
        }
        startDetached(chat.database->saveSummaries({chat.summary}));
        ChatStack::waitFor(
            [this] { return chat.database->viewModel().summaries.contains(chat.summary.id()); });
    }
    ~ExpandedStack() override {
        if (lock != nullptr)
            sqlite3_close(lock);
    }
    Q_DISABLE_COPY_MOVE(ExpandedStack)

    static QCoro::Task<QUrl> currentURL() { co_return QUrl(QStringLiteral("https://example.com/elsewhere")); }

    [[nodiscard]] ExpandedSummaryEnvironment environment() {
        return {*chat.database,
                *summaries,
                *chat.vectors,
                *appearance,
                chat.notifications,
                *chat.engine,
                chat.model->factory,
                {},
                {}};
    }
    // Holds the database file, so a deletion waits for it.
    void holdDatabase() {
        const QByteArray path = QFile::encodeName(
            chat.home->filePath(QStringLiteral("db/") + QLatin1String(SQLDatabase::kFileName)));
        if (sqlite3_open(path.constData(), &lock) == SQLITE_OK)
            sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }

    ChatStack chat;
    IrisManager iris;
    ManualClock clock;
    NextThemeIDProvider themes;
    std::unique_ptr<SummaryEngine> summaries;
    std::unique_ptr<AppearanceManager> appearance;
    sqlite3* lock = nullptr;
};

// The dashboard's content below its toolbar, in a window of `window`.
QSize dashboardContentSize(QSize window) {
    return {window.width(), window.height() - (DashboardView::kBandHeight + 1)};
}

enum class ExpandedShot { collapsed, expanded, picker, confirm, deleting, undoPill, tiny };

std::unique_ptr<QWidget> expandedPage(ExpandedShot shot, qint64 themeColor, const QString& title,
                                      QSize window = QSize(1100, 760), bool meeting = false) {
    auto page = makePage(title);
    auto* stack = new ExpandedStack(themeColor, meeting);
    stack->setParent(page.get());
    // The dashboard's content that the expanded summary lies over.
    auto* content = new ThemedGround(page.get());
    setThemeFile(*content, ThemeFactory::dashboard());
    content->setFixedSize(window);
    auto* grid = new QHBoxLayout(content);
    grid->setContentsMargins(30, 30, 30, 30);
    for (int i = 0; i < 3; ++i) {
        auto* card = new SummaryCard(
            cardSample(SummaryType::article, kShortContent, QStringLiteral("A summary behind the scrim")),
            true, content);
        setThemeFile(*card, ThemeFactory::selectableThemes()[static_cast<std::size_t>(i + 2)]);
        grid->addWidget(card, 0, Qt::AlignTop);
    }
    pageLayout(*page)->addWidget(content);
    auto* responder = new NotificationResponder(stack->chat.notifications, 10, {}, content);
    new NotificationResponderOverlay(*responder, content);

    auto* expanded = new ExpandedSummary(stack->environment(), ThemeFactory::defaultTheme(),
                                         stack->chat.summary, shot == ExpandedShot::expanded, content);
    setTextSize(*expanded, currentLook().textSize);
    setCustomDismiss(*expanded, [expanded] { expanded->hide(); });
    expanded->show();
    run(*page, 50);
    ExpandedSummaryModel& model = expanded->model();
    switch (shot) {
    case ExpandedShot::collapsed:
    case ExpandedShot::expanded:
        break;
    case ExpandedShot::tiny:
        content->setFixedSize(760, 700);
        break;
    case ExpandedShot::picker:
        model.toggleColorOptions();
        break;
    case ExpandedShot::confirm:
        model.toggleDeleteConfirmation();
        break;
    case ExpandedShot::deleting:
        model.toggleDeleteConfirmation();
        stack->holdDatabase();
        startDetached(model.deleteSummary());
        break;
    case ExpandedShot::undoPill:
        model.toggleDeleteConfirmation();
        startDetached(model.deleteSummary());
        ChatStack::waitFor([expanded] { return expanded->isHidden(); });
        break;
    }
    run(*page, 700);
    return page;
}

std::vector<Page> cardsPages() {
    return {
        {QStringLiteral("cards_content_short"),
         [] {
             return contentPage(QStringLiteral("Summary content, short, at each text size"), false,
                                ContentPage::summary, false);
         }},
        {QStringLiteral("cards_content_long"),
         [] {
             return contentPage(QStringLiteral("Summary content, long, at each text size"), false,
                                ContentPage::summary, true);
         }},
        {QStringLiteral("cards_content_transcript"),
         [] {
             return contentPage(QStringLiteral("A meeting: the page switch and the transcript page"), true,
                                ContentPage::transcript, false);
         }},
        {QStringLiteral("cards_content_copy_menu"), contentMenuPage},
        {QStringLiteral("cards_card_condensed"), [] { return cardsPage(true); }},
        {QStringLiteral("cards_card_full"), [] { return cardsPage(false); }},
        {QStringLiteral("cards_swatches_metadata_bar"), [] { return swatchesAndBarPage(); }},
        {QStringLiteral("cards_chat_hud_processing"),
         [] {
             return chatPage(ChatLook::hud, ChatShot::processing, QStringLiteral("Chat (panel): processing"));
         }},
        {QStringLiteral("cards_chat_hud_unavailable"),
         [] {
             return chatPage(ChatLook::hud, ChatShot::unavailable,
                             QStringLiteral("Chat (panel): unavailable"));
         }},
        {QStringLiteral("cards_chat_hud_thinking"),
         [] {
             return chatPage(ChatLook::hud, ChatShot::thinking, QStringLiteral("Chat (panel): thinking"));
         }},
        {QStringLiteral("cards_chat_hud_reply"),
         [] { return chatPage(ChatLook::hud, ChatShot::reply, QStringLiteral("Chat (panel): a reply")); }},
        {QStringLiteral("cards_chat_hud_error"),
         [] {
             return chatPage(ChatLook::hud, ChatShot::error,
                             QStringLiteral("Chat (panel): a failed question back in the input, and why"));
         }},
        {QStringLiteral("cards_chat_hud_cut_off"),
         [] {
             return chatPage(ChatLook::hud, ChatShot::cutOff,
                             QStringLiteral("Chat (panel): an answer cut off, kept, and why"));
         }},
        {QStringLiteral("cards_chat_dashboard_processing"),
         [] {
             return chatPage(ChatLook::dashboard, ChatShot::processing,
                             QStringLiteral("Chat (dashboard): processing"));
         }},
        {QStringLiteral("cards_chat_dashboard_unavailable"),
         [] {
             return chatPage(ChatLook::dashboard, ChatShot::unavailable,
                             QStringLiteral("Chat (dashboard): unavailable"));
         }},
        {QStringLiteral("cards_chat_dashboard_questions"),
         [] {
             return chatPage(ChatLook::dashboard, ChatShot::questions,
                             QStringLiteral("Chat (dashboard): suggested questions"));
         }},
        {QStringLiteral("cards_chat_dashboard_thinking"),
         [] {
             return chatPage(ChatLook::dashboard, ChatShot::thinking,
                             QStringLiteral("Chat (dashboard): thinking"));
         }},
        {QStringLiteral("cards_chat_dashboard_reply"),
         [] {
             return chatPage(ChatLook::dashboard, ChatShot::reply,
                             QStringLiteral("Chat (dashboard): a reply"));
         }},
        {QStringLiteral("cards_chat_dashboard_error"),
         [] {
             return chatPage(
                 ChatLook::dashboard, ChatShot::error,
                 QStringLiteral("Chat (dashboard): a failed question back in the input, and why"));
         }},
        {QStringLiteral("cards_chat_dashboard_copy_menu"),
         [] {
             return chatPage(ChatLook::dashboard, ChatShot::copyMenu,
                             QStringLiteral("Chat (dashboard): the menu of a reply"));
         }},
        {QStringLiteral("cards_chat_hud_scrolled"),
         [] {
             return chatPage(ChatLook::hud, ChatShot::scrolled,
                             QStringLiteral("Chat (panel): a long conversation, scrolled to its end"));
         }},
        {QStringLiteral("cards_chat_dashboard_scrolled"),
         [] {
             return chatPage(ChatLook::dashboard, ChatShot::scrolled,
                             QStringLiteral("Chat (dashboard): a long conversation, scrolled to its end"));
         }},
        {QStringLiteral("cards_chat_hud_copy_menu"),
         [] {
             return chatPage(ChatLook::hud, ChatShot::copyMenu,
                             QStringLiteral("Chat (panel): the menu of a reply"));
         }},
        {QStringLiteral("cards_chat_dashboard_cut_off"),
         [] {
             return chatPage(ChatLook::dashboard, ChatShot::cutOff,
                             QStringLiteral("Chat (dashboard): an answer cut off, kept, and why"));
         }},
        {QStringLiteral("cards_expanded_collapsed"),
         [] {
             return expandedPage(ExpandedShot::collapsed, 1,
                                 QStringLiteral("Expanded summary: collapsed (purple)"));
         }},
        {QStringLiteral("cards_expanded_expanded"),
         [] {
             return expandedPage(ExpandedShot::expanded, 3,
                                 QStringLiteral("Expanded summary: expanded (green)"));
         }},
        {QStringLiteral("cards_expanded_tiny"),
         [] {
             return expandedPage(ExpandedShot::tiny, 4,
                                 QStringLiteral("Expanded summary: a window narrowed below 800 (orange)"));
         }},
        // What the dashboard lays the card over, below its toolbar: in its
        // window as it first opens on a 1366 x 768 screen (its default width,
        // held to its minimum height), and at its smallest.
        {QStringLiteral("cards_expanded_laptop"),
         [] {
             const LayoutConstants constants = LayoutConstants::forScreenFrame(QSizeF(1366, 768));
             const QSize first(
                 qRound(constants.defaultMainWindowWidth),
                 qRound(std::max(constants.defaultMainWindowHeight, constants.dashboardMinHeight)));
             return expandedPage(
                 ExpandedShot::collapsed, 1,
                 QStringLiteral("Expanded summary: a meeting in the dashboard's first window on a "
                                "1366 x 768 screen"),
                 dashboardContentSize(first), true);
         }},
        {QStringLiteral("cards_expanded_smallest"),
         [] {
             const LayoutConstants constants;
             const QSize smallest(qRound(constants.dashboardMinWidth), qRound(constants.dashboardMinHeight));
             return expandedPage(
                 ExpandedShot::collapsed, 3,
                 QStringLiteral("Expanded summary: a meeting in the dashboard at its smallest"),
                 dashboardContentSize(smallest), true);
         }},
        {QStringLiteral("cards_expanded_theme_picker"),
         [] {
             return expandedPage(ExpandedShot::picker, 0,
                                 QStringLiteral("Expanded summary: the theme picker (pink)"));
         }},
        {QStringLiteral("cards_expanded_delete_confirmation"),
         [] {
             return expandedPage(ExpandedShot::confirm, 2,
                                 QStringLiteral("Expanded summary: the delete confirmation"));
         }},
        {QStringLiteral("cards_expanded_deleting"),
         [] {
             return expandedPage(ExpandedShot::deleting, 2, QStringLiteral("Expanded summary: deleting"));
         }},
        {QStringLiteral("cards_expanded_undo_pill"),
         [] {
             return expandedPage(ExpandedShot::undoPill, 2,
                                 QStringLiteral("After a deletion: the dashboard with the undo pill"));
         }},
    };
}

} // namespace kavro::screenshots
