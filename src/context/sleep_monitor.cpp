#include "context/sleep_monitor.h"

#include "context/c1_core.h"
#include "context/log_messages.h"
#include "foundation/clock.h"
#include "foundation/log.h"

namespace kavro {

namespace {

QString urlText(const std::optional<QUrl>& url) {
    return url ? url->toString(QUrl::FullyEncoded) : QString(EngineLog::noURL);
}

} // namespace

SleepMonitor::SleepMonitor(const Clock& clock, std::function<QString()> currentAppBundle)
    : m_clock(clock)
    , m_currentAppBundle(std::move(currentAppBundle)) {}

void SleepMonitor::push(const std::optional<QUrl>& url, Classification classification) {
    KLOG(EngineLog::kDefaultLevel, EngineLog::pushedSleepFor, urlText(url),
         classificationCaseName(classification));
    const QString app = m_currentAppBundle();
    const std::lock_guard lock(m_mutex);
    m_sleepTime = m_clock.monotonicNow();
    m_sleepPacket = SleepPacket{classification, app.isEmpty() ? std::nullopt : std::optional(app), url};
}

bool SleepMonitor::isSleeping(const std::optional<QUrl>& currentURL, Classification currentClassification) {
    KLOG(EngineLog::kDefaultLevel, EngineLog::checkingSleepOn, urlText(currentURL),
         classificationCaseName(currentClassification));
    const QString currentApp = m_currentAppBundle();
    const std::lock_guard lock(m_mutex);
    if (!m_sleepPacket)
        return false;
    const SleepPacket& packet = *m_sleepPacket;
    if (packet.app && *packet.app != currentApp) {
        m_sleepPacket.reset();
        return false;
    }
    if (packet.url) {
        KLOG(EngineLog::kDefaultLevel, EngineLog::checkingCurrentSleepURL);
        if (currentURL && *currentURL == *packet.url) {
            KLOG(EngineLog::kDefaultLevel,
                 EngineLog::sleepingOnCurrentURL + packet.url->toString(QUrl::FullyEncoded));
            return true;
        }
        KLOG(EngineLog::kDefaultLevel,
             EngineLog::doneSleepingURL + packet.url->toString(QUrl::FullyEncoded) + EngineLog::newURLIs +
                 (currentURL ? currentURL->toString(QUrl::FullyEncoded) : QString()));
        m_sleepPacket.reset();
        return false;
    }
    if (packet.classification == currentClassification) {
        KLOG(EngineLog::kDefaultLevel, EngineLog::checkingCurrentSleepTimer);
        if (m_clock.monotonicNow() - m_sleepTime >= sleepSeconds) {
            KLOG(EngineLog::kDefaultLevel, EngineLog::sleepTimerExpired);
            m_sleepPacket.reset();
            return false;
        }
        KLOG(EngineLog::kDefaultLevel, EngineLog::sleepTimerStillActive);
        return true;
    }
    // A packet without page for another class keeps every class asleep until
    // a scan of its own class ends it.
    return true;
}

std::optional<SleepMonitor::SleepPacket> SleepMonitor::sleepPacket() const {
    const std::lock_guard lock(m_mutex);
    return m_sleepPacket;
}

} // namespace kavro
