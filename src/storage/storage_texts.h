#pragma once

// The fixed texts of the storage module: its log lines and the texts it stores.
// Behaviour and support tooling depend on them, so they are kept here exactly.

namespace kavro::StorageTexts {

// Start-up of the summary database.
inline constexpr char kFailedToMoveDatabase[] = "Failed to move database";
inline constexpr char kFailedToCreateDirectories[] = "Failed to create database directories";
inline constexpr char kFailedToInitializeStep1[] = "🔥🔥🔥 FAILED TO INITIALIZE DATABASE STEP 1 🔥🔥🔥";
inline constexpr char kFailedToSetupStep2[] = "🔥🔥🔥 FAILED TO SETUP DATABASE STEP 2 🔥🔥🔥";
inline constexpr char kStartingMigrations[] = "Starting database migrations";
inline constexpr char kInitializedDatabase[] = "Initialized SQL Database";

// Migrations.
inline constexpr char kSkippingRecordMigration[] = "Skipping Migration: Record Migration";
inline constexpr char kCompletedRecordMigration[] = "Migration Completed: Record Migration";
inline constexpr char kSkippingTranscriptMigration[] = "Skipping Migration: Transcript Migration";
inline constexpr char kCompletedTranscriptMigration[] = "Migration Completed: Transcript Migration";

// Writes; the first two are followed by the identifier, the third by the list.
inline constexpr char kSavingSummary[] = "Saving summary ";
inline constexpr char kDeletingSummary[] = "Deleting summary ";
inline constexpr char kDeletingSummaries[] = "Deleting Summaries";

// Repair of rows that no longer read; the first is followed by the row.
inline constexpr char kRecoveringRow[] = "Recovering Row";
inline constexpr char kRecoveredRow[] = "Recovered Row";
// A row that cannot be repaired stays in the file as it is; followed by the reason.
inline constexpr char kSkippingDamagedRow[] = "Skipping damaged row";
inline constexpr char kFirstPageNotRead[] = "Could not read the latest summaries ahead of the others:";

// What a repaired row holds where its own value was lost.
inline constexpr char kRecoveredTitle[] = "[RECOVERED]";
inline constexpr char kRecoveredPieceHeader[] = "An Error Has Occurred";
// The two blanks after "has" are part of the text; a Markdown mail link and a
// full stop follow it.
inline constexpr char kRecoveredPieceContentStart[] =
    "An error has occurred which has  corrupted portions of your database. If you see this message, please "
    "contact "
    "the developers at ";

// What the application can show when the database is not working normally;
// each is followed by the reason.
inline constexpr char kDatabaseUnavailable[] = "The summary database could not be opened: ";
inline constexpr char kSummariesNotLoaded[] = "Your summaries could not be loaded: ";

// The decoding error of a location object that names no case, or several.
inline constexpr char kInvalidNumberOfKeys[] = "Invalid number of keys found, expected one.";

// The vector store. "Saved document " is followed by "i/n"; the first two
// migration lines by the paths, the failure line by the error.
inline constexpr char kRemovedOldVectorDatabase[] = "Removed old database at ";
inline constexpr char kMovedOldVectorDatabase[] = "Moved old database from ";
inline constexpr char kFailedToMigrateVectorDatabase[] = "Failed to migrate database from ";
inline constexpr char kPathJoiner[] = " to ";
inline constexpr char kFailedToNormalizeDatabase[] = "Failed to normalize database";
inline constexpr char kAdditionPagesNotRead[] = "Could not read ahead the pages of the next addition:";
inline constexpr char kFailedToOpenVectorDatabase[] = "Failed to open vector database";
// The saved index of all documents could not be written when the store was idle; followed by the error.
inline constexpr char kFailedToWriteVectorIndex[] = "Failed to write the vector index";
inline constexpr char kSavedDocument[] = "Saved document ";
inline constexpr char kDoneSavingResults[] = "Done saving results";
inline constexpr char kDoneSavingCancelled[] =
    "Done saving results, however summary was cancelled so deleting embeddings.";
// A cancelled summary whose embeddings could not be removed after a failed save; followed by the error.
inline constexpr char kFailedToDeleteCancelledEmbeddings[] =
    "Failed to delete embeddings of cancelled summary";
// Documents that cannot take part in an index (another width, or an embedding
// that no longer reads); followed by their number and the index's width.
inline constexpr char kDocumentsLeftOutOfIndex[] = "Documents left out of the vector index:";
// The keys of the metadata kept beside the vector index cache file "all".
inline constexpr char kIndexMetadataWidthKey[] = "width";
inline constexpr char kIndexMetadataDocumentsKey[] = "documents";
inline constexpr char kIndexMetadataTrainedOnKey[] = "trainedOn";
inline constexpr char kIndexMetadataGenerationKey[] = "generation";

// The wipe of local data (account deletion, the developer rows). Each is
// logged at level 2 with the error as a second item; the wipe goes on.
inline constexpr char kFailedToDeleteVectorData[] = "Failed to delete vector data";
inline constexpr char kFailedToDeleteOpenGraphCache[] = "Failed to delete open graph cache";
inline constexpr char kFailedToDeleteChats[] = "Failed to delete chats";
inline constexpr char kFailedToDeleteMeetings[] = "Failed to delete meetings";
inline constexpr char kFailedToDeleteTranscripts[] = "Failed to delete transcripts";
inline constexpr char kFailedToDeleteModels[] = "Failed to delete models";
inline constexpr char kFailedToDeleteTemporaryFiles[] = "Failed to delete temporary files";

} // namespace kavro::StorageTexts
