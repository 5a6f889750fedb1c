#pragma once

// KeyboardKeyView: one key of the keyboard drawn as a small key cap with its
// label, pressed down while the user holds that key in this application.
//
//   auto* cap = new KeyboardKeyView(Key::command, bubble);   // shows "Ctrl"
//
// The label is the key the user presses here (keyCapLabel): the command
// key of a shortcut is Ctrl on Linux and option is Alt, so those caps say so
// and widen to hold their word. Other caps are 15 × 15 points.
//
// The cap is drawn in the theme's colours (milk body, cream top,
// dried outlines and label). At rest its top face leans back by 25 degrees,
// so it shows shorter than the body and the body's front shows below it;
// pressed, the top face covers the whole body. It watches the application's
// key events while it is shown and lets every event through; when the
// application loses the focus it returns to rest, since the key's release
// will not reach it. Which events press it is KeyCapModel's rule
// (key_cap_model.h).

#include "ui/design/animated_value.h"
#include "ui/design/application_event_filter.h"
#include "ui/design/key_cap_model.h"

#include <QWidget>

namespace kavro {

// The label of `code`'s cap on this desktop: "Ctrl" for the command keys
// (shortcuts use Ctrl here), "Alt" for option, keyDisplayString() otherwise.
[[nodiscard]] QString keyCapLabel(KeyCode code);

class KeyboardKeyView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyboardKeyView)

public:
    explicit KeyboardKeyView(KeyCode character, QWidget* parent = nullptr);
    ~KeyboardKeyView() override;

    [[nodiscard]] KeyCode character() const { return m_model.character(); }
    [[nodiscard]] bool isPressed() const { return m_model.isPressed(); }
    // How far the cap is pushed in (0 at rest, 1 pressed), moving with the default animation.
    [[nodiscard]] qreal pressProgress() const { return m_press.value(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showPressed();

    KeyCapModel m_model;
    AnimatedValue m_press;
    // Keys are heard from every window while the cap is shown.
    ApplicationEventFilter m_appEvents{*this};
};

} // namespace kavro
