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

constexpr QLatin1StringView kMimeType{"x-scheme-handler/kavro"};
constexpr QLatin1StringView kDefaultsGroup{"[Default Applications]"};
constexpr QLatin1StringView kEntryGroup{"[Desktop Entry]"};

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

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeFile(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw FileSystemError(QStringLiteral("Cannot write ") + path, static_cast<int>(file.error()));
}

// The lines of `group` in a key file, without the group's header.
QStringList groupLines(const QString& text, QLatin1StringView group) {
    QStringList lines;
    bool inGroup = false;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'['))
            inGroup = trimmed == group;
        else if (inGroup)
            lines << trimmed;
    }
    return lines;
}

// Whether a desktop entry's text accepts the scheme and is not hidden (a
// hidden entry stands for a deleted one).
bool acceptsScheme(const QString& entryText) {
    bool accepts = false;
    for (const QString& line : groupLines(entryText, kEntryGroup)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1StringView("Hidden") && value == QLatin1StringView("true"))
            return false;
        if (key == QLatin1StringView("MimeType"))
            accepts = value.split(u';', Qt::SkipEmptyParts).contains(kMimeType);
    }
    return accepts;
}

} // namespace

UrlSchemeHandlerPaths urlSchemeHandlerPaths() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return {QDir(data).filePath(QStringLiteral("applications/") + kOwnDesktopEntryName),
            QDir(config).filePath(QStringLiteral("mimeapps.list"))};
}

QString installedUrlSchemeEntry() {
    // The desktop reads the first entry of a name it finds, the user's folder first.
    const QString entry =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, kInstalledDesktopEntryName);
    return !entry.isEmpty() && acceptsScheme(readText(entry)) ? entry : QString();
}

QString schemeDefault(const QString& mimeAppsText) {
    for (const QString& line : groupLines(mimeAppsText, kDefaultsGroup)) {
        if (line.startsWith(kMimeType + u'='))
            return line.mid(kMimeType.size() + 1).split(u';', Qt::SkipEmptyParts).value(0).trimmed();
    }
    return {};
}

QString withSchemeDefault(const QString& mimeAppsText, QLatin1StringView entryName) {
    QStringList lines = mimeAppsText.split(u'\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString entry = kMimeType + u'=' + entryName;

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

UrlSchemeHandler registerUrlSchemeHandler(const QString& executablePath) {
    const UrlSchemeHandlerPaths paths = urlSchemeHandlerPaths();
    const QString existing = readText(paths.mimeApps);

    if (!installedUrlSchemeEntry().isEmpty()) {
        if (schemeDefault(existing) == kOwnDesktopEntryName)
            writeFile(paths.mimeApps, withSchemeDefault(existing, kInstalledDesktopEntryName));
        QFile::remove(paths.desktopEntry);
        return UrlSchemeHandler::installedEntry;
    }

    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Kavro\n"
                                         "Exec=%1 %u\n"
                                         "NoDisplay=true\n"
                                         "Terminal=false\n"
                                         "MimeType=%2;\n")
                              .arg(quotedExec(executablePath), kMimeType);
    writeFile(paths.desktopEntry, entry);
    writeFile(paths.mimeApps, withSchemeDefault(existing));
    return UrlSchemeHandler::ownEntry;
}

} // namespace kavro
