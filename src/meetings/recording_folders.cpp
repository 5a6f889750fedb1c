#include "meetings/recording_folders.h"

#include "foundation/error_codes.h"
#include "meetings/meetings_texts.h"
#include "meetings/wave_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kavro {

RecordedMeetingFiles::RecordedMeetingFiles(QString folder)
    : m_folder(std::move(folder)) {}

QString RecordedMeetingFiles::systemOutput() const {
    return QDir(m_folder).filePath(QString::fromLatin1(MeetingsTexts::kSystemFileName));
}

QString RecordedMeetingFiles::externalOutput() const {
    return QDir(m_folder).filePath(QString::fromLatin1(MeetingsTexts::kExternalFileName));
}

} // namespace kavro

namespace kavro::RecordingFolders {

namespace {

QString confirmedPath(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(kConfirmedFileName));
}

int openFolder(const QString& folder) {
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The "meetings" folder, locked while its contents change: waits for the
// other holder (who holds it for a moment only).
std::unique_ptr<FolderLock> lockParent(const QString& folder) {
    const int descriptor = openFolder(folder);
    if (descriptor < 0)
        return nullptr;
    auto lock = std::make_unique<FolderLock>(descriptor);
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
    return lock;
}

} // namespace

FolderLock::FolderLock(int descriptor)
    : m_descriptor(descriptor) {}

FolderLock::~FolderLock() {
    ::close(m_descriptor); // releases the lock
}

std::unique_ptr<FolderLock> tryLock(const QString& folder) {
    const int descriptor = openFolder(folder);
    if (descriptor < 0)
        return nullptr;
    auto lock = std::make_unique<FolderLock>(descriptor);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
        return nullptr;
    return lock;
}

std::unique_ptr<FolderLock> makeLocked(const QString& folder) {
    const QString parent = QFileInfo(QDir::cleanPath(folder)).absolutePath();
    if (!QDir().mkpath(parent))
        throw FileSystemError(QStringLiteral("Could not create the folder ") + parent, errno);
    const std::unique_ptr<FolderLock> parentLock = lockParent(parent);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw FileSystemError(QStringLiteral("Could not create the recording folder ") + folder, errno);
    std::unique_ptr<FolderLock> lock = tryLock(folder);
    if (!lock)
        throw FileSystemError(QStringLiteral("The recording folder is in use: ") + folder, EBUSY);
    return lock;
}

void markConfirmed(const QString& folder) {
    QFile mark(confirmedPath(folder));
    if (!mark.open(QIODevice::WriteOnly | QIODevice::Truncate) || !mark.flush())
        throw FileSystemError(
            QStringLiteral("Could not mark the meeting in %1 as kept: %2").arg(folder, mark.errorString()),
            EIO);
}

bool isConfirmed(const QString& folder) {
    return QFileInfo(confirmedPath(folder)).isFile();
}

std::vector<Leftover> claimLeftovers(const QString& meetingsFolder) {
    std::vector<Leftover> leftovers;
    const std::unique_ptr<FolderLock> parentLock = lockParent(meetingsFolder);
    const QFileInfoList entries =
        QDir(meetingsFolder)
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                           QDir::Time | QDir::Reversed);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (!entry.isDir() || entry.isSymLink()) {
            QFile::remove(path); // nothing of ours
            continue;
        }
        std::unique_ptr<FolderLock> held = tryLock(path);
        if (!held)
            continue; // another running instance records into it
        if (isConfirmed(path))
            leftovers.push_back({path, std::shared_ptr<FolderLock>(std::move(held))});
        else
            QDir(path).removeRecursively();
    }
    return leftovers;
}

void repairWaveFiles(const QString& folder) {
    for (const char* name : {MeetingsTexts::kSystemFileName, MeetingsTexts::kExternalFileName})
        WaveFileWriter::repairHeader(QDir(folder).filePath(QString::fromLatin1(name)));
}

} // namespace kavro::RecordingFolders
