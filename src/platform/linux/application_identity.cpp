#include "platform/linux/application_identity.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace kavro::platform::linux_desktop {

namespace {

struct KnownApplication {
    const char* name; // lower case: desktop entry, window class, executable or toolkit name
    const char* identifier;
};

constexpr const char* kFirefox = "org.mozilla.firefox";
constexpr const char* kChrome = "com.google.Chrome";
constexpr const char* kBrave = "com.brave.Browser";
constexpr const char* kEdge = "com.microsoft.edgemac";
constexpr const char* kOpera = "com.operasoftware.Opera";
constexpr const char* kVivaldi = "com.vivaldi.Vivaldi";
constexpr const char* kPdfViewer = "com.apple.Preview";

constexpr std::array kKnown{
    KnownApplication{"firefox", kFirefox},
    KnownApplication{"firefox-esr", kFirefox},
    KnownApplication{"firefox-bin", kFirefox},
    KnownApplication{"org.mozilla.firefox", kFirefox},
    KnownApplication{"mozilla firefox", kFirefox},
    KnownApplication{"chromium", kChrome},
    KnownApplication{"chromium-browser", kChrome},
    KnownApplication{"org.chromium.chromium", kChrome},
    KnownApplication{"chrome", kChrome},
    KnownApplication{"google-chrome", kChrome},
    KnownApplication{"google-chrome-stable", kChrome},
    KnownApplication{"google-chrome-beta", kChrome},
    KnownApplication{"google-chrome-unstable", kChrome},
    KnownApplication{"com.google.chrome", kChrome},
    KnownApplication{"google chrome", kChrome},
    KnownApplication{"brave", kBrave},
    KnownApplication{"brave-browser", kBrave},
    KnownApplication{"brave-browser-stable", kBrave},
    KnownApplication{"com.brave.browser", kBrave},
    KnownApplication{"microsoft-edge", kEdge},
    KnownApplication{"microsoft-edge-stable", kEdge},
    KnownApplication{"microsoft-edge-beta", kEdge},
    KnownApplication{"microsoft-edge-dev", kEdge},
    KnownApplication{"msedge", kEdge},
    KnownApplication{"com.microsoft.edge", kEdge},
    KnownApplication{"opera", kOpera},
    KnownApplication{"com.opera.opera", kOpera},
    KnownApplication{"vivaldi", kVivaldi},
    KnownApplication{"vivaldi-stable", kVivaldi},
    KnownApplication{"vivaldi-bin", kVivaldi},
    KnownApplication{"com.vivaldi.vivaldi", kVivaldi},
    KnownApplication{"evince", kPdfViewer},
    KnownApplication{"org.gnome.evince", kPdfViewer},
    KnownApplication{"okular", kPdfViewer},
    KnownApplication{"org.kde.okular", kPdfViewer},
    KnownApplication{"atril", kPdfViewer},
    KnownApplication{"org.mate.atril", kPdfViewer},
    KnownApplication{"xreader", kPdfViewer},
    KnownApplication{"papers", kPdfViewer},
    KnownApplication{"org.gnome.papers", kPdfViewer},
};

std::optional<QString> knownIdentifier(const QString& name) {
    const QString key = name.trimmed().toLower();
    if (key.isEmpty())
        return std::nullopt;
    for (const auto& known : kKnown) {
        if (key == QLatin1String(known.name))
            return QString::fromLatin1(known.identifier);
    }
    return std::nullopt;
}

QString desktopEntryId(const QString& pathOrId) {
    QString id = QFileInfo(pathOrId).fileName();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(int(qstrlen(".desktop")));
    return id;
}

} // namespace

std::optional<QString> applicationIdentifier(const ApplicationTraits& traits) {
    const QString entry = desktopEntryId(traits.desktopEntry);
    for (const QString* name :
         {&entry, &traits.windowClass, &traits.windowInstance, &traits.executable, &traits.toolkitName}) {
        if (auto known = knownIdentifier(*name))
            return known;
    }
    // The executable before the window class: the class is only known once
    // the window manager names a window, and the identifier must not change then.
    for (const QString* name : {&entry, &traits.executable, &traits.windowClass}) {
        if (!name->trimmed().isEmpty())
            return name->trimmed();
    }
    return std::nullopt;
}

std::optional<QString> applicationName(const ApplicationTraits& traits) {
    for (const QString* name : {&traits.toolkitName, &traits.windowClass, &traits.executable}) {
        if (!name->trimmed().isEmpty())
            return name->trimmed();
    }
    return std::nullopt;
}

ApplicationTraits processTraits(ProcessIdentifier pid) {
    ApplicationTraits traits;
    if (pid <= 0)
        return traits;
    const QString process = QStringLiteral("/proc/%1").arg(pid);
    traits.executable = QFileInfo(QFileInfo(process + QStringLiteral("/exe")).symLinkTarget()).fileName();
    // A deleted (upgraded) executable reads "firefox-esr (deleted)".
    traits.executable.remove(QLatin1String(" (deleted)"));
    if (traits.executable.isEmpty()) {
        QFile comm(process + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            traits.executable = QString::fromUtf8(comm.readAll()).trimmed();
    }
    QFile environment(process + QStringLiteral("/environ"));
    if (environment.open(QIODevice::ReadOnly)) {
        const QByteArray prefix("GIO_LAUNCHED_DESKTOP_FILE=");
        for (const QByteArray& entry : environment.readAll().split('\0')) {
            if (entry.startsWith(prefix))
                traits.desktopEntry = QString::fromUtf8(entry.mid(prefix.size()));
        }
    }
    return traits;
}

} // namespace kavro::platform::linux_desktop
