#include "platform/linux/desktop_url_opener.h"

#include <QCoro/QCoroProcess>

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace kavro {

namespace {

// Runs the opener ($1) on the address ($2) in the background and waits for
// it for $3 seconds at most: its own exit status when it ends first (xdg-open
// waits for a browser it starts itself, so a quick end is an answer), 0 when
// it is still busy then. The opener is this shell's child, not Kavro's.
constexpr char kOpenScript[] = R"(trap 'exit 0' USR1
"$1" "$2" &
opener=$!
( sleep "$3"; kill -USR1 $$ ) &
timer=$!
wait "$opener"
status=$?
kill "$timer" 2>/dev/null
exit "$status")";

} // namespace

DesktopUrlOpener::DesktopUrlOpener(QString opener, std::chrono::milliseconds settle)
    : m_opener(std::move(opener))
    , m_settle(settle) {}

bool DesktopUrlOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

QCoro::Task<bool> DesktopUrlOpener::openChecked(QUrl url) {
    const QString opener = QStandardPaths::findExecutable(m_opener);
    if (opener.isEmpty())
        co_return open(url);
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("/bin/sh"));
    process->setArguments({QStringLiteral("-c"), QString::fromLatin1(kOpenScript),
                           QStringLiteral("kavro-open"), opener, url.toString(QUrl::FullyEncoded),
                           QString::number(static_cast<double>(m_settle.count()) / 1000.0)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    const bool ended = co_await qCoro(*process).waitForFinished(m_settle + std::chrono::seconds(2));
    if (!ended)
        co_return true; // still busy: a browser is starting
    co_return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

} // namespace kavro
