#pragma once

// The application shell's own texts: log lines, alerts, menu items, local
// socket and file names. Tests compare against these.

#include <QLatin1String>

namespace kavro::AppTexts {

// Single-instance check.
inline constexpr QLatin1String checkingInstances{
    "Checking to see if any other instances of the application exist..."};
inline constexpr QLatin1String noOtherInstances{"No other instances found, starting application"};
inline constexpr QLatin1String presentingInstanceAlert{"Presenting alert to terminate instance"};
inline constexpr QLatin1String instanceAlertMessage{
    "There is already an instance of Kavro open. We recommend you quit that instance or cancel opening this "
    "instance."};
inline constexpr QLatin1String cancelThisInstance{"Cancel This Instance"};
inline constexpr QLatin1String openBoth{"Open Both"};
// What a second instance hands to the first before it ends.
inline constexpr QLatin1String openDashboardRequest{"open-dashboard"};
inline constexpr QLatin1String handedOverToFirstInstance{"Asked the running instance to open the dashboard"};
inline constexpr QLatin1String instanceLockFileName{"kavro.lock"};
// In application support: why the summaries of entries kept without one failed.
inline constexpr char summaryFailuresFileName[] = "summary-failures";
// Held, in the same folder, by the instance that records a meeting.
inline constexpr QLatin1String meetingRecordingLockFileName{"kavro-meeting.lock"};
// The local sockets, in the user's runtime folder: a later instance's
// requests, and "kavro:" addresses handed over by the desktop.
inline constexpr QLatin1String instanceSocketName{"kavro-instance"};
inline constexpr QLatin1String signInSocketName{"kavro-sign-in"};

// Started where no window can be shown: on standard error, then exit status 1.
inline constexpr QLatin1String noGraphicalSession{"Kavro needs a graphical session (X11): "};
inline constexpr QLatin1String noDisplayNamed{"DISPLAY is not set."};
inline constexpr QLatin1String noServerAtDisplay{"no X server answers at DISPLAY \"%1\"."};

// Launch and quit.
inline constexpr QLatin1String unableToStartServer{"Unable to start llama-runner service"};
inline constexpr QLatin1String quitSignalReceived{"Quitting on signal"};
inline constexpr QLatin1String displayLost{"Quitting: the connection to the X server broke"};
inline constexpr QLatin1String noSystemTray{"No system tray on this desktop: the menu-bar item is not shown; "
                                            "starting Kavro again opens the dashboard"};
inline constexpr QLatin1String noSignInCallbackServer{"Unable to listen for sign-in callbacks on"};
inline constexpr QLatin1String noUrlSchemeHandler{"Unable to install the kavro: address handler"};
inline constexpr QLatin1String urlSchemeHandledByInstalledEntry{
    "kavro: addresses are handled by the installed entry"};
inline constexpr QLatin1String urlSchemeHandledByOwnEntry{
    "kavro: addresses are handled by an entry of our own for"};
inline constexpr QLatin1String noCrashFolder{"Unable to prepare the crash report folder"};
// Files and folders of the user's data that allowed others in, brought to the user alone at start (+ how
// many).
inline constexpr QLatin1String privateFilesTightened{"Files and folders made private to this user:"};
// Level 1, + the error.
inline constexpr QLatin1String privateFilesNotTightened{"Unable to make the data folders private:"};
// What the launch cost, level 4: "Start-up: first window painted after 212 ms of CPU".
inline constexpr QLatin1String firstWindowPainted{"Start-up: first window painted after"};
inline constexpr QLatin1String startupTaskBegan{"Start-up: start-up task began after"};
inline constexpr QLatin1String msOfCPU{"ms of CPU"};

// Menu-bar item.
inline constexpr QLatin1String applicationName{"Kavro"};
inline constexpr QLatin1String openDashboard{"Open Dashboard"};
inline constexpr QLatin1String quitKavro{"Quit Kavro"};
inline constexpr QLatin1String sendFeedback{"Send Feedback"};
// UTF-8 (the ellipsis).
inline constexpr const char* settingsCommand = "Settings…";

// Windows.
inline constexpr QLatin1String openingDashboard{"Opening the dashboard"};

// The dashboard window's start-up task.
inline constexpr QLatin1String failedToLoadUserSession{"Failed to load user session "};
inline constexpr QLatin1String failedToDownloadWhisperModel{"Failed to download whisper model "};
inline constexpr QLatin1String failedToDownloadLLMModel{"Failed to download llm model "};
inline constexpr QLatin1String checkingLocalModelStatus{"Checking Local Model Status"};
inline constexpr QLatin1String noDownloadedModels{
    "Did not find any downloaded models... Downloading one now."};
inline constexpr QLatin1String selectingModel{"Selecting model"};
inline constexpr QLatin1String resettingModels{"Resetting models"};
inline constexpr QLatin1String failedToWipeModels{"Failed to wipe out all old models"};
inline constexpr QLatin1String installingDefaultModel{"Installing default model"};

// Crash reports: the file name starts with the product word, which the bug reporter looks for.
inline constexpr char crashReportPrefix[] = "kavro-crash-";
inline constexpr char crashReportSuffix[] = ".txt";

} // namespace kavro::AppTexts
