#pragma once

// The Summaries panel tests' world: a private HOME (so the chats folder is
// the test's own), a real summary database on a temporary file, a real vector
// store embedding through the loopback llama.cpp server, a settings file, the
// notification centre with the pills it carries, and the analytics events and
// summary-engine refreshes the panel asks for.

#include "chat/chat_history_file.h"
#include "foundation/app_notifications.h"
#include "foundation/user_defaults.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/embedding_engine.h"
#include "summarization/model_peer.h"
#include "support/test_support.h"
#include "ui/dashboard/summaries_panel_model.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kavro::test {

class DashboardTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        folder = std::make_unique<QTemporaryDir>();
        peer = std::make_unique<LocalModelPeer>(folder->path());
        database = std::make_unique<SQLDatabase>(
            SQLDatabaseOptions{false, folder->filePath(QStringLiteral("db")), {}});
        vectors = std::make_unique<VectorDB>(peer->factory,
                                             VectorDBOptions{folder->filePath(QStringLiteral("vectors"))});
        defaults = std::make_unique<UserDefaults>(folder->filePath(QStringLiteral("settings.json")));
        notifications.observe(
            AppNotificationName::dispatchPillView, &notifications,
            [this](const QVariant& object) { pills.append(object.value<NotificationConfig>()); });
    }

    void TearDown() override {
        vectors.reset();
        database.reset();
        defaults.reset();
        peer.reset();
        TempHomeTest::TearDown();
    }

    [[nodiscard]] SummariesPanelEnvironment environment(SQLDatabase* db = nullptr) {
        return {db != nullptr ? *db : *database,
                vectors.get(),
                *defaults,
                notifications,
                [this]() -> QCoro::Task<void> {
                    ++refreshes;
                    co_return;
                },
                [this](const QString& event) { events.append(event); }};
    }

    [[nodiscard]] std::unique_ptr<SummariesPanelModel> makeModel() {
        return std::make_unique<SummariesPanelModel>(environment());
    }

    // A summary of `words` source words, modified on day `day` of January 2024.
    static Summary summary(const QString& title, SummaryType type = SummaryType::article, int day = 1,
                           qint64 words = 250) {
        Summary s;
        s.setTitle(title);
        s.setSummaryType(type);
        s.setContent({{QStringLiteral("Harbour"), QStringLiteral("The ferry leaves at dawn.")}});
        s.setUrl(QUrl(QStringLiteral("https://example.com/") + s.id()));
        s.setDate(QDateTime(QDate(2024, 1, day), QTime(12, 0)));
        s.setUserModificationDate(QDateTime(QDate(2024, 1, day), QTime(12, 0)));
        s.setOriginalWordLength(words);
        return s;
    }

    void save(const QList<Summary>& summaries) { await(database->saveSummaries(summaries)); }

    // Gives the summary everything a deletion must remove besides its row.
    void giveFiles(const Summary& s) {
        ChatHistoryFile::write(s.id(), {Chat::question(QStringLiteral("When does the ferry leave?"))});
        QFile questions(EmbeddingEngine::suggestionsFilePath(s.id()));
        ASSERT_TRUE(questions.open(QIODevice::WriteOnly));
        questions.write(R"(["When does the ferry leave?"])");
        questions.close();
        await(vectors->addSummary(s, harbourDocument()), 30s);
    }

    [[nodiscard]] bool hasChat(const Summary& s) const {
        return QFile::exists(ChatHistoryFile::path(s.id()));
    }
    [[nodiscard]] bool hasQuestions(const Summary& s) const {
        return QFile::exists(EmbeddingEngine::suggestionsFilePath(s.id()));
    }
    [[nodiscard]] bool hasVectors(const Summary& s) { return failureOf(vectors->collectionID(s)) == nullptr; }
    [[nodiscard]] bool isStored(const Summary& s) {
        return await(database->appData()).summaries.contains(s.id());
    }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<LocalModelPeer> peer;
    std::unique_ptr<SQLDatabase> database;
    std::unique_ptr<VectorDB> vectors;
    std::unique_ptr<UserDefaults> defaults;
    AppNotifications notifications;
    QList<NotificationConfig> pills;
    QStringList events;
    int refreshes = 0;
};

} // namespace kavro::test
