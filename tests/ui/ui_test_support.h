#pragma once

// Helpers for the ui tests: stepping Qt's animation timer by hand,
// counting the scope-change events a widget receives, and looking at what
// moves.

#include <QAbstractAnimation>
#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace kavro::test {

// Replaces Qt's animation clock while it lives; advanceBy() moves time and ticks every running animation.
//
// A keep-alive animation runs for the driver's whole life, so Qt never stops
// the driver between animations: while stopped, Qt's animation time follows
// the wall clock, and the time a test spends between two animations would
// leak into the next one as a jump.
class ManualAnimationDriver final : public QAnimationDriver {
public:
    ManualAnimationDriver() {
        install();
        m_keepAlive.start();
        QCoreApplication::processEvents(); // registers it, which starts the driver
    }
    ~ManualAnimationDriver() override {
        m_keepAlive.stop();
        uninstall();
    }
    Q_DISABLE_COPY_MOVE(ManualAnimationDriver)

    [[nodiscard]] qint64 elapsed() const override { return m_elapsed; }

    // Lets newly started animations register, then moves the clock by `ms` and ticks.
    void advanceBy(qint64 ms) {
        QCoreApplication::processEvents();
        m_elapsed += ms;
        advance();
    }

    // Moves the clock by `ms` in frames of `frame` ms, as a screen would;
    // then, as the event loop would, deletes what was left to be deleted later.
    void play(qint64 ms, qint64 frame = 16) {
        for (qint64 done = 0; done < ms; done += frame)
            advanceBy(std::min(frame, ms - done));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

protected:
    // Qt counts animation time from the moment the driver starts.
    void start() override {
        m_elapsed = 0;
        QAnimationDriver::start();
    }

private:
    class KeepAlive final : public QAbstractAnimation {
    public:
        [[nodiscard]] int duration() const override { return -1; }

    protected:
        void updateCurrentTime(int) override {}
    };

    qint64 m_elapsed = 0;
    KeepAlive m_keepAlive;
};

// The animations running under `root`: what keeps Qt's animation timer ticking.
inline int runningAnimations(const QObject& root) {
    int running = 0;
    for (const QAbstractAnimation* animation : root.findChildren<QAbstractAnimation*>())
        running += animation->state() == QAbstractAnimation::Running ? 1 : 0;
    return running;
}

// What `widget` shows now, to compare one frame with another.
inline QImage frameOf(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The largest difference of one colour channel between two frames (of the
// same size): blending a fading picture rounds a level here and there.
inline int maxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 255;
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x)
            largest =
                std::max({largest, std::abs(qRed(l[x]) - qRed(r[x])), std::abs(qGreen(l[x]) - qGreen(r[x])),
                          std::abs(qBlue(l[x]) - qBlue(r[x])), std::abs(qAlpha(l[x]) - qAlpha(r[x]))});
    }
    return largest;
}

// The contrast ratio of two opaque colours, as the accessibility guidelines
// measure it: 1 (the same) to 21 (black on white).
inline double contrastRatio(const QColor& a, const QColor& b) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&](const QColor& c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far what `widget` draws stands out from `ground` when it is drawn over
// it: the contrast of its most distinct pixel (1 when it draws nothing).
inline double drawnContrast(QWidget& widget, const QColor& ground) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(ground);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrastRatio(QColor(line[x]), ground));
    }
    return best;
}

// A window palette as a desktop sets it: every role a view takes its text
// from (window, field and button text) in `text`.
inline QPalette windowPalette(const QColor& window, const QColor& text) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    return palette;
}

// The light and the dark desktop the looks are checked against.
struct DesktopPalette {
    const char* name;
    QColor window;
    QColor text;
    [[nodiscard]] QPalette palette() const { return windowPalette(window, text); }
};
inline const DesktopPalette kLightDesktop{"light", QColor(236, 236, 236), Qt::black};
inline const DesktopPalette kDarkDesktop{"dark", QColor(32, 32, 36), QColor(236, 236, 236)};

// A palette as a desktop's platform theme hands it to the application (and so
// to every window, popups included): one colour per role in QPalette's order
// (WindowText, Button, Light, Midlight, Dark, Mid, Text, BrightText,
// ButtonText, Base, Window, Shadow, Highlight, HighlightedText, Link,
// LinkVisited, AlternateBase, NoRole, ToolTipBase, ToolTipText,
// PlaceholderText), for the active (and inactive) and the disabled state.
inline QPalette themePalette(const std::array<QRgb, 21>& active, const std::array<QRgb, 21>& disabled) {
    QPalette palette;
    for (int role = 0; role < static_cast<int>(active.size()); ++role) {
        const auto colorRole = static_cast<QPalette::ColorRole>(role);
        if (colorRole == QPalette::NoRole)
            continue;
        palette.setColor(QPalette::Active, colorRole, QColor::fromRgba(active[role]));
        palette.setColor(QPalette::Inactive, colorRole, QColor::fromRgba(active[role]));
        palette.setColor(QPalette::Disabled, colorRole, QColor::fromRgba(disabled[role]));
    }
    return palette;
}

// A light desktop: Fusion's light palette with a light grey window.
inline QPalette lightThemePalette() {
    return themePalette({0xff141414, 0xffefefef, 0xffffffff, 0xffcacaca, 0xff9f9f9f, 0xffb8b8b8, 0xff000000,
                         0xffffffff, 0xff141414, 0xffffffff, 0xfff6f6f6, 0xff767676, 0xff308cc6, 0xffffffff,
                         0xff0000ff, 0xffff00ff, 0xfff7f7f7, 0xff000000, 0xffffffdc, 0xff000000, 0x80000000},
                        {0xffbebebe, 0xffefefef, 0xffffffff, 0xffcacaca, 0xffbebebe, 0xffb8b8b8, 0xffbebebe,
                         0xffffffff, 0x5a141414, 0xffefefef, 0xffefefef, 0xffb1b1b1, 0xff919191, 0xffffffff,
                         0xff0000ff, 0xffff00ff, 0xfff7f7f7, 0xff000000, 0xffffffdc, 0xff000000, 0x80000000});
}

// A dark desktop as qt6ct's "darker" colour scheme gives it: white text, a
// dark grey field ground (Base) and a blue of its own for links.
inline QPalette darkThemePalette() {
    return themePalette({0xffffffff, 0xff424245, 0xff979797, 0xff5e5c5b, 0xff302f2e, 0xff4a4947, 0xffffffff,
                         0xffffffff, 0xffffffff, 0xff3d3d3d, 0xff222020, 0xffe7e4e0, 0xff12608a, 0xfff9f9f9,
                         0xff0986d3, 0xffa70b06, 0xff5c5b5a, 0xffffffff, 0xff3f3f36, 0xffffffff, 0x80ffffff},
                        {0xff808080, 0xff424245, 0xff979797, 0xff5e5c5b, 0xff302f2e, 0xff4a4947, 0xff808080,
                         0xffffffff, 0xff808080, 0xff3d3d3d, 0xff222020, 0xffe7e4e0, 0xff12608a, 0xff808080,
                         0xff0986d3, 0xffa70b06, 0xff5c5b5a, 0xffffffff, 0xff3f3f36, 0xffffffff, 0x80ffffff});
}

// Sets the application palette as a platform theme would for as long as it
// lives (windows built meanwhile take it from the start), then restores it.
class ScopedAppPalette final {
public:
    explicit ScopedAppPalette(const QPalette& palette)
        : m_before(QGuiApplication::palette()) {
        QGuiApplication::setPalette(palette);
    }
    ~ScopedAppPalette() { QGuiApplication::setPalette(m_before); }
    Q_DISABLE_COPY_MOVE(ScopedAppPalette)

private:
    QPalette m_before;
};

// How far the ink of what `image` shows stands out from its ground: the
// ground is its most common colour, the ink the pixels that differ from it,
// taken at a high percentile of their contrast (not the one odd pixel). 1
// when nothing differs.
inline double inkContrast(const QImage& image, double percentile = 0.9) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[line[x]];
    }
    if (counts.empty())
        return 1.0;
    const QRgb ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                        })->first;
    std::vector<double> ink;
    for (const auto& [colour, count] : counts)
        if (colour != ground)
            ink.insert(ink.end(), static_cast<std::size_t>(count),
                       contrastRatio(QColor(colour), QColor(ground)));
    if (ink.empty())
        return 1.0;
    std::sort(ink.begin(), ink.end());
    return ink[static_cast<std::size_t>(percentile * static_cast<double>(ink.size() - 1))];
}

// A widget that counts the events of one type it receives.
class EventCountingWidget final : public QWidget {
public:
    EventCountingWidget(QEvent::Type type, QWidget* parent)
        : QWidget(parent)
        , m_type(type) {}
    Q_DISABLE_COPY_MOVE(EventCountingWidget)

    [[nodiscard]] int count() const { return m_count; }
    void reset() { m_count = 0; }

protected:
    bool event(QEvent* event) override {
        if (event->type() == m_type)
            ++m_count;
        return QWidget::event(event);
    }

private:
    QEvent::Type m_type;
    int m_count = 0;
};

} // namespace kavro::test
