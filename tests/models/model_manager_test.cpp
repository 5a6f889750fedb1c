#include "model_file_server.h"

#include "../llm/test_system_information.h"

#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "llm/llm_model.h"
#include "llm/llm_texts.h"
#include "llm/server_process_handler.h"
#include "meetings/transcription_blob.h"
#include "models/model_download_task.h"
#include "models/model_manager.h"
#include "models/models_errors.h"
#include "models/models_texts.h"
#include "platform/fake/fake_display_sleep_inhibitor.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace kavro {
namespace {

using namespace std::chrono_literals;
using test::bytes;
using test::ModelFileServer;
using test::readFile;
using test::writeFile;

const int kLlama3 = rawValue(LLMModel::llama3);
const int kZephyr = rawValue(LLMModel::zephyr);
const int kBaseEnglish = rawValue(TranscriptionModel::baseEnglish);

constexpr char kLlama3Path[] =
    "/QuantFactory/Meta-Llama-3-8B-Instruct-GGUF/resolve/main/Meta-Llama-3-8B-Instruct.Q5_K_S.gguf";
constexpr char kZephyrPath[] = "/TheBloke/zephyr-7B-beta-GGUF/resolve/main/zephyr-7b-beta.Q5_K_M.gguf";
constexpr char kWhisperPath[] = "/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin";

class ModelManagerTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        m_defaults = std::make_unique<UserDefaults>(homePath() + QStringLiteral("/settings.json"));
        m_defaults->setOpenAIMode(false);
        m_defaults->setValue(SettingsKey::modelHubBaseURL, QString::fromStdString(m_server.baseURL()));
        m_defaults->setValue(SettingsKey::modelStorageBaseURL, QString::fromStdString(m_server.baseURL()));
        ServerProcessOptions options;
        // No server program: a restart is seen in its log lines and ends there.
        options.executablePath = homePath() + QStringLiteral("/no-such-llama-runner");
        m_serverHandler = std::make_unique<ServerProcessHandler>(*m_defaults, m_system, options);
        m_support = Utilities::applicationSupportDirectory();
    }

    void TearDown() override {
        m_serverHandler.reset();
        m_defaults.reset();
        TempHomeTest::TearDown();
    }

    std::unique_ptr<ModelManager> languageManager() {
        return std::make_unique<ModelManager>(ModelKind::languageModels(), services());
    }
    std::unique_ptr<ModelManager> transcriptionManager() {
        return std::make_unique<ModelManager>(transcriptionKind(), services());
    }
    // The served files are the tests' own: the server's length is taken for them.
    static ModelKind transcriptionKind() {
        return ModelKind::transcriptionModels().withExpected(kBaseEnglish, 0, {});
    }

    // A transcription model is usable here, as in a build with whisper.cpp, unless a test says otherwise.
    ModelManagerServices services() {
        ModelManagerServices services{*m_defaults,           m_system, m_inhibitor, m_network, m_clock,
                                      m_serverHandler.get(), nullptr};
        services.transcriptionModelUsable = m_transcriptionModelUsable;
        services.languageModelRunnable = m_languageModelRunnable;
        return services;
    }

    [[nodiscard]] QString support(const QString& name) const { return m_support + QLatin1Char('/') + name; }

    [[nodiscard]] QString linkTarget(const QString& name) const {
        return QFileInfo(support(name)).symLinkTarget();
    }

    // Each restart of the local server writes one of these lines first.
    [[nodiscard]] static int serverStarts(const LogCapture& log) {
        return log.count(LLMTexts::kOpenAIModeEnabled) + log.count(LLMTexts::kUnderSpec) +
               log.count(LLMTexts::kAlreadyRunning) + log.countStartingWith(LLMTexts::kModelNotFound) +
               log.count(LLMTexts::kAttemptingToStart);
    }

    // Each restart ends with one of these (the test's server program does not
    // exist, so a start that gets as far as launching fails).
    [[nodiscard]] static int serverRestartsEnded(const LogCapture& log) {
        return log.countStartingWith(ModelsTexts::serverRestartFailed) +
               log.count(LLMTexts::kOpenAIModeEnabled) + log.count(LLMTexts::kUnderSpec) +
               log.count(LLMTexts::kAlreadyRunning) + log.countStartingWith(LLMTexts::kModelNotFound) +
               log.countStartingWith(LLMTexts::kNoModelDownloadedAt);
    }

    [[nodiscard]] QByteArray storedList(QLatin1String key) const {
        return m_defaults->data(key).value_or("absent");
    }

    ModelFileServer m_server;
    bool m_transcriptionModelUsable = true;
    test::TestSystemInformation m_system{16.0};
    FakeDisplaySleepInhibitor m_inhibitor;
    QNetworkAccessManager m_network;
    SystemClock m_clock;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<ServerProcessHandler> m_serverHandler;
    // A local model can run here, as where a server is installed, unless a test says otherwise.
    std::optional<bool> m_languageModelRunnable = true;
    QString m_support;
};

TEST_F(ModelManagerTest, AFreshInstallDownloadsLinksAndSelectsTheDefaultModel) {
    const std::string body = ModelFileServer::body(300 * 1024);
    m_server.serve(kLlama3Path, body, ModelFileServer::Mode::held);
    LogCapture log;

    auto manager = languageManager();
    ASSERT_TRUE(manager->downloadTasks().contains(kLlama3));
    EXPECT_TRUE(log.contains(ModelsTexts::installingFirstModel));
    EXPECT_EQ(log.countStartingWith(ModelsTexts::startedDownloadOf +
                                    QStringLiteral("llama3 from http://127.0.0.1")),
              1);
    test::waitUntil([&] { return manager->downloadTasks().value(kLlama3)->progress() > 0; });
    // The display stays awake while the model downloads.
    EXPECT_EQ(m_inhibitor.activeAssertions(), 1);
    EXPECT_EQ(m_inhibitor.reasons(),
              QStringList{QStringLiteral("Kavro is downloading a Large Language Model")});

    m_server.release();
    test::waitUntil([&] { return serverRestartsEnded(log) > 0; });

    EXPECT_EQ(manager->selectedModel(), kLlama3);
    EXPECT_EQ(manager->downloadedModels(), QList<int>{kLlama3});
    EXPECT_TRUE(manager->downloadTasks().isEmpty());
    EXPECT_TRUE(manager->failedModels().isEmpty());
    EXPECT_EQ(m_inhibitor.activeAssertions(), 0);
    EXPECT_EQ(storedList(SettingsKey::downloadedModels), QByteArray("[7]"));
    EXPECT_EQ(m_defaults->currentModel(), kLlama3);
    EXPECT_EQ(readFile(support(QStringLiteral("llama3.gguf"))), bytes(body));
    EXPECT_EQ(linkTarget(QStringLiteral("model.gguf")), support(QStringLiteral("llama3.gguf")));
    EXPECT_EQ(readFile(support(QStringLiteral("model.gguf"))), bytes(body));
    EXPECT_TRUE(log.contains(ModelsTexts::doneDownloading));
    EXPECT_EQ(serverStarts(log), 1);
}

TEST_F(ModelManagerTest, AMachineWithTooLittleMemoryGetsNoLanguageModel) {
    m_system.memory = 8.0;
    m_defaults->setCurrentModel(kZephyr);
    m_defaults->setValue(SettingsKey::downloadedModels, QByteArray("[0]"));
    m_server.serve(kZephyrPath, ModelFileServer::body(1024));

    auto manager = languageManager();
    manager->downloadModel(kZephyr);
    test::processEventsFor(50ms);

    EXPECT_FALSE(manager->selectedModel().has_value());
    EXPECT_TRUE(manager->downloadedModels().isEmpty());
    EXPECT_TRUE(manager->downloadTasks().isEmpty());
    EXPECT_EQ(m_server.requests(kLlama3Path) + m_server.requests(kZephyrPath), 0);
    EXPECT_EQ(m_inhibitor.reasons().size(), 0);
}

// One rule for the default models, stated once: each is downloaded unasked in
// either mode, hosted too (the hosted model answers until it is there), and the
// log says so, with nothing that contradicts it.
TEST_F(ModelManagerTest, TheDefaultModelsAreDownloadedInHostedModeToo) {
    m_defaults->setOpenAIMode(true);
    m_server.serve(kLlama3Path, ModelFileServer::body(1024));
    m_server.serve(kWhisperPath, ModelFileServer::body(64 * 1024));
    LogCapture log;

    auto languageModels = languageManager();
    auto transcriptionModels = transcriptionManager();
    EXPECT_EQ(log.count(ModelsTexts::installingFirstModel), 2);
    EXPECT_EQ(log.countStartingWith(ModelsTexts::notDownloading), 0);
    test::waitUntil([&] {
        return languageModels->selectedModel().has_value() &&
               transcriptionModels->selectedModel().has_value();
    });
    EXPECT_EQ(m_server.requests(kLlama3Path), 1);
    EXPECT_EQ(languageModels->downloadedModels(), QList<int>{kLlama3});
    EXPECT_EQ(transcriptionModels->downloadedModels(), QList<int>{kBaseEnglish});
    EXPECT_EQ(linkTarget(QStringLiteral("whisper.bin")), support(QStringLiteral("ggml-base.en.bin")));
    EXPECT_EQ(storedList(SettingsKey::downloadedWhisperModels), QByteArray("[0]"));
}

// Where the machine or the build rules a default out, it is never fetched,
// by whatever asks (construction, the start-up check, a reset, the
// settings), and the log says why once.
TEST_F(ModelManagerTest, ADefaultTheMachineOrTheBuildCannotUseIsNeverFetchedAndSaidOnce) {
    struct Case {
        const char* name;
        bool language;
        double memory;
        bool whisper;
        const char* line;
    };
    const Case cases[] = {
        {"small machine", true, 8.0, true,
         "Not downloading Llama 3: local language models need 10 GB of memory; the hosted model answers"},
        {"no whisper.cpp", false, 16.0, false,
         "Not downloading ggml-base.en: whisper.cpp cannot run here; PocketSphinx transcribes meetings"},
    };
    m_server.serve(kLlama3Path, ModelFileServer::body(1024));
    m_server.serve(kWhisperPath, ModelFileServer::body(1024));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_system.memory = c.memory;
        m_transcriptionModelUsable = c.whisper;
        LogCapture log;
        auto manager = c.language ? languageManager() : transcriptionManager();
        EXPECT_EQ(manager->defaultModelHold(), c.language ? ModelManager::DefaultModelHold::insufficientMemory
                                                          : ModelManager::DefaultModelHold::noTranscriber);
        EXPECT_FALSE(manager->installDefaultModel());
        manager->installFirstModel();
        manager->downloadModel(manager->defaultModel());
        test::processEventsFor(50ms);
        EXPECT_TRUE(manager->downloadTasks().isEmpty());
        EXPECT_EQ(log.count(QString::fromUtf8(c.line), LogLevel::kLifecycle), 1);
        EXPECT_EQ(log.count(ModelsTexts::installingFirstModel), 0);
        EXPECT_EQ(log.countStartingWith(ModelsTexts::startedDownloadOf), 0);
    }
    EXPECT_EQ(m_server.requests(kLlama3Path) + m_server.requests(kWhisperPath), 0);
    EXPECT_EQ(m_inhibitor.reasons().size(), 0);
}

// The storage that held the model the hub does not has no built-in address:
// with "modelStorageBaseURL" unset, a storage model the user asks for fails
// at once with a pill that names the setting; nothing is requested. The
// transcription model comes from the hub, storage or not.
TEST_F(ModelManagerTest, ModelsOfAStorageNobodySetUpAreNotFetched) {
    m_defaults->removeValue(SettingsKey::modelStorageBaseURL);
    AppNotifications notifications;
    QStringList pills;
    QObject::connect(&notifications, &AppNotifications::posted, &notifications,
                     [&pills](const QString&, const QVariant& object) {
                         pills.append(object.value<NotificationConfig>().message);
                     });
    EXPECT_EQ(transcriptionManager()->defaultModelHold(), ModelManager::DefaultModelHold::none);
    ModelManagerServices withPills = services();
    withPills.notifications = &notifications;
    ModelManager languageModels(ModelKind::languageModels(), withPills);
    const int solar = rawValue(LLMModel::nouseHermes);
    languageModels.downloadModel(solar);
    EXPECT_FALSE(languageModels.downloadTasks().contains(solar));
    EXPECT_TRUE(languageModels.failedModels().contains(solar));
    EXPECT_TRUE(
        pills.contains(QStringLiteral("Couldn't download Nouse Hermes 2 Solar 10.7B: no storage that "
                                      "holds it is set up (the setting \"modelStorageBaseURL\", see man "
                                      "kavro).")))
        << pills.join(u'|').toStdString();
}

// The transcription model as catalogued: a file on the hub's path that is
// not the published size is refused, never recorded or linked as "whisper.bin".
TEST_F(ModelManagerTest, ATranscriptionModelOfAnotherSizeIsRefused) {
    m_server.serve(kWhisperPath, ModelFileServer::body(64 * 1024));
    LogCapture log;
    ModelManager manager(ModelKind::transcriptionModels(), services());
    test::waitUntil([&] { return manager.failedModels().contains(kBaseEnglish); });
    EXPECT_EQ(m_server.requests(kWhisperPath), 1);
    EXPECT_TRUE(manager.downloadedModels().isEmpty());
    EXPECT_FALSE(manager.selectedModel().has_value());
    EXPECT_FALSE(QFileInfo::exists(support(QStringLiteral("whisper.bin"))));
    EXPECT_FALSE(QFileInfo::exists(support(QStringLiteral("ggml-base.en.bin"))));
    EXPECT_FALSE(QFileInfo::exists(support(QStringLiteral("ggml-base.en.bin.download"))));
    EXPECT_EQ(storedList(SettingsKey::downloadedWhisperModels), QByteArray("absent"));
}

// A model fetched unasked while something stands in for it (PocketSphinx for
// the transcription model, the hosted model for a local one in hosted mode)
// fails in silence when there is no network: logged once, no error pill; the
// same download asked for by the user says why.
TEST_F(ModelManagerTest, AnUnaskedDownloadFailsInSilenceWhileSomethingStandsIn) {
    struct Case {
        const char* name;
        bool language;
        bool hosted;
        bool asked;
        bool shown;
    };
    const Case cases[] = {
        {"transcription model, unasked", false, false, false, false},
        {"transcription model, unasked, hosted mode", false, true, false, false},
        {"transcription model, asked for", false, false, true, true},
        {"language model, unasked, hosted mode", true, true, false, false},
        {"language model, unasked, local mode", true, false, false, true},
    };
    // Nothing listens there: the connection is refused, as offline.
    m_defaults->setValue(SettingsKey::modelHubBaseURL, QStringLiteral("http://127.0.0.1:9"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_defaults->setOpenAIMode(c.hosted);
        AppNotifications notifications;
        int errorPills = 0;
        notifications.observe(QString::fromLatin1(AppNotificationName::dispatchPillView), &notifications,
                              [&errorPills](const QVariant& object) {
                                  errorPills +=
                                      object.value<NotificationConfig>().state == NotificationState::error;
                              });
        ModelManagerServices withPills = services();
        withPills.notifications = &notifications;
        LogCapture log;
        ModelManager manager(c.language ? ModelKind::languageModels() : transcriptionKind(), withPills);
        if (c.asked)
            manager.downloadModel(manager.defaultModel());
        test::waitUntil([&] { return manager.failedModels().contains(manager.defaultModel()); });
        EXPECT_EQ(errorPills, c.shown ? 1 : 0);
        EXPECT_EQ(log.countStartingWith(ModelsTexts::failedToWriteFile, LogLevel::kFailure), 1);
    }
}

// A stock machine has no llama.cpp server: the language default (gigabytes)
// is not fetched unasked where nothing could run it, in either mode, and the
// log says why once; a model the user asks for is still fetched, to run once
// a server is installed.
TEST_F(ModelManagerTest, NoLanguageDefaultIsFetchedUnaskedWhereNoServerCouldRunIt) {
    m_server.serve(kLlama3Path, ModelFileServer::body(1024));
    m_languageModelRunnable = std::nullopt; // decided by the fixture's server, which has no program
    for (const bool hosted : {true, false}) {
        SCOPED_TRACE(hosted ? "hosted mode" : "local mode");
        m_defaults->setOpenAIMode(hosted);
        LogCapture log;
        auto manager = languageManager();
        EXPECT_TRUE(manager->lacksLocalServer());
        EXPECT_EQ(manager->defaultModelHold(), ModelManager::DefaultModelHold::noLocalServer);
        EXPECT_FALSE(manager->installDefaultModel());
        manager->installFirstModel();
        test::processEventsFor(50ms);
        EXPECT_TRUE(manager->downloadTasks().isEmpty());
        EXPECT_EQ(log.count(QStringLiteral("Not downloading Llama 3: no llama-runner or llama-server is "
                                           "installed to run it; the hosted model answers"),
                            LogLevel::kLifecycle),
                  1);
    }
    EXPECT_EQ(m_server.requests(kLlama3Path), 0);

    auto manager = languageManager();
    manager->downloadModel(manager->defaultModel());
    EXPECT_EQ(manager->downloadTasks().size(), 1);
    test::waitUntil([&] { return manager->downloadTasks().isEmpty(); });
    EXPECT_EQ(manager->downloadedModels(), QList<int>{kLlama3});
}

TEST_F(ModelManagerTest, AStoredSelectionIsRestoredWithoutADownload) {
    m_defaults->setCurrentModel(kLlama3);
    m_defaults->setValue(SettingsKey::downloadedModels, QByteArray("[0,7]"));

    auto manager = languageManager();
    test::processEventsFor(50ms);

    EXPECT_EQ(manager->selectedModel(), kLlama3);
    EXPECT_EQ(manager->downloadedModels(), (QList<int>{kZephyr, kLlama3}));
    EXPECT_TRUE(manager->downloadTasks().isEmpty());
    EXPECT_EQ(m_server.requests(kLlama3Path), 0);
}

class InvalidSelectionTest : public ModelManagerTest, public ::testing::WithParamInterface<QVariant> {};

TEST_P(InvalidSelectionTest, StartsANewDownloadOfTheDefaultAndRecordsItOnce) {
    m_defaults->setValue(SettingsKey::currentModel, GetParam());
    m_defaults->setValue(SettingsKey::downloadedModels, QByteArray("[7]"));
    m_server.serve(kLlama3Path, ModelFileServer::body(2048));
    LogCapture log;

    auto manager = languageManager();
    EXPECT_TRUE(manager->downloadTasks().contains(kLlama3));
    test::waitUntil([&] { return serverRestartsEnded(log) > 0; });
    EXPECT_EQ(manager->selectedModel(), kLlama3);

    EXPECT_EQ(m_server.requests(kLlama3Path), 1);
    EXPECT_EQ(manager->downloadedModels(), QList<int>{kLlama3});
    EXPECT_EQ(storedList(SettingsKey::downloadedModels), QByteArray("[7]"));
}

INSTANTIATE_TEST_SUITE_P(StoredValues, InvalidSelectionTest,
                         ::testing::Values(QVariant(-1), QVariant(8), QVariant(QStringLiteral("7")),
                                           QVariant(2.5)));

TEST_F(ModelManagerTest, ASecondDownloadOfTheSameModelStartsNothing) {
    m_defaults->setCurrentModel(kLlama3);
    m_server.serve(kZephyrPath, ModelFileServer::body(64 * 1024), ModelFileServer::Mode::held);
    auto manager = languageManager();
    LogCapture log;

    manager->downloadModel(kZephyr);
    manager->downloadModel(kZephyr);

    EXPECT_EQ(
        log.count(QStringLiteral("Zephyr 7b q5 is already downloading. Not starting a new download task.")),
        1);
    EXPECT_EQ(manager->downloadTasks().size(), 1);
    EXPECT_EQ(m_inhibitor.activeAssertions(), 1);
    m_server.release();
    test::waitUntil([&] { return manager->downloadTasks().isEmpty(); });
    EXPECT_EQ(m_server.requests(kZephyrPath), 1);
}

TEST_F(ModelManagerTest, ADownloadWhileAModelIsSelectedDoesNotChangeTheSelection) {
    writeFile(support(QStringLiteral("llama3.gguf")), "llama");
    m_defaults->setCurrentModel(kLlama3);
    auto manager = languageManager();
    test::await(manager->selectModel(kLlama3));
    m_server.serve(kZephyrPath, ModelFileServer::body(4096));
    LogCapture log;

    manager->downloadModel(kZephyr);
    test::waitUntil([&] { return manager->downloadedModels().contains(kZephyr); });
    test::processEventsFor(50ms);

    EXPECT_EQ(manager->selectedModel(), kLlama3);
    EXPECT_EQ(m_defaults->currentModel(), kLlama3);
    EXPECT_EQ(linkTarget(QStringLiteral("model.gguf")), support(QStringLiteral("llama3.gguf")));
    EXPECT_EQ(serverStarts(log), 0);
}

TEST_F(ModelManagerTest, AFailedDownloadIsListedReleasesTheDisplayAndCanBeRetried) {
    m_defaults->setCurrentModel(kLlama3);
    auto manager = languageManager();
    QSignalSpy failed(manager.get(), &ModelManager::failedModelsChanged);

    manager->downloadModel(kZephyr); // nothing served: 404
    test::waitUntil([&] { return manager->downloadTasks().isEmpty(); });
    EXPECT_EQ(manager->failedModels(), QList<int>{kZephyr});
    EXPECT_TRUE(manager->downloadedModels().isEmpty());
    EXPECT_EQ(m_inhibitor.activeAssertions(), 0);
    EXPECT_FALSE(QFileInfo::exists(support(QStringLiteral("zephyr.gguf"))));

    const std::string body = ModelFileServer::body(4096);
    m_server.serve(kZephyrPath, body);
    manager->downloadModel(kZephyr);
    EXPECT_TRUE(manager->failedModels().isEmpty());
    test::waitUntil([&] { return manager->downloadedModels().contains(kZephyr); });
    EXPECT_EQ(readFile(support(QStringLiteral("zephyr.gguf"))), bytes(body));
    EXPECT_EQ(m_inhibitor.activeAssertions(), 0);
}

TEST_F(ModelManagerTest, ADownloadShowsItsProgressInAPillAndAFailureSaysWhy) {
    AppNotifications notifications;
    QList<NotificationConfig> pills;
    notifications.observe(
        QString::fromLatin1(AppNotificationName::dispatchPillView), &notifications,
        [&pills](const QVariant& object) { pills.append(object.value<NotificationConfig>()); });
    ModelManagerServices withPills = services();
    withPills.notifications = &notifications;
    const QString name = ModelKind::transcriptionModels().displayName(kBaseEnglish);

    const std::string body = ModelFileServer::body(300 * 1024);
    m_server.serve(kWhisperPath, body, ModelFileServer::Mode::held);
    m_defaults->setValue(SettingsKey::currentWhisperModel, kBaseEnglish);
    ModelManager whisper(transcriptionKind(), withPills);
    whisper.downloadModel(kBaseEnglish);
    ASSERT_FALSE(pills.isEmpty());
    const NotificationConfig first = pills.front();
    EXPECT_EQ(first.message, QStringLiteral("Downloading ") + name);
    EXPECT_EQ(first.state, NotificationState::processing);
    EXPECT_TRUE(first.waitUntilDuplicate) << "stays until the download ends";
    EXPECT_EQ(first.lifetime, 0.0);
    // Half of it arrives: the pill is replaced by one that says how far it is.
    test::waitUntil([&] { return pills.back().message.endsWith(QStringLiteral(" %)")); });
    EXPECT_EQ(pills.back().duplicateID, first.duplicateID);
    m_server.release();
    test::waitUntil([&] { return whisper.downloadedModels().contains(kBaseEnglish); });
    // Posts of one duplicate id alternate between a pill and its end: an even count ends it.
    const auto sameDownload = [&](const NotificationConfig& pill) {
        return pill.duplicateID == first.duplicateID;
    };
    EXPECT_EQ(std::count_if(pills.cbegin(), pills.cend(), sameDownload) % 2, 0) << "the pill is gone";
    EXPECT_EQ(
        std::count_if(pills.cbegin(), pills.cend(),
                      [](const NotificationConfig& pill) { return pill.state == NotificationState::error; }),
        0);

    // Nothing listens where the language models are fetched from: the pill says so.
    pills.clear();
    m_defaults->setValue(SettingsKey::modelHubBaseURL, QStringLiteral("http://127.0.0.1:9"));
    m_defaults->setCurrentModel(kLlama3);
    ModelManager languageModels(ModelKind::languageModels(), withPills);
    languageModels.downloadModel(kZephyr);
    test::waitUntil([&] { return languageModels.failedModels().contains(kZephyr); });
    ASSERT_GE(pills.size(), 3);
    EXPECT_EQ(std::count_if(pills.cbegin(), pills.cend(), sameDownload), 0);
    EXPECT_EQ(pills[0].duplicateID, pills[1].duplicateID) << "the progress pill ended";
    const NotificationConfig& failure = pills.back();
    EXPECT_EQ(failure.state, NotificationState::error);
    EXPECT_EQ(failure.message, QStringLiteral("Couldn't download ") +
                                   ModelKind::languageModels().displayName(kZephyr) +
                                   QStringLiteral(": Connection refused."));
    EXPECT_GT(failure.lifetime, 0.0);
}

TEST_F(ModelManagerTest, ACancelledDownloadIsGoneWithoutBeingAFailure) {
    m_defaults->setCurrentModel(kLlama3);
    m_server.serve(kZephyrPath, ModelFileServer::body(128 * 1024), ModelFileServer::Mode::held);
    auto manager = languageManager();

    manager->downloadModel(kZephyr);
    test::waitUntil([&] { return manager->downloadTasks().value(kZephyr)->progress() > 0; });
    manager->cancelDownload(kZephyr);
    test::waitUntil([&] { return manager->downloadTasks().isEmpty(); });

    EXPECT_TRUE(manager->failedModels().isEmpty());
    EXPECT_TRUE(manager->downloadedModels().isEmpty());
    EXPECT_EQ(m_inhibitor.activeAssertions(), 0);
    EXPECT_TRUE(QDir(m_support).entryList({QStringLiteral("zephyr*")}, QDir::Files | QDir::Hidden).isEmpty());
}

enum class ExistingLink { none, dangling, toOtherModel, regularFile };

class SelectionLinkTest : public ModelManagerTest, public ::testing::WithParamInterface<ExistingLink> {};

TEST_P(SelectionLinkTest, TheLinkIsReplacedInOneStepWhateverWasThere) {
    const QString link = support(QStringLiteral("model.gguf"));
    switch (GetParam()) {
    case ExistingLink::none:
        break;
    case ExistingLink::dangling:
        ASSERT_TRUE(QFile::link(support(QStringLiteral("deleted.gguf")), link));
        break;
    case ExistingLink::toOtherModel:
        writeFile(support(QStringLiteral("llama3.gguf")), "llama");
        ASSERT_TRUE(QFile::link(support(QStringLiteral("llama3.gguf")), link));
        break;
    case ExistingLink::regularFile:
        writeFile(link, "a stray file");
        break;
    }
    writeFile(support(QStringLiteral("zephyr.gguf")), "zephyr");
    m_defaults->setCurrentModel(kLlama3);
    auto manager = languageManager();
    QSignalSpy selected(manager.get(), &ModelManager::selectedModelChanged);
    LogCapture log;

    test::await(manager->selectModel(kZephyr));

    EXPECT_EQ(linkTarget(QStringLiteral("model.gguf")), support(QStringLiteral("zephyr.gguf")));
    EXPECT_EQ(readFile(link), QByteArray("zephyr"));
    EXPECT_EQ(manager->selectedModel(), kZephyr);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(m_defaults->currentModel(), kZephyr);
    EXPECT_EQ(serverStarts(log), 1);
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Select Model zephyr at ")), 1);
    // No temporary link is left behind.
    EXPECT_TRUE(
        QDir(m_support).entryList({QStringLiteral("model.gguf.*")}, QDir::System | QDir::Files).isEmpty());
    if (GetParam() == ExistingLink::toOtherModel) {
        EXPECT_EQ(readFile(support(QStringLiteral("llama3.gguf"))), QByteArray("llama"));
    }
}

INSTANTIATE_TEST_SUITE_P(Links, SelectionLinkTest,
                         ::testing::Values(ExistingLink::none, ExistingLink::dangling,
                                           ExistingLink::toOtherModel, ExistingLink::regularFile));

TEST_F(ModelManagerTest, SelectingAMissingFileStillLinksIt) {
    m_defaults->setCurrentModel(kLlama3);
    auto manager = languageManager();
    LogCapture log;
    test::await(manager->selectModel(kZephyr));
    EXPECT_EQ(linkTarget(QStringLiteral("model.gguf")), support(QStringLiteral("zephyr.gguf")));
    EXPECT_EQ(manager->selectedModel(), kZephyr);
    // The server was restarted and found no file behind the link (it then forgets the selection).
    EXPECT_EQ(log.countStartingWith(LLMTexts::kNoModelDownloadedAt), 1);
}

TEST_F(ModelManagerTest, SelectingTheTranscriptionModelLeavesTheLanguageModelServerAlone) {
    m_defaults->setCurrentWhisperModel(kBaseEnglish);
    auto manager = transcriptionManager();
    LogCapture log;

    test::await(manager->selectModel(kBaseEnglish));

    EXPECT_EQ(m_defaults->value(SettingsKey::currentWhisperModel).toInt(), 0);
    EXPECT_EQ(linkTarget(QStringLiteral("whisper.bin")), support(QStringLiteral("ggml-base.en.bin")));
    EXPECT_FALSE(QFileInfo::exists(support(QStringLiteral("model.gguf"))));
    test::processEventsFor(50ms);
    EXPECT_EQ(serverStarts(log), 0);
}

TEST_F(ModelManagerTest, DeletingAModelForgetsItAndKeepsTheOthers) {
    writeFile(support(QStringLiteral("zephyr.gguf")), "zephyr");
    writeFile(support(QStringLiteral("llama3.gguf")), "llama");
    m_defaults->setCurrentModel(kLlama3);
    m_defaults->setValue(SettingsKey::downloadedModels, QByteArray("[0,7]"));
    auto manager = languageManager();

    manager->deleteModel(kZephyr);

    EXPECT_FALSE(QFileInfo::exists(support(QStringLiteral("zephyr.gguf"))));
    EXPECT_TRUE(QFileInfo::exists(support(QStringLiteral("llama3.gguf"))));
    EXPECT_EQ(manager->downloadedModels(), QList<int>{kLlama3});
    EXPECT_EQ(storedList(SettingsKey::downloadedModels), QByteArray("[7]"));
}

TEST_F(ModelManagerTest, DeletingAllModelsRemovesEveryRecordedFileAndBothKeys) {
    writeFile(support(QStringLiteral("zephyr.gguf")), "zephyr");
    writeFile(support(QStringLiteral("llama3.gguf")), "llama");
    ModelManager::symlink(support(QStringLiteral("model.gguf")), support(QStringLiteral("llama3.gguf")));
    writeFile(support(QStringLiteral("ggml-base.en.bin")), "whisper");
    m_defaults->setCurrentModel(kLlama3);
    m_defaults->setValue(SettingsKey::downloadedModels, QByteArray("[0,7,6]")); // 6 never arrived

    ModelManager::deleteAllModels(ModelKind::languageModels(), *m_defaults);

    EXPECT_FALSE(QFileInfo::exists(support(QStringLiteral("zephyr.gguf"))));
    EXPECT_FALSE(QFileInfo::exists(support(QStringLiteral("llama3.gguf"))));
    EXPECT_TRUE(QFileInfo::exists(support(QStringLiteral("ggml-base.en.bin"))));
    EXPECT_FALSE(m_defaults->contains(SettingsKey::downloadedModels));
    EXPECT_FALSE(m_defaults->contains(SettingsKey::currentModel));
    EXPECT_FALSE(
        QFileInfo(support(QStringLiteral("model.gguf"))).symLinkTarget().isEmpty()); // the link stays
}

TEST_F(ModelManagerTest, DeletingAllModelsWithoutARecordThrowsAndKeepsTheSelection) {
    m_defaults->setCurrentModel(kLlama3);
    for (const QByteArray& stored : {QByteArray(), QByteArray("[\"7\"]"), QByteArray("{}")}) {
        if (stored.isNull())
            m_defaults->removeValue(SettingsKey::downloadedModels);
        else
            m_defaults->setValue(SettingsKey::downloadedModels, stored);
        EXPECT_THROW(ModelManager::deleteAllModels(ModelKind::languageModels(), *m_defaults),
                     ModelManagerError)
            << stored.toStdString();
        EXPECT_EQ(m_defaults->currentModel(), kLlama3);
    }
}

struct AddressCase {
    ModelKindID kind;
    int model;
    const char* hubSetting;     // nullptr: unset
    const char* storageSetting; // nullptr: unset
    const char* url;
    const char* localFile;
};

class ModelKindTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ModelKindTest, DownloadAddressesAndFilesFollowTheCatalogue) {
    const AddressCase& c = GetParam();
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.json")));
    if (c.hubSetting != nullptr)
        defaults.setValue(SettingsKey::modelHubBaseURL, QString::fromLatin1(c.hubSetting));
    if (c.storageSetting != nullptr)
        defaults.setValue(SettingsKey::modelStorageBaseURL, QString::fromLatin1(c.storageSetting));
    const ModelKind kind =
        c.kind == ModelKindID::languageModel ? ModelKind::languageModels() : ModelKind::transcriptionModels();

    EXPECT_EQ(kind.downloadURL(c.model, defaults).toString(), QString::fromLatin1(c.url));
    EXPECT_EQ(QFileInfo(kind.localURL(c.model)).fileName(), QString::fromLatin1(c.localFile));
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, ModelKindTest,
    ::testing::Values(
        AddressCase{ModelKindID::languageModel, 7, nullptr, nullptr,
                    "https://huggingface.co/QuantFactory/Meta-Llama-3-8B-Instruct-GGUF/resolve/main/"
                    "Meta-Llama-3-8B-Instruct.Q5_K_S.gguf",
                    "llama3.gguf"},
        AddressCase{
            ModelKindID::languageModel, 4, nullptr, nullptr,
            "https://huggingface.co/TheBloke/Mixtral-8x7B-v0.1-GGUF/resolve/main/mixtral-8x7b-v0.1.Q5_0.gguf",
            "mixtral.gguf"},
        AddressCase{ModelKindID::languageModel, 6, nullptr, "http://127.0.0.1:8080/mirror/",
                    "http://127.0.0.1:8080/mirror/kavro-models/nous-hermes-2-solar-10.7b.Q5_K_S.gguf",
                    "nouseHermes.gguf"},
        AddressCase{
            ModelKindID::languageModel, 0, "file:///etc", nullptr,
            "https://huggingface.co/TheBloke/zephyr-7B-beta-GGUF/resolve/main/zephyr-7b-beta.Q5_K_M.gguf",
            "zephyr.gguf"},
        // The storage has no default: its model has no address until it is set.
        AddressCase{ModelKindID::languageModel, 6, nullptr, nullptr, "", "nouseHermes.gguf"},
        AddressCase{ModelKindID::languageModel, 6, nullptr, "ftp://mirror.example", "", "nouseHermes.gguf"},
        // The transcription model is whisper.cpp's own on the hub, kept under the same name.
        AddressCase{ModelKindID::transcription, 0, nullptr, nullptr,
                    "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin",
                    "ggml-base.en.bin"},
        AddressCase{ModelKindID::transcription, 0, "http://127.0.0.1:8080/hub/", "https://models.example.org",
                    "http://127.0.0.1:8080/hub/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin",
                    "ggml-base.en.bin"}));

TEST(ModelKindListTest, StoredListsAreJSONArraysOfKnownRawValues) {
    const ModelKind languageModels = ModelKind::languageModels();
    EXPECT_EQ(languageModels.encodeList({7, 0}), QByteArray("[7,0]"));
    EXPECT_EQ(languageModels.decodeList("[7,0,7]"), (QList<int>{7, 0, 7}));
    EXPECT_EQ(languageModels.decodeList("[]"), QList<int>{});
    for (const char* bad : {"", "7", "[8]", "[-1]", "[1.5]", "[\"7\"]", "{\"a\":1}", "[7"})
        EXPECT_THROW((void)languageModels.decodeList(bad), ModelManagerError) << bad;
    EXPECT_THROW((void)ModelKind::transcriptionModels().decodeList("[1]"), ModelManagerError);

    EXPECT_EQ(languageModels.linkName(), QLatin1String("model.gguf"));
    EXPECT_EQ(languageModels.selectedModelKey(), QLatin1String("currentModel"));
    EXPECT_EQ(languageModels.downloadedModelsKey(), QLatin1String("downloadedModels"));
    const ModelKind transcription = ModelKind::transcriptionModels();
    EXPECT_EQ(transcription.linkName(), QLatin1String("whisper.bin"));
    EXPECT_EQ(transcription.selectedModelKey(), QLatin1String("currentWhisperModel"));
    EXPECT_EQ(transcription.downloadedModelsKey(), QLatin1String("downloadedWhisperModels"));
    EXPECT_EQ(transcription.displayName(0), QStringLiteral("ggml-base.en"));
    EXPECT_EQ(languageModels.defaultModel(), 7);
    EXPECT_EQ(transcription.defaultModel(), 0);
}

} // namespace
} // namespace kavro
