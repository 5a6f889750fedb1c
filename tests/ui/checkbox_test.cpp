#include "ui/design/checkboxes.h"
#include "ui/design/theme_scope.h"

#include "ui_test_support.h"

#include <QImage>
#include <QSignalSpy>

#include <QTest>
#include <cmath>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using Tick = AdvancedCheckboxLook::Tick;

struct LookCase {
    const char* name;
    bool selected;
    bool hovering;
    AdvancedCheckboxLook look;
};

class AdvancedCheckboxLookTable : public ::testing::TestWithParam<LookCase> {};

TEST_P(AdvancedCheckboxLookTable, ByCheckedAndHovered) {
    const LookCase& c = GetParam();
    EXPECT_EQ(advancedCheckboxLook(c.selected, c.hovering), c.look);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdvancedCheckboxLookTable,
    ::testing::Values(
        LookCase{"AtRest", false, false, {ThemeRole::juice, std::nullopt, Tick::none, 0.5}},
        LookCase{"PreviewedInDried", false, true, {ThemeRole::dried, std::nullopt, Tick::accent, 0.5}},
        LookCase{"Checked", true, false, {ThemeRole::juice, ThemeRole::juice, Tick::white, 1.0}},
        LookCase{"HoveringCheckedChangesNothing",
                 true,
                 true,
                 {ThemeRole::juice, ThemeRole::juice, Tick::white, 1.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Checkboxes, AClickAnywhereTogglesThenRunsTheActionWithTheNewState) {
    test::ManualAnimationDriver driver;
    QWidget window;
    std::vector<bool> seen;
    CheckboxBase* advanced = nullptr;
    advanced = new AdvancedCheckbox([&] { seen.push_back(advanced->isSelected()); }, &window);
    CheckboxBase* simple = nullptr;
    simple = new SimpleCheckbox(
        ThemeFactory::pink(), [&] { seen.push_back(simple->isSelected()); }, &window);
    CheckboxBase* circular = nullptr;
    circular = new CircularCheckbox([&] { seen.push_back(circular->isSelected()); }, &window);
    window.show();
    EXPECT_EQ(advanced->size(), QSize(20, 20));
    EXPECT_EQ(simple->size(), QSize(15, 15));
    EXPECT_EQ(circular->size(), QSize(20, 20));
    for (CheckboxBase* box : {advanced, simple, circular}) {
        seen.clear();
        QSignalSpy written(box, &CheckboxBase::selectedChanged);
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center()); // the transparent middle
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(1, 1));         // a corner
        EXPECT_EQ(seen, (std::vector<bool>{true, false}));
        ASSERT_EQ(written.count(), 2);
        EXPECT_TRUE(written.at(0).at(0).toBool());
        box->setSelected(true); // from outside: written, but no action
        EXPECT_EQ(seen.size(), 2U);
        EXPECT_EQ(written.count(), 3);
    }
}

TEST(Checkboxes, AdvancedCheckboxReadsTheHoverItIsToldAndTheThemeInForce) {
    test::ManualAnimationDriver driver;
    QWidget window;
    setThemeFile(window, ThemeFactory::green());
    AdvancedCheckbox box({}, &window);
    box.setHovering(true);
    EXPECT_EQ(box.look().tick, Tick::accent);
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.look().tick, Tick::white);
    EXPECT_TRUE(box.isHovering());

    // Painted: the checked box is filled with green's juice.
    window.resize(40, 40);
    window.show();
    driver.play(600);
    const QImage image = box.grab().toImage();
    const QColor centre = image.pixelColor(image.width() / 4, image.height() / 2);
    const QColor juice = ThemeFactory::green().juice().resolve(box.palette());
    EXPECT_NEAR(centre.redF(), juice.redF(), 0.05);
    EXPECT_NEAR(centre.greenF(), juice.greenF(), 0.05);
    EXPECT_NEAR(centre.blueF(), juice.blueF(), 0.05);
}

// The bounding box of the pixels of `image` farther than `distance` from `colour`, within `area`.
QRect pixelsUnlike(const QImage& image, const QColor& colour, const QRect& area, double distance) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double d = std::abs(c.redF() - colour.redF()) + std::abs(c.greenF() - colour.greenF()) +
                             std::abs(c.blueF() - colour.blueF());
            if (d > distance)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

TEST(Checkboxes, TicksAndCirclesFillTheirFrames) {
    test::ManualAnimationDriver driver;
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette white;
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    auto* advanced = new AdvancedCheckbox({}, &window);
    auto* circular = new CircularCheckbox({}, &window);
    circular->move(40, 0);
    window.resize(80, 40);
    window.show();
    QTest::mouseClick(advanced, Qt::LeftButton); // checked: a white tick on the juice fill
    driver.play(600);

    // The tick's 8 × 7 frame is filled with its ink, not a padded glyph box.
    const QImage box = advanced->grab().toImage();
    const QColor juice = themeFile(*advanced).juice().resolve(advanced->palette());
    const QRect tick = pixelsUnlike(box, juice, QRect(4, 4, 12, 12), 0.6);
    EXPECT_NEAR(tick.width(), 8, 1);
    EXPECT_NEAR(tick.height(), 7, 1);
    EXPECT_NEAR(tick.center().x(), 9.5, 1);
    EXPECT_NEAR(tick.center().y(), 9.5, 1);

    // The unchecked circle spans its 20-point frame.
    const QImage circle = circular->grab().toImage();
    const QRect ring = pixelsUnlike(circle, Qt::white, circle.rect(), 0.3);
    EXPECT_GE(ring.width(), 19);
    EXPECT_GE(ring.height(), 19);
}

// An empty box is only its border: in every selectable theme, on a light and
// a dark window, the border (and the simple box's tick) keep the 3:1 a
// control's edge needs; a dark theme's juice on a dark window vanished.
TEST(Checkboxes, EmptyBoxesAndTicksShowInEveryThemeOnLightAndDarkWindows) {
    for (const QPalette& desktop : {test::lightThemePalette(), test::darkThemePalette()}) {
        const test::ScopedAppPalette applied(desktop);
        const QColor window = desktop.color(QPalette::Window);
        for (const ThemeFile& theme : ThemeFactory::selectableThemes()) {
            SCOPED_TRACE(testing::Message()
                         << theme.id().toStdString() << " on " << window.name().toStdString());
            QWidget host;
            host.setAutoFillBackground(true);
            setThemeFile(host, theme);
            auto* advanced = new AdvancedCheckbox({}, &host);
            auto* simple = new SimpleCheckbox(theme, {}, &host);
            auto* ticked = new SimpleCheckbox(theme, {}, &host);
            ticked->setSelected(true);
            auto* circle = new CircularCheckbox({}, &host);
            simple->move(30, 0);
            ticked->move(60, 0);
            circle->move(90, 0);
            host.resize(120, 30);
            host.show();
            for (QWidget* box : {static_cast<QWidget*>(advanced), static_cast<QWidget*>(simple),
                                 static_cast<QWidget*>(ticked), static_cast<QWidget*>(circle)})
                EXPECT_GE(test::inkContrast(box->grab().toImage()), 3.0) << box->metaObject()->className();
        }
    }
}

} // namespace
} // namespace kavro
