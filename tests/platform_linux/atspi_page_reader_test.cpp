#include "desktop_fixture.h"

#include "context/workspace_monitor.h"
#include "platform/fake/fake_workspace.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/atspi_page_reader.h"
#include "platform/linux/platform_linux_texts.h"
#include "platform/unavailable_scripting_service.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace kavro::platform::linux_desktop {
namespace {

using test::desktop::DesktopTest;

// The test window stands in for a browser: its toolbar holds an address field
// showing "example.org/page", as an address bar does that hides the scheme.
class AtspiPageReaderTest : public DesktopTest {
protected:
    void TearDown() override {
        if (test::desktop::missingDesktop().isEmpty() && !HasFatalFailure()) {
            window().command(QStringLiteral("title Kavro Test Window"));
            window().command(QStringLiteral("address example.org/page"));
        }
    }

    RunningApplication as(const char* identifier) const {
        return {windowPid(), QString::fromLatin1(identifier), QStringLiteral("Test")};
    }

    AtspiPageReader reader{test::desktop::session()};
};

TEST_F(AtspiPageReaderTest, TakesTheAddressBarOnlyWithItsScheme) {
    // Without a page on show, an address bar that hides the scheme gives no
    // address: "http" and "https" cannot be told apart.
    const auto hidden = reader.currentAddress(as("org.mozilla.firefox"));
    ASSERT_TRUE(hidden.error.has_value());
    EXPECT_EQ(hidden.error->number, PlatformLinuxTexts::kNoSchemeNumber);

    window().command(QStringLiteral("address http://example.org/page"));
    const auto whole = reader.currentAddress(as("org.mozilla.firefox"));
    ASSERT_FALSE(whole.error.has_value()) << whole.error->description().toStdString();
    EXPECT_EQ(whole.descriptor.stringValue(), QStringLiteral("http://example.org/page"));
}

struct PrivateCase {
    const char* title;
    bool isPrivate;
};

TEST_F(AtspiPageReaderTest, TellsPrivateWindowsByTheirName) {
    for (const auto& row : {PrivateCase{"Kavro Test Window", false},
                            PrivateCase{"Example Domain — Mozilla Firefox Private Browsing", true},
                            PrivateCase{"Example Domain - Chromium (Incognito)", true},
                            PrivateCase{"[InPrivate] Example Domain - Microsoft Edge", true},
                            PrivateCase{"Example Domain - Brave (Private)", true},
                            PrivateCase{"Private Browsing tips - Mozilla Firefox", false},
                            PrivateCase{"Incognito mode explained - Chromium", false}}) {
        window().command(QStringLiteral("title %1").arg(QString::fromUtf8(row.title)));
        const auto result = reader.isPrivateWindow(as("org.mozilla.firefox"));
        ASSERT_FALSE(result.error.has_value()) << row.title;
        EXPECT_EQ(result.descriptor.booleanValue(), row.isPrivate) << row.title;
    }
}

TEST_F(AtspiPageReaderTest, SaysWhyNothingCouldBeRead) {
    const auto missing =
        reader.currentAddress({0x3ffffff0, QStringLiteral("com.google.Chrome"), std::nullopt});
    ASSERT_TRUE(missing.error.has_value());
    EXPECT_EQ(missing.error->number, PlatformLinuxTexts::kNoApplicationNumber);
    // A Qt window exposes no document: a PDF viewer's address is unreadable.
    const auto pdf = reader.currentAddress(as("com.apple.Preview"));
    ASSERT_TRUE(pdf.error.has_value());
    EXPECT_EQ(pdf.error->number, PlatformLinuxTexts::kNoDocumentNumber);
}

TEST_F(AtspiPageReaderTest, ReadsTheBrowsersAndThePdfViewer) {
    for (const char* identifier :
         {"org.mozilla.firefox", "com.google.Chrome", "com.brave.Browser", "com.microsoft.edgemac",
          "com.operasoftware.Opera", "com.vivaldi.Vivaldi", "com.apple.Preview"})
        EXPECT_TRUE(reader.reads(QString::fromLatin1(identifier))) << identifier;
    EXPECT_FALSE(reader.reads(QStringLiteral("com.apple.Safari")));
    EXPECT_FALSE(reader.reads(QStringLiteral("org.mozilla.Firefox")));
}

// The whole way: the workspace monitor, with this reader standing in for the
// scripts, gives the page of the browser in front.
TEST_F(AtspiPageReaderTest, TheWorkspaceMonitorReadsTheFrontBrowsersPage) {
    window().command(QStringLiteral("address https://example.org/page"));
    FakeWorkspace workspace;
    workspace.activate(as("com.google.Chrome"));
    AtspiAccessibility accessibility(test::desktop::session());
    UnavailableScriptingService scripting;
    WorkspaceMonitor monitor({workspace,
                              accessibility,
                              scripting,
                              {std::make_shared<AtspiPageReader>(test::desktop::session())},
                              nullptr});

    EXPECT_TRUE(test::await(monitor.isValidSource()));
    EXPECT_EQ(test::await(monitor.updateCurrentURLWrapper()),
              QUrl(QStringLiteral("https://example.org/page")));

    window().command(QStringLiteral("title Example - Google Chrome (Incognito)"));
    EXPECT_FALSE(test::await(monitor.isValidSource()));
}

} // namespace
} // namespace kavro::platform::linux_desktop
