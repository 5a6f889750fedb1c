#include "ui/design/theme_scope.h"

#include "ui/design/widget_environment.h"

#include <QWidget>

namespace kavro {
namespace {

constexpr const char* kThemeKey = "kavro.themeFile";

ThemeFile themeOf(const QVariant& value) {
    return value.isValid() ? value.value<ThemeFile>() : ThemeFile();
}

bool sameTheme(const QVariant& before, const QVariant& after) {
    return themeOf(before) == themeOf(after);
}

} // namespace

void setThemeFile(QWidget& root, const ThemeFile& theme) {
    environment::set(root, kThemeKey, QVariant::fromValue(theme), themeChangeEventType(), &sameTheme);
}

void clearThemeFile(QWidget& root) {
    environment::clear(root, kThemeKey, themeChangeEventType(), &sameTheme);
}

ThemeFile themeFile(const QWidget& widget) {
    return themeOf(environment::lookup(&widget, kThemeKey));
}

QEvent::Type themeChangeEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace kavro
