#pragma once

// Compositing on an X11 desktop: a compositing manager owns the selection
// "_NET_WM_CM_S<n>" of the screen it composites. Asked anew on each call, so
// a compositor started or stopped later is seen. Without an X server
// (Wayland) compositing is always active.

#include "platform/window_compositing.h"

namespace kavro::platform::linux_desktop {

class X11WindowCompositing final : public WindowCompositing {
public:
    [[nodiscard]] bool isActive() const override;
};

} // namespace kavro::platform::linux_desktop
