#include "platform/window_compositing.h"

namespace kavro {

WindowCompositing::~WindowCompositing() = default;

void FixedWindowCompositing::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged(active);
}

} // namespace kavro
