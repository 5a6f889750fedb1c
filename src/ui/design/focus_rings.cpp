#include "ui/design/focus_rings.h"

#include "ui/design/focus_ring.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace kavro {
namespace {

bool isModifier(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// The child of `host` that holds `control` (or is it).
QWidget* branchOf(QWidget& control, const QWidget& host) {
    QWidget* branch = &control;
    while (branch->parentWidget() != nullptr && branch->parentWidget() != &host)
        branch = branch->parentWidget();
    return branch;
}

// Puts `frame` right above `branch` among its siblings: under whatever lies
// above the control, as the control is.
void stackAbove(FocusRingFrame& frame, const QWidget& branch) {
    const QObjectList& siblings = frame.parentWidget()->children();
    bool after = false;
    for (QObject* sibling : siblings) {
        auto* widget = qobject_cast<QWidget*>(sibling);
        if (widget == &branch) {
            after = true;
            continue;
        }
        if (!after || widget == nullptr || widget->isWindow())
            continue;
        if (widget != &frame)
            frame.stackUnder(widget);
        return;
    }
    frame.raise();
}

// The colour under the ring's band in what the widgets holding it paint
// themselves, from its host up, the first that paints most of it: the
// colour most of it shows, or the mean of what it shows (a gradient).
QColor groundUnder(QWidget& host, const QPainterPath& ring) {
    const QRect area = ring.boundingRect()
                           .adjusted(-kFocusRingReach, -kFocusRingReach, kFocusRingReach, kFocusRingReach)
                           .toAlignedRect() &
                       host.rect();
    if (area.isEmpty())
        return host.palette().color(QPalette::Window);
    QImage band(area.size(), QImage::Format_Grayscale8);
    band.fill(0);
    {
        QPainter painter(&band);
        painter.translate(-QPointF(area.topLeft()));
        painter.strokePath(ring, QPen(Qt::white, kFocusRingWidth + 2 * kFocusRingEdge));
    }
    for (QWidget* widget = &host; widget != nullptr;
         widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        QImage painted(area.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        QWidget::RenderFlags flags;
        if (widget->autoFillBackground() || widget->isWindow())
            flags |= QWidget::DrawWindowBackground;
        widget->render(&painted, QPoint(), QRegion(area.translated(host.mapTo(widget, QPoint()))), flags);
        QHash<QRgb, int> counts;
        int inBand = 0;
        int opaque = 0;
        double sums[3] = {0, 0, 0};
        for (int y = 0; y < area.height(); ++y) {
            const uchar* mask = band.constScanLine(y);
            const auto* line = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
            for (int x = 0; x < area.width(); ++x) {
                if (mask[x] == 0)
                    continue;
                ++inBand;
                if (qAlpha(line[x]) < 255)
                    continue;
                ++opaque;
                ++counts[line[x]];
                sums[0] += qRed(line[x]);
                sums[1] += qGreen(line[x]);
                sums[2] += qBlue(line[x]);
            }
        }
        if (opaque * 2 <= inBand)
            continue;
        QRgb most = 0;
        int mostCount = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > mostCount) {
                mostCount = it.value();
                most = it.key();
            }
        // A plain ground, or the mean of a gradient or a picture.
        if (mostCount * 2 > opaque)
            return QColor::fromRgb(most);
        return QColor::fromRgbF(static_cast<float>(sums[0] / opaque / 255.0),
                                static_cast<float>(sums[1] / opaque / 255.0),
                                static_cast<float>(sums[2] / opaque / 255.0));
    }
    return host.palette().color(QPalette::Window);
}

} // namespace

FocusRingFrame::FocusRingFrame(QWidget& host)
    : QWidget(&host) {
    setObjectName(QStringLiteral("kavroFocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

FocusRingFrame::~FocusRingFrame() = default;

bool FocusRingFrame::setRing(QWidget& control, const QPainterPath& ring) {
    const qreal margin = kFocusRingWidth / 2.0 + kFocusRingEdge + 1.0;
    const QRect bounds = ring.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect() &
                         parentWidget()->rect();
    if (m_control == &control && ring == m_ring && bounds == geometry())
        return false;
    m_control = &control;
    m_ring = ring;
    setGeometry(bounds);
    update();
    return true;
}

void FocusRingFrame::setColors(const FocusRingColors& colors) {
    if (colors.ring == m_colors.ring && colors.edge == m_colors.edge)
        return;
    m_colors = colors;
    update();
}

void FocusRingFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-QPointF(pos()));
    painter.setBrush(Qt::NoBrush);
    for (const auto& [color, width] : {std::pair{m_colors.edge, kFocusRingWidth + 2 * kFocusRingEdge},
                                       std::pair{m_colors.ring, kFocusRingWidth}}) {
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(m_ring);
    }
}

FocusRings::FocusRings(QObject* parent)
    : QObject(parent) {
    m_colorRing.setSingleShot(true);
    m_colorRing.setInterval(0);
    connect(&m_colorRing, &QTimer::timeout, this, &FocusRings::colorRing);
    m_appEvents.setOn(true);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
    follow(QApplication::focusWidget());
}

FocusRings::~FocusRings() {
    delete m_frame;
}

FocusRingFrame* FocusRings::frame() const {
    return m_frame != nullptr && m_frame->isVisible() ? m_frame.data() : nullptr;
}

bool FocusRings::isWatched(const QObject* object) const {
    return std::any_of(m_watched.begin(), m_watched.end(),
                       [object](const QPointer<QWidget>& widget) { return widget == object; });
}

bool FocusRings::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // The keyboard in use: the window shows where its focus is. A key
        // comes first as a shortcut's override, which reaches the focus
        // widget even where a filter then takes the press itself (a Tab that
        // a focus trap keeps on its one control).
        if (auto* widget = qobject_cast<QWidget*>(watched);
            widget != nullptr && !isModifier(static_cast<QKeyEvent*>(event)->key()) &&
            !showsKeyboardFocus(*widget)) {
            setShowsKeyboardFocus(*widget, true);
            place();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        // The mouse takes over: a click leaves no ring behind.
        if (auto* widget = qobject_cast<QWidget*>(watched);
            widget != nullptr && showsKeyboardFocus(*widget)) {
            setShowsKeyboardFocus(*widget, false);
            place();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        if (isWatched(watched))
            place();
        break;
    case QEvent::ParentChange:
        if (isWatched(watched))
            follow(m_control);
        break;
    case QEvent::Paint:
        // A control's shape may change with its look (a new style's corners).
        if (watched == m_control)
            place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRings::colorRing() {
    if (m_frame == nullptr || m_frame->isHidden())
        return;
    m_frame->setColors(focusRingColors(groundUnder(*m_frame->parentWidget(), m_frame->ring())));
}

void FocusRings::follow(QWidget* focus) {
    m_control = focus;
    m_watched.clear();
    for (QWidget* widget = focus; widget != nullptr; widget = widget->parentWidget()) {
        m_watched.emplace_back(widget);
        if (widget->isWindow())
            break;
    }
    place();
}

void FocusRings::place() {
    if (m_placing)
        return;
    m_placing = true;
    std::optional<FocusRingPlacement> placement;
    if (m_control != nullptr && showsFocusRing(*m_control))
        placement = placeFocusRing(*m_control);
    if (!placement) {
        if (m_frame != nullptr)
            m_frame->hide();
    } else {
        bool moved = false;
        if (m_frame == nullptr || m_frame->parentWidget() != placement->host) {
            delete m_frame;
            m_frame = new FocusRingFrame(*placement->host);
            // The window's colour until the ground under the ring is known.
            m_frame->setColors(focusRingColors(placement->host->palette().color(QPalette::Window)));
            moved = true;
        }
        moved = m_frame->setRing(*m_control, placement->ring) || moved;
        stackAbove(*m_frame, *branchOf(*m_control, *placement->host));
        if (moved || m_frame->isHidden())
            m_colorRing.start();
        m_frame->show();
    }
    m_placing = false;
}

} // namespace kavro
