#pragma once

// A PulseAudio daemon of the test's own: a private 0700 runtime folder, no
// sound card, two null sinks ("speakers", the default sink whose monitor is
// system audio, and "microphone", whose monitor feeds "mic", the default
// source: a remapped, non-monitor source that plays the microphone), and
// the native protocol on a socket in that folder. The process's
// XDG_RUNTIME_DIR points there while the server runs, so libpulse and the
// pulseaudio-utils programs started by the test find it.
//
//   PrivatePulseServer server;
//   if (!server.running()) GTEST_SKIP() << server.whyNot();
//   server.play("speakers", tonePath);

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include <memory>

namespace kavro::test::meetings {

class PrivatePulseServer final {
public:
    PrivatePulseServer();
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    [[nodiscard]] bool running() const { return m_whyNot.isEmpty(); }
    [[nodiscard]] const QString& whyNot() const { return m_whyNot; }

    // Stops the daemon as a restart of the sound server does (every client's
    // connection ends), then starts it again with the same devices; false
    // (and whyNot() says why) when it does not come back.
    bool restart();

    // Runs pactl with `arguments`; its standard output, or none on failure.
    [[nodiscard]] std::optional<QString> pactl(const QStringList& arguments) const;
    // Ends a recording stream as the sound settings do (the client sees "killed").
    [[nodiscard]] bool killSourceOutput(const QString& index) const;
    // Starts parecord on `source` (the default source when empty), writing nowhere.
    [[nodiscard]] std::unique_ptr<QProcess> record(const QString& source = {}) const;
    // The recording streams of clients (not of the server's own modules).
    [[nodiscard]] QStringList clientSourceOutputs() const;
    // Starts playing the WAVE file into `sink`; the process ends with the file.
    [[nodiscard]] std::unique_ptr<QProcess> play(const QString& sink, const QString& wavePath) const;

private:
    void start();
    void stopDaemon();

    QString m_executable;
    QTemporaryDir m_runtime;
    QTemporaryDir m_home;
    QProcess m_daemon;
    QByteArray m_previousRuntime;
    bool m_hadRuntime = false;
    QString m_whyNot;
};

} // namespace kavro::test::meetings
