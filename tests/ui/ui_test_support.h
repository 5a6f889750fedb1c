#pragma once

// Helpers for the ui tests: stepping Qt's animation timer by hand, and
// counting the scope-change events a widget receives.

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace kavro::test {

// Replaces Qt's animation clock while it lives; advanceBy() moves time and ticks every running animation.
class ManualAnimationDriver final : public QAnimationDriver {
public:
    ManualAnimationDriver() { install(); }
    ~ManualAnimationDriver() override { uninstall(); }
    Q_DISABLE_COPY_MOVE(ManualAnimationDriver)

    [[nodiscard]] qint64 elapsed() const override { return m_elapsed; }

    // Lets newly started animations register, then moves the clock by `ms` and ticks.
    void advanceBy(qint64 ms) {
        QCoreApplication::processEvents();
        m_elapsed += ms;
        advance();
    }

protected:
    // Qt counts animation time from the moment the driver starts.
    void start() override {
        m_elapsed = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_elapsed = 0;
};

// A widget that counts the events of one type it receives.
class EventCountingWidget final : public QWidget {
public:
    EventCountingWidget(QEvent::Type type, QWidget* parent)
        : QWidget(parent)
        , m_type(type) {}
    Q_DISABLE_COPY_MOVE(EventCountingWidget)

    [[nodiscard]] int count() const { return m_count; }
    void reset() { m_count = 0; }

protected:
    bool event(QEvent* event) override {
        if (event->type() == m_type)
            ++m_count;
        return QWidget::event(event);
    }

private:
    QEvent::Type m_type;
    int m_count = 0;
};

} // namespace kavro::test
