#include "summarization/summary_temp_url_processor.h"

#include "foundation/kavro_error.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "summarization/summarization_texts.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <exception>

namespace kavro {

namespace Texts = SummarizationTexts;

QString SummaryTempURLProcessor::fileName(const QUrl& summaryURL) {
    return Utilities::fileNameFor(summaryURL.toString(QUrl::FullyEncoded)) +
           QLatin1String(Texts::kTemporaryTextExtension);
}

QString SummaryTempURLProcessor::tmpSummaryContentPath(const QUrl& summaryURL) {
    return QDir(Utilities::temporaryDirectory()).filePath(fileName(summaryURL));
}

void SummaryTempURLProcessor::saveTmpSummaryContent(const QString& content, const QUrl& summaryURL) {
    const QString path = tmpSummaryContentPath(summaryURL);
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()),
                              errno != 0 ? errno : EIO);
    const QByteArray bytes = content.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileSystemError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()),
                              errno != 0 ? errno : EIO);
    KLOG(LogLevel::kLifecycle, Texts::kSavedSummaryContent, QUrl::fromLocalFile(path));
}

void SummaryTempURLProcessor::deleteTmpSummaryContent(const QUrl& summaryURL) {
    QString path;
    try {
        path = tmpSummaryContentPath(summaryURL);
    } catch (...) {
        KLOG(LogLevel::kLifecycle, Texts::kDidNotDeleteSummary, summaryURL, std::current_exception());
        return;
    }
    QFile file(path);
    if (!file.exists())
        return;
    if (file.remove())
        KLOG(LogLevel::kLifecycle, Texts::kDeletedTmpSummaryContent, summaryURL);
    else
        KLOG(LogLevel::kLifecycle, Texts::kDidNotDeleteSummary, summaryURL, file.errorString());
}

} // namespace kavro
