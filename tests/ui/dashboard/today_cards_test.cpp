// The Today panel's row of cards as a user meets it on a laptop's screen,
// where the day's fourth card lies past the window's edge: the wheel moves
// the row, a card reached with the keyboard comes into view, and a card out
// of view is not showing on the accessibility tree. And a kept meeting's
// Retry that fails says why on its card in words the user can act on.

#include "today_panel_fixture.h"

#include "ui/cards/summary_card.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/shell/layout_constants.h"
#include "ui/shell/shell_texts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

using namespace kavro;
using namespace kavro::test;

namespace {

// A meeting of `words` spoken words kept without a summary, its transcript
// written to `path`.
Summary keptMeeting(const QDateTime& date, const QString& path, int words = 400) {
    QFile transcript(path);
    EXPECT_TRUE(transcript.open(QIODevice::WriteOnly));
    QStringList spoken;
    for (int i = 0; i < words; ++i)
        spoken.append(QStringLiteral("budget"));
    transcript.write(spoken.join(u' ').toUtf8());
    Summary meeting;
    meeting.setTitle(QStringLiteral("Budget Review"));
    meeting.setSummaryType(SummaryType::meeting);
    meeting.setOriginalWordLength(words);
    meeting.setDate(date);
    meeting.setUserModificationDate(date);
    meeting.setContent({});
    meeting.setUrl(QUrl::fromLocalFile(path));
    return meeting;
}

class TodayRowTest : public TodayPanelTest {
protected:
    // The day's four cards, three articles and, last (the oldest), a kept
    // meeting with its Retry, in the panel of a dashboard window as wide as
    // it first opens on a 1366 x 768 screen and as tall as the screen beside
    // a 48-point desktop panel lets it be: the fourth card lies wholly past
    // the edge.
    DashboardTodayView& openLaptopDay() {
        clock.advance(std::chrono::milliseconds(clock.now().msecsTo(kNow)));
        QList<Summary> day;
        for (int hour : {14, 13, 12}) {
            Summary article = summary(QStringLiteral("Harbour news at %1").arg(hour));
            article.setDate(QDateTime(kNow.date(), QTime(hour, 0)));
            article.setUserModificationDate(article.date());
            day.append(article);
        }
        day.append(keptMeeting(QDateTime(kNow.date(), QTime(9, 0)),
                               folder->filePath(QStringLiteral("Budget Review.txt"))));
        save(day);
        const LayoutConstants laptop = LayoutConstants::forScreenFrame(QSizeF(1366, 768));
        DashboardTodayView& panel =
            open(qRound(laptop.defaultMainWindowWidth), (768 - 48) - (DashboardView::kBandHeight + 1),
                 QStringLiteral("Ada"), summaryEngine.get());
        EXPECT_EQ(panel.cards().size(), 4);
        return panel;
    }

    static QScrollArea& rowOf(DashboardTodayView& panel) {
        // The cards lie on the row's content, in its viewport, in the scroll area.
        auto* area =
            qobject_cast<QScrollArea*>(panel.cards().first()->parentWidget()->parentWidget()->parentWidget());
        EXPECT_NE(area, nullptr);
        return *area;
    }

    static QRect placeInView(QScrollArea& row, const QWidget& card) {
        return {card.mapTo(row.viewport(), QPoint(0, 0)), card.size()};
    }
    static bool wholeInView(QScrollArea& row, const QWidget& card) {
        return row.viewport()->rect().contains(placeInView(row, card));
    }
    static bool outOfView(QScrollArea& row, const QWidget& card) {
        return !row.viewport()->rect().intersects(placeInView(row, card));
    }

    // One notch of a wheel, as the desktop delivers it to the window, over the middle of the row.
    static void turnWheel(DashboardTodayView& panel, QPoint angle, Qt::KeyboardModifiers modifiers) {
        const QWidget& view = *rowOf(panel).viewport();
        const QPointF at = view.mapTo(panel.window(), view.rect().center());
        QWheelEvent wheel(at, panel.window()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // From the desktop, as QTest's presses are (sendEvent would say otherwise): the widget under
        // the pointer passes it on to what holds it.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(panel.window()->windowHandle(), &wheel);
    }
};

struct WheelCase {
    const char* name;
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
    // Where the row starts: at its end, else at its start.
    bool fromEnd;
};

class TodayRowWheelTest : public TodayRowTest, public ::testing::WithParamInterface<WheelCase> {};

// Each wheel moves the row a step (Shift as the wheel alone, not a page),
// and turned on to the end it brings the last card whole into view.
TEST_P(TodayRowWheelTest, TheWheelOverTheRowMovesItAStepAtATime) {
    const WheelCase& c = GetParam();
    DashboardTodayView& panel = openLaptopDay();
    QScrollArea& row = rowOf(panel);
    QScrollBar& bar = *row.horizontalScrollBar();
    ASSERT_GT(bar.maximum(), 0) << "the four cards do not fit";
    ASSERT_TRUE(outOfView(row, *panel.cards().last())) << "the fourth card lies past the edge";
    bar.setValue(c.fromEnd ? bar.maximum() : 0);

    const int before = bar.value();
    turnWheel(panel, c.angle, c.modifiers);
    const int moved = bar.value() - before;
    EXPECT_NE(moved, 0);
    EXPECT_EQ(moved > 0, !c.fromEnd) << "on from the start, back from the end";
    EXPECT_LT(std::abs(moved), row.viewport()->width() / 2) << "a step, not a page";

    for (int notch = 0; notch < 100 && bar.value() != (c.fromEnd ? 0 : bar.maximum()); ++notch)
        turnWheel(panel, c.angle, c.modifiers);
    EXPECT_TRUE(wholeInView(row, c.fromEnd ? *panel.cards().first() : *panel.cards().last()));
}

INSTANTIATE_TEST_SUITE_P(
    Wheels, TodayRowWheelTest,
    ::testing::Values(WheelCase{"DownOn", {0, -120}, Qt::NoModifier, false},
                      WheelCase{"ShiftDownOn", {0, -120}, Qt::ShiftModifier, false},
                      WheelCase{"UpBack", {0, 120}, Qt::NoModifier, true},
                      WheelCase{"ShiftUpBack", {0, 120}, Qt::ShiftModifier, true},
                      // A horizontal wheel (or a touchpad) moved it already, and still does.
                      WheelCase{"SidewaysOn", {-120, 0}, Qt::NoModifier, false}),
    [](const auto& info) { return std::string(info.param.name); });

class TodayRowFocusTest : public TodayRowTest, public ::testing::WithParamInterface<Qt::Key> {};

// The kept meeting's Retry, in the card past the edge, reached with Tab or
// with Shift+Tab (from outside the row, or from its cards), brings its card
// whole into view.
TEST_P(TodayRowFocusTest, ACardWhoseRetryTakesTheFocusComesWholeIntoView) {
    DashboardTodayView& panel = openLaptopDay();
    panel.activateWindow();
    ASSERT_TRUE(kavro::test::waitForActive(&panel));
    QScrollArea& row = rowOf(panel);
    SummaryCard& last = *panel.cards().last();
    QAbstractButton& retry = last.retryButton();
    ASSERT_TRUE(retry.isVisible());
    ASSERT_TRUE(outOfView(row, last));

    panel.setFocus();
    for (int i = 0; i < 30 && QApplication::focusWidget() != &retry; ++i)
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &panel,
                        GetParam());
    ASSERT_EQ(QApplication::focusWidget(), &retry);
    EXPECT_TRUE(wholeInView(row, last))
        << "the card at " << placeInView(row, last).x() << ".." << placeInView(row, last).right()
        << " in a view " << row.viewport()->width() << " wide";
}

INSTANTIATE_TEST_SUITE_P(Keys, TodayRowFocusTest, ::testing::Values(Qt::Key_Tab, Qt::Key_Backtab),
                         [](const auto& info) { return info.param == Qt::Key_Tab ? "Tab" : "ShiftTab"; });

// The accessibility tree tells a card wholly outside the view as offscreen,
// which the desktop's bus reads as not showing, and a card in view or cut by
// the edge as on screen; scrolling changes which.
TEST_F(TodayRowTest, ACardOutOfViewIsNotShowingOnTheAccessibilityTree) {
    DashboardTodayView& panel = openLaptopDay();
    QScrollArea& row = rowOf(panel);
    QScrollBar& bar = *row.horizontalScrollBar();
    for (int value : {0, bar.maximum()}) {
        bar.setValue(value);
        int outside = 0;
        for (SummaryCard* card : panel.cards()) {
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(card);
            ASSERT_NE(access, nullptr);
            SCOPED_TRACE(access->text(QAccessible::Name).toStdString() + " scrolled to " +
                         std::to_string(value));
            const QAccessible::State state = access->state();
            EXPECT_EQ(state.offscreen, outOfView(row, *card));
            EXPECT_FALSE(state.invisible) << "it is there, only scrolled away";
            outside += outOfView(row, *card) ? 1 : 0;
        }
        EXPECT_GE(outside, 1) << "a card lies wholly outside the view";
    }
}

// A kept meeting's Retry that fails says why on its card, also after the
// application started again, in the words of the card's other causes.
struct RetryFailure {
    const char* name;
    // Makes the Retry fail, given the model and the transcript's path.
    std::function<void(LocalModelPeer&, const QString&)> spoil;
    const char* cause;
};

class TodayRetryFailureTest : public TodayPanelTest, public ::testing::WithParamInterface<RetryFailure> {};

TEST_P(TodayRetryFailureTest, TheCardSaysWhyTheRetryFailed) {
    clock.advance(std::chrono::milliseconds(clock.now().msecsTo(kNow)));
    const QString transcript = folder->filePath(QStringLiteral("Budget Review.txt"));
    const Summary meeting = keptMeeting(QDateTime(kNow.date(), QTime(9, 0)), transcript);
    save({meeting});
    const QString cause = QString::fromLatin1(GetParam().cause);
    const auto cardIn = [&meeting](DashboardTodayView& panel) -> SummaryCard* {
        for (SummaryCard* shown : panel.cards())
            if (shown->summary().id() == meeting.id())
                return shown;
        return nullptr;
    };
    {
        DashboardTodayView& panel = open(1000, 800, QStringLiteral("Ada"), summaryEngine.get());
        SummaryCard* card = cardIn(panel);
        ASSERT_NE(card, nullptr);
        GetParam().spoil(*peer, transcript);
        const std::optional<QRectF> pill = card->retryRect();
        ASSERT_TRUE(pill);
        QTest::mouseClick(card, Qt::LeftButton, {}, pill->center().toPoint());
        waitUntil([&] { return !card->notice().busy; });
        EXPECT_EQ(card->notice().detail, cause);
        EXPECT_TRUE(card->notice().offersRetry);
    }
    // Started again: the cause was kept.
    view.reset();
    summaryEngine.reset();
    startEngines([]() -> QCoro::Task<QUrl> { co_return QUrl(); });
    DashboardTodayView& panel = open(1000, 800, QStringLiteral("Ada"), summaryEngine.get());
    waitUntil([&] { return cardIn(panel) != nullptr && cardIn(panel)->notice().detail == cause; });
    EXPECT_EQ(cardIn(panel)->notice().detail, cause);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, TodayRetryFailureTest,
    ::testing::Values(RetryFailure{"ModelAnswersNothingUsable",
                                   [](LocalModelPeer& model, const QString&) {
                                       model.answer = [](const QString&) {
                                           return QStringList{QStringLiteral("I cannot help with that.")};
                                       };
                                   },
                                   ShellTexts::causeEmptyAnswer},
                      RetryFailure{"TranscriptGone",
                                   [](LocalModelPeer&, const QString& path) { QFile::remove(path); },
                                   ShellTexts::causeTranscriptMissing}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
