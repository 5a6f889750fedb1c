#pragma once

// CornerHelper: the average colour of the desktop picture in the top-right
// corner of the display, where the Iris panel sits. The panel's corner
// shading is tinted with it.
//
// On Linux the picture comes from the desktop's settings (DesktopPicture),
// not from a screenshot: the user's windows are never captured. It is laid
// out over the display as desktops show a picture by default (scaled to fill,
// centred), then the corner a quarter of the width by a quarter of the height
// is averaged.
//
// Thread contract: call from the main thread; decoding and averaging run on
// the global thread pool.

#include "ui/shell/shell_errors.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

class QImage;

namespace kavro {

class DesktopPicture;

namespace CornerHelper {

// x = W − W / 4, y = 0, W / 4 by H / 4 (integer division), y growing downward.
[[nodiscard]] QRect cornerRect(QSize display);

// The mean of every pixel's red, green, blue and alpha, each rounded to a
// byte; none for an empty image.
[[nodiscard]] std::optional<QColor> averageColor(const QImage& image);

// The picture as the desktop lays it out over a display of `display`: scaled
// to cover it, centred, cut to its size.
[[nodiscard]] QImage fillDisplay(const QImage& picture, QSize display);

// The average colour of the corner of `picture` shown on a display of `display`.
// Throws CHError: unableToCrop when there is nothing to crop, invalidColor
// when the corner has no colour.
[[nodiscard]] QColor cornerColor(const QImage& picture, QSize display);

// The corner colour of the user's desktop picture on a display of `display`
// (none: no display, CHError invalidDisplays). None when the desktop names no
// picture. Throws CHError when the picture cannot be read or averaged.
[[nodiscard]] QCoro::Task<std::optional<QColor>>
calculateAverageDesktopColor(std::shared_ptr<DesktopPicture> picture, std::optional<QSize> display);

} // namespace CornerHelper

} // namespace kavro
