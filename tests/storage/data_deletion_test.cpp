#include "storage/data_deletion_manager.h"

#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "llm/language_model.h"
#include "llm/language_model_factory.h"
#include "storage/magnitude_database.h"
#include "storage/sql_database.h"
#include "storage/storage_texts.h"
#include "storage/vector_db.h"

#include "storage_test_support.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kavro {
namespace {

using test::await;
using test::completeSummary;
using test::writeFile;

namespace Texts = StorageTexts;

// One chunk per line; every vector points the same way, which is all a
// collection needs to exist.
class LineEmbeddingModel final : public LanguageModel {
public:
    QString name() const override { return QStringLiteral("Lines"); }
    int contextLimit() const override { return 4000; }
    QCoro::Task<QString> generateResponse(QString, int, ChunkTokenCallback) override { co_return QString(); }
    QCoro::Task<QString> generateResponse(QString, TokenCallback) override { co_return QString(); }
    QCoro::Task<QList<EmbeddedChunk>> getEmbeddings(QString text, int) override {
        QList<EmbeddedChunk> chunks;
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            chunks.append({line, QList<double>{1.0, 0.5, 0.25, 0.125}});
        co_return chunks;
    }
};

class LineFactory final : public LanguageModelFactory {
public:
    std::shared_ptr<LanguageModel> makeLanguageModel(QString, QString) const override { return m_model; }
    std::shared_ptr<LanguageModel> makeLanguageModel(QString) const override { return m_model; }
    std::shared_ptr<LanguageModel> makeLanguageModel() const override { return m_model; }

private:
    std::shared_ptr<LanguageModel> m_model = std::make_shared<LineEmbeddingModel>();
};

void link(const QString& target, const QString& linkPath) {
    QDir().mkpath(QFileInfo(linkPath).absolutePath());
    ASSERT_TRUE(QFile::link(target, linkPath)) << linkPath.toStdString();
}

// Is there a collection for `id`? Searching it says.
bool hasCollection(VectorDB& store, const QString& id) {
    try {
        (void)await(store.search(id, QStringLiteral("anything"), 1));
        return true;
    } catch (const DozaderudAZError& error) {
        EXPECT_EQ(error.errorCase(), DozaderudAZErrorCase::collectionDoesNotExist);
        return false;
    }
}

// A wipe over real files: the summary database and vector store in their own
// folder, the application folders under a private HOME and TMPDIR, and an
// "outside" folder that links point into and that must survive every wipe.
class DataDeletionTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        m_previousTmp = qgetenv("TMPDIR");
        m_tempRoot = homePath() + QStringLiteral("/tmp");
        QDir().mkpath(m_tempRoot);
        qputenv("TMPDIR", m_tempRoot.toUtf8());
        m_outside = homePath() + QStringLiteral("/outside");
        writeFile(m_outside + QStringLiteral("/keep.txt"), "precious");
        m_defaults = std::make_unique<UserDefaults>(homePath() + QStringLiteral("/settings.json"));
        m_defaults->registerAppDefaults();
        openStores(homePath() + QStringLiteral("/documents"));
    }

    void TearDown() override {
        m_store.reset();
        m_database.reset();
        m_defaults.reset();
        qputenv("TMPDIR", m_previousTmp);
        TempHomeTest::TearDown();
    }

    void openStores(const QString& folder) {
        m_store.reset();
        m_database = std::make_unique<SQLDatabase>(SQLDatabaseOptions{false, folder, {}});
        m_store = std::make_unique<VectorDB>(std::make_shared<LineFactory>(), VectorDBOptions{folder});
        m_storeFolder = folder;
    }

    DataDeletionManager manager() {
        return DataDeletionManager({.database = *m_database,
                                    .vectorStore = m_store.get(),
                                    .defaults = *m_defaults,
                                    .deleteLanguageModels =
                                        [this] {
                                            ++languageWipes;
                                            throw std::runtime_error("no list");
                                        },
                                    .deleteTranscriptionModels = [this] { ++transcriptionWipes; }});
    }

    // Saves summaries A, B, C; A and C get embeddings, B none. "orphan" has a
    // collection but no summary.
    void storeSummaries() {
        await(m_database->saveSummaries({completeSummary(QStringLiteral("A")),
                                         completeSummary(QStringLiteral("B")),
                                         completeSummary(QStringLiteral("C"))}));
        for (const char* id : {"A", "C", "orphan"})
            await(m_store->addSummary(completeSummary(QString::fromLatin1(id)), QStringLiteral("one\ntwo")));
    }

    [[nodiscard]] QString outsideFile() const { return m_outside + QStringLiteral("/keep.txt"); }

    int languageWipes = 0;
    int transcriptionWipes = 0;
    QString m_tempRoot;
    QString m_outside;
    QString m_storeFolder;
    QByteArray m_previousTmp;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<SQLDatabase> m_database;
    std::unique_ptr<VectorDB> m_store;
    LogCapture m_log;
};

TEST_F(DataDeletionTest, EmbeddingsOfEverySummaryGoEvenPastOneWithoutACollection) {
    storeSummaries();
    DataDeletionManager wipe = manager();
    await(wipe.deleteAllEmbeddings());

    EXPECT_FALSE(hasCollection(*m_store, QStringLiteral("A")));
    EXPECT_FALSE(hasCollection(*m_store, QStringLiteral("C")));
    // Not a stored summary: only the full wipe's file removal reaches it.
    EXPECT_TRUE(hasCollection(*m_store, QStringLiteral("orphan")));
    EXPECT_EQ(m_log.countStartingWith(Texts::kFailedToDeleteVectorData), 0);
    EXPECT_EQ(await(m_database->appData()).summaries.size(), 3);
}

TEST_F(DataDeletionTest, DeletedSummariesCannotBeUndone) {
    storeSummaries();
    DataDeletionManager wipe = manager();
    await(wipe.deleteAllSummaries());
    EXPECT_TRUE(await(m_database->appData()).summaries.isEmpty());

    await(m_database->undo());
    EXPECT_TRUE(await(m_database->appData()).summaries.isEmpty());
    EXPECT_TRUE(m_database->viewModel().summaries.isEmpty());
}

TEST_F(DataDeletionTest, TheFullWipeRemovesEveryKindAndNothingALinkPointsAt) {
    storeSummaries();
    const QString support = Utilities::applicationSupportDirectory();
    writeFile(Utilities::chatsDirectory() + QStringLiteral("/A"), "[]");
    writeFile(Utilities::chatsDirectory() + QStringLiteral("/A.json"), "[\"q\"]");
    link(m_outside, Utilities::chatsDirectory() + QStringLiteral("/elsewhere"));
    link(outsideFile(), Utilities::chatsDirectory() + QStringLiteral("/file-elsewhere"));
    writeFile(Utilities::openGraphCacheURL(), "{}");
    writeFile(Utilities::meetingsDirectory() + QStringLiteral("/meetings-1/system.wav"));
    writeFile(Utilities::transcriptsDirectory() + QStringLiteral("/Standup.txt"));
    const QString temporary = Utilities::temporaryDirectory();
    writeFile(temporary + QStringLiteral("/page.txt"));
    link(m_outside, temporary + QStringLiteral("/outside-link"));
    const QString unrelatedTemp = m_tempRoot + QStringLiteral("/someone-else.txt");
    writeFile(unrelatedTemp);
    // The index cache reaches outside through a link of its own.
    link(m_outside, m_storeFolder + QLatin1Char('/') +
                        QLatin1String(MagnitudeDatabase::kIndexCacheFolderName) + QStringLiteral("/planted"));

    const QStringList resetKeys{ViewKey::onboardingStageBeta,
                                ViewKey::permissionsStage,
                                ViewKey::filterState,
                                ViewKey::selectedView,
                                ViewKey::sortState,
                                SettingsKey::currentModel,
                                SettingsKey::downloadedModels,
                                SettingsKey::llamaRunnerPort,
                                SettingsKey::onDeviceProcessing,
                                SettingsKey::openAIMode,
                                SettingsKey::twoFactorAuthCodes,
                                WindowKey::mainWindowHeight,
                                WindowKey::mainWindowWidth,
                                PermissionKeys::hasAskedForAccessibility,
                                PermissionKeys::hasGrantedAccessibility,
                                PermissionKeys::hasApprovedFullDisk,
                                PermissionKeys::hasAskedForScreen,
                                PermissionKeys::hasEnabledMessagesIniCloud};
    ASSERT_EQ(resetKeys.size(), 18);
    for (const QString& key : resetKeys)
        m_defaults->setValue(key, 3);
    m_defaults->setOpenAIMode(false);
    const QStringList keptKeys{ViewKey::textSize, EngineKey::enabledAutomaticMeetingRecordings,
                               SettingsKey::currentWhisperModel, PermissionKeys::hasAskedForMicrophone};
    for (const QString& key : keptKeys)
        m_defaults->setValue(key, 2);

    DataDeletionManager wipe = manager();
    await(wipe.deleteAllContent());

    // Summaries, for good.
    EXPECT_TRUE(await(m_database->appData()).summaries.isEmpty());
    await(m_database->undo());
    EXPECT_TRUE(await(m_database->appData()).summaries.isEmpty());
    // Embeddings, orphans included; the store works on, empty.
    for (const char* id : {"A", "B", "C", "orphan"})
        EXPECT_FALSE(hasCollection(*m_store, QString::fromLatin1(id))) << id;
    EXPECT_TRUE(await(m_store->search(QStringLiteral("one"), 5)).isEmpty());
    // Files and folders.
    for (const QString& gone : {Utilities::openGraphCacheURL(), support + QStringLiteral("/chats"),
                                Utilities::meetingsDirectory(), Utilities::transcriptsDirectory(), temporary})
        EXPECT_FALSE(QFileInfo::exists(gone) || QFileInfo(gone).isSymLink()) << gone.toStdString();
    EXPECT_TRUE(QFileInfo(m_tempRoot).isDir());
    EXPECT_TRUE(QFileInfo::exists(unrelatedTemp));
    QFile kept(outsideFile());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("precious"));
    // Both model kinds, though the first failed.
    EXPECT_EQ(languageWipes, 1);
    EXPECT_EQ(transcriptionWipes, 1);
    EXPECT_EQ(m_log.countStartingWith(Texts::kFailedToDeleteModels, LogLevel::kRecoverable), 1);
    EXPECT_EQ(m_log.countStartingWith(Texts::kFailedToDeleteVectorData), 0);
    EXPECT_EQ(m_log.countStartingWith(Texts::kFailedToDeleteOpenGraphCache), 0);
    // Settings.
    for (const QString& key : resetKeys) {
        if (key != ViewKey::onboardingStageBeta) {
            EXPECT_FALSE(m_defaults->contains(key)) << key.toStdString();
        }
    }
    EXPECT_EQ(m_defaults->value(ViewKey::onboardingStageBeta), QVariant(0));
    EXPECT_TRUE(m_defaults->openAIMode());
    for (const QString& key : keptKeys)
        EXPECT_EQ(m_defaults->value(key).toInt(), 2) << key.toStdString();
}

TEST_F(DataDeletionTest, OnAFreshInstallEveryStepFindsNothingAndSucceeds) {
    DataDeletionManager wipe = manager();
    await(wipe.deleteAllContent());

    for (const char* message : {Texts::kFailedToDeleteVectorData, Texts::kFailedToDeleteOpenGraphCache,
                                Texts::kFailedToDeleteChats, Texts::kFailedToDeleteMeetings,
                                Texts::kFailedToDeleteTranscripts, Texts::kFailedToDeleteTemporaryFiles})
        EXPECT_EQ(m_log.countStartingWith(QString::fromUtf8(message)), 0) << message;
    EXPECT_EQ(m_defaults->value(ViewKey::onboardingStageBeta), QVariant(0));
}

TEST_F(DataDeletionTest, WhenTheSummariesCannotBeDeletedNoFileOrSettingIsTouched) {
    // A file where the database's folder should be: it cannot be opened.
    const QString blocked = homePath() + QStringLiteral("/blocked");
    writeFile(blocked);
    openStores(blocked);
    writeFile(Utilities::chatsDirectory() + QStringLiteral("/A"), "[]");
    m_defaults->setValue(ViewKey::selectedView, 1);

    DataDeletionManager wipe = manager();
    EXPECT_THROW(await(wipe.deleteAllContent()), DatabaseUnavailableError);

    EXPECT_TRUE(QFileInfo::exists(Utilities::chatsDirectory() + QStringLiteral("/A")));
    EXPECT_EQ(m_defaults->value(ViewKey::selectedView), QVariant(1));
    EXPECT_FALSE(m_defaults->contains(ViewKey::onboardingStageBeta));
    EXPECT_EQ(languageWipes, 0);
}

TEST_F(DataDeletionTest, ASingleStepRemovesALinkInsteadOfWhatItPointsAt) {
    // The chats folder itself replaced by a link to somewhere else.
    const QString chats = Utilities::applicationSupportDirectory() + QStringLiteral("/chats");
    link(m_outside, chats);
    DataDeletionManager::deleteChats();
    EXPECT_FALSE(QFileInfo(chats).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outsideFile()));
}

} // namespace
} // namespace kavro
