#include "ui/iris/partial_summary_view.h"

#include "mediator/iris_view_state.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/shapes.h"
#include "ui/iris/iris_background.h"
#include "ui/iris/partial_summary_column.h"
#include "ui/iris/partial_summary_model.h"

#include <QEvent>

#include <cmath>

namespace kavro {

PartialSummaryView::PartialSummaryView(qreal panelContentMaxHeight, QWidget* parent)
    : QWidget(parent)
    , m_model(new PartialSummaryModel(panelContentMaxHeight, this))
    , m_card(new IrisBackground(this)) {
    const int padding = static_cast<int>(PartialSummaryModel::kPadding);
    m_card->setContentsMargins(padding, padding, padding, padding);
    auto scroll = std::make_unique<ScrimScrollView>(ScrimEdge::top | ScrimEdge::bottom, Qt::Vertical, true);
    m_scroll = scroll.get();
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto column = std::make_unique<PartialSummaryColumn>(*m_model);
    m_column = column.get();
    m_scroll->setContent(std::move(column));
    m_card->setContent(std::move(scroll));
    const int width = static_cast<int>(PartialSummaryModel::kWidth);
    setFixedWidth(width);
    connect(m_column, &PartialSummaryColumn::contentHeightChanged, this, &PartialSummaryView::fit);
    fit();
}

PartialSummaryView::~PartialSummaryView() = default;

void PartialSummaryView::setSummary(const ViewableSummary& summary) {
    m_model->setSummary(summary);
    fit();
}

void PartialSummaryView::receiveState(const IrisViewState& state) {
    if (state.summary())
        setSummary(*state.summary());
}

void PartialSummaryView::fit() {
    const int columnHeight = static_cast<int>(std::ceil(m_column->contentHeight()));
    if (m_column->minimumHeight() != columnHeight)
        m_column->setMinimumHeight(columnHeight);
    const int height = static_cast<int>(std::ceil(m_model->frameHeight(columnHeight)));
    if (height == m_height)
        return;
    m_height = height;
    setFixedHeight(height);
    m_card->setGeometry(0, 0, width(), height);
    updateGeometry();
}

QSize PartialSummaryView::sizeHint() const {
    return {static_cast<int>(PartialSummaryModel::kWidth), m_height};
}

QPainterPath PartialSummaryView::panelOutline() const {
    return continuousRoundedRect(QRectF(m_card->geometry()), IrisBackground::kCornerRadius);
}

} // namespace kavro
