#pragma once

// The two looks of the summary chat: the Iris panel's (primary colours, a
// back arrow pointing left, the header on every notice, no outline around the
// input) and the dashboard's (the summary's theme colours, the arrow pointing
// right, an outline in the theme's juice around the input).

#include "ui/design/style_color.h"

#include <QColor>

#include <vector>

class QPalette;
class QWidget;

namespace kavro {

class ThemeFile;

enum class ChatLook { hud, dashboard };

// The chat's colours as painted, for one look, theme and palette.
struct ChatPaint {
    QColor userBubble;
    QColor aiBubble;
    QColor shadow;
    // The intro, the bubbles' text, the thinking dots: the look's content
    // colour, shaded as little as keeps 4.5:1 on each ground the chat lies on
    // and on both bubbles laid over it.
    QColor content;
};

struct ChatColors {
    StyleColor userBubble;
    StyleColor aiBubble;
    StyleColor shadow;
    StyleColor content; // the intro, the bubbles' text, the thinking dots, as designed

    [[nodiscard]] static ChatColors forLook(ChatLook look) {
        if (look == ChatLook::hud)
            return {StyleColor::byAppearance(Color::white(), Color::white().opacity(0.05)),
                    Color::slateGray.opacity(0.2), Color(0.18, 0.4, 0.85, 0.3), Color::primary()};
        return {Color::white().opacity(0.4), StyleColor::role(ThemeRole::general, 0.3),
                StyleColor::role(ThemeRole::general, 0.05), StyleColor::role(ThemeRole::juice)};
    }

    // What the chat of `look` lies on: in the dashboard the theme's palest
    // tints (the expanded card's ice, the panels' milk); in the Iris panel its
    // dark material over a black and over a white desktop.
    [[nodiscard]] static std::vector<QColor> grounds(ChatLook look, const ThemeFile& theme,
                                                     const QPalette& palette);

    [[nodiscard]] static ChatPaint paint(ChatLook look, const ThemeFile& theme, const QPalette& palette);
    // The same with `widget`'s theme in force and palette.
    [[nodiscard]] static ChatPaint paint(ChatLook look, const QWidget& widget);
    // The user's bubble alone, for what paints often and needs no text shade.
    [[nodiscard]] static QColor userBubbleColor(ChatLook look, const ThemeFile& theme,
                                                const QPalette& palette);
};

} // namespace kavro
