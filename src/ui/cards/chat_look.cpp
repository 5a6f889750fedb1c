#include "ui/cards/chat_look.h"

#include "ui/design/appearance.h"
#include "ui/design/theme_file.h"
#include "ui/design/theme_scope.h"
#include "ui/shell/effect_view.h"

#include <QPalette>
#include <QWidget>

namespace kavro {

std::vector<QColor> ChatColors::grounds(ChatLook look, const ThemeFile& theme, const QPalette& palette) {
    if (look == ChatLook::hud) {
        const QColor material = effectColor(VisualEffectMaterial::hudWindow);
        return {composed(material, Qt::black), composed(material, Qt::white)};
    }
    return {theme.ice().resolve(palette), theme.milk().resolve(palette)};
}

ChatPaint ChatColors::paint(ChatLook look, const ThemeFile& theme, const QPalette& palette) {
    const ChatColors colors = forLook(look);
    ChatPaint result{userBubbleColor(look, theme, palette), colors.aiBubble.resolve(theme, palette),
                     colors.shadow.resolve(theme, palette), colors.content.resolve(theme, palette)};
    // The themes' juice reads 3.2:1 to 4.5:1 on their bright colour at 30 %:
    // the text takes the nearest darker shade that keeps 4.5:1 everywhere.
    for (const QColor& ground : grounds(look, theme, palette))
        for (const QColor& under :
             {ground, composed(result.userBubble, ground), composed(result.aiBubble, ground)})
            result.content = shadedInk(result.content, under);
    return result;
}

QColor ChatColors::userBubbleColor(ChatLook look, const ThemeFile& theme, const QPalette& palette) {
    // The panel's material is dark in either palette and its text light: the
    // light scheme's opaque white bubble would hide that text, so the bubble
    // follows the text, not the window.
    if (look == ChatLook::hud && palette.color(QPalette::WindowText).lightnessF() >= 0.5)
        return Color::white().opacity(0.05).resolve(palette);
    return forLook(look).userBubble.resolve(theme, palette);
}

ChatPaint ChatColors::paint(ChatLook look, const QWidget& widget) {
    return paint(look, themeFile(widget), widget.palette());
}

} // namespace kavro
