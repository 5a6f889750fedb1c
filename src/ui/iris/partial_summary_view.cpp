#include "ui/iris/partial_summary_view.h"

#include "mediator/iris_view_state.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/shapes.h"
#include "ui/iris/close_button.h"
#include "ui/iris/iris_background.h"
#include "ui/iris/loading_view_model.h"
#include "ui/iris/partial_summary_column.h"
#include "ui/iris/partial_summary_model.h"

#include <QCursor>
#include <QEnterEvent>
#include <QEvent>

#include <cmath>

namespace kavro {

PartialSummaryView::PartialSummaryView(qreal panelContentMaxHeight, LoadingViewModel* closeModel,
                                       QWidget* parent)
    : QWidget(parent)
    , m_model(new PartialSummaryModel(panelContentMaxHeight, this))
    , m_card(new IrisBackground(this))
    , m_closeModel(closeModel) {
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
    if (m_closeModel != nullptr) {
        setAttribute(Qt::WA_Hover);
        m_close = new CloseButton(
            [model = QPointer(m_closeModel)] {
                if (model)
                    model->cancel();
            },
            this);
        m_close->setLabelColor(Color::white());
        // The title's lines end short of the button, so it never covers a word.
        m_column->setTitleEndInset(kCloseInset + m_close->sizeHint().width() - PartialSummaryModel::kPadding +
                                   4);
        connect(m_closeModel, &LoadingViewModel::hoveringChanged, this, &PartialSummaryView::bindClose);
        connect(m_closeModel, &LoadingViewModel::cancellingChanged, this, &PartialSummaryView::bindClose);
    }
    fit();
    bindClose();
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
    bindClose();
    updateGeometry();
}

void PartialSummaryView::bindClose() {
    if (m_close == nullptr)
        return;
    const QSize size = m_close->sizeHint();
    m_close->setGeometry(width() - kCloseInset - size.width(), kCloseInset, size.width(), size.height());
    m_close->setVisible(m_closeModel->showsCloseButton());
    m_close->setEnabled(!m_closeModel->isCancelling());
    m_close->raise();
}

void PartialSummaryView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (m_closeModel != nullptr)
        m_closeModel->setHovering(true);
}

void PartialSummaryView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (m_closeModel != nullptr)
        m_closeModel->setHovering(false);
}

void PartialSummaryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The card often takes the loading indicator's place under a pointer that
    // does not move: no enter event comes then.
    if (m_closeModel != nullptr && rect().contains(mapFromGlobal(QCursor::pos())))
        m_closeModel->setHovering(true);
}

QSize PartialSummaryView::sizeHint() const {
    return {static_cast<int>(PartialSummaryModel::kWidth), m_height};
}

QPainterPath PartialSummaryView::panelOutline() const {
    return continuousRoundedRect(QRectF(m_card->geometry()), IrisBackground::kCornerRadius);
}

} // namespace kavro
