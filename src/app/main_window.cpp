#include "app/main_window.h"

#include "app/app_texts.h"
#include "app/content_view.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "ui/design/screen_fit.h"
#include "ui/shell/layout_constants.h"

#include <QCloseEvent>
#include <QEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <optional>

namespace kavro {

namespace {

std::optional<int> storedLength(const UserDefaults& defaults, QLatin1String key) {
    bool ok = false;
    const double stored = defaults.value(key).toDouble(&ok);
    if (!ok || stored <= 0)
        return std::nullopt;
    return qRound(stored);
}

} // namespace

MainWindow::MainWindow(UserDefaults& defaults, const LayoutConstants& constants,
                       const ContentBuilder& buildContent)
    : m_defaults(defaults)
    , m_dashboardMinimum(qRound(constants.dashboardMinWidth), qRound(constants.dashboardMinHeight))
    , m_onboardingMinimum(qRound(constants.onboardingMinWidth), qRound(constants.onboardingMinHeight))
    , m_followsContent(!storedLength(defaults, WindowKey::mainWindowHeight)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(AppTexts::applicationName);
    followStage();
    connect(&defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == ViewKey::onboardingStageBeta)
            followStage();
    });
    keepWindowOnScreen(*this);
    resize(
        storedLength(defaults, WindowKey::mainWindowWidth).value_or(qRound(constants.defaultMainWindowWidth)),
        storedLength(defaults, WindowKey::mainWindowHeight)
            .value_or(qRound(constants.defaultMainWindowHeight)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = buildContent(this);
    layout->addWidget(m_content);
    growToContent();
}

MainWindow::~MainWindow() = default;

bool MainWindow::showsOnboarding() const {
    return m_defaults.integer(ViewKey::onboardingStageBeta) !=
           static_cast<qint64>(OnboardingStageValue::completed);
}

void MainWindow::followStage() {
    // Only a change between the onboarding and the dashboard changes the
    // minimum: set again for each step, the onboarding's minimum (which the
    // screen may have bounded) would size and place the window anew.
    const bool onboarding = showsOnboarding();
    if (m_minimumFor == onboarding)
        return;
    m_minimumFor = onboarding;
    setMinimumSize(onboarding ? m_onboardingMinimum : m_dashboardMinimum);
    // A wider minimum may have widened a shown window past the screen's edge;
    // a hidden one is fitted when it shows.
    if (isVisible())
        fitWindowToScreen(*this);
}

void MainWindow::growToContent() {
    if (!m_followsContent || !showsOnboarding() || !m_content->hasHeightForWidth())
        return;
    const int needed = m_content->heightForWidth(width());
    if (needed <= height())
        return;
    growWindowOnScreen(*this, needed);
    m_grownTo = size();
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A step that needs more room (the next page, a note shown) asks for it through the layouts.
    if (event->type() == QEvent::LayoutRequest)
        growToContent();
    return handled;
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        emit shown();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a size the user can see is worth keeping for the next window.
    if (!isVisible())
        return;
    // The window manager reports every size; one that growToContent() did not give is the user's.
    if (event->spontaneous() && event->size() != m_grownTo && event->size() != event->oldSize())
        m_followsContent = false;
    m_defaults.setValue(WindowKey::mainWindowWidth, static_cast<double>(event->size().width()));
    m_defaults.setValue(WindowKey::mainWindowHeight, static_cast<double>(event->size().height()));
}

} // namespace kavro
