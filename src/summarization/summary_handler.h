#pragma once

// The interface of the summary engine's two handlers: the foreground handler
// (an offer for the page in view, then its summary in the Iris panel) and the
// background handler (content another engine offers, summarised unasked).
//
// A handler belongs to one engine and carries the generation the engine gave
// it; every report it makes names that generation, and the engine ignores
// reports of a handler it has replaced. All calls happen on the engine's
// thread; handlers are held by std::shared_ptr.

#include "foundation/detached_work.h"
#include "foundation/error_codes.h"

#include <QCoro/QCoroTask>

#include <QUrl>

#include <exception>

namespace kavro {

class SummaryHandler {
public:
    virtual ~SummaryHandler() = default;
    SummaryHandler(const SummaryHandler&) = delete;
    SummaryHandler& operator=(const SummaryHandler&) = delete;

    // True from the moment the handler starts its summary.
    [[nodiscard]] bool isStarted() const { return m_isStarted; }
    void setStarted(bool started) { m_isStarted = started; }
    // Whether the handler holds the Iris panel for its offer or summary.
    [[nodiscard]] bool isHoldingForUI() const { return m_isHoldingForUI; }
    void setHoldingForUI(bool holding) { m_isHoldingForUI = holding; }
    // The content to summarise.
    [[nodiscard]] const QUrl& url() const { return m_url; }
    void setUrl(QUrl url) { m_url = std::move(url); }
    // The engine's number for this handler.
    [[nodiscard]] quint64 generation() const { return m_generation; }

    // Starts the summary.
    [[nodiscard]] virtual QCoro::Task<void> dispatchSummarization() = 0;
    // Downloads and summarises the same URL again.
    [[nodiscard]] virtual QCoro::Task<void> restartSummarization() = 0;
    // Stops the summary.
    [[nodiscard]] virtual QCoro::Task<void> cancelSummarization() = 0;
    // Stops the handler's timer, if any, and releases its summariser.
    virtual void invalidate() = 0;

protected:
    SummaryHandler(QUrl url, quint64 generation)
        : m_url(std::move(url))
        , m_generation(generation) {}

private:
    bool m_isStarted = false;
    bool m_isHoldingForUI = false;
    QUrl m_url;
    quint64 m_generation;
};

// A stop the owner asked for; the summariser's other failures are failures.
inline bool isStop(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CSError& stop) {
        return stop.errorCase() == CSErrorCase::processingStopped;
    } catch (...) {
        return false;
    }
}

} // namespace kavro
