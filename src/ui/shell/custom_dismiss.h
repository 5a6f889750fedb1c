#pragma once

// A way to close a presented view, handed down the widget tree.
//
//   // The presenter, when it shows `sheet`:
//   setCustomDismiss(*sheet, [this] { closeSheet(); });
//   // Anywhere inside the sheet:
//   customDismiss(*this)();           // closes it; does nothing where nobody set one
//
// The operation is stored on the widget it is set on and reaches every
// widget below it; the nearest one up the parent chain wins, so a view
// presented inside another gets its own. It lives as long as that widget.
//
// Threads: UI thread only.

#include <functional>

class QWidget;

namespace kavro {

using CustomDismiss = std::function<void()>;

// Sets (or, with an empty operation, removes) the dismiss operation of
// `widget` and everything below it.
void setCustomDismiss(QWidget& widget, CustomDismiss dismiss);

// The nearest dismiss operation at or above `widget`; one that does nothing
// when none is set.
[[nodiscard]] CustomDismiss customDismiss(const QWidget& widget);

} // namespace kavro
