#include "chat/chat_history_file.h"

#include "chat/chat_texts.h"
#include "foundation/kavro_error.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "storage/storage_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>

namespace kavro {

namespace {

namespace Texts = ChatTexts;

bool isPlainName(const QString& id) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return plain.match(id).hasMatch();
}

[[noreturn]] void fileFailure(const QString& what, const QString& path, const QFileDevice& file) {
    throw FileSystemError(QStringLiteral("Could not %1 %2: %3").arg(what, path, file.errorString()),
                          errno != 0 ? errno : EIO);
}

// Keeps what an undecodable file held: the newest such file wins the backup name.
void moveAside(const QString& path) {
    const QString backup = path + QString::fromLatin1(Texts::kBackupExtension);
    QFile::remove(backup);
    if (QFile::rename(path, backup))
        KLOG(LogLevel::kRecoverable, Texts::kMovedUndecodableHistory, backup);
}

} // namespace

QString ChatHistoryFile::path(const QString& summaryId) {
    if (!isPlainName(summaryId))
        throw ChatFileError(ChatFileErrorCase::invalidSummaryID,
                            QStringLiteral("%1 cannot name a file").arg(summaryId));
    return QDir(Utilities::chatsDirectory()).filePath(summaryId);
}

void ChatHistoryFile::write(const QString& summaryId, const QList<Chat>& chats) {
    const QString filePath = path(summaryId);
    if (chats.isEmpty() && QFileInfo::exists(filePath))
        return;
    const QByteArray bytes = encodeChats(chats);
    QSaveFile file(filePath);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        fileFailure(QStringLiteral("write"), filePath, file);
    Utilities::restrictToOwner(file);
    if (file.write(bytes) != bytes.size() || !file.commit())
        fileFailure(QStringLiteral("write"), filePath, file);
}

QList<Chat> ChatHistoryFile::read(const QString& summaryId) {
    const QString filePath = path(summaryId);
    QFile file(filePath);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        fileFailure(QStringLiteral("read"), filePath, file);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fileFailure(QStringLiteral("read"), filePath, file);
    file.close();
    try {
        return sortedByCreationDate(decodeChats(bytes));
    } catch (const ChatFileError&) {
        moveAside(filePath);
        throw;
    }
}

} // namespace kavro
