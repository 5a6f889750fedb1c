#include "download_test_server.h"
#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "foundation/secret_store.h"
#include "foundation/service_keys.h"
#include "foundation/user_defaults.h"
#include "llm/hosted_chat_client.h"
#include "llm/llama_test_server.h"
#include "llm/standard_language_model_factory.h"
#include "llm/test_system_information.h"
#include "mediator/iris_manager.h"
#include "mediator/mediator.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_pipeline.h"
#include "summarization/summary_temp_url_processor.h"
#include "summarization/theme_id_provider.h"
#include "summarization_test_support.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::test;
using namespace std::chrono_literals;
using Case = IrisViewState::Case;

namespace {

QCoro::Task<QUrl> pageInView(QUrl url) {
    co_return url;
}

// A page read in the browser, offered, accepted, fetched and cleaned by the
// downloader, written by the local model server while the panel shows it, stored with its theme and word
// count, and announced to the later engines only once its row exists.
TEST(SummaryEngineEndToEnd, FromReadingToTheStoredSummary) {
    QTemporaryDir folder;
    IrisManager iris;
    Mediator mediator(iris);
    SQLDatabase database(SQLDatabaseOptions{false, folder.filePath(QStringLiteral("db")), {}});
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.json")));
    defaults.registerAppDefaults();
    defaults.setOpenAIMode(false);
    defaults.setCurrentModel(0);
    const TestSystemInformation system(32);
    MemorySecretStore secrets;
    LlamaTestServer llama;
    llama.setReply("/completion",
                   LlamaTestServer::Reply::events({
                       llamaEvent(QStringLiteral("Header")) + llamaEvent(QStringLiteral(": Offshore")),
                       llamaEvent(QStringLiteral(" wind\n")),
                       llamaEvent(QStringLiteral("Summary:")) + llamaEvent(QStringLiteral("\n")),
                       llamaEvent(QStringLiteral("- Turbines grew\n")),
                       llamaEvent(QStringLiteral("- Costs fell"), true),
                   }));
    ManualClock clock;

    // The page in the browser, served over loopback and fetched by the real downloader.
    DownloadTestServer web;
    QString sentences;
    for (int i = 0; i < 40; ++i)
        sentences += QStringLiteral("Offshore wind farms grew again this year as turbine costs fell. ");
    const QString html =
        QStringLiteral("<!doctype html><html><head><title>Offshore wind</title></head><body>"
                       "<nav>Home News Sport</nav><article><p>%1</p></article></body></html>")
            .arg(sentences.trimmed());
    web.serve("/offshore-wind",
              {.status = 200, .contentType = "text/html; charset=utf-8", .body = html.toStdString()});
    const QUrl page = web.url("/offshore-wind");
    auto source =
        std::make_shared<DownloaderContentSource>(ContentDownloader({.network = makeNetworkAccessManager()}));

    // An older summary, so the new one takes the theme after it.
    Summary older;
    older.setThemeColor(2);
    older.setUrl(QUrl(QStringLiteral("https://news.example.com/solar")));
    older.setDate(clock.now().addDays(-1));
    await(database.saveSummaries({older}));

    const auto factory = std::make_shared<StandardLanguageModelFactory>(
        system, defaults, std::make_shared<ServiceKeyCache>(secrets, ServiceKey::openAI), llama.port());
    NextThemeIDProvider themes;
    VectorDB vectors(factory, VectorDBOptions{folder.filePath(QStringLiteral("vectors"))});
    auto engine = std::make_shared<SummaryEngine>(SummaryEngine::Environment{
        iris,
        [page] { return pageInView(page); },
        std::make_shared<const SummaryPipeline>(
            SummaryPipeline::Environment{source, factory, database, themes, clock}),
        database,
        vectors,
        defaults,
        clock,
        []() -> std::unique_ptr<IntervalTimer> { return std::make_unique<ManualIntervalTimer>(); },
    });
    auto later = std::make_shared<RecordingEngine>();
    std::optional<bool> rowExistedWhenAnnounced;
    later->onState = [&](const MediatorStateChange& state) -> QCoro::Task<void> {
        if (const auto* finished = std::get_if<SummaryFinishedChange>(&state)) {
            const LocalAppData data = co_await database.appData();
            rowExistedWhenAnnounced = data.summaries.contains(finished->summary.id());
        }
    };
    mediator.registerObject(engine);
    mediator.registerObject(later);
    engine->startReadingSummarizedURLs();
    waitUntil([&] { return engine->summarizedURLMap().size() == 1; });

    QList<IrisViewState> shown;
    QObject::connect(&iris, &IrisManager::irisViewStateChanged,
                     [&](const IrisViewState& state) { shown.append(state); });

    mediator.submitStateUpdate(ClassificationChange{Classification::reading});
    waitUntil([&] { return iris.irisViewState().kind() == Case::summaryAvailable; });
    await(engine->createSummary());
    waitUntil([&] { return iris.irisViewState().kind() == Case::finishedSummary; }, 20s);

    // The partial summaries the panel showed while the model wrote its answer
    // to the first chunk (the page may be cut into more than one).
    QStringList partialContents;
    for (const IrisViewState& state : shown)
        if (state.kind() == Case::generatingSummary && state.summary() &&
            state.summary()->content().size() == 1) {
            EXPECT_EQ(state.summary()->content()[0].header, QStringLiteral("Offshore wind"));
            EXPECT_EQ(state.summary()->title(), QStringLiteral("Offshore wind"));
            partialContents.append(state.summary()->content()[0].content);
        }
    // "Summary:" completes the header, the lone line feed repeats it, then each bullet line.
    EXPECT_EQ(partialContents, (QStringList{QString(), QString(), QStringLiteral("- Turbines grew\n"),
                                            QStringLiteral("- Turbines grew\n- Costs fell")}));

    const LocalAppData data = await(database.appData());
    ASSERT_EQ(data.summaries.size(), 2);
    const auto listed = std::find_if(data.summaries.begin(), data.summaries.end(),
                                     [&](const Summary& s) { return s.url() == page; });
    ASSERT_NE(listed, data.summaries.end());
    // The lists hold it without its sections: read whole, as an opened summary is.
    const std::optional<Summary> stored = await(database.loadSummary(listed->id()));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->title(), QStringLiteral("Offshore wind"));
    EXPECT_EQ(stored->themeColor(), 3);
    EXPECT_EQ(stored->originalWordLength(), 40 * 11);
    ASSERT_FALSE(stored->content().isEmpty());
    EXPECT_EQ(stored->content()[0], (SummaryContentPiece{QStringLiteral("Offshore wind"),
                                                         QStringLiteral("- Turbines grew\n- Costs fell")}));
    // The downloaded text waits for the embedding engine in the temporary summary file.
    QFile saved(SummaryTempURLProcessor::tmpSummaryContentPath(page));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString savedText = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(savedText.contains(sentences.trimmed()));
    EXPECT_FALSE(savedText.contains(QStringLiteral("Sport"))) << "navigation is not content";
    EXPECT_EQ(web.requests(), std::vector<std::string>{"/offshore-wind"});

    waitUntil([&] { return rowExistedWhenAnnounced.has_value(); });
    EXPECT_TRUE(*rowExistedWhenAnnounced);
    EXPECT_EQ(mediator.taskLockHolder(), QStringLiteral("SummaryEngine"));
    EXPECT_FALSE(llama.requests().empty());
}

} // namespace
