#include "app/main_window.h"

#include "app/app_texts.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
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
    : m_defaults(defaults) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(AppTexts::applicationName);
    setMinimumSize(qRound(constants.dashboardMinWidth), qRound(constants.dashboardMinHeight));
    resize(storedLength(defaults, WindowKey::mainWindowWidth, constants.defaultMainWindowWidth),
           storedLength(defaults, WindowKey::mainWindowHeight, constants.defaultMainWindowHeight));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = buildContent(this);
    layout->addWidget(m_content);
}

MainWindow::~MainWindow() = default;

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
