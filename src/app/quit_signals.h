#pragma once

// Turns SIGTERM and SIGINT into a normal quit of the application, so the
// quit steps (crash flag cleared, local model server stopped) run as they do
// for "Quit Kavro".
//
//   QuitSignals quitSignals;       // after QApplication, for the app's lifetime
//   connect(&quitSignals, &QuitSignals::received, qApp, &QCoreApplication::quit);
//
// The signal handler only writes the signal number to a pipe; the main
// thread's event loop reads it. Signal handlers are process-wide: one object
// at a time; its destruction restores the default actions.

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace kavro {

class QuitSignals final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitSignals)

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    // On the main thread, once per signal received.
    void received(int signal);

private:
    void readSignal();

    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace kavro
