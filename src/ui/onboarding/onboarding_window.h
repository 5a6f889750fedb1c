#pragma once

// The onboarding as the dashboard window shows it, from the product overview
// to the last tutorial card.
//
//   OnboardingEnvironment environment{.defaults = &defaults, .notifications = &notifications,
//       .analytics = &analytics, .permissions = &permissions, .authentication = &auth,
//       .providers = &retrievalProviders, .browser = &urlOpener, .userFirstName = userFirstName(),
//       .makeProvider = [&](QString customer) { return CarbonRAGProvider::create(customer, carbon); }};
//   auto* onboarding = new OnboardingWindow(std::move(environment), mainWindow);
//   connect(onboarding, &OnboardingWindow::finished, root, &RootView::showDashboard);
//   connect(onboarding, &OnboardingWindow::openWindowRequested, app, &App::openWindowGroup);
//
// OnboardingView shows the first three stages (product overview, sign-in,
// permissions) under the top band and, on a first run, under the intro clip.
// It asks for the height its page needs at a width (heightForWidth: the band
// and the page, as the window sizes itself to it), and the page scrolls under
// the band where the window is smaller: what a step asks the user to reach
// next (OnboardingStep::nextControl) is then scrolled into view.
// OnboardingWindow switches between it and the tutorial cards by the stored
// stage and emits finished() once the stage is completed (at once when it
// already is). Every step forward is stored under "onboardingStageBeta".
//
// Main thread only. The collaborators must outlive the window.

#include "ui/onboarding/intro_video.h"
#include "ui/onboarding/onboarding_stage.h"
#include "ui/onboarding/sign_in_view_model.h"
#include "ui/shell/player_view.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace kavro {

namespace platform {
class Workspace;
}

class AnalyticsClient;
class AppNotifications;
class AuthenticationClient;
class CardOnboardingView;
class IntervalTimer;
class OnboardingCardActionRunner;
class Permissions;
class PermissionsView;
class ProductFeatureBento;
class RetrievalProviderSlot;
class ScrimScrollView;
class SignInView;
class TopBand;
class UrlOpener;
class UserDefaults;

struct OnboardingEnvironment {
    UserDefaults* defaults = nullptr;               // required
    AppNotifications* notifications = nullptr;      // required: pills, sign-out, the cards' own notifications
    AnalyticsClient* analytics = nullptr;           // none: no events
    Permissions* permissions = nullptr;             // required
    AuthenticationClient* authentication = nullptr; // required
    RetrievalProviderSlot* providers = nullptr;     // required
    UrlOpener* browser = nullptr;                   // required: the tutorial cards' pages
    QString userFirstName;                          // the first card's greeting
    SignInViewModel::ProviderFactory makeProvider;  // required: a signed-in user's retrieval provider
    VideoLibrary videos = VideoLibrary::standard();
    // The permissions step's 5-second check; none: a QtIntervalTimer.
    std::function<std::unique_ptr<IntervalTimer>()> makeTimer;
    IntroVideoModel::Timing introTiming;
    QUrl connectPage; // empty: the retrieval service's page
    // The running applications, for the permissions step; none: no browser is named for a restart.
    const platform::Workspace* workspace = nullptr;
};

// The first three stages, under the top band and the intro clip.
class OnboardingView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingView)

public:
    OnboardingView(const OnboardingEnvironment& environment, OnboardingStageModel& stages,
                   QWidget* parent = nullptr);
    ~OnboardingView() override;

    // The page of the current stage; null for another type or at stages 3 and 4.
    [[nodiscard]] ProductFeatureBento* productFeaturePage() const;
    [[nodiscard]] SignInView* signInPage() const;
    [[nodiscard]] PermissionsView* permissionsPage() const;
    [[nodiscard]] TopBand* topBand() const { return m_band; }
    [[nodiscard]] IntroVideoModel& intro() const { return *m_intro; }
    // The intro layer (covering the whole view); null when the intro is not shown.
    [[nodiscard]] QWidget* introLayer() const;
    // What the page scrolls in, under the band.
    [[nodiscard]] ScrimScrollView* pageScroller() const { return m_scroller; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

signals:
    void openWindowRequested(const QString& identifier);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class IntroLayer;
    void showStage(OnboardingStage stage);

    OnboardingEnvironment m_environment; // a copy: the collaborators it points to outlive the view
    OnboardingStageModel& m_stages;
    TopBand* m_band;
    ScrimScrollView* m_scroller;
    QWidget* m_pageArea; // in the scroller
    QPointer<QWidget> m_page;
    IntroVideoModel* m_intro;
    IntroLayer* m_introLayer = nullptr;
};

class OnboardingWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingWindow)

public:
    explicit OnboardingWindow(OnboardingEnvironment environment, QWidget* parent = nullptr);
    ~OnboardingWindow() override;

    [[nodiscard]] OnboardingStageModel& stages() const { return *m_stages; }
    // The page shown now: one of them, the other null (both null once completed).
    [[nodiscard]] OnboardingView* onboardingView() const;
    [[nodiscard]] CardOnboardingView* cardOnboardingView() const;

signals:
    // The stage is completed: the dashboard takes the window.
    void finished();
    // The bug-report button asks for the window group `identifier` ("bug-reporter").
    void openWindowRequested(const QString& identifier);

private:
    void showStage(OnboardingStage stage);
    void swapStage(OnboardingStage stage);

    OnboardingEnvironment m_environment;
    OnboardingStageModel* m_stages;
    std::unique_ptr<OnboardingCardActionRunner> m_actions;
    QPointer<OnboardingView> m_onboarding;
    QPointer<CardOnboardingView> m_cards;
    bool m_finished = false;
};

} // namespace kavro
