// The "kavro:" scheme handler: the desktop entry and the user's default for the scheme.

#include "platform/linux/url_scheme_handler.h"

#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kavro {
namespace {

struct MimeAppsCase {
    const char* name;
    const char* before;
    const char* after;
};

TEST(UrlSchemeHandler, MakesOurEntryTheSchemeDefaultAndKeepsEverythingElse) {
    const MimeAppsCase cases[] = {
        {"no file", "", "[Default Applications]\nx-scheme-handler/kavro=kavro-url-handler.desktop\n"},
        {"other group only", "[Added Associations]\ntext/plain=gedit.desktop\n",
         "[Added Associations]\ntext/plain=gedit.desktop\n\n[Default Applications]\n"
         "x-scheme-handler/kavro=kavro-url-handler.desktop\n"},
        {"defaults present",
         "[Default Applications]\ntext/html=firefox.desktop\n[Added Associations]\nimage/png=gimp.desktop\n",
         "[Default "
         "Applications]\nx-scheme-handler/kavro=kavro-url-handler.desktop\ntext/html=firefox.desktop\n"
         "[Added Associations]\nimage/png=gimp.desktop\n"},
        {"older handler replaced",
         "[Default Applications]\nx-scheme-handler/kavro=old.desktop\ntext/html=firefox.desktop\n",
         "[Default "
         "Applications]\nx-scheme-handler/kavro=kavro-url-handler.desktop\ntext/html=firefox.desktop\n"},
    };
    for (const MimeAppsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withSchemeDefault(QString::fromUtf8(c.before)).toStdString(), c.after);
    }
}

class UrlSchemeHandlerInstall : public test::TempHomeTest {};

TEST_F(UrlSchemeHandlerInstall, WritesTheEntryForTheUser) {
    installUrlSchemeHandler(QStringLiteral("/opt/Kavro Beta/kavro"));
    installUrlSchemeHandler(QStringLiteral("/opt/Kavro Beta/kavro")); // twice: still one default line
    const UrlSchemeHandlerPaths paths = urlSchemeHandlerPaths();
    EXPECT_TRUE(paths.desktopEntry.startsWith(homePath()));
    QFile entry(paths.desktopEntry);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/Kavro Beta/kavro\" %u\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=x-scheme-handler/kavro;\n")));
    QFile mimeApps(paths.mimeApps);
    ASSERT_TRUE(mimeApps.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(mimeApps.readAll()).count(QStringLiteral("x-scheme-handler/kavro=")), 1);
}

} // namespace
} // namespace kavro
