#pragma once

// The dashboard tests that run the engines: the embedding engine and the
// summary engine over the loopback model peer and the real stores, fed by the
// real downloader, with a manual clock and offer timers.

#include "dashboard_test_fixture.h"
#include "support/loopback_only_network.h"

#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "mediator/iris_manager.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_failure_causes.h"
#include "summarization/summary_importer.h"
#include "summarization/summary_pipeline.h"
#include "summarization/theme_id_provider.h"
#include "ui/shell/failure_cause.h"

#include <functional>
#include <memory>

namespace kavro::test {

class DashboardEnginesTest : public DashboardTest {
protected:
    // Call from SetUp once DashboardTest's world is there; `currentURL` is the
    // page the summary engine takes as the one in view.
    void startEngines(std::function<QCoro::Task<QUrl>()> currentURL) {
        // The sample summaries' pages are never fetched again by their embeddings;
        // what is imported is fetched over loopback.
        source =
            std::make_shared<DownloaderContentSource>(ContentDownloader({.network = test::offlineNetwork()}));
        importedPages = std::make_shared<DownloaderContentSource>(
            ContentDownloader({.network = makeNetworkAccessManager()}));
        embedding = std::make_unique<EmbeddingEngine>(
            EmbeddingEngine::Environment{peer->factory, source, *vectors, *database, peer->defaults});
        pipeline = makePipeline(*database, themes);
        summaryEngine = std::make_unique<SummaryEngine>(SummaryEngine::Environment{
            iris,
            std::move(currentURL),
            pipeline,
            *database,
            *vectors,
            peer->defaults,
            clock,
            [] { return std::unique_ptr<IntervalTimer>(std::make_unique<ManualIntervalTimer>()); },
            std::make_shared<SummaryFailureCauses>(folder->filePath(QStringLiteral("summary-failures.json"))),
            [](const std::exception_ptr& error) { return summaryFailureCause(error); },
        });
        summaryEngine->startReadingSummarizedURLs();
    }

    // The summary pipeline over the loopback model, storing in `db`, fetching
    // with `pages` (the real downloader over loopback unless given).
    [[nodiscard]] std::shared_ptr<const SummaryPipeline>
    makePipeline(Database& db, ThemeIDProvider& themeIDs, std::shared_ptr<SummaryContentSource> pages = {}) {
        return std::make_shared<const SummaryPipeline>(SummaryPipeline::Environment{
            pages ? std::move(pages) : importedPages, peer->factory, db, themeIDs, clock});
    }

    // The road of imports: the engines' pipeline unless given another, the engines.
    [[nodiscard]] std::shared_ptr<const SummaryImporter>
    makeImporter(std::shared_ptr<const SummaryPipeline> over = {},
                 EmbeddingEngine* embeddingEngine = nullptr) {
        return std::make_shared<const SummaryImporter>(SummaryImporter::Environment{
            over ? std::move(over) : pipeline,
            *summaryEngine,
            embeddingEngine != nullptr ? *embeddingEngine : *embedding,
        });
    }

    void TearDown() override {
        summaryEngine.reset();
        pipeline.reset();
        embedding.reset();
        DashboardTest::TearDown();
    }

    IrisManager iris;
    ManualClock clock;
    NextThemeIDProvider themes;
    std::shared_ptr<DownloaderContentSource> source;
    std::shared_ptr<DownloaderContentSource> importedPages;
    std::unique_ptr<EmbeddingEngine> embedding;
    std::shared_ptr<const SummaryPipeline> pipeline;
    std::unique_ptr<SummaryEngine> summaryEngine;
};

} // namespace kavro::test
