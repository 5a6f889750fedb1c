#include "ui/design/field_label.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

namespace kavro {

namespace {

// On a control named by a label: the label, so the control can be told from
// the widgets it is built of.
constexpr const char* kLabelledBy = "kavroLabelledBy";

// Ties one label to its control; a child of the label.
class FieldLabelLink final : public QObject {
public:
    explicit FieldLabelLink(QLabel& label)
        : QObject(&label)
        , m_label(label) {
        label.installEventFilter(this);
    }

    [[nodiscard]] QWidget* field() const { return m_field; }

    void tie(QWidget& field) {
        if (m_field != nullptr && m_field != &field) {
            m_field->setProperty(kLabelledBy, QVariant());
            m_field->setAccessibleName(QString());
            forgetAccessible(*m_field);
        }
        const bool newlyTied = m_field != &field;
        m_field = &field;
        // Named anew only when the label's text changed: each naming is announced to screen readers.
        if (field.accessibleName() != m_label.text())
            field.setAccessibleName(m_label.text());
        if (newlyTied) {
            field.setProperty(kLabelledBy, QVariant::fromValue(static_cast<QObject*>(&m_label)));
            forgetAccessible(field);
        }
    }

    // What Qt made of an object before it was tied (a label's text, once set,
    // has Qt make it at once) is made again as a tied one.
    static void forgetAccessible(QObject& object) {
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&object))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_label && event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && m_label.rect().contains(mouse->position().toPoint()))
                focusField();
        }
        return false;
    }

private:
    void focusField() const {
        if (m_field == nullptr)
            return;
        if (QWidget* target = focusTarget(*m_field))
            target->setFocus(Qt::ShortcutFocusReason);
    }

    // The control itself, or in a group the chosen option (a checked button,
    // or one whose "selected" property says so), the first one when none is.
    static QWidget* focusTarget(QWidget& field) {
        if (field.focusPolicy() != Qt::NoFocus || field.focusProxy() != nullptr)
            return &field;
        QWidget* first = nullptr;
        for (QWidget* option : field.findChildren<QWidget*>()) {
            if (!(option->focusPolicy() & Qt::TabFocus) || !option->isEnabled() ||
                !option->isVisibleTo(&field))
                continue;
            const auto* button = qobject_cast<const QAbstractButton*>(option);
            if ((button != nullptr && button->isChecked()) || option->property("selected").toBool())
                return option;
            if (first == nullptr)
                first = option;
        }
        return first;
    }

    QLabel& m_label;
    QPointer<QWidget> m_field;
};

FieldLabelLink* linkOf(const QLabel& label) {
    for (QObject* child : label.children()) {
        if (auto* link = dynamic_cast<FieldLabelLink*>(child))
            return link;
    }
    return nullptr;
}

// The label as a screen reader sees it: a label of its control, with no name
// of its own (the control carries it).
class FieldLabelAccessible final : public QAccessibleWidget {
public:
    explicit FieldLabelAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return {};
        return QAccessibleWidget::text(kind);
    }

    [[nodiscard]] QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> related =
            QAccessibleWidget::relations(match);
        const FieldLabelLink* link = linkOf(*static_cast<const QLabel*>(widget()));
        if ((match & QAccessible::Labelled) && link != nullptr && link->field() != nullptr) {
            if (QAccessibleInterface* field = QAccessible::queryAccessibleInterface(link->field()))
                related.append({field, QAccessible::Labelled});
        }
        return related;
    }
};

// Consulted before Qt's own: a tied label, and a tied group of options (a
// plain widget, which Qt would make a nameless client area).
QAccessibleInterface* tiedAccessible(const QString& className, QObject* object) {
    if (auto* label = qobject_cast<QLabel*>(object); label != nullptr && linkOf(*label) != nullptr)
        return new FieldLabelAccessible(label);
    if (className == QLatin1String("QWidget") && object->isWidgetType() &&
        object->property(kLabelledBy).isValid())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    return nullptr;
}

void installAccessibleFactory() {
    // Registered with Qt once for the process, as Qt registers its own.
    static const bool installed = [] {
        QAccessible::installFactory(&tiedAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void labelField(QLabel& label, QWidget& field) {
    installAccessibleFactory();
    FieldLabelLink* link = linkOf(label);
    if (link == nullptr) {
        link = new FieldLabelLink(label);
        FieldLabelLink::forgetAccessible(label);
    }
    link->tie(field);
}

QWidget* labelledField(const QLabel& label) {
    const FieldLabelLink* link = linkOf(label);
    return link != nullptr ? link->field() : nullptr;
}

} // namespace kavro
