#pragma once

// FloatingMenu: a button showing the caller's label and a downward chevron;
// activating it shows, 45 points below the button's top and centred on it
// (moved sideways only as far as needed to stay inside the window), a
// floating rounded panel listing the caller's rows (normally buttons). The
// panel closes when the user presses anywhere outside it or presses Escape,
// and, when the menu is made with closeAfterClick, after any click inside it
// or a row pressed from the keyboard. It floats over the window's content
// without changing the layout.
//
// Opened from the keyboard (its button has the focus), the panel takes the
// focus, its first row first; Tab and Shift+Tab go round its rows until it
// closes, and the focus then goes back to the button (focus_scope.h).
//
//   ViewList rows;
//   rows.append(std::make_unique<StyledButton>(PlainButtonStyle(), tr("Most Recent")));
//   auto* sort = new FloatingMenu(/*closeAfterClick=*/true, std::move(rows),
//                                 std::make_unique<QLabel>(tr("Sort")), header);
//   sort->button().setButtonStyle(FloatingMenuStyle(/*filled=*/pinned));
//
// Every StyledButton among the rows is dressed in DropdownButtonStyle; other
// rows are shown as they are. The panel fades in and out with the standard
// spring; while it fades out its rows take no clicks. Its states live in a
// FloatingMenuModel (floating_menu_model.h).

#include "ui/design/animated_value.h"
#include "ui/design/application_event_filter.h"
#include "ui/design/button_style.h"
#include "ui/design/floating_menu_model.h"
#include "ui/design/view_list.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace kavro {

class FocusTrap;
class StyledButton;

// A row of the menu's panel: at least 120 points wide (the panel sees to
// that), padded 8, with a rounded highlight while the pointer is over it.
struct DropdownButtonStyle final : ButtonStyle {
    explicit DropdownButtonStyle(StyleColor hoveringColor);
};

// The pill-shaped button of a floating menu: outlined with a grey hairline,
// or filled (white in the light appearance, the window colour in the dark)
// with a soft grey shadow.
struct FloatingMenuStyle final : ButtonStyle {
    explicit FloatingMenuStyle(bool filled);
};

class FloatingMenu final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FloatingMenu)

public:
    FloatingMenu(bool closeAfterClick, ViewList content, std::unique_ptr<QWidget> label,
                 QWidget* parent = nullptr);
    ~FloatingMenu() override;

    [[nodiscard]] StyledButton& button() const { return *m_button; }
    [[nodiscard]] const FloatingMenuModel& model() const { return m_model; }
    // The panel; it floats in the menu's window while shown.
    [[nodiscard]] QWidget& panel() const { return *m_panel; }
    // How far the panel has faded in (0…1).
    [[nodiscard]] qreal panelOpacity() const { return m_opacity.value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showOpen(bool open);
    void placePanel();
    void watchTaps(QWidget& widget);
    // Escape pressed in the menu's window while the panel is open.
    [[nodiscard]] bool isEscapeForPanel(QObject* watched, QEvent* event) const;

    FloatingMenuModel m_model;
    StyledButton* m_button;    // a child
    QPointer<QWidget> m_panel; // a child of this menu, or of its window while shown
    FocusTrap* m_trap;         // a child of the panel
    AnimatedValue m_opacity;
    // Sees Escape pressed anywhere in the window while the panel is open.
    ApplicationEventFilter m_appEvents{*this};
};

} // namespace kavro
