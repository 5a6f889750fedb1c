#include "storage/sql_database.h"

#include "foundation/clock.h"
#include "foundation/log.h"
#include "storage/data_expressible_value.h"
#include "storage/storage_texts.h"

#include "storage_test_support.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kavro;
using kavro::test::await;
using kavro::test::completeSummary;
using kavro::test::RawDatabase;

namespace {

namespace Texts = StorageTexts;

const SummaryContentPiece kLostPiece{
    QStringLiteral("An Error Has Occurred"),
    QStringLiteral(
        "An error has occurred which has  corrupted portions of your database. If you see this message, "
        "please contact the developers at [support@kavro.app](mailto:support@kavro.app).")};

struct DamageCase {
    const char* name;
    // Column values that replace the intact ones of the row "DAMAGED".
    QList<std::pair<QString, QVariant>> damage;
    // What the rebuilt summary holds instead of the intact one.
    std::function<void(Summary&, const QDateTime& now)> expect;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedRows : public ::testing::Test {
protected:
    void SetUp() override {
        auto database = open();
        await(database->saveSummaries(
            {completeSummary(QStringLiteral("GOOD")), completeSummary(QStringLiteral("DAMAGED"))}));
    }

    std::unique_ptr<SQLDatabase> open() {
        auto database = std::make_unique<SQLDatabase>(SQLDatabaseOptions{false, m_dir.path(), m_clock});
        (void)await(database->appData());
        return database;
    }

    void damage(const QList<std::pair<QString, QVariant>>& columns) {
        RawDatabase raw(path());
        for (const auto& [column, value] : columns)
            (void)raw.rows(
                QStringLiteral(R"(UPDATE "summaries" SET "%1" = ? WHERE "id" = 'DAMAGED')").arg(column),
                {value});
    }

    [[nodiscard]] QString path() const { return m_dir.filePath(QStringLiteral("kavro.sqlite")); }

    QTemporaryDir m_dir;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
};

class SummaryRecovery : public DamagedRows, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(SummaryRecovery, RebuildsWhatWasLostAndKeepsWhatStillReads) {
    damage(GetParam().damage);
    m_clock->advance(std::chrono::hours(5));
    LogCapture log;
    auto database = open();

    Summary expected = completeSummary(QStringLiteral("DAMAGED"));
    GetParam().expect(expected, m_clock->now());
    const LocalAppData loaded = database->viewModel();
    ASSERT_EQ(loaded.summaries.size(), 2);
    test::expectListedFields(loaded.summaries.value(QStringLiteral("GOOD")),
                             completeSummary(QStringLiteral("GOOD")));
    test::expectListedFields(loaded.summaries.value(QStringLiteral("DAMAGED")), expected);
    // Opened, whole: a row whose source excerpts alone were damaged (the lists
    // never read them) is rebuilt now.
    test::expectSameFields(*await(database->loadSummary(QStringLiteral("GOOD"))),
                           completeSummary(QStringLiteral("GOOD")));
    test::expectSameFields(*await(database->loadSummary(QStringLiteral("DAMAGED"))), expected);

    EXPECT_EQ(log.countStartingWith(
                  QString::fromUtf8(Texts::kRecoveringRow) + QStringLiteral(" [id: \"DAMAGED\""), 3),
              1);
    EXPECT_TRUE(log.contains(Texts::kRecoveredRow, 3));

    // The rebuilt row is in the written form and reads without help next time.
    RawDatabase raw(path());
    EXPECT_EQ(raw.value(QStringLiteral(R"(SELECT typeof("content") || typeof("source") FROM "summaries" )"
                                       R"(WHERE "id" = 'DAMAGED')")),
              "texttext");
    database.reset();
    log.clear();
    auto reopened = open();
    EXPECT_EQ(log.countStartingWith(Texts::kRecoveringRow), 0);
    test::expectListedFields(reopened->viewModel().summaries.value(QStringLiteral("DAMAGED")), expected);
    test::expectSameFields(*await(reopened->loadSummary(QStringLiteral("DAMAGED"))), expected);
    EXPECT_EQ(log.countStartingWith(Texts::kRecoveringRow), 0);
}

QByteArray contentEnvelope() {
    return DataExpressible<QList<SummaryContentPiece>>::encode(
        {{QStringLiteral("From a blob"), QStringLiteral("kept")},
         {QStringLiteral("Second"), QStringLiteral("too")}});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryRecovery,
    ::testing::Values(DamageCase{"contentAsBlobEnvelopeNextToIntactSource",
                                 {{"content", contentEnvelope()}},
                                 [](Summary& s, const QDateTime&) {
                                     s.setContent({{QStringLiteral("From a blob"), QStringLiteral("kept")},
                                                   {QStringLiteral("Second"), QStringLiteral("too")}});
                                 }},
                      DamageCase{"sourceAsBlobEnvelope",
                                 {{"source", DataExpressible<QList<SummarySourcePiece>>::encode(
                                                 {{7, QStringLiteral("S"), QStringLiteral("s")}})}},
                                 [](Summary& s, const QDateTime&) {
                                     s.setSource({{7, QStringLiteral("S"), QStringLiteral("s")}});
                                 }},
                      DamageCase{
                          "titleAndDateLost",
                          {{"title", QByteArray("\x00\xff", 2)}, {"date", QStringLiteral("yesterday")}},
                          [](Summary& s, const QDateTime& now) {
                              s.setTitle(QStringLiteral("[RECOVERED]"));
                              s.setDate(now);
                          }},
                      DamageCase{"urlAsPlainText",
                                 {{"url", QStringLiteral("https://plain.example/x")}},
                                 [](Summary& s, const QDateTime&) {
                                     s.setUrl(QUrl(QStringLiteral("https://plain.example/x")));
                                 }},
                      DamageCase{"nothingReadsButTheId",
                                 {{"content", QStringLiteral("not json")},
                                  {"source", QByteArray("\x01\x02", 2)},
                                  {"url", QStringLiteral("not a url at all")},
                                  {"themeColor", QStringLiteral("blue")},
                                  {"originalWordLength", QStringLiteral("many")},
                                  {"_summaryType", qint64{9}},
                                  {"hasSavedEmbeddings", QStringLiteral("yes")},
                                  {"userModificationDate", QStringLiteral("never")}},
                                 [](Summary& s, const QDateTime& now) {
                                     s.setContent({kLostPiece});
                                     s.setSource({{0, kLostPiece.header, kLostPiece.content}});
                                     s.setUrl(QUrl(QStringLiteral("https://kavro.app")));
                                     s.setThemeColor(0);
                                     s.setOriginalWordLength(0);
                                     s.setRawSummaryType(9);
                                     s.setHasSavedEmbeddings(false);
                                     s.setUserModificationDate(now);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DamagedRows, RowsWhoseIdsAreNotUtf8AreEachRecoveredUnderAnIdOfTheirOwn) {
    {
        auto database = open();
        await(database->saveSummaries(
            {completeSummary(QStringLiteral("OTHER"), QStringLiteral("Other title"))}));
    }
    {
        // Two ids that differ only in bytes that are not UTF-8, so both read as U+FFFD.
        RawDatabase raw(path());
        raw.exec(
            QStringLiteral(R"(UPDATE "summaries" SET "id" = CAST(X'FF' AS TEXT) WHERE "id" = 'DAMAGED')"));
        raw.exec(QStringLiteral(R"(UPDATE "summaries" SET "id" = CAST(X'E6' AS TEXT) WHERE "id" = 'OTHER')"));
    }
    LogCapture log;
    auto database = open();
    const LocalAppData loaded = database->viewModel();
    ASSERT_EQ(loaded.summaries.size(), 3);
    EXPECT_EQ(log.countStartingWith(Texts::kRecoveringRow, 3), 2);
    EXPECT_EQ(log.countStartingWith(Texts::kSkippingDamagedRow), 0);
    ASSERT_TRUE(loaded.summaries.contains(QStringLiteral("GOOD")));
    // The good row has the damaged one's title: it is left out, whatever order the new ids give.
    QMap<QString, Summary> byTitle;
    for (const Summary& summary : loaded.summaries) {
        if (summary.id() != QStringLiteral("GOOD"))
            byTitle.insert(summary.title(), summary);
    }
    ASSERT_EQ(byTitle.keys(), (QStringList{QStringLiteral("A title"), QStringLiteral("Other title")}));
    for (const auto& [recovered, original] :
         {std::pair{byTitle.value(QStringLiteral("A title")), completeSummary(QStringLiteral("DAMAGED"))},
          std::pair{byTitle.value(QStringLiteral("Other title")),
                    completeSummary(QStringLiteral("OTHER"), QStringLiteral("Other title"))}}) {
        EXPECT_EQ(recovered.id().size(), 36) << recovered.id().toStdString(); // a new identifier
        Summary expected = original;
        expected.setId(recovered.id());
        // Whatever was embedded lies under the old id, not the new one.
        expected.setHasSavedEmbeddings(false);
        test::expectListedFields(recovered, expected);
        test::expectSameFields(*await(database->loadSummary(recovered.id())), expected);
    }
    EXPECT_NE(byTitle.value(QStringLiteral("A title")).id(),
              byTitle.value(QStringLiteral("Other title")).id());

    // The ids were written: the rows read without help, and saving changes a row, it adds none.
    RawDatabase raw(path());
    EXPECT_EQ(raw.value(QStringLiteral(R"(SELECT count(DISTINCT "id") FROM "summaries")")), 3);
    log.clear();
    database.reset();
    auto reopened = open();
    EXPECT_EQ(log.countStartingWith(Texts::kRecoveringRow), 0);
    EXPECT_EQ(reopened->viewModel().summaries.keys(), loaded.summaries.keys());
    Summary repaired = byTitle.value(QStringLiteral("Other title"));
    repaired.setTitle(QStringLiteral("Saved again"));
    await(reopened->saveSummaries({repaired}));
    EXPECT_EQ(raw.value(QStringLiteral(R"(SELECT count(*) FROM "summaries")")), 3);
}

TEST_F(DamagedRows, ARowWhoseIdDoesNotReadIsLeftInTheFileAndHidesNothingElse) {
    damage({{"content", QStringLiteral("not json")}});
    {
        RawDatabase raw(path());
        (void)raw.rows(QStringLiteral(R"(UPDATE "summaries" SET "id" = ? WHERE "id" = 'DAMAGED')"),
                       {QByteArray("DAMAGED")});
    }
    const auto before = RawDatabase(path()).snapshot();
    LogCapture log;
    auto database = open();

    EXPECT_EQ(database->viewModel().summaries.keys(), QStringList{QStringLiteral("GOOD")});
    EXPECT_EQ(log.countStartingWith(Texts::kSkippingDamagedRow, 2), 1);
    EXPECT_EQ(RawDatabase(path()).snapshot(), before);
    EXPECT_TRUE(await(database->reloadFromDisk()));
    EXPECT_EQ(RawDatabase(path()).snapshot(), before);
}

} // namespace
