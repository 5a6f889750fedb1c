#pragma once

// One download of one model file: fetches it over HTTP(S), publishes its
// progress for the settings' download row, checks it, and puts it in place
// with an atomic swap. One object serves one download and is not reused.
//
//   auto task = std::make_unique<ModelDownloadTask>(model, source, network, clock);
//   connect(task.get(), &ModelDownloadTask::finishDownloading, ...);  // the file is in place
//   connect(task.get(), &ModelDownloadTask::downloadFailed, ...);     // task->error() says why
//   connect(task.get(), &ModelDownloadTask::downloadCancelled, ...);  // cancel() was called
//   task->start();
//
// The body is written to "<destination>.download" as it arrives. A download
// counts only when the status is 2xx, the byte count equals the catalogued
// size (else the announced length) and, where catalogued, the SHA-256 of the
// whole file matches (read on a worker thread); then the file is synced and
// renamed over the destination, so the old model stays whole until the new one
// replaces it and a running server keeps reading the old one. A server that
// announces a length other than the catalogued size is refused as its
// answer's headers arrive, before any of the body is read. Cancelling is
// reported as such, never as a failure, and removes the partial file.
//
// Resuming: a model whose SHA-256 is catalogued (so that a file pieced
// together from two versions cannot pass) keeps its partial file when the
// connection fails, and continues it with a range request: at once, while each
// attempt brings more bytes (at most kAttempts in all, kRetryDelay apart), and
// from a later start() (the user's retry, the next launch) otherwise. A server
// that answers a range with the whole file starts it over. Any other failure
// removes the partial file. Exactly one of the three ending signals is
// emitted, after `isDownloading` became false.
//
// A request waits at most 60 seconds for data (an idle time-out) and follows
// redirects that stay on https. Lives on, and signals on, the thread that
// created it (the main thread); the network does not block it.

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>

#include "models/download_progress.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace kavro {

class Clock;

class ModelDownloadTask final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelDownloadTask)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)

public:
    struct Source {
        QUrl url;
        // The model's final file.
        QString destination;
        // 0 when not catalogued.
        qint64 expectedSize = 0;
        // Lower-case hex; empty when not catalogued.
        QByteArray sha256Hex;
        // The wait before a cut download continues.
        std::chrono::milliseconds retryDelay{2'000};
    };

    static constexpr std::chrono::milliseconds kIdleTimeout{60'000};
    // Requests of one download at most, while each brings more bytes.
    static constexpr int kAttempts = 5;

    // `network` and `clock` must outlive the task.
    ModelDownloadTask(int model, Source source, QNetworkAccessManager& network, const Clock& clock,
                      QObject* parent = nullptr);
    // Abandons a running download (no signal), keeping a resumable partial
    // file for the next start and removing any other.
    ~ModelDownloadTask() override;

    [[nodiscard]] int model() const { return m_model; }
    [[nodiscard]] const Source& source() const { return m_source; }
    // Completed percentage, 0 to 100.
    [[nodiscard]] double progress() const { return m_progress; }
    [[nodiscard]] bool isDownloading() const { return m_isDownloading; }
    [[nodiscard]] const DownloadProgress& progressUpdater() const { return m_progressUpdater; }
    // Why the download failed (ModelDownloadError); null unless it failed.
    [[nodiscard]] std::exception_ptr error() const { return m_error; }

    // Sends the request, continuing a partial file left by an earlier task
    // where the download can be resumed; call once.
    void start();
    // Stops the download; it ends with downloadCancelled. Nothing once it has ended.
    void cancel();

signals:
    void progressChanged(double progress);
    void isDownloadingChanged(bool isDownloading);
    void finishDownloading(int model);
    void downloadFailed(int model);
    void downloadCancelled(int model);

private:
    enum class State { idle, downloading, finishing, ended };

    // Sends one request, from the partial file's end when there is one.
    void request();
    void onMetaData();
    // Ends the download at its headers when the server announces another
    // length than the catalogued size.
    void refuseOtherLength();
    void onReadyRead();
    void reportProgress(qint64 bytesNow);
    // The whole file's length as the server announced it (the total of a
    // range's answer), -1 when it announced none.
    [[nodiscard]] qint64 announcedLength() const;
    void onFinished();
    bool acceptStatus();
    // Whether a failed transfer is continued at once.
    [[nodiscard]] bool retries() const;
    void fail(std::exception_ptr error);
    void endCancelled();
    void setDownloading(bool downloading);
    void discardPartial();
    void closeReply();
    [[nodiscard]] bool resumable() const { return !m_source.sha256Hex.isEmpty(); }
    [[nodiscard]] QString partialPath() const;
    static QCoro::Task<void> finish(QPointer<ModelDownloadTask> self);

    int m_model;
    Source m_source;
    QNetworkAccessManager& m_network;
    const Clock& m_clock;
    State m_state = State::idle;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_partial;
    qint64 m_written = 0;         // bytes in the partial file
    qint64 m_attemptStart = 0;    // of this request
    bool m_statusChecked = false; // this request's
    int m_attempts = 0;
    std::exception_ptr m_error;
    bool m_cancelled = false;
    DownloadProgress m_progressUpdater;
    double m_progress = 0.0;
    bool m_isDownloading = false;
};

} // namespace kavro
