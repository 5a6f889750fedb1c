#include "page_checks.h"

#include "ui/design/layer_effect.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/styled_button.h"
#include "ui/symbols/symbol_view.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kavro::screenshots {
namespace {

// The page is measured at this many pixels per point: strokes of the
// smallest text are then wide enough to hold pixels of the text's own colour.
constexpr int kMeasureScale = 3;
constexpr const char* kElementProperty = "kavroScreenshotElement";

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb rgb) {
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

struct Element {
    QWidget* widget;
    ElementKind kind;
    QString name;
};

QString describe(const QWidget& widget, const QString& text) {
    QString name = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty())
        name += QLatin1Char('#') + widget.objectName();
    if (!text.isEmpty()) {
        QString shown = text.simplified();
        if (shown.size() > 40)
            shown = shown.left(37) + QStringLiteral("...");
        name += QStringLiteral(" \"") + shown + QLatin1Char('"');
    }
    return name;
}

int pixelSize(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

ElementKind textKind(const QFont& font) {
    return pixelSize(font) >= kLargeTextPixels ? ElementKind::largeText : ElementKind::text;
}

// What `widget` shows that the check measures, if anything.
std::optional<Element> elementOf(QWidget& widget) {
    const QVariant marked = widget.property(kElementProperty);
    if (marked.isValid())
        return Element{&widget, static_cast<ElementKind>(marked.toInt()), describe(widget, {})};
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        if (label->text().trimmed().isEmpty())
            return std::nullopt;
        return Element{&widget, textKind(label->font()), describe(widget, label->text())};
    }
    if (auto* field = qobject_cast<QLineEdit*>(&widget)) {
        const QString shown = field->text().isEmpty() ? field->placeholderText() : field->text();
        if (shown.isEmpty())
            return std::nullopt;
        return Element{&widget, textKind(field->font()), describe(widget, shown)};
    }
    if (auto* editor = qobject_cast<QPlainTextEdit*>(&widget)) {
        const QString shown =
            editor->toPlainText().isEmpty() ? editor->placeholderText() : editor->toPlainText();
        if (shown.isEmpty())
            return std::nullopt;
        return Element{editor->viewport(), textKind(editor->font()), describe(widget, shown)};
    }
    if (auto* editor = qobject_cast<QTextEdit*>(&widget)) {
        const QString shown =
            editor->toPlainText().isEmpty() ? editor->placeholderText() : editor->toPlainText();
        if (shown.isEmpty())
            return std::nullopt;
        return Element{editor->viewport(), textKind(editor->font()), describe(widget, shown)};
    }
    if (qobject_cast<SymbolView*>(&widget) != nullptr)
        return Element{&widget, ElementKind::symbol, describe(widget, {})};
    if (auto* button = qobject_cast<StyledButton*>(&widget)) {
        if (button->labelWidget() != nullptr)
            return std::nullopt; // its label widgets are measured themselves
        if (!button->text().trimmed().isEmpty())
            return Element{&widget, textKind(button->font()), describe(widget, button->text())};
        if (button->symbol())
            return Element{&widget, ElementKind::symbol, describe(widget, {})};
        return std::nullopt;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        if (button->text().trimmed().isEmpty())
            return std::nullopt;
        return Element{&widget, textKind(button->font()), describe(widget, button->text())};
    }
    return std::nullopt;
}

// Whether the widget is drawn at all: shown, in the page's window, enabled
// (disabled controls need not stand out) and not faded out by an effect.
bool isMeasured(const QWidget& widget, const QWidget& page) {
    if (!widget.isVisible() || widget.window() != page.window() || !widget.isEnabled())
        return false;
    for (const QWidget* w = &widget; w != nullptr && w != page.parentWidget(); w = w->parentWidget()) {
        if (const auto* fade = qobject_cast<const QGraphicsOpacityEffect*>(w->graphicsEffect());
            fade != nullptr && fade->isEnabled() && fade->opacity() < 0.05)
            return false;
        if (const auto* layer = qobject_cast<const LayerEffect*>(w->graphicsEffect());
            layer != nullptr && layer->isEnabled() && layer->opacity() < 0.05)
            return false;
        if (w->windowOpacity() < 0.05)
            return false;
    }
    return true;
}

// Whether the element lies in the band where a scroll view fades its content
// out on purpose (the scrims of a scrim scroll view, 50 points deep).
bool isUnderScrim(const QWidget& widget, const QRect& area, const QWidget& page) {
    constexpr int kScrimDepth = 50;
    for (const QWidget* w = widget.parentWidget(); w != nullptr; w = w->parentWidget()) {
        const auto* scroll = qobject_cast<const ScrimScrollView*>(w);
        if (scroll == nullptr)
            continue;
        const QWidget* viewport = scroll->viewport();
        const QRect edge(viewport->mapTo(&page, QPoint()), viewport->size());
        if (area.top() < edge.top() + kScrimDepth || area.bottom() > edge.bottom() - kScrimDepth)
            return true;
    }
    return false;
}

struct Measure {
    double ratio;
    QRgb background;
    QRgb foreground;
};

// The background is the colour most of the area shows; the foreground the
// pixel that stands out most from it. None when nothing stands out (the
// element draws nothing there).
std::optional<Measure> measure(const QImage& image, const QRect& area) {
    const QRect pixels = QRect(area.topLeft() * kMeasureScale, area.size() * kMeasureScale) & image.rect();
    if (pixels.isEmpty())
        return std::nullopt;
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[line[x] | 0xff000000u];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    Measure best{1.0, background, background};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(it.key(), background);
        if (ratio > best.ratio)
            best = {ratio, background, it.key()};
    }
    if (best.ratio < 1.01)
        return std::nullopt;
    return best;
}

QString hex(QRgb rgb) {
    return QColor(rgb).name();
}

} // namespace

double contrastRatio(unsigned int rgbA, unsigned int rgbB) {
    const double a = luminance(rgbA);
    const double b = luminance(rgbB);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

void markTextElement(QWidget& widget, ElementKind kind) {
    widget.setProperty(kElementProperty, static_cast<int>(kind));
}

std::vector<PageProblem> checkContrast(QWidget& page) {
    QImage image(page.size() * kMeasureScale, QImage::Format_RGB32);
    image.setDevicePixelRatio(kMeasureScale);
    image.fill(page.palette().color(QPalette::Window));
    page.render(&image);

    std::vector<PageProblem> problems;
    QList<QWidget*> widgets = page.findChildren<QWidget*>();
    widgets.prepend(&page);
    for (QWidget* widget : widgets) {
        const std::optional<Element> element = elementOf(*widget);
        if (!element || !isMeasured(*element->widget, page))
            continue;
        const QRect visible = element->widget->visibleRegion().boundingRect();
        if (visible.isEmpty())
            continue;
        const QRect area(element->widget->mapTo(&page, visible.topLeft()), visible.size());
        if (isUnderScrim(*element->widget, area, page))
            continue;
        const std::optional<Measure> measured = measure(image, area);
        if (!measured)
            continue;
        const double needed = element->kind == ElementKind::text ? kTextContrast : kLargeTextContrast;
        if (measured->ratio + 1e-9 < needed)
            problems.push_back(
                {QStringLiteral("contrast %1:1 (needs %2:1) of %3, %4 on %5")
                     .arg(measured->ratio, 0, 'f', 2)
                     .arg(needed, 0, 'f', 1)
                     .arg(element->name, hex(measured->foreground), hex(measured->background))});
    }
    return problems;
}

std::vector<PageProblem> checkScrollBars(QWidget& page) {
    std::vector<PageProblem> problems;
    for (QScrollBar* bar : page.findChildren<QScrollBar*>()) {
        if (!bar->isVisible() || bar->window() != page.window())
            continue;
        // The bar sits in the scroll area's container for bars.
        QWidget* area = bar->parentWidget();
        if (area != nullptr && area->parentWidget() != nullptr)
            area = area->parentWidget();
        problems.push_back({QStringLiteral("a platform scroll bar is shown in ") +
                            describe(area != nullptr ? *area : *bar, {})});
    }
    return problems;
}

} // namespace kavro::screenshots
