#pragma once

// LoadingViewModel: the loading indicator's rules, which the partial summary's
// card follows too. While hovering is enabled and the pointer is over the
// indicator (or the card), a close button shows beside the bubbles (in the
// card's corner); pressing it runs the caller's cancel. While a cancel runs the
// button is disabled, so it cannot be started twice; once it ends the button
// can be pressed again (a failed cancel leaves the indicator up).
//
//   LoadingViewModel model(/*hoverEnabled=*/true, [vm = QPointer(root)] { return cancel(vm); });
//
// Main thread only.

#include "ui/design/async_button.h"

#include <QObject>

namespace kavro {

class LoadingViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadingViewModel)

public:
    static constexpr qreal kSpacing = 10.0;

    LoadingViewModel(bool hoverEnabled, AsyncAction cancelLoading, QObject* parent = nullptr);
    ~LoadingViewModel() override;

    [[nodiscard]] bool hoverEnabled() const { return m_hoverEnabled; }
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    // Ignored while hovering is not enabled.
    void setHovering(bool hovering);
    [[nodiscard]] bool showsCloseButton() const { return m_hovering; }

    [[nodiscard]] bool isCancelling() const { return m_cancelling; }
    // Runs the cancel; nothing while one is running.
    void cancel();

signals:
    void hoveringChanged(bool hovering);
    void cancellingChanged(bool cancelling);

private:
    static QCoro::Task<void> runCancel(QPointer<LoadingViewModel> self, AsyncAction action);
    void setCancelling(bool cancelling);

    bool m_hoverEnabled;
    AsyncAction m_cancelLoading;
    bool m_hovering = false;
    bool m_cancelling = false;
};

} // namespace kavro
