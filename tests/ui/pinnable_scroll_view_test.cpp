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
};

struct PinCase {
    const char* name;
    std::vector<PinStep> steps;
};

class PinTable : public ::testing::TestWithParam<PinCase> {};

TEST_P(PinTable, PinsOnlyPastTheTopReportingEachChangeOnce) {
    PinModel model;
    int step = 0;
    for (const PinStep& s : GetParam().steps) {
        SCOPED_TRACE(step++);
        EXPECT_EQ(model.check(s.d), s.report);
        EXPECT_EQ(model.offset(), s.offset);
        EXPECT_EQ(model.isPinned(), s.offset > 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PinTable,
                         ::testing::Values(PinCase{"StartsInsideReportsUnpinned",
                                                   {{-30, Report::unpinned, 0}, {-10, std::nullopt, 0}}},
                                           PinCase{"StartsAboveReportsPinned", {{15, Report::pinned, 15}}},
                                           PinCase{"OnTheEdgeStaysInPlace", {{0, Report::unpinned, 0}}},
                                           // Below the visible area, a child must not jump to the top.
                                           PinCase{"FarBelowStaysInPlace", {{-5000, Report::unpinned, 0}}},
                                           PinCase{"ScrollingOnWhilePinnedReportsNothing",
                                                   {{-1, Report::unpinned, 0},
                                                    {1, Report::pinned, 1},
                                                    {40, std::nullopt, 40},
                                                    {200, std::nullopt, 200}}},
                                           PinCase{"BackIntoPlaceOnce",
                                                   {{30, Report::pinned, 30},
                                                    {0, Report::unpinned, 0},
                                                    {-20, std::nullopt, 0},
                                                    {5, Report::pinned, 5}}}),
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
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
