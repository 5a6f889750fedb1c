#include "summarization/summary_temp_url_processor.h"

#include "foundation/kavro_error.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "summarization/summarization_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <exception>
#include <limits>

#include <signal.h>
#include <sys/stat.h>

namespace kavro {

namespace Texts = SummarizationTexts;

QString SummaryTempURLProcessor::fileName(const QUrl& summaryURL) {
    return Utilities::fileNameFor(summaryURL.toString(QUrl::FullyEncoded)) +
           QLatin1String(Texts::kTemporaryTextExtension);
}

namespace {

const QLatin1String kRunPrefix{"run-"};

// Whether the process that made folder "run-<pid>" still runs (a pid the
// system reuses keeps a folder a while longer, which does no harm).
bool runHasEnded(const QString& folderName) {
    bool isNumber = false;
    const qint64 pid = folderName.mid(kRunPrefix.size()).toLongLong(&isNumber);
    if (!isNumber || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

QString SummaryTempURLProcessor::runFolder() {
    const QString path = QDir(Utilities::temporaryDirectory())
                             .filePath(kRunPrefix + QString::number(QCoreApplication::applicationPid()));
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        throw FileSystemError(QStringLiteral("Could not create the folder %1").arg(path), errno);
    return path;
}

int SummaryTempURLProcessor::sweepEndedRuns() {
    QString base;
    try {
        base = Utilities::temporaryDirectory();
    } catch (const std::exception& error) {
        KLOG(LogLevel::kRecoverable, Texts::kCouldNotSweepRuns, error);
        return 0;
    }
    int swept = 0;
    const QStringList runs =
        QDir(base).entryList({kRunPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& run : runs) {
        if (!runHasEnded(run))
            continue;
        if (QDir(QDir(base).filePath(run)).removeRecursively())
            ++swept;
        else
            KLOG(LogLevel::kRecoverable, Texts::kCouldNotSweepRuns, run);
    }
    if (swept > 0)
        KLOG(LogLevel::kLifecycle, Texts::kSweptEndedRuns, swept);
    return swept;
}

void SummaryTempURLProcessor::removeRunFolder() {
    try {
        const QString path = QDir(Utilities::temporaryDirectory())
                                 .filePath(kRunPrefix + QString::number(QCoreApplication::applicationPid()));
        if (QFileInfo::exists(path) && !QDir(path).removeRecursively())
            KLOG(LogLevel::kRecoverable, Texts::kCouldNotSweepRuns, path);
    } catch (const std::exception& error) {
        KLOG(LogLevel::kRecoverable, Texts::kCouldNotSweepRuns, error);
    }
}

QString SummaryTempURLProcessor::tmpSummaryContentPath(const QUrl& summaryURL) {
    return QDir(runFolder()).filePath(fileName(summaryURL));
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
