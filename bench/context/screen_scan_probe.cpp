// Runs the accessibility client against the real desktop for a while, as the
// assistant does, and reports what it cost this process and what it read.
//
//   kavro_screen_scan_probe <seconds> [idle|forced]
//
// Run it inside a desktop session (DISPLAY, the session bus and the
// accessibility bus); bench/context/screen_idle_cost.sh sets one up with a
// browser showing a long page. The client runs as in the assistant (idle: its
// timer scans only what changed) or, forced, is asked for a full scan every
// 5 seconds as well. The first 10 seconds (connecting, the first scan) are
// not measured. Prints one line per delivered text (its length and a hash of
// it) and at the end "cpu_seconds <user+system> wall_seconds <n> scans <n>
// distinct_texts <n> requests <n> events <n>" for the measured time: the
// requests made of other applications and the events heard from them are the
// work done, which the machine's load does not change (what each costs, it
// does). A text's line is "text <length>
// <hash> <milliseconds since the probe started> <milliseconds since the epoch>
// <its first 40 characters>".
// With KAVRO_PROBE_TEXT set, the first text delivered is written to that file.
// With KAVRO_PROBE_TEXTS set, every text delivered is appended to that file,
// one JSON line each: {"at": <milliseconds since the epoch>, "text": <the text>}.
// With KAVRO_PROBE_TRACE set, the client's trace of every scan is printed as
// well, one line each: "log <milliseconds since the epoch> <line> [requests
// <n>]", n the requests made of other applications so far (what each scan
// cost is the difference from the line before).

#include "context/accessibility_client.h"
#include "context/accessibility_receiver.h"
#include "foundation/clock.h"
#include "foundation/user_defaults.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/atspi_page_reader.h"
#include "platform/linux/atspi_session.h"
#include "platform/linux/linux_workspace.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& value) {
        return double(value.tv_sec) + double(value.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class PrintingReceiver final : public kavro::AccessibilityReceiver {
public:
    void processScreenContent(QString text) override {
        const QByteArray hash =
            QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
        const std::lock_guard lock(m_mutex);
        if (m_scans == 0 && !qEnvironmentVariable("KAVRO_PROBE_TEXT").isEmpty()) {
            QFile file(qEnvironmentVariable("KAVRO_PROBE_TEXT"));
            if (file.open(QIODevice::WriteOnly))
                file.write(text.toUtf8());
        }
        if (const QString all = qEnvironmentVariable("KAVRO_PROBE_TEXTS"); !all.isEmpty()) {
            QFile file(all);
            if (file.open(QIODevice::Append)) {
                const QJsonObject line{{"at", QDateTime::currentMSecsSinceEpoch()}, {"text", text}};
                file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
            }
        }
        ++m_scans;
        m_distinct.insert(hash);
        const QString start = text.left(40).replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::printf("text %lld %s %lld %lld %s\n", static_cast<long long>(text.size()), hash.constData(),
                    static_cast<long long>(m_sinceStart.elapsed()),
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch()), start.toUtf8().constData());
        std::fflush(stdout);
    }
    int scans() const {
        const std::lock_guard lock(m_mutex);
        return m_scans;
    }
    qsizetype distinct() const {
        const std::lock_guard lock(m_mutex);
        return m_distinct.size();
    }

private:
    mutable std::mutex m_mutex;
    int m_scans = 0;
    QSet<QByteArray> m_distinct;
    QElapsedTimer m_sinceStart = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
};

void printTrace(const QString& line, std::uint64_t requests) {
    std::printf("log %lld %s [requests %llu]\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                line.toUtf8().constData(), static_cast<unsigned long long>(requests));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const bool forced = argc > 2 && qstrcmp(argv[2], "forced") == 0;
    constexpr int kWarmUpMs = 10000;

    using namespace kavro;
    auto session = platform::linux_desktop::AtspiSession::create();
    platform::linux_desktop::LinuxWorkspace workspace(session);
    platform::linux_desktop::AtspiAccessibility accessibility(session);
    QTemporaryDir settings;
    UserDefaults defaults(settings.filePath(QStringLiteral("settings.json")));
    defaults.setHasGrantedAccessibility(true);
    SystemClock clock;
    PrintingReceiver receiver;
    AccessibilityClient client(AccessibilityClient::Environment{
        .accessibility = accessibility,
        .workspace = workspace,
        .defaults = defaults,
        .clock = clock,
        .scanTimer = nullptr,
        .ownApplication = AccessibilityClient::OwnApplication::current(),
        .pageReaders = {std::make_shared<platform::linux_desktop::AtspiPageReader>(session)},
        .trace = qEnvironmentVariableIsEmpty("KAVRO_PROBE_TRACE")
                     ? std::function<void(const QString&)>()
                     : [&session](const QString& line) { printTrace(line, session->workDone().requests); },
    });
    client.setAccessibilityReceiver(&receiver);

    QTimer forcing;
    if (forced) {
        QObject::connect(&forcing, &QTimer::timeout, &application, [&] { client.updateContextEngine(); });
        forcing.start(5000);
    }
    double cpuAtStart = 0;
    int scansAtStart = 0;
    platform::linux_desktop::AtspiSession::WorkDone workAtStart;
    QElapsedTimer wall;
    QTimer::singleShot(kWarmUpMs, &application, [&] {
        cpuAtStart = cpuSeconds();
        scansAtStart = receiver.scans();
        workAtStart = session->workDone();
        wall.start();
    });
    QTimer::singleShot(kWarmUpMs + seconds * 1000, &application, [&] {
        client.setAccessibilityReceiver(nullptr);
        const auto work = session->workDone();
        std::printf(
            "cpu_seconds %.3f wall_seconds %.1f scans %d distinct_texts %lld requests %llu events %llu\n",
            cpuSeconds() - cpuAtStart, double(wall.elapsed()) / 1000.0, receiver.scans(),
            static_cast<long long>(receiver.distinct()),
            static_cast<unsigned long long>(work.requests - workAtStart.requests),
            static_cast<unsigned long long>(work.events - workAtStart.events));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
