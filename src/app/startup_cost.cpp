#include "app/startup_cost.h"

#include "app/app_texts.h"
#include "foundation/log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <ctime>

namespace kavro::StartupCost {

namespace {

bool g_firstPaintLogged = false;
bool g_startupTaskLogged = false;

qint64 cpuMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(processCpuTime()).count();
}

// Waits for the first paint of anything in the window (a window filled by
// opaque children never paints itself), then for that frame to be finished:
// the rest of it is painted and flushed in the same turn.
class FirstPaintWatch final : public QObject {
public:
    explicit FirstPaintWatch(QWidget& window)
        : QObject(&window)
        , m_window(&window) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != m_window)
            return false;
        QCoreApplication::instance()->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            if (!std::exchange(g_firstPaintLogged, true))
                KLOG(LogLevel::kCompletion, AppTexts::firstWindowPainted, cpuMilliseconds(),
                     AppTexts::msOfCPU);
            deleteLater();
        });
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

std::chrono::microseconds processCpuTime() {
    timespec now{};
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0)
        return {};
    return std::chrono::seconds(now.tv_sec) +
           std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(now.tv_nsec));
}

void watchFirstPaint(QWidget& window) {
    if (!g_firstPaintLogged)
        new FirstPaintWatch(window);
}

void startupTaskBegan() {
    if (!std::exchange(g_startupTaskLogged, true))
        KLOG(LogLevel::kCompletion, AppTexts::startupTaskBegan, cpuMilliseconds(), AppTexts::msOfCPU);
}

} // namespace kavro::StartupCost
