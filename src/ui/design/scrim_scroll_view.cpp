#include "ui/design/scrim_scroll_view.h"

#include "ui/design/frame_watcher.h"
#include "ui/design/motion.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kavro {

ScrimScrollView::ScrimScrollView(ScrimEdges masks, Qt::Orientations axes, bool showsIndicators,
                                 QWidget* parent)
    : QScrollArea(parent)
    , m_model(masks)
    , m_fade(new QGraphicsOpacityEffect) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    const auto policy = [&](Qt::Orientation axis) {
        return axes.testFlag(axis) && showsIndicators ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    };
    setHorizontalScrollBarPolicy(policy(Qt::Horizontal));
    setVerticalScrollBarPolicy(policy(Qt::Vertical));
    // The viewport shows through: the fade must reveal whatever lies behind the view.
    viewport()->setAutoFillBackground(false);

    m_fade->setEnabled(false);
    viewport()->setGraphicsEffect(m_fade);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { m_model.setOffset(static_cast<qreal>(value)); });
    readFrame(*viewport(), FrameSpace::local(), [this](const QRectF& frame) {
        m_model.setViewportHeight(frame.height());
        updateMask();
    });
    connect(&m_model, &ScrimModel::scrimsChanged, this, &ScrimScrollView::showScrims);
    connect(&m_top, &AnimatedValue::valueChanged, this, &ScrimScrollView::updateMask);
    connect(&m_bottom, &AnimatedValue::valueChanged, this, &ScrimScrollView::updateMask);
}

ScrimScrollView::~ScrimScrollView() = default;

void ScrimScrollView::setContent(std::unique_ptr<QWidget> content) {
    if (!content)
        return;
    QWidget* shown = content.release();
    setWidget(shown); // deletes the previous content
    // QScrollArea makes its content opaque; the fade must show what lies behind
    // the view instead, and an opaque child under a translucent effect would
    // keep Qt from painting the background beneath it.
    shown->setAutoFillBackground(false);
    readFrame(*shown, FrameSpace::local(), [this](const QRectF& frame) {
        m_model.setContentHeight(frame.height());
        m_model.setOffset(static_cast<qreal>(verticalScrollBar()->value()));
    });
}

void ScrimScrollView::showScrims() {
    const Animation animation = Animation::defaultAnimation();
    m_top.animateTo(m_model.showsTopScrim() ? 1.0 : 0.0, animation);
    m_bottom.animateTo(m_model.showsBottomScrim() ? 1.0 : 0.0, animation);
}

void ScrimScrollView::updateMask() {
    const qreal top = std::clamp(m_top.value(), 0.0, 1.0);
    const qreal bottom = std::clamp(m_bottom.value(), 0.0, 1.0);
    const qreal height = viewport()->height();
    if ((top <= 0.0 && bottom <= 0.0) || height <= 0.0) {
        m_fade->setEnabled(false);
        return;
    }
    // Opaque inside; towards a fading edge the content's opacity falls linearly to 1 − strength.
    QLinearGradient mask(0.0, 0.0, 0.0, height);
    const qreal band = std::min(kScrimHeight / height, 0.5);
    const auto alpha = [](qreal strength) {
        return QColor(0, 0, 0, static_cast<int>(std::lround(255 * (1.0 - strength))));
    };
    mask.setColorAt(0.0, alpha(top));
    mask.setColorAt(band, Qt::black);
    mask.setColorAt(1.0 - band, Qt::black);
    mask.setColorAt(1.0, alpha(bottom));
    m_fade->setOpacityMask(mask);
    m_fade->setEnabled(true);
}

} // namespace kavro
