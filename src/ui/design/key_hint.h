#pragma once

// Key hints: when the pointer has rested on a control for a second, a small
// bubble of key caps (KeyboardKeyView) beside it shows the control's keyboard
// shortcut; it disappears as soon as the pointer leaves. The caps press down
// with the user's own key presses while the bubble shows.
//
//   keyHint(*deleteButton, {Key::command, Key::d});   // Ctrl+D on Linux
//
// The bubble floats in the control's window over everything else and takes
// no mouse events; while it shows it follows its control wherever the
// control (or any of its ancestors) moves or resizes. Its timing and placement are KeyHintModel's
// (key_hint_model.h); it fades in and out with the default animation.

#include "foundation/key_code.h"
#include "ui/design/animated_value.h"
#include "ui/design/key_hint_model.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace kavro {

class IntervalTimer;

// The bubble of key caps.
class KeyHintBubble final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyHintBubble)

public:
    KeyHintBubble(const std::vector<KeyCode>& keys, QWidget* parent = nullptr);
    ~KeyHintBubble() override;

    // The sharper top corner goes on the control's side.
    void setOpensToLeft(bool toLeft);
    [[nodiscard]] bool opensToLeft() const { return m_toLeft; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_toLeft = false;
};

class KeyHint final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyHint)

public:
    // Watches `control`, which owns the hint. `timer` times the hover delay (a real timer when none).
    KeyHint(QWidget& control, std::vector<KeyCode> keys, std::unique_ptr<IntervalTimer> timer = {});
    ~KeyHint() override;

    [[nodiscard]] const KeyHintModel& model() const { return m_model; }
    // The bubble, made the first time it is asked for: a view full of hinted
    // buttons (the expanded summary's) lays out no key caps until one shows.
    [[nodiscard]] KeyHintBubble& bubble() const;
    [[nodiscard]] const std::vector<KeyCode>& keys() const { return m_keys; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showBubble(bool shown);
    void placeBubble();
    // Watches the control's ancestors up to its window for moves while the bubble shows.
    void followControl(bool follow);

    QWidget* m_control;
    std::vector<KeyCode> m_keys;
    KeyHintModel m_model;
    mutable QPointer<KeyHintBubble> m_bubble; // a child of the control's window while shown
    mutable bool m_bubbleMade = false;
    AnimatedValue m_opacity;
    std::vector<QPointer<QWidget>> m_ancestors; // watched while the bubble shows
};

// Gives `control` a key hint for `keys`, in display order.
KeyHint& keyHint(QWidget& control, std::vector<KeyCode> keys, std::unique_ptr<IntervalTimer> timer = {});

} // namespace kavro
