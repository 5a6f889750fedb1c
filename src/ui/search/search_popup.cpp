#include "ui/search/search_popup.h"

#include "chat/search_model.h"
#include "foundation/feature_flags.h"
#include "foundation/key_code.h"
#include "foundation/log.h"
#include "ui/design/animated_value.h"
#include "ui/design/appearance.h"
#include "ui/design/color.h"
#include "ui/design/cross_fade.h"
#include "ui/design/focus_scope.h"
#include "ui/design/paint_helpers.h"
#include "ui/design/retire_later.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/shadow.h"
#include "ui/design/shapes.h"
#include "ui/design/text_style.h"
#include "ui/search/search_chatbot_view.h"
#include "ui/search/search_content_view.h"
#include "ui/search/search_texts.h"
#include "ui/shell/link_previews.h"
#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_painter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include <cmath>
#include <utility>

namespace kavro {

namespace {

constexpr qreal kCardRadius = 16;
constexpr qreal kCardShadowRadius = 50;
constexpr double kBackdropOpacity = 0.1;
constexpr int kHeaderSidePadding = 16;
constexpr int kHeaderSpacing = 12;

// A symbol, optionally followed by a text, whose whole rectangle takes clicks.
class GlyphButton final : public QAbstractButton {
public:
    GlyphButton(SFSymbol symbol, qreal symbolSize, QString label, Color color, SymbolWeight weight,
                QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(std::move(symbol))
        , m_symbolSize(symbolSize)
        , m_color(color)
        , m_weight(weight) {
        setText(std::move(label));
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab, pressed with Space; a click leaves the focus in the query.
        setFocusPolicy(Qt::TabFocus);
        // A symbol alone is named by its caller, by what it does.
        setAccessibleName(text());
    }

    [[nodiscard]] QSize sizeHint() const override {
        qreal width = m_symbolSize;
        qreal height = m_symbolSize;
        if (!text().isEmpty()) {
            const QFontMetricsF metrics(labelFont());
            width += 6 + metrics.horizontalAdvance(text());
            height = std::max(height, metrics.height());
        }
        return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The card is white in either palette: the designed grey (3.2:1 there) and
        // a dark palette's light text take the nearest shade that reads on white.
        const double needed = text().isEmpty() ? kLargeTextContrast : kTextContrast;
        QColor color =
            legibleInk(shadedInk(m_color.resolve(palette()), Qt::white, needed), Qt::white, needed);
        if (isDown())
            color.setAlphaF(color.alphaF() * 0.6);
        const QRectF glyph(0, (height() - m_symbolSize) / 2, m_symbolSize, m_symbolSize);
        paintSymbol(painter, glyph, m_symbol, color, m_weight);
        if (!text().isEmpty()) {
            painter.setFont(labelFont());
            painter.setPen(color);
            painter.drawText(QRectF(glyph.right() + 6, 0, width() - glyph.right() - 6, height()),
                             Qt::AlignLeft | Qt::AlignVCenter, text());
        }
    }

private:
    [[nodiscard]] QFont labelFont() const { return textFont(TextStyle::body2, textSize(*this)); }

    SFSymbol m_symbol;
    qreal m_symbolSize;
    Color m_color;
    SymbolWeight m_weight;
};

// The black "Enter | Start Chat" chip.
class StartChatChip final : public QAbstractButton {
public:
    explicit StartChatChip(QWidget* parent)
        : QAbstractButton(parent) {
        setText(QString(SearchTexts::startChat));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    [[nodiscard]] QSize sizeHint() const override {
        const Metrics m = metrics();
        return m.chip.size().toSize() + QSize(1, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const Metrics m = metrics();
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 8),
                         Color::black().opacity(isDown() ? 0.75 : 1.0).resolve(palette()));
        painter.fillPath(continuousRoundedRect(m.key, 6), Color::white().opacity(0.15).resolve(palette()));
        painter.setFont(keyFont());
        painter.setPen(Color::steelGray.resolve(palette()));
        painter.drawText(m.key, Qt::AlignCenter, QString(SearchTexts::enterKey));
        painter.setFont(labelFont());
        painter.setPen(Color::white().resolve(palette()));
        painter.drawText(m.label, Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    struct Metrics {
        QRectF chip, key, label;
    };
    [[nodiscard]] QFont keyFont() const { return textFont(TextStyle::body3, textSize(*this)); }
    [[nodiscard]] QFont labelFont() const { return textFont(TextStyle::body2, textSize(*this)); }
    [[nodiscard]] Metrics metrics() const {
        const QFontMetricsF key(keyFont());
        const QFontMetricsF label(labelFont());
        const QSizeF keySize(key.horizontalAdvance(QString(SearchTexts::enterKey)) + 10, key.height() + 12);
        const QSizeF labelSize(label.horizontalAdvance(text()), label.height());
        const qreal height = std::max(keySize.height(), labelSize.height()) + 8;
        Metrics m;
        m.key = QRectF(4, (height - keySize.height()) / 2, keySize.width(), keySize.height());
        m.label = QRectF(m.key.right() + 8, 0, labelSize.width(), height);
        m.chip = QRectF(0, 0, m.label.right() + 8, height);
        return m;
    }
};

// The magnifying glass before the query field.
class Glyph final : public QWidget {
public:
    Glyph(SFSymbol symbol, int size, QWidget* parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, rect(), m_symbol, Color::primary().resolve(palette()));
    }

private:
    SFSymbol m_symbol;
};

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// The card less its rounded corners, which blend into what lies behind: a
// square twice the radius holds a continuous corner's whole curve.
QRegion cardWithoutCorners(const QSize& size) {
    const int corner = static_cast<int>(2 * kCardRadius);
    QRegion shape(QRect(QPoint(0, 0), size));
    for (const QPoint& at :
         {QPoint(0, 0), QPoint(size.width() - corner, 0), QPoint(0, size.height() - corner),
          QPoint(size.width() - corner, size.height() - corner)})
        shape -= QRegion(QRect(at, QSize(corner, corner)));
    return shape;
}

// The part of the card's shape a body lying at `body` (in the card) may paint:
// a pixel inside the card's rounded edge, over nothing but its white. A body
// fading its results out at the bottom blends back in what its ancestors
// paint, which under the rounded corners is the window's ground rather than
// what shows there (the dashboard under a dark desktop: dark notches).
QRegion bodyShape(const QSize& card, const QRect& body) {
    const QRectF inside = QRectF(QPointF(0, 0), QSizeF(card)).adjusted(1, 1, -1, -1);
    const QPolygon outline = continuousRoundedRect(inside.translated(-body.topLeft()), kCardRadius - 1)
                                 .toFillPolygon()
                                 .toPolygon();
    return QRegion(outline, Qt::WindingFill) & QRect(QPoint(0, 0), body.size());
}

} // namespace

// The white card: clips nothing, paints its ground and the header's divider.
class SearchPopup::Card final : public QWidget {
public:
    explicit Card(QWidget* parent)
        : QWidget(parent) {
        // White in either palette: what it holds takes a light palette's
        // dark text, glyphs included, never a dark desktop's white.
        QPalette colours = palette();
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            colours.setColor(role, Qt::black);
        colours.setColor(QPalette::PlaceholderText, QColor::fromRgbF(0, 0, 0, 0.6F));
        setPalette(colours);
        // The query and the results are painted again as the user types. An
        // opaque ground of the card's white under them, the first child and
        // so the lowest, spares each of those paints the dashboard and the
        // backdrop beneath: the toolkit paints nothing under an opaque
        // widget. It leaves out the rounded corners, which blend into what
        // lies behind, and the header's divider, which the card draws.
        m_ground->setAutoFillBackground(true);
        QPalette ground = m_ground->palette();
        ground.setColor(QPalette::Window, Color::white().resolve(colours));
        m_ground->setPalette(ground);
        m_ground->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_ground->setGeometry(rect());
        QRegion shape = cardWithoutCorners(size());
        shape -= QRegion(0, static_cast<int>(kHeaderHeight) - 1, width(), 3);
        m_ground->setMask(shape);
    }

    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Under the body's repaints this is its corners and the divider's row:
        // filled part by part, each fill is small enough for the toolkit to
        // blend here rather than on its painting threads, which the GUI
        // thread would wait for.
        const QPainterPath shape = continuousRoundedRect(rect(), kCardRadius);
        for (const QRect& part : event->region()) {
            painter.setClipRect(part);
            painter.fillPath(shape, Color::white().resolve(palette()));
        }
        painter.setClipping(false);
        // The divider's row filled: the same pixels as a line through its
        // middle, which the toolkit strokes pixel by pixel and, that long,
        // blends on its painting threads while the GUI thread waits.
        painter.fillRect(QRect(0, static_cast<int>(kHeaderHeight), width(), 1),
                         Color::black().opacity(0.1).resolve(palette()));
    }

private:
    QWidget* m_ground = new QWidget(this);
};

// The notice centred over the search body; lets clicks through.
class SearchPopup::NoticeOverlay final : public QWidget {
public:
    explicit NoticeOverlay(QWidget* parent)
        : QWidget(parent)
        , m_timer(new QTimer(this)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_timer->setInterval(50);
        connect(m_timer, &QTimer::timeout, this, [this] {
            m_phase = std::fmod(m_phase + 0.05, 1.0);
            update();
        });
    }

    void setNotice(SearchNotice notice, QString query) {
        // It lies over the whole body: painting it paints the results below
        // it, so only a notice that shows differently is painted again.
        const bool changed = notice != m_notice || (notice != SearchNotice::none && query != m_query);
        m_notice = notice;
        m_query = std::move(query);
        if (notice == SearchNotice::searching)
            m_timer->start();
        else
            m_timer->stop();
        if (changed)
            update();
    }
    [[nodiscard]] SearchNotice notice() const { return m_notice; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSearchNotice(painter, rect(), m_notice, m_query, palette(), textSize(*this), m_phase);
    }

private:
    QTimer* m_timer;
    SearchNotice m_notice = SearchNotice::none;
    QString m_query;
    qreal m_phase = 0;
};

SearchPopup::SearchPopup(Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_searchModel(std::make_unique<SearchModel>())
    , m_viewModel(std::make_unique<SearchPopupViewModel>(
          SearchPopupViewModel::Environment{m_environment.providers, m_environment.documentSearchDelay,
                                            m_environment.scoringDelay, m_environment.index}))
    , m_card(new Card(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    m_viewModel->setChatAcrossSummariesEnabled(chatAcrossSummaries());
    // It holds the keyboard focus while it shows, the query first.
    m_trap = new FocusTrap(*this);

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(m_card);
    header->setFixedHeight(static_cast<int>(kHeaderHeight));
    m_header = header;
    buildHeader(*header);
    column->addWidget(header);
    column->addSpacing(1); // the divider

    // The bodies are placed by hand: they slide past each other.
    auto* body = new QWidget(m_card);
    m_bodyArea = body;
    body->installEventFilter(this);
    m_chatSlide = new AnimatedValue(0.0, this);
    connect(m_chatSlide, &AnimatedValue::valueChanged, this, &SearchPopup::placeBodies);
    connect(m_chatSlide, &AnimatedValue::finished, this, &SearchPopup::settleSlide);
    auto* searchPage = new QWidget(body);
    m_searchPage = searchPage;
    // The popup is white in either palette: the results' titles, rows and
    // notices are drawn in a light palette's dark text.
    QPalette searchColours = searchPage->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        searchColours.setColor(role, Qt::black);
    searchPage->setPalette(searchColours);
    auto* searchStack = new QStackedLayout(searchPage);
    searchStack->setStackingMode(QStackedLayout::StackAll);
    m_scroll = new ScrimScrollView(ScrimEdge::bottom, Qt::Vertical, true, searchPage);
    auto content = std::make_unique<SearchContentView>();
    m_content = content.get();
    m_scroll->setContent(std::move(content));
    m_notice = new NoticeOverlay(searchPage);
    searchStack->addWidget(m_notice);
    searchStack->addWidget(m_scroll);
    m_notice->raise();
    column->addWidget(body, 1);

    // A parent's size is the area the popup covers.
    if (parent != nullptr) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }

    connect(m_query, &QLineEdit::textEdited, m_searchModel.get(),
            [this](const QString& text) { m_searchModel->setSearchText(text); });
    connect(m_searchModel.get(), &SearchModel::searchTextChanged, this, [this] {
        if (m_query->text() != m_searchModel->searchText())
            m_query->setText(m_searchModel->searchText());
        // At once, with the results still those shown: the chip re-lays the
        // card, and the paint that follows must not find rows still being drawn.
        m_startChat->setVisible(chatAcrossSummaries() && !m_searchModel->searchText().isEmpty());
        scheduleRefresh();
    });
    for (auto signal : {&SearchPopupViewModel::summariesChanged, &SearchPopupViewModel::topResultsChanged,
                        &SearchPopupViewModel::fileSearchResultChanged,
                        &SearchPopupViewModel::isSearchingForConnectedSyncChanged,
                        &SearchPopupViewModel::chatSuggestionChanged})
        connect(m_viewModel.get(), signal, this, &SearchPopup::scheduleRefresh);
    connect(m_viewModel.get(), &SearchPopupViewModel::selectedSummaryChanged, this, [this] {
        refresh();
        revealSelection();
    });
    connect(m_viewModel.get(), &SearchPopupViewModel::chatPresentedChanged, this, &SearchPopup::updateMode);
    connect(m_viewModel.get(), &SearchPopupViewModel::openSummaryRequested, this,
            &SearchPopup::openSummaryRequested);
    connect(m_viewModel.get(), &SearchPopupViewModel::dismissRequested, this, &SearchPopup::dismissRequested);

    connect(m_content, &SearchContentView::questionActivated, this, &SearchPopup::ask);
    connect(m_content, &SearchContentView::summaryActivated, this, &SearchPopup::open);
    connect(m_content, &SearchContentView::documentActivated, this,
            [this](const VectorisedFile& file) { openDocument(file.fileURL); });

    if (m_environment.chatAcrossSummariesEnabled)
        connect(m_environment.chatAcrossSummariesEnabled.get(), &FeatureFlagValueObservable::flagValueChanged,
                this, [this](bool enabled) {
                    m_viewModel->setChatAcrossSummariesEnabled(enabled);
                    scheduleRefresh();
                });
    if (m_environment.chatUsingCarbonInHybrid)
        connect(m_environment.chatUsingCarbonInHybrid.get(), &FeatureFlagValueObservable::flagValueChanged,
                this, [this] {
                    // The chat runs over the chatter the flag names now.
                    if (m_chatView != nullptr) {
                        dropChat();
                        buildChat();
                        placeBodies();
                    }
                });

    updateMode();
    refresh();
}

SearchPopup::~SearchPopup() {
    if (m_filterInstalled)
        qApp->removeEventFilter(this);
    // Its parent owns it while both live (none if the parent went first); it
    // goes with the popup.
    const std::unique_ptr<QWidget> underlay(m_underlay.data());
}

void SearchPopup::buildHeader(QWidget& header) {
    auto* row = new QHBoxLayout(&header);
    row->setContentsMargins(kHeaderSidePadding, 0, kHeaderSidePadding, 0);
    row->setSpacing(kHeaderSpacing);

    m_searchHeader = new QWidget(&header);
    auto* searchRow = new QHBoxLayout(m_searchHeader);
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(kHeaderSpacing);
    searchRow->addWidget(new Glyph(SFSymbol::magnifyingglass, 15, m_searchHeader));
    m_query = new QLineEdit(m_searchHeader);
    m_query->setPlaceholderText(QString(SearchTexts::queryPlaceholder));
    m_query->setFrame(false);
    m_query->setFont(medium(textFont(TextStyle::body2, textSize(header))));
    m_query->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // The popup is white in either palette: its field's text and placeholder are dark.
    QPalette queryColours = m_query->palette();
    queryColours.setColor(QPalette::Text, Qt::black);
    queryColours.setColor(QPalette::PlaceholderText, QColor::fromRgbF(0, 0, 0, 0.6F));
    m_query->setPalette(queryColours);
    searchRow->addWidget(m_query, 1);
    auto* chip = new StartChatChip(m_searchHeader);
    m_startChat = chip;
    connect(chip, &QAbstractButton::clicked, this, &SearchPopup::startChat);
    searchRow->addWidget(chip);
    row->addWidget(m_searchHeader, 1);
    m_trap->setInitialFocus(m_query);

    m_chatHeader = new QWidget(&header);
    auto* chatRow = new QHBoxLayout(m_chatHeader);
    chatRow->setContentsMargins(0, 0, 0, 0);
    auto* back = new GlyphButton(SFSymbol::chevron_left, 20, QString(SearchTexts::backToSearch),
                                 Color::blueGray, SymbolWeight::bold, m_chatHeader);
    m_back = back;
    connect(back, &QAbstractButton::clicked, this, &SearchPopup::backToSearch);
    chatRow->addWidget(back);
    chatRow->addStretch(1);
    row->addWidget(m_chatHeader, 1);

    auto* close = new GlyphButton(SFSymbol::xmark, 15, QString(), Color::primary().opacity(0.4),
                                  SymbolWeight::regular, &header);
    close->setAccessibleName(QString(SearchTexts::closeSearch));
    m_close = close;
    connect(close, &QAbstractButton::clicked, this, &SearchPopup::dismissRequested);
    row->addWidget(close);
}

bool SearchPopup::isChatPresented() const {
    return m_viewModel->isChatPresented();
}

QRect SearchPopup::cardRect() const {
    const qreal width = std::max<qreal>(0, std::min(kMaximumCardWidth, this->width() - kCardMargin));
    return QRectF(this->width() / 2.0 - width / 2, this->height() / 2.0 - kCardHeight / 2, width, kCardHeight)
        .toRect();
}

void SearchPopup::open(const Summary& summary) {
    const Summary chosen = summary;
    emit openSummaryRequested(chosen);
    emit dismissRequested();
}

void SearchPopup::startChat() {
    if (!chatAcrossSummaries())
        return;
    m_viewModel->setChatPresented(true);
}

void SearchPopup::ask(const QString& question) {
    const QString asked = question;
    m_searchModel->setSearchText(asked);
    // A suggested question opens its chat at once.
    m_modeAnimation.reset();
    m_viewModel->setChatPresented(true);
    m_modeAnimation = Animation::defaultAnimation();
}

void SearchPopup::backToSearch() {
    m_searchModel->setSearchText(QString());
    m_viewModel->setChatPresented(false);
}

void SearchPopup::openDocument(const QUrl& url) {
    // A document's address came from a remote service: only web addresses are opened.
    if (!isWebAddress(url)) {
        KLOG(LogLevel::kRecoverable,
             "Not opening a document address that is not a web address:", url.toString(QUrl::RemoveUserInfo));
        return;
    }
    if (m_environment.openURL)
        m_environment.openURL(url);
    else if (LinkPreviews* previews = LinkPreviews::of(*this))
        previews->open(url);
    else
        LinkPreviews::openInBrowser(url);
}

bool SearchPopup::chatUsesCarbon() const {
    return !m_environment.chatUsingCarbonInHybrid || m_environment.chatUsingCarbonInHybrid->flagValue();
}

bool SearchPopup::chatAcrossSummaries() const {
    return !m_environment.chatAcrossSummariesEnabled || m_environment.chatAcrossSummariesEnabled->flagValue();
}

void SearchPopup::prepareContent() {
    if (isVisible() || (m_loaded && !m_loadedAhead))
        return;
    if (!m_loaded)
        m_viewModel->setup(m_environment.database, m_searchModel.get(), m_environment.suggestions);
    m_loaded = true;
    m_loadedAhead = true;
    m_viewModel->load();
    refresh();
}

void SearchPopup::scheduleRefresh() {
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        refresh();
    });
}

void SearchPopup::refresh() {
    SearchContent content;
    content.query = m_searchModel->searchText();
    content.chatAcrossSummariesEnabled = chatAcrossSummaries();
    content.suggestions = m_viewModel->chatSuggestion();
    content.topResults = m_viewModel->topResults();
    content.files = m_viewModel->fileSearchResult();
    content.isSearching = m_viewModel->isSearchingForConnectedSync();
    content.hasSummaries = m_viewModel->hasSummaries();
    content.selected = m_viewModel->selectedSummary();
    m_notice->setNotice(searchNotice(content), content.query);
    m_content->setContent(std::move(content), width());
    m_startChat->setVisible(chatAcrossSummaries() && !m_searchModel->searchText().isEmpty());
}

void SearchPopup::revealSelection() {
    if (const auto row = m_content->selectedRowRect())
        m_scroll->ensureVisible(static_cast<int>(row->center().x()), static_cast<int>(row->center().y()), 0,
                                static_cast<int>(row->height() / 2));
}

void SearchPopup::updateMode() {
    const bool chat = m_viewModel->isChatPresented();
    const std::optional<Animation> animation = isVisible() ? m_modeAnimation : std::nullopt;
    // The two groups take turns in one place: the one leaving fades out
    // before the other fades in, so their texts never show at once.
    const QWidget* leavingGroup = chat ? m_searchHeader : m_chatHeader;
    crossFade(
        *m_header, animation,
        [this, chat] {
            m_searchHeader->setVisible(!chat);
            m_chatHeader->setVisible(chat);
        },
        leavingGroup->geometry(), FadeOrder::oneAfterTheOther);
    // What leaves is a picture of itself; what comes is live at once.
    const bool sliding = animation.has_value() && m_chatSlide->target() != (chat ? 1.0 : 0.0);
    m_leaving.reset();
    QWidget* leaving = chat ? m_searchPage : static_cast<QWidget*>(m_chatView.get());
    if (sliding && leaving != nullptr && leaving->isVisible()) {
        m_leaving = std::make_unique<StillPicture>(*leaving, m_bodyArea);
        m_leaving->show();
    }
    if (chat && m_chatView == nullptr)
        buildChat();
    else if (!chat)
        dropChat();
    if (animation) {
        m_chatSlide->animateTo(chat ? 1.0 : 0.0, *animation);
    } else {
        m_chatSlide->jumpTo(chat ? 1.0 : 0.0);
        settleSlide();
    }
    placeBodies();
    if (!chat)
        m_query->setFocus();
    else if (m_chatView != nullptr && isVisible())
        m_chatView->input().setFocus(); // in place of the query, which leaves with the search
}

qreal SearchPopup::chatSlide() const {
    return m_chatSlide->value();
}

bool SearchPopup::isSliding() const {
    return m_chatSlide->isAnimating();
}

void SearchPopup::placeBodies() {
    const int width = m_bodyArea->width();
    const int height = m_bodyArea->height();
    const qreal slide = std::clamp(m_chatSlide->value(), 0.0, 1.0);
    const int searchLeft = -static_cast<int>(std::lround(slide * width));
    const int chatLeft = searchLeft + width;
    const bool chat = m_viewModel->isChatPresented();
    m_searchPage->setGeometry(searchLeft, 0, width, height);
    m_searchPage->setVisible(!chat);
    if (m_chatView != nullptr)
        m_chatView->setGeometry(chatLeft, 0, width, height);
    if (m_leaving != nullptr) {
        m_leaving->setGeometry(chat ? searchLeft : chatLeft, 0, width, height);
        m_leaving->raise();
    }
}

void SearchPopup::settleSlide() {
    if (m_chatSlide->isAnimating())
        return;
    m_leaving.reset();
}

void SearchPopup::buildChat() {
    std::unique_ptr<Chatter> chatter = m_environment.makeChatter(chatUsesCarbon());
    m_chatModel = std::make_unique<SearchChatViewModel>(
        SearchChatViewModel::Environment{m_environment.reportInteraction}, std::move(chatter),
        m_searchModel->searchText());
    m_chatView = std::make_unique<SearchChatbotView>(*m_chatModel, m_bodyArea);
    // On the card's white, which rounds the body's bottom corners: a ground
    // of its own would square them off.
    QPalette white = m_chatView->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_chatView->setPalette(white);
    m_chatView->show();
}

void SearchPopup::dropChat() {
    // What leaves the chat may be an event Qt is still delivering to it (a key
    // press in its field).
    retireLater(std::move(m_chatView), std::move(m_chatModel));
}

void SearchPopup::placeCard() {
    m_card->setGeometry(cardRect());
    placeUnderlay();
}

void SearchPopup::placeUnderlay() {
    if (m_underlay == nullptr)
        return;
    const QRect card = cardRect();
    m_underlay->setGeometry(card.translated(pos()));
    m_underlay->setMask(cardWithoutCorners(card.size()));
    m_underlay->stackUnder(this);
}

bool SearchPopup::event(QEvent* event) {
    if (event->type() == textSizeChangeEventType()) {
        m_query->setFont(medium(textFont(TextStyle::body2, textSize(*this))));
        scheduleRefresh();
    }
    return QWidget::event(event);
}

bool SearchPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        return false;
    }
    if (watched == m_bodyArea && event->type() == QEvent::Resize) {
        m_bodyArea->setMask(bodyShape(m_card->size(), m_bodyArea->geometry()));
        placeBodies();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (target == nullptr || !isVisible() || (target != this && !isAncestorOf(target)))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        m_viewModel->pressEscape();
        return true;
    case Qt::Key_Down:
        return m_viewModel->handleKey(Key::downArrow);
    case Qt::Key_Up:
        return m_viewModel->handleKey(Key::upArrow);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_viewModel->isChatPresented())
            return false; // the reply field sends
        m_viewModel->pressReturn();
        return true;
    default:
        return false;
    }
}

void SearchPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgbF(0.5, 0.5, 0.5, kBackdropOpacity));
    // The card's soft lavender shadow, from the picture every opening shares.
    m_shadow.paint(painter, *this, QRectF(cardRect()), kCardRadius,
                   ResolvedShadow{Color::lavenderMist.resolve(palette()), kCardShadowRadius, {}},
                   /*underOpaque=*/true);
}

void SearchPopup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard();
    refresh();
}

void SearchPopup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    if (!m_filterInstalled) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
    // Shown with updates off only to be laid out ahead and hidden again: the
    // user's opening is the next show, which loads and takes the focus.
    if (!updatesEnabled())
        return;
    if (m_underlay == nullptr && parentWidget() != nullptr) {
        // Each key repaints the body, and what the toolkit paints under a
        // widget that is not opaque is everything stacked below it in the
        // parent: the whole dashboard under the card, hidden by the card's
        // opaque ground yet painted every time (its pictures blended on the
        // toolkit's painting threads, which the GUI thread waits for). An
        // opaque sibling under the popup, of the card's shape, spares those
        // paints: the toolkit paints nothing of the lower siblings beneath it.
        // Made at the first opening: a popup prepared ahead adds nothing to
        // the parent.
        m_underlay = new QWidget(parentWidget());
        m_underlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_underlay->setAutoFillBackground(true);
        QPalette white = m_underlay->palette();
        white.setColor(QPalette::Window, Color::white().resolve(m_card->palette()));
        m_underlay->setPalette(white);
    }
    if (m_underlay != nullptr) {
        placeUnderlay();
        m_underlay->show();
    }
    if (!m_loaded || m_loadedAhead) {
        const bool setUp = m_loaded;
        m_loaded = true;
        m_loadedAhead = false;
        if (!setUp)
            m_viewModel->setup(m_environment.database, m_searchModel.get(), m_environment.suggestions);
        m_viewModel->load();
        // Not when shown only to be laid out ahead and hidden again: it would
        // take the focus from wherever the user is typing.
        // Nor when the keyboard has already moved the focus inside the popup
        // (it takes the focus as it opens): Tab pressed at once stays put.
        QTimer::singleShot(kFocusDelayMs, this, [this] {
            const QWidget* focus = QApplication::focusWidget();
            if (isVisible() && !m_viewModel->isChatPresented() && (focus == nullptr || !isAncestorOf(focus)))
                m_query->setFocus();
        });
    }
}

void SearchPopup::hideEvent(QHideEvent* event) {
    // Shown again, the body stands where it was going.
    m_chatSlide->jumpTo(m_chatSlide->target());
    settleSlide();
    placeBodies();
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    if (m_underlay != nullptr)
        m_underlay->hide();
    QWidget::hideEvent(event);
}

void SearchPopup::mouseReleaseEvent(QMouseEvent* event) {
    // A click on the backdrop (outside the card) closes the popup.
    if (event->button() == Qt::LeftButton && !cardRect().contains(event->position().toPoint()))
        emit dismissRequested();
    QWidget::mouseReleaseEvent(event);
}

QShortcut* installSearchShortcut(QWidget& window, std::function<void()> open) {
    auto* shortcut = new QShortcut(QKeySequence(QString(SearchTexts::openSearchShortcut)), &window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &window, std::move(open));
    return shortcut;
}

} // namespace kavro
