#pragma once

// The states of a floating menu, without a window: whether its panel is
// open, whether the panel's rows are disabled (while it fades out), and
// whether the button's next activation must be swallowed.
//
// A press on the menu's own button while the panel is open closes the panel
// at once (it lies outside the panel); the same press then ends as a click on
// the button, which must not open the panel again. Only that click is
// swallowed: after the panel was closed by a press anywhere else, the next
// click on the button opens it, so reopening never takes two clicks.
//
//   model.clickOff(/*onOwnButton=*/true);   // the press
//   model.activate();                       // its click: swallowed, stays closed
//   model.pressEnded();                     // the press is over either way

#include <QObject>

namespace kavro {

class FloatingMenuModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FloatingMenuModel)

public:
    explicit FloatingMenuModel(bool closeAfterClick, QObject* parent = nullptr);
    ~FloatingMenuModel() override;

    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] bool isDisabled() const { return m_disabled; }
    [[nodiscard]] bool closeAfterClick() const { return m_closeAfterClick; }

    // The menu's button was activated (a click, or the keyboard).
    void activate();
    // A left press landed outside the panel while it was shown; `onOwnButton` when on the menu's button.
    void clickOff(bool onOwnButton);
    // A single click anywhere in the panel, or a row pressed from the keyboard.
    void tapInPanel();
    // Escape: the panel closes.
    void dismiss();
    // The press that began on the button has ended, with or without a click.
    void pressEnded();

signals:
    void openChanged(bool open);

private:
    void setOpen(bool open);

    bool m_closeAfterClick;
    bool m_open = false;
    bool m_disabled = false;
    bool m_closedFromClickOff = false;
};

} // namespace kavro
