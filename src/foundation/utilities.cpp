#include "foundation/utilities.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

namespace Utilities {

namespace {

QString bundleIdentifier() {
    return QString::fromLatin1(kBundleIdentifier);
}

} // namespace

void makeFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return;
    const QString folder = QDir::cleanPath(path);
    // Made the user's alone by mkdir itself: a folder made with the umask's
    // mode and tightened afterwards is open to others in between. Its parents
    // (Documents, .local/share) are the user's, made as the user makes them.
    errno = 0;
    const bool made = QDir().mkpath(QFileInfo(folder).absolutePath()) &&
                      (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) == 0 || errno == EEXIST) &&
                      QFileInfo(folder).isDir();
    if (!made) {
        const int code = errno != 0 && errno != EEXIST ? errno : EIO;
        throw FileSystemError(QStringLiteral("Could not create the folder %1").arg(path), code);
    }
}

bool restrictToOwner(QFileDevice& file) {
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

namespace {
// Scopes on several threads follow one another, so each puts back the mask it found.
std::mutex& creationMaskMutex() {
    static std::mutex mutex;
    return mutex;
}
} // namespace

OwnerOnlyCreation::OwnerOnlyCreation() {
    creationMaskMutex().lock();
    m_previous = ::umask(S_IRWXG | S_IRWXO);
}

OwnerOnlyCreation::~OwnerOnlyCreation() {
    ::umask(static_cast<mode_t>(m_previous));
    creationMaskMutex().unlock();
}

int tightenPrivateFolder(const QString& root) {
    namespace fs = std::filesystem;
    constexpr fs::perms others = fs::perms::group_all | fs::perms::others_all;
    int changed = 0;
    const auto tighten = [&changed](const fs::path& path, const fs::file_status& status) {
        const bool folder = fs::is_directory(status);
        if (!folder && !fs::is_regular_file(status))
            return; // links (never followed), sockets, ...: left alone
        const fs::perms owner =
            folder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
        const fs::perms now = status.permissions();
        const fs::perms wanted = (now & fs::perms::owner_all) | owner;
        if ((now & (fs::perms::owner_all | others)) == wanted)
            return;
        std::error_code error;
        fs::permissions(path, wanted, fs::perm_options::replace, error);
        if (!error)
            ++changed;
    };
    std::error_code error;
    const fs::path top(QFile::encodeName(root).toStdString());
    const fs::file_status topStatus = fs::symlink_status(top, error);
    if (error || !fs::is_directory(topStatus))
        return 0;
    tighten(top, topStatus);
    for (fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (!statusError)
            tighten(it->path(), status);
    }
    return changed;
}

QString applicationSupportDirectory() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        throw ASError(ASErrorCase::supportDirectoryDoesNotExist,
                      QStringLiteral("No application-support folder for this user"));
    const QString path = QDir(base).filePath(bundleIdentifier());
    makeFolder(path);
    return path;
}

QString applicationSupportURL(const QString& name, const QString& extension) {
    QString fileName = name;
    if (!extension.isEmpty())
        fileName += QLatin1Char('.') + extension;
    return QDir(applicationSupportDirectory()).filePath(fileName);
}

QString chatsDirectory() {
    const QString path = applicationSupportURL(QStringLiteral("chats"));
    makeFolder(path);
    return path;
}

QString temporaryDirectory() {
    // /tmp is shared between users on Linux: keep our own folder private and refuse
    // one that someone else planted under our name.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QString path =
        QDir(base).filePath(bundleIdentifier() + QStringLiteral("-") + QString::number(getuid()));
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        throw FileSystemError(QStringLiteral("Could not create the folder %1").arg(path), errno);
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        throw FileSystemError(QStringLiteral("Could not inspect the folder %1").arg(path), errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid())
        throw FileSystemError(QStringLiteral("The folder %1 is not ours").arg(path), EACCES);
    return path;
}

QString meetingsDirectory() {
    return applicationSupportURL(QStringLiteral("meetings"));
}

QString transcriptsDirectory() {
    return applicationSupportURL(QStringLiteral("transcripts"));
}

QString openGraphCacheURL() {
    return applicationSupportURL(QStringLiteral("OpenGraphCache"), QStringLiteral("json"));
}

QString logsDirectory() {
    const QString path = applicationSupportURL(QStringLiteral("logs"));
    makeFolder(path);
    return path;
}

QString documentsProductDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral("Documents"));
    const QString path = QDir(base).filePath(QString::fromLatin1(kProductFolderName));
    makeFolder(path);
    return path;
}

QString diagnosticReportsDirectory() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(bundleIdentifier() + QStringLiteral("/logs/DiagnosticReports"));
}

namespace {

constexpr qsizetype kMaximumFileNameBytes = 120;
constexpr qsizetype kHashLength = 12;

QString substituted(const QString& text) {
    QString result = text;
    for (const QChar c : {QChar('/'), QChar(':'), QChar('\\'), QChar('.'), QChar('\''), QChar(' ')})
        result.replace(c, QLatin1Char('-'));
    return result;
}

// Shortens `name` by whole characters and appends a hash of the original text.
QString withHash(QString name, const QString& original) {
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(original.toUtf8(), QCryptographicHash::Sha256).toHex().left(kHashLength));
    while (name.toUtf8().size() > kMaximumFileNameBytes - kHashLength - 1) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return name + QLatin1Char('-') + hash;
}

} // namespace

QString sanitizedFileName(const QString& text) {
    const QString name = substituted(text);
    if (name.toUtf8().size() > kMaximumFileNameBytes)
        return withHash(name, text);
    return name;
}

QString fileNameFor(const QString& text) {
    QString name = substituted(text);
    // Control characters cannot be part of a name either.
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c == QChar(0x7f))
            c = QLatin1Char('-');
    }
    if (name != text || name.isEmpty() || name.toUtf8().size() > kMaximumFileNameBytes)
        return withHash(name, text);
    return name;
}

QString firstName(const QString& fullName) {
    const qsizetype blank = fullName.indexOf(QLatin1Char(' '));
    return blank < 0 ? fullName : fullName.left(blank);
}

QString userFullName() {
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr)
        return {};
    QString gecos = QString::fromLocal8Bit(entry->pw_gecos != nullptr ? entry->pw_gecos : "");
    gecos = gecos.section(QLatin1Char(','), 0, 0).trimmed();
    if (!gecos.isEmpty())
        return gecos;
    return QString::fromLocal8Bit(entry->pw_name != nullptr ? entry->pw_name : "");
}

QString userFirstName() {
    return firstName(userFullName());
}

QString unscrambleKey(const QString& text) {
    // ROT47 over "!" .. "~": applying it twice gives the input back.
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 33 && u <= 126)
            result.append(QChar(static_cast<char16_t>(33 + ((u - 33 + 47) % 94))));
        else
            result.append(c);
    }
    return result;
}

} // namespace Utilities

bool isToday(const QDateTime& date, const QDateTime& now) {
    return date.toLocalTime().date() == now.toLocalTime().date();
}

} // namespace kavro
