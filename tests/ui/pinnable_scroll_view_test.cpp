#include "support/window_waits.h"
#include "ui/design/pin_model.h"
#include "ui/design/pinnable_scroll_view.h"
#include "ui/design/scrim_scroll_view.h"

#include "ui_test_support.h"

#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using Report = PinModel::Report;

struct PinStep {
    qreal d;
    std::optional<Report> report;
    qreal offset;
    bool pinned;
};

struct PinCase {
    const char* name;
    std::vector<PinStep> steps;
};

class PinTable : public ::testing::TestWithParam<PinCase> {};

// A container 300 points high.
TEST_P(PinTable, PinsOutsideTheVisibleBandReportingEachChangeOnce) {
    PinModel model;
    int step = 0;
    for (const PinStep& s : GetParam().steps) {
        SCOPED_TRACE(step++);
        EXPECT_EQ(model.check(s.d, 300), s.report);
        EXPECT_EQ(model.offset(), s.offset);
        EXPECT_EQ(model.isPinned(), s.pinned);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PinTable,
    ::testing::Values(PinCase{"StartsInsideReportsUnpinned",
                              {{-30, Report::unpinned, 0, false}, {-10, std::nullopt, 0, false}}},
                      PinCase{"StartsAboveReportsPinned", {{15, Report::pinned, 15, true}}},
                      PinCase{"OnTheTopEdgeIsPinned", {{0, Report::pinned, 0, true}}},
                      PinCase{"OnePointBelowTheTopIsInPlace", {{-1, Report::unpinned, 0, false}}},
                      PinCase{"JustAboveTheBottomEdgeIsInPlace", {{-299, Report::unpinned, 0, false}}},
                      // Drawn at the top edge: the offset lifts it by the whole distance.
                      PinCase{"OnTheBottomEdgeIsPinned", {{-300, Report::pinned, -300, true}}},
                      PinCase{"FarBelowIsPinned", {{-5000, Report::pinned, -5000, true}}},
                      PinCase{"ScrollingOnWhilePinnedReportsNothing",
                              {{-1, Report::unpinned, 0, false},
                               {1, Report::pinned, 1, true},
                               {40, std::nullopt, 40, true},
                               {200, std::nullopt, 200, true}}},
                      PinCase{"BackIntoPlaceOnce",
                              {{30, Report::pinned, 30, true},
                               {-1, Report::unpinned, 0, false},
                               {-20, std::nullopt, 0, false},
                               {5, Report::pinned, 5, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

std::unique_ptr<QLabel> block(const QString& text, int height) {
    auto label = std::make_unique<QLabel>(text);
    label->setFixedHeight(height);
    return label;
}

TEST(PinnableScrollView, TheHeaderStaysAtTheTopOnceScrolledPastAndComesBack) {
    QWidget window;
    window.resize(300, 300);
    ViewList content;
    content.append(block(QStringLiteral("Intro"), 100));
    auto header = block(QStringLiteral("Header"), 40);
    QLabel* headerView = header.get();
    pinnable(*header, QStringLiteral("header"));
    content.append(std::move(header));
    auto nested = std::make_unique<QWidget>();
    auto* deep = new QLabel(QStringLiteral("Deep"), nested.get());
    pinnable(*deep, 2); // not a child of the content itself: ignored
    nested->setFixedHeight(50);
    content.append(std::move(nested));
    for (int i = 0; i < 10; ++i)
        content.append(block(QStringLiteral("Row %1").arg(i), 80));

    auto* view = new PinnableScrollView(ScrimEdge::bottom, false, std::move(content), &window);
    view->setGeometry(0, 0, 300, 300);
    QSignalSpy pinned(view, &PinnableScrollView::pinned);
    QSignalSpy unpinned(view, &PinnableScrollView::unpinned);
    window.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&window));
    QCoreApplication::processEvents();
    EXPECT_EQ(unpinned.count(), 1); // the first check reports where it starts
    EXPECT_EQ(pinned.count(), 0);
    EXPECT_FALSE(view->isPinned(*headerView));
    EXPECT_FALSE(view->isPinned(*deep));

    QScrollBar* bar = view->scrollView().verticalScrollBar();
    const auto headerTopInViewport = [&] {
        return headerView->mapTo(view->scrollView().viewport(), QPoint(0, 0)).y();
    };
    bar->setValue(50); // the header's place is still below the top edge
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isPinned(*headerView));
    EXPECT_GT(headerTopInViewport(), 0);

    bar->setValue(300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->isPinned(*headerView));
    EXPECT_EQ(headerTopInViewport(), 0);
    bar->setValue(500);
    QCoreApplication::processEvents();
    EXPECT_EQ(headerTopInViewport(), 0);
    EXPECT_EQ(pinned.count(), 1);

    // Pinned, it is also clicked at the top: it lies over the rows there.
    const QPoint top = view->scrollView().viewport()->mapTo(&window, QPoint(150, 5));
    EXPECT_EQ(window.childAt(top), headerView);

    bar->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isPinned(*headerView));
    EXPECT_EQ(unpinned.count(), 2);
    EXPECT_EQ(headerTopInViewport(), 100 + view->scrollView().content()->layout()->spacing());
}

} // namespace
} // namespace kavro
