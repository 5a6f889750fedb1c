#include "ui/design/text_style.h"

#include "ui/design/widget_environment.h"

#include <QFontDatabase>
#include <QWidget>

namespace kavro {
namespace {

struct Substitute {
    QLatin1StringView designedFamily;
    QLatin1StringView family;
    QLatin1StringView debianFile; // loaded when fontconfig does not list the family
};

constexpr std::array kSubstitutes{
    Substitute{kTextFaceFamily, QLatin1StringView("Inter"),
               QLatin1StringView("/usr/share/fonts/opentype/inter/Inter-Regular.otf")},
    Substitute{kTitleFaceFamily, QLatin1StringView("Noto Serif"),
               QLatin1StringView("/usr/share/fonts/truetype/noto/NotoSerif-Bold.ttf")},
};

constexpr const char* kTextSizeKey = "kavro.textSize";

void ensureDesignFonts() {
    static const bool registered = [] {
        const QStringList known = QFontDatabase::families();
        for (const Substitute& s : kSubstitutes) {
            QString family = s.family;
            if (!known.contains(family)) {
                const int id = QFontDatabase::addApplicationFont(QString(s.debianFile));
                const QStringList loaded = QFontDatabase::applicationFontFamilies(id);
                if (!loaded.isEmpty())
                    family = loaded.first();
            }
            QFont::insertSubstitution(QString(s.designedFamily), family);
        }
        return true;
    }();
    (void)registered;
}

QFont fontOf(QLatin1StringView family, TextStyle style, TextSize size) {
    ensureDesignFonts();
    QFont font{QString(family)};
    font.setPixelSize(pointSize(size, style));
    return font;
}

TextSize sizeOf(const QVariant& value) {
    return value.isValid() ? textSizeFromRawValue(value.toInt()).value_or(TextSize::small) : TextSize::small;
}

bool sameSize(const QVariant& before, const QVariant& after) {
    return sizeOf(before) == sizeOf(after);
}

} // namespace

std::optional<TextSize> textSizeFromRawValue(int rawValue) {
    switch (rawValue) {
    case 0:
        return TextSize::small;
    case 1:
        return TextSize::medium;
    case 2:
        return TextSize::large;
    default:
        return std::nullopt;
    }
}

QString displayName(TextSize size) {
    switch (size) {
    case TextSize::small:
        return QStringLiteral("Small");
    case TextSize::medium:
        return QStringLiteral("Medium");
    case TextSize::large:
        return QStringLiteral("Large");
    }
    return {};
}

QFont textFont(TextStyle style, TextSize size) {
    return fontOf(kTextFaceFamily, style, size);
}

QFont titleFont(TextStyle style, TextSize size) {
    QFont font = fontOf(kTitleFaceFamily, style, size);
    // The designed title face is a bold cut; the substitute family needs asking for it.
    font.setWeight(QFont::Bold);
    return font;
}

void applyTextStyle(QWidget& widget, TextStyle style, TextSize size) {
    widget.setFont(textFont(style, size));
}

void applyTitleTextStyle(QWidget& widget, TextStyle style, TextSize size) {
    widget.setFont(titleFont(style, size));
}

void registerDesignFonts() {
    ensureDesignFonts();
}

void setTextSize(QWidget& root, TextSize size) {
    environment::set(root, kTextSizeKey, rawValue(size), textSizeChangeEventType(), &sameSize);
}

void clearTextSize(QWidget& root) {
    environment::clear(root, kTextSizeKey, textSizeChangeEventType(), &sameSize);
}

TextSize textSize(const QWidget& widget) {
    return sizeOf(environment::lookup(&widget, kTextSizeKey));
}

QEvent::Type textSizeChangeEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace kavro
