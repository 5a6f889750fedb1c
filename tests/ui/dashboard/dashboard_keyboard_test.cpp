// The dashboard from the keyboard alone, as a keyboard user walks it: every
// key is pressed and released where the keyboard sends it (the focused
// widget, else the window), through the application's event filters and
// shortcuts. What lies over the panel (the search popup, an opened summary
// and its confirmation) holds the focus while it shows and gives it back.

#include "dashboard_view_fixture.h"

#include "ui/cards/expanded_summary.h"
#include "ui/cards/expanded_summary_model.h"
#include "ui/cards/expanded_summary_overlays.h"
#include "ui/cards/summary_card.h"
#include "ui/cards/theme_icon.h"
#include "ui/dashboard/summaries_panel.h"
#include "ui/dashboard/summary_grid.h"
#include "ui/design/floating_menu.h"
#include "ui/design/focus_rings.h"
#include "ui/design/styled_button.h"
#include "ui/feedback/bug_reporter_view.h"
#include "ui/search/search_popup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <optional>
#include <set>
#include <utility>

using namespace kavro;
using namespace kavro::test;
using namespace std::chrono_literals;

namespace {

// The day the Today panel shows: the fixture's summaries are dated on it.
const QDateTime kToday(QDate(2024, 1, 1), QTime(18, 0));

// Where the keyboard's focus is: a widget, and the cell of the Summaries grid.
using Place = std::pair<const QWidget*, std::optional<qsizetype>>;

class DashboardKeyboardTest : public DashboardViewTest {
protected:
    void SetUp() override {
        DashboardViewTest::SetUp();
        todayNow = [] { return kToday; };
    }

    // Three summaries and a meeting whose summary could not be made, all of today.
    void saveToday() {
        for (const QString& title :
             {QStringLiteral("Harbour"), QStringLiteral("Lighthouse"), QStringLiteral("Orchard")})
            stored.append(summary(title));
        meeting = summary(QStringLiteral("Budget Review"), SummaryType::meeting);
        meeting.setDate(QDateTime(kToday.date(), QTime(9, 0)));
        meeting.setContent({});
        const QString transcript = folder->filePath(QStringLiteral("Budget Review.txt"));
        QFile file(transcript);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("budget ").repeated(400));
        file.close();
        meeting.setUrl(QUrl::fromLocalFile(transcript));
        save(stored + QList<Summary>{meeting});
    }

    DashboardView& openActive(DashboardPanel panel = DashboardPanel::today) {
        defaults->setValue(ViewKey::selectedView, static_cast<int>(panel));
        makeView();
        view->activateWindow();
        EXPECT_TRUE(kavro::test::waitForActive(view.get()));
        return *view;
    }

    [[nodiscard]] static QWidget* focused() { return QApplication::focusWidget(); }

    [[nodiscard]] Place place() const {
        const QWidget* widget = focused();
        std::optional<qsizetype> cell;
        if (widget == &view->summariesPanel().grid())
            cell = view->summariesPanel().grid().focusedIndex();
        return {widget, cell};
    }

    // What a user takes for the controls of `root`, found apart from any
    // focus rule: each button and field shown, enabled and clickable (not
    // the label of a button around it), each card, and each cell of the grid.
    [[nodiscard]] std::set<Place> controlsOf(const QWidget& root) const {
        std::set<Place> controls;
        const auto clickable = [&root](const QWidget& widget) {
            if (!widget.isVisible() || !widget.isEnabled() ||
                widget.testAttribute(Qt::WA_TransparentForMouseEvents))
                return false;
            for (const QWidget* up = widget.parentWidget(); up != nullptr && up != &root;
                 up = up->parentWidget())
                if (qobject_cast<const QAbstractButton*>(up) != nullptr ||
                    up->testAttribute(Qt::WA_TransparentForMouseEvents))
                    return false;
            return true;
        };
        for (const QAbstractButton* button : root.findChildren<QAbstractButton*>())
            if (clickable(*button))
                controls.insert({button, std::nullopt});
        for (const QLineEdit* field : root.findChildren<QLineEdit*>())
            if (clickable(*field))
                controls.insert({field, std::nullopt});
        for (const SummaryCard* card : root.findChildren<SummaryCard*>())
            if (clickable(*card))
                controls.insert({card, std::nullopt});
        for (const SummaryGrid* grid : root.findChildren<SummaryGrid*>())
            if (clickable(*grid))
                for (qsizetype cell = 0; cell < grid->summaries().size(); ++cell)
                    controls.insert({grid, cell});
        return controls;
    }

    // Presses Tab (or Shift+Tab) until `reached` holds, at most `most` times; whether it did.
    bool tabUntil(const std::function<bool()>& reached, bool forward = true, int most = 40) {
        for (int i = 0; i < most && !reached(); ++i)
            pressTab(forward);
        return reached();
    }

    [[nodiscard]] SummaryCard* todayCard(const Summary& of) const {
        for (SummaryCard* card : view->todayView().cards())
            if (card->summary().id() == of.id())
                return card;
        return nullptr;
    }

    // Opens `of` from its Today card, reached by Tab, with Space.
    ExpandedSummary& openFromToday(const Summary& of) {
        SummaryCard* card = todayCard(of);
        EXPECT_NE(card, nullptr);
        EXPECT_TRUE(tabUntil([&] { return focused() == card; })) << "Tab reaches the card";
        pressKey(Qt::Key_Space);
        EXPECT_NE(view->expandedSummary(), nullptr);
        return *view->expandedSummary();
    }

    QList<Summary> stored;
    Summary meeting;
};

// From Today, with a meeting whose summary failed, Tab reaches the card's
// Retry (the panel staying where it is) and Space presses it.
TEST_F(DashboardKeyboardTest, TabReachesTheFailedMeetingsRetryAndSpacePressesIt) {
    saveToday();
    openActive();
    SummaryCard* card = todayCard(meeting);
    ASSERT_NE(card, nullptr);
    QAbstractButton& retry = card->retryButton();
    ASSERT_TRUE(retry.isVisible());

    ASSERT_TRUE(tabUntil([&] { return focused() == &retry; })) << "Tab reaches the Retry";
    EXPECT_EQ(view->shownPanel(), DashboardPanel::today);
    pressKey(Qt::Key_Space);
    EXPECT_TRUE(card->notice().busy) << "Space pressed it";
    waitUntil([&] { return !card->notice().busy; }, 60s);
}

// Tab and Shift+Tab reach every control of the toolbar and of the panel
// shown, and nothing else; Shift+Tab never steps the panel, Tab only once
// it has gone round past the last control.
struct WalkCase {
    const char* name;
    DashboardPanel panel;
    bool selecting; // the Summaries panel editing, one summary selected
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

class DashboardWalkTest : public DashboardKeyboardTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(DashboardWalkTest, TabAndShiftTabReachEveryControlOfThePanelShown) {
    const WalkCase& c = GetParam();
    saveToday();
    openActive(c.panel);
    ASSERT_EQ(view->shownPanel(), c.panel);
    if (c.selecting) {
        view->summariesModel().toggleEditing();
        view->summariesModel().activate(stored.front());
        waitUntil([&] { return view->summariesPanel().toolbar().isVisible(); });
    }
    std::set<Place> expected = controlsOf(view->currentPanel());
    for (const QWidget* button :
         {static_cast<QWidget*>(&view->searchBar()), static_cast<QWidget*>(view->bugReportButton().button()),
          static_cast<QWidget*>(&view->settingsButton())})
        expected.insert({button, std::nullopt});
    ASSERT_GT(expected.size(), 5U);

    for (const bool forward : {true, false}) {
        view->searchBar().setFocus(Qt::OtherFocusReason);
        std::set<Place> visited{place()};
        for (std::size_t i = 0; i < expected.size() + 4 && view->shownPanel() == c.panel; ++i) {
            pressTab(forward);
            if (view->shownPanel() == c.panel)
                visited.insert(place());
        }
        std::set<Place> missed;
        std::set_difference(expected.begin(), expected.end(), visited.begin(), visited.end(),
                            std::inserter(missed, missed.end()));
        std::set<Place> strays;
        std::set_difference(visited.begin(), visited.end(), expected.begin(), expected.end(),
                            std::inserter(strays, strays.end()));
        QStringList names;
        for (const auto& [widget, cell] : missed)
            names.append(QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                         widget->accessibleName() + (cell ? QString::number(*cell) : QString()));
        EXPECT_TRUE(missed.empty()) << (forward ? "Tab" : "Shift+Tab") << " misses "
                                    << names.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(strays.empty()) << (forward ? "Tab" : "Shift+Tab") << " stops at " << strays.size()
                                    << " widgets that are no control of the toolbar or the panel";
        if (forward)
            EXPECT_NE(view->shownPanel(), c.panel) << "round past the last control, Tab steps the panel";
        else
            EXPECT_EQ(view->shownPanel(), c.panel) << "Shift+Tab never steps the panel";
        view->setSelectedView(c.panel);
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, DashboardWalkTest,
                         ::testing::Values(WalkCase{"today", DashboardPanel::today, false},
                                           WalkCase{"summaries", DashboardPanel::summaries, false},
                                           WalkCase{"summariesSelecting", DashboardPanel::summaries, true}),
                         [](const ::testing::TestParamInfo<WalkCase>& info) {
                             return std::string(info.param.name);
                         });

// The panels are still stepped from the keyboard: Ctrl+1, 2 and 3, and Tab
// past the last control; a control that takes Tab keeps the panel, and with
// the focus on the window Tab goes to the first control.
struct StepCase {
    const char* name;
    enum class From { window, searchBar, firstOfPanel, lastControl } from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    DashboardPanel shown;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class DashboardStepTest : public DashboardKeyboardTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(DashboardStepTest, ThePanelsAreSteppedFromTheKeyboard) {
    const StepCase& c = GetParam();
    saveToday();
    openActive();
    switch (c.from) {
    case StepCase::From::window:
        restFocusOnWindow();
        break;
    case StepCase::From::searchBar:
        view->searchBar().setFocus(Qt::OtherFocusReason);
        break;
    case StepCase::From::firstOfPanel:
        view->todayView().cards().front()->setFocus(Qt::OtherFocusReason);
        break;
    case StepCase::From::lastControl:
        view->tabOrder().back()->setFocus(Qt::OtherFocusReason);
        break;
    }
    pressKey(c.key, c.modifiers);
    EXPECT_EQ(view->shownPanel(), c.shown);
    EXPECT_EQ(storedView(), QVariant(static_cast<int>(c.shown)));
    if (c.from == StepCase::From::window)
        EXPECT_EQ(focused(), &view->searchBar());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DashboardStepTest,
    ::testing::Values(
        StepCase{"tabOnTheWindow", StepCase::From::window, Qt::Key_Tab, {}, DashboardPanel::today},
        StepCase{
            "tabPastTheLastControl", StepCase::From::lastControl, Qt::Key_Tab, {}, DashboardPanel::summaries},
        StepCase{"tabOnTheSearchBar", StepCase::From::searchBar, Qt::Key_Tab, {}, DashboardPanel::today},
        StepCase{"tabOnACard", StepCase::From::firstOfPanel, Qt::Key_Tab, {}, DashboardPanel::today},
        StepCase{"shiftTabOnACard", StepCase::From::firstOfPanel, Qt::Key_Backtab, Qt::ShiftModifier,
                 DashboardPanel::today},
        StepCase{"ctrl2", StepCase::From::firstOfPanel, Qt::Key_2, Qt::ControlModifier,
                 DashboardPanel::summaries},
        StepCase{"ctrl3", StepCase::From::firstOfPanel, Qt::Key_3, Qt::ControlModifier,
                 DashboardPanel::smartTasks}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Tab in another window of the application (the feedback window) moves only
// that window's focus: the dashboard's panel stays as it was.
// The ring follows the cell of Summaries the keyboard is on, not the grid
// that paints every cell.
TEST_F(DashboardKeyboardTest, TheFocusRingGoesRoundTheGridsFocusedCell) {
    save({summary(QStringLiteral("Harbour")), summary(QStringLiteral("Lighthouse")),
          summary(QStringLiteral("Orchard"))});
    FocusRings rings;
    openActive(DashboardPanel::summaries);
    SummaryGrid& grid = view->summariesPanel().grid();
    // The ring's bounds in the grid: it lies on a widget that holds the grid,
    // with room round the cell.
    const auto ringInGrid = [&]() -> std::optional<QRectF> {
        const FocusRingFrame* frame = rings.frame();
        if (frame == nullptr)
            return std::nullopt;
        return frame->ring().boundingRect().translated(
            grid.mapFromGlobal(frame->parentWidget()->mapToGlobal(QPointF(0, 0))));
    };
    ASSERT_TRUE(tabUntil([&] { return focused() == &grid; }));
    for (int step = 0; step < 3; ++step) {
        const std::optional<qsizetype> cell = grid.focusedIndex();
        ASSERT_TRUE(cell.has_value());
        const QRectF place = grid.cellRect(*cell);
        // The ring is placed again as the grid paints the cell the keyboard moved to.
        EXPECT_TRUE(waitFor([&] {
            const std::optional<QRectF> ring = ringInGrid();
            return ring && place.adjusted(-8, -8, 8, 8).contains(*ring) && ring->contains(place.center());
        })) << "the ring goes round cell "
            << *cell;
        pressTab();
    }
}

TEST_F(DashboardKeyboardTest, TabInTheFeedbackWindowLeavesTheDashboardsPanel) {
    saveToday();
    openActive();
    const QVariant before = storedView();
    BugReporterView feedback(
        false,
        [](BugReporterClient::BugType, QString, QList<QUrl>, bool) -> QCoro::Task<void> { co_return; });
    feedback.show();
    feedback.activateWindow();
    ASSERT_TRUE(kavro::test::waitForActive(&feedback));
    std::set<const QWidget*> visited;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(focused() != nullptr ? focused() : &feedback, Qt::Key_Tab);
        ASSERT_NE(focused(), nullptr);
        EXPECT_EQ(focused()->window(), &feedback) << "the focus stays in the feedback window";
        visited.insert(focused());
    }
    EXPECT_GT(visited.size(), 1U) << "Tab moves the feedback window's focus";
    EXPECT_EQ(view->shownPanel(), DashboardPanel::today);
    EXPECT_EQ(storedView(), before);
}

// A summary opens from its card: on Today the card, in Summaries the cell,
// reached by Tab, opened with Space or Return.
struct OpenCase {
    const char* name;
    DashboardPanel panel;
    Qt::Key key;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class DashboardOpenTest : public DashboardKeyboardTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(DashboardOpenTest, ASummaryOpensFromItsCardByTheKeyboard) {
    const OpenCase& c = GetParam();
    saveToday();
    openActive(c.panel);
    const Summary& wanted = stored.at(1);
    if (c.panel == DashboardPanel::today) {
        SummaryCard* card = todayCard(wanted);
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(tabUntil([&] { return focused() == card; })) << "Tab reaches the card";
    } else {
        SummaryGrid& grid = view->summariesPanel().grid();
        const qsizetype index = grid.summaries().indexOf(wanted);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(tabUntil([&] { return focused() == &grid && grid.focusedIndex() == index; }))
            << "Tab reaches the cell";
        EXPECT_EQ(grid.accessibleName(), wanted.title()) << "announced by its summary";
    }
    EXPECT_EQ(view->expandedSummary(), nullptr);
    pressKey(c.key);
    ASSERT_NE(view->expandedSummary(), nullptr);
    EXPECT_EQ(view->selectedSummary()->id(), wanted.id());
}

INSTANTIATE_TEST_SUITE_P(
    Cards, DashboardOpenTest,
    ::testing::Values(OpenCase{"todaySpace", DashboardPanel::today, Qt::Key_Space},
                      OpenCase{"todayReturn", DashboardPanel::today, Qt::Key_Return},
                      OpenCase{"summariesSpace", DashboardPanel::summaries, Qt::Key_Space},
                      OpenCase{"summariesReturn", DashboardPanel::summaries, Qt::Key_Return}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// What lies over the dashboard takes the focus as it opens, keeps Tab and
// Shift+Tab inside while it shows, and gives the focus back where it was
// once it closes; the panel behind never moves.
enum class Layer { searchPopup, openedSummary, deleteConfirmation };

struct LayerCase {
    const char* name;
    Layer layer;
};

void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << c.name;
}

class DashboardLayerTest : public DashboardKeyboardTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(DashboardLayerTest, WhatLiesOverTheDashboardHoldsTheFocusAndGivesItBack) {
    const LayerCase& c = GetParam();
    saveToday();
    openActive();
    QWidget* before = nullptr;
    QWidget* area = nullptr;
    switch (c.layer) {
    case Layer::searchPopup:
        view->settingsButton().setFocus(Qt::OtherFocusReason);
        before = focused();
        pressKey(Qt::Key_Slash, Qt::ControlModifier);
        area = view->searchPopup();
        break;
    case Layer::openedSummary:
        openFromToday(stored.front());
        before = todayCard(stored.front());
        area = view->expandedSummary();
        break;
    case Layer::deleteConfirmation: {
        ExpandedSummary& expanded = openFromToday(stored.front());
        pressTab();
        before = focused();
        pressKey(Qt::Key_D, Qt::ControlModifier);
        area = &expanded.deleteConfirmation();
        break;
    }
    }
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->isVisible());
    EXPECT_TRUE(area->isAncestorOf(focused()) || focused() == area) << "it takes the focus";
    const std::set<Place> controls = controlsOf(*area);
    std::set<Place> visited;
    for (int i = 0; i < 24; ++i) {
        pressTab(i < 12);
        ASSERT_NE(focused(), nullptr);
        EXPECT_TRUE(area->isAncestorOf(focused()))
            << "Tab " << i << " left it for " << focused()->metaObject()->className();
        visited.insert(place());
    }
    EXPECT_GT(visited.size(), 1U) << "Tab goes round its controls";
    for (const Place& control : controls)
        EXPECT_TRUE(visited.count(control) == 1)
            << "Tab never reached " << control.first->metaObject()->className() << " "
            << control.first->accessibleName().toStdString();
    EXPECT_EQ(view->shownPanel(), DashboardPanel::today);

    switch (c.layer) {
    case Layer::searchPopup:
    case Layer::openedSummary:
        pressKey(Qt::Key_Escape);
        break;
    case Layer::deleteConfirmation:
        ASSERT_TRUE(tabUntil(
            [&] { return focused() == &view->expandedSummary()->deleteConfirmation().cancelButton(); }));
        pressKey(Qt::Key_Space);
        break;
    }
    const QPointer<QWidget> closing(area);
    waitUntil([&] { return closing.isNull() || !closing->isVisible(); });
    EXPECT_EQ(focused(), before) << "the focus is back where it was, not on "
                                 << (focused() != nullptr ? focused()->metaObject()->className() : "nothing")
                                 << " "
                                 << (focused() != nullptr ? focused()->accessibleName().toStdString() : "");
}

INSTANTIATE_TEST_SUITE_P(Layers, DashboardLayerTest,
                         ::testing::Values(LayerCase{"searchPopup", Layer::searchPopup},
                                           LayerCase{"openedSummary", Layer::openedSummary},
                                           LayerCase{"deleteConfirmation", Layer::deleteConfirmation}),
                         [](const ::testing::TestParamInfo<LayerCase>& info) {
                             return std::string(info.param.name);
                         });

// Each button of an opened summary is reached by Tab and pressed with Space.
struct ButtonCase {
    const char* name;
    std::function<StyledButton&(ExpandedSummary&)> button;
    // Whether the press did what a click does.
    std::function<bool(DashboardView&, ExpandedSummaryModel&)> pressed;
};

void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.name;
}

class DashboardSummaryButtonTest : public DashboardKeyboardTest,
                                   public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(DashboardSummaryButtonTest, EachButtonOfAnOpenedSummaryIsReachedAndPressed) {
    const ButtonCase& c = GetParam();
    saveToday();
    openActive();
    ExpandedSummary& expanded = openFromToday(stored.front());
    ExpandedSummaryModel& state = expanded.model();
    StyledButton& button = c.button(expanded);
    ASSERT_TRUE(tabUntil([&] { return focused() == &button; })) << "Tab reaches " << c.name;
    pressKey(Qt::Key_Space);
    waitUntil([&] { return c.pressed(*view, state); });
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, DashboardSummaryButtonTest,
    ::testing::Values(
        ButtonCase{"close", &ExpandedSummary::closeButton,
                   [](DashboardView& v, ExpandedSummaryModel&) { return !v.selectedSummary().has_value(); }},
        ButtonCase{"changeColour", &ExpandedSummary::themeButton,
                   [](DashboardView&, ExpandedSummaryModel& m) { return m.colorOptionsExpanded(); }},
        ButtonCase{"copy", &ExpandedSummary::copyButton,
                   [](DashboardView&, ExpandedSummaryModel&) {
                       return QApplication::clipboard()->text().startsWith(QStringLiteral("# Harbour"));
                   }},
        ButtonCase{"chat", &ExpandedSummary::chatButton,
                   [](DashboardView&, ExpandedSummaryModel& m) { return m.chatExpanded(); }},
        ButtonCase{"delete", &ExpandedSummary::deleteButton,
                   [](DashboardView&, ExpandedSummaryModel& m) { return m.presentingDeleteConfirmation(); }},
        ButtonCase{"expand", &ExpandedSummary::expandButton,
                   [](DashboardView&, ExpandedSummaryModel& m) { return m.isExpanded(); }}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

// A colour is chosen from the keyboard: Space opens the picker, Tab reaches
// a swatch, Space stores its colour, and the focus goes back to the button.
TEST_F(DashboardKeyboardTest, AColourIsChosenFromTheKeyboard) {
    saveToday();
    openActive();
    ExpandedSummary& expanded = openFromToday(stored.front());
    ASSERT_TRUE(tabUntil([&] { return focused() == &expanded.themeButton(); }));
    pressKey(Qt::Key_Space);
    ASSERT_TRUE(expanded.model().colorOptionsExpanded());
    waitUntil([&] { return expanded.themePicker().isVisible(); }); // its first frame
    ThemeIcon* chosen = expanded.themePicker().swatches().at(3);
    ASSERT_TRUE(tabUntil([&] { return focused() == chosen; })) << "Tab reaches a swatch";
    pressKey(Qt::Key_Space);
    waitUntil([&] { return !expanded.model().colorOptionsExpanded(); });
    EXPECT_EQ(await(database->loadSummary(stored.front().id()))->themeColor(), 3);
    EXPECT_EQ(focused(), &expanded.themeButton()) << "the focus goes back to the button";
}

// The opened summary's shortcuts act while it is open, also once its chat
// has come and gone and its confirmation was cancelled.
TEST_F(DashboardKeyboardTest, TheOpenedSummarysShortcutsActWhileItIsOpen) {
    saveToday();
    openActive();
    ExpandedSummary& expanded = openFromToday(stored.front());
    ExpandedSummaryModel& state = expanded.model();
    pressKey(Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(state.chatExpanded());
    pressKey(Qt::Key_G, Qt::ControlModifier);
    ASSERT_FALSE(state.chatExpanded());
    waitUntil([&] { return expanded.chatView() == nullptr; });
    ASSERT_TRUE(expanded.isAncestorOf(focused()) || focused() == &expanded) << "the focus stays in it";
    ASSERT_TRUE(state.isExpanded()) << "the chat expanded the card, and closing it leaves it so";
    pressKey(Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(state.isExpanded()) << "Ctrl+E after the chat closed";

    pressKey(Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(state.presentingDeleteConfirmation());
    ASSERT_EQ(focused(), &expanded.deleteConfirmation().cancelButton()) << "Cancel is asked first";
    pressKey(Qt::Key_Space);
    ASSERT_FALSE(state.presentingDeleteConfirmation());
    pressKey(Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(state.colorOptionsExpanded()) << "Ctrl+T after Cancel";
    pressKey(Qt::Key_Escape);
    waitUntil([&] { return !view->selectedSummary().has_value(); });
}

// Escape closes the Sort and the Filter menus however they were opened; a
// sort chosen from the keyboard closes its menu, a filter keeps its menu open
// for the next; from the keyboard the focus goes into the menu and back.
struct MenuCase {
    const char* name;
    bool sort;
    bool fromKeyboard;
};

void PrintTo(const MenuCase& c, std::ostream* os) {
    *os << c.name;
}

class DashboardMenuTest : public DashboardKeyboardTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(DashboardMenuTest, EscapeClosesTheMenuAndAChoiceFromTheKeyboardClosesTheSortMenu) {
    const MenuCase& c = GetParam();
    saveToday();
    openActive(DashboardPanel::summaries);
    FloatingMenu& menu = c.sort ? view->summariesPanel().sortMenu() : view->summariesPanel().filterMenu();
    const auto open = [&] {
        if (c.fromKeyboard) {
            EXPECT_TRUE(tabUntil([&] { return focused() == &menu.button(); })) << "Tab reaches the menu";
            pressKey(Qt::Key_Space);
        } else {
            QTest::mouseClick(&menu.button(), Qt::LeftButton);
            QCoreApplication::processEvents(); // the press is over
        }
        EXPECT_TRUE(menu.model().isOpen());
    };

    open();
    if (c.fromKeyboard)
        EXPECT_TRUE(menu.panel().isAncestorOf(focused())) << "the focus goes into the menu";
    pressKey(Qt::Key_Escape);
    EXPECT_FALSE(menu.model().isOpen()) << "Escape closes it";
    if (c.fromKeyboard)
        EXPECT_EQ(focused(), &menu.button()) << "and gives the focus back to its button";
    EXPECT_EQ(view->expandedSummary(), nullptr);

    if (!c.fromKeyboard)
        return;
    open();
    pressTab(); // the second row
    pressKey(Qt::Key_Space);
    QCoreApplication::processEvents();
    if (c.sort) {
        EXPECT_EQ(view->summariesModel().sortState(), SortState::leastRecent);
        EXPECT_FALSE(menu.model().isOpen()) << "a sort chosen closes its menu";
        EXPECT_EQ(focused(), &menu.button());
    } else {
        EXPECT_EQ(view->summariesModel().filters().size(), 1);
        EXPECT_TRUE(menu.model().isOpen()) << "the filter menu stays for the next filter";
        pressKey(Qt::Key_Escape);
        EXPECT_FALSE(menu.model().isOpen());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Menus, DashboardMenuTest,
    ::testing::Values(MenuCase{"sortByKeyboard", true, true}, MenuCase{"sortByPointer", true, false},
                      MenuCase{"filterByKeyboard", false, true}, MenuCase{"filterByPointer", false, false}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

} // namespace
