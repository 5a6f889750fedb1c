// The dashboard window's root view and its start-up task: which page each
// onboarding stage shows, the stage stored on every change, sign-out, the
// accessibility trust check, the settings over the dashboard only; the
// session's retrieval provider and the model checks against real managers
// whose downloads go to a closed loopback port.

#include "app/app_texts.h"
#include "app/content_view.h"
#include "chat/retrieval_provider.h"
#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/system_specs.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "models/model_kind.h"
#include "models/models_texts.h"
#include "platform/fake/fake_display_sleep_inhibitor.h"
#include "platform/fake/fake_permission_host.h"
#include "platform/permission.h"
#include "support/test_support.h"
#include "support/window_waits.h"
#include "ui/design/cross_fade.h"
#include "ui/design/standby.h"
#include "ui_test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Nothing listens on the discard port: a download there fails at once.
constexpr char kClosedHost[] = "http://127.0.0.1:9";

class StartupFixture : public ::testing::Test {
protected:
    StartupFixture() {
        defaults.setValue(SettingsKey::modelHubBaseURL, QString::fromLatin1(kClosedHost));
        defaults.setValue(SettingsKey::modelStorageBaseURL, QString::fromLatin1(kClosedHost));
        defaults.setOpenAIMode(true);
    }

    // A transcription model is usable, as in a build with whisper.cpp, unless a test says otherwise.
    ModelManagerServices services() {
        ModelManagerServices services{defaults, system, inhibitor, network, clock};
        services.transcriptionModelUsable = transcriptionModelUsable;
        return services;
    }

    StartupTask startup(std::function<QCoro::Task<QString>()> currentUser) {
        return StartupTask(StartupTask::Environment{
            .currentUserID = std::move(currentUser),
            .makeProvider = [this](const QString& customerID) -> std::shared_ptr<RAGProvider> {
                providerCustomers.append(customerID);
                return std::make_shared<EmptyRAGProvider>();
            },
            .providers = providers,
            .defaults = defaults,
        });
    }

    static QCoro::Task<QString> signedIn() {
        co_return QStringLiteral("8A0C4D3E-1B2F-4C5D-9E8F-0A1B2C3D4E5F");
    }
    static QCoro::Task<QString> signedOut() {
        throw std::runtime_error("no session");
        co_return QString();
    }

    // Whether the manager started (or already failed) the download of `model`.
    static bool downloadStarted(const ModelManager& manager, int model) {
        return manager.downloadTasks().contains(model) || manager.failedModels().contains(model);
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("settings.json"))};
    LinuxSystemInformation system;
    FakeDisplaySleepInhibitor inhibitor;
    QNetworkAccessManager network;
    SystemClock clock;
    AppNotifications notifications;
    RetrievalProviderSlot providers{&notifications};
    QStringList providerCustomers;
    bool transcriptionModelUsable = true;
};

using StartupTaskTest = StartupFixture;

TEST_F(StartupTaskTest, ASignedInUserGetsAProviderAndAFailedSessionLeavesTheSlotAlone) {
    const std::shared_ptr<RAGProvider> before = providers.current();
    LogCapture log;
    test::await(startup(&signedOut).loadSession());
    EXPECT_EQ(providers.current(), before);
    EXPECT_EQ(log.countStartingWith(AppTexts::failedToLoadUserSession, LogLevel::kFailure), 1);
    EXPECT_TRUE(providerCustomers.isEmpty());

    test::await(startup(&signedIn).loadSession());
    EXPECT_NE(providers.current(), before);
    EXPECT_EQ(providerCustomers, QStringList{QStringLiteral("8A0C4D3E-1B2F-4C5D-9E8F-0A1B2C3D4E5F")});
}

TEST_F(StartupTaskTest, NothingDownloadedAndNothingStoredStartsTheDefaultDownload) {
    ModelManager whisper(ModelKind::transcriptionModels(), services());
    defaults.setValue(whisper.kind().selectedModelKey(), QVariant());
    LogCapture log;
    test::await(StartupTask::verifyModelInstallation(whisper, defaults));
    EXPECT_TRUE(log.contains(AppTexts::checkingLocalModelStatus, LogLevel::kLifecycle));
    EXPECT_TRUE(downloadStarted(whisper, whisper.defaultModel()));
}

TEST_F(StartupTaskTest, TheDefaultDownloadIsStartedOnceEvenWhenItFailedBeforeTheCheck) {
    LogCapture log;
    // Nothing selected: the manager's construction starts the download, which
    // fails (nothing listens) before the start-up task checks the kind.
    ModelManager whisper(ModelKind::transcriptionModels(), services());
    test::waitUntil([&] { return whisper.failedModels().contains(whisper.defaultModel()); });
    test::await(StartupTask::verifyModelInstallation(whisper, defaults));
    EXPECT_EQ(log.countStartingWith(QString::fromLatin1(ModelsTexts::startedDownloadOf)), 1);
    EXPECT_TRUE(whisper.downloadTasks().isEmpty());
    EXPECT_EQ(whisper.failedModels(), QList<int>{whisper.defaultModel()});
}

// Offline at start-up: the local language model's download, which the
// manager's construction starts, fails before the start-up check. In hosted
// mode nothing waits for it: the failure is logged once and shown to nobody,
// and the check announces no download that will not happen. In local mode
// the error pill says why.
TEST_F(StartupTaskTest, AFailedBackgroundDownloadInHostedModeIsLoggedOnceAndNotShown) {
    for (const bool hosted : {true, false}) {
        SCOPED_TRACE(hosted ? "hosted" : "local");
        defaults.setOpenAIMode(hosted);
        defaults.setValue(SettingsKey::currentModel, QVariant());
        QList<NotificationConfig> errors;
        const QObject listening;
        notifications.observe(QString::fromLatin1(AppNotificationName::dispatchPillView), &listening,
                              [&errors](const QVariant& object) {
                                  const auto pill = object.value<NotificationConfig>();
                                  if (pill.state == NotificationState::error)
                                      errors.append(pill);
                              });
        LogCapture log;
        ModelManagerServices withPills = services();
        withPills.notifications = &notifications;
        ModelManager languageModels(ModelKind::languageModels(), withPills);
        test::waitUntil(
            [&] { return languageModels.failedModels().contains(languageModels.defaultModel()); });
        test::await(StartupTask::verifyModelInstallation(languageModels, defaults));

        EXPECT_EQ(log.countStartingWith(QString::fromLatin1(ModelsTexts::failedToDownloadFile)), 1);
        EXPECT_EQ(log.countStartingWith(QString::fromLatin1(ModelsTexts::downloadFailedOf)), 0);
        EXPECT_EQ(log.count(AppTexts::noDownloadedModels), 0) << "nothing is downloading now";
        // The log follows what happened: the download, its failure, then the check.
        const QStringList lines = log.messages();
        const auto at = [&lines](const QString& start) {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines[i].startsWith(start))
                    return i;
            }
            return qsizetype{-1};
        };
        const qsizetype started = at(QString::fromLatin1(ModelsTexts::startedDownloadOf));
        const qsizetype failed = at(QString::fromLatin1(ModelsTexts::failedToDownloadFile));
        const qsizetype checked = at(AppTexts::checkingLocalModelStatus);
        EXPECT_GE(started, 0);
        EXPECT_LT(started, failed);
        EXPECT_LT(failed, checked);
        EXPECT_EQ(errors.size(), hosted ? 0 : 1);
    }
}

TEST_F(StartupTaskTest, AStoredModelWithNothingDownloadedIsTakenAsDownloadedWithoutADownload) {
    const ModelKind kind = ModelKind::languageModels();
    defaults.setValue(kind.selectedModelKey(), 3);
    ModelManager languageModels(kind, services());
    ASSERT_TRUE(languageModels.downloadedModels().isEmpty());
    test::await(StartupTask::verifyModelInstallation(languageModels, defaults));
    EXPECT_EQ(languageModels.downloadedModels(), QList<int>{3});
    EXPECT_EQ(kind.decodeList(defaults.value(kind.downloadedModelsKey()).toByteArray()), QList<int>{3});
    EXPECT_TRUE(languageModels.downloadTasks().isEmpty());
}

TEST_F(StartupTaskTest, DownloadedModelsAndNoneStoredSelectTheFirst) {
    const ModelKind kind = ModelKind::transcriptionModels();
    const QString file = kind.localURL(0);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile model(file);
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("whisper");
    model.close();
    defaults.setValue(kind.downloadedModelsKey(), kind.encodeList({0}));
    ModelManager whisper(kind, services());
    defaults.setValue(kind.selectedModelKey(), QVariant());

    LogCapture log;
    test::await(StartupTask::verifyModelInstallation(whisper, defaults));
    EXPECT_TRUE(log.contains(AppTexts::selectingModel, LogLevel::kLifecycle));
    EXPECT_EQ(defaults.integer(kind.selectedModelKey()), 0);
    EXPECT_EQ(
        QFileInfo(QDir(Utilities::applicationSupportDirectory()).filePath(kind.linkName())).symLinkTarget(),
        QFileInfo(file).absoluteFilePath());
}

TEST_F(StartupTaskTest, AResetForgetsTheKindAndStartsTheDefaultDownloadEvenWhenTheDeletionFails) {
    const ModelKind kind = ModelKind::transcriptionModels();
    ModelManager whisper(kind, services());
    // An undecodable list: the deletion throws, the download still starts.
    defaults.setValue(kind.downloadedModelsKey(), QByteArray("not a list"));
    LogCapture log;
    StartupTask::wipeOutModels(whisper, defaults);
    EXPECT_EQ(log.countStartingWith(AppTexts::failedToWipeModels, LogLevel::kFailure), 1);
    EXPECT_TRUE(log.contains(AppTexts::installingDefaultModel, LogLevel::kLifecycle));
    EXPECT_TRUE(downloadStarted(whisper, whisper.defaultModel()));
}

// In a build without whisper.cpp the transcription model could not be used:
// the manager, the start-up check and a reset agree, fetch nothing, and the
// log says why once instead of "Downloading one now".
TEST_F(StartupTaskTest, ATranscriptionModelTheBuildCannotUseIsNotDownloadedAndTheLogSaysWhyOnce) {
    transcriptionModelUsable = false;
    LogCapture log;
    ModelManager whisper(ModelKind::transcriptionModels(), services());
    test::await(StartupTask::verifyModelInstallation(whisper, defaults));
    StartupTask::wipeOutModels(whisper, defaults);
    test::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(downloadStarted(whisper, whisper.defaultModel()));
    EXPECT_EQ(log.countStartingWith(QString::fromLatin1(ModelsTexts::notDownloading) +
                                    QStringLiteral("ggml-base.en: ")),
              1);
    EXPECT_EQ(log.count(AppTexts::noDownloadedModels), 0);
    EXPECT_EQ(log.count(AppTexts::installingDefaultModel), 0);
    EXPECT_EQ(log.countStartingWith(QString::fromLatin1(ModelsTexts::startedDownloadOf)), 0);
}

// The root view with labelled pages, so what it shows can be read back.
class ContentViewTest : public StartupFixture {
protected:
    std::unique_ptr<ContentView> makeView() {
        const auto page = [this](const char* name) {
            return [this, name](ContentView&) {
                built.append(QString::fromLatin1(name));
                auto label = std::make_unique<QLabel>(QString::fromLatin1(name));
                label->setObjectName(QString::fromLatin1(name));
                return std::unique_ptr<QWidget>(std::move(label));
            };
        };
        return std::make_unique<ContentView>(ContentView::Environment{
            .defaults = defaults,
            .notifications = notifications,
            .permissions = permissions,
            .modelServices = services(),
            .startup = startup(&signedOut),
            .pages =
                ContentView::Pages{
                    .onboarding = page("onboarding"),
                    .cardOnboarding = page("cards"),
                    .dashboard = page("dashboard"),
                    .settings =
                        [this](QWidget& over, ModelManager&, ModelManager&, std::function<void()> dismiss) {
                            settingsOver.append(over.objectName());
                            dismissSettings = std::move(dismiss);
                            auto* sheet = new QLabel(QStringLiteral("settings"), &over);
                            sheet->hide(); // as the application's sheet is: the view shows it
                            return static_cast<QWidget*>(sheet);
                        },
                },
            .hideSettings = [this] { ++hideRequests; },
        });
    }

    [[nodiscard]] qint64 storedStage() const { return defaults.integer(ViewKey::onboardingStageBeta); }

    std::shared_ptr<FakePermissionHost> host = std::make_shared<FakePermissionHost>();
    Permissions permissions{defaults, host};
    QStringList built;
    QStringList settingsOver;
    std::function<void()> dismissSettings;
    int hideRequests = 0;
};

TEST_F(ContentViewTest, EachStoredStageShowsItsPageAndUnknownValuesStartAtTheFirst) {
    struct Case {
        QVariant stored;
        OnboardingStageValue stage;
        const char* page;
    };
    for (const Case& c : {Case{QVariant(), OnboardingStageValue::productFeature, "onboarding"},
                          Case{1, OnboardingStageValue::signIn, "onboarding"},
                          Case{2, OnboardingStageValue::integrationPermissions, "onboarding"},
                          Case{3, OnboardingStageValue::cardOnboardingStage, "cards"},
                          Case{4, OnboardingStageValue::completed, "dashboard"},
                          Case{7, OnboardingStageValue::productFeature, "onboarding"},
                          Case{-1, OnboardingStageValue::productFeature, "onboarding"}}) {
        defaults.setValue(ViewKey::onboardingStageBeta, c.stored);
        const auto view = makeView();
        EXPECT_EQ(view->onboardingStage(), c.stage) << c.stored.toString().toStdString();
        EXPECT_EQ(view->page()->objectName(), QString::fromLatin1(c.page))
            << c.stored.toString().toStdString();
    }
}

TEST_F(ContentViewTest, StagesAdvanceStoredAtOnceTheOnboardingPageIsKeptAndSignOutReturnsToTheFirst) {
    const auto view = makeView();
    QWidget* onboarding = view->page();
    view->advance();
    view->advance();
    EXPECT_EQ(storedStage(), 2);
    EXPECT_EQ(view->page(), onboarding); // the onboarding follows its own steps
    view->advance();
    EXPECT_EQ(view->page()->objectName(), QStringLiteral("cards"));
    view->advance();
    EXPECT_EQ(view->page()->objectName(), QStringLiteral("dashboard"));
    EXPECT_EQ(storedStage(), 4);
    view->advance();
    EXPECT_EQ(view->onboardingStage(), OnboardingStageValue::completed);

    notifications.post(QString::fromLatin1(AppNotificationName::signOut));
    test::waitUntil([&] { return view->onboardingStage() == OnboardingStageValue::productFeature; });
    EXPECT_EQ(storedStage(), 0);
    EXPECT_EQ(view->page()->objectName(), QStringLiteral("onboarding"));
}

TEST_F(ContentViewTest, TheSettingsLieOverTheDashboardOnlyAndTheirDismissHidesThem) {
    const auto view = makeView();
    view->setSettingsVisible(true);
    EXPECT_EQ(view->settingsSheet(), nullptr); // still onboarding
    view->setOnboardingStage(OnboardingStageValue::completed);
    ASSERT_NE(view->settingsSheet(), nullptr);
    EXPECT_EQ(settingsOver, QStringList{QStringLiteral("dashboard")});
    dismissSettings();
    EXPECT_EQ(hideRequests, 1);
    view->setSettingsVisible(false);
    EXPECT_EQ(view->settingsSheet(), nullptr);
}

TEST_F(ContentViewTest, StagesAndTheSettingsFadeInWithTheNewPageLiveAtOnce) {
    test::ManualAnimationDriver driver;
    defaults.setValue(ViewKey::onboardingStageBeta, 2);
    host->granted[Permission::accessibility] = true; // the dashboard stays once it shows
    const auto view = makeView();
    view->resize(480, 320);
    view->show();
    ASSERT_TRUE(kavro::test::waitForExposed(view.get()));
    const auto fading = [&view] { return CrossFadeLayer::over(*view).size(); };

    const QImage onboarding = test::frameOf(*view);
    view->advance();
    EXPECT_EQ(view->page()->objectName(), QStringLiteral("cards")) << "the new page is there at once";
    EXPECT_EQ(fading(), 1);
    EXPECT_EQ(test::frameOf(*view), onboarding) << "no jump on the first frame";
    driver.play(120);
    const QImage turning = test::frameOf(*view);
    EXPECT_NE(turning, onboarding);
    // Signed out half way: back to the first page, from what is on screen.
    notifications.post(QString::fromLatin1(AppNotificationName::signOut));
    test::waitUntil([&] { return view->onboardingStage() == OnboardingStageValue::productFeature; });
    EXPECT_EQ(test::frameOf(*view), turning);
    driver.play(1500);
    EXPECT_EQ(fading(), 0);
    EXPECT_EQ(test::frameOf(*view), onboarding);
    EXPECT_EQ(test::runningAnimations(*view), 0);

    // The settings sheet over the dashboard.
    view->setOnboardingStage(OnboardingStageValue::completed);
    driver.play(1500);
    const QImage dashboard = test::frameOf(*view);
    view->setSettingsVisible(true);
    const QPointer<QWidget> sheet = view->settingsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(CrossFadeLayer::over(*view->page()).size(), 1);
    driver.play(100);
    view->setSettingsVisible(false);
    EXPECT_EQ(view->settingsSheet(), nullptr) << "gone at once, fading from where it was";
    driver.play(1500);
    EXPECT_TRUE(sheet.isNull());
    EXPECT_TRUE(CrossFadeLayer::over(*view->page()).isEmpty());
    EXPECT_EQ(test::frameOf(*view), dashboard);
    EXPECT_EQ(test::runningAnimations(*view), 0);
}

// The dashboard, the page the tutorial cards lead to, is made while they wait
// for the user: the change of stage that brings it builds nothing. Leaving
// the cards for any other page drops the one made ahead.
TEST_F(ContentViewTest, TheDashboardIsMadeAheadWhileTheCardsShowSoTheStageChangeOnlyShowsIt) {
    defaults.setValue(ViewKey::onboardingStageBeta, 3);
    host->granted[Permission::accessibility] = true; // the dashboard stays once it shows
    const auto view = makeView();
    // Not with the cards but after them, once the window has been still for
    // a while: looked at before the event loop turns, however slow the machine.
    EXPECT_EQ(built, QStringList{QStringLiteral("cards")});
    EXPECT_TRUE(view->nextDashboard().isDue());
    view->resize(480, 320);
    view->show();
    ASSERT_TRUE(kavro::test::waitForExposed(view.get()));
    // One that must be made ahead is waited for; one that must not be is
    // neither made nor due, whatever the time it would take.
    const auto noneAhead = [&view] {
        QCoreApplication::sendPostedEvents();
        return view->nextDashboard().ready() == nullptr && !view->nextDashboard().isDue();
    };
    const auto madeAhead = [&view] {
        test::waitUntil([&] { return view->nextDashboard().ready() != nullptr; });
    };

    madeAhead();
    const QPointer<QWidget> ready = view->nextDashboard().ready();
    ASSERT_TRUE(ready);
    EXPECT_FALSE(ready->isVisible());
    EXPECT_EQ(ready->size(), view->size()) << "made at the size it shows at";
    EXPECT_EQ(built, (QStringList{QStringLiteral("cards"), QStringLiteral("dashboard")}));
    view->advance();
    EXPECT_EQ(view->page(), ready.data()) << "the stage change shows the page made ahead";
    EXPECT_TRUE(ready->isVisible());
    EXPECT_EQ(built.size(), 2) << "and builds nothing";
    EXPECT_TRUE(noneAhead()) << "none is made while the dashboard shows";

    // Back to the cards, then signed out before going on: the one made ahead goes.
    view->setOnboardingStage(OnboardingStageValue::cardOnboardingStage);
    madeAhead();
    const QPointer<QWidget> unwanted = view->nextDashboard().ready();
    ASSERT_TRUE(unwanted);
    notifications.post(QString::fromLatin1(AppNotificationName::signOut));
    test::waitUntil([&] { return view->onboardingStage() == OnboardingStageValue::productFeature; });
    EXPECT_TRUE(unwanted.isNull());
    EXPECT_EQ(view->page()->objectName(), QStringLiteral("onboarding"));
    EXPECT_TRUE(noneAhead());
}

TEST_F(ContentViewTest, TheDashboardReturnsToThePermissionsStepWhenAccessibilityIsNoLongerTrusted) {
    defaults.setValue(ViewKey::onboardingStageBeta, 4);
    host->granted[Permission::accessibility] = true;
    {
        const auto view = makeView();
        QSignalSpy checked(view.get(), &ContentView::trustChecked);
        view->show();
        test::waitUntil([&] { return checked.count() == 1; });
        EXPECT_TRUE(checked.front().front().toBool());
        EXPECT_TRUE(defaults.hasAskedForAccessibility());
        EXPECT_TRUE(defaults.hasGrantedAccessibility());
        EXPECT_EQ(view->onboardingStage(), OnboardingStageValue::completed);
    }
    host->granted[Permission::accessibility] = false;
    const auto view = makeView();
    QSignalSpy checked(view.get(), &ContentView::trustChecked);
    view->show();
    test::waitUntil([&] { return checked.count() == 1; });
    EXPECT_EQ(view->onboardingStage(), OnboardingStageValue::integrationPermissions);
    EXPECT_EQ(storedStage(), 2);
    EXPECT_EQ(view->page()->objectName(), QStringLiteral("onboarding"));
}

} // namespace
} // namespace kavro
