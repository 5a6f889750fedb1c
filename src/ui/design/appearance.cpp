#include "ui/design/appearance.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kavro {
namespace {

// Keeps one widget's text colour derived from the palette it inherits.
class TextOpacity final : public QObject {
public:
    TextOpacity(QWidget& widget, double opacity)
        : QObject(&widget)
        , m_widget(widget)
        , m_opacity(opacity) {
        setObjectName(QStringLiteral("kavroTextOpacity"));
        widget.installEventFilter(this);
        apply();
    }

    void setOpacity(double opacity) {
        m_opacity = opacity;
        apply();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (!m_applying && (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange ||
                            event->type() == QEvent::Polish))
            apply();
        return false;
    }

private:
    void apply() {
        const QWidget* parent = m_widget.parentWidget();
        QColor text = parent != nullptr ? parent->palette().color(QPalette::WindowText)
                                        : QApplication::palette().color(QPalette::WindowText);
        text.setAlphaF(static_cast<float>(text.alphaF() * std::max(m_opacity, kMinimumTextOpacity)));
        QPalette palette = m_widget.palette();
        if (palette.color(QPalette::WindowText) == text)
            return;
        palette.setColor(QPalette::WindowText, text);
        m_applying = true;
        m_widget.setPalette(palette);
        m_applying = false;
    }

    QWidget& m_widget;
    double m_opacity;
    bool m_applying = false;
};

} // namespace

void setTextOpacity(QWidget& widget, double opacity) {
    if (auto* existing =
            widget.findChild<TextOpacity*>(QStringLiteral("kavroTextOpacity"), Qt::FindDirectChildrenOnly)) {
        existing->setOpacity(opacity);
        return;
    }
    new TextOpacity(widget, opacity);
}

namespace {

double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color) {
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrastBetween(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor blended(const QColor& ink, double opacity, const QColor& ground) {
    const auto mix = [&](double over, double under) { return over * opacity + under * (1.0 - opacity); };
    return QColor::fromRgbF(static_cast<float>(mix(ink.redF(), ground.redF())),
                            static_cast<float>(mix(ink.greenF(), ground.greenF())),
                            static_cast<float>(mix(ink.blueF(), ground.blueF())));
}

} // namespace

QColor legibleInk(const QColor& ink, const QColor& ground, double contrast) {
    QColor result = ink;
    // Opacity in hundredths, so the drawn colour lands on the same value every time.
    for (int percent = static_cast<int>(std::ceil(ink.alphaF() * 100.0 - 1e-6)); percent < 100; ++percent)
        if (contrastBetween(blended(ink, percent / 100.0, ground), ground) >= contrast + 0.05) {
            result.setAlphaF(static_cast<float>(percent / 100.0));
            return result;
        }
    result.setAlphaF(1.0F);
    return result;
}

QColor shadedInk(const QColor& ink, const QColor& ground, double contrast) {
    // Black and white read equally well on a ground of luminance 0.179.
    const bool darken = luminance(ground) > 0.179;
    const QColor end = darken ? QColor(Qt::black) : QColor(Qt::white);
    QColor result = ink;
    // Shades in hundredths, so the drawn colour lands on the same value every time.
    for (int percent = 0; percent <= 100; ++percent) {
        result = blended(end, percent / 100.0, ink);
        result.setAlphaF(ink.alphaF());
        if (contrastBetween(composed(result, ground), ground) >= contrast + 0.05)
            return result;
    }
    return result;
}

QColor composed(const QColor& over, const QColor& under) {
    return blended(over, over.alphaF(), under);
}

ColorScheme colorScheme(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme colorScheme(const QWidget& widget) {
    return colorScheme(widget.palette());
}

} // namespace kavro
