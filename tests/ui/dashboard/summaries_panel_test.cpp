#include "dashboard_engines_fixture.h"

#include "support/window_waits.h"
#include "ui/cards/summary_card.h"
#include "ui/dashboard/summaries_panel.h"
#include "ui/dashboard/summary_cell.h"
#include "ui/dashboard/summary_grid.h"
#include "ui/design/async_button.h"
#include "ui/design/checkboxes.h"
#include "ui/design/cross_fade.h"
#include "ui/design/floating_menu.h"
#include "ui/design/styled_button.h"
#include "ui/symbols/symbol_view.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace kavro;
using namespace kavro::test;

namespace {

class SummariesPanelTest : public DashboardTest {
protected:
    void SetUp() override {
        DashboardTest::SetUp();
        for (int i = 0; i < 6; ++i)
            summaries.append(summary(QStringLiteral("Summary %1").arg(i), SummaryType::pdf, i + 1));
        save(summaries);
        model = makeModel();
        const auto themes = ThemeFactory::selectableThemes();
        panel = std::make_unique<SummariesPanel>(*model, QList<ThemeFile>(themes.begin(), themes.end()));
        panel->resize(1000, 800);
        panel->show();
        ASSERT_TRUE(kavro::test::waitForExposed(panel.get()));
    }

    void TearDown() override {
        panel.reset();
        model.reset();
        DashboardTest::TearDown();
    }

    void clickCell(qsizetype index) {
        SummaryGrid& grid = panel->grid();
        QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.cellRect(index).center().toPoint());
    }

    QList<Summary> summaries;
    std::unique_ptr<SummariesPanelModel> model;
    std::unique_ptr<SummariesPanel> panel;
};

TEST_F(SummariesPanelTest, HeaderCountsTheSummariesShown) {
    EXPECT_EQ(panel->countLabel().text(), QStringLiteral("6 Summaries"));
    EXPECT_EQ(panel->timeSavedLabel().text(), QStringLiteral("6 minutes saved"));
    model->toggleFilter(FilterOption::meeting);
    EXPECT_EQ(panel->countLabel().text(), QStringLiteral("0 Summaries"));
    EXPECT_EQ(panel->timeSavedLabel().text(), QStringLiteral("0 minutes saved"));
    EXPECT_TRUE(panel->headerButtons().isEnabled());
}

TEST_F(SummariesPanelTest, ACellClickOpensOutsideEditingAndSelectsWhileEditing) {
    QSignalSpy opened(model.get(), &SummariesPanelModel::summaryOpened);
    clickCell(0);
    ASSERT_EQ(opened.size(), 1);
    // Most recent first: the last one saved.
    EXPECT_EQ(opened.at(0).at(0).value<Summary>().id(), summaries.last().id());

    panel->selectToggle().click();
    EXPECT_TRUE(model->isEditing());
    EXPECT_TRUE(panel->selectCheckbox().isSelected());
    clickCell(1);
    // The checkbox corner does the same as the card.
    const QRectF box = SummaryCellPainter::checkboxRect(panel->grid().cellRect(2));
    QTest::mouseClick(&panel->grid(), Qt::LeftButton, {}, box.center().toPoint());
    EXPECT_EQ(model->selection(), (QStringList{summaries.at(4).id(), summaries.at(3).id()}));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(SummariesPanelTest, TheToolbarShowsWhileSomethingIsSelectedAndEscapeClearsIt) {
    EXPECT_TRUE(panel->toolbar().isHidden());
    model->setEditing(true);
    EXPECT_TRUE(panel->toolbar().isHidden());
    for (int i = 0; i < 4; ++i)
        clickCell(i);
    EXPECT_FALSE(panel->toolbar().isHidden());
    EXPECT_EQ(panel->deselectAllButton().text(), QStringLiteral("Deselect all (4)"));

    QTest::keyClick(panel.get(), Qt::Key_Escape);
    EXPECT_TRUE(model->selection().isEmpty());
    EXPECT_FALSE(model->isEditing());
    EXPECT_FALSE(panel->selectCheckbox().isSelected());
    EXPECT_TRUE(panel->toolbar().isHidden());
}

TEST_F(SummariesPanelTest, DeleteIsDisabledWhileADeletionRuns) {
    model->setEditing(true);
    clickCell(0);
    EXPECT_TRUE(panel->deleteButton().isEnabled());
    // A deletion the store finishes before it is awaited ends within the
    // click, so the button is looked at as the deletion starts (the panel
    // hears of it first: it connected first).
    std::optional<bool> enabledWhileDeleting;
    QObject::connect(model.get(), &SummariesPanelModel::deletingChanged, panel.get(), [&](bool deleting) {
        if (deleting)
            enabledWhileDeleting = panel->deleteButton().isEnabled();
    });
    panel->deleteButton().click();
    EXPECT_EQ(enabledWhileDeleting, std::optional<bool>(false));
    waitUntil([&] { return !model->isDeleting(); }, 30s);
    EXPECT_TRUE(panel->deleteButton().isEnabled());
    EXPECT_EQ(panel->countLabel().text(), QStringLiteral("5 Summaries"));
    EXPECT_TRUE(panel->toolbar().isHidden());
    EXPECT_TRUE(panel->selectCheckbox().isSelected());
}

// The toolbar is white in both palettes and the filter menu takes the
// window's colours: their labels and marks stay readable in each.
TEST_F(SummariesPanelTest, ToolbarLabelsAndFilterMarksReadInBothPalettes) {
    model->setEditing(true);
    clickCell(0);
    model->toggleFilter(FilterOption::pdf);
    for (const DesktopPalette& p : {kLightDesktop, kDarkDesktop}) {
        panel->setPalette(p.palette());
        EXPECT_GE(drawnContrast(panel->deleteButton(), Qt::white), 4.5) << p.name;
        EXPECT_GE(drawnContrast(panel->deselectAllButton(), Qt::white), 4.5) << p.name;
        int marks = 0;
        for (SymbolView* mark : panel->filterMenu().panel().findChildren<SymbolView*>()) {
            if (!(mark->symbol() == SFSymbol(SFSymbol::checkmark)) || mark->isHidden())
                continue;
            ++marks;
            EXPECT_GE(drawnContrast(*mark, p.window), 3.0) << p.name;
        }
        EXPECT_EQ(marks, 1) << "the chosen option's mark";
    }
}

TEST_F(SummariesPanelTest, TheGridTakesTheWholeListsHeightAndCentresItsColumns) {
    const SummaryGrid::Geometry geometry = SummaryGrid::geometryFor(1000);
    EXPECT_EQ(geometry.columns, 2);
    EXPECT_EQ(geometry.cellWidth, 445);
    EXPECT_EQ(geometry.cellHeight, 270);
    EXPECT_NEAR(geometry.left + geometry.cell(1).right(), 1000, 1); // equal margins
    EXPECT_EQ(panel->grid().heightForWidth(1000), static_cast<int>(2 * 20 + 3 * 270 + 2 * 24));
    // Narrower than one column: one narrower card at the card's ratio.
    const SummaryGrid::Geometry narrow = SummaryGrid::geometryFor(300);
    EXPECT_EQ(narrow.columns, 1);
    EXPECT_EQ(narrow.cellWidth, 260);
}

TEST_F(SummariesPanelTest, AThemeColourPastTheListWrapsAround) {
    const auto themes = ThemeFactory::selectableThemes();
    const std::pair<qint64, std::size_t> cases[] = {{0, 0}, {4, 4}, {5, 0}, {7, 2}};
    for (const auto& [stored, expected] : cases) {
        Summary s = summary(QStringLiteral("s"));
        s.setThemeColor(stored);
        EXPECT_EQ(panel->grid().themeFor(s), themes.at(expected)) << stored;
    }
}

// Whether the cell at `index` shows a checked box: its fill is the theme's accent.
bool showsChecked(SummaryGrid& grid, qsizetype index, const ThemeFile& theme) {
    const QImage image = grid.grab().toImage();
    const QRectF box = SummaryCellPainter::checkboxRect(grid.cellRect(index));
    const QColor pixel =
        image.pixelColor((box.topLeft() + QPointF(4, 10)).toPoint() * image.devicePixelRatio());
    const QColor accent = theme.juice().resolve(grid.palette());
    return std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green()) +
               std::abs(pixel.blue() - accent.blue()) <
           24;
}

TEST_F(SummariesPanelTest, ACellLooksSelectedExactlyWhileItsIdIsSelected) {
    SummaryGrid& grid = panel->grid();
    model->setEditing(true);
    waitUntil([&] { return !grid.isAnimating(); }); // the checkboxes fade in
    const Summary first = model->displayedSummaries().at(0);
    const ThemeFile theme = grid.themeFor(first);
    EXPECT_FALSE(showsChecked(grid, 0, theme));
    model->activate(first);
    EXPECT_TRUE(showsChecked(grid, 0, theme));

    // Edited elsewhere while selected: a newer copy is published, still the same summary.
    Summary edited = first;
    edited.setUserModificationDate(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    await(database->updateSummaries({edited}));
    ASSERT_EQ(model->displayedSummaries().at(0).id(), first.id());
    EXPECT_TRUE(showsChecked(grid, 0, theme));

    model->activate(edited);
    EXPECT_TRUE(model->selection().isEmpty());
    EXPECT_FALSE(showsChecked(grid, 0, theme));
}

TEST_F(SummariesPanelTest, CheckboxesAndTheToolbarFadeWhileTheSelectionChangesAtOnce) {
    ManualAnimationDriver driver;
    SummaryGrid& grid = panel->grid();
    const QImage start = test::frameOf(grid);
    model->setEditing(true);
    EXPECT_EQ(grid.checkboxOpacity(), 0.0) << "no jump on the first frame";
    driver.play(100);
    EXPECT_GT(grid.checkboxOpacity(), 0.0);
    EXPECT_LT(grid.checkboxOpacity(), 1.0);
    // A click while they fade in already selects.
    clickCell(0);
    EXPECT_EQ(model->selection(), QStringList{summaries.last().id()});
    EXPECT_FALSE(panel->toolbar().isHidden()) << "the toolbar is there at once";
    EXPECT_EQ(CrossFadeLayer::over(*panel).size(), 1) << "only its look fades in";
    driver.play(1500);
    EXPECT_EQ(grid.checkboxOpacity(), 1.0);
    EXPECT_TRUE(CrossFadeLayer::over(*panel).isEmpty());
    EXPECT_EQ(test::runningAnimations(*panel), 0);

    // A click on a checkbox changes its look with the default animation.
    const Summary second = model->displayedSummaries().at(1);
    const QRectF box = SummaryCellPainter::checkboxRect(grid.cellRect(1));
    QTest::mouseClick(&grid, Qt::LeftButton, {}, box.center().toPoint());
    EXPECT_TRUE(model->isSelected(second.id()));
    EXPECT_TRUE(grid.isAnimating());
    driver.play(150);
    EXPECT_FALSE(showsChecked(grid, 1, grid.themeFor(second))) << "half way between the two looks";
    driver.play(1000);
    EXPECT_TRUE(showsChecked(grid, 1, grid.themeFor(second)));
    EXPECT_FALSE(grid.isAnimating());

    // Deselect all: everything fades out from where it is, to the instant switch's look.
    model->deselectAll();
    EXPECT_TRUE(panel->toolbar().isHidden());
    driver.play(80);
    const qreal turning = grid.checkboxOpacity();
    model->setEditing(true);
    EXPECT_EQ(grid.checkboxOpacity(), turning) << "turned back without a jump";
    model->setEditing(false);
    driver.play(1500);
    EXPECT_EQ(grid.checkboxOpacity(), 0.0);
    EXPECT_EQ(test::runningAnimations(*panel), 0);

    QEvent leave(QEvent::Leave); // the pointer that clicked moves away
    QApplication::sendEvent(&grid, &leave);
    EXPECT_EQ(test::frameOf(grid), start) << "back to exactly how it looked before editing";
}

// The grid's cell of a meeting kept without a summary: no minutes in the
// header, its Retry (and only the pill) summarises it again; editing turns
// the pill into part of the card.
class UnsummarizedCellTest : public DashboardEnginesTest {
protected:
    void SetUp() override {
        DashboardTest::SetUp();
        peer->answer = [](const QString&) {
            return QStringList{QStringLiteral("Header: Harbour\nSummary:\n- The ferry leaves at dawn.")};
        };
        startEngines([]() -> QCoro::Task<QUrl> { co_return QUrl(); });
        const QString transcript = folder->filePath(QStringLiteral("Planning.txt"));
        QFile file(transcript);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("ferry ").repeated(1000).toUtf8());
        file.close();
        meeting = summary(QStringLiteral("Planning"), SummaryType::meeting, 2, 1000);
        meeting.setContent({});
        meeting.setUrl(QUrl::fromLocalFile(transcript));
        save({summary(QStringLiteral("Harbour"), SummaryType::pdf, 1), meeting});
        SummariesPanelEnvironment env = environment();
        env.summaryEngine = summaryEngine.get();
        model = std::make_unique<SummariesPanelModel>(std::move(env));
        const auto themes = ThemeFactory::selectableThemes();
        panel = std::make_unique<SummariesPanel>(*model, QList<ThemeFile>(themes.begin(), themes.end()));
        panel->resize(1000, 800);
        panel->show();
        ASSERT_TRUE(kavro::test::waitForExposed(panel.get()));
    }

    void TearDown() override {
        panel.reset();
        model.reset();
        DashboardEnginesTest::TearDown();
    }

    // The meeting's cell is the first: it is the most recent.
    [[nodiscard]] QPointF retryPoint() const {
        const std::optional<QRectF> pill =
            SummaryCellPainter(panel->grid())
                .retryRect(panel->grid().cellRect(0), model->displayedSummaries().at(0),
                           model->notice(meeting));
        EXPECT_TRUE(pill);
        return pill ? pill->center() : QPointF();
    }

    Summary meeting;
    std::unique_ptr<SummariesPanelModel> model;
    std::unique_ptr<SummariesPanel> panel;
};

TEST_F(UnsummarizedCellTest, OnlyThePillRetriesAndTheMinutesCountOnceSummarised) {
    ASSERT_EQ(model->displayedSummaries().at(0).id(), meeting.id());
    EXPECT_EQ(panel->timeSavedLabel().text(), QStringLiteral("1 minute saved")) << "only the PDF counts";
    EXPECT_TRUE(model->notice(meeting).offersRetry);
    QSignalSpy opened(model.get(), &SummariesPanelModel::summaryOpened);

    // While editing, a click on the pill selects the cell like anywhere on the card.
    model->setEditing(true);
    QTest::mouseClick(&panel->grid(), Qt::LeftButton, {}, retryPoint().toPoint());
    EXPECT_EQ(model->selection(), QStringList{meeting.id()});
    EXPECT_FALSE(summaryEngine->isSummarizing(meeting.id()));
    model->setEditing(false);

    QTest::mouseClick(&panel->grid(), Qt::LeftButton, {}, retryPoint().toPoint());
    EXPECT_TRUE(opened.isEmpty()) << "the pill does not open the entry";
    EXPECT_TRUE(summaryEngine->isSummarizing(meeting.id()));
    EXPECT_TRUE(model->notice(meeting).busy);
    const auto shown = [&]() -> std::optional<Summary> {
        for (const Summary& s : model->displayedSummaries())
            if (s.id() == meeting.id())
                return s;
        return std::nullopt;
    };
    waitUntil([&] { return shown() && !shown()->isWithoutSummary(); });
    EXPECT_EQ(panel->timeSavedLabel().text(), QStringLiteral("9 minutes saved"));
    EXPECT_EQ(model->displayedSummaries().size(), 2);
}

} // namespace

// A cell's checkbox lies on its card, not on the window: its border, its
// fill and its tick keep 3:1 there, in every theme, on a light and a dark
// desktop, unchecked, previewing its tick and checked (the white tick on a
// pale theme's fill and the pale theme's border on its own card did not).
TEST(SummaryCellPainterTest, CheckboxesReadOnTheirCardsInEveryThemeAndState) {
    Summary summary;
    summary.setTitle(QStringLiteral("Tide tables explained"));
    summary.setContent({{QStringLiteral("Key points"), QStringLiteral("High water at noon.")}});
    const QRectF cell(0, 0, 445, 270);
    const QRect box = SummaryCellPainter::checkboxRect(cell).toAlignedRect();
    for (const QPalette& desktop : {lightThemePalette(), darkThemePalette()}) {
        QWidget host;
        host.setPalette(desktop);
        SummaryCellPainter cells(host);
        for (const ThemeFile& theme : ThemeFactory::selectableThemes()) {
            for (const auto& [selected, hovering] : {std::pair{false, false}, {false, true}, {true, false}}) {
                SCOPED_TRACE(testing::Message() << theme.id().toStdString() << " on "
                                                << desktop.color(QPalette::Window).name().toStdString()
                                                << (selected   ? " checked"
                                                    : hovering ? " previewing"
                                                               : " empty"));
                QImage image(cell.size().toSize(), QImage::Format_ARGB32_Premultiplied);
                image.fill(desktop.color(QPalette::Window));
                {
                    QPainter painter(&image);
                    SummaryCellState state;
                    state.editing = true;
                    state.selected = selected;
                    state.hovering = hovering;
                    cells.paint(painter, cell, summary, theme, state);
                }
                // The box and the card around it: the edge against the card.
                EXPECT_GE(inkContrast(image.copy(box.adjusted(-6, -6, 6, 6))), 3.0);
                // The box alone: the tick against the fill.
                if (selected) {
                    EXPECT_GE(inkContrast(image.copy(box.adjusted(3, 3, -3, -3))), 3.0);
                }
            }
        }
    }
}
