// Pages for the settings sheet: the sheet over a plain window (normal and
// developer mode), its whole column, and each section in its states.

#include "page_checks.h"
#include "screenshot_pages.h"

#include "backend/authentication_client.h"
#include "backend/supabase_client.h"
#include "chat/sample_summary.h"
#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/detached_work.h"
#include "foundation/secret_store.h"
#include "foundation/settings_keys.h"
#include "foundation/system_specs.h"
#include "foundation/user_defaults.h"
#include "llm/hosted_chat_client.h"
#include "llm/local_server_status.h"
#include "llm/model_readiness.h"
#include "models/model_kind.h"
#include "models/model_manager.h"
#include "platform/desktop_picture.h"
#include "platform/fake/fake_display_sleep_inhibitor.h"
#include "platform/fake/fake_url_opener.h"
#include "storage/sql_database.h"
#include "support/test_support.h"
#include "ui/cards/summary_card.h"
#include "ui/design/checkboxes.h"
#include "ui/design/danger_button.h"
#include "ui/design/styled_button.h"
#include "ui/design/switchers.h"
#include "ui/design/text_style.h"
#include "ui/settings/appearance_section.h"
#include "ui/settings/danger_section.h"
#include "ui/settings/developer_settings.h"
#include "ui/settings/model_section.h"
#include "ui/settings/model_setup_section.h"
#include "ui/settings/options_section.h"
#include "ui/settings/permissions_section.h"
#include "ui/settings/privacy_section.h"
#include "ui/settings/settings_sheet.h"
#include "ui/settings/transcription_section.h"
#include "ui/shell/appearance_manager.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QScrollArea>
#include <QTcpServer>
#include <QTemporaryDir>

namespace kavro::screenshots {
namespace {

class PageSystem final : public SystemInformation {
public:
    [[nodiscard]] OperatingSystemVersion operatingSystemVersion() const override { return {12, 0, 0}; }
    [[nodiscard]] Uptime uptime() const override { return {}; }
    [[nodiscard]] QString machineModel() const override { return {}; }
    [[nodiscard]] ThermalLevel thermalLevel() const override { return ThermalLevel::Normal; }
    [[nodiscard]] MemoryUsage memoryUsage() const override { return {}; }
    [[nodiscard]] double physicalMemory() const override { return 16.0; }
    [[nodiscard]] int logicalCores() const override { return 8; }
    [[nodiscard]] int hardwareCores() const override { return 4; }
    [[nodiscard]] std::array<double, 3> loadAverage() const override { return {0, 0, 0}; }
};

// A host that accepts a download and never answers: the row stays "downloading".
class SilentHost final : public QTcpServer {
public:
    SilentHost() { listen(QHostAddress::LocalHost); }
};

// Accessibility granted, screen recording not yet.
class PagePermissions final : public PermissionAccess {
public:
    QCoro::Task<bool> request(SettingsPermission) override { co_return false; }
    QCoro::Task<bool> isGranted(SettingsPermission permission) override {
        co_return permission == SettingsPermission::accessibility;
    }
    bool openSettings(SettingsPermission) override { return false; }
    QCoro::Task<PermissionObstacle> obstacle(SettingsPermission permission) override {
        co_return permission == SettingsPermission::screen&& noSoundServer ? PermissionObstacle::noSoundServer
                                                                           : PermissionObstacle::none;
    }
    bool noSoundServer = false;
};

// Everything the pages build the sheet from, made once and kept for the program's life.
struct SettingsWorld {
    SettingsWorld()
        : defaults(folder.filePath(QStringLiteral("settings.json"))) {
        defaults.registerAppDefaults();
        appearance = std::make_unique<AppearanceManager>(defaults,
                                                         std::make_shared<FixedDesktopPicture>(std::nullopt));
        database = std::make_unique<SQLDatabase>(
            SQLDatabaseOptions{false, folder.filePath(QStringLiteral("db")), {}});
        const QString host = QStringLiteral("http://127.0.0.1:") + QString::number(silentHost.serverPort());
        defaults.setValue(SettingsKey::modelHubBaseURL, host);
        defaults.setValue(SettingsKey::modelStorageBaseURL, host);
        defaults.setValue(SettingsKey::downloadedModels, QByteArray("[0,1]"));
        defaults.setValue(SettingsKey::currentModel, 0);
        models = std::make_unique<ModelManager>(
            ModelKind::languageModels(), ModelManagerServices{defaults, system, inhibitor, network, clock});
        // Chosen already, so that nothing downloads until a page asks.
        defaults.setValue(SettingsKey::currentWhisperModel, 0);
        ModelManagerServices transcriptionServices{defaults, system, inhibitor, network, clock};
        transcriptionServices.transcriptionModelUsable = true;
        transcription =
            std::make_unique<ModelManager>(ModelKind::transcriptionModels(), transcriptionServices);
        // An account service nobody answers for: the danger zone shows its account rows.
        backend = std::make_unique<SupabaseClient>(SupabaseClient::Configuration{
            .projectURL = QStringLiteral("http://127.0.0.1:9"), .secrets = &secrets});
        auth = std::make_unique<AuthenticationClient>(
            AuthenticationClient::Environment{.backend = backend.get(), .browser = &opener});
    }

    SettingsEnvironment environment() {
        SettingsEnvironment environment;
        environment.defaults = &defaults;
        environment.notifications = &notifications;
        environment.appearance = appearance.get();
        environment.system = &system;
        environment.languageModels = models.get();
        environment.transcriptionModels = transcription.get();
        environment.urlOpener = &opener;
        environment.permissions = &permissions;
        environment.danger = {.defaults = &defaults,
                              .notifications = &notifications,
                              .authentication = auth.get(),
                              .database = database.get(),
                              .vectorStore = nullptr,
                              .captureEvent = {}};
        environment.logFile = [] { return std::optional<QString>(); };
        environment.previewCard = [] { return previewCard(); };
        return environment;
    }

    // The app's own preview: the sample summary as a condensed card.
    static std::unique_ptr<QWidget> previewCard() {
        return std::make_unique<SummaryCard>(sampleSummary(), /*condensed=*/true);
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    AppNotifications notifications;
    std::unique_ptr<AppearanceManager> appearance;
    PageSystem system;
    FakeUrlOpener opener;
    PagePermissions permissions;
    std::unique_ptr<SQLDatabase> database;
    SilentHost silentHost;
    FakeDisplaySleepInhibitor inhibitor;
    QNetworkAccessManager network;
    SystemClock clock;
    std::unique_ptr<ModelManager> models;
    std::unique_ptr<ModelManager> transcription;
    // A first start whose own try at the transcription model failed (nobody at the hub).
    std::unique_ptr<UserDefaults> firstStartDefaults;
    std::unique_ptr<ModelManager> firstStartTranscription;
    MemorySecretStore secrets;
    std::shared_ptr<ServiceKeyCache> hostedKey =
        std::make_shared<ServiceKeyCache>(secrets, ServiceKey::openAI);
    std::shared_ptr<LocalServerStatus> localServer = std::make_shared<LocalServerStatus>(24445);
    std::unique_ptr<SupabaseClient> backend;
    std::unique_ptr<AuthenticationClient> auth;
};

// Made on first use and gone with the application (its objects need it).
std::unique_ptr<SettingsWorld>& settingsWorldHolder() {
    static std::unique_ptr<SettingsWorld> holder;
    return holder;
}

SettingsWorld& settingsWorld() {
    std::unique_ptr<SettingsWorld>& holder = settingsWorldHolder();
    if (!holder) {
        holder = std::make_unique<SettingsWorld>();
        qAddPostRoutine([] { settingsWorldHolder().reset(); });
    }
    return *holder;
}

// A plain window with the sheet laid over it.
std::unique_ptr<QWidget> sheetPage(QSize size, bool developer) {
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    window->setFixedSize(size);
    // The sheet lies over the dashboard, whose text size it takes.
    setTextSize(*window, currentLook().textSize);
    auto* sheet = new SettingsContainer(settingsWorld().environment(), window.get());
    sheet->setDeveloperMode(developer);
    window->show();
    run(*window, 50);
    return window;
}

// The sheet of a user no model answers yet, opened at its Language Model
// (first, under the title), as the Today panel's notice opens it.
std::unique_ptr<QWidget> sheetWithoutAModelPage(QSize size) {
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    window->setFixedSize(size);
    setTextSize(*window, currentLook().textSize);
    auto* readiness = new ModelReadiness(factoryWithoutAKey(), settingsWorld().defaults, window.get());
    readiness->refresh();
    (void)waitUntil([readiness] { return readiness->isKnown(); });
    SettingsEnvironment environment = settingsWorld().environment();
    environment.modelReadiness = readiness;
    auto* sheet = new SettingsContainer(environment, window.get());
    window->show();
    run(*window, 50);
    sheet->showSection(SettingsEntry::languageModel);
    run(*window, 50);
    return window;
}

// The sheet with the keyboard's focus moved by Tab to a control `pick`
// finds in it, scrolled into view as far as the sheet scrolls.
std::unique_ptr<QWidget> focusedSheetPage(const std::function<QWidget*(QWidget& sheet)>& pick) {
    auto window = sheetPage({900, 720}, false);
    QWidget* control = pick(*window);
    if (control == nullptr)
        return window;
    (void)tabTo(*control);
    for (QWidget* holder = control->parentWidget(); holder != nullptr; holder = holder->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(holder)) {
            area->ensureWidgetVisible(control, 0, 120);
            break;
        }
    run(*window, 50);
    return window;
}

// The sheet's whole column, unscrolled, in one picture.
std::unique_ptr<QWidget> columnPage(bool developer, TextSize size) {
    auto host = std::make_unique<QWidget>();
    setTextSize(*host, size);
    host->resize(800, 600);
    auto* sheet = new SettingsContainer(settingsWorld().environment(), host.get());
    sheet->setDeveloperMode(developer);
    host->show();
    run(*host, 30);
    QWidget& column = sheet->scrollContent();
    column.resize(sheet->sheet().width(), column.sizeHint().height());
    QApplication::processEvents();
    auto page = std::make_unique<QLabel>();
    page->setAutoFillBackground(true);
    page->setPalette(pagePalette(currentLook()));
    QPalette white = page->palette();
    white.setColor(QPalette::Window, Qt::white);
    page->setPalette(white);
    page->setPixmap(column.grab());
    markPictureOfMeasured(*page); // its sections are measured live on their own pages
    return page;
}

template <typename Make>
std::unique_ptr<QWidget> sectionPage(const QString& title, int width, Make make) {
    auto page = makePage(title);
    page->setMinimumWidth(width);
    QWidget* section = make(*page);
    pageLayout(*page)->addWidget(section);
    return page;
}

std::unique_ptr<QWidget> dangerPage(bool developer, bool confirming, bool accountService = true) {
    auto page = sectionPage(!accountService ? QStringLiteral("Danger zone, no account service")
                            : confirming    ? QStringLiteral("Danger zone, confirming sign-out")
                                            : (developer ? QStringLiteral("Danger zone, developer mode")
                                                         : QStringLiteral("Danger zone")),
                            736, [developer, confirming, accountService](QWidget& page) {
                                DangerActions::Environment actions = settingsWorld().environment().danger;
                                if (!accountService)
                                    actions.authentication = nullptr;
                                auto* danger = new DangerSection(DangerActions(actions), &page);
                                danger->setDeveloperMode(developer);
                                if (confirming)
                                    danger->signOutButton()->confirmButton().click();
                                return danger;
                            });
    // Lets the confirmation slide in beside its Cancel button.
    if (confirming)
        run(*page, 700);
    return page;
}

std::unique_ptr<QWidget> modelsPage(bool hosted) {
    SettingsWorld& w = settingsWorld();
    w.defaults.setOpenAIMode(hosted);
    auto page =
        sectionPage(hosted ? QStringLiteral("Models, hosted mode (rows disabled)")
                           : QStringLiteral("Models: selected, downloaded, downloading, not downloaded"),
                    736, [&w](QWidget& page) { return new ModelSection(*w.models, w.defaults, &page); });
    if (!hosted)
        w.models->downloadModel(2);
    run(*page, 50);
    return page;
}

// Where summaries come from: the hosted service with its own address and a
// kept key, or this computer with the local server running.
std::unique_ptr<QWidget> languageModelPage(bool hosted) {
    SettingsWorld& w = settingsWorld();
    w.defaults.setOpenAIMode(hosted);
    if (hosted)
        test::await(w.hostedKey->store(QStringLiteral("sk-shown-never")), screenshots::kWorkWait);
    else
        w.localServer->setReady(8192);
    auto page = sectionPage(hosted ? QStringLiteral("Language model, a hosted service with a kept key")
                                   : QStringLiteral("Language model, this computer's server running"),
                            736, [&w](QWidget& page) {
                                return new ModelSetupSection({.defaults = w.defaults,
                                                              .system = w.system,
                                                              .hostedKey = w.hostedKey,
                                                              .languageModels = w.models.get(),
                                                              .localServer = w.localServer},
                                                             &page);
                            });
    run(*page, 50);
    w.localServer->setStopped();
    return page;
}

// What transcribes meetings, in each of the states a user meets: PocketSphinx
// until the model is here (with Download), the model downloading (with
// Cancel Download), and whisper.cpp with its model.
std::unique_ptr<QWidget> transcriptionPage(RecognizerChoice::Recognizer recognizer, bool downloading) {
    SettingsWorld& w = settingsWorld();
    // The download row of an earlier look's page is still under way; it stays
    // until the page that shows it has been photographed.
    if (!downloading && w.transcription->isDownloading(0)) {
        w.transcription->cancelDownload(0);
        test::waitUntil([&w] { return !w.transcription->isDownloading(0); });
    }
    if (downloading && !w.transcription->isDownloading(0))
        w.transcription->downloadModel(0);
    const QString title = recognizer == RecognizerChoice::Recognizer::whisper
                              ? QStringLiteral("Meeting transcription, whisper.cpp")
                          : downloading
                              ? QStringLiteral("Meeting transcription, the model downloading")
                              : QStringLiteral("Meeting transcription, PocketSphinx until the model is here");
    auto page = sectionPage(title, 736, [&w, recognizer](QWidget& page) {
        RecognizerChoice choice;
        choice.recognizer = recognizer;
        return new TranscriptionSection(
            {.transcriptionModels = *w.transcription, .choose = [choice] { return choice; }}, &page);
    });
    run(*page, 50);
    return page;
}

// The transcription model's first try, made by Kavro itself at a first
// start, found no network: the section says so, and that Download starts anew.
std::unique_ptr<QWidget> transcriptionFirstTryFailedPage() {
    SettingsWorld& w = settingsWorld();
    if (!w.firstStartTranscription) {
        w.firstStartDefaults =
            std::make_unique<UserDefaults>(w.folder.filePath(QStringLiteral("first-start.json")));
        w.firstStartDefaults->setValue(SettingsKey::modelHubBaseURL, QStringLiteral("http://127.0.0.1:9"));
        ModelManagerServices services{*w.firstStartDefaults, w.system, w.inhibitor, w.network, w.clock};
        services.transcriptionModelUsable = true;
        w.firstStartTranscription =
            std::make_unique<ModelManager>(ModelKind::transcriptionModels(), services);
        test::waitUntil([&w] { return w.firstStartTranscription->failedModels().contains(0); });
    }
    auto page =
        sectionPage(QStringLiteral("Meeting transcription, after the first start's own try failed"), 736,
                    [&w](QWidget& page) {
                        RecognizerChoice choice;
                        choice.recognizer = RecognizerChoice::Recognizer::pocketSphinx;
                        return new TranscriptionSection({.transcriptionModels = *w.firstStartTranscription,
                                                         .choose = [choice] { return choice; }},
                                                        &page);
                    });
    run(*page, 50);
    return page;
}

} // namespace

std::vector<Page> settingsPages() {
    std::vector<Page> pages{
        {QStringLiteral("settings_sheet"),
         [] {
             return sheetPage({1100, 760}, false);
         }},
        {QStringLiteral("settings_sheet_small_window"),
         [] {
             return sheetPage({640, 480}, false);
         }},
        {QStringLiteral("settings_sheet_laptop"), [] { return sheetPage(laptopWindowSize(), false); }},
        {QStringLiteral("settings_sheet_without_a_model"),
         [] { return sheetWithoutAModelPage(laptopWindowSize()); }},
        {QStringLiteral("settings_sheet_laptop_developer"),
         [] { return sheetPage(laptopWindowSize(), true); }},
        {QStringLiteral("settings_column_normal"), [] { return columnPage(false, currentLook().textSize); }},
        {QStringLiteral("settings_column_developer"),
         [] { return columnPage(true, currentLook().textSize); }},
        {QStringLiteral("settings_column_large_text"), [] { return columnPage(false, TextSize::large); },
         false, false, true},
        {QStringLiteral("settings_permissions_no_sound_server"),
         [] {
             settingsWorld().permissions.noSoundServer = true;
             auto page =
                 sectionPage(QStringLiteral("Permissions: Grant Access pressed without a sound server"), 736,
                             [](QWidget& page) {
                                 auto* section = new PermissionsSection(settingsWorld().permissions,
                                                                        settingsWorld().defaults, {}, &page);
                                 startDetached(section->model().grant(SettingsPermission::screen));
                                 return section;
                             });
             run(*page, 100);
             settingsWorld().permissions.noSoundServer = false;
             return page;
         }},
        {QStringLiteral("settings_permissions"),
         [] {
             auto page =
                 sectionPage(QStringLiteral("Permissions: accessibility granted"), 736, [](QWidget& page) {
                     return new PermissionsSection(settingsWorld().permissions, settingsWorld().defaults, {},
                                                   &page);
                 });
             run(*page, 100);
             return page;
         }},
        {QStringLiteral("settings_transcription_pocketsphinx"),
         [] { return transcriptionPage(RecognizerChoice::Recognizer::pocketSphinx, false); }},
        {QStringLiteral("settings_transcription_first_try_failed"),
         [] { return transcriptionFirstTryFailedPage(); }},
        {QStringLiteral("settings_transcription_downloading"),
         [] { return transcriptionPage(RecognizerChoice::Recognizer::pocketSphinx, true); }},
        {QStringLiteral("settings_transcription_whisper"),
         [] { return transcriptionPage(RecognizerChoice::Recognizer::whisper, false); }},
        {QStringLiteral("settings_options"),
         [] {
             return sectionPage(QStringLiteral("Options"), 736, [](QWidget& page) {
                 return new OptionsSection(settingsWorld().defaults, settingsWorld().notifications, &page);
             });
         }},
        {QStringLiteral("settings_appearance_large"),
         [] {
             settingsWorld().appearance->setTextSize(TextSize::large);
             auto page = sectionPage(QStringLiteral("Appearance, Large chosen"), 736, [](QWidget& page) {
                 return new AppearanceSection(*settingsWorld().appearance, SettingsWorld::previewCard, &page);
             });
             settingsWorld().defaults.removeValue(ViewKey::textSize);
             return page;
         }},
        {QStringLiteral("settings_privacy_wide"),
         [] {
             return sectionPage(QStringLiteral("Privacy, side by side"), 736, [](QWidget& page) {
                 return new PrivacySection(settingsWorld().opener, true, &page);
             });
         }},
        {QStringLiteral("settings_privacy_without_account"),
         [] {
             return sectionPage(
                 QStringLiteral("Privacy of a copy without an account service"), 736,
                 [](QWidget& page) { return new PrivacySection(settingsWorld().opener, false, &page); });
         }},
        {QStringLiteral("settings_privacy_narrow"),
         [] {
             auto page = sectionPage(QStringLiteral("Privacy, stacked"), 0, [](QWidget& page) {
                 return new PrivacySection(settingsWorld().opener, true, &page);
             });
             page->setFixedWidth(380);
             return page;
         }},
        {QStringLiteral("settings_language_model_hosted"), [] { return languageModelPage(true); }},
        {QStringLiteral("settings_language_model_local"), [] { return languageModelPage(false); }},
        {QStringLiteral("settings_models_hosted"), [] { return modelsPage(true); }},
        {QStringLiteral("settings_models_local"), [] { return modelsPage(false); }},
        {QStringLiteral("settings_developer"),
         [] {
             return sectionPage(QStringLiteral("Logging"), 736, [](QWidget& page) {
                 return new DeveloperSettings([] { return std::optional<QString>(); }, settingsWorld().opener,
                                              &page);
             });
         }},
        {QStringLiteral("settings_danger"), [] { return dangerPage(false, false); }},
        {QStringLiteral("settings_danger_confirming"), [] { return dangerPage(false, true); }},
        {QStringLiteral("settings_danger_developer"), [] { return dangerPage(true, false); }},
        {QStringLiteral("settings_danger_no_account_service"),
         [] { return dangerPage(false, false, false); }},
        {QStringLiteral("settings_focus_checkbox"),
         [] {
             return focusedSheetPage([](QWidget& sheet) -> QWidget* {
                 const QList<CircularCheckbox*> boxes = sheet.findChildren<CircularCheckbox*>();
                 return boxes.isEmpty() ? nullptr : boxes.first();
             });
         }},
        {QStringLiteral("settings_focus_switcher_option"),
         [] {
             return focusedSheetPage([](QWidget& sheet) -> QWidget* {
                 // The preview beside it shows the size chosen there, not the page's.
                 for (SummaryCard* preview : sheet.findChildren<SummaryCard*>())
                     markFixedTextSize(*preview);
                 auto* sizes = sheet.findChild<RoundedSwitcher*>();
                 return sizes != nullptr && sizes->optionCount() > 2 ? &sizes->button(2) : nullptr;
             });
         }},
    };
    for (Page& page : pages)
        if (page.name.startsWith(QLatin1String("settings_focus_")))
            page.shows = focusRingShown;
    return pages;
}

} // namespace kavro::screenshots
