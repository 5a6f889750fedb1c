#include "app/startup_cost.h"

#include "app/app_texts.h"
#include "foundation/log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <ctime>
#include <utility>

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
    FirstPaintWatch(QWidget& window, std::function<void()> afterFirstFrame)
        : QObject(&window)
        , m_window(&window)
        , m_afterFirstFrame(std::move(afterFirstFrame)) {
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
            if (m_afterFirstFrame)
                m_afterFirstFrame();
            deleteLater();
        });
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_afterFirstFrame;
};

} // namespace

std::chrono::microseconds processCpuTime() {
    timespec now{};
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0)
        return {};
    return std::chrono::seconds(now.tv_sec) +
           std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(now.tv_nsec));
}

void watchFirstPaint(QWidget& window, std::function<void()> afterFirstFrame) {
    if (!g_firstPaintLogged || afterFirstFrame)
        new FirstPaintWatch(window, std::move(afterFirstFrame));
}

void startupTaskBegan() {
    if (!std::exchange(g_startupTaskLogged, true))
        KLOG(LogLevel::kCompletion, AppTexts::startupTaskBegan, cpuMilliseconds(), AppTexts::msOfCPU);
}

} // namespace kavro::StartupCost
