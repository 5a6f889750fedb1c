#pragma once

// What the composition root is given: the host facilities it reads the screen
// and opens addresses with (PlatformServices), and where the application keeps
// its state (KavroAppOptions).
//
//   KavroAppOptions options;
//   options.dataFolder = folder;
//   KavroApp app(platform.services(), std::move(options));

#include "app/app_delegate.h"
#include "foundation/secret_store.h"
#include "llm/server_process_handler.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kavro {

class DesktopPicture;
class DisplaySleepInhibitor;
class PermissionHost;
class UrlOpener;
class WindowCompositing;

namespace platform {
class Accessibility;
class AudioCapture;
class MicrophoneUse;
class PageReader;
class ScriptingService;
class Workspace;
} // namespace platform

// The host facilities the application reads the screen and opens addresses
// with: the Linux desktop's in the application, fakes in tests.
struct PlatformServices {
    platform::Accessibility& accessibility;
    platform::Workspace& workspace;
    platform::ScriptingService& scripting;
    std::vector<std::shared_ptr<const platform::PageReader>> pageReaders;
    UrlOpener& urlOpener;
    platform::MicrophoneUse& microphoneUse;
    platform::AudioCapture& audioCapture;
    std::shared_ptr<DesktopPicture> desktopPicture;
    // Whether translucent windows are composited (the floating panel's look).
    const WindowCompositing& compositing;
    // What the desktop answers for the privacy permissions.
    std::shared_ptr<PermissionHost> permissionHost;
    // Keeps the display awake during model downloads.
    DisplaySleepInhibitor& displaySleep;
};

// Where the application keeps its state; every default is the real place.
struct KavroAppOptions {
    // The settings file; empty: UserDefaults::defaultFilePath().
    QString settingsFile;
    // The summary database's and vector store's folder; empty: Documents/Kavro.
    QString dataFolder;
    // Crash reports; empty: Utilities::diagnosticReportsDirectory().
    QString crashFolder;
    // The single-instance lock's and the local sockets' folder; empty: the user's runtime folder.
    QString runtimeFolder;
    // Secrets; none: the desktop keyring, else the user's secrets file.
    std::unique_ptr<SecretStore> secrets;
    // The local model server.
    ServerProcessOptions serverOptions;
    // Whether the fatal-signal handler writes crash reports (one per process).
    bool installCrashHandler = true;
    // Whether the desktop is told to hand "kavro:" addresses to Kavro (through
    // the installed desktop entry, or one of our own for a build run in place).
    bool installUrlSchemeHandler = true;
    // The alert about another running instance; none: a modal message box.
    std::function<AppDelegate::InstanceChoice()> askAboutOtherInstance;
    // Whether the desktop shows tray icons; none: the platform's answer.
    std::function<bool()> isTrayAvailable;
};

} // namespace kavro
