#include "context/sleep_monitor.h"

#include "context/c1_core.h"
#include "context/context_texts.h"
#include "foundation/clock.h"
#include "foundation/log.h"

namespace kavro {

namespace {

QString urlText(const std::optional<QUrl>& url) {
    return url ? url->toString(QUrl::FullyEncoded) : QString(ContextTexts::noURL);
}

} // namespace

SleepMonitor::SleepMonitor(const Clock& clock, std::function<QString()> currentAppBundle)
    : m_clock(clock)
    , m_currentAppBundle(std::move(currentAppBundle)) {}

void SleepMonitor::push(const std::optional<QUrl>& url, Classification classification) {
    KLOG(ContextTexts::kDefaultLevel, ContextTexts::pushedSleepFor, urlText(url),
         classificationCaseName(classification));
    const QString app = m_currentAppBundle();
    const std::lock_guard lock(m_mutex);
    m_sleepTime = m_clock.monotonicNow();
    m_sleepPacket = SleepPacket{classification, app.isEmpty() ? std::nullopt : std::optional(app), url};
}

bool SleepMonitor::isSleeping(const std::optional<QUrl>& currentURL, Classification currentClassification) {
    KLOG(ContextTexts::kDefaultLevel, ContextTexts::checkingSleepOn, urlText(currentURL),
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
        KLOG(ContextTexts::kDefaultLevel, ContextTexts::checkingCurrentSleepURL);
        if (currentURL && *currentURL == *packet.url) {
            KLOG(ContextTexts::kDefaultLevel,
                 ContextTexts::sleepingOnCurrentURL + packet.url->toString(QUrl::FullyEncoded));
            return true;
        }
        KLOG(ContextTexts::kDefaultLevel,
             ContextTexts::doneSleepingURL + packet.url->toString(QUrl::FullyEncoded) +
                 ContextTexts::newURLIs +
                 (currentURL ? currentURL->toString(QUrl::FullyEncoded) : QString()));
        m_sleepPacket.reset();
        return false;
    }
    if (packet.classification == currentClassification) {
        KLOG(ContextTexts::kDefaultLevel, ContextTexts::checkingCurrentSleepTimer);
        if (m_clock.monotonicNow() - m_sleepTime >= sleepSeconds) {
            KLOG(ContextTexts::kDefaultLevel, ContextTexts::sleepTimerExpired);
            m_sleepPacket.reset();
            return false;
        }
        KLOG(ContextTexts::kDefaultLevel, ContextTexts::sleepTimerStillActive);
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
