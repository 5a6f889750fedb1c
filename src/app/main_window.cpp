#include "app/main_window.h"

#include "app/app_texts.h"
#include "app/content_view.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "ui/design/screen_fit.h"
#include "ui/shell/layout_constants.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kavro {

namespace {

int storedLength(const UserDefaults& defaults, QLatin1String key, double fallback) {
    bool ok = false;
    const double stored = defaults.value(key).toDouble(&ok);
    return qRound(ok && stored > 0 ? stored : fallback);
}

} // namespace

MainWindow::MainWindow(UserDefaults& defaults, const LayoutConstants& constants,
                       const ContentBuilder& buildContent)
    : m_defaults(defaults)
    , m_dashboardMinimum(qRound(constants.dashboardMinWidth), qRound(constants.dashboardMinHeight))
    , m_onboardingMinimum(qRound(constants.onboardingMinWidth), qRound(constants.onboardingMinHeight)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(AppTexts::applicationName);
    followStage();
    connect(&defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == ViewKey::onboardingStageBeta)
            followStage();
    });
    keepWindowOnScreen(*this);
    resize(storedLength(defaults, WindowKey::mainWindowWidth, constants.defaultMainWindowWidth),
           storedLength(defaults, WindowKey::mainWindowHeight, constants.defaultMainWindowHeight));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = buildContent(this);
    layout->addWidget(m_content);
}

MainWindow::~MainWindow() = default;

void MainWindow::followStage() {
    const bool completed = m_defaults.integer(ViewKey::onboardingStageBeta) ==
                           static_cast<qint64>(OnboardingStageValue::completed);
    setMinimumSize(completed ? m_dashboardMinimum : m_onboardingMinimum);
    // A wider minimum may have widened a shown window past the screen's edge;
    // a hidden one is fitted when it shows.
    if (isVisible())
        fitWindowToScreen(*this);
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
    m_defaults.setValue(WindowKey::mainWindowWidth, static_cast<double>(event->size().width()));
    m_defaults.setValue(WindowKey::mainWindowHeight, static_cast<double>(event->size().height()));
}

} // namespace kavro
