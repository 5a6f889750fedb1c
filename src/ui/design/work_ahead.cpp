#include "ui/design/work_ahead.h"

#include "ui/design/standby.h"

#include <QWidget>

#include <algorithm>
#include <chrono>

namespace kavro {

namespace {

// A transition's frames come first: the steps look again this much later,
// but wait for no more than kMostWaits of these in a row.
constexpr std::chrono::milliseconds kRecheck{250};
constexpr int kMostWaits = 40;

} // namespace

WorkAhead::WorkAhead(QWidget& window)
    : QObject(&window) {
    setObjectName(QStringLiteral("WorkAhead"));
    m_turn.setSingleShot(true);
    connect(&m_turn, &QTimer::timeout, this, &WorkAhead::runNext);
}

WorkAhead::~WorkAhead() = default;

WorkAhead* WorkAhead::find(QWidget& widget) {
    return widget.window()->findChild<WorkAhead*>(QString(), Qt::FindDirectChildrenOnly);
}

WorkAhead& WorkAhead::of(QWidget& widget) {
    if (WorkAhead* work = find(widget))
        return *work;
    return *new WorkAhead(*widget.window());
}

void WorkAhead::add(QObject* owner, std::function<void()> step) {
    m_steps.push_back({owner, std::move(step)});
    if (!m_turn.isActive())
        m_turn.start(0);
}

void WorkAhead::cancel(const QObject* owner) {
    std::erase_if(m_steps, [owner](const Step& step) { return step.owner == owner || step.owner.isNull(); });
    if (m_steps.empty())
        m_turn.stop();
}

void WorkAhead::runNext() {
    std::erase_if(m_steps, [](const Step& step) { return step.owner.isNull(); });
    if (m_steps.empty())
        return;
    if (isTransitionRunning() && m_waits < kMostWaits) {
        ++m_waits;
        m_turn.start(kRecheck);
        return;
    }
    m_waits = 0;
    const Step step = std::move(m_steps.front());
    m_steps.pop_front();
    // The next turn is asked for first: a step may add steps, or end the window.
    QPointer<WorkAhead> self(this);
    if (!m_steps.empty())
        m_turn.start(0);
    if (step.owner)
        step.run();
    if (self && !m_steps.empty() && !m_turn.isActive())
        m_turn.start(0);
}

} // namespace kavro
