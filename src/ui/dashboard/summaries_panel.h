#pragma once

// SummariesPanel: the dashboard's "Summaries" panel. Over a scrolling grid of
// every stored summary (SummaryGrid) stand a header, with the reading time
// the summaries shown saved and their count, and a row of header buttons: the
// sort menu, the filter menu and the "Select" toggle. Once that row is
// scrolled up to the top edge it stays pinned there, a little lower and with
// filled buttons, while the grid scrolls on beneath it. While summaries are
// selected a floating toolbar over the bottom of the panel offers Delete and
// "Deselect all (n)" (also Escape).
//
//   SummariesPanelModel model(environment);
//   auto* panel = new SummariesPanel(model, appearance.themes(), parent);
//   connect(&model, &SummariesPanelModel::summaryOpened, dashboard, &Dashboard::openSummary);
//
// The panel binds and paints; the rules live in SummariesPanelModel, which
// must outlive it. Threads: the GUI thread.

#include "ui/design/theme_file.h"

#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QShortcut;

namespace kavro {

class AsyncButton;
class FloatingMenu;
class PinnableScrollView;
class SimpleCheckbox;
class StyledButton;
class SummariesPanelModel;
class SummaryGrid;
class SymbolView;

class SummariesPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummariesPanel)

public:
    SummariesPanel(SummariesPanelModel& model, QList<ThemeFile> themes, QWidget* parent = nullptr);
    ~SummariesPanel() override;

    [[nodiscard]] SummariesPanelModel& model() const { return m_model; }
    [[nodiscard]] PinnableScrollView& scrollView() const { return *m_scroll; }
    [[nodiscard]] SummaryGrid& grid() const { return *m_grid; }
    [[nodiscard]] QLabel& timeSavedLabel() const { return *m_timeSaved; }
    [[nodiscard]] QLabel& countLabel() const { return *m_count; }
    [[nodiscard]] QWidget& headerButtons() const { return *m_headerButtons; }
    [[nodiscard]] FloatingMenu& sortMenu() const { return *m_sortMenu; }
    [[nodiscard]] FloatingMenu& filterMenu() const { return *m_filterMenu; }
    [[nodiscard]] StyledButton& selectToggle() const { return *m_selectToggle; }
    [[nodiscard]] SimpleCheckbox& selectCheckbox() const { return *m_selectCheckbox; }
    [[nodiscard]] QWidget& toolbar() const { return *m_toolbar; }
    [[nodiscard]] AsyncButton& deleteButton() const { return *m_delete; }
    [[nodiscard]] StyledButton& deselectAllButton() const { return *m_deselectAll; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] std::unique_ptr<QWidget> makeHeader();
    [[nodiscard]] std::unique_ptr<QWidget> makeHeaderButtons();
    [[nodiscard]] std::unique_ptr<FloatingMenu> makeSortMenu();
    [[nodiscard]] std::unique_ptr<FloatingMenu> makeFilterMenu();
    void makeToolbar();
    void applyTextStyles();
    void showHeader();
    void showPinned();
    void showSelection();
    void showFilters();
    // The sort and filter menus' buttons, named by what their labels show.
    void nameMenus();
    void placeToolbar();

    SummariesPanelModel& m_model;
    PinnableScrollView* m_scroll = nullptr;
    SummaryGrid* m_grid = nullptr;
    QLabel* m_timeSaved = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_headerButtons = nullptr;
    QWidget* m_headerButtonsInner = nullptr;
    FloatingMenu* m_sortMenu = nullptr;
    QLabel* m_sortLabel = nullptr;
    FloatingMenu* m_filterMenu = nullptr;
    QLabel* m_filterLabel = nullptr;
    QList<QLabel*> m_filterRowLabels;
    QList<SymbolView*> m_filterChecks;
    QList<QLabel*> m_sortRowLabels;
    StyledButton* m_selectToggle = nullptr;
    QLabel* m_selectLabel = nullptr;
    SimpleCheckbox* m_selectCheckbox = nullptr;
    QWidget* m_toolbar = nullptr;
    AsyncButton* m_delete = nullptr;
    StyledButton* m_deselectAll = nullptr;
    QShortcut* m_escape = nullptr;
};

} // namespace kavro
