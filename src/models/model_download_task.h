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
// size (else the announced Content-Length) and, where catalogued, the SHA-256
// matches; then the file is synced on a worker thread and renamed over the
// destination, so the old model stays whole until the new one replaces it and
// a running server keeps reading the old one. Anything else removes the
// partial file and reports a failure; cancelling is reported as such, never as
// a failure. Exactly one of the three ending signals is emitted, after
// `isDownloading` became false.
//
// A request waits at most 60 seconds for data (an idle time-out) and follows
// redirects that stay on https. Lives on, and signals on, the thread that
// created it (the main thread); the network does not block it.

#include <QByteArray>
#include <QCryptographicHash>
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
    };

    static constexpr std::chrono::milliseconds kIdleTimeout{60'000};

    // `network` and `clock` must outlive the task.
    ModelDownloadTask(int model, Source source, QNetworkAccessManager& network, const Clock& clock,
                      QObject* parent = nullptr);
    // Abandons a running download (no signal) and removes its partial file.
    ~ModelDownloadTask() override;

    [[nodiscard]] int model() const { return m_model; }
    [[nodiscard]] const Source& source() const { return m_source; }
    // Completed percentage, 0 to 100.
    [[nodiscard]] double progress() const { return m_progress; }
    [[nodiscard]] bool isDownloading() const { return m_isDownloading; }
    [[nodiscard]] const DownloadProgress& progressUpdater() const { return m_progressUpdater; }
    // Why the download failed (ModelDownloadError); null unless it failed.
    [[nodiscard]] std::exception_ptr error() const { return m_error; }

    // Sends the request; call once.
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

    void onReadyRead();
    void reportProgress(qint64 bytesNow);
    // The length the server announced, -1 when it announced none.
    [[nodiscard]] qint64 announcedLength() const;
    void onFinished();
    bool acceptStatus();
    void fail(std::exception_ptr error);
    void endCancelled();
    void setDownloading(bool downloading);
    void discardPartial();
    [[nodiscard]] QString partialPath() const;
    static QCoro::Task<void> finish(QPointer<ModelDownloadTask> self);

    int m_model;
    Source m_source;
    QNetworkAccessManager& m_network;
    const Clock& m_clock;
    State m_state = State::idle;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_partial;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_written = 0;
    std::exception_ptr m_error;
    bool m_cancelled = false;
    DownloadProgress m_progressUpdater;
    double m_progress = 0.0;
    bool m_isDownloading = false;
};

} // namespace kavro
