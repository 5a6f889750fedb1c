#pragma once

// The chat-history file of one summary: the whole conversation about it, in
// the chats folder under the summary's id with no extension (the same folder
// holds "<id>.json", the summary's suggested questions; the two are separate).
//
//   ChatHistoryFile::write(summary.id(), chats);        // throws
//   const QList<Chat> chats = ChatHistoryFile::read(summary.id());   // throws
//
// A write replaces the file atomically (QSaveFile), so a crash leaves the old
// conversation or the new one; an empty conversation never replaces an
// existing file (it is written as "[]" only where there is none). A file that
// does not decode is moved aside to "<id>.bak" (replacing an older one) before
// the error is thrown, so no later write destroys what it held. An id that is
// not a plain name (letters, digits, "-" and "_") names no file:
// ChatFileError::invalidSummaryID.
//
// Thread contract: any thread; the file is the only shared state.

#include "chat/chat.h"

#include <QList>
#include <QString>

namespace kavro {

class ChatHistoryFile final {
public:
    // "<chats folder>/<id>"; throws ChatFileError::invalidSummaryID or the folder's error.
    [[nodiscard]] static QString path(const QString& summaryId);

    // Writes `chats` in list order; throws as path(), or FileSystemError.
    static void write(const QString& summaryId, const QList<Chat>& chats);

    // The saved conversation, oldest first (equal dates keep their file order).
    // Throws as path(), FileSystemError for a missing or unreadable file, or
    // ChatFileError::undecodableFile (the file then lies at "<id>.bak").
    [[nodiscard]] static QList<Chat> read(const QString& summaryId);
};

} // namespace kavro
