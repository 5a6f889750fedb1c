#pragma once

// Values that flow down the widget tree: the mechanism behind the theme scope
// and the text-size scope.
//
// A value is stored on the widget that sets it (a dynamic property under its
// key). Reading walks from a widget up through its parents, popups and child
// windows included, to the nearest widget that set the key; the caller
// supplies the default for a tree where none did. Nothing is copied into the
// descendants, so a widget created or moved under a scope reads the scope's
// value from then on.
//
// Changes are announced: setting or clearing a value sends an event of the
// key's type to the widget and to every descendant whose value changed with it
// (a subtree that sets the key itself keeps its value and hears nothing), and
// schedules a repaint of each. Widgets that paint from the scope need nothing
// more; a widget that caches something derived from it rebuilds the cache on
// that event, and on QEvent::ParentChange, since a move can change what it
// inherits.

#include <QEvent>
#include <QVariant>

class QWidget;

namespace kavro::environment {

// The value `widget` or its nearest ancestor set under `key`; invalid if none did.
[[nodiscard]] QVariant lookup(const QWidget* widget, const char* key);

// Whether `widget` itself sets `key`.
[[nodiscard]] bool isSetOn(const QWidget& widget, const char* key);

// Sets `value` under `key` on `widget`; `unchanged` says whether two effective
// values are the same, so that a no-op change announces nothing.
void set(QWidget& widget, const char* key, const QVariant& value, QEvent::Type changeType,
         bool (*unchanged)(const QVariant& before, const QVariant& after));

// Removes the value `widget` set, so it inherits again.
void clear(QWidget& widget, const char* key, QEvent::Type changeType,
           bool (*unchanged)(const QVariant& before, const QVariant& after));

} // namespace kavro::environment
