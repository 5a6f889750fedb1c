#pragma once

// The files that describe the saved index of all documents, beside the index
// itself (see AllDocumentsIndex): "all-ids", what its labels stand for, and
// how every small file of the cache is put in place so a crash never leaves
// half of one. Internal to the storage module.
//
//   writeFileAtomically(path, SavedIDs{generation, ids, leftOut}.encode());
//   const auto saved = SavedIDs::read(path);   // none when damaged
//
// Failures: FileSystemError.

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace kavro {

// What "all-ids" holds: after a fixed header (magic, the generation's 16
// bytes, the two counts as 64-bit numbers), the saved documents' ids, then the
// ids of the documents left out, all as 64-bit numbers in this machine's order.
struct SavedIDs {
    QUuid generation;
    std::vector<qint64> saved;
    std::vector<qint64> leftOut;

    [[nodiscard]] QByteArray encode() const;
    // None when the file is missing or not whole.
    [[nodiscard]] static std::optional<SavedIDs> read(const QString& path);
};

// Puts `bytes` at `path` through a partial file flushed to disk first.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace kavro
