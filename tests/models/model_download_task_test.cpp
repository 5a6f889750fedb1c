#include "model_file_server.h"

#include "foundation/clock.h"
#include "foundation/log.h"
#include "models/download_progress.h"
#include "models/model_download_task.h"
#include "models/models_errors.h"
#include "models/models_texts.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace kavro {
namespace {

using namespace std::chrono_literals;
using test::bytes;
using test::ModelFileServer;
using test::readFile;
using test::writeFile;

constexpr char kPath[] = "/owner/repo/resolve/main/model.Q5.gguf";
constexpr std::size_t kSize = 256 * 1024;

class ModelDownloadTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_destination = m_folder.filePath(QStringLiteral("zephyr.gguf"));
    }

    ModelDownloadTask::Source source(const std::string& path, qint64 expectedSize = 0,
                                     QByteArray sha256Hex = {}) const {
        return {QUrl(QString::fromStdString(m_server.baseURL() + path)), m_destination, expectedSize,
                std::move(sha256Hex)};
    }

    void writeOldModel() const {
        QFile old(m_destination);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old model");
    }

    // Names left in the folder besides the model itself: no partial or temporary file may remain.
    [[nodiscard]] QStringList strayFiles() const {
        QStringList names = QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("zephyr.gguf"));
        return names;
    }

    ModelFileServer m_server;
    QTemporaryDir m_folder;
    QString m_destination;
    QNetworkAccessManager m_network;
    SystemClock m_clock;
};

struct Ending {
    int finished = 0;
    int failed = 0;
    int cancelled = 0;
    [[nodiscard]] int total() const { return finished + failed + cancelled; }
};

void track(ModelDownloadTask& task, Ending& ending) {
    QObject::connect(&task, &ModelDownloadTask::finishDownloading, [&ending](int) { ++ending.finished; });
    QObject::connect(&task, &ModelDownloadTask::downloadFailed, [&ending](int) { ++ending.failed; });
    QObject::connect(&task, &ModelDownloadTask::downloadCancelled, [&ending](int) { ++ending.cancelled; });
}

std::optional<ModelDownloadErrorCase> failureCase(const ModelDownloadTask& task) {
    if (!task.error())
        return std::nullopt;
    try {
        std::rethrow_exception(task.error());
    } catch (const ModelDownloadError& error) {
        return error.errorCase();
    } catch (...) {
        return std::nullopt;
    }
}

TEST_F(ModelDownloadTaskTest, ACompleteDownloadReplacesTheOldModelOnlyOnceItIsWhole) {
    const std::string body = ModelFileServer::body(kSize);
    m_server.serve(kPath, body);
    writeOldModel();
    const QByteArray sha = QCryptographicHash::hash(bytes(body), QCryptographicHash::Sha256).toHex();
    LogCapture log;

    ModelDownloadTask task(7, source(kPath, static_cast<qint64>(kSize), sha), m_network, m_clock);
    Ending ending;
    track(task, ending);
    QSignalSpy downloading(&task, &ModelDownloadTask::isDownloadingChanged);
    bool wasDownloadingAtFinish = true;
    QObject::connect(&task, &ModelDownloadTask::finishDownloading, [&](int model) {
        EXPECT_EQ(model, 7);
        wasDownloadingAtFinish = task.isDownloading();
        // In place by the time success is reported.
        EXPECT_EQ(readFile(m_destination), bytes(body));
    });
    task.start();
    EXPECT_TRUE(task.isDownloading());
    test::waitUntil([&] { return ending.total() > 0; });

    EXPECT_EQ(ending.finished, 1);
    EXPECT_EQ(ending.failed, 0);
    EXPECT_FALSE(wasDownloadingAtFinish);
    EXPECT_FALSE(task.isDownloading());
    EXPECT_DOUBLE_EQ(task.progress(), 100.0);
    EXPECT_EQ(task.progressUpdater().completedUnitCount(), static_cast<qint64>(kSize));
    EXPECT_EQ(readFile(m_destination), bytes(body));
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u',').toStdString();
    EXPECT_TRUE(log.contains(ModelsTexts::deletingOldModelVersion));
    EXPECT_EQ(log.countStartingWith(ModelsTexts::finishedDownloadingTo), 1);
    EXPECT_EQ(downloading.count(), 2); // on, then off
    test::processEventsFor(50ms);
    EXPECT_EQ(ending.total(), 1);
}

TEST_F(ModelDownloadTaskTest, AFileWithoutCatalogueDataIsCheckedAgainstItsAnnouncedLength) {
    const std::string body = ModelFileServer::body(kSize + 1);
    m_server.serve(kPath, body);
    ModelDownloadTask task(0, source(kPath), m_network, m_clock);
    Ending ending;
    track(task, ending);
    task.start();
    test::waitUntil([&] { return ending.total() > 0; });
    EXPECT_EQ(ending.finished, 1);
    EXPECT_EQ(readFile(m_destination), bytes(body));
}

struct FailureCase {
    const char* name;
    // Whether kPath is served at all (else 404).
    bool served;
    ModelFileServer::Mode mode;
    qint64 expectedSize; // 0: not catalogued
    bool wrongChecksum;
    const char* url; // overrides the server's address when set
    ModelDownloadErrorCase expected;
};

class ModelDownloadFailureTest : public ModelDownloadTaskTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ModelDownloadFailureTest, AFailedDownloadKeepsTheOldModelAndLeavesNoPartialFile) {
    const FailureCase& c = GetParam();
    const std::string body = ModelFileServer::body(kSize);
    if (c.served)
        m_server.serve(kPath, body, c.mode);
    writeOldModel();
    QByteArray sha;
    if (c.wrongChecksum)
        sha = QCryptographicHash::hash("something else", QCryptographicHash::Sha256).toHex();
    ModelDownloadTask::Source from = source(kPath, c.expectedSize, sha);
    if (c.url != nullptr)
        from.url = QUrl(QString::fromLatin1(c.url));
    LogCapture log;

    ModelDownloadTask task(7, from, m_network, m_clock);
    Ending ending;
    track(task, ending);
    task.start();
    test::waitUntil([&] { return ending.total() > 0; });
    test::processEventsFor(20ms);

    EXPECT_EQ(ending.failed, 1);
    EXPECT_EQ(ending.total(), 1);
    EXPECT_EQ(failureCase(task), c.expected);
    EXPECT_FALSE(task.isDownloading());
    EXPECT_EQ(readFile(m_destination), QByteArray("old model"));
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u',').toStdString();
    // Said as what happened: the download failed; nothing failed to be written.
    EXPECT_EQ(log.countStartingWith(ModelsTexts::failedToDownloadFile, LogLevel::kFailure), 1);
    EXPECT_EQ(log.countStartingWith(ModelsTexts::failedToWriteFile), 0);
}

// A file that cannot be written is logged as one.
TEST_F(ModelDownloadTaskTest, AFileThatCannotBeWrittenIsLoggedAsSuch) {
    m_server.serve(kPath, ModelFileServer::body(kSize));
    ASSERT_TRUE(QDir().mkpath(m_destination + ModelsTexts::partialFileSuffix))
        << "a folder where the partial file goes";
    LogCapture log;
    ModelDownloadTask task(7, source(kPath), m_network, m_clock);
    Ending ending;
    track(task, ending);
    task.start();
    test::waitUntil([&] { return ending.total() > 0; });
    EXPECT_EQ(ending.failed, 1);
    EXPECT_EQ(failureCase(task), ModelDownloadErrorCase::fileNotSaved);
    EXPECT_EQ(log.countStartingWith(ModelsTexts::failedToWriteFile, LogLevel::kFailure), 1);
    EXPECT_EQ(log.countStartingWith(ModelsTexts::failedToDownloadFile), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelDownloadFailureTest,
    ::testing::Values(
        FailureCase{"notFound", false, ModelFileServer::Mode::whole, 0, false, nullptr,
                    ModelDownloadErrorCase::badStatus},
        FailureCase{"shorterThanCatalogued", true, ModelFileServer::Mode::whole,
                    static_cast<qint64>(kSize) + 10, false, nullptr, ModelDownloadErrorCase::sizeMismatch},
        FailureCase{"longerThanCatalogued", true, ModelFileServer::Mode::whole,
                    static_cast<qint64>(kSize) - 10, false, nullptr, ModelDownloadErrorCase::sizeMismatch},
        FailureCase{"wrongChecksum", true, ModelFileServer::Mode::whole, 0, true, nullptr,
                    ModelDownloadErrorCase::checksumMismatch},
        // A connection cut before the announced length is a failed
        // transfer, whether or not the network layer reports an error.
        FailureCase{"droppedConnection", true, ModelFileServer::Mode::dropped, 0, false, nullptr,
                    ModelDownloadErrorCase::transportFailed},
        FailureCase{"droppedConnectionOfACataloguedModel", true, ModelFileServer::Mode::dropped,
                    static_cast<qint64>(kSize), false, nullptr, ModelDownloadErrorCase::transportFailed},
        FailureCase{"notAWebAddress", true, ModelFileServer::Mode::whole, 0, false, "file:///etc/hostname",
                    ModelDownloadErrorCase::invalidURL}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A server that announces another length than the catalogued size offers
// another file: the download ends as the answer's headers arrive, before any
// of the body is read or kept (the server here holds the second half back, so
// a download that read on would never end), whether it asked for the whole
// file or for the rest of a partial one.
TEST_F(ModelDownloadTaskTest, AnotherLengthThanCataloguedIsRefusedAtTheHeaders) {
    struct Case {
        const char* name;
        qint64 leftover; // bytes of an earlier attempt, continued with a range
    };
    const Case cases[] = {{"the whole file", 0}, {"the rest of a partial file", 1000}};
    const std::string body = ModelFileServer::body(kSize);
    const qint64 catalogued = static_cast<qint64>(kSize) + 10;
    m_server.serve(kPath, body, ModelFileServer::Mode::held);
    writeOldModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A partial file is continued only where a checksum guards the whole.
        QByteArray sha;
        if (c.leftover > 0) {
            sha = QCryptographicHash::hash("the catalogued file", QCryptographicHash::Sha256).toHex();
            writeFile(m_destination + ModelsTexts::partialFileSuffix, bytes(body.substr(0, c.leftover)));
        }
        LogCapture log;
        ModelDownloadTask task(7, source(kPath, catalogued, sha), m_network, m_clock);
        Ending ending;
        track(task, ending);
        task.start();
        test::waitUntil([&] { return ending.total() > 0; });

        EXPECT_EQ(ending.failed, 1);
        EXPECT_EQ(failureCase(task), ModelDownloadErrorCase::sizeMismatch);
        try {
            std::rethrow_exception(task.error());
        } catch (const ModelDownloadError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("the server announced %1 bytes, not the expected %2")
                                           .arg(kSize)
                                           .arg(catalogued));
        }
        EXPECT_EQ(task.progressUpdater().completedUnitCount(), 0) << "nothing of the body was taken";
        EXPECT_EQ(readFile(m_destination), QByteArray("old model"));
        EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u',').toStdString();
        EXPECT_EQ(log.countStartingWith(ModelsTexts::failedToDownloadFile, LogLevel::kFailure), 1);
    }
    EXPECT_EQ(m_server.ranges(kPath), (std::vector<std::string>{"", "bytes=1000-"}));
}

TEST_F(ModelDownloadTaskTest, ProgressIsReportedAndCancellingIsNotAFailure) {
    const std::string body = ModelFileServer::body(kSize);
    m_server.serve(kPath, body, ModelFileServer::Mode::held);
    writeOldModel();
    LogCapture log;

    ModelDownloadTask task(7, source(kPath), m_network, m_clock);
    Ending ending;
    track(task, ending);
    task.start();
    test::waitUntil([&] { return task.progress() >= 50.0; });
    EXPECT_LT(task.progress(), 100.0);
    EXPECT_TRUE(task.isDownloading());
    EXPECT_EQ(task.progressUpdater().totalUnitCount(), static_cast<qint64>(kSize));
    ASSERT_TRUE(task.progressUpdater().throughput().has_value());

    task.cancel();
    test::waitUntil([&] { return ending.total() > 0; });
    test::waitUntil([&] { return m_server.clientLeft(); });
    test::processEventsFor(20ms);

    EXPECT_EQ(ending.cancelled, 1);
    EXPECT_EQ(ending.total(), 1);
    EXPECT_FALSE(task.error());
    EXPECT_FALSE(task.isDownloading());
    EXPECT_EQ(readFile(m_destination), QByteArray("old model"));
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u',').toStdString();
    EXPECT_FALSE(log.contains(ModelsTexts::failedToWriteFile));
    EXPECT_FALSE(log.contains(ModelsTexts::failedToDownloadFile));
    EXPECT_TRUE(log.contains(ModelsTexts::downloadCancelled));
}

// The transcription model on the hub's path form, resumable since its SHA-256
// is catalogued: a connection cut half-way is continued with a range request
// at once, and the file that results is the whole file, checked.
class ResumedDownloadTest : public ModelDownloadTaskTest {
protected:
    static constexpr char kHubPath[] = "/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin";
    const std::string m_body = ModelFileServer::body(kSize);

    ModelDownloadTask::Source catalogued() const {
        ModelDownloadTask::Source from =
            source(kHubPath, static_cast<qint64>(kSize),
                   QCryptographicHash::hash(bytes(m_body), QCryptographicHash::Sha256).toHex());
        from.retryDelay = 0ms;
        return from;
    }

    // Runs one task to its end.
    Ending run(ModelDownloadTask& task) {
        Ending ending;
        track(task, ending);
        task.start();
        test::waitUntil([&] { return ending.total() > 0; });
        return ending;
    }

    [[nodiscard]] std::string fromHalf() const { return "bytes=" + std::to_string(kSize / 2) + "-"; }
};

TEST_F(ResumedDownloadTest, ACutConnectionIsContinuedWhereItStopped) {
    m_server.serve(kHubPath, m_body, ModelFileServer::Mode::droppedOnce);
    writeOldModel();
    LogCapture log;
    ModelDownloadTask task(0, catalogued(), m_network, m_clock);
    std::vector<double> progress;
    QObject::connect(&task, &ModelDownloadTask::progressChanged,
                     [&](double value) { progress.push_back(value); });
    const Ending ending = run(task);

    EXPECT_EQ(ending.finished, 1);
    EXPECT_EQ(ending.total(), 1);
    EXPECT_EQ(readFile(m_destination), bytes(m_body));
    // Qt's network layer sometimes sends an interrupted GET again on its own,
    // on another connection that may reach the server after the task's retry;
    // its answer never reaches the task. Such repeats ask for the whole file;
    // the task's one retry asks only for the rest.
    std::vector<std::string> ranges = m_server.ranges(kHubPath);
    std::sort(ranges.begin(), ranges.end());
    ASSERT_GE(ranges.size(), 2U);
    EXPECT_EQ(ranges.back(), fromHalf());
    ranges.pop_back();
    EXPECT_EQ(ranges, std::vector<std::string>(ranges.size(), ""))
        << "only the task's retry asks for a range";
    EXPECT_EQ(log.countStartingWith(ModelsTexts::continuingCutDownload, LogLevel::kRecoverable), 1);
    EXPECT_FALSE(log.contains(ModelsTexts::failedToWriteFile));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "progress never goes back on the resume";
    EXPECT_DOUBLE_EQ(progress.back(), 100.0);
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u',').toStdString();
}

// A cut that the retries cannot mend (the second request gets nothing) fails
// the download but keeps what arrived; the next start (the user's retry, the
// next launch) asks only for the rest.
TEST_F(ResumedDownloadTest, AFailedDownloadLeavesItsBytesForTheNextStart) {
    m_server.serve(kHubPath, m_body, ModelFileServer::Mode::dropped);
    writeOldModel();
    {
        ModelDownloadTask task(0, catalogued(), m_network, m_clock);
        const Ending ending = run(task);
        EXPECT_EQ(ending.failed, 1);
        EXPECT_EQ(failureCase(task), ModelDownloadErrorCase::transportFailed);
    }
    EXPECT_EQ(readFile(m_destination), QByteArray("old model"));
    EXPECT_EQ(readFile(m_destination + ModelsTexts::partialFileSuffix), bytes(m_body.substr(0, kSize / 2)));

    m_server.serve(kHubPath, m_body);
    ModelDownloadTask again(0, catalogued(), m_network, m_clock);
    EXPECT_EQ(run(again).finished, 1);
    EXPECT_EQ(readFile(m_destination), bytes(m_body));
    EXPECT_EQ(m_server.ranges(kHubPath).back(), fromHalf());
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u',').toStdString();
}

// What is left over is only a beginning to continue from: a server that sends
// the whole file again is heard from the start, and a leftover that is not the
// beginning of the published file fails the check and goes.
TEST_F(ResumedDownloadTest, ALeftoverIsTrustedOnlyAsFarAsTheChecksOfTheWholeFile) {
    const QString partial = m_destination + ModelsTexts::partialFileSuffix;
    {
        m_server.serve(kHubPath, m_body, ModelFileServer::Mode::whole, /*ranges=*/false);
        writeFile(partial, bytes(m_body.substr(0, kSize / 4)));
        LogCapture log;
        ModelDownloadTask task(0, catalogued(), m_network, m_clock);
        EXPECT_EQ(run(task).finished, 1);
        EXPECT_EQ(readFile(m_destination), bytes(m_body));
        EXPECT_TRUE(log.contains(ModelsTexts::restartingDownload));
    }
    {
        m_server.serve(kHubPath, m_body);
        writeFile(partial, QByteArray(static_cast<qsizetype>(kSize / 4), 'x'));
        ModelDownloadTask task(0, catalogued(), m_network, m_clock);
        EXPECT_EQ(run(task).failed, 1);
        EXPECT_EQ(failureCase(task), ModelDownloadErrorCase::checksumMismatch);
        EXPECT_FALSE(QFile::exists(partial));
        EXPECT_EQ(readFile(m_destination), bytes(m_body)) << "the model in place stays";
    }
}

TEST(DownloadProgressTest, TheFirstReportClosesAWindowAndLaterWindowsCountTheirBytes) {
    using std::chrono::milliseconds;
    const DownloadProgress::TimePoint start{};
    DownloadProgress progress;
    EXPECT_FALSE(progress.throughput().has_value());

    progress.record(50, 50, 1000, start);
    EXPECT_EQ(progress.throughput(), 0);
    EXPECT_EQ(progress.bytesInWindow(), 0);
    EXPECT_DOUBLE_EQ(progress.fractionCompleted(), 0.05);

    // Reports 0.4 s, 0.8 s and 1.2 s into the window.
    progress.record(100, 150, 1000, start + milliseconds(400));
    progress.record(200, 350, 1000, start + milliseconds(800));
    EXPECT_EQ(progress.bytesInWindow(), 300);
    EXPECT_EQ(progress.throughput(), 0);
    progress.record(500, 850, 1000, start + milliseconds(1200));
    EXPECT_EQ(progress.throughput(), 300); // the 500 bytes of the closing report count in no window
    EXPECT_EQ(progress.bytesInWindow(), 0);
    EXPECT_EQ(progress.completedUnitCount(), 850);

    // An unknown size reports no fraction.
    progress.record(10, 860, -1, start + milliseconds(1300));
    EXPECT_EQ(progress.totalUnitCount(), -1);
    EXPECT_DOUBLE_EQ(progress.fractionCompleted(), 0.0);
}

} // namespace
} // namespace kavro
