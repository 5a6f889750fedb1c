#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "llm/llama.h"
#include "llm/llm.h"
#include "llm/llm_texts.h"
#include "llm/local_server_status.h"
#include "llm/network_error.h"
#include "llm/server_process_handler.h"
#include "llm/sllama_client.h"
#include "support/test_support.h"
#include "test_system_information.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>

#include <QCoro/QCoroAsyncGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kavro;
using kavro::test::TestSystemInformation;
using namespace std::chrono_literals;

namespace {

QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

int freePort() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
    return probe.serverPort();
}

// Runs the handler against the fake llama-runner built beside this test
// binary, in a home of its own.
class ServerProcessHandlerTest : public kavro::test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        record = QDir(homePath()).filePath(QStringLiteral("runner-arguments"));
        qputenv("KAVRO_FAKE_RUNNER_RECORD", record.toUtf8());
        qunsetenv("KAVRO_FAKE_RUNNER_IGNORE_TERM");
        qunsetenv("KAVRO_FAKE_RUNNER_LEGACY");
        qunsetenv("KAVRO_FAKE_RUNNER_LOADING_MS");
        defaults = std::make_unique<UserDefaults>(QDir(homePath()).filePath(QStringLiteral("settings.json")));
        defaults->registerAppDefaults();
    }

    void TearDown() override {
        handlers.clear();
        qunsetenv("KAVRO_FAKE_RUNNER_RECORD");
        qunsetenv("KAVRO_FAKE_RUNNER_IGNORE_TERM");
        qunsetenv("KAVRO_FAKE_RUNNER_LEGACY");
        qunsetenv("KAVRO_FAKE_RUNNER_LOADING_MS");
        TempHomeTest::TearDown();
    }

    ServerProcessHandler& makeHandler(ServerProcessOptions options = {}) {
        handlers.push_back(std::make_unique<ServerProcessHandler>(*defaults, system, std::move(options)));
        return *handlers.back();
    }

    // Local mode with `model` selected and its file in place.
    void selectModel(qint64 model) {
        defaults->setOpenAIMode(false);
        defaults->setCurrentModel(model);
        QFile file(modelPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("GGUF");
    }

    [[nodiscard]] static QString modelPath() {
        return QDir(Utilities::applicationSupportDirectory()).filePath(QStringLiteral("model.gguf"));
    }

    // "listening" or "bind-failed" once the runner started by the last launch is up.
    QString waitForRunner() {
        const QString ready = record + QStringLiteral(".ready");
        kavro::test::waitUntil([&] { return QFile::exists(ready); });
        const QString state = readFile(ready);
        QFile::remove(ready);
        return state;
    }

    QString record;
    TestSystemInformation system{16.0};
    std::unique_ptr<UserDefaults> defaults;
    std::vector<std::unique_ptr<ServerProcessHandler>> handlers;
};

TEST_F(ServerProcessHandlerTest, StartsNothingWhenAConditionDoesNotHold) {
    struct Case {
        const char* name;
        double memory;
        std::optional<bool> openAIMode;
        qint64 currentModel;
        bool modelFile;
        QString expectedLine;
        int expectedLevel;
        qint64 currentModelAfter;
    };
    const QString missingModelLine = QStringLiteral("There is no model downloaded at ") + modelPath() +
                                     QStringLiteral(". A download is required");
    const Case cases[] = {
        {"underSpec", 8.0, false, 0, true, QStringLiteral("Not running Llama server because under spec"), 2,
         0},
        {"justUnderSpec", 9.99, false, 0, true, QStringLiteral("Not running Llama server because under spec"),
         2, 0},
        {"freshInstall",
         16.0,
         {},
         0,
         true,
         QStringLiteral("Not running Llama server because open AI Mode enabled"),
         2,
         0},
        {"modelNine", 16.0, false, 9, true,
         QStringLiteral("Not starting because the selected model could not be found, 9"), 1, 9},
        {"modelMinusOne", 16.0, false, -1, true,
         QStringLiteral("Not starting because the selected model could not be found, -1"), 1, -1},
        {"noModelFile", 16.0, false, 2, false, missingModelLine, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->removeValue(SettingsKey::openAIMode);
        if (c.openAIMode)
            defaults->setOpenAIMode(*c.openAIMode);
        defaults->setCurrentModel(c.currentModel);
        QFile::remove(modelPath());
        if (c.modelFile) {
            QFile file(modelPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        system.memory = c.memory;

        const LogCapture log;
        ServerProcessHandler& handler = makeHandler();
        kavro::test::await(handler.startService());
        EXPECT_TRUE(log.contains(c.expectedLine, c.expectedLevel))
            << log.messages().join(u'\n').toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Finished starting process")));
        EXPECT_FALSE(handler.isRunning());
        EXPECT_FALSE(QFile::exists(record));
        EXPECT_EQ(defaults->currentModel(), c.currentModelAfter);
    }
}

TEST_F(ServerProcessHandlerTest, CreationStoresThePortOnlyWhenNoneIsStored) {
    makeHandler();
    EXPECT_EQ(defaults->llamaRunnerPort(), 24445);
    defaults->setLlamaRunnerPort(9000);
    const ServerProcessHandler& other = makeHandler();
    EXPECT_EQ(defaults->llamaRunnerPort(), 9000);
    EXPECT_EQ(other.port(), 24445); // the stored value is not what the server listens on
}

TEST_F(ServerProcessHandlerTest, LaunchesTheRunnerBesideTheApplicationWithItsArguments) {
    selectModel(4); // mixtral
    ServerProcessHandler& handler = makeHandler();
    EXPECT_EQ(handler.executablePath(),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("llama-runner")));

    const LogCapture log;
    kavro::test::await(handler.startService());
    EXPECT_EQ(waitForRunner(), QStringLiteral("listening"));
    // Another server may hold 24445 here: then a free port is used.
    // "--embedding" would turn completions off in a current server.
    EXPECT_EQ(
        readFile(record).split(u'\n', Qt::SkipEmptyParts),
        (QStringList{QStringLiteral("--model"), modelPath(), QStringLiteral("--alias"),
                     QStringLiteral("Kavro Model"), QStringLiteral("--ctx-size"), QStringLiteral("16384"),
                     QStringLiteral("--pooling"), QStringLiteral("mean"), QStringLiteral("--batch-size"),
                     QString::number(ServerProcessHandler::embeddingBatchSize(16384)),
                     QStringLiteral("--ubatch-size"),
                     QString::number(ServerProcessHandler::embeddingBatchSize(16384)),
                     QStringLiteral("--port"), QString::number(handler.port())}));
    EXPECT_EQ(defaults->llamaRunnerPort(), handler.port());
    EXPECT_TRUE(log.contains(QStringLiteral("Attempting to start llama-runner process"), 5));
    EXPECT_TRUE(log.contains(QStringLiteral("Finished starting process"), 4));

    kavro::test::await(handler.startService());
    EXPECT_TRUE(log.contains(QStringLiteral("Not starting because process is already running"), 1));

    handler.terminateServer();
    kavro::test::waitUntil([&] { return !handler.isRunning(); });
    EXPECT_TRUE(log.contains(QStringLiteral("Process Closed exit 0"), 3));
    handler.terminateServer(); // an ended server: nothing happens
}

TEST_F(ServerProcessHandlerTest, TheStartedServerAnswersTheLocalModel) {
    selectModel(0); // zephyr
    const int port = freePort();
    ServerProcessHandler& handler = makeHandler({.port = port});
    kavro::test::await(handler.startService());
    ASSERT_EQ(waitForRunner(), QStringLiteral("listening"));
    EXPECT_TRUE(readFile(record).contains(QStringLiteral("--ctx-size\n4068\n")));

    Llama model(LLMModel::zephyr, QStringLiteral("sys"), handler.status());
    EXPECT_EQ(kavro::test::await(model.generateResponse(QStringLiteral("hi"), tokenCallback([](QString) {}))),
              QStringLiteral("Hello world"));
    // The server pools: one vector per text, [characters, mean of the token
    // indexes]; the full stop stays in its sentence.
    const QList<EmbeddedChunk> pairs =
        kavro::test::await(model.getEmbeddings(QStringLiteral("one.two"), 512));
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0], (EmbeddedChunk{QStringLiteral("one.two"), {7, 0.5}}));
}

// A real model loads for seconds to minutes after the server binds its port,
// answering 503 "Loading model" meanwhile.
TEST_F(ServerProcessHandlerTest, StartEndsWhenTheServerAnswersAndModelsWaitForIt) {
    qputenv("KAVRO_FAKE_RUNNER_LOADING_MS", "1200");
    selectModel(0);
    ServerProcessHandler& handler =
        makeHandler({.port = freePort(), .healthPollInterval = 50ms, .progressInterval = 300ms});
    const auto status = handler.status();
    EXPECT_EQ(status->state(), LocalServerStatus::State::stopped);

    const LogCapture log;
    QCoro::Task<void> start = handler.startService();
    kavro::test::waitUntil([&] { return status->state() == LocalServerStatus::State::starting; });
    // Asked while the model loads, the local model waits instead of meeting a 503.
    Llama model(LLMModel::zephyr, QString(), status);
    QStringList pieces;
    QCoro::Task<QString> early = model.generateResponse(
        QStringLiteral("hi"), tokenCallback([&](QString piece) { pieces.append(piece); }));
    EXPECT_EQ(kavro::test::await(std::move(early)), QStringLiteral("Hello world"));
    EXPECT_EQ(status->state(), LocalServerStatus::State::ready);
    kavro::test::await(std::move(start));
    qunsetenv("KAVRO_FAKE_RUNNER_LOADING_MS");

    EXPECT_GE(log.countStartingWith(QString::fromLatin1(LLMTexts::kWaitingForServer), LogLevel::kDetail), 1);
    EXPECT_TRUE(log.contains(QString::fromLatin1(LLMTexts::kServerReady) + QString::number(handler.port()),
                             LogLevel::kLifecycle));
}

// A server that cannot start says why in its last lines; the start fails with them.
TEST_F(ServerProcessHandlerTest, AServerThatExitsWhileStartingFailsTheStartWithItsLastLines) {
    selectModel(0);
    // Bound but not listening, without SO_REUSEPORT: nothing answers there,
    // yet the server cannot bind it.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(blocker, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);

    ServerProcessHandler& handler = makeHandler({.port = port, .healthPollInterval = 50ms});
    Llama model(LLMModel::zephyr, QString(), handler.status());
    QCoro::Task<void> start = handler.startService();
    QCoro::Task<QString> waiting =
        model.generateResponse(QStringLiteral("hi"), tokenCallback([](QString) {}));
    try {
        kavro::test::await(std::move(start));
        ADD_FAILURE() << "the start succeeded";
    } catch (const ServerStartError& error) {
        EXPECT_EQ(error.code(), 1);
        EXPECT_TRUE(
            error.message().startsWith(QStringLiteral("llama-runner exited while starting (status 1):")))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(
            QStringLiteral("couldn't bind HTTP server socket, hostname: 127.0.0.1, port: %1").arg(port)))
            << error.message().toStdString();
    }
    ::close(blocker);
    EXPECT_EQ(handler.status()->state(), LocalServerStatus::State::stopped);
    // The waiting request went on once the start had failed, and met no server.
    EXPECT_THROW(kavro::test::await(std::move(waiting)), NetworkError);
}

// A stale server of ours (or any program) answering on the port must not get
// our requests: the new server goes to a free port, and the models follow it.
TEST_F(ServerProcessHandlerTest, APortThatAlreadyAnswersIsNotUsed) {
    selectModel(0);
    QTcpServer stale;
    ASSERT_TRUE(stale.listen(QHostAddress::LocalHost));
    const int taken = stale.serverPort();
    const LogCapture log;
    ServerProcessHandler& handler = makeHandler({.port = taken, .healthPollInterval = 50ms});
    Llama model(LLMModel::zephyr, QString(), handler.status());
    kavro::test::await(handler.startService());
    ASSERT_EQ(waitForRunner(), QStringLiteral("listening"));

    EXPECT_NE(handler.port(), taken);
    EXPECT_EQ(defaults->llamaRunnerPort(), handler.port());
    EXPECT_TRUE(readFile(record).contains(QStringLiteral("--port\n%1\n").arg(handler.port())));
    EXPECT_TRUE(log.contains(
        QStringLiteral("The port %1 already answers; using port %2").arg(taken).arg(handler.port()),
        LogLevel::kRecoverable));
    EXPECT_EQ(model.baseURLString(), QStringLiteral("http://127.0.0.1:%1").arg(handler.port()));
    EXPECT_EQ(kavro::test::await(model.generateResponse(QStringLiteral("hi"), tokenCallback([](QString) {}))),
              QStringLiteral("Hello world"));
}

TEST_F(ServerProcessHandlerTest, WithoutARunnerBesideUsTheLlamaServerOnThePathIsUsed) {
    const QString bin = QDir(homePath()).filePath(QStringLiteral("bin"));
    const QString empty = QDir(homePath()).filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(empty));
    const QString runner =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("llama-runner"));
    ASSERT_TRUE(QFile::link(runner, QDir(bin).filePath(QStringLiteral("llama-server"))));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + path);
    ServerProcessHandler& fromPath = makeHandler({.applicationDirectory = empty});
    qputenv("PATH", QByteArray("/nonexistent"));
    ServerProcessHandler& none = makeHandler({.applicationDirectory = empty});
    qputenv("PATH", path);

    EXPECT_EQ(fromPath.executablePath(), QDir(bin).filePath(QStringLiteral("llama-server")));
    EXPECT_TRUE(none.executablePath().isEmpty());

    selectModel(0);
    EXPECT_EQ(makeHandler({.applicationDirectory = QCoreApplication::applicationDirPath()}).executablePath(),
              runner);
    ServerProcessHandler& handler = fromPath;
    kavro::test::await(handler.startService());
    EXPECT_EQ(waitForRunner(), QStringLiteral("listening"));
    EXPECT_TRUE(handler.isRunning());
}

// A server of 2023 knows no "--pooling" and needs "--embedding" for embeddings.
TEST_F(ServerProcessHandlerTest, AServerTooOldForPoolingIsStartedWithEmbedding) {
    qputenv("KAVRO_FAKE_RUNNER_LEGACY", "1");
    selectModel(0);
    const LogCapture log;
    ServerProcessHandler& handler = makeHandler({.port = freePort(), .healthPollInterval = 50ms});
    kavro::test::await(handler.startService());
    qunsetenv("KAVRO_FAKE_RUNNER_LEGACY");
    ASSERT_EQ(waitForRunner(), QStringLiteral("listening"));
    EXPECT_TRUE(log.contains(QString::fromLatin1(LLMTexts::kStartingWithoutPooling), LogLevel::kRecoverable));
    const QString arguments = readFile(record);
    EXPECT_TRUE(arguments.contains(QStringLiteral("--embedding\n")));
    EXPECT_FALSE(arguments.contains(QStringLiteral("--pooling")));

    Llama model(LLMModel::zephyr, QString(), handler.status());
    EXPECT_EQ(kavro::test::await(model.generateResponse(QStringLiteral("hi"), tokenCallback([](QString) {}))),
              QStringLiteral("Hello world"));
    const QList<EmbeddedChunk> pairs = kavro::test::await(model.getEmbeddings(QStringLiteral("abc"), 512));
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0].embedding, (QList<double>{3, 0.5}));
}

// Sends a completion to a server of ours and reads the whole stream.
QList<sllama::CompletionResult> complete(int port, QString prompt) {
    const sllama::Client client(QStringLiteral("http://127.0.0.1:%1").arg(port),
                                std::make_shared<QNetworkAccessManager>());
    return kavro::test::await(
        [](sllama::Client client, QString prompt) -> QCoro::Task<QList<sllama::CompletionResult>> {
            QList<sllama::CompletionResult> results;
            auto events = client.stream(sllama::LlamaRequests::completion(
                sllama::CompletionSettings{.prompt = std::move(prompt), .n_predict = 1024, .stream = true}));
            QCORO_FOREACH(const sllama::CompletionResult& result, events) {
                results.append(result);
            }
            co_return results;
        }(client, std::move(prompt)));
}

// The server with our flags answers a prompt longer than its context, its
// start dropped, and says so at the end; with context shift off it refuses
// it in words of its own. Completions from a server started with
// "--embedding" are refused (which is why it is not).
TEST_F(ServerProcessHandlerTest, TheServerTruncatesAnOverLongPromptOrRefusesIt) {
    selectModel(0); // zephyr: 4068 tokens of context, 4096 in the server
    ServerProcessHandler& handler = makeHandler({.port = freePort(), .healthPollInterval = 50ms});
    kavro::test::await(handler.startService());
    ASSERT_EQ(waitForRunner(), QStringLiteral("listening"));
    const QList<sllama::CompletionResult> results = complete(handler.port(), QString(20'000, u'w'));
    ASSERT_FALSE(results.isEmpty());
    EXPECT_EQ(results.front().content, QStringLiteral("Hello"));
    EXPECT_TRUE(results.back().stop);
    EXPECT_EQ(results.back().truncated, true);
    EXPECT_LT(results.back().tokens_evaluated.value_or(0), 4096);

    const auto startRunner = [this](QProcess& process, int port, QStringList flags) {
        process.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("llama-runner")),
                      QStringList{QStringLiteral("--model"), modelPath(), QStringLiteral("--ctx-size"),
                                  QStringLiteral("4068"), QStringLiteral("--port"), QString::number(port)} +
                          flags);
        return waitForRunner();
    };
    const int strictPort = freePort();
    QProcess strict;
    ASSERT_EQ(startRunner(strict, strictPort, {QStringLiteral("--no-context-shift")}),
              QStringLiteral("listening"));
    try {
        (void)complete(strictPort, QString(20'000, u'w'));
        ADD_FAILURE() << "an over-long prompt passed for an answer";
    } catch (const sllama::SLlamaClientError& error) {
        EXPECT_EQ(error.errorCase(), sllama::SLlamaClientErrorCase::serverError);
        EXPECT_EQ(error.httpStatus(), 400);
        EXPECT_EQ(error.serverMessage(),
                  QStringLiteral("the request exceeds the available context size. try "
                                 "increasing the context size or enable context shift"));
    }

    const int embeddingPort = freePort();
    QProcess embeddingServer;
    ASSERT_EQ(startRunner(embeddingServer, embeddingPort, {QStringLiteral("--embedding")}),
              QStringLiteral("listening"));
    Llama onEmbeddingServer(LLMModel::zephyr, QString(), embeddingPort);
    try {
        kavro::test::await(
            onEmbeddingServer.generateResponse(QStringLiteral("hi"), tokenCallback([](QString) {})));
        ADD_FAILURE() << "an embedding server answered a completion";
    } catch (const sllama::SLlamaClientError& error) {
        EXPECT_EQ(error.errorCase(), sllama::SLlamaClientErrorCase::invalidURLResponse);
        EXPECT_EQ(error.httpStatus(), 501);
        EXPECT_EQ(
            error.serverMessage(),
            QStringLiteral("This server does not support completions. Start it without `--embeddings`"));
    }
    for (QProcess* process : {&strict, &embeddingServer}) {
        process->terminate();
        EXPECT_TRUE(kavro::test::waitForFinished(*process));
    }
}

// The models learn the server's real context (the flag rounded up) and never
// send a prompt that, with its answer, exceeds it: long content is cut into
// more chunks, and a prompt too long for any chunking fails before it is sent.
TEST_F(ServerProcessHandlerTest, ModelsSizeTheirPromptsToTheServersRealContext) {
    selectModel(0); // zephyr: --ctx-size 4068
    ServerProcessHandler& handler = makeHandler({.port = freePort(), .healthPollInterval = 50ms});
    kavro::test::await(handler.startService());
    ASSERT_EQ(waitForRunner(), QStringLiteral("listening"));
    EXPECT_EQ(handler.status()->contextSize(), 4096);

    const QString prompts = record + QStringLiteral(".prompts");
    QFile::remove(prompts);
    auto model =
        std::make_shared<Llama>(LLMModel::zephyr, QStringLiteral("Summarise the text."), handler.status());
    QString content;
    while (content.size() < 60'000)
        content += QStringLiteral("Floating wind farms deliver power to offshore platforms. ");
    const LLM llm(model);
    const QList<LLM::ResponsePacket> packets =
        kavro::test::await(llm.chunkAndProcess(content, 0, StopFlag(), {}));
    ASSERT_GT(packets.size(), 3);
    const QStringList sent = readFile(prompts).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(sent.size(), packets.size());
    for (const QString& tokens : sent)
        EXPECT_LE(tokens.toInt() + Llama::kAnswerTokens, 4096) << tokens.toStdString();

    QFile::remove(prompts);
    try {
        kavro::test::await(model->generateResponse(QString(20'000, u'w'), tokenCallback([](QString) {})));
        ADD_FAILURE() << "an over-long prompt was answered";
    } catch (const LLMError& error) {
        EXPECT_EQ(error.errorCase(), LLMErrorCase::promptExceedsContext);
    }
    EXPECT_FALSE(QFile::exists(prompts)) << "the over-long prompt was sent";
}

// "/embedding" takes its whole input in one micro-batch: the server gets one
// as large as its batch; a chunk still too long is embedded in parts.
TEST_F(ServerProcessHandlerTest, EmbeddingsLongerThanTheDefaultMicroBatchAreEmbedded) {
    // 180 Japanese characters: 541 tokens with the start token, over the
    // default micro-batch of 512.
    QString japanese;
    while (japanese.size() < 180)
        japanese += QStringLiteral("\u6D6E\u4F53\u5F0F\u6D0B\u4E0A\u98A8\u529B\u767A\u96FB");
    japanese.truncate(180);

    selectModel(0);
    ServerProcessHandler& handler = makeHandler({.port = freePort(), .healthPollInterval = 50ms});
    kavro::test::await(handler.startService());
    ASSERT_EQ(waitForRunner(), QStringLiteral("listening"));
    Llama model(LLMModel::zephyr, QString(), handler.status());
    const QList<EmbeddedChunk> pairs = kavro::test::await(model.getEmbeddings(japanese, 512));
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0].chunk, japanese);

    // A server with the default micro-batch refuses it whole; its halves pass.
    const int port = freePort();
    QProcess plain;
    plain.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("llama-runner")),
                {QStringLiteral("--model"), modelPath(), QStringLiteral("--pooling"), QStringLiteral("mean"),
                 QStringLiteral("--port"), QString::number(port)});
    ASSERT_EQ(waitForRunner(), QStringLiteral("listening"));
    const LogCapture log;
    const QList<EmbeddedChunk> halves =
        kavro::test::await(Llama(LLMModel::zephyr, QString(), port).getEmbeddings(japanese, 512));
    ASSERT_EQ(halves.size(), 2);
    EXPECT_EQ(halves[0].chunk + halves[1].chunk, japanese);
    EXPECT_TRUE(log.contains(QStringLiteral("The server refused a chunk of 180 characters as too long; "
                                            "embedding it in two parts"),
                             LogLevel::kRecoverable));
    plain.terminate();
    EXPECT_TRUE(kavro::test::waitForFinished(plain));
}

// Killed, we cannot stop the server ourselves: the kernel must.
TEST_F(ServerProcessHandlerTest, TheServerDiesWithUs) {
    selectModel(0);
    defaults.reset(); // written; the host reads the same file
    QProcess host;
    host.setProgram(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kavro_llm_server_host")));
    host.setArguments({QDir(homePath()).filePath(QStringLiteral("settings.json")),
                       QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("llama-runner")),
                       QString::number(freePort())});
    host.start();
    ASSERT_TRUE(kavro::test::waitForStarted(host));
    QByteArray line;
    kavro::test::waitUntil([&] {
        line += host.readAllStandardOutput();
        return line.contains('\n') || host.state() == QProcess::NotRunning;
    });
    ASSERT_TRUE(line.startsWith("runner ")) << line.toStdString();
    const qint64 runner = line.mid(7).trimmed().toLongLong();
    ASSERT_GT(runner, 0);
    const QString stat = QStringLiteral("/proc/%1/stat").arg(runner);
    ASSERT_TRUE(QFile::exists(stat));

    ::kill(static_cast<pid_t>(host.processId()), SIGKILL);
    ASSERT_TRUE(kavro::test::waitForFinished(host));
    // Gone, or a zombie waiting for a parent that reaps it.
    kavro::test::waitUntil(
        [&] { return !QFile::exists(stat) || readFile(stat).section(u')', 1).trimmed().startsWith(u'Z'); });
}

TEST_F(ServerProcessHandlerTest, RestartReplacesTheRunningServer) {
    selectModel(5); // openchat
    const int port = freePort();
    ServerProcessHandler& handler = makeHandler({.port = port});
    kavro::test::await(handler.startService());
    ASSERT_EQ(waitForRunner(), QStringLiteral("listening"));
    const qint64 first = handler.serverProcess().processId();

    const LogCapture log;
    defaults->setCurrentModel(7); // llama3, the user's new choice
    kavro::test::await(handler.restartServer());
    ASSERT_EQ(waitForRunner(), QStringLiteral("listening"));
    EXPECT_TRUE(handler.isRunning());
    EXPECT_TRUE(handler.shouldRestartProcess());
    EXPECT_NE(handler.serverProcess().processId(), first);
    EXPECT_TRUE(log.contains(QStringLiteral("Process Closed exit 0"), 3));
    EXPECT_TRUE(readFile(record).contains(QStringLiteral("--ctx-size\n8192\n")));

    Llama model(LLMModel::llama3, QString(), port);
    EXPECT_EQ(kavro::test::await(model.generateResponse(QStringLiteral("hi"), tokenCallback([](QString) {}))),
              QStringLiteral("Hello world"));
}

// From the call of a restart the models wait: a request in the window where
// the old server is going away is answered by the new one, not refused.
TEST_F(ServerProcessHandlerTest, RequestsDuringARestartWaitForTheNewServer) {
    selectModel(0);
    ServerProcessHandler& handler = makeHandler({.port = freePort(), .healthPollInterval = 50ms});
    kavro::test::await(handler.startService());
    ASSERT_EQ(waitForRunner(), QStringLiteral("listening"));
    const auto status = handler.status();
    ASSERT_EQ(status->state(), LocalServerStatus::State::ready);
    const qint64 first = handler.serverProcess().processId();

    QCoro::Task<void> restart = handler.restartServer();
    EXPECT_EQ(status->state(), LocalServerStatus::State::starting);
    EXPECT_EQ(status->contextSize(), 0);
    Llama model(LLMModel::zephyr, QString(), status);
    QCoro::Task<QString> during = model.generateResponse(QStringLiteral("hi"), tokenCallback([](QString) {}));
    EXPECT_EQ(kavro::test::await(std::move(during)), QStringLiteral("Hello world"));
    kavro::test::await(std::move(restart));
    EXPECT_NE(handler.serverProcess().processId(), first);
    EXPECT_EQ(status->state(), LocalServerStatus::State::ready);

    // A start that finds nothing to start leaves the status stopped, not starting.
    defaults->setOpenAIMode(true);
    kavro::test::await(handler.restartServer());
    EXPECT_EQ(status->state(), LocalServerStatus::State::stopped);
}

// The real server aborts on the terminate signal; asked to stop, that is a normal stop.
TEST_F(ServerProcessHandlerTest, AServerThatAbortsWhenAskedToStopStoppedNormally) {
    selectModel(0);
    ServerProcessHandler& handler = makeHandler({.port = freePort(), .healthPollInterval = 50ms});
    kavro::test::await(handler.startService());
    ASSERT_EQ(waitForRunner(), QStringLiteral("listening"));
    const LogCapture log;
    handler.terminateServer();
    kavro::test::waitUntil([&] { return !handler.isRunning(); });
    EXPECT_EQ(handler.serverProcess().exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(handler.serverProcess().exitCode(), SIGABRT);
    EXPECT_TRUE(log.contains(QStringLiteral("Process Closed exit 0"), LogLevel::kLifecycle))
        << log.messages().join(u'\n').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Process Closed uncaughtSignal 6")));
    EXPECT_TRUE(log.contains(QStringLiteral("llama-runner stopped as asked; it ended by signal 6"),
                             LogLevel::kDetail));
    // Its last words reach the log as the server's output.
    kavro::test::waitUntil([&] {
        return log.contains(QStringLiteral("terminate called without an active exception"), LogLevel::kTrace);
    });
    EXPECT_EQ(handler.status()->state(), LocalServerStatus::State::stopped);
}

TEST_F(ServerProcessHandlerTest, RestartOfAStoppedServerStartsIt) {
    selectModel(0);
    ServerProcessHandler& handler = makeHandler({.port = freePort()});
    kavro::test::await(handler.restartServer());
    EXPECT_EQ(waitForRunner(), QStringLiteral("listening"));
    EXPECT_TRUE(handler.isRunning());
    EXPECT_FALSE(handler.shouldRestartProcess());
}

TEST_F(ServerProcessHandlerTest, RestartKillsAServerThatIgnoresTheTerminateSignalWithoutBlocking) {
    qputenv("KAVRO_FAKE_RUNNER_IGNORE_TERM", "1");
    selectModel(0);
    ServerProcessHandler& handler = makeHandler({.port = freePort(), .terminationGrace = 300ms});
    kavro::test::await(handler.startService());
    ASSERT_EQ(waitForRunner(), QStringLiteral("listening"));
    const qint64 first = handler.serverProcess().processId();

    const LogCapture log;
    QCoro::Task<void> restart = handler.restartServer();
    // The call came back while the old server still runs: the wait happens in the task.
    EXPECT_EQ(handler.serverProcess().processId(), first);
    EXPECT_TRUE(handler.isRunning());
    kavro::test::await(std::move(restart));

    EXPECT_TRUE(log.contains(QString::fromLatin1(LLMTexts::kKillingUnresponsive), 1));
    EXPECT_TRUE(log.contains(QStringLiteral("Process Closed uncaughtSignal 9"), 3));
    EXPECT_EQ(waitForRunner(), QStringLiteral("listening"));
    EXPECT_NE(handler.serverProcess().processId(), first);
}

// Awaits `task` and notes that it ended, however it ended.
QCoro::Task<void> noteEnd(QCoro::Task<void> task, std::shared_ptr<bool> ended) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
    *ended = true;
}

// The application leaves its event loop before it destroys the handler: a
// start or restart still waiting then must end during the destruction, or its
// coroutines stay suspended for ever, their frames never freed.
TEST_F(ServerProcessHandlerTest, WorkUnderWayEndsWhenTheHandlerGoes) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(ServerProcessHandler&)> begin;
    };
    const Case cases[] = {
        {"just begun", [](ServerProcessHandler& handler) { return handler.startService(); }},
        {"waiting for the server to load",
         [this](ServerProcessHandler& handler) {
             const LogCapture log;
             qputenv("KAVRO_FAKE_RUNNER_LOADING_MS", "600000");
             QCoro::Task<void> start = handler.startService();
             EXPECT_EQ(waitForRunner(), QStringLiteral("listening"));
             qunsetenv("KAVRO_FAKE_RUNNER_LOADING_MS");
             // Polled for a while: the start waits on a health check or between two.
             kavro::test::waitUntil([&] {
                 return log.countStartingWith(QString::fromLatin1(LLMTexts::kWaitingForServer),
                                              LogLevel::kDetail) > 0;
             });
             return start;
         }},
        {"stopping the old server for a restart",
         [this](ServerProcessHandler& handler) {
             kavro::test::await(handler.startService());
             EXPECT_EQ(waitForRunner(), QStringLiteral("listening"));
             return handler.restartServer();
         }},
    };
    selectModel(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = std::make_unique<ServerProcessHandler>(
            *defaults, system,
            ServerProcessOptions{.port = freePort(), .healthPollInterval = 20ms, .progressInterval = 20ms});
        const auto status = handler->status();
        const auto ended = std::make_shared<bool>(false);
        QCoro::Task<void> watched = noteEnd(c.begin(*handler), ended);
        ASSERT_FALSE(*ended);

        handler.reset(); // no event is delivered from here on
        EXPECT_TRUE(*ended);
        EXPECT_EQ(status->state(), LocalServerStatus::State::stopped);
        QCoreApplication::processEvents(); // what was queued for the handler goes nowhere
    }
}

// A missing runner is said where a start needs it: never in hosted mode,
// where no server is wanted (every start of Kavro on a stock machine).
TEST_F(ServerProcessHandlerTest, AMissingRunnerIsLoggedWhenAStartNeedsItAndItsLaunchFails) {
    const QString missingRunner = QStringLiteral("Unable to find llama-runner in the executable.");
    const ServerProcessOptions nowhere{.executablePath =
                                           QDir(homePath()).filePath(QStringLiteral("nowhere/llama-runner"))};
    {
        const LogCapture log;
        ServerProcessHandler& hosted = makeHandler(nowhere);
        kavro::test::await(hosted.startService());
        EXPECT_EQ(log.count(missingRunner), 0) << "hosted mode starts no server";
    }
    selectModel(0);
    const LogCapture log;
    ServerProcessHandler& handler = makeHandler(nowhere);
    EXPECT_EQ(log.count(missingRunner), 0);
    EXPECT_THROW(kavro::test::await(handler.startService()), ProcessLaunchError);
    EXPECT_EQ(log.count(missingRunner, 0), 1);
    EXPECT_FALSE(handler.isRunning());
    handler.terminateServer(); // never launched: nothing happens
}

TEST_F(ServerProcessHandlerTest, SuspendAndResumeStopAndContinueTheServer) {
    selectModel(0);
    ServerProcessHandler& handler = makeHandler({.port = freePort()});
    kavro::test::await(handler.startService());
    ASSERT_EQ(waitForRunner(), QStringLiteral("listening"));
    const QString stat = QStringLiteral("/proc/%1/stat").arg(handler.serverProcess().processId());
    const auto state = [&] { return readFile(stat).section(u')', 1).trimmed().left(1); };

    handler.suspendServer();
    kavro::test::waitUntil([&] { return state() == u"T"; });
    handler.resumeServer();
    kavro::test::waitUntil([&] { return state() != u"T"; });
}

} // namespace
