#pragma once

// The classification engine's memory of a withdrawn offer. When an offer to
// summarise a page runs out or is dismissed, the page is put to sleep: every
// scan of that page in the same application is then ignored, however long it
// stays in front, until a scan finds another page or another application.
// Put to sleep without a page, the class is ignored for sleepSeconds after
// the push, within the same application.
//
// Thread-safe: pushes and checks may come from any thread; each check sees one
// consistent packet, and a push replaces packet and time together.

#include "mediator/classification.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace kavro {

class Clock;

class SleepMonitor final {
public:
    struct SleepPacket {
        Classification classification = Classification::none;
        std::optional<QString> app; // the frontmost application at the push
        std::optional<QUrl> url;

        bool operator==(const SleepPacket&) const = default;
    };

    static constexpr std::chrono::milliseconds sleepSeconds{5000};

    // `currentAppBundle` gives the frontmost application's identifier (empty:
    // none); it is asked at every push and check.
    SleepMonitor(const Clock& clock, std::function<QString()> currentAppBundle);

    // Puts `url` (or, without one, `classification`) to sleep, replacing any
    // earlier packet.
    void push(const std::optional<QUrl>& url, Classification classification);
    // True while the current page is ignored; clears the packet once it no
    // longer applies.
    [[nodiscard]] bool isSleeping(const std::optional<QUrl>& currentURL,
                                  Classification currentClassification);

    [[nodiscard]] std::optional<SleepPacket> sleepPacket() const;

private:
    const Clock& m_clock;
    const std::function<QString()> m_currentAppBundle;

    mutable std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_sleepTime{};
    std::optional<SleepPacket> m_sleepPacket;
};

} // namespace kavro
