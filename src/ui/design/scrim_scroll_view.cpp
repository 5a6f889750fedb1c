#include "ui/design/scrim_scroll_view.h"

#include "ui/design/frame_watcher.h"
#include "ui/design/motion.h"
#include "ui/design/overlay_scroll_bar.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavro {

// Paints the scrims over the viewport. Inside a band it keeps a share of the
// content (all of it at the band's inner side, 1 − strength at the edge) and
// adds back the same share of the backdrop it replaces: a premultiplied blend
// of content and backdrop that is right over opaque and translucent windows
// alike.
class ScrimScrollView::Fade final : public QWidget {
public:
    explicit Fade(ScrimScrollView& view)
        : QWidget(&view)
        , m_view(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    // A scrim's strength changes only its own band: the content under the
    // rest of the view is not painted again for it (each frame of a fade).
    void updateBand(bool topEdge) {
        const int band = static_cast<int>(std::ceil(std::min(kScrimHeight, height() / 2.0)));
        update(topEdge ? QRect(0, 0, width(), band) : QRect(0, height() - band, width(), band));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (m_renderingBackdrop)
            return;
        if (!m_view.m_painted)
            m_view.measureNow();
        // A hidden view painted ahead (standby.h) has not been on screen yet.
        if (m_view.isVisible())
            m_view.m_painted = true;
        const qreal top = std::clamp(m_view.m_top.value(), 0.0, 1.0);
        const qreal bottom = std::clamp(m_view.m_bottom.value(), 0.0, 1.0);
        const qreal band = std::min(kScrimHeight, height() / 2.0);
        if (band <= 0.0)
            return;
        QPainter painter(this);
        painter.setClipRegion(event->region());
        if (top > 0.0)
            fadeBand(painter, QRectF(0.0, 0.0, width(), band), top, true);
        if (bottom > 0.0)
            fadeBand(painter, QRectF(0.0, height() - band, width(), band), bottom, false);
    }

private:
    // A gradient across `rect` from `atEdge` (alpha) at the faded edge to `inside` at the inner side.
    static QLinearGradient ramp(const QRectF& rect, bool topEdge, qreal atEdge, qreal inside) {
        QLinearGradient gradient(0.0, topEdge ? rect.top() : rect.bottom(), 0.0,
                                 topEdge ? rect.bottom() : rect.top());
        QColor edge(Qt::black);
        edge.setAlphaF(static_cast<float>(atEdge));
        QColor inner(Qt::black);
        inner.setAlphaF(static_cast<float>(inside));
        gradient.setColorAt(0.0, edge);
        gradient.setColorAt(1.0, inner);
        return gradient;
    }

    void fadeBand(QPainter& painter, const QRectF& rect, qreal strength, bool topEdge) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(rect, ramp(rect, topEdge, 1.0 - strength, 1.0));

        const QRect area = rect.toAlignedRect();
        QImage backdrop = renderBackdrop(area);
        {
            QPainter weight(&backdrop);
            weight.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            const QRectF local(QPointF(0.0, 0.0), rect.size());
            weight.fillRect(local, ramp(local, topEdge, strength, 0.0));
        }
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.drawImage(area.topLeft(), backdrop);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    // What the view's ancestors (and the view itself) paint under `area`,
    // without any of their children.
    QImage renderBackdrop(const QRect& area) {
        const qreal ratio = devicePixelRatioF();
        QImage image((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);

        std::vector<QWidget*> chain;
        for (QWidget* widget = &m_view; widget != nullptr; widget = widget->parentWidget()) {
            // Drawing an ancestor through its graphics effect would draw its
            // children too, this view's content among them.
            if (widget->graphicsEffect() != nullptr && widget->graphicsEffect()->isEnabled())
                break;
            chain.push_back(widget);
            if (widget->isWindow())
                break;
        }
        m_renderingBackdrop = true;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            QWidget* widget = *it;
            const bool paintsBackground = widget->isWindow()
                                              ? !widget->testAttribute(Qt::WA_TranslucentBackground) &&
                                                    !widget->testAttribute(Qt::WA_NoSystemBackground)
                                              : widget->autoFillBackground();
            const QRect source(mapTo(widget, area.topLeft()), area.size());
            widget->render(&image, QPoint(0, 0), QRegion(source),
                           paintsBackground ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        }
        m_renderingBackdrop = false;
        return image;
    }

    ScrimScrollView& m_view;
    bool m_renderingBackdrop = false;
};

ScrimScrollView::ScrimScrollView(ScrimEdges masks, Qt::Orientations axes, bool showsIndicators,
                                 QWidget* parent)
    : QScrollArea(parent)
    , m_model(masks)
    , m_top(m_model.showsTopScrim() ? 1.0 : 0.0)
    , m_bottom(m_model.showsBottomScrim() ? 1.0 : 0.0)
    , m_fade(new Fade(*this)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The platform's bars take room beside the content; the design's indicators lie over it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (showsIndicators && axes.testFlag(Qt::Vertical))
        m_verticalBar = new OverlayScrollBar(*verticalScrollBar(), this);
    if (showsIndicators && axes.testFlag(Qt::Horizontal))
        m_horizontalBar = new OverlayScrollBar(*horizontalScrollBar(), this);
    // The viewport shows through: the fade must reveal whatever lies behind the view.
    viewport()->setAutoFillBackground(false);
    placeOverlays();

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { m_model.setOffset(static_cast<qreal>(value)); });
    readFrame(*viewport(), FrameSpace::local(), [this](const QRectF& frame) {
        m_model.setViewportHeight(frame.height());
        placeOverlays();
    });
    connect(&m_model, &ScrimModel::scrimsChanged, this, &ScrimScrollView::showScrims);
    connect(&m_top, &AnimatedValue::valueChanged, m_fade, [this] { m_fade->updateBand(true); });
    connect(&m_bottom, &AnimatedValue::valueChanged, m_fade, [this] { m_fade->updateBand(false); });
}

ScrimScrollView::~ScrimScrollView() = default;

void ScrimScrollView::setContent(std::unique_ptr<QWidget> content) {
    if (!content)
        return;
    QWidget* shown = content.release();
    setWidget(shown); // deletes the previous content
    // QScrollArea makes its content opaque; the view shows what lies behind it instead.
    shown->setAutoFillBackground(false);
    readFrame(*shown, FrameSpace::local(), [this](const QRectF& frame) {
        m_model.setContentHeight(frame.height());
        m_model.setOffset(static_cast<qreal>(verticalScrollBar()->value()));
    });
    placeOverlays();
}

void ScrimScrollView::setIndicatorsShownWhileScrollable(bool shown) {
    for (OverlayScrollBar* bar : {m_verticalBar, m_horizontalBar})
        if (bar != nullptr)
            bar->setShownWhileScrollable(shown);
}

void ScrimScrollView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeOverlays();
}

void ScrimScrollView::placeOverlays() {
    const QRect area = viewport()->geometry();
    m_fade->setGeometry(area);
    m_fade->raise();
    if (m_verticalBar != nullptr) {
        m_verticalBar->setGeometry(area.right() + 1 - OverlayScrollBar::kThickness, area.top(),
                                   OverlayScrollBar::kThickness, area.height());
        m_verticalBar->raise();
    }
    if (m_horizontalBar != nullptr) {
        m_horizontalBar->setGeometry(area.left(), area.bottom() + 1 - OverlayScrollBar::kThickness,
                                     area.width(), OverlayScrollBar::kThickness);
        m_horizontalBar->raise();
    }
}

void ScrimScrollView::measureNow() {
    m_measuring = true;
    m_model.setViewportHeight(static_cast<qreal>(viewport()->height()));
    if (widget() != nullptr)
        m_model.setContentHeight(static_cast<qreal>(widget()->height()));
    m_model.setOffset(static_cast<qreal>(verticalScrollBar()->value()));
    m_measuring = false;
}

void ScrimScrollView::showScrims() {
    const qreal top = m_model.showsTopScrim() ? 1.0 : 0.0;
    const qreal bottom = m_model.showsBottomScrim() ? 1.0 : 0.0;
    if (!m_painted) {
        // Measurements made before the first frame decide how that frame looks.
        m_top.jumpTo(top);
        m_bottom.jumpTo(bottom);
        if (!m_measuring) // the frame being painted shows them already
            m_fade->update();
        return;
    }
    const Animation animation = Animation::defaultAnimation();
    m_top.animateTo(top, animation);
    m_bottom.animateTo(bottom, animation);
}

} // namespace kavro
