#pragma once

// The two looks of the summary chat: the Iris panel's (primary colours, a
// back arrow pointing left, the header on every notice, no outline around the
// input) and the dashboard's (the summary's theme colours, the arrow pointing
// right, an outline in the theme's juice around the input).

#include "ui/design/style_color.h"

namespace kavro {

enum class ChatLook { hud, dashboard };

struct ChatColors {
    StyleColor userBubble;
    StyleColor aiBubble;
    StyleColor shadow;
    StyleColor content; // the intro, the bubbles' text, the thinking dots

    [[nodiscard]] static ChatColors forLook(ChatLook look) {
        if (look == ChatLook::hud)
            return {StyleColor::byAppearance(Color::white(), Color::white().opacity(0.05)),
                    Color::slateGray.opacity(0.2), Color(0.18, 0.4, 0.85, 0.3), Color::primary()};
        return {Color::white().opacity(0.4), StyleColor::role(ThemeRole::general, 0.3),
                StyleColor::role(ThemeRole::general, 0.05), StyleColor::role(ThemeRole::juice)};
    }
};

} // namespace kavro
