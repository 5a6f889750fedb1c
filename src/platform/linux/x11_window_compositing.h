#pragma once

// Compositing on an X11 desktop: a compositing manager owns the selection
// "_NET_WM_CM_S<n>" of the screen it composites. isActive() asks the server
// anew on each call; a connection of its own watches the selection's owner
// (XFixes selection events) and says activeChanged() when a compositor starts
// or stops later, without polling. Without an X server (Wayland) compositing
// is always active; without XFixes the answer is only asked, never followed.
//
// Main thread (the watch runs on its event loop).

#include "platform/window_compositing.h"

#include <memory>

namespace kavro::platform::linux_desktop {

class X11WindowCompositing final : public WindowCompositing {
    Q_OBJECT

public:
    X11WindowCompositing();
    ~X11WindowCompositing() override;

    [[nodiscard]] bool isActive() const override;

private:
    void readEvents();
    // Asks the server again and says a change.
    void recheck();

    struct Watch;
    std::unique_ptr<Watch> m_watch; // none without an X server
    bool m_lastAnswer = true;
};

} // namespace kavro::platform::linux_desktop
