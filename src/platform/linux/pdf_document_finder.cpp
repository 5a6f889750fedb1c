#include "platform/linux/pdf_document_finder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace kavro::platform::linux_desktop {

namespace {

constexpr QLatin1String kDaemonPath{"/org/gnome/evince/Daemon"};
constexpr QLatin1String kDaemonInterface{"org.gnome.evince.Daemon"};
constexpr QLatin1String kFindDocument{"FindDocument"};
// The list of recent files grows without bound on some desktops.
constexpr qint64 kMaxRecentFileSize = 16 * 1024 * 1024;

QString defaultRecentFilesPath() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/recently-used.xbel");
}

} // namespace

PdfDocumentFinder::PdfDocumentFinder()
    : PdfDocumentFinder(Options{}) {}

PdfDocumentFinder::PdfDocumentFinder(Options options)
    : m_options(std::move(options)) {
    if (m_options.recentFilesPath.isEmpty())
        m_options.recentFilesPath = defaultRecentFilesPath();
}

QString PdfDocumentFinder::fileNameOf(const QString& windowName) {
    static const QRegularExpression separators(QStringLiteral(" [\u2014\u2013-] "));
    for (const QString& part : windowName.split(separators)) {
        const QString name = part.trimmed();
        if (name.size() > 4 && name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) &&
            !name.contains(QLatin1Char('/')))
            return name;
    }
    return {};
}

std::optional<QString> PdfDocumentFinder::find(ProcessIdentifier pid, const QString& windowName) const {
    const QString fileName = fileNameOf(windowName);
    if (fileName.isEmpty())
        return std::nullopt;
    const QStringList candidates = recentFilesNamed(fileName);
    for (const QString& url : candidates) {
        if (viewerHasOpen(pid, url))
            return url;
    }
    for (const QString& url : candidates) {
        if (QFileInfo::exists(QUrl(url).toLocalFile()))
            return url;
    }
    return std::nullopt;
}

// The recent local files named `fileName`, most recently used first.
QStringList PdfDocumentFinder::recentFilesNamed(const QString& fileName) const {
    QFile file(m_options.recentFilesPath);
    if (file.size() > kMaxRecentFileSize || !file.open(QIODevice::ReadOnly))
        return {};
    struct Recent {
        QString url;
        QDateTime used;
    };
    std::vector<Recent> found;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("bookmark"))
            continue;
        const auto attributes = xml.attributes();
        const QUrl url(attributes.value(QLatin1String("href")).toString(), QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile() || QFileInfo(url.toLocalFile()).fileName() != fileName)
            continue;
        QDateTime used;
        for (const char* stamp : {"visited", "modified", "added"}) {
            const auto when =
                QDateTime::fromString(attributes.value(QLatin1String(stamp)).toString(), Qt::ISODateWithMs);
            if (when.isValid() && (!used.isValid() || when > used))
                used = when;
        }
        found.push_back({url.toString(QUrl::FullyEncoded), used});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Recent& a, const Recent& b) { return a.used > b.used; });
    QStringList urls;
    for (const auto& recent : found) {
        if (!urls.contains(recent.url))
            urls.append(recent.url);
    }
    return urls;
}

bool PdfDocumentFinder::viewerHasOpen(ProcessIdentifier pid, const QString& fileUrl) const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || pid <= 0)
        return false;
    for (const QString& service : m_options.viewerServices) {
        auto call = QDBusMessage::createMethodCall(service, kDaemonPath, kDaemonInterface, kFindDocument);
        call << fileUrl << false;
        const QDBusMessage reply = bus.call(call, QDBus::Block, int(kViewerTimeout.count()));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        const QString owner = reply.arguments().constFirst().toString();
        if (owner.isEmpty())
            continue;
        const auto ownerPid = bus.interface()->servicePid(owner);
        if (ownerPid.isValid() && ProcessIdentifier(ownerPid.value()) == pid)
            return true;
    }
    return false;
}

} // namespace kavro::platform::linux_desktop
