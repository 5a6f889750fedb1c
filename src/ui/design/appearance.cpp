#include "ui/design/appearance.h"

#include <QPalette>
#include <QWidget>

namespace kavro {

ColorScheme colorScheme(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme colorScheme(const QWidget& widget) {
    return colorScheme(widget.palette());
}

} // namespace kavro
