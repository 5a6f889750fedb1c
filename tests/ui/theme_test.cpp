#include "ui/design/appearance.h"
#include "ui/design/color.h"
#include "ui/design/style_color.h"
#include "ui/design/theme_file.h"
#include "ui/design/theme_scope.h"

#include "ui_test_support.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace kavro {
namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QPalette paletteWith(QColor window, QColor text) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

const QPalette kLight = paletteWith(QColor(236, 236, 236), Qt::black);
const QPalette kDark = paletteWith(QColor(30, 30, 30), Qt::white);

TEST(Themes, DashboardIsBlueButForItsIdAndJuice) {
    const ThemeFile blue = ThemeFactory::blue();
    const ThemeFile dashboard = ThemeFactory::dashboard();
    EXPECT_EQ(dashboard.id(), QStringLiteral("Dashboard"));
    for (ThemeRole role : kAllThemeRoles) {
        if (role == ThemeRole::juice) {
            EXPECT_EQ(dashboard.juice(), Color::black().opacity(0.5));
        } else {
            EXPECT_EQ(dashboard.color(role), blue.color(role)) << static_cast<int>(role);
        }
    }
    EXPECT_NE(dashboard.juice(), blue.juice());
}

TEST(Themes, HudSharesOrangesTintsWithPrimaryDriedAndWhiteGeneral) {
    const ThemeFile hud = ThemeFactory::hud();
    const ThemeFile orange = ThemeFactory::orange();
    EXPECT_EQ(hud.id(), QStringLiteral("Hud"));
    for (ThemeRole role :
         {ThemeRole::juice, ThemeRole::syrup, ThemeRole::cream, ThemeRole::milk, ThemeRole::ice})
        EXPECT_EQ(hud.color(role), orange.color(role)) << static_cast<int>(role);
    EXPECT_EQ(hud.general(), Color::white());
    EXPECT_EQ(hud.dried(), Color::primary());
    EXPECT_EQ(hud.dried().resolve(kLight), QColor(Qt::black));
    EXPECT_EQ(hud.dried().resolve(kDark), QColor(Qt::white));
}

TEST(Themes, OnlyTheHudsDriedFollowsTheAppearance) {
    const ThemeFile themes[] = {ThemeFactory::blue(),   ThemeFactory::green(),
                                ThemeFactory::pink(),   ThemeFactory::purple(),
                                ThemeFactory::orange(), ThemeFactory::dashboard(),
                                ThemeFactory::hud(),    ThemeFactory::defaultTheme()};
    for (const ThemeFile& theme : themes) {
        for (ThemeRole role : kAllThemeRoles) {
            const bool follows = theme.color(role).resolve(kLight) != theme.color(role).resolve(kDark);
            EXPECT_EQ(follows, theme.id() == QStringLiteral("Hud") && role == ThemeRole::dried)
                << theme.id().toStdString() << " " << static_cast<int>(role);
        }
    }
}

TEST(Themes, IdentifiersDefaultAndStoredSelectableOrder) {
    const struct {
        ThemeFile theme;
        const char* id;
    } cases[] = {
        {ThemeFactory::blue(), "Blue"},           {ThemeFactory::green(), "Green"},
        {ThemeFactory::pink(), "Pink"},           {ThemeFactory::purple(), "Purple"},
        {ThemeFactory::orange(), "Orange"},       {ThemeFactory::defaultTheme(), "Blue"},
        {ThemeFactory::dashboard(), "Dashboard"}, {ThemeFactory::hud(), "Hud"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.theme.id(), QLatin1String(c.id));

    EXPECT_EQ(ThemeFactory::defaultTheme(), ThemeFactory::blue());
    EXPECT_EQ(ThemeFile(), ThemeFactory::blue());

    // Summaries store these positions: the order is data.
    const auto selectable = ThemeFactory::selectableThemes();
    const char* const order[] = {"Pink", "Purple", "Blue", "Green", "Orange"};
    ASSERT_EQ(selectable.size(), std::size(order));
    for (std::size_t i = 0; i < selectable.size(); ++i)
        EXPECT_EQ(selectable.at(i).id(), QLatin1String(order[i])) << i;
}

TEST(Colors, DuplicatesAreEqualNearValuesAreNot) {
    EXPECT_EQ(Color::slateGray, Color::slateGrayPill);
    EXPECT_EQ(Color::dangerRed, Color::dangerBorder);
    EXPECT_EQ(Color::glowWhiteLight, Color::glowWhiteDark);
    EXPECT_EQ(Color::whiteWhisper, Color::whiteHaze);
    EXPECT_EQ(Color::whiteHaze, Color::whiteGlint);

    EXPECT_NE(Color::slateGrayHud, Color::slateGray);
    EXPECT_NE(Color::slateGrayHud, Color::mutedGray);
    EXPECT_NE(Color::mutedGray, Color::slateGray);
    EXPECT_NE(Color::glowBlue, Color::accentBlue);
    EXPECT_NE(Color::dangerTint, Color::blushWhite);
}

TEST(Colors, ResolveToTheirExactValues) {
    const struct {
        Color color;
        QColor expected;
    } cases[] = {
        {Color::dangerPink, QColor(228, 99, 146)},          {Color::slateGray, QColor(172, 181, 200)},
        {Color::accentBlue, QColor(82, 131, 255)},          {Color::pureWhite, QColor(255, 255, 255)},
        {Color::solidWhite, QColor(255, 255, 255)},         {Color::shadowBlack, QColor(0, 0, 0, 102)},
        {Color::slateGrayHalf, QColor(172, 181, 200, 128)}, {Color::blueGrayTint, QColor(135, 146, 161, 38)},
    };
    for (const auto& c : cases) {
        const QColor resolved = c.color.resolve(kLight);
        EXPECT_EQ(resolved.rgba(), c.expected.rgba()) << resolved.name(QColor::HexArgb).toStdString();
        EXPECT_EQ(c.color.resolve(kDark), resolved); // fixed colours ignore the appearance
    }
}

TEST(Appearance, ComesFromTheWindowColoursLightness) {
    EXPECT_EQ(colorScheme(kLight), ColorScheme::light);
    EXPECT_EQ(colorScheme(kDark), ColorScheme::dark);
    EXPECT_EQ(colorScheme(paletteWith(QColor(120, 120, 120), Qt::white)), ColorScheme::dark);
    EXPECT_EQ(colorScheme(paletteWith(QColor(140, 140, 140), Qt::black)), ColorScheme::light);
}

// Contrast of `ink` drawn over the opaque `ground`.
double contrastOver(const QColor& ink, const QColor& ground) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&](double r, double g, double b) {
        return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    const double a = ink.alphaF();
    const double inkL =
        luminance(ink.redF() * a + ground.redF() * (1 - a), ink.greenF() * a + ground.greenF() * (1 - a),
                  ink.blueF() * a + ground.blueF() * (1 - a));
    const double groundL = luminance(ground.redF(), ground.greenF(), ground.blueF());
    return (std::max(inkL, groundL) + 0.05) / (std::min(inkL, groundL) + 0.05);
}

TEST(Appearance, LegibleInkRaisesOpacityOnlyAsFarAsTheContrastNeeds) {
    const QColor blueDried = ThemeFactory::blue().dried().resolve(QPalette());
    const QColor blueMilk = ThemeFactory::blue().milk().resolve(QPalette());
    const struct {
        QColor ink;
        QColor ground;
        double contrast;
    } cases[] = {
        {QColor(0, 0, 0, 102), Qt::white, kTextContrast},               // the designs' black at 40 %
        {QColor(0, 0, 0, 77), Qt::white, kLargeTextContrast},           // black at 30 %, large text
        {QColor(255, 255, 255, 77), QColor(32, 32, 36), kTextContrast}, // light text on a dark window
        {withAlpha(blueDried, 0.4), blueMilk, kTextContrast},           // a card's footer
    };
    for (const auto& c : cases) {
        const QColor legible = legibleInk(c.ink, c.ground, c.contrast);
        EXPECT_GE(contrastOver(legible, c.ground), c.contrast);
        EXPECT_EQ(legible.rgb(), c.ink.rgb()); // the hue stays; only the opacity moves
        EXPECT_GT(legible.alpha(), c.ink.alpha());
        // One step less would not have done.
        QColor fainter = legible;
        fainter.setAlphaF(legible.alphaF() - 0.011F);
        EXPECT_LT(contrastOver(fainter, c.ground), c.contrast + 0.05);
    }
    // Already readable: unchanged.
    EXPECT_EQ(legibleInk(QColor(Qt::black), Qt::white), QColor(Qt::black));
    // Out of reach even when opaque: opaque is the best there is.
    EXPECT_EQ(legibleInk(QColor(200, 200, 200, 100), Qt::white).alpha(), 255);
}

TEST(Appearance, ShadedInkKeepsHueAndOpacityAndGoesOnlyAsFarAsTheContrastNeeds) {
    const ThemeFile green = ThemeFactory::green();
    const QColor greenJuice = green.juice().resolve(QPalette());
    // The green theme's bright colour at 30 % over its palest tint: a chat bubble.
    QColor bubble = green.general().resolve(QPalette());
    bubble.setAlphaF(0.3F);
    const QColor greenBubble = composed(bubble, green.ice().resolve(QPalette()));
    const struct {
        QColor ink;
        QColor ground;
        double contrast;
        bool darker;
    } cases[] = {
        {greenJuice, greenBubble, kTextContrast, true},                    // 3.2:1 as designed
        {QColor(135, 146, 161), Qt::white, kTextContrast, true},           // a blue-grey label on white
        {QColor(135, 146, 161, 153), Qt::white, kLargeTextContrast, true}, // translucent, counted as drawn
        {QColor(84, 133, 48), QColor(30, 30, 34), kTextContrast, false},   // on a dark window: lighter
    };
    for (const auto& c : cases) {
        const QColor shaded = shadedInk(c.ink, c.ground, c.contrast);
        EXPECT_GE(contrastOver(shaded, c.ground), c.contrast);
        EXPECT_EQ(shaded.alpha(), c.ink.alpha());
        EXPECT_NEAR(shaded.hsvHueF(), c.ink.hsvHueF(), 0.02) << "a shade of the same colour";
        EXPECT_EQ(shaded.value() < c.ink.value(), c.darker);
        EXPECT_LT(contrastOver(shaded, c.ground), c.contrast + 0.3) << "no further than needed";
    }
    // Already readable: unchanged.
    EXPECT_EQ(shadedInk(QColor(Qt::black), Qt::white), QColor(Qt::black));
    // Out of reach at its opacity: black is the darkest there is.
    EXPECT_EQ(shadedInk(QColor(135, 146, 161, 60), Qt::white).rgba(), QColor(0, 0, 0, 60).rgba());
}

TEST(Colors, AccentBlueSymbolsStandOutOnEveryGroundTheyAreDrawnOn) {
    const QColor accent = Color::accentBlue.resolve(kLight);
    // White, the settings cards' light grey and the dark window.
    for (const QColor& ground : {QColor(Qt::white), QColor(246, 246, 246), QColor(32, 32, 36)})
        EXPECT_GE(contrastOver(accent, ground), kLargeTextContrast) << ground.name().toStdString();
}

// root
// ├── child
// │   └── grandchild
// └── inner (sets its own theme in some tests)
//     └── innerChild
class ThemeScopeTest : public ::testing::Test {
protected:
    test::EventCountingWidget root{themeChangeEventType(), nullptr};
    test::EventCountingWidget* child = new test::EventCountingWidget(themeChangeEventType(), &root);
    test::EventCountingWidget* grandchild = new test::EventCountingWidget(themeChangeEventType(), child);
    test::EventCountingWidget* inner = new test::EventCountingWidget(themeChangeEventType(), &root);
    test::EventCountingWidget* innerChild = new test::EventCountingWidget(themeChangeEventType(), inner);

    [[nodiscard]] std::vector<int> counts() const {
        return {root.count(), child->count(), grandchild->count(), inner->count(), innerChild->count()};
    }
    void resetCounts() {
        for (auto* w : {&root, child, grandchild, inner, innerChild})
            w->reset();
    }
};

TEST_F(ThemeScopeTest, IsBlueWhereNothingIsSet) {
    EXPECT_EQ(themeFile(*grandchild), ThemeFactory::blue());
    QWidget orphan;
    EXPECT_EQ(themeFile(orphan).id(), QStringLiteral("Blue"));
}

TEST_F(ThemeScopeTest, NestedScopesOverrideForTheirSubtreeOnly) {
    setThemeFile(root, ThemeFactory::pink());
    setThemeFile(*inner, ThemeFactory::hud());
    EXPECT_EQ(themeFile(root).id(), QStringLiteral("Pink"));
    EXPECT_EQ(themeFile(*grandchild).id(), QStringLiteral("Pink"));
    EXPECT_EQ(themeFile(*inner).id(), QStringLiteral("Hud"));
    EXPECT_EQ(themeFile(*innerChild).id(), QStringLiteral("Hud"));

    clearThemeFile(*inner);
    EXPECT_EQ(themeFile(*innerChild).id(), QStringLiteral("Pink"));
}

TEST_F(ThemeScopeTest, ChangesAreAnnouncedToTheWidgetsWhoseThemeChanged) {
    setThemeFile(*inner, ThemeFactory::hud());
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 1, 1}));

    resetCounts();
    setThemeFile(root, ThemeFactory::green());
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 0, 0})) << "the inner scope keeps its own theme";

    resetCounts();
    setThemeFile(root, ThemeFactory::green());
    setThemeFile(*child, ThemeFactory::green());
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 0, 0})) << "same theme, nothing to announce";

    resetCounts();
    clearThemeFile(*inner);
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 1, 1}));

    resetCounts();
    clearThemeFile(*grandchild); // never set: nothing happens
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST_F(ThemeScopeTest, WidgetsCreatedOrMovedUnderAScopeInheritIt) {
    setThemeFile(root, ThemeFactory::purple());
    auto* late = new QWidget(grandchild);
    EXPECT_EQ(themeFile(*late).id(), QStringLiteral("Purple"));

    QWidget other;
    setThemeFile(other, ThemeFactory::orange());
    late->setParent(&other);
    EXPECT_EQ(themeFile(*late).id(), QStringLiteral("Orange"));

    // A separate window (a popup, a panel) parented to a widget wears its theme too.
    auto* popup = new QWidget(child, Qt::Tool);
    EXPECT_EQ(themeFile(*popup).id(), QStringLiteral("Purple"));
}

TEST_F(ThemeScopeTest, StyleColorsResolveAgainstTheScopeAndPalette) {
    setThemeFile(*inner, ThemeFactory::green());
    const StyleColor juice = StyleColor::role(ThemeRole::juice);
    EXPECT_EQ(juice.resolve(*grandchild), ThemeFactory::blue().juice().resolve(kLight));
    EXPECT_EQ(juice.resolve(*innerChild), ThemeFactory::green().juice().resolve(kLight));

    const QColor faint = StyleColor::role(ThemeRole::general, 0.15).resolve(*innerChild);
    EXPECT_EQ(faint.rgb(), ThemeFactory::green().general().resolve(kLight).rgb());
    EXPECT_NEAR(faint.alphaF(), 0.15, 0.01);

    const StyleColor glow = StyleColor::byAppearance(Color::glowWhiteLight, Color::glowIndigo);
    child->setPalette(kDark);
    grandchild->setPalette(kLight);
    EXPECT_EQ(glow.resolve(*child), Color::glowIndigo.resolve(kDark));
    EXPECT_EQ(glow.resolve(*grandchild), Color::glowWhiteLight.resolve(kLight));

    const StyleColor fixed = Color::mutedGray;
    EXPECT_EQ(fixed.resolve(*child), Color::mutedGray.resolve(kDark));

    setThemeFile(root, ThemeFactory::hud());
    EXPECT_EQ(StyleColor::role(ThemeRole::dried).resolve(*child), QColor(Qt::white));
    EXPECT_EQ(StyleColor::role(ThemeRole::dried).resolve(*grandchild), QColor(Qt::black));
}

} // namespace
} // namespace kavro
