#pragma once

// The log lines and error texts of the Linux desktop backends.

#include <QLatin1String>

namespace kavro::PlatformLinuxTexts {

// Level 2: the accessibility bus could not be reached; screen reading is off.
inline constexpr QLatin1String accessibilityBusUnavailable{"AT-SPI: the accessibility bus is unavailable"};
// Level 2: Qt's event dispatcher iterates the default GLib context.
inline constexpr QLatin1String glibDispatcherInUse{
    "AT-SPI: the main thread runs a GLib event dispatcher; set QT_NO_GLIB=1 for a safe accessibility client"};
// Level 1, + the reason: a second session was asked for.
inline constexpr QLatin1String sessionAlreadyLive{"AT-SPI: a session is already live in this process"};
// Level 5: the X server has no window manager that names the active window.
inline constexpr QLatin1String noActiveWindowProperty{
    "X11: no active window announced; following AT-SPI window activation"};
// Level 2, + the reason.
inline constexpr QLatin1String x11Unavailable{"X11: no connection to the display"};

// The error information a page reader answers with (numbers of our own).
inline constexpr int kNoApplicationNumber = -600;
inline constexpr QLatin1String noApplication{"The application is not on the accessibility bus"};
inline constexpr int kNoWindowNumber = -601;
inline constexpr QLatin1String noWindow{"The application has no window"};
inline constexpr int kNoAddressNumber = -602;
inline constexpr QLatin1String noAddress{"No address bar or page address found in the window"};
inline constexpr int kNoDocumentNumber = -603;
inline constexpr QLatin1String noDocument{"The viewer does not expose its open document"};
inline constexpr int kUnavailableNumber = -604;
inline constexpr QLatin1String unavailable{"The accessibility bus is unavailable"};
inline constexpr int kNoSchemeNumber = -605;
inline constexpr QLatin1String noScheme{"The address bar shows no scheme and no page is loaded yet"};

// The desktops' own settings programs and their pages for the permissions.
inline constexpr QLatin1String gnomeSettingsProgram{"gnome-control-center"};
inline constexpr QLatin1String gnomeAccessibilityPage{"universal-access"};
inline constexpr QLatin1String gnomeSoundPage{"sound"};
inline constexpr QLatin1String kdeSettingsProgram{"systemsettings"};
inline constexpr QLatin1String kdeAccessibilityPage{"kcm_access"};
inline constexpr QLatin1String kdeSoundPage{"kcm_pulseaudio"};

// The keyring (Secret Service): the attributes of Kavro's items and their values.
inline constexpr QLatin1String secretApplicationAttribute{"application"};
inline constexpr QLatin1String secretApplication{"com.kavro"};
inline constexpr QLatin1String secretKeyAttribute{"key"};
inline constexpr QLatin1String secretSchemaAttribute{"xdg:schema"};
inline constexpr QLatin1String secretSchema{"com.kavro.Secret"};
// An item's label, + the secret's name.
inline constexpr QLatin1String secretLabel{"Kavro "};
// Level 2, + the reason: from now on secrets live in the secrets file.
inline constexpr QLatin1String noSecretService{
    "No secret service available; keeping secrets in a file only you can read:"};
// Level 2, + the secret's name and the reason: this request used the secrets file.
inline constexpr QLatin1String keyringRefused{
    "The keyring did not take the request; using the secrets file for"};
// Level 3, + the secret's name.
inline constexpr QLatin1String movedSecretToKeyring{"Moved a secret from the secrets file into the keyring:"};

} // namespace kavro::PlatformLinuxTexts
