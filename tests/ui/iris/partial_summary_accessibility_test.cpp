// The partial summary is painted, not made of labels: assistive technology
// learns what it shows from its accessible name (the title) and description
// (each piece's header and text), kept current while the model writes.

#include "iris_test_fixture.h"
#include "mediator/viewable_summary.h"
#include "ui/iris/partial_summary_column.h"
#include "ui/iris/partial_summary_view.h"

#include <QAccessible>
#include <QApplication>

using namespace kavro;

namespace {

using kavro::test::partial;

TEST(PartialSummaryAccessibility, TellsTheTitleAndThePiecesWrittenSoFar) {
    PartialSummaryView view(800);
    view.show();
    QAccessibleInterface* column = QAccessible::queryAccessibleInterface(view.column());
    ASSERT_NE(column, nullptr);

    const QString title = QStringLiteral("How bees describe the way");
    view.setSummary(*partial(title, {{QStringLiteral("Dance"), QStringLiteral("- The waggle run")}}));
    QApplication::processEvents();
    EXPECT_EQ(column->text(QAccessible::Name), title);
    EXPECT_EQ(column->text(QAccessible::Description), QStringLiteral("Dance\n- The waggle run"));

    // The model writes on: the piece grows and a second one begins.
    view.setSummary(
        *partial(title, {{QStringLiteral("Dance"), QStringLiteral("- The waggle run gives direction")},
                         {QStringLiteral("Radar"), QStringLiteral("- Recruits")}}));
    QApplication::processEvents();
    EXPECT_EQ(column->text(QAccessible::Description),
              QStringLiteral("Dance\n- The waggle run gives direction\nRadar\n- Recruits"));
}

} // namespace
