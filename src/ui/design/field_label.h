#pragma once

// A visible label tied to the control it names: a text field, a checkbox,
// or a group of options (a switcher, a row of radio buttons).
//
// - A click on the label puts the focus in the control, as a shortcut would
//   (a field selects its text); in a group, on its chosen option (a checked
//   button, or one whose "selected" property is true, as a switcher's), or
//   on its first one when none is chosen.
// - The control is announced by the label's text (a group as a grouping of
//   that name).
// - The label is announced as the label of that control and by no name of
//   its own, so a screen reader or a test driving the window by names finds
//   the control alone under that name, not a second thing that does nothing
//   when pressed.
//
//   auto* caption = new SettingsText(SettingsTexts::serviceAddress, TextStyle::body2, parent);
//   auto* address = new QLineEdit(parent);
//   labelField(*caption, *address);
//   ...
//   note->setText(other);
//   labelField(*note, *field); // after the label's text changed: named anew
//
// A label names one control; tying it to another moves it there.
//
// Main thread only.

class QLabel;
class QWidget;

namespace kavro {

void labelField(QLabel& label, QWidget& field);

// The control `label` was tied to; null when none.
[[nodiscard]] QWidget* labelledField(const QLabel& label);

} // namespace kavro
