// The dashboard window over the real stores: the summary database on a
// temporary file, the vector store and the engines over the loopback model
// server, a settings file. Keys reach it as the application delivers them
// (QTest events through the application's event filters); the panel choice
// is read back from the settings file.

#include "chat/hybrid_chatter.h"
#include "support/window_waits.h"
#include "ui/dashboard/dashboard_view.h"

#include "chat/retrieval_provider.h"
#include "chat/search_model.h"
#include "dashboard_view_fixture.h"
#include "foundation/settings_keys.h"
#include "platform/desktop_picture.h"
#include "summarization/content_downloader.h"
#include "ui/cards/expanded_summary.h"
#include "ui/cards/expanded_summary_model.h"
#include "ui/dashboard/dashboard_texts.h"
#include "ui/dashboard/drop_overlay.h"
#include "ui/dashboard/summaries_panel.h"
#include "ui/design/cross_fade.h"
#include "ui/design/standby.h"
#include "ui/design/styled_button.h"
#include "ui/design/switchers.h"
#include "ui/feedback/bug_reporter_view.h"
#include "ui/search/search_content_view.h"
#include "ui/shell/appearance_manager.h"
#include "ui/shell/custom_dismiss.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QPixmapCache>
#include <QTest>
#include <QWindow>

#include <map>
#include <optional>
#include <set>

using namespace kavro;
using namespace kavro::test;
using namespace std::chrono_literals;

namespace {

// Counts the events of one type `target` receives.
class EventCounter final : public QObject {
public:
    EventCounter(QObject& target, QEvent::Type type, int& count)
        : m_type(type)
        , m_count(count) {
        target.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type)
            ++m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int& m_count;
};

// What is stored, whether there are summaries, and what the window makes of
// it: the panel shown, the switcher's items and the black one, and where a
// released Tab goes.
struct PanelCase {
    const char* name;
    std::optional<QVariant> stored;
    bool withSummaries;
    DashboardPanel shown;
    QStringList offered;
    QStringList black;
    int afterTab;
};

void PrintTo(const PanelCase& c, std::ostream* os) {
    *os << c.name;
}

class DashboardPanelChoiceTest : public DashboardViewTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(DashboardPanelChoiceTest, TheStoredChoiceAndTheSummariesDecideThePanelTheSwitcherAndTab) {
    const PanelCase& c = GetParam();
    if (c.stored)
        defaults->setValue(ViewKey::selectedView, *c.stored);
    if (c.withSummaries)
        save({summary(QStringLiteral("Harbour"))});
    makeView();
    EXPECT_EQ(view->shownPanel(), c.shown);
    EXPECT_EQ(switcherLabels(), c.offered);
    EXPECT_EQ(blackLabels(), c.black);

    // Past the last control no control of the panel takes Tab: its release steps the panel.
    tabPastTheLastControl();
    EXPECT_EQ(storedView(), QVariant(c.afterTab));
    EXPECT_EQ(static_cast<int>(view->shownPanel()), c.afterTab);
}

const QStringList kWithout{QStringLiteral("Today"), QStringLiteral("Smart Tasks")};
const QStringList kWith{QStringLiteral("Today"), QStringLiteral("Summaries"), QStringLiteral("Smart Tasks")};

INSTANTIATE_TEST_SUITE_P(
    Choices, DashboardPanelChoiceTest,
    ::testing::Values(
        PanelCase{
            "missing", std::nullopt, false, DashboardPanel::today, kWithout, {QStringLiteral("Today")}, 2},
        PanelCase{
            "outOfRange", QVariant(7), false, DashboardPanel::today, kWithout, {QStringLiteral("Today")}, 2},
        PanelCase{"negative", QVariant(-1), true, DashboardPanel::today, kWith, {QStringLiteral("Today")}, 1},
        PanelCase{"summariesWithoutAny", QVariant(1), false, DashboardPanel::today, kWithout, {}, 0},
        PanelCase{"summaries",
                  QVariant(1),
                  true,
                  DashboardPanel::summaries,
                  kWith,
                  {QStringLiteral("Summaries")},
                  2},
        PanelCase{"todayWithSummaries",
                  QVariant(0),
                  true,
                  DashboardPanel::today,
                  kWith,
                  {QStringLiteral("Today")},
                  1},
        PanelCase{"smartTasks",
                  QVariant(2),
                  false,
                  DashboardPanel::smartTasks,
                  kWithout,
                  {QStringLiteral("Smart Tasks")},
                  0},
        PanelCase{"smartTasksWithSummaries",
                  QVariant(2),
                  true,
                  DashboardPanel::smartTasks,
                  kWith,
                  {QStringLiteral("Smart Tasks")},
                  0}),
    [](const ::testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

// The switcher, the panel and the Tab rule follow the database as it
// publishes: the first summary brings Summaries in, the last one's deletion
// takes it out at once without forgetting the choice.
TEST_F(DashboardViewTest, TheSwitcherAndTheTabRuleFollowTheStoredSummaries) {
    makeView();
    ASSERT_EQ(switcherLabels(), kWithout);

    const Summary first = summary(QStringLiteral("Harbour"));
    save({first});
    EXPECT_EQ(switcherLabels(), kWith);
    tabPastTheLastControl();
    EXPECT_EQ(view->shownPanel(), DashboardPanel::summaries);
    EXPECT_EQ(&view->currentPanel(), static_cast<QWidget*>(&view->summariesPanel()));
    EXPECT_EQ(storedView(), QVariant(1));

    await(database->deleteSummaries({first.id()}));
    EXPECT_EQ(view->shownPanel(), DashboardPanel::today);
    EXPECT_EQ(&view->currentPanel(), static_cast<QWidget*>(&view->todayView()));
    EXPECT_EQ(switcherLabels(), kWithout);
    EXPECT_EQ(storedView(), QVariant(1));

    // Settings that forget the choice (a sign-out) bring Today back.
    view->setSelectedView(DashboardPanel::smartTasks);
    EXPECT_EQ(view->shownPanel(), DashboardPanel::smartTasks);
    defaults->removeValue(ViewKey::selectedView);
    EXPECT_EQ(view->shownPanel(), DashboardPanel::today);
    EXPECT_EQ(blackLabels(), QStringList{QStringLiteral("Today")});
}

// Choosing in the switcher stores the panel's raw value and shows it.
TEST_F(DashboardViewTest, ChoosingInTheSwitcherStoresTheChoice) {
    save({summary(QStringLiteral("Harbour"))});
    makeView();
    QTest::mouseClick(&view->switcher().button(2), Qt::LeftButton);
    EXPECT_EQ(view->shownPanel(), DashboardPanel::smartTasks);
    EXPECT_EQ(&view->currentPanel(), static_cast<QWidget*>(&view->smartTaskView()));
    EXPECT_EQ(storedView(), QVariant(2));
    EXPECT_EQ(blackLabels(), QStringList{QStringLiteral("Smart Tasks")});
}

// The dashboard paints all of itself, opaque: a repaint of the whole window
// (a transition's first frame) paints nothing under it.
TEST_F(DashboardViewTest, AWholeWindowRepaintPaintsNothingUnderTheDashboard) {
    class Window final : public QWidget {
    public:
        QRegion painted;

    protected:
        void paintEvent(QPaintEvent* event) override { painted += event->region(); }
    };
    Window window;
    window.resize(1200, 800);
    auto* dashboard = new DashboardView(dashboardEnvironment(), &window);
    dashboard->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&window));
    window.painted = QRegion();
    window.repaint();
    EXPECT_TRUE(window.painted.isEmpty())
        << "painted under the dashboard: " << window.painted.boundingRect().width() << " points wide";
    const QImage frame = window.grab().toImage();
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() - 2), QColor(Qt::white))
        << "its own background, under the panel";
}

// Where no control takes it, Tab steps the panel on its release only, once
// per release however many widgets the event passes on its way up; in the
// search popup it is the popup's, and the panel behind stays.
TEST_F(DashboardViewTest, TabStepsThePanelOnReleaseOnceAndNeverFromTheSearchPopup) {
    makeView();
    ASSERT_TRUE(kavro::test::waitForActive(view.get()));
    QWidget* last = view->tabOrder().back();
    last->setFocus(Qt::TabFocusReason);

    QTest::keyPress(last, Qt::Key_Tab);
    EXPECT_EQ(view->shownPanel(), DashboardPanel::today);
    EXPECT_FALSE(storedView().isValid());
    // The focus has gone round to the first control; the release passes the
    // widgets up from the last one to the window, and counts once.
    QTest::keyRelease(last, Qt::Key_Tab);
    EXPECT_EQ(view->shownPanel(), DashboardPanel::smartTasks);
    EXPECT_EQ(storedView(), QVariant(2));

    // A second Tab past the last control, after the first has gone through the event loop, steps on.
    QCoreApplication::processEvents();
    tabPastTheLastControl();
    EXPECT_EQ(view->shownPanel(), DashboardPanel::today);

    view->toggleSearch();
    ASSERT_NE(view->searchPopup(), nullptr);
    QLineEdit& field = view->searchPopup()->queryField();
    waitUntil([&] { return field.hasFocus(); });
    for (int i = 0; i < 4; ++i)
        pressTab(i % 2 == 0);
    EXPECT_EQ(view->shownPanel(), DashboardPanel::today);
    EXPECT_TRUE(view->isPresentingSearch());
    EXPECT_TRUE(view->searchPopup()->isAncestorOf(QApplication::focusWidget()));

    // Off screen (made ahead of its page, or on its way out), it leaves Tab to what shows.
    view->toggleSearch();
    const QVariant stored = storedView();
    view->hide();
    QWidget other;
    other.show();
    QCoreApplication::processEvents();
    QTest::keyClick(&other, Qt::Key_Tab);
    EXPECT_EQ(view->shownPanel(), DashboardPanel::today);
    EXPECT_EQ(storedView(), stored);
}

// Ctrl+/ opens the popup and closes it again; each press sends "useSearchBar"
// with the number of summaries stored when its task ran, as an integer.
// The popup opened is the one built, loaded and painted while nothing
// happened: its first frame builds nothing and draws no card again.
TEST_F(DashboardViewTest, TheSearchPopupOpensAsItWasPreparedAhead) {
    save(
        {summary(QStringLiteral("Harbour")), summary(QStringLiteral("Lighthouse"), SummaryType::article, 2)});
    makeView();
    ASSERT_TRUE(kavro::test::waitForExposed(view.get()));
    view->nextSearchPopup().prepareNow();
    auto* ready = qobject_cast<SearchPopup*>(view->nextSearchPopup().ready());
    ASSERT_NE(ready, nullptr);
    EXPECT_FALSE(ready->isVisible());
    EXPECT_EQ(ready->content().content().topResults.size(), 2) << "its recent summaries loaded ahead";
    EXPECT_EQ(ready->content().cardPicturesDrawn(), 2) << "and their cards drawn";

    view->toggleSearch();
    EXPECT_EQ(view->searchPopup(), ready);
    EXPECT_TRUE(ready->isVisible());
    QCoreApplication::processEvents();                                     // the first frame
    waitUntil([&] { return ready->viewModel().summaries().size() == 2; }); // loaded again as it shows
    QCoreApplication::processEvents();
    EXPECT_EQ(ready->content().content().topResults.size(), 2);
    EXPECT_EQ(ready->content().cardPicturesDrawn(), 2) << "no card drawn again";

    view->toggleSearch();
    EXPECT_EQ(view->nextSearchPopup().ready(), nullptr) << "the next one waits for a quiet moment";
    view->toggleSearch();
    ASSERT_NE(view->searchPopup(), nullptr) << "opened at once all the same";
    EXPECT_NE(view->searchPopup(), ready);
}

// A summary stored while the popup waits on standby is taken in while
// nothing happens: the popup opens with its card already drawn, and its
// first frame draws none.
TEST_F(DashboardViewTest, TheSearchPopupOnStandbyTakesInASummaryStoredMeanwhile) {
    save({summary(QStringLiteral("Harbour"))});
    makeView();
    ASSERT_TRUE(kavro::test::waitForExposed(view.get()));
    view->nextSearchPopup().prepareNow();
    auto* ready = qobject_cast<SearchPopup*>(view->nextSearchPopup().ready());
    ASSERT_NE(ready, nullptr);
    ASSERT_EQ(ready->content().cardPicturesDrawn(), 1);

    save({summary(QStringLiteral("Lighthouse"), SummaryType::article, 2)});
    waitUntil([&] { return ready->content().cardPicturesDrawn() == 2; }, 60s);
    EXPECT_FALSE(ready->isVisible()) << "drawn while it waits";
    EXPECT_EQ(ready->content().content().topResults.size(), 2);

    view->toggleSearch();
    ASSERT_EQ(view->searchPopup(), ready);
    QCoreApplication::processEvents(); // the first frame
    EXPECT_EQ(ready->content().content().topResults.size(), 2);
    EXPECT_EQ(ready->content().cardPicturesDrawn(), 2) << "no card drawn as it opens";
}

// Opened over the panel alone and still, the summary's first frame draws the
// panel under its scrim from the picture the fade took of it, painting the
// panel no more; over anything else (the search popup) the panel is painted.
TEST_F(DashboardViewTest, ASummaryOpenedOverTheStillPanelDoesNotPaintThePanelAgain) {
    const Summary stored = summary(QStringLiteral("Harbour"));
    save({stored});
    for (const bool overPopup : {false, true}) {
        SCOPED_TRACE(overPopup ? "over the search popup" : "over the panel alone");
        makeView();
        ASSERT_TRUE(kavro::test::waitForExposed(view.get()));
        ManualAnimationDriver driver;
        if (overPopup) {
            view->toggleSearch();
            driver.play(1500);
        }
        int panelPaints = 0;
        EventCounter counter(view->currentPanel(), QEvent::Paint, panelPaints);
        view->open(stored);
        ASSERT_NE(view->expandedSummary(), nullptr);
        QCoreApplication::processEvents(); // the first frame
        EXPECT_EQ(panelPaints > 0, overPopup);
        EXPECT_FALSE(view->expandedSummary()->paintsOverPicture());
        driver.play(1500);
        // Once the fade is through, the panel under the scrim is live again.
        panelPaints = 0;
        view->currentPanel().update();
        QCoreApplication::processEvents();
        EXPECT_GT(panelPaints, 0);
        view.reset();
    }
}

TEST_F(DashboardViewTest, CtrlSlashTogglesTheSearchPopupAndCountsEachPress) {
    save({summary(QStringLiteral("Harbour"))});
    makeView();
    ASSERT_TRUE(kavro::test::waitForActive(view.get()));

    QTest::keyClick(view.get(), Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_TRUE(view->isPresentingSearch());
    ASSERT_NE(view->searchPopup(), nullptr);
    EXPECT_TRUE(view->searchPopup()->isVisible());
    waitUntil([&] { return recorded.size() == 1; });

    save({summary(QStringLiteral("Lighthouse"), SummaryType::article, 2)});
    QTest::keyClick(view.get(), Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_FALSE(view->isPresentingSearch());
    EXPECT_EQ(view->searchPopup(), nullptr);
    waitUntil([&] { return recorded.size() == 2; });

    const QString count(DashboardTexts::summaryCountProperty);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(recorded[i].name, QStringLiteral("useSearchBar"));
        EXPECT_EQ(recorded[i].properties.keys(), QStringList{count});
        EXPECT_EQ(recorded[i].properties.value(count).toVariant().typeId(), QMetaType::LongLong);
        EXPECT_EQ(recorded[i].properties.value(count).toInteger(), i + 1);
    }

    // The search bar does the same.
    view->searchBar().click();
    EXPECT_TRUE(view->isPresentingSearch());
    waitUntil([&] { return recorded.size() == 3; });
}

// The search bar's prompt and key caps are set in the design's text face at
// the user's text size, and follow it when it changes.
TEST_F(DashboardViewTest, TheSearchBarsTextsFollowTheTextSizeInTheDesignFace) {
    appearance->setTextSize(TextSize::large); // stored before the window opens
    makeView();
    for (TextSize size : {TextSize::large, TextSize::small, TextSize::medium, TextSize::large}) {
        appearance->setTextSize(size);
        QCoreApplication::processEvents();
        int keyCaps = 0;
        for (const QLabel* label : view->searchBar().findChildren<QLabel*>()) {
            const bool prompt = label->text() == QString(DashboardTexts::searchBarPrompt);
            const QFont expected = textFont(prompt ? TextStyle::body2 : TextStyle::body3, size);
            EXPECT_EQ(label->font().pixelSize(), expected.pixelSize()) << label->text().toStdString();
            EXPECT_EQ(label->font().family(), expected.family()) << label->text().toStdString();
            EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
            keyCaps += prompt ? 0 : 1;
        }
        EXPECT_EQ(keyCaps, 2);
    }
}

// Where every widget of the window that shows stands, by its place among
// those that show (the fading pictures left out), and which one has the
// focus. What the window builds ahead once it has been still for a while (the
// next search popup, the Today panel's other views) is hidden: it shows
// nowhere, and a slow machine gets there during a test.
struct TreeState {
    std::map<QString, std::pair<QRect, bool>> widgets;
    QString focus;
    bool operator==(const TreeState&) const = default;
};

// What two states differ in, for a failure's message.
std::string differences(const TreeState& expected, const TreeState& actual) {
    const auto text = [](const std::map<QString, std::pair<QRect, bool>>& widgets, const QString& place) {
        const auto found = widgets.find(place);
        if (found == widgets.end())
            return QStringLiteral("absent");
        const QRect r = found->second.first;
        return QStringLiteral("%1,%2 %3x%4 %5")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .arg(found->second.second ? QStringLiteral("shown") : QStringLiteral("hidden"));
    };
    QStringList lines;
    std::set<QString> places;
    for (const auto& [place, where] : expected.widgets)
        places.insert(place);
    for (const auto& [place, where] : actual.widgets)
        places.insert(place);
    for (const QString& place : places) {
        if (text(expected.widgets, place) != text(actual.widgets, place))
            lines << place + QStringLiteral(": ") + text(expected.widgets, place) + QStringLiteral(" -> ") +
                         text(actual.widgets, place);
    }
    if (expected.focus != actual.focus)
        lines << QStringLiteral("focus: ") + expected.focus + QStringLiteral(" -> ") + actual.focus;
    return lines.join(u'\n').toStdString();
}

void collect(const QWidget& widget, const QString& path, TreeState& state) {
    std::map<QString, int> seen;
    for (QObject* child : widget.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w == nullptr || qobject_cast<CrossFadeLayer*>(w) != nullptr || w->isWindow() || !w->isVisible())
            continue;
        const QString name = QString::fromLatin1(w->metaObject()->className());
        const QString place = path + QLatin1Char('/') + name + QString::number(seen[name]++);
        state.widgets[place] = {w->geometry(), true};
        if (w == QApplication::focusWidget())
            state.focus = place;
        collect(*w, place, state);
    }
}

TreeState treeState(const DashboardView& view) {
    TreeState state;
    collect(view, QString(), state);
    return state;
}

// Each layer of the window comes and goes by fading, the panels cross-fade:
// the state is the destination's at once and at the end exactly what the
// change alone makes; turned back half way, it fades back from what is on
// screen to exactly where it started.
TEST_F(DashboardViewTest, LayersAndPanelsFadeFromWhatIsOnScreenToExactlyTheNewState) {
    const Summary stored = summary(QStringLiteral("Harbour"));
    save({stored});
    struct Case {
        const char* name;
        std::function<void(DashboardView&)> forth;
        std::function<void(DashboardView&)> back;
    };
    const std::vector<Case> cases{
        {"search popup", [](DashboardView& v) { v.toggleSearch(); },
         [](DashboardView& v) { v.toggleSearch(); }},
        {"expanded summary", [&](DashboardView& v) { v.open(stored); },
         [](DashboardView& v) { v.closeSummary(); }},
        {"drop overlay", [](DashboardView& v) { v.setDroppingFile(true); },
         [](DashboardView& v) { v.setDroppingFile(false); }},
        {"panel", [](DashboardView& v) { v.setSelectedView(DashboardPanel::summaries); },
         [](DashboardView& v) { v.setSelectedView(DashboardPanel::today); }},
    };
    ManualAnimationDriver driver;
    for (const Case& c : cases) {
        makeView();
        ASSERT_TRUE(kavro::test::waitForActive(view.get()));
        const auto fades = [&] { return view->findChildren<CrossFadeLayer*>().size(); };
        // What lies under the toolbar, where the layers and panels are (the switcher above changes at once).
        const auto contentFrame = [&] {
            return test::frameOf(*view).copy(
                QRect(view->content().mapTo(view.get(), QPoint(0, 0)), view->content().size()));
        };
        const TreeState start = treeState(*view);
        const QImage startFrame = contentFrame();

        // What the change starts on its own happens: the popup takes the focus
        // (a moment after it shows), the opened summary's body is read from the
        // database (in the background), and what that posts is laid out: the
        // tree stays as it is over a turn of the event loop.
        const auto settleStarted = [&] {
            std::optional<TreeState> last;
            waitUntil([&] {
                const SearchPopup* popup = view->searchPopup();
                const ExpandedSummary* opened = view->expandedSummary();
                if ((popup != nullptr && !popup->queryField().hasFocus()) ||
                    (opened != nullptr && !opened->model().isBodyLoaded()))
                    return false;
                TreeState now = treeState(*view);
                const bool still = last == now;
                last = std::move(now);
                return still;
            });
        };
        c.forth(*view);
        settleStarted();
        EXPECT_EQ(fades(), 1) << c.name;
        EXPECT_EQ(contentFrame(), startFrame) << c.name << ": no jump on the first frame";
        const TreeState destination = treeState(*view);
        EXPECT_NE(destination, start) << c.name << ": the new state is there at once";
        driver.play(120);
        const QImage turning = contentFrame();
        EXPECT_NE(turning, startFrame) << c.name;

        c.back(*view);
        EXPECT_EQ(contentFrame(), turning) << c.name << ": it turns back from what is on screen";
        driver.play(1500);
        EXPECT_EQ(fades(), 0) << c.name;
        EXPECT_TRUE(treeState(*view) == start) << c.name << "\n" << differences(start, treeState(*view));
        EXPECT_EQ(contentFrame(), startFrame) << c.name;
        EXPECT_EQ(test::runningAnimations(*view), 0) << c.name << ": nothing ticks at rest";

        c.forth(*view);
        settleStarted();
        driver.play(1500);
        EXPECT_EQ(fades(), 0) << c.name;
        EXPECT_TRUE(treeState(*view) == destination) << c.name << ": the fade changed nothing of the state\n"
                                                     << differences(destination, treeState(*view));
        view.reset();
    }
}

TEST_F(DashboardViewTest, KeysAndClicksDuringAFadeGoToTheNewLayerAndTheWindowMayGoMidway) {
    makeView();
    ASSERT_TRUE(kavro::test::waitForActive(view.get()));
    ManualAnimationDriver driver;
    view->toggleSearch();
    SearchPopup* popup = view->searchPopup();
    ASSERT_NE(popup, nullptr);
    waitUntil([&] { return popup->queryField().hasFocus(); });
    driver.play(80);
    ASSERT_EQ(view->findChildren<CrossFadeLayer*>().size(), 1);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ferry"));
    EXPECT_EQ(popup->searchModel().searchText(), QStringLiteral("ferry"));
    // A click on the backdrop, through the fading picture, closes it.
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {},
                      view->content().mapTo(view.get(), QPoint(5, 5)));
    EXPECT_FALSE(view->isPresentingSearch());

    view->toggleSearch();
    driver.play(80);
    view->hide();
    EXPECT_TRUE(CrossFadeLayer::over(view->content()).isEmpty()) << "nothing half drawn";
    view->show();
    view->toggleSearch();
    driver.play(80);
    view.reset(); // the window goes mid-way
    driver.play(1000);
}

// A summary chosen in the search popup closes the popup and opens in the
// expanded view; the expanded view's dismiss closes it.
TEST_F(DashboardViewTest, ASummaryOpenedFromSearchClosesThePopupAndShowsExpanded) {
    const Summary stored = summary(QStringLiteral("Harbour"));
    save({stored});
    makeView();
    view->toggleSearch();
    ASSERT_NE(view->searchPopup(), nullptr);
    view->searchPopup()->open(stored);

    EXPECT_FALSE(view->isPresentingSearch());
    EXPECT_EQ(view->searchPopup(), nullptr);
    ASSERT_TRUE(view->selectedSummary().has_value());
    EXPECT_EQ(view->selectedSummary()->id(), stored.id());
    ASSERT_NE(view->expandedSummary(), nullptr);
    EXPECT_TRUE(view->expandedSummary()->isVisible());

    customDismiss (*view->expandedSummary())();
    EXPECT_FALSE(view->selectedSummary().has_value());
    EXPECT_EQ(view->expandedSummary(), nullptr);
}

// A finished import opens only while nothing is open; a click opens always.
TEST_F(DashboardViewTest, AnImportOpensOnlyWhenNoSummaryIsOpen) {
    const Summary first = summary(QStringLiteral("Harbour"));
    const Summary second = summary(QStringLiteral("Lighthouse"));
    save({first, second});
    makeView();

    emit view->todayView().summaryImported(first);
    ASSERT_TRUE(view->selectedSummary().has_value());
    EXPECT_EQ(view->selectedSummary()->id(), first.id());
    emit view->todayView().summaryImported(second);
    EXPECT_EQ(view->selectedSummary()->id(), first.id());
    emit view->todayView().summaryOpened(second);
    EXPECT_EQ(view->selectedSummary()->id(), second.id());
    EXPECT_EQ(view->expandedSummary()->model().selectedSummary().id(), second.id());
}

// The overlay's white lines keep 3:1 over its wash, whether the window under
// it is light or dark.
TEST(DropOverlayLook, ItsWhiteTextReadsOverTheWashOnLightAndDarkWindows) {
    for (const QColor& window : {QColor(Qt::white), QColor(32, 32, 36)}) {
        QWidget host;
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, window);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        host.resize(1000, 700);
        auto* overlay = new DropOverlay(&host); // owned by the host
        overlay->show();
        host.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&host));
        const QImage shown = host.grab().toImage();
        for (QLabel* line : {&overlay->titleLabel(), &overlay->subtitleLabel()}) {
            // The lines are centred in a wider box: its corner shows the wash.
            const QColor wash = shown.pixelColor(overlay->mapTo(&host, line->geometry().topLeft()));
            EXPECT_GE(drawnContrast(*line, wash), 3.0)
                << window.name().toStdString() << ": " << line->text().toStdString();
        }
    }
}

// The overlay keeps its blurred art; the picture it blurred, drawn for that
// once, is not also kept in the pixmap cache the whole application shares
// (1.2 MB held for nothing from the moment the overlay was made ready).
TEST(DropOverlayLook, ItsArtLeavesNoPictureInTheSharedPixmapCache) {
    QPixmapCache::clear();
    const int limit = QPixmapCache::cacheLimit();
    // Room for what was there and for the blur's own passing copy of the
    // picture (Qt's effects keep their source there while they draw), not
    // for a lasting copy besides.
    QPixmapCache::setCacheLimit(2048); // KiB
    QPixmap there(360, 360);           // 506 KiB
    there.fill(Qt::red);
    const QPixmapCache::Key key = QPixmapCache::insert(there);
    {
        QWidget host;
        host.resize(1000, 700);
        auto* overlay = new DropOverlay(&host); // owned by the host
        (void)overlay->grab();                  // draws the art
    }
    QPixmap found;
    EXPECT_TRUE(QPixmapCache::find(key, &found)) << "what the cache held was pushed out";
    QPixmapCache::setCacheLimit(limit);
}

// While a summary is open and files are dragged over the Today panel, the
// drop overlay lies above the expanded view and below the search popup; it
// takes no mouse or drop events of its own.
TEST_F(DashboardViewTest, TheDropOverlayLiesBetweenTheExpandedViewAndTheSearchPopup) {
    const Summary stored = summary(QStringLiteral("Harbour"));
    save({stored});
    makeView();
    view->open(stored);
    emit view->todayView().droppingFileChanged(true);
    view->toggleSearch();

    DropOverlay& overlay = view->dropOverlay();
    EXPECT_TRUE(view->isDroppingFile());
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(overlay.acceptDrops());
    const QObjectList layers = view->content().children();
    const auto at = [&](QObject* layer) { return layers.indexOf(layer); };
    ASSERT_NE(view->expandedSummary(), nullptr);
    ASSERT_NE(view->searchPopup(), nullptr);
    EXPECT_LT(at(view->currentPanel().parentWidget()), at(view->expandedSummary()));
    EXPECT_LT(at(view->expandedSummary()), at(&overlay));
    EXPECT_LT(at(&overlay), at(view->searchPopup()));

    // Opening another summary keeps the order.
    view->searchPopup()->open(summary(QStringLiteral("Lighthouse")));
    view->toggleSearch();
    const QObjectList again = view->content().children();
    EXPECT_LT(again.indexOf(view->expandedSummary()), again.indexOf(&overlay));
    EXPECT_LT(again.indexOf(&overlay), again.indexOf(view->searchPopup()));

    emit view->todayView().droppingFileChanged(false);
    EXPECT_FALSE(overlay.isVisible());
}

// Stands where the Today panel takes drops: it accepts file drags, records
// what reaches it and tells the window about the drag, as the panel does.
class DropProbe final : public QWidget {
public:
    explicit DropProbe(DashboardTodayView& today)
        : QWidget(&today)
        , m_today(today) {
        setAcceptDrops(true);
        setGeometry(today.rect());
        show();
    }

    QList<QEvent::Type> received;
    QList<QUrl> dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        received.append(event->type());
        event->acceptProposedAction();
        emit m_today.droppingFileChanged(true);
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        received.append(event->type());
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent* event) override {
        received.append(event->type());
        emit m_today.droppingFileChanged(false);
    }
    void dropEvent(QDropEvent* event) override {
        received.append(event->type());
        dropped = event->mimeData()->urls();
        event->acceptProposedAction();
        emit m_today.droppingFileChanged(false);
    }

private:
    DashboardTodayView& m_today;
};

// Files dragged onto the real window: the drag goes to the Today panel, the
// overlay shows over it and still lets the moves and the drop through to the
// panel beneath, and goes once the files are dropped.
TEST_F(DashboardViewTest, DragsAndDropsPassTheOverlayToTheTodayPanel) {
    makeView();
    auto* probe = new DropProbe(view->todayView());
    QFile text(folder->filePath(QStringLiteral("harbour.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("The ferry leaves at dawn.");
    text.close();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(text.fileName())});
    QWindow* window = view->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint at = view->content().mapTo(view.get(), view->content().rect().center());
    const auto send = [&](QEvent& event) { QCoreApplication::sendEvent(window, &event); };

    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    send(enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view->dropOverlay().isVisible());
    QDragMoveEvent move(at + QPoint(40, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    send(move);
    EXPECT_TRUE(view->dropOverlay().isVisible());
    QDropEvent drop(at + QPoint(40, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    send(drop);

    EXPECT_EQ(probe->received, (QList<QEvent::Type>{QEvent::DragEnter, QEvent::DragMove, QEvent::Drop}));
    EXPECT_EQ(probe->dropped, files.urls());
    EXPECT_FALSE(view->isDroppingFile());
    EXPECT_FALSE(view->dropOverlay().isVisible());
}

// The same drag through the real window, now to the real Today panel and its
// queue: the text file is summarised by the model peer, stored and opened in
// the expanded view; the web page dropped with it is not a type the queue takes.
TEST_F(DashboardViewTest, FilesDroppedOnTheWindowAreSummarisedStoredAndOpened) {
    peer->answer = [](const QString& prompt) {
        if (prompt.contains(QStringLiteral("suggested questions")))
            return QStringList{QStringLiteral("Question: When does the ferry leave?")};
        return QStringList{QStringLiteral("Header: Harbour\nSummary:\n- The ferry leaves at dawn.")};
    };
    makeView();
    const auto write = [&](const QString& name, const QByteArray& body) {
        QFile file(folder->filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
        return QUrl::fromLocalFile(file.fileName());
    };
    // Long enough to make a chunk for the model.
    const QUrl text =
        write(QStringLiteral("harbour.txt"),
              QByteArray("The ferry leaves the eastern pier at dawn and returns at dusk. ").repeated(6));
    const QUrl page = write(QStringLiteral("harbour.html"),
                            "<html><head><title>Harbour</title></head><body>The ferry.</body></html>");
    QMimeData files;
    files.setUrls({text, page});
    QWindow* window = view->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint at = view->content().mapTo(view.get(), view->content().rect().center());
    const auto send = [&](QEvent& event) { QCoreApplication::sendEvent(window, &event); };

    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    send(enter);
    EXPECT_TRUE(view->dropOverlay().isVisible());
    QDragMoveEvent move(at + QPoint(40, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    send(move);
    QDropEvent drop(at + QPoint(40, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    send(drop);
    EXPECT_FALSE(view->dropOverlay().isVisible());

    waitUntil([&] { return view->expandedSummary() != nullptr; }, 60s);
    ASSERT_TRUE(view->selectedSummary().has_value());
    EXPECT_EQ(view->selectedSummary()->url(), text);
    const QHash<QString, Summary> stored = await(database->appData()).summaries;
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.begin()->url(), text);
    EXPECT_EQ(view->todayView().importQueue().waitingCount(), 0);
}

// The toolbar: the settings button inverts the settings' visibility, the
// bug-report button asks for the feedback window.
TEST_F(DashboardViewTest, TheToolbarButtonsToggleTheSettingsAndAskForFeedback) {
    makeView();
    view->settingsButton().click();
    EXPECT_TRUE(settingsVisible);
    view->settingsButton().click();
    EXPECT_FALSE(settingsVisible);
    ASSERT_NE(view->bugReportButton().button(), nullptr);
    view->bugReportButton().button()->click();
    EXPECT_EQ(bugReports, 1);
}

} // namespace
