#pragma once

// What the summary handlers need of the content downloader: the page, file or
// video at a URL fetched and cleaned into text, and that text kept in the
// temporary summary text file for the embedding engine.
//
// The application gives the handlers the content downloader through this
// interface; tests give a scripted one. Calls come from the engine's thread.

#include "storage/summary.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QUrl>

namespace kavro {

// Title, cleaned text and kind of a fetched source.
struct DownloadedContent {
    QString title;
    QString content;
    SummaryType type = SummaryType::article;

    friend bool operator==(const DownloadedContent&, const DownloadedContent&) = default;
};

class SummaryContentSource {
public:
    virtual ~SummaryContentSource() = default;

    // Fetches and cleans `url`; throws the fetch's or the cleaner's error.
    [[nodiscard]] virtual QCoro::Task<DownloadedContent> downloadAndClean(QUrl url) = 0;
    // Writes `content` to the temporary summary text of `summaryURL`; throws the file system's error.
    virtual void saveTmpSummaryContent(const QString& content, const QUrl& summaryURL) = 0;
    // Removes the temporary summary text of `summaryURL`; never throws.
    virtual void deleteTmpSummaryContent(const QUrl& summaryURL) = 0;

protected:
    SummaryContentSource() = default;
    SummaryContentSource(const SummaryContentSource&) = default;
    SummaryContentSource& operator=(const SummaryContentSource&) = default;
};

} // namespace kavro
