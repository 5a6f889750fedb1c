#include "ui/design/scrim_scroll_view.h"

#include "ui/design/frame_watcher.h"
#include "ui/design/motion.h"
#include "ui/design/overlay_scroll_bar.h"
#include "ui/design/scrim_painting.h"
#include "ui/design/sideways_row.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kavro {

namespace {

// Moves `bar` the least that shows [start, end) in a view `span` long, clear
// of a fade at either edge where the view has room for that.
void scrollToShow(QScrollBar& bar, int start, int end, int span) {
    const int margin =
        std::min(static_cast<int>(std::ceil(kScrimHeight)), std::max(0, span - (end - start)) / 2);
    const int shown = bar.value();
    if (end - start >= span)
        bar.setValue(start);
    else if (end + margin > shown + span)
        bar.setValue(end + margin - span);
    else if (start - margin < shown)
        bar.setValue(start - margin);
}

} // namespace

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
    // No stop of Tab's: what it holds is, and Tab brings each into view as it
    // takes the focus (focus_scope.h). A click on its content leaves the focus
    // where it was (a search popup's query).
    setFocusPolicy(Qt::NoFocus);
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
    if (axes == Qt::Horizontal)
        scrollSideways(*this);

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

void ScrimScrollView::bringIntoView(QWidget& child) {
    bringIntoView(child, QRect());
}

void ScrimScrollView::bringIntoView(QWidget& child, const QRect& part) {
    const bool waiting = m_toBringIntoView != nullptr;
    m_toBringIntoView = &child;
    m_partToBringIntoView = part;
    if (waiting)
        return;
    // After the events queued now, among them the layout requests of what was just shown.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Layouts can ask for their parents' in turn: they are all settled first.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QWidget* child = std::exchange(m_toBringIntoView, nullptr);
            if (child == nullptr || widget() == nullptr || !widget()->isAncestorOf(child) ||
                !child->isVisibleTo(widget()))
                return;
            const QRect part = m_partToBringIntoView.isEmpty() ? child->rect() : m_partToBringIntoView;
            const QRect place(child->mapTo(widget(), part.topLeft()), part.size());
            scrollToShow(*verticalScrollBar(), place.top(), place.bottom() + 1, viewport()->height());
            scrollToShow(*horizontalScrollBar(), place.left(), place.right() + 1, viewport()->width());
        },
        Qt::QueuedConnection);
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
