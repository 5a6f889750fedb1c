#include "ui/shell/custom_dismiss.h"

#include <QObject>
#include <QWidget>

namespace kavro {

namespace {

// Carries the operation as a child of the widget it belongs to, so it goes
// with that widget.
class CustomDismissKey final : public QObject {
public:
    CustomDismissKey(CustomDismiss dismiss, QObject* owner)
        : QObject(owner)
        , operation(std::move(dismiss)) {}

    CustomDismiss operation;
};

CustomDismissKey* keyOf(const QWidget& widget) {
    for (QObject* child : widget.children()) {
        if (auto* key = dynamic_cast<CustomDismissKey*>(child))
            return key;
    }
    return nullptr;
}

} // namespace

void setCustomDismiss(QWidget& widget, CustomDismiss dismiss) {
    // An empty operation stays as an unset key: lookups pass over it.
    if (CustomDismissKey* key = keyOf(widget); key != nullptr)
        key->operation = std::move(dismiss);
    else if (dismiss)
        new CustomDismissKey(std::move(dismiss), &widget);
}

CustomDismiss customDismiss(const QWidget& widget) {
    for (const QWidget* current = &widget; current != nullptr; current = current->parentWidget()) {
        if (const CustomDismissKey* key = keyOf(*current); key != nullptr && key->operation)
            return key->operation;
    }
    return [] {};
}

} // namespace kavro
