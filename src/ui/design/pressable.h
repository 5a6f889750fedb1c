#pragma once

// Makes a widget that acts on a click (a text that reads as a link, a card
// painted as one widget) a button for the keyboard and for assistive
// technology, as a QAbstractButton is:
//
//   makePressable(*skipLabel, [this] { skip(); });
//
// Tab reaches it (it takes the focus by Tab, never by a click, so a click
// leaves the focus where it was); Space presses it as a button does, on its
// release, and so does Return (or Enter); a screen reader finds a push
// button named as the widget is (its accessible name, else its text), whose
// press action does the same. The widget keeps its own mouse handling. Keys
// with Ctrl, Alt or Meta pass on.
//
// Main thread.

#include <functional>

class QWidget;

namespace kavro {

void makePressable(QWidget& widget, std::function<void()> press);

// Whether makePressable() made `widget` a button.
[[nodiscard]] bool isPressable(const QWidget& widget);

} // namespace kavro
