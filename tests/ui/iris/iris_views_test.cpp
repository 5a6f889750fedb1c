// The panel's views under offscreen: the root shows the page of each state at
// the top-right corner, the pills reveal their close buttons on hover, the
// error view binds its model, and the partial summary grows in place, shows
// model text as plain text and lays out only what changed.

#include "iris_test_fixture.h"
#include "ui/design/loading_indicators.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/iris/available_summary_view.h"
#include "ui/iris/available_summary_view_model.h"
#include "ui/iris/close_button.h"
#include "ui/iris/corner_shading_view.h"
#include "ui/iris/error_view.h"
#include "ui/iris/error_view_model.h"
#include "ui/iris/iris_background.h"
#include "ui/iris/iris_root_view.h"
#include "ui/iris/loading_view.h"
#include "ui/iris/partial_summary_column.h"
#include "ui/iris/partial_summary_model.h"
#include "ui/iris/partial_summary_view.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <cstdio>

using namespace kavro;
using namespace kavro::test;

namespace {

class IrisViewsTest : public IrisFixture {
protected:
    void set(IrisViewState state) {
        await(iris.updateState(std::move(state)));
        QApplication::processEvents();
    }
    void hover(QWidget& widget) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(&widget, &enter);
    }
    void leave(QWidget& widget) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&widget, &event);
    }
};

} // namespace

TEST_F(IrisViewsTest, RootShowsThePageOfEachStateAtTheTopRight) {
    IrisRootView root(environment());
    root.show();
    EXPECT_EQ(root.size(), QSize(600, static_cast<int>(constants.panelHeight)));
    EXPECT_EQ(root.pageView(), nullptr) << "nothing at start";

    set(IrisViewState::summaryAvailable());
    ASSERT_TRUE(qobject_cast<AvailableSummaryView*>(root.pageView()));
    EXPECT_TRUE(root.cornerShading());
    EXPECT_EQ(root.pageGeometry().right(), 600 - 5 - 1);
    EXPECT_EQ(root.pageGeometry().top(), 5);
    const QPointF glow = root.cornerShading()->glowCentre(QRectF(root.pageGeometry()));
    EXPECT_EQ(glow, QRectF(root.pageGeometry()).center() + QPointF(35, -35));

    set(IrisViewState::generatingSummary());
    ASSERT_TRUE(qobject_cast<LoadingView*>(root.pageView()));
    EXPECT_TRUE(root.cornerShading());

    set(IrisViewState::generatingSummary(
        partial(QStringLiteral("Solar"), {{QStringLiteral("A"), QStringLiteral("b")}})));
    auto* partialView = qobject_cast<PartialSummaryView*>(root.pageView());
    ASSERT_TRUE(partialView);
    EXPECT_FALSE(root.cornerShading());
    set(IrisViewState::generatingSummary(
        partial(QStringLiteral("Solar"), {{QStringLiteral("A"), QStringLiteral("b c")}})));
    EXPECT_EQ(root.pageView(), partialView) << "a new partial summary rebuilt the view";
    EXPECT_EQ(partialView->model().pieces().value(0).content, QStringLiteral("b c"));

    set(IrisViewState::error(ViewAppropriateError::wrapping(ViewAppropriateError::Kind::meetingsFailed,
                                                            std::runtime_error("mic"))));
    ASSERT_TRUE(qobject_cast<ErrorView*>(root.pageView()));
    EXPECT_EQ(root.pageGeometry().width(), 300);
    EXPECT_EQ(root.pageGeometry().right(), 600 - 5 - 1) << "the error card leaves the panel";
    EXPECT_GE(root.pageGeometry().height(), root.pageView()->heightForWidth(300));

    set(IrisViewState::meetingStarted());
    EXPECT_EQ(root.pageView(), nullptr) << "meeting pages show nothing until registered";
    root.setPageFactory(IrisPage::meetingPrompt, [](const IrisViewState&, IrisViewModel&) {
        auto label = std::make_unique<QLabel>(QStringLiteral("Record Audio"));
        return IrisPageView{std::move(label), true};
    });
    EXPECT_TRUE(qobject_cast<QLabel*>(root.pageView()));

    set(IrisViewState::none());
    EXPECT_EQ(root.pageView(), nullptr);
    // The pages that went fade out, then leave no visible children behind.
    waitUntil([&] {
        for (QObject* child : root.children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isHidden())
                return false;
        return true;
    });
}

TEST_F(IrisViewsTest, APageTurnedAwayWhileItFadesInFadesOutFromWhereItWas) {
    ManualAnimationDriver driver;
    IrisRootView root(environment());
    root.show();
    const auto opacity = [](QWidget* page) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect());
        return effect != nullptr ? effect->opacity() : 1.0;
    };

    set(IrisViewState::summaryAvailable());
    QPointer<QWidget> offer = root.pageView();
    ASSERT_TRUE(offer);
    EXPECT_EQ(opacity(offer), 0.0);
    driver.play(80); // part of the 0.2-second ease-out
    const qreal shown = opacity(offer);
    EXPECT_GT(shown, 0.0);
    EXPECT_LT(shown, 1.0);

    set(IrisViewState::generatingSummary());
    ASSERT_TRUE(offer);
    EXPECT_EQ(opacity(offer), shown) << "no jump where it turns";
    EXPECT_TRUE(offer->testAttribute(Qt::WA_TransparentForMouseEvents)) << "what goes takes no clicks";
    QWidget* loading = root.pageView();
    driver.play(300);
    EXPECT_TRUE(offer.isNull() || offer->isHidden());
    EXPECT_EQ(loading->graphicsEffect(), nullptr) << "fully shown, drawn directly again";
}

TEST_F(IrisViewsTest, PillsRevealTheirCloseButtonsOnHover) {
    IrisRootView root(environment());
    root.show();
    set(IrisViewState::summaryAvailable());
    auto* pill = qobject_cast<AvailableSummaryView*>(root.pageView());
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->height(), 32);
    EXPECT_TRUE(pill->closeButton()->isHidden());
    const int restWidth = pill->sizeHint().width();
    hover(*pill);
    EXPECT_FALSE(pill->closeButton()->isHidden());
    EXPECT_EQ(pill->closeButton()->sizeHint(), QSize(24, 24));
    EXPECT_EQ(pill->sizeHint().width(), restWidth - 16 + 10 + 24 + 4);
    leave(*pill);
    EXPECT_TRUE(pill->closeButton()->isHidden());

    set(IrisViewState::generatingSummary());
    auto* loading = qobject_cast<LoadingView*>(root.pageView());
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->closeButton()->isHidden());
    hover(*loading);
    EXPECT_FALSE(loading->closeButton()->isHidden());
    EXPECT_EQ(loading->closeButton()->x(), loading->indicator()->geometry().right() + 1 + 10);
}

TEST_F(IrisViewsTest, ErrorViewShowsTheFailureAsPlainText) {
    ErrorViewModel model(environment(),
                         ViewAppropriateError::wrapping(ViewAppropriateError::Kind::summaryGenerationFailed,
                                                        std::runtime_error("<b>%1</b>")));
    ErrorView view(model);
    view.show();
    EXPECT_EQ(view.width(), 300);
    EXPECT_EQ(view.kindLabel()->text(), QStringLiteral("SUMMARY"));
    EXPECT_EQ(view.codeLabel()->text(), QStringLiteral("500-0"));
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Oops..."));
    EXPECT_EQ(view.messageLabel()->text(), QStringLiteral("There was an error summarizing this page."));
    for (QLabel* label : {view.kindLabel(), view.codeLabel(), view.titleLabel(), view.messageLabel()})
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(view.retryButton()->isHidden()) << "no offer is held: Cancel alone";
    EXPECT_TRUE(view.cancelButton()->isEnabled());
    EXPECT_EQ(view.cancelButton()->width(), 300 - 32) << "Cancel alone fills the row";
}

TEST_F(IrisViewsTest, PartialSummaryGrowsUpToItsLimitThenScrolls) {
    PartialSummaryView view(constants.panelContentMaxHeight);
    view.show();
    const QString title = QStringLiteral("50% of <b>%1</b> & more");
    view.setSummary(*partial(title, {{QStringLiteral("Why"), QStringLiteral("Because.")}}));
    QApplication::processEvents();
    EXPECT_EQ(view.model().title(), title);
    EXPECT_EQ(view.width(), 300);
    const qreal column = view.column()->contentHeight();
    EXPECT_GT(column, 0.0);
    EXPECT_EQ(view.height(), static_cast<int>(std::ceil(column)) + 32)
        << "a short column fits with its padding";

    QList<SummaryContentPiece> pieces;
    for (int i = 0; i < 60; ++i)
        pieces.append({QStringLiteral("Section %1").arg(i), QStringLiteral("A line of text\nAnother line")});
    view.setSummary(*partial(title, pieces));
    QApplication::processEvents();
    EXPECT_EQ(view.height(), static_cast<int>(std::ceil(view.model().heightLimit())));
    EXPECT_EQ(view.model().heightLimit(), constants.panelContentMaxHeight - 64);
    EXPECT_GT(view.scrollView()->verticalScrollBar()->maximum(), 0) << "the long text does not scroll";
}

// A slow model holds the panel's one task while it writes; the card it
// streams into can be closed as the loading indicator before it: the summary
// is cancelled, the panel empties and the task lock is free for the next page.
TEST_F(IrisViewsTest, AStreamingSummaryCanBeClosedFromItsCard) {
    script->pieces = {QStringLiteral("Header: Solar power\nSummary:\n- Cheap"),
                      QStringLiteral(" and clean\n")};
    script->hold = true; // the first piece comes, then the model waits
    IrisRootView root(environment());
    root.show();
    offer();
    AvailableSummaryViewModel offerModel(environment());
    offerModel.create();
    waitUntil([&] { return qobject_cast<PartialSummaryView*>(root.pageView()) != nullptr; });
    auto* card = qobject_cast<PartialSummaryView*>(root.pageView());
    ASSERT_TRUE(card->closeButton()) << "a streaming summary has no way out";
    EXPECT_TRUE(card->closeButton()->isHidden()) << "shown only under the pointer";
    hover(*card);
    ASSERT_TRUE(card->closeButton()->isVisible());
    EXPECT_LE(card->closeButton()->geometry().right(), card->width() - PartialSummaryView::kCloseInset);
    EXPECT_TRUE(card->panelOutline().contains(QRectF(card->closeButton()->geometry())))
        << "the panel's shape lets clicks reach it";
    EXPECT_EQ(mediator.taskLockHolder(), QStringLiteral("SummaryEngine"));

    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    waitUntil([&] { return irisCase() == IrisViewState::Case::none; });
    EXPECT_FALSE(mediator.taskLockHolder()) << "the next page can be offered";
    ASSERT_FALSE(captures.empty());
    EXPECT_EQ(captures.back().event, QStringLiteral("canceledLoading"));
    const int sent = script->piecesSent;
    script->hold = false;
    waitUntil([&] { return script->running == 0; });
    QApplication::processEvents();
    EXPECT_EQ(irisCase(), IrisViewState::Case::none) << "the cancelled summary came back";
    EXPECT_LE(script->piecesSent, sent + 1) << "the stream was not cut";
}

TEST(PartialSummaryModel, ReportsTheFirstPieceThatChanged) {
    PartialSummaryModel model(600);
    std::vector<std::pair<int, bool>> reports;
    QObject::connect(&model, &PartialSummaryModel::changed,
                     [&](int first, bool title) { reports.emplace_back(first, title); });
    const SummaryContentPiece a{QStringLiteral("A"), QStringLiteral("one")};
    const SummaryContentPiece b{QStringLiteral("B"), QStringLiteral("two")};
    const SummaryContentPiece b2{QStringLiteral("B"), QStringLiteral("two three")};
    model.setSummary(*partial(QStringLiteral("T"), {a}));
    model.setSummary(*partial(QStringLiteral("T"), {a, b}));
    model.setSummary(*partial(QStringLiteral("T"), {a, b2}));
    model.setSummary(*partial(QStringLiteral("T"), {a, b2})); // nothing new: no report
    model.setSummary(*partial(QStringLiteral("U"), {a, b2}));
    EXPECT_EQ(reports, (std::vector<std::pair<int, bool>>{{0, true}, {1, false}, {1, false}, {2, true}}));
    EXPECT_EQ(model.frameHeight(100), 132);
    EXPECT_EQ(model.frameHeight(10000), 600 - 64);
}

// A partial summary of 10,000 characters written a few words at a time: each
// update lays out only the line being written and repaints only from there
// down, so its cost stays flat however long the summary already is.
TEST(PartialSummaryBenchmark, LongSummaryUpdatesIncrementally) {
    PartialSummaryView view(1000);
    view.show();
    const QString words = QStringLiteral("solar panels turn sunlight into power for homes and cities ");
    QList<SummaryContentPiece> finished;
    for (int i = 0; i < 12; ++i) {
        QString text;
        for (int line = 0; line < 6; ++line)
            text += words.repeated(2) + u'\n';
        finished.append({QStringLiteral("Section %1").arg(i), text.trimmed()});
    }
    const auto total = [&] {
        qsizetype size = 0;
        for (const auto& piece : finished)
            size += piece.header.size() + piece.content.size();
        return size;
    };
    ASSERT_LT(total(), 10000);
    QString writing;
    int updates = 0;
    qint64 paintNs = 0;
    qint64 worstNs = 0;
    int layoutsBefore = 0;
    int worstLayouts = 0;
    while (total() + writing.size() < 10000) {
        writing += QStringLiteral("word%1 ").arg(updates);
        QList<SummaryContentPiece> pieces = finished;
        pieces.append({QStringLiteral("Still writing"), writing});
        layoutsBefore = view.column()->layoutsMade();
        QElapsedTimer timer;
        timer.start();
        view.setSummary(*partial(QStringLiteral("A long page"), pieces));
        view.column()->repaint();
        const qint64 ns = timer.nsecsElapsed();
        // The first update lays out everything there is.
        if (updates > 0) {
            paintNs += ns;
            worstNs = std::max(worstNs, ns);
            worstLayouts = std::max(worstLayouts, view.column()->layoutsMade() - layoutsBefore);
        }
        ++updates;
    }
    std::printf("[ partial summary ] %d updates up to %lld characters: %.3f ms per update (layout + paint), "
                "worst %.3f ms, at most %d text layouts per update\n",
                updates, static_cast<long long>(total() + writing.size()), paintNs / 1e6 / (updates - 1),
                worstNs / 1e6, worstLayouts);
    EXPECT_LE(worstLayouts, 2) << "an update laid out more than the line being written";
}

TEST_F(IrisViewsTest, CornerGlowFollowsTheDesktopColourUnlessOverridden) {
    CornerShadingView desktop(-35, &appearance, std::nullopt);
    EXPECT_EQ(desktop.glowColor(), QColor::fromRgbF(0.25f, 0.38f, 0.7f)) << "before the desktop is sampled";
    EXPECT_TRUE(desktop.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QColor fixed(10, 200, 30);
    CornerShadingView overridden(0, &appearance, fixed);
    EXPECT_EQ(overridden.glowColor(), fixed);
    const QRectF caller(100, 100, 40, 20);
    EXPECT_EQ(overridden.glowCentre(caller), caller.center());
    EXPECT_EQ(desktop.glowCentre(caller), caller.center() + QPointF(35, -35));
    EXPECT_TRUE(desktop.geometryFor(caller).contains(
        QRectF(QPointF(0, 0), QSizeF(CornerShadingView::kCapsuleWidth, CornerShadingView::kCapsuleHeight))
            .translated(desktop.glowCentre(caller) -
                        QPointF(CornerShadingView::kCapsuleWidth / 2, CornerShadingView::kCapsuleHeight / 2))
            .toAlignedRect()))
        << "the widget cuts the glow";
}

TEST(IrisBackground, TintFollowsTheColourScheme) {
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    EXPECT_TRUE(IrisBackground::isLightScheme(light));
    EXPECT_FALSE(IrisBackground::isLightScheme(dark));
    EXPECT_EQ(IrisBackground::tint(true), Color::slateGrayHud.opacity(0.2));
    EXPECT_EQ(IrisBackground::tint(false), Color::charcoal.opacity(0.5));
}
