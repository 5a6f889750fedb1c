#include "ui/design/pressable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "ui/design/sideways_row.h"

namespace kavro {

namespace {

constexpr const char* kPresserName = "kavroPresser";

// Presses its widget from the keyboard, as a QAbstractButton is pressed.
class Presser final : public QObject {
public:
    Presser(QWidget& widget, std::function<void()> action)
        : QObject(&widget)
        , m_press(std::move(action)) {
        setObjectName(QString::fromLatin1(kPresserName));
        widget.installEventFilter(this);
    }

    void press() const {
        // The press may take the widget, and this with it.
        const std::function<void()> press = m_press;
        if (press)
            press();
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!isPlain(*key))
                return false;
            if (key->key() == Qt::Key_Space) {
                m_spaceDown = !key->isAutoRepeat() || m_spaceDown;
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (!key->isAutoRepeat())
                    press();
                return true;
            }
            return false;
        }
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Space || key->isAutoRepeat() || !m_spaceDown)
                return false;
            m_spaceDown = false;
            press();
            return true;
        }
        case QEvent::FocusOut:
            m_spaceDown = false;
            return false;
        default:
            return false;
        }
    }

private:
    static bool isPlain(const QKeyEvent& key) {
        return !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    }

    std::function<void()> m_press;
    bool m_spaceDown = false;
};

const Presser* presserOf(const QWidget& widget) {
    return widget.findChild<const Presser*>(QString::fromLatin1(kPresserName), Qt::FindDirectChildrenOnly);
}

// What a screen reader finds: a push button with a press action.
class PressableAccessible final : public QAccessibleWidget {
public:
    explicit PressableAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        QString said = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && said.isEmpty())
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                said = label->text();
        return said;
    }

    // A card of a sideways row out of view is no card showing.
    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (isOutsideSidewaysView(*widget()))
            state.offscreen = true;
        return state;
    }

    [[nodiscard]] QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (const Presser* presser = presserOf(*widget()); presser != nullptr && widget()->isEnabled())
            presser->press();
    }

    [[nodiscard]] QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

QAccessibleInterface* pressableInterface(const QString& /*className*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && presserOf(*widget) != nullptr)
        return new PressableAccessible(widget);
    return nullptr;
}

} // namespace

void makePressable(QWidget& widget, std::function<void()> press) {
    // Qt keeps a factory once however often it is installed.
    QAccessible::installFactory(pressableInterface);
    if (presserOf(widget) != nullptr)
        return;
    new Presser(widget, std::move(press));
    widget.setFocusPolicy(Qt::TabFocus);
    // An interface made before (as what the widget was) gives way to the button's.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
        made != nullptr && dynamic_cast<PressableAccessible*>(made) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

bool isPressable(const QWidget& widget) {
    return presserOf(widget) != nullptr;
}

} // namespace kavro
