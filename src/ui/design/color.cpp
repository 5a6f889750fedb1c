#include "ui/design/color.h"

#include <QPalette>

namespace kavro {

QColor Color::resolve(const QPalette& palette) const {
    QColor color = m_isPrimary            ? palette.color(QPalette::WindowText)
                   : m_isWindowBackground ? palette.color(QPalette::Window)
                                          : QColor::fromRgbF(m_red, m_green, m_blue);
    color.setAlphaF(static_cast<float>(color.alphaF() * m_opacity));
    return color;
}

} // namespace kavro
