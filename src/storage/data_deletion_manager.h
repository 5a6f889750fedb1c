#pragma once

// DataDeletionManager: wipes the user's local data, one kind at a time or all
// at once (account deletion). The kinds: the embeddings of stored summaries
// (and the vector store's files), the summaries, the chat files, the
// link-preview cache, meeting recordings and transcripts, the downloaded
// models, the temporary folder, and most stored settings.
//
//   DataDeletionManager wipe({.database = database, .vectorStore = &store,
//                             .defaults = defaults,
//                             .deleteLanguageModels = [&] { ModelManager::deleteAllModels(...); }});
//   co_await wipe.deleteAllContent();   // throws only when the summaries could not be deleted
//
// The wipe never follows a symbolic link out of the folder it empties: a link
// is removed, what it points at stays. The temporary folder is removed only
// when it is a named child of the system's temporary folder, never that
// folder itself. A kind that is already gone (no collection for a summary, no
// cache file, no folder) counts as deleted.
//
// Thread contract: the owner's thread (the main thread). The database and the
// vector store do their work on their own workers; the file operations are
// small and run on the calling thread. The collaborators must outlive every
// call.

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>

namespace kavro {

class SQLDatabase;
class UserDefaults;
class VectorDB;

class DataDeletionManager final {
public:
    struct Environment {
        SQLDatabase& database;
        // Absent where no vector store runs: the embedding steps do nothing.
        VectorDB* vectorStore = nullptr;
        UserDefaults& defaults;
        // Delete the downloaded models of each kind and forget them; each may
        // throw. Absent: nothing to delete.
        std::function<void()> deleteLanguageModels;
        std::function<void()> deleteTranscriptionModels;
    };

    explicit DataDeletionManager(Environment environment);

    // Removes the vector-store collection of every stored summary. A summary
    // without one counts as done; any other failure is logged and the next
    // summary is tried. Never throws.
    [[nodiscard]] QCoro::Task<void> deleteAllEmbeddings();
    // Removes every stored summary and forgets the database's undo steps, so
    // no wiped summary can be brought back. Throws the database's error.
    [[nodiscard]] QCoro::Task<void> deleteAllSummaries();
    // Everything: embeddings and vector-store files, summaries (a failure there
    // ends the wipe with that error, before any file is touched), the
    // link-preview cache, chats, meetings, transcripts, models, the temporary
    // folder; then the settings reset and onboarding stage 0. A failure of a
    // file step is logged and the wipe goes on.
    [[nodiscard]] QCoro::Task<void> deleteAllContent();

    // Each throws the folder lookup's or the file system's error.
    static void deleteOpenGraphCache();
    static void deleteChats();
    static void deleteMeetings();
    static void deleteTranscripts();
    static void deleteTemporaryDirectory();
    // Removes the folder or file at `path` without following links inside it;
    // nothing when nothing is there. Throws FileSystemError.
    static void removeItem(const QString& path);

    // Removes the eighteen settings of an installation's state and registers
    // the launch defaults again. Never fails.
    void resetDefaults();

private:
    Environment m_environment;
};

} // namespace kavro
