#include "context/accessibility_client.h"
#include "context/classification_engine.h"
#include "context/domain_extractor.h"
#include "context/text_classifier_model.h"
#include "context/workspace_monitor.h"
#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "mediator/iris_manager.h"
#include "mediator/mediator.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_page_reader.h"
#include "platform/fake/fake_scripting_service.h"
#include "platform/fake/fake_workspace.h"
#include "script_answers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <mutex>

using namespace kavro;
using namespace kavro::platform;
using namespace kavro::platform::script_answers;
using namespace std::chrono_literals;
using C = Classification;

namespace {

// Keeps what was submitted instead of delivering it, and counts releases.
class RecordingMediator final : public Mediator {
public:
    using Mediator::Mediator;

    void submitStateUpdate(MediatorStateChange state) override {
        const std::lock_guard lock(m_mutex);
        m_submitted.append(std::move(state));
    }
    bool releaseTaskLock(const ManagedObject& lockingObject) override {
        {
            const std::lock_guard lock(m_mutex);
            m_releases.append(lockingObject.managedID());
        }
        return Mediator::releaseTaskLock(lockingObject);
    }

    // The classes submitted since the last call.
    QList<C> takeClassifications() {
        const std::lock_guard lock(m_mutex);
        QList<C> classes;
        for (const auto& state : m_submitted) {
            const auto* change = std::get_if<ClassificationChange>(&state);
            EXPECT_NE(change, nullptr);
            if (change)
                classes.append(change->classification);
        }
        m_submitted.clear();
        return classes;
    }
    QStringList takeReleases() {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_releases, {});
    }

private:
    std::mutex m_mutex;
    QList<MediatorStateChange> m_submitted;
    QStringList m_releases;
};

class OtherEngine final : public ManagedObject {
public:
    [[nodiscard]] QString managedID() const override { return QStringLiteral("SummaryEngine"); }
    [[nodiscard]] QCoro::Task<bool> respondToStateChange(MediatorStateChange) override { co_return false; }
};

// A classifier model that answers the label the test sets, or fails.
class ScriptedLabelModel final : public PredictionModel {
public:
    explicit ScriptedLabelModel(std::shared_ptr<std::optional<QString>> label)
        : m_label(std::move(label)) {}

    std::shared_ptr<const FeatureProvider> prediction(const FeatureProvider&) const override {
        if (!*m_label)
            throw Error(QStringLiteral("prediction failed"));
        return std::make_shared<DictionaryFeatureProvider>(
            QHash<QString, QVariant>{{QStringLiteral("label"), **m_label}});
    }

private:
    std::shared_ptr<std::optional<QString>> m_label;
};

ScriptRunResult failure() {
    return ScriptRunResult::failure(ScriptErrorInfo{-1728, QStringLiteral("Can't get window 1")});
}

const RunningApplication kSafari{11, QStringLiteral("com.apple.Safari"), QStringLiteral("Safari")};
const RunningApplication kChrome{12, QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome")};
const RunningApplication kFinder{13, QStringLiteral("com.apple.finder"), QStringLiteral("Finder")};
const QString kArticle = QStringLiteral("https://en.wikipedia.org/wiki/Photosynthesis");
const QString kOtherArticle = QStringLiteral("https://en.wikipedia.org/wiki/Chlorophyll");

class ClassificationEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        reader = std::make_shared<FakePageReader>(
            QStringList{kSafari.bundleIdentifier.value(), kChrome.bundleIdentifier.value()});
        monitor = std::make_unique<WorkspaceMonitor>(WorkspaceMonitor::Environment{
            .workspace = workspace,
            .accessibility = accessibility,
            .scripting = scripting,
            .pageReaders = {reader},
            .timeoutTimer = std::make_unique<ManualIntervalTimer>(),
        });
        engine = makeEngine(std::make_unique<C1Core>(std::make_unique<ScriptedLabelModel>(label)));
        mediator.registerObject(engine);
        workspace.activate(kSafari);
        reader->setPrivateWindow(boolean(false));
        showPage(kArticle);
    }

    std::shared_ptr<ClassificationEngine> makeEngine(std::unique_ptr<C1Core> core,
                                                     AccessibilityClient* client = nullptr) {
        return std::make_shared<ClassificationEngine>(ClassificationEngine::Environment{
            .workspaceMonitor = *monitor,
            .domainExtractor = extractor,
            .clock = clock,
            .c1Core = std::move(core),
            .accessibilityClient = client,
        });
    }

    void showPage(const QString& address) { reader->setCurrentAddress(text(address)); }
    // A real client of the fake desktop, with accessibility granted; its
    // timer ticks when the test says (`ticks`, when asked for).
    AccessibilityClient& makeClient(ManualIntervalTimer** ticks = nullptr) {
        clientDefaults =
            std::make_unique<UserDefaults>(clientSettings.filePath(QStringLiteral("settings.json")));
        clientDefaults->setHasGrantedAccessibility(true);
        auto scanTimer = std::make_unique<ManualIntervalTimer>();
        if (ticks != nullptr)
            *ticks = scanTimer.get();
        readingClient = std::make_unique<AccessibilityClient>(AccessibilityClient::Environment{
            .accessibility = accessibility,
            .workspace = workspace,
            .defaults = *clientDefaults,
            .clock = clock,
            .scanTimer = std::move(scanTimer),
            .ownApplication = {QString("com.kavro"), 1},
        });
        return *readingClient;
    }

    // The browser's window with an article in it, for a real client to read.
    void showArticleWindow() {
        const auto application = accessibility.addApplication(kSafari.processIdentifier);
        const auto window = accessibility.addElement(application, {{"AXRole", QString("AXWindow")}});
        for (const char* part :
             {"Back", "Forward", "Photosynthesis - Wikipedia", "From Wikipedia, the free encyclopedia",
              "Photosynthesis is a process used by plants and other organisms to convert light energy into "
              "chemical energy that, through cellular respiration, can later be released to fuel the "
              "organism's activities",
              "Contents", "History", "See also", "References"})
            accessibility.addElement(window, {{"AXValue", QString::fromUtf8(part)}});
    }

    // One scan whose text the model labelled `classification`.
    QList<C> scan(C classification) {
        test::await(engine->updateContextAction(classification));
        return mediator.takeClassifications();
    }

    QList<C> sleepOn(std::optional<QUrl> url, C classification) {
        EXPECT_TRUE(test::await(engine->respondToStateChange(SleepChange{std::move(url), classification})));
        return mediator.takeClassifications();
    }

    FakeWorkspace workspace;
    FakeAccessibility accessibility;
    FakeScriptingService scripting;
    std::shared_ptr<FakePageReader> reader;
    std::unique_ptr<WorkspaceMonitor> monitor;
    DomainExtractor extractor;
    ManualClock clock;
    IrisManager irisManager;
    RecordingMediator mediator{irisManager};
    std::shared_ptr<std::optional<QString>> label = std::make_shared<std::optional<QString>>("reading");
    std::shared_ptr<ClassificationEngine> engine;
    QTemporaryDir clientSettings;
    std::unique_ptr<UserDefaults> clientDefaults;
    std::unique_ptr<AccessibilityClient> readingClient;
};

} // namespace

TEST_F(ClassificationEngineTest, SubmitsNothingWhileTheTaskLockIsHeldOrBeforeRegistration) {
    OtherEngine summaryEngine;
    ASSERT_TRUE(mediator.gainTaskLock(summaryEngine));
    LogCapture log;
    EXPECT_EQ(scan(C::reading), QList<C>{});
    EXPECT_EQ(scan(C::none), QList<C>{});

    const auto unregistered = makeEngine(std::make_unique<C1Core>(std::unique_ptr<const PredictionModel>{}));
    test::await(unregistered->updateContextAction(C::reading));
    EXPECT_EQ(mediator.takeClassifications(), QList<C>{});
    EXPECT_TRUE(reader->reads().empty());
    EXPECT_EQ(log.messages(), QStringList{"C1 Core init called"});
    EXPECT_EQ(mediator.takeReleases(), QStringList{});
    EXPECT_EQ(mediator.taskLockHolder(), QStringLiteral("SummaryEngine"));
}

TEST_F(ClassificationEngineTest, AnUnusableSourceOrAddressGivesNone) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        QStringList releases;
    } cases[] = {
        {"private window", [&] { reader->setPrivateWindow(boolean(true)); }, {"ClassificationEngine"}},
        {"source test fails", [&] { reader->setPrivateWindow(failure()); }, {}},
        {"no page source in front", [&] { workspace.activate(kFinder); }, {}},
        {"address fails", [&] { reader->setCurrentAddress(failure()); }, {}},
        {"address is no web page", [&] { showPage(QStringLiteral("chrome://settings")); }, {}},
    };
    for (const auto& c : cases) {
        workspace.activate(kSafari);
        reader->setPrivateWindow(boolean(false));
        showPage(kArticle);
        c.arrange();
        EXPECT_EQ(scan(C::reading), QList<C>{C::none}) << c.name;
        EXPECT_EQ(mediator.takeReleases(), c.releases) << c.name;
    }
    // Whatever the lock, another holder keeps it.
    OtherEngine summaryEngine;
    workspace.activate(kSafari);
    reader->setPrivateWindow(boolean(true));
    ASSERT_TRUE(mediator.gainTaskLock(summaryEngine));
    EXPECT_EQ(scan(C::reading), QList<C>{});
    EXPECT_EQ(mediator.taskLockHolder(), QStringLiteral("SummaryEngine"));
}

TEST_F(ClassificationEngineTest, SubmitsTheClassTheWebsiteRulesLeave) {
    const struct {
        QString address;
        C modelClass;
        C submitted;
        QString verdictLine; // empty: the class was valid
    } cases[] = {
        {kArticle, C::reading, C::reading, {}},
        {kArticle, C::messaging, C::reading,
         "Classification messaging was not valid but a new classification was provided: reading"},
        {"https://en.wikipedia.org/", C::reading, C::none,
         "Classification reading was not valid, returning from updating context action"},
        {"https://www.netflix.com/browse", C::entertainment, C::none,
         "Classification entertainment was not valid but a new classification was provided: none"},
        {"https://example.com/account/login", C::messaging, C::twoFactor,
         "Classification messaging was not valid but a new classification was provided: twoFactor"},
        {"https://example.com/", C::onlineMeeting, C::onlineMeeting, {}},
    };
    for (const auto& c : cases) {
        showPage(c.address);
        LogCapture log;
        EXPECT_EQ(scan(c.modelClass), QList<C>{c.submitted}) << c.address.toStdString();
        EXPECT_EQ(log.countStartingWith(QStringLiteral("Classification "), 3),
                  c.verdictLine.isEmpty() ? 0 : 1);
        if (!c.verdictLine.isEmpty()) {
            EXPECT_TRUE(log.contains(c.verdictLine, 3)) << c.address.toStdString();
        }
        EXPECT_TRUE(log.contains(
            QStringLiteral("Ending with classification ") + classificationCaseName(c.submitted), 3));
    }
    EXPECT_EQ(mediator.takeReleases(), QStringList{});
}

TEST_F(ClassificationEngineTest, AWithdrawnPageSleepsUntilAnotherPageOrApplicationIsInFront) {
    EXPECT_EQ(sleepOn(QUrl(kArticle), C::reading), QList<C>{});
    clock.advance(1h);
    EXPECT_EQ(scan(C::reading), QList<C>{C::none});
    EXPECT_EQ(scan(C::messaging), QList<C>{C::none});
    EXPECT_EQ(mediator.takeReleases(), (QStringList{"ClassificationEngine", "ClassificationEngine"}));

    // Time in an application that is no page source changes nothing.
    workspace.activate(kFinder);
    EXPECT_EQ(scan(C::other), QList<C>{C::none});
    workspace.activate(kSafari);
    EXPECT_EQ(scan(C::reading), QList<C>{C::none});

    LogCapture log;
    showPage(kOtherArticle);
    EXPECT_EQ(scan(C::reading), QList<C>{C::reading});
    EXPECT_TRUE(log.contains(QStringLiteral("Done sleeping URL ") + kArticle +
                             QStringLiteral(", new url is ") + kOtherArticle));
    showPage(kArticle);
    EXPECT_EQ(scan(C::reading), QList<C>{C::reading});

    // Another page source in front wakes the page as well.
    EXPECT_EQ(sleepOn(QUrl(kArticle), C::reading), QList<C>{});
    workspace.activate(kChrome);
    EXPECT_EQ(scan(C::reading), QList<C>{C::reading});
}

TEST_F(ClassificationEngineTest, HandlesOnlySleepStates) {
    EXPECT_TRUE(test::await(engine->respondToStateChange(SleepChange{std::nullopt, C::reading})));
    EXPECT_EQ(engine->sleepMonitor().sleepPacket()->classification, C::reading);
    const MediatorStateChange others[] = {
        ClassificationChange{C::reading},
        SummaryAvailableChange{QUrl(kArticle), {}},
        SummaryFinishedChange{},
    };
    for (const auto& state : others)
        EXPECT_FALSE(test::await(engine->respondToStateChange(state)));
    EXPECT_EQ(engine->managedID(), QStringLiteral("ClassificationEngine"));

    // Without a page the class sleeps five seconds.
    EXPECT_EQ(scan(C::reading), QList<C>{C::none});
    clock.advance(5s);
    EXPECT_EQ(scan(C::reading), QList<C>{C::reading});
}

TEST_F(ClassificationEngineTest, ScansAreClassifiedAndAFailedPredictionEndsTheScan) {
    QSignalSpy finished(engine.get(), &ClassificationEngine::contextActionFinished);
    *label = QStringLiteral("messaging");
    showPage(QStringLiteral("https://mail.example.com/inbox"));
    engine->processScreenContent(QStringLiteral("Inbox Compose"));
    test::waitUntil([&] { return finished.count() == 1; });
    EXPECT_EQ(mediator.takeClassifications(), QList<C>{C::messaging});

    LogCapture log;
    *label = std::nullopt;
    engine->processScreenContent(QStringLiteral("Inbox Compose"));
    test::waitUntil(
        [&] { return log.count(QStringLiteral("Classification Failed: prediction failed"), 1) > 0; });
    test::processEventsFor(20ms); // room for a second line that must not follow
    EXPECT_EQ(log.count(QStringLiteral("Classification Failed: prediction failed"), 1), 1);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(mediator.takeClassifications(), QList<C>{});
}

// The whole road with the shipped model: the client reads an article in the
// browser, and "reading" reaches the mediator.
TEST_F(ClassificationEngineTest, AnArticleReadInTheBrowserIsSubmittedAsReading) {
    showArticleWindow();
    AccessibilityClient& client = makeClient();
    auto shipped = makeEngine(nullptr, &client);
    EXPECT_EQ(client.accessibilityReceiver(), shipped.get());
    {
        RecordingMediator ownMediator(irisManager);
        ownMediator.registerObject(shipped);
        QSignalSpy finished(shipped.get(), &ClassificationEngine::contextActionFinished);

        client.updateContextEngine();
        ASSERT_TRUE(client.waitForIdle(10s));
        test::waitUntil([&] { return finished.count() == 1; });
        EXPECT_EQ(ownMediator.takeClassifications(), QList<C>{C::reading});
    }
    // Gone, the engine no longer receives scans.
    shipped.reset();
    EXPECT_EQ(client.accessibilityReceiver(), nullptr);
}

// The client gives a page once; once another engine lets go of the lock (a
// meeting's question, a finished summary on show), the page in front is
// given again, so the page the user still reads is offered then.
TEST_F(ClassificationEngineTest, ThePageInFrontIsSubmittedAgainOnceTheTaskLockIsReleased) {
    showArticleWindow();
    ManualIntervalTimer* ticks = nullptr;
    AccessibilityClient& client = makeClient(&ticks);
    auto reading = makeEngine(std::make_unique<C1Core>(std::make_unique<ScriptedLabelModel>(label)), &client);
    RecordingMediator ownMediator(irisManager);
    ownMediator.registerObject(reading);
    QSignalSpy finished(reading.get(), &ClassificationEngine::contextActionFinished);
    const auto scanned = [&](qsizetype actions) {
        EXPECT_TRUE(client.waitForIdle(10s));
        test::waitUntil([&] { return finished.count() == actions; });
        test::processEventsFor(20ms); // room for an action that must not follow
        return finished.count() == actions;
    };

    OtherEngine meetings;
    ASSERT_TRUE(ownMediator.gainTaskLock(meetings));
    client.updateContextEngine();
    ASSERT_TRUE(scanned(1));
    EXPECT_EQ(ownMediator.takeClassifications(), QList<C>{});
    // The page, unchanged, is not given again while the lock is held.
    clock.advance(6s);
    ticks->fire();
    ASSERT_TRUE(scanned(1));

    clock.advance(2s); // past the one scan a second
    ASSERT_TRUE(ownMediator.releaseTaskLock(meetings));
    ASSERT_TRUE(scanned(2));
    EXPECT_EQ(ownMediator.takeClassifications(), QList<C>{C::reading});

    // The page offered, then a meeting's question over it: once the meeting
    // lets go, the page, unchanged all along, is offered again.
    clock.advance(2s);
    ASSERT_TRUE(ownMediator.gainTaskLock(meetings));
    clock.advance(6s);
    ticks->fire();
    ASSERT_TRUE(scanned(2));
    EXPECT_EQ(ownMediator.takeClassifications(), QList<C>{});
    clock.advance(2s);
    ASSERT_TRUE(ownMediator.releaseTaskLock(meetings));
    ASSERT_TRUE(scanned(3));
    EXPECT_EQ(ownMediator.takeClassifications(), QList<C>{C::reading});
}
