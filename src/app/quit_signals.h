#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into a normal quit of the application, so
// the quit steps (crash flag cleared, local model server stopped, a meeting
// being recorded finished for the next start) run as they do for "Quit
// Kavro": a session that ends hangs up its processes or asks them to
// terminate. A hang-up the process was started to ignore (nohup) stays
// ignored.
//
//   QuitSignals quitSignals;       // after QApplication, for the app's lifetime
//   connect(&quitSignals, &QuitSignals::received, qApp, &QCoreApplication::quit);
//
// The signal handler only writes the signal number to a pipe; the main
// thread's event loop reads it. Signal handlers are process-wide: one object
// at a time; its destruction restores the actions it found.

#include <QObject>

#include <array>
#include <csignal>
#include <memory>

class QSocketNotifier;

namespace kavro {

class QuitSignals final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitSignals)

public:
    static constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    // On the main thread, once per signal received.
    void received(int signal);

private:
    void readSignal();

    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    // The actions found, put back at the end; only those of the signals taken over.
    std::array<struct sigaction, kSignals.size()> m_previous{};
    std::array<bool, kSignals.size()> m_takenOver{};
};

} // namespace kavro
