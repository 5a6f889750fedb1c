#include "app/linux_platform.h"

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/atspi_page_reader.h"
#include "platform/linux/atspi_session.h"
#include "platform/linux/desktop_url_opener.h"
#include "platform/linux/gsettings_desktop_picture.h"
#include "platform/linux/linux_permission_host.h"
#include "platform/linux/linux_workspace.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/pulse_microphone_use.h"
#include "platform/linux/screen_saver_inhibitor.h"
#include "platform/linux/x11_window_compositing.h"
#include "platform/unavailable_scripting_service.h"

namespace kavro {

using namespace platform::linux_desktop;

LinuxPlatform::LinuxPlatform()
    : m_session(AtspiSession::create())
    , m_accessibility(std::make_unique<AtspiAccessibility>(m_session))
    , m_workspace(std::make_unique<LinuxWorkspace>(m_session))
    , m_pageReader(std::make_shared<AtspiPageReader>(m_session))
    , m_scripting(std::make_unique<platform::UnavailableScriptingService>())
    , m_urlOpener(std::make_unique<DesktopUrlOpener>())
    , m_microphoneUse(std::make_unique<PulseMicrophoneUse>())
    , m_audioCapture(std::make_unique<PulseAudioCapture>())
    , m_desktopPicture(std::make_shared<GsettingsDesktopPicture>())
    , m_compositing(std::make_unique<X11WindowCompositing>())
    , m_permissionHost(std::make_shared<LinuxPermissionHost>())
    , m_displaySleep(std::make_unique<ScreenSaverInhibitor>()) {}

LinuxPlatform::~LinuxPlatform() = default;

PlatformServices LinuxPlatform::services() {
    return PlatformServices{
        .accessibility = *m_accessibility,
        .workspace = *m_workspace,
        .scripting = *m_scripting,
        .pageReaders = {m_pageReader},
        .urlOpener = *m_urlOpener,
        .microphoneUse = *m_microphoneUse,
        .audioCapture = *m_audioCapture,
        .desktopPicture = m_desktopPicture,
        .compositing = *m_compositing,
        .permissionHost = m_permissionHost,
        .displaySleep = *m_displaySleep,
    };
}

} // namespace kavro
