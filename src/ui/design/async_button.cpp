#include "ui/design/async_button.h"

#include "foundation/log.h"

#include <exception>

namespace kavro {

AsyncButton::AsyncButton(const ButtonStyle& style, const ButtonLabel& label, AsyncAction action,
                         QWidget* parent)
    : StyledButton(style, label, parent) {
    setAction(std::move(action));
    connect(this, &QAbstractButton::clicked, this, &AsyncButton::run);
}

AsyncButton::~AsyncButton() = default;

void AsyncButton::setAction(AsyncAction action) {
    m_action = std::move(action);
}

void AsyncButton::run() {
    if (!m_action)
        return;
    try {
        startDetached(m_action());
    } catch (...) {
        // The action failed before it reached its first suspension.
        KLOG(LogLevel::kFailure, kDetachedActionFailedLog, std::current_exception());
    }
}

} // namespace kavro
