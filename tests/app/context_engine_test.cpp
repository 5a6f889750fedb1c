// The mediator of the application registers its engines in the order every
// state is offered to them, and each engine knows it.

#include "app/context_engine.h"
#include "foundation/log.h"
#include "mediator/iris_manager.h"
#include "mediator/managed_object.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

class NamedEngine final : public ManagedObject {
public:
    explicit NamedEngine(QString name)
        : m_name(std::move(name)) {}
    [[nodiscard]] QString managedID() const override { return m_name; }
    [[nodiscard]] QCoro::Task<bool> respondToStateChange(MediatorStateChange) override { co_return false; }

private:
    QString m_name;
};

QStringList namesOf(const QList<std::shared_ptr<ManagedObject>>& engines) {
    QStringList names;
    for (const auto& engine : engines)
        names.append(engine->managedID());
    return names;
}

TEST(ContextEngine, RegistersSummaryClassificationMeetingsEmbeddingInThatOrderAndLogsEach) {
    IrisManager iris;
    auto summary = std::make_shared<NamedEngine>(QStringLiteral("SummaryEngine"));
    auto classification = std::make_shared<NamedEngine>(QStringLiteral("ClassificationEngine"));
    auto meetings = std::make_shared<NamedEngine>(QStringLiteral("MeetingsEngine"));
    auto embedding = std::make_shared<NamedEngine>(QStringLiteral("EmbeddingEngine"));
    LogCapture log;

    ContextEngine mediator(
        iris,
        {.summary = summary, .classification = classification, .meetings = meetings, .embedding = embedding});

    EXPECT_EQ(namesOf(mediator.managedObjects()),
              (QStringList{"SummaryEngine", "ClassificationEngine", "MeetingsEngine", "EmbeddingEngine"}));
    for (const auto& engine : mediator.managedObjects())
        EXPECT_EQ(engine->mediator(), &mediator) << engine->managedID().toStdString();

    QStringList setLines;
    for (const QString& line : log.messages()) {
        if (line.startsWith(QStringLiteral("Set mediator ")))
            setLines.append(line);
    }
    EXPECT_EQ(setLines, (QStringList{"Set mediator SummaryEngine kavro::ContextEngine",
                                     "Set mediator ClassificationEngine kavro::ContextEngine",
                                     "Set mediator MeetingsEngine kavro::ContextEngine",
                                     "Set mediator EmbeddingEngine kavro::ContextEngine"}));
}

TEST(ContextEngine, AnEmptySlotIsSkippedAndTheOthersKeepTheirOrder) {
    IrisManager iris;
    auto summary = std::make_shared<NamedEngine>(QStringLiteral("SummaryEngine"));
    auto embedding = std::make_shared<NamedEngine>(QStringLiteral("EmbeddingEngine"));

    ContextEngine mediator(
        iris, {.summary = summary, .classification = nullptr, .meetings = nullptr, .embedding = embedding});

    EXPECT_EQ(namesOf(mediator.managedObjects()), (QStringList{"SummaryEngine", "EmbeddingEngine"}));
}

TEST(ContextEngine, AnEngineCreatedBeforeTheMediatorIsRegisteredAsThatSameObject) {
    IrisManager iris;
    auto classification = std::make_shared<NamedEngine>(QStringLiteral("ClassificationEngine"));
    EXPECT_EQ(classification->mediator(), nullptr);

    ContextEngine mediator(
        iris,
        {.summary = nullptr, .classification = classification, .meetings = nullptr, .embedding = nullptr});

    ASSERT_EQ(mediator.managedObjects().size(), 1);
    EXPECT_EQ(mediator.managedObjects().front().get(), classification.get());
    EXPECT_EQ(classification->mediator(), &mediator);
}

} // namespace
} // namespace kavro
