#include "ui/shell/corner_helper.h"

#include "foundation/log.h"
#include "foundation/worker_call.h"
#include "platform/desktop_picture.h"
#include "ui/shell/shell_texts.h"

#include <QCoro/QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QThreadPool>

#include <cmath>

namespace kavro::CornerHelper {

QRect cornerRect(QSize display) {
    const int width = display.width();
    const int height = display.height();
    return {width - width / 4, 0, width / 4, height / 4};
}

std::optional<QColor> averageColor(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::uint64_t sums[4] = {0, 0, 0, 0};
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* line = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x) {
            for (int channel = 0; channel < 4; ++channel)
                sums[channel] += line[x * 4 + channel];
        }
    }
    const double count = double(rgba.width()) * double(rgba.height());
    const auto byte = [count](std::uint64_t sum) { return int(std::lround(double(sum) / count)); };
    return QColor(byte(sums[0]), byte(sums[1]), byte(sums[2]), byte(sums[3]));
}

QImage fillDisplay(const QImage& picture, QSize display) {
    if (picture.isNull() || display.isEmpty())
        return {};
    const QImage scaled = picture.scaled(display, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QPoint offset((scaled.width() - display.width()) / 2, (scaled.height() - display.height()) / 2);
    return scaled.copy(QRect(offset, display));
}

QColor cornerColor(const QImage& picture, QSize display) {
    const QImage shown = fillDisplay(picture, display);
    const QRect corner = cornerRect(display);
    if (shown.isNull() || corner.isEmpty())
        throw CHError(CHErrorCase::unableToCrop, QStringLiteral("The desktop picture could not be cropped"));
    const std::optional<QColor> color = averageColor(shown.copy(corner));
    if (!color)
        throw CHError(CHErrorCase::invalidColor, QStringLiteral("The desktop corner has no average colour"));
    return *color;
}

QCoro::Task<std::optional<QColor>> calculateAverageDesktopColor(std::shared_ptr<DesktopPicture> picture,
                                                                std::optional<QSize> display) {
    if (!display || display->isEmpty()) {
        KLOG(LogLevel::kFailure, ShellTexts::displayNotAvailable);
        throw CHError(CHErrorCase::invalidDisplays, QStringLiteral("No display to sample"));
    }
    const std::optional<QString> file = co_await picture->pictureFile();
    if (!file)
        co_return std::nullopt;
    const QSize size = *display;
    // A desktop picture may be a large photograph: decode it off the UI thread.
    // Named, not a temporary of the co_await expression: g++ 12 may destroy such
    // temporaries twice.
    const QString path = *file;
    QFuture<Outcome<QColor>> decoded = startOnWorker(QThreadPool::globalInstance(), [path, size] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull())
            throw CHError(CHErrorCase::unableToCrop,
                          QStringLiteral("The desktop picture could not be read: ") + reader.errorString());
        return cornerColor(image, size);
    });
    const QColor color = unwrap(co_await decoded);
    co_return color;
}

} // namespace kavro::CornerHelper
