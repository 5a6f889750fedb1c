// Bug-report submission against the loopback backend: what is stored where,
// which crash reports go and what becomes of them, and the row.

#include "backend_test_fixture.h"

#include "backend/backend_errors.h"
#include "backend/backend_texts.h"
#include "backend/bug_reporter_client.h"
#include "foundation/log.h"
#include "foundation/system_specs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace kavro::test {
namespace {

using BugType = BugReporterClient::BugType;

// A fixed machine, so the log file's system part is known.
class FixedSystem final : public SystemInformation {
public:
    OperatingSystemVersion operatingSystemVersion() const override { return {12, 4, 0}; }
    Uptime uptime() const override { return {1, 2, 3, 4}; }
    QString machineModel() const override { return QStringLiteral("TestBox"); }
    ThermalLevel thermalLevel() const override { return ThermalLevel::Normal; }
    MemoryUsage memoryUsage() const override { return {1, 2, 3, 4, 0}; }
    double physicalMemory() const override { return 16; }
    int logicalCores() const override { return 8; }
    int hardwareCores() const override { return 4; }
    std::array<double, 3> loadAverage() const override { return {0.5, 0.25, 0.125}; }
};

const QString kBucket = QStringLiteral("Bug Reports/");

class BugReporterTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
        userFolder = QString::fromLatin1(BackendTestServer::kUserID).toUpper();
        reporter = std::make_unique<BugReporterClient>(
            BugReporterClient::Environment{.backend = backend.get(),
                                           .system = &system,
                                           .logText = [this] { return logText; },
                                           .crashFolder = crashes.path(),
                                           .temporaryFolder = [this] { return temporary.path(); },
                                           .shortVersion = QStringLiteral("1.2.3"),
                                           .buildVersion = QStringLiteral("45"),
                                           .savedReportsFolder = {}});
    }

    [[nodiscard]] BugReporterClient::Report onlyRow() const {
        const QList<QJsonObject> rows = server.rows(QStringLiteral("Bug Reports"));
        EXPECT_EQ(rows.size(), 1);
        return rows.isEmpty() ? BugReporterClient::Report{}
                              : BugReporterClient::Report::fromJson(rows.last());
    }

    FixedSystem system;
    QTemporaryDir crashes;
    QTemporaryDir temporary;
    QTemporaryDir pictures;
    QString logText = QStringLiteral("line one\nAuthorization: Bearer secret-token\nline three");
    QString userFolder;
    std::unique_ptr<BugReporterClient> reporter;
};

TEST_F(BugReporterTest, StoresScreenshotsAndTheLogFileThenRecordsTheRow) {
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(32, 'p');
    const QString first = writeFile(pictures.filePath(QStringLiteral("first.png")), png);
    const QString second = writeFile(pictures.filePath(QStringLiteral("second.png")), png + "2");
    LogCapture capture;

    await(reporter->submitBugReport(BugType::urgent, QStringLiteral("It froze "),
                                    {QUrl::fromLocalFile(first),
                                     QUrl::fromLocalFile(pictures.filePath("gone.png")),
                                     QUrl::fromLocalFile(second)},
                                    false));

    EXPECT_EQ(capture.countStartingWith(QString(BackendTexts::failedToUploadImage), LogLevel::kFailure), 1);
    const BugReporterClient::Report row = onlyRow();
    EXPECT_EQ(row.bugType, BugType::urgent);
    EXPECT_EQ(row.description, QStringLiteral("It froze "));
    const QMap<QString, QByteArray> objects = server.objects();
    ASSERT_EQ(row.images.size(), 2);
    EXPECT_EQ(objects.value(row.images[0]), png);
    EXPECT_EQ(objects.value(row.images[1]), png + "2");
    for (const QString& key : row.images) {
        EXPECT_TRUE(key.startsWith(kBucket + userFolder + u'/'));
        EXPECT_FALSE(QUuid::fromString(key.section(u'/', -1)).isNull());
    }
    const auto uploads = server.requestsTo(QStringLiteral("/storage/v1/object/") + kBucket + userFolder +
                                           u'/' + row.images[0].section(u'/', -1));
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.first().headers.value(QStringLiteral("cache-control")), QStringLiteral("max-age=3600"));
    EXPECT_EQ(uploads.first().headers.value(QStringLiteral("x-upsert")), QStringLiteral("false"));
    EXPECT_EQ(uploads.first().headers.value(QStringLiteral("content-type")), QStringLiteral("image/png"));

    // The log file: versions, the machine, the log with its secret taken out.
    const QString specs = SystemSpecs::getSystemSpecs(system);
    ASSERT_TRUE(row.logs.has_value());
    const QString logKey =
        row.logs->section(QStringLiteral("=== LOG LOCATION ===\n"), 1).section(u'\n', 0, 0);
    EXPECT_TRUE(logKey.startsWith(kBucket + userFolder + QStringLiteral("/logs-")));
    EXPECT_EQ(
        QString::fromUtf8(objects.value(logKey)),
        QStringLiteral("Kavro Version (Short): 1.2.3\nKavro Version (Build): 45\n=== SYSTEM ===\n") + specs +
            QStringLiteral("\n=== END SYSTEM ===\n=== Quenfold ===\nline one\nAuthorization: [REDACTED]\n"
                           "line three\n=== END Quenfold ==="));
    EXPECT_EQ(*row.logs,
              QStringLiteral("Kavro Version (Short): 1.2.3\nKavro Version (Build): 45\n=== SYSTEM ===\n") +
                  specs + QStringLiteral("\n=== END SYSTEM ===\n=== LOG LOCATION ===\n") + logKey +
                  QStringLiteral("\n=== CRASH LOGS ===\n"));
    EXPECT_TRUE(QDir(temporary.path()).isEmpty());
}

TEST_F(BugReporterTest, SendsOnlyOurCrashReportsAndDeletesEachOnceStored) {
    const QByteArray report = "Thread 0 crashed";
    writeFile(crashes.filePath(QStringLiteral("kavro-2026-12-01.crash")), report);
    writeFile(crashes.filePath(QStringLiteral("nested/llama-runner_7.crash")), report);
    const QStringList keep = {
        writeFile(crashes.filePath(QStringLiteral("Kavro-capital.crash")), report),
        writeFile(crashes.filePath(QStringLiteral(".kavro-hidden.crash")), report),
        writeFile(crashes.filePath(QStringLiteral("other-kavro.crash")), report),
        writeFile(crashes.filePath(QStringLiteral("kavro-huge.crash")),
                  QByteArray(BugReporterClient::kMaximumCrashReportBytes + 1, 'x')),
    };
    QTemporaryDir outside;
    const QString secret = writeFile(outside.filePath(QStringLiteral("id_ed25519")), "PRIVATE");
    ASSERT_TRUE(QFile::link(secret, crashes.filePath(QStringLiteral("kavro-link.crash"))));

    // Without the crash flag nothing in the folder is touched.
    await(reporter->submitBugReport(BugType::crash, QStringLiteral("first"), {}, false));
    EXPECT_TRUE(onlyRow().logs->endsWith(QStringLiteral("=== CRASH LOGS ===\n")));
    EXPECT_TRUE(QFile::exists(crashes.filePath(QStringLiteral("kavro-2026-12-01.crash"))));

    await(reporter->submitBugReport(BugType::crash, QStringLiteral("second"), {}, true));
    const BugReporterClient::Report row =
        BugReporterClient::Report::fromJson(server.rows("Bug Reports").last());
    const QString prefix = kBucket + userFolder + u'/';
    EXPECT_TRUE(row.logs->endsWith(QStringLiteral("=== CRASH LOGS ===\n") + prefix +
                                   QStringLiteral("kavro-2026-12-01.crash\n") + prefix +
                                   QStringLiteral("llama-runner_7.crash")));
    EXPECT_EQ(server.objects().value(prefix + QStringLiteral("llama-runner_7.crash")), report);
    EXPECT_FALSE(QFile::exists(crashes.filePath(QStringLiteral("kavro-2026-12-01.crash"))));
    EXPECT_FALSE(QFile::exists(crashes.filePath(QStringLiteral("nested/llama-runner_7.crash"))));
    for (const QString& path : keep)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFile::exists(secret));
    for (const QString& key : server.objects().keys())
        EXPECT_FALSE(key.contains(QStringLiteral("link")) || key.contains(QStringLiteral("huge")));

    // A later crash report goes; the ones already sent do not go again.
    writeFile(crashes.filePath(QStringLiteral("kavro-2026-12-02.crash")), report);
    await(reporter->submitBugReport(BugType::crash, QStringLiteral("third"), {}, true));
    EXPECT_TRUE(server.rows("Bug Reports")
                    .last()
                    .value("logs")
                    .toString()
                    .endsWith(QStringLiteral("=== CRASH LOGS ===\n") + prefix +
                              QStringLiteral("kavro-2026-12-02.crash")));
}

TEST_F(BugReporterTest, ACrashReportTheBucketAlreadyHoldsIsDeletedLocallyAndNotListed) {
    const QString path = writeFile(crashes.filePath(QStringLiteral("kavro-old.crash")), "old");
    server.putObject(kBucket + userFolder + QStringLiteral("/kavro-old.crash"), "old");
    LogCapture capture;
    await(reporter->submitBugReport(BugType::crash, QStringLiteral("again"), {}, true));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(capture.countStartingWith(QString(BackendTexts::failedToUploadLogReport), LogLevel::kFailure),
              1);
    EXPECT_TRUE(onlyRow().logs->endsWith(QStringLiteral("=== CRASH LOGS ===\n")));
}

TEST_F(BugReporterTest, FailuresStopTheSubmissionWhereTheyHappen) {
    // Nobody signed in: nothing is sent.
    await(auth->signOut());
    const qsizetype before = server.requests().size();
    EXPECT_THROW(await(reporter->submitBugReport(BugType::bug, QStringLiteral("x"), {}, false)),
                 SessionMissingError);
    EXPECT_EQ(server.requests().size(), before);

    // The row is refused: the files stay stored, the caller hears of it, no temporary file is left.
    signIn();
    server.failPath(QStringLiteral("/rest/v1/Bug Reports"), 500, R"({"message":"insert failed"})");
    EXPECT_THROW(await(reporter->submitBugReport(BugType::bug, QStringLiteral("x"), {}, false)),
                 BackendHTTPError);
    EXPECT_EQ(server.objects().size(), 1);
    EXPECT_TRUE(QDir(temporary.path()).isEmpty());

    // No temporary folder: nothing is sent.
    BugReporterClient noFolder({.backend = backend.get(),
                                .system = &system,
                                .logText = {},
                                .crashFolder = crashes.path(),
                                .temporaryFolder = []() -> QString { throw FileSystemError("no temp", 13); },
                                .shortVersion = {},
                                .buildVersion = {},
                                .savedReportsFolder = {}});
    EXPECT_THROW(await(noFolder.submitBugReport(BugType::bug, QStringLiteral("x"), {}, false)),
                 FileSystemError);
    EXPECT_EQ(server.objects().size(), 1);
}

TEST(BugReportVocabulary, TypesTitlesAndRowsReadAsStored) {
    const std::pair<BugType, const char*> titles[] = {
        {BugType::feedback, "I've got some ideas!"},
        {BugType::bug, "Kavro is usable, but something is broken"},
        {BugType::urgent, "Kavro is unusable"},
        {BugType::crash, "Kavro Crashed"},
    };
    for (int raw = 0; raw < 4; ++raw) {
        EXPECT_EQ(BugReporterClient::allCases[raw], titles[raw].first);
        EXPECT_EQ(BugReporterClient::bugTypeFromRawValue(raw), titles[raw].first);
        EXPECT_EQ(BugReporterClient::title(titles[raw].first).toStdString(), titles[raw].second);
    }
    EXPECT_EQ(BugReporterClient::bugTypeFromRawValue(4), std::nullopt);
    EXPECT_EQ(BugReporterClient::bugTypeFromRawValue(-1), std::nullopt);

    const BugReporterClient::Report report{
        BugType::crash, QStringLiteral("d"), std::nullopt, {QStringLiteral("k")}};
    const QJsonObject json = report.toJson();
    EXPECT_EQ(json.value("bugType"), QJsonValue(3));
    EXPECT_FALSE(json.contains(QStringLiteral("logs")));
    EXPECT_EQ(BugReporterClient::Report::fromJson(json).images, QStringList{QStringLiteral("k")});
    EXPECT_THROW((void)BugReporterClient::Report::fromJson(
                     {{"bugType", 9}, {"description", "d"}, {"images", QJsonArray()}}),
                 BackendDecodingError);
}

TEST(BugReportLog, TheTailStartsOnAWholeLine) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("kavro.log")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("first line\nsecond line\nthird\n");
    file.close();
    EXPECT_EQ(readLogTail(file.fileName(), 15), QStringLiteral("third\n"));
    EXPECT_EQ(readLogTail(file.fileName()), QStringLiteral("first line\nsecond line\nthird\n"));
    EXPECT_EQ(readLogTail(folder.filePath(QStringLiteral("missing.log"))), QString());
}

} // namespace
} // namespace kavro::test
