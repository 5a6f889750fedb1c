#pragma once

// The icon on Kavro's windows. The picture Kavro ships goes on them at once;
// the desktop's icon theme may draw its own "com.kavro", and that one takes
// its place once the first window is out. Looking it up reads the theme's
// index files and folders: a seventh of the instructions a second start runs
// before its question is painted, for the picture the package installs in
// the theme anyway unless a theme draws its own.
//
//   WindowIcon::useShipped();                 // before any window shows
//   StartupCost::watchFirstPaint(window, [] { WindowIcon::preferTheme(); });
//
// Main thread only.

#include <QLatin1String>

class QIcon;

namespace kavro::WindowIcon {

// The name the icon theme knows Kavro's icon by (that of its desktop entry).
inline constexpr QLatin1String kThemeName{"com.kavro"};

// The picture Kavro ships.
[[nodiscard]] QIcon shipped();

// Makes the shipped picture the application's window icon.
void useShipped();

// Makes the icon theme's "com.kavro" the application's window icon (windows
// shown already take it too); the icon stays as it is when the theme has none.
void preferTheme();

} // namespace kavro::WindowIcon
