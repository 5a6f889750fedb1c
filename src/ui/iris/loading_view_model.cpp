#include "ui/iris/loading_view_model.h"

#include "foundation/log.h"

namespace kavro {

LoadingViewModel::LoadingViewModel(bool hoverEnabled, AsyncAction cancelLoading, QObject* parent)
    : QObject(parent)
    , m_hoverEnabled(hoverEnabled)
    , m_cancelLoading(std::move(cancelLoading)) {}

LoadingViewModel::~LoadingViewModel() = default;

void LoadingViewModel::setHovering(bool hovering) {
    if (!m_hoverEnabled || hovering == m_hovering)
        return;
    m_hovering = hovering;
    emit hoveringChanged(hovering);
}

void LoadingViewModel::setCancelling(bool cancelling) {
    if (cancelling == m_cancelling)
        return;
    m_cancelling = cancelling;
    emit cancellingChanged(cancelling);
}

void LoadingViewModel::cancel() {
    if (m_cancelling || !m_cancelLoading)
        return;
    setCancelling(true);
    startDetached(runCancel(QPointer(this), m_cancelLoading));
}

QCoro::Task<void> LoadingViewModel::runCancel(QPointer<LoadingViewModel> self, AsyncAction action) {
    try {
        co_await action();
    } catch (...) {
        // The caller's cancel logs its own failures; this only keeps the button usable.
        KLOG(LogLevel::kFailure, kDetachedActionFailedLog, std::current_exception());
    }
    if (self)
        self->setCancelling(false);
}

} // namespace kavro
