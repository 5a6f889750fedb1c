#include "context/common_application.h"

#include <QLatin1String>

#include <array>

namespace kavro {

namespace {

// In the enumeration's order.
constexpr std::array<QLatin1String, 52> kBundleIdentifiers{
    QLatin1String("com.apple.Safari"),
    QLatin1String("com.google.Chrome"),
    QLatin1String("company.thebrowser.Browser"),
    QLatin1String("com.brave.Browser"),
    QLatin1String("com.microsoft.edgemac"),
    QLatin1String("com.operasoftware.Opera"),
    QLatin1String("com.vivaldi.Vivaldi"),
    QLatin1String("org.mozilla.firefox"),
    QLatin1String("org.torproject.torbrowser"),
    QLatin1String("com.hnc.Discord"),
    QLatin1String("com.hnc.DiscordCanary"),
    QLatin1String("com.apple.MobileSMS"),
    QLatin1String("com.apple.mail"),
    QLatin1String("com.readdle.smartemail-Mac"),
    QLatin1String("com.apple.dt.Xcode"),
    QLatin1String("com.apple.Music"),
    QLatin1String("com.spotify.client"),
    QLatin1String("com.apple.news"),
    QLatin1String("com.apple.AppStore"),
    QLatin1String("com.apple.Automator"),
    QLatin1String("com.apple.iBooksX"),
    QLatin1String("com.apple.calculator"),
    QLatin1String("com.apple.iCal"),
    QLatin1String("com.apple.Chess"),
    QLatin1String("com.apple.clock"),
    QLatin1String("com.apple.AddressBook"),
    QLatin1String("com.apple.Dictionary"),
    QLatin1String("com.apple.FaceTime"),
    QLatin1String("com.apple.findmy"),
    QLatin1String("com.apple.FontBook"),
    QLatin1String("com.apple.freeform"),
    QLatin1String("com.apple.Home"),
    QLatin1String("com.apple.Image_Capture"),
    QLatin1String("com.apple.launchpad.launcher"),
    QLatin1String("com.apple.Maps"),
    QLatin1String("com.apple.exposelauncher"),
    QLatin1String("com.apple.Notes"),
    QLatin1String("com.apple.PhotoBooth"),
    QLatin1String("com.apple.Photos"),
    QLatin1String("com.apple.podcasts"),
    QLatin1String("com.apple.Preview"),
    QLatin1String("com.apple.QuickTimePlayerX"),
    QLatin1String("com.apple.reminders"),
    QLatin1String("com.apple.shortcuts"),
    QLatin1String("com.apple.siri.launcher"),
    QLatin1String("com.apple.Stickies"),
    QLatin1String("com.apple.stocks"),
    QLatin1String("com.apple.systempreferences"),
    QLatin1String("com.apple.TV"),
    QLatin1String("com.apple.TextEdit"),
    QLatin1String("com.apple.backup.launcher"),
    QLatin1String("com.apple.finder"),
};

} // namespace

std::optional<CommonApplication> commonApplication(QStringView bundleIdentifier) {
    for (std::size_t i = 0; i < kBundleIdentifiers.size(); ++i) {
        if (bundleIdentifier == kBundleIdentifiers[i])
            return static_cast<CommonApplication>(i);
    }
    return std::nullopt;
}

bool isURLSource(CommonApplication application) {
    switch (application) {
    case CommonApplication::safari:
    case CommonApplication::chrome:
    case CommonApplication::arc:
    case CommonApplication::brave:
    case CommonApplication::edge:
    case CommonApplication::opera:
    case CommonApplication::vivaldi:
    case CommonApplication::firefox:
    case CommonApplication::preview:
        return true;
    default:
        return false;
    }
}

} // namespace kavro
