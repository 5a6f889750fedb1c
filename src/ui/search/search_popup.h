#pragma once

// SearchPopup: the dashboard's search surface. A white card (at most 708 × 455,
// 50 points narrower than the area on each side, centred) over a faint grey
// backdrop that covers the dashboard. The header holds the query field
// ("Describe what you are looking for") with the "Start Chat" chip, or, in
// chat mode, "Back to Search"; a close button ends it. Below it the search
// body (SearchContentView: suggested questions and recent summaries for an
// empty query; matching summaries and connected documents for a query, with
// the searching and "No results found for" notices) or the chat over all
// summaries (SearchChatbotView).
//
// The dashboard opens it with Ctrl+/ (installSearchShortcut), places it over
// its panels, and listens for its two intents:
//
//   auto* popup = new SearchPopup(environment, dashboardRoot);   // covers its parent
//   connect(popup, &SearchPopup::openSummaryRequested, dashboard, &Dashboard::setOpenedSummary);
//   connect(popup, &SearchPopup::dismissRequested, popup, &QObject::deleteLater);
//   popup->show();
//
// The environment's reportInteraction is where the chat's analytics go, e.g.
//   [&analytics](const QList<Chat>& chats) {
//       captureInteractedWithChat(analytics, ChatLocation::search, chats, std::nullopt); }
//
// A click on a card or a row opens that summary (openSummaryRequested, then
// dismissRequested); the backdrop, the close button and Escape dismiss it
// (Escape empties the query first, in either mode). While the query is not
// empty, the arrow keys move the selection through the results and Return
// opens the selected one or, with chat across summaries enabled and nothing
// selected, starts the chat with the query as its first question. A click on
// a suggested question asks it in a new chat. Leaving the chat empties the
// query and drops the conversation. Only web (http/https) addresses of
// connected documents are opened.
//
// The popup loads its view model the first time it is shown; everything it
// shows is a snapshot taken then, from the search index the dashboard keeps
// between openings. Closing it discards query, results and chat. A popup
// built ahead of its opening (standby.h) may load its content beforehand
// (prepareContent()), so that it is painted once before it shows; it loads
// again as it comes on screen.
//
// Between search and chat the bodies slide with the default animation (the
// search body out to and in from the leading edge, the chat from and to the
// trailing edge) and the header's groups cross-fade; a suggested question
// opens its chat at once. What is entered is live from the first frame; what
// leaves is a picture of it.
//
// Threads: the GUI thread.

#include "chat/hybrid_chatter.h"
#include "chat/search_popup_view_model.h"
#include "ui/design/motion.h"
#include "ui/design/shadow.h"
#include "ui/search/search_chat_view_model.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QShortcut;

namespace kavro {

class AnimatedValue;
class FeatureFlagValueObservable;
class FocusTrap;
class RetrievalProviderSlot;
class ScrimScrollView;
class SearchChatbotView;
class SearchContentView;
class SearchModel;
class SQLDatabase;
class StillPicture;

class SearchPopup final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchPopup)

public:
    static constexpr qreal kMaximumCardWidth = 708;
    static constexpr qreal kCardMargin = 100;
    static constexpr qreal kCardHeight = 455;
    static constexpr qreal kHeaderHeight = 60;
    static constexpr int kFocusDelayMs = 100;

    struct Environment {
        // The summaries searched when there is no index to search (see index);
        // must outlive the popup.
        SQLDatabase* database = nullptr;
        // The chat's chatter, made at each entry into the chat (searchChatterFactory).
        SearchChatterFactory makeChatter;
        // The current retrieval provider (documents, hybrid chat); may be null.
        QPointer<RetrievalProviderSlot> providers;
        // The saved suggested questions of a summary (EmbeddingEngine::getSavedChatSuggestionsIfAvailable).
        SearchPopupViewModel::SuggestionReader suggestions;
        // "chat_using_carbon_in_hybrid" and "chat_across_summaries_enabled"; null: on.
        std::shared_ptr<FeatureFlagValueObservable> chatUsingCarbonInHybrid;
        std::shared_ptr<FeatureFlagValueObservable> chatAcrossSummariesEnabled;
        // The analytics of chat questions; may be empty.
        SearchChatViewModel::InteractionReporter reportInteraction;
        // Opens a connected document's web address; by default the browser
        // (through the LinkPreviews installed above the popup, if any).
        std::function<void(const QUrl&)> openURL;
        std::chrono::milliseconds documentSearchDelay{500};
        std::chrono::milliseconds scoringDelay{200};
        // The summaries as the popup searches them, kept between openings
        // (the dashboard keeps one); null: each popup prepares its own.
        QPointer<SummarySearchIndex> index;
    };

    // Covers `parent` (and follows its size).
    explicit SearchPopup(Environment environment, QWidget* parent = nullptr);
    ~SearchPopup() override;

    [[nodiscard]] SearchModel& searchModel() const { return *m_searchModel; }
    [[nodiscard]] SearchPopupViewModel& viewModel() const { return *m_viewModel; }
    [[nodiscard]] QLineEdit& queryField() const { return *m_query; }
    [[nodiscard]] SearchContentView& content() const { return *m_content; }
    [[nodiscard]] ScrimScrollView& scrollView() const { return *m_scroll; }
    [[nodiscard]] QAbstractButton& startChatButton() const { return *m_startChat; }
    [[nodiscard]] QAbstractButton& backButton() const { return *m_back; }
    [[nodiscard]] QAbstractButton& closeButton() const { return *m_close; }
    // The chat while chat mode is on; null otherwise.
    [[nodiscard]] SearchChatbotView* chatView() const { return m_chatView.get(); }
    [[nodiscard]] SearchChatViewModel* chatModel() const { return m_chatModel.get(); }
    [[nodiscard]] bool isChatPresented() const;
    // The card, in the popup's coordinates.
    [[nodiscard]] QRect cardRect() const;
    // The search body and the chat in the card, and how far the popup has
    // slid from search (0) to chat (1).
    [[nodiscard]] QWidget& searchBody() const { return *m_searchPage; }
    [[nodiscard]] qreal chatSlide() const;
    [[nodiscard]] bool isSliding() const;

    // Opens `summary`: openSummaryRequested, then dismissRequested.
    void open(const Summary& summary);
    // Enters chat mode with the current query as its first question.
    void startChat();
    // Asks `question` in a new chat.
    void ask(const QString& question);
    // Empties the query and leaves chat mode; the conversation is dropped.
    void backToSearch();
    // Opens a connected document's address when it is a web address.
    void openDocument(const QUrl& url);
    // Loads the content the popup will open with, before it is shown; it is
    // loaded again as the popup comes on screen. Called again while it waits,
    // it takes in what changed since (a summary stored meanwhile).
    void prepareContent();

signals:
    void openSummaryRequested(const kavro::Summary& summary);
    void dismissRequested();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Card;
    class NoticeOverlay;
    void buildHeader(QWidget& header);
    void scheduleRefresh();
    void refresh();
    void updateMode();
    void buildChat();
    void dropChat();
    void placeCard();
    void placeUnderlay();
    void placeBodies();
    void settleSlide();
    void revealSelection();
    [[nodiscard]] bool chatUsesCarbon() const;
    [[nodiscard]] bool chatAcrossSummaries() const;

    Environment m_environment;
    std::unique_ptr<SearchModel> m_searchModel;
    std::unique_ptr<SearchPopupViewModel> m_viewModel;
    Card* m_card;
    FocusTrap* m_trap = nullptr; // a child
    // White, opaque, the card's shape less its corners, in the parent just
    // under the popup while it shows; the parent owns it.
    QPointer<QWidget> m_underlay;
    QLineEdit* m_query = nullptr;
    QWidget* m_searchHeader = nullptr;
    QWidget* m_chatHeader = nullptr;
    QAbstractButton* m_startChat = nullptr;
    QAbstractButton* m_back = nullptr;
    QAbstractButton* m_close = nullptr;
    QWidget* m_header = nullptr;
    // The body's area, the search body in it, and the picture of the body that is leaving.
    QWidget* m_bodyArea = nullptr;
    QWidget* m_searchPage = nullptr;
    std::unique_ptr<StillPicture> m_leaving;
    // 0 search, 1 chat; a child.
    AnimatedValue* m_chatSlide = nullptr;
    // The curve of the next change of mode; none: at once.
    std::optional<Animation> m_modeAnimation = Animation::defaultAnimation();
    ScrimScrollView* m_scroll = nullptr;
    SearchContentView* m_content = nullptr;
    NoticeOverlay* m_notice = nullptr;
    // The chat view goes before the model it binds to.
    std::unique_ptr<SearchChatViewModel> m_chatModel;
    std::unique_ptr<SearchChatbotView> m_chatView;
    // The card's shadow, blurred once per card size.
    RoundedRectShadow m_shadow;
    bool m_loaded = false;
    bool m_loadedAhead = false; // loaded before it was shown: loaded again as it shows
    bool m_refreshPending = false;
    bool m_filterInstalled = false;
};

// Installs Ctrl+/ on `window` (the dashboard), calling `open` when pressed.
// The shortcut is a child of `window`.
QShortcut* installSearchShortcut(QWidget& window, std::function<void()> open);

} // namespace kavro
