#include "ui/design/widget_environment.h"

#include <QCoreApplication>
#include <QWidget>

namespace kavro::environment {
namespace {

// Tells `widget` and the descendants that inherit from it that the value changed.
void announce(QWidget& widget, const char* key, QEvent::Type changeType) {
    QEvent event(changeType);
    QCoreApplication::sendEvent(&widget, &event);
    widget.update();
    const auto children = widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (!isSetOn(*child, key))
            announce(*child, key, changeType);
    }
}

} // namespace

QVariant lookup(const QWidget* widget, const char* key) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        QVariant value = w->property(key);
        if (value.isValid())
            return value;
    }
    return {};
}

bool isSetOn(const QWidget& widget, const char* key) {
    return widget.property(key).isValid();
}

void set(QWidget& widget, const char* key, const QVariant& value, QEvent::Type changeType,
         bool (*unchanged)(const QVariant& before, const QVariant& after)) {
    const QVariant before = lookup(&widget, key);
    widget.setProperty(key, value);
    if (!unchanged(before, value))
        announce(widget, key, changeType);
}

void clear(QWidget& widget, const char* key, QEvent::Type changeType,
           bool (*unchanged)(const QVariant& before, const QVariant& after)) {
    if (!isSetOn(widget, key))
        return;
    const QVariant before = widget.property(key);
    widget.setProperty(key, QVariant());
    if (!unchanged(before, lookup(&widget, key)))
        announce(widget, key, changeType);
}

} // namespace kavro::environment
