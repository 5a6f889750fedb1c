#include "platform/linux/url_scheme_handler.h"

#include "foundation/kavro_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace kavro {

namespace {

constexpr QLatin1String kEntryName{"kavro-url-handler.desktop"};
constexpr QLatin1String kMimeType{"x-scheme-handler/kavro"};
constexpr QLatin1String kDefaultsGroup{"[Default Applications]"};

// Desktop-entry Exec quoting: reserved characters inside double quotes.
QString quotedExec(const QString& path) {
    QString escaped;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return u'"' + escaped + u'"';
}

void writeFile(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw FileSystemError(QStringLiteral("Cannot write ") + path, static_cast<int>(file.error()));
}

} // namespace

UrlSchemeHandlerPaths urlSchemeHandlerPaths() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return {QDir(data).filePath(QStringLiteral("applications/") + kEntryName),
            QDir(config).filePath(QStringLiteral("mimeapps.list"))};
}

QString withSchemeDefault(const QString& mimeAppsText) {
    QStringList lines = mimeAppsText.split(u'\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString entry = kMimeType + u'=' + kEntryName;

    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == kDefaultsGroup) {
            group = i;
            break;
        }
    }
    if (group < 0) {
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(kDefaultsGroup);
        lines.append(entry);
        return lines.join(u'\n') + u'\n';
    }
    qsizetype end = group + 1;
    while (end < lines.size() && !lines[end].trimmed().startsWith(u'['))
        ++end;
    for (qsizetype i = group + 1; i < end; ++i) {
        if (lines[i].trimmed().startsWith(kMimeType + u'=')) {
            lines[i] = entry;
            return lines.join(u'\n') + u'\n';
        }
    }
    lines.insert(group + 1, entry);
    return lines.join(u'\n') + u'\n';
}

void installUrlSchemeHandler(const QString& executablePath) {
    const UrlSchemeHandlerPaths paths = urlSchemeHandlerPaths();
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Kavro\n"
                                         "Exec=%1 %u\n"
                                         "NoDisplay=true\n"
                                         "Terminal=false\n"
                                         "MimeType=%2;\n")
                              .arg(quotedExec(executablePath), kMimeType);
    writeFile(paths.desktopEntry, entry);

    QString existing;
    QFile mimeApps(paths.mimeApps);
    if (mimeApps.open(QIODevice::ReadOnly))
        existing = QString::fromUtf8(mimeApps.readAll());
    mimeApps.close();
    writeFile(paths.mimeApps, withSchemeDefault(existing));
}

} // namespace kavro
