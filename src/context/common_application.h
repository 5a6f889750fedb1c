#pragma once

// The applications the website rules know, by bundle identifier. Only the
// browsers and the PDF viewer among them are sources of a page address.

#include <QStringView>

#include <optional>

namespace kavro {

enum class CommonApplication {
    safari,
    chrome,
    arc,
    brave,
    edge,
    opera,
    vivaldi,
    firefox,
    torBrowser,
    discord,
    discordCanary,
    messages,
    mail,
    spark,
    xcode,
    music,
    spotify,
    news,
    appStore,
    automator,
    books,
    calculator,
    calendar,
    chess,
    clock,
    contacts,
    dictionary,
    faceTime,
    findMy,
    fontBook,
    freeform,
    home,
    imageCapture,
    launchpad,
    maps,
    missionControl,
    notes,
    photoBooth,
    photos,
    podcasts,
    preview,
    quickTimePlayer,
    reminders,
    shortcuts,
    siri,
    stickies,
    stocks,
    systemPreferences,
    tv,
    textEdit,
    timeMachine,
    finder,
};

// The application whose bundle identifier equals `bundleIdentifier` exactly.
[[nodiscard]] std::optional<CommonApplication> commonApplication(QStringView bundleIdentifier);

// Whether the application's page address can be read: the eight browsers
// (not the Tor browser) and the PDF viewer.
[[nodiscard]] bool isURLSource(CommonApplication application);

} // namespace kavro
