// The summary chat's colours against every ground it lies on: each theme a
// summary can take in the dashboard and the Iris panel's dark material, in a
// light and a dark palette.

#include "ui/cards/chat_look.h"
#include "ui/design/appearance.h"
#include "ui/design/theme_file.h"
#include "ui_test_support.h"

#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>

namespace kavro {
namespace {

using test::contrastRatio;
using test::windowPalette;

QColor over(const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + under.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + under.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + under.blueF() * (1 - a)));
}

struct Case {
    ChatLook look;
    ThemeFile theme;
    QPalette palette;
    QString name;
};

std::vector<Case> allCases() {
    const QPalette light = windowPalette(QColor(240, 240, 240), Qt::black);
    const QPalette dark = windowPalette(QColor(32, 32, 36), Qt::white);
    // The Iris panel gives its views light text in either palette.
    const QPalette panelLight = windowPalette(QColor(240, 240, 240), Qt::white);
    std::vector<Case> cases;
    for (const ThemeFile& theme : ThemeFactory::selectableThemes()) {
        cases.push_back({ChatLook::dashboard, theme, light, theme.id() + QStringLiteral(" light")});
        cases.push_back({ChatLook::dashboard, theme, dark, theme.id() + QStringLiteral(" dark")});
    }
    cases.push_back({ChatLook::hud, ThemeFactory::hud(), panelLight, QStringLiteral("panel light")});
    cases.push_back({ChatLook::hud, ThemeFactory::hud(), dark, QStringLiteral("panel dark")});
    return cases;
}

TEST(ChatColors, BubbleTextKeepsItsContrastOnEveryGroundInEveryThemeAndPalette) {
    for (const Case& c : allCases()) {
        const ChatPaint paint = ChatColors::paint(c.look, c.theme, c.palette);
        const std::vector<QColor> grounds = ChatColors::grounds(c.look, c.theme, c.palette);
        ASSERT_FALSE(grounds.empty()) << c.name.toStdString();
        for (const QColor& ground : grounds) {
            const struct {
                QColor ground;
                const char* what;
            } unders[] = {{ground, "the intro"},
                          {over(paint.userBubble, ground), "a question"},
                          {over(paint.aiBubble, ground), "a reply"}};
            for (const auto& under : unders)
                EXPECT_GE(contrastRatio(over(paint.content, under.ground), under.ground), kTextContrast)
                    << c.name.toStdString() << ": " << under.what << ", "
                    << paint.content.name().toStdString() << " on " << under.ground.name().toStdString();
        }
    }
}

TEST(ChatColors, TheDesignedColourStaysWhereItReadsAndElseTakesItsNearestShade) {
    for (const Case& c : allCases()) {
        const ChatPaint paint = ChatColors::paint(c.look, c.theme, c.palette);
        const QColor designed = ChatColors::forLook(c.look).content.resolve(c.theme, c.palette);
        if (c.look == ChatLook::hud || c.theme.id() == ThemeFactory::pink().id()) {
            EXPECT_EQ(paint.content, designed) << c.name.toStdString() << " reads as designed";
            continue;
        }
        EXPECT_NEAR(paint.content.hsvHueF(), designed.hsvHueF(), 0.02) << c.name.toStdString();
        EXPECT_LE(paint.content.value(), designed.value()) << c.name.toStdString();
        // Not a near-black: the theme's colour is still seen.
        EXPECT_GT(paint.content.value(), designed.value() * 0.6) << c.name.toStdString();
        // The bubbles keep their designed colours.
        const ChatColors colors = ChatColors::forLook(c.look);
        EXPECT_EQ(paint.userBubble, colors.userBubble.resolve(c.theme, c.palette));
        EXPECT_EQ(paint.aiBubble, colors.aiBubble.resolve(c.theme, c.palette));
    }
}

TEST(ChatColors, TheIrisPanelsQuestionsAreNotWhiteOnWhiteInALightPalette) {
    // The panel's text is light in either palette; an opaque white bubble hid it.
    const QPalette panelLight = windowPalette(QColor(240, 240, 240), Qt::white);
    const ChatPaint paint = ChatColors::paint(ChatLook::hud, ThemeFactory::hud(), panelLight);
    EXPECT_LT(paint.userBubble.alphaF(), 0.5);
    // A panel whose text is dark keeps the light scheme's opaque white bubble.
    const ChatPaint darkText = ChatColors::paint(ChatLook::hud, ThemeFactory::hud(),
                                                 windowPalette(QColor(240, 240, 240), Qt::black));
    EXPECT_EQ(darkText.userBubble, QColor(Qt::white));
}

} // namespace
} // namespace kavro
