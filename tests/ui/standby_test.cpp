// Views prepared while nothing happens: built once ahead and painted once,
// laid out so that their first showing lays out nothing again, never built
// in the middle of a transition; and wrapped texts that remember their heights
// without ever answering with a stale one.

#include "support/window_waits.h"
#include "ui/design/cross_fade.h"
#include "ui/design/standby.h"
#include "ui/design/wrapped_label.h"

#include "support/test_support.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace std::chrono_literals;

// A wrapped paragraph that counts the times a layout asks it for its height:
// the work a layout pass redoes.
class Paragraph final : public QLabel {
public:
    Paragraph(const QString& text, QWidget* parent)
        : QLabel(text, parent) {
        setWordWrap(true);
    }
    [[nodiscard]] int heightForWidth(int width) const override {
        ++asked;
        return QLabel::heightForWidth(width);
    }
    mutable int asked = 0;
};

// A panel with wrapped paragraphs in a scroll area, like the sheets that are
// prepared ahead; it counts its paints.
class Panel final : public QWidget {
public:
    explicit Panel(QWidget* parent)
        : QWidget(parent) {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        for (int i = 0; i < 4; ++i) {
            auto* section = new QWidget(column);
            auto* sectionLayout = new QVBoxLayout(section);
            auto* text = new Paragraph(
                QStringLiteral("The lighthouse is painted crimson and white. ").repeated(8), section);
            sectionLayout->addWidget(text);
            layout->addWidget(section);
            paragraphs.push_back(text);
        }
        layout->addStretch(1);
        scroll->setWidget(column);
        auto* own = new QVBoxLayout(this);
        own->addWidget(scroll);
        setGeometry(parent->rect());
    }

    [[nodiscard]] int heightsAsked() const {
        int asked = 0;
        for (const Paragraph* paragraph : paragraphs)
            asked += paragraph->asked;
        return asked;
    }
    void forget() const {
        for (const Paragraph* paragraph : paragraphs)
            paragraph->asked = 0;
    }

    int paints = 0;
    std::vector<Paragraph*> paragraphs;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class StandbyTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(420, 300);
        window.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&window));
    }

    StandbyWidget standby{[this]() -> QWidget* {
        ++built;
        return new Panel(&window);
    }};
    QWidget window;
    int built = 0;
};

TEST_F(StandbyTest, AViewIsBuiltAndPaintedOnceAheadAndHandedOverAsItIs) {
    standby.prepareAfter(0ms);
    EXPECT_EQ(built, 0) << "not while the moment that asked for it is still being handled";
    test::waitUntil([&] { return standby.ready() != nullptr; });
    auto* ready = static_cast<Panel*>(standby.ready());
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(ready->isVisible());
    EXPECT_EQ(ready->paints, 1) << "painted once, off screen";
    standby.prepareAfter(0ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(built, 1) << "one ready is enough";

    EXPECT_EQ(standby.take(), ready);
    EXPECT_EQ(standby.ready(), nullptr);
    EXPECT_EQ(built, 1);
    std::unique_ptr<QWidget> now(standby.take());
    EXPECT_NE(now, nullptr) << "built at once when none is ready";
    EXPECT_EQ(built, 2);
    delete ready;
}

// Showing a view for the first time lays it out: every wrapped text is
// measured again and again. Prepared ahead, its first showing measures a
// fraction of that.
TEST_F(StandbyTest, AViewPreparedAheadIsMeasuredAFractionAsOftenWhenItShows) {
    standby.setShownAhead(true);
    standby.prepareNow();
    auto* ready = static_cast<Panel*>(standby.ready());
    ASSERT_NE(ready, nullptr);
    EXPECT_FALSE(ready->isVisible());
    EXPECT_GT(ready->paragraphs.front()->width(), 300) << "laid out at the size it shows at";
    ready->forget();
    std::unique_ptr<QWidget> prepared(standby.take());
    prepared->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(prepared->isVisible());

    std::unique_ptr<Panel> fresh(static_cast<Panel*>(standby.take()));
    fresh->show();
    QCoreApplication::processEvents();
    EXPECT_LT(ready->heightsAsked() * 4, fresh->heightsAsked())
        << "measured " << ready->heightsAsked() << " times as it showed, against " << fresh->heightsAsked()
        << " built at once";
}

// A view that takes the focus when it shows, shown ahead while the user
// types elsewhere in the window, and one that focuses its own field as it is
// built ahead: the focus stays with what the user types in.
TEST_F(StandbyTest, AViewShownAheadLeavesTheFocusWhereItWas) {
    class TakesTheFocus final : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void showEvent(QShowEvent* event) override {
            QWidget::showEvent(event);
            setFocus(Qt::OtherFocusReason);
        }
    };
    auto* field = new QLineEdit(&window);
    field->show();
    window.activateWindow();
    ASSERT_TRUE(kavro::test::waitForActive(&window));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    auto* ahead = new TakesTheFocus(&window);
    ahead->setFocusPolicy(Qt::StrongFocus);
    ahead->hide();
    (new QLineEdit(&window))->show(); // next in the focus chain after it
    showAhead(*ahead);
    EXPECT_FALSE(ahead->isVisible());
    const auto focused = [] {
        return QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->metaObject()->className()
                                                      : "nothing";
    };
    EXPECT_TRUE(field->hasFocus()) << "shown ahead, the focus went to " << focused();

    StandbyWidget focusing([this]() -> QWidget* {
        auto* view = new QWidget(&window);
        auto* own = new QLineEdit(view);
        own->setFocus(); // as a search popup focuses its query field
        return view;
    });
    focusing.prepareNow();
    ASSERT_NE(focusing.ready(), nullptr);
    EXPECT_TRUE(field->hasFocus()) << "built ahead, the focus went to " << focused();
}

TEST_F(StandbyTest, PreparationWaitsForARunningTransition) {
    test::ManualAnimationDriver driver;
    auto* area = new QWidget(&window);
    area->setGeometry(window.rect());
    area->show();
    QCoreApplication::processEvents();
    crossFade(*area, Animation::standardSpring(), [&] { area->setAutoFillBackground(true); });
    EXPECT_TRUE(isTransitionRunning());

    standby.prepareAfter(0ms);
    test::processEventsFor(400ms); // past the first look at whether the screen is still
    EXPECT_EQ(standby.ready(), nullptr) << "no frame of the fade waits for the building";
    driver.play(1500);
    EXPECT_FALSE(isTransitionRunning());
    test::waitUntil([&] { return standby.ready() != nullptr; });
    EXPECT_EQ(built, 1);
}

// A wrapped label and a plain one given the same text, font and room answer
// alike, whatever changed since the last question.
TEST(WrappedLabelTest, RemembersHeightsButNeverAnswersWithAStaleOne) {
    WrappedLabel remembering;
    QLabel plain;
    const auto configure = [](QLabel& label, const QString& text) {
        label.setWordWrap(true);
        label.setText(text);
    };
    const QString shortText = QStringLiteral("Ferries leave twice daily.");
    const QString longText =
        QStringLiteral("Ferries leave twice daily in summer from the eastern pier. ").repeated(6);
    configure(remembering, shortText);
    configure(plain, shortText);
    const auto sameAtEveryWidth = [&](const char* after) {
        for (const int width : {80, 160, 320, 160, 80})
            EXPECT_EQ(remembering.heightForWidth(width), plain.heightForWidth(width))
                << after << ", width " << width;
    };
    sameAtEveryWidth("first asked");

    configure(remembering, longText);
    configure(plain, longText);
    sameAtEveryWidth("a new text");

    QFont larger = plain.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    remembering.setFont(larger);
    plain.setFont(larger);
    sameAtEveryWidth("a larger font");

    remembering.setContentsMargins(20, 0, 20, 0);
    plain.setContentsMargins(20, 0, 20, 0);
    sameAtEveryWidth("narrower room inside");

    remembering.setWordWrap(false);
    plain.setWordWrap(false);
    sameAtEveryWidth("no wrapping");
}

} // namespace
} // namespace kavro
