#include "app/dashboard_page.h"

#include "ui/cards/expanded_summary.h"
#include "ui/dashboard/summaries_panel.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_file.h"
#include "ui/search/search_popup.h"
#include "ui/shell/appearance_manager.h"
#include "ui/shell/custom_dismiss.h"

#include <QVBoxLayout>

namespace kavro {

DashboardPage::DashboardPage(SummariesPanelEnvironment panel, ExpandedSummaryEnvironment expanded,
                             SearchPopup::Environment search, QWidget* parent)
    : QWidget(parent)
    , m_expandedEnvironment(std::move(expanded))
    , m_searchEnvironment(std::move(search))
    , m_model(new SummariesPanelModel(std::move(panel), this)) {
    AppearanceManager& appearance = m_expandedEnvironment.appearance;
    const auto& themes = appearance.themes();
    m_panel = new SummariesPanel(*m_model, QList<ThemeFile>(themes.begin(), themes.end()), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
    setTextSize(*this, appearance.textSize());
    connect(&appearance, &AppearanceManager::textSizeChanged, this,
            [this](TextSize size) { setTextSize(*this, size); });
    connect(m_model, &SummariesPanelModel::summaryOpened, this, &DashboardPage::open);
    installSearchShortcut(*this, [this] { openSearch(); });
}

DashboardPage::~DashboardPage() = default;

ExpandedSummary* DashboardPage::expandedSummary() const {
    return m_expanded.data();
}

SearchPopup* DashboardPage::searchPopup() const {
    return m_search.data();
}

void DashboardPage::openSearch() {
    if (!m_search) {
        auto* popup = new SearchPopup(m_searchEnvironment, this);
        connect(popup, &SearchPopup::openSummaryRequested, this, [this, popup](const Summary& summary) {
            popup->deleteLater();
            open(summary);
        });
        connect(popup, &SearchPopup::dismissRequested, popup, &QObject::deleteLater);
        m_search = popup;
    }
    m_search->show();
    m_search->raise();
}

void DashboardPage::open(const Summary& summary) {
    delete m_expanded.data();
    auto* expanded = new ExpandedSummary(m_expandedEnvironment, ThemeFactory::defaultTheme(), summary,
                                         /*isExpanded=*/false, this);
    setCustomDismiss(*expanded, [expanded] { expanded->deleteLater(); });
    m_expanded = expanded;
    expanded->show();
    expanded->raise();
}

} // namespace kavro
