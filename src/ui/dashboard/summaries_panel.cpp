#include "ui/dashboard/summaries_panel.h"

#include "ui/dashboard/dashboard_texts.h"
#include "ui/dashboard/summaries_panel_model.h"
#include "ui/dashboard/summary_grid.h"
#include "ui/design/appearance.h"
#include "ui/design/async_button.h"
#include "ui/design/checkboxes.h"
#include "ui/design/color.h"
#include "ui/design/cross_fade.h"
#include "ui/design/floating_menu.h"
#include "ui/design/layer_effect.h"
#include "ui/design/pinnable_scroll_view.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/shapes.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/symbols/symbol_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace kavro {

namespace {

constexpr int kHeaderTopSpace = 24;
constexpr int kHeaderButtonsBottomSpace = 24;
// How far the pinned row is lowered.
constexpr int kPinnedDrop = 5;
constexpr int kToolbarBottom = 18;
constexpr int kToolbarInset = 4;
constexpr qreal kToolbarRadius = 50;
constexpr qreal kToolbarButtonRadius = 40;
// How far the toolbar's shadow reaches above it.
constexpr int kToolbarShadowReach = 32;
constexpr int kCheckmarkSide = 10;
// The platform's red (255, 59, 48) reads 3.5:1 on the white toolbar; this
// darker shade of it keeps the 4.5:1 its label needs.
constexpr Color kDeleteRed = Color::rgb255(217, 50, 41);

// The toolbar's ground: a white pill with a soft shadow under it.
class ToolbarGround final : public QWidget {
public:
    explicit ToolbarGround(QWidget* parent)
        : QWidget(parent) {
        layerEffect(*this).setShadows({{Color::mutedGray.opacity(0.5), 16, {0, 9}}});
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(rect(), kToolbarRadius), Qt::white);
    }
};

ButtonStyle toolbarButtonStyle(TextSize size) {
    ButtonStyle style = HighlightingButtonStyle(kToolbarButtonRadius);
    style.padding = {16, 8, 16, 8};
    style.font = ButtonFont{true, textFont(TextStyle::body2, size).pixelSize(), QFont::Medium};
    return style;
}

void setForeground(QWidget& widget, const Color& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color.resolve(palette));
    widget.setPalette(palette);
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

SummariesPanel::SummariesPanel(SummariesPanelModel& model, QList<ThemeFile> themes, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    ViewList content;
    content.append(makeHeader());
    content.append(makeHeaderButtons());
    auto grid = std::make_unique<SummaryGrid>(model, std::move(themes));
    m_grid = grid.get();
    content.append(std::move(grid));
    m_scroll = new PinnableScrollView(ScrimEdge::bottom, false, std::move(content), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    makeToolbar();

    connect(m_scroll, &PinnableScrollView::pinned, &model, [this] { m_model.setHeaderPinned(true); });
    connect(m_scroll, &PinnableScrollView::unpinned, &model, [this] { m_model.setHeaderPinned(false); });
    // The grid scrolls under the toolbar's band: a fading picture of it would lag behind.
    connect(m_scroll->scrollView().verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { CrossFadeLayer::finishAll(*this); });
    connect(&model, &SummariesPanelModel::displayedSummariesChanged, this, &SummariesPanel::showHeader);
    connect(&model, &SummariesPanelModel::headerPinnedChanged, this, &SummariesPanel::showPinned);
    connect(&model, &SummariesPanelModel::selectionChanged, this, &SummariesPanel::showSelection);
    connect(&model, &SummariesPanelModel::editingChanged, this, &SummariesPanel::showSelection);
    connect(&model, &SummariesPanelModel::deletingChanged, this, &SummariesPanel::showSelection);
    connect(&model, &SummariesPanelModel::filtersChanged, this, &SummariesPanel::showFilters);
    connect(&model, &SummariesPanelModel::sortStateChanged, this, [this](SortState state) {
        m_sortLabel->setText(label(state));
        nameMenus();
    });

    applyTextStyles();
    showHeader();
    showPinned();
    showSelection();
    showFilters();
}

SummariesPanel::~SummariesPanel() = default;

std::unique_ptr<QWidget> SummariesPanel::makeHeader() {
    auto header = std::make_unique<QWidget>();
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(header.get());
    column->setContentsMargins(0, kHeaderTopSpace, 0, 0);
    column->setSpacing(4);
    m_timeSaved = plainLabel({}, header.get());
    // The designed black at 40 % vanishes on a dark window.
    setTextOpacity(*m_timeSaved, Color::shadowBlack.alpha());
    m_count = plainLabel({}, header.get());
    column->addWidget(m_timeSaved, 0, Qt::AlignHCenter);
    column->addWidget(m_count, 0, Qt::AlignHCenter);
    return header;
}

std::unique_ptr<FloatingMenu> SummariesPanel::makeSortMenu() {
    ViewList rows;
    for (SortState state : kAllSortStates) {
        auto row = std::make_unique<StyledButton>(PlainButtonStyle(), ButtonLabel(label(state)));
        connect(row.get(), &QAbstractButton::clicked, this,
                [this, state] { m_model.chooseSortState(state); });
        rows.append(std::move(row));
    }
    auto sortLabel = std::unique_ptr<QLabel>(plainLabel(label(m_model.sortState()), nullptr));
    m_sortLabel = sortLabel.get();
    setForeground(*m_sortLabel, Color::overlayBlack);
    return std::make_unique<FloatingMenu>(true, std::move(rows), std::move(sortLabel));
}

std::unique_ptr<FloatingMenu> SummariesPanel::makeFilterMenu() {
    ViewList rows;
    for (FilterOption option : kAllFilterOptions) {
        auto row = std::make_unique<StyledButton>(PlainButtonStyle());
        auto rowLabel = std::make_unique<QWidget>();
        auto* line = new QHBoxLayout(rowLabel.get());
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* text = plainLabel(label(option), rowLabel.get());
        setForeground(*text, Color::overlayBlack);
        line->addWidget(text);
        line->addStretch();
        auto* check = new SymbolView(SFSymbol(SFSymbol::checkmark), rowLabel.get());
        check->setResizable(true);
        check->setWeight(SymbolWeight::bold);
        check->setFixedSize(kCheckmarkSide, kCheckmarkSide);
        // The designed black at 50 % would vanish in a dark menu: the menu's text, as faint as reads.
        setTextOpacity(*check, Color::overlayBlack.alpha());
        line->addWidget(check);
        m_filterRowLabels.append(text);
        m_filterChecks.append(check);
        row->setLabelWidget(std::move(rowLabel));
        row->setAccessibleName(label(option));
        connect(row.get(), &QAbstractButton::clicked, this, [this, option] { m_model.toggleFilter(option); });
        rows.append(std::move(row));
    }
    auto filterLabel = std::unique_ptr<QLabel>(plainLabel(filterMenuLabel(m_model.filters()), nullptr));
    m_filterLabel = filterLabel.get();
    setForeground(*m_filterLabel, Color::overlayBlack);
    return std::make_unique<FloatingMenu>(false, std::move(rows), std::move(filterLabel));
}

std::unique_ptr<QWidget> SummariesPanel::makeHeaderButtons() {
    auto holder = std::make_unique<QWidget>();
    m_headerButtons = holder.get();
    holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(holder.get());
    outer->setContentsMargins(0, 0, 0, kHeaderButtonsBottomSpace);
    m_headerButtonsInner = new QWidget(holder.get());
    outer->addWidget(m_headerButtonsInner);
    auto* row = new QHBoxLayout(m_headerButtonsInner);
    row->setContentsMargins(0, 0, 0, kPinnedDrop);
    row->addStretch();

    m_sortMenu = makeSortMenu().release();
    m_sortMenu->setParent(m_headerButtonsInner);
    m_filterMenu = makeFilterMenu().release();
    m_filterMenu->setParent(m_headerButtonsInner);

    m_selectToggle = new StyledButton(FloatingMenuStyle(false), m_headerButtonsInner);
    auto toggleLabel = std::make_unique<QWidget>();
    auto* line = new QHBoxLayout(toggleLabel.get());
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_selectLabel = plainLabel(DashboardTexts::select, toggleLabel.get());
    setForeground(*m_selectLabel, Color::overlayBlack);
    // A click on the box counts once: the toggle takes it, the box shows the state.
    m_selectCheckbox = new SimpleCheckbox(ThemeFactory::dashboard(), {}, toggleLabel.get());
    // Part of the toggle's label, not a control of its own: Tab stops at the toggle only.
    m_selectCheckbox->setFocusPolicy(Qt::NoFocus);
    line->addWidget(m_selectLabel);
    line->addWidget(m_selectCheckbox);
    m_selectToggle->setLabelWidget(std::move(toggleLabel));
    // Buttons whose label is a row of widgets are named for screen readers by hand.
    m_selectToggle->setAccessibleName(DashboardTexts::select);
    m_selectCheckbox->setAccessibleName(DashboardTexts::select);
    connect(m_selectToggle, &QAbstractButton::clicked, &m_model, [this] { m_model.toggleEditing(); });

    nameMenus();
    row->addWidget(m_sortMenu);
    row->addWidget(m_filterMenu);
    row->addWidget(m_selectToggle);
    row->addStretch();
    pinnable(*holder, QStringLiteral("Header Buttons"));
    return holder;
}

void SummariesPanel::makeToolbar() {
    m_toolbar = new ToolbarGround(this);
    auto* row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(kToolbarInset, kToolbarInset, kToolbarInset, kToolbarInset);
    row->setSpacing(0);
    m_delete = new AsyncButton(
        toolbarButtonStyle(TextSize::medium),
        ButtonLabel(QString(DashboardTexts::deleteLabel), SFSymbol(SFSymbol::trash)),
        [model = QPointer(&m_model)]() -> QCoro::Task<void> {
            if (model)
                return model->deleteSelectedSummaries();
            return []() -> QCoro::Task<void> { co_return; }();
        },
        m_toolbar);
    m_delete->setLabelColor(StyleColor(kDeleteRed));
    m_deselectAll =
        new StyledButton(toolbarButtonStyle(TextSize::medium),
                         ButtonLabel(deselectAllText(0), SFSymbol(SFSymbol::minus_square)), m_toolbar);
    // The toolbar is white in both palettes: its text stays dark in the dark one too.
    m_deselectAll->setLabelColor(StyleColor(Color::black()));
    row->addWidget(m_delete);
    row->addWidget(m_deselectAll);
    connect(m_deselectAll, &QAbstractButton::clicked, &m_model, [this] { m_model.deselectAll(); });
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setContext(Qt::WindowShortcut);
    connect(m_escape, &QShortcut::activated, &m_model, [this] { m_model.deselectAll(); });
}

void SummariesPanel::applyTextStyles() {
    const TextSize size = textSize(*this);
    QFont timeFont = textFont(TextStyle::body, size);
    timeFont.setWeight(QFont::Medium);
    m_timeSaved->setFont(timeFont);
    QFont countFont = textFont(TextStyle::header, size);
    countFont.setWeight(QFont::Medium);
    m_count->setFont(countFont);
    QFont buttonFont = textFont(TextStyle::body2, size);
    buttonFont.setWeight(QFont::Medium);
    for (QLabel* label : {m_sortLabel, m_filterLabel, m_selectLabel})
        label->setFont(buttonFont);
    for (QLabel* label : std::as_const(m_filterRowLabels))
        label->setFont(buttonFont);
    m_delete->setButtonStyle(toolbarButtonStyle(size));
    m_deselectAll->setButtonStyle(toolbarButtonStyle(size));
    placeToolbar();
}

bool SummariesPanel::event(QEvent* event) {
    if (event->type() == textSizeChangeEventType())
        applyTextStyles();
    return QWidget::event(event);
}

void SummariesPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The filters are read again each time the panel comes on screen.
    m_model.loadFilters();
}

void SummariesPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeToolbar();
}

void SummariesPanel::showHeader() {
    m_timeSaved->setText(m_model.timeSavedText());
    m_count->setText(m_model.countText());
}

void SummariesPanel::showPinned() {
    const bool pinned = m_model.isHeaderPinned();
    // The row keeps its height and moves inside it, so the grid does not jump.
    m_headerButtonsInner->layout()->setContentsMargins(0, pinned ? kPinnedDrop : 0, 0,
                                                       pinned ? 0 : kPinnedDrop);
    const FloatingMenuStyle style(pinned);
    m_sortMenu->button().setButtonStyle(style);
    m_filterMenu->button().setButtonStyle(style);
    m_selectToggle->setButtonStyle(style);
}

void SummariesPanel::showSelection() {
    m_selectCheckbox->setSelected(m_model.isEditing());
    const qsizetype count = m_model.selection().size();
    m_deselectAll->setLabel(ButtonLabel(deselectAllText(count), SFSymbol(SFSymbol::minus_square)));
    m_delete->setEnabled(!m_model.isDeleting());
    m_escape->setEnabled(count > 0);
    if (m_toolbar->isVisibleTo(this) == (count > 0)) {
        placeToolbar();
        return;
    }
    // The toolbar comes and goes with the standard spring, over the band it floats in.
    const int band = m_toolbar->sizeHint().height() + kToolbarBottom + kToolbarShadowReach;
    crossFade(
        *this, Animation::standardSpring(),
        [this, count] {
            m_toolbar->setVisible(count > 0);
            placeToolbar();
        },
        QRect(0, height() - band, width(), band));
}

void SummariesPanel::nameMenus() {
    m_sortMenu->button().setAccessibleName(DashboardTexts::sortMenuName + m_sortLabel->text());
    m_filterMenu->button().setAccessibleName(m_filterLabel->text());
}

void SummariesPanel::showFilters() {
    m_filterLabel->setText(filterMenuLabel(m_model.filters()));
    nameMenus();
    for (qsizetype i = 0; i < m_filterChecks.size(); ++i)
        m_filterChecks.at(i)->setVisible(
            m_model.filters().contains(kAllFilterOptions.at(static_cast<std::size_t>(i))));
}

void SummariesPanel::placeToolbar() {
    if (m_toolbar == nullptr)
        return;
    m_toolbar->adjustSize();
    const QSize size = m_toolbar->sizeHint();
    m_toolbar->setGeometry((width() - size.width()) / 2, height() - kToolbarBottom - size.height(),
                           size.width(), size.height());
    m_toolbar->raise();
}

} // namespace kavro
