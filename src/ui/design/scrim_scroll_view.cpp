#include "ui/design/scrim_scroll_view.h"

#include "ui/design/frame_watcher.h"
#include "ui/design/motion.h"
#include "ui/design/overlay_scroll_bar.h"
#include "ui/design/scrim_painting.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kavro {

// Paints the scrims over the viewport (scrim_painting.h).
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
        if (isDrawingScrimBackdrop())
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
            fadeScrimBand(painter, *this, m_view, QRectF(0.0, 0.0, width(), band), top, true);
        if (bottom > 0.0)
            fadeScrimBand(painter, *this, m_view, QRectF(0.0, height() - band, width(), band), bottom, false);
    }

private:
    ScrimScrollView& m_view;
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
