// The search popup over a stand-in dashboard in each of its states (empty
// query, typing while documents are searched, results, no results, the chat
// while an answer is written, a failed question), and the search result cards
// and rows (plain, hovered, selected). The popup runs over a real database,
// vector store and chatter against the loopback model server; connected
// documents come from a scripted retrieval provider.

#include "page_checks.h"
#include "screenshot_pages.h"

#include "chat/chatter.h"
#include "chat/hybrid_chatter.h"
#include "chat/retrieval_provider.h"
#include "chat/search_model.h"
#include "foundation/app_notifications.h"
#include "foundation/utilities.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/embedding_engine.h"
#include "summarization/model_peer.h"
#include "support/test_support.h"
#include "ui/cards/search_summary_card.h"
#include "ui/cards/search_summary_row.h"
#include "ui/design/async_button.h"
#include "ui/design/theme_scope.h"
#include "ui/search/search_chat_view_model.h"
#include "ui/search/search_chatbot_view.h"
#include "ui/search/search_popup.h"

#include <QCoro/QCoroTimer>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace kavro::screenshots {

namespace {

// Documents of the connected sources, after a pause.
class ScriptedDocuments final : public RAGProvider {
public:
    ScriptedDocuments(QList<VectorisedFile> files, std::chrono::milliseconds delay)
        : m_files(std::move(files))
        , m_delay(delay) {}
    [[nodiscard]] std::optional<QString> getAccessToken() const override { return std::nullopt; }
    [[nodiscard]] QCoro::Task<QStringList> getContext(QString, int) override { co_return QStringList(); }
    [[nodiscard]] QCoro::Task<QList<VectorisedFile>> getFiles(QString, int k) override {
        const QList<VectorisedFile> files = m_files.mid(0, k);
        if (m_delay.count() > 0)
            co_await QCoro::sleepFor(m_delay);
        co_return files;
    }

private:
    QList<VectorisedFile> m_files;
    std::chrono::milliseconds m_delay;
};

Summary sample(const QString& title, int themeColor, int minutesAgo, const QString& url,
               const QString& content) {
    Summary summary;
    summary.setTitle(title);
    summary.setThemeColor(themeColor);
    summary.setUrl(QUrl(url));
    if (!content.isEmpty())
        summary.setContent(
            {{QStringLiteral("Overview"), content},
             {QStringLiteral("Details"), QStringLiteral("More notes follow in the second section.")}});
    summary.setDate(QDateTime::currentDateTimeUtc().addSecs(-60LL * minutesAgo));
    summary.setUserModificationDate(summary.date());
    summary.setOriginalWordLength(2400);
    return summary;
}

QList<Summary> sampleSummaries() {
    return {
        sample(QStringLiteral("Skerry Point lighthouse repainted"), 0, 5,
               QStringLiteral("https://news.example.com/a"),
               QStringLiteral(
                   "The lighthouse on Skerry Point is painted crimson and white, with a lantern room of "
                   "polished brass above the gallery.")),
        sample(
            QStringLiteral("Harbour master retires"), 1, 40, QStringLiteral("https://harbour.example.org/b"),
            QStringLiteral("After forty years of service the harbour master handed the keys to his deputy.")),
        sample(
            QStringLiteral("Quarterly budget review"), 2, 90,
            QStringLiteral("file:///home/ada/Budget%20Q3.pdf"),
            QStringLiteral("Spending on the ferry pier rose by a fifth; the lighthouse fund is unchanged.")),
        sample(
            QStringLiteral("Ferry timetable for the summer"), 3, 200,
            QStringLiteral("https://ferries.example/c"),
            QStringLiteral("Ferries to the mainland leave twice daily during summer from the eastern pier.")),
        sample(QStringLiteral("Saffron buns at the village bakery"), 4, 400,
               QStringLiteral("https://bakery.example/d"),
               QStringLiteral(
                   "The bakery sells saffron buns every Saturday morning and they go within the hour.")),
        sample(QStringLiteral("Notes without content"), 5, 600, QStringLiteral("https://notes.example/e"),
               QString()),
    };
}

QList<VectorisedFile> sampleDocuments() {
    return {
        {QStringLiteral("Lighthouse maintenance log"),
         QUrl(QStringLiteral("https://drive.example/lighthouse-log")),
         QStringLiteral("The lantern was cleaned in March."), CarbonSourceType::googleDrive},
        {QStringLiteral("Keeper's handbook"), QUrl(QStringLiteral("https://notion.example/keepers-handbook")),
         QStringLiteral("Check the lamp each evening."), CarbonSourceType::notion},
    };
}

// The popup's collaborators, alive as long as the page.
class SearchStack final : public QObject {
public:
    explicit SearchStack(std::shared_ptr<RAGProvider> documents)
        : home(std::make_unique<QTemporaryDir>()) {
        qputenv("XDG_DATA_HOME", home->filePath(QStringLiteral("data")).toUtf8());
        model = std::make_unique<test::LocalModelPeer>(home->path());
        model->answer = [](const QString&) {
            return QStringList{
                QStringLiteral("The lighthouse on Skerry Point was repainted crimson and white "
                               "this spring; the lantern room above the gallery is polished brass.")};
        };
        database = std::make_unique<SQLDatabase>(SQLDatabaseOptions{true, {}, {}});
        vectors =
            std::make_unique<VectorDB>(model->factory, VectorDBOptions{home->filePath(QStringLiteral("v"))});
        providers.replace(std::move(documents));
        summaries = sampleSummaries();
        test::await(database->saveSummaries(summaries), screenshots::kWorkWait);
        test::await(vectors->addSummary(summaries.first(), summaries.first().markdownText()),
                    screenshots::kWorkWait);
        QDir().mkpath(Utilities::chatsDirectory());
        writeQuestions(summaries.at(0), R"(["What colour is the lighthouse painted?"])");
        writeQuestions(summaries.at(1), R"(["Who took over from the harbour master?"])");
        writeQuestions(summaries.at(3), R"(["When do the ferries leave in summer?"])");
        waitUntil([&] { return database->viewModel().summaries.size() == summaries.size(); });
    }
    ~SearchStack() override {
        providers.replace(nullptr);
        vectors.reset();
        database.reset();
        model.reset();
    }
    Q_DISABLE_COPY_MOVE(SearchStack)

    static void writeQuestions(const Summary& summary, const QByteArray& json) {
        QFile file(QDir(Utilities::chatsDirectory()).filePath(summary.id() + QStringLiteral(".json")));
        if (file.open(QIODevice::WriteOnly))
            file.write(json);
    }

    SearchPopup::Environment environment() {
        SearchPopup::Environment environment;
        environment.database = database.get();
        environment.makeChatter =
            searchChatterFactory({*vectors, model->factory, &notifications, &providers});
        environment.providers = &providers;
        environment.suggestions = &EmbeddingEngine::getSavedChatSuggestionsIfAvailable;
        environment.openURL = [](const QUrl&) {};
        return environment;
    }

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<test::LocalModelPeer> model;
    std::unique_ptr<SQLDatabase> database;
    std::unique_ptr<VectorDB> vectors;
    RetrievalProviderSlot providers;
    AppNotifications notifications;
    QList<Summary> summaries;
};

// A stand-in for the dashboard under the popup: its pale ground and a few grey blocks.
class DashboardGround final : public QWidget {
public:
    explicit DashboardGround(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(960, 680);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xF4, 0xF5, 0xF8));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xE2, 0xE5, 0xEC));
        for (int i = 0; i < 4; ++i)
            painter.drawRoundedRect(QRectF(40 + i * 225, 60, 205, 250), 16, 16);
        for (int i = 0; i < 4; ++i)
            painter.drawRoundedRect(QRectF(40 + i * 225, 340, 205, 250), 16, 16);
    }
};

enum class PopupShot { empty, typing, results, noResults, chatStreaming, chatFailure, chatCopyMenu };

std::unique_ptr<QWidget> popupPage(PopupShot shot, const QString& title) {
    auto page = makePage(title);
    const bool slow = shot == PopupShot::typing;
    const QList<VectorisedFile> documents =
        shot == PopupShot::noResults ? QList<VectorisedFile>() : sampleDocuments();
    auto stack = std::make_unique<SearchStack>(std::make_shared<ScriptedDocuments>(
        documents, slow ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(0)));
    auto* ground = new DashboardGround(page.get());
    setTextSize(*ground, currentLook().textSize);
    auto* popup = new SearchPopup(stack->environment(), ground);
    pageLayout(*page)->addWidget(ground);
    SearchStack& data = *stack.release();
    data.setParent(page.get());
    run(*page, 50);
    popup->show();
    SearchPopupViewModel& model = popup->viewModel();
    waitUntil([&] { return model.summaries().size() == data.summaries.size(); });
    settle();

    // The query is scored, and its documents searched, once it has stayed unchanged a moment.
    auto type = [&](const QString& text) {
        QTest::keyClicks(&popup->queryField(), text);
        waitUntil([&] { return !popup->searchModel().searchScores().isEmpty(); });
        settle();
    };
    switch (shot) {
    case PopupShot::empty:
        break;
    case PopupShot::typing:
        type(QStringLiteral("lighthouse"));
        break;
    case PopupShot::results:
        type(QStringLiteral("lighthouse"));
        waitUntil([&] { return !model.fileSearchResult().isEmpty(); });
        QTest::keyClick(&popup->queryField(), Qt::Key_Down);
        QTest::keyClick(&popup->queryField(), Qt::Key_Down);
        break;
    case PopupShot::noResults:
        type(QStringLiteral("zeppelin"));
        waitUntil([&] { return !model.isSearchingForConnectedSync(); });
        break;
    case PopupShot::chatStreaming: {
        type(QStringLiteral("What colour is the lighthouse?"));
        QTest::keyClick(&popup->queryField(), Qt::Key_Return);
        Chatter& chatter = popup->chatModel()->chatter();
        waitUntil([&] { return chatter.chats().size() == 2 && !chatter.isGeneratingResponse(); });
        data.model->holdCompletions(true);
        popup->chatModel()->setMessage(QStringLiteral("And the lantern room?"));
        startDetached(popup->chatModel()->submitMessage());
        waitUntil([&] { return chatter.isGeneratingResponse(); });
        break;
    }
    case PopupShot::chatCopyMenu: {
        type(QStringLiteral("What colour is the lighthouse?"));
        QTest::keyClick(&popup->queryField(), Qt::Key_Return);
        Chatter& chatter = popup->chatModel()->chatter();
        waitUntil([&] { return chatter.chats().size() == 2 && !chatter.isGeneratingResponse(); });
        break;
    }
    case PopupShot::chatFailure: {
        QTest::keyClick(&popup->queryField(), Qt::Key_Return);
        settle();
        data.model->failEmbeddings(1, 200, R"({"nothing":1})");
        popup->chatModel()->setMessage(QStringLiteral("Who painted the lighthouse?"));
        startDetached(popup->chatModel()->submitMessage());
        // The failed question comes back into the reply field.
        waitUntil([&] {
            return !popup->chatModel()->message().isEmpty() &&
                   !popup->chatModel()->chatter().isGeneratingResponse();
        });
        break;
    }
    }
    settle();
    if (SearchChatbotView* chat = popup->chatView()) {
        // The list paints its bubbles itself: each is measured as the text it holds.
        markTextAreas(*chat->messageList().viewport(), [chat = QPointer<SearchChatbotView>(chat)] {
            std::vector<TextArea> areas;
            if (chat.isNull())
                return areas;
            for (const auto& [rect, text] : chat->shownBubbles())
                if (!text.isEmpty())
                    areas.push_back({rect, ElementKind::text, text});
            return areas;
        });
    }
    if (shot == PopupShot::chatStreaming)
        data.model->holdCompletions(false);
    // The answer's menu, as a right-click on its bubble opens it.
    if (SearchChatbotView* chat = popup->chatView(); chat != nullptr && shot == PopupShot::chatCopyMenu) {
        const auto bubbles = chat->shownBubbles();
        if (!bubbles.empty())
            (void)openContextMenu(*chat->messageList().viewport(), bubbles.back().first.center());
    }
    return page;
}

std::unique_ptr<QWidget> cardsAndRowsPage() {
    auto page = makePage(QStringLiteral("Search result cards and rows: small, medium and large text; "
                                        "rows plain, hovered, selected, without content, a file"));
    const QList<Summary> summaries = sampleSummaries();
    auto* cards = new QGridLayout;
    cards->setSpacing(12);
    const TextSize sizes[] = {TextSize::small, TextSize::medium, TextSize::large};
    for (int i = 0; i < 3; ++i) {
        for (int s = 0; s < 3; ++s) {
            auto* card = new SearchSummaryCard(summaries.at(i * 2 + (s == 2 ? 1 : 0)), page.get());
            setTextSize(*card, sizes[s]);
            card->setFixedSize(212, 152);
            cards->addWidget(card, s, i);
        }
    }
    pageLayout(*page)->addLayout(cards);

    auto* list = new QWidget(page.get());
    list->setFixedWidth(660);
    list->setAutoFillBackground(true);
    // White with dark text in either palette, as in the popup.
    QPalette white = list->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    white.setColor(QPalette::Text, Qt::black);
    list->setPalette(white);
    setTextSize(*list, TextSize::small);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(24, 12, 24, 12);
    rows->setSpacing(0);
    QList<SearchSummaryRow*> made;
    for (int i : {0, 1, 3, 5, 2}) {
        auto* row = new SearchSummaryRow(summaries.at(i), list);
        rows->addWidget(row);
        made.append(row);
    }
    made.at(2)->setSelectedSummary(summaries.at(3));
    pageLayout(*page)->addWidget(list);
    run(*page, 50);
    hover(*made.at(1));
    run(*page, 400);
    return page;
}

} // namespace

std::vector<Page> searchPages() {
    return {
        {QStringLiteral("search_popup_empty"),
         [] { return popupPage(PopupShot::empty, QStringLiteral("Search popup: empty query")); }},
        {QStringLiteral("search_popup_typing"),
         [] {
             return popupPage(PopupShot::typing,
                              QStringLiteral("Search popup: typing, connected documents still searched"));
         }},
        {QStringLiteral("search_popup_results"),
         [] {
             return popupPage(
                 PopupShot::results,
                 QStringLiteral("Search popup: results, the second row selected with the arrow keys"));
         }},
        {QStringLiteral("search_popup_no_results"),
         [] { return popupPage(PopupShot::noResults, QStringLiteral("Search popup: no results")); }},
        {QStringLiteral("search_popup_chat_streaming"),
         [] {
             return popupPage(
                 PopupShot::chatStreaming,
                 QStringLiteral("Search popup: chat, an answer given and the next being written"));
         }},
        {QStringLiteral("search_popup_chat_copy_menu"),
         [] {
             return popupPage(PopupShot::chatCopyMenu, QStringLiteral("Search popup: the menu of an answer"));
         }},
        {QStringLiteral("search_popup_chat_failure"),
         [] {
             return popupPage(
                 PopupShot::chatFailure,
                 QStringLiteral("Search popup: chat, a failed question back in the reply field"));
         }},
        // The cards in each text size side by side, the rows at the small one.
        {QStringLiteral("search_result_cards_and_rows"), [] { return cardsAndRowsPage(); }, false, false,
         true},
    };
}

} // namespace kavro::screenshots
