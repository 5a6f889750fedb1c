#pragma once

// The Linux desktop's host facilities, created once by main(): one AT-SPI
// session shared by the accessibility, workspace and page-reader backends,
// the desktop's URL opener, the sound server's capture and microphone
// watch, the desktop picture setting, the compositor check, the permission
// host, the screensaver inhibitor, and the scripting service Linux lacks.
//
//   LinuxPlatform platform;              // after QApplication, before KavroApp
//   KavroApp app(platform.services(), {});
//
// Needs QT_NO_GLIB=1 set before QApplication (see AtspiSession). Main thread.

#include "app/kavro_app_options.h"

#include <memory>

namespace kavro {

namespace platform {
class UnavailableScriptingService;
namespace linux_desktop {
class AtspiAccessibility;
class AtspiSession;
class LinuxWorkspace;
class PulseAudioCapture;
class PulseMicrophoneUse;
class ScreenSaverInhibitor;
class X11WindowCompositing;
} // namespace linux_desktop
} // namespace platform

class DesktopUrlOpener;

class LinuxPlatform final {
public:
    LinuxPlatform();
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    [[nodiscard]] PlatformServices services();

private:
    std::shared_ptr<platform::linux_desktop::AtspiSession> m_session;
    std::unique_ptr<platform::linux_desktop::AtspiAccessibility> m_accessibility;
    std::unique_ptr<platform::linux_desktop::LinuxWorkspace> m_workspace;
    std::shared_ptr<const platform::PageReader> m_pageReader;
    std::unique_ptr<platform::UnavailableScriptingService> m_scripting;
    std::unique_ptr<DesktopUrlOpener> m_urlOpener;
    std::unique_ptr<platform::linux_desktop::PulseMicrophoneUse> m_microphoneUse;
    std::unique_ptr<platform::linux_desktop::PulseAudioCapture> m_audioCapture;
    std::shared_ptr<DesktopPicture> m_desktopPicture;
    std::unique_ptr<platform::linux_desktop::X11WindowCompositing> m_compositing;
    std::shared_ptr<PermissionHost> m_permissionHost;
    std::unique_ptr<platform::linux_desktop::ScreenSaverInhibitor> m_displaySleep;
};

} // namespace kavro
