#pragma once

// The summary engine on the scripted collaborators of
// summarization_test_support.h: the Iris manager and the mediator, a SQLite
// store, a vector store and settings in a temporary folder, a manual clock,
// scripted pages and model. A fixture derives from it, fills `source` and calls startEngine() in
// its SetUp; the teardown waits for the engine's own work to end before the
// collaborators it reads go.

#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "foundation/user_defaults.h"
#include "mediator/iris_manager.h"
#include "mediator/mediator.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_pipeline.h"
#include "summarization/theme_id_provider.h"
#include "summarization_test_support.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kavro::test {

class SummaryEngineFixture : public ::testing::Test {
protected:
    // Makes the engine, registers it (then `others`, in order) with the
    // mediator and starts its reading of the store. `currentURL` is the page
    // in front; `makeTimer` makes its timers.
    void startEngine(std::function<QCoro::Task<QUrl>()> currentURL,
                     std::function<std::unique_ptr<IntervalTimer>()> makeTimer,
                     const std::vector<std::shared_ptr<ManagedObject>>& others = {}) {
        Database& store = engineStore != nullptr ? *engineStore : database;
        pipeline = std::make_shared<SummaryPipeline>(SummaryPipeline::Environment{
            source, std::make_shared<ScriptedModelFactory>(script), store, themes, clock});
        engine = std::make_shared<SummaryEngine>(SummaryEngine::Environment{
            iris,
            std::move(currentURL),
            pipeline,
            store,
            *vectorDB,
            defaults,
            clock,
            std::move(makeTimer),
        });
        mediator.registerObject(engine);
        for (const auto& other : others)
            mediator.registerObject(other);
        engine->startReadingSummarizedURLs();
    }

    void TearDown() override {
        // Work a test left held (a cancelled summary's model, a download) runs
        // to its end, so no suspended task outlives the test.
        script->hold = false;
        source->hold = false;
        waitUntil(
            [&] { return (!engine || engine->isIdle()) && script->running == 0 && source->running == 0; });
    }

    QTemporaryDir folder;
    IrisManager iris;
    Mediator mediator{iris};
    SQLDatabase database{SQLDatabaseOptions{false, folder.filePath(QStringLiteral("db")), {}}};
    // The store the engine reads and writes through, when not `database` itself; set before startEngine().
    Database* engineStore = nullptr;
    UserDefaults defaults{folder.filePath(QStringLiteral("settings.json"))};
    ManualClock clock;
    NextThemeIDProvider themes;
    std::shared_ptr<ModelScript> script = std::make_shared<ModelScript>();
    std::shared_ptr<ScriptedContentSource> source = std::make_shared<ScriptedContentSource>();
    std::unique_ptr<VectorDB> vectorDB =
        std::make_unique<VectorDB>(std::make_shared<ScriptedModelFactory>(script),
                                   VectorDBOptions{folder.filePath(QStringLiteral("vectors"))});
    std::shared_ptr<SummaryPipeline> pipeline;
    std::shared_ptr<SummaryEngine> engine;
};

} // namespace kavro::test
