#include "app/content_view.h"

#include "app/app_texts.h"
#include "app/startup_cost.h"
#include "foundation/app_notifications.h"
#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "models/model_kind.h"
#include "platform/permission.h"
#include "ui/design/async_button.h"
#include "ui/design/cross_fade.h"
#include "ui/design/standby.h"

#include <QShowEvent>
#include <QStackedLayout>

namespace kavro {

ContentView::ContentView(Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_languageModels(
          std::make_unique<ModelManager>(ModelKind::languageModels(), m_environment.modelServices))
    , m_whisperModels(
          std::make_unique<ModelManager>(ModelKind::transcriptionModels(), m_environment.modelServices))
    , m_stage(storedStage(m_environment.defaults))
    , m_layout(new QStackedLayout(this))
    , m_nextSettings(new StandbyWidget([this] { return buildSettings(); }, this))
    , m_nextDashboard(new StandbyWidget([this] { return buildDashboardAhead(); }, this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The sheet's long column of wrapped texts is laid out anew the first time it shows: done ahead too.
    m_nextSettings->setShownAhead(true);
    m_environment.notifications.observe(
        QString::fromLatin1(AppNotificationName::signOut), this,
        [this](const QVariant&) { setOnboardingStage(OnboardingStageValue::productFeature); });
    m_environment.notifications.observe(QString::fromLatin1(AppNotificationName::whisperNotInstalled), this,
                                        [this](const QVariant&) { wipeOutWhisperModels(); });
    showStage();
}

ContentView::~ContentView() = default;

OnboardingStageValue ContentView::storedStage(const UserDefaults& defaults) {
    const qint64 stored = defaults.integer(ViewKey::onboardingStageBeta);
    if (stored < 0 || stored > static_cast<qint64>(OnboardingStageValue::completed))
        return OnboardingStageValue::productFeature;
    return static_cast<OnboardingStageValue>(stored);
}

void ContentView::setOnboardingStage(OnboardingStageValue stage) {
    // Stored even when unchanged: a sign-out must leave 0 behind whatever was stored.
    m_environment.defaults.setValue(ViewKey::onboardingStageBeta, static_cast<qint64>(stage));
    m_environment.defaults.sync();
    if (stage == m_stage)
        return;
    m_stage = stage;
    showStage();
    emit onboardingStageChanged(stage);
}

void ContentView::advance() {
    if (m_stage != OnboardingStageValue::completed)
        setOnboardingStage(static_cast<OnboardingStageValue>(static_cast<int>(m_stage) + 1));
}

namespace {

// Takes `widget` off the screen at once and deletes it once Qt has finished
// delivering the event in progress: a stage or the settings change from a
// click inside the very page that goes (Skip Onboarding, the settings' close,
// Sign Out), and deleting it under that click would crash.
void retire(QPointer<QWidget>& widget) {
    if (!widget)
        return;
    widget->hide();
    if (QWidget* parent = widget->parentWidget(); parent != nullptr && parent->layout() != nullptr)
        parent->layout()->removeWidget(widget);
    widget->deleteLater();
    widget = nullptr;
}

// Which page a stage shows: the onboarding follows stages 0 to 2 by itself.
enum class PageKind { onboarding, cardOnboarding, dashboard };

PageKind pageKind(OnboardingStageValue stage) {
    switch (stage) {
    case OnboardingStageValue::completed:
        return PageKind::dashboard;
    case OnboardingStageValue::cardOnboardingStage:
        return PageKind::cardOnboarding;
    default:
        return PageKind::onboarding;
    }
}

} // namespace

void ContentView::showStage() {
    const PageKind kind = pageKind(m_stage);
    if (m_page && m_page->property("kavroPageKind").toInt() == static_cast<int>(kind))
        return;
    const auto& pages = m_environment.pages;
    const auto& factory = kind == PageKind::dashboard        ? pages.dashboard
                          : kind == PageKind::cardOnboarding ? pages.cardOnboarding
                                                             : pages.onboarding;
    // Every change of stage cross-fades the pages with the standard spring.
    crossFade(*this, Animation::standardSpring(), [this, kind, &factory] {
        retire(m_settings);
        retire(m_page);
        std::unique_ptr<QWidget> page;
        if (kind == PageKind::dashboard && m_nextDashboard->ready() != nullptr)
            page.reset(m_nextDashboard->take());
        else if (factory)
            page = factory(*this);
        if (kind != PageKind::cardOnboarding)
            m_nextDashboard->discard();
        if (!page)
            page = std::make_unique<QWidget>();
        page->setProperty("kavroPageKind", static_cast<int>(kind));
        m_page = page.get();
        m_layout->addWidget(page.release());
        m_layout->setCurrentWidget(m_page);
        m_showingDashboard = kind == PageKind::dashboard;
        placeSettings(false);
    });
    if (m_showingDashboard && isVisible())
        startDetached(checkTrust(QPointer<ContentView>(this)));
    if (kind == PageKind::cardOnboarding)
        m_nextDashboard->prepareAfter(kStandbyDelay);
}

void ContentView::setSettingsVisible(bool visible) {
    m_settingsVisible = visible;
    placeSettings(true);
}

void ContentView::placeSettings(bool animated) {
    const std::optional<Animation> animation =
        animated ? std::optional(Animation::standardSpring()) : std::nullopt;
    const bool wanted = m_settingsVisible && m_showingDashboard && m_page;
    if (!wanted) {
        if (m_settings) {
            // The sheet fades away with the standard spring; asked to close by its
            // own button or key, it goes once that call has returned.
            crossFade(*m_page, animation, [this] { retire(m_settings); });
        }
        if (m_showingDashboard)
            m_nextSettings->prepareAfter(kStandbyDelay);
        return;
    }
    if (m_settings || !m_environment.pages.settings)
        return;
    crossFade(*m_page, animation, [this] {
        m_settings = m_nextSettings->take();
        if (m_settings)
            m_settings->show();
    });
}

QWidget* ContentView::buildSettings() {
    if (!m_showingDashboard || !m_page || !m_environment.pages.settings)
        return nullptr;
    return m_environment.pages.settings(*m_page, *m_languageModels, *m_whisperModels, [this] {
        if (m_environment.hideSettings)
            m_environment.hideSettings();
    });
}

QWidget* ContentView::buildDashboardAhead() {
    if (pageKind(m_stage) != PageKind::cardOnboarding || !m_environment.pages.dashboard)
        return nullptr;
    std::unique_ptr<QWidget> page = m_environment.pages.dashboard(*this);
    if (!page)
        return nullptr;
    page->setParent(this); // hidden until the stage changes
    page->setGeometry(rect());
    page->setProperty("kavroPageKind", static_cast<int>(PageKind::dashboard));
    return page.release();
}

void ContentView::wipeOutWhisperModels() {
    StartupTask::wipeOutModels(*m_whisperModels, m_environment.defaults);
}

void ContentView::wipeOutLLMModels() {
    StartupTask::wipeOutModels(*m_languageModels, m_environment.defaults);
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    startDetached(runStartup(QPointer<ContentView>(this)));
    if (m_showingDashboard)
        startDetached(checkTrust(QPointer<ContentView>(this)));
}

QCoro::Task<void> ContentView::runStartup(QPointer<ContentView> self) {
    StartupCost::startupTaskBegan();
    // The managers live as long as the view: the task ends early when the view goes.
    const StartupTask task = self->m_environment.startup;
    co_await task.loadSession();
    if (!self)
        co_return;
    UserDefaults& defaults = self->m_environment.defaults;
    try {
        co_await StartupTask::verifyModelInstallation(*self->m_whisperModels, defaults);
    } catch (const std::exception& error) {
        KLOG(LogLevel::kFailure, AppTexts::failedToDownloadWhisperModel, error);
        if (self)
            self->wipeOutWhisperModels();
    }
    if (!self)
        co_return;
    try {
        co_await StartupTask::verifyModelInstallation(*self->m_languageModels, defaults);
    } catch (const std::exception& error) {
        KLOG(LogLevel::kFailure, AppTexts::failedToDownloadLLMModel, error);
        if (self)
            self->wipeOutLLMModels();
    }
    if (self)
        emit self->startupFinished();
}

QCoro::Task<void> ContentView::checkTrust(QPointer<ContentView> self) {
    const bool trusted = co_await self->m_environment.permissions.isGranted(Permission::accessibility);
    if (!self)
        co_return;
    if (trusted) {
        UserDefaults& defaults = self->m_environment.defaults;
        defaults.setHasAskedForAccessibility(true);
        defaults.setHasGrantedAccessibility(true);
        defaults.sync();
    } else if (self->m_showingDashboard) {
        self->setOnboardingStage(OnboardingStageValue::integrationPermissions);
    }
    emit self->trustChecked(trusted);
}

} // namespace kavro
