#include "ui/design/style_color.h"

#include "ui/design/appearance.h"
#include "ui/design/theme_scope.h"

#include <QWidget>

namespace kavro {

QColor StyleColor::resolve(const QWidget& widget) const {
    // Only a role needs the theme scope; the others skip the walk up the tree.
    if (m_kind == Kind::role)
        return resolve(themeFile(widget), widget.palette());
    return resolveFixed(widget.palette());
}

QColor StyleColor::resolve(const ThemeFile& theme, const QPalette& palette) const {
    if (m_kind == Kind::role)
        return theme.color(m_role).opacity(m_opacity).resolve(palette);
    return resolveFixed(palette);
}

QColor StyleColor::resolveFixed(const QPalette& palette) const {
    if (m_kind == Kind::appearance && colorScheme(palette) == ColorScheme::dark)
        return m_dark.resolve(palette);
    return m_light.resolve(palette);
}

} // namespace kavro
