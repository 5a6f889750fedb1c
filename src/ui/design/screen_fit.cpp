#include "ui/design/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kavro {

namespace {

// The room `area` leaves inside `frame`, never less than one pixel each way.
QSize roomInside(QRect area, QMargins frame) {
    return area.size().shrunkBy(frame).expandedTo(QSize(1, 1));
}

// The first coordinate that keeps a length of `length` within [start, start + span), as near to `wanted` as
// can be.
int keptWithin(int wanted, int length, int start, int span) {
    return std::clamp(wanted, start, std::max(start, start + span - length));
}

QScreen* screenOf(const QWidget& window) {
    if (QScreen* screen = window.screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

// The frame around `window`, and whether it is the real one rather than the estimate.
struct Frame {
    QMargins margins;
    bool known = false;
};

Frame frameOf(const QWidget& window) {
    if (window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return {.margins = {}, .known = true};
    if (const QWindow* handle = window.windowHandle(); handle != nullptr && handle->isVisible()) {
        // Null until the window manager has said how it frames the window.
        const QMargins margins = handle->frameMargins();
        if (!margins.isNull())
            return {.margins = margins, .known = true};
    }
    return {.margins = ScreenFit::kFrameEstimate, .known = false};
}

void fit(QWidget& window, const Frame& frame, bool centre) {
    const QScreen* screen = screenOf(window);
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QSize minimum = ScreenFit::fittedMinimumSize(window.minimumSize(), frame.margins, area);
    // Only a minimum that must shrink is set: setting it marks it explicit,
    // and a layout's own minimum would then no longer follow its content.
    if (minimum != window.minimumSize())
        window.setMinimumSize(minimum);
    const QRect fitted = ScreenFit::fittedGeometry(window.geometry(), frame.margins, area, centre);
    if (fitted != window.geometry())
        window.setGeometry(fitted);
}

// Fits its window at each showing, once the real frame is known, and when the
// screen's available area changes.
class ScreenKeeper final : public QObject {
public:
    explicit ScreenKeeper(QWidget& window)
        : QObject(&window)
        , m_window(window) {
        window.installEventFilter(this);
    }

    void fitNow(bool centre) {
        m_frame = frameOf(m_window);
        fit(m_window, m_frame, centre);
        followScreen();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // Before the window is mapped: placed once, whole, where the window manager will frame it.
            if (!event->spontaneous())
                fitNow(!m_window.testAttribute(Qt::WA_Moved));
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_window.isVisible() && !m_frame.known) {
                const Frame frame = frameOf(m_window);
                if (frame.known && frame.margins != m_frame.margins)
                    fitNow(false);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void followScreen() {
        QScreen* screen = screenOf(m_window);
        if (screen == m_screen)
            return;
        if (m_screen)
            disconnect(m_screen, nullptr, this, nullptr);
        m_screen = screen;
        if (screen != nullptr)
            connect(screen, &QScreen::availableGeometryChanged, this, [this] {
                if (m_window.isVisible())
                    fitNow(false);
            });
    }

    QWidget& m_window;
    Frame m_frame;
    QPointer<QScreen> m_screen;
};

ScreenKeeper* keeperOf(const QWidget& window) {
    for (QObject* child : window.children()) {
        if (auto* keeper = dynamic_cast<ScreenKeeper*>(child))
            return keeper;
    }
    return nullptr;
}

} // namespace

QRect ScreenFit::fittedGeometry(QRect geometry, QMargins frame, QRect area, bool centre) {
    const QSize size = geometry.size().boundedTo(roomInside(area, frame));
    const QSize framed = size.grownBy(frame);
    QPoint corner;
    if (centre) {
        corner = {area.left() + std::max(0, area.width() - framed.width()) / 2,
                  area.top() + std::max(0, area.height() - framed.height()) / 2};
    } else {
        corner = {keptWithin(geometry.left() - frame.left(), framed.width(), area.left(), area.width()),
                  keptWithin(geometry.top() - frame.top(), framed.height(), area.top(), area.height())};
    }
    return {corner + QPoint(frame.left(), frame.top()), size};
}

QSize ScreenFit::fittedMinimumSize(QSize minimum, QMargins frame, QRect area) {
    return minimum.boundedTo(roomInside(area, frame));
}

int ScreenFit::grownHeight(QRect geometry, QMargins frame, QRect area, int wanted) {
    if (wanted <= roomInside(area, frame).height())
        return std::max(geometry.height(), wanted);
    const int toBottom = area.y() + area.height() - frame.bottom() - geometry.top();
    return std::max(geometry.height(), std::min(wanted, toBottom));
}

void growWindowOnScreen(QWidget& window, int wantedHeight) {
    const QScreen* screen = screenOf(window);
    if (!window.isVisible() || screen == nullptr) {
        window.resize(window.width(), wantedHeight);
        return;
    }
    const int height = ScreenFit::grownHeight(window.geometry(), frameOf(window).margins,
                                              screen->availableGeometry(), wantedHeight);
    if (height != window.height())
        window.resize(window.width(), height);
    fitWindowToScreen(window);
}

void fitWindowToScreen(QWidget& window) {
    if (ScreenKeeper* keeper = keeperOf(window)) {
        keeper->fitNow(false);
        return;
    }
    fit(window, frameOf(window), false);
}

void keepWindowOnScreen(QWidget& window) {
    if (keeperOf(window) == nullptr)
        new ScreenKeeper(window);
}

} // namespace kavro
