#include "ui/cards/summary_content_view.h"

#include "ui/design/switchers.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace kavro {

namespace {

constexpr int kDefaultWidth = 400;

} // namespace

SummaryContentView::SummaryContentView(QWidget* parent)
    : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuild();
}

SummaryContentView::~SummaryContentView() = default;

void SummaryContentView::setContent(QList<SummaryContentPiece> pieces, QList<SummarySourcePiece> sources) {
    m_pieces = std::move(pieces);
    m_sources = std::move(sources);
    relayout();
}

void SummaryContentView::setTranscriptAvailable(bool available) {
    if (available == m_transcriptAvailable)
        return;
    m_transcriptAvailable = available;
    rebuild();
}

void SummaryContentView::setSeparatorPadding(qreal padding) {
    m_separatorPadding = padding;
    relayout();
}

void SummaryContentView::setForeground(const StyleColor& color) {
    m_foreground = color;
    update();
}

void SummaryContentView::setTextSelectable(bool selectable) {
    m_selectable = selectable;
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (!selectable)
        clearSelection();
}

void SummaryContentView::setSelectedPage(ContentPage page) {
    if (page == m_selectedPage)
        return;
    m_selectedPage = page;
    if (m_switch != nullptr)
        m_switch->setSelection(QVariant::fromValue(static_cast<int>(page)));
    clearSelection();
    relayout();
    emit selectedPageChanged(page);
}

ContentPage SummaryContentView::shownPage() const {
    return m_transcriptAvailable ? m_selectedPage : ContentPage::summary;
}

const SummaryContentLayout& SummaryContentView::contentLayout() const {
    const qreal shown = std::max(width(), 1);
    // Measured at this width already (a layout pass asks first): that text is laid out.
    if (m_layout.width() != shown && m_measure.width() == shown) {
        std::swap(m_layout, m_measure);
        std::swap(m_layoutUsed, m_measureUsed);
    }
    m_layout.layout(width());
    m_layoutUsed = ++m_uses;
    return m_layout;
}

int SummaryContentView::layoutPasses() const {
    return m_layout.passes() + m_measure.passes();
}

qreal SummaryContentView::contentTop() const {
    return m_switch != nullptr ? m_switch->sizeHint().height() : 0;
}

QString SummaryContentView::selectedText() const {
    if (!m_anchor || !m_cursor)
        return {};
    return contentLayout().text(*m_anchor, *m_cursor);
}

SummaryContentLayout::Input SummaryContentView::layoutInput() const {
    return {m_pieces, m_sources, shownPage(), textSize(*this), m_separatorPadding};
}

int SummaryContentView::heightForWidth(int width) const {
    // Laying the text out shapes it all again: each width is measured once per content.
    if (const auto found = m_heights.constFind(width); found != m_heights.constEnd())
        return *found;
    // The layout that holds the width the view shows is kept for painting;
    // before the view has its width, the one used longer ago measures: a
    // scroll area asks for the height at a width or two it never shows
    // between two asks for the one it does, which the other layout then still holds.
    const qreal wanted = std::max(width, 1);
    const qreal shown = std::max(this->width(), 1);
    bool inLayout = m_layoutUsed < m_measureUsed;
    if (m_layout.width() == wanted || m_measure.width() == wanted)
        inLayout = m_layout.width() == wanted;
    else if (m_layout.width() == shown || m_measure.width() == shown)
        inLayout = m_measure.width() == shown;
    SummaryContentLayout& measuring = inLayout ? m_layout : m_measure;
    const qreal height = measuring.layout(width);
    (inLayout ? m_layoutUsed : m_measureUsed) = ++m_uses;
    const int measured = static_cast<int>(std::ceil(contentTop() + height));
    m_heights.insert(width, measured);
    return measured;
}

QSize SummaryContentView::sizeHint() const {
    // Once placed, it prefers the width it has: a scroll area sizing its
    // column asks for the height at the column's preferred width, which is
    // then the width shown, laid out already, and not one never shown.
    const int preferred = width() > 0 && testAttribute(Qt::WA_Resized) ? width() : kDefaultWidth;
    return {preferred, heightForWidth(preferred)};
}

QSize SummaryContentView::minimumSizeHint() const {
    return {0, static_cast<int>(contentTop())};
}

void SummaryContentView::rebuild() {
    m_switch.reset();
    if (m_transcriptAvailable) {
        ViewList options;
        for (ContentPage page : kAllContentPages) {
            auto label = std::make_unique<QLabel>(contentPageLabel(page));
            label->setTextFormat(Qt::PlainText);
            switcherTag(*label, static_cast<int>(page));
            options.append(std::move(label));
        }
        m_switch = std::make_unique<BubbleSwitcher>(QVariant::fromValue(static_cast<int>(m_selectedPage)),
                                                    std::move(options), this);
        m_switch->resize(m_switch->sizeHint());
        m_switch->show();
        connect(m_switch.get(), &SegmentedSwitcher::selectionChanged, this,
                [this](const QVariant& selection) {
                    if (const std::optional<ContentPage> page = contentPageFromRawValue(selection.toInt()))
                        setSelectedPage(*page);
                });
    }
    relayout();
}

void SummaryContentView::relayout() {
    m_heights.clear();
    m_layout.setInput(layoutInput());
    m_measure.setInput(layoutInput());
    updateGeometry();
    update();
}

void SummaryContentView::clearSelection() {
    m_anchor.reset();
    m_cursor.reset();
    update();
}

bool SummaryContentView::event(QEvent* event) {
    if (event->type() == textSizeChangeEventType() || event->type() == QEvent::ParentChange) {
        relayout();
    } else if (event->type() == QEvent::Show && m_layout.input().textSize != textSize(*this)) {
        // An ancestor moved under another text size (a scroll area taking its
        // column, a view placed in a window): no event reaches this far down,
        // so the size is checked again whenever the view comes on screen.
        relayout();
    }
    return QWidget::event(event);
}

void SummaryContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_switch != nullptr)
        m_switch->resize(m_switch->sizeHint());
}

void SummaryContentView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal top = contentTop();
    const SummaryContentLayout& layout = contentLayout();
    const ThemeFile theme = themeFile(*this);
    SummaryContentLayout::Colors colors;
    colors.dried = theme.dried().resolve(palette());
    // The view stands on a theme's pale ground in either palette: a dark
    // palette's light window text would all but vanish there.
    constexpr StyleColor kDefaultForeground = StyleColor::byAppearance(Color::primary(), Color::black());
    colors.foreground = m_foreground.value_or(kDefaultForeground).resolve(*this);
    colors.selection = palette().color(QPalette::Highlight);
    colors.selection.setAlphaF(0.35);
    painter.translate(0, top);
    std::optional<std::pair<TextPosition, TextPosition>> selection;
    if (m_anchor && m_cursor && *m_anchor != *m_cursor)
        selection = std::make_pair(*m_anchor, *m_cursor);
    layout.paint(painter, QRectF(event->rect()).translated(0, -top), colors, selection);
}

std::optional<TextPosition> SummaryContentView::positionAt(const QPoint& point) const {
    return contentLayout().positionAt(QPointF(point) - QPointF(0, contentTop()));
}

void SummaryContentView::mousePressEvent(QMouseEvent* event) {
    if (!m_selectable || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_anchor = positionAt(event->position().toPoint());
    m_cursor = m_anchor;
    update();
}

void SummaryContentView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_selectable || !m_anchor || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_cursor = positionAt(event->position().toPoint());
    update();
}

void SummaryContentView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_selectable) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Selects the line (header or paragraph line) under the pointer.
    if (const std::optional<TextPosition> at = positionAt(event->position().toPoint())) {
        m_anchor = TextPosition{at->line, 0};
        m_cursor = TextPosition{at->line, static_cast<int>(contentLayout().line(at->line).text.size())};
        update();
    }
}

void SummaryContentView::keyPressEvent(QKeyEvent* event) {
    if (m_selectable && event->matches(QKeySequence::Copy)) {
        if (const QString text = selectedText(); !text.isEmpty())
            QApplication::clipboard()->setText(text);
        return;
    }
    if (m_selectable && event->matches(QKeySequence::SelectAll)) {
        m_anchor = TextPosition{};
        m_cursor = contentLayout().endPosition();
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SummaryContentView::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_selectable) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // Shown without a loop of its own: it goes when closed.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy =
        menu->addAction(tr("Copy"), this, [this] { QApplication::clipboard()->setText(selectedText()); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!selectedText().isEmpty());
    menu->popup(event->globalPos());
}

} // namespace kavro
