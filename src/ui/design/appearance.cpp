#include "ui/design/appearance.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

#include <algorithm>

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

ColorScheme colorScheme(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme colorScheme(const QWidget& widget) {
    return colorScheme(widget.palette());
}

} // namespace kavro
