#pragma once

// ContentView: the root of the dashboard window. The onboarding stage decides
// what it shows — the onboarding (stages 0 to 2), the tutorial cards (3) or
// the dashboard (completed) — and while the settings are visible the settings
// sheet lies over the dashboard; pages and sheet come and go by fading with
// the standard spring (cross_fade.h). It owns the two model managers (language
// models with the default `llama3`, the transcription model with
// `baseEnglish`) for as long as it lives.
//
//   auto* root = new ContentView(environment, window);
//   connect(&windows, &AppWindows::settingsVisibleChanged, root, &ContentView::setSettingsVisible);
//
// Once the dashboard shows, and after each closing of the settings, the next
// settings sheet is built and painted once while nothing else happens (a
// hidden one on standby, standby.h), so opening the settings costs one frame.
// The dashboard is made ahead the same way while the tutorial cards show, the
// only page it follows: the change of stage that brings it only shows it.
//
// Each time it is shown it runs the start-up task (StartupTask); each time
// the dashboard is shown it checks that the process is still trusted for
// accessibility, and returns to the permissions step when it is not. Every
// stage change is stored under "onboardingStageBeta" at once; a sign-out
// ("notification_sign_out") returns to the first step; "whisper_not_installed"
// resets the transcription model.
//
// Main thread only. The environment's collaborators must outlive the view.

#include "app/startup_task.h"
#include "models/model_manager.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace kavro {

class StandbyWidget;

class AppNotifications;
class Permissions;
class StandbyWidget;
class UserDefaults;

// The onboarding stages as "onboardingStageBeta" stores them.
enum class OnboardingStageValue {
    productFeature = 0,
    signIn = 1,
    integrationPermissions = 2,
    cardOnboardingStage = 3,
    completed = 4,
};

class ContentView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentView)

public:
    // What the view shows; each is built when its stage is reached, the
    // dashboard already while the tutorial cards wait for the user.
    struct Pages {
        std::function<std::unique_ptr<QWidget>(ContentView& root)> onboarding;
        std::function<std::unique_ptr<QWidget>(ContentView& root)> cardOnboarding;
        std::function<std::unique_ptr<QWidget>(ContentView& root)> dashboard;
        // The settings sheet laid over `dashboard`, hidden (the view shows
        // it); `dismiss` hides the settings.
        std::function<QWidget*(QWidget& dashboard, ModelManager& languageModels,
                               ModelManager& transcriptionModels, std::function<void()> dismiss)>
            settings;
    };

    struct Environment {
        UserDefaults& defaults;
        AppNotifications& notifications;
        const Permissions& permissions;
        ModelManagerServices modelServices;
        StartupTask startup;
        Pages pages;
        // Hides the settings (the application owns whether they are visible).
        std::function<void()> hideSettings;
    };

    ContentView(Environment environment, QWidget* parent = nullptr);
    ~ContentView() override;

    // The stored stage; an absent or unknown value is productFeature.
    [[nodiscard]] static OnboardingStageValue storedStage(const UserDefaults& defaults);

    [[nodiscard]] OnboardingStageValue onboardingStage() const { return m_stage; }
    // Stores the stage and shows what belongs to it.
    void setOnboardingStage(OnboardingStageValue stage);
    // The stage after the current one (completed stays).
    void advance();

    [[nodiscard]] ModelManager& languageModels() const { return *m_languageModels; }
    [[nodiscard]] ModelManager& whisperModels() const { return *m_whisperModels; }
    // The page shown now.
    [[nodiscard]] QWidget* page() const { return m_page.data(); }
    [[nodiscard]] QWidget* settingsSheet() const { return m_settings.data(); }
    // The next settings sheet, built ahead and hidden until the settings show.
    [[nodiscard]] StandbyWidget& nextSettingsSheet() const { return *m_nextSettings; }
    // The dashboard, built ahead and hidden while the tutorial cards show.
    [[nodiscard]] StandbyWidget& nextDashboard() const { return *m_nextDashboard; }

    // Lays the settings over the dashboard, or removes them.
    void setSettingsVisible(bool visible);
    // Resets the transcription model and starts its default download.
    void wipeOutWhisperModels();
    void wipeOutLLMModels();

signals:
    void onboardingStageChanged(OnboardingStageValue stage);
    // The start-up task of one showing has ended.
    void startupFinished();
    // The accessibility trust check of one showing of the dashboard has ended.
    void trustChecked(bool trusted);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showStage();
    void placeSettings(bool animated);
    // A settings sheet over the dashboard, hidden; null while no dashboard shows.
    [[nodiscard]] QWidget* buildSettings();
    // The dashboard under this view, hidden, at its size; null unless the tutorial cards show.
    [[nodiscard]] QWidget* buildDashboardAhead();
    static QCoro::Task<void> runStartup(QPointer<ContentView> self);
    static QCoro::Task<void> checkTrust(QPointer<ContentView> self);

    Environment m_environment;
    std::unique_ptr<ModelManager> m_languageModels;
    std::unique_ptr<ModelManager> m_whisperModels;
    OnboardingStageValue m_stage;
    QStackedLayout* m_layout; // owned by this view
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_settings;
    StandbyWidget* m_nextSettings;  // a child
    StandbyWidget* m_nextDashboard; // a child
    bool m_settingsVisible = false;
    bool m_showingDashboard = false;
};

} // namespace kavro
