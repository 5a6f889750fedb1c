#include "models/model_download_task.h"

#include "foundation/clock.h"
#include "foundation/failure_cases.h"
#include "foundation/log.h"
#include "foundation/worker_call.h"
#include "models/models_errors.h"
#include "models/models_texts.h"

#include <QCoro/QCoroFuture>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace kavro {

namespace {

struct MoveOutcome {
    bool replacedOld = false;
    bool checksumDiffers = false;
    QString error; // empty on success
};

// The SHA-256 of the file at `path`, in lower-case hex; empty when it cannot be read.
QByteArray fileSha256(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

// Checks the finished file (when its SHA-256 is catalogued), makes it durable,
// then swaps it in for the old model in one rename: the old file is never
// removed before the new one is in place.
MoveOutcome moveIntoPlace(const QString& partialPath, const QString& destination,
                          const QByteArray& sha256Hex) {
    MoveOutcome outcome;
    if (!sha256Hex.isEmpty() && fileSha256(partialPath) != sha256Hex.toLower()) {
        outcome.checksumDiffers = true;
        return outcome;
    }
    const QByteArray partial = QFile::encodeName(partialPath);
    const int descriptor = ::open(partial.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0 || ::fsync(descriptor) != 0) {
        outcome.error = QString::fromLocal8Bit(std::strerror(errno));
        if (descriptor >= 0)
            ::close(descriptor);
        return outcome;
    }
    ::close(descriptor);
    const std::filesystem::path target(QFile::encodeName(destination).toStdString());
    std::error_code error;
    outcome.replacedOld = std::filesystem::exists(std::filesystem::symlink_status(target, error));
    std::filesystem::rename(std::filesystem::path(partial.toStdString()), target, error);
    if (error)
        outcome.error = QString::fromStdString(error.message());
    return outcome;
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

ModelDownloadTask::ModelDownloadTask(int model, Source source, QNetworkAccessManager& network,
                                     const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_source(std::move(source))
    , m_network(network)
    , m_clock(clock) {}

ModelDownloadTask::~ModelDownloadTask() {
    closeReply();
    if (m_state == State::downloading && !resumable())
        discardPartial();
}

void ModelDownloadTask::closeReply() {
    if (!m_reply)
        return;
    disconnect(m_reply, nullptr, this, nullptr);
    if (m_reply->isRunning())
        m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

QString ModelDownloadTask::partialPath() const {
    return m_source.destination + ModelsTexts::partialFileSuffix;
}

void ModelDownloadTask::start() {
    if (m_state != State::idle)
        return;
    KLOG(LogLevel::kLifecycle, ModelsTexts::creatingDownloadTask);
    m_state = State::downloading;
    setDownloading(true);

    std::exception_ptr early;
    if (!isWebAddress(m_source.url)) {
        early = std::make_exception_ptr(
            ModelDownloadError(ModelDownloadErrorCase::invalidURL, m_source.url.toDisplayString()));
    } else {
        QDir().mkpath(QFileInfo(m_source.destination).absolutePath());
        m_partial = std::make_unique<QFile>(partialPath());
        // What an earlier attempt left is continued, where that is safe.
        const QIODevice::OpenMode mode =
            resumable() ? QIODevice::ReadWrite : QIODevice::WriteOnly | QIODevice::Truncate;
        if (!m_partial->open(mode) || !m_partial->seek(m_partial->size()))
            early = std::make_exception_ptr(
                ModelDownloadError(ModelDownloadErrorCase::fileNotSaved, m_partial->errorString()));
        else
            m_written = m_partial->size();
        if (!early && m_source.expectedSize > 0 && m_written >= m_source.expectedSize) {
            // Nothing left to ask for: a whole (or overlong) leftover is heard again from the start.
            m_partial->resize(0);
            m_written = 0;
        }
    }
    if (early) {
        // Reported from the event loop, like every other ending, so callers
        // that react by dropping the task are not inside start().
        QMetaObject::invokeMethod(
            this, [this, early] { fail(early); }, Qt::QueuedConnection);
        return;
    }
    request();
    KLOG(LogLevel::kLifecycle, ModelsTexts::startedDownloadTask);
}

void ModelDownloadTask::request() {
    ++m_attempts;
    m_attemptStart = m_written;
    m_statusChecked = false;
    QNetworkRequest request(m_source.url);
    request.setTransferTimeout(static_cast<int>(kIdleTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The bytes as stored: a compressed transfer would make the announced
    // length that of the compressed body.
    request.setRawHeader("Accept-Encoding", "identity");
    if (m_written > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_written) + '-');
        KLOG(LogLevel::kLifecycle, ModelsTexts::resumingDownloadAt, m_written);
    }
    m_reply = m_network.get(request);
    KLOG(LogLevel::kDetail, ModelsTexts::createdTask);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &ModelDownloadTask::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &ModelDownloadTask::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &ModelDownloadTask::onFinished);
}

void ModelDownloadTask::cancel() {
    if (m_state == State::idle) {
        m_cancelled = true;
        m_state = State::downloading;
        QMetaObject::invokeMethod(this, &ModelDownloadTask::endCancelled, Qt::QueuedConnection);
        return;
    }
    if (m_state != State::downloading || m_cancelled)
        return;
    m_cancelled = true;
    if (m_reply)
        m_reply->abort(); // ends in onFinished
    else
        QMetaObject::invokeMethod(this, &ModelDownloadTask::endCancelled, Qt::QueuedConnection);
}

void ModelDownloadTask::onMetaData() {
    if (m_state != State::downloading || !m_reply || m_statusChecked || m_error)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return; // a redirect's answer: the one it leads to decides
    m_statusChecked = true;
    const int code = status.toInt();
    if (code == 206) {
        // "bytes 1000-1999/2000": only the rest of our file may be appended.
        const QByteArray range = m_reply->rawHeader("Content-Range");
        const qsizetype from = range.indexOf(' ') + 1;
        bool parsed = false;
        const qint64 start = range.mid(from, range.indexOf('-') - from).toLongLong(&parsed);
        if (!parsed || start != m_attemptStart) {
            m_error = std::make_exception_ptr(ModelDownloadError(
                ModelDownloadErrorCase::badStatus,
                QStringLiteral("a range other than the one asked for (%1)").arg(QString::fromLatin1(range))));
            m_reply->abort(); // ends in onFinished
            return;
        }
        refuseOtherLength();
        return;
    }
    if (code < 200 || code >= 300)
        return; // refused with its status once the reply ends
    // A range asked for and the whole file sent: start over.
    if (m_written > 0 && code == 200) {
        KLOG(LogLevel::kLifecycle, ModelsTexts::restartingDownload);
        m_partial->resize(0);
        m_partial->seek(0);
        m_written = 0;
        m_attemptStart = 0;
    }
    refuseOtherLength();
}

void ModelDownloadTask::refuseOtherLength() {
    const qint64 announced = announcedLength();
    if (m_source.expectedSize <= 0 || announced < 0 || announced == m_source.expectedSize)
        return;
    // Another file than catalogued: none of it is worth fetching.
    m_error = std::make_exception_ptr(ModelDownloadError(
        ModelDownloadErrorCase::sizeMismatch,
        QString::fromLatin1(ModelsTexts::otherLengthAnnounced).arg(announced).arg(m_source.expectedSize)));
    m_reply->abort(); // ends in onFinished
}

bool ModelDownloadTask::acceptStatus() {
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true;
    const int code = status.toInt();
    if (code >= 200 && code < 300)
        return true;
    if (!m_error)
        m_error = std::make_exception_ptr(ModelDownloadError(ModelDownloadErrorCase::badStatus,
                                                             QStringLiteral("HTTP status %1").arg(code)));
    return false;
}

void ModelDownloadTask::onReadyRead() {
    if (m_state != State::downloading || !m_reply || m_error)
        return;
    onMetaData();
    if (!acceptStatus()) {
        // An error page is read and dropped, never kept. The reply is left to
        // end on its own: the network layer reports its own error for the
        // status, which an abort here would race.
        m_reply->readAll();
        return;
    }
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    if (m_source.expectedSize > 0 && m_written + data.size() > m_source.expectedSize) {
        // Never fill the disk with more than the model can be.
        m_error = std::make_exception_ptr(ModelDownloadError(
            ModelDownloadErrorCase::sizeMismatch,
            QStringLiteral("More than the expected %1 bytes arrived").arg(m_source.expectedSize)));
        m_reply->abort();
        return;
    }
    if (m_partial->write(data) != data.size()) {
        m_error = std::make_exception_ptr(
            ModelDownloadError(ModelDownloadErrorCase::fileNotSaved, m_partial->errorString()));
        m_reply->abort();
        return;
    }
    m_written += data.size();
    reportProgress(data.size());
}

// Counted from the bytes written rather than the reply's progress signal,
// which the network layer throttles and may leave behind the data.
void ModelDownloadTask::reportProgress(qint64 bytesNow) {
    const qint64 expected = m_source.expectedSize > 0 ? m_source.expectedSize : announcedLength();
    m_progressUpdater.record(bytesNow, m_written, expected, m_clock.monotonicNow());
    const double progress = m_progressUpdater.fractionCompleted() * 100.0;
    if (progress != m_progress) {
        m_progress = progress;
        emit progressChanged(m_progress);
    }
}

qint64 ModelDownloadTask::announcedLength() const {
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 206) {
        // "bytes 1000-1999/2000": the whole file's length follows the slash.
        const QByteArray range = m_reply->rawHeader("Content-Range");
        bool announced = false;
        const qint64 total = range.mid(range.lastIndexOf('/') + 1).trimmed().toLongLong(&announced);
        return announced && total >= 0 ? total : -1;
    }
    bool announced = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    return announced && length >= 0 ? m_attemptStart + length : -1;
}

void ModelDownloadTask::onFinished() {
    if (m_state != State::downloading || !m_reply)
        return;
    if (m_cancelled) {
        endCancelled();
        return;
    }
    onReadyRead(); // whatever arrived with the end
    if (m_state != State::downloading)
        return;
    if (!m_error)
        acceptStatus();
    if (!m_error && m_reply->error() != QNetworkReply::NoError)
        m_error = std::make_exception_ptr(
            ModelDownloadError(ModelDownloadErrorCase::transportFailed, m_reply->errorString()));
    // A connection that ends before the length the server announced was cut,
    // whether or not the network layer calls that an error (it sometimes ends
    // such a reply without one): the transfer failed, not the file. Only a
    // file sent whole and of another size than catalogued is a size mismatch.
    const qint64 announced = announcedLength();
    if (!m_error && announced >= 0 && m_written < announced)
        m_error = std::make_exception_ptr(ModelDownloadError(
            ModelDownloadErrorCase::transportFailed,
            QStringLiteral("The connection ended after %1 of %2 bytes").arg(m_written).arg(announced)));
    if (!m_error) {
        const qint64 expected = m_source.expectedSize > 0 ? m_source.expectedSize : announced;
        if (expected >= 0 && m_written != expected)
            m_error = std::make_exception_ptr(
                ModelDownloadError(ModelDownloadErrorCase::sizeMismatch,
                                   QStringLiteral("Received %1 bytes of %2").arg(m_written).arg(expected)));
    }
    if (!m_error && !m_partial->flush())
        m_error = std::make_exception_ptr(
            ModelDownloadError(ModelDownloadErrorCase::fileNotSaved, m_partial->errorString()));
    if (m_error) {
        if (retries()) {
            KLOG(LogLevel::kRecoverable, ModelsTexts::continuingCutDownload, m_error);
            m_error = nullptr;
            closeReply();
            QTimer::singleShot(m_source.retryDelay, this, [this] {
                if (m_state == State::downloading && !m_cancelled && !m_reply)
                    request();
            });
            return;
        }
        fail(m_error);
        return;
    }

    m_reply->deleteLater();
    m_reply = nullptr;
    m_partial->close();
    KLOG(LogLevel::kLifecycle, QString::fromLatin1(ModelsTexts::finishedDownloadingTo) + partialPath());
    m_state = State::finishing;
    finish(QPointer<ModelDownloadTask>(this));
}

bool ModelDownloadTask::retries() const {
    // Only a transfer that was cut, of a file that can be continued, that got further this time.
    bool transport = false;
    try {
        std::rethrow_exception(m_error);
    } catch (const ModelDownloadError& error) {
        transport = error.errorCase() == ModelDownloadErrorCase::transportFailed;
    } catch (...) {
    }
    return transport && resumable() && !m_cancelled && m_written > m_attemptStart && m_attempts < kAttempts;
}

QCoro::Task<void> ModelDownloadTask::finish(QPointer<ModelDownloadTask> self) {
    MoveOutcome outcome;
    try {
        auto moved = startOnWorker(
            QThreadPool::globalInstance(),
            [partial = self->partialPath(), destination = self->m_source.destination,
             sha = self->m_source.sha256Hex] { return moveIntoPlace(partial, destination, sha); });
        outcome = unwrap(co_await moved);
    } catch (const std::exception& error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (outcome.checksumDiffers) {
        self->fail(std::make_exception_ptr(
            ModelDownloadError(ModelDownloadErrorCase::checksumMismatch, QStringLiteral("SHA-256 differs"))));
        co_return;
    }
    if (!outcome.error.isEmpty()) {
        KLOG(LogLevel::kFailure, ModelsTexts::unableToMoveModel, outcome.error);
        self->fail(
            std::make_exception_ptr(ModelDownloadError(ModelDownloadErrorCase::fileNotSaved, outcome.error)));
        co_return;
    }
    if (outcome.replacedOld)
        KLOG(LogLevel::kDetail, ModelsTexts::deletingOldModelVersion);
    KLOG(LogLevel::kLifecycle, ModelsTexts::savedModelFileTo, self->m_source.destination);
    self->m_partial.reset();
    self->m_state = State::ended;
    self->setDownloading(false);
    emit self->finishDownloading(self->m_model);
}

void ModelDownloadTask::fail(std::exception_ptr error) {
    if (m_state == State::ended)
        return;
    m_error = std::move(error);
    m_state = State::ended;
    // Only a file that could not be written is said to be one: a name not
    // found or a refused download is no failure to write.
    const bool notWritten = failureHasCase<ModelDownloadError>(m_error, ModelDownloadErrorCase::fileNotSaved);
    KLOG(LogLevel::kFailure, notWritten ? ModelsTexts::failedToWriteFile : ModelsTexts::failedToDownloadFile,
         m_error);
    closeReply();
    const bool transport =
        failureHasCase<ModelDownloadError>(m_error, ModelDownloadErrorCase::transportFailed);
    // A cut transfer is continued by the next attempt; anything else starts over.
    if (transport && resumable() && m_written > 0) {
        m_partial->close();
        m_partial.reset();
    } else {
        discardPartial();
    }
    setDownloading(false);
    emit downloadFailed(m_model);
}

void ModelDownloadTask::endCancelled() {
    if (m_state == State::ended)
        return;
    m_state = State::ended;
    KLOG(LogLevel::kLifecycle, ModelsTexts::downloadCancelled);
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    discardPartial();
    setDownloading(false);
    emit downloadCancelled(m_model);
}

void ModelDownloadTask::discardPartial() {
    if (!m_partial)
        return;
    m_partial->close();
    m_partial->remove();
    m_partial.reset();
}

void ModelDownloadTask::setDownloading(bool downloading) {
    if (m_isDownloading == downloading)
        return;
    m_isDownloading = downloading;
    emit isDownloadingChanged(downloading);
}

} // namespace kavro
