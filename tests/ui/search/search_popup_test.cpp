// The search popup: its layout rules, and the flows a user drives with the
// mouse and synthesised keys, over a real database, the loopback retrieval
// service and, for the chat, the loopback model server.

#include "chat/chatter.h"
#include "chat/hybrid_chatter.h"
#include "chat/search_model.h"
#include "foundation/feature_flags.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "summarization/embedding_engine.h"
#include "support/window_waits.h"
#include "ui/cards/summary_card.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/search/search_chatbot_view.h"
#include "ui/search/search_content_view.h"
#include "ui/search/search_popup.h"
#include "ui/search/search_texts.h"

#include "search_test_support.h"
#include "support/test_summary.h"
#include "ui/design/appearance.h"
#include "ui/design/cross_fade.h"
#include "ui/design/standby.h"
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::test;
using namespace std::chrono_literals;
using Kind = SearchContentItem::Kind;

namespace {

QList<Kind> kinds(const SearchContentLayout& layout) {
    QList<Kind> list;
    for (const SearchContentItem& item : layout.items)
        list.append(item.kind);
    return list;
}

QStringList titles(const QList<Summary>& summaries) {
    QStringList list;
    for (const Summary& summary : summaries)
        list << summary.title();
    return list;
}

// Calls `leave` when a key press reaches the object it watches, then lets
// the press go on to that object.
class LeaveOnKeyPress final : public QObject {
public:
    explicit LeaveOnKeyPress(std::function<void()> leave)
        : m_leave(std::move(leave)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            m_leave();
        return false;
    }

private:
    std::function<void()> m_leave;
};

class SearchPopupTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        stack = std::make_unique<SearchStack>(m_folder.path());
        stack->server.setDocuments({RetrievalTestServer::document(
            QStringLiteral("Harbour timetable for the ferries"), QStringLiteral("Timetable"),
            QStringLiteral("https://drive.example/timetable"), QStringLiteral("GOOGLE_DRIVE"))});
        stack->save(summaries);
        await(stack->vectors->addSummary(summaries.first(), kHarbourText));
        host.resize(900, 640);
    }
    void TearDown() override {
        popup.reset();
        stack.reset();
        TempHomeTest::TearDown();
    }

    void open(std::shared_ptr<FeatureFlagValueObservable> chatAcrossSummaries = nullptr) {
        makePopup(std::move(chatAcrossSummaries));
        host.show();
        popup->show();
        ASSERT_TRUE(kavro::test::waitForExposed(&host));
        waitUntil([&] { return popup->viewModel().summaries().size() == summaries.size(); });
    }

    void makePopup(std::shared_ptr<FeatureFlagValueObservable> chatAcrossSummaries = nullptr) {
        SearchPopup::Environment environment;
        environment.database = stack->database.get();
        environment.makeChatter = searchChatterFactory(
            {*stack->vectors, stack->model->factory, &stack->notifications, &stack->providers});
        environment.providers = &stack->providers;
        environment.suggestions = &EmbeddingEngine::getSavedChatSuggestionsIfAvailable;
        environment.chatAcrossSummariesEnabled = std::move(chatAcrossSummaries);
        // Local passages only: the chat's answers come from the vector store.
        environment.chatUsingCarbonInHybrid = flag(false);
        environment.openURL = [this](const QUrl& url) { opened.append(url); };
        environment.documentSearchDelay = 40ms;
        environment.scoringDelay = 20ms;
        popup = std::make_unique<SearchPopup>(environment, &host);
        openedSummaries = std::make_unique<QSignalSpy>(popup.get(), &SearchPopup::openSummaryRequested);
        dismissed = std::make_unique<QSignalSpy>(popup.get(), &SearchPopup::dismissRequested);
    }

    std::shared_ptr<FeatureFlagValueObservable> flag(bool value) {
        auto observable = std::make_shared<FeatureFlagValueObservable>(QStringLiteral("flag"), value, nullptr,
                                                                       stack->model->defaults);
        observable->refresh();
        return observable;
    }

    // Types `text` into the query field and waits until it is scored and searched.
    void type(const QString& text) {
        QTest::keyClicks(&popup->queryField(), text);
        // The scoring and the document search start once the query has rested:
        // until both ended, the scores held may be the last query's.
        waitUntil([&] {
            return !popup->viewModel().isCatchingUp() && !popup->content().content().isSearching &&
                   popup->content().content().query == popup->searchModel().searchText() &&
                   !popup->searchModel().searchScores().isEmpty();
        });
    }

    void key(Qt::Key key) { QTest::keyClick(&popup->queryField(), key); }

    const SearchContentItem& firstItem(Kind kind) {
        for (const SearchContentItem& item : popup->content().contentLayout().items)
            if (item.kind == kind)
                return item;
        throw std::runtime_error("no such item");
    }

    void click(const SearchContentItem& item) {
        QTest::mouseClick(&popup->content(), Qt::LeftButton, {}, item.rect.center().toPoint());
    }

    QTemporaryDir m_folder;
    std::unique_ptr<SearchStack> stack;
    QList<Summary> summaries{
        searchSummary(QStringLiteral("Harbour news"), 1, QStringLiteral("The lighthouse is crimson.")),
        searchSummary(QStringLiteral("Orchard"), 2, QStringLiteral("Russet apples by the river.")),
        searchSummary(QStringLiteral("Harbour ferries"), 3, QStringLiteral("Ferries leave twice daily.")),
    };
    QWidget host;
    std::unique_ptr<SearchPopup> popup;
    std::unique_ptr<QSignalSpy> openedSummaries;
    std::unique_ptr<QSignalSpy> dismissed;
    QList<QUrl> opened;
};

} // namespace

TEST(SearchContentLayoutRules, GridColumnsFollowTheWidthOfTheArea) {
    SearchContent content;
    for (int i = 0; i < 6; ++i)
        content.topResults.append(searchSummary(QStringLiteral("s%1").arg(i), i));
    const struct {
        qreal area;
        int columns;
    } cases[] = {{643, 1}, {644, 3}, {900, 3}, {300, 1}};
    for (const auto& c : cases) {
        const SearchContentLayout layout = layoutSearchContent(content, 660, c.area, TextSize::small);
        EXPECT_EQ(layout.columns, c.columns) << c.area;
        QList<qreal> lefts;
        for (const SearchContentItem& item : layout.items)
            if (item.kind == Kind::card && !lefts.contains(item.rect.left()))
                lefts.append(item.rect.left());
        EXPECT_EQ(lefts.size(), c.columns) << c.area;
    }
    // Suggestions head the grid; none leave out their section, heading and all.
    EXPECT_EQ(kinds(layoutSearchContent(content, 660, 900, TextSize::small)).count(Kind::sectionTitle), 1);
    content.suggestions = {{content.topResults.at(0), QStringLiteral("What is s0?")}};
    const SearchContentLayout suggested = layoutSearchContent(content, 660, 900, TextSize::small);
    EXPECT_EQ(kinds(suggested).count(Kind::sectionTitle), 2);
    EXPECT_EQ(kinds(suggested).count(Kind::question), 1);
    EXPECT_EQ(suggested.items.first().text, QStringLiteral("Suggested Questions"));
    // A query lists rows 96 high, and no suggestions; a blank counts as a query.
    content.query = QStringLiteral(" ");
    const SearchContentLayout rows = layoutSearchContent(content, 660, 900, TextSize::small);
    EXPECT_EQ(kinds(rows).count(Kind::row), 6);
    EXPECT_EQ(kinds(rows).count(Kind::question), 0);
    for (const SearchContentItem& item : rows.items) {
        if (item.kind == Kind::row) {
            EXPECT_EQ(item.rect.height(), 96);
        }
    }
}

TEST(SearchContentLayoutRules, TheNoticeOverTheBody) {
    const Summary one = searchSummary(QStringLiteral("one"), 1);
    const VectorisedFile file{QStringLiteral("Doc"), QUrl(QStringLiteral("https://x.example/d")), {}, {}};
    const struct {
        QString query;
        bool results, files, searching, summaries;
        SearchNotice notice;
    } cases[] = {
        {{}, false, false, true, true, SearchNotice::none},
        {QStringLiteral("q"), false, false, true, true, SearchNotice::searching},
        {QStringLiteral("q"), false, false, true, false, SearchNotice::searching},
        {QStringLiteral("q"), false, false, false, true, SearchNotice::noResults},
        {QStringLiteral("q"), false, false, false, false, SearchNotice::none},
        {QStringLiteral("q"), true, false, true, true, SearchNotice::none},
        {QStringLiteral("q"), false, true, false, true, SearchNotice::none},
    };
    for (const auto& c : cases) {
        SearchContent content;
        content.query = c.query;
        if (c.results)
            content.topResults = {one};
        if (c.files)
            content.files = {file};
        content.isSearching = c.searching;
        content.hasSummaries = c.summaries;
        EXPECT_EQ(searchNotice(content), c.notice) << c.query.toStdString() << c.results << c.searching;
        // While the document search runs below matching rows, its notice sits in the list instead.
        const bool inList =
            kinds(layoutSearchContent(content, 660, 900, TextSize::small)).contains(Kind::searchingNotice);
        EXPECT_EQ(inList, !c.query.isEmpty() && c.results && c.searching && !c.files);
    }
    EXPECT_EQ(searchNoticeLine(SearchNotice::noResults, QStringLiteral("tide")),
              QStringLiteral("No results found for \"tide\""));
    EXPECT_EQ(searchNoticeLine(SearchNotice::searching, QStringLiteral("tide")),
              QStringLiteral("Searching in connected documents for \"tide\""));
}

// The no-results notice's second line reads on the white card: the first
// line is the query's, the second the hint to try another keyword.
// A query's new results take their card snapshots one per turn of the event
// loop, never all in the turn that shows them: drawing a card is the slowest
// thing the popup does, and six in a row would hold up the next key.
TEST(SearchContentSnapshots, NewResultsTakeOneSnapshotPerTurnOfTheEventLoop) {
    SearchContentView view;
    view.resize(700, 900);
    SearchContent content;
    content.query = QStringLiteral("harbour");
    content.hasSummaries = true;
    for (int i = 0; i < 6; ++i)
        content.topResults.append(
            test::makeSummary({.title = QStringLiteral("Harbour %1").arg(i),
                               .content = {{QStringLiteral("Tides"), QStringLiteral("Harbour tides")}}}));
    view.setContent(content, 900);
    EXPECT_TRUE(view.cardCaptures().isEmpty()) << "none drawn while the results are shown";
    for (int turn = 1; turn <= 6; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        EXPECT_LE(view.cardCaptures().size(), turn);
    }
    waitUntil([&] { return view.cardCaptures().size() == 6; });

    // Results kept by the next query keep their snapshots; only the new one is drawn.
    content.topResults.removeFirst();
    content.topResults.append(test::makeSummary({.title = QStringLiteral("Harbour 6")}));
    view.setContent(content, 900);
    EXPECT_EQ(view.cardCaptures().size(), 5);
    waitUntil([&] { return view.cardCaptures().size() == 6; });
}

namespace {

// Counts what the GUI thread paints while it lives: every paint of a summary
// card widget anywhere, and the parts of `view` painted.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget& view)
        : m_view(view) {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    int cardWidgetPaints = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (qobject_cast<SummaryCard*>(object) != nullptr)
                ++cardWidgetPaints;
            if (object == &m_view)
                painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QWidget& m_view;
};

QRegion rowsOf(const SearchContentView& view) {
    QRegion rows;
    for (const SearchContentItem& item : view.contentLayout().items)
        if (item.kind == Kind::row)
            rows += item.rect.toAlignedRect();
    return rows;
}

} // namespace

// Typing must not wait for drawing: a query's rows and their card pictures are
// drawn on the view's own threads, never by a card widget on the GUI thread,
// and a key that leaves the results as they were paints none of the rows again.
TEST(SearchContentSnapshots, TypingDrawsNoRowOrCardOnTheGuiThreadAndKeptResultsAreNotPainted) {
    SearchContentView view;
    view.resize(700, 900);
    PaintWatch watch(view);
    view.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&view));
    waitUntil([&] { return !watch.painted.isEmpty(); });
    // The offscreen platform exposes a new window a second time, in an event
    // already queued by then.
    QCoreApplication::processEvents();
    watch.painted = QRegion();
    SearchContent content;
    content.hasSummaries = true;
    content.query = QStringLiteral("h");
    for (int i = 0; i < 6; ++i)
        content.topResults.append(test::makeSummary(
            {.title = QStringLiteral("Harbour %1").arg(i),
             .content = {{QStringLiteral("Tides"), QStringLiteral("Harbour tides at dawn and dusk")}}}));
    const auto settled = [&] {
        return view.cardCaptures().size() == content.topResults.size() && view.rowPicturesDrawn() == 0 &&
               rowsOf(view).subtracted(watch.painted).isEmpty();
    };
    view.setContent(content, 900);
    waitUntil([&] { return view.cardCaptures().size() == 6 && !watch.painted.isEmpty(); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(rowsOf(view).subtracted(watch.painted).isEmpty()) << "every row shown";
    EXPECT_EQ(view.rowPicturesDrawn(), 0) << "each row drawn before it was painted, off the GUI thread";

    // Keys that keep the results: nothing of the rows is painted again.
    for (const char* query : {"ha", "har", "harb"}) {
        watch.painted = QRegion();
        content.query = QString::fromLatin1(query);
        view.setContent(content, 900);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(watch.painted.intersects(rowsOf(view))) << query;
    }

    // A key that brings new results: only those are drawn, still off the GUI thread.
    content.topResults.removeFirst();
    content.topResults.append(test::makeSummary({.title = QStringLiteral("Harbour ferries")}));
    content.query = QStringLiteral("harbo");
    watch.painted = QRegion();
    view.setContent(content, 900);
    waitUntil(settled);
    EXPECT_EQ(view.rowPicturesDrawn(), 0);
    // A repaint of the whole view draws the kept pictures again, none anew.
    view.repaint();
    EXPECT_EQ(view.rowPicturesDrawn(), 0);
    EXPECT_EQ(watch.cardWidgetPaints, 0) << "no card widget painted for a picture";
}

// Other parts of the popup ask for paints over the body while a key's new
// rows are still being drawn (the header re-laid as its chip shows, a scrim's
// fade). Such a paint shows what the view showed before, drawing nothing on
// the GUI thread; the new rows appear once their pictures are in. The
// pictures' results are delivered through the event loop, so a paint made
// before it runs again always comes while the rows are being drawn.
TEST(SearchContentSnapshots, APaintWhileNewRowsAreDrawnShowsTheRowsBeforeAndDrawsNothing) {
    SearchContentView view;
    view.resize(700, 900);
    PaintWatch watch(view);
    view.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&view));
    const auto rowsOfWord = [](const QString& word) {
        QList<Summary> rows;
        for (int i = 0; i < 6; ++i)
            rows.append(test::makeSummary(
                {.title = QStringLiteral("%1 %2").arg(word).arg(i),
                 .content = {{QStringLiteral("Notes"), word + QStringLiteral(" at dawn and dusk")}}}));
        return rows;
    };
    const auto settle = [&](const SearchContent& content) {
        watch.painted = QRegion();
        view.setContent(content, 900);
        waitUntil([&] {
            if (content.query.isEmpty())
                return !watch.painted.isEmpty();
            return view.cardCaptures().size() == content.topResults.size() &&
                   rowsOf(view).subtracted(watch.painted).isEmpty();
        });
        QCoreApplication::processEvents();
    };
    SearchContent harbour;
    harbour.hasSummaries = true;
    harbour.query = QStringLiteral("harbour");
    harbour.topResults = rowsOfWord(QStringLiteral("Harbour"));
    SearchContent recents = harbour;
    recents.query.clear();

    struct Case {
        const char* name;
        QList<SearchContent> before;
        bool lastPainted = true; // false: the last is given, and the next key comes before any paint
    };
    for (const Case& c :
         {Case{"rows after rows", {harbour}}, Case{"rows after the recent summaries' cards", {recents}},
          Case{"a field cleared and typed into before a paint", {harbour, recents}, false}}) {
        SCOPED_TRACE(c.name);
        for (qsizetype i = 0; i + 1 < c.before.size(); ++i)
            settle(c.before.at(i));
        if (c.lastPainted)
            settle(c.before.last());
        const QImage shown = view.grab().toImage();
        if (!c.lastPainted)
            view.setContent(c.before.last(), 900);
        const int cardsDrawn = view.cardPicturesDrawn();
        const int rowsDrawn = view.rowPicturesDrawn();
        // Rows never shown before (new summaries) in each case.
        SearchContent tide = harbour;
        tide.query = QStringLiteral("t");
        tide.topResults = rowsOfWord(QStringLiteral("Tide"));
        view.setContent(tide, 900);
        view.repaint();
        EXPECT_TRUE(view.grab().toImage() == shown) << "the screen keeps what it showed";
        EXPECT_EQ(view.rowPicturesDrawn(), rowsDrawn) << "no row drawn on the GUI thread";
        EXPECT_EQ(view.cardPicturesDrawn(), cardsDrawn) << "no card drawn on the GUI thread";
        // The new rows, all with their pictures, replace them.
        watch.painted = QRegion();
        waitUntil([&] {
            return view.cardCaptures().size() == 6 && rowsOf(view).subtracted(watch.painted).isEmpty();
        });
        EXPECT_FALSE(view.grab().toImage() == shown);
        EXPECT_EQ(view.rowPicturesDrawn(), rowsDrawn);
        EXPECT_EQ(view.cardPicturesDrawn(), cardsDrawn);
    }
}

TEST(SearchNoticeLook, TheHintBelowNoResultsReadsOnTheWhiteCard) {
    QImage card(400, 200, QImage::Format_RGB32);
    card.fill(Qt::white);
    QPalette black;
    black.setColor(QPalette::WindowText, Qt::black);
    {
        QPainter painter(&card);
        paintSearchNotice(painter, QRectF(card.rect()), SearchNotice::noResults, QStringLiteral("tide"),
                          black, TextSize::medium, 0);
    }
    // The hint is the lower half of the notice, centred in the card.
    EXPECT_GE(inkContrast(card.copy(QRect(0, 100, 400, 40))), kTextContrast);
}

TEST_F(SearchPopupTest, EmptyQueryOffersSuggestionsAndRecentsAQueryRowsAndDocuments) {
    open();
    EXPECT_EQ(popup->cardRect().size(), QSize(708, 455));
    EXPECT_EQ(popup->cardRect().left(), (900 - 708) / 2) << "centred";
    EXPECT_NEAR(popup->cardRect().top(), (640 - 455) / 2.0, 0.5);
    EXPECT_EQ(popup->queryField().placeholderText(), QStringLiteral("Describe what you are looking for"));
    EXPECT_FALSE(popup->startChatButton().isVisible());
    waitUntil([&] { return kinds(popup->content().contentLayout()).count(Kind::card) == 3; });
    // No summary has suggested questions yet: no heading over nothing, only the recents.
    EXPECT_EQ(kinds(popup->content().contentLayout()),
              (QList<Kind>{Kind::sectionTitle, Kind::card, Kind::card, Kind::card}));
    EXPECT_EQ(popup->content().contentLayout().items.first().text, QStringLiteral("Recents"));

    type(QStringLiteral("harbour"));
    EXPECT_TRUE(popup->startChatButton().isVisible());
    EXPECT_EQ(titles(popup->content().content().topResults),
              (QStringList{"Harbour news", "Harbour ferries"}));
    EXPECT_EQ(kinds(popup->content().contentLayout()),
              (QList<Kind>{Kind::sectionTitle, Kind::row, Kind::row, Kind::sectionTitle, Kind::document}));
    // Each shown row gets its card's snapshot (one per turn of the event loop).
    waitUntil([&] { return popup->content().cardCaptures().size() == 2; });
    EXPECT_EQ(stack->server.searches().last().first, QStringLiteral("harbour"));

    // A click on a document opens its web address; the popup stays.
    click(firstItem(Kind::document));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://drive.example/timetable"))}));
    EXPECT_EQ(dismissed->count(), 0);
}

// A popup laid out ahead (shown and hidden at once, as a standby is) must not
// take the focus its showing asks for a moment later: the user types elsewhere.
// The card hides the dashboard beneath it: keys that repaint the results
// paint nothing of the dashboard there (only under the card's rounded
// corners, which blend into it), and nothing is left over it once the popup
// is hidden or gone.
TEST_F(SearchPopupTest, TypingPaintsNothingOfTheDashboardUnderTheCard) {
    QWidget dashboard(&host);
    dashboard.setAutoFillBackground(true);
    dashboard.setGeometry(0, 0, 900, 640);
    open();
    PaintWatch underneath(dashboard);
    PaintWatch body(popup->content());
    type(QStringLiteral("harbour"));
    for (int i = 0; i < 7; ++i)
        key(Qt::Key_Backspace);
    type(QStringLiteral("orchard"));
    ASSERT_EQ(titles(popup->viewModel().topResults()), QStringList{QStringLiteral("Orchard")});
    waitUntil([&] { return popup->content().cardCaptures().size() == 1; });
    waitUntil([&] { return body.painted.intersects(popup->content().rect()); });

    const QRect card = popup->cardRect();
    const int corner = 32;
    const QRegion interior =
        QRegion(card.adjusted(corner, 0, -corner, 0)) + card.adjusted(0, corner, 0, -corner);
    EXPECT_TRUE(body.painted.intersects(popup->content().rect())) << "the keys repainted the results";
    EXPECT_FALSE(underneath.painted.intersects(interior));

    const auto coveringCard = [&] {
        QStringList covering;
        for (QWidget* child : host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child != &dashboard && child->isVisible() && child->geometry().contains(card.center()))
                covering << QString::fromLatin1(child->metaObject()->className());
        return covering;
    };
    popup->hide();
    EXPECT_TRUE(coveringCard().isEmpty()) << coveringCard().join(u' ').toStdString();
    popup->show();
    popup.reset();
    processEventsFor(20ms);
    EXPECT_TRUE(coveringCard().isEmpty()) << coveringCard().join(u' ').toStdString();
}

TEST_F(SearchPopupTest, APopupPreparedAheadLeavesTheFocusWhereItIs) {
    QLineEdit elsewhere(&host);
    makePopup();
    popup->hide();
    host.show();
    ASSERT_TRUE(kavro::test::waitForActive(&host));
    elsewhere.setFocus();
    waitUntil([&] { return elsewhere.hasFocus(); });

    popup->prepareContent();
    showAhead(*popup);
    processEventsFor(std::chrono::milliseconds(3 * SearchPopup::kFocusDelayMs));
    EXPECT_TRUE(elsewhere.hasFocus());
    EXPECT_FALSE(popup->queryField().hasFocus());

    // Shown for real, it takes the focus.
    popup->show();
    waitUntil([&] { return popup->queryField().hasFocus(); });
}

TEST_F(SearchPopupTest, ArrowKeysMoveTheSelectionAndReturnOpensIt) {
    open();
    key(Qt::Key_Down); // an empty query: the field's own key
    EXPECT_FALSE(popup->viewModel().selectedSummary().has_value());

    type(QStringLiteral("harbour"));
    const QList<Summary> results = popup->viewModel().topResults();
    ASSERT_EQ(results.size(), 2);
    const struct {
        Qt::Key key;
        int selected;
    } steps[] = {{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 0}, {Qt::Key_Up, 1}, {Qt::Key_Up, 0}};
    for (const auto& step : steps) {
        key(step.key);
        ASSERT_TRUE(popup->viewModel().selectedSummary().has_value());
        EXPECT_EQ(*popup->viewModel().selectedSummary(), results.at(step.selected));
    }
    key(Qt::Key_Down);
    waitUntil([&] { return popup->content().selectedRowRect().has_value(); }); // the selected row is lit
    key(Qt::Key_Return);
    ASSERT_EQ(openedSummaries->count(), 1);
    EXPECT_EQ(openedSummaries->at(0).at(0).value<Summary>(), results.at(1));
    EXPECT_EQ(dismissed->count(), 1);
}

TEST_F(SearchPopupTest, TheChatHeadersButtonsReadOnTheWhiteCardInEitherPalette) {
    open();
    type(QStringLiteral("lighthouse"));
    key(Qt::Key_Return);
    ASSERT_NE(popup->chatView(), nullptr);
    Chatter& chatter = popup->chatModel()->chatter();
    waitUntil([&] { return chatter.chats().size() == 2 && !chatter.isGeneratingResponse(); }, 20s);
    QPalette dark = popup->palette();
    dark.setColor(QPalette::Window, QColor(32, 32, 36));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, Qt::white);
    for (const QPalette& palette : {popup->palette(), dark}) {
        popup->setPalette(palette);
        // "Back to Search" is small text; the close cross a symbol.
        EXPECT_GE(drawnContrast(popup->backButton(), Qt::white), kTextContrast);
        EXPECT_GE(drawnContrast(popup->closeButton(), Qt::white), kLargeTextContrast);
    }
}

// The card is white in either palette: the magnifier before the query and
// the query itself take dark ink on it, also under a dark desktop's palette.
TEST_F(SearchPopupTest, TheHeadersGlyphAndQueryReadOnTheWhiteCardUnderADarkDesktop) {
    const ScopedAppPalette desktop(darkThemePalette());
    open();
    type(QStringLiteral("harbour"));
    const QLineEdit& query = popup->queryField();
    QWidget& header = *query.parentWidget();
    const QPoint origin = header.mapTo(popup.get(), QPoint());
    const QImage picture = popup->grab().toImage();
    const QImage glyph = picture.copy(QRect(origin, QSize(query.x(), header.height())));
    const QImage typed = picture.copy(QRect(query.mapTo(popup.get(), QPoint()), query.size()));
    EXPECT_GE(inkContrast(glyph), kLargeTextContrast);
    EXPECT_GE(inkContrast(typed), kTextContrast);
}

TEST_F(SearchPopupTest, ReturnWithNothingSelectedChatsAboutTheQueryAndBackStartsAfresh) {
    open();
    type(QStringLiteral("lighthouse"));
    key(Qt::Key_Return);
    ASSERT_NE(popup->chatView(), nullptr);
    EXPECT_TRUE(popup->backButton().isVisible());
    EXPECT_FALSE(popup->queryField().isVisible());
    Chatter& chatter = popup->chatModel()->chatter();
    waitUntil([&] { return chatter.chats().size() == 2 && !chatter.isGeneratingResponse(); }, 20s);
    EXPECT_EQ(chatter.chats().first().content, QStringLiteral("lighthouse"));
    EXPECT_EQ(chatter.chats().last().content, QStringLiteral("It is crimson."));
    EXPECT_EQ(openedSummaries->count(), 0);

    QTest::mouseClick(&popup->backButton(), Qt::LeftButton);
    EXPECT_EQ(popup->chatView(), nullptr);
    EXPECT_TRUE(popup->searchModel().searchText().isEmpty());
    EXPECT_TRUE(popup->queryField().isVisible());

    key(Qt::Key_Return); // an empty query: an empty chat
    ASSERT_NE(popup->chatView(), nullptr);
    processEventsFor(150ms);
    EXPECT_TRUE(popup->chatModel()->chatter().chats().isEmpty());

    // Escape closes the popup from the chat too, emptying the query first.
    QTest::keyClick(&popup->chatView()->input(), Qt::Key_Escape);
    EXPECT_EQ(dismissed->count(), 1);
    EXPECT_EQ(openedSummaries->count(), 0);
}

// Leaving the chat from inside a key press Qt is still delivering to it (a
// filter on its field here, as a shortcut would be): the chat goes only once
// that delivery has returned, and the press still reaches a live field.
TEST_F(SearchPopupTest, LeavingTheChatFromItsOwnKeyPressDeletesItAfterTheDelivery) {
    open();
    key(Qt::Key_Return);
    ASSERT_NE(popup->chatView(), nullptr);
    const QPointer<SearchChatbotView> chat(popup->chatView());
    const QPointer<QPlainTextEdit> field(&chat->input());
    LeaveOnKeyPress leave([this] { popup->backToSearch(); });
    field->installEventFilter(&leave);

    QTest::keyClick(field.data(), Qt::Key_A);
    EXPECT_EQ(popup->chatView(), nullptr);
    EXPECT_EQ(popup->chatModel(), nullptr);
    EXPECT_TRUE(popup->queryField().isVisible());
    EXPECT_FALSE(chat.isNull()) << "deleted while the press was being delivered to it";
    // The test runs outside the event loop, which would delete it next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chat.isNull());
    EXPECT_TRUE(field.isNull());
}

TEST_F(SearchPopupTest, ASuggestedQuestionIsAskedInANewChat) {
    QFile file(QDir(Utilities::chatsDirectory()).filePath(summaries.first().id() + QStringLiteral(".json")));
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(["What colour is the lighthouse?","Second"])");
    file.close();
    open();
    waitUntil([&] { return kinds(popup->content().contentLayout()).contains(Kind::question); });
    EXPECT_EQ(kinds(popup->content().contentLayout()).count(Kind::question), 1);

    click(firstItem(Kind::question));
    ASSERT_NE(popup->chatView(), nullptr);
    EXPECT_EQ(popup->searchModel().searchText(), QStringLiteral("What colour is the lighthouse?"));
    Chatter& chatter = popup->chatModel()->chatter();
    waitUntil([&] { return chatter.chats().size() == 2 && !chatter.isGeneratingResponse(); }, 20s);
    EXPECT_EQ(chatter.chats().first().content, QStringLiteral("What colour is the lighthouse?"));
}

TEST_F(SearchPopupTest, SearchAndChatSlidePastEachOtherAndASuggestedQuestionOpensAtOnce) {
    ManualAnimationDriver driver;
    open();
    QWidget& body = *popup->searchBody().parentWidget();
    const QRect whole = body.rect();
    const auto leaving = [&body]() -> QWidget* {
        const auto pictures = body.findChildren<StillPicture*>();
        return pictures.isEmpty() ? nullptr : pictures.first();
    };

    popup->startChat();
    // The chat is live at once; the search body leaves as a picture of itself.
    ASSERT_NE(popup->chatView(), nullptr);
    EXPECT_TRUE(popup->chatView()->isVisible());
    EXPECT_FALSE(popup->searchBody().isVisible());
    EXPECT_FALSE(popup->queryField().isVisible());
    ASSERT_NE(leaving(), nullptr);
    EXPECT_EQ(leaving()->geometry(), whole) << "no jump on the first frame";
    driver.play(150);
    EXPECT_GT(popup->chatSlide(), 0.0);
    EXPECT_LT(popup->chatSlide(), 1.0);
    const int chatLeft = popup->chatView()->x();
    EXPECT_GT(chatLeft, 0) << "the chat comes in from the trailing edge";
    EXPECT_LT(chatLeft, whole.width());
    EXPECT_EQ(leaving()->x(), chatLeft - whole.width()) << "the search body goes out to the leading edge";

    // Back before it arrives: the search body is live again where its picture was.
    popup->backToSearch();
    EXPECT_EQ(popup->chatView(), nullptr);
    EXPECT_TRUE(popup->searchBody().isVisible());
    EXPECT_EQ(popup->searchBody().x(), chatLeft - whole.width());
    EXPECT_TRUE(popup->queryField().hasFocus());
    ASSERT_NE(leaving(), nullptr);
    EXPECT_EQ(leaving()->x(), chatLeft) << "the chat's picture goes back the way it came";
    driver.play(1000);
    EXPECT_EQ(popup->searchBody().geometry(), whole);
    EXPECT_EQ(leaving(), nullptr);
    EXPECT_FALSE(popup->isSliding());

    popup->startChat();
    driver.play(1000);
    ASSERT_NE(popup->chatView(), nullptr);
    EXPECT_EQ(popup->chatView()->geometry(), whole) << "where the instant switch puts it";
    EXPECT_FALSE(popup->searchBody().isVisible());
    EXPECT_EQ(leaving(), nullptr);
    EXPECT_EQ(test::runningAnimations(*popup), 0);

    // A suggested question opens its chat without a slide.
    popup->backToSearch();
    driver.play(1000);
    popup->ask(QStringLiteral("What colour is the lighthouse?"));
    EXPECT_EQ(popup->chatSlide(), 1.0);
    EXPECT_FALSE(popup->isSliding());
    EXPECT_EQ(leaving(), nullptr);
    EXPECT_EQ(popup->chatView()->geometry(), whole);
}

// Under a dark desktop the card stays white and round while its bodies slide:
// the leaving search body's picture is taken over the card's white, not over
// the desktop's dark window colour (black text on dark for the slide's
// length, and dark squares in the card's bottom corners), and the chat keeps
// the card's rounded bottom corners rather than squaring them off.
TEST_F(SearchPopupTest, UnderADarkDesktopTheCardStaysWhiteAndRoundWhileItsBodiesSlide) {
    const ScopedAppPalette desktop(darkThemePalette());
    ManualAnimationDriver driver;
    open();
    waitUntil([&] { return kinds(popup->content().contentLayout()).count(Kind::card) == 3; });
    driver.play(1000);
    const QRect card = popup->cardRect().translated(popup->pos());
    const QList<QPoint> corners{card.bottomLeft() + QPoint(1, -1), card.bottomRight() + QPoint(-1, -1)};
    const auto colours = [&](const QImage& frame) {
        QList<QRgb> shown;
        for (const QPoint& corner : corners)
            shown.append(frame.pixel(corner));
        return shown;
    };
    const QList<QRgb> round = colours(host.grab().toImage());
    for (const QRgb shown : round)
        EXPECT_LT(QColor(shown).lightnessF(), 0.9) << "the corner shows what lies behind the card";

    QWidget& body = *popup->searchBody().parentWidget();
    // Right of the results, in the content's padding: only the ground shows there.
    const QPoint blank = body.mapTo(&host, QPoint(body.width() - 8, body.height() / 2));
    popup->startChat();
    const QImage sliding = host.grab().toImage();
    EXPECT_GT(QColor(sliding.pixel(blank)).lightnessF(), 0.95)
        << "the leaving body's ground is the card's white";
    EXPECT_EQ(colours(sliding), round);
    driver.play(1000);
    ASSERT_NE(popup->chatView(), nullptr);
    EXPECT_EQ(colours(host.grab().toImage()), round) << "the chat keeps the card's corners";
}

// Under a dark desktop, results that run on past the card's bottom fade out
// into the card's white and leave its rounded bottom corners to what lies
// behind them: the fade blends back in only what the popup's ancestors paint
// (a dark window), none of the dashboard beside it, and once filled the
// corners with that dark.
TEST_F(SearchPopupTest, ResultsFadingOutAtTheCardsBottomLeaveItsCornersToWhatLiesBehind) {
    const ScopedAppPalette desktop(darkThemePalette());
    host.resize(600, 640); // one column of recents, taller than the card
    QWidget dashboard(&host);
    QPalette light = dashboard.palette();
    light.setColor(QPalette::Window, QColor(232, 232, 240));
    dashboard.setPalette(light);
    dashboard.setAutoFillBackground(true);
    dashboard.setGeometry(host.rect());
    ManualAnimationDriver driver;
    open();
    waitUntil([&] { return kinds(popup->content().contentLayout()).count(Kind::card) == 3; });
    driver.play(1000);
    ASSERT_GT(popup->scrollView().bottomScrimStrength(), 0.99) << "the recents run on past the card";

    const QRect card = popup->cardRect().translated(popup->pos());
    const QImage frame = host.grab().toImage();
    for (const QPoint& corner : {card.bottomLeft() + QPoint(1, -1), card.bottomRight() + QPoint(-1, -1)})
        EXPECT_GT(QColor(frame.pixel(corner)).lightnessF(), 0.6)
            << "the corner at " << corner.x() << "," << corner.y() << " shows the light dashboard, dimmed";
}

// How much of a look's own marks (where it differs from the plain ground)
// `frame` still shows, 0 to 1, over the pixels that only this look marks.
double shownShare(const QImage& frame, const QImage& look, const QImage& other, QRgb ground) {
    const auto distance = [](QRgb a, QRgb b) {
        return std::max(
            {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    double shown = 0;
    double marked = 0;
    for (int y = 0; y < look.height(); ++y) {
        for (int x = 0; x < look.width(); ++x) {
            const int own = distance(look.pixel(x, y), ground);
            if (own < 96 || distance(other.pixel(x, y), ground) > 8)
                continue; // not a clear mark of this look alone
            marked += own;
            shown += std::min(own, distance(frame.pixel(x, y), ground));
        }
    }
    return marked > 0 ? shown / marked : 0.0;
}

TEST_F(SearchPopupTest, TheHeadersTextsTakeTurnsAndAreNeverLegibleTogether) {
    ManualAnimationDriver driver;
    open();
    QWidget& header = *popup->backButton().parentWidget()->parentWidget();
    const QRect inHost(header.mapTo(&host, QPoint(0, 0)), header.size());
    const auto headerLook = [&] {
        const QImage frame = frameOf(host);
        const qreal ratio = frame.devicePixelRatio();
        return frame.copy(QRect((QPointF(inHost.topLeft()) * ratio).toPoint(), inHost.size() * ratio))
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage search = headerLook(); // the field's placeholder: "Describe what you are looking for"
    popup->startChat();
    std::vector<QImage> frames;
    for (int ms = 0; ms < 600; ms += 16) {
        driver.advanceBy(16);
        frames.push_back(headerLook());
    }
    driver.play(1000);
    const QImage chat = headerLook();                        // "Back to Search"
    const QRgb ground = search.pixel(search.width() / 2, 2); // the white card between the texts
    ASSERT_GT(shownShare(search, search, chat, ground), 0.99) << "the measure sees the search header's text";
    ASSERT_GT(shownShare(chat, chat, search, ground), 0.99) << "and the chat header's";

    bool oldFaded = false;
    bool newShown = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double old = shownShare(frames[i], search, chat, ground);
        const double fresh = shownShare(frames[i], chat, search, ground);
        EXPECT_LT(std::min(old, fresh), 0.1)
            << "frame " << i << ": both texts show, " << old << " and " << fresh;
        oldFaded = oldFaded || old < 0.05;
        newShown = newShown || fresh > 0.5;
    }
    EXPECT_TRUE(oldFaded && newShown) << "the change happened within the frames looked at";
}

TEST_F(SearchPopupTest, ClicksOpenSummariesAndTheBackdropEscapeAndCloseDismiss) {
    open();
    waitUntil([&] { return kinds(popup->content().contentLayout()).count(Kind::card) == 3; });
    click(firstItem(Kind::card));
    ASSERT_EQ(openedSummaries->count(), 1);
    EXPECT_EQ(openedSummaries->at(0).at(0).value<Summary>(), summaries.first());
    EXPECT_EQ(dismissed->count(), 1);

    QTest::mouseClick(popup.get(), Qt::LeftButton, {}, QPoint(10, 10));             // the backdrop
    QTest::mouseClick(popup.get(), Qt::LeftButton, {}, popup->cardRect().center()); // the card itself
    QTest::mouseClick(&popup->closeButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed->count(), 3);

    type(QStringLiteral("orchard"));
    click(firstItem(Kind::row));
    EXPECT_EQ(openedSummaries->count(), 2);
    key(Qt::Key_Escape);
    EXPECT_TRUE(popup->searchModel().searchText().isEmpty());
    EXPECT_EQ(dismissed->count(), 5);
    EXPECT_EQ(openedSummaries->count(), 2);
}

TEST_F(SearchPopupTest, NoResultsNoticeAndChatAcrossSummariesSwitchedOff) {
    open(flag(false));
    waitUntil([&] { return kinds(popup->content().contentLayout()).count(Kind::card) == 3; });
    EXPECT_EQ(popup->content().contentLayout().items.first().text, QStringLiteral("Recents"))
        << "no suggested questions";

    type(QStringLiteral("zzz"));
    EXPECT_EQ(searchNotice(popup->content().content()), SearchNotice::noResults);
    EXPECT_FALSE(popup->startChatButton().isVisible());
    key(Qt::Key_Return); // nothing selected, no chat: nothing happens
    EXPECT_EQ(popup->chatView(), nullptr);
    EXPECT_EQ(dismissed->count(), 0);

    // With the flag off, the best result is selected after each scoring and Return opens it.
    popup->queryField().clear();
    popup->searchModel().setSearchText(QString());
    type(QStringLiteral("ferries"));
    ASSERT_TRUE(popup->viewModel().selectedSummary().has_value());
    key(Qt::Key_Return);
    ASSERT_EQ(openedSummaries->count(), 1);
    EXPECT_EQ(openedSummaries->at(0).at(0).value<Summary>().title(), QStringLiteral("Harbour ferries"));
}

TEST_F(SearchPopupTest, OnlyWebAddressesOfDocumentsAreOpened) {
    open();
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://drive.example/a", true}, {"http://notion.example/b", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},    {"smb://share.example/c", false},  {"https:///no-host", false},
    };
    for (const auto& c : cases) {
        opened.clear();
        popup->openDocument(QUrl(QString::fromLatin1(c.url)));
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.url;
    }
}

TEST(SearchShortcut, CtrlSlashOnTheDashboardOpensThePopup) {
    QWidget window;
    int opens = 0;
    QShortcut* shortcut = installSearchShortcut(window, [&] { ++opens; });
    EXPECT_EQ(shortcut->key(), QKeySequence(Qt::CTRL | Qt::Key_Slash));
    window.show();
    ASSERT_TRUE(kavro::test::waitForActive(&window));
    QTest::keyClick(&window, Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(opens, 1);
}

// Below 644 points of area the grids stack in one column, the card narrows
// with the area, and the body scrolls to show what does not fit.
TEST_F(SearchPopupTest, ANarrowAreaStacksTheGridInOneScrollingColumn) {
    host.resize(600, 640);
    open();
    waitUntil([&] { return kinds(popup->content().contentLayout()).count(Kind::card) == 3; });
    EXPECT_EQ(popup->cardRect().width(), 500);
    EXPECT_EQ(popup->content().contentLayout().columns, 1);
    waitUntil([&] {
        return popup->content().height() >= static_cast<int>(popup->content().contentLayout().height);
    });
    EXPECT_GT(popup->scrollView().verticalScrollBar()->maximum(), 0);

    host.resize(900, 640); // the popup follows its dashboard
    waitUntil([&] { return popup->content().contentLayout().columns == 3; });
    EXPECT_EQ(popup->cardRect().width(), 708);
}
