#pragma once

// The theme in force for a widget: set on the root of a subtree, inherited by
// everything under it, Blue where no ancestor sets one (see
// widget_environment.h for how values flow and how changes are announced).
//
//   setThemeFile(*card, ThemeFactory::pink());   // the card and its children wear Pink
//   const ThemeFile theme = themeFile(*this);    // in paintEvent
//
//   bool MyWidget::event(QEvent* e) {             // only where a cache depends on the theme
//       if (e->type() == themeChangeEventType() || e->type() == QEvent::ParentChange)
//           rebuildCache();
//       ...

#include "ui/design/theme_file.h"

#include <QEvent>

class QWidget;

namespace kavro {

// Makes `theme` the theme of `root` and its descendants, but for subtrees that set their own.
void setThemeFile(QWidget& root, const ThemeFile& theme);
// Lets `root` inherit its theme again.
void clearThemeFile(QWidget& root);

// The theme in force at `widget`.
[[nodiscard]] ThemeFile themeFile(const QWidget& widget);

// The event a widget receives when the theme in force at it changes.
[[nodiscard]] QEvent::Type themeChangeEventType();

} // namespace kavro
