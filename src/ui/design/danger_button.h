#pragma once

// DangerButton: guards a destructive action with a two-step confirmation in
// one button-sized place. The first press turns the button into "Are you
// sure?" with "Cancel" beside it; the second runs the action once and shows
// "Done." until the button returns to its label about three seconds later.
//
//   auto* signOut = new DangerButton(tr("Sign Out"), [session = QPointer(session)] {
//       return signOutOf(session);
//   }, parent);
//
// The stages live in a DangerButtonModel (danger_button_model.h). The widget
// reserves, from the start, the width of its widest stage (the confirmation
// with Cancel beside it), so its layout never changes between stages; the
// buttons sit at its trailing edge. The confirm button slides left of Cancel
// and Cancel fades in with the standard spring. The action runs as an
// AsyncButton's does: detached, never cancelled, not awaited by the button.

#include "ui/design/animated_value.h"
#include "ui/design/async_button.h"
#include "ui/design/button_style.h"
#include "ui/design/danger_button_model.h"

#include <QWidget>

#include <memory>

namespace kavro {

struct DangerButtonStyle {
    ButtonStyle confirm = SettingsPermissionsButtonStyle(true);
    ButtonStyle cancel = SettingsPermissionsButtonStyle(false);
    qreal cancelGap = 10.0; // between the confirm button and Cancel while asking
};

class DangerButton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DangerButton)

public:
    // A text label, shown exactly as given.
    DangerButton(const QString& title, AsyncAction action, QWidget* parent = nullptr,
                 std::unique_ptr<IntervalTimer> returnTimer = {});
    DangerButton(const ButtonLabel& label, AsyncAction action, QWidget* parent = nullptr,
                 std::unique_ptr<IntervalTimer> returnTimer = {}, const DangerButtonStyle& style = {});
    ~DangerButton() override;

    [[nodiscard]] const DangerButtonModel& model() const { return *m_model; }
    [[nodiscard]] StyledButton& confirmButton() const { return *m_confirm; }
    [[nodiscard]] StyledButton& cancelButton() const { return *m_cancel; }
    // Where the confirm button sits left of its idle place, points (≤ 0).
    [[nodiscard]] qreal confirmOffset() const { return m_offset.value(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> confirmPressed();
    void showStage(ClickStage stage);
    void measure();
    void layoutButtons();

    DangerButtonStyle m_style;
    ButtonLabel m_label;
    AsyncAction m_action;
    DangerButtonModel* m_model; // a child
    AsyncButton* m_confirm;     // a child
    StyledButton* m_cancel;     // a child
    AnimatedValue m_offset;
    AnimatedValue m_cancelOpacity;
    qreal m_cancelWidth = 0.0; // as Cancel's frame last reported it
    QSize m_sizeHint;
};

} // namespace kavro
