#include "ui/iris/loading_view.h"

#include "ui/design/loading_indicators.h"
#include "ui/design/shapes.h"
#include "ui/iris/close_button.h"
#include "ui/iris/loading_view_model.h"

#include <algorithm>

namespace kavro {

LoadingView::LoadingView(qreal radius, LoadingViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_bubbles(new BubbleLoading(radius, this))
    , m_close(new CloseButton(
          [model = QPointer(&model)] {
              if (model)
                  model->cancel();
          },
          this)) {
    setAttribute(Qt::WA_Hover);
    m_bubbles->setDotColor(Color::white());
    m_close->setLabelColor(Color::white());
    connect(&m_model, &LoadingViewModel::hoveringChanged, this, &LoadingView::bind);
    connect(&m_model, &LoadingViewModel::cancellingChanged, this, &LoadingView::bind);
    bind();
}

LoadingView::~LoadingView() = default;

namespace {
// Room around the bubbles inside the view, which its outline keeps: the
// backdrop a panel without a compositor cuts to that outline then lies
// whole inside the panel instead of running into its edges.
constexpr int kRoom = 4;
} // namespace

QSize LoadingView::sizeHint() const {
    const QSize bubbles = m_bubbles->size();
    if (!m_model.showsCloseButton())
        return bubbles + QSize(2 * kRoom, 2 * kRoom);
    const QSize close = m_close->sizeHint();
    return {bubbles.width() + static_cast<int>(LoadingViewModel::kSpacing) + close.width() + 2 * kRoom,
            std::max(bubbles.height(), close.height()) + 2 * kRoom};
}

void LoadingView::bind() {
    const QSize size = sizeHint();
    const QSize bubbles = m_bubbles->size();
    m_bubbles->setGeometry(kRoom, (size.height() - bubbles.height()) / 2, bubbles.width(), bubbles.height());
    const QSize close = m_close->sizeHint();
    m_close->setGeometry(kRoom + bubbles.width() + static_cast<int>(LoadingViewModel::kSpacing),
                         (size.height() - close.height()) / 2, close.width(), close.height());
    m_close->setVisible(m_model.showsCloseButton());
    m_close->setEnabled(!m_model.isCancelling());
    updateGeometry();
}

void LoadingView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_model.setHovering(true);
}

void LoadingView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_model.setHovering(false);
}

QPainterPath LoadingView::panelOutline() const {
    // The view with its room around the bubbles, so they do not touch the edge.
    return continuousRoundedRect(QRectF(rect()), 50.0);
}

} // namespace kavro
