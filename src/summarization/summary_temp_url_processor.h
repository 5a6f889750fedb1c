#pragma once

// Keeps the downloaded text of a summary in a file of the user's private
// temporary folder until the summary is embedded or deleted.
//
//   SummaryTempURLProcessor::saveTmpSummaryContent(results.content, url);   // throws
//   const QString path = SummaryTempURLProcessor::tmpSummaryContentPath(url);  // for readers
//   SummaryTempURLProcessor::deleteTmpSummaryContent(url);                  // never throws
//
// One file per URL in this run's folder, "run-<process id>" inside
// Utilities::temporaryDirectory() (both mode 0700): its name is the URL's
// sanitised text shortened where needed, with a hash of the whole URL, so two
// URLs never share a file and no name is too long. The file holds the text as
// UTF-8, nothing added; a save replaces it atomically, so a reader sees the
// old text or the new one, never a part.
//
// A run that ends normally removes its folder (removeRunFolder()); the folders
// of runs that were killed or crashed are swept at the next start
// (sweepEndedRuns()), so no page text outlives the run that fetched it.
//
// Thread contract: any thread; saves for the same URL race only at the file,
// and the last whole file wins.

#include <QString>
#include <QUrl>

namespace kavro {

class SummaryTempURLProcessor final {
public:
    // Throws FileSystemError when the folder cannot be had or the file cannot be written.
    static void saveTmpSummaryContent(const QString& content, const QUrl& summaryURL);

    // Logs what it did or why it could not; a missing file is not logged.
    static void deleteTmpSummaryContent(const QUrl& summaryURL);

    // Where the text of `summaryURL` lives; throws as Utilities::temporaryDirectory().
    [[nodiscard]] static QString tmpSummaryContentPath(const QUrl& summaryURL);

    // The file's name, without a folder.
    [[nodiscard]] static QString fileName(const QUrl& summaryURL);

    // This run's folder, made (0700) when missing; throws as Utilities::temporaryDirectory().
    [[nodiscard]] static QString runFolder();
    // Removes the folders of runs whose process has ended, with their files;
    // returns how many went. Never throws (what cannot be removed is logged).
    static int sweepEndedRuns();
    // Removes this run's folder with its files: the run is ending. Never throws.
    static void removeRunFolder();
};

} // namespace kavro
