#pragma once

// The downloaded models of one kind (the local language models, or the
// transcription model): which files are here, which one is selected, which
// downloads run. One manager per kind, owned by the root view.
//
//   ModelManager languageModels(ModelKind::languageModels(), services);
//   languageModels.downloadModel(rawValue(LLMModel::zephyr));   // returns at once
//   co_await languageModels.selectModel(rawValue(LLMModel::zephyr));
//
// Construction restores the selection ("currentModel" / "currentWhisperModel")
// and the downloaded list ("downloadedModels" / "downloadedWhisperModels", the
// bytes of a JSON array of raw values) and installs the default model when
// none is selected. Language models need a machine with at least 10 GB of
// memory: on a smaller one the language kind restores and downloads nothing.
//
// One rule decides whether a kind's default model is downloaded unasked (at
// construction, by the start-up check, after a reset): in either mode, hosted
// or local (the hosted model answers until a local one is there), except a
// language model on a machine with too little memory or with no local model
// server installed to run it, and a transcription model where whisper.cpp
// cannot run (a build without it, a processor without what it was compiled
// for), which could not use it (PocketSphinx transcribes there). Where it
// holds a default back it says why, once. A model the user asks for is
// fetched even while no server is installed: it runs once one is.
//
// Each download keeps the display awake from its start until it ends. A
// finished download is recorded (once) and becomes the selection when none
// exists; a failed one is listed in failedModels and may be started again; a
// cancelled one is simply gone.
//
// Where the services name a notification centre, each download shows a
// waiting pill with its progress ("Downloading ggml-base.en", then its share
// in steps of 10 %) until it ends, and a failure an error pill that says why
// (the host not found, the connection refused, the disk full, ...). A model
// fetched unasked while something else stands in (a language model while
// the hosted model answers, the transcription model while PocketSphinx
// transcribes) is the exception: nothing waits for it, and its failure (no
// network, say) is logged, once, and not shown as an error.
//
// Selecting links the model's file under the kind's link name ("model.gguf" or
// "whisper.bin") in the application-support folder, replacing the link
// atomically (a new link renamed over the old one), stores the selection and,
// for a language model only, reloads the vector store and restarts the local
// model server (both awaited, neither blocking the thread). The transcriber
// opens "whisper.bin" itself, so a transcription model touches neither.
//
// Lives on, and is used from, the main thread; its signals announce every
// change of the published state.

#include "models/model_kind.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>

class QNetworkAccessManager;

namespace kavro {

class AppNotifications;
struct NotificationConfig;
class Clock;
class DisplaySleepAssertion;
class DisplaySleepInhibitor;
class ModelDownloadTask;
class ServerProcessHandler;
class SystemInformation;
class UserDefaults;
class VectorDB;

// What a manager works with; each must outlive it. The server and the vector
// store are optional (absent in tools and tests that do not run them).
struct ModelManagerServices {
    UserDefaults& defaults;
    const SystemInformation& system;
    DisplaySleepInhibitor& inhibitor;
    QNetworkAccessManager& network;
    const Clock& clock;
    ServerProcessHandler* server = nullptr;
    VectorDB* vectorStore = nullptr;
    // Where the downloads' pills are posted; none: no pills.
    AppNotifications* notifications = nullptr;
    // Whether a transcription model can be used; none: whether whisper.cpp can run here.
    std::optional<bool> transcriptionModelUsable = std::nullopt;
    // Whether a local language model can be run; none: whether `server` has a
    // program to run (true where there is no server).
    std::optional<bool> languageModelRunnable = std::nullopt;
};

class ModelManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelManager)

public:
    // Restores the state and may start the default model's download.
    ModelManager(ModelKind kind, ModelManagerServices services, QObject* parent = nullptr);
    // Cancels the downloads it started (their partial files are removed).
    ~ModelManager() override;

    [[nodiscard]] const ModelKind& kind() const { return m_kind; }
    [[nodiscard]] int defaultModel() const { return m_kind.defaultModel(); }
    [[nodiscard]] std::optional<int> selectedModel() const { return m_selectedModel; }
    [[nodiscard]] const QList<int>& downloadedModels() const { return m_downloadedModels; }
    // The running downloads by model.
    [[nodiscard]] QMap<int, ModelDownloadTask*> downloadTasks() const;
    [[nodiscard]] const QList<int>& failedModels() const { return m_failedModels; }
    // How the last download of a model failed.
    struct DownloadFailure {
        // What happened, as a sentence a user can act on ("Host example.com
        // not found.", "the file arrived damaged (SHA-256 differs).").
        QString cause;
        // Nobody asked for it: the rule that installs the default started it.
        bool unasked = false;
        // Its partial file is kept, and the next download continues it.
        bool continues = false;
    };
    // The last failure of `model` while it is among failedModels(); none otherwise.
    [[nodiscard]] std::optional<DownloadFailure> lastFailure(int model) const;
    // A language model manager whose server has no executable to run (neither
    // `llama-runner` beside ours nor `llama-server` on PATH): local models can
    // be downloaded and chosen, but nothing can run them. False where the
    // manager has no server.
    [[nodiscard]] bool lacksLocalServer() const;

    // Why the kind's default model is not downloaded unasked; none: it is.
    // noDownloadAddress: no storage that holds the default is set up.
    enum class DefaultModelHold { none, insufficientMemory, noTranscriber, noLocalServer, noDownloadAddress };
    [[nodiscard]] DefaultModelHold defaultModelHold() const;
    // Downloads the default model when none is selected, where the rule lets it.
    void installFirstModel();
    // Starts the default model's download where the rule lets it (true); says
    // once why not otherwise (false).
    bool installDefaultModel();
    // Starts the download of `model`, as the user asked; returns at once.
    // Nothing for a language model on a machine with too little memory, a
    // transcription model this build cannot use, or a model already
    // downloading. A model with no download address (its storage is not set
    // up) fails at once, with its pill.
    void downloadModel(int model);
    // Whether `model` is downloading now.
    [[nodiscard]] bool isDownloading(int model) const { return m_downloadTasks.contains(model); }
    // Stops a running download of `model`; it ends as cancelled, not failed.
    void cancelDownload(int model);
    // Links, records and activates `model`. Throws when the application-support
    // folder or the link cannot be had; nothing has changed then. Never
    // throws for the server: a refused restart is logged.
    [[nodiscard]] QCoro::Task<void> selectModel(int model);
    // Deletes the file of `model` and forgets it as downloaded. Throws
    // FileSystemError when the file cannot be deleted.
    void deleteModel(int model);
    // After the hosted or on-device mode changed ("openAIMode",
    // "onDeviceProcessing"): reloads the vector store, whose width follows the
    // mode, and restarts the local model server, which starts only where the
    // mode lets it. Nothing for the transcription kind. Never throws for the
    // server: a refused restart is logged.
    [[nodiscard]] QCoro::Task<void> applyProcessingMode();
    // Records `model` as downloaded without testing its file (once); not written until
    // saveDownloadedModels().
    void appendDownloadedModel(int model);
    // Writes downloadedModels to the store.
    void saveDownloadedModels();

    // Points `linkPath` at `targetPath` in one step: a new link beside it is
    // renamed over whatever is there (a file, a link, a dangling link). The
    // target is not tested. Throws FileSystemError.
    static void symlink(const QString& linkPath, const QString& targetPath);
    // Deletes every recorded model file of the kind and forgets the kind's
    // keys. Throws ModelManagerError when the recorded list is absent or
    // undecodable (nothing is deleted then), and the folder's or file
    // system's error at the first file that cannot be deleted. The link and
    // any live manager are not touched.
    static void deleteAllModels(const ModelKind& kind, UserDefaults& defaults);

signals:
    void selectedModelChanged();
    void downloadedModelsChanged();
    void downloadTasksChanged();
    void failedModelsChanged();

private:
    // Who asked for a download: the user, or the rule that installs the default.
    enum class Origin { user, unasked };
    void startDownload(int model, Origin origin);
    // Whether a failed download of `origin` goes unshown: a model fetched
    // unasked while something else stands in for it.
    [[nodiscard]] bool failsQuietly(Origin origin) const;
    void onFinished(int model);
    void onFailed(int model);
    // The failure pill of `model` (none where it fails quietly) and its place among the failed.
    void failWithoutTask(int model, Origin origin, const DownloadFailure& failure);
    void recordFailure(int model, const DownloadFailure& failure);
    void onCancelled(int model);
    void forgetTask(int model);
    // The waiting pill of `model`'s download: shown, replaced with `percent`, or ended (none).
    void showProgress(int model, std::optional<int> percent);
    void endProgress(int model);
    // The post that ends `model`'s waiting pill.
    [[nodiscard]] NotificationConfig progressEnd(int model) const;
    [[nodiscard]] QString progressPillID(int model) const;
    static QCoro::Task<void> select(QPointer<ModelManager> self, int model);
    static QCoro::Task<void> selectAfterDownload(QPointer<ModelManager> self, int model);
    static QCoro::Task<void> reloadDependents(QPointer<ModelManager> self);

    ModelKind m_kind;
    ModelManagerServices m_services;
    std::optional<int> m_selectedModel;
    QList<int> m_downloadedModels;
    std::map<int, std::unique_ptr<ModelDownloadTask>> m_downloadTasks;
    // The running downloads nobody asked for.
    std::set<int> m_unasked;
    std::map<int, std::unique_ptr<DisplaySleepAssertion>> m_assertions;
    // The share (in tens of percent) each running download's pill shows.
    std::map<int, int> m_shownProgress;
    QList<int> m_failedModels;
    std::map<int, DownloadFailure> m_failures;
    bool m_holdSaid = false;
};

} // namespace kavro
