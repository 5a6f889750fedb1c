#include "context/url_source.h"
#include "platform/linux/application_identity.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kavro::platform::linux_desktop {
namespace {

struct IdentityCase {
    const char* description;
    ApplicationTraits traits;
    std::optional<QString> identifier;
};

class ApplicationIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(ApplicationIdentity, NamesTheApplicationAsKavroKnowsIt) {
    EXPECT_EQ(applicationIdentifier(GetParam().traits), GetParam().identifier) << GetParam().description;
}

ApplicationTraits traits(const char* desktopEntry, const char* windowClass, const char* executable,
                         const char* toolkitName = "") {
    ApplicationTraits result;
    result.desktopEntry = QString::fromLatin1(desktopEntry);
    result.windowClass = QString::fromLatin1(windowClass);
    result.executable = QString::fromLatin1(executable);
    result.toolkitName = QString::fromLatin1(toolkitName);
    return result;
}
ApplicationTraits entry(const char* desktopEntry) {
    return traits(desktopEntry, "", "");
}
ApplicationTraits executable(const char* name) {
    return traits("", "", name);
}
ApplicationTraits windowClass(const char* name) {
    return traits("", name, "");
}

INSTANTIATE_TEST_SUITE_P(
    Applications, ApplicationIdentity,
    ::testing::Values(
        IdentityCase{"Debian's Firefox", executable("firefox-esr"), QStringLiteral("org.mozilla.firefox")},
        IdentityCase{"Firefox's window class", windowClass("firefox"), QStringLiteral("org.mozilla.firefox")},
        IdentityCase{"Firefox launched from its desktop file",
                     entry("/usr/share/applications/firefox-esr.desktop"),
                     QStringLiteral("org.mozilla.firefox")},
        IdentityCase{"Chromium counts as Chrome", executable("chromium"),
                     QStringLiteral("com.google.Chrome")},
        IdentityCase{"Chrome's desktop entry", entry("google-chrome.desktop"),
                     QStringLiteral("com.google.Chrome")},
        IdentityCase{"Brave", windowClass("Brave-browser"), QStringLiteral("com.brave.Browser")},
        IdentityCase{"Edge's executable", executable("msedge"), QStringLiteral("com.microsoft.edgemac")},
        IdentityCase{"Opera", executable("opera"), QStringLiteral("com.operasoftware.Opera")},
        IdentityCase{"Vivaldi's executable", executable("vivaldi-bin"),
                     QStringLiteral("com.vivaldi.Vivaldi")},
        IdentityCase{"Evince is the PDF viewer", entry("org.gnome.Evince.desktop"),
                     QStringLiteral("com.apple.Preview")},
        IdentityCase{"Okular is the PDF viewer", executable("okular"), QStringLiteral("com.apple.Preview")},
        // The desktop entry decides before a generic executable name.
        IdentityCase{"a browser run by a wrapper", traits("vivaldi-stable.desktop", "", "bash"),
                     QStringLiteral("com.vivaldi.Vivaldi")},
        IdentityCase{"other applications keep their desktop entry",
                     traits("org.gnome.TextEditor.desktop", "gnome-text-editor", "gnome-text-editor"),
                     QStringLiteral("org.gnome.TextEditor")},
        IdentityCase{"else their executable, which the window class does not change",
                     traits("", "Gimp", "gimp-2.10"), QStringLiteral("gimp-2.10")},
        IdentityCase{"else their window class", windowClass("Gimp"), QStringLiteral("Gimp")},
        IdentityCase{"nothing known", ApplicationTraits(), std::nullopt},
        // Near misses stay themselves.
        IdentityCase{"a Firefox add-on host is not Firefox", executable("firefoxpwa"),
                     QStringLiteral("firefoxpwa")}));

// The identifiers given to browsers and the PDF viewer must be those of the
// page sources, or the workspace monitor would not read their pages.
TEST(ApplicationIdentityTable, GivesBrowsersTheirPageSourceIdentifiers) {
    for (const char* name : {"firefox", "chromium", "google-chrome", "brave-browser", "microsoft-edge",
                             "opera", "vivaldi", "evince", "okular"}) {
        const auto identifier = applicationIdentifier(executable(name));
        ASSERT_TRUE(identifier.has_value()) << name;
        EXPECT_TRUE(urlSource(*identifier).has_value()) << name << " became " << identifier->toStdString();
    }
}

TEST(ApplicationIdentityTable, NamesPreferTheToolkitsName) {
    EXPECT_EQ(applicationName(traits("", "firefox", "firefox-esr", "Firefox")), QStringLiteral("Firefox"));
    EXPECT_EQ(applicationName(executable("kate")), QStringLiteral("kate"));
    EXPECT_EQ(applicationName(ApplicationTraits()), std::nullopt);
}

TEST(ProcessTraits, ReadsTheExecutableOfARunningProcess) {
    const auto traits = processTraits(static_cast<ProcessIdentifier>(QCoreApplication::applicationPid()));
    EXPECT_EQ(traits.executable, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_TRUE(processTraits(0).executable.isEmpty());
    EXPECT_TRUE(processTraits(-5).executable.isEmpty());
}

} // namespace
} // namespace kavro::platform::linux_desktop
