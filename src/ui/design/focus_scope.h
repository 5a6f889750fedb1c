#pragma once

// Where Tab and Shift+Tab take the keyboard focus, in one place for every
// window:
//
// - tabStops(): the controls under a widget that Tab stops at now (shown,
//   enabled, taking the focus by Tab), in the window's focus-chain order,
//   as Qt itself walks it.
// - InnerFocus: a control painted as one widget with places of its own for
//   the focus (the cells of a grid): Tab moves from place to place inside it
//   before it leaves the control.
// - stepFocus(): moves the focus along a list of stops, as Tab or Shift+Tab,
//   round from the last to the first; the control reached is scrolled into
//   view (revealFocus()).
// - FocusTrap: keeps the focus inside what lies over the rest of its window
//   (a sheet, a popup, an opened card, a confirmation) while it shows. It
//   takes the focus as it shows, Tab and Shift+Tab go round its own stops,
//   focus that lands elsewhere in the window comes back, and once it hides
//   the focus goes back where it was before it showed. Traps nest: the one
//   shown last holds the focus until it hides.
//
//   auto* trap = new FocusTrap(*sheet);             // a child of the sheet
//   trap->setInitialFocus(&sheet->closeButton());   // else the sheet itself, or its first stop
//
// A widget shown only to be laid out ahead (its updates off, standby.h)
// takes nothing. A text field that takes Tab as text keeps it.
//
// Main thread.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

namespace kavro {

// The controls under `scope` (not `scope` itself) that Tab stops at now, in
// the order of the window's focus chain.
[[nodiscard]] QList<QWidget*> tabStops(const QWidget& scope);

// Whether `widget` takes Tab as text (a text editor that does not move the focus with it).
[[nodiscard]] bool takesTabAsText(const QWidget* widget);

// A control with places of its own for the focus. Given the focus by Tab, it
// starts at its first place; by Shift+Tab, at its last.
class InnerFocus {
public:
    InnerFocus() = default;
    virtual ~InnerFocus() = default;
    InnerFocus(const InnerFocus&) = delete;
    InnerFocus& operator=(const InnerFocus&) = delete;

    // Moves to the next (or previous) place inside; false when there is none
    // that way, and the focus is to leave the control.
    virtual bool stepInnerFocus(bool next) = 0;
    // Where the focus is inside, in the control's coordinates; empty: nowhere.
    [[nodiscard]] virtual QRect innerFocusRect() const = 0;
};

// The place `widget` holds the focus at, in its own coordinates: the inner
// place of an InnerFocus control, else the whole widget.
[[nodiscard]] QRect focusRect(const QWidget& widget);

// Moves the focus from the focus widget along `stops`, to the next one
// (`next`) or the previous one, round past either end; a control with inner
// places steps inside first. From a widget that is not among the stops, Tab
// goes to the first and Shift+Tab to the last. Returns whether it went round
// past the last stop (Tab only). Nothing happens without stops.
bool stepFocus(const QList<QWidget*>& stops, bool next);

// Scrolls each scroll area that holds `widget` so that where it has the focus shows.
void revealFocus(QWidget& widget);

class FocusTrap final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusTrap)

public:
    // Traps the focus in `area` while it shows; a child of `area`.
    explicit FocusTrap(QWidget& area);
    ~FocusTrap() override;

    // What takes the focus as the area shows; none: the area itself where it
    // takes the focus (by a click), else its first stop.
    void setInitialFocus(QWidget* widget);
    // Whether the area traps the focus at its next showing (on by default).
    void setArmed(bool armed);
    [[nodiscard]] bool isArmed() const { return m_armed; }

    // Lets the focus go now, back where it was, while the area still shows
    // (it fades out); it traps again at its next showing.
    void release();
    // Whether it holds the focus now.
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] QWidget* area() const;
    // The trap holding the focus in `window` now (the one shown last); none.
    [[nodiscard]] static FocusTrap* holding(const QWidget& window);

    // Where the focus goes when it is to come back into the area: the widget
    // inside that had it last while it still shows, else the initial focus.
    [[nodiscard]] QWidget* returnTarget() const;
    // Tab (next) or Shift+Tab inside the area.
    void step(bool next);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Stack;

    void activate();
    void deactivate();
    [[nodiscard]] QWidget* initialTarget() const;
    void noteFocus(QWidget* now);

    QPointer<QWidget> m_area;
    QPointer<QWidget> m_initial;
    // The widget that had the focus before the area showed; it gets it back.
    QPointer<QWidget> m_before;
    QPointer<QWidget> m_lastInside;
    // The last widget of the window outside the area that had the focus.
    QPointer<QWidget> m_lastOutside;
    QPointer<Stack> m_stack;
    bool m_armed = true;
    bool m_active = false;
};

} // namespace kavro
