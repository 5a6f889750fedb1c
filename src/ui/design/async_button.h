#pragma once

// AsyncButton: a button whose action is a coroutine. A press starts the
// action and returns at once, so the interface never waits for it. Each press
// starts one independent run: two quick presses run the action twice, side by
// side. The button stays enabled and keeps its label while actions run, and
// it never cancels a run, not even when it is destroyed. Its look is a
// StyledButton's: pass any ButtonStyle.
//
//   auto* save = new AsyncButton(GlowingButton(), {tr("Save")}, [model = QPointer(model)] {
//       return saveSummary(model);   // a coroutine taking its arguments by value
//   }, parent);
//
// The action is called on the GUI thread; the task it returns may outlive the
// button, so it must not capture the button or anything that dies with it
// (hold a QPointer and check it after each co_await). An action that fails
// is logged; the failure goes no further.

#include "foundation/detached_work.h"
#include "ui/design/styled_button.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace kavro {

using AsyncAction = std::function<QCoro::Task<void>()>;

class AsyncButton : public StyledButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AsyncButton)

public:
    AsyncButton(const ButtonStyle& style, const ButtonLabel& label, AsyncAction action,
                QWidget* parent = nullptr);
    ~AsyncButton() override;

    void setAction(AsyncAction action);

    // Starts one run of the action, as a press does.
    void run();

private:
    AsyncAction m_action;
};

} // namespace kavro
