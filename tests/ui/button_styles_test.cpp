#include "ui/design/button_style.h"
#include "ui/design/floating_menu.h"
#include "ui/design/layer_effect.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"

#include "ui_test_support.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace kavro {
namespace {

QPalette lightPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(240, 240, 240));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    return palette;
}

QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(30, 30, 34));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    return palette;
}

// A plain grey stage with the button at (margin, margin), grabbed whole, so
// whatever the button draws around itself shows.
class Stage final {
public:
    explicit Stage(StyledButton* button, int margin = 60)
        : m_margin(margin) {
        m_stage.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(128, 128, 128));
        m_stage.setPalette(palette);
        button->setParent(&m_stage);
        button->move(margin, margin);
        if (button->buttonStyle().sizing != ButtonSizing::fixed)
            button->resize(button->sizeHint());
        m_stage.resize(button->width() + 2 * margin, button->height() + 2 * margin);
        m_stage.show();
    }

    [[nodiscard]] QImage grab() { return m_stage.grab().toImage(); }
    [[nodiscard]] int margin() const { return m_margin; }
    [[nodiscard]] static QColor background() { return {128, 128, 128}; }

private:
    QWidget m_stage;
    int m_margin;
};

struct SizeCase {
    const char* name;
    ButtonStyle style;
    ButtonLabel label;
    QSize size;
};

class FixedButtonSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FixedButtonSizes, KeepTheirSizeWhateverTheLabel) {
    const SizeCase& c = GetParam();
    StyledButton button(c.style, c.label);
    EXPECT_EQ(button.sizeHint(), c.size);
    EXPECT_EQ(button.minimumSize(), c.size);
    EXPECT_EQ(button.maximumSize(), c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, FixedButtonSizes,
    ::testing::Values(
        SizeCase{"Close", CloseButtonStyle(), SFSymbol(SFSymbol::xmark), {24, 24}},
        SizeCase{"CloseWithAHugeLabel",
                 CloseButtonStyle(),
                 QStringLiteral("a label far wider than the button"),
                 {24, 24}},
        SizeCase{"SecondaryIcon", SecondaryIconButtonStyle(), SFSymbol(SFSymbol::link), {36, 36}},
        SizeCase{"SignIn", SignInButtonStyle(), QStringLiteral("Sign in with Google"), {200, 64}},
        SizeCase{"CircularGlowing", CircularGlowingButton(56), SFSymbol(SFSymbol::plus), {56, 56}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ButtonLayout, FullWidthStylesTakeTheRowAndTheLabelHeightPlusSixteen) {
    for (const ButtonStyle& style : {ButtonStyle(GlowingButton()), ButtonStyle(SecondaryTextButtonStyle())}) {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* button = new StyledButton(style, QStringLiteral("Record Audio"), &row);
        layout->addWidget(button);
        row.resize(480, 200);
        row.show();
        const int labelHeight = static_cast<int>(std::ceil(QFontMetricsF(button->font()).height()));
        EXPECT_EQ(button->width(), 480);
        EXPECT_EQ(button->sizeHint().height(), labelHeight + 16);
        EXPECT_EQ(button->height(), labelHeight + 16);
    }
    // A compact text button fits its label: 16 on each side, 8 above and below.
    StyledButton permission(SettingsPermissionsButtonStyle(false), QStringLiteral("Export Logs"));
    QFont font = textFont(TextStyle::body, TextSize::small);
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);
    EXPECT_EQ(permission.sizeHint(),
              QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance("Export Logs") + 32)),
                    static_cast<int>(std::ceil(metrics.height() + 16))));
}

// The label too: a label left to the palette's text would turn light on the
// near-white fill in the dark.
TEST(ButtonLook, GlowingStylesAreTheSameInLightAndDark) {
    for (const ButtonStyle& style : {ButtonStyle(GlowingButton()), ButtonStyle(CircularGlowingButton(56))}) {
        auto* light = new StyledButton(style, QStringLiteral("Retry"));
        light->setPalette(lightPalette());
        if (style.sizing != ButtonSizing::fixed)
            light->setFixedWidth(200);
        Stage lightStage(light);
        auto* dark = new StyledButton(style, QStringLiteral("Retry"));
        dark->setPalette(darkPalette());
        if (style.sizing != ButtonSizing::fixed)
            dark->setFixedWidth(200);
        Stage darkStage(dark);
        EXPECT_EQ(lightStage.grab(), darkStage.grab());
    }
}

TEST(ButtonLook, ShadowsReachOutsideTheButton) {
    auto* signIn = new StyledButton(SignInButtonStyle(), QStringLiteral("Sign in"));
    Stage stage(signIn, 80);
    const QImage image = stage.grab();
    const int m = stage.margin();
    // Under the button, the three-layer glow tints the stage; far to the side it does not.
    EXPECT_NE(QColor(image.pixel(m + 100, m + 64 + 12)), Stage::background());
    EXPECT_EQ(QColor(image.pixel(5, 5)), Stage::background());
    // The glow is stronger below the button than above it (its offsets point down).
    const auto difference = [&](QPoint p) {
        const QColor c(image.pixel(p));
        return std::abs(c.red() - 128) + std::abs(c.green() - 128) + std::abs(c.blue() - 128);
    };
    EXPECT_GT(difference({m + 100, m + 64 + 10}), difference({m + 100, m - 10}));
    // Inside, the fill is black.
    EXPECT_EQ(QColor(image.pixel(m + 8, m + 32)), QColor(Qt::black));

    const QRectF bounds = layerEffect(*signIn).boundingRectFor(QRectF(0, 0, 200, 64));
    EXPECT_LT(bounds.top(), 0.0);
    EXPECT_GT(bounds.bottom(), 64.0 + 16.0 + 12.0);
}

TEST(ButtonLook, SecondaryIconBorderLiesJustOutsideTheTile) {
    auto* icon = new StyledButton(SecondaryIconButtonStyle(), SFSymbol(SFSymbol::link));
    Stage stage(icon, 10);
    const QImage image = stage.grab();
    const int m = stage.margin();
    // One point out from the middle of the left edge: the hairline; three points out: the stage.
    EXPECT_NE(QColor(image.pixel(m - 1, m + 18)), Stage::background());
    EXPECT_EQ(QColor(image.pixel(m - 3, m + 18)), Stage::background());
}

TEST(ButtonLook, PermissionStylesInBothTones) {
    auto* plain = new StyledButton(SettingsPermissionsButtonStyle(false), QStringLiteral("Export"));
    Stage plainStage(plain, 4);
    auto* danger = new StyledButton(SettingsPermissionsButtonStyle(true), QStringLiteral("Export"));
    Stage dangerStage(danger, 4);
    // Just inside the border, left of the text: the surroundings, or the pale pink fill.
    const QPoint inside(4 + 4, 4 + plain->height() / 2);
    EXPECT_EQ(plainStage.grab().pixel(inside), Stage::background().rgb());
    EXPECT_EQ(dangerStage.grab().pixel(inside), Color::dangerTint.resolve(QPalette()).rgb());
    // The pink ground is fixed, so is the dark red that reads on it in either palette.
    EXPECT_EQ(danger->buttonStyle().foreground, StyleColor(Color::dangerInkLight));
    // Black by design, but the palette's text: a dark window keeps the label readable.
    EXPECT_EQ(plain->buttonStyle().foreground, StyleColor(Color::primary()));
}

TEST(ButtonLook, CloseButtonIsRound) {
    auto* close = new StyledButton(CloseButtonStyle(), SFSymbol(SFSymbol::xmark));
    Stage stage(close, 4);
    const QImage image = stage.grab();
    EXPECT_EQ(QColor(image.pixel(4, 4)), Stage::background());          // the corner is outside the circle
    EXPECT_NE(QColor(image.pixel(4 + 12, 4 + 1)), Stage::background()); // the top of the circle is filled
}

class ButtonStates : public ::testing::Test {
protected:
    test::ManualAnimationDriver driver;
};

TEST_F(ButtonStates, PressingScalesTheDrawingOnlyForStylesThatSaySo) {
    struct Case {
        ButtonStyle style;
        qreal pressed;
    };
    const Case cases[] = {{GlowingButton(), 1.01},
                          {CircularGlowingButton(56), 1.01},
                          {SecondaryTextButtonStyle(), 1.01},
                          {SettingsPermissionsButtonStyle(true), 1.0},
                          {SignInButtonStyle(), 1.0}};
    for (const Case& c : cases) {
        QWidget window;
        auto* button = new StyledButton(c.style, QStringLiteral("Go"), &window);
        button->resize(button->sizeHint().expandedTo(QSize(80, 30)));
        window.show();
        const QSize size = button->size();
        QTest::mousePress(button, Qt::LeftButton);
        const auto* layer = qobject_cast<LayerEffect*>(button->graphicsEffect());
        EXPECT_EQ(layer != nullptr ? layer->scale() : 1.0, c.pressed);
        EXPECT_EQ(button->size(), size);
        QTest::mouseRelease(button, Qt::LeftButton);
        EXPECT_EQ(layer != nullptr ? layer->scale() : 1.0, 1.0);
    }
}

// The sign-in button, which a sign-in waiting for the browser disables, is
// drawn dimmed as a whole while disabled, its fill, label and glow; the other
// styles keep their fill (a label left to the palette takes its disabled
// text, as the palette says).
TEST_F(ButtonStates, DisabledIsDrawnDimmedOnlyByStylesThatSaySo) {
    struct Case {
        const char* name;
        ButtonStyle style;
        bool dims;
    };
    const Case cases[] = {{"SignIn", SignInButtonStyle(), true},
                          {"Glowing", GlowingButton(), false},
                          {"SecondaryText", SecondaryTextButtonStyle(), false},
                          {"Permissions", SettingsPermissionsButtonStyle(true), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* button = new StyledButton(c.style, QStringLiteral("Sign In"));
        if (c.style.sizing == ButtonSizing::fullWidth)
            button->setFixedWidth(200);
        Stage stage(button, 80);
        const int m = stage.margin();
        // In the fill, left of the label; and under the button, where a glow falls.
        const QPoint fill(m + 4, m + button->height() / 2);
        const QPoint below(m + button->width() / 2, m + button->height() + 12);
        const QImage enabled = stage.grab();
        button->setEnabled(false);
        const QImage disabled = stage.grab();
        button->setEnabled(true);
        EXPECT_EQ(stage.grab(), enabled) << "enabled again, drawn as before";
        const auto distance = [](const QImage& image, QPoint at) {
            const QColor shown(image.pixel(at));
            const QColor ground = Stage::background();
            return std::abs(shown.red() - ground.red()) + std::abs(shown.green() - ground.green()) +
                   std::abs(shown.blue() - ground.blue());
        };
        if (!c.dims) {
            EXPECT_EQ(disabled.pixel(fill), enabled.pixel(fill));
            EXPECT_EQ(disabled.pixel(below), enabled.pixel(below));
            continue;
        }
        // Half as far from the grey stage: the black fill, and the glow beneath.
        EXPECT_LT(distance(disabled, fill), distance(enabled, fill) * 3 / 4);
        EXPECT_GT(distance(disabled, fill), 0);
        EXPECT_LT(distance(disabled, below), distance(enabled, below));
        EXPECT_GT(distance(disabled, below), 0);
    }
}

TEST_F(ButtonStates, HighlightingShowsOnlyWhileHovered) {
    QWidget window;
    window.setPalette(lightPalette());
    window.setAutoFillBackground(true);
    auto* bare = new QLabel(QStringLiteral("Row"), &window);
    auto* row = new StyledButton(HighlightingButtonStyle(8), &window);
    auto label = std::make_unique<QLabel>(QStringLiteral("Row"));
    row->setLabelWidget(std::move(label));
    row->resize(bare->sizeHint());
    row->move(0, 40);
    bare->resize(bare->sizeHint());
    window.resize(120, 90);
    window.show();
    // What the window shows where each one sits.
    const auto grab = [&window](QWidget* w) { return window.grab(w->geometry()).toImage(); };
    EXPECT_EQ(grab(row), grab(bare)); // looks exactly like its bare label

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->isHovering());
    driver.play(1000);
    EXPECT_EQ(row->hoverProgress(), 1.0);
    // Above the text, where the row shows only its fill.
    const QColor tinted(grab(row).pixel(row->width() / 2, 1));
    EXPECT_LT(tinted.lightness(), QColor(240, 240, 240).lightness());
    EXPECT_GT(tinted.lightness(), 220); // only a faint darkening

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(row, &leave);
    driver.play(100);
    EXPECT_GT(row->hoverProgress(), 0.0); // fades out with the spring
    driver.play(1000);
    EXPECT_EQ(grab(row), grab(bare));
}

TEST(ButtonAccessibility, SymbolOnlyButtonsAreNamedBySymbol) {
    StyledButton icon(SecondaryIconButtonStyle(), SFSymbol{SFSymbol::square_and_arrow_up});
    EXPECT_EQ(icon.accessibleName(), QStringLiteral("square.and.arrow.up"));
    StyledButton text(GlowingButton(), QStringLiteral("Retry"));
    EXPECT_EQ(text.text(), QStringLiteral("Retry"));
}

TEST(ButtonLook, FilledMenuButtonTakesTheWindowBackgroundInTheDark) {
    const StyleColor fill = FloatingMenuStyle(true).background;
    QPalette dark = darkPalette();
    dark.setColor(QPalette::Window, QColor(21, 24, 33)); // whatever the dark window colour is
    EXPECT_EQ(fill.resolve(ThemeFactory::blue(), dark), QColor(21, 24, 33));
    EXPECT_EQ(fill.resolve(ThemeFactory::blue(), lightPalette()), QColor(Qt::white));
    // The outlined variant has no fill at all.
    EXPECT_EQ(FloatingMenuStyle(false).background.resolve(ThemeFactory::blue(), dark).alpha(), 0);
}

TEST_F(ButtonStates, MenuRowsHighlightAtOnceOtherHoverFillsFade) {
    QWidget window;
    auto* row = new StyledButton(DropdownButtonStyle(Color::mutedGray.opacity(0.15)), QStringLiteral("A - Z"),
                                 &window);
    auto* other = new StyledButton(HighlightingButtonStyle(8), QStringLiteral("Row"), &window);
    other->move(0, 40);
    window.show();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(row, &enter);
    QCoreApplication::sendEvent(other, &enter);
    EXPECT_EQ(row->hoverProgress(), 1.0); // no animation for a menu row
    EXPECT_LT(other->hoverProgress(), 1.0);
    QCoreApplication::sendEvent(row, &leave);
    EXPECT_EQ(row->hoverProgress(), 0.0);
}

} // namespace
} // namespace kavro
