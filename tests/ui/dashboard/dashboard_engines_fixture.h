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
#include "summarization/theme_id_provider.h"

#include <functional>
#include <memory>

namespace kavro::test {

class DashboardEnginesTest : public DashboardTest {
protected:
    // Call from SetUp once DashboardTest's world is there; `currentURL` is the
    // page the summary engine takes as the one in view.
    void startEngines(std::function<QCoro::Task<QUrl>()> currentURL) {
        auto source =
            std::make_shared<DownloaderContentSource>(ContentDownloader({.network = test::offlineNetwork()}));
        embedding = std::make_unique<EmbeddingEngine>(
            EmbeddingEngine::Environment{peer->factory, source, *vectors, peer->defaults});
        summaryEngine = std::make_unique<SummaryEngine>(SummaryEngine::Environment{
            iris,
            std::move(currentURL),
            source,
            peer->factory,
            peer->defaults,
            clock,
            [] { return std::unique_ptr<IntervalTimer>(std::make_unique<ManualIntervalTimer>()); },
            vectors.get(),
        });
        summaryEngine->configure(database.get(), std::make_shared<NextThemeIDProvider>());
    }

    void TearDown() override {
        summaryEngine.reset();
        embedding.reset();
        DashboardTest::TearDown();
    }

    IrisManager iris;
    ManualClock clock;
    std::unique_ptr<EmbeddingEngine> embedding;
    std::unique_ptr<SummaryEngine> summaryEngine;
};

} // namespace kavro::test
