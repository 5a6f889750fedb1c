#include "ui/dashboard/summary_grid.h"

#include "ui/cards/summary_card.h"
#include "ui/dashboard/summaries_panel_model.h"
#include "ui/dashboard/summary_cell.h"
#include "ui/design/focus_ring.h"
#include "ui/design/motion.h"
#include "ui/design/pressable.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavro {

QRectF SummaryGrid::Geometry::cell(qsizetype index) const {
    const qsizetype row = index / columns;
    const qsizetype column = index % columns;
    return {left + static_cast<qreal>(column) * (cellWidth + kColumnSpacing),
            kInset + static_cast<qreal>(row) * (cellHeight + kRowSpacing), cellWidth, cellHeight};
}

qreal SummaryGrid::Geometry::height(qsizetype count) const {
    const qsizetype rows = (count + columns - 1) / columns;
    if (rows == 0)
        return 2 * kInset;
    return 2 * kInset + static_cast<qreal>(rows) * cellHeight + static_cast<qreal>(rows - 1) * kRowSpacing;
}

SummaryGrid::Geometry SummaryGrid::geometryFor(int width) {
    Geometry geometry;
    const qreal inner = std::max<qreal>(1, width - 2 * kInset);
    geometry.columns =
        std::max(1, static_cast<int>(std::floor((inner + kColumnSpacing) / (kColumnWidth + kColumnSpacing))));
    geometry.cellWidth = std::min(kColumnWidth, inner);
    geometry.cellHeight = std::round(SummaryCardSize::size(true, {geometry.cellWidth, 0}).height());
    const qreal used = geometry.columns * geometry.cellWidth + (geometry.columns - 1) * kColumnSpacing;
    geometry.left = std::round(kInset + (inner - used) / 2);
    return geometry;
}

SummaryGrid::SummaryGrid(SummariesPanelModel& model, QList<ThemeFile> themes, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_themes(std::move(themes))
    , m_cells(std::make_unique<SummaryCellPainter>(*this))
    , m_checkboxes(new AnimatedValue(model.isEditing() ? 1.0 : 0.0, this)) {
    // The header above keeps its height, so any height the list leaves in the
    // scroll area is the grid's and the header stays at the top.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    makePressable(*this, [this] { activateFocused(); });
    // The ring goes round the cell the keyboard is on, not the whole grid.
    setFocusRingShape(*this, [this] {
        return FocusRingShape{QRectF(innerFocusRect()), SummaryCard::kCornerRadius};
    });
    m_prefetch.setSingleShot(true);
    m_prefetch.setInterval(0);
    connect(&m_prefetch, &QTimer::timeout, this, &SummaryGrid::prefetchOne);
    connect(&model, &SummariesPanelModel::displayedSummariesChanged, this, [this] {
        m_hovered.reset();
        m_pressed.reset();
        // The keyboard's cell follows its summary; gone, it stays at its place.
        if (hasFocus() && !m_focusedID.isEmpty() && !focusedCell())
            setFocusedCell(m_model.displayedSummaries().isEmpty() ? std::nullopt
                                                                  : std::optional<qsizetype>(0));
        m_prefetchQueue.clear();
        updateGeometry();
        update();
    });
    connect(&model, &SummariesPanelModel::selectionChanged, this, [this] {
        // Changed elsewhere (deselect all, a deletion, a click on a card), a look changes at once.
        if (!m_activating)
            stopCheckChanges();
        update();
    });
    connect(&model, &SummariesPanelModel::editingChanged, this, [this](bool editing) {
        if (isVisible())
            m_checkboxes->animateTo(editing ? 1.0 : 0.0, Animation::standardSpring());
        else
            m_checkboxes->jumpTo(editing ? 1.0 : 0.0);
        update();
    });
    connect(m_checkboxes, &AnimatedValue::valueChanged, this, [this] { updateCheckboxes(std::nullopt); });
    connect(&model, &SummariesPanelModel::noticeChanged, this, &SummaryGrid::updateSummary);
}

bool SummaryGrid::isAnimating() const {
    return m_checkboxes->isAnimating() || !m_checkChanges.empty();
}

SummaryCellState SummaryGrid::cellState(const Summary& summary, bool hovering) const {
    SummaryCellState state;
    state.editing = m_checkboxes->value() > 0.0;
    state.selected = m_model.isSelected(summary.id());
    state.hovering = hovering;
    state.checkboxOpacity = m_checkboxes->value();
    if (const auto change = m_checkChanges.find(summary.id()); change != m_checkChanges.end())
        state.selectionProgress = change->second->value();
    if (summary.isWithoutSummary())
        state.notice = m_model.notice(summary);
    return state;
}

bool SummaryGrid::isOnRetry(qsizetype index, const QPointF& point) const {
    const QList<Summary>& summaries = m_model.displayedSummaries();
    if (m_model.isEditing() || index < 0 || index >= summaries.size() ||
        !summaries.at(index).isWithoutSummary())
        return false;
    const Summary& summary = summaries.at(index);
    const UnsummarizedNotice notice = m_model.notice(summary);
    const std::optional<QRectF> pill = m_cells->retryRect(cellRect(index), summary, notice);
    return notice.offersRetry && pill && pill->contains(point);
}

void SummaryGrid::updateSummary(const QString& summaryID) {
    const QList<Summary>& summaries = m_model.displayedSummaries();
    for (qsizetype index = 0; index < summaries.size(); ++index) {
        if (summaries.at(index).id() == summaryID) {
            updateCell(index);
            return;
        }
    }
}

void SummaryGrid::animateCheck(const QString& summaryID) {
    qreal from = 0.0;
    if (const auto running = m_checkChanges.find(summaryID); running != m_checkChanges.end()) {
        // Turned back on its way: the look it was leaving is the one it goes to now.
        from = 1.0 - std::clamp(running->second->value(), 0.0, 1.0);
        running->second->deleteLater();
        m_checkChanges.erase(running);
    }
    if (!isVisible())
        return;
    auto* change = new AnimatedValue(from, this);
    m_checkChanges[summaryID] = change;
    connect(change, &AnimatedValue::valueChanged, this, [this, summaryID] { updateCheckboxes(summaryID); });
    connect(change, &AnimatedValue::finished, this, [this, summaryID, change] {
        if (const auto done = m_checkChanges.find(summaryID);
            done != m_checkChanges.end() && done->second == change)
            m_checkChanges.erase(done);
        change->deleteLater();
        updateCheckboxes(summaryID);
    });
    change->animateTo(1.0, Animation::defaultAnimation());
}

void SummaryGrid::updateCheckboxes(const std::optional<QString>& summaryID) {
    // Only the boxes change: the cards under them are drawn from their pictures again.
    const QList<Summary>& summaries = m_model.displayedSummaries();
    const QRect visible = visibleRegion().boundingRect();
    if (summaries.isEmpty() || visible.isEmpty())
        return;
    const Geometry geometry = geometryFor(width());
    const qreal rowPitch = geometry.cellHeight + kRowSpacing;
    const qsizetype firstRow =
        std::max<qsizetype>(0, static_cast<qsizetype>((visible.top() - kInset) / rowPitch));
    const qsizetype lastRow = static_cast<qsizetype>((visible.bottom() - kInset) / rowPitch) + 1;
    const qsizetype end = std::min(summaries.size(), (lastRow + 1) * geometry.columns);
    constexpr int kAntialiasing = 2;
    for (qsizetype index = firstRow * geometry.columns; index < end; ++index) {
        if (summaryID && summaries.at(index).id() != *summaryID)
            continue;
        update(SummaryCellPainter::checkboxRect(geometry.cell(index))
                   .toAlignedRect()
                   .adjusted(-kAntialiasing, -kAntialiasing, kAntialiasing, kAntialiasing));
    }
}

void SummaryGrid::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Shown again, the checkboxes stand as they are meant to.
    m_checkboxes->jumpTo(m_checkboxes->target());
    stopCheckChanges();
}

void SummaryGrid::stopCheckChanges() {
    for (auto& [id, change] : m_checkChanges)
        change->deleteLater();
    m_checkChanges.clear();
}

SummaryGrid::~SummaryGrid() = default;

int SummaryGrid::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(geometryFor(width).height(m_model.displayedSummaries().size())));
}

QSize SummaryGrid::sizeHint() const {
    const int width = static_cast<int>(kColumnWidth + 2 * kInset);
    return {width, heightForWidth(width)};
}

QRectF SummaryGrid::cellRect(qsizetype index) const {
    return geometryFor(width()).cell(index);
}

std::optional<qsizetype> SummaryGrid::indexAt(const QPointF& point) const {
    const Geometry geometry = geometryFor(width());
    const qreal rowPitch = geometry.cellHeight + kRowSpacing;
    const qreal columnPitch = geometry.cellWidth + kColumnSpacing;
    if (point.y() < kInset || point.x() < geometry.left || rowPitch <= 0)
        return std::nullopt;
    const auto row = static_cast<qsizetype>(std::floor((point.y() - kInset) / rowPitch));
    const auto column = static_cast<qsizetype>(std::floor((point.x() - geometry.left) / columnPitch));
    if (column >= geometry.columns)
        return std::nullopt;
    const qsizetype index = row * geometry.columns + column;
    if (index < 0 || index >= m_model.displayedSummaries().size())
        return std::nullopt;
    if (!geometry.cell(index).contains(point))
        return std::nullopt;
    return index;
}

const QList<Summary>& SummaryGrid::summaries() const {
    return m_model.displayedSummaries();
}

ThemeFile SummaryGrid::themeFor(const Summary& summary) const {
    if (m_themes.isEmpty())
        return ThemeFactory::defaultTheme();
    // A stored colour is never negative, but a damaged row must not index out of range.
    const qint64 count = m_themes.size();
    return m_themes.at(static_cast<qsizetype>(((summary.themeColor() % count) + count) % count));
}

bool SummaryGrid::event(QEvent* event) {
    if (event->type() == textSizeChangeEventType() || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ParentChange)
        m_cells->clearCache();
    return QWidget::event(event);
}

std::optional<qsizetype> SummaryGrid::focusedCell() const {
    if (m_focusedID.isEmpty())
        return std::nullopt;
    const QList<Summary>& summaries = m_model.displayedSummaries();
    for (qsizetype index = 0; index < summaries.size(); ++index)
        if (summaries.at(index).id() == m_focusedID)
            return index;
    return std::nullopt;
}

std::optional<qsizetype> SummaryGrid::focusedIndex() const {
    return hasFocus() ? focusedCell() : std::nullopt;
}

void SummaryGrid::setFocusedCell(std::optional<qsizetype> index) {
    updateCell(focusedCell());
    const QList<Summary>& summaries = m_model.displayedSummaries();
    m_focusedID = index && *index < summaries.size() ? summaries.at(*index).id() : QString();
    updateCell(focusedCell());
    // Announced by the summary it stands on.
    setAccessibleName(index && *index < summaries.size() ? summaries.at(*index).title() : QString());
}

bool SummaryGrid::stepInnerFocus(bool next) {
    const std::optional<qsizetype> index = focusedCell();
    const qsizetype count = m_model.displayedSummaries().size();
    if (!index)
        return false;
    const qsizetype to = *index + (next ? 1 : -1);
    if (to < 0 || to >= count)
        return false;
    setFocusedCell(to);
    return true;
}

QRect SummaryGrid::innerFocusRect() const {
    const std::optional<qsizetype> index = focusedIndex();
    return index ? cellRect(*index).toAlignedRect() : QRect();
}

void SummaryGrid::activateFocused() {
    const std::optional<qsizetype> index = focusedIndex();
    if (!index)
        return;
    const Summary summary = m_model.displayedSummaries().at(*index);
    // As a click on the card: while editing, the summary joins the selection or leaves it.
    if (const auto running = m_checkChanges.find(summary.id()); running != m_checkChanges.end()) {
        running->second->deleteLater();
        m_checkChanges.erase(running);
    }
    m_activating = true;
    m_model.activate(summary);
    m_activating = false;
}

void SummaryGrid::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const qsizetype count = m_model.displayedSummaries().size();
    if (count == 0) {
        setFocusedCell(std::nullopt);
        return;
    }
    // By Tab from the first cell, by Shift+Tab from the last; otherwise where it was.
    if (event->reason() == Qt::TabFocusReason)
        setFocusedCell(0);
    else if (event->reason() == Qt::BacktabFocusReason)
        setFocusedCell(count - 1);
    else
        setFocusedCell(focusedCell().value_or(0));
}

void SummaryGrid::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    updateCell(focusedCell());
}

void SummaryGrid::paintEvent(QPaintEvent* event) {
    const QList<Summary>& summaries = m_model.displayedSummaries();
    if (summaries.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Geometry geometry = geometryFor(width());
    const qreal rowPitch = geometry.cellHeight + kRowSpacing;
    const QRect area = event->rect();
    // Rows reaching into the area, one more on each side for the hover shadow.
    const qsizetype firstRow =
        std::max<qsizetype>(0, static_cast<qsizetype>((area.top() - kInset) / rowPitch) - 1);
    const qsizetype lastRow = static_cast<qsizetype>((area.bottom() - kInset) / rowPitch) + 1;
    const qsizetype first = firstRow * geometry.columns;
    const qsizetype end = std::min(summaries.size(), (lastRow + 1) * geometry.columns);
    // The cards under the pointer and with the keyboard's focus are lifted,
    // drawn last so their shadows lie over their neighbours.
    const std::optional<qsizetype> focused = focusedIndex();
    const auto lifted = [&](qsizetype index) { return index == m_hovered || index == focused; };
    for (qsizetype index = first; index < end; ++index) {
        if (lifted(index))
            continue;
        const Summary& summary = summaries.at(index);
        m_cells->paint(painter, geometry.cell(index), summary, themeFor(summary), cellState(summary, false));
    }
    std::vector<qsizetype> raised;
    if (focused)
        raised.push_back(*focused);
    if (m_hovered && m_hovered != focused)
        raised.push_back(*m_hovered);
    for (const qsizetype index : raised) {
        if (index < first || index >= end)
            continue;
        const Summary& summary = summaries.at(index);
        m_cells->paint(painter, geometry.cell(index), summary, themeFor(summary), cellState(summary, true));
    }
    schedulePrefetch();
}

void SummaryGrid::schedulePrefetch() {
    const QList<Summary>& summaries = m_model.displayedSummaries();
    const QRect visible = visibleRegion().boundingRect();
    if (summaries.isEmpty() || visible.isEmpty())
        return;
    const Geometry geometry = geometryFor(width());
    const qreal rowPitch = geometry.cellHeight + kRowSpacing;
    const auto firstRow = static_cast<qsizetype>(std::max<qreal>(0, (visible.top() - kInset) / rowPitch));
    const auto lastRow = static_cast<qsizetype>(std::max<qreal>(0, (visible.bottom() - kInset) / rowPitch));
    // Two rows ahead in each direction: either may be the way the user scrolls.
    constexpr qsizetype kRowsAhead = 2;
    m_prefetchQueue.clear();
    for (qsizetype step = 1; step <= kRowsAhead; ++step) {
        for (const qsizetype row : {lastRow + step, firstRow - step}) {
            if (row < 0)
                continue;
            for (qsizetype column = 0; column < geometry.columns; ++column) {
                const qsizetype index = row * geometry.columns + column;
                if (index < summaries.size())
                    m_prefetchQueue.append(index);
            }
        }
    }
    if (!m_prefetchQueue.isEmpty())
        m_prefetch.start();
}

void SummaryGrid::prefetchOne() {
    const QList<Summary>& summaries = m_model.displayedSummaries();
    if (m_prefetchQueue.isEmpty())
        return;
    const qsizetype index = m_prefetchQueue.takeFirst();
    if (index < summaries.size()) {
        const Geometry geometry = geometryFor(width());
        const Summary& summary = summaries.at(index);
        m_cells->prepare(summary, themeFor(summary),
                         QSize(static_cast<int>(std::lround(geometry.cellWidth)),
                               static_cast<int>(std::lround(geometry.cellHeight))),
                         cellState(summary, false).notice);
    }
    if (!m_prefetchQueue.isEmpty())
        m_prefetch.start();
}

void SummaryGrid::updateCell(std::optional<qsizetype> index) {
    if (!index)
        return;
    // With room for the hover shadow.
    constexpr int kShadowReach = 32;
    update(
        cellRect(*index).toAlignedRect().adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach));
}

void SummaryGrid::setHovered(std::optional<qsizetype> index) {
    if (index == m_hovered)
        return;
    updateCell(m_hovered);
    m_hovered = index;
    updateCell(m_hovered);
    if (index)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void SummaryGrid::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<qsizetype> index = indexAt(event->position());
    setHovered(index);
    if (index)
        setCursor(isOnRetry(*index, event->position()) ? Qt::PointingHandCursor : Qt::OpenHandCursor);
    QWidget::mouseMoveEvent(event);
}

void SummaryGrid::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void SummaryGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_pressed = indexAt(event->position());
    QWidget::mousePressEvent(event);
}

void SummaryGrid::mouseReleaseEvent(QMouseEvent* event) {
    const std::optional<qsizetype> pressed = m_pressed;
    m_pressed.reset();
    if (event->button() != Qt::LeftButton || !pressed || indexAt(event->position()) != pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Summary summary = m_model.displayedSummaries().at(*pressed);
    if (isOnRetry(*pressed, event->position())) {
        m_model.retry(summary);
        event->accept();
        return;
    }
    // The checkbox itself changes its look with the default animation, the card at once.
    const bool onCheckbox = m_model.isEditing() &&
                            SummaryCellPainter::checkboxRect(cellRect(*pressed)).contains(event->position());
    if (onCheckbox) {
        animateCheck(summary.id());
    } else if (const auto running = m_checkChanges.find(summary.id()); running != m_checkChanges.end()) {
        running->second->deleteLater();
        m_checkChanges.erase(running);
    }
    // The card and its checkbox do the same while editing: toggle the summary's membership.
    m_activating = true;
    m_model.activate(summary);
    m_activating = false;
    event->accept();
}

} // namespace kavro
