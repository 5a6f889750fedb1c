// Pages for the onboarding: the window at each stage (the intro clip, the
// product overview, sign-in at rest, in flight and failed with its pill, the
// permissions step as the grants come in), the permission rows and button
// styles, every tutorial card, the card stack and the page control.

#include "page_checks.h"
#include "screenshot_pages.h"

#include "backend/authentication_client.h"
#include "backend/supabase_client.h"
#include "chat/retrieval_provider.h"
#include "foundation/app_notifications.h"
#include "foundation/interval_timer.h"
#include "foundation/secret_store.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "platform/fake/fake_permission_host.h"
#include "platform/fake/fake_url_opener.h"
#include "platform/fake/fake_workspace.h"
#include "platform/permission.h"
#include "support/test_support.h"
#include "ui/design/async_button.h"
#include "ui/design/checkboxes.h"
#include "ui/design/notification_pill.h"
#include "ui/design/screen_fit.h"
#include "ui/design/styled_button.h"
#include "ui/onboarding/card_onboarding_model.h"
#include "ui/onboarding/card_onboarding_view.h"
#include "ui/onboarding/onboarding_button_styles.h"
#include "ui/onboarding/onboarding_card.h"
#include "ui/onboarding/onboarding_card_view.h"
#include "ui/onboarding/onboarding_look.h"
#include "ui/onboarding/onboarding_window.h"
#include "ui/onboarding/permission_row.h"
#include "ui/onboarding/permissions_step_model.h"
#include "ui/onboarding/permissions_view.h"
#include "ui/onboarding/sign_in_view.h"
#include "ui/onboarding/vertical_page_control.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kavro::screenshots {
namespace {

constexpr QSize kWindowSize{1280, 860};
// The dashboard window's minimum size while it shows the onboarding.
constexpr QSize kSmallestWindow{1065, 600};

// The window a 1093 x 600 screen holds: the onboarding's minimum, bounded by the screen.
QSize smallScreenWindowSize() {
    return QSize(1093, 600).shrunkBy(ScreenFit::kFrameEstimate);
}

// Everything the onboarding pages are built from, made once for the program's life.
struct OnboardingWorld {
    OnboardingWorld()
        : defaults(folder.filePath(QStringLiteral("onboarding-settings.json"))) {
        defaults.registerAppDefaults();
        permissions = std::make_unique<Permissions>(defaults, host);
        backend = std::make_unique<SupabaseClient>(
            SupabaseClient::Configuration{.projectURL = QStringLiteral("http://127.0.0.1:9"),
                                          .secrets = &secrets,
                                          .timeout = std::chrono::seconds(5)});
        auth = std::make_unique<AuthenticationClient>(
            AuthenticationClient::Environment{.backend = backend.get(), .browser = &browser});
        noService = std::make_unique<SupabaseClient>(SupabaseClient::Configuration{.projectURL = {}});
        noServiceAuth = std::make_unique<AuthenticationClient>(
            AuthenticationClient::Environment{.backend = noService.get(), .browser = &browser});
        makeClips();
        actions = std::make_unique<OnboardingCardActionRunner>(
            OnboardingCardActionRunner::Environment{.browser = &browser,
                                                    .analytics = nullptr,
                                                    .providers = &providers,
                                                    .sampleArticle = {},
                                                    .sampleVideo = {},
                                                    .connectPage = {}});
    }

    // One test-pattern clip under every name the onboarding plays, when ffmpeg is installed.
    void makeClips() {
        videos.folders << folder.filePath(QStringLiteral("videos"));
        QDir().mkpath(videos.folders.first());
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            return;
        const QString pattern = folder.filePath(QStringLiteral("pattern.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                                "-i", "testsrc=size=320x200:rate=10:duration=2", "-c:v",
                                                "mpeg4", "-pix_fmt", "yuv420p", pattern});
        if (!kavro::test::waitForFinished(ffmpeg) || ffmpeg.exitCode() != 0)
            return;
        for (const char* name : {"intro", "Accessibility", "ScreenRecording", "Microphone", "VideoSummary",
                                 "PrivateTutor", "Connected", "Search", "Documents", "Meeting"})
            QFile::copy(pattern, QDir(videos.folders.first()).filePath(QString::fromLatin1(name) + ".mp4"));
    }

    // The window's needs, with the stored stage and permissions set for one page.
    OnboardingEnvironment environment(int stage, bool introPlayed = true) {
        defaults.setValue(ViewKey::onboardingStageBeta, stage);
        defaults.setShownOnboardingVideo(introPlayed);
        return {.defaults = &defaults,
                .notifications = &notifications,
                .analytics = nullptr,
                .permissions = permissions.get(),
                .authentication = auth.get(),
                .providers = &providers,
                .browser = &browser,
                .userFirstName = QStringLiteral("Ada"),
                .makeProvider = [](QString) { return std::make_shared<EmptyRAGProvider>(); },
                .videos = videos,
                .makeTimer = [] { return std::make_unique<ManualIntervalTimer>(); },
                .introTiming = {.readyTimeout = std::chrono::seconds(60), .hold = std::chrono::seconds(60)},
                .connectPage = {}};
    }

    // Which permissions were asked for and are granted.
    void setGranted(std::initializer_list<Permission> granted) {
        for (const Permission permission : kAllPermissions)
            defaults.setValue(askedFlagKey(permission), false);
        host->granted.clear();
        for (const Permission permission : granted) {
            defaults.setValue(askedFlagKey(permission), true);
            host->granted[permission] = true;
        }
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    AppNotifications notifications;
    std::shared_ptr<FakePermissionHost> host = std::make_shared<FakePermissionHost>();
    std::unique_ptr<Permissions> permissions;
    MemorySecretStore secrets;
    FakeUrlOpener browser;
    std::unique_ptr<SupabaseClient> backend;
    std::unique_ptr<AuthenticationClient> auth;
    // A copy of Kavro without an account service.
    std::unique_ptr<SupabaseClient> noService;
    std::unique_ptr<AuthenticationClient> noServiceAuth;
    RetrievalProviderSlot providers;
    VideoLibrary videos;
    std::unique_ptr<OnboardingCardActionRunner> actions;
};

std::unique_ptr<OnboardingWorld>& worldHolder() {
    static std::unique_ptr<OnboardingWorld> holder;
    return holder;
}

OnboardingWorld& world() {
    std::unique_ptr<OnboardingWorld>& holder = worldHolder();
    if (!holder) {
        holder = std::make_unique<OnboardingWorld>();
        qAddPostRoutine([] { worldHolder().reset(); });
    }
    return *holder;
}

// The tutorial cards' controls: the front card's button and checkbox, the
// page control's arrows and dots, and "Skip Onboarding".
std::vector<QWidget*> cardStackControls(const CardOnboardingView& stage) {
    std::vector<QWidget*> controls;
    const auto selected = static_cast<std::size_t>(stage.model().selectedIndex());
    if (selected < stage.cards().size()) {
        const OnboardingStepCardView* front = stage.cards()[selected];
        for (QWidget* control :
             {static_cast<QWidget*>(front->actionButton()), static_cast<QWidget*>(front->checkbox())})
            if (control != nullptr)
                controls.push_back(control);
    }
    const VerticalPageControlView* pages = stage.pageControl();
    controls.push_back(pages->upButton());
    for (int page = 0; page < pages->totalPages(); ++page)
        controls.push_back(pages->dot(page));
    controls.push_back(pages->downButton());
    controls.push_back(stage.skipLabel());
    return controls;
}

// Names what the user must reach on the window's step: its way on, the
// "Cancel" of a sign-in that waits for the browser, or the tutorial cards' controls.
void markWayOn(OnboardingWindow& window) {
    markControlsToReach(window, [shown = &window] {
        std::vector<QWidget*> controls;
        if (const CardOnboardingView* cards = shown->cardOnboardingView())
            return cardStackControls(*cards);
        const OnboardingView* view = shown->onboardingView();
        if (view == nullptr)
            return controls;
        if (SignInView* signIn = view->signInPage()) {
            if (signIn->continueWithoutAccountButton() != nullptr)
                controls = {signIn->continueWithoutAccountButton()};
            else if (signIn->waitingPanel()->isVisible())
                controls = {signIn->cancelButton()};
            else
                controls = {signIn->googleButton(), signIn->appleButton()};
        } else if (PermissionsView* step = view->permissionsPage()) {
            const std::optional<Permission> current = step->model().currentPermission();
            if (step->model().isComplete())
                controls = {step->continueButton()};
            else if (current && step->row(*current)->offersAction())
                controls = {step->row(*current)->actionButton()};
        }
        return controls;
    });
}

std::unique_ptr<OnboardingWindow> windowPage(int stage, bool introPlayed = true, int settle = 400,
                                             QSize size = kWindowSize, bool accountService = true) {
    OnboardingEnvironment environment = world().environment(stage, introPlayed);
    if (!accountService)
        environment.authentication = world().noServiceAuth.get();
    auto window = std::make_unique<OnboardingWindow>(std::move(environment));
    window->setFixedSize(size);
    setTextSize(*window, currentLook().textSize);
    markWayOn(*window);
    run(*window, settle);
    return window;
}

enum class SignInMoment { atRest, inFlight, failed, noBrowser, noAccountService };

std::unique_ptr<QWidget> signInPage(SignInMoment moment, QSize size = kWindowSize) {
    const bool inFlight = moment == SignInMoment::inFlight || moment == SignInMoment::noBrowser;
    const bool failed = moment == SignInMoment::failed;
    // A failed sign-in: the provider's page closes at once; no browser: it cannot be opened.
    world().browser.onOpen = nullptr;
    if (failed)
        world().browser.onOpen = [](const QUrl&) { world().auth->cancelSignIn(); };
    world().browser.succeeds = moment != SignInMoment::noBrowser;
    auto window = windowPage(1, true, 400, size, moment != SignInMoment::noAccountService);
    SignInView* page = window->onboardingView()->signInPage();
    NotificationConfig pill;
    QObject context;
    world().notifications.observe(
        QString::fromLatin1(AppNotificationName::dispatchPillView), &context,
        [&pill](const QVariant& object) { pill = object.value<NotificationConfig>(); });
    if (inFlight || failed) {
        page->googleButton()->run();
        run(*window, 200);
    }
    if (failed && !pill.message.isEmpty()) {
        auto* shown = new NotificationPill(pill.message, NotificationPill::ViewState::error, {},
                                           pill.lifetime, window.get());
        shown->adjustSize();
        shown->move((window->width() - shown->width()) / 2, 70);
        shown->show();
        run(*window, 600);
    }
    world().browser.onOpen = nullptr;
    world().browser.succeeds = true;
    return window;
}

std::unique_ptr<QWidget> permissionsPage(std::initializer_list<Permission> granted,
                                         QSize size = kWindowSize) {
    world().setGranted(granted);
    return windowPage(2, true, 1200, size);
}

// A desktop without a sound server: system audio and the microphone say why
// they cannot be had, and the step can be left once accessibility is granted.
std::unique_ptr<QWidget> permissionsWithoutSoundPage(QSize size = kWindowSize) {
    world().host->obstacles = {{Permission::screen, PermissionObstacle::noSoundServer},
                               {Permission::microphone, PermissionObstacle::noSoundServer}};
    auto page = permissionsPage({Permission::accessibility}, size);
    world().host->obstacles.clear();
    return page;
}

// Accessibility switched on while Chromium ran: its row asks for a restart.
std::unique_ptr<QWidget> permissionsRestartBrowserPage(QSize size = kWindowSize) {
    world().setGranted({});
    // Asked for, and still off at the desktop when the step looks first.
    world().defaults.setValue(askedFlagKey(Permission::accessibility), true);
    auto* workspace = new platform::FakeWorkspace;
    workspace->launch({4242, QStringLiteral("com.google.Chrome"), QStringLiteral("Chromium")});
    OnboardingEnvironment environment = world().environment(2);
    environment.workspace = workspace;
    auto window = std::make_unique<OnboardingWindow>(std::move(environment));
    workspace->setParent(window.get());
    window->setFixedSize(size);
    setTextSize(*window, currentLook().textSize);
    markWayOn(*window);
    run(*window, 400);
    world().host->granted[Permission::accessibility] = true;
    if (PermissionsView* step = window->onboardingView()->permissionsPage())
        startDetached(step->model().checkPermissions());
    run(*window, 800);
    return window;
}

// A page for the onboarding's parts, on the onboarding's own light ground,
// where they always show.
std::unique_ptr<QWidget> partsPage(const QString& title) {
    auto page = makePage(title);
    useOnboardingPalette(*page);
    return page;
}

std::unique_ptr<QWidget> rowsPage() {
    auto page =
        partsPage(QStringLiteral("Permission rows: current, waiting, granted, granted while current"));
    page->setMinimumWidth(520);
    struct State {
        bool collapsed;
        bool completed;
        const char* text;
    };
    for (const State state :
         {State{false, false, "Allow Accessibility Access"}, State{true, false, "Allow Screen Recording"},
          State{true, true, "Allow Microphone Access"}, State{false, true, "Allow Accessibility Access"}}) {
        auto* row = new PermissionButton(
            {.collapsed = state.collapsed,
             .completed = state.completed,
             .text = QString::fromLatin1(state.text),
             .actionText = QStringLiteral("Grant Access")},
            [] { return QCoro::Task<void>(); }, page.get());
        pageLayout(*page)->addWidget(row);
    }
    // A permission this desktop cannot give at all, with its note.
    auto* noted = new PermissionButton(
        {.collapsed = false,
         .completed = false,
         .text = QStringLiteral("Allow Microphone Access"),
         .actionText = QStringLiteral("Grant Access")},
        [] { return QCoro::Task<void>(); }, page.get());
    noted->setNote(permissionRowNote(PermissionObstacle::noMicrophone, true));
    pageLayout(*page)->addWidget(noted);
    return page;
}

std::unique_ptr<QWidget> buttonsPage() {
    auto page = partsPage(
        QStringLiteral("Continue at small, medium, large; as wide as its label; forward; disabled"));
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    for (const TextSize size : kAllTextSizes)
        row->addWidget(new StyledButton(OnboardingContinueButtonStyle(size),
                                        ButtonLabel(QStringLiteral("Continue")), page.get()));
    row->addWidget(new StyledButton(CarbonContinueButtonStyle(TextSize::medium),
                                    ButtonLabel(QStringLiteral("Manage")), page.get()));
    row->addWidget(new StyledButton(ForwardButtonStyle(), ButtonLabel(SFSymbol::arrow_right), page.get()));
    auto* disabled = new StyledButton(OnboardingContinueButtonStyle(TextSize::small),
                                      ButtonLabel(QStringLiteral("Continue")), page.get());
    disabled->setEnabled(false);
    row->addWidget(disabled);
    row->addStretch();
    pageLayout(*page)->addLayout(row);
    auto* link = new StyledButton(PermissionButtonLinkStyle(), ButtonLabel(QStringLiteral("Grant Access")),
                                  page.get());
    link->setFixedWidth(387);
    pageLayout(*page)->addWidget(link);
    return page;
}

std::unique_ptr<QWidget> cardPage(int index, bool complete) {
    auto page =
        partsPage(QStringLiteral("Tutorial card %1%2").arg(index + 1).arg(complete ? ", ticked" : ""));
    const OnboardingCards cards = makeOnboardingCards(QStringLiteral("Ada"));
    cards[static_cast<std::size_t>(index)]->setComplete(complete);
    auto* card = new OnboardingStepCardView(
        cards[static_cast<std::size_t>(index)], 8, {},
        {.actions = world().actions.get(), .notifications = nullptr, .videos = world().videos}, page.get());
    card->setFixedSize(CardOnboardingView::kCardSize);
    pageLayout(*page)->addWidget(card);
    run(*page, 500);
    return page;
}

std::unique_ptr<QWidget> cardStackPage(int selected, QSize size = kWindowSize) {
    auto window = windowPage(3, true, 100, size);
    CardOnboardingView* cards = window->cardOnboardingView();
    if (cards != nullptr && selected > 0)
        cards->model().select(selected);
    run(*window, 900);
    return window;
}

// The stack with the Summaries card in front, the keyboard's focus moved by
// Tab to its checkbox (or its "TRY IT OUT" button), on the card's ground.
std::unique_ptr<QWidget> focusedCardStackPage(bool checkbox) {
    auto page = cardStackPage(1);
    if (auto* window = dynamic_cast<OnboardingWindow*>(page.get()))
        if (CardOnboardingView* stack = window->cardOnboardingView()) {
            OnboardingStepCardView* front = stack->cards().at(1);
            QWidget* control = checkbox ? static_cast<QWidget*>(front->checkbox()) : front->actionButton();
            if (control != nullptr)
                (void)tabTo(*control);
        }
    return page;
}

std::unique_ptr<QWidget> pageControlPage() {
    auto page = partsPage(QStringLiteral("Page control: 8 pages at 0, at 4, outside; none"));
    auto* row = new QHBoxLayout;
    row->setSpacing(48);
    for (const auto& [pages, index] : {std::pair{8, 0}, {8, 4}, {8, 9}, {0, 0}}) {
        auto* control = new VerticalPageControlView(pages, page.get());
        control->setCurrentIndex(index);
        row->addWidget(control);
    }
    row->addStretch();
    pageLayout(*page)->addLayout(row);
    return page;
}

} // namespace

std::vector<Page> onboardingPages() {
    std::vector<Page> pages{
        {"onboarding_intro_video", [] { return std::unique_ptr<QWidget>(windowPage(0, false, 1200)); }},
        {"onboarding_product_feature", [] { return std::unique_ptr<QWidget>(windowPage(0)); }},
        {"onboarding_sign_in", [] { return signInPage(SignInMoment::atRest); }},
        {"onboarding_sign_in_in_flight", [] { return signInPage(SignInMoment::inFlight); }},
        {"onboarding_sign_in_error_pill", [] { return signInPage(SignInMoment::failed); }},
        {"onboarding_sign_in_no_browser", [] { return signInPage(SignInMoment::noBrowser); }},
        {"onboarding_sign_in_no_account_service", [] { return signInPage(SignInMoment::noAccountService); }},
        {"onboarding_permissions_fresh", [] { return permissionsPage({}); }},
        {"onboarding_permissions_accessibility_granted",
         [] { return permissionsPage({Permission::accessibility}); }},
        {"onboarding_permissions_all_granted",
         [] {
             return permissionsPage({Permission::accessibility, Permission::screen, Permission::microphone});
         }},
        {"onboarding_permissions_no_sound_server", [] { return permissionsWithoutSoundPage(); }},
        {"onboarding_permissions_restart_browser", [] { return permissionsRestartBrowserPage(); }},
        {"onboarding_permission_rows", [] { return rowsPage(); }},
        {"onboarding_buttons", [] { return buttonsPage(); }},
        {"onboarding_card_stack", [] { return cardStackPage(0); }},
        {"onboarding_card_stack_third", [] { return cardStackPage(2); }},
        {"onboarding_page_control", [] { return pageControlPage(); }},
    };
    // As large as a laptop's screen lets the window be, as small as the window
    // goes, and as a 1093 x 600 screen bounds it.
    for (const auto& window : {std::pair{"_laptop", laptopWindowSize()},
                               {"_smallest", kSmallestWindow},
                               {"_small_screen", smallScreenWindowSize()}}) {
        // A copy, not a structured binding: lambdas capture it under clang 14 too.
        const QSize size = window.second;
        const QString tail = QLatin1String(window.first);
        pages.push_back({"onboarding_product_feature" + tail,
                         [size] { return std::unique_ptr<QWidget>(windowPage(0, true, 400, size)); }});
        pages.push_back({"onboarding_sign_in" + tail,
                         [size] { return std::unique_ptr<QWidget>(windowPage(1, true, 400, size)); }});
        // Waiting for the browser: the panel with the address and "Cancel" under the buttons.
        pages.push_back({"onboarding_sign_in_in_flight" + tail,
                         [size] { return signInPage(SignInMoment::inFlight, size); }});
        // What a copy without an account service shows at this step.
        pages.push_back({"onboarding_sign_in_no_account_service" + tail,
                         [size] { return std::unique_ptr<QWidget>(windowPage(1, true, 400, size, false)); }});
        pages.push_back(
            {"onboarding_permissions_fresh" + tail, [size] { return permissionsPage({}, size); }});
        pages.push_back({"onboarding_permissions_all_granted" + tail, [size] {
                             return permissionsPage(
                                 {Permission::accessibility, Permission::screen, Permission::microphone},
                                 size);
                         }});
        // Both notes of a desktop without a sound server: the step at its tallest.
        pages.push_back({"onboarding_permissions_no_sound_server" + tail,
                         [size] { return permissionsWithoutSoundPage(size); }});
        pages.push_back({"onboarding_permissions_restart_browser" + tail,
                         [size] { return permissionsRestartBrowserPage(size); }});
        pages.push_back({"onboarding_card_stack" + tail, [size] { return cardStackPage(0, size); }});
        // The last card in front: every other card fanned out above it, and "DONE".
        pages.push_back({"onboarding_card_stack_last" + tail, [size] { return cardStackPage(7, size); }});
    }
    pages.push_back({"onboarding_intro_video_laptop", [] {
                         return std::unique_ptr<QWidget>(windowPage(0, false, 1200, laptopWindowSize()));
                     }});
    for (int index = 0; index < 8; ++index)
        pages.push_back({QStringLiteral("onboarding_card_%1").arg(index + 1),
                         [index] { return cardPage(index, false); }});
    pages.push_back({"onboarding_card_5_ticked", [] { return cardPage(4, true); }});
    for (const auto& [name, checkbox] : {std::pair{"onboarding_focus_card_checkbox", true},
                                         std::pair{"onboarding_focus_card_button", false}}) {
        Page page{QLatin1String(name), [checkbox = checkbox] { return focusedCardStackPage(checkbox); }};
        page.shows = focusRingShown;
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace kavro::screenshots
